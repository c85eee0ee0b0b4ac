// The element tree built by hand from laid-out items: drawing through a root
// block in four passes, the text element's colours, glyph calls and marks,
// child order, line records, boundaries and ownership.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <tuple>

#include "Engine/Epub/Base/Header/QVEFontEngine.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Html/Header/HTMLPieceStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEPageEleFactory.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"
#include "Engine/Epub/PageElements/PageElementsTestUtil.h"
#include "Engine/Kernel/Lang/Header/CharClass.h"

using pagetest::BoxFontEngine;
using pagetest::GlyphItem;
using pagetest::Page;

namespace {

QV_FLOWPOSITION Pos(int32_t p, int32_t a) { return {0, p, a}; }

// A text piece of the test's style over an empty chapter structure.
class PageElementsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    style_.fontSize = 20;
    style_.color = {255, 0, 0, 0};
    piece_.kind = 0;
    piece_.text = L"Ab";
    piece_.style = &style_;
  }
  const HTMLContentPiece* Piece() const { return &piece_; }

  std::unique_ptr<QVEBlockEle> Root(uint64_t writingMode = 0, int w = 200, int h = 100) {
    auto root = std::make_unique<QVEBlockEle>(QVE_ELE_BLOCK, &doc_, nullptr, nullptr, &engine_,
                                              writingMode);
    root->SetNodeCode(38);
    QVEBoundary b;
    b.box = QV_BOX(0, 0, w, h);
    root->SetBoundary(b);
    return root;
  }
  static void Draw(QVEBlockEle* root, Page* page, bool inRect = false,
                   QV_BOX rect = QV_BOX(0, 0, 0, 0)) {
    std::unique_ptr<IQVOutputSystem> out(CreateOutputSystem(0));
    double dx = 0, dy = 0;
    QvPaintContext ctx = out->BeginPaint(1, &page->bitmap, &dx, &dy);
    ASSERT_NE(ctx, nullptr);
    for (int pass = 1; pass <= QVE_GetRenderPassCount(); ++pass) {
      if (inRect) {
        root->RenderInRect(out.get(), ctx, &page->option, pass, rect);
      } else {
        root->Render(out.get(), ctx, &page->option, pass);
      }
    }
    out->EndPaint(ctx);
  }
  static int Inked(const Page& page) {
    int n = 0;
    for (uint32_t p : page.pixels) n += p != 0xFFFFFFFFu;
    return n;
  }

  HTMLPieceStyle style_;
  HTMLContentPiece piece_;
  QVEHTMLStructureDoc doc_{0};
  BoxFontEngine engine_;
};

TEST_F(PageElementsTest, GlyphCoverageStaysInsideEachBox) {
  auto root = Root();
  const int32_t text[] = {'A', 'b', 0x4E2D, 'x'};
  std::vector<QV_BOX> boxes;
  for (int i = 0; i < 4; ++i) {
    QVETextEle* t = root->AddText(GlyphItem(text[i], 10 + 12 * i, 40, 20), Piece(), Pos(0, i),
                                  {5, 7}, 1.0);
    ASSERT_NE(t, nullptr);
    boxes.push_back(t->GetBox());
  }
  Page page(200, 100);
  Draw(root.get(), &page);
  int inked = 0;
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      if (page.At(x, y) == 0xFFFFFFFFu) continue;
      ++inked;
      bool inside = false;
      for (const QV_BOX& b : boxes) {
        inside |= x >= b.x0 - 0.5 && x < b.x1 + 0.5 && y >= b.y0 - 0.5 && y < b.y1 + 0.5;
      }
      EXPECT_TRUE(inside) << x << "," << y;
    }
  }
  EXPECT_EQ(inked, 4 * 10 * 15);
  EXPECT_EQ(root->GetRenderResult(), 0u);
}

// Mode, text colour, expected pixel (premultiplied over white is the colour
// itself for opaque ink).
TEST_F(PageElementsTest, ColourModesChooseTheTextColour) {
  struct Case {
    int32_t mode;
    QVARGB text;
    uint32_t pixel;
  } cases[] = {
      {0, {255, 200, 10, 20}, 0xFFC80A14u},   // normal: the text colour
      {1, {255, 0, 0, 0}, 0xFF6464C8u},       // night: inverted, modulated
      {2, {255, 9, 9, 9}, 0xFF0000FFu},       // fixed colour, text ignored
      {3, {255, 0, 0, 255}, 0xFFFFFF00u},     // deep theme: inverted
  };
  for (const Case& c : cases) {
    style_.color = c.text;
    auto root = Root();
    ASSERT_NE(root->AddText(GlyphItem('A', 10, 40, 20), Piece(), Pos(0, 0), {0, 0}, 1.0), nullptr);
    Page page(100, 60);
    page.option.colorMode = c.mode;
    page.option.nightColor = {255, 100, 100, 200};
    page.option.fixedColor = {255, 0, 0, 255};
    Draw(root.get(), &page);
    EXPECT_EQ(page.At(14, 35), c.pixel) << "mode " << c.mode;
  }
}

