#include "Engine/Epub/Layout/Header/QVEHTMLTableLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/Header/QVEHTMLSectionLayout.h"
#include "Engine/Epub/Layout/Header/QVERunMeasureCache.h"
#include "Engine/Epub/Layout/LayoutTestUtil.h"
#include "Engine/Epub/PageElements/Header/QVEBGColorEle.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEBorderEle.h"
#include "Engine/Epub/PageElements/Header/QVETableEle.h"
#include "Engine/LayoutForge/Complex/Header/HTMLBlockProcessor.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/LayoutForge/TestSupport/ExactMetricsFont.h"

namespace {

const QVEHTMLStructureNode* Find(const QVEHTMLStructureDoc& doc, int32_t tag, int nth = 0) {
  for (const QVEHTMLStructureNode* n = doc.GetNodeHead()->next; n; n = n->next)
    if (n->tag == tag && n->phase == 1 && nth-- == 0) return n;
  return nullptr;
}

QVETableEle* FirstTable(QVEBlockEle& root) {
  for (QVEPageElement* e : root.GetOrderedChildren()) {
    if (e->GetKind() == QVE_ELE_TABLE) return static_cast<QVETableEle*>(e);
    if (e->GetKind() == QVE_ELE_BLOCK)
      if (QVETableEle* t = FirstTable(*static_cast<QVEBlockEle*>(e))) return t;
  }
  return nullptr;
}

QV_BOX CellBox(const QVETableEle& t, size_t i) {
  return static_cast<QVEPageXElement*>(t.GetCells()[i])->GetBoundary().box;
}

class TableTest : public ::testing::Test {
 protected:
  void Parse(const std::string& body, const std::string& css = "") {
    parsed = qve_layout_test::ParseChapter(body, css);
    ASSERT_NE(parsed.driver, nullptr);
    doc = parsed.driver->structureDoc.get();
    const LG_BOX box(0, 0, 600, 800);
    proc.reset(LG_CreateHTMLBlockProcessor(&box, 0, 96, nullptr, nullptr, &font));
    ASSERT_NE(proc, nullptr);
  }
  template <typename L>
  std::unique_ptr<L> Over(const QVEHTMLStructureNode* n, double width = 600,
                          double height = 800, void* target = nullptr) {
    auto l = std::make_unique<L>(&options, doc, proc.get(), target);
    l->node = n;
    l->endNode = n->partner;
    l->startPosition = n->position;
    l->endPosition = n->partner->position;
    l->contentArea.box = QV_BOX(0, 0, width, height);
    l->contentBox = l->pageBox = QV_BOX(0, 0, width, height);
    l->contentOriginBox = QV_BOX(0, 0, width, 0);
    l->firstPageTop = 1;
    l->startsAtPageTop = 1;
    l->referenceStart = n->position;
    l->decoParam.bodyFontFamily = L"cjk";
    l->elementFlags = 255;
    return l;
  }
  // The body laid out into root on a page of the given size.
  int32_t LayOutBody(QVEBlockEle* root, double width = 600, double height = 800,
                     QV_FLOWPOSITION* next = nullptr, const QV_FLOWPOSITION* from = nullptr) {
    auto s = Over<QVEHTMLSectionLayout>(doc->GetFirstNode(), width, height, root);
    if (from) {
      s->startPosition = *from;
      s->referenceStart = *from;
    }
    const int32_t r = s->Layout();
    if (next) *next = s->nextPosition;
    return r;
  }

  QVEHTMLLayoutOptions options;
  ExactMetricsFont font;
  qve_layout_test::ParsedChapter parsed;
  const QVEHTMLStructureDoc* doc = nullptr;
  std::unique_ptr<IHTMLBlockProcessor> proc;
};

// Top of the first text of a cell, or NaN without text.
double TextTop(const QVETableEle& t, size_t i) {
  std::vector<QVEPageElement*> leaves;
  static_cast<QVEPageXElement*>(t.GetCells()[i])->CollectElements(&leaves);
  for (QVEPageElement* e : leaves)
    if (e->GetKind() == QVE_ELE_TEXT) return static_cast<QVEPageAtomElement*>(e)->GetBox().y0;
  return NAN;
}

double LastTextTop(const QVETableEle& t, size_t i) {
  std::vector<QVEPageElement*> leaves;
  static_cast<QVEPageXElement*>(t.GetCells()[i])->CollectElements(&leaves);
  double top = NAN;
  for (QVEPageElement* e : leaves)
    if (e->GetKind() == QVE_ELE_TEXT) top = static_cast<QVEPageAtomElement*>(e)->GetBox().y0;
  return top;
}

std::string Rows(int count, const std::string& cells) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "<tr>" + cells + "</tr>";
  return out;
}

TEST_F(TableTest, CellsSitSideBySideInATableAtTheStart) {
  Parse("<table style=\"border-spacing: 2px\"><tr><td>aa</td><td>bbbb</td></tr>"
        "<tr><td>c</td><td>d</td></tr></table>");
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(LayOutBody(&root), 1);
  QVETableEle* t = FirstTable(root);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->GetCells().size(), 4u);
  const QV_BOX a = CellBox(*t, 0), b = CellBox(*t, 1), c = CellBox(*t, 2);
  EXPECT_DOUBLE_EQ(b.x0 - a.x1, 2);  // one spacing between cells
  EXPECT_DOUBLE_EQ(c.y0 - a.y1, 2);
  EXPECT_DOUBLE_EQ(c.x0, a.x0);      // same column
  const QV_BOX box = t->GetBoundary().box;
  EXPECT_DOUBLE_EQ(a.x0 - box.x0, 2);
  // No side margins: at the start of the line, as a browser puts it.
  EXPECT_NEAR(box.x0, 0, 1e-9);
  EXPECT_DOUBLE_EQ(t->GetTableWidth(), box.x1 - box.x0);
  EXPECT_EQ(t->GetLineRecords().size(), 2u);  // one per logical row
  EXPECT_EQ(t->GetTableType(), 0);
}

