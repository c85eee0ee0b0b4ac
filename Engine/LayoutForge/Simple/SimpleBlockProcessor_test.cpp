#include "Engine/LayoutForge/Simple/Header/SimpleBlockProcessor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "Engine/LayoutForge/Simple/FakeFontEngine.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

namespace {

namespace fs = std::filesystem;

struct Laid {
  int32_t result = 0;
  int32_t count = 0;
  std::vector<LG_SIMPLE_CHAR> chars;
  std::vector<LG_SIMPLE_LINE> lines;

  // The text of each line, inserted hyphens shown as '-'.
  std::vector<std::u32string> LineTexts() const {
    std::vector<std::u32string> out;
    for (const LG_SIMPLE_LINE& l : lines) {
      std::u32string s;
      for (int32_t i = 0; i < l.recordCount; ++i) {
        s += static_cast<char32_t>(chars[static_cast<size_t>(l.firstRecord + i)].code);
      }
      out.push_back(s);
    }
    return out;
  }
  const LG_SIMPLE_CHAR& Char(size_t line, size_t index) const {
    return chars[static_cast<size_t>(lines[line].firstRecord) + index];
  }
};

Laid Collect(ISimpleBlockProcessor* p, int32_t result) {
  Laid out;
  out.result = result;
  ISimpleBlockLayoutEnumerator* e = p->GetEnumerator();
  out.count = e->GetCount();
  e->Reset();
  if (e->MoveNext()) {
    do {
      LG_SIMPLE_CHAR c{};
      e->GetCurrent(&c);
      out.chars.push_back(c);
    } while (e->MoveNext());
  }
  // Lines through MoveToNextLine and FindByPosition.
  e->Reset();
  if (e->MoveToNextLine()) {
    do {
      LG_SIMPLE_LINE l{};
      e->FindByPosition(&l);
      out.lines.push_back(l);
    } while (e->MoveToNextLine());
  }
  return out;
}

class SimpleLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    processor_ = LG_CreateSimpleBlockProcessor(&engine_);
    ASSERT_NE(processor_, nullptr);
    ASSERT_EQ(processor_->SetFont(1, L"cjk", 10), 1);
    ASSERT_EQ(processor_->SetFont(0, L"latin", 10), 1);
    processor_->SetLineGap(1.0);
    processor_->SetParaSpacing(0.0);
  }
  void TearDown() override { EXPECT_EQ(LG_DestroySimpleBlockProcessor(processor_), 1); }

  Laid Lay(const std::u32string& text, double width, double height, int32_t flags = 0,
           bool indentFirst = true) {
    const LG_BOX box(0, 0, width, height);
    processor_->SetBoundaryRect(&box);
    const std::wstring w(text.begin(), text.end());
    const LG_TEXT_OPTIONS options{0, static_cast<uint8_t>(indentFirst ? 1 : 0), 1};
    return Collect(processor_, processor_->LayoutText(w.c_str(), &options, flags));
  }

  FakeFontEngine engine_;
  ISimpleBlockProcessor* processor_ = nullptr;
};

TEST_F(SimpleLayoutTest, LineBreaks) {
  struct Case {
    const char* what;
    std::u32string text;
    double width;
    std::vector<std::u32string> lines;
  };
  const Case cases[] = {
      {"breaks between words, trailing space kept", U"aaaa bbbb cccc", 50,
       {U"aaaa bbbb ", U"cccc"}},
      {"a word longer than the line breaks at the widest fit", U"abcdefghij", 22,
       {U"abcd", U"efgh", U"ij"}},
      {"a character wider than the line stands alone", U"\u4E2D\u6587", 5, {U"\u4E2D", U"\u6587"}},
      {"ideographs break anywhere", U"\u4E00\u4E8C\u4E09\u56DB\u4E94", 30,
       {U"\u4E00\u4E8C\u4E09", U"\u56DB\u4E94"}},
      {"no break after two slashes before a letter", U"http://abcde", 40,
       {U"http://a", U"bcde"}},
      {"no break after U+2019 before a Latin letter", U"aaa\u2019bbb", 30,
       {U"aaa\u2019b", U"bb"}},
      {"no break on either side of a middle dot", U"abcd\u00B7efgh", 30,
       {U"abcd\u00B7", U"efgh"}},
      {"line feeds end paragraphs", U"ab\ncd", 100, {U"ab\n", U"cd"}},
      {"a lone line feed is one empty line", U"\n", 100, {U"\n"}},
  };
  for (const Case& c : cases) {
    const Laid laid = Lay(c.text, c.width, 1000);
    EXPECT_EQ(laid.result, LG_LAYOUT_DONE) << c.what;
    EXPECT_EQ(laid.count, static_cast<int32_t>(c.text.size())) << c.what;
    EXPECT_EQ(laid.LineTexts(), c.lines) << c.what;
  }
}

