#pragma once
// The page object and the owner it builds its element tree through (a
// chapter or a section). The page keeps its range and boxes; the owner lays
// it out on demand.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Engine/Epub/Base/Header/QVEResourceOpener.h"
#include "Engine/Epub/Book/Header/IQVEPage.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Output/Header/IQVOutputSystem.h"

class QVEHTMLStructureDoc;
struct QVEHTMLStructureNode;
class QVEPage;

class QVEPageOwner {
 public:
  virtual ~QVEPageOwner() = default;
  virtual QVEResourceOpenFunction GetResourceOpener() = 0;
  virtual QVEBlockEle* CreateRootBlock() = 0;
  virtual const QVEHTMLStructureDoc* GetStructureDoc() = 0;
  virtual int32_t LayoutPage(QVEPage* page) = 0;
  virtual int32_t RenderFlowLayer(IQVOutputSystem* output, QvPaintContext ctx,
                                  const QVE_RENDER_OPTION* option, int32_t pass,
                                  const QV_BOX& pageBox) = 0;
  virtual int32_t CreateNodePage(const wchar_t* id, int32_t kind, void** object) = 0;
  virtual void ReleaseNodePage(int32_t kind, void* object) = 0;

  // Shared by every owner. Strings are malloc'd; link arrays array-new'd.
  wchar_t* GetTextBetween(const QV_FLOWPOSITION& start, const QV_FLOWPOSITION& end);
  wchar_t* GetHTMLBetween(const QV_FLOWPOSITION& start, const QV_FLOWPOSITION& end);
  int32_t GetTextContentInfo(const QV_FLOWPOSITION& start, const QV_FLOWPOSITION& end,
                             QVETextContentInfo* info);
  int32_t GetLinks(const QV_FLOWPOSITION& start, const QV_FLOWPOSITION& end,
                   QVE_LINK_INFO** links, int32_t* count);
};

// The answers of a page that is not a comics page.
class QVEBasePage : public IQVEPage {
 public:
  int64_t GetFrameCount() override { return 0; }
  QV_BOX GetFrameBoxOnImage(int64_t) override { return {}; }
  QV_BOX GetFrameBoxOnPage(int64_t) override { return {}; }
  int64_t GetGlobalFrameIndex(int64_t) override { return -1; }
  int32_t HitTestFrame(double, double, int64_t*) override { return 1; }
  IQVEComicsFrameIterator* CreateFrameIterator() override { return nullptr; }
  void ReleaseFrameIterator(IQVEComicsFrameIterator*) override {}
  int64_t Reserved81() override { return 0; }
  int64_t Reserved82() override { return 0; }
};

class QVEPage : public QVEBasePage {
 public:
  // The elements that continue onto the page from the one before.
  using ElementList = std::vector<const QVEHTMLStructureNode*>;

  QVEPage(QVEPageOwner* owner, const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end,
          double px0, double py0, double px1, double py1, double cx0, double cy0, double cx1,
          double cy1);
  ~QVEPage() override;
  QVEPage(const QVEPage&) = delete;
  QVEPage& operator=(const QVEPage&) = delete;