TEST_F(TableTest, PlacementBySideMargins) {
  struct Case {
    const char* style;
    double left;  // expected table left on a 600 page, table 102 wide
  };
  // The cell's 100px is its content box; its 1px padding makes it 102.
  const Case cases[] = {
      {"", 0},
      {"margin-left: 0", 0},
      {"margin-left: 0; margin-right: 0", 0},
      {"margin-right: 0", 0},
      {"margin-left: auto; margin-right: auto", 249},
      {"margin-left: auto", 498},
      {"margin-left: auto; margin-right: 0", 498},
  };
  for (const Case& c : cases) {
    Parse(std::string("<table style=\"border-spacing: 0; ") + c.style +
          "\"><tr><td style=\"width: 100px\">x</td></tr></table>");
    QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
    LayOutBody(&root);
    QVETableEle* t = FirstTable(root);
    ASSERT_NE(t, nullptr) << c.style;
    EXPECT_NEAR(t->GetBoundary().box.x0, c.left, 1e-9) << c.style;
    EXPECT_NEAR(t->GetBoundary().box.x1, c.left + 102, 1e-9) << c.style;
  }
}

TEST_F(TableTest, SpansShiftColumnIndicesAndAreClamped) {
  // A 2x2 span pushes the next row's cells one index on, not two.
  Parse("<table><tr><td rowspan=\"2\" colspan=\"2\">a</td><td>b</td></tr>"
        "<tr><td>c</td><td>d</td></tr><tr><td>e</td><td>f</td><td>g</td></tr></table>");
  auto l = Over<QVEHTMLTableLayout>(Find(*doc, QVE_TAG_TABLE));
  l->BuildStructure();
  ASSERT_EQ(l->rowLayouts.size(), 3u);
  EXPECT_EQ(l->rowLayouts[0]->cells[1]->columnIndex, 2u);
  EXPECT_EQ(l->rowLayouts[1]->cells[0]->columnIndex, 1u);
  EXPECT_EQ(l->rowLayouts[1]->cells[1]->columnIndex, 2u);
  EXPECT_EQ(l->rowLayouts[2]->cells[0]->columnIndex, 0u);
  EXPECT_EQ(l->GetColumnCount(), 3u);
  // The rows tied by the row span form one logical row.
  l->BuildLogicalRows();
  ASSERT_EQ(l->logicalRows.size(), 2u);
  EXPECT_EQ(l->logicalRows[0]->rows.size(), 2u);

  struct Span {
    int32_t value;
    uint32_t column;
    uint32_t row;
  };
  const Span spans[] = {{0, 1, 1},          {-1, 1, 1},    {1, 1, 1},
                        {1000, 1000, 1000}, {1001, 1, 1001}, {65534, 1, 65534},
                        {65535, 1, 1},      {INT32_MIN, 1, 1}, {INT32_MAX, 1, 1}};
  for (const Span& s : spans) {
    EXPECT_EQ(QVEClampColumnSpan(s.value), s.column) << s.value;
    EXPECT_EQ(QVEClampRowSpan(s.value), s.row) << s.value;
  }
}

TEST_F(TableTest, HostileSpansAndWidthsStayFinite) {
  const char* bodies[] = {
      "<table><tr><td></td><td></td></tr><tr><td></td><td></td></tr></table>",
      "<table><tr><td colspan=\"3\">wide text here</td></tr><tr><td></td><td></td><td></td></tr>"
      "</table>",
      "<table style=\"border-spacing: 900px\"><tr><td>a</td><td>b</td></tr></table>",
      "<table><tr><td colspan=\"0\">a</td><td colspan=\"-1\">b</td>"
      "<td colspan=\"2147483648\" rowspan=\"2147483648\">c</td></tr>"
      "<tr><td rowspan=\"-1\">d</td><td>e</td><td>f</td></tr></table>",
      "<table style=\"width: 300px\"><tr><td colspan=\"2\"></td></tr><tr><td></td><td></td></tr>"
      "</table>",
  };
  for (const char* body : bodies) {
    Parse(body);
    QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
    LayOutBody(&root);
    auto l = Over<QVEHTMLTableLayout>(Find(*doc, QVE_TAG_TABLE));
    l->Layout();
    for (double w : l->columnWidths) {
      EXPECT_TRUE(std::isfinite(w)) << body;
      EXPECT_GE(w, 0) << body;
    }
    EXPECT_TRUE(std::isfinite(l->tableWidth)) << body;
    EXPECT_TRUE(std::isfinite(l->tableScale) && l->tableScale > 0) << body;
    // Spans arrive clamped to what HTML allows; a row span over the last
    // column pushes the next row one index on.
    EXPECT_LE(l->GetColumnCount(), 4u) << body;
    double mx = -1, mn = -1;
    auto m = Over<QVEHTMLTableLayout>(Find(*doc, QVE_TAG_TABLE));
    EXPECT_EQ(m->Measure(&mx, &mn), 1);
    EXPECT_TRUE(std::isfinite(mx) && std::isfinite(mn) && mx >= 0 && mn >= 0) << body;
  }
}

