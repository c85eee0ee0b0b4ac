#include "Engine/LayoutForge/Complex/Header/ComplexParaProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Engine/LayoutForge/TestSupport/ExactMetricsFont.h"
#include "Engine/LayoutForge/Simple/Header/HyphenPatterns.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

namespace {

constexpr int32_t F = 1024;  // one layout unit in fixed point

LG_FONTLIST Fonts(double size, std::vector<const wchar_t*> names = {L"cjk"}) {
  LG_FONTLIST list;
  list.size = size;
  list.count = static_cast<int32_t>(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    list.entries[i].family = names[i];
    list.entries[i].hasCJK = std::wstring(names[i]) == L"latin" ? 0 : 1;
  }
  return list;
}

// A paragraph of pieces; text pieces carry their text, others one
// placeholder character.
struct Para {
  std::vector<LG_INLINEPIECE> pieces;
  std::vector<std::wstring> texts;
  std::vector<uint32_t> offsets{0};
  std::wstring text;
  std::vector<uint8_t> noBreak, fixedSpacing, isolation;

  LG_INLINEPIECE& Add(const std::wstring& t, const LG_FONTLIST& fonts, int32_t kind = 0) {
    LG_INLINEPIECE p;
    p.kind = kind;
    p.fontList = fonts;
    p.sourceIndex = static_cast<int32_t>(pieces.size());
    pieces.push_back(p);
    texts.push_back(t);
    text += t;
    offsets.push_back(static_cast<uint32_t>(text.size()));
    return pieces.back();
  }
  void Mark(std::vector<uint8_t>* bits, size_t i) {
    bits->resize(text.size() / 8 + 1);
    (*bits)[i >> 3] |= static_cast<uint8_t>(1u << (i & 7));
  }
  static LG_MARKS Marks(const std::vector<uint8_t>& bits) {
    return LG_MARKS{bits.data(), bits.size() * 8};
  }
};

class ComplexParaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LG_Initialize(SORVEL_RESOURCE_ROOT); }
  static void TearDownTestSuite() { LG_Uninitialize(); }

  void SetUp() override {
    decorator_.Start();
    para_.SetFontEngine(&decorator_);
    para_.SetEnumerator(&enumerator_);
    para_.typesetFlags = 0x10;  // anything but plain layout
    para_.lineObserver = [this](const CComplexParaProcessor& p) {
      lines_.push_back(p.GetCurrentLine());
      starts_.push_back(p.GetCurrentLineStart());
      lineCells_.push_back(p.GetLineCells());
    };
  }

  int32_t Lay(Para& p, double width, double height = 1000, uint32_t options = 0x101,
              const char* language = "zh", double top = 0) {
    box_ = CRectBoundary(top, height, 0, width);
    para_.boundary = &box_;
    para_.top = LG_ToFixed(top);
    para_.em = 0;  // each test paragraph brings its own font list
    lines_.clear();
    starts_.clear();
    lineCells_.clear();
    return para_.LayoutParagraph(p.pieces.data(), static_cast<int32_t>(p.pieces.size()),
                                 p.offsets.data(), 0, p.text.c_str(), p.text.size(), language,
                                 Para::Marks(p.noBreak), Para::Marks(p.fixedSpacing),
                                 Para::Marks(p.isolation), options);
  }
  int32_t LayText(const std::wstring& text, double width, double size = 10,
                  uint32_t options = 0x101) {
    para_text_ = Para();
    para_text_.Add(text, Fonts(size));
    return Lay(para_text_, width, 1000, options);
  }
  // The x of every cell of the one line laid.
  std::vector<int32_t> Xs(size_t line = 0) const {
    std::vector<int32_t> xs;
    for (const LG_LAYOUTCELL& c : lineCells_.at(line)) xs.push_back(c.x);
    return xs;
  }

  ExactMetricsFont font_;
  CInnerFontEngineDecorator decorator_{&font_};
  CComplexBlockLayoutEnumerator enumerator_;
  CComplexParaProcessor para_;
  CRectBoundary box_{0, 0, 0, 0};
  Para para_text_;
  std::vector<LG_LINEBREAK> lines_;
  std::vector<int32_t> starts_;
  std::vector<std::vector<LG_LAYOUTCELL>> lineCells_;
};

