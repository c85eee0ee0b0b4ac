#pragma once
// One table row: places its cells side by side and fixes the row height
// from the cells that do not span rows.
#include <memory>
#include <vector>

#include "Engine/Epub/Layout/Header/QVEHTMLTableCellLayout.h"

class QVETableEle;

class QVEHTMLTableRowLayout : public QVEHTMLLayout {
 public:
  QVEHTMLTableRowLayout(const QVEHTMLLayoutOptions* options, const QVEHTMLStructureDoc* doc,
                        IHTMLBlockProcessor* processor, void* targetElement);
  ~QVEHTMLTableRowLayout() override;

  int32_t GetLayoutType() const override { return 9; }
  int32_t Layout() override;
  int32_t Measure(double*, double*) override { return 1; }

  // Builds one cell layout per cell record; measures them unless the
  // caller already knows their widths.
  void CreateCellLayouts(bool measure = true);

  const QVEHTMLTableRow* row = nullptr;
  QVETableEle* tableElement = nullptr;
  double rowHeight = 0;
  double horizontalSpacing = 0;
  std::vector<std::unique_ptr<QVEHTMLTableCellLayout>> cells;
};