TEST_F(TableTest, NestedTablesAreBoundedByTheDepthLimit) {
  std::string body;
  for (int i = 0; i < 100; ++i) body += "<table><tr><td>x";
  for (int i = 0; i < 100; ++i) body += "</td></tr></table>";
  Parse(body);
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  const int32_t r = LayOutBody(&root, 600, 20000);
  EXPECT_TRUE(r == 1 || r == 2) << r;
  EXPECT_NE(FirstTable(root), nullptr);
}

TEST_F(TableTest, ColumnWidthRules) {
  // Declared widths 50 and 80 in one column give 80, and the cells' 1px
  // padding on each side.
  Parse("<table style=\"margin-left: 0\"><tr><td style=\"width: 50px\">a</td><td>b</td></tr>"
        "<tr><td style=\"width: 80px\">c</td><td>d</td></tr></table>");
  {
    auto l = Over<QVEHTMLTableLayout>(Find(*doc, QVE_TAG_TABLE));
    l->Layout();
    ASSERT_EQ(l->columnWidths.size(), 2u);
    EXPECT_DOUBLE_EQ(l->columnWidths[0], 82);
  }
  // A full-width table gives its room to the auto column; the declared one
  // keeps its width (64 and its padding), as a width attribute does.
  for (const char* cell : {"<td style=\"width: 64px; padding: 0 4px\">a</td>", "<td width=\"64\" style=\"padding: 0 4px\">a</td>"}) {
    Parse(std::string("<table style=\"width: 100%; border-spacing: 0\"><tr>") + cell + "<td>b</td></tr></table>");
    auto l = Over<QVEHTMLTableLayout>(Find(*doc, QVE_TAG_TABLE));
    l->Layout();
    ASSERT_EQ(l->columnWidths.size(), 2u) << cell;
    EXPECT_DOUBLE_EQ(l->columnWidths[0], 72) << cell;
    EXPECT_DOUBLE_EQ(l->columnWidths[0] + l->columnWidths[1], 600) << cell;
  }
  // A declared width below the min-content width gives way to it.
  Parse("<table><tr><td style=\"width: 4px\">abcdefgh</td></tr></table>");
  {
    auto l = Over<QVEHTMLTableLayout>(Find(*doc, QVE_TAG_TABLE));
    l->Layout();
    ASSERT_EQ(l->columnWidths.size(), 1u);
    EXPECT_GT(l->minimumWidths[0], 4);
    EXPECT_DOUBLE_EQ(l->columnWidths[0], l->minimumWidths[0]);
  }
  // Legacy books share the free width evenly, whatever the content.
  options.productBook = 1;
  options.formatVersion = 0x20500;
  Parse("<table style=\"border-spacing: 0\"><tr><td>a</td><td>much longer text</td></tr>"
        "</table>");
  {
    auto l = Over<QVEHTMLTableLayout>(Find(*doc, QVE_TAG_TABLE), 300);
    l->Layout();
    ASSERT_EQ(l->columnWidths.size(), 2u);
    EXPECT_DOUBLE_EQ(l->columnWidths[0], 150);
    EXPECT_DOUBLE_EQ(l->columnWidths[1], 150);
    // Their cells lay their text out through the block layout.
    QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
    auto placed = Over<QVEHTMLTableLayout>(Find(*doc, QVE_TAG_TABLE), 300, 800, &root);
    EXPECT_EQ(placed->Layout(), 1);
    QVETableEle* t = FirstTable(root);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetCells().size(), 2u);
    EXPECT_DOUBLE_EQ(CellBox(*t, 0).x1 - CellBox(*t, 0).x0, 150);
    EXPECT_TRUE(std::isfinite(TextTop(*t, 1)));
  }
  options.productBook = 0;
}

TEST_F(TableTest, WideTableShrinksWithUnscaledSpacings) {
  // Unbreakable words wider than the page: the columns cannot shrink below
  // their minimum, so the whole table is scaled.
  const std::string word(60, 'w');
  Parse("<table style=\"border-spacing: 10px; border: 5px solid black\"><tr><td>" + word +
        "</td><td>" + word + "</td></tr></table>");
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  auto l = Over<QVEHTMLTableLayout>(Find(*doc, QVE_TAG_TABLE), 600, 800, &root);
  EXPECT_EQ(l->Layout(), 1);
  const double w = l->tableWidth, s = 30;
  ASSERT_GT(w, 600);
  const double k = (600 - s) / (w - s);
  EXPECT_NEAR(l->tableScale, k, 1e-12);
  QVETableEle* t = FirstTable(root);
  ASSERT_NE(t, nullptr);
  const QV_BOX a = CellBox(*t, 0), b = CellBox(*t, 1);
  EXPECT_NEAR(a.x1 - a.x0, l->columnWidths[0] * k, 1e-9);
  EXPECT_NEAR(b.x0 - a.x1, 10, 1e-9);  // spacings unscaled
  EXPECT_NEAR(a.x0 - t->GetBoundary().box.x0, 5 * k + 10, 1e-9);
  EXPECT_NEAR(t->GetBoundary().box.x1 - t->GetBoundary().box.x0, 600, 1e-9);
  // The natural width is the unscaled one, its side borders counted twice.
  EXPECT_NEAR(t->GetTableWidth(), w + 10, 1e-9);
}

