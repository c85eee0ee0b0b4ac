#include "Engine/Epub/Css/Header/QVECSSLexer.h"

#include <locale.h>
#include <stdlib.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Css/CssText.h"
#include "Engine/Epub/Css/Header/QVECSSColors.h"
#include "Engine/Epub/Css/Header/QVECSSKeywords.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"

namespace QVECSSLexer {
namespace {

using qve_css::FoldAscii;
using qve_css::IsBlank;
using qve_css::IsDigit;

bool AtComment(const char* p) { return p[0] == '/' && p[1] == '*'; }

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Scans to the first character of stops (or the end of the text), stepping
// over comments whole.
const char* ScanTo(const char* text, const char* stops) {
  if (!text) return nullptr;
  const char* p = text;
  while (*p) {
    if (AtComment(p)) {
      p = SkipComments(p);
      continue;
    }
    if (std::strchr(stops, *p)) return p;
    ++p;
  }
  return p;
}

int32_t ClampComponent(int64_t v) { return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int32_t>(v)); }

// The C locale, for number conversion that a caller's setlocale cannot move.
locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

// Decimal conversion of the text as strtod reads it in the C locale, but
// without its hexadecimal, infinity and NaN forms (a text that has no
// decimal digits in front converts to 0). Overflow saturates at DBL_MAX.
double ConvertDecimal(const char* text) {
  const char* p = text;
  if (*p == '+' || *p == '-') ++p;
  const char* mant = p;
  while (IsDigit(*p)) ++p;
  bool digits = p != mant;
  if (*p == '.') {
    ++p;
    const char* frac = p;
    while (IsDigit(*p)) ++p;
    digits = digits || p != frac;
  }
  if (!digits) return 0.0;
  const bool exponent = (*p == 'e' || *p == 'E') && (IsDigit(p[1]) || ((p[1] == '+' || p[1] == '-') && IsDigit(p[2])));
  if (!exponent) {
    // Up to 15 digits with at most 22 after the point: the digits as an
    // integer and the power of ten are exact, so one division rounds as
    // strtod does.
    static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    uint64_t m = 0;
    int count = 0, fraction = 0;
    bool after = false;
    for (const char* q = mant; q < p; ++q) {
      if (*q == '.') {
        after = true;
        continue;
      }
      if (m == 0 && *q == '0') {
        if (after) ++fraction;
        continue;  // leading zeros are not significant
      }
      m = m * 10 + static_cast<uint64_t>(*q - '0');
      ++count;
      if (after) ++fraction;
    }
    if (count <= 15 && fraction <= 22) {
      const double v = static_cast<double>(m) / kPow10[fraction];
      return text[0] == '-' ? -v : v;
    }
  }
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    if (*e == '+' || *e == '-') ++e;
    if (IsDigit(*e)) {
      p = e;
      while (IsDigit(*p)) ++p;
    }
  }
  // Copy the run so strtod cannot read further (a hex prefix after "0").
  const size_t n = static_cast<size_t>(p - text);
  char small[96];
  std::string big;
  char* buf = small;
  if (n >= sizeof(small)) {
    big.assign(text, n);
    buf = big.data();
  } else {
    std::memcpy(small, text, n);
    small[n] = '\0';
  }
  double v = CLocale() ? strtod_l(buf, nullptr, CLocale()) : 0.0;
  if (std::isinf(v)) v = v < 0 ? -DBL_MAX : DBL_MAX;
  if (std::isnan(v)) v = 0.0;
  return v;
}

