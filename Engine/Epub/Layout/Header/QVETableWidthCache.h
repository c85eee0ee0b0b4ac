#pragma once
// Column plans of the tables met in one pagination run. Each page of a
// table needs the column widths of the whole table, and measuring every
// cell again on every page made long tables quadratic. A plan is reused
// only when every input it was computed from is the same, so a page comes
// out exactly as if its table had been measured afresh.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

struct QVEHTMLStructureNode;

// What a table's measurements and widths depend on besides the table.
struct QVETablePlanKey {
  const void* document = nullptr;
  double outerWidth = 0;
  double originWidth = 0;
  double originHeight = 0;
  double pageBox[4] = {0, 0, 0, 0};
  double contentBox[4] = {0, 0, 0, 0};
  double scale = 0;
  double lengthScale = 0;
  double decoFontSizeScale = 0;
  double decoFontSize = 0;
  double decoBoxWidth = 0;
  double decoBoxHeight = 0;
  double deviceWidth = 0;
  int32_t decoMode = 0;
  int32_t layoutMode = 0;
  int32_t writingMode = 0;
  uint32_t depth = 0;
  uint8_t legacy = 0;

  bool operator==(const QVETablePlanKey&) const = default;
};

struct QVETableCellPlan {
  uint32_t columnIndex = 0;
  double maxContentWidth = 0;
  double minContentWidth = 0;
};

struct QVETablePlan {
  QVETablePlanKey key;
  // The structure record it was made from, and its row count.
  const void* record = nullptr;
  size_t recordRows = 0;
  uint32_t columnCount = 0;
  // Per row layout: the index of its row record and its cells.
  std::vector<uint32_t> rowRecords;
  std::vector<std::vector<QVETableCellPlan>> cells;
  // First row of each logical row, then one past the last row.
  std::vector<uint32_t> logicalRowStarts;
  std::vector<double> columnWidths;
  double tableWidth = 0;
};

class QVETableWidthCache {
 public:
  // Null when the table has no plan made from these inputs.
  const QVETablePlan* Find(const QVEHTMLStructureNode* table, const QVETablePlanKey& key) const;
  // Replaces the table's earlier plan.
  void Store(const QVEHTMLStructureNode* table, QVETablePlan plan);
  size_t Size() const { return plans_.size(); }
  // How many lookups found a plan.
  size_t Hits() const { return hits_; }

 private:
  std::map<const QVEHTMLStructureNode*, QVETablePlan> plans_;
  mutable size_t hits_ = 0;
};