// --- driver ---------------------------------------------------------------

TEST_F(ComplexParaTest, OneLineFits) {
  EXPECT_EQ(LayText(L"中文", 100), LG_PARA_DONE);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(para_.GetParagraphBottom(), 10 * F);
  EXPECT_EQ(enumerator_.GetCount(), 2);
}

TEST_F(ComplexParaTest, BoxFullAndForcedFirstLine) {
  // Three lines of two characters; the box holds two.
  EXPECT_EQ(LayText(L"中文中文中文", 20, 10, 0x101), LG_PARA_DONE);
  EXPECT_EQ(lines_.size(), 3u);
  Para p;
  p.Add(L"中文中文中文", Fonts(10));
  EXPECT_EQ(Lay(p, 20, 25), LG_PARA_FULL);
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(starts_, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(para_.GetCurrentLine().y, 10 * F);  // the last line placed
  EXPECT_EQ(Lay(p, 20, 5), LG_PARA_FULL);
  EXPECT_TRUE(lines_.empty());
  para_.forceFirstLine = true;
  EXPECT_EQ(Lay(p, 20, 5), LG_PARA_FULL);
  EXPECT_EQ(lines_.size(), 1u);
}

TEST_F(ComplexParaTest, LineHeightAndRaise) {
  Para p;
  LG_FONTLIST body = Fonts(16);
  p.Add(L"中文中文", body).lineHeightRatio = 1.5;
  EXPECT_EQ(Lay(p, 32), LG_PARA_DONE);
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[1].y - (lines_[0].y + lines_[0].ascent - lines_[0].descent), 8 * F);
  const int32_t height = lines_[0].ascent - lines_[0].descent;  // 12.8 + 3.2, truncated

  // A superscript twice the body size reaches above the line box; the line
  // moves up into the leading by no more than 0.8 of it.
  Para q;
  q.Add(L"aa ", body).lineHeightRatio = 1.5;
  LG_FONTLIST sup = body;
  sup.superscript = 1;
  sup.scriptSize = 32;
  q.Add(L"bb", sup);
  EXPECT_EQ(Lay(q, 34), LG_PARA_DONE);
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[1].raise, LG_ToFixed(6.4));
  EXPECT_EQ(lines_[1].y, height + 8 * F);
  // With the scale of the body the raise is the script's lift alone.
  sup.scriptSize = 16;
  q.pieces[1].fontList = sup;
  EXPECT_EQ(Lay(q, 34), LG_PARA_DONE);
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_LT(lines_[1].raise, LG_ToFixed(6.4));
  EXPECT_GT(lines_[1].raise, 0);
}

TEST_F(ComplexParaTest, MeasuredWidths) {
  para_.measuring = true;
  Para p;
  p.Add(L"ab cd", Fonts(10, {L"latin"}));
  EXPECT_EQ(Lay(p, 1, 1, 0x1), LG_PARA_DONE);
  // Runs "ab " (12.5) and "cd" (10), plus half the font size.
  EXPECT_EQ(para_.GetMinimumWidth(), LG_ToFixed(12.5 + 5));
  EXPECT_EQ(para_.GetMaximumWidth(), LG_ToFixed(22.5 + 5));
  EXPECT_TRUE(lines_.empty());
}

TEST_F(ComplexParaTest, CannotStart) {
  Para p;
  p.Add(L"中", Fonts(10));
  EXPECT_EQ(Lay(p, 100, 1000, 0x101, "zh", 5), LG_PARA_DONE);
  para_.top = -F;  // above the boundary
  EXPECT_EQ(para_.LayoutParagraph(p.pieces.data(), 1, p.offsets.data(), 0, p.text.c_str(), 1, "zh",
                                  {}, {}, {}, 0x101),
            LG_PARA_CANNOT_START);
  EXPECT_EQ(para_.LayoutParagraph(p.pieces.data(), 1, p.offsets.data(), 0, L"", 0, "zh", {}, {},
                                  {}, 0x101),
            LG_PARA_CANNOT_START);
  // A list whose font cannot be had gives way to an installed face; with
  // no face at all the paragraph cannot start.
  font_.failing.insert(L"cjk");
  EXPECT_EQ(Lay(p, 100), LG_PARA_DONE);
  font_.refuseAll = true;
  EXPECT_EQ(Lay(p, 100), LG_PARA_CANNOT_START);
  font_.refuseAll = false;
  font_.failing.clear();
  // Without a formula layout a formula piece cannot be set: the line ends
  // before it.
  para_.SetFormulaLayout(nullptr);
  Para r;
  r.Add(L"中", Fonts(10));
  r.Add(L"\u7684", Fonts(10), LG_PIECE_FORMULA);
  EXPECT_EQ(Lay(r, 100), LG_PARA_CANNOT_START);
  EXPECT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0].end, 1);
}

