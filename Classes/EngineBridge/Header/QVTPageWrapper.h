// One laid-out page of a plain-text book: its image, range, text,
// selections and hit tests. Positions are (1, 0, byte offset). The wrapper
// owns its engine page; it loses it, and answers as a page with nothing on
// it, when the book closes while the wrapper is still held.
#pragma once

#include <cstdint>
#include <mutex>

#include "Classes/EngineBridge/Header/QVPageWrapper.h"
#include "Engine/Output/Header/QvOutputTypes.h"

class IQVTBook;
class IQVTPage;

class QVTPageWrapper : public QVPageWrapper {
  NS_CLASS(QVTPageWrapper, QVPageWrapper)
 public:
  ~QVTPageWrapper() override;
  Ref<QVTPageWrapper> initWithBox_andHandle_bookHandle_dpi(CGRect box, IQVTPage* page,
                                                           IQVTBook* book, int32_t dpi);
  Ref<QVTPageWrapper> init() {
    return initWithBox_andHandle_bookHandle_dpi(CGRectZero, nullptr, nullptr, 96);
  }

  IQVTPage* pageHandle() const;
  IQVTBook* bookHandle() const;
  // Destroys the engine page now (the book is about to close).
  void releaseEnginePage();

  double aspectRatio() override;
  // The page in the reading theme's text colour on a clear buffer.
  Ref<UIImage> renderPageWithColorMode_scale_bounds(uint64_t colorMode, double scale,
                                                    CGRect bounds) override;
  Ref<UIImage> renderTextRangeFromFlowStart_toEnd_withColor_locationOnPage(
      const QVFlowPosition&, const QVFlowPosition&, const Ref<UIColor>&, CGPoint*) override {
    return nullptr;
  }
  QVFlowPosition getBeginPosition() override;
  QVFlowPosition getEndPosition() override;
  void getTextContent_andPossiton(Ref<NSString>* text, Ref<NSArray>* positions) override;
  Ref<NSString> getTextContent() override;
  Ref<QVETextContentData> getTextContentDataFromFlowStart_toEnd(const QVFlowPosition& start,
                                                                const QVFlowPosition& end) override;
  Ref<QVETextContentData> getTextContentDataFromFixedStart_toEnd_strictMode(CGPoint start,
                                                                            CGPoint end,
                                                                            bool strict) override;
  Ref<QVETextContentData> hitTestTextByPoint_mode(CGPoint point, int32_t mode) override;
  Ref<QVELinkInfo> hitTestLinkByPoint(CGPoint point) override;
  // A point in points to page pixels, kept inside the reading margins.
  QV_POS convertPoint(CGPoint point) const;

 private:
  Ref<QVETextContentData> textDataLocked(const QVFlowPosition& start, const QVFlowPosition& end);
  mutable std::recursive_mutex lock_;
  IQVTPage* page_ = nullptr;
  IQVTBook* book_ = nullptr;
};
