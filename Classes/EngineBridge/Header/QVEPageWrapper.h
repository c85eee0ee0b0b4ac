// The page wrapper of an EPUB page: one engine page of an open book. The
// book wrapper makes it and keeps the engine page alive while the page's
// chapter stays parsed; when the chapter, the layout or the book goes, the
// wrapper loses its engine page and answers as a page without one (nil
// images, no positions, empty records).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Classes/EngineBridge/Header/QVPageWrapper.h"

class IQVEBook;
class IQVEPage;
class QVPageBuffer;
struct QV_BOX;
struct QV_POS;
struct QVEBookGuard;

// What a page render asks of the engine beside the bitmap.
struct QVEPageRenderStyle {
  // 0 normal, 1 night, 2 one colour, 3 deep theme.
  int32_t colorMode = 0;
  // Alpha, red, green, blue: night mode inverts every colour and modulates
  // it by this one.
  std::array<int32_t, 4> nightColor = {255, 0, 0, 0};
  // Deep theme: colours inverted, their alpha this times 255.
  double deepOpacity = 1.0;
  // Modes 0 and 2: applied to every drawn colour.
  double opacity = 0.75;
  // Mode 2: everything drawn in this colour.
  std::array<int32_t, 4> oneColor = {255, 0, 0, 0};
  double gamma = 1.0;
};

// Holds engine objects made from a page's element tree (iterators, element
// interfaces) and lets them go when told, before the tree or the page goes.
class QVEPageObjectHolder : public virtual NSProtocol {
 public:
  virtual void pageObjectsWillGo() = 0;
  // Objects made from the page's chapter rather than its elements are told
  // only when the page itself goes.
  virtual bool outlivesElements() const { return false; }
};

class QVEPageWrapper : public QVPageWrapper {
  NS_CLASS(QVEPageWrapper, QVPageWrapper)
 public:
  // Page kinds of a chapter: 2 is a full-screen page.
  static constexpr int64_t kFullScreenPage = 2;

  QVEPageWrapper();
  ~QVEPageWrapper() override;
  // Page box in pixels, engine page and book (both stay the book's), dpi and
  // the chapter's page kind.
  Ref<QVEPageWrapper> initWithBox_andHandle_bookHandle_dpi_chapterType(CGRect box, IQVEPage* page,
                                                                     IQVEBook* book, int32_t dpi,
                                                                     int64_t chapterType);
  // A zero box, no page, no book, 96 dpi, kind 0.
  Ref<QVEPageWrapper> init();

  // Null once the page is gone.
  IQVEPage* pageHandle() const;
  IQVEBook* bookHandle() const;
  bool isFullScreen() const { return isFullScreen_; }
  int64_t chapterType() const { return chapterType_; }

  // ---- object types and coordinates
  // App object type to engine element kind (0 for unknown types).
  static int32_t internalObjectTypeFromQVEType(uint64_t type);
  // Engine element kind to app object type; an image on a spread page is 21.
  uint64_t qveObjectTypeFromInternalType(int32_t kind) const;
  // A point in points to page pixels, kept inside the reading margins.
  QV_POS convertPoint(CGPoint point) const;
  // An engine box in pixels to whole points.
  static CGRect cgRectWithQVBox(const QV_BOX& box);

  // ---- drawing
  // The style a page render of that colour mode uses (full-screen pages
  // always draw in mode 0).
  QVEPageRenderStyle renderStyleForColorMode(uint64_t colorMode) const;
  // Draws the whole page into the buffer (of the page box's size) and makes
  // it the image's, without a copy; nil when the engine fails, the buffer
  // then freed.
  Ref<UIImage> renderPageIntoBuffer_style(std::unique_ptr<QVPageBuffer> buffer,
                                         const QVEPageRenderStyle& style);

