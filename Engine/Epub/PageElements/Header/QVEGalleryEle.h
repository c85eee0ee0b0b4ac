#pragma once
// A gallery: cells of one picture and up to two titles, all laid in the
// same place; the page shows the active cell, the reader switches cells.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Epub/Header/QVEPageIterators.h"
#include "Engine/Epub/PageElements/Header/QVEPageContent.h"
#include "Engine/Epub/PageElements/Header/QVEPageElement.h"
#include "Engine/Output/Header/QvOutputTypes.h"

class QVEBlockEle;

struct QVEGalleryCell {
  QVEBlockEle* image = nullptr;
  QVEBlockEle* firstTitle = nullptr;
  QVEBlockEle* secondTitle = nullptr;
};

class QVEGalleryEle : public QVEPageXElement {
 public:
  QVEGalleryEle(const QVEHTMLStructureDoc* document, QVEResourceOpenFunction opener,
                QVEImageSizeFunction imageSize, IQVFontEngineLite* fontEngine,
                uint64_t writingMode);
  ~QVEGalleryEle() override;

  int32_t Render(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
                 int32_t pass) override;
  int32_t RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                       const QVE_RENDER_OPTION* option, int32_t pass,
                       const QV_BOX& rect) override;
  void Offset(double dx, double dy) override;
  void OffsetContent(double dx, double dy) override;
  bool IsEmpty() const override;
  void ClearLayout() override;
  // Over the active cell's groups; null when it has none.
  QVEPageContent* GetContent() override;
  void CollectElements(std::vector<QVEPageElement*>* out) override;
  int32_t BeginChildren() override;
  void OnSubtreeChanged() override;

  // The group of a cell; the cell list grows to the index. A group that
  // was there is deleted.
  QVEBlockEle* CreateImageGroup(int32_t cell);
  QVEBlockEle* CreateFirstTitleGroup(int32_t cell, int32_t nodeCode);
  QVEBlockEle* CreateSecondTitleGroup(int32_t cell, int32_t nodeCode);
  // Every cell's image leaves, in cell order.
  void CollectImageElements(std::vector<QVEPageElement*>* out) const;

  // 5 bad cell, 2406 no output system, 2407 no canvas, else 0; drawn with
  // the bitmap's origin at the gallery's top-left corner.
  int32_t RenderCell(int32_t cell, const QVE_RENDER_OPTION* option);
  // As RenderCell, 1 for a missing part; origin at the part's area.
  int32_t RenderCellImage(int32_t cell, const QVE_RENDER_OPTION* option);
  int32_t RenderCellFirstTitle(int32_t cell, const QVE_RENDER_OPTION* option);
  int32_t RenderCellSecondTitle(int32_t cell, const QVE_RENDER_OPTION* option);
  // 5 bad cell, 1 no picture, else 0.
  int32_t GetCellImageInfo(int32_t cell, QVE_HITTEST_OBJECT_INFO* info) const;

  uint32_t GetCellCount() const { return static_cast<uint32_t>(cells_.size()); }
  const std::vector<QVEGalleryCell>& GetCells() const { return cells_; }
  int32_t GetArrangement() const { return arrangement_; }
  void SetArrangement(int32_t a) { arrangement_ = a; }
  int32_t GetTitleCount() const { return titleCount_; }
  void SetTitleCount(int32_t c) { titleCount_ = c; }
  int32_t GetActiveCell() const { return activeCell_; }
  void SetActiveCell(int32_t cell);
  const QV_BOX& GetImageArea() const { return imageArea_; }
  void SetImageArea(const QV_BOX& b) { imageArea_ = b; }
  const QV_BOX& GetFirstTitleArea() const { return firstTitleArea_; }
  void SetFirstTitleArea(const QV_BOX& b) { firstTitleArea_ = b; }
  const QV_BOX& GetSecondTitleArea() const { return secondTitleArea_; }
  void SetSecondTitleArea(const QV_BOX& b) { secondTitleArea_ = b; }
  // The active cell's groups in reading order.
  const std::vector<QVEPageElement*>& GetActiveGroups();

 private:
  // Moves the cells' parts and the recorded areas with the element.
  void MoveCells(double dx, double dy);
  QVEGalleryCell* CellAt(int32_t cell);
  QVEBlockEle* NewGroup(int32_t nodeCode);
  void CollectActiveCell();
  bool ActiveListCurrent() const;
  bool ValidCell(int32_t cell) const {
    return cell >= 0 && static_cast<size_t>(cell) < cells_.size();
  }
  int32_t RenderGroupInBox(QVEBlockEle* group, const QV_BOX& box, const QVE_RENDER_OPTION* option);

  std::vector<QVEGalleryCell> cells_;
  std::vector<QVEPageElement*> active_;
  int32_t arrangement_ = -1;
  int32_t titleCount_ = 0;
  int32_t previousCell_ = -1;
  int32_t activeCell_ = 0;
  QV_BOX imageArea_;
  QV_BOX firstTitleArea_;
  QV_BOX secondTitleArea_;
  std::unique_ptr<QVEPageContent> content_;
};

