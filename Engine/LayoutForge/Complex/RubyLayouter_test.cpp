#include "Engine/LayoutForge/Complex/Header/RubyLayouter.h"

#include <gtest/gtest.h>

#include <vector>

#include "Engine/LayoutForge/TestSupport/ExactMetricsFont.h"

namespace {

LG_RUBYRUN TextRun(const wchar_t* text, double size) {
  LG_RUBYRUN run;
  run.text = text;
  run.fontList.size = size;
  run.fontList.count = 1;
  run.fontList.entries[0].family = L"cjk";
  return run;
}

class RubyTest : public ::testing::Test {
 protected:
  void SetUp() override { ruby_.SetFontEngine(&decorator_); }
  int32_t Lay(const std::vector<LG_RUBYRUN>& annotation, const std::vector<LG_RUBYRUN>& base,
              int32_t alignment = 0, int32_t position = 0) {
    LG_INLINEPIECE piece;
    piece.kind = LG_PIECE_RUBY;
    piece.rubyAnnotations = annotation.data();
    piece.rubyAnnotationCount = static_cast<int32_t>(annotation.size());
    piece.rubyBases = base.data();
    piece.rubyBaseCount = static_cast<int32_t>(base.size());
    piece.rubyAlignment = alignment;
    piece.rubyPosition = position;
    return ruby_.LayoutRuby(piece, box_, 0);
  }
  std::vector<double> BaseXs() const {
    std::vector<double> xs;
    for (const LG_RUBYGLYPH& g : ruby_.GetBaseGlyphs()) xs.push_back(g.x);
    return xs;
  }

