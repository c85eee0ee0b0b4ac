#include "Classes/EngineBridge/Header/QVPageWrapper.h"

#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIImage.h"

Ref<UIImage> QVPageWrapper::renderPageWithColorMode(uint64_t colorMode) {
  return renderPageWithColorMode_scale_bounds(colorMode, 1.0, CGRectNull);
}

Ref<UIImage> QVPageWrapper::renderPageWithColorMode_scale_bounds(uint64_t, double, CGRect) {
  return nullptr;
}

Ref<UIImage> QVPageWrapper::renderTotalPageWithColorMode_size(uint64_t, CGSize) { return nullptr; }

Ref<UIImage> QVPageWrapper::renderTextRangeFromFlowStart_toEnd_withColor_locationOnPage(
    const QVFlowPosition&, const QVFlowPosition&, const Ref<UIColor>&, CGPoint*) {
  return nullptr;
}

Ref<QVETextContentData> QVPageWrapper::getTextContentDataFromFlowStart_toEnd(const QVFlowPosition&,
                                                                             const QVFlowPosition&) {
  return QVETextContentData::new_();
}

Ref<QVETextContentData> QVPageWrapper::getTextContentDataFromFixedStart_toEnd_strictMode(CGPoint,
                                                                                         CGPoint,
                                                                                         bool) {
  return QVETextContentData::new_();
}

Ref<QVELinkInfo> QVPageWrapper::hitTestLinkByPoint(CGPoint) { return QVELinkInfo::new_(); }

Ref<QVETextContentData> QVPageWrapper::hitTestTextByPoint_mode(CGPoint, int32_t) {
  return QVETextContentData::new_();
}
