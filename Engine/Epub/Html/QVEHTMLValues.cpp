#include "Engine/Epub/Html/Header/QVEHTMLValues.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>

#include <unicode/uchar.h>

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Css/Header/QVECSSKeywords.h"
#include "Engine/Epub/Css/Header/QVECSSLexer.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Html/HtmlText.h"
#include "Engine/Kernel/Lang/Header/CharClass.h"

namespace {

using qve_html::IsBlank;

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// The number atof would read at p (no blanks skipped): digits, one point and
// an exponent, in the C locale. False when no digit is there or the value is
// not finite.
bool ReadDecimal(const char* p, double* out) {
  const char* s = p;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  const char* begin = s;
  while (*s >= '0' && *s <= '9') ++s;
  if (*s == '.') {
    ++s;
    while (*s >= '0' && *s <= '9') ++s;
  }
  if (s == begin || (s == begin + 1 && *begin == '.')) return false;
  if (*s == 'e' || *s == 'E') {
    const char* e = s + 1;
    if (*e == '+' || *e == '-') ++e;
    if (*e >= '0' && *e <= '9') {
      while (*e >= '0' && *e <= '9') ++e;
      s = e;
    }
  }
  double value = 0;
  const auto result = std::from_chars(begin, s, value, std::chars_format::general);
  if (result.ec != std::errc() || !std::isfinite(value)) return false;
  *out = negative ? -value : value;
  return true;
}

bool IsValue(int32_t id, const char* value, uint64_t key) {
  return QVEHTMLAttributes::Is(id, value, key);
}

}  // namespace

char* QVEStrDupTrimmed(const char* text) {
  size_t length = 0;
  const char* start = QVETrimSpan(text, &length);
  if (!start || length == 0) return nullptr;
  char* copy = static_cast<char*>(std::calloc(length + 1, 1));
  if (!copy) return nullptr;
  std::memcpy(copy, start, length);
  return copy;
}

const char* QVETrimSpan(const char* text, size_t* length) {
  if (!text || !length) return nullptr;
  const char* start = SkipBlanks(text);
  const char* end = start + std::strlen(start);
  while (end > start && IsBlank(end[-1])) --end;
  *length = static_cast<size_t>(end - start);
  return start;
}

double QVEParseTrimmedDouble(const char* text) {
  if (!text) return 0;
  double value = 0;
  return ReadDecimal(SkipBlanks(text), &value) ? value : 0;
}

