// Reflow builders over made documents and made working lists: requests at
// the edges, look-ahead over empty pages, indents, positions-only pages,
// the typesetting engine's reuse, overprinted text, joins, image scaling,
// page stacking, the position searches and the document's reflow mode.
#include "Engine/Pdf/Header/QVPReflow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Engine/Pdf/Graphics/SLPageTestUtil.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/DLPageEx.h"
#include "Engine/Pdf/Header/ReflowPiece.h"
#include "Engine/Pdf/Header/SLDib.h"

namespace {

const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Pages of the given contents, 300 x 400, Helvetica as /F1.
std::string Pages(const std::vector<std::string>& contents) {
  std::string kids;
  for (size_t i = 0; i < contents.size(); ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Count " + std::to_string(contents.size()) + " /Kids [" + kids + "] >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  for (size_t i = 0; i < contents.size(); ++i) {
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents " +
                     std::to_string(5 + 2 * i) +
                     " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    bodies.push_back(slpage::StreamObject(contents[i]));
  }
  return slpage::BuildPdf(bodies);
}

// Lines of text from the top, 14 units apart, at 12 points.
std::string Lines(const std::vector<std::string>& lines, double x = 20, double top = 380) {
  std::string s = "BT /F1 12 Tf ";
  for (size_t i = 0; i < lines.size(); ++i) {
    s += "1 0 0 1 " + std::to_string(x) + " " + std::to_string(top - 14.0 * i) + " Tm (" +
         lines[i] + ") Tj ";
  }
  return s + "ET";
}

// A paragraph of n lines of words.
std::vector<std::string> Paragraph(int n, int from = 0) {
  std::vector<std::string> out;
  for (int i = from; i < from + n; ++i) {
    out.push_back("alpha beta gamma delta epsilon zeta line " + std::to_string(i) + " goes on");
  }
  return out;
}

QVP_REARRANGE_PARSER_OPTION Screen(double width = 300, double height = 200) {
  QVP_REARRANGE_PARSER_OPTION option;
  option.pageBox = QV_BOX(0, height, width, 0);
  option.mode = 2;
  option.crop = QV_BOX(0, 1, 1, 0);
  option.mirroredCrop = option.crop;
  return option;
}

class Reflow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kFontFile)) GTEST_SKIP() << "no DejaVu Sans";
  }
  bool Open(const std::vector<std::string>& contents) {
    if (!doc_.OpenBytes(Pages(contents))) return false;
    const std::wstring path(kFontFile, kFontFile + std::strlen(kFontFile));
    QVP_RegisterFont(L"DejaVu Sans", path.c_str());
    doc_.Get()->SetFont(L"DejaVu Sans", 0);
    doc_.Get()->SetFont(L"DejaVu Sans", 134);
    return true;
  }
  DLDoc* Doc() { return static_cast<DLDoc*>(doc_.Get()); }
  // The code, and the page's begin and end when one was made.
  int32_t Make(QV_FLOWPOSITION at, int32_t request, const QVP_REARRANGE_PARSER_OPTION& option,
               QV_FLOWPOSITION* begin = nullptr, QV_FLOWPOSITION* end = nullptr,
               DLPageEx** keep = nullptr) {
    IQVPPageEx* page = nullptr;
    const int32_t rc = Doc()->CreateReflowPage(&at, &option, request, &page);
    if (rc == 0) {
      if (begin != nullptr) page->GetBeginPosition(begin);
      if (end != nullptr) page->GetEndPosition(end);
      if (keep != nullptr) {
        *keep = static_cast<DLPageEx*>(page);
        return rc;
      }
      Doc()->ReleaseReflowPage(page, 0);
    }
    return rc;
  }

  slpage::Doc doc_;
};