// A gallery as the reader sees it.
class IQVEGallery {
 public:
  virtual ~IQVEGallery() = default;
  virtual QV_FLOWPOSITION GetBeginPosition() = 0;
  virtual QV_FLOWPOSITION GetEndPosition() = 0;
  virtual QV_BOX GetBoundary() = 0;
  virtual QV_BOX GetImageBoundary() = 0;
  virtual QV_BOX GetImageBoundaryInGallery() = 0;
  virtual QV_BOX GetFirstTitleBoundary() = 0;
  virtual QV_BOX GetFirstTitleBoundaryInGallery() = 0;
  virtual QV_BOX GetSecondTitleBoundary() = 0;
  virtual QV_BOX GetSecondTitleBoundaryInGallery() = 0;
  virtual uint32_t GetCellCount() = 0;
  virtual uint32_t GetTitleCount() = 0;
  virtual void SetCurActiveCell(int32_t cell) = 0;
  virtual int32_t GetCurActiveCell() = 0;
  virtual int32_t RenderCellByIndex(int32_t cell, const QVE_RENDER_OPTION* option) = 0;
  virtual int32_t RenderCellImageByIndex(int32_t cell, const QVE_RENDER_OPTION* option) = 0;
  virtual int32_t RenderFirstTitleByCellIndex(int32_t cell, const QVE_RENDER_OPTION* option) = 0;
  virtual int32_t RenderSecondTitleByCellIndex(int32_t cell, const QVE_RENDER_OPTION* option) = 0;
  virtual int32_t GetImageInfoByCellIndex(int32_t cell, QVE_HITTEST_OBJECT_INFO* info) = 0;
  virtual void FreeImageInfo(QVE_HITTEST_OBJECT_INFO* info) = 0;
  virtual int32_t GetTextRects(const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end,
                               QV_BOX** rects, int32_t* count) = 0;
  virtual void FreeTextRects(QV_BOX* rects) = 0;
  virtual int32_t GetTextRangeByPoints(const QV_POS& first, const QV_POS& second, int32_t mode,
                                       QV_FLOWPOSITION* begin, QV_FLOWPOSITION* end) = 0;
  virtual int32_t HitTestText(const QV_POS& point, int32_t mode, QV_FLOWPOSITION* begin,
                              QV_FLOWPOSITION* end) = 0;
  virtual int32_t HitTestFootnote(const QV_POS& point, QVE_FOOTNOTE_INFO* info) = 0;
  virtual void FreeFootnoteInfo(QVE_FOOTNOTE_INFO* info) = 0;
  virtual IQVEFootnoteIterator* CreateFootnoteIterator() = 0;
  virtual void DestroyFootnoteIterator(IQVEFootnoteIterator* iterator) = 0;
  virtual int32_t HitTestLink(const QV_POS& point, QVE_LINK_INFO* info) = 0;
  virtual void FreeLinkInfo(QVE_LINK_INFO* info) = 0;
  virtual IQVEHitableObjIterator* CreateHitableObjIterator() = 0;
  virtual void DestroyHitableObjIterator(IQVEHitableObjIterator* iterator) = 0;
  virtual IQVEImageIterator* CreateImageIterator() = 0;
  virtual void DestroyImageIterator(IQVEImageIterator* iterator) = 0;
};