// Integer conversion as atoi reads it, saturated at the int32 limits.
int32_t ConvertInteger(const char* text) {
  const char* p = text;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  int64_t v = 0;
  for (; IsDigit(*p); ++p) {
    v = v * 10 + (*p - '0');
    if (v > static_cast<int64_t>(INT32_MAX) + 1) {
      v = static_cast<int64_t>(INT32_MAX) + 1;
    }
  }
  if (negative) v = -v;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Reads a keyword-sized identifier into name; null when none starts here.
const char* ReadWord(const char* text, char* name, uint64_t* key) {
  const char* p = ReadName(text, name);
  if (p) *key = QVEUtil::HashName(name, true);
  return p;
}

// "word(" at once, case-insensitive; the position after '(' and the blanks
// and comments behind it.
const char* OpenFunction(const char* text, const char* word) {
  if (!MatchPrefix(text, word, 1)) return nullptr;
  const char* p = text + std::strlen(word);
  if (*p != '(') return nullptr;
  return SkipBlanksAndComments(p + 1);
}

const char* ReadWrapped(const char* text, const char* word, UnicodeString* out) {
  if (!text || !out) return nullptr;
  const char* p = OpenFunction(text, word);
  if (!p) return nullptr;
  std::string value;
  p = ReadString(p, ")", &value);
  if (!p) return nullptr;
  p = SkipBlanksAndComments(p);
  if (*p != ')') return nullptr;
  if (!out->SetUtf8(value.c_str(), value.size())) return nullptr;
  return p + 1;
}

}  // namespace

const char* Advance(const char* text, int n) { return text + n; }

const char* SkipWhitespace(const char* text) {
  if (!text) return nullptr;
  while (IsBlank(*text)) ++text;
  return text;
}

const char* SkipComments(const char* text) {
  if (!text) return nullptr;
  const char* p = text;
  while (AtComment(p)) {
    const char* end = std::strstr(p + 2, "*/");
    if (!end) return p + std::strlen(p);
    p = SkipWhitespace(end + 2);
  }
  return p;
}

const char* SkipBlanksAndComments(const char* text) {
  if (!text) return nullptr;
  while (IsBlank(*text)) ++text;
  return AtComment(text) ? SkipComments(text) : text;
}

const char* SkipColon(const char* text) {
  const char* p = SkipBlanksAndComments(text);
  if (!p || *p != ':') return nullptr;
  return SkipBlanksAndComments(p + 1);
}

const char* SkipToDeclarationEnd(const char* text) { return ScanTo(text, ";}"); }
const char* SkipToValueEnd(const char* text) { return ScanTo(text, ",;}"); }
const char* SkipToBlockStart(const char* text) { return ScanTo(text, ",;{"); }

const char* SkipPast(const char* text, char c) {
  if (!text || c == '\0') return nullptr;
  const char stops[2] = {c, '\0'};
  const char* p = ScanTo(text, stops);
  return *p ? p + 1 : nullptr;
}

const char* SkipBlock(const char* text) {
  const char* p = SkipPast(text, '{');
  if (!p) return nullptr;
  // Brace depth, so an empty nested block does not end the outer one early.
  size_t depth = 1;
  while (*p) {
    if (AtComment(p)) {
      p = SkipComments(p);
      continue;
    }
    if (*p == '{') {
      ++depth;
    } else if (*p == '}') {
      if (--depth == 0) return p + 1;
    }
    ++p;
  }
  return nullptr;
}

bool MatchPrefix(const char* text, const char* keyword, int32_t flags) {
  if (!text || !keyword || !*text || !*keyword) return false;
  const bool fold = (flags & 1) != 0;
  for (; *keyword; ++text, ++keyword) {
    const char c = fold ? FoldAscii(*text) : *text;
    if (c != *keyword) return false;  // also stops at the text's NUL
  }
  return true;
}

const char* ReadIdentifier(const char* text, std::string* out) {
  if (!text || !out || !IsNameStart(*text)) return nullptr;
  const char* p = text + 1;
  while (IsNameChar(*p)) ++p;
  out->assign(text, static_cast<size_t>(p - text));
  return p;
}

const char* ReadName(const char* text, char* buffer) { return ReadName(text, buffer, kNameBufferSize); }

const char* ReadName(const char* text, char* buffer, int32_t size) {
  if (!text || !buffer || size < 1 || !IsNameStart(*text)) return nullptr;
  int32_t n = 0;
  const char* p = text;
  while (n < size - 1 && IsNameChar(*p)) buffer[n++] = *p++;
  buffer[n] = '\0';
  return p;
}

const char* ReadInteger(const char* text, int32_t* out) {
  if (!text || !out || !IsNumberStart(*text)) return nullptr;
  *out = ConvertInteger(text);
  const char* p = text + 1;
  while (IsDigit(*p)) ++p;
  return p;
}

const char* ReadNumber(const char* text, double* out) {
  if (!text || !out || !IsNumberStart(*text)) return nullptr;
  *out = ConvertDecimal(text);
  const char* p = text + 1;
  while (IsDigit(*p) || *p == '.') ++p;
  return p;
}