TEST_F(Reflow, RequestsAtTheEdgesAndBadOptions) {
  ASSERT_TRUE(Open({Lines({"Short text."}), Lines({"More."})}));
  const QVP_REARRANGE_PARSER_OPTION option = Screen();
  QV_FLOWPOSITION b, e;
  // Nothing ends at the start; short content is the first page.
  EXPECT_EQ(Make({1, 0, 0}, 0, option), 1);
  ASSERT_EQ(Make({1, 0, 0}, 2, option, &b, &e), 0);
  EXPECT_EQ(e, (QV_FLOWPOSITION{3, 0, 0}));
  ASSERT_EQ(Make({2, 0, 0}, 0, option, &b, &e), 0);
  EXPECT_EQ(b, (QV_FLOWPOSITION{1, 0, 0}));
  EXPECT_EQ(Make({0, 0, 0}, 2, option), 1);
  EXPECT_EQ(Make({3, 0, 0}, 2, option), 1);
  EXPECT_EQ(Make({1, 0, 0}, 7, option), 1);
  struct Bad {
    const char* what;
    void (*spoil)(QVP_REARRANGE_PARSER_OPTION*);
  } bad[] = {
      {"page box upside down", [](QVP_REARRANGE_PARSER_OPTION* o) { o->pageBox = QV_BOX(0, 0, 300, 200); }},
      {"page box a point", [](QVP_REARRANGE_PARSER_OPTION* o) { o->pageBox = QV_BOX(5, 5, 5, 5); }},
      {"mode 0", [](QVP_REARRANGE_PARSER_OPTION* o) { o->mode = 0; }},
      {"crop a point", [](QVP_REARRANGE_PARSER_OPTION* o) { o->crop = QV_BOX(1, 1, 1, 1); }},
      {"mirrored crop upside down",
       [](QVP_REARRANGE_PARSER_OPTION* o) { o->mirroredCrop = QV_BOX(0, 0, 1, 1); }},
  };
  for (const Bad& c : bad) {
    QVP_REARRANGE_PARSER_OPTION o = option;
    c.spoil(&o);
    EXPECT_EQ(Make({1, 0, 0}, 2, o), 5) << c.what;
  }
  const QV_FLOWPOSITION at{1, 0, 0};
  EXPECT_EQ(Doc()->CreateReflowPage(&at, &option, 2, nullptr), 5);
}

TEST_F(Reflow, LookAheadPassesOverEmptyPages) {
  // Ten pages of text, then 14 empty pages, the start included, then text:
  // found; 15 empty pages: none. (The sampled pages keep it text reflow.)
  for (int empty : {14, 15}) {
    std::vector<std::string> contents;
    for (int i = 0; i < 10; ++i) contents.push_back(Lines({"Page " + std::to_string(i)}));
    contents.resize(contents.size() + static_cast<size_t>(empty));
    for (int i = 0; i < 15; ++i) contents.push_back(Lines({"Later " + std::to_string(i)}));
    ASSERT_TRUE(Open(contents));
    ASSERT_EQ(Doc()->GetReflowMode(), 1);
    QV_FLOWPOSITION b;
    const int32_t rc = Make({11, 0, 0}, 2, Screen(), &b);
    if (empty == 14) {
      ASSERT_EQ(rc, 0);
      EXPECT_EQ(b.chapter, 25);
    } else {
      EXPECT_EQ(rc, 1);
    }
  }
}

TEST_F(Reflow, PagesWalkOnIndentOnlyAtParagraphStartsAndPositionsOnly) {
  ASSERT_TRUE(Open({Lines(Paragraph(20))}));
  QVP_REARRANGE_PARSER_OPTION option = Screen(300, 120);
  DLPageEx* first = nullptr;
  QV_FLOWPOSITION b, e;
  ASSERT_EQ(Make({1, 0, 0}, 2, option, &b, &e, &first), 0);
  ASSERT_FALSE(first->TextElements().empty());
  const double indented = first->TextElements().front().box.x0;
  Doc()->ReleaseReflowPage(first, 0);
  ASSERT_TRUE(b < e);
  ASSERT_LT(e.chapter, 2);  // the paragraph goes on
  DLPageEx* next = nullptr;
  QV_FLOWPOSITION b2, e2;
  ASSERT_EQ(Make(e, 2, option, &b2, &e2, &next), 0);
  EXPECT_EQ(b2, e);
  ASSERT_FALSE(next->TextElements().empty());
  EXPECT_GT(indented, next->TextElements().front().box.x0 + 5);
  Doc()->ReleaseReflowPage(next, 0);

  option.positionsOnly = true;
  DLPageEx* bare = nullptr;
  QV_FLOWPOSITION b3, e3;
  ASSERT_EQ(Make({1, 0, 0}, 2, option, &b3, &e3, &bare), 0);
  EXPECT_TRUE(bare->TextElements().empty());
  EXPECT_TRUE(bare->ImageElements().empty());
  EXPECT_EQ(e3, e);
  Doc()->ReleaseReflowPage(bare, 0);
}

