// What an image viewer on a page shows: the cells of a gallery, the
// callouts of an image block or the one picture of any other element, each
// with its image, its box on the page, the part of the image the box shows
// and its titles. Questions that need the page's live engine objects go to
// the data source (the reading view), which finds the element again from
// the model's reading index and element index. Main thread.
#pragma once

#include <cstdint>

#include "Classes/EngineBridge/Header/QVEPageObjectWrappers.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/EngineBridge/Header/ReadingIndex.h"
#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Graphics/Header/UIImage.h"

class QVReadingImageModel;

// Object types of the elements the viewers show.
inline constexpr uint64_t kQVImageObjTypeGallery = 7;
inline constexpr uint64_t kQVImageObjTypeImageBlock = 20;
inline constexpr uint64_t kQVImageObjTypeSpread = 21;

// Adopted by the reading view. Every answer defaults to nothing, as a
// reading view that has dropped the page answers.
class QVReadingImageDataSource : public virtual NSProtocol {
 public:
  using M = const Ref<QVReadingImageModel>&;
  virtual Ref<QVEHitTestObjectInfo> readingImageModel_getImageInfoByIndex(M, int64_t) { return nullptr; }
  // The cell's rendered titles (at most two views).
  virtual Ref<NSArray> readingImageModel_getImageTitlesByIndex(M, int64_t) { return nullptr; }
  virtual void readingImageModel_setCurrentCellIndex(M, int64_t) {}
  virtual int64_t getCurrentCellIndex(M) { return 0; }
  virtual Ref<QVETextContentData> readingImageModel_hitTestTextByPoint(M, CGPoint) { return nullptr; }
  virtual Ref<QVETextContentData> readingImageModel_hitTestTextByBeginPoint_endPoint(M, CGPoint, CGPoint) {
    return nullptr;
  }
  virtual Ref<QVEHitTestObjectInfo> readingImageModel_hitTestFootnoteWithPoint(M, CGPoint) { return nullptr; }
  virtual Ref<QVELinkInfo> readingImageModel_hitTestLinkWithPoint(M, CGPoint) { return nullptr; }
  virtual Ref<QVEImageIteratorWrapper> getBaseImageIteratorWrapper(M) { return nullptr; }
  virtual Ref<QVEHitTestObjectInfo> getBaseImageInfo(M) { return nullptr; }
  virtual Ref<QVECalloutInfo> readingImageModel_getCalloutBasicInfo(M, int64_t) { return nullptr; }
  virtual Ref<QVEFlexPageWrapper> readingImageModel_getCalloutTitle(M, int64_t) { return nullptr; }
  virtual Ref<QVEFlexPageWrapper> readingImageModel_getCalloutCaption(M, int64_t) { return nullptr; }
};

class QVReadingImageModel : public NSObject {
  NS_CLASS(QVReadingImageModel, NSObject)
 public:
  Ref<QVReadingImageModel> initWithDatasource_objInfo(const Weak<QVReadingImageDataSource>& datasource,
                                                      const Ref<QVEHitTestObjectInfo>& info);
  // The picture of a hit-test result: its enlarged form when it has one.
  static Ref<UIImage> imageOfInfo(const Ref<QVEHitTestObjectInfo>& info);

  Ref<QVReadingImageDataSource> datasource() const { return datasource_.lock(); }
  void setDatasource(const Weak<QVReadingImageDataSource>& d) { datasource_ = d; }

  int64_t getCellCount() const { return childCount_; }
  int64_t getCellIndex() const { return childIndex_; }
  // Tells the data source only when the index changes.
  void setCellIndex(int64_t index);
  bool indexIsValid(int64_t index) const { return index >= 0 && index < childCount_; }
  // Valid and at most one away from the current child.
  bool indexInRange(int64_t index) const;

  Ref<UIImage> getImageByIndex(int64_t index);
  CGSize getImageSizeByIndex(int64_t index);
  Ref<NSString> getMainTitleByIndex(int64_t index);
  Ref<NSString> getSubTitleByIndex(int64_t index);
  // "(n/count) " in front of the text; for an empty text the prefix alone
  // when forced, else the text unchanged.
  Ref<NSString> titleByAppendingCellIndex_forceToCell(const Ref<NSString>& text, bool force) const;
  CGRect getBoundingBoxByIndex(int64_t index);
  // An empty clip box stands for the whole image.
  CGRect getClipBoxByIndex(int64_t index);
  Ref<NSArray> getCurrentImageTitles();

  Ref<QVETextContentData> hitTestTextByPoint(CGPoint point);
  Ref<QVETextContentData> hitTestTextByBeginPoint_endPoint(CGPoint begin, CGPoint end);
  // Galleries only; nil for other elements.
  Ref<QVEHitTestObjectInfo> hitTestFootnoteWithPoint(CGPoint point);
  // Galleries ask the data source; other elements answer an empty link.
  Ref<QVELinkInfo> hitTestLinkWithPoint(CGPoint point);
  Ref<QVEImageIteratorWrapper> getBaseImageIteratorWrapper();
  // All zero (scale 0 too) when nobody answers.
  Ref<QVECalloutInfo> getCalloutBasicInfo(int64_t index);
  Ref<QVEFlexPageWrapper> getCalloutTitle(int64_t index);
  Ref<QVEFlexPageWrapper> getCalloutCaption(int64_t index);

  QV_PROPERTY(uint64_t, objType, setObjType, 0)
  QV_PROPERTY(int64_t, elementIndex, setElementIndex, 0)
  QV_PROPERTY(ReadingIndex, readingIndex, setReadingIndex)
  QV_PROPERTY(Ref<UIImage>, currentImage, setCurrentImage)
  QV_PROPERTY(Ref<NSString>, mainTitle, setMainTitle)
  QV_PROPERTY(Ref<NSString>, subTitle, setSubTitle)
  QV_PROPERTY(CGRect, boundingBox, setBoundingBox, CGRectZero)
  QV_PROPERTY(CGRect, clipBox, setClipBox, CGRectZero)

 public:
  int64_t childCount() const { return childCount_; }
  void setChildCount(int64_t n) { childCount_ = n; }
  int64_t childIndex() const { return childIndex_; }
  void setChildIndex(int64_t i) { childIndex_ = i; }
  bool isGallery() const { return objType() == kQVImageObjTypeGallery; }
  bool isImageBlock() const { return objType() == kQVImageObjTypeImageBlock; }

 private:
  Ref<QVEHitTestObjectInfo> cellInfo(int64_t index);
  Weak<QVReadingImageDataSource> datasource_;
  int64_t childCount_ = 1;
  int64_t childIndex_ = 0;
};