const char* ReadString(const char* text, const char* terminators, std::string* out) {
  if (!text || !out) return nullptr;
  if (*text == '"' || *text == '\'') {
    const char* p = text + 1;
    while (*p != '"' && *p != '\'') {
      if (*p == '\0' || *p == '\n') return nullptr;
      ++p;
    }
    out->assign(text + 1, static_cast<size_t>(p - text - 1));
    return p + 1;
  }
  const char* p = text;
  while (*p && !IsBlank(*p) && !AtComment(p) && !(terminators && std::strchr(terminators, *p))) ++p;
  if (p != text) out->assign(text, static_cast<size_t>(p - text));
  return p;
}

const char* ReadLength(const char* text, int32_t defaultUnit, bool percentAllowed, QVECSSLength* out) {
  if (!text || !out || !IsNumberStart(*text)) return nullptr;
  const char* p = ReadNumber(text, &out->value);
  // No unit word is a prefix of another, so the first letter picks the one
  // candidate the ordered list would find.
  const char c0 = FoldAscii(p[0]);
  const char c1 = c0 ? FoldAscii(p[1]) : '\0';
  int32_t unit = QVE_CSS_UNIT_UNSET;
  int n = 2;
  switch (c0) {
    case 'i':
      if (c1 == 'n') unit = QVE_CSS_UNIT_IN;
      break;
    case 'c':
      if (c1 == 'm') unit = QVE_CSS_UNIT_CM;
      break;
    case 'm':
      if (c1 == 'm') unit = QVE_CSS_UNIT_MM;
      break;
    case 'p':
      if (c1 == 't') unit = QVE_CSS_UNIT_PT;
      if (c1 == 'c') unit = QVE_CSS_UNIT_PC;
      if (c1 == 'x') unit = QVE_CSS_UNIT_PX;
      break;
    case 'e':
      if (c1 == 'm') unit = QVE_CSS_UNIT_EM;
      if (c1 == 'x') unit = QVE_CSS_UNIT_EX;
      break;
    case 'r':
      if (c1 == 'e' && FoldAscii(p[2]) == 'm') {
        unit = QVE_CSS_UNIT_REM;
        n = 3;
      }
      break;
    case 'd':
      if (c1 == 'e' && FoldAscii(p[2]) == 'g') {
        unit = QVE_CSS_UNIT_DEG;
        n = 3;
      }
      break;
    default:
      break;
  }
  if (unit != QVE_CSS_UNIT_UNSET) {
    out->unit = unit;
    return p + n;
  }
  if (*p == '%') {
    if (!percentAllowed) return nullptr;
    out->unit = QVE_CSS_UNIT_PERCENT;
    return p + 1;
  }
  if (defaultUnit == QVE_CSS_UNIT_UNSET) return nullptr;
  out->unit = defaultUnit;
  return p;
}

