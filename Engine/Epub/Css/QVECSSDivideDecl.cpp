#include "Engine/Epub/Css/Header/QVECSSDivideDecl.h"

#include "Engine/Epub/Css/CssDeclUtil.h"
#include "Engine/Epub/Css/CssText.h"

namespace {

using qve_css::IsValueEnd;
using qve_css::Word;
using namespace QVECSSLexer;

// One of two words (letter case ignored) -> 0 or 1.
const char* ReadChoice(const char* text, const char* zero, const char* one, int32_t* out) {
  *out = -1;
  Word w(text);
  if (!w.Read()) return nullptr;
  if (qve_css::EqualNoCase(w.text, zero)) {
    *out = 0;
  } else if (qve_css::EqualNoCase(w.text, one)) {
    *out = 1;
  } else {
    return nullptr;
  }
  return w.end;
}

}  // namespace

const char* QVECSSDivideDecl::Parse(const char* text, int32_t propertyId) {
  if (!text) return nullptr;
  switch (propertyId) {
    case QVE_CSS_PROP_SORVEL_DIVIDE_TYPE:
      return ReadChoice(text, "half", "third", &values_.type);
    case QVE_CSS_PROP_SORVEL_DIVIDE_STYLE:
      return ReadChoice(text, "back-slash", "slash", &values_.style);
    case QVE_CSS_PROP_SORVEL_DIVIDE_LINE:
      return ParseLine(text);
    case QVE_CSS_PROP_SORVEL_DIVIDE_RATIO:
      return ReadNumber(text, &values_.ratio);
    default:
      return nullptr;
  }
}

// Width, style and colour in any order, each once.
const char* QVECSSDivideDecl::ParseLine(const char* text) {
  QVECSSDivideValues& v = values_;
  qve_css::LineParts seen;
  const char* p =
      qve_css::ReadLineParts(text, false, &v.lineWidth, &v.lineStyle, &v.lineColor, &seen);
  if (!p) return nullptr;
  if (!seen.width) {
    v.lineWidth.Reset();
    v.lineWidth.kind = 1;
  }
  if (!seen.style) v.lineStyle = 0;
  if (!seen.color) v.lineColor = qve_css::OpaqueBlack();
  return p;
}

IQVECSSDeclaration* QVECSSDivideDecl::Clone(QVECSSImportantList* list) {
  return CloneBoundTo(*this, list);
}

void QVECSSDivideDecl::Merge(IQVECSSDeclaration* other) {
  if (!CanMerge(other)) return;
  const QVECSSDivideValues& o = *other->GetDivideValues();
  QVECSSDivideValues& v = values_;
  if (o.type != -1 && Admits(other, QVE_CSS_PROP_SORVEL_DIVIDE_TYPE)) v.type = o.type;
  if (o.style != -1 && Admits(other, QVE_CSS_PROP_SORVEL_DIVIDE_STYLE)) v.style = o.style;
  if (important_->Empty()) {
    if (o.lineStyle != -1) v.lineStyle = o.lineStyle;
    if (o.lineColor.kind != -1) v.lineColor = o.lineColor;
    if (o.lineWidth.kind != -1) v.lineWidth = o.lineWidth;
  } else if (o.lineStyle != -1 && Admits(other, QVE_CSS_PROP_SORVEL_DIVIDE_LINE)) {
    v.lineStyle = o.lineStyle;
    v.lineColor = o.lineColor;
    v.lineWidth = o.lineWidth;
  }
  if (o.ratio > 0 && Admits(other, QVE_CSS_PROP_SORVEL_DIVIDE_RATIO)) v.ratio = o.ratio;
}
