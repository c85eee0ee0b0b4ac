// The distiller pass: shown strings become page text with their positions,
// spacing and the q/Q stack as the text operators leave them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/Pdf/Header/ContentTextStream.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFObjectReader.h"
#include "Engine/Pdf/Header/PDFTextDistiller.h"
#include "Engine/Pdf/Header/SLContentStream.h"
#include "Engine/Pdf/Text/PDFDistillerPass.h"
#include "Engine/Pdf/Objects/PdfTestUtil.h"

namespace {

// A page whose /F1 is Helvetica with every width 500 from the space on.
class TextPage : public ISLContentPage {
 public:
  explicit TextPage(const std::string& content, const std::string& baseFont = "Helvetica",
                    const std::string& width = " 500", const std::string& moreResources = "")
      : content_(content) {
    std::string widths;
    for (int i = 32; i <= 126; ++i) widths += width;
    // A base font written as a dictionary is the whole font.
    const std::string font = baseFont.rfind("<<", 0) == 0
                                 ? baseFont
                                 : "<< /Type /Font /Subtype /Type1 /BaseFont /" + baseFont +
                                       " /FirstChar 32 /LastChar 126 /Widths [" + widths + "] >>";
    pdftest::Bytes text("<< /Font << /F1 " + font + " >> " + moreResources + " >>");
    PDFObjectReader reader(pdftest::MakeLexer(text, parser_.GetNameTable()), &parser_);
    resources_ = reader.ReadObject(false, false, 0, 0);
    contents_ = pdftest::MemoryStreamObject(content_);
  }
  ~TextPage() override {
    SafeReleaseObject(contents_);
    SafeReleaseObject(resources_);
  }
  int32_t GetPageIndex() override { return 2; }
  PDFParser* GetParser() override { return &parser_; }
  OLObject* GetContents() override { return contents_; }
  OLObject* GetResources() override { return resources_; }
  int32_t GetRotation() override { return 0; }
  QV_BOX GetCropBox() override { return QV_BOX(0, 800, 600, 0); }
  SLDisplayList* GetDisplayList() override { return nullptr; }