  int32_t Render(const QVE_RENDER_OPTION* option, void* reserved) override;
  int32_t RenderKeepingElements(const QVE_RENDER_OPTION* option, void* reserved) override;
  int32_t BuildElements() override;
  bool HasElements() override { return root_ != nullptr; }
  uint64_t GetRenderResult() override { return renderResult_; }
  void FreeElements() override;
  void AddInvisibleObjectType(int32_t kind) override;
  QV_BOX GetPageBox() override;
  double GetContentExtent0() override { return extents_[0]; }
  double GetContentExtent1() override { return extents_[1]; }
  double GetContentExtent2() override { return extents_[2]; }
  double GetContentExtent3() override { return extents_[3]; }
  QV_FLOWPOSITION GetBeginPosition() override { return begin_; }
  QV_FLOWPOSITION GetEndPosition() override { return end_; }
  wchar_t* GetTextContent() override;
  wchar_t* GetTextBetween(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end) override;
  wchar_t* GetHTMLBetween(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end) override;
  void FreeString(wchar_t* text) override;
  int32_t GetTextContentInfo(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                             QVETextContentInfo* info) override;
  void FreeTextContentInfo(QVETextContentInfo* info) override;
  int32_t GetTextRects(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end, QV_BOX** rects,
                       int32_t* count) override;
  int32_t GetTextRectsExtended(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                               QV_BOX** rects, int32_t* count) override;
  void FreeRects(QV_BOX* rects) override { delete[] rects; }
  QV_BOX GetTextRangeBounds(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end) override;
  int32_t RenderTextRange(const QVE_RENDER_OPTION* option, const QV_FLOWPOSITION* start,
                          const QV_FLOWPOSITION* end, const QV_BOX* area) override;
  int32_t GetSelectionByPointsStrict(double x1, double y1, double x2, double y2,
                                     QV_FLOWPOSITION* start, QV_FLOWPOSITION* end) override;
  int32_t GetSelectionByPoints(double x1, double y1, double x2, double y2, int32_t mode,
                               QV_FLOWPOSITION* start, QV_FLOWPOSITION* end) override;
  int32_t HitTestObject(double x, double y, QVE_HITTEST_OBJECT_INFO* info) override;
  void FreeHitTestObjectInfo(QVE_HITTEST_OBJECT_INFO* info) override;
  int32_t HitTestTextDefault(double x, double y, QV_FLOWPOSITION* start,
                             QV_FLOWPOSITION* end) override;
  int32_t HitTestText(double x, double y, int32_t mode, QV_FLOWPOSITION* start,
                      QV_FLOWPOSITION* end) override;
  int32_t HitTestLink(double x, double y, QVE_LINK_INFO* info) override;
  void FreeLinkInfo(QVE_LINK_INFO* info) override;
  int32_t GetLinks(QVE_LINK_INFO** links, int32_t* count) override;
  void FreeLinks(QVE_LINK_INFO* links, int32_t count) override;
  int32_t HitTestFootnote(double x, double y, QVE_FOOTNOTE_INFO* info) override;
  void FreeFootnoteInfo(QVE_FOOTNOTE_INFO* info) override;
  int32_t CreateNodePage(const wchar_t* id, int32_t kind, void** object) override;
  void ReleaseNodePage(int32_t kind, void* object) override;
  int32_t HitTestGallery(double x, double y, IQVEGallery** gallery) override;
  void ReleaseGallery(IQVEGallery* gallery) override;
  int32_t HitTestPreBlock(double x, double y, QVE_PREBLOCK_INFO* info) override;
  void FreePreBlockInfo(QVE_PREBLOCK_INFO* info) override;
  int32_t HitTestImageBlock(double x, double y, QVE_IMAGEBLOCK_INFO* info) override;
  void FreeImageBlockInfo(QVE_IMAGEBLOCK_INFO* info) override;
  int32_t HitTestTable(double x, double y, QVE_TABLE_INFO* info) override;
  void FreeTableInfo(QVE_TABLE_INFO* info) override;
  IQVEPageEleImpl* GetGifElement(int32_t kind, const QV_FLOWPOSITION* position) override;
  IQVETextIterator* CreateTextIterator() override;
  void ReleaseTextIterator(IQVETextIterator* iterator) override;
  IQVEFootnoteIterator* CreateFootnoteIterator() override;
  void ReleaseFootnoteIterator(IQVEFootnoteIterator* iterator) override;
  IQVEImageIterator* CreateImageIterator() override;
  void ReleaseImageIterator(IQVEImageIterator* iterator) override;
  IQVEMediaIterator* CreateMediaIterator() override;
  void ReleaseMediaIterator(IQVEMediaIterator* iterator) override;
  IQVEInputIterator* CreateInputIterator() override;
  void ReleaseInputIterator(IQVEInputIterator* iterator) override;
  IQVEGalleryIterator* CreateGalleryIterator() override;
  void ReleaseGalleryIterator(IQVEGalleryIterator* iterator) override;
  IQVEHitableObjIterator* CreateHitableObjIterator() override;
  void ReleaseHitableObjIterator(IQVEHitableObjIterator* iterator) override;
  IQVEPreBlockIterator* CreatePreBlockIterator() override;
  void ReleasePreBlockIterator(IQVEPreBlockIterator* iterator) override;
  IQVEImgBlockIterator* CreateImgBlockIterator() override;
  void ReleaseImgBlockIterator(IQVEImgBlockIterator* iterator) override;
  IQVETableIterator* CreateTableIterator() override;
  void ReleaseTableIterator(IQVETableIterator* iterator) override;
  IQVEExerciseIterator* CreateExerciseIterator() override;
  void ReleaseExerciseIterator(IQVEExerciseIterator* iterator) override;
  // A block unit over the root (the caller's), null without a tree.
  IQVEPageUnit* CreatePageUnit() override;
  void ReleasePageUnit(IQVEPageUnit* unit) override { delete unit; }