TEST_F(Reflow, TheTypesettingEngineIsRemadeOnlyForANewModeOrDpi) {
  ASSERT_TRUE(Open({Lines({"Some text."})}));
  QVP_REARRANGE_PARSER_OPTION option = Screen();
  ASSERT_EQ(Make({1, 0, 0}, 2, option), 0);
  ILigareFontEngine* engine = Doc()->GetReflowFontEngine();
  ASSERT_NE(engine, nullptr);
  option.fontScale = 1.5;
  option.lineGap = 1.4;
  ASSERT_EQ(Make({1, 0, 0}, 2, option), 0);
  EXPECT_EQ(Doc()->GetReflowFontEngine(), engine);
  option.dpi = 150;
  ASSERT_EQ(Make({1, 0, 0}, 2, option), 0);
  EXPECT_NE(Doc()->GetReflowFontEngine(), nullptr);
}

TEST_F(Reflow, OverprintedTextOnceAndBold) {
  // The same line drawn twice a little apart, as fake bold.
  ASSERT_TRUE(Open({"BT /F1 12 Tf 1 0 0 1 20 380 Tm (Heading) Tj ET "
                    "BT /F1 12 Tf 1 0 0 1 20.4 380 Tm (Heading) Tj ET " +
                    Lines({"Body text here."}, 20, 350)}));
  QVPReflow::WorkList list;
  ASSERT_EQ(QVPReflow::GatherPieces(Doc(), Screen(), {1, 0, 0}, {2, 0, 0}, true, &list), 1);
  ASSERT_EQ(QVPReflow::JoinLines(Doc(), &list), 0);
  int headings = 0;
  for (const QVPReflow::WorkPiece& w : list) {
    if (w.text == nullptr || w.synthetic != 0 || w.TextLength() != 7) continue;
    ++headings;
    EXPECT_EQ(w.text->run.style, 1);
  }
  EXPECT_EQ(headings, 1);
}

// A made text piece: one line of `text` at the line's top y.
QVPReflow::WorkPiece TextRun(int32_t piece, const std::u32string& text, double top, double x = 20) {
  QVPReflow::WorkPiece w;
  w.kind = REFLOW_TEXT;
  w.pageNumber = 1;
  w.pieceIndex = piece;
  w.text = std::make_unique<ReflowText>();
  for (char32_t c : text) {
    w.text->run.text.push_back(c);
    PDFTextPiece g;
    g.code = c;
    w.text->run.pieces.push_back(g);
  }
  w.text->run.text.push_back(0);
  w.text->run.box = QV_BOX(x, top, x + 8.0 * text.size(), top - 12);
  w.text->run.sizeY = 12;
  w.text->run.first = 1;
  w.text->fontSize = 12;
  return w;
}

TEST_F(Reflow, LatinLinesJoinWithASpaceCjkLinesWithout) {
  struct Case {
    std::u32string a, b;
    bool space;
  } cases[] = {
      {U"one paragraph goes", U"on here", true},
      {U"\u4E2D\u6587\u7684\u4E00\u884C", U"\u7EE7\u7EED\u5199", false},
  };
  for (const Case& c : cases) {
    QVPReflow::WorkList list;
    list.push_back(TextRun(0, c.a, 300));
    list.push_back(TextRun(1, c.b, 286));
    ASSERT_EQ(QVPReflow::JoinLines(nullptr, &list), 0);
    ASSERT_GE(list.size(), 2u);
    const bool spaced = list.size() > 2 && list[1].synthetic != 0 && list[1].TextLength() == 1 &&
                        list[1].text->run.text[0] == ' ';
    EXPECT_EQ(spaced, c.space);
    // The space carries the position after the line before it.
    if (spaced) {
      EXPECT_EQ(list[1].Position(), (QV_FLOWPOSITION{1, 0, 18}));
    }
  }
  EXPECT_EQ(QVPReflow::JoinLines(nullptr, nullptr), 5);
}

