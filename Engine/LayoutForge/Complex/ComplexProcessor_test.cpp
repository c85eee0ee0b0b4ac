#include "Engine/LayoutForge/Complex/Header/ComplexProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/LayoutForge/TestSupport/ExactMetricsFont.h"

namespace {

LG_FONTLIST TestFonts(double size) {
  LG_FONTLIST list;
  list.size = size;
  list.count = 1;
  list.entries[0].family = L"cjk";
  return list;
}

LG_INLINEPIECE Piece(int32_t kind, const wchar_t* text = nullptr, double size = 10) {
  LG_INLINEPIECE p;
  p.kind = kind;
  p.text = const_cast<wchar_t*>(text);
  p.fontList = TestFonts(size);
  return p;
}

// A formula of fixed extent whose parts are made by hand.
class FakeFormula : public ILgFormulaLayout {
 public:
  bool Parse(const wchar_t* text) override {
    parsed = text;
    return true;
  }
  void Measure(ILigareFontEngine*, const LG_FONTLIST&, double size) override {
    width = 2 * size;
    scale = 1;
  }
  void Scale(double factor) override { scale *= factor; }
  double GetWidth() const override { return width * scale; }
  double GetAscent() const override { return 8 * scale; }
  double GetDescent() const override { return -2 * scale; }
  int32_t AppendCells(std::vector<LG_LAYOUTCELL>* cells) override {
    LG_LAYOUTCELL glyph;
    glyph.character = 'x';
    glyph.kind = 0;
    glyph.fontSize = 5;
    glyph.visible = 1;
    glyph.x = 2 * 1024;
    glyph.y = 8 * 1024;
    glyph.objectBox[0] = 2;
    glyph.objectBox[1] = 3;
    glyph.objectBox[2] = 6;
    glyph.objectBox[3] = 8;
    LG_LAYOUTCELL from;
    from.kind = 14;
    from.x = 0;
    from.y = 4 * 1024;
    from.offset = 1536;  // a stroke 1.5 wide
    LG_LAYOUTCELL to = from;
    to.x = 20 * 1024;
    to.formulaFlags[0] = 1;  // the pen goes on
    cells->push_back(glyph);
    cells->push_back(from);
    cells->push_back(to);
    return 3;
  }
  std::wstring parsed;
  double width = 0;
  double scale = 1;
};

class ComplexProcessorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LG_Initialize(SORVEL_RESOURCE_ROOT); }
  static void TearDownTestSuite() { LG_Uninitialize(); }

  void SetUp() override {
    proc_.SetFontEngine(&font_);
    proc_.SetBoundaryRect(LG_BOX(0, 0, 100, 1000));
    proc_.SetTypesetFlags(0x10);
  }
  int32_t Lay(std::vector<LG_INLINEPIECE> pieces, const std::vector<uint8_t>& options = {0, 0, 1}) {
    return proc_.LayoutText(pieces.data(), static_cast<int32_t>(pieces.size()), options.data(), 0,
                            0);
  }
  const std::vector<LG_LAYOUTITEM>& Items() { return proc_.GetEnumerator()->GetItems(); }
  const std::vector<LG_LAYOUTLINE>& Lines() { return proc_.GetEnumerator()->GetLines(); }
  std::vector<LG_LAYOUTITEM> ItemsOfKind(int32_t kind) {
    std::vector<LG_LAYOUTITEM> out;
    for (const LG_LAYOUTITEM& item : Items()) {
      if (item.kind == kind) out.push_back(item);
    }
    return out;
  }
  // The atom of every item, walking the enumerator.
  std::vector<int32_t> Atoms() {
    CComplexBlockLayoutEnumerator* e = proc_.GetEnumerator();
    std::vector<int32_t> atoms;
    e->Reset();
    while (e->MoveNext()) atoms.push_back(e->GetCurrentAtom());
    return atoms;
  }

  ExactMetricsFont font_;
  CComplexProcessor proc_;
};

// --- paragraph text from pieces -------------------------------------------