const char* ReadColor(const char* text, QVARGB* out) {
  if (!text || !out) return nullptr;
  if (MatchPrefix(text, "rgb", 1)) {
    const char* p = text + 3;
    const bool withAlpha = *p == 'a' || *p == 'A';
    if (withAlpha) ++p;
    if (*p != '(') return nullptr;
    p = SkipBlanksAndComments(p + 1);
    if (*p == '\0') return nullptr;
    const int count = withAlpha ? 4 : 3;
    int32_t rgb[3] = {0, 0, 0};
    int32_t alpha = 255;
    for (int i = 0; i < count; ++i) {
      if (!IsNumberStart(*p)) return nullptr;
      if (i < 3) {
        int32_t v = 0;
        p = ReadInteger(p, &v);
        int64_t wide = v;
        if (*p == '%') {
          wide = wide * 255 / 100;
          ++p;
        }
        rgb[i] = ClampComponent(wide);
      } else {
        double a = 0.0;
        p = ReadNumber(p, &a);
        const double scaled = std::trunc(a * 255.0);
        alpha = scaled < 0.0 ? 0 : (scaled > 255.0 ? 255 : static_cast<int32_t>(scaled));
      }
      p = SkipBlanksAndComments(p);
      if (*p == '\0') return nullptr;
      if (i + 1 < count) {
        if (*p != ',') return nullptr;
        p = SkipBlanksAndComments(p + 1);
      } else if (*p != ')') {
        return nullptr;
      }
    }
    *out = QVARGB{alpha, rgb[0], rgb[1], rgb[2]};
    return p + 1;
  }
  if (*text == '#') {
    const char* p = text + 1;
    while (IsHexDigit(*p)) ++p;
    const ptrdiff_t n = p - text - 1;
    const char* d = text + 1;
    if (n == 3) {
      *out = QVARGB{255, QVEUtil::HexDigitValue(d[0]) * 17, QVEUtil::HexDigitValue(d[1]) * 17,
                    QVEUtil::HexDigitValue(d[2]) * 17};
    } else if (n == 6) {
      auto pair = [d](int i) { return QVEUtil::HexDigitValue(d[i]) * 16 + QVEUtil::HexDigitValue(d[i + 1]); };
      *out = QVARGB{255, pair(0), pair(2), pair(4)};
    } else {
      return nullptr;
    }
    return p;
  }
  if (!IsNameStart(*text)) return nullptr;
  const char* p = text + 1;
  while (IsNameChar(*p)) ++p;
  QVECSSColors::Rgb rgb;
  if (!QVECSSColors::Find(text, static_cast<size_t>(p - text), &rgb)) return nullptr;
  *out = QVARGB{255, rgb.red, rgb.green, rgb.blue};
  return p;
}

const char* ReadUrl(const char* text, UnicodeString* out) { return ReadWrapped(text, "url", out); }

const char* ReadLocal(const char* text, UnicodeString* out) { return ReadWrapped(text, "local", out); }

const char* ReadPoint(const char* text, QVECSSLength* x, QVECSSLength* y) {
  if (!text || !x || !y) return nullptr;
  const char* p = OpenFunction(text, "point");
  if (!p) return nullptr;
  p = ReadLength(p, QVE_CSS_UNIT_PX, true, x);
  if (!p) return nullptr;
  p = SkipBlanksAndComments(p);
  if (*p != ',') return nullptr;
  p = ReadLength(SkipBlanksAndComments(p + 1), QVE_CSS_UNIT_PX, true, y);
  if (!p) return nullptr;
  p = SkipBlanksAndComments(p);
  if (*p != ')') return nullptr;
  return p + 1;
}

const char* ReadRect(const char* text, QVECSSClipValue* out) {
  if (!text || !out) return nullptr;
  const char* p = OpenFunction(text, "rect");
  if (!p) return nullptr;
  QVECSSLengthValue* edges[4] = {&out->top, &out->right, &out->bottom, &out->left};
  for (int i = 0; i < 4; ++i) {
    p = ReadLengthValue(p, true, false, edges[i]);
    if (!p) return nullptr;
    p = SkipBlanksAndComments(p);
    if (i < 3) {
      if (*p != ',') return nullptr;
      p = SkipBlanksAndComments(p + 1);
    } else if (*p != ')') {
      return nullptr;
    }
  }
  return p + 1;
}

const char* ReadLengthValue(const char* text, bool allowAuto, bool allowNone, QVECSSLengthValue* out) {
  if (!text || !out) return nullptr;
  char name[kNameBufferSize];
  uint64_t key = 0;
  if (const char* p = ReadWord(text, name, &key)) {
    int32_t kind;
    if (QVECSSKeywords::Is(QVE_KEYWORD_INHERIT, name, key)) {
      kind = 2;
    } else if (allowAuto && QVECSSKeywords::Is(QVE_KEYWORD_AUTO, name, key)) {
      kind = 0;
    } else if (allowNone && QVECSSKeywords::Is(QVE_KEYWORD_NONE, name, key)) {
      kind = -1;
    } else {
      return nullptr;
    }
    out->kind = kind;
    out->length.Reset();
    return p;
  }
  QVECSSLength length;
  const char* p = ReadLength(text, QVE_CSS_UNIT_PX, true, &length);
  if (!p) return nullptr;
  out->kind = 1;
  out->length = length;
  return p;
}

