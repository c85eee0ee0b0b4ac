#include "Engine/Epub/Css/Header/QVECSSMarginDecl.h"

#include "Engine/Epub/Css/CssDeclUtil.h"

namespace {

using namespace QVECSSLexer;

const char* ReadMargin(const char* text, QVECSSLengthValue* out) {
  return ReadLengthValue(text, true, false, out);
}

}  // namespace

const char* QVECSSMarginDecl::Parse(const char* text, int32_t propertyId) {
  if (!text) return nullptr;
  QVECSSMarginValues& v = values_;
  switch (propertyId) {
    case QVE_CSS_PROP_MARGIN: {
      v.top.Reset();
      v.right.Reset();
      v.bottom.Reset();
      v.left.Reset();
      qve_css::Word first(text);
      if (first.Is(QVE_KEYWORD_INHERIT)) {
        v.top = v.right = v.bottom = v.left = qve_css::InheritLength();
        return first.end;
      }
      return qve_css::ReadFourValues(text, &v.top, &v.right, &v.bottom, &v.left, ReadMargin);
    }
    case QVE_CSS_PROP_MARGIN_TOP:
      return ReadMargin(text, &v.top);
    case QVE_CSS_PROP_MARGIN_RIGHT:
      return ReadMargin(text, &v.right);
    case QVE_CSS_PROP_MARGIN_BOTTOM:
      return ReadMargin(text, &v.bottom);
    case QVE_CSS_PROP_MARGIN_LEFT:
      return ReadMargin(text, &v.left);
    default:
      return nullptr;
  }
}

IQVECSSDeclaration* QVECSSMarginDecl::Clone(QVECSSImportantList* list) {
  return CloneBoundTo(*this, list);
}

void QVECSSMarginDecl::Merge(IQVECSSDeclaration* other) {
  if (!CanMerge(other)) return;
  const QVECSSMarginValues& o = *other->GetMarginValues();
  QVECSSMarginValues& v = values_;
  if (o.top.kind != -1 && Admits(other, QVE_CSS_PROP_MARGIN_TOP)) v.top = o.top;
  if (o.right.kind != -1 && Admits(other, QVE_CSS_PROP_MARGIN_RIGHT)) v.right = o.right;
  if (o.bottom.kind != -1 && Admits(other, QVE_CSS_PROP_MARGIN_BOTTOM)) v.bottom = o.bottom;
  if (o.left.kind != -1 && Admits(other, QVE_CSS_PROP_MARGIN_LEFT)) v.left = o.left;
}
