#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Engine/LayoutForge/Formula/FakeFontEngine.h"
#include "Engine/LayoutForge/Formula/Header/Formula.h"

namespace {

// Fake metrics at 16: ascent 12.8, descent -3.2, advance 8, axis 4.8.
class FormulaLayoutTest : public ::testing::Test {
 protected:
  const std::vector<FormulaDrawItem>& Lay(const wchar_t* tex, double size = 16) {
    EXPECT_EQ(processor.Parse(tex), 1);
    processor.Place(&engine, &fonts, size);
    processor.Measure();
    return processor.Items();
  }
  std::vector<const FormulaDrawItem*> Glyphs() const {
    std::vector<const FormulaDrawItem*> out;
    for (const auto& item : processor.Items()) {
      if (item.kind == FORMULA_ITEM_GLYPH) out.push_back(&item);
    }
    return out;
  }
  FakeFontEngine engine;
  LG_FONTLIST fonts{};
  FormulaProcessor processor;
};

TEST_F(FormulaLayoutTest, OperatorsAreSpacedAndRaised) {
  const auto& items = Lay(L"a+b");
  ASSERT_EQ(items.size(), 3u);
  const FormulaDrawItem &a = items[0], &plus = items[1], &b = items[2];
  EXPECT_EQ(plus.code, U'+');
  EXPECT_DOUBLE_EQ(a.originY, 12.8);
  EXPECT_DOUBLE_EQ(plus.originY, 12.8 - 1);  // 1/16 em higher
  EXPECT_TRUE(a.italic);
  EXPECT_FALSE(plus.italic);
  // 0.2 em before the operator plus the italic correction of "a", 0.2 em after.
  EXPECT_NEAR(plus.left - a.right, 3.2 + 1, 1e-6);
  EXPECT_NEAR(b.left - plus.right, 3.2, 1e-6);
  EXPECT_DOUBLE_EQ(processor.Width(), b.right);
  EXPECT_DOUBLE_EQ(processor.Ascent(), 12.8);
  EXPECT_DOUBLE_EQ(processor.Descent(), -3.2);
  EXPECT_DOUBLE_EQ(a.bottom - a.top, 16);
}

TEST_F(FormulaLayoutTest, SuperscriptIsSmallerAndRaised) {
  Lay(L"x^2");
  const auto glyphs = Glyphs();
  ASSERT_EQ(glyphs.size(), 2u);
  const double supSize = 16 * 0.618f;
  EXPECT_DOUBLE_EQ(glyphs[1]->size, supSize);
  EXPECT_DOUBLE_EQ(glyphs[1]->top, 0);
  EXPECT_DOUBLE_EQ(processor.Ascent(), 12.8 + supSize / 12);
  EXPECT_DOUBLE_EQ(glyphs[1]->left, 8 + 1);  // after the italic shift of "x"
  EXPECT_DOUBLE_EQ(glyphs[0]->originY, processor.Ascent());
}

TEST_F(FormulaLayoutTest, LimitsAreCentredOverAndUnder) {
  Lay(L"\\sum\\limits_{i=1}^{n}");
  const auto glyphs = Glyphs();
  ASSERT_EQ(glyphs.size(), 5u);
  const FormulaDrawItem &sum = *glyphs[0], &n = *glyphs[1], &i = *glyphs[2], &one = *glyphs[4];
  EXPECT_EQ(sum.code, 0x2211u);
  const double small = 16 * 0.618f;
  EXPECT_DOUBLE_EQ(processor.Ascent(), 12.8 + small);
  EXPECT_DOUBLE_EQ(processor.Descent(), -3.2 - small);
  const double w = processor.Width();
  EXPECT_DOUBLE_EQ(w, one.right - i.left);  // the subscript is the widest part
  EXPECT_DOUBLE_EQ(sum.left, (w - 8) / 2);
  EXPECT_DOUBLE_EQ(n.left, (w - small / 2) / 2);
  EXPECT_DOUBLE_EQ(n.top, 0);
  EXPECT_DOUBLE_EQ(sum.top, small);
  EXPECT_DOUBLE_EQ(i.bottom, processor.Ascent() - processor.Descent());
}

TEST_F(FormulaLayoutTest, OperatorNameIsUprightAndFollowedBySpace) {
  Lay(L"\\sin x");
  const auto glyphs = Glyphs();
  ASSERT_EQ(glyphs.size(), 4u);
  EXPECT_FALSE(glyphs[0]->italic);
  EXPECT_TRUE(glyphs[3]->italic);
  EXPECT_DOUBLE_EQ(glyphs[3]->left, 24 + 4);
}

TEST_F(FormulaLayoutTest, Fractions) {
  const auto& items = Lay(L"\\frac{1}{2}");
  ASSERT_EQ(items.size(), 4u);
  const double small = 16 * 0.809;
  EXPECT_DOUBLE_EQ(items[0].size, small);
  const double c = 4.8 + 1;
  EXPECT_DOUBLE_EQ(processor.Ascent(), c + 1 + small);
  EXPECT_DOUBLE_EQ(processor.Descent(), c - 1 - small);
  EXPECT_DOUBLE_EQ(processor.Width(), small / 2 + 8);
  EXPECT_DOUBLE_EQ(items[0].left, 4);  // centred
  EXPECT_DOUBLE_EQ(items[1].left, 4);
  EXPECT_DOUBLE_EQ(items[1].bottom, processor.Ascent() - processor.Descent());
  // The bar: one stroke, inset em/8, em/24 thick, c above the baseline.
  EXPECT_EQ(items[2].kind, FORMULA_ITEM_LINE);
  EXPECT_EQ(items[2].pen, 0);
  EXPECT_EQ(items[3].pen, 1);
  EXPECT_DOUBLE_EQ(items[2].originX, 2);
  EXPECT_DOUBLE_EQ(items[3].originX, processor.Width() - 2);
  EXPECT_DOUBLE_EQ(items[2].originY, processor.Ascent() - c);
  EXPECT_DOUBLE_EQ(items[2].thickness, 16.0 / 24);

  Lay(L"\\dfrac{1}{2}");
  EXPECT_DOUBLE_EQ(processor.Items()[0].size, 16);
}

TEST_F(FormulaLayoutTest, ArrayColumnsAlign) {
  Lay(L"\\begin{array}{lcr}a&bb&c\\\\ddd&e&ff\\end{array}");
  const auto glyphs = Glyphs();
  ASSERT_EQ(glyphs.size(), 10u);
  // Column order: a, ddd | bb, e | c, ff; widths 24, 16, 16; sep 8.
  EXPECT_DOUBLE_EQ(processor.Width(), 2 * 8 * 3 + 24 + 16 + 16);
  EXPECT_DOUBLE_EQ(glyphs[0]->left, 8);   // a
  EXPECT_DOUBLE_EQ(glyphs[1]->left, 8);   // ddd
  EXPECT_DOUBLE_EQ(glyphs[4]->left, 48);  // bb
  EXPECT_DOUBLE_EQ(glyphs[6]->left, 52);  // e centred
  EXPECT_DOUBLE_EQ(glyphs[7]->left, 88);  // c flush right
  EXPECT_DOUBLE_EQ(glyphs[8]->left, 80);  // ff
  // Two rows of 16 with em/16 between, centred on the axis plus em/16.
  EXPECT_DOUBLE_EQ(processor.Ascent() - processor.Descent(), 33);
  EXPECT_DOUBLE_EQ(processor.Ascent(), 5.8 + 16.5);
  EXPECT_DOUBLE_EQ(glyphs[1]->top, 17);
}

TEST_F(FormulaLayoutTest, DelimitersSpanTheGroup) {
  const auto& items = Lay(L"\\left(\\frac{a}{b}\\right)");
  ASSERT_EQ(items.size(), 4u + 4u + 4u);
  const double h = processor.Ascent() - processor.Descent();
  // Left parenthesis first, then the fraction, then the right one.
  EXPECT_EQ(items[0].kind, FORMULA_ITEM_CURVE);
  EXPECT_EQ(items[0].pen, 0);
  EXPECT_DOUBLE_EQ(items[0].originY, 0);
  EXPECT_DOUBLE_EQ(items[3].originY, h);
  EXPECT_EQ(items[4].kind, FORMULA_ITEM_GLYPH);
  EXPECT_EQ(items[11].kind, FORMULA_ITEM_CURVE);
  EXPECT_DOUBLE_EQ(items[11].originY, h);
  EXPECT_LE(items[0].originX, 8.0);
  EXPECT_DOUBLE_EQ(items[11].originX, processor.Width() - items[0].originX);
}

// A big operator of a display formula is as tall as the math face's
// display operators (or 1.3 em without one), centred on the axis, and its
// limits follow it; in text style, in scripts and in a fraction's parts it
// keeps the text size.
TEST_F(FormulaLayoutTest, DisplayOperatorsTakeTheDisplaySize) {
  for (const wchar_t* path : {L"", L"/usr/share/texmf/fonts/opentype/public/tex-gyre-math/texgyredejavu-math.otf"}) {
    LG_SetFormulaMathFace(path);
    const std::shared_ptr<const FormulaMathFace> face = LG_FormulaMathFace();
    if (*path && !face) continue;  // the face is not installed
    SCOPED_TRACE(face ? "math face" : "no face");
    const double want = (face ? face->DisplayHeight(0x222B) : 1.3) * 16;
    Lay(L"\\displaystyle{\\int_{0}^{1} x}");
    const auto glyphs = Glyphs();
    ASSERT_EQ(glyphs.size(), 4u);
    const FormulaDrawItem& op = *glyphs[0];
    EXPECT_EQ(op.code, 0x222Bu);
    // The fake's ink is the font's height: 1 em at the glyph's size.
    EXPECT_NEAR(op.size, want, 1e-9);
    EXPECT_GT(op.size, 16 * 1.2);
    if (face) EXPECT_EQ(std::wstring(op.font.family), face->path);
    // Centred on the axis (4.8 above the baseline of x): ink from
    // origin - 0.8 size to origin + 0.2 size.
    const double baseline = glyphs[3]->originY;
    EXPECT_NEAR((op.originY - 0.8 * op.size + op.originY + 0.2 * op.size) / 2, baseline - 4.8, 1e-9);
    EXPECT_GT(processor.Ascent() - processor.Descent(), want);
    // The limits at script size, x at text size and in its own font.
    EXPECT_DOUBLE_EQ(glyphs[1]->size, 16 * 0.618f);
    EXPECT_DOUBLE_EQ(glyphs[3]->size, 16);
    EXPECT_EQ(glyphs[3]->font.family, fonts.entries[0].family);

    for (const wchar_t* text : {L"\\int x", L"\\displaystyle{\\frac{\\int x}{2}}",
                                L"\\displaystyle{x^{\\int}}"}) {
      Lay(text);
      for (const FormulaDrawItem* g : Glyphs()) EXPECT_LE(g->size, 16) << static_cast<uint32_t>(g->code);
    }
  }
  LG_SetFormulaMathFace(nullptr);
}

TEST_F(FormulaLayoutTest, FontWithoutHeightGivesHalfEmDelimiters) {
  engine.ascent = 0;
  engine.descent = 0;
  const auto& items = Lay(L"\\left[x\\right]");
  for (const auto& item : items) {
    EXPECT_TRUE(std::isfinite(item.originX));
    EXPECT_TRUE(std::isfinite(item.originY));
  }
  EXPECT_DOUBLE_EQ(items[0].originX, 8);  // "[" drawn from x1 = em/2
}

TEST_F(FormulaLayoutTest, OverlineAddsItsZone) {
  const auto& items = Lay(L"\\overline{ab}");
  ASSERT_EQ(items.size(), 4u);
  const double u = 16.0 / 24;
  EXPECT_DOUBLE_EQ(processor.Ascent(), 12.8 + 5 * u);
  EXPECT_DOUBLE_EQ(items[0].top, 5 * u);
  EXPECT_DOUBLE_EQ(items[2].originY, 2.5 * u);
  EXPECT_DOUBLE_EQ(items[2].originX, u);
  EXPECT_DOUBLE_EQ(items[3].originX, 16 - u);
}

TEST_F(FormulaLayoutTest, OtherConstructsStayInsideTheirBox) {
  for (const wchar_t* tex :
       {L"\\sqrt[3]{x+1}", L"\\sqrt{\\frac{a}{b}}", L"\\xlongrightarrow[{x}]{abc}",
        L"\\xLongleftrightarrow[a]{b}", L"\\autorightleftharpoons{a}{b}", L"\\widehat{xy}",
        L"\\wideparen{x}", L"\\overleftarrow{x}", L"\\left\\{x\\right\\}", L"\\left<x\\right>",
        L"\\left|x\\right/", L"\\mathbf{x}\\mathit{1}\\text{d}x"}) {
    SCOPED_TRACE(tex);
    const auto& items = Lay(tex);
    ASSERT_FALSE(items.empty());
    const double h = processor.Ascent() - processor.Descent();
    for (const auto& item : items) {
      EXPECT_GE(item.originX, -1e-9);
      EXPECT_LE(item.originX, processor.Width() + 1e-9);
      EXPECT_GE(item.originY, -1e-9);
      EXPECT_LE(item.originY, h + 1e-9);
    }
  }
  Lay(L"\\mathbf{\\text{a}}\\bm{b}");
  const auto glyphs = Glyphs();
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[0]->bold, 0);
  EXPECT_FALSE(glyphs[0]->italic);
  EXPECT_EQ(glyphs[1]->bold, 1);
  EXPECT_TRUE(glyphs[1]->italic);
}