TEST_F(ComplexParaTest, FixedPointLimits) {
  EXPECT_EQ(LG_ToFixed(std::nan("")), 0);
  EXPECT_EQ(LG_ToFixed(1e300), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(LG_ToFixed(-1e300), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(LG_ToFixed(-1.5), -1536);
  // A chapter laid as one flow near the end of the range: the line that
  // would leave it ends the paragraph as a full box.
  Para p;
  p.Add(L"中中中中", Fonts(10));
  EXPECT_EQ(Lay(p, 10, 1e9, 0x101, "zh", 2097140), LG_PARA_FULL);
  EXPECT_EQ(lines_.size(), 2u);  // tops 2097140 and 2097150; 2097160 is out of range
  EXPECT_EQ(para_.GetCurrentLine().y, 2097150 * F);
  // A band of no width: the forced first line holds one cell at the
  // price of its penalty + 1, not a division by zero.
  para_.forceFirstLine = true;
  EXPECT_EQ(Lay(p, 0), LG_PARA_FULL);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0].end, 1);
  EXPECT_EQ(lines_[0].cost, 1.0);
}

TEST_F(ComplexParaTest, InitialLetterSize) {
  const LG_FONTLIST body = Fonts(10);
  double size = 0;
  EXPECT_TRUE(para_.FitInitialLetterSize(body, 3, Fonts(20), L"中", &size, 1.2));
  EXPECT_DOUBLE_EQ(size, 34);  // 3 lines of 10 and two leadings of 2
  EXPECT_FALSE(para_.FitInitialLetterSize(body, 3, Fonts(0), L"中", &size, 1.2));
  EXPECT_FALSE(para_.FitInitialLetterSize(body, 0, Fonts(20), L"中", &size, 1.2));
  EXPECT_FALSE(para_.FitInitialLetterSize(body, 3, Fonts(20), L"中", nullptr, 1.2));
}

// --- break flags ----------------------------------------------------------

TEST_F(ComplexParaTest, BreakFlags) {
  struct Case {
    const wchar_t* text;
    size_t index;
    int flag;
  } cases[] = {
      {L"http://example.com", 6, 1},  // after the second slash
      {L"A\u00B7B", 0, 1},
      {L"A\u00B7B", 1, 1},
      {L"don\u2019t", 3, 1},
      {L"a b", 1, 0},
  };
  para_.measuring = true;
  for (const Case& c : cases) {
    Para p;
    p.Add(c.text, Fonts(10, {L"latin"}));
    ASSERT_EQ(Lay(p, 1000), LG_PARA_DONE) << c.text;
    EXPECT_EQ(para_.GetBreakFlags().at(c.index), c.flag) << c.text;
  }
  Para one;
  one.Add(L"a", Fonts(10));
  ASSERT_EQ(Lay(one, 1000), LG_PARA_DONE);
  const uint32_t a = 'a';
  char raw = 9;
  set_linebreaks(&a, 1, "zh", &raw);
  EXPECT_EQ(para_.GetBreakFlags(), (std::vector<uint8_t>{static_cast<uint8_t>(raw)}));

  Para marked;
  marked.Add(L"a b", Fonts(10));
  marked.Mark(&marked.noBreak, 0);
  marked.Mark(&marked.noBreak, 1);
  ASSERT_EQ(Lay(marked, 1000), LG_PARA_DONE);
  EXPECT_EQ(para_.GetBreakFlags()[0], 3);
  EXPECT_EQ(para_.GetBreakFlags()[1], 2);
}