TEST_F(SimpleLayoutTest, PositionsAndLineRecords) {
  const Laid laid = Lay(U"aaaa bbbb cccc", 50, 1000);
  ASSERT_EQ(laid.lines.size(), 2u);
  const LG_SIMPLE_LINE& first = laid.lines[0];
  EXPECT_EQ(first.firstChar, 0);
  EXPECT_EQ(first.firstRecord, 0);
  EXPECT_EQ(first.recordCount, 10);
  EXPECT_EQ(first.charCount, 10);
  EXPECT_EQ(first.baseline, 8);
  EXPECT_EQ(first.ascent, 8);
  EXPECT_EQ(first.descent, -2);
  EXPECT_EQ(first.inkLeft, 0);
  EXPECT_EQ(first.inkRight, 42);  // 42.5 px, whole pixels towards minus infinity
  EXPECT_EQ(laid.lines[1].firstChar, 10);
  EXPECT_EQ(laid.lines[1].baseline, 18);
  const LG_SIMPLE_CHAR& b = laid.Char(0, 5);
  EXPECT_EQ(b.code, 'b');
  EXPECT_EQ(b.originX, 22);
  EXPECT_EQ(b.originY, 8);
  EXPECT_EQ(b.boxX0, 22);
  EXPECT_EQ(b.boxX1, 27);
  EXPECT_EQ(b.boxY0, 0);
  EXPECT_EQ(b.boxY1, 10);
  EXPECT_EQ(b.visible, 1);
  EXPECT_EQ(b.size, 10);
  EXPECT_EQ(laid.Char(0, 4).visible, 0);
  EXPECT_EQ(processor_->GetUsedHeight(), 20);
  double matrix[6];
  processor_->GetEnumerator()->GetTransform(matrix);
  EXPECT_EQ(std::vector<double>(matrix, matrix + 6), (std::vector<double>{1, 0, 0, 1, 0, 0}));
}

TEST_F(SimpleLayoutTest, Alignment) {
  struct Case {
    int32_t alignment;
    double limit;
    double secondWordX;  // on the first line
    double lastLineX;    // the paragraph's last line
  };
  const Case cases[] = {
      {LG_ALIGN_LEFT, -1, 22, 0},
      {LG_ALIGN_RIGHT, -1, 30, 30},
      {LG_ALIGN_CENTER, -1, 26, 15},
      {LG_ALIGN_JUSTIFY, -1, 30, 0},  // the last line is only aligned left
      {LG_ALIGN_JUSTIFY, 0, 22, 0},   // a limit of 0 adds nothing
      {LG_ALIGN_JUSTIFY, 1.0, 25, 0},  // at most the 2.5 px space before the point
  };
  for (const Case& c : cases) {
    processor_->SetAlignment(c.alignment);
    processor_->SetJustifyLimit(c.limit);
    const Laid laid = Lay(U"aaaa bbbb cccc", 50, 1000);
    ASSERT_EQ(laid.lines.size(), 2u);
    EXPECT_EQ(laid.Char(0, 5).originX, c.secondWordX) << c.alignment << " " << c.limit;
    EXPECT_EQ(laid.Char(1, 0).originX, c.lastLineX) << c.alignment << " " << c.limit;
  }
}