// Never owns the gallery, which must outlive it; its element lists are
// taken once and not refreshed.
class QVEGalleryEleImpl : public IQVEGallery {
 public:
  explicit QVEGalleryEleImpl(QVEGalleryEle* gallery);

  QV_FLOWPOSITION GetBeginPosition() override;
  QV_FLOWPOSITION GetEndPosition() override;
  QV_BOX GetBoundary() override;
  QV_BOX GetImageBoundary() override;
  QV_BOX GetImageBoundaryInGallery() override;
  QV_BOX GetFirstTitleBoundary() override;
  QV_BOX GetFirstTitleBoundaryInGallery() override;
  QV_BOX GetSecondTitleBoundary() override;
  QV_BOX GetSecondTitleBoundaryInGallery() override;
  uint32_t GetCellCount() override;
  uint32_t GetTitleCount() override;
  void SetCurActiveCell(int32_t cell) override;
  int32_t GetCurActiveCell() override;
  int32_t RenderCellByIndex(int32_t cell, const QVE_RENDER_OPTION* option) override;
  int32_t RenderCellImageByIndex(int32_t cell, const QVE_RENDER_OPTION* option) override;
  int32_t RenderFirstTitleByCellIndex(int32_t cell, const QVE_RENDER_OPTION* option) override;
  int32_t RenderSecondTitleByCellIndex(int32_t cell, const QVE_RENDER_OPTION* option) override;
  int32_t GetImageInfoByCellIndex(int32_t cell, QVE_HITTEST_OBJECT_INFO* info) override;
  void FreeImageInfo(QVE_HITTEST_OBJECT_INFO* info) override;
  int32_t GetTextRects(const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end, QV_BOX** rects,
                       int32_t* count) override;
  void FreeTextRects(QV_BOX* rects) override;
  int32_t GetTextRangeByPoints(const QV_POS& first, const QV_POS& second, int32_t mode,
                               QV_FLOWPOSITION* begin, QV_FLOWPOSITION* end) override;
  int32_t HitTestText(const QV_POS& point, int32_t mode, QV_FLOWPOSITION* begin,
                      QV_FLOWPOSITION* end) override;
  int32_t HitTestFootnote(const QV_POS& point, QVE_FOOTNOTE_INFO* info) override;
  void FreeFootnoteInfo(QVE_FOOTNOTE_INFO* info) override;
  IQVEFootnoteIterator* CreateFootnoteIterator() override;
  void DestroyFootnoteIterator(IQVEFootnoteIterator* iterator) override;
  int32_t HitTestLink(const QV_POS& point, QVE_LINK_INFO* info) override;
  void FreeLinkInfo(QVE_LINK_INFO* info) override;
  IQVEHitableObjIterator* CreateHitableObjIterator() override;
  void DestroyHitableObjIterator(IQVEHitableObjIterator* iterator) override;
  IQVEImageIterator* CreateImageIterator() override;
  void DestroyImageIterator(IQVEImageIterator* iterator) override;

 private:
  QV_BOX InGallery(const QV_BOX& area) const;
  const std::vector<QVEPageElement*>* ActiveCellElements();

  QVEGalleryEle* gallery_;
  std::vector<std::vector<QVEPageElement*>> cellElements_;
  std::vector<QVEPageElement*> images_;
};