TEST_F(ComplexProcessorTest, SurrogatePairsBecomeSupplementaryItems) {
  const wchar_t text[] = {L'a', 0xD83D, 0xDE00, L'b', 0};
  ASSERT_EQ(Lay({Piece(LG_PIECE_TEXT, text)}), LG_PARA_DONE);
  const std::vector<LG_INLINEPIECE>& pieces = proc_.GetPieces();
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].kind, LG_PIECE_TEXT);
  EXPECT_EQ(std::wstring(pieces[0].text), L"a");
  EXPECT_EQ(pieces[1].kind, LG_PIECE_SUPPLEMENTARY);
  EXPECT_EQ(pieces[1].codePoint, 0x1F600);
  EXPECT_EQ(std::wstring(pieces[2].text), L"b");
  for (const LG_INLINEPIECE& p : pieces) EXPECT_EQ(p.sourceIndex, 0);
  EXPECT_EQ(proc_.GetText(), std::wstring(L"a\u7684b"));
  EXPECT_EQ(proc_.GetOffsets(), (std::vector<uint32_t>{0, 1, 2, 3}));
  ASSERT_EQ(Items().size(), 3u);
  EXPECT_EQ(Items()[1].kind, LG_PIECE_SUPPLEMENTARY);
  EXPECT_EQ(Items()[1].character, 0x7684);
  EXPECT_EQ(Items()[1].codePoint, 0x1F600);

  // Lone surrogates, and a low one before a high one, stay text.
  const wchar_t lone[] = {0xDE00, 0xD83D, L'c', 0xD83D, 0};
  ASSERT_EQ(Lay({Piece(LG_PIECE_TEXT, lone)}), LG_PARA_DONE);
  ASSERT_EQ(proc_.GetPieces().size(), 1u);
  EXPECT_EQ(proc_.GetText(), std::wstring(lone));
}

TEST_F(ComplexProcessorTest, PlaceholdersAndMarks) {
  LG_INLINEPIECE colon = Piece(LG_PIECE_OBJECT);
  colon.objectKind = 1;
  colon.objectBox[2] = colon.objectBox[3] = 5;
  LG_INLINEPIECE image = colon;
  image.objectKind = 0;
  LG_INLINEPIECE sup = Piece(LG_PIECE_TEXT, L"23");
  sup.fontList.superscript = 1;
  sup.fontList.scriptSize = 6;
  ASSERT_EQ(Lay({Piece(LG_PIECE_TEXT, L"x"), colon, image, Piece(LG_PIECE_BREAK), sup}),
            LG_PARA_DONE);
  EXPECT_EQ(proc_.GetText(), std::wstring(L"x:\u7684\n23"));
  // Script text holds to the character before it, and within itself.
  EXPECT_FALSE(proc_.HasNoBreakMark(2));
  EXPECT_TRUE(proc_.HasNoBreakMark(3));
  EXPECT_TRUE(proc_.HasNoBreakMark(4));
  EXPECT_TRUE(proc_.HasNoBreakMark(5));
  // A script size above the font size is no script at all.
  LG_INLINEPIECE big = sup;
  big.fontList.scriptSize = 12;
  ASSERT_EQ(Lay({Piece(LG_PIECE_TEXT, L"x"), big}), LG_PARA_DONE);
  EXPECT_EQ(proc_.GetPieces()[1].fontList.superscript, 0);
  EXPECT_FALSE(proc_.HasNoBreakMark(1));
}

TEST_F(ComplexProcessorTest, FontCheckMarksCjkEntries) {
  LG_INLINEPIECE p = Piece(LG_PIECE_TEXT, L"a中");
  p.fontList.count = 2;
  p.fontList.entries[0].family = L"latin";
  p.fontList.entries[0].hasCJK = 1;  // the check decides
  p.fontList.entries[1].family = L"cjk";
  ASSERT_EQ(Lay({p}), LG_PARA_DONE);
  EXPECT_EQ(proc_.GetPieces()[0].fontList.entries[0].hasCJK, 0);
  EXPECT_EQ(proc_.GetPieces()[0].fontList.entries[1].hasCJK, 1);
  ASSERT_EQ(Items().size(), 2u);
  EXPECT_EQ(std::wstring(Items()[0].fontFamily), L"latin");
  EXPECT_EQ(std::wstring(Items()[1].fontFamily), L"cjk");
}

TEST_F(ComplexProcessorTest, EmptyAndFullBlocks) {
  EXPECT_EQ(Lay({}), LG_BLOCK_EMPTY);
  EXPECT_EQ(Lay({Piece(LG_PIECE_TEXT, L"")}), LG_BLOCK_EMPTY);
  proc_.SetTop(1000);
  EXPECT_EQ(Lay({Piece(LG_PIECE_TEXT, L"ab")}), LG_PARA_FULL);
  EXPECT_TRUE(Items().empty());
}

