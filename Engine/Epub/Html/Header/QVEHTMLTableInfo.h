#pragma once
// The record of one table while its chapter is parsed: rows with their
// cells and spans, the declared column widths, and the structure nodes that
// open and close the table, its rows, cells and caption.
#include <cstdint>
#include <vector>

struct QVEHTMLStructureNode;

struct QVEHTMLTableCell {
  int32_t header = 0;  // 1 th, 0 td
  const QVEHTMLStructureNode* openingNode = nullptr;
  const QVEHTMLStructureNode* closingNode = nullptr;
  int32_t columnSpan = 1;
  int32_t rowSpan = 1;
};

class QVEHTMLTableRow {
 public:
  QVEHTMLTableRow() = default;
  ~QVEHTMLTableRow();
  QVEHTMLTableRow(const QVEHTMLTableRow&) = delete;
  QVEHTMLTableRow& operator=(const QVEHTMLTableRow&) = delete;

  // The cell at index, or null out of range.
  QVEHTMLTableCell* GetCell(unsigned index) const;

  int32_t rowGroup = 0;  // 0 body, 1 head, 2 foot
  const QVEHTMLStructureNode* openingNode = nullptr;
  const QVEHTMLStructureNode* closingNode = nullptr;
  std::vector<QVEHTMLTableCell*> cells;  // owned; a null slot is skipped
};

struct QVEHTMLTableColumn {
  double widthValue = 0;
  int32_t widthUnit = 0;  // CSS unit code
};

class QVEHTMLTableInfo {
 public:
  QVEHTMLTableInfo() = default;
  ~QVEHTMLTableInfo();
  QVEHTMLTableInfo(const QVEHTMLTableInfo&) = delete;
  QVEHTMLTableInfo& operator=(const QVEHTMLTableInfo&) = delete;

  // A new row without nodes or cells; null when memory runs out.
  QVEHTMLTableRow* AddRow(int rowGroup);
  // A new cell (spans 1, 1) in the last row; null without a row.
  QVEHTMLTableCell* AddCell(int header);
  void AddColumn(double value, int unit);
  void SetCaptionBegin(const QVEHTMLStructureNode* node);
  void SetCaptionEnd(const QVEHTMLStructureNode* node);

  QVEHTMLTableRow* GetLastRow() const;
  QVEHTMLTableCell* GetLastCell() const;
  QVEHTMLTableRow* GetRowAt(unsigned index) const;
  const QVEHTMLTableColumn* GetColumnInfo(unsigned index) const;
  // The most cells in any row, spans not added.
  uint32_t GetColumnCount() const;
  // A table of one column or one row cannot span: all spans become 1. Runs
  // once.
  void NormalizeSpans();

  const QVEHTMLStructureNode* openingNode = nullptr;
  const QVEHTMLStructureNode* closingNode = nullptr;
  const QVEHTMLStructureNode* captionBegin = nullptr;
  const QVEHTMLStructureNode* captionEnd = nullptr;
  std::vector<QVEHTMLTableRow*> rows;  // owned; a null slot is skipped
  std::vector<QVEHTMLTableColumn> columns;
  uint8_t hasCaption = 0;
  uint8_t spansNormalised = 0;
};
