// A PDF page read at its fixed layout: one engine page of an open document,
// fitted into the reading page box. The part of the page a crop rectangle
// keeps is scaled uniformly into the box; view points and page units convert
// through that scale, the crop offsets and the screen scale.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "Classes/EngineBridge/Header/QVPageWrapper.h"
#include "Classes/EngineBridge/Header/QVProperty.h"
#include "Classes/EngineBridge/Header/QVTocPointWrapper.h"
#include "Engine/Output/Header/QvOutputTypes.h"

class IQVPDoc;
class IQVPPage;
class IQVPOutline;
struct QV_BOX;
struct QVP_RECT;
struct QVPOUTLINEITEMINFO;
struct QVPDocPages;

class QVPPageWrapper : public QVPageWrapper {
  NS_CLASS(QVPPageWrapper, QVPageWrapper)
 public:
  ~QVPPageWrapper() override;
  // The crop rectangle: x, y the negated fractions cut off at the left and
  // top, width and height the fractions kept. The dpi given is not taken:
  // bitmaps carry the screen's.
  Ref<QVPPageWrapper> initWithBox_andHandle_bookHandle_pageNumber_dpi(CGRect box, IQVPPage* page,
                                                                     IQVPDoc* doc, uint64_t number,
                                                                     int32_t dpi);
  Ref<QVPPageWrapper> initWithBox_andHandle_bookHandle_pageNumber_dpi_pageCropRect(
      CGRect box, IQVPPage* page, IQVPDoc* doc, uint64_t number, int32_t dpi, CGRect crop);
  void setRenderLock(std::shared_ptr<std::recursive_mutex> lock) { renderLock_ = std::move(lock); }
  std::shared_ptr<std::recursive_mutex> renderLock() const { return renderLock_; }

  // Fits again when either differs.
  void resetPageCropRect_andBox(CGRect crop, CGRect box);
  void calcPageScale();
  double aspectRatio() override;
  uint64_t pageNumber() const { return pageNum_; }
  CGRect pageCropRect() const { return pageCropRect_; }
  double pageScale() const { return pageScale_; }
  IQVPPage* pageHandle() const { return page_; }

  Ref<UIImage> renderPageWithColorMode_scale_bounds(uint64_t colorMode, double scale,
                                                    CGRect bounds) override;
  // The whole crop box fitted into the size (points), whatever the crop.
  Ref<UIImage> renderTotalPageWithColorMode_size(uint64_t colorMode, CGSize size) override;
  // The core: a bitmap of size (pixels) showing the clip (fractions) of the
  // page rectangle (page units) at scale (pixels per page unit).
  Ref<UIImage> renderPage_forSize_clip_scale_rect(uint64_t colorMode, CGSize size, CGRect clip,
                                                  double scale, CGRect rect);

  QV_POINT pagePointWithUIPoint(CGPoint point) const;
  CGPoint uiPointWithPagePoint(QV_POINT point) const;
  CGRect uiRectWithPageRect(const QVP_RECT& rect) const;

  QVFlowPosition getBeginPosition() override;
  QVFlowPosition getEndPosition() override;
  Ref<NSString> getTextContent() override;
  Ref<QVETextContentData> getTextContentDataFromFlowStart_toEnd(const QVFlowPosition& start,
                                                                const QVFlowPosition& end) override;
  Ref<QVETextContentData> getTextContentDataFromFixedStart_toEnd_strictMode(CGPoint start,
                                                                            CGPoint end,
                                                                            bool strict) override;
  Ref<QVETextContentData> hitTestTextByPoint_mode(CGPoint point, int32_t mode) override;
  Ref<QVELinkInfo> hitTestLinkByPoint(CGPoint point) override;
  // Gives the engine page back; later calls find none.
  void onRelease();

  // The resolution of the running device's screen.
  static int32_t screenDPI();

 private:
  friend class QVPBookWrapper;
  void setDocPages(std::shared_ptr<QVPDocPages> pages) { docPages_ = std::move(pages); }
  std::unique_lock<std::recursive_mutex> lockRender() const;
  bool readBoxes(QV_BOX* media, QV_BOX* size);

  uint64_t pageNum_ = 0;
  double pageScale_ = 1;
  double mediaOffsetX_ = 0, mediaOffsetY_ = 0;
  double pageWidth_ = 0, pageHeight_ = 0;
  double pageOffsetX_ = 0, pageOffsetY_ = 0;
  mutable std::recursive_mutex handleLock_;
  CGRect pageCropRect_ = CGRectMake(0, 0, 1, 1);
  IQVPDoc* doc_ = nullptr;
  IQVPPage* page_ = nullptr;
  std::shared_ptr<std::recursive_mutex> renderLock_;
  std::shared_ptr<QVPDocPages> docPages_;
};

// A PDF outline entry: the whole tree is copied from the engine when the
// root is made, so no entry keeps an engine object.
class QVPTocPointWrapper : public QVTocPointWrapper {
  NS_CLASS(QVPTocPointWrapper, QVTocPointWrapper)
 public:
  // Levels below this join the deepest one: a hostile outline cannot make
  // the tree as deep as it likes.
  static constexpr int64_t kMaxDepth = 256;

  // The root, or nil when the outline has no first item.
  Ref<QVPTocPointWrapper> initWithHandle(IQVPOutline* outline);
  Ref<QVPTocPointWrapper> initWithNode_rootOutline_depth(const QVPOUTLINEITEMINFO* node,
                                                         IQVPOutline* outline, int64_t depth);
  void loadOutlineNode_rootOutline_depth(const QVPOUTLINEITEMINFO* node, IQVPOutline* outline,
                                         int64_t depth);

  QV_COPY_PROPERTY(title, setTitle)
  QV_PROPERTY(int64_t, depth, setDepth, 0)
  QV_PROPERTY(QVFlowPosition, flowPos, setFlowPos)
  QV_PROPERTY(Ref<NSMutableArray>, children, setChildren)

  Ref<NSString> getTitle() override;
  Ref<NSString> getDest() override { return nullptr; }
  QVFlowPosition getDestPosition() override { return flowPos(); }
  int64_t getDepth() override { return depth(); }
  bool isContentValid() override { return flowPos().chapterIndex >= 0; }
  int64_t getChildCount() override;
  Ref<QVTocPointWrapper> getChildByIndex(int64_t index) override;

 private:
  // Fills this entry from the record without children.
  void loadOwn(const QVPOUTLINEITEMINFO& node, IQVPOutline* outline, int64_t depth);
};
