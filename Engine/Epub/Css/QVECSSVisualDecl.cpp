#include "Engine/Epub/Css/Header/QVECSSVisualDecl.h"

#include "Engine/Epub/Css/CssDeclUtil.h"

namespace {

using qve_css::IsValueEnd;
using qve_css::ReadKeywordOrInherit;
using qve_css::Word;
using namespace QVECSSLexer;

const char* ReadVerticalAlign(const char* text, QVECSSVisualValues* v) {
  Word w(text);
  if (w.Read()) {
    const int32_t code = w.Code(QVE_KW_VERTICAL_ALIGN);
    if (code < 0) return nullptr;
    v->verticalAlign = code;
    v->verticalAlignLength.Reset();
    return w.end;
  }
  const char* p = ReadLength(text, QVE_CSS_UNIT_PX, true, &v->verticalAlignLength);
  if (!p) return nullptr;
  v->verticalAlign = kQVECSSVerticalAlignLength;
  return p;
}

const char* ReadZIndex(const char* text, QVECSSVisualValues* v) {
  Word w(text);
  if (w.Read()) {
    if (w.Is(QVE_KEYWORD_INHERIT)) {
      v->zIndexKind = 2;
    } else if (w.Is(QVE_KEYWORD_AUTO)) {
      v->zIndexKind = 0;
    } else {
      return nullptr;
    }
    v->zIndex = 0;
    return w.end;
  }
  const char* p = ReadInteger(text, &v->zIndex);
  if (!p) return nullptr;
  v->zIndexKind = 1;
  return p;
}

const char* ReadCaptionSide(const char* text, int32_t* out) {
  Word w(text);
  if (!w.Read()) return nullptr;
  if (w.Is(QVE_KEYWORD_INHERIT)) {
    *out = -1;
    return w.end;
  }
  const int32_t code = QVECSSKeywords::FindPositionKeyword(w.text);
  if (code == 2) {
    *out = 0;
  } else if (code == 3) {
    *out = 1;
  } else {
    return nullptr;
  }
  return w.end;
}

const char* ReadBorderSpacing(const char* text, QVECSSTableValues* v) {
  Word w(text);
  if (w.Read()) {
    if (!w.Is(QVE_KEYWORD_INHERIT)) return nullptr;
    v->borderSpacingH.Reset();
    v->borderSpacingV.Reset();
    return w.end;
  }
  const char* p = ReadLength(text, QVE_CSS_UNIT_PX, false, &v->borderSpacingH);
  if (!p) return nullptr;
  p = SkipBlanksAndComments(p);
  if (*p == ';' || *p == '}') {
    v->borderSpacingV = v->borderSpacingH;
    return p;
  }
  return ReadLength(p, QVE_CSS_UNIT_PX, false, &v->borderSpacingV);
}

struct FunctionShape {
  int32_t parameters;
  int32_t bareUnit;
};

// By function code (1 matrix to 11 skewY).
const FunctionShape kFunctions[12] = {
    {0, 0},
    {6, QVE_CSS_UNIT_NUMBER},  // matrix
    {2, QVE_CSS_UNIT_PX},      // translate
    {1, QVE_CSS_UNIT_PX},      // translateX
    {1, QVE_CSS_UNIT_PX},      // translateY
    {2, QVE_CSS_UNIT_NUMBER},  // scale
    {1, QVE_CSS_UNIT_NUMBER},  // scaleX
    {1, QVE_CSS_UNIT_NUMBER},  // scaleY
    {1, QVE_CSS_UNIT_DEG},     // rotate
    {2, QVE_CSS_UNIT_DEG},     // skew
    {1, QVE_CSS_UNIT_DEG},     // skewX
    {1, QVE_CSS_UNIT_DEG},     // skewY
};

// name "(" parameters ")": exactly the function's count, comma-separated.
const char* ReadFunction(const char* text, QVECSSTransformFunction* out) {
  Word name(text);
  const int32_t code = name.Code(QVE_KW_TRANSFORM_FUNCTION);
  if (code < 1 || code > 11) return nullptr;
  const FunctionShape& shape = kFunctions[code];
  const char* p = SkipBlanksAndComments(name.end);
  if (*p != '(') return nullptr;
  out->code = code;
  for (int32_t i = 0; i < shape.parameters; ++i) {
    p = ReadLength(SkipBlanksAndComments(p + 1), shape.bareUnit, false, &out->parameters[i]);
    if (!p) return nullptr;
    p = SkipBlanksAndComments(p);
    if (*p != (i + 1 < shape.parameters ? ',' : ')')) return nullptr;
  }
  return SkipBlanksAndComments(p + 1);
}

// The X and Y of transform-origin and perspective-origin.
const char* ReadOrigin(const char* text, QVECSSLengthValue* x, QVECSSLengthValue* y) {
  x->Reset();
  y->Reset();
  // One keyword or length; which of X and Y it sets.
  auto token = [&](const char* at, bool first) -> const char* {
    Word w(at);
    if (w.Read()) {
      const int32_t code = QVECSSKeywords::FindPositionKeyword(w.text);
      if (code == qve_css::kPositionCenter) {
        *x = qve_css::LengthValue(1, qve_css::Percent(50));
      } else if (code == qve_css::kPositionMiddle) {
        *y = qve_css::LengthValue(1, qve_css::Percent(50));
      } else if (!qve_css::ReadEdgeKeyword(code, x, y)) {
        return nullptr;
      }
      return w.end;
    }
    QVECSSLength length;
    const char* p = ReadLength(at, QVE_CSS_UNIT_PX, true, &length);
    if (!p) return nullptr;
    *(first ? x : y) = qve_css::LengthValue(1, length);
    return p;
  };
  const char* p = token(text, true);
  if (!p || *p == '\0') return nullptr;
  p = SkipBlanksAndComments(p);
  if (IsValueEnd(*p)) {
    const QVECSSLengthValue half = qve_css::LengthValue(1, qve_css::Percent(50));
    if (x->kind == -1) *x = half;
    if (y->kind == -1) *y = half;
    return p;
  }
  return token(p, false);
}

}  // namespace

