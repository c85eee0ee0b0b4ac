// The table element: cells as blocks under the table, drawn after the
// table's own decorations, moved whole, and handed to the page as leaves
// or as one unit by table type.
#include "Engine/Epub/PageElements/Header/QVETableEle.h"

#include <gtest/gtest.h>

#include <memory>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/HTMLPieceStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"
#include "Engine/Epub/PageElements/PageElementsTestUtil.h"

using pagetest::BoxFontEngine;
using pagetest::GlyphItem;
using pagetest::Page;

namespace {

QV_FLOWPOSITION Pos(int32_t p, int32_t a) { return {0, p, a}; }

class TableEleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    style_.fontSize = 20;
    style_.color = {255, 0, 0, 0};
    piece_.kind = 0;
    piece_.text = L"A";
    piece_.style = &style_;
    root_ = std::make_unique<QVEBlockEle>(QVE_ELE_BLOCK, &doc_, nullptr, nullptr, &engine_, 0);
    QVEBoundary b;
    b.box = QV_BOX(0, 0, 200, 100);
    root_->SetBoundary(b);
  }
  // A table at (x0, y0, x1, y1) with one cell holding one glyph at (gx, 40).
  QVETableEle* Table(const QV_BOX& box, double gx, const QV_BOX* cellBox = nullptr) {
    auto* t = static_cast<QVETableEle*>(root_->AddTable(Pos(0, 0)));
    QVEBoundary b;
    b.box = box;
    t->SetBoundary(b);
    QVEBlockEle* cell = t->AddCell();
    if (cellBox) b.box = *cellBox;
    cell->SetBoundary(b);
    text_ = cell->AddText(GlyphItem('A', gx, 40, 20), &piece_, Pos(0, 1), {0, 0}, 1.0);
    return t;
  }
  int Draw(bool inRect = false, QV_BOX rect = QV_BOX(0, 0, 0, 0)) {
    Page page(200, 100);
    std::unique_ptr<IQVOutputSystem> out(CreateOutputSystem(0));
    double dx = 0, dy = 0;
    QvPaintContext ctx = out->BeginPaint(1, &page.bitmap, &dx, &dy);
    EXPECT_NE(ctx, nullptr);
    if (!ctx) return -1;
    for (int pass = 1; pass <= QVE_GetRenderPassCount(); ++pass) {
      if (inRect) root_->RenderInRect(out.get(), ctx, &page.option, pass, rect);
      else root_->Render(out.get(), ctx, &page.option, pass);
    }
    out->EndPaint(ctx);
    int n = 0;
    for (uint32_t p : page.pixels) n += p != 0xFFFFFFFFu;
    return n;
  }

  HTMLPieceStyle style_;
  HTMLContentPiece piece_;
  QVEHTMLStructureDoc doc_{0};
  BoxFontEngine engine_;
  std::unique_ptr<QVEBlockEle> root_;
  QVETextEle* text_ = nullptr;
};

TEST_F(TableEleTest, CellsAndEmptiness) {
  auto* t = static_cast<QVETableEle*>(root_->AddTable(Pos(0, 0)));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetKind(), QVE_ELE_TABLE);
  EXPECT_EQ(t->GetParent(), root_.get());
  EXPECT_TRUE(t->IsEmpty());
  QVEBlockEle* cell = t->AddCell();
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->GetKind(), QVE_ELE_BLOCK);
  EXPECT_EQ(cell->GetParent(), t);
  EXPECT_FALSE(t->IsEmpty());
  // Only its own cells are removed.
  QVEBlockEle stranger(QVE_ELE_BLOCK, &doc_, nullptr, nullptr, &engine_, 0);
  EXPECT_FALSE(t->RemoveCell(&stranger));
  EXPECT_TRUE(t->RemoveCell(cell));
  EXPECT_TRUE(t->IsEmpty());
  t->AddCell();
  t->ClearLayout();
  EXPECT_TRUE(t->GetCells().empty());
  EXPECT_TRUE(root_->RemoveChild(t));
}

TEST_F(TableEleTest, LeavesByTableType) {
  QVETableEle* t = Table(QV_BOX(0, 0, 100, 50), 10);
  struct Case {
    int32_t type;
    bool itself;
  };
  const Case cases[] = {{0, false}, {1, false}, {2, true}};
  for (const Case& c : cases) {
    t->SetTableType(c.type);
    std::vector<QVEPageElement*> leaves;
    root_->CollectElements(&leaves);
    ASSERT_EQ(leaves.size(), 1u) << c.type;
    EXPECT_EQ(leaves[0], c.itself ? static_cast<QVEPageElement*>(t) : text_) << c.type;
  }
  // The content accessor sees the cells.
  EXPECT_TRUE(t->GetContent()->HasElements());
}

TEST_F(TableEleTest, DrawsCellsAndMovesThemWhole) {
  // The table's own box ends at 50; its cell and glyph lie further right,
  // so only the table's test decides what a rectangle beyond 50 draws.
  const QV_BOX cellBox(0, 0, 100, 50);
  QVETableEle* t = Table(QV_BOX(0, 0, 50, 50), 90, &cellBox);
  const int whole = Draw();
  EXPECT_GT(whole, 0);
  EXPECT_EQ(Draw(true, QV_BOX(50, 0, 150, 50)), whole);  // touching the edge
  EXPECT_EQ(Draw(true, QV_BOX(51, 0, 150, 50)), 0);
  // OffsetContent moves the cells whole: box and text alike.
  auto* cell = static_cast<QVEBlockEle*>(t->GetCells()[0]);
  t->OffsetContent(30, 5);
  EXPECT_DOUBLE_EQ(cell->GetBoundary().box.x0, 30);
  EXPECT_DOUBLE_EQ(cell->GetBoundary().box.x1, 130);
  EXPECT_DOUBLE_EQ(text_->GetBox().x0, 120);
  EXPECT_DOUBLE_EQ(t->GetBoundary().box.x0, 0);  // the table's own box stays
  t->Offset(-30, -5);
  EXPECT_DOUBLE_EQ(cell->GetBoundary().box.x0, 0);
  EXPECT_DOUBLE_EQ(text_->GetBox().x0, 90);
  t->SetVisible(0);
  EXPECT_EQ(Draw(), 0);
}

TEST_F(TableEleTest, CellsAreDrawnWhateverTheMaskHidesOfBlocks) {
  root_->SetInvisibleMask(1u << (QVE_ELE_BLOCK - 1));
  Table(QV_BOX(0, 0, 100, 50), 10);
  EXPECT_GT(Draw(), 0);
}

}  // namespace