TEST_F(PageElementsTest, MissingIdeographSetsTheRenderResult) {
  engine_.missing = {0x4E00, 'A'};
  struct Case {
    int32_t code;
    uint64_t result;
  } cases[] = {{0x4E00, 1}, {'A', 0}, {0x9FBC, 0}, {0x20000, 0}};
  engine_.missing.insert(0x9FBC);
  for (const Case& c : cases) {
    auto root = Root();
    QVETextEle* t = root->AddText(GlyphItem(c.code, 10, 40, 20), Piece(), Pos(0, 0), {0, 0}, 1.0);
    ASSERT_NE(t, nullptr);
    Page page(100, 60);
    Draw(root.get(), &page);
    EXPECT_EQ(t->GetRenderResult(), c.result) << std::hex << c.code;
    EXPECT_EQ(root->GetRenderResult(), c.result) << std::hex << c.code;
    EXPECT_EQ(t->GetLastGlyphResult(), c.code == 0x20000 ? 1 : 0);
  }
}

TEST_F(PageElementsTest, GbToBig5DrawsTraditionalAndRetriesOnce) {
  ASSERT_TRUE(QVEFontEngine::Create());
  wchar_t traditional = 0;
  ASSERT_TRUE(SimplifiedToTraditional(0x4E2A, &traditional));
  ASSERT_NE(traditional, 0x4E2A);
  QVE_SetGBToBig5(true);
  {
    auto root = Root();
    QVETextEle* t = root->AddText(GlyphItem(0x4E2A, 10, 40, 20), Piece(), Pos(0, 0), {0, 0}, 1.0);
    Page page(100, 60);
    Draw(root.get(), &page);
    ASSERT_EQ(engine_.calls.size(), 1u);
    EXPECT_EQ(engine_.calls[0].code, static_cast<uint32_t>(traditional));
    EXPECT_EQ(t->GetValue(), 0x4E2A);  // the element keeps its code

    engine_.calls.clear();
    engine_.failingFamily = L"Body";
    Draw(root.get(), &page);
    ASSERT_EQ(engine_.calls.size(), 2u);
    EXPECT_EQ(engine_.calls[0].family, L"Body");
    const wchar_t* backup = QVEFontEngine::GetBackupFontName();
    EXPECT_EQ(engine_.calls[1].family, backup ? backup : L"");
    EXPECT_EQ(t->GetRenderResult(), 0u);  // the retry rendered it
  }
  QVE_SetGBToBig5(false);
  engine_.calls.clear();
  {
    auto root = Root();
    root->AddText(GlyphItem(0x4E2A, 10, 40, 20), Piece(), Pos(0, 0), {0, 0}, 1.0);
    Page page(100, 60);
    Draw(root.get(), &page);
    ASSERT_EQ(engine_.calls.size(), 1u);  // no retry without the switch
    EXPECT_EQ(engine_.calls[0].code, 0x4E2Au);
  }
  QVEFontEngine::Destroy();
}

TEST_F(PageElementsTest, EmphasisMarkFollowsWritingMode) {
  ASSERT_TRUE(QVEFontEngine::Create());
  const std::wstring font =
      std::filesystem::path(std::string(SORVEL_TESTDATA) + "/ligare/lg_metrics.ttf").wstring();
  style_.emphasisStyle = {1, 1, -1, 0};  // open, shape unset
  for (const auto& [mode, mark] : {std::pair<uint64_t, uint32_t>{0, 0x25CB}, {1, 0x25E6}}) {
    auto root = Root(mode);
    QVETextEle* t = root->AddText(GlyphItem(0x4E2D, 10, 40, 20), Piece(), Pos(0, 0), {0, 0}, 1.0);
    Page page(100, 60);
    engine_.calls.clear();
    Draw(root.get(), &page);
    EXPECT_EQ(engine_.calls.size(), 1u) << "no symbol font, no mark";
    ASSERT_TRUE(QVEFontEngine::Get()->RegisterFontFile(L"QV-SYMBOL", font.c_str()));
    engine_.calls.clear();
    Page marked(100, 60);
    Draw(root.get(), &marked);
    ASSERT_EQ(engine_.calls.size(), 2u);
    EXPECT_EQ(engine_.calls[1].code, mark);
    EXPECT_EQ(engine_.calls[1].family, L"QV-SYMBOL");
    EXPECT_EQ(engine_.calls[1].size, 12);
    EXPECT_EQ(t->GetEmphasis().shape, mode == 1 ? 0 : 1);  // completed by the drawing
    // The 6x9 mark lies over the character (its box's top is 25), or left
    // of it in vertical text.
    if (mode == 0) {
      EXPECT_NE(marked.At(15, 20), 0xFFFFFFFFu);
      EXPECT_EQ(page.At(15, 20), 0xFFFFFFFFu);
      EXPECT_EQ(marked.At(15, 42), 0xFFFFFFFFu);
    } else {
      EXPECT_NE(marked.At(6, 30), 0xFFFFFFFFu);
      EXPECT_EQ(page.At(6, 30), 0xFFFFFFFFu);
    }
    QVEFontEngine::Get()->UnregisterFont(L"QV-SYMBOL");
  }
  QVEFontEngine::Destroy();
}