// Two paragraphs: the second starts one font size x (ratio - 1) lower,
// unless the paragraph has a fixed pitch.
TEST_F(ComplexProcessorTest, ParagraphGap) {
  LG_INLINEPIECE p = Piece(LG_PIECE_TEXT, L"ab\ncd");
  p.lineHeightRatio = 1.5;
  ASSERT_EQ(Lay({p}), LG_PARA_DONE);
  ASSERT_EQ(Lines().size(), 2u);
  EXPECT_EQ(Lines()[0].baseline, 8);
  EXPECT_EQ(Lines()[1].baseline, 10 + 5 + 8);
  EXPECT_EQ(proc_.GetHeight(), 25);
  EXPECT_EQ(Lines()[0].atomCount, 3);  // the line feed is an atom
  EXPECT_EQ(Lines()[1].firstAtom, 3);

  LG_PARAGRAPH_STYLE style;
  style.lineHeightRatio = 1.5;
  style.fixedPitch = 1;
  style.pitchRatio = 1;
  proc_.SetParagraphStyle(style, nullptr, 3);  // a count without boxes is none
  ASSERT_EQ(Lay({p}), LG_PARA_DONE);
  ASSERT_EQ(Lines().size(), 2u);
  EXPECT_EQ(Lines()[1].baseline, 10 + 8);
  EXPECT_EQ(proc_.GetHeight(), 20);
}

// A face taller than 1.16 em: the typesetting clamps its lines, a book's
// line-height normal takes the whole ascent and descent.
TEST(ComplexProcessorFontExtent, LineHeightNormalTakesTheWholeFace) {
  struct TallFont : ExactMetricsFont {
    // The size, through the advance every character has.
    double Size() { return ExactMetricsFont::GetAdvance(0) / 0.8; }
    double GetAscent() override { return 1.0 * Size(); }
    double GetDescent() override { return -0.5 * Size(); }
  };
  LG_Initialize(SORVEL_RESOURCE_ROOT);
  const struct {
    uint8_t whole;
    int32_t secondBaseline;
  } cases[] = {{0, 8 + 4 + 8}, {1, 10 + 5 + 10}};
  for (const auto& c : cases) {
    TallFont font;
    CComplexProcessor proc;
    proc.SetFontEngine(&font);
    proc.SetBoundaryRect(LG_BOX(0, 0, 100, 1000));
    proc.SetTypesetFlags(0x10);
    LG_PARAGRAPH_STYLE style;
    style.fullFontExtent = c.whole;
    proc.SetParagraphStyle(style, nullptr, 0);
    LG_INLINEPIECE p = Piece(LG_PIECE_TEXT, L"ab\ncd");
    const uint8_t options[3] = {0, 0, 1};
    ASSERT_EQ(proc.LayoutText(&p, 1, options, 0, 0), LG_PARA_DONE);
    const std::vector<LG_LAYOUTLINE>& lines = proc.GetEnumerator()->GetLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].baseline, c.secondBaseline) << int(c.whole);
  }
  LG_Uninitialize();
}

// With compression word spaces may give up 30% so one more word fits; a
// book's own CSS keeps them whole, as a browser does.
TEST(ComplexProcessorSpaces, NaturalSpacesNeverShrinkToFillALine) {
  LG_Initialize(SORVEL_RESOURCE_ROOT);
  const auto lay = [](uint8_t natural, double width, double* right) {
    ExactMetricsFont font;
    CComplexProcessor proc;
    proc.SetFontEngine(&font);
    proc.SetBoundaryRect(LG_BOX(0, 0, width, 1000));
    proc.SetTypesetFlags(0x10 | 0x4);
    LG_PARAGRAPH_STYLE style;
    style.naturalSpaces = natural;
    proc.SetParagraphStyle(style, nullptr, 0);
    LG_INLINEPIECE p = Piece(LG_PIECE_TEXT, L"aaaaa aaaaa a");
    const uint8_t options[3] = {0, 0, 1};
    EXPECT_EQ(proc.LayoutText(&p, 1, options, 0, 0), LG_PARA_DONE);
    const std::vector<LG_LAYOUTLINE>& lines = proc.GetEnumerator()->GetLines();
    if (right) *right = lines.empty() ? 0 : lines[0].right;
    return lines.size();
  };
  // The words' natural width, then a line half a pixel short of it: the
  // spaces' shrink makes the words fit, their natural width does not.
  double full = 0;
  ASSERT_EQ(lay(1, 1000, &full), 1u);
  ASSERT_GT(full, 10);
  EXPECT_EQ(lay(0, full - 0.5, nullptr), 1u);
  EXPECT_EQ(lay(1, full - 0.5, nullptr), 2u);
  EXPECT_EQ(lay(1, full, nullptr), 1u);
  LG_Uninitialize();
}