TEST_F(Reflow, ContentPiecesIndentAndScaleImages) {
  QVPReflow::WorkList list;
  list.push_back(TextRun(0, U"words", 300));
  QVPReflow::WorkPiece image;
  image.kind = REFLOW_IMAGE;
  image.subKind = REFLOW_IMAGE_BLOCK;
  image.pageNumber = 1;
  image.pieceIndex = 1;
  image.image.box = QV_BOX(0, 1000, 100, 0);  // far taller than the screen
  list.push_back(std::move(image));
  list.push_back(TextRun(2, U"after", 0));
  const QVP_REARRANGE_PARSER_OPTION option = Screen(300, 200);
  for (uint8_t starts : {0, 1}) {
    const uint8_t start[3] = {0, starts, 1};
    QVPReflow::ContentPieces content;
    ASSERT_TRUE(QVPReflow::MakeContentPieces(nullptr, option, list, start, &content));
    ASSERT_GE(content.pieces.size(), 6u);
    // Paragraph start, run, paragraph start, object, paragraph start, run.
    EXPECT_EQ(content.pieces[0].kind, LG_PIECE_PARAGRAPH);
    EXPECT_EQ(content.pieces[0].style.firstLineIndent > 0, starts != 0);
    const LG_CONTENTPIECE& object = content.pieces[3];
    ASSERT_EQ(object.kind, LG_PIECE_OBJECT_B);
    EXPECT_LE(object.objectBox[3], 200 + 1e-9);
    EXPECT_NEAR(object.objectBox[2] / object.objectBox[3], 0.1, 1e-9);
    EXPECT_EQ(content.pieces[4].kind, LG_PIECE_PARAGRAPH);
    EXPECT_GT(content.pieces[4].style.firstLineIndent, 0);
    // Positions map back to the pieces.
    size_t piece = 0;
    int32_t ch = -1;
    ASSERT_TRUE(content.Source(content.pieces[5].position + 3, &piece, &ch));
    EXPECT_EQ(piece, 2u);
    EXPECT_EQ(ch, 3);
  }
}

TEST_F(Reflow, GatheringStacksPagesAndABlankPageMovesNothing) {
  const std::string a = Lines({"First page."}), c = Lines({"Third page."}, 20, 200);
  std::vector<QV_BOX> boxes[2];
  int k = 0;
  for (const std::vector<std::string>& contents :
       {std::vector<std::string>{a, c}, std::vector<std::string>{a, "", c}}) {
    ASSERT_TRUE(Open(contents));
    QVPReflow::WorkList list;
    const int32_t n = static_cast<int32_t>(contents.size());
    ASSERT_EQ(QVPReflow::GatherPieces(Doc(), Screen(), {1, 0, 0}, {n + 1, 0, 0}, true, &list), 1);
    for (const QVPReflow::WorkPiece& w : list) boxes[k].push_back(w.text->run.box);
    ++k;
  }
  ASSERT_EQ(boxes[0].size(), 2u);
  ASSERT_EQ(boxes[1].size(), 2u);
  EXPECT_DOUBLE_EQ(boxes[0][1].y0, boxes[1][1].y0);
  // The second page hangs below the first, half a line apart.
  EXPECT_LT(boxes[0][1].y0, boxes[0][0].y1);
  EXPECT_NEAR(boxes[0][0].y1 - boxes[0][1].y0, (boxes[0][1].y0 - boxes[0][1].y1) / 2, 1e-6);
  QVPReflow::WorkList none;
  EXPECT_EQ(QVPReflow::GatherPieces(Doc(), Screen(), {2, 0, 0}, {1, 0, 0}, true, &none), 0);
  EXPECT_EQ(QVPReflow::GatherPieces(Doc(), Screen(), {0, 0, 0}, {1, 0, 0}, true, &none), 0);
}

TEST_F(Reflow, PositionSearches) {
  ASSERT_TRUE(Open({Lines(Paragraph(6)), Lines(Paragraph(6, 6))}));
  ASSERT_EQ(Doc()->GetReflowMode(), 1);
  const QVP_REARRANGE_PARSER_OPTION option = Screen(300, 400);
  // The searches lay out with the engine the first page made.
  ASSERT_EQ(Make({1, 0, 0}, 2, option), 0);
  // A position inside a line: the line's start, before it.
  QV_FLOWPOSITION start;
  bool paragraph = false;
  const QV_FLOWPOSITION mid{2, 2, 10};
  ASSERT_EQ(QVPReflow::FindLineStart(Doc(), option, mid, &start, &paragraph), 0);
  EXPECT_TRUE(start < mid);
  EXPECT_FALSE(paragraph);
  // Piece 0 of a page looks for its paragraph on the page before.
  QV_FLOWPOSITION para;
  ASSERT_EQ(QVPReflow::FindParagraphStart(Doc(), option, {2, 0, 0}, &para), 1);
  EXPECT_EQ(para.chapter, 1);
  EXPECT_EQ(QVPReflow::FindParagraphStart(Doc(), option, {9, 0, 0}, &para), 0);
  EXPECT_EQ(QVPReflow::FindParagraphStart(Doc(), option, {1, 0, 0}, nullptr), 0);
  // The page holding the position starts with the whole line.
  QV_FLOWPOSITION b, e;
  ASSERT_EQ(Make(mid, 1, option, &b, &e), 0);
  EXPECT_EQ(b, start);
  EXPECT_TRUE(mid < e);
}