TEST_F(SimpleLayoutTest, JustifiedLineWithoutStretchPointsKeepsItsGap) {
  processor_->SetAlignment(LG_ALIGN_JUSTIFY);
  const Laid laid = Lay(U"abcdefghij", 22, 1000);
  ASSERT_EQ(laid.lines.size(), 3u);
  EXPECT_EQ(laid.Char(0, 3).originX, 15);
  EXPECT_EQ(laid.Char(1, 3).originX, 15);
}

TEST_F(SimpleLayoutTest, SpacingKerningAndSqueezing) {
  struct Case {
    const char* what;
    std::u32string text;
    int32_t alignment;
    uint32_t flags;
    bool kerning;
    size_t index;  // record whose cell is checked
    double x0, x1, originX;
  };
  const Case cases[] = {
      {"quarter em between ideograph and letter", U"\u4E2Da", 0, LG_TYPESET_CJK_LATIN_SPACE,
       false, 1, 12, 17, 12},
      {"and between letter and ideograph", U"a\u4E2D", 0, LG_TYPESET_CJK_LATIN_SPACE, false, 1,
       7, 17, 7},
      {"no space without the flag", U"\u4E2Da", 0, 0, false, 1, 10, 15, 10},
      {"pair kerning", U"AV", 0, LG_TYPESET_KERNING, true, 1, 4, 9, 4},
      {"no kerning without the flag", U"AV", 0, 0, true, 1, 5, 10, 5},
      // U+FF0C then U+300A: both squeezed to 0.6 em and stretched back to
      // at most 0.75 em where the line has room.
      {"comma stretched back", U"\u4E2D\uFF0C\u300A\u4E2D", 3, LG_TYPESET_PUNCT_SQUEEZE, false,
       1, 10, 17, 10},
      {"opening mark drawn at its ink", U"\u4E2D\uFF0C\u300A\u4E2D", 3, LG_TYPESET_PUNCT_SQUEEZE,
       false, 2, 17, 25, 15},
      {"full stop squeezed at the line end", U"\u4E2D\u3002", 3,
       LG_TYPESET_PUNCT_SQUEEZE | LG_TYPESET_LINE_END_SQUEEZE, false, 1, 10, 16, 10},
      {"full stop stretched back without line-end squeeze", U"\u4E2D\u3002", 3,
       LG_TYPESET_PUNCT_SQUEEZE, false, 1, 10, 20, 10},
      {"line-start squeeze keeps the opening mark at 0.6 em", U"\u300A\u4E2D", 3,
       LG_TYPESET_PUNCT_SQUEEZE | LG_TYPESET_LINE_START_SQUEEZE, false, 1, 6, 16, 6},
      {"without it the mark stretches back to 0.75 em", U"\u300A\u4E2D", 3,
       LG_TYPESET_PUNCT_SQUEEZE, false, 1, 7, 17, 7},
      {"no squeezing unless justified", U"\u4E2D\uFF0C\u300A\u4E2D", 0,
       LG_TYPESET_PUNCT_SQUEEZE, false, 2, 20, 30, 20},
      {"tab takes the tab stop", U"a\tb", 0, 0, false, 2, 25, 30, 25},
  };
  processor_->SetTabStop(2.0);
  for (const Case& c : cases) {
    processor_->SetAlignment(c.alignment);
    processor_->SetTypesetFlags(c.flags);
    engine_.kerning = c.kerning;
    const Laid laid = Lay(c.text, 200, 1000);
    ASSERT_GT(laid.chars.size(), c.index) << c.what;
    const LG_SIMPLE_CHAR& ch = laid.chars[c.index];
    EXPECT_EQ(ch.boxX0, c.x0) << c.what;
    EXPECT_EQ(ch.boxX1, c.x1) << c.what;
    EXPECT_EQ(ch.originX, c.originX) << c.what;
  }
}