TEST_F(ComplexProcessorTest, VerticalCallsCloneTheBoundary) {
  CRectBoundary box(0, 100, 0, 50);
  proc_.SetBoundary(&box);
  proc_.SetWritingMode(1);
  ASSERT_EQ(Lay({Piece(LG_PIECE_TEXT, L"中")}), LG_PARA_DONE);
  double m[6];
  proc_.GetEnumerator()->GetTransform(m);
  EXPECT_EQ(m[4], 100);
  EXPECT_NE(proc_.GetWorkingBoundary(), &box);
  box = CRectBoundary(0, 200, 0, 50);
  ASSERT_EQ(Lay({Piece(LG_PIECE_TEXT, L"中")}), LG_PARA_DONE);
  proc_.GetEnumerator()->GetTransform(m);
  EXPECT_EQ(m[4], 200);
  EXPECT_EQ(proc_.GetWorkingBoundary()->GetBottom(), 200);
  proc_.SetWritingMode(0);
  ASSERT_EQ(Lay({Piece(LG_PIECE_TEXT, L"中")}), LG_PARA_DONE);
  proc_.GetEnumerator()->GetTransform(m);
  EXPECT_EQ(m[0], 1);
  EXPECT_EQ(m[4], 0);
}

TEST_F(ComplexProcessorTest, RenderGlyph) {
  LG_GLYPH_BITMAP bitmap{};
  int32_t x = 0, y = 0;
  EXPECT_EQ(proc_.RenderGlyph('a', nullptr, 0, 0, 0, &bitmap, &x, &y, 10), 0);
  EXPECT_EQ(proc_.RenderGlyph('a', L"cjk", 0, 0, 0, &bitmap, &x, &y, 0), 0);
  EXPECT_EQ(proc_.RenderGlyph('a', L"cjk", 0, 0, 1, &bitmap, &x, &y, 10), 1);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, -7);
  EXPECT_TRUE(font_.turned.back());
}

// --- content pieces and inline boxes --------------------------------------

LG_CONTENTPIECE Content(int64_t position, const wchar_t* text) {
  LG_CONTENTPIECE p;
  p.position = position;
  p.kind = LG_PIECE_TEXT;
  p.text = text;
  p.fontList = TestFonts(10);
  return p;
}

TEST_F(ComplexProcessorTest, ContentPiecesWithBoxes) {
  LG_INLINEBOX boxes[4];
  boxes[0].begin = 0;  // began before the first piece
  boxes[0].end = 12;
  boxes[0].fontSize = 7;
  boxes[1].begin = 11;  // within the second piece's range
  boxes[1].end = 20;
  boxes[1].noBreak = 1;
  boxes[2].begin = 30;  // after the last piece
  boxes[2].end = 40;
  boxes[3].begin = 11;  // ends before it begins
  boxes[3].end = 10;
  proc_.SetParagraphStyle(LG_PARAGRAPH_STYLE{}, boxes, 4);
  std::vector<LG_CONTENTPIECE> pieces = {Content(5, L"ab"), Content(10, L"cd"), Content(25, L"ef")};
  const uint8_t options[3] = {0, 0, 1};
  ASSERT_EQ(proc_.LayoutPieces(pieces, options), LG_PARA_DONE);
  std::vector<std::pair<int32_t, int32_t>> shape;  // kind, box index or source
  for (const LG_INLINEPIECE& p : proc_.GetPieces()) {
    shape.push_back(
        {p.kind, p.kind == LG_PIECE_BOX ? p.inlineBoxIndex * 10 + p.beginFlag : p.sourceIndex});
  }
  EXPECT_EQ(shape, (std::vector<std::pair<int32_t, int32_t>>{
                       {12, 1}, {0, 0}, {12, 11}, {0, 1}, {12, 10}, {12, 0}, {0, 2}}));
  EXPECT_EQ(proc_.GetPieces()[0].continuedFlag, 1);
  EXPECT_EQ(proc_.GetPieces()[0].fontList.size, 7);
  EXPECT_EQ(proc_.GetPieces()[2].continuedFlag, 0);
  EXPECT_EQ(proc_.GetText(), std::wstring(L"\u7684ab\u7684cd\u7684\u7684ef"));
  // The begin placeholder carries every mark; box 1's characters do not break.
  EXPECT_TRUE(proc_.HasNoBreakMark(0) && proc_.HasFixedSpacingMark(0) && proc_.HasIsolationMark(0));
  EXPECT_TRUE(proc_.HasNoBreakMark(4));
  EXPECT_FALSE(proc_.HasNoBreakMark(1));
  // The character before an end placeholder holds to it.
  EXPECT_TRUE(proc_.HasNoBreakMark(6) && proc_.HasIsolationMark(6));
}