TEST_F(Reflow, APositionAfterAnImageStartsAParagraph) {
  const std::string image = slpage::StreamObject(
      std::string(16, '\x40'),
      "/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray "
      "/BitsPerComponent 8");
  std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [4 0 R] >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 5 0 R /Resources "
      "<< /Font << /F1 3 0 R >> /XObject << /Im 6 0 R >> >> >>",
      slpage::StreamObject(Lines({"Before the picture."}) + " q 200 0 0 100 20 200 cm /Im Do Q " +
                           Lines({"After the picture."}, 20, 180)),
      image};
  ASSERT_TRUE(doc_.OpenBytes(slpage::BuildPdf(bodies)));
  const std::wstring path(kFontFile, kFontFile + std::strlen(kFontFile));
  QVP_RegisterFont(L"DejaVu Sans", path.c_str());
  Doc()->SetFont(L"DejaVu Sans", 0);
  QVPReflow::WorkList list;
  ASSERT_EQ(QVPReflow::GatherPieces(Doc(), Screen(), {1, 0, 0}, {2, 0, 0}, true, &list), 1);
  ASSERT_EQ(list.size(), 3u);
  ASSERT_EQ(list[1].kind, REFLOW_IMAGE);
  // The image is the last boxed piece up to the position after it.
  const QV_FLOWPOSITION after{1, list[1].pieceIndex, 1};
  QV_FLOWPOSITION para;
  ASSERT_EQ(QVPReflow::FindParagraphStart(Doc(), Screen(), after, &para), 1);
  EXPECT_EQ(para, after);
  DLPageEx* page = nullptr;
  ASSERT_EQ(Make({1, 0, 0}, 2, Screen(), nullptr, nullptr, &page), 0);
  ASSERT_EQ(page->ImageElements().size(), 1u);
  DIBInfo info;
  ASSERT_TRUE(DIBReadInfo(page->ImageElements()[0]->header.data(), &info));
  EXPECT_GT(info.width, 0);
  const QV_BOX& box = page->ImageElements()[0]->box;
  EXPECT_NEAR((box.x1 - box.x0) / (box.y1 - box.y0), 2.0, 0.05);
  Doc()->ReleaseReflowPage(page, 0);
}

// A page without text reflows as its rendering, which the reflow page holds
// top row first: a bar across the page's top comes in the first rows.
TEST_F(Reflow, APageImageIsHeldTopRowFirst) {
  ASSERT_TRUE(Open({"0 g 0 340 300 60 re f"}));
  ASSERT_EQ(Doc()->GetReflowMode(), 2);
  DLPageEx* page = nullptr;
  ASSERT_EQ(Make({1, 0, 0}, 2, Screen(), nullptr, nullptr, &page), 0);
  ASSERT_FALSE(page->ImageElements().empty());
  const QVPImageElement& image = *page->ImageElements()[0];
  DIBInfo info;
  ASSERT_TRUE(DIBReadInfo(image.header.data(), &info));
  ASSERT_EQ(info.bitCount, 32);
  ASSERT_GT(info.height, 20);
  const size_t stride = static_cast<size_t>(DIBStride(info.width, info.bitCount));
  const auto darkRows = [&](int32_t from, int32_t to) {
    int32_t n = 0;
    for (int32_t y = from; y < to; ++y) n += image.pixels[y * stride + stride / 2] < 128 ? 1 : 0;
    return n;
  };
  const int32_t tenth = info.height / 10;
  EXPECT_EQ(darkRows(0, tenth), tenth);
  EXPECT_EQ(darkRows(info.height - tenth, info.height), 0);
  Doc()->ReleaseReflowPage(page, 0);
}

