#pragma once
// The objects of an EPUB page the reading view shows with views of its own:
// image blocks with their callouts, code blocks, galleries, animated
// pictures, comics frames, and the free-height pages callout texts, code
// blocks and pop-up notes are drawn on.
//
// Every engine object here is made from a page's element tree or its
// chapter. Each wrapper registers with its page wrapper and gives its
// object back (newest first, so a callout text goes before its callout and
// a callout before its image block) when the page's elements or the page
// go; it then answers as an empty wrapper. A wrapper holds what it was made
// through, so engine objects always go back through their makers in order.
#include <cstdint>
#include <memory>
#include <vector>

#include "Classes/EngineBridge/Header/QVEPageIteratorWrappers.h"
#include "Classes/EngineBridge/Header/QVEPageWrapper.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Platform/Graphics/Header/UIImage.h"

class IQVEComicsFrame;
class IQVEFlexPage;
class QVEFlexPage;
class IQVEGallery;
class IQVEGalleryIterator;
class IQVEGIFEleImpl;
class IQVEImgBlockIterator;
class IQVEMultiCallout;
class IQVEPreBlockIterator;
class UIImageView;
struct QVE_IMAGEBLOCK_INFO;
struct QVEBookGuard;

// Posted by the reading data source before it lays the book out again.
inline constexpr char kSorvelNotifyWillRelayoutText[] = "sorvel_notify_will_relayout_text";

// What every page object shares: the page's lock and its registration.
class QVEPageObject : public NSObject, public QVEPageObjectHolder {
  NS_CLASS(QVEPageObject, NSObject)
 public:
  // Guards the object with the page's lock and hears when the page's
  // objects go. Without it the object guards itself.
  void attachToPage(const Ref<QVEPageWrapper>& page);
  // Shares the lock and page of the object this one was made through.
  void attachLike(const QVEPageObject* maker);
  void pageObjectsWillGo() override;

 protected:
  std::unique_lock<std::recursive_mutex> lock() const;
  // False once the book closed under an attached object.
  bool bookOpen() const;
  // Gives the engine object back; called under the lock.
  virtual void releaseEngineObject() {}

  std::shared_ptr<QVEBookGuard> guard_;
  bool attached_ = false;
  // Kept so the page can still tell this object when its engine page goes.
  Ref<QVEPageWrapper> owner_;
};

class QVEFlexPageWrapper;
class QVEMultiCalloutWrapper;

// ------------------------------------------------------------ free pages

class QVEFlexPageWrapper : public QVEPageObject {
  NS_CLASS(QVEFlexPageWrapper, QVEPageObject)
 public:
  ~QVEFlexPageWrapper() override;
  // A page someone else owns (a code block's content).
  Ref<QVEFlexPageWrapper> initWithFlexPageHandle(IQVEFlexPage* page);
  // The title (or caption) block of a callout, released through the callout.
  Ref<QVEFlexPageWrapper> initWithCalloutHandle_calloutIndex_isTitle(IQVEMultiCallout* callout,
                                                                     int64_t index, bool isTitle);
  // The page of a node of the page's chapter; nil when there is no such
  // node. Given back when the book is laid out again.
  Ref<QVEFlexPageWrapper> initWithNodeId_andPageHandle(const Ref<NSString>& nodeId,
                                                       IQVEPage* page);

  IQVEFlexPage* flexPageHandle() const { return flexPage_; }
  IQVEMultiCallout* multiCalloutHandle() const { return callout_; }
  IQVEPage* pageHandle() const { return page_; }

  // Laid out at the scale and drawn; nil without a page, when the margins
  // leave no width or the page would pass the pixel cap.
  Ref<UIImage> renderPageWithScale(int64_t scale);
  Ref<UIImage> renderArea(CGRect) { return nullptr; }
  Ref<NSString> textContent();
  Ref<QVELinkInfo> hitTestLink_withScale(CGPoint point, int64_t scale);
  // Gives the engine page back now.
  void freePages();
  // The relayout notification.
  void readingViewWillRelayout(const Ref<NSNotification>&) { freePages(); }

  QV_PROPERTY(bool, isNightTheme, setIsNightTheme, false)
  QV_PROPERTY(double, fontSize, setFontSize, 16.0)
  QV_PROPERTY(double, lineGap, setLineGap, 1.0)
  QV_PROPERTY(double, paraSpacing, setParaSpacing, 0)
  QV_PROPERTY(double, tabStop, setTabStop, 0)
  QV_PROPERTY(double, firstLineIndent, setFirstLineIndent, 0)
  QV_PROPERTY(double, pageWidth, setPageWidth, 0)
  QV_PROPERTY(UIEdgeInsets, margins, setMargins, UIEdgeInsetsZero)