TEST_F(SimpleLayoutTest, FirstLineIndent) {
  processor_->SetFirstLineIndent(2.0);
  Laid laid = Lay(U"ab\ncd", 100, 1000, 0, false);
  EXPECT_EQ(laid.Char(0, 0).originX, 0);   // the first paragraph only when asked
  EXPECT_EQ(laid.Char(1, 0).originX, 20);  // later paragraphs always
  laid = Lay(U"  ab", 100, 1000, 0, true);
  // Leading blanks take no room beside the indent.
  EXPECT_EQ(laid.Char(0, 2).originX, 20);
  laid = Lay(U"ab", 15, 1000, 0, true);  // an indent as wide as the line is dropped
  EXPECT_EQ(laid.Char(0, 0).originX, 0);
}

TEST_F(SimpleLayoutTest, BoxFillsUp) {
  // The first line is placed even when the box is lower than a line.
  Laid laid = Lay(U"ab\ncd", 100, 5);
  EXPECT_EQ(laid.result, LG_LAYOUT_BOX_FULL);
  EXPECT_EQ(laid.count, 3);
  EXPECT_EQ(laid.lines.size(), 1u);
  // A later line that does not fit ends the call; earlier lines stay.
  laid = Lay(U"aaaa bbbb cccc", 50, 15);
  EXPECT_EQ(laid.result, LG_LAYOUT_BOX_FULL);
  EXPECT_EQ(laid.count, 10);
  EXPECT_EQ(laid.lines.size(), 1u);
  // Exactly two lines fit.
  laid = Lay(U"aaaa bbbb cccc", 50, 20);
  EXPECT_EQ(laid.result, LG_LAYOUT_DONE);
  EXPECT_EQ(laid.count, 14);
}

TEST_F(SimpleLayoutTest, ParagraphSpacing) {
  struct Case {
    double gap, spacing;
    double secondBaseline;
  };
  const Case cases[] = {
      {1.0, 0.0, 18},
      {1.0, 1.0, 28},
      {1.5, 0.2, 23},   // spacing raised to gap - 1
      {-1.0, -1.0, 8},  // both left unset: paragraphs overlap by a line
  };
  for (const Case& c : cases) {
    processor_->SetLineGap(c.gap);
    processor_->SetParaSpacing(c.spacing);
    const Laid laid = Lay(U"a\nb", 100, 1000);
    ASSERT_EQ(laid.lines.size(), 2u);
    EXPECT_EQ(laid.lines[1].baseline, c.secondBaseline) << c.gap << " " << c.spacing;
  }
  // Within a paragraph the line gap spaces the baselines.
  processor_->SetLineGap(1.5);
  const Laid laid = Lay(U"aaaa bbbb cccc", 50, 1000);
  EXPECT_EQ(laid.lines[1].baseline, 23);
}

TEST_F(SimpleLayoutTest, BlankLineModes) {
  const std::u32string text = U"a\n\n\n\nb";
  processor_->SetBlankLineMode(0);
  Laid laid = Lay(text, 100, 1000);
  ASSERT_EQ(laid.lines.size(), 5u);
  EXPECT_EQ(laid.lines[4].baseline, 48);

  processor_->SetBlankLineMode(1);
  laid = Lay(text, 100, 1000);
  EXPECT_EQ(laid.result, LG_LAYOUT_DONE);
  EXPECT_EQ(laid.count, 6);
  ASSERT_EQ(laid.lines.size(), 5u);
  EXPECT_EQ(laid.lines[1].baseline, 18);  // the first blank line keeps its height
  EXPECT_EQ(laid.lines[2].baseline, 28);  // the others take none
  EXPECT_EQ(laid.lines[3].baseline, 28);
  EXPECT_EQ(laid.lines[2].recordCount, 1);
  EXPECT_EQ(laid.lines[2].inkRight, 0);
  EXPECT_EQ(laid.lines[4].baseline, 28);
  EXPECT_EQ(laid.chars[3].visible, 0);
  EXPECT_EQ(laid.chars[3].size, 0);

  processor_->SetBlankLineMode(2);
  laid = Lay(text, 100, 1000);
  EXPECT_EQ(laid.count, 6);
  ASSERT_EQ(laid.lines.size(), 2u);
  EXPECT_EQ(laid.lines[0].recordCount, 5);
  EXPECT_EQ(laid.lines[0].charCount, 5);
  EXPECT_EQ(laid.chars[4].originY, 8);
  EXPECT_EQ(laid.lines[1].baseline, 18);
  EXPECT_EQ(laid.lines[1].firstChar, 5);
}