// A page in an embedded Type 1 program whose text map gives control
// characters: code 1 draws "m" as U+0085 (a line break to the layout),
// code 2 the space as U+0002, code 3 draws "i" as a space and code 4 is a
// plain "m".
std::string NumberedGlyphsPage(const std::string& program) {
  const std::string toUnicode =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def "
      "/CMapName /Adobe-Identity-UCS def /CMapType 2 def "
      "1 begincodespacerange <00> <FF> endcodespacerange "
      "4 beginbfchar <01> <0085> <02> <0002> <03> <0020> <04> <006D> endbfchar "
      "endcmap CMapName currentdict /CMap defineresource pop end end";
  std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [4 0 R] >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+NimbusSans-Regular /FirstChar 1 "
      "/LastChar 4 /Widths [833 278 222 833] /Encoding << /Type /Encoding /Differences "
      "[1 /m /space /i /m] >> /FontDescriptor 6 0 R /ToUnicode 7 0 R >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 5 0 R /Resources "
      "<< /Font << /F1 3 0 R >> >> >>",
      slpage::StreamObject("BT /F1 12 Tf 1 0 0 1 20 380 Tm <010101010201010101020303030302 04040404> Tj ET"),
      "<< /Type /FontDescriptor /FontName /ABCDEF+NimbusSans-Regular /Flags 32 "
      "/FontBBox [-200 -300 1200 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 "
      "/CapHeight 700 /StemV 80 /FontFile 8 0 R >>",
      slpage::StreamObject(toUnicode),
      slpage::StreamObject(program, "/Length1 " + std::to_string(program.size()) +
                                        " /Length2 0 /Length3 0")};
  return slpage::BuildPdf(bodies);
}

TEST_F(Reflow, ControlCharactersOfNumberedGlyphsAreLettersOrSpaces) {
  const char* programFile = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
  std::ifstream in(programFile, std::ios::binary);
  if (!in) GTEST_SKIP() << "no NimbusSans program";
  const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(doc_.OpenBytes(NumberedGlyphsPage(program)));
  const std::wstring path(kFontFile, kFontFile + std::strlen(kFontFile));
  QVP_RegisterFont(L"DejaVu Sans", path.c_str());
  Doc()->SetFont(L"DejaVu Sans", 0);
  Doc()->SetFont(L"DejaVu Sans", 134);

  // Inked glyphs stand in the private-use area by their code; the blank
  // one is a space.
  QVPReflow::WorkList list;
  ASSERT_EQ(QVPReflow::GatherPieces(Doc(), Screen(), {1, 0, 0}, {2, 0, 0}, true, &list), 1);
  ASSERT_EQ(list.size(), 1u);
  const std::u32string m(4, U'\uE001'), i(4, U'\uE003');
  const std::u32string expected = m + U" " + m + U" " + i + U" mmmm";
  std::u32string got;
  for (int32_t k = 0; k < list[0].TextLength(); ++k) got.push_back(list[0].text->run.text[k]);
  EXPECT_EQ(got, expected);

  // One line, every glyph measured in the program's own widths.
  DLPageEx* page = nullptr;
  ASSERT_EQ(Make({1, 0, 0}, 2, Screen(), nullptr, nullptr, &page), 0);
  std::vector<const QVPTextElement*> shown;
  for (const QVPTextElement& e : page->TextElements()) {
    EXPECT_FALSE((e.character >= 1 && e.character < 0x20 && e.character != '\n') ||
                 (e.character >= 0x7F && e.character <= 0x9F))
        << std::hex << e.character;
    if (e.drawable != 0 && e.character != ' ' && e.character != '\n' && e.character != 0) {
      shown.push_back(&e);
    }
  }
  ASSERT_EQ(shown.size(), 16u);
  for (const QVPTextElement* e : shown) EXPECT_DOUBLE_EQ(e->originY, shown[0]->originY);
  const double em = shown[0]->fontSize;
  struct Run {
    size_t first;
    double width;  // per glyph, in em
  } runs[] = {{0, 0.833}, {4, 0.833}, {8, 0.222}, {12, 0.833}};
  for (const Run& r : runs) {
    const double span = shown[r.first + 3]->originX - shown[r.first]->originX;
    EXPECT_NEAR(span, 3 * r.width * em, 1.5) << r.first;
  }
  Doc()->ReleaseReflowPage(page, 0);
}