const char* QVECSSVisualDecl::Parse(const char* text, int32_t propertyId) {
  if (!text) return nullptr;
  QVECSSVisualValues& v = values_;
  switch (propertyId) {
    case QVE_CSS_PROP_FLOAT:
      return qve_css::ReadKeyword(text, QVE_KW_FLOAT, &v.floatValue);
    case QVE_CSS_PROP_CLEAR:
      return qve_css::ReadKeyword(text, QVE_KW_CLEAR, &v.clear);
    case QVE_CSS_PROP_DISPLAY:
      return qve_css::ReadKeyword(text, QVE_KW_DISPLAY, &v.display);
    case QVE_CSS_PROP_OVERFLOW:
      return qve_css::ReadKeyword(text, QVE_KW_OVERFLOW, &v.overflow);
    case QVE_CSS_PROP_TABLE_LAYOUT:
      return qve_css::ReadKeyword(text, QVE_KW_TABLE_LAYOUT, &v.tableLayout);
    case QVE_CSS_PROP_SORVEL_DROP_CAPS_STYLE:
      return qve_css::ReadKeyword(text, QVE_KW_DROP_CAPS_STYLE, &v.dropCapsStyle);
    case QVE_CSS_PROP_SORVEL_BLEED:
      return qve_css::ReadKeyword(text, QVE_KW_BLEED, &v.bleed);
    case QVE_CSS_PROP_SORVEL_HANGING_STYLE:
      return qve_css::ReadKeyword(text, QVE_KW_HANGING_STYLE, &v.hangingStyle);
    case QVE_CSS_PROP_CLIP:
      return ReadClipValue(text, &v.clip);
    case QVE_CSS_PROP_VERTICAL_ALIGN:
      return ReadVerticalAlign(text, &v);
    case QVE_CSS_PROP_Z_INDEX:
      return ReadZIndex(text, &v);
    default:
      return nullptr;
  }
}