TEST_F(SimpleLayoutTest, CountOnlyConsumesTheSame) {
  const std::u32string text = U"aaaa bbbb cccc dddd eeee ffff\n\ngggg";
  const Laid full = Lay(text, 50, 35);
  const Laid counted = Lay(text, 50, 35, LG_LAYOUT_COUNT_ONLY);
  EXPECT_EQ(full.result, counted.result);
  EXPECT_EQ(full.count, counted.count);
  EXPECT_TRUE(counted.chars.empty());
  EXPECT_TRUE(counted.lines.empty());
}

TEST_F(SimpleLayoutTest, BadArgumentsAndFonts) {
  const LG_BOX box(0, 0, 100, 100);
  processor_->SetBoundaryRect(&box);
  const LG_TEXT_OPTIONS options{0, 1, 1};
  EXPECT_EQ(processor_->LayoutText(nullptr, &options, 0), LG_LAYOUT_BAD_ARGS);
  EXPECT_EQ(processor_->LayoutText(L"", &options, 0), LG_LAYOUT_BAD_ARGS);
  EXPECT_EQ(processor_->LayoutText(L"a", nullptr, 0), LG_LAYOUT_BAD_ARGS);
  EXPECT_EQ(Lay(U"a", 0, 100).result, LG_LAYOUT_BAD_ARGS);
  EXPECT_EQ(Lay(U"a", 100, 0).result, LG_LAYOUT_BAD_ARGS);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(Lay(U"a", nan, 100).result, LG_LAYOUT_BAD_ARGS);
  EXPECT_EQ(Lay(U"a", 100, inf).result, LG_LAYOUT_BAD_ARGS);
  EXPECT_EQ(processor_->SetFont(0, L"latin", 0), 0);
  EXPECT_EQ(processor_->SetFont(0, nullptr, 10), 0);
  EXPECT_EQ(processor_->SetFont(2, L"latin", 10), 0);
  EXPECT_EQ(processor_->SetFont(0, L"", 10), 0);
  // Both font engines refuse family selection.
  EXPECT_EQ(processor_->SetFontAlternate(0, L"Serif", 10), 0);

  // A font the engine stops selecting ends measuring: lines before stay.
  engine_.failing = L"cjk";
  const Laid laid = Lay(U"ab\u4E2D", 100, 100);
  EXPECT_EQ(laid.result, LG_LAYOUT_NO_FONT);
  EXPECT_EQ(laid.count, 2);
  // The last item measured is no break candidate: a and b part.
  EXPECT_EQ(laid.LineTexts(), (std::vector<std::u32string>{U"a", U"b"}));
  engine_.failing.clear();

  // A processor whose fonts have no size lays nothing.
  FakeFontEngine other;
  ISimpleBlockProcessor* bare = LG_CreateSimpleBlockProcessor(&other);
  bare->SetBoundaryRect(&box);
  EXPECT_EQ(bare->LayoutTextDefault(L"a", 0), LG_LAYOUT_BAD_ARGS);
  double lo = -1, hi = -1;
  EXPECT_EQ(bare->MeasureText(L"a", &options, &lo, &hi), 0);
  // The East-Asian font also fills the Western slot when that is unset.
  EXPECT_EQ(bare->SetFont(1, L"cjk", 10), 1);
  EXPECT_EQ(other.fontFile, L"cjk");
  EXPECT_EQ(bare->LayoutTextDefault(L"a", 0), LG_LAYOUT_DONE);
  EXPECT_EQ(other.current, L"cjk");
  EXPECT_EQ(LG_DestroySimpleBlockProcessor(bare), 1);
  EXPECT_EQ(LG_DestroySimpleBlockProcessor(nullptr), 0);
}