TEST_F(TableTest, InteractiveTablesUseTheDeviceWidth) {
  // Percentages against twice the device width (768 by default).
  Parse("<table class=\"sorvel-table-interactive\" style=\"width: 50%\">"
        "<tr><td style=\"width: 25%\">a</td><td>b</td></tr></table>");
  const QVEHTMLStructureNode* tn = Find(*doc, QVE_TAG_TABLE);
  ASSERT_EQ(tn->nodeType, 35);
  auto l = Over<QVEHTMLTableLayout>(tn);
  l->Layout();
  ASSERT_EQ(l->columnWidths.size(), 2u);
  // min(declared 384, preferred) then raised to the minimum: the preferred.
  EXPECT_DOUBLE_EQ(l->columnWidths[0], l->preferredWidths[0]);
  EXPECT_DOUBLE_EQ(l->columnWidths[1], l->preferredWidths[1]);
  // An auto column wider than the device is capped at it.
  std::string wide(400, 'w');
  Parse("<table class=\"sorvel-table-interactive\"><tr><td>" + wide + " " + wide +
        "</td></tr></table>");
  auto w = Over<QVEHTMLTableLayout>(Find(*doc, QVE_TAG_TABLE));
  w->Layout();
  ASSERT_EQ(w->columnWidths.size(), 1u);
  EXPECT_GT(w->preferredWidths[0], 768);
  EXPECT_DOUBLE_EQ(w->columnWidths[0], std::max(768.0, w->minimumWidths[0]));
}

TEST_F(TableTest, TableWithoutCellsLeavesNoElement) {
  Parse("<p>a</p><table></table><table><tr></tr></table><p>b</p>");
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(LayOutBody(&root), 1);
  EXPECT_EQ(FirstTable(root), nullptr);
  for (int nth = 0; nth < 2; ++nth) {
    auto l = Over<QVEHTMLTableLayout>(Find(*doc, QVE_TAG_TABLE, nth));
    EXPECT_EQ(l->Layout(), 1);
    EXPECT_DOUBLE_EQ(l->contentHeight, 0);
  }
  // Measure wants an output and a table record.
  auto m = Over<QVEHTMLTableLayout>(Find(*doc, QVE_TAG_TABLE));
  EXPECT_EQ(m->Measure(nullptr, nullptr), 3);
  auto p = Over<QVEHTMLTableLayout>(Find(*doc, QVE_TAG_P));
  double mx = 1;
  EXPECT_EQ(p->Measure(&mx, nullptr), 3);
  EXPECT_DOUBLE_EQ(mx, 0);
}

TEST_F(TableTest, WritingModeOneTakesNoRoom) {
  Parse("<table><tr><td>a</td></tr></table>");
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  auto l = Over<QVEHTMLTableLayout>(Find(*doc, QVE_TAG_TABLE), 600, 800, &root);
  l->writingMode[0] = 1;
  EXPECT_EQ(l->Layout(), 1);
  EXPECT_EQ(l->nextPosition, l->endPosition);
  EXPECT_DOUBLE_EQ(l->contentHeight, 0);
  EXPECT_EQ(FirstTable(root), nullptr);
}

TEST_F(TableTest, PageSplitByLogicalRows) {
  // Ten two-column rows after a paragraph on a short page: the row that
  // does not fit moves whole, so no cell of it stays on this page.
  Parse("<p>lead</p><table>" + Rows(10, "<td>a</td><td>b</td>") + "</table>");
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  QV_FLOWPOSITION next;
  EXPECT_EQ(LayOutBody(&root, 600, 100, &next), 2);
  QVETableEle* t = FirstTable(root);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->GetCells().size() % 2, 0u);
  const size_t kept = t->GetCells().size() / 2;
  ASSERT_GT(kept, 0u);
  ASSERT_LT(kept, 10u);
  const QVEHTMLStructureNode* moved = Find(*doc, QVE_TAG_TR, static_cast<int>(kept));
  EXPECT_EQ(next, moved->position);
  for (size_t i = 0; i < t->GetCells().size(); ++i) EXPECT_LE(CellBox(*t, i).y1, 100);
  // The next page resumes with that row and repeats nothing.
  QVEBlockEle second(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  QV_FLOWPOSITION after;
  LayOutBody(&second, 600, 100, &after, &next);
  QVETableEle* t2 = FirstTable(second);
  ASSERT_NE(t2, nullptr);
  EXPECT_EQ(static_cast<QVEPageXElement*>(t2->GetCells()[0])->GetNode(),
            Find(*doc, QVE_TAG_TD, static_cast<int>(2 * kept)));
}