TEST_F(ComplexProcessorTest, BoxesThatDoNotNestCloseWhereTheyEnd) {
  LG_INLINEBOX boxes[2];
  boxes[0].begin = 0;
  boxes[0].end = 20;
  boxes[1].begin = 10;
  boxes[1].end = 30;
  boxes[0].borders[0].width = 1;
  proc_.SetParagraphStyle(LG_PARAGRAPH_STYLE{}, boxes, 2);
  std::vector<LG_CONTENTPIECE> pieces = {Content(0, L"a"), Content(10, L"b"), Content(20, L"c"),
                                         Content(30, L"d")};
  const uint8_t options[3] = {0, 0, 1};
  ASSERT_EQ(proc_.LayoutPieces(pieces, options), LG_PARA_DONE);
  std::vector<int32_t> order;
  for (const LG_INLINEPIECE& p : proc_.GetPieces()) {
    if (p.kind == LG_PIECE_BOX) order.push_back(p.inlineBoxIndex * 10 + p.beginFlag);
  }
  EXPECT_EQ(order, (std::vector<int32_t>{1, 11, 0, 10}));
  // Each box draws one segment: a background and a border item.
  EXPECT_EQ(ItemsOfKind(LG_ITEM_BOX_BACKGROUND).size(), 2u);
  EXPECT_EQ(ItemsOfKind(LG_ITEM_BOX_BORDER).size(), 2u);
  proc_.EndParagraph();
}

TEST_F(ComplexProcessorTest, RubyRunsWithoutPointersAreEmpty) {
  LG_RUBY ruby;
  ruby.annotationCount = 5;
  ruby.baseCount = 3;
  LG_CONTENTPIECE piece = Content(0, nullptr);
  piece.kind = LG_PIECE_RUBY;
  piece.ruby = &ruby;
  std::vector<LG_CONTENTPIECE> pieces = {Content(0, L"a"), piece, Content(2, L"b")};
  const uint8_t options[3] = {0, 0, 1};
  ASSERT_EQ(proc_.LayoutPieces(pieces, options), LG_PARA_DONE);
  EXPECT_EQ(proc_.GetPieces()[1].rubyAnnotationCount, 0);
  EXPECT_EQ(proc_.GetPieces()[1].rubyBaseCount, 0);
  ASSERT_EQ(Items().size(), 2u);  // an empty ruby has no glyphs
  EXPECT_EQ(Lines()[0].atomCount, 2);
}

// --- line emission ----------------------------------------------------------

TEST_F(ComplexProcessorTest, LineLeftByAlignment) {
  LG_INLINEPIECE centred = Piece(LG_PIECE_TEXT, L" ab");
  centred.alignment = LG_ALIGN_CENTRE;
  ASSERT_EQ(Lay({centred}), LG_PARA_DONE);
  ASSERT_EQ(Lines().size(), 1u);
  ASSERT_EQ(Items().size(), 3u);
  EXPECT_EQ(Lines()[0].left, Items()[1].originX);  // the first visible glyph
  EXPECT_GT(Lines()[0].left, 40);

  CRectBoundary band(0, 1000, 7, 57);
  proc_.SetBoundary(&band);
  LG_INLINEPIECE justified = Piece(LG_PIECE_TEXT, L"中中中中中中中");
  justified.alignment = LG_ALIGN_JUSTIFY;
  ASSERT_EQ(Lay({justified}), LG_PARA_DONE);
  ASSERT_EQ(Lines().size(), 2u);
  EXPECT_EQ(Lines()[0].left, 7);
  EXPECT_EQ(Lines()[1].left, 7);
  EXPECT_EQ(Lines()[0].right, 57);
}