 public:
  // Keeps the maker of the page alive for as long as the page is held.
  void setKeeper(const id& keeper) { keeper_ = keeper; }
  // Node pages live on when the page only rebuilds its elements.
  bool outlivesElements() const override { return nodePage_ != nullptr; }
  static void registerMethods(NSMethodTable& t);

 protected:
  void releaseEngineObject() override;

 private:
  void stopObserving();
  void* nodePage_ = nullptr;
  IQVEFlexPage* flexPage_ = nullptr;
  IQVEPage* page_ = nullptr;
  IQVEMultiCallout* callout_ = nullptr;
  QVEFlexPage* calloutBlock_ = nullptr;
  bool observing_ = false;
  id keeper_;
};

// ------------------------------------------------------------ image blocks

class QVEImgBlockIteratorWrapper : public QVEPageObject {
  NS_CLASS(QVEImgBlockIteratorWrapper, QVEPageObject)
 public:
  ~QVEImgBlockIteratorWrapper() override;
  Ref<QVEImgBlockIteratorWrapper> initWithHandle_pageHandle(IQVEImgBlockIterator* iterator,
                                                            IQVEPage* page);
  IQVEImgBlockIterator* imgBlockIteratorHandle() const { return iterator_; }
  IQVEPage* pageHandle() const { return page_; }

  // The iterator stays held at the end: records read through it are freed
  // through it.
  bool moveToNext();
  // 1 to 5; 0 for anything else (a frame sequence is 6) or without a walk.
  int32_t getCurImgBlockType();
  // Type 20 with a QVEImageBlockInfo for a multi-callout block; else empty.
  Ref<QVEHitTestObjectInfo> getCurImgBlockInfo();

 protected:
  void releaseEngineObject() override;

 private:
  IQVEImgBlockIterator* iterator_ = nullptr;
  IQVEPage* page_ = nullptr;
};

class QVEImageBlockInfo : public QVEPageObject {
  NS_CLASS(QVEImageBlockInfo, QVEPageObject)
 public:
  ~QVEImageBlockInfo() override;
  // Reads the iterator's current block; the wrapper is kept so the record
  // goes back through it.
  Ref<QVEImageBlockInfo> initWithInteratorHandle_pageHandle(
      const Ref<QVEImgBlockIteratorWrapper>& iterator, IQVEPage* page);

  IQVEImgBlockIterator* imgBlockIteratorHandle() const;
  // Null once the record went back.
  const QVE_IMAGEBLOCK_INFO* imgBlockInfo() const;
  Ref<QVEMultiCalloutWrapper> multiCalloutWrapper() const { return callouts_; }

  int32_t getImageBlockType() const;
  static int32_t toKernalImgBlockType(int32_t type) { return type >= 1 && type <= 5 ? type : 0; }

  // The engine record, shared by this info and its callout wrapper.
  struct Record;

 protected:
  void releaseEngineObject() override;

 private:
  std::shared_ptr<Record> record_;
  Ref<QVEMultiCalloutWrapper> callouts_;
};

// One callout of a multi-callout image.
class QVECalloutInfo : public NSObject {
  NS_CLASS(QVECalloutInfo, NSObject)
 public:
  QV_PROPERTY(double, imageScale, setImageScale, 1.0)
  QV_PROPERTY(CGPoint, position, setPosition, CGPointZero)
  QV_PROPERTY(CGPoint, target, setTarget, CGPointZero)
  QV_PROPERTY(int64_t, width, setWidth, 0)
  QV_PROPERTY(int64_t, maxHeight, setMaxHeight, 0)
};

class QVEMultiCalloutWrapper : public QVEPageObject {
  NS_CLASS(QVEMultiCalloutWrapper, QVEPageObject)
 public:
  ~QVEMultiCalloutWrapper() override;
  // The callout stays its record's; the wrapper owns its picture walk.
  Ref<QVEMultiCalloutWrapper> initWithHandle_pageHandle(IQVEMultiCallout* callout, IQVEPage* page);
  // Keeps the record that owns the callout.
  void setRecord(std::shared_ptr<QVEImageBlockInfo::Record> record) { record_ = std::move(record); }