  double aspectRatio() override;
  Ref<UIImage> renderPageWithColorMode_scale_bounds(uint64_t colorMode, double scale,
                                                    CGRect bounds) override;
  Ref<UIImage> renderTextRangeFromFlowStart_toEnd_withColor_locationOnPage(
      const QVFlowPosition& start, const QVFlowPosition& end, const Ref<UIColor>& color,
      CGPoint* location) override;
  void setInvisibleObjectType(uint64_t type) override;
  QVFlowPosition getBeginPosition() override;
  QVFlowPosition getEndPosition() override;
  void getTextContent_andPossiton(Ref<NSString>* text, Ref<NSArray>* positions) override;
  Ref<NSString> getTextContent() override;
  Ref<QVETextContentData> getTextContentDataFromFlowStart_toEnd(const QVFlowPosition& start,
                                                                const QVFlowPosition& end) override;
  Ref<QVETextContentData> getTextContentDataFromFixedStart_toEnd_strictMode(CGPoint start,
                                                                            CGPoint end,
                                                                            bool strict) override;
  Ref<QVEHitTestObjectInfo> hitTestObjectByPoint(CGPoint point) override;
  Ref<QVELinkInfo> hitTestLinkByPoint(CGPoint point) override;
  int64_t hitTestComicFrameByPoint_boundaryOnPage(CGPoint point, CGRect* boundary) override;
  int64_t getGlobalComicFrameIndex(int64_t index) override;
  CGRect getComicFrameBoundaryOnPage(int64_t index) override;
  Ref<QVETextContentData> hitTestTextByPoint_mode(CGPoint point, int32_t mode) override;
  int64_t getFrameCount() override;
  int64_t getGlobalFrameIndexForPageFrame(int64_t index) override;

  // ---- engine objects handed out from the page
  // Told before the page's elements or the page itself go.
  void addObjectHolder(const Weak<QVEPageObjectHolder>& holder);
  // The lock the page's engine calls are made under.
  const std::shared_ptr<QVEBookGuard>& bookGuard() const { return guard_; }
  Ref<QVEFootnoteIteratorWrapper> getFootnoteIteratorWrapper() override;
  Ref<QVEImageIteratorWrapper> getImageIteratorWrapper() override;
  Ref<QVEMediaIteratorWrapper> getMediaIteratorWrapper() override;
  Ref<QVEGalleryIteratorWrapper> getGalleryIteratorWrapper() override;
  Ref<QVEPreBlockIteratorWrapper> getPreBlockIteratorWrapper() override;
  Ref<QVEImgBlockIteratorWrapper> getImgBlockIteratorWrapper() override;
  Ref<QVEFlexPageWrapper> getFlexPageWrapperByNodeId(const Ref<NSString>& nodeId) override;
  Ref<QVEGifElementWrapper> getGifElementWrapper(const QVFlowPosition& position) override;

  // ---- for the book wrapper
  // Shares the book's lock; the page is then guarded with the book.
  void setBookGuard(std::shared_ptr<QVEBookGuard> guard);
  // The engine page's elements go (the page draws them anew when asked);
  // holders are told first. Called with the book's lock held.
  void freeEngineElements();
  // The engine page goes: holders are told, the page is forgotten. Called
  // with the book's lock held.
  void detachEngineObjects();

 private:
  // The page under the lock, or null.
  IQVEPage* lockedPage() const;
  // Newest first, so objects made through others go before them.
  void tellHolders(bool pageGoes);
  Ref<QVETextContentData> textDataLocked(IQVEPage* page, const QVFlowPosition& start,
                                         const QVFlowPosition& end);
  bool frameBoxLocked(IQVEPage* page, int64_t index, CGRect* box);

  std::shared_ptr<QVEBookGuard> guard_;
  IQVEPage* page_ = nullptr;
  IQVEBook* book_ = nullptr;
  bool isFullScreen_ = false;
  int64_t chapterType_ = 0;
  std::vector<Weak<QVEPageObjectHolder>> holders_;
  // Element kinds the page must not draw, kept for when its elements are
  // made again.
  std::vector<int32_t> hiddenKinds_;
};