TEST_F(ComplexProcessorTest, CompressedOpeningBracket) {
  proc_.SetTypesetFlags(LG_TYPESET_COMPRESS | LG_TYPESET_COMPRESS_LINE_START);
  ASSERT_EQ(Lay({Piece(LG_PIECE_TEXT, L"（中")}), LG_PARA_DONE);
  ASSERT_EQ(Items().size(), 2u);
  // Half its width is cut from the front: drawn 5 to the left of its cell.
  EXPECT_EQ(Items()[0].box[0], 0);
  EXPECT_EQ(Items()[0].box[2], 5);
  EXPECT_EQ(Items()[0].originX, -5);
  EXPECT_EQ(Items()[1].originX, 5);
}

TEST_F(ComplexProcessorTest, ScriptOrigins) {
  LG_INLINEPIECE sup = Piece(LG_PIECE_TEXT, L"2");
  sup.fontList.superscript = 1;
  sup.fontList.scriptSize = 5;
  LG_INLINEPIECE sub = sup;
  sub.fontList.superscript = 0;
  sub.fontList.subscript = 1;
  ASSERT_EQ(Lay({Piece(LG_PIECE_TEXT, L"x"), sup, sub}), LG_PARA_DONE);
  ASSERT_EQ(Items().size(), 3u);
  const LG_LAYOUTITEM& up = Items()[1];
  const LG_LAYOUTITEM& down = Items()[2];
  // Raised by a third of the script height, sitting from the box's top.
  EXPECT_LT(up.baselineY, Items()[0].baselineY);
  EXPECT_GT(down.baselineY, Items()[0].baselineY);
  EXPECT_NEAR(up.baselineY, up.box[1] + 0.5 * 8, 1);
  EXPECT_NEAR(down.baselineY, down.box[3] + 0.5 * -2, 1);
}

TEST_F(ComplexProcessorTest, VerticalFullStopByPunctuationStyle) {
  proc_.SetWritingMode(1);
  // The ideographic full stop stands upright, 10 along the line after 中:
  // its pen is at (10 + 8, 5 + 5) moved onto its ink (-2, -7), then by style.
  const double expected[3][2] = {{17, 4}, {18, 7}, {17, 3}};
  for (int style = 0; style < 3; ++style) {
    proc_.SetPunctuationStyle(style);
    ASSERT_EQ(Lay({Piece(LG_PIECE_TEXT, L"中。")}), LG_PARA_DONE);
    ASSERT_EQ(Items().size(), 2u);
    EXPECT_EQ(Items()[1].rotated[0], 0);
    EXPECT_EQ(Items()[1].originX, expected[style][0]) << style;
    EXPECT_EQ(Items()[1].baselineY, expected[style][1]) << style;
  }
  EXPECT_EQ(Items()[1].verticalForm, 0);
  // A mark the font has a vertical form of stays at its pen and is drawn as
  // that form.
  font_.verticalForms = true;
  ASSERT_EQ(Lay({Piece(LG_PIECE_TEXT, L"中。")}), LG_PARA_DONE);
  EXPECT_EQ(Items()[1].originX, 18);
  EXPECT_EQ(Items()[1].baselineY, 10);
  EXPECT_EQ(Items()[1].verticalForm, 0x3002);
  EXPECT_EQ(Items()[0].verticalForm, 0);  // not a punctuation mark
  font_.verticalForms = false;
  // A bracket is set sideways, its ink centred across the line.
  ASSERT_EQ(Lay({Piece(LG_PIECE_TEXT, L"（")}), LG_PARA_DONE);
  ASSERT_EQ(Items().size(), 1u);
  EXPECT_EQ(Items()[0].rotated[0], 1);
  EXPECT_EQ(Items()[0].rotated[1], 1);
  // Across the line the box is the font's (ascent 8, descent -2) centred on
  // the line; the 5-high ink is centred in the 10 of the advance.
  EXPECT_EQ(Items()[0].box[1], 0);
  EXPECT_EQ(Items()[0].box[3], 10);
  EXPECT_EQ(Items()[0].baselineY, 8);
  // Other sideways characters sit a quarter of the descent lower.
  ASSERT_EQ(Lay({Piece(LG_PIECE_TEXT, L"a")}), LG_PARA_DONE);
  EXPECT_EQ(Items()[0].rotated[0], 1);
  EXPECT_EQ(Items()[0].baselineY, 8);
}