TEST_F(TableTest, TallRowOpeningAPageIsKeptWholeAndTheRestFollows) {
  std::string tall;
  for (int i = 0; i < 20; ++i) tall += "x<br/>";
  Parse("<table><tr><td>" + tall + "</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>"
        "<p>after</p>");
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  QV_FLOWPOSITION next;
  // The rows after it are not lost: the page reports full and resumes at
  // the next row.
  EXPECT_EQ(LayOutBody(&root, 600, 100, &next), 2);
  QVETableEle* t = FirstTable(root);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetCells().size(), 2u);
  EXPECT_GT(CellBox(*t, 0).y1, 100);  // overflowing, whole
  EXPECT_EQ(next, Find(*doc, QVE_TAG_TR)->partner->position);
  QVEBlockEle second(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(LayOutBody(&second, 600, 100, nullptr, &next), 1);
  QVETableEle* t2 = FirstTable(second);
  ASSERT_NE(t2, nullptr);
  ASSERT_EQ(t2->GetCells().size(), 2u);
  EXPECT_EQ(static_cast<QVEPageXElement*>(t2->GetCells()[0])->GetNode(),
            Find(*doc, QVE_TAG_TD, 2));
}

TEST_F(TableTest, SingleColumnTablesBreakInsideACell) {
  std::string tall;
  for (int i = 0; i < 20; ++i) tall += "x<br/>";
  Parse("<p>lead</p><table><tr><td>" + tall + "</td></tr><tr><td>z</td></tr></table>");
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  QV_FLOWPOSITION next;
  EXPECT_EQ(LayOutBody(&root, 600, 100, &next), 2);
  const QVEHTMLStructureNode* td = Find(*doc, QVE_TAG_TD);
  EXPECT_LT(td->position, next);  // resumes inside the cell's text
  EXPECT_LT(next, td->partner->position);
  QVETableEle* t = FirstTable(root);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetCells().size(), 1u);
}

TEST_F(TableTest, RowsTiedBySpanMoveTogether) {
  Parse("<p>lead</p><table>" + Rows(3, "<td>a</td><td>b</td>") +
        "<tr><td rowspan=\"2\">s</td><td>c</td></tr><tr><td>d</td></tr></table>");
  // Find a page height where the spanned pair does not fit but the rows
  // before it do: the pair moves as one.
  for (double h = 40; h < 200; h += 1) {
    QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
    QV_FLOWPOSITION next;
    if (LayOutBody(&root, 600, h, &next) != 2) continue;
    QVETableEle* t = FirstTable(root);
    if (!t || t->GetCells().size() != 6) continue;
    EXPECT_EQ(next, Find(*doc, QVE_TAG_TR, 3)->position);
    return;
  }
  ADD_FAILURE() << "no page height split before the spanned rows";
}

TEST_F(TableTest, CaptionIsNotRepeated) {
  Parse("<p>lead</p><table><caption>cap</caption>" + Rows(12, "<td>a</td><td>b</td>") +
        "</table>");
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  QV_FLOWPOSITION next;
  ASSERT_EQ(LayOutBody(&root, 600, 120, &next), 2);
  const QVEHTMLStructureNode* caption = Find(*doc, QVE_TAG_CAPTION);
  ASSERT_NE(caption, nullptr);
  const auto holdsCaption = [&](QVETableEle* t) {
    std::vector<QVEPageElement*> leaves;
    t->CollectElements(&leaves);
    for (QVEPageElement* e : leaves) {
      if (e->GetKind() != QVE_ELE_TEXT) continue;
      const QV_FLOWPOSITION p = static_cast<QVEPageAtomElement*>(e)->GetPosition();
      if (caption->position < p && p < caption->partner->position) return true;
    }
    return false;
  };
  ASSERT_NE(FirstTable(root), nullptr);
  EXPECT_TRUE(holdsCaption(FirstTable(root)));
  QVEBlockEle second(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  LayOutBody(&second, 600, 120, nullptr, &next);
  ASSERT_NE(FirstTable(second), nullptr);
  EXPECT_FALSE(holdsCaption(FirstTable(second)));
}

TEST_F(TableTest, VerticalAlignInsideTheRow) {
  // A one-line cell next to a five-line one: "bottom" puts its line level
  // with the last line of the tall cell, "middle" half-way there.
  const std::string tall = "x<br/>x<br/>x<br/>x<br/>x";
  double bottomMove = 0;
  const char* aligns[] = {"bottom", "middle", "top"};
  for (const char* align : aligns) {
    Parse("<table><tr><td>" + tall + "</td><td style=\"vertical-align: " + align +
          "\">y</td></tr></table>");
    QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
    LayOutBody(&root);
    QVETableEle* t = FirstTable(root);
    ASSERT_NE(t, nullptr) << align;
    const double move = TextTop(*t, 1) - TextTop(*t, 0);
    if (std::string(align) == "bottom") {
      bottomMove = move;
      // Within the pixel the last line's missing line gap accounts for.
      EXPECT_NEAR(move, LastTextTop(*t, 0) - TextTop(*t, 0), 1.0);
      EXPECT_GT(move, 0);
    } else if (std::string(align) == "middle") {
      EXPECT_NEAR(move, bottomMove / 2, 1e-9);
    } else {
      EXPECT_NEAR(move, 0, 1e-9);
    }
    // Every cell of the row takes the row's height.
    EXPECT_DOUBLE_EQ(CellBox(*t, 1).y1 - CellBox(*t, 1).y0, CellBox(*t, 0).y1 - CellBox(*t, 0).y0);
  }
}

TEST_F(TableTest, RowSpanningCellSettlesWithItsRows) {
  // The spanning cell is far taller than its two rows: the second row's
  // cells grow at the bottom by the difference, "middle" content by half.
  std::string tall;
  for (int i = 0; i < 8; ++i) tall += "x<br/>";
  Parse("<table style=\"border-spacing: 0\"><tr><td rowspan=\"2\">" + tall +
        "</td><td>a</td></tr><tr><td style=\"vertical-align: middle\">b</td></tr>"
        "<tr><td>c</td><td>d</td></tr></table>");
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  LayOutBody(&root);
  QVETableEle* t = FirstTable(root);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->GetCells().size(), 5u);
  const QV_BOX span = CellBox(*t, 0), a = CellBox(*t, 1), b = CellBox(*t, 2), c = CellBox(*t, 3);
  // The cell after the spanning one's column is shifted right past it.
  EXPECT_DOUBLE_EQ(b.x0, a.x0);
  EXPECT_DOUBLE_EQ(b.x0, span.x1);
  // The second row ends where the spanning cell ends; the next row below.
  EXPECT_DOUBLE_EQ(b.y1, span.y1);
  EXPECT_DOUBLE_EQ(c.y0, span.y1);
  const double grown = (b.y1 - b.y0) - (a.y1 - a.y0);
  EXPECT_GT(grown, 0);
  EXPECT_NEAR(TextTop(*t, 2) - b.y0, grown / 2, 1.0);
}