TEST_F(ComplexParaTest, HyphenationPatternsByMode) {
  struct Case {
    int32_t mode;
    const char* language;
    int32_t code;
  } cases[] = {{1, "EN", 2}, {1, "en-GB", 2}, {1, "de", 3}, {1, "zh", 0}, {2, "zh", 2},
               {3, nullptr, 3}, {4, "en", 4}, {9, "en", 0}};
  para_.measuring = true;
  Para p;
  p.Add(L"word", Fonts(10));
  for (const Case& c : cases) {
    para_.hyphenationMode = c.mode;
    ASSERT_EQ(Lay(p, 100, 100, 0x101, c.language), LG_PARA_DONE);
    const CHyphenPatterns* expected =
        c.code != 0 && LG_IsHyphenationLoaded(c.code) ? LG_GetHyphenPatterns(c.code) : nullptr;
    EXPECT_EQ(para_.GetHyphenator(), expected) << c.mode << " " << (c.language ? c.language : "");
  }
}

TEST_F(ComplexParaTest, VerticalQuotes) {
  para_.SetWritingMode(1);
  Para p;
  p.Add(L"\u201C\u4E2D\u201D\u2018\u6587\u2019", Fonts(10));
  ASSERT_EQ(Lay(p, 100), LG_PARA_DONE);
  EXPECT_EQ(para_.GetText(),
            (std::vector<uint32_t>{0x300E, 0x4E2D, 0x300F, 0x300C, 0x6587, 0x300D}));
}

// --- cells ----------------------------------------------------------------

TEST_F(ComplexParaTest, FontFallback) {
  Para p;
  p.Add(L"A\u4E2D\u03A9", Fonts(10, {L"latin", L"cjk"}));
  p.pieces[0].fontList.entries[1].hasCJK = 1;
  ASSERT_EQ(Lay(p, 100), LG_PARA_DONE);
  const auto& cells = lineCells_.at(0);
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_STREQ(cells[0].fontFamily, L"latin");
  EXPECT_STREQ(cells[1].fontFamily, L"cjk");
  EXPECT_EQ(cells[1].hasCJK, 1);
  EXPECT_STREQ(cells[2].fontFamily, L"cjk");

  // No entry has the glyph: the last one is used at one font size. (The
  // fonts changed: the engine is bound again.)
  font_.missing.insert(0x03A9);
  para_.SetFontEngine(&decorator_);
  ASSERT_EQ(Lay(p, 100), LG_PARA_DONE);
  EXPECT_STREQ(lineCells_.at(0)[2].fontFamily, L"cjk");
  EXPECT_EQ(lineCells_.at(0)[2].advance, 10 * F);
}

TEST_F(ComplexParaTest, CompressionOfPunctuation) {
  para_.typesetFlags = LG_TYPESET_COMPRESS;
  struct Case {
    const wchar_t* text;
    std::vector<int32_t> advances, maxima;
  } cases[] = {
      // comma then closing parenthesis: both at max(ink 3, 0.6 x 10)
      {L"\uFF0C\uFF09\u4E2D", {6 * F, 6 * F, 10 * F}, {7680, 10 * F, 10 * F}},
      // comma then opening parenthesis: the opening one may grow to 0.75
      {L"\uFF0C\uFF08\u4E2D", {6 * F, 6 * F, 10 * F}, {7680, 7680, 10 * F}},
      // a closing corner bracket is not squeezed
      {L"\u300D\u4E2D", {10 * F, 10 * F}, {10 * F, 10 * F}},
  };
  for (const Case& c : cases) {
    para_text_ = Para();
    para_text_.Add(c.text, Fonts(10));
    ASSERT_EQ(Lay(para_text_, 100, 1000, 0x101 | LG_PARA_NO_EMIT), LG_PARA_DONE);
    std::vector<int32_t> adv, max;
    for (const LG_LAYOUTCELL& cell : para_.GetCells()) {
      adv.push_back(cell.advance);
      max.push_back(cell.maxAdvance);
    }
    EXPECT_EQ(adv, c.advances) << c.text;
    EXPECT_EQ(max, c.maxima) << c.text;
  }
  // The second of two slashes moves back by 40 % of its advance.
  para_text_ = Para();
  para_text_.Add(L"a//", Fonts(10, {L"latin"}));
  ASSERT_EQ(Lay(para_text_, 100, 1000, 0x101 | LG_PARA_NO_EMIT), LG_PARA_DONE);
  EXPECT_EQ(para_.GetCells()[2].x, 10 * F - 2 * F);
}