IQVECSSDeclaration* QVECSSVisualDecl::Clone(QVECSSImportantList* list) {
  return CloneBoundTo(*this, list);
}

void QVECSSVisualDecl::Merge(IQVECSSDeclaration* other) {
  if (!CanMerge(other)) return;
  const QVECSSVisualValues& o = *other->GetVisualValues();
  QVECSSVisualValues& v = values_;
  auto take = [&](bool set, int32_t id, auto& to, const auto& from) {
    if (set && Admits(other, id)) to = from;
  };
  take(o.floatValue != -1, QVE_CSS_PROP_FLOAT, v.floatValue, o.floatValue);
  take(o.clear != -1, QVE_CSS_PROP_CLEAR, v.clear, o.clear);
  take(o.display != -1, QVE_CSS_PROP_DISPLAY, v.display, o.display);
  take(o.overflow != -1, QVE_CSS_PROP_OVERFLOW, v.overflow, o.overflow);
  take(o.tableLayout != -1, QVE_CSS_PROP_TABLE_LAYOUT, v.tableLayout, o.tableLayout);
  take(o.clip.kind != -1, QVE_CSS_PROP_CLIP, v.clip, o.clip);
  if (o.verticalAlign != -1 && Admits(other, QVE_CSS_PROP_VERTICAL_ALIGN)) {
    v.verticalAlign = o.verticalAlign;
    v.verticalAlignLength = o.verticalAlignLength;
  }
  if (o.zIndexKind != -1 && Admits(other, QVE_CSS_PROP_Z_INDEX)) {
    v.zIndexKind = o.zIndexKind;
    v.zIndex = o.zIndex;
  }
  take(o.dropCapsStyle != -1, QVE_CSS_PROP_SORVEL_DROP_CAPS_STYLE, v.dropCapsStyle,
       o.dropCapsStyle);
  take(o.bleed != 0, QVE_CSS_PROP_SORVEL_BLEED, v.bleed, o.bleed);
  take(o.hangingStyle != -1, QVE_CSS_PROP_SORVEL_HANGING_STYLE, v.hangingStyle, o.hangingStyle);
}

const char* QVECSSTableDecl::Parse(const char* text, int32_t propertyId) {
  if (!text) return nullptr;
  QVECSSTableValues& v = values_;
  switch (propertyId) {
    case QVE_CSS_PROP_BORDER_COLLAPSE:
      return ReadKeywordOrInherit(text, QVE_KW_BORDER_COLLAPSE, &v.borderCollapse);
    case QVE_CSS_PROP_EMPTY_CELLS:
      return ReadKeywordOrInherit(text, QVE_KW_EMPTY_CELLS, &v.emptyCells);
    case QVE_CSS_PROP_CAPTION_SIDE:
      return ReadCaptionSide(text, &v.captionSide);
    case QVE_CSS_PROP_BORDER_SPACING:
      return ReadBorderSpacing(text, &v);
    default:
      return nullptr;
  }
}

IQVECSSDeclaration* QVECSSTableDecl::Clone(QVECSSImportantList* list) {
  return CloneBoundTo(*this, list);
}

void QVECSSTableDecl::Merge(IQVECSSDeclaration* other) {
  if (!CanMerge(other)) return;
  const QVECSSTableValues& o = *other->GetTableValues();
  QVECSSTableValues& v = values_;
  const bool spacing = o.borderSpacingH.unit != 0 || o.borderSpacingV.unit != 0;
  if (spacing && Admits(other, QVE_CSS_PROP_BORDER_SPACING)) {
    v.borderSpacingH = o.borderSpacingH;
    v.borderSpacingV = o.borderSpacingV;
  }
  if (o.borderCollapse != -1 && Admits(other, QVE_CSS_PROP_BORDER_COLLAPSE))
    v.borderCollapse = o.borderCollapse;
  if (o.captionSide != -1 && Admits(other, QVE_CSS_PROP_CAPTION_SIDE))
    v.captionSide = o.captionSide;
  if (o.emptyCells != -1 && Admits(other, QVE_CSS_PROP_EMPTY_CELLS)) v.emptyCells = o.emptyCells;
}

