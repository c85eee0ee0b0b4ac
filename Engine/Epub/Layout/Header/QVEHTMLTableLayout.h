#pragma once
// One table on one page: finds its structure record, builds rows and cells,
// computes column widths from the whole table (every page alike), lays out
// the caption and the logical rows that fall on the page, and makes the
// table element.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Epub/Layout/Header/QVEHTMLTableLgcRowLayout.h"
#include "Engine/Epub/Layout/Header/QVETableWidthCache.h"

class QVETableEle;

class QVEHTMLTableLayout : public QVEHTMLLayout {
 public:
  QVEHTMLTableLayout(const QVEHTMLLayoutOptions* options, const QVEHTMLStructureDoc* doc,
                     IHTMLBlockProcessor* processor, void* targetElement);
  ~QVEHTMLTableLayout() override;

  int32_t GetLayoutType() const override { return 9; }
  int32_t Layout() override;
  int32_t Measure(double* maxWidth, double* minWidth) override;

  void ComputeOuterArea();
  void BuildStructure();
  void ComputeBorderSpacing();
  void CreateRowLayouts();
  void AssignColumnIndices();
  void ResolveWidths();
  void BuildLogicalRows();
  void ComputeColumnWidths();
  void AssignCellWidths(double k);
  int32_t LayoutCaption();
  int32_t LayoutRows();
  void CloseTableBox();
  void AddTableDecorations();
  void FinishOuterArea();
  uint32_t GetColumnCount();

  QVEBoundary tableOuterArea;
  QVEBoundary rowStartArea;
  QVEBoundary innerArea;
  QVEBoxEdges boxEdges;
  QVETableEle* tableElement = nullptr;
  QV_FLOWPOSITION tablePosition;
  QV_FLOWPOSITION captionStart;
  QV_FLOWPOSITION captionEnd;
  QV_FLOWPOSITION firstRowStart;
  QV_FLOWPOSITION lastRowEnd;
  bool firstBaselineTaken = false;
  QVEHTMLTableInfo* table = nullptr;
  double horizontalSpacing = 0;
  double verticalSpacing = 0;
  uint32_t columnCount = 0;
  bool singleColumn = false;
  std::vector<std::unique_ptr<QVEHTMLTableRowLayout>> rowLayouts;
  std::vector<std::unique_ptr<QVEHTMLTableLgcRowLayout>> logicalRows;
  std::vector<double> columnWidths;
  std::vector<double> preferredWidths;
  std::vector<double> minimumWidths;
  double tableWidth = 0;
  double tableScale = 1.0;

 private:
  void ComputeInteractiveWidths();
  void ComputeLegacyWidths();
  void ComputeStandardWidths();
  void CollectColumnWidths(double reference);
  void SpreadInteractiveSpans(double reference);
  void SpreadLegacySpans();
  void SpreadSpans(double available);
  double GetColumnDeclaredWidth(const QVEHTMLTableColumn* column, double reference) const;
  double GetCellDeclaredWidth(const QVEHTMLTableCellLayout& cell, double reference) const;
  double ReferenceWidth() const;
  void RemoveCellsFrom(size_t first);
  bool IsInteractive() const;
  // The first cell of a row that covers column i.
  const QVEHTMLTableCellLayout* CoveringCell(const QVEHTMLTableRowLayout& row, uint32_t i) const;
  // The run's plan of this table: with one, only the rows this page can
  // reach are built and nothing is measured.
  QVETablePlanKey PlanKey() const;
  void BuildPlannedRows();
  QVEHTMLTableLgcRowLayout* LogicalRowAt(size_t i);
  void AssignRowCellWidths(QVEHTMLTableRowLayout* row, double k);
  void StorePlan() const;
  QVEHTMLTableRowLayout* AddRowLayout(uint32_t record, bool measure);
  const QVETablePlan* plan_ = nullptr;
  std::vector<uint32_t> rowRecords_;
  std::vector<uint32_t> logicalRowStarts_;
  bool hasLogicalRows_ = false;
  size_t plannedNext_ = 0;
  double curTop_ = 0;
};