// A box over three lines: the first segment has no end side, the middle
// one neither side, the last no start side; two items each.
TEST_F(ComplexProcessorTest, InlineBoxOverThreeLines) {
  LG_INLINEBOX box;
  box.begin = 1;
  box.end = 2;
  box.fontSize = 10;
  box.background = LG_COLOR{255, 200, 0, 0};
  for (LG_BORDER& b : box.borders) b = LG_BORDER{1, 1, LG_COLOR{255, 0, 0, 255}};
  for (double& r : box.radii) r = 2;
  proc_.SetParagraphStyle(LG_PARAGRAPH_STYLE{}, &box, 1);
  std::vector<LG_CONTENTPIECE> pieces = {
      Content(0, L"中"), Content(1, L"中中中中中中中中中中中中中中中中中中中中中中中"),
      Content(2, L"中")};
  const uint8_t options[3] = {0, 0, 1};
  ASSERT_EQ(proc_.LayoutPieces(pieces, options), LG_PARA_DONE);
  ASSERT_EQ(Lines().size(), 3u);
  std::vector<LG_LAYOUTITEM> backgrounds = ItemsOfKind(LG_ITEM_BOX_BACKGROUND);
  std::vector<LG_LAYOUTITEM> borders = ItemsOfKind(LG_ITEM_BOX_BORDER);
  ASSERT_EQ(backgrounds.size(), 3u);
  ASSERT_EQ(borders.size(), 3u);
  const double left[3] = {1, 0, 0}, right[3] = {0, 0, 1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(borders[i].borders[0].width, left[i]) << i;
    EXPECT_EQ(borders[i].borders[1].width, right[i]) << i;
    EXPECT_EQ(borders[i].borders[2].width, 1) << i;
    EXPECT_EQ(borders[i].borders[3].width, 1) << i;
    EXPECT_EQ(backgrounds[i].background.red, 200);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(backgrounds[i].box[k], borders[i].box[k]);
    // Top-left and bottom-left on the start side, the other two on the end.
    EXPECT_EQ(borders[i].radii[0], left[i] * 2) << i;
    EXPECT_EQ(borders[i].radii[6], left[i] * 2) << i;
    EXPECT_EQ(borders[i].radii[2], right[i] * 2) << i;
    EXPECT_EQ(borders[i].radii[4], right[i] * 2) << i;
  }
  // The first segment starts after the text before it; the others at the
  // line start; the last ends at the box's end cell.
  EXPECT_EQ(borders[0].box[0], 10);
  EXPECT_EQ(borders[0].box[2], Lines()[0].right);
  EXPECT_EQ(borders[1].box[0], 0);
  EXPECT_EQ(borders[1].box[2], Lines()[1].right);
  EXPECT_LT(borders[2].box[2], 100);
  EXPECT_EQ(borders[0].box[1], -1);  // the glyph box grown by the top border
  // Decorations stand for no atom: every atom is walked once.
  std::vector<int32_t> atoms;
  CComplexBlockLayoutEnumerator* e = proc_.GetEnumerator();
  e->Reset();
  while (e->MoveNext()) {
    LG_LAYOUTITEM item;
    e->GetCurrent(&item);
    if (item.kind == LG_PIECE_TEXT) atoms.push_back(e->GetCurrentAtom());
  }
  ASSERT_EQ(static_cast<int32_t>(atoms.size()), e->GetCount());
  for (size_t i = 0; i < atoms.size(); ++i) EXPECT_EQ(atoms[i], static_cast<int32_t>(i));
  proc_.EndParagraph();
}

