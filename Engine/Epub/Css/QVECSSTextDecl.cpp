#include "Engine/Epub/Css/Header/QVECSSTextDecl.h"

#include <string>

#include "Engine/Epub/Css/CssDeclUtil.h"

namespace {

using qve_css::IsValueEnd;
using qve_css::Word;
using namespace QVECSSLexer;

// A keyword of table; "inherit" is valid and leaves the field unset.
const char* ReadTextKeyword(const char* text, QVECSSKeywordTable table, int32_t* out) {
  Word w(text);
  if (!w.Read()) return nullptr;
  *out = w.Code(table);
  if (*out < 0 && !w.Is(QVE_KEYWORD_INHERIT)) return nullptr;
  return w.end;
}

// "inherit" (unset), "normal" (0 px) when normalAllowed, or a length.
const char* ReadTextLength(const char* text, bool normalAllowed, bool percentAllowed,
                           QVECSSLength* out) {
  Word w(text);
  if (w.Read()) {
    if (w.Is(QVE_KEYWORD_INHERIT)) {
      out->Reset();
    } else if (normalAllowed && w.Is(QVE_KEYWORD_NORMAL)) {
      *out = qve_css::Pixels(0);
    } else {
      return nullptr;
    }
    return w.end;
  }
  return ReadLength(text, QVE_CSS_UNIT_PX, percentAllowed, out);
}

// The first code point of s, or -1 when s is not well-formed UTF-8
// (overlong forms, surrogates and values past U+10FFFF included).
int32_t FirstCharacter(const std::string& s) {
  int32_t first = -1;
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = static_cast<uint8_t>(s[i]);
    int32_t n, cp;
    if (b < 0x80) {
      n = 0;
      cp = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      n = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 2;
      cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 3;
      cp = b & 0x07;
    } else {
      return -1;
    }
    if (i + static_cast<size_t>(n) >= s.size()) return -1;  // cut off
    for (int32_t k = 1; k <= n; ++k) {
      const uint8_t c = static_cast<uint8_t>(s[i + k]);
      if ((c & 0xC0) != 0x80) return -1;
      cp = (cp << 6) | (c & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return -1;
    if (first < 0) first = cp;
    i += static_cast<size_t>(n) + 1;
  }
  return first;
}

bool AtTokensEnd(char c) { return c == '\0' || c == ';' || c == '}'; }

// One value of text-emphasis-style: "none", "inherit", a fill and/or a
// shape, or a quoted string whose first character is the mark.
const char* ReadEmphasisStyle(const char* text, QVECSSTextEmphasisStyle* out) {
  Word first(text);
  if (first.Read()) {
    if (first.Is(QVE_KEYWORD_NONE)) {
      *out = QVECSSTextEmphasisStyle{0, -1, -1, 0};
      return first.end;
    }
    if (first.Is(QVE_KEYWORD_INHERIT)) {
      *out = QVECSSTextEmphasisStyle();
      return first.end;
    }
    int32_t fill = first.Code(QVE_KW_EMPHASIS_FILL);
    int32_t shape = fill < 0 ? first.Code(QVE_KW_EMPHASIS_SHAPE) : -1;
    if (fill < 0 && shape < 0) return nullptr;
    const char* p = first.end;
    Word second(SkipBlanksAndComments(p));
    if (fill >= 0) {
      const int32_t c = second.Code(QVE_KW_EMPHASIS_SHAPE);
      if (c >= 0) {
        shape = c;
        p = second.end;
      }
    } else {
      const int32_t c = second.Code(QVE_KW_EMPHASIS_FILL);
      if (c >= 0) {
        fill = c;
        p = second.end;
      }
    }
    *out = QVECSSTextEmphasisStyle{1, fill, shape, 0};
    return p;
  }
  if (*text != '"' && *text != '\'') return nullptr;
  std::string s;
  const char* p = ReadString(text, nullptr, &s);
  if (!p) return nullptr;
  if (s.empty()) return p;
  // The mark is the first character, not the first byte.
  const int32_t mark = FirstCharacter(s);
  if (mark < 0) return nullptr;
  *out = QVECSSTextEmphasisStyle{2, -1, -1, mark};
  return p;
}

const char* ReadEmphasisPosition(const char* text, QVECSSTextEmphasisPosition* out) {
  Word first(text);
  if (!first.Read()) return nullptr;
  if (first.Is(QVE_KEYWORD_INHERIT)) {
    *out = QVECSSTextEmphasisPosition();
    return first.end;
  }
  const int32_t a = first.Code(QVE_KW_EMPHASIS_POSITION);
  if (a < 0) return nullptr;
  Word second(SkipBlanksAndComments(first.end));
  const int32_t b = second.Code(QVE_KW_EMPHASIS_POSITION);
  if (b < 0) return nullptr;
  const bool aVertical = a <= 1, bVertical = b <= 1;
  if (aVertical == bVertical) return nullptr;
  out->vertical = aVertical ? a : b;
  out->horizontal = aVertical ? b : a;
  return second.end;
}

}  // namespace

void QVECSSTextValues::Merge(const QVECSSTextValues* other) {
  if (!other) return;
  const QVECSSTextValues& o = *other;
  if (o.color.kind != -1) color = o.color;
  if (o.textIndent.unit != QVE_CSS_UNIT_UNSET) textIndent = o.textIndent;
  if (o.sorvelTextIndent.unit != QVE_CSS_UNIT_UNSET) sorvelTextIndent = o.sorvelTextIndent;
  if (o.wordSpacing.unit != QVE_CSS_UNIT_UNSET) wordSpacing = o.wordSpacing;
  if (o.letterSpacing.unit != QVE_CSS_UNIT_UNSET) letterSpacing = o.letterSpacing;
  if (o.textAlign != -1) textAlign = o.textAlign;
  if (o.textTransform != -1) textTransform = o.textTransform;
  if (o.writingMode != -1) writingMode = o.writingMode;
  if (o.textDecoration != -1) textDecoration = o.textDecoration;
  if (o.sorvelTextDecorationWidth.unit != QVE_CSS_UNIT_UNSET)
    sorvelTextDecorationWidth = o.sorvelTextDecorationWidth;
  if (o.sorvelTextDecorationColor.kind != -1)
    sorvelTextDecorationColor = o.sorvelTextDecorationColor;
  if (o.whiteSpace != -1) whiteSpace = o.whiteSpace;
  if (o.direction != -1) direction = o.direction;
  if (o.visibility != -1) visibility = o.visibility;
  if (o.textShadow.IsSet()) textShadow = o.textShadow;
}

const char* QVECSSTextDecl::Parse(const char* text, int32_t propertyId) {
  if (!text) return nullptr;
  QVECSSTextValues& v = values_;
  switch (propertyId) {
    case QVE_CSS_PROP_COLOR:
      return ReadColorValue(text, true, &v.color);
    case QVE_CSS_PROP_SORVEL_TEXT_DECORATION_COLOR:
      return ReadColorValue(text, true, &v.sorvelTextDecorationColor);
    case QVE_CSS_PROP_DIRECTION:
      return ReadTextKeyword(text, QVE_KW_DIRECTION, &v.direction);
    case QVE_CSS_PROP_TEXT_ALIGN:
      return ReadTextKeyword(text, QVE_KW_TEXT_ALIGN, &v.textAlign);
    case QVE_CSS_PROP_TEXT_DECORATION:
      return ReadTextKeyword(text, QVE_KW_TEXT_DECORATION, &v.textDecoration);
    case QVE_CSS_PROP_TEXT_TRANSFORM:
      return ReadTextKeyword(text, QVE_KW_TEXT_TRANSFORM, &v.textTransform);
    case QVE_CSS_PROP_WRITING_MODE:
      return ReadTextKeyword(text, QVE_KW_WRITING_MODE, &v.writingMode);
    case QVE_CSS_PROP_WHITE_SPACE:
      return ReadTextKeyword(text, QVE_KW_WHITE_SPACE, &v.whiteSpace);
    case QVE_CSS_PROP_VISIBILITY:
      return ReadTextKeyword(text, QVE_KW_VISIBILITY, &v.visibility);
    case QVE_CSS_PROP_LETTER_SPACING:
      return ReadTextLength(text, true, false, &v.letterSpacing);
    case QVE_CSS_PROP_WORD_SPACING:
      return ReadTextLength(text, true, false, &v.wordSpacing);
    case QVE_CSS_PROP_TEXT_INDENT:
      return ReadTextLength(text, false, true, &v.textIndent);
    case QVE_CSS_PROP_SORVEL_TEXT_INDENT:
      return ReadTextLength(text, false, true, &v.sorvelTextIndent);
    case QVE_CSS_PROP_SORVEL_TEXT_DECORATION_WIDTH:
      return ReadTextLength(text, false, true, &v.sorvelTextDecorationWidth);
    case QVE_CSS_PROP_TEXT_SHADOW: {
      const char* p = ParseShadow(text);
      if (!p) v.textShadow = QVECSSTextShadowValue();
      return p;
    }
    default:
      return nullptr;
  }
}

// One shadow: [colour] x y [blur] [colour]. A list of shadows is refused.
const char* QVECSSTextDecl::ParseShadow(const char* text) {
  QVECSSTextShadowValue& s = values_.textShadow;
  Word first(text);
  if (first.Is(QVE_KEYWORD_INHERIT) || first.Is(QVE_KEYWORD_NONE)) {
    s = QVECSSTextShadowValue();
    return first.end;
  }
  bool offsets = false, color = false;
  const char* p = text;
  for (;;) {
    p = SkipBlanksAndComments(p);
    if (*p == '\0' || IsValueEnd(*p)) break;
    QVECSSLength x;
    const char* q = offsets ? nullptr : ReadLength(p, QVE_CSS_UNIT_PX, false, &x);
    if (q) {
      QVECSSLength y;
      q = ReadLength(SkipBlanksAndComments(q), QVE_CSS_UNIT_PX, false, &y);
      if (!q) return nullptr;
      s.offsetX = x;
      s.offsetY = y;
      s.blur = qve_css::Pixels(0);
      QVECSSLength blur;
      if (const char* r = ReadLength(SkipBlanksAndComments(q), QVE_CSS_UNIT_PX, false, &blur)) {
        s.blur = blur;
        q = r;
      }
      offsets = true;
    } else if (!color && (q = ReadColorValue(p, true, &s.color))) {
      color = true;
    } else {
      return nullptr;
    }
    p = q;
  }
  return offsets ? p : nullptr;
}

IQVECSSDeclaration* QVECSSTextDecl::Clone(QVECSSImportantList* list) {
  return CloneBoundTo(*this, list);
}

void QVECSSTextDecl::Merge(IQVECSSDeclaration* other) {
  if (!CanMerge(other)) return;
  const QVECSSTextValues& o = *other->GetTextValues();
  if (important_->Empty()) {
    values_.Merge(&o);
    return;
  }
  QVECSSTextValues& v = values_;
  auto take = [&](bool set, int32_t id, auto& to, const auto& from) {
    if (set && Admits(other, id)) to = from;
  };
  take(o.color.kind != -1, QVE_CSS_PROP_COLOR, v.color, o.color);
  take(o.textIndent.unit != 0, QVE_CSS_PROP_TEXT_INDENT, v.textIndent, o.textIndent);
  take(o.sorvelTextIndent.unit != 0, QVE_CSS_PROP_SORVEL_TEXT_INDENT, v.sorvelTextIndent,
       o.sorvelTextIndent);
  take(o.wordSpacing.unit != 0, QVE_CSS_PROP_WORD_SPACING, v.wordSpacing, o.wordSpacing);
  take(o.letterSpacing.unit != 0, QVE_CSS_PROP_LETTER_SPACING, v.letterSpacing, o.letterSpacing);
  take(o.textAlign != -1, QVE_CSS_PROP_TEXT_ALIGN, v.textAlign, o.textAlign);
  take(o.textTransform != -1, QVE_CSS_PROP_TEXT_TRANSFORM, v.textTransform, o.textTransform);
  take(o.writingMode != -1, QVE_CSS_PROP_WRITING_MODE, v.writingMode, o.writingMode);
  take(o.textDecoration != -1, QVE_CSS_PROP_TEXT_DECORATION, v.textDecoration, o.textDecoration);
  take(o.sorvelTextDecorationWidth.unit != 0, QVE_CSS_PROP_SORVEL_TEXT_DECORATION_WIDTH,
       v.sorvelTextDecorationWidth, o.sorvelTextDecorationWidth);
  take(o.sorvelTextDecorationColor.kind != -1, QVE_CSS_PROP_SORVEL_TEXT_DECORATION_COLOR,
       v.sorvelTextDecorationColor, o.sorvelTextDecorationColor);
  take(o.whiteSpace != -1, QVE_CSS_PROP_WHITE_SPACE, v.whiteSpace, o.whiteSpace);
  take(o.direction != -1, QVE_CSS_PROP_DIRECTION, v.direction, o.direction);
  take(o.visibility != -1, QVE_CSS_PROP_VISIBILITY, v.visibility, o.visibility);
  take(o.textShadow.IsSet(), QVE_CSS_PROP_TEXT_SHADOW, v.textShadow, o.textShadow);
}

const char* QVECSSTextEmphasisDecl::Parse(const char* text, int32_t propertyId) {
  if (!text) return nullptr;
  QVECSSTextEmphasisValues& v = values_;
  switch (propertyId) {
    case QVE_CSS_PROP_TEXT_EMPHASIS:
      return ParseShorthand(text);
    case QVE_CSS_PROP_TEXT_EMPHASIS_STYLE:
      return ReadEmphasisStyle(text, &v.textEmphasisStyle);
    case QVE_CSS_PROP_TEXT_EMPHASIS_COLOR:
      return ReadColorValue(text, false, &v.textEmphasisColor);
    case QVE_CSS_PROP_TEXT_EMPHASIS_POSITION:
      return ReadEmphasisPosition(text, &v.textEmphasisPosition);
    default:
      return nullptr;
  }
}

// Style and colour in either order, each at most once; what is not given
// becomes none (the style) or unset (the colour). The position is its own.
const char* QVECSSTextEmphasisDecl::ParseShorthand(const char* text) {
  QVECSSTextEmphasisValues& v = values_;
  Word first(text);
  if (first.Is(QVE_KEYWORD_INHERIT)) {
    v = QVECSSTextEmphasisValues();
    return first.end;
  }
  bool style = false, color = false;
  const char* p = text;
  for (;;) {
    p = SkipBlanksAndComments(p);
    // "!important" ends the value too, so the shorthand can be marked.
    if (AtTokensEnd(*p) || *p == '!') break;
    const char* q = nullptr;
    if (!style && (q = ReadEmphasisStyle(p, &v.textEmphasisStyle))) {
      style = true;
    } else if (!color && (q = ReadColorValue(p, false, &v.textEmphasisColor))) {
      color = true;
    } else {
      return nullptr;
    }
    p = q;
  }
  if (!style) v.textEmphasisStyle = QVECSSTextEmphasisStyle{0, -1, -1, 0};
  if (!color) v.textEmphasisColor = QVECSSColorValue();
  return p;
}

IQVECSSDeclaration* QVECSSTextEmphasisDecl::Clone(QVECSSImportantList* list) {
  return CloneBoundTo(*this, list);
}

void QVECSSTextEmphasisDecl::Merge(IQVECSSDeclaration* other) {
  if (!CanMerge(other)) return;
  const QVECSSTextEmphasisValues& o = *other->GetTextEmphasisValues();
  QVECSSTextEmphasisValues& v = values_;
  if (o.textEmphasisStyle.kind != -1 && Admits(other, QVE_CSS_PROP_TEXT_EMPHASIS_STYLE))
    v.textEmphasisStyle = o.textEmphasisStyle;
  if (o.textEmphasisColor.kind != -1 && Admits(other, QVE_CSS_PROP_TEXT_EMPHASIS_COLOR))
    v.textEmphasisColor = o.textEmphasisColor;
  const bool position =
      o.textEmphasisPosition.vertical != -1 || o.textEmphasisPosition.horizontal != -1;
  if (position && Admits(other, QVE_CSS_PROP_TEXT_EMPHASIS_POSITION))
    v.textEmphasisPosition = o.textEmphasisPosition;
}
