// The app's object for one laid-out page of any format: its image, first
// and last positions, text, selections and hit tests, and the objects on it.
// The base answers as a page with nothing on it; each format overrides what
// it supports.
#pragma once

#include <cstdint>

#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/EngineBridge/Header/QVFlowPosition.h"
#include "Platform/Foundation/Header/Foundation.h"

class QVEFlexPageWrapper;
class QVEFootnoteIteratorWrapper;
class QVEGalleryIteratorWrapper;
class QVEGifElementWrapper;
class QVEImageIteratorWrapper;
class QVEImgBlockIteratorWrapper;
class QVEMediaIteratorWrapper;
class QVEPreBlockIteratorWrapper;
class UIColor;
class UIImage;

class QVPageWrapper : public NSObject {
  NS_CLASS(QVPageWrapper, NSObject)
 public:
  // The resolution render bitmaps carry.
  int32_t deviceDPI() const { return deviceDPI_; }
  void setDeviceDPI(int32_t dpi) { deviceDPI_ = dpi; }
  // The page box in device pixels.
  CGRect pageBox() const { return pageBox_; }
  void setPageBox(CGRect box) { pageBox_ = box; }

  virtual double aspectRatio() { return 0; }
  // Colour modes: 0 normal, 1 night, 3 deep theme.
  Ref<UIImage> renderPageWithColorMode(uint64_t colorMode);
  // The null rectangle is the whole page.
  virtual Ref<UIImage> renderPageWithColorMode_scale_bounds(uint64_t colorMode, double scale,
                                                            CGRect bounds);
  virtual Ref<UIImage> renderTotalPageWithColorMode_size(uint64_t colorMode, CGSize size);
  // The text of the range alone, in one colour; *location, when given,
  // receives where the image goes on the page (points).
  virtual Ref<UIImage> renderTextRangeFromFlowStart_toEnd_withColor_locationOnPage(
      const QVFlowPosition& start, const QVFlowPosition& end, const Ref<UIColor>& color,
      CGPoint* location);
  virtual void setInvisibleObjectType(uint64_t) {}
  virtual QVFlowPosition getBeginPosition() { return QVFlowPositionNone(); }
  virtual QVFlowPosition getEndPosition() { return QVFlowPositionNone(); }
  // The page's characters one by one and the position of each, with the
  // page's end position last; outputs untouched here.
  virtual void getTextContent_andPossiton(Ref<NSString>*, Ref<NSArray>*) {}
  virtual Ref<NSString> getTextContent() { return nullptr; }
  virtual Ref<QVETextContentData> getTextContentDataFromFlowStart_toEnd(const QVFlowPosition& start,
                                                                        const QVFlowPosition& end);
  // Points on the page.
  virtual Ref<QVETextContentData> getTextContentDataFromFixedStart_toEnd_strictMode(CGPoint start,
                                                                                    CGPoint end,
                                                                                    bool strict);
  virtual Ref<QVEHitTestObjectInfo> hitTestObjectByPoint(CGPoint) { return nullptr; }
  virtual Ref<QVELinkInfo> hitTestLinkByPoint(CGPoint point);
  // The frame's index on the page, or -1.
  virtual int64_t hitTestComicFrameByPoint_boundaryOnPage(CGPoint, CGRect*) { return -1; }
  virtual int64_t getGlobalComicFrameIndex(int64_t) { return -1; }
  virtual CGRect getComicFrameBoundaryOnPage(int64_t) { return CGRectZero; }
  virtual Ref<QVETextContentData> hitTestTextByPoint_mode(CGPoint point, int32_t mode);
  virtual Ref<QVEFootnoteIteratorWrapper> getFootnoteIteratorWrapper() { return nullptr; }
  virtual Ref<QVEImageIteratorWrapper> getImageIteratorWrapper() { return nullptr; }
  virtual Ref<QVEMediaIteratorWrapper> getMediaIteratorWrapper() { return nullptr; }
  virtual Ref<QVEGalleryIteratorWrapper> getGalleryIteratorWrapper() { return nullptr; }
  virtual Ref<QVEPreBlockIteratorWrapper> getPreBlockIteratorWrapper() { return nullptr; }
  virtual Ref<QVEImgBlockIteratorWrapper> getImgBlockIteratorWrapper() { return nullptr; }
  virtual Ref<QVEFlexPageWrapper> getFlexPageWrapperByNodeId(const Ref<NSString>&) {
    return nullptr;
  }
  virtual Ref<QVEGifElementWrapper> getGifElementWrapper(const QVFlowPosition&) { return nullptr; }
  virtual int64_t getFrameCount() { return 0; }
  virtual int64_t getGlobalFrameIndexForPageFrame(int64_t) { return -1; }

 private:
  int32_t deviceDPI_ = 0;
  CGRect pageBox_ = CGRectZero;
};