int32_t QVEParseTrimmedInt(const char* text) {
  if (!text) return 0;
  const char* p = SkipBlanks(text);
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > static_cast<int64_t>(INT32_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

bool QVEHTMLParsePoint(const char* text, double* x, double* y) {
  double px = 0;
  double py = 0;
  bool ok = false;
  if (text) {
    const char* p = SkipBlanks(text);
    if (QVECSSLexer::MatchPrefix(p, "point", 1) && p[5] == '(') {
      p = QVECSSLexer::SkipBlanksAndComments(p + 6);
      p = p ? QVECSSLexer::ReadNumber(p, &px) : nullptr;
      p = p ? QVECSSLexer::SkipBlanksAndComments(p) : nullptr;
      if (p && *p == ',') {
        p = QVECSSLexer::SkipBlanksAndComments(p + 1);
        p = p ? QVECSSLexer::ReadNumber(p, &py) : nullptr;
        p = p ? QVECSSLexer::SkipBlanksAndComments(p) : nullptr;
        ok = p && *p == ')' && std::isfinite(px) && std::isfinite(py);
      }
    }
  }
  if (!ok) px = py = 0;
  if (x) *x = px;
  if (y) *y = py;
  return ok;
}

void QVEHTMLParseIntList(const char* text, std::vector<int32_t>* out) {
  if (!text || !out) return;
  const char* p = text;
  while (out->size() < kQVEHTMLMaxIntListEntries) {
    p = SkipBlanks(p);
    if (!QVECSSLexer::IsNumberStart(*p)) return;
    int32_t value = 0;
    const char* next = QVECSSLexer::ReadInteger(p, &value);
    if (!next) return;
    out->push_back(value);
    p = SkipBlanks(next);
    if (*p != ',') return;
    ++p;
  }
}

bool QVEHTMLSlimPath(const UnicodeString& path, UnicodeString* out) {
  if (!out || path.GetLength() == 0) return false;
  const wchar_t* text = path.GetBuffer();
  const size_t length = static_cast<size_t>(path.GetLength());
  size_t dot = 0;
  while (dot < length && text[dot] != L'.') ++dot;
  if (dot == length) return false;
  UnicodeString slim(text, dot);
  slim += L"~slim.";
  slim += text + dot + 1;
  *out += slim.GetBuffer();
  return out->GetLength() > 0;
}

int32_t QVEHTMLDetectTextCharset(const wchar_t* text) {
  if (!text) return 0;
  for (const wchar_t* p = text; *p; ++p) {
    const uint32_t c = static_cast<uint32_t>(*p);
    if (c < 0x780 || (c >= 0x1D00 && c <= 0x2DDF)) continue;
    if (!IsCJKSymbol(*p)) return 134;
  }
  return 0;
}

int32_t CalcFontStyleFlags(int32_t fontStyle, int32_t fontWeight) {
  return (fontWeight >= 700 ? 1 : 0) + (fontStyle == 1 ? 2 : 0);
}

bool QVEHTMLIsLowerCase(wchar_t c) {
  return u_isULowercase(static_cast<UChar32>(c)) &&
         u_toupper(static_cast<UChar32>(c)) != static_cast<UChar32>(c);
}

void QVEHTMLTransformText(int32_t transform, std::wstring* text) {
  if (!text || transform < 1 || transform > 4) return;
  // One character for one, so that atom offsets stay those of the source.
  bool wordStart = true;
  for (wchar_t& c : *text) {
    const wint_t w = static_cast<wint_t>(c);
    switch (transform) {
      case 1:
        if (wordStart) c = static_cast<wchar_t>(u_toupper(static_cast<UChar32>(w)));
        break;
      case 2: c = static_cast<wchar_t>(u_toupper(static_cast<UChar32>(w))); break;
      case 3: c = static_cast<wchar_t>(u_tolower(static_cast<UChar32>(w))); break;
      case 4:
        // Printable ASCII to its full-width form; the space to the ideographic one.
        if (c == L' ') c = 0x3000;
        else if (c > 0x20 && c < 0x7F) c = static_cast<wchar_t>(c - 0x21 + 0xFF01);
        break;
      default: break;
    }
    wordStart = !u_isalnum(static_cast<UChar32>(w)) && w != L'\'' && w != 0x2019;
  }
}

int32_t QVEHTMLClampTextAlign(int32_t textAlign) {
  // Unset and unknown codes align to the start, and so does "left" (4).
  const uint32_t v = static_cast<uint32_t>(textAlign);
  return static_cast<int32_t>(v <= 3 ? v : 0);
}

int32_t QVEHTMLFloatSide(int32_t floatCode) {
  return floatCode == 1 || floatCode == 2 ? floatCode : 0;
}

int32_t QVEHTMLRubyAlignCode(int32_t rubyAlign) {
  static const int32_t kCodes[] = {4, 0, 2, 1, 3, 4};
  const uint32_t v = static_cast<uint32_t>(rubyAlign);
  return v < 6 ? kCodes[v] : 4;
}

int32_t QVEHTMLRubyAfterFlag(int32_t rubyPosition) { return rubyPosition == 2 ? 1 : 0; }

void QVEHTMLJudgmentCode(const char* value, int32_t* code, UnicodeString* text) {
  if (!value || !*value || !code || !text) return;
  if (qve_html::EqualNoCase(value, "sorvel-judgment-tick")) {
    *code = 1;
  } else if (qve_html::EqualNoCase(value, "sorvel-judgment-cross")) {
    *code = 2;
  } else {
    text->SetUtf8(value);
  }
}

int32_t QVEHTMLTrackKind(const char* value, uint64_t key) {
  if (IsValue(QVE_ATTR_SUBTITLES, value, key)) return 1;
  if (IsValue(QVE_ATTR_CAPTIONS, value, key)) return 2;
  if (IsValue(QVE_ATTR_DESCRIPTIONS, value, key)) return 3;
  if (IsValue(QVE_ATTR_CHAPTERS, value, key)) return 4;
  if (IsValue(QVE_ATTR_METADATA, value, key)) return 5;
  return 0;
}

int32_t QVEHTMLPreloadCode(const char* value, uint64_t key) {
  if (IsValue(QVE_ATTR_METADATA, value, key)) return 1;
  if (IsValue(QVE_ATTR_NONE_VALUE, value, key)) return 2;
  return 0;
}

int32_t QVEHTMLAreaShape(const char* value, uint64_t key) {
  if (IsValue(QVE_ATTR_DEFAULT, value, key)) return 1;
  if (IsValue(QVE_ATTR_RECT, value, key)) return 2;
  if (IsValue(QVE_ATTR_CIRCLE, value, key)) return 3;
  if (IsValue(QVE_ATTR_POLY, value, key)) return 4;
  return 0;
}

int32_t QVEHTMLAlignAttr(const char* value) {
  return QVECSSKeywords::Find(QVE_KW_TEXT_ALIGN, value);
}

int32_t QVEHTMLValignAttr(const char* value) {
  return QVECSSKeywords::Find(QVE_KW_VERTICAL_ALIGN, value);
}

int32_t QVEHTMLFloatAttr(const char* value) { return QVECSSKeywords::Find(QVE_KW_FLOAT, value); }

bool QVEHTMLIsBorderSideVisible(const QVECSSBorderSide& side) {
  return side.style >= 2 && side.style <= 4 && side.color.kind == 0 && side.width.kind == 3 &&
         side.width.length.value != 0 && side.width.length.unit != 0;
}