TEST_F(FormulaLayoutTest, NoSizeOrEngineLaysOutEmpty) {
  Lay(L"a+b", 0);
  EXPECT_TRUE(processor.Items().empty());
  EXPECT_EQ(processor.Width(), 0);
  EXPECT_EQ(processor.Ascent(), 0);
  ASSERT_EQ(processor.Parse(L"a+b"), 1);
  processor.Place(nullptr, &fonts, 16);
  processor.Measure();
  EXPECT_TRUE(processor.Items().empty());
  std::vector<LG_LAYOUTCELL> out;
  EXPECT_EQ(processor.GetItems(&out), 0);
  EXPECT_EQ(processor.GetItems(nullptr), 0);
}

TEST_F(FormulaLayoutTest, ScaleHalvesItemsAndGivesGlyphsUnitThickness) {
  Lay(L"\\frac{1}{2}");
  const std::vector<FormulaDrawItem> before = processor.Items();
  const double width = processor.Width();
  processor.Scale(0.5);
  EXPECT_DOUBLE_EQ(processor.Width(), width / 2);
  for (size_t i = 0; i < before.size(); ++i) {
    const FormulaDrawItem &a = before[i], &b = processor.Items()[i];
    EXPECT_DOUBLE_EQ(b.originX, a.originX / 2);
    EXPECT_DOUBLE_EQ(b.size, a.size / 2);
    EXPECT_DOUBLE_EQ(b.right, a.right / 2);
    EXPECT_DOUBLE_EQ(b.thickness, a.kind == FORMULA_ITEM_GLYPH ? 1.0 : a.thickness / 2);
  }
}