  IQVEMultiCallout* multiCalloutHandle() const { return callout_; }
  IQVEPage* pageHandle() const { return page_; }

  QVFlowPosition getBeginPosition() const { return QVFlowPosition{-1, 0, 0}; }
  QVFlowPosition getEndPosition() const { return QVFlowPosition{-1, 0, 0}; }
  Ref<QVEHitTestObjectInfo> getBaseImageInfo();
  // A walk over the callout's pictures that this wrapper keeps owning.
  Ref<QVEImageIteratorWrapper> getBaseImageIteratorWrapper();
  int64_t getCalloutCount();
  CGRect getNavigationRect();
  // Image scale 1 and zeros for a bad index.
  Ref<QVECalloutInfo> getCalloutBasicInfo(int64_t index);
  Ref<QVEFlexPageWrapper> getCalloutTitle(int64_t index);
  Ref<QVEFlexPageWrapper> getCalloutCaption(int64_t index);
  static CGRect cgRectWithQVBox(const QV_BOX& box) { return QVEPageWrapper::cgRectWithQVBox(box); }
  void pageObjectsWillGo() override;

 protected:
  void releaseEngineObject() override;

 private:
  Ref<QVEFlexPageWrapper> calloutPage(int64_t index, bool title);
  IQVEMultiCallout* callout_ = nullptr;
  IQVEPage* page_ = nullptr;
  IQVEImageIterator* imageIterator_ = nullptr;
  std::shared_ptr<QVEImageBlockInfo::Record> record_;
};

// ------------------------------------------------------------ code blocks

class QVEPreBlockIteratorWrapper : public QVEPageObject {
  NS_CLASS(QVEPreBlockIteratorWrapper, QVEPageObject)
 public:
  ~QVEPreBlockIteratorWrapper() override;
  Ref<QVEPreBlockIteratorWrapper> initWithHandle_pageHandle(IQVEPreBlockIterator* iterator,
                                                            IQVEPage* page);
  Ref<QVEPreBlockIteratorWrapper> init() { return initWithHandle_pageHandle(nullptr, nullptr); }
  IQVEPreBlockIterator* preBlockIteratorHandle() const { return iterator_; }
  IQVEPage* pageHandle() const { return page_; }

  bool moveToNext();
  // Type 19 with the block's box.
  Ref<QVEHitTestObjectInfo> getCurrentPreBlockInfo();
  // The whole block at its full width, in the user's font size.
  Ref<UIImage> renderAsImageForNight(bool night);
  static Ref<UIImage> renderCodeImage_maxWidth_isNight(IQVEFlexPage* content, double width,
                                                       bool night);

 protected:
  void releaseEngineObject() override;

 private:
  IQVEPreBlockIterator* iterator_ = nullptr;
  IQVEPage* page_ = nullptr;
};

// ------------------------------------------------------------ galleries

class QVEGalleryWrapper;

class QVEGalleryIteratorWrapper : public QVEPageObject {
  NS_CLASS(QVEGalleryIteratorWrapper, QVEPageObject)
 public:
  ~QVEGalleryIteratorWrapper() override;
  Ref<QVEGalleryIteratorWrapper> initWithHandle_pageHandle(IQVEGalleryIterator* iterator,
                                                           const Ref<QVEPageWrapper>& page);
  IQVEGalleryIterator* galleryIteratorHandle() const { return iterator_; }
  Ref<QVEPageWrapper> page() const { return page_.lock(); }

  bool moveToNext();
  // Type 7 with a QVEGalleryWrapper and its image box.
  Ref<QVEHitTestObjectInfo> getCurrentGalleryInfo();
  // Both give the iterator back now (its galleries first).
  void readignViewWillRelayout(const Ref<NSNotification>& = nullptr);
  void freeFandle() { readignViewWillRelayout(); }
  static void registerMethods(NSMethodTable& t);

 protected:
  void releaseEngineObject() override;

 private:
  IQVEGalleryIterator* iterator_ = nullptr;
  Weak<QVEPageWrapper> page_;
  std::vector<Weak<QVEGalleryWrapper>> galleries_;
};

class QVEGalleryWrapper : public QVEPageObject {
  NS_CLASS(QVEGalleryWrapper, QVEPageObject)
 public:
  ~QVEGalleryWrapper() override;
  Ref<QVEGalleryWrapper> initWithGalleryHandle_iteratorHandle_andPageWrapper(
      IQVEGallery* gallery, const Ref<QVEGalleryIteratorWrapper>& iterator,
      const Ref<QVEPageWrapper>& page);
  IQVEGallery* galleryHandle() const { return gallery_; }