TEST_F(Reflow, ScannedPagesStandUprightAndPhotosToo) {
  // No text: image-segment reflow; without the analyser the page is one
  // block image. Its top half is black.
  ASSERT_TRUE(Open({"0 0 0 rg 0 200 300 200 re f"}));
  ASSERT_EQ(Doc()->GetReflowMode(), 2);
  QVP_REARRANGE_PARSER_OPTION option = Screen(300, 400);
  DLPageEx* page = nullptr;
  ASSERT_EQ(Make({1, 0, 0}, 2, option, nullptr, nullptr, &page), 0);
  ASSERT_EQ(page->ImageElements().size(), 1u);
  const QV_BOX box = page->ImageElements()[0]->box;
  std::vector<uint32_t> pixels(300 * 400, 0xFFFFFFFFu);
  QV_BITMAP bitmap{300, 400, QV_PIXEL_ARGB32, 300 * 4, 96, pixels.data()};
  QVP_REFLOW_RENDER_REQUEST request;
  request.bitmap = &bitmap;
  ASSERT_EQ(page->Render(&request), 0);
  const auto at = [&](double fx, double fy) {
    const auto x = static_cast<size_t>(box.x0 + fx * (box.x1 - box.x0));
    const auto y = static_cast<size_t>(box.y0 + fy * (box.y1 - box.y0));
    return pixels[y * 300 + x] & 0xFFFFFF;
  };
  EXPECT_EQ(at(0.5, 0.25), 0u);
  EXPECT_EQ(at(0.5, 0.75), 0xFFFFFFu);
  Doc()->ReleaseReflowPage(page, 0);
}

TEST_F(Reflow, ReflowModeOfTheDocument) {
  struct Case {
    const char* what;
    std::vector<std::string> contents;
    int32_t mode;
  } cases[] = {
      {"text", {Lines({"one"}), Lines({"two"}), Lines({"three"}), Lines({"four"}), Lines({"five"})}, 1},
      {"no text", {"", "", ""}, 2},
      {"the same text twice in a row", {Lines({"same"}), Lines({"same"}), Lines({"same"})}, 2},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Open(c.contents));
    EXPECT_EQ(Doc()->GetReflowMode(), c.mode) << c.what;
    EXPECT_EQ(QVPReflow::DetectReflowMode(Doc()), c.mode) << c.what;
  }
  EXPECT_EQ(QVPReflow::DetectReflowMode(nullptr), 0);
}

// Sampling the pages for the mode lets go of what it loaded, not of a page
// image a caller had cut already (2.6 million pixels drawn again).
TEST_F(Reflow, DetectingTheModeKeepsPiecesBuiltBefore) {
  ASSERT_TRUE(Open({"0 g 0 340 300 60 re f"}));
  auto* page = static_cast<DLPage*>(Doc()->GetPage(1));
  ASSERT_NE(page, nullptr);
  const QVP_REARRANGE_PARSER_OPTION option = Screen();
  const ReflowPiece* pieces = page->GetReflowPieces(&option, 2);
  ASSERT_NE(pieces, nullptr);
  ASSERT_EQ(page->GetReflowBuildCount(), 1);
  ASSERT_EQ(Doc()->GetReflowMode(), 2);
  EXPECT_EQ(page->GetReflowPieces(&option, 2), pieces);
  EXPECT_EQ(page->GetReflowBuildCount(), 1);
  // A page the sampling loaded itself is unloaded again.
  ASSERT_TRUE(Open({Lines({"one"})}));
  auto* fresh = static_cast<DLPage*>(Doc()->GetPage(1));
  ASSERT_NE(fresh, nullptr);
  ASSERT_FALSE(fresh->HoldsContent());
  ASSERT_EQ(Doc()->GetReflowMode(), 1);
  EXPECT_FALSE(fresh->HoldsContent());
}