TEST_F(FormulaLayoutTest, GetItemsGivesFixedPointRecords) {
  static const wchar_t kPath[] = L"/fonts/a.ttf";
  fonts.entries[0] = {LG_FONTREF_PATH, kPath, nullptr, 7};
  fonts.count = 1;
  fonts.size = 16;
  Lay(L"x~\\frac12");
  std::vector<LG_LAYOUTCELL> out(1);
  ASSERT_EQ(processor.GetItems(&out), static_cast<int32_t>(processor.Items().size()));
  ASSERT_EQ(out.size(), processor.Items().size() + 1);
  const LG_LAYOUTCELL& x = out[1];
  EXPECT_EQ(x.character, U'x');
  EXPECT_EQ(x.y, static_cast<int32_t>(processor.Ascent() * 1024));
  EXPECT_EQ(x.x, 0);
  EXPECT_EQ(x.visible, 1);
  EXPECT_EQ(x.fontFamily, kPath);
  EXPECT_EQ(x.hasCJK, 7);
  EXPECT_EQ(x.fontSize, 16);
  EXPECT_EQ(x.objectBox[2], processor.Items()[0].right);
  EXPECT_EQ(out[2].character, U' ');
  EXPECT_EQ(out[2].visible, 0);
  const LG_LAYOUTCELL& bar = out.back();
  EXPECT_EQ(bar.kind, FORMULA_ITEM_LINE);
  EXPECT_EQ(bar.offset, static_cast<int32_t>(16.0 / 24 * 1024));
  EXPECT_EQ(bar.formulaFlags[0], processor.Items().back().pen);
  EXPECT_EQ(bar.fontFamily, nullptr);
}