TEST_F(PageElementsTest, ShadowOnlyBeyondTheTolerance) {
  struct Case {
    double x, y, blur;
    bool shadow;
  } cases[] = {{0.00005, 0, 0, false}, {0.0002, 0, 0, true}, {0, 0, 0, false}, {0, 0, 2, true},
               {0, -3, 0, true}};
  for (const Case& c : cases) {
    style_.shadowOffsetX = c.x;
    style_.shadowOffsetY = c.y;
    style_.shadowBlur = c.blur;
    auto root = Root();
    QVETextEle* t = root->AddText(GlyphItem('A', 10, 40, 20), Piece(), Pos(0, 0), {0, 0}, 1.0);
    EXPECT_EQ(t->GetShadow() != nullptr, c.shadow) << c.x << " " << c.blur;
    EXPECT_EQ(root->GetShadowedText().size(), c.shadow ? 1u : 0u);
    if (!c.shadow) {
      Page page(10, 10);
      EXPECT_EQ(t->RenderShadow(nullptr, nullptr, &page.option), 1);
    }
  }
}

TEST_F(PageElementsTest, ShadowDrawsInTheBorderPassOffset) {
  style_.shadowOffsetX = 30;
  style_.shadowOffsetY = 0;
  style_.shadowColor = {255, 0, 0, 255};
  auto root = Root();
  root->AddText(GlyphItem('A', 10, 40, 20), Piece(), Pos(0, 0), {0, 0}, 1.0);
  Page page(100, 60);
  Draw(root.get(), &page);
  EXPECT_EQ(page.At(14, 35), 0xFF000000u);
  EXPECT_EQ(page.At(44, 35) & 0xFF, 0xFFu);  // blue shadow
}

TEST_F(PageElementsTest, LineFeedLeavesAPlaceholderInsideThePreviousGlyph) {
  for (uint64_t mode : {0ull, 1ull}) {
    auto root = Root(mode);
    QVETextEle* t = root->AddText(GlyphItem('A', 10, 40, 20), Piece(), Pos(0, 0), {0, 0}, 1.0);
    EXPECT_EQ(root->AddText(GlyphItem(10, 20, 40, 20), Piece(), Pos(0, 1), {0, 0}, 1.0), nullptr);
    ASSERT_EQ(root->GetOrderedChildren().size(), 2u);
    const auto* p = static_cast<QVEPageAtomElement*>(root->GetOrderedChildren()[1]);
    EXPECT_EQ(p->GetKind(), QVE_ELE_INVISIBLE);
    EXPECT_EQ(p->GetValue(), 10);
    EXPECT_EQ(p->GetPosition(), t->GetPosition());
    EXPECT_FALSE(p->IsVisible());
    const QV_BOX& b = t->GetBox();
    if (mode == 0) {
      EXPECT_DOUBLE_EQ(p->GetBox().x0, b.x1 - 0.001);
      EXPECT_DOUBLE_EQ(p->GetBox().x1, b.x1 - 0.001);
      EXPECT_DOUBLE_EQ(p->GetBox().y1, b.y1);
    } else {
      EXPECT_DOUBLE_EQ(p->GetBox().y0, b.y1 - 0.001);
      EXPECT_DOUBLE_EQ(p->GetBox().y1, b.y1 - 0.001);
      EXPECT_DOUBLE_EQ(p->GetBox().x1, b.x1);
    }
    const_cast<QVEPageAtomElement*>(p)->SetVisible(1);
    EXPECT_FALSE(p->IsVisible());
  }
  // Without a text element before it nothing stands in.
  auto empty = Root();
  EXPECT_EQ(empty->AddPlaceholder(10, QV_BOX()), nullptr);
  EXPECT_TRUE(empty->GetOrderedChildren().empty());
}

