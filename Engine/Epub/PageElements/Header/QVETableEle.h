#pragma once
// A laid-out table: its own backgrounds and borders, then one block per
// cell. Plain tables hand their cells' leaves to the page; interactive ones
// (type 2) stay one unit the reader can open on its own.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Epub/PageElements/Header/QVEPageContent.h"
#include "Engine/Epub/PageElements/Header/QVEPageElement.h"

class QVEBlockEle;

class QVETableEle : public QVEPageXElement {
 public:
  QVETableEle(const QVEHTMLStructureDoc* document, QVEResourceOpenFunction opener,
              QVEImageSizeFunction imageSize, IQVFontEngineLite* fontEngine,
              uint64_t writingMode);
  ~QVETableEle() override;

  int32_t Render(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
                 int32_t pass) override;
  int32_t RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                       const QVE_RENDER_OPTION* option, int32_t pass,
                       const QV_BOX& rect) override;
  void Offset(double dx, double dy) override;
  void OffsetContent(double dx, double dy) override;
  bool IsEmpty() const override;
  void ClearLayout() override;
  QVEPageContent* GetContent() override;
  void CollectElements(std::vector<QVEPageElement*>* out) override;
  void CollectInlineElements(std::vector<QVEPageElement*>* out) override;
  void CollectExercises(std::vector<QVEPageElement*>* out) override;
  int32_t BeginChildren() override;
  void OnSubtreeChanged() override { content_.reset(); }

  int32_t GetTableType() const override { return tableType_; }
  double GetTableWidth() const override { return width_; }
  void SetTableType(int32_t type) { tableType_ = type; }
  void SetTableWidth(double width) { width_ = width; }

  // A new cell block (kind 11), drawn whatever the mask says of blocks.
  QVEBlockEle* AddCell();
  // False, deleting nothing, for an element that is not one of the cells.
  bool RemoveCell(QVEPageElement* cell);
  const std::vector<QVEPageElement*>& GetCells() const { return cells_; }

 private:
  std::vector<QVEPageElement*> cells_;  // owned QVEBlockEle
  int32_t tableType_ = 0;
  double width_ = 0;
  std::unique_ptr<QVEPageContent> content_;
};