TEST_F(SimpleLayoutTest, BoxesPastTheFixedPointRangeFillUp) {
  // Lines of a million pixels: the third baseline leaves the 1/1024 range.
  ASSERT_EQ(processor_->SetFont(0, L"latin", 1e6), 1);
  ASSERT_EQ(processor_->SetFont(1, L"cjk", 1e6), 1);
  processor_->SetFontSize(1e6);
  const Laid laid = Lay(U"a\nb\nc\nd", 1e7, 3e7);
  EXPECT_EQ(laid.result, LG_LAYOUT_BOX_FULL);
  EXPECT_EQ(laid.count, 4);
  ASSERT_EQ(laid.lines.size(), 2u);
  EXPECT_GT(laid.lines[1].baseline, laid.lines[0].baseline);

  // Paragraph spacing that moves the next paragraph's top out of range.
  ASSERT_EQ(processor_->SetFont(0, L"latin", 1e5), 1);
  ASSERT_EQ(processor_->SetFont(1, L"cjk", 1e5), 1);
  processor_->SetFontSize(1e5);
  processor_->SetParaSpacing(30);
  const Laid spaced = Lay(U"a\nb", 1e7, 3e7);
  EXPECT_EQ(spaced.result, LG_LAYOUT_BOX_FULL);
  EXPECT_EQ(spaced.count, 2);
}

TEST_F(SimpleLayoutTest, MeasureText) {
  const LG_TEXT_OPTIONS options{0, 0, 1};
  double lo = 0, hi = 0;
  // The larger paragraph's widths, each plus half an em.
  ASSERT_EQ(processor_->MeasureText(L"aa bbbb\nccc", &options, &lo, &hi), 1);
  EXPECT_EQ(lo, 25);
  EXPECT_EQ(hi, 37);
  ASSERT_EQ(processor_->MeasureText(L"aaaa\nbbbbbbbb", &options, &lo, &hi), 1);
  EXPECT_EQ(lo, 45);
  EXPECT_EQ(hi, 45);
  EXPECT_EQ(processor_->MeasureText(nullptr, &options, &lo, &hi), 0);
  EXPECT_EQ(processor_->MeasureText(L"", &options, &lo, &hi), 0);
}

TEST_F(SimpleLayoutTest, ScriptHint) {
  struct Case {
    std::u32string text;
    int32_t hint;
  };
  const Case cases[] = {{U"abc", 1}, {U"\u4E2D\u6587", 2}, {U"a\u4E2D", 3}};
  for (const Case& c : cases) {
    Lay(c.text, 100, 100);
    EXPECT_EQ(engine_.scriptHint, c.hint);
  }
}

TEST_F(SimpleLayoutTest, VerticalText) {
  processor_->SetWritingMode(1);
  const Laid laid = Lay(U"\u201C\u4E2Da\u201D\u3002", 100, 200);
  ASSERT_EQ(laid.result, LG_LAYOUT_DONE);
  double m[6];
  processor_->GetEnumerator()->GetTransform(m);
  // A layout point (0, 0) is the box's top-right corner.
  EXPECT_EQ(m[0] * 0 + m[2] * 0 + m[4], 100);
  EXPECT_EQ(m[1] * 0 + m[3] * 0 + m[5], 0);
  // (x, y) -> (width - y, x): lines run down the page.
  EXPECT_EQ(m[0] * 5 + m[2] * 7 + m[4], 93);
  EXPECT_EQ(m[1] * 5 + m[3] * 7 + m[5], 5);
  ASSERT_EQ(laid.chars.size(), 5u);
  // Quotation marks become corner brackets.
  EXPECT_EQ(laid.chars[0].code, 0x300E);
  EXPECT_EQ(laid.chars[3].code, 0x300F);
  EXPECT_EQ(laid.chars[1].rotated, 0);  // ideographs stand upright
  EXPECT_EQ(laid.chars[2].rotated, 1);  // Latin letters lie on their side
  // The upright ideograph: pen at the cell's ascent, centred across the
  // column on the baseline.
  const LG_SIMPLE_CHAR& han = laid.chars[1];
  EXPECT_EQ(han.originX, han.boxX0 + 8);
  EXPECT_EQ(han.originY, 10);
  EXPECT_EQ(han.boxY0, 0);
  EXPECT_EQ(han.boxY1, 10);
  EXPECT_EQ(han.boxX1 - han.boxX0, 10);
  // The turned letter sits on the column's middle line.
  const LG_SIMPLE_CHAR& a = laid.chars[2];
  EXPECT_EQ(a.originX, a.boxX0);
  EXPECT_EQ(a.boxY0, 0);
  EXPECT_EQ(a.boxY1, 10);
  EXPECT_EQ(a.originY, 8);
}