TEST_F(PageElementsTest, FactoryPlacementFamiliesAndSizes) {
  LG_LAYOUTITEM item = GlyphItem('A', 10, 40, 20);
  item.rotated[0] = 1;
  std::unique_ptr<QVETextEle> t(
      QVEPageEleFactory::CreateText(item, Piece(), Pos(0, 0), 3, 4, &engine_, 2.0));
  ASSERT_NE(t, nullptr);
  EXPECT_FLOAT_EQ(t->GetPlacement().b, 1.5707964f);
  EXPECT_FLOAT_EQ(t->GetPlacement().x, 13);
  EXPECT_FLOAT_EQ(t->GetPlacement().y, 44);
  EXPECT_DOUBLE_EQ(t->GetBox().x0, 13);
  EXPECT_DOUBLE_EQ(t->GetFontSize(), 40);  // the style size times the scale
  EXPECT_EQ(t->GetFontFamily(), L"Body");

  item.rotated[0] = 0;
  item.fontKind = LG_FONTREF_PATH;
  t.reset(QVEPageEleFactory::CreateText(item, Piece(), Pos(0, 0), 0, 0, &engine_, 1.0));
  EXPECT_EQ(t->GetFontFamily(), L"Alias");

  // Script pieces take the second size; formula glyphs their own style bytes.
  style_.scriptFontSize = 9;
  style_.fontWeight = 700;
  HTMLContentPiece script = *Piece();
  script.subKind = 8;
  t.reset(QVEPageEleFactory::CreateText(item, &script, Pos(0, 0), 0, 0, &engine_, 1.0));
  EXPECT_DOUBLE_EQ(t->GetFontSize(), 9);
  EXPECT_EQ(t->GetStyleFlags(), 1);
  script.subKind = 11;
  item.italic = 1;
  t.reset(QVEPageEleFactory::CreateText(item, &script, Pos(0, 0), 0, 0, &engine_, 1.0));
  EXPECT_EQ(t->GetStyleFlags(), 2);

  LG_LAYOUTITEM flat = GlyphItem('A', 10, 40, 20);
  flat.box[3] = flat.box[1];
  EXPECT_EQ(QVEPageEleFactory::CreateText(flat, Piece(), Pos(0, 0), 0, 0, &engine_, 1.0), nullptr);
  // No width: a blank or a joiner is nothing to draw; a lone combining mark
  // or a tie the font gives no width is still text.
  for (const auto& [c, kept] : {std::pair<int32_t, bool>{' ', false},
                                {0x200D, false},
                                {0x0300, true},
                                {0x203F, true}}) {
    LG_LAYOUTITEM narrow = GlyphItem(c, 10, 40, 20);
    narrow.box[2] = narrow.box[0];
    std::unique_ptr<QVETextEle> e(
        QVEPageEleFactory::CreateText(narrow, Piece(), Pos(0, 0), 0, 0, &engine_, 1.0));
    EXPECT_EQ(e != nullptr, kept) << c;
  }
  LG_LAYOUTITEM object = GlyphItem('A', 10, 40, 20);
  object.kind = LG_PIECE_OBJECT;
  EXPECT_EQ(QVEPageEleFactory::CreateText(object, Piece(), Pos(0, 0), 0, 0, &engine_, 1.0),
            nullptr);
  EXPECT_FLOAT_EQ(QVEPageEleFactory::PlacementScale(50, 0), 1.0f);
  EXPECT_FLOAT_EQ(QVEPageEleFactory::PlacementScale(-50, 100), 0.5f);
}

TEST_F(PageElementsTest, GlyphIndexAndTurnReachTheEngine) {
  auto root = Root();
  LG_LAYOUTITEM item = GlyphItem(0x300C, 10, 40, 20);
  item.verticalForm = 77;
  item.rotated[0] = 1;
  root->AddText(item, Piece(), Pos(0, 0), {0, 0}, 1.0);
  Page page(100, 60);
  engine_.missing = {77};
  Draw(root.get(), &page);
  ASSERT_EQ(engine_.calls.size(), 1u);  // a failing index call is not retried
  EXPECT_TRUE(engine_.calls[0].byIndex);
  EXPECT_TRUE(engine_.calls[0].turned);
  EXPECT_EQ(engine_.calls[0].code, 77u);
}

TEST_F(PageElementsTest, HugeGlyphsAreNotRendered) {
  auto root = Root();
  QVETextEle* t = root->AddText(GlyphItem('A', 10, 40, 20), Piece(), Pos(0, 0), {0, 0}, 300.0);
  ASSERT_NE(t, nullptr);
  EXPECT_GT(t->GetFontSize(), 4096);
  Page page(100, 60);
  Draw(root.get(), &page);
  EXPECT_TRUE(engine_.calls.empty());
  EXPECT_EQ(Inked(page), 0);
}

