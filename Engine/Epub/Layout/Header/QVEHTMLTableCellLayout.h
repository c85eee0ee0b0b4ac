#pragma once
// One table cell: measures its content, lays it out in the cell's box,
// closes the box from its borders and paddings, aligns the content inside
// the row and decorates it. A divide cell is split by a diagonal into two
// halves holding one paragraph each.
#include <cstdint>

#include "Engine/Epub/Html/Header/QVEHTMLTableInfo.h"
#include "Engine/Epub/Layout/Header/QVEHTMLLayout.h"
#include "Engine/Epub/PageElements/Header/QVEBorderEle.h"

class QVEBlockEle;

// Spans arrive as the book wrote them; anything outside what HTML allows
// counts as 1 so grid arithmetic cannot wrap.
constexpr uint32_t kQVEMaxColumnSpan = 1000;
constexpr uint32_t kQVEMaxRowSpan = 65534;
uint32_t QVEClampColumnSpan(int32_t span);
uint32_t QVEClampRowSpan(int32_t span);

// A table's, row's or cell's border as the border element takes it: sides
// top, bottom, left, right, partial lengths and shadow, each left unset
// when the style does not set it.
struct QVETableBoxBorder {
  double radii[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  QVEStrokeRecord sides[4];
  QVEBorderLengths lengths;
  QVEBoxShadow shadow;
};
void QVEResolveTableBoxBorder(const QVEHTMLNodeStyle& style, double fontSize, double width,
                              double height, double scale, QVETableBoxBorder* out);
bool QVEStyleHasBackground(const QVEHTMLNodeStyle& style);
bool QVEStyleHasBorder(const QVEHTMLNodeStyle& style);

// Books of the product's own format before version 2.6.0 keep their old
// table rules.
bool QVEIsLegacyTableMode(const QVEHTMLLayoutOptions* options);

class QVEHTMLTableCellLayout : public QVEHTMLLayout {
 public:
  QVEHTMLTableCellLayout(const QVEHTMLLayoutOptions* options, const QVEHTMLStructureDoc* doc,
                         IHTMLBlockProcessor* processor, void* targetElement);
  ~QVEHTMLTableCellLayout() override;

  int32_t GetLayoutType() const override { return 9; }
  int32_t Layout() override;
  int32_t Measure(double* maxWidth, double* minWidth) override;

  int32_t MeasureContent();
  void CloseCellBox(bool withPaddings);
  void AlignAndDecorate(const QVEHTMLNodeStyle* rowStyle, const QV_BOX& box,
                        double rowFirstBaseline);
  bool IsDivideCell() const;
  void MeasureDivideCell();
  int32_t LayoutDivideCell(double rowHeight);

  uint32_t ColumnSpan() const { return cell ? QVEClampColumnSpan(cell->columnSpan) : 1; }
  uint32_t RowSpan() const { return cell ? QVEClampRowSpan(cell->rowSpan) : 1; }
  bool HasEmptyRange() const;
  QVEBlockEle* CellElement() const { return static_cast<QVEBlockEle*>(targetElement); }

  const QVEHTMLTableCell* cell = nullptr;
  QVEBoundary savedArea;
  uint32_t columnIndex = 0;
  double width = 0;
  double height = 0;
  double maxContentWidth = 0;
  double minContentWidth = 0;
  double cellScale = 1.0;
  QVEBoxEdges boxEdges;

 private:
  int32_t LayoutSubcells(int32_t divideStyle);
  int32_t LayoutSubcellParagraph(QVEBlockEle* element, const QVEBoundary& region,
                                 const QVEHTMLStructureNode* paragraph);
  QV_BOX contentBox_;
};