 private:
  pdftest::FakeParser parser_;
  pdftest::Bytes content_;
  OLObject* contents_ = nullptr;
  OLObject* resources_ = nullptr;
};

struct Char {
  wchar_t c;
  uint32_t page, counter;
  int32_t index;
  double end;
};

std::vector<Char> Distil(const std::string& content, std::wstring* all = nullptr,
                         TextPage* given = nullptr) {
  TextPage own(content);
  TextPage& page = given != nullptr ? *given : own;
  PDFTextDistiller distiller(nullptr);
  EXPECT_EQ(distiller.Distill(&page), 1);
  std::vector<Char> chars;
  for (PDFTextLine* l = distiller.GetPageText()->FirstLine(); l != nullptr; l = l->nextLine) {
    for (int32_t i = 0; i < l->Count(); ++i) {
      const PDFTextPos& p = l->positions[i];
      chars.push_back({static_cast<wchar_t>(l->chars[i]), static_cast<uint32_t>(p.position),
                       static_cast<uint32_t>(p.position >> 32), p.index, l->boundaries[i]});
    }
  }
  if (all != nullptr) distiller.GetPageText()->GetAllText(true, all);
  return chars;
}

TEST(PDFDistillerPassTest, ArrayElementsHaveTheirOwnCounterValues) {
  std::wstring all;
  const auto chars = Distil("BT /F1 10 Tf 100 700 Td [(A) -250 (B)] TJ ET", &all);
  EXPECT_EQ(all, L"A B");
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_EQ(chars[0].page, 3u);
  EXPECT_EQ(chars[0].counter, 0u);
  EXPECT_EQ(chars[0].index, 0);
  EXPECT_EQ(chars[2].counter, 1u);
  EXPECT_EQ(chars[2].index, 0);
  EXPECT_DOUBLE_EQ(chars[0].end, 105);
  EXPECT_DOUBLE_EQ(chars[2].end, 112.5);
}

TEST(PDFDistillerPassTest, ArraysOfOneElement) {
  std::wstring all;
  Distil("BT /F1 10 Tf 100 700 Td [-250] TJ [(A)] TJ ET", &all);
  EXPECT_EQ(all, L"A");
  const auto chars = Distil("BT /F1 10 Tf 100 700 Td [-250] TJ [(A)] TJ ET");
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_DOUBLE_EQ(chars[0].end, 105);
}

TEST(PDFDistillerPassTest, WordSpacingWidensTheSpaceByte) {
  const auto chars = Distil("BT /F1 10 Tf 10 Tw 100 700 Td (A A) Tj ET");
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_DOUBLE_EQ(chars[0].end, 105);
  EXPECT_DOUBLE_EQ(chars[1].end, 120);
  EXPECT_DOUBLE_EQ(chars[2].end, 125);
}

TEST(PDFDistillerPassTest, CounterAdvancesAtPaintsSavesAndXObjects) {
  // q (0), Q (1), Q unbalanced (2), f (3), /X Do (4): the string is shown at 5.
  const auto chars = Distil("q 2 0 0 2 0 0 cm Q Q f /X Do BT /F1 10 Tf 100 700 Td (A) Tj ET");
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_EQ(chars[0].counter, 5u);
  // The page's own matrix after the unbalanced Q: no doubling.
  EXPECT_DOUBLE_EQ(chars[0].end, 105);
}

TEST(PDFDistillerPassTest, TextStateSurvivesEndTextAndFollowsQ) {
  const auto chars = Distil("BT /F1 10 Tf 2 Tc ET q BT 0 Tc ET Q BT 100 700 Td (AA) Tj ET");
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_DOUBLE_EQ(chars[0].end, 107);
  EXPECT_DOUBLE_EQ(chars[1].end, 114);
}

TEST(PDFDistillerPassTest, TextStateSetOutsideTextHoldsInTheNextText) {
  // Tc 2, Tw 5 and Tz 200 given before BT, as drawing takes them.
  const auto chars = Distil("2 Tc 5 Tw 200 Tz BT /F1 10 Tf 100 700 Td (A A) Tj ET");
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_DOUBLE_EQ(chars[0].end, 114);
  EXPECT_DOUBLE_EQ(chars[1].end, 138);
  EXPECT_DOUBLE_EQ(chars[2].end, 152);
  // q/Q scope it like the rest of the text state.
  const auto scoped = Distil("q 2 Tc Q BT /F1 10 Tf 100 700 Td (A) Tj ET");
  ASSERT_EQ(scoped.size(), 1u);
  EXPECT_DOUBLE_EQ(scoped[0].end, 105);
}

TEST(PDFDistillerPassTest, ShowsWithoutTextObjectOrFontShowNothing) {
  EXPECT_TRUE(Distil("/F1 10 Tf (A) Tj").empty());
  EXPECT_TRUE(Distil("BT (A) Tj ET").empty());
  EXPECT_TRUE(Distil("BT /F9 10 Tf (A) Tj ET").empty());
}

TEST(PDFDistillerPassTest, QuoteOperatorsMoveToTheNextLine) {
  TextPage page("BT /F1 10 Tf 30 TL 100 700 Td (one) Tj (two) ' 5 1 (t e) \" ET");
  PDFTextDistiller distiller(nullptr);
  ASSERT_EQ(distiller.Distill(&page), 1);
  PDFPageText* text = distiller.GetPageText();
  std::wstring all;
  text->GetAllText(true, &all);
  EXPECT_EQ(all, L"one\ntwo\nt e");
  ASSERT_EQ(text->LineCount(), 3);
  PDFTextLine* last = text->FirstLine()->nextLine->nextLine;
  EXPECT_DOUBLE_EQ(last->boundaries[0], 106);  // Tc 1
  EXPECT_DOUBLE_EQ(last->boundaries[1], 117);  // and Tw 5 on the space
  EXPECT_LT(last->top, text->FirstLine()->bottom);
}

TEST(PDFDistillerPassTest, EUFontsNarrowFullWidthAdvances) {
  // Without the EU table the decoder's characters stay; a full em advance
  // is narrowed, others are not.
  struct Case {
    const char* base;
    const char* width;
    double end;
  } cases[] = {{"eu-hz", " 1000", 106.5}, {"EU-HZ", " 500", 105}, {"Helvetica", " 1000", 110}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    const std::string content = "BT /F1 10 Tf 100 700 Td (A) Tj ET";
    TextPage page(content, c.base, c.width);
    const auto chars = Distil(content, nullptr, &page);
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].c, L'A');
    EXPECT_DOUBLE_EQ(chars[0].end, c.end);
  }
}

}  // namespace