TEST_F(SimpleLayoutTest, VerticalPunctuation) {
  struct Case {
    const char* what;
    std::u32string text;
    int32_t style;
    int32_t rotated;
    double originX, originY;
  };
  // The fake full stop's ink: 0.2 em wide, 0.5 em high, 0.1 em from the
  // pen, 0.6 em above the baseline.
  const Case cases[] = {
      {"full stop, style 0: corner, moved a tenth", U"\u4E2D\u3002", 0, 0, 17, 4},
      {"full stop, style 1: centred", U"\u4E2D\u3002", 1, 0, 18, 7},
      {"full stop, style 2: corner", U"\u4E2D\u3002", 2, 0, 17, 4},
      {"parenthesis turned, centred across the column", U"\u4E2D\uFF08", 0, 1, 10, 8},
  };
  processor_->SetWritingMode(1);
  for (const Case& c : cases) {
    processor_->SetPunctuationStyle(c.style);
    const Laid laid = Lay(c.text, 100, 200);
    ASSERT_EQ(laid.chars.size(), 2u) << c.what;
    const LG_SIMPLE_CHAR& mark = laid.chars[1];
    EXPECT_EQ(mark.rotated, c.rotated) << c.what;
    EXPECT_EQ(mark.originX, c.originX) << c.what;
    EXPECT_EQ(mark.originY, c.originY) << c.what;
  }
}

TEST_F(SimpleLayoutTest, RenderCurrentDrawsEachRecordTurnedWhenRotated) {
  processor_->SetWritingMode(1);
  Lay(U"\u4E2Da b", 100, 200);
  ISimpleBlockLayoutEnumerator* e = processor_->GetEnumerator();
  LG_GLYPH_BITMAP bitmap{};
  int32_t left = 0, top = 0;
  EXPECT_EQ(e->RenderCurrent(nullptr, &left, &top), 0);
  e->Reset();
  engine_.rendered.clear();
  std::vector<int32_t> rotated;
  std::vector<uint32_t> codes;
  int32_t index = 0;
  while (e->MoveNext()) {
    LG_SIMPLE_CHAR c{};
    e->GetCurrent(&c);
    codes.push_back(static_cast<uint32_t>(c.code));
    rotated.push_back(c.rotated);
    ASSERT_EQ(e->RenderCurrent(&bitmap, &left, &top), 1);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(top, -7);
    LG_SIMPLE_LINE line{};
    e->FindByPosition(&line);
    EXPECT_LE(line.firstChar, index);
    ++index;
  }
  EXPECT_EQ(engine_.rendered, codes);
  ASSERT_EQ(engine_.turned.size(), rotated.size());
  for (size_t i = 0; i < rotated.size(); ++i) {
    EXPECT_EQ(engine_.turned[i], rotated[i] == 1) << i;
    EXPECT_EQ(engine_.renderedFonts[i], codes[i] == 0x4E2D ? L"cjk" : L"latin") << i;
  }
}

