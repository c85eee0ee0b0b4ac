#include "Engine/Epub/Css/Header/QVECSSPaddingDecl.h"

#include "Engine/Epub/Css/CssDeclUtil.h"

namespace {

using namespace QVECSSLexer;

const char* ReadPadding(const char* text, QVECSSLengthValue* out) {
  return ReadLengthValue(text, false, false, out);
}

constexpr qve_css::BoxSideIds kPaddingIds = {
    QVE_CSS_PROP_PADDING, QVE_CSS_PROP_PADDING_TOP, QVE_CSS_PROP_PADDING_RIGHT,
    QVE_CSS_PROP_PADDING_BOTTOM, QVE_CSS_PROP_PADDING_LEFT};

}  // namespace

const char* QVECSSPaddingDecl::Parse(const char* text, int32_t propertyId) {
  if (!text) return nullptr;
  // The shorthand takes "auto" on all sides, the side properties do not.
  return qve_css::ReadBoxSides(text, propertyId, kPaddingIds, true, ReadPadding, &values_);
}

IQVECSSDeclaration* QVECSSPaddingDecl::Clone(QVECSSImportantList* list) {
  return CloneBoundTo(*this, list);
}

void QVECSSPaddingDecl::Merge(IQVECSSDeclaration* other) {
  if (!CanMerge(other)) return;
  qve_css::MergeBoxSides(
      *other->GetPaddingValues(), kPaddingIds, [&](int32_t id) { return Admits(other, id); },
      &values_);
}

const char* QVECSSRectSizeDecl::Parse(const char* text, int32_t propertyId) {
  if (!text) return nullptr;
  QVECSSRectSizeValues& v = values_;
  switch (propertyId) {
    case QVE_CSS_PROP_WIDTH:
      return ReadLengthValue(text, true, false, &v.width);
    case QVE_CSS_PROP_HEIGHT:
      return ReadLengthValue(text, true, false, &v.height);
    // "none" reads as unset, so it never replaces an earlier limit.
    case QVE_CSS_PROP_MAX_WIDTH:
      return ReadLengthValue(text, false, true, &v.maxWidth);
    case QVE_CSS_PROP_MAX_HEIGHT:
      return ReadLengthValue(text, false, true, &v.maxHeight);
    case QVE_CSS_PROP_MIN_WIDTH:
      return ReadLengthValue(text, false, true, &v.minWidth);
    case QVE_CSS_PROP_MIN_HEIGHT:
      return ReadLengthValue(text, false, true, &v.minHeight);
    default:
      return nullptr;
  }
}

IQVECSSDeclaration* QVECSSRectSizeDecl::Clone(QVECSSImportantList* list) {
  return CloneBoundTo(*this, list);
}

void QVECSSRectSizeDecl::Merge(IQVECSSDeclaration* other) {
  if (!CanMerge(other)) return;
  const QVECSSRectSizeValues& o = *other->GetRectSizeValues();
  QVECSSRectSizeValues& v = values_;
  const struct {
    const QVECSSLengthValue& from;
    QVECSSLengthValue& to;
    int32_t id;
  } fields[] = {
      {o.width, v.width, QVE_CSS_PROP_WIDTH},
      {o.height, v.height, QVE_CSS_PROP_HEIGHT},
      {o.maxWidth, v.maxWidth, QVE_CSS_PROP_MAX_WIDTH},
      {o.maxHeight, v.maxHeight, QVE_CSS_PROP_MAX_HEIGHT},
      {o.minWidth, v.minWidth, QVE_CSS_PROP_MIN_WIDTH},
      {o.minHeight, v.minHeight, QVE_CSS_PROP_MIN_HEIGHT},
  };
  for (const auto& f : fields) {
    if (f.from.kind != -1 && Admits(other, f.id)) f.to = f.from;
  }
}