TEST_F(ComplexProcessorTest, RubyGlyphsInTheLine) {
  LG_RUBYRUN base;
  base.text = L"漢字";
  base.fontList = TestFonts(10);
  LG_RUBYRUN note;
  note.text = L"かんじ";
  note.fontList = TestFonts(5);
  LG_INLINEPIECE ruby = Piece(LG_PIECE_RUBY);
  ruby.rubyBases = &base;
  ruby.rubyBaseCount = 1;
  ruby.rubyAnnotations = &note;
  ruby.rubyAnnotationCount = 1;
  ASSERT_EQ(Lay({Piece(LG_PIECE_TEXT, L"a"), ruby, Piece(LG_PIECE_TEXT, L"b")}), LG_PARA_DONE);
  ASSERT_EQ(Items().size(), 7u);
  // The ruby's box: 20 wide; its top 4 + 1 + 8 = 13 above the base baseline.
  const LG_LAYOUTITEM& a = Items()[0];
  EXPECT_EQ(Items()[1].character, L'漢');
  EXPECT_EQ(Items()[1].partFlags[1], 1);
  EXPECT_EQ(Items()[1].partFlags[0], 0);
  EXPECT_EQ(Items()[2].character, L'字');
  EXPECT_EQ(Items()[3].character, L'か');
  EXPECT_EQ(Items()[3].partFlags[0], 1);
  EXPECT_EQ(Items()[6].character, 'b');
  EXPECT_EQ(Items()[6].originX - Items()[1].originX, 20);
  // Base glyphs sit on the line's baseline; the annotation 9 above them,
  // spread by alignment 0 over the 15-wide annotation: 2.5 in.
  EXPECT_EQ(Items()[1].baselineY, a.baselineY);
  EXPECT_EQ(Items()[3].baselineY, a.baselineY - 9);
  EXPECT_EQ(Items()[3].originX, Items()[1].originX + 2.5);
  EXPECT_EQ(Items()[4].originX - Items()[3].originX, 5);
  EXPECT_EQ(Lines()[0].atomCount, 7);
  EXPECT_EQ(Lines()[0].itemCount, 7);
  EXPECT_EQ(proc_.GetEnumerator()->GetCount(), 7);
  EXPECT_EQ(Atoms(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
  // The line is as tall as the ruby: its ascent holds the annotation.
  EXPECT_EQ(Lines()[0].ascent, 13);
}

TEST_F(ComplexProcessorTest, FormulaCellThenItsParts) {
  auto formula = std::make_unique<FakeFormula>();
  FakeFormula* fake = formula.get();
  proc_.GetParaProcessor().SetFormulaLayout(std::move(formula));
  LG_INLINEPIECE f = Piece(LG_PIECE_FORMULA, L"x^2");
  ASSERT_EQ(Lay({Piece(LG_PIECE_TEXT, L"a"), f, Piece(LG_PIECE_TEXT, L"b")}), LG_PARA_DONE);
  EXPECT_EQ(fake->parsed, L"x^2");
  ASSERT_EQ(Items().size(), 6u);
  const LG_LAYOUTITEM& cell = Items()[1];
  EXPECT_EQ(cell.kind, LG_PIECE_FORMULA);
  EXPECT_EQ(cell.box[2] - cell.box[0], 20);
  EXPECT_EQ(Lines()[0].itemCount, 6);
  EXPECT_EQ(Lines()[0].atomCount, 3);
  const LG_LAYOUTITEM& glyph = Items()[2];
  EXPECT_EQ(glyph.character, 'x');
  EXPECT_EQ(glyph.partFlags[2], 1);
  EXPECT_EQ(glyph.scale, 0.5);
  EXPECT_EQ(glyph.originX, cell.originX + 2);
  EXPECT_EQ(glyph.baselineY, cell.box[1] + 8);
  EXPECT_EQ(glyph.box[0], cell.box[0] + 2);
  EXPECT_EQ(glyph.box[3], cell.box[1] + 8);
  EXPECT_EQ(Items()[3].kind, 14);
  EXPECT_EQ(Items()[3].shift, 1.5);
  EXPECT_EQ(Items()[3].partFlags[0], 0);
  EXPECT_EQ(Items()[4].partFlags[0], 1);
  EXPECT_EQ(Items()[4].originX, cell.originX + 20);
  // The parts share the formula's atom.
  EXPECT_EQ(Atoms(), (std::vector<int32_t>{0, 1, 1, 1, 1, 2}));
}

TEST_F(ComplexProcessorTest, FormulaWiderThanAnEmptyLineIsScaled) {
  auto formula = std::make_unique<FakeFormula>();
  FakeFormula* fake = formula.get();
  proc_.GetParaProcessor().SetFormulaLayout(std::move(formula));
  LG_INLINEPIECE f = Piece(LG_PIECE_FORMULA, L"\\sum", 100);  // 200 wide
  ASSERT_EQ(Lay({f}), LG_PARA_DONE);
  EXPECT_DOUBLE_EQ(fake->scale, 0.5);
  ASSERT_FALSE(Items().empty());
  EXPECT_EQ(Items()[0].box[2] - Items()[0].box[0], 100);
}

}  // namespace