// Hyphenation with patterns made by the test.
class SimpleHyphenTest : public SimpleLayoutTest {
 protected:
  void SetUp() override {
    while (LG_Uninitialize() != 0) {
    }
    root_ = fs::temp_directory_path() / ("sorvel_simple_hyphen_" + std::to_string(getpid()));
    fs::create_directories(root_ / "Resource/Hyphen");
    std::ofstream(root_ / "Resource/Hyphen/en.pattern") << "\xEF\xBB\xBF" << "hy1p\nn1a\n";
    const std::string dir = root_.string();
    ASSERT_EQ(LG_Initialize(std::wstring(dir.begin(), dir.end()).c_str()), 1);
    SimpleLayoutTest::SetUp();
    processor_->SetAlignment(LG_ALIGN_JUSTIFY);
    processor_->SetTypesetFlags(LG_TYPESET_HYPHENATE);
    processor_->SetHyphenationMode(2);
  }
  void TearDown() override {
    SimpleLayoutTest::TearDown();
    while (LG_Uninitialize() != 0) {
    }
    fs::remove_all(root_);
  }
  fs::path root_;
};

TEST_F(SimpleHyphenTest, HyphenatesJustifiedLines) {
  const Laid laid = Lay(U"xx hyphenation", 48, 1000);
  EXPECT_EQ(laid.result, LG_LAYOUT_DONE);
  EXPECT_EQ(laid.count, 14);  // the inserted hyphen is not counted
  EXPECT_EQ(laid.LineTexts(), (std::vector<std::u32string>{U"xx hyphen-", U"ation"}));
  const LG_SIMPLE_CHAR& hyphen = laid.Char(0, 9);
  EXPECT_EQ(hyphen.inserted, 1);
  EXPECT_EQ(hyphen.visible, 1);
  EXPECT_EQ(laid.lines[0].recordCount, 10);
  EXPECT_EQ(laid.lines[1].firstChar, 9);
}

TEST_F(SimpleHyphenTest, OnlyWhereAllowed) {
  struct Case {
    const char* what;
    int32_t mode;
    int32_t alignment;
    uint32_t flags;
    std::u32string first;
  };
  const Case cases[] = {
      {"hyphenation off", 0, LG_ALIGN_JUSTIFY, LG_TYPESET_HYPHENATE, U"xx "},
      {"not justified", 2, LG_ALIGN_LEFT, LG_TYPESET_HYPHENATE, U"xx "},
      {"flag not set", 2, LG_ALIGN_JUSTIFY, 0, U"xx "},
      {"German patterns not loaded", 3, LG_ALIGN_JUSTIFY, LG_TYPESET_HYPHENATE, U"xx "},
      {"by the guessed language: too short to guess", 1, LG_ALIGN_JUSTIFY,
       LG_TYPESET_HYPHENATE, U"xx "},
  };
  for (const Case& c : cases) {
    processor_->SetHyphenationMode(c.mode);
    processor_->SetAlignment(c.alignment);
    processor_->SetTypesetFlags(c.flags);
    const Laid laid = Lay(U"xx hyphenation", 48, 1000);
    ASSERT_FALSE(laid.lines.empty()) << c.what;
    EXPECT_EQ(laid.LineTexts()[0], c.first) << c.what;
  }
  // The guessed language hyphenates English text.
  processor_->SetHyphenationMode(1);
  processor_->SetAlignment(LG_ALIGN_JUSTIFY);
  processor_->SetTypesetFlags(LG_TYPESET_HYPHENATE);
  const Laid laid = Lay(U"the and of hyphenation", 86, 1000);
  EXPECT_EQ(laid.LineTexts()[0], U"the and of hyphen-");
  // Not where a digit cuts the letter run short.
  processor_->SetHyphenationMode(2);
  const Laid digits = Lay(U"xx hyphen4tion", 48, 1000);
  EXPECT_EQ(digits.LineTexts()[0], U"xx ");
}

TEST_F(SimpleHyphenTest, StoppedKitRefusesHyphenatedLayout) {
  while (LG_Uninitialize() != 0) {
  }
  EXPECT_EQ(Lay(U"xx hyphenation", 48, 1000).result, LG_LAYOUT_BAD_ARGS);
  processor_->SetHyphenationMode(0);
  EXPECT_EQ(Lay(U"xx hyphenation", 48, 1000).result, LG_LAYOUT_DONE);
}

}  // namespace