// A page's begin, end and every element, exactly ("%a"), for comparing.
std::string Describe(int32_t rc, DLPageEx* page) {
  std::string s = "rc " + std::to_string(rc);
  if (page == nullptr) return s;
  const auto at = [](const QV_FLOWPOSITION& p) {
    return std::to_string(p.chapter) + "." + std::to_string(p.paragraph) + "." +
           std::to_string(p.atom);
  };
  QV_FLOWPOSITION b, e;
  page->GetBeginPosition(&b);
  page->GetEndPosition(&e);
  s += " " + at(b) + "-" + at(e);
  char box[160];
  for (const QVPTextElement& t : page->TextElements()) {
    std::snprintf(box, sizeof box, " %d@%s[%a %a %a %a]", t.character, at(t.position).c_str(),
                  t.box.x0, t.box.y0, t.box.x1, t.box.y1);
    s += box;
  }
  return s;
}

// Paragraphs running over many pages, indents, short last lines and blank
// pages, more pages than the reflow keeps gathered: every search and every
// page built forwards, backwards and around a position comes out the same
// from kept pages as from pages read afresh, and what is kept stays bounded.
TEST_F(Reflow, KeptGatheredPagesGiveTheResultsOfPagesReadAfresh) {
  std::vector<std::string> contents;
  int line = 0;
  for (int k = 0; k < 72; ++k) {
    if (k % 9 == 4) {
      contents.emplace_back();
      continue;
    }
    std::vector<std::string> lines = Paragraph(3 + k % 4, line);
    line += 3 + k % 4;
    if (k % 11 == 7) lines.back() = "The end.";
    contents.push_back(Lines(lines, k % 6 == 0 ? 40 : 20));
  }
  ASSERT_TRUE(Open(contents));
  const int32_t n = static_cast<int32_t>(contents.size());
  // Now and then cropped below each page's first line: what was kept for
  // the whole page is not taken for it.
  QVP_REARRANGE_PARSER_OPTION lower = Screen(300, 200);
  lower.crop = lower.mirroredCrop = QV_BOX(0, 0.92, 1, 0);
  struct Step {
    QV_FLOWPOSITION at;
    bool lower;
  };
  std::vector<Step> positions;
  for (int32_t p = 1; p <= n; ++p) {
    positions.push_back({{p, 0, 0}, p % 5 == 0});
    if (p % 3 == 0) positions.push_back({{p, 1, 7}, false});
  }
  positions.push_back({{n + 1, 0, 0}, false});
  // Backwards as a reader pages back, then forwards.
  std::vector<Step> order(positions.rbegin(), positions.rend());
  order.insert(order.end(), positions.begin(), positions.end());
  const auto run = [&](const Step& step) {
    const QVP_REARRANGE_PARSER_OPTION option = step.lower ? lower : Screen(300, 200);
    const QV_FLOWPOSITION& at = step.at;
    std::string s;
    QV_FLOWPOSITION para;
    if (QVPReflow::FindParagraphStart(Doc(), option, at, &para) == 1) {
      s += "para " + std::to_string(para.chapter) + "." + std::to_string(para.paragraph) + "." +
           std::to_string(para.atom);
    }
    for (int32_t request : {0, 1, 2}) {
      if (request == 1 && at.atom == 0) continue;
      IQVPPageEx* page = nullptr;
      const int32_t rc = Doc()->CreateReflowPage(&at, &option, request, &page);
      s += " | " + Describe(rc, static_cast<DLPageEx*>(page));
      if (page != nullptr) Doc()->ReleaseReflowPage(page, 0);
    }
    return s;
  };
  QVPReflow::GatherCache* cache = Doc()->GetGatherCache();
  cache->SetEnabled(false);
  std::vector<std::string> fresh;
  for (const Step& step : positions) fresh.push_back(run(step));
  EXPECT_EQ(cache->PageCount(), 0u);
  cache->SetEnabled(true);
  size_t most = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    const size_t k = i < positions.size() ? positions.size() - 1 - i : i - positions.size();
    EXPECT_EQ(run(order[i]), fresh[k])
        << "at " << order[i].at.chapter << "." << order[i].at.paragraph;
    most = std::max(most, cache->PageCount());
    EXPECT_LE(cache->ByteCount(), QVPReflow::GatherCache::kMaxBytes);
  }
  EXPECT_GT(most, 8u);
  EXPECT_LE(most, QVPReflow::GatherCache::kMaxPages);
  // The walks built pages, not only refusals.
  EXPECT_NE(fresh[positions.size() / 2].find("| rc 0 "), std::string::npos);
  Doc()->ReleaseAllPages();
  EXPECT_EQ(cache->PageCount(), 0u);
}

}  // namespace