TEST_F(PageElementsTest, RenderInRectMovesTheCornerAndCountsTouchingEdges) {
  auto root = Root();
  QVETextEle* t = root->AddText(GlyphItem('A', 10, 40, 20), Piece(), Pos(0, 0), {0, 0}, 1.0);
  Page page(100, 60);
  // The rectangle's left edge touches the box's right edge (x1 = 20).
  std::unique_ptr<IQVOutputSystem> out(CreateOutputSystem(0));
  double dx, dy;
  QvPaintContext ctx = out->BeginPaint(1, &page.bitmap, &dx, &dy);
  t->RenderInRect(out.get(), ctx, &page.option, 4, QV_BOX(20, 0, 60, 60));
  EXPECT_EQ(engine_.calls.size(), 1u);
  t->RenderInRect(out.get(), ctx, &page.option, 4, QV_BOX(20.5, 0, 60, 60));
  EXPECT_EQ(engine_.calls.size(), 1u);
  t->RenderInRect(out.get(), ctx, &page.option, 3, QV_BOX(0, 0, 60, 60));
  EXPECT_EQ(engine_.calls.size(), 1u);  // not its pass
  out->EndPaint(ctx);
  Page moved(100, 60);
  Draw(root.get(), &moved, true, QV_BOX(5, 10, 100, 60));
  EXPECT_NE(moved.At(9, 25), 0xFFFFFFFFu);  // (14, 35) on the page
  EXPECT_EQ(moved.At(14, 35), 0xFFFFFFFFu);
}

TEST_F(PageElementsTest, ZeroWidthBoxTakesTheGlyphWidth) {
  std::unique_ptr<QVETextEle> t(new QVETextEle(QV_BOX(10, 20, 10, 40), {1, 0, 0, 1, 10, 40},
                                               Pos(0, 0), 'A', 0, L"Body", 0, 20,
                                               {255, 0, 0, 0}, 0));
  t->SetFontEngine(&engine_);
  t->SetRenderPass(4);
  Page page(60, 60);
  EXPECT_EQ(t->Render(nullptr, nullptr, &page.option, 4), 0);  // paints on its own
  EXPECT_DOUBLE_EQ(t->GetBox().x1, 20);
  EXPECT_NE(page.At(12, 35), 0xFFFFFFFFu);
  QVE_TEXT_INFO info;
  t->GetTextInfo(&info);
  EXPECT_STREQ(info.fontFamily, L"Body");
  EXPECT_FLOAT_EQ(info.fontSize, 20);
  EXPECT_EQ(info.character, 'A');
  QVETextEle::FreeTextInfo(&info);
  EXPECT_EQ(info.fontFamily, nullptr);
  t->SetFontEngine(nullptr);
  ASSERT_EQ(QVEFontEngine::Get(), nullptr);
  EXPECT_EQ(t->Render(nullptr, nullptr, &page.option, 4), 2408);
  page.option.bitmap = nullptr;
  EXPECT_EQ(t->Render(nullptr, nullptr, &page.option, 4), 2407);
}

TEST_F(PageElementsTest, InvisibleKindsHideButStillIterate) {
  auto root = Root();
  root->SetInvisibleMask(1u << (QVE_ELE_TEXT - 1));
  QVETextEle* t = root->AddText(GlyphItem('A', 10, 40, 20), Piece(), Pos(0, 0), {0, 0}, 1.0);
  EXPECT_FALSE(t->IsVisible());
  root->SetInvisibleMask(0);  // later changes wait for a rebuild
  EXPECT_FALSE(t->IsVisible());
  QVETextEle* later = root->AddText(GlyphItem('b', 30, 40, 20), Piece(), Pos(0, 1), {0, 0}, 1.0);
  EXPECT_TRUE(later->IsVisible());

  root->SetInvisibleMask(1u << (QVE_ELE_BLOCK - 1));
  QVEBlockEle* hidden = root->AddChildBlock(QVE_ELE_BLOCK, Pos(1, 0));
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(hidden->IsVisible());
  EXPECT_EQ(hidden->GetInvisibleMask(), root->GetInvisibleMask());
  hidden->SetInvisibleMask(0);
  QVETextEle* inner = hidden->AddText(GlyphItem('C', 60, 40, 20), Piece(), Pos(1, 0), {0, 0}, 1.0);
  EXPECT_TRUE(inner->IsVisible());

  Page page(200, 100);
  Draw(root.get(), &page);
  int inked = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) {
      if (page.At(x, y) == 0xFFFFFFFFu) continue;
      ++inked;
      EXPECT_TRUE(x >= 30 && x < 40) << x;  // only the later text draws
    }
  }
  EXPECT_EQ(inked, 150);
  const auto& leaves = root->GetElements();
  ASSERT_EQ(leaves.size(), 3u);
  EXPECT_EQ(leaves[0], t);
  EXPECT_EQ(leaves[2], inner);
}

