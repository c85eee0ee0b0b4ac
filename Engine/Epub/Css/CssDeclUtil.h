#pragma once
// Small readers the declaration classes share.
#include <cstdint>

#include "Engine/Epub/Css/CssText.h"
#include "Engine/Epub/Css/Header/QVECSSKeywords.h"
#include "Engine/Epub/Css/Header/QVECSSLexer.h"
#include "Engine/Epub/Css/Header/QVECSSValues.h"

namespace qve_css {

// Where a value ends: "!important", the declaration's ';' or the rule's '}'.
inline bool IsValueEnd(char c) { return c == '!' || c == ';' || c == '}'; }

// A name read into a keyword-sized buffer; null when no name starts text.
struct Word {
  char text[QVECSSLexer::kNameBufferSize];
  const char* end = nullptr;

  explicit Word(const char* at) { end = QVECSSLexer::ReadName(at, text); }
  bool Read() const { return end != nullptr; }
  bool Is(QVECSSKeyword keyword) const { return end && QVECSSKeywords::Is(keyword, text); }
  // The word's code in a keyword table, -1 when it is not there.
  int32_t Code(QVECSSKeywordTable table) const {
    return end ? QVECSSKeywords::Find(table, text) : -1;
  }
};

// The keyword's code in table at text: the position after it, or null when
// no name starts there or the table lacks it.
inline const char* ReadKeyword(const char* text, QVECSSKeywordTable table, int32_t* code) {
  Word w(text);
  if (!w.Read()) return nullptr;
  const int32_t c = w.Code(table);
  if (c < 0) return nullptr;
  *code = c;
  return w.end;
}

inline QVECSSLength Percent(double value) {
  QVECSSLength l;
  l.value = value;
  l.unit = QVE_CSS_UNIT_PERCENT;
  return l;
}

inline QVECSSLength Pixels(double value) {
  QVECSSLength l;
  l.value = value;
  l.unit = QVE_CSS_UNIT_PX;
  return l;
}

inline QVECSSLengthValue LengthValue(int32_t kind, QVECSSLength length) {
  QVECSSLengthValue v;
  v.kind = kind;
  v.length = length;
  return v;
}

inline QVECSSLengthValue InheritLength() {
  QVECSSLengthValue v;
  v.kind = 2;
  return v;
}

inline QVECSSColorValue InheritColor() {
  QVECSSColorValue v;
  v.kind = 1;
  v.color = QVARGB{255, 0, 0, 0};
  return v;
}

inline QVECSSColorValue OpaqueBlack() {
  QVECSSColorValue v;
  v.kind = 0;
  v.color = QVARGB{255, 0, 0, 0};
  return v;
}

// A keyword of table, or "inherit" stored as -1 (the unset code).
inline const char* ReadKeywordOrInherit(const char* text, QVECSSKeywordTable table, int32_t* out) {
  Word w(text);
  if (!w.Read()) return nullptr;
  const int32_t code = w.Code(table);
  if (code < 0 && !w.Is(QVE_KEYWORD_INHERIT)) return nullptr;
  *out = code;
  return w.end;
}

// The codes of QVECSSKeywords::FindPositionKeyword.
enum PositionKeyword : int32_t {
  kPositionLeft = 0,
  kPositionRight = 1,
  kPositionTop = 2,
  kPositionBottom = 3,
  kPositionCenter = 4,
  kPositionMiddle = 5,
};

// An edge keyword of a position: left and right set x to 0% and 100%, top
// and bottom y. False for any other code.
inline bool ReadEdgeKeyword(int32_t code, QVECSSLengthValue* x, QVECSSLengthValue* y) {
  switch (code) {
    case kPositionLeft:
      *x = LengthValue(1, Percent(0));
      return true;
    case kPositionRight:
      *x = LengthValue(1, Percent(100));
      return true;
    case kPositionTop:
      *y = LengthValue(1, Percent(0));
      return true;
    case kPositionBottom:
      *y = LengthValue(1, Percent(100));
      return true;
    default:
      return false;
  }
}

// Whether the cursor, after blanks and comments, stands at the end of a
// value; p is moved there.
inline bool AtValueEnd(const char** p) {
  *p = QVECSSLexer::SkipBlanksAndComments(*p);
  return IsValueEnd(**p);
}

// The four-value rule: the first value goes to every side, a second to
// right and left, a third to bottom, a fourth to left. Sides are given in
// the order top, right, bottom, left. read(text, side) answers the position
// after one value or null; a first "inherit" is left to the caller.
template <typename T, typename Read>
const char* ReadFourValues(const char* text, T* top, T* right, T* bottom, T* left, Read read) {
  const char* p = text;
  for (int32_t n = 0;; ++n) {
    p = QVECSSLexer::SkipBlanksAndComments(p);
    if (n > 0 && (*p == '\0' || IsValueEnd(*p))) return p;
    if (n == 4) return p;  // a fifth value is left where the reader expects the end
    T value;
    const char* q = read(p, &value);
    if (!q) return nullptr;
    p = q;
    switch (n) {
      case 0:
        *top = *right = *bottom = *left = value;
        break;
      case 1:
        *right = *left = value;
        break;
      case 2:
        *bottom = value;
        break;
      default:
        *left = value;
        break;
    }
  }
}

// Which parts a line value (border sides, the divide line) named.
struct LineParts {
  bool width = false;
  bool style = false;
  bool color = false;
};

// A line's width, style and colour in any order, each at most once, up to
// the value's end; only the parts read are written. Null on the text's end
// or on a token that is none of them.
inline const char* ReadLineParts(const char* text, bool allowTransparent,
                                 QVECSSBorderWidthValue* width, int32_t* style,
                                 QVECSSColorValue* color, LineParts* seen) {
  const char* p = text;
  for (;;) {
    p = QVECSSLexer::SkipBlanksAndComments(p);
    if (*p == '\0') return nullptr;
    if (IsValueEnd(*p)) return p;
    const char* q = nullptr;
    QVECSSBorderWidthValue w;
    if (!seen->width && (q = QVECSSLexer::ReadBorderWidth(p, &w))) {
      *width = w;
      seen->width = true;
    } else if (!seen->style && (q = QVECSSLexer::ReadBorderStyle(p, style))) {
      seen->style = true;
    } else if (!seen->color && (q = QVECSSLexer::ReadColorValue(p, allowTransparent, color))) {
      seen->color = true;
    } else {
      return nullptr;
    }
    p = q;
  }
}

// The property ids of a four-sided length group (margin, padding).
struct BoxSideIds {
  int32_t shorthand, top, right, bottom, left;
};

// Parse of a four-sided length group: the shorthand by the four-value rule
// (with "inherit" on its own, and "auto" on its own where autoShorthand
// says so), or one side; read reads one side's value.
template <typename Box, typename Read>
const char* ReadBoxSides(const char* text, int32_t propertyId, const BoxSideIds& ids,
                         bool autoShorthand, Read read, Box* v) {
  if (propertyId == ids.shorthand) {
    v->top.Reset();
    v->right.Reset();
    v->bottom.Reset();
    v->left.Reset();
    Word first(text);
    if (first.Is(QVE_KEYWORD_INHERIT)) {
      v->top = v->right = v->bottom = v->left = InheritLength();
      return first.end;
    }
    if (autoShorthand && first.Is(QVE_KEYWORD_AUTO)) {
      v->top = v->right = v->bottom = v->left = LengthValue(0, QVECSSLength());
      return first.end;
    }
    return ReadFourValues(text, &v->top, &v->right, &v->bottom, &v->left, read);
  }
  if (propertyId == ids.top) return read(text, &v->top);
  if (propertyId == ids.right) return read(text, &v->right);
  if (propertyId == ids.bottom) return read(text, &v->bottom);
  if (propertyId == ids.left) return read(text, &v->left);
  return nullptr;
}

// Merge of a four-sided length group: each side that o sets and admits(id)
// lets through.
template <typename Box, typename Admits>
void MergeBoxSides(const Box& o, const BoxSideIds& ids, Admits admits, Box* v) {
  if (o.top.kind != -1 && admits(ids.top)) v->top = o.top;
  if (o.right.kind != -1 && admits(ids.right)) v->right = o.right;
  if (o.bottom.kind != -1 && admits(ids.bottom)) v->bottom = o.bottom;
  if (o.left.kind != -1 && admits(ids.left)) v->left = o.left;
}

}  // namespace qve_css