  ExactMetricsFont font_;
  CInnerFontEngineDecorator decorator_{&font_};
  RubyLayouter ruby_;
  double box_[4] = {};
};

// Two base glyphs 1.0 wide under an annotation 3.0 wide.
TEST_F(RubyTest, BaseShiftsByAlignment) {
  const std::vector<LG_RUBYRUN> annotation = {TextRun(L"中中中", 1)};
  const std::vector<LG_RUBYRUN> base = {TextRun(L"文字", 1)};
  struct Case {
    int32_t alignment;
    std::vector<double> xs;
  };
  const Case cases[] = {{0, {0.5, 1.5}}, {1, {0, 1}},       {2, {1, 2}},
                        {3, {0, 2}},     {4, {0.25, 1.75}}, {9, {0, 1}}};
  for (const Case& c : cases) {
    ASSERT_EQ(Lay(annotation, base, c.alignment), LG_RUBY_DONE);
    EXPECT_EQ(BaseXs(), c.xs) << c.alignment;
    EXPECT_EQ(box_[2], 3);
    // The wider list stays where it is.
    EXPECT_EQ(ruby_.GetAnnotationGlyphs()[0].x, 0);
  }
  // A single glyph is centred under alignments 3 and 4.
  const std::vector<LG_RUBYRUN> one = {TextRun(L"文", 1)};
  for (int32_t alignment : {3, 4}) {
    ASSERT_EQ(Lay(annotation, one, alignment), LG_RUBY_DONE);
    EXPECT_EQ(BaseXs(), (std::vector<double>{1}));
  }
  // The annotation is shifted when the base is wider.
  ASSERT_EQ(Lay(one, annotation, 0), LG_RUBY_DONE);
  EXPECT_EQ(ruby_.GetAnnotationGlyphs()[0].x, 1);
}

TEST_F(RubyTest, PositionStacksTheLists) {
  // Annotation at size 5 (baseline 4 below its top, descent -1); base at 10.
  const std::vector<LG_RUBYRUN> annotation = {TextRun(L"ふ", 5)};
  const std::vector<LG_RUBYRUN> base = {TextRun(L"文", 10)};
  ASSERT_EQ(Lay(annotation, base, 0, 0), LG_RUBY_DONE);
  EXPECT_EQ(ruby_.GetAnnotationGlyphs()[0].y, 4);
  // The annotation's baseline, the base's top (line height + descent) and
  // the annotation's depth.
  EXPECT_EQ(ruby_.GetBaseline(), 4 + 8 + 1);
  EXPECT_EQ(ruby_.GetBaseGlyphs()[0].y, 13);
  EXPECT_EQ(ruby_.GetBaseAscent(), 8);
  EXPECT_EQ(ruby_.GetBaseDescent(), -2);
  EXPECT_EQ(box_[3], 15);
  ASSERT_EQ(Lay(annotation, base, 0, 1), LG_RUBY_DONE);
  EXPECT_EQ(ruby_.GetBaseline(), 8);
  EXPECT_EQ(ruby_.GetAnnotationGlyphs()[0].y, 8 + 4 + 2);
  EXPECT_EQ(box_[3], 15);
}

TEST_F(RubyTest, TabAdvancesNothing) {
  const std::vector<LG_RUBYRUN> base = {TextRun(L"a\tb", 10)};
  ASSERT_EQ(Lay({}, base), LG_RUBY_DONE);
  ASSERT_EQ(ruby_.GetBaseGlyphs().size(), 3u);
  EXPECT_EQ(ruby_.GetBaseGlyphs()[1].advance, 0);
  EXPECT_EQ(ruby_.GetBaseGlyphs()[2].x, 5);
  EXPECT_EQ(box_[2], 10);
}

TEST_F(RubyTest, VerticalQuotesWithoutVerticalForms) {
  ruby_.SetWritingMode(1);
  decorator_.SetVertical(true);
  const std::vector<LG_RUBYRUN> base = {TextRun(L"\u201C文\u201D", 10)};
  ASSERT_EQ(Lay({}, base), LG_RUBY_DONE);
  ASSERT_EQ(ruby_.GetBaseGlyphs().size(), 3u);
  EXPECT_EQ(ruby_.GetBaseGlyphs()[0].character, 0x300E);
  EXPECT_EQ(ruby_.GetBaseGlyphs()[2].character, 0x300F);
  font_.verticalForms = true;
  ASSERT_EQ(Lay({}, base), LG_RUBY_DONE);
  EXPECT_EQ(ruby_.GetBaseGlyphs()[0].character, 0x201C);
}

TEST_F(RubyTest, BadInput) {
  LG_INLINEPIECE text;
  EXPECT_EQ(ruby_.LayoutRuby(text, box_, 0), LG_RUBY_NOT_RUBY);
  // A font list that selects nothing.
  std::vector<LG_RUBYRUN> base = {TextRun(L"文", 10)};
  font_.failing.insert(L"cjk");
  EXPECT_EQ(Lay({}, base), LG_RUBY_NO_FONT);
  font_.failing.clear();
  base[0].fontList.count = 0;
  EXPECT_EQ(Lay({}, base), LG_RUBY_NO_FONT);
  // Counts without runs are empty lists.
  LG_INLINEPIECE empty;
  empty.kind = LG_PIECE_RUBY;
  empty.rubyAnnotationCount = 4;
  empty.rubyBaseCount = -3;
  EXPECT_EQ(ruby_.LayoutRuby(empty, box_, 0), LG_RUBY_DONE);
  EXPECT_EQ(box_[2], 0);
  EXPECT_EQ(box_[3], 0);
}

TEST_F(RubyTest, ObjectRun) {
  LG_RUBYRUN object = TextRun(nullptr, 10);
  object.kind = LG_PIECE_OBJECT;
  object.objectBox[2] = 6;
  object.objectBox[3] = 12;
  object.verticalAlign = 0;
  object.verticalAlignValue = 1000;  // all of it above the baseline
  const std::vector<LG_RUBYRUN> base = {TextRun(L"文", 10), object};
  ASSERT_EQ(Lay({}, base), LG_RUBY_DONE);
  ASSERT_EQ(ruby_.GetBaseGlyphs().size(), 2u);
  const LG_RUBYGLYPH& g = ruby_.GetBaseGlyphs()[1];
  // After the glyph and half a space; its bottom on the baseline.
  EXPECT_EQ(g.objectBox[0], 10 + 1.25);
  EXPECT_EQ(g.objectBox[2], 10 + 1.25 + 6);
  EXPECT_EQ(g.objectBox[3], ruby_.GetBaseline());
  EXPECT_EQ(g.objectBox[1], 0);
  EXPECT_EQ(ruby_.GetBaseline(), 12);
  EXPECT_EQ(box_[2], 10 + 6 + 2.5);
  EXPECT_EQ(g.scriptRatio, 0.583);
}

}  // namespace