  // --- For the owner ---
  const QV_BOX& GetDocumentPageBox() const { return pageBox_; }
  // In page coordinates unless document coordinates are asked for.
  QV_BOX GetContentBox(bool documentCoordinates = false) const;
  void SetLayoutResult(const QV_FLOWPOSITION& layoutEnd, double e0, double e1, double e2,
                       double e3);
  const QV_FLOWPOSITION& GetLayoutEnd() const { return layoutEnd_; }
  QVEBlockEle* GetRoot() const { return root_.get(); }
  // A page root before its layout: the page's box, its range from begin to
  // end (end may still be unknown while pages are cut).
  static void PrepareRoot(QVEBlockEle* root, const QV_BOX& pageBox, const QV_FLOWPOSITION& begin,
                          const QV_FLOWPOSITION& end, uint32_t invisibleMask);
  // Elements laid out while the page was cut: the next BuildElements takes
  // them instead of laying the page out again.
  void AdoptElements(std::unique_ptr<QVEBlockEle> root);
  bool HasKeptElements() const { return kept_ != nullptr; }
  void SetOffsetMode(bool on) { offsetMode_ = on; }
  bool GetOffsetMode() const { return offsetMode_; }
  ElementList& GetElementList() { return elements_; }
  void SetElementList(ElementList list) { elements_ = std::move(list); }
  void SetFlowElements(std::vector<void*> list, double contentStart) {
    flowElements_ = std::move(list);
    contentStart_ = contentStart;
  }
  const std::vector<void*>& GetFlowElements() const { return flowElements_; }
  double GetContentStart() const { return contentStart_; }
  uint32_t GetInvisibleMask() const { return invisibleMask_; }
  void DetachOwner() {
    owner_ = nullptr;
    kept_.reset();
  }
  // A fixed-layout page is laid out at its own viewport size and drawn
  // scaled by s and moved by (dx, dy) onto the bitmap.
  void SetViewportFit(double s, double dx, double dy) {
    fit_ = true;
    fitScale_ = s;
    fitX_ = dx;
    fitY_ = dy;
  }
  bool HasViewportFit() const { return fit_; }
  // The page's own background over its whole viewport (0xAARRGGBB; no
  // alpha, none).
  void SetViewportBackground(uint32_t argb) { fitBackground_ = argb; }

 protected:
  // The drawing backend; tests put a double here.
  virtual IQVOutputSystem* CreateOutput();
  // The implementation of the iterator's current element found by
  // GetGifElement; null for kinds without one.
  virtual IQVEPageEleImpl* MakeElementImpl(IQVEHitableObjIterator* at, int32_t kind);
  // Points outside the page box (as GetPageBox reports it) are refused.
  bool InPageBox(double x, double y);

  QVEPageOwner* owner_;
  QV_FLOWPOSITION begin_;
  QV_FLOWPOSITION end_;
  ElementList elements_;
  std::vector<void*> flowElements_;
  double contentStart_ = 0;
  QV_FLOWPOSITION layoutEnd_;
  std::unique_ptr<QVEBlockEle> root_;
  std::unique_ptr<QVEBlockEle> kept_;
  uint32_t invisibleMask_ = 0;
  uint64_t renderResult_ = 0;
  QV_BOX pageBox_;
  QV_BOX contentBox_;
  bool offsetMode_ = false;
  double extents_[4] = {0, 0, 0, 0};
  bool fit_ = false;
  double fitScale_ = 1, fitX_ = 0, fitY_ = 0;
  uint32_t fitBackground_ = 0;
  std::map<QV_FLOWPOSITION, std::unique_ptr<IQVEPageEleImpl>> impls_;

 private:
  int32_t Draw(const QVE_RENDER_OPTION* option);
  int32_t TextRects(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end, int32_t mode,
                    QV_BOX** rects, int32_t* count);
  void ClampToContent(double* x, double* y) const;
  // A fixed page's point on the bitmap into its viewport, and a box of the
  // viewport onto the bitmap; unchanged for other pages.
  void ToViewport(double* x, double* y) const;
  QV_BOX FromViewport(const QV_BOX& b) const;
  IQVEPageEleImpl* FindExerciseImpl(const QV_FLOWPOSITION& position);
};