const char* QVECSSTransformDecl::Parse(const char* text, int32_t propertyId) {
  if (!text) return nullptr;
  QVECSSTransformValues& v = values_;
  switch (propertyId) {
    case QVE_CSS_PROP_TRANSFORM:
      return ParseTransform(text);
    case QVE_CSS_PROP_TRANSFORM_ORIGIN:
      return ReadOrigin(text, &v.transformOriginX, &v.transformOriginY);
    case QVE_CSS_PROP_PERSPECTIVE_ORIGIN:
      return ReadOrigin(text, &v.perspectiveOriginX, &v.perspectiveOriginY);
    case QVE_CSS_PROP_TRANSFORM_STYLE:
      return qve_css::ReadKeyword(text, QVE_KW_TRANSFORM_STYLE, &v.transformStyle);
    case QVE_CSS_PROP_BACKFACE_VISIBILITY:
      return qve_css::ReadKeyword(text, QVE_KW_BACKFACE_VISIBILITY, &v.backfaceVisibility);
    case QVE_CSS_PROP_PERSPECTIVE: {
      Word w(text);
      if (w.Read()) {
        if (!w.Is(QVE_KEYWORD_NONE)) return nullptr;
        v.perspective.Reset();
        return w.end;
      }
      return ReadLength(text, QVE_CSS_UNIT_PX, false, &v.perspective);
    }
    default:
      return nullptr;
  }
}

// "none" leaves the list as it is, so an earlier rule's transform stays in
// force; otherwise functions up to the end of the value.
const char* QVECSSTransformDecl::ParseTransform(const char* text) {
  Word first(text);
  if (first.Is(QVE_KEYWORD_NONE)) return first.end;
  const char* p = SkipBlanksAndComments(text);
  while (*p != '\0' && !IsValueEnd(*p)) {
    QVECSSTransformFunction f;
    p = ReadFunction(p, &f);
    if (!p) return nullptr;
    values_.transforms.push_back(f);
  }
  return p;
}

IQVECSSDeclaration* QVECSSTransformDecl::Clone(QVECSSImportantList* list) {
  return CloneBoundTo(*this, list);
}

void QVECSSTransformDecl::Merge(IQVECSSDeclaration* other) {
  if (!CanMerge(other)) return;
  const QVECSSTransformValues& o = *other->GetTransformValues();
  QVECSSTransformValues& v = values_;
  if (!o.transforms.empty() && Admits(other, QVE_CSS_PROP_TRANSFORM)) v.transforms = o.transforms;
  if (o.transformStyle != 0 && Admits(other, QVE_CSS_PROP_TRANSFORM_STYLE))
    v.transformStyle = o.transformStyle;
  if (o.transformOriginX.kind != -1 && o.transformOriginY.kind != -1 &&
      Admits(other, QVE_CSS_PROP_TRANSFORM_ORIGIN)) {
    v.transformOriginX = o.transformOriginX;
    v.transformOriginY = o.transformOriginY;
  }
  if (o.perspective.unit != 0 && Admits(other, QVE_CSS_PROP_PERSPECTIVE))
    v.perspective = o.perspective;
  if (o.perspectiveOriginX.kind != -1 && o.perspectiveOriginY.kind != -1 &&
      Admits(other, QVE_CSS_PROP_PERSPECTIVE_ORIGIN)) {
    v.perspectiveOriginX = o.perspectiveOriginX;
    v.perspectiveOriginY = o.perspectiveOriginY;
  }
  if (o.backfaceVisibility != 0 && Admits(other, QVE_CSS_PROP_BACKFACE_VISIBILITY))
    v.backfaceVisibility = o.backfaceVisibility;
}