TEST_F(TableTest, DivideCells) {
  const std::string divide =
      "sorvel-divide-type: half; sorvel-divide-line: 1px solid black; "
      "sorvel-divide-ratio: 2; font-size: 16px; padding: 0; border: none";
  const std::string halves =
      "<p class=\"sorvel-subcell-content\">a</p><p class=\"sorvel-subcell-content\">b</p>";
  Parse("<table style=\"border-spacing: 0\"><tr><td class=\"sorvel-divide-cell\" "
        "style=\"width: 200px; sorvel-divide-style: slash; " + divide + "\">" + halves +
        "</td><td class=\"sorvel-divide-cell\" style=\"width: 200px; "
        "sorvel-divide-style: back-slash; " + divide + "\">" + halves +
        "</td><td class=\"sorvel-divide-cell\" style=\"width: 200px; sorvel-divide-type: third; "
        "sorvel-divide-style: slash; sorvel-divide-line: 1px solid black; "
        "sorvel-divide-ratio: 2\">plain</td></tr></table>");
  const QVEHTMLStructureNode* td = Find(*doc, QVE_TAG_TD);
  ASSERT_EQ(td->nodeType, 36);
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  auto l = Over<QVEHTMLTableLayout>(Find(*doc, QVE_TAG_TABLE), 800, 800, &root);
  EXPECT_EQ(l->Layout(), 1);
  auto& cells = l->rowLayouts[0]->cells;
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_TRUE(cells[0]->IsDivideCell());
  EXPECT_TRUE(cells[1]->IsDivideCell());
  EXPECT_FALSE(cells[2]->IsDivideCell());  // "third" is an ordinary cell
  // Measured widths are twice the content's.
  EXPECT_GT(cells[0]->minContentWidth, 0);
  // 200 wide with ratio 2 and a 16-pixel font: max(32, 100).
  EXPECT_DOUBLE_EQ(cells[0]->width, 200);
  EXPECT_DOUBLE_EQ(cells[0]->height, 100);
  QVETableEle* t = FirstTable(root);
  ASSERT_NE(t, nullptr);
  // Slash: "a" in the upper-left half, "b" in the lower-right one; the
  // back-slash cell puts "a" upper-right and "b" lower-left.
  const QV_BOX c0 = CellBox(*t, 0), c1 = CellBox(*t, 1);
  const auto texts = [&](size_t i) {
    std::vector<QVEPageElement*> leaves;
    static_cast<QVEPageXElement*>(t->GetCells()[i])->CollectElements(&leaves);
    std::vector<QV_BOX> out;
    for (QVEPageElement* e : leaves)
      if (e->GetKind() == QVE_ELE_TEXT) out.push_back(static_cast<QVEPageAtomElement*>(e)->GetBox());
    return out;
  };
  const std::vector<QV_BOX> s = texts(0), b = texts(1);
  ASSERT_EQ(s.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  const double mid0 = (c0.y0 + c0.y1) / 2, mid1 = (c1.y0 + c1.y1) / 2;
  // Each half's lines follow the diagonal: the upper-left half starts at
  // the cell's left, the lower-right one at the diagonal, and the other
  // way round for back-slash.
  EXPECT_LT(s[0].y1, mid0 + 1);
  EXPECT_GE(s[1].y0, mid0 - 1);
  EXPECT_NEAR(s[0].x0, c0.x0, 1);
  EXPECT_GT(s[1].x0, s[0].x0 + 50);
  EXPECT_LT(b[0].y1, mid1 + 1);
  EXPECT_GE(b[1].y0, mid1 - 1);
  EXPECT_NEAR(b[1].x0, c1.x0, 1);
  EXPECT_GT(b[0].x0, b[1].x0 + 20);
  // A width of 0 leaves two font heights.
  cells[0]->width = 0;
  cells[0]->MeasureDivideCell();
  EXPECT_DOUBLE_EQ(cells[0]->height, 32);
}

TEST_F(TableTest, EmptyCellsAfterTheEndAreStillBoxed) {
  Parse("<table><tr><td>a</td><td style=\"padding: 3px\"></td><td>b</td></tr></table>");
  const QVEHTMLStructureNode* first = Find(*doc, QVE_TAG_TD);
  for (int pageTop = 0; pageTop < 2; ++pageTop) {
    QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
    auto l = Over<QVEHTMLTableLayout>(Find(*doc, QVE_TAG_TABLE), 600, 800, &root);
    l->endPosition = first->partner->position;  // the range ends after "a"
    l->firstPageTop = l->startsAtPageTop = static_cast<uint8_t>(pageTop);
    EXPECT_EQ(l->Layout(), 1) << pageTop;
    QVETableEle* t = FirstTable(root);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetCells().size(), 2u) << pageTop;  // "a" and the empty cell, not "b"
    const QV_BOX empty = CellBox(*t, 1);
    EXPECT_DOUBLE_EQ(empty.x1 - empty.x0, 6);  // its paddings
    EXPECT_DOUBLE_EQ(empty.y1 - empty.y0, CellBox(*t, 0).y1 - CellBox(*t, 0).y0);
  }
}