TEST_F(PageElementsTest, TransformToleranceAndCentre) {
  auto root = Root();
  QVEBoundary b;
  b.box = QV_BOX(20, 10, 60, 50);
  QVEBlockEle* child = root->AddChildBlock(QVE_ELE_BLOCK, Pos(0, 0));
  child->SetBoundary(b);
  child->SetTransform({1.00005f, 0, 0, 1, 0, 0});
  EXPECT_TRUE(QVEIsIdentityTransform(child->GetEffectiveTransform(0, 0)));
  child->SetTransform({1.0002f, 0, 0, 1, 0, 0});
  const QV_MATRIX m = child->GetEffectiveTransform(0, 0);
  EXPECT_FALSE(QVEIsIdentityTransform(m));
  EXPECT_NEAR(m.a * 40 + m.e, 40, 1e-4);  // the centre stays put
  const QV_MATRIX r = child->GetEffectiveTransform(5, 10);
  EXPECT_NEAR(r.a * 35 + r.e, 35, 1e-4);

  // A doubled block draws the same page pixels through Render and RenderInRect.
  child->SetTransform({2, 0, 0, 2, 0, 0});
  child->AddText(GlyphItem('A', 36, 34, 8), Piece(), Pos(0, 1), {0, 0}, 1.0);
  Page whole(200, 100), part(200, 100);
  Draw(root.get(), &whole);
  Draw(root.get(), &part, true, QV_BOX(5, 10, 200, 100));
  int inked = 0;
  for (int y = 0; y < 90; ++y) {
    for (int x = 0; x < 195; ++x) {
      EXPECT_EQ(part.At(x, y), whole.At(x + 5, y + 10)) << x << "," << y;
      inked += whole.At(x + 5, y + 10) != 0xFFFFFFFFu;
    }
  }
  EXPECT_NEAR(inked, 20 * 30, 40);  // the 10x15 glyph doubled about (40, 30)
  EXPECT_NE(whole.At(33, 25), 0xFFFFFFFFu);
  EXPECT_EQ(whole.At(30, 25), 0xFFFFFFFFu);
}

TEST_F(PageElementsTest, LineRecordsAndCollectLines) {
  auto root = Root();
  root->AddLineRecord(Pos(0, 0), Pos(0, 0), QV_BOX(0, 0, 10, 10));  // empty range
  root->AddLineRecord(Pos(0, 0), Pos(0, 5), QV_BOX(3, 3, 3, 3));     // point box
  root->AddLineRecord(Pos(0, 0), Pos(0, 5), QV_BOX(3, 3, 3, 9));     // zero width, kept
  EXPECT_EQ(root->GetLineRecords().size(), 1u);
  root->AddLineRecord(Pos(0, 10), Pos(0, 15), QV_BOX(0, 20, 10, 30));
  root->AddLineRecord(Pos(0, 6), Pos(0, 9), QV_BOX(0, 10, 10, 20));    // fits before (10)
  root->AddLineRecord(Pos(0, 12), Pos(0, 20), QV_BOX(0, 30, 10, 40));  // overlaps, no successor
  QVEBlockEle* child = root->AddChildBlock(QVE_ELE_PREBLOCK, Pos(1, 0));
  child->AddLineRecord(Pos(1, 0), Pos(1, 4), QV_BOX(0, 50, 10, 60));
  std::vector<QVEPageLineRecord> lines;
  root->CollectLines(&lines);
  ASSERT_EQ(lines.size(), 4u);
  const int32_t begins[] = {0, 6, 10, 0};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(lines[i].begin.atom, begins[i]) << i;
  EXPECT_EQ(lines[3].begin.paragraph, 1);
  EXPECT_EQ(lines[3].element, child);
}

TEST_F(PageElementsTest, ChildOrderByPositionKeepsCreationOrder) {
  auto root = Root();
  QVEBlockEle* late = root->AddChildBlock(QVE_ELE_BLOCK, Pos(5, 0));
  QVEBlockEle* first = root->AddChildBlock(QVE_ELE_BLOCK, Pos(2, 0));
  QVEBlockEle* second = root->AddChildBlock(QVE_ELE_EXERCISE, Pos(2, 0));
  QVETextEle* text = root->AddText(GlyphItem('A', 0, 20, 10), Piece(), Pos(2, 0), {0, 0}, 1.0);
  QVEBlockEle* negative = root->AddChildBlock(QVE_ELE_BLOCK, {0, -1, 0});  // sorts last
  EXPECT_EQ(root->AddChildBlock(QVE_ELE_TABLE, Pos(0, 0)), nullptr);
  const std::vector<QVEPageElement*> expected = {first, second, text, late, negative};
  EXPECT_EQ(root->GetOrderedChildren(), expected);
  root->SetKind(QVE_ELE_PREBLOCK);
  EXPECT_EQ(root->GetKind(), QVE_ELE_PREBLOCK);
  root->SetKind(QVE_ELE_TABLE);
  EXPECT_EQ(root->GetKind(), QVE_ELE_PREBLOCK);

  // Layer bytes (1, 0) send an item to the foreground list.
  LG_LAYOUTITEM top = GlyphItem('B', 0, 20, 10);
  top.partFlags[0] = 1;
  QVETextEle* fg = root->AddText(top, Piece(), Pos(9, 0), {0, 0}, 1.0);
  EXPECT_EQ(root->GetForeground(), std::vector<QVEPageElement*>{fg});
  EXPECT_EQ(root->GetOrderedChildren().size(), 5u);
}