TEST_F(ComplexParaTest, HanLatinSpacing) {
  para_.typesetFlags = LG_TYPESET_AUTOSPACE;
  EXPECT_EQ(LayText(L"\u4E2DA\u4E2D\u3002", 100), LG_PARA_DONE);
  // A quarter em on both sides of the letter, nothing before the full stop.
  EXPECT_EQ(Xs(), (std::vector<int32_t>{0, 12 * F + 512, 20 * F, 30 * F}));
}

TEST_F(ComplexParaTest, KerningAndItalicSpacing) {
  font_.kerning = true;
  struct Case {
    int32_t flags;
    bool split;   // "A" and "V" in pieces of their own
    bool italic;  // the first piece italic
    int32_t x;    // where the V lands
  } cases[] = {
      {LG_TYPESET_KERNING, false, false, 4 * F},
      {0, false, false, 5 * F},
      {LG_TYPESET_KERNING, true, false, 5 * F},  // a new piece: no kerning
      {LG_TYPESET_AUTOSPACE, true, true, 5 * F + 1280},  // em / 8 after italic
      {LG_TYPESET_AUTOSPACE, true, false, 5 * F},
  };
  for (const Case& c : cases) {
    para_.typesetFlags = c.flags;
    Para p;
    LG_FONTLIST first = Fonts(10);
    if (c.italic) first.style = LG_SLANT_ITALIC;
    if (c.split) {
      p.Add(L"A", first);
      p.Add(L"V", Fonts(10));
    } else {
      p.Add(L"AV", first);
    }
    ASSERT_EQ(Lay(p, 100), LG_PARA_DONE);
    EXPECT_EQ(Xs().at(1), c.x) << c.flags << c.split << c.italic;
  }
}

TEST_F(ComplexParaTest, ObjectsScaledToTheLine) {
  struct Case {
    double box[4];
    double margins;
    std::vector<double> scaled;
  } cases[] = {
      {{0, 0, 300, 150}, 0, {0, 0, 200, 100}},
      {{0, 0, 0, 50}, 20, {0, 0, 0, 50}},   // no width: not scaled
      {{0, 0, 30, 60}, 210, {0, 0, 0, 0}},  // no room left: empty, never negative
  };
  for (const Case& c : cases) {
    Para p;
    LG_INLINEPIECE& o = p.Add(L"\u7684", Fonts(10), LG_PIECE_OBJECT);
    std::copy(c.box, c.box + 4, o.objectBox);
    o.margins[0] = o.margins[1] = c.margins / 2;
    ASSERT_EQ(Lay(p, 200), LG_PARA_DONE);
    const LG_LAYOUTCELL& cell = lineCells_.at(0).at(0);
    EXPECT_EQ(std::vector<double>(cell.objectBox, cell.objectBox + 4), c.scaled);
    EXPECT_EQ(cell.advance, LG_ToFixed(c.scaled[2]));
    EXPECT_EQ(cell.ascent, LG_ToFixed(c.scaled[3]));
    EXPECT_EQ(cell.descent, 0);
  }
}

TEST_F(ComplexParaTest, SupplementaryCharacter) {
  font_.advances[0x1F600] = 0.7;
  Para p;
  p.Add(L"a", Fonts(10));
  p.Add(L"\u7684", Fonts(10), LG_PIECE_SUPPLEMENTARY).codePoint = 0x1F600;
  ASSERT_EQ(Lay(p, 100), LG_PARA_DONE);
  const auto& cells = lineCells_.at(0);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[1].advance, 7 * F);
  EXPECT_EQ(cells[1].codePoint, 0x1F600);
}

// --- line breaking --------------------------------------------------------

TEST_F(ComplexParaTest, NarrowBandTakesOneCell) {
  para_.forceFirstLine = true;
  EXPECT_EQ(LayText(L"\u4E2D\u6587", 3), LG_PARA_FULL);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0].end, 1);
}