  CGRect boundary();
  CGRect imageBoundary();
  CGRect firstTitleBoundaryInGallery();
  CGRect secondTitleBoundaryInGallery();
  int64_t cellCount();
  int64_t titleCount();
  int64_t curActiveCell();
  void setCurActiveCell(int64_t cell);

  Ref<QVEHitTestObjectInfo> getImageInfoByCellIndex(int64_t cell);
  Ref<QVETextContentData> hitTestTextByPoint_mode(CGPoint point, int32_t mode);
  Ref<QVETextContentData> getTextContentDataFromFlowStart_toEnd(const QVFlowPosition& start,
                                                                const QVFlowPosition& end);
  Ref<QVETextContentData> getTextContentDataFromFixedStart_toEnd_strictMode(CGPoint start,
                                                                            CGPoint end,
                                                                            bool strict);
  // The title views the gallery has (none, one or two).
  Ref<NSMutableArray> getTitlesByCellIndex_pageColorMode(int64_t cell, uint64_t mode);
  // Always a view at the title's box; its image nil when nothing drew.
  Ref<UIImageView> renderFirstTitleByCellIndex_pageColorMode(int64_t cell, uint64_t mode);
  Ref<UIImageView> renderSecondTitleByCellIndex_pageColorMode(int64_t cell, uint64_t mode);
  static CGRect zoomInBoundingBox(CGRect box);
  Ref<QVEHitTestObjectInfo> hitTestFootNoteInfoByPoint(CGPoint point);
  Ref<QVELinkInfo> hitTestLink(CGPoint point);

  // Called by the iterator before it goes, and when the page's objects go.
  void giveGalleryBack();

 protected:
  void releaseEngineObject() override;

 private:
  Ref<UIImageView> renderTitle(int64_t cell, uint64_t mode, bool first);
  IQVEGallery* gallery_ = nullptr;
  Ref<QVEGalleryIteratorWrapper> iterator_;
  Weak<QVEPageWrapper> page_;
};

// ------------------------------------------------------------ animated pictures

class QVEGifElementFrameInfo : public NSObject {
  NS_CLASS(QVEGifElementFrameInfo, NSObject)
 public:
  // Milliseconds.
  QV_PROPERTY(uint64_t, duration, setDuration, 0)
};

class QVEGifElementWrapper : public QVEPageObject {
  NS_CLASS(QVEGifElementWrapper, QVEPageObject)
 public:
  // The element stays the page's.
  Ref<QVEGifElementWrapper> initWithHandle(IQVEGIFEleImpl* element);
  IQVEGIFEleImpl* gifElementHandle() const { return element_; }

  uint64_t getWidth();
  uint64_t getHeight();
  uint64_t getFrameCount();
  // The composed frame on white at the picture's size times the scale;
  // nil for a frame not there or a size past the pixel cap.
  Ref<UIImage> getImageByIndex_withScale(uint64_t index, double scale);
  Ref<QVEGifElementFrameInfo> getFrameInfoByIndex(uint64_t index);

 protected:
  void releaseEngineObject() override { element_ = nullptr; }

 private:
  IQVEGIFEleImpl* element_ = nullptr;
};

// ------------------------------------------------------------ comics frames

class QVEComicFrameWrapper : public NSObject {
  NS_CLASS(QVEComicFrameWrapper, NSObject)
 public:
  // Nil for a null frame.
  Ref<QVEComicFrameWrapper> initWithHandle(IQVEComicsFrame* frame);
  Ref<QVEComicFrameWrapper> init() { return initWithHandle(nullptr); }
  // A frame of an open book: it goes empty once the book frees the frame
  // (its chapter cleared, a new layout, the book closed).
  Ref<QVEComicFrameWrapper> initWithBook_index(std::shared_ptr<QVEBookGuard> guard, int64_t index);

  IQVEComicsFrame* frameHandle() const;
  int64_t getFrameIndexInThread();
  int64_t getChapterIndexOfFrame();
  // In the page image's pixels.
  CGRect getFrameBoundaryOnImage();
  Ref<UIImage> getImage();
  Ref<NSString> getImagePath();

 private:
  // The frame under the lock, or null once it went.
  IQVEComicsFrame* liveFrame() const;
  IQVEComicsFrame* frame_ = nullptr;
  std::shared_ptr<QVEBookGuard> guard_;
  int64_t index_ = -1;
};
