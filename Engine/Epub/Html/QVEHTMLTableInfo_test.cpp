#include "Engine/Epub/Html/Header/QVEHTMLTableInfo.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Rows of the given cell counts; every cell spans (span, span).
void Fill(QVEHTMLTableInfo& table, const std::vector<int>& cells, int span) {
  for (int n : cells) {
    table.AddRow(0);
    for (int i = 0; i < n; ++i) {
      QVEHTMLTableCell* cell = table.AddCell(0);
      cell->columnSpan = span;
      cell->rowSpan = span;
    }
  }
}

TEST(QVEHTMLTableInfoTest, RowsCellsAndLookups) {
  QVEHTMLTableInfo table;
  EXPECT_EQ(table.AddCell(0), nullptr);
  EXPECT_EQ(table.GetLastRow(), nullptr);
  EXPECT_EQ(table.GetLastCell(), nullptr);
  EXPECT_EQ(table.GetColumnCount(), 0u);
  QVEHTMLTableRow* row = table.AddRow(2);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->rowGroup, 2);
  EXPECT_EQ(table.GetLastCell(), nullptr);
  QVEHTMLTableCell* cell = table.AddCell(1);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->header, 1);
  EXPECT_EQ(cell->columnSpan, 1);
  EXPECT_EQ(cell->rowSpan, 1);
  EXPECT_EQ(table.GetLastCell(), cell);
  EXPECT_EQ(table.GetRowAt(0), row);
  EXPECT_EQ(table.GetRowAt(1), nullptr);
  EXPECT_EQ(row->GetCell(0), cell);
  EXPECT_EQ(row->GetCell(1), nullptr);
  table.AddColumn(20, 10);
  ASSERT_NE(table.GetColumnInfo(0), nullptr);
  EXPECT_EQ(table.GetColumnInfo(0)->widthUnit, 10);
  EXPECT_EQ(table.GetColumnInfo(1), nullptr);
  EXPECT_EQ(table.hasCaption, 0);
  table.SetCaptionBegin(nullptr);
  EXPECT_EQ(table.hasCaption, 1);
}

TEST(QVEHTMLTableInfoTest, ColumnCountIsTheWidestRow) {
  QVEHTMLTableInfo table;
  Fill(table, {3, 5, 2}, 3);
  table.rows.push_back(nullptr);  // a null slot is skipped
  EXPECT_EQ(table.GetColumnCount(), 5u);
}

TEST(QVEHTMLTableInfoTest, NormalizeSpans) {
  struct Case {
    const char* name;
    std::vector<int> rows;
    int span;
    int expected;
  };
  const Case cases[] = {
      {"one row", {3}, 3, 1},
      {"one column", {1, 1, 1}, 2, 1},
      {"two by two", {2, 2}, 2, 2},
      {"no rows", {}, 2, 2},
  };
  for (const Case& c : cases) {
    QVEHTMLTableInfo table;
    Fill(table, c.rows, c.span);
    table.NormalizeSpans();
    EXPECT_EQ(table.spansNormalised, 1) << c.name;
    for (const QVEHTMLTableRow* row : table.rows) {
      for (const QVEHTMLTableCell* cell : row->cells) {
        EXPECT_EQ(cell->columnSpan, c.expected) << c.name;
        EXPECT_EQ(cell->rowSpan, c.expected) << c.name;
      }
    }
  }
  // It runs once: spans set afterwards stay.
  QVEHTMLTableInfo table;
  Fill(table, {2}, 2);
  table.NormalizeSpans();
  table.GetLastCell()->columnSpan = 3;
  table.NormalizeSpans();
  EXPECT_EQ(table.GetLastCell()->columnSpan, 3);
}

}  // namespace
