// Formula pieces through the complex block processor: the formula engine
// lays them out, its parts follow the formula item and share its atom, and
// a formula wider than an empty line is scaled to fit it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Engine/LayoutForge/Complex/Header/ComplexProcessor.h"
#include "Engine/LayoutForge/Formula/FakeFontEngine.h"
#include "Engine/LayoutForge/Formula/Header/Formula.h"

namespace {

class FormulaParagraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    proc_.SetFontEngine(&engine_);
    proc_.SetBoundaryRect(LG_BOX(0, 0, 200, 1000));
    proc_.SetTypesetFlags(0x10);
    proc_.GetParaProcessor().SetFormulaLayout(std::make_unique<FormulaParagraphLayout>());
  }
  LG_INLINEPIECE Piece(int32_t kind, const wchar_t* text, double size = 16) {
    LG_INLINEPIECE p;
    p.kind = kind;
    p.text = const_cast<wchar_t*>(text);
    p.fontList.size = size;
    p.fontList.count = 1;
    p.fontList.entries[0].family = L"/fonts/a.ttf";
    return p;
  }
  int32_t Lay(const std::vector<LG_INLINEPIECE>& pieces) {
    const uint8_t options[3] = {0, 0, 1};
    return proc_.LayoutText(pieces.data(), static_cast<int32_t>(pieces.size()), options, 0, 0);
  }
  const std::vector<LG_LAYOUTITEM>& Items() { return proc_.GetEnumerator()->GetItems(); }

  FakeFontEngine engine_;
  CComplexProcessor proc_;
};

TEST_F(FormulaParagraphTest, FormulaItemThenItsParts) {
  ASSERT_EQ(Lay({Piece(LG_PIECE_TEXT, L"a"), Piece(LG_PIECE_FORMULA, L"\\frac{x}{2}"),
                 Piece(LG_PIECE_TEXT, L"b")}),
            LG_PARA_DONE);
  ASSERT_GE(Items().size(), 5u);
  const LG_LAYOUTITEM& formula = Items()[1];
  EXPECT_EQ(formula.kind, LG_PIECE_FORMULA);
  EXPECT_GT(formula.box[2] - formula.box[0], 0);
  size_t parts = 0, strokes = 0;
  for (size_t i = 2; i + 1 < Items().size(); ++i) {
    const LG_LAYOUTITEM& part = Items()[i];
    EXPECT_EQ(part.partFlags[2], 1) << i;
    // Inside the formula's box (a stroke's point may sit on its edge).
    EXPECT_GE(part.originX, formula.box[0] - 1);
    EXPECT_LE(part.originX, formula.box[2] + 1);
    if (part.kind == FORMULA_ITEM_LINE || part.kind == FORMULA_ITEM_CURVE) {
      ++strokes;
      EXPECT_GT(part.shift, 0);  // the stroke's width
    } else {
      EXPECT_EQ(part.kind, 0);
      EXPECT_LT(part.scale, 1);  // numerator and denominator are smaller
    }
    ++parts;
  }
  EXPECT_EQ(parts, Items().size() - 3);
  EXPECT_GE(strokes, 2u);  // the fraction bar, from one point to the next
  EXPECT_EQ(Items().back().character, 'b');
  const LG_LAYOUTLINE& line = proc_.GetEnumerator()->GetLines()[0];
  EXPECT_EQ(line.atomCount, 3);
  EXPECT_EQ(line.itemCount, static_cast<int32_t>(Items().size()));
  CComplexBlockLayoutEnumerator* e = proc_.GetEnumerator();
  e->Reset();
  std::vector<int32_t> atoms;
  while (e->MoveNext()) atoms.push_back(e->GetCurrentAtom());
  EXPECT_EQ(atoms.front(), 0);
  for (size_t i = 1; i + 1 < atoms.size(); ++i) EXPECT_EQ(atoms[i], 1) << i;
  EXPECT_EQ(atoms.back(), 2);
}

TEST_F(FormulaParagraphTest, WideFormulaIsScaledToAnEmptyLine) {
  // Forty letters at 16: 320 wide on a 200-wide line.
  const wchar_t* wide = L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
  ASSERT_EQ(Lay({Piece(LG_PIECE_FORMULA, wide)}), LG_PARA_DONE);
  ASSERT_FALSE(Items().empty());
  const LG_LAYOUTITEM& formula = Items()[0];
  EXPECT_NEAR(formula.box[2] - formula.box[0], 200, 1);
  for (size_t i = 1; i < Items().size(); ++i) {
    EXPECT_LE(Items()[i].box[2], formula.box[2] + 1);
    EXPECT_NEAR(Items()[i].fontSize, 16 * 200.0 / 320, 0.01);
  }
  // A formula that is no formula takes no room and adds no parts.
  ASSERT_EQ(Lay({Piece(LG_PIECE_TEXT, L"a"), Piece(LG_PIECE_FORMULA, L"\\frac{"),
                 Piece(LG_PIECE_TEXT, L"b")}),
            LG_PARA_DONE);
  ASSERT_EQ(Items().size(), 3u);
  EXPECT_EQ(Items()[1].box[2] - Items()[1].box[0], 0);
}

TEST_F(FormulaParagraphTest, InstalledFactoryServesNewProcessors) {
  LG_InstallFormulaLayout();
  CComplexProcessor fresh;
  fresh.SetFontEngine(&engine_);
  fresh.SetBoundaryRect(LG_BOX(0, 0, 200, 1000));
  fresh.SetTypesetFlags(0x10);
  LG_INLINEPIECE f = Piece(LG_PIECE_FORMULA, L"x^2");
  const uint8_t options[3] = {0, 0, 1};
  EXPECT_EQ(fresh.LayoutText(&f, 1, options, 0, 0), LG_PARA_DONE);
  EXPECT_GE(fresh.GetEnumerator()->GetItemCount(), 3);
  LG_SetFormulaLayoutFactory(nullptr);
}

}  // namespace