TEST_F(ComplexParaTest, AllowedBreakBeatsABreakInsideAWord) {
  Para p;
  p.Add(L"abcd efgh", Fonts(10, {L"latin"}));
  ASSERT_EQ(Lay(p, 32.5), LG_PARA_DONE);  // "abcd ef" fits
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[0].end, 5);  // the space joins the first line
  EXPECT_EQ(starts_[1], 5);
}

TEST_F(ComplexParaTest, EqualCostTakesTheLongerLine) {
  Para p;
  p.Add(L"\u4E2D\u4E2D\u4E2D", Fonts(10)).letterSpacing = -1;  // every cell at x 0
  ASSERT_EQ(Lay(p, 15), LG_PARA_DONE);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0].end, 3);
}

TEST_F(ComplexParaTest, TrailingBlanks) {
  struct Case {
    bool fixedSpacing;
    bool noBreak;
    int32_t end;
  } cases[] = {{false, false, 4}, {true, false, 2}, {false, true, 2}};
  for (const Case& c : cases) {
    Para p;
    p.Add(L"ab  cd", Fonts(10, {L"latin"}));
    if (c.fixedSpacing) p.Mark(&p.fixedSpacing, 2);
    if (c.noBreak) p.Mark(&p.noBreak, 2);
    ASSERT_EQ(Lay(p, 12), LG_PARA_DONE);
    ASSERT_GE(lines_.size(), 2u);
    EXPECT_EQ(lines_[0].end, c.end) << c.fixedSpacing << c.noBreak;
  }
}

TEST_F(ComplexParaTest, HyphenationCandidates) {
  if (!LG_IsHyphenationLoaded(LG_HYPHEN_ENGLISH)) GTEST_SKIP() << "no English patterns";
  para_.typesetFlags = LG_TYPESET_HYPHENATE;
  para_.hyphenationMode = 2;
  struct Case {
    const wchar_t* word;
    double width;
    std::vector<int32_t> hyphenEnds;
  } cases[] = {
      // hy-phen-ation: "hy" fills 25 %, "hyphen" 75 % of 40
      {L"hyphenation", 40, {6}},
      // ta-ble: 10 of 13 is 77 %, and the hyphen (2.5) still fits
      {L"table", 13, {2}},
      {L"table", 15, {}},  // 67 %: too empty
      // four letters: never 2 + 3
      {L"data", 6, {}},
      {L"data", 8, {}},
      {L"data", 12, {}},
      {L"data", 14, {}},
  };
  for (const Case& c : cases) {
    Para p;
    p.Add(c.word, Fonts(10, {L"latin"})).alignment = LG_ALIGN_JUSTIFY;
    std::vector<int32_t> ends;
    para_.lineObserver = [&](const CComplexParaProcessor& proc) {
      if (proc.GetCurrentLineStart() != 0) return;
      std::vector<LG_BREAKCANDIDATE> list;
      const_cast<CComplexParaProcessor&>(proc).FindBreakCandidates(0, proc.GetCurrentLine().y,
                                                                   &list);
      for (const LG_BREAKCANDIDATE& b : list) {
        if (!b.hyphenated) continue;
        ends.push_back(b.end);
        const double fill = static_cast<double>(b.maximumWidth - 2560) / b.availableWidth;
        EXPECT_GE(fill, 0.7);
        EXPECT_LE(fill, 1.0);
      }
    };
    ASSERT_EQ(Lay(p, c.width), LG_PARA_DONE);
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(ends, c.hyphenEnds) << c.word << " " << c.width;
  }
}

TEST_F(ComplexParaTest, HyphenatedLineCountsNoAtomForTheHyphen) {
  if (!LG_IsHyphenationLoaded(LG_HYPHEN_ENGLISH)) GTEST_SKIP() << "no English patterns";
  para_.typesetFlags = LG_TYPESET_HYPHENATE;
  para_.hyphenationMode = 2;
  Para p;
  LG_INLINEPIECE& piece = p.Add(L"table", Fonts(10, {L"latin"}));
  piece.alignment = LG_ALIGN_JUSTIFY;
  // Break after "ta" is the only place with an allowed position nearby: a
  // no-break mark makes every plain break dearer than the hyphenated one.
  for (size_t i = 0; i < 5; ++i) p.Mark(&p.noBreak, i);
  ASSERT_EQ(Lay(p, 13), LG_PARA_DONE);
  ASSERT_GE(lines_.size(), 2u);
  ASSERT_EQ(lines_[0].hyphenated, 1);
  ASSERT_EQ(lineCells_[0].size(), 3u);
  EXPECT_EQ(lineCells_[0][2].character, '-');
  EXPECT_EQ(lineCells_[0][2].inserted, 1);
  EXPECT_EQ(enumerator_.GetCount(), 5);
}