// Rows have no element of their own: a cell without a background or a
// border of its own draws its row's; the table draws its own box.
TEST_F(TableTest, TableAndRowDecorations) {
  Parse("<table style=\"border-spacing: 4px; border: 3px solid #000000; "
        "background-color: #ffff00; box-shadow: 2px 2px 1px #808080; "
        "sorvel-border-length-topleft: 10px\">"
        "<tr style=\"background-color: #00ff00; border: 2px dashed #0000ff\">"
        "<td style=\"background-color: #ff0000; border: 1px solid #000000\">own</td>"
        "<td>row</td></tr><tr><td>plain</td><td>plain</td></tr></table>");
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(LayOutBody(&root), 1);
  QVETableEle* t = FirstTable(root);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->GetCells().size(), 4u);
  const auto colorOf = [](const QVEPageXElement& e) {
    EXPECT_EQ(e.GetBackgrounds().size(), 1u);
    QVARGB c{0, 0, 0, 0};
    if (!e.GetBackgrounds().empty())
      c = static_cast<const QVEBGColorEle*>(e.GetBackgrounds()[0])->GetColor();
    return c;
  };
  const auto borderOf = [](const QVEPageXElement& e) -> const QVEBorderEle* {
    EXPECT_EQ(e.GetDecorations().size(), 1u);
    return e.GetDecorations().empty() ? nullptr
                                      : static_cast<const QVEBorderEle*>(e.GetDecorations()[0]);
  };
  // The table: its background and border over its border box, the shadow
  // and the partial border length passed on.
  const QVARGB yellow = colorOf(*t);
  EXPECT_EQ(yellow.red, 255);
  EXPECT_EQ(yellow.green, 255);
  EXPECT_EQ(yellow.blue, 0);
  const QVEBorderEle* tb = borderOf(*t);
  ASSERT_NE(tb, nullptr);
  EXPECT_DOUBLE_EQ(tb->GetSides()[0].width, 3);
  EXPECT_DOUBLE_EQ(tb->GetBorderBox().x0, t->GetBoundary().box.x0);
  EXPECT_DOUBLE_EQ(tb->GetBorderBox().y1, t->GetBoundary().box.y1);
  EXPECT_EQ(t->GetShadowedBorders().size(), 1u);
  EXPECT_FALSE(tb->GetLengthClip().empty());
  struct Case {
    size_t cell;
    int red, green, blue;  // background
    int style;             // border
    double width;
  };
  const Case cases[] = {
      {0, 255, 0, 0, 4, 1},  // its own
      {1, 0, 255, 0, 3, 2},  // the row's
  };
  for (const Case& c : cases) {
    const auto& cell = *static_cast<QVEPageXElement*>(t->GetCells()[c.cell]);
    const QVARGB bg = colorOf(cell);
    EXPECT_EQ(bg.red, c.red) << c.cell;
    EXPECT_EQ(bg.green, c.green) << c.cell;
    EXPECT_EQ(bg.blue, c.blue) << c.cell;
    const QVEBorderEle* b = borderOf(cell);
    ASSERT_NE(b, nullptr);
    for (int side = 0; side < 4; ++side) {
      EXPECT_EQ(b->GetSides()[side].style, c.style) << c.cell;
      EXPECT_DOUBLE_EQ(b->GetSides()[side].width, c.width) << c.cell;
    }
    EXPECT_DOUBLE_EQ(b->GetBorderBox().x0, cell.GetBoundary().box.x0);
    EXPECT_TRUE(cell.GetShadowedBorders().empty());
  }
  // The second row sets nothing: its cells draw no box.
  for (size_t i = 2; i < 4; ++i) {
    const auto& cell = *static_cast<QVEPageXElement*>(t->GetCells()[i]);
    EXPECT_TRUE(cell.GetBackgrounds().empty()) << i;
    EXPECT_TRUE(cell.GetDecorations().empty()) << i;
  }
}