TEST_F(PageElementsTest, ChildIterationCursor) {
  auto root = Root();
  style_.shadowBlur = 1;
  QVETextEle* t = root->AddText(GlyphItem('A', 0, 20, 10), Piece(), Pos(0, 0), {0, 0}, 1.0);
  EXPECT_EQ(root->CurrentChild(), nullptr);
  root->BeginChildren();
  EXPECT_EQ(root->CurrentChild(), nullptr);
  std::vector<QVEPageElement*> seen;
  while (root->NextChild()) seen.push_back(root->CurrentChild());
  EXPECT_EQ(root->CurrentChild(), nullptr);
  root->EndChildren();
  // Shadowed text is visited twice: once as shadow, once in its list.
  EXPECT_EQ(seen, (std::vector<QVEPageElement*>{t, t}));
}

TEST_F(PageElementsTest, FitToBoxMovesTheBlockAndChildContainers) {
  auto root = Root();
  QVEBlockEle* child = root->AddChildBlock(QVE_ELE_BLOCK, Pos(0, 0));
  QVEBoundary b;
  b.box = QV_BOX(10, 10, 50, 50);
  child->SetBoundary(b);
  root->FitToBox(QV_BOX(7, 7, 7, 7));
  EXPECT_DOUBLE_EQ(root->GetBoundary().box.x1, 200);
  root->FitToBox(QV_BOX(-5, 0, 210, 120));
  const QV_BOX& r = root->GetBoundary().box;
  EXPECT_EQ(std::make_tuple(r.x0, r.y0, r.x1, r.y1), std::make_tuple(-5.0, 0.0, 210.0, 120.0));
  const QV_BOX& c = child->GetBoundary().box;
  EXPECT_EQ(std::make_tuple(c.x0, c.y0, c.x1, c.y1), std::make_tuple(5.0, 10.0, 60.0, 70.0));
}

TEST_F(PageElementsTest, RenderTextRangeCodes) {
  auto root = Root();
  Page page(200, 100);
  const QV_BOX rect(0, 0, 200, 100);
  EXPECT_EQ(root->RenderTextRange(nullptr, nullptr, &page.option, {Pos(0, 0), Pos(0, 0)}, rect), 5);
  EXPECT_EQ(root->RenderTextRange(nullptr, nullptr, &page.option, {Pos(0, 0), Pos(0, 3)},
                                  QV_BOX(4, 4, 4, 4)),
            5);
  EXPECT_EQ(root->RenderTextRange(nullptr, nullptr, &page.option, {Pos(0, 0), Pos(0, 3)}, rect), 1);
  for (int i = 0; i < 4; ++i) {
    root->AddText(GlyphItem('A' + i, 10 + 12 * i, 40, 20), Piece(), Pos(1, i), {0, 0}, 1.0);
  }
  EXPECT_EQ(root->RenderTextRange(nullptr, nullptr, &page.option, {Pos(0, 0), Pos(0, 9)}, rect), 0);
  EXPECT_TRUE(engine_.calls.empty());  // the range lies before all text
  EXPECT_EQ(root->RenderTextRange(nullptr, nullptr, &page.option, {Pos(1, 1), Pos(1, 3)}, rect), 0);
  ASSERT_EQ(engine_.calls.size(), 2u);
  EXPECT_EQ(engine_.calls[0].code, static_cast<uint32_t>('B'));
  EXPECT_EQ(engine_.calls[1].code, static_cast<uint32_t>('C'));
  EXPECT_NE(page.At(24, 35), 0xFFFFFFFFu);
  EXPECT_EQ(page.At(14, 35), 0xFFFFFFFFu);
}

