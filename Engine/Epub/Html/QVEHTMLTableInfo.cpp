#include "Engine/Epub/Html/Header/QVEHTMLTableInfo.h"

#include <memory>
#include <new>

QVEHTMLTableRow::~QVEHTMLTableRow() {
  for (QVEHTMLTableCell* cell : cells) delete cell;
}

QVEHTMLTableCell* QVEHTMLTableRow::GetCell(unsigned index) const {
  return index < cells.size() ? cells[index] : nullptr;
}

QVEHTMLTableInfo::~QVEHTMLTableInfo() {
  for (QVEHTMLTableRow* row : rows) delete row;
}

QVEHTMLTableRow* QVEHTMLTableInfo::AddRow(int rowGroup) {
  std::unique_ptr<QVEHTMLTableRow> row(new (std::nothrow) QVEHTMLTableRow);
  if (!row) return nullptr;
  row->rowGroup = rowGroup;
  try {
    rows.push_back(row.get());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return row.release();
}

QVEHTMLTableCell* QVEHTMLTableInfo::AddCell(int header) {
  QVEHTMLTableRow* row = rows.empty() ? nullptr : rows.back();
  if (!row) return nullptr;
  std::unique_ptr<QVEHTMLTableCell> cell(new (std::nothrow) QVEHTMLTableCell);
  if (!cell) return nullptr;
  cell->header = header;
  try {
    row->cells.push_back(cell.get());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return cell.release();
}

void QVEHTMLTableInfo::AddColumn(double value, int unit) {
  try {
    columns.push_back({value, unit});
  } catch (const std::bad_alloc&) {
  }
}

void QVEHTMLTableInfo::SetCaptionBegin(const QVEHTMLStructureNode* node) {
  captionBegin = node;
  hasCaption = 1;
}

void QVEHTMLTableInfo::SetCaptionEnd(const QVEHTMLStructureNode* node) { captionEnd = node; }

QVEHTMLTableRow* QVEHTMLTableInfo::GetLastRow() const { return rows.empty() ? nullptr : rows.back(); }

QVEHTMLTableCell* QVEHTMLTableInfo::GetLastCell() const {
  const QVEHTMLTableRow* row = GetLastRow();
  if (!row || row->cells.empty()) return nullptr;
  return row->cells.back();
}

QVEHTMLTableRow* QVEHTMLTableInfo::GetRowAt(unsigned index) const {
  return index < rows.size() ? rows[index] : nullptr;
}

const QVEHTMLTableColumn* QVEHTMLTableInfo::GetColumnInfo(unsigned index) const {
  return index < columns.size() ? &columns[index] : nullptr;
}

uint32_t QVEHTMLTableInfo::GetColumnCount() const {
  size_t most = 0;
  for (const QVEHTMLTableRow* row : rows) {
    if (row && row->cells.size() > most) most = row->cells.size();
  }
  return static_cast<uint32_t>(most);
}

void QVEHTMLTableInfo::NormalizeSpans() {
  if (spansNormalised) return;
  if (GetColumnCount() == 1 || rows.size() == 1) {
    for (QVEHTMLTableRow* row : rows) {
      if (!row) continue;
      for (QVEHTMLTableCell* cell : row->cells) {
        if (cell) cell->columnSpan = 1;
      }
    }
    for (QVEHTMLTableRow* row : rows) {
      if (!row) continue;
      for (QVEHTMLTableCell* cell : row->cells) {
        if (cell) cell->rowSpan = 1;
      }
    }
  }
  spansNormalised = 1;
}
