#include "Engine/Epub/Css/Header/QVECSSMarginDecl.h"

#include "Engine/Epub/Css/CssDeclUtil.h"

namespace {

using namespace QVECSSLexer;

const char* ReadMargin(const char* text, QVECSSLengthValue* out) {
  return ReadLengthValue(text, true, false, out);
}

constexpr qve_css::BoxSideIds kMarginIds = {QVE_CSS_PROP_MARGIN, QVE_CSS_PROP_MARGIN_TOP,
                                            QVE_CSS_PROP_MARGIN_RIGHT, QVE_CSS_PROP_MARGIN_BOTTOM,
                                            QVE_CSS_PROP_MARGIN_LEFT};

}  // namespace

const char* QVECSSMarginDecl::Parse(const char* text, int32_t propertyId) {
  if (!text) return nullptr;
  // Each side, in the shorthand too, may be "auto".
  return qve_css::ReadBoxSides(text, propertyId, kMarginIds, false, ReadMargin, &values_);
}

IQVECSSDeclaration* QVECSSMarginDecl::Clone(QVECSSImportantList* list) {
  return CloneBoundTo(*this, list);
}

void QVECSSMarginDecl::Merge(IQVECSSDeclaration* other) {
  if (!CanMerge(other)) return;
  qve_css::MergeBoxSides(
      *other->GetMarginValues(), kMarginIds, [&](int32_t id) { return Admits(other, id); },
      &values_);
}