TEST_F(PageElementsTest, TreeOfEveryBlockKindClearsEditsAndDies) {
  auto root = Root();
  style_.shadowBlur = 2;
  QVEBlockEle* pre = root->AddChildBlock(QVE_ELE_PREBLOCK, Pos(0, 0));
  QVEBlockEle* exercise = root->AddChildBlock(QVE_ELE_EXERCISE, Pos(1, 0));
  QVEBlockEle* nested = exercise->AddChildBlock(QVE_ELE_BLOCK, Pos(1, 1));
  for (QVEBlockEle* b : {root.get(), pre, exercise, nested}) {
    for (int i = 0; i < 3; ++i) {
      b->AddText(GlyphItem('a' + i, 10 * i, 20, 10), Piece(), Pos(2, i), {0, 0}, 1.0);
    }
    b->AddText(GlyphItem(10, 0, 20, 10), Piece(), Pos(2, 3), {0, 0}, 1.0);
    b->AddContentPassText(GlyphItem('*', 0, 20, 10), Piece(), Pos(2, 0), {0, 0}, 1.0);
    b->AddLineRecord(Pos(2, 0), Pos(2, 3), QV_BOX(0, 0, 30, 20));
  }
  // A pre block is one leaf; the exercise and its nested block contribute
  // their atoms (three glyphs and a line-feed placeholder each).
  EXPECT_EQ(root->GetElements().size(), 1u + 4u + 4u + 4u);
  std::vector<QVEPageElement*> exercises;
  root->CollectExercises(&exercises);
  EXPECT_EQ(exercises, std::vector<QVEPageElement*>{exercise});
  std::vector<QVEPageElement*> inlines;
  root->CollectInlineElements(&inlines);
  EXPECT_EQ(inlines.size(), 1u);  // only blocks (11) and tables are entered
  EXPECT_TRUE(exercise->RemoveChild(nested));
  EXPECT_FALSE(exercise->RemoveChild(nested));
  EXPECT_EQ(root->GetElements().size(), 1u + 4u + 4u);  // ancestors drop the removed leaves
  QVETextEle* shadowed = exercise->GetShadowedText()[0];
  EXPECT_TRUE(exercise->RemoveChild(shadowed));
  EXPECT_EQ(exercise->GetShadowedText().size(), 2u);
  Page page(200, 100);
  Draw(exercise, &page);
  pre->ClearLayout();
  EXPECT_TRUE(pre->IsEmpty());
  pre->ClearContentPassElements();
  root->Offset(3, 4);
  root->OffsetContent(-3, -4);
  Draw(root.get(), &page);
}

TEST_F(PageElementsTest, RenderScaledKeepsItsColourAndScalesThePen) {
  std::unique_ptr<QVETextEle> t(new QVETextEle(QV_BOX(10, 25, 20, 40), {1, 0, 0, 1, 10, 40},
                                               Pos(0, 0), 'A', 0, L"Body", 0, 20,
                                               {255, 0, 0, 255}, 0));
  t->SetFontEngine(&engine_);
  t->SetVisible(0);  // no visibility test when drawn for another output
  Page page(100, 120);
  std::unique_ptr<IQVOutputSystem> out(CreateOutputSystem(0));
  double dx, dy;
  QvPaintContext ctx = out->BeginPaint(1, &page.bitmap, &dx, &dy);
  t->RenderScaled(out.get(), ctx, 2.0, -5, 10);
  out->EndPaint(ctx);
  ASSERT_EQ(engine_.calls.size(), 1u);
  EXPECT_EQ(engine_.calls[0].size, 40);
  // Pen at ((10 - 5) * 2, (40 + 10) * 2) = (10, 100); the 20x30 glyph above it.
  EXPECT_EQ(page.At(10, 70), 0xFF0000FFu);
  EXPECT_EQ(page.At(29, 99), 0xFF0000FFu);
  EXPECT_EQ(page.At(30, 99), 0xFFFFFFFFu);
  EXPECT_EQ(page.At(10, 69), 0xFFFFFFFFu);
}

TEST_F(PageElementsTest, NodePageNeedsItsPrerequisitesAndTheMaker) {
  QVEHTMLStructureNode node;
  node.position = Pos(3, 0);
  QVEBlockEle block(QVE_ELE_PREBLOCK, &doc_,
                    [](const UnicodeString&, IQvStream**) { return 0; }, nullptr, &engine_, 0);
  EXPECT_EQ(block.CreateNodePage(), nullptr);  // no node
  block.SetNode(&node);
  EXPECT_EQ(block.CreateNodePage(), nullptr);  // no maker
  QVENodePageRequest seen;
  QVEPageXElement::SetNodePageMaker([&](const QVENodePageRequest& r) {
    seen = r;
    return reinterpret_cast<QVEFlexPage*>(&seen);
  });
  EXPECT_NE(block.CreateNodePage(), nullptr);
  EXPECT_EQ(seen.node, &node);
  EXPECT_EQ(seen.first, Pos(3, 0));
  block.SetNode(doc_.GetNodeHead());
  EXPECT_EQ(block.CreateNodePage(), nullptr);  // the document's root stands for no node
  EXPECT_EQ(block.CreateExerciseNodePage(), nullptr);
  QVEPageXElement::SetNodePageMaker(nullptr);
}

}  // namespace