// Hyphens looked for only where one could win give the lines hyphens looked
// for in every word near a line's end give: paragraphs of long words, with
// pieces of two sizes and stretches where no plain break is allowed, at
// widths from a word to a column.
TEST_F(ComplexParaTest, HyphensSoughtWhereTheyCanWinGiveTheSameLines) {
  if (!LG_IsHyphenationLoaded(LG_HYPHEN_ENGLISH)) GTEST_SKIP() << "no English patterns";
  para_.typesetFlags = LG_TYPESET_HYPHENATE;
  para_.hyphenationMode = 2;
  const std::wstring texts[] = {
      L"hyphenation",
      L"The unquestionably extraordinary circumstances of the whaling establishment",
      L"a b c uncharacteristically d e f representational g h incomprehensibilities",
      L"Notwithstanding the considerable inconvenience, the administration's "
      L"recommendations were implemented",
  };
  struct Line {
    int32_t start, end, y;
    uint8_t hyphenated;
    double cost;
    std::vector<int32_t> xs;
    bool operator==(const Line& o) const {
      return start == o.start && end == o.end && y == o.y && hyphenated == o.hyphenated &&
             cost == o.cost && xs == o.xs;
    }
  };
  auto lay = [&](const std::wstring& text, double width, int variant, bool every) {
    Para p;
    // Variant 1: the middle of the text in a larger size; 2: no plain
    // break allowed in its first half.
    const size_t cut = variant == 1 ? text.size() / 3 : text.size();
    p.Add(text.substr(0, cut), Fonts(10, {L"latin"})).alignment = LG_ALIGN_JUSTIFY;
    if (cut < text.size())
      p.Add(text.substr(cut), Fonts(13, {L"latin"})).alignment = LG_ALIGN_JUSTIFY;
    if (variant == 2)
      for (size_t i = 0; i < text.size() / 2; ++i) p.Mark(&p.noBreak, i);
    para_.everyHyphen = every;
    EXPECT_EQ(Lay(p, width), LG_PARA_DONE);
    std::vector<Line> lines;
    for (size_t i = 0; i < lines_.size(); ++i)
      lines.push_back(Line{starts_[i], lines_[i].end, lines_[i].y, lines_[i].hyphenated,
                           lines_[i].cost, Xs(i)});
    return lines;
  };
  int hyphenated = 0;
  for (const std::wstring& text : texts)
    for (int variant = 0; variant < 3; ++variant)
      for (double width = 12; width <= 260; width += 7) {
        const std::vector<Line> every = lay(text, width, variant, true);
        const std::vector<Line> sought = lay(text, width, variant, false);
        EXPECT_TRUE(every == sought) << std::string(text.begin(), text.end()) << " variant "
                                     << variant << " width " << width;
        for (const Line& l : every) hyphenated += l.hyphenated;
      }
  para_.everyHyphen = false;
  // The table reaches lines that end on a hyphen.
  EXPECT_GT(hyphenated, 20);
}

// --- alignment ------------------------------------------------------------

TEST_F(ComplexParaTest, Alignments) {
  struct Case {
    int32_t alignment;
    double width;
    uint32_t options;
    std::vector<int32_t> xs;
  } cases[] = {
      {LG_ALIGN_CENTRE, 20, 0x101, {5 * F, 10 * F}},
      {LG_ALIGN_END, 20, 0x101, {10 * F, 15 * F}},
      {LG_ALIGN_START, 20, 0x101, {0, 5 * F}},
  };
  for (const Case& c : cases) {
    Para p;
    p.Add(L"aa", Fonts(10, {L"latin"})).alignment = c.alignment;
    ASSERT_EQ(Lay(p, c.width, 1000, c.options), LG_PARA_DONE);
    EXPECT_EQ(Xs(), c.xs) << c.alignment;
  }
}