TEST_F(FormulaLayoutTest, EastAsianCharactersChooseAFont) {
  static const wchar_t kLatin[] = L"/fonts/latin.ttf";
  static const wchar_t kCjk[] = L"/fonts/cjk.ttf";
  fonts.entries[0] = {LG_FONTREF_PATH, kLatin, nullptr, 0};
  fonts.entries[1] = {LG_FONTREF_PATH, kCjk, nullptr, 0};
  fonts.count = 2;
  fonts.size = 16;
  Lay(L"x=\u4E00");
  const auto glyphs = Glyphs();
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_EQ(glyphs[2]->font.family, kLatin);  // the first font that has it
  EXPECT_DOUBLE_EQ(glyphs[2]->right - glyphs[2]->left, 16);
  EXPECT_EQ(engine.selections, 2);  // for the character, then back for "a"

  engine.failSelect = true;
  Lay(L"\u4E00");
  EXPECT_EQ(Glyphs()[0]->font.family, kCjk);  // none fits: the last entry
}

// The MATH table's constants from a real face, and tables that are cut
// short or not a math face's refused.
TEST(FormulaMathFace, ReadsTheConstants) {
  // head with 1000 units per em; MATH 1.0 with its constants at 10.
  std::vector<uint8_t> head(54, 0);
  head[18] = 1000 >> 8;
  head[19] = 1000 & 255;
  std::vector<uint8_t> math(10 + 16, 0);
  math[1] = 1;
  math[5] = 10;
  math[10 + 4] = 1300 >> 8;  // delimitedSubFormulaMinHeight
  math[10 + 5] = 1300 & 255;
  math[10 + 6] = 1400 >> 8;  // displayOperatorMinHeight
  math[10 + 7] = 1400 & 255;
  math[10 + 13] = 250;  // axisHeight
  FormulaMathFace face;
  ASSERT_TRUE(ReadFormulaMathTables(head.data(), head.size(), math.data(), math.size(), &face));
  EXPECT_DOUBLE_EQ(face.displayOperatorMinHeight, 1.4);
  EXPECT_DOUBLE_EQ(face.delimitedSubFormulaMinHeight, 1.3);
  EXPECT_DOUBLE_EQ(face.axisHeight, 0.25);
  EXPECT_FALSE(ReadFormulaMathTables(head.data(), head.size(), math.data(), math.size() - 1, &face));
  EXPECT_FALSE(ReadFormulaMathTables(head.data(), 19, math.data(), math.size(), &face));
  math[1] = 2;
  EXPECT_FALSE(ReadFormulaMathTables(head.data(), head.size(), math.data(), math.size(), &face));

  // The fuzz corpus's made-up face: U+222B's variants 1.101, 1.495 and
  // 2.137 em through a format 4 cmap; the display one is the first past
  // 1.333 em.
  std::ifstream seed(std::string(SORVEL_TESTDATA) + "/fuzz/math_face/integral-variants",
                     std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(seed)),
                                   std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 4u);
  const size_t headLength = bytes[0] | bytes[1] << 8, mathLength = bytes[2] | bytes[3] << 8;
  ASSERT_LE(4 + headLength + mathLength, bytes.size());
  const uint8_t* h = bytes.data() + 4;
  FormulaMathFace made;
  ASSERT_TRUE(ReadFormulaMathTables(h, headLength, h + headLength, mathLength, &made));
  ReadFormulaMathVariants(h + headLength + mathLength, bytes.size() - 4 - headLength - mathLength,
                          h + headLength, mathLength, 1000, &made);
  EXPECT_EQ(made.verticalVariants[0x222B], (std::vector<double>{1.101, 1.495, 2.137}));
  EXPECT_DOUBLE_EQ(made.DisplayHeight(0x222B), 1.495);
  EXPECT_DOUBLE_EQ(made.DisplayHeight(0x2211), 1.333);  // no variants: the least height
  // Cut short, the variants are not read.
  FormulaMathFace cut;
  ASSERT_TRUE(ReadFormulaMathTables(h, headLength, h + headLength, mathLength, &cut));
  ReadFormulaMathVariants(h + headLength + mathLength, 20, h + headLength, mathLength, 1000, &cut);
  EXPECT_TRUE(cut.verticalVariants.empty());

  EXPECT_FALSE(ReadFormulaMathFace(L"/nonexistent.otf", &face));
  // A text face without a MATH table.
  EXPECT_FALSE(ReadFormulaMathFace(L"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", &face));
  const wchar_t kFace[] = L"/usr/share/texmf/fonts/opentype/public/tex-gyre-math/texgyredejavu-math.otf";
  FormulaMathFace real;
  if (!ReadFormulaMathFace(kFace, &real)) GTEST_SKIP() << "fonts-texgyre-math is not installed";
  EXPECT_GT(real.displayOperatorMinHeight, 1.0);
  EXPECT_LT(real.displayOperatorMinHeight, 3.0);
  EXPECT_GT(real.axisHeight, 0.1);
  EXPECT_EQ(real.path, kFace);
  // The integral's variants grow; the display one is the first at least
  // as tall as the face's display operators.
  const auto& integral = real.verticalVariants[0x222B];
  ASSERT_GE(integral.size(), 2u);
  EXPECT_TRUE(std::is_sorted(integral.begin(), integral.end()));
  const double display = real.DisplayHeight(0x222B);
  EXPECT_GE(display, real.displayOperatorMinHeight);
  EXPECT_NE(std::find(integral.begin(), integral.end(), display), integral.end());
  EXPECT_GT(display, integral.front());
}

}  // namespace