const char* ReadColorValue(const char* text, bool allowTransparent, QVECSSColorValue* out) {
  if (!text || !out) return nullptr;
  char name[kNameBufferSize];
  uint64_t key = 0;
  if (const char* p = ReadWord(text, name, &key)) {
    if (QVECSSKeywords::Is(QVE_KEYWORD_INHERIT, name, key)) {
      out->kind = 1;
      out->color = QVARGB{255, 0, 0, 0};
      return p;
    }
    if (allowTransparent && QVECSSKeywords::Is(QVE_KEYWORD_TRANSPARENT, name, key)) {
      out->kind = 0;
      out->color = QVARGB{0, 255, 255, 255};
      return p;
    }
  }
  QVARGB color;
  const char* p = ReadColor(text, &color);
  if (!p) return nullptr;
  out->kind = 0;
  out->color = color;
  return p;
}

const char* ReadUrlValue(const char* text, QVECSSUrlValue* out) {
  if (!text || !out) return nullptr;
  char name[kNameBufferSize];
  uint64_t key = 0;
  if (const char* p = ReadWord(text, name, &key)) {
    const bool none = QVECSSKeywords::Is(QVE_KEYWORD_NONE, name, key);
    if (none || QVECSSKeywords::Is(QVE_KEYWORD_INHERIT, name, key)) {
      out->kind = none ? -1 : 1;
      out->url.Clear();
      return p;
    }
  }
  UnicodeString url;
  const char* p = ReadUrl(text, &url);
  if (!p) return nullptr;
  out->kind = 0;
  out->url = url;
  return p;
}

const char* ReadClipValue(const char* text, QVECSSClipValue* out) {
  if (!text || !out) return nullptr;
  char name[kNameBufferSize];
  uint64_t key = 0;
  if (const char* p = ReadWord(text, name, &key)) {
    const bool inherit = QVECSSKeywords::Is(QVE_KEYWORD_INHERIT, name, key);
    if (inherit || QVECSSKeywords::Is(QVE_KEYWORD_AUTO, name, key)) {
      out->kind = inherit ? 2 : 0;
      out->ResetEdges();
      return p;
    }
  }
  QVECSSClipValue rect;
  const char* p = ReadRect(text, &rect);
  if (!p) return nullptr;
  rect.kind = 1;
  *out = rect;
  return p;
}

const char* ReadBorderStyle(const char* text, int32_t* out) {
  if (!text || !out) return nullptr;
  char name[kNameBufferSize];
  const char* p = ReadName(text, name);
  if (!p) return nullptr;
  const int32_t code = QVECSSKeywords::Find(QVE_KW_BORDER_STYLE, name);
  if (code < 0) return nullptr;
  *out = code;
  return p;
}

const char* ReadBorderWidth(const char* text, QVECSSBorderWidthValue* out) {
  if (!text || !out) return nullptr;
  out->Reset();
  char name[kNameBufferSize];
  if (const char* p = ReadName(text, name)) {
    const int32_t code = QVECSSKeywords::Find(QVE_KW_BORDER_WIDTH, name);
    if (code < 0) return nullptr;
    out->kind = code;
    return p;
  }
  QVECSSLength length;
  const char* p = ReadLength(text, QVE_CSS_UNIT_PX, false, &length);
  if (!p) return nullptr;
  out->kind = 3;
  out->length = length;
  return p;
}

const char* ReadPointList(const char* text, QVECSSPointList* out) {
  if (!text || !out) return nullptr;
  const char* p = SkipBlanksAndComments(text);
  while (*p && *p != ';' && *p != '}') {
    QVECSSLength x, y;
    p = ReadPoint(p, &x, &y);
    if (!p) return nullptr;
    out->push_back(x);
    out->push_back(y);
    p = SkipBlanksAndComments(p);
  }
  return p;
}

const char* ReadPropertyName(const char* text, int32_t* id) {
  if (!text || !id) return nullptr;
  *id = -1;
  char name[kNameBufferSize];
  // A vendor's name (-epub-writing-mode) starts with a hyphen.
  const bool vendor = text[0] == '-' && IsNameStart(text[1]);
  name[0] = '-';
  const char* p = vendor ? ReadName(text + 1, name + 1, kNameBufferSize - 1) : ReadName(text, name);
  if (!p || *p == '\0') return nullptr;
  *id = QVECSSPropertyNames::Find(name, static_cast<size_t>(p - text));
  return SkipColon(p);
}

}  // namespace QVECSSLexer