TEST_F(ComplexParaTest, Justification) {
  struct Case {
    double width;
    double limit;
    const wchar_t* text;
    std::vector<int32_t> xs;
  } cases[] = {
      // "aa bb cc" is 35 wide: 12 units over two points, then 13 fixed units
      {47, -1, L"aa bb cc", {0, 5 * F, 10 * F, 18 * F + 512, 23 * F + 512, 28 * F + 512,
                              37 * F, 42 * F}},
      {35 + 13.0 / F, -1, L"aa bb cc", {0, 5 * F, 10 * F, 12 * F + 512 + 7, 17 * F + 512 + 7,
                                        22 * F + 512 + 7, 25 * F + 13, 30 * F + 13}},
      // points after cells of 8 and 20 at em 16: at most (8 + 16) x 0.5 = 12
      {100, 0.5, L"\u7532\u4E59\u4E19", {0, 14 * F, 40 * F}},
      // no point at all: the gap stays at the end
      {100, -1, L"abcd", {0, 5 * F, 10 * F, 15 * F}},
  };
  font_.advances[0x7532] = 0.5;
  font_.advances[0x4E59] = 1.25;
  for (const Case& c : cases) {
    Para p;
    p.Add(c.text, Fonts(c.text[0] < 0x100 ? 10 : 16, {L"cjk"})).alignment = LG_ALIGN_JUSTIFY;
    para_.justificationLimit = c.limit;
    ASSERT_EQ(Lay(p, c.width, 1000, 0x1), LG_PARA_DONE);
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(Xs(), c.xs) << c.width << " " << c.limit;
  }
  // The last line of a paragraph is not justified.
  Para p;
  p.Add(L"aa bb cc", Fonts(10)).alignment = LG_ALIGN_JUSTIFY;
  para_.justificationLimit = -1;
  ASSERT_EQ(Lay(p, 47, 1000, 0x101), LG_PARA_DONE);
  EXPECT_EQ(Xs()[3], 12 * F + 512);
}

TEST_F(ComplexParaTest, CompressionAtLineEnds) {
  struct Case {
    int32_t flags;
    const wchar_t* text;
    size_t cell;
    int32_t advance;
  } cases[] = {
      {0x4 | 0x8, L"\uFF08\u4E2D", 0, 5 * F},   // opening bracket at half width
      {0x4, L"\uFF08\u4E2D", 0, 10 * F},        // given back without 0x8
      {0x4 | 0x40, L"\u4E2D\uFF0C", 1, 5 * F},  // comma at the end, half width
      {0x4, L"\u4E2D\uFF0C", 1, 10 * F},        // grows back without 0x40
      {0x4, L"\u4E2D\uFF0C\u4E2D", 1, 10 * F},  // a line with room: full width again
  };
  for (const Case& c : cases) {
    para_.typesetFlags = c.flags;
    EXPECT_EQ(LayText(c.text, 100), LG_PARA_DONE);
    EXPECT_EQ(lineCells_.at(0).at(c.cell).advance, c.advance) << c.flags;
  }
  para_.typesetFlags = 0x4 | 0x8;
  EXPECT_EQ(LayText(L"\uFF08\u4E2D", 100), LG_PARA_DONE);
  EXPECT_EQ(Xs()[1], 5 * F);
}

TEST_F(ComplexParaTest, JustificationPoints) {
  struct Case {
    const wchar_t* text;
    std::vector<uint8_t> points;
  } cases[] = {
      {L"a-b", {0, 0, 0}},
      {L"a/b", {0, 0, 0}},
      {L"\u4E2D\u4E2D", {0, 1}},
      {L"a b", {0, 0, 1}},
  };
  for (const Case& c : cases) {
    para_text_ = Para();
    para_text_.Add(c.text, Fonts(10));
    ASSERT_EQ(LayText(c.text, 100), LG_PARA_DONE);
    para_.MarkJustificationPoints();
    std::vector<uint8_t> points;
    for (const LG_LAYOUTCELL& cell : para_.GetLineCells()) points.push_back(cell.justificationPoint);
    EXPECT_EQ(points, c.points) << c.text;
  }
}

}  // namespace