namespace {

TEST(PDFDistillerPassTest, ContentTextBlocksAndTheirFirstFlags) {
  TextPage page("BT /F1 10 Tf 12 TL 100 700 Td (A) Tj (B) ' [(C) -250 (D)] TJ ET");
  ContentTextStream stream;
  ASSERT_EQ(stream.Collect(&page), 1);
  const auto& blocks = stream.Blocks();
  ASSERT_EQ(blocks.size(), 4u);
  const uint8_t firsts[] = {1, 0, 1, 0};
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].first, firsts[i]) << i;
    EXPECT_EQ(blocks[i].counter, i) << i;
    EXPECT_EQ(blocks[i].page, 3u);
    ASSERT_EQ(blocks[i].pieces.size(), 1u);
  }
  EXPECT_DOUBLE_EQ(blocks[0].pieces[0].originY, 700);
  EXPECT_DOUBLE_EQ(blocks[1].pieces[0].originY, 688);
  EXPECT_DOUBLE_EQ(blocks[3].pieces[0].originX, 112.5);
  EXPECT_EQ(blocks[2].text, (std::vector<uint32_t>{'C', 0}));
}

}  // namespace

namespace {

TEST(PDFDistillerPassTest, ContentTextBlocksCarryTheDeviceFillColour) {
  struct Case {
    const char* colour;
    int32_t r, g, b;
    int32_t slack;  // CMYK goes through the engine's ink model
  } const cases[] = {
      {"", 0, 0, 0, 1},
      {"1 0 0 rg", 255, 0, 0, 1},
      {"0.5 g", 128, 128, 128, 1},
      {"0 0 0 1 k", 0, 0, 0, 40},
      {"0 1 1 0 k", 255, 0, 0, 40},
      // Stroke colours are not the runs' colour.
      {"0 0 1 RG", 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    TextPage page(std::string("BT /F1 10 Tf 100 700 Td ") + c.colour + " (A) Tj ET");
    ContentTextStream stream;
    ASSERT_EQ(stream.Collect(&page), 1);
    ASSERT_EQ(stream.Blocks().size(), 1u);
    const ContentTextBlock& block = stream.Blocks().front();
    EXPECT_NEAR(block.fillRed, c.r, c.slack);
    EXPECT_NEAR(block.fillGreen, c.g, c.slack);
    EXPECT_NEAR(block.fillBlue, c.b, c.slack);
  }
}

}  // namespace

namespace {

TEST(PDFDistillerPassTest, BothPassesRunEveryRowOfTheirContentStreamTable) {
  for (int32_t pass : {SL_PASS_DISTILLER, SL_PASS_TEXT}) {
    SCOPED_TRACE(pass);
    int32_t rows = 0, bound = 0;
    const SLOperatorEntry* own = SLContentStream::GetOperatorTable(pass, &rows);
    const SLOperatorEntry* table = PDFDistillerPass::Table(pass, &bound);
    ASSERT_EQ(bound, rows);
    for (int32_t i = 0; i < rows; ++i) {
      EXPECT_STREQ(table[i].name, own[i].name);
      EXPECT_EQ(table[i].count, own[i].count) << own[i].name;
      EXPECT_NE(table[i].handler, nullptr) << own[i].name;
    }
  }
  EXPECT_EQ(PDFDistillerPass::Table(SL_PASS_DISPLAY, nullptr), nullptr);
}

// One run shown after `before`, collected by the content-text pass.
ContentTextBlock CollectOne(const std::string& before, const std::string& resources = "") {
  TextPage page(before + " BT /F1 10 Tf 100 700 Td (A) Tj ET", "Helvetica", " 500", resources);
  ContentTextStream stream;
  EXPECT_EQ(stream.Collect(&page), 1);
  EXPECT_EQ(stream.Blocks().size(), 1u);
  return stream.Blocks().empty() ? ContentTextBlock{} : stream.Blocks().front();
}

TEST(PDFDistillerPassTest, ContentTextRunsTakeColourSpacesAndComponents) {
  const std::string spaces =
      "/ColorSpace << /CS0 /DeviceRGB /CS1 [/Indexed /DeviceRGB 1 <00000000ff00>] "
      "/P0 [/Pattern /DeviceRGB] >>";
  struct Case {
    const char* colour;
    int32_t r, g, b;
  } const cases[] = {
      {"/CS0 cs 0 1 0 sc", 0, 255, 0},
      {"/CS0 cs 0 0 1 scn", 0, 0, 255},
      {"/DeviceGray cs 1 sc", 255, 255, 255},
      {"/CS1 cs 1 sc", 0, 255, 0},
      // An unknown space changes nothing; sc then fills the current one.
      {"1 0 0 rg /Nope cs 0 0 1 sc", 0, 0, 255},
      // A pattern colour keeps the components before the pattern's name.
      {"/P0 cs 1 0 0 /Pat scn", 255, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    const ContentTextBlock block = CollectOne(c.colour, spaces);
    EXPECT_NEAR(block.fillRed, c.r, 1);
    EXPECT_NEAR(block.fillGreen, c.g, 1);
    EXPECT_NEAR(block.fillBlue, c.b, 1);
  }
}

TEST(PDFDistillerPassTest, ContentTextRunsCarryTheClipsInForce) {
  struct Case {
    const char* before;
    size_t marks;
    uint32_t counter;
  } const cases[] = {
      {"", 0, 0},
      {"0 0 10 10 re W n", 1, 1},
      {"0 0 10 10 re W n 5 5 1 1 re W* n", 2, 2},
      // Q ends the clips made after its q.
      {"q 0 0 10 10 re W n Q", 0, 3},
      {"0 0 10 10 re W n q 1 1 2 2 re W n Q", 1, 4},
      // A painted path clips nothing.
      {"0 0 10 10 re f", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    const ContentTextBlock block = CollectOne(c.before);
    ASSERT_EQ(block.clipMarks.size(), c.marks);
    for (const ContentTextClipMark& mark : block.clipMarks) EXPECT_EQ(mark.kind, 7);
    EXPECT_EQ(block.counter, c.counter);
  }
}

TEST(PDFDistillerPassTest, ContentTextPassKeepsTextStateSetOutsideText) {
  const ContentTextBlock block = CollectOne("2 Tc 3 Tr 50 Tz");
  EXPECT_DOUBLE_EQ(block.charSpacing, 1);  // 2 x the horizontal scale 0.5
  EXPECT_EQ(block.renderMode, 3u);
  EXPECT_DOUBLE_EQ(block.sizeX, 5);
  const ContentTextBlock inside = CollectOne("BT 7 Tr ET");
  EXPECT_EQ(inside.renderMode, 7u);
}

}  // namespace

namespace {

TEST(PDFDistillerPassTest, Type3LinesTakeTheGlyphSpaceScale) {
  struct Case {
    const char* matrix;
    double height;
  } const cases[] = {
      {"[0.001 0 0 0.001 0 0]", 10},
      {"[0.002 0 0 0.002 0 0]", 20},
      {"[0.001 0 0 -0.0005 0 0]", 5},
      // A degenerate matrix leaves the size as it is.
      {"[0.001 0 0 0 0 0]", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.matrix);
    const std::string font = std::string("<< /Type /Font /Subtype /Type3 /FontMatrix ") + c.matrix +
                             " /FontBBox [0 0 750 750] /FirstChar 97 /LastChar 97 /Widths [500]"
                             " /Encoding << /Differences [97 /a] >> /CharProcs << /a 9 0 R >> >>";
    TextPage page("BT /F1 10 Tf 100 700 Td (a) Tj ET", font);
    PDFTextDistiller distiller(nullptr);
    ASSERT_EQ(distiller.Distill(&page), 1);
    PDFTextLine* line = distiller.GetPageText()->FirstLine();
    ASSERT_NE(line, nullptr);
    EXPECT_DOUBLE_EQ(line->height, c.height);
  }
}

}  // namespace