// Passes every call to a real processor and counts the pieces its measures
// read.
class PieceCounter : public IHTMLBlockProcessor {
 public:
  explicit PieceCounter(IHTMLBlockProcessor* inner) : inner_(inner) {}
  long measured = 0;
  void SetBoundaryRect(const LG_BOX& b) override { inner_->SetBoundaryRect(b); }
  IHTMLBlockLayoutEnumerator* GetEnumerator() override { return inner_->GetEnumerator(); }
  void SetHyphenationMode(int32_t v) override { inner_->SetHyphenationMode(v); }
  void SetPunctuationStyle(int32_t v) override { inner_->SetPunctuationStyle(v); }
  void SetWritingMode(int32_t v) override { inner_->SetWritingMode(v); }
  void SetTypesetFlags(int32_t v) override { inner_->SetTypesetFlags(v); }
  void SetCompressionRatio(double v) override { inner_->SetCompressionRatio(v); }
  void SetJustificationLimit(double v) override { inner_->SetJustificationLimit(v); }
  void SetBoundary(const ILayoutBoundary* b) override { inner_->SetBoundary(b); }
  int32_t LayoutBlockDefault() override { return inner_->LayoutBlockDefault(); }
  int32_t LayoutBlock(const uint8_t* o, uint8_t p) override { return inner_->LayoutBlock(o, p); }
  int32_t MeasureBlock(const uint8_t* o, uint8_t p, double* w, double* e) override {
    measuring_ = true;
    const int32_t r = inner_->MeasureBlock(o, p, w, e);
    measuring_ = false;
    return r;
  }
  void SetContentProvider(void* context, LG_ContentReadFunc read) override {
    context_ = context;
    read_ = read;
    inner_->SetContentProvider(this, &PieceCounter::Read);
  }
  double GetUsedHeight() const override { return inner_->GetUsedHeight(); }
  double GetLastFontSize() const override { return inner_->GetLastFontSize(); }
  double GetLastLineHeightRatio() const override { return inner_->GetLastLineHeightRatio(); }
  void SetForceFirstItem(uint8_t v) override { inner_->SetForceFirstItem(v); }
  void SetBottomTolerance(double v) override { inner_->SetBottomTolerance(v); }
  void SetFirstLineOfBlock(uint8_t v) override { inner_->SetFirstLineOfBlock(v); }
  int32_t FitInitialLetterSize(const LG_FONTLIST& b, int32_t n, const LG_FONTLIST& l,
                               const wchar_t* t, double* s, double r) override {
    return inner_->FitInitialLetterSize(b, n, l, t, s, r);
  }
  int32_t LayoutRepeated(const LG_BOX& b, const LG_CONTENTPIECE& p, double* base, int32_t* n,
                         LG_HTMLITEM** items) override {
    return inner_->LayoutRepeated(b, p, base, n, items);
  }

 private:
  static bool Read(void* self, LG_CONTENTPIECE& piece) {
    auto* c = static_cast<PieceCounter*>(self);
    if (!c->read_ || !c->read_(c->context_, piece)) return false;
    if (c->measuring_) ++c->measured;
    return true;
  }
  IHTMLBlockProcessor* inner_;
  void* context_ = nullptr;
  LG_ContentReadFunc read_ = nullptr;
  bool measuring_ = false;
};

// Every cell's box and every text's box, tables within cells included.
void CollectBoxes(QVEPageElement* e, std::vector<QV_BOX>* out) {
  if (e->GetKind() == QVE_ELE_TABLE) {
    for (QVEPageElement* c : static_cast<QVETableEle*>(e)->GetCells()) {
      out->push_back(static_cast<QVEPageXElement*>(c)->GetBoundary().box);
      CollectBoxes(c, out);
    }
  } else if (e->GetKind() == QVE_ELE_BLOCK) {
    for (QVEPageElement* c : static_cast<QVEBlockEle*>(e)->GetOrderedChildren())
      CollectBoxes(c, out);
  } else if (e->GetKind() == QVE_ELE_TEXT) {
    out->push_back(static_cast<QVEPageAtomElement*>(e)->GetBox());
  }
}

// Each table measures its cells before it lays them out, and a cell holds
// the next table: a run deep inside was measured again for every table
// around it, so the work grew with the square of the depth. With the page's
// run cache each run is measured once, and the page is the same.
TEST_F(TableTest, NestedTablesMeasureEachRunOnceAndLayOutAsWithoutTheCache) {
  const auto layOut = [&](int depth, bool cached, std::vector<QV_BOX>* boxes) {
    std::string body;
    for (int i = 0; i < depth; ++i)
      body += i % 3 == 0 ? "<table><tr><td style=\"padding:2%\">x" : "<table><tr><td>x";
    body += "y";
    for (int i = 0; i < depth; ++i) body += "</td></tr></table>";
    Parse(body, "td { border: 1px solid black }");
    PieceCounter counter(proc.get());
    QVERunMeasureCache cache;
    options.runMeasureCache = cached ? &cache : nullptr;
    QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
    auto s = Over<QVEHTMLSectionLayout>(doc->GetFirstNode(), 600, 20000, &root);
    s->blockProcessor = &counter;
    s->Layout();
    options.runMeasureCache = nullptr;
    if (boxes) CollectBoxes(&root, boxes);
    return counter.measured;
  };
  std::vector<QV_BOX> plain, cached;
  const long plain40 = layOut(40, false, &plain);
  const long cached40 = layOut(40, true, &cached);
  ASSERT_GT(plain.size(), 40u);
  ASSERT_EQ(plain.size(), cached.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(plain[i].x0, cached[i].x0) << i;
    EXPECT_EQ(plain[i].y0, cached[i].y0) << i;
    EXPECT_EQ(plain[i].x1, cached[i].x1) << i;
    EXPECT_EQ(plain[i].y1, cached[i].y1) << i;
  }
  EXPECT_LT(cached40, plain40 / 4);
  // Twice the depth, about twice the pieces measured.
  const long cached80 = layOut(80, true, nullptr);
  EXPECT_LT(cached80, 5 * cached40 / 2);
}

}  // namespace
