// Decoding shown strings into positioned glyphs: origins, advances, boxes,
// the run's text and the guards against empty sizes and bad code points.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFObjectReader.h"
#include "Engine/Pdf/Header/PDFTextPiece.h"
#include "Engine/Pdf/Header/SLFont.h"
#include "Engine/Pdf/Header/SLResources.h"
#include "Engine/Pdf/Header/SLState.h"
#include "Engine/Pdf/Objects/PdfTestUtil.h"

namespace {

struct Fixture {
  pdftest::FakeParser parser;
  SLFontFileCache files;
  SLFaceCache faces;
  OLObject* dict = nullptr;
  SLFont* font = nullptr;
  SLState state{0, QV_BOX(0, 800, 600, 0)};
  std::unique_ptr<SLResources> resources;

  explicit Fixture(const std::string& baseFont = "ABCDEF+Helvetica-Bold",
                   const std::string& width = " 500", const std::string& more = "") {
    std::string widths;
    for (int i = 32; i <= 126; ++i) widths += width;
    pdftest::Bytes text("<< /Type /Font /Subtype /Type1 /BaseFont /" + baseFont +
                        " /FirstChar 32 /LastChar 126 /Widths [" + widths + "] " + more + " >>");
    PDFObjectReader reader(pdftest::MakeLexer(text, parser.GetNameTable()), &parser);
    dict = reader.ReadObject(false, false, 0, 0);
    auto* d = static_cast<OLDict*>(dict);
    font = SLFont::Create(&parser, nullptr, "", &files, &faces, d, d, false);
    if (font != nullptr) font->Retain();
    resources = std::make_unique<SLResources>(nullptr, nullptr, nullptr, nullptr, 0);
    state.fontSize = 10;
  }
  ~Fixture() {
    if (font != nullptr) font->Release();
    SafeReleaseObject(dict);
  }
  PDFTextPieceList Decode(const std::string& bytes, PDFTextCursor* cursor, bool tight = true) {
    PDFTextPieceList list;
    EXPECT_EQ(PDFTextDecoder::DecodeText(reinterpret_cast<const uint8_t*>(bytes.data()),
                                         static_cast<int32_t>(bytes.size()), &parser,
                                         resources.get(), cursor, &state, font, &list, true, tight),
              1);
    return list;
  }
};

TEST(PDFTextDecoderTest, GlyphsAdvanceAndGetBoxes) {
  Fixture f;
  ASSERT_NE(f.font, nullptr);
  PDFTextCursor cursor;
  cursor.x = 100;
  cursor.y = 700;
  cursor.wordSpacing = 3;
  PDFTextPieceList list = f.Decode("A B", &cursor);
  ASSERT_EQ(list.pieces.size(), 3u);
  EXPECT_EQ(list.text, (std::vector<uint32_t>{'A', ' ', 'B', 0}));
  EXPECT_DOUBLE_EQ(list.pieces[0].originX, 100);
  EXPECT_DOUBLE_EQ(list.pieces[1].originX, 105);
  EXPECT_DOUBLE_EQ(list.pieces[2].originX, 113);  // the space took Tw
  EXPECT_EQ(list.pieces[0].w0, 500);
  EXPECT_NEAR(list.pieces[0].box.x1, 105, 1e-9);
  EXPECT_NEAR(list.pieces[0].box.y0, 709.5, 1e-9);
  EXPECT_NEAR(list.pieces[0].box.y1, 696.5, 1e-9);
  EXPECT_DOUBLE_EQ(cursor.x, 118);
  EXPECT_NEAR(list.box.x0, 100, 1e-9);
  EXPECT_NEAR(list.box.x1, 118, 1e-9);
  EXPECT_EQ(list.baseName, U"Helvetica-Bold");
  EXPECT_NE(list.fontName.find(U"Helvetica-Bold"), std::u32string::npos);
  EXPECT_DOUBLE_EQ(list.sizeX, 10);
  EXPECT_EQ(list.first, 1);
  // No font manager here: no substitute; no /ToUnicode.
  EXPECT_TRUE(list.lookupName.empty());
  EXPECT_TRUE(list.substituteFile.empty());
  EXPECT_EQ(list.toUnicodeObject, -1);
  EXPECT_EQ(list.hasUnicodeMap, 0);
}

TEST(PDFTextDecoderTest, ToUnicodeReferenceIsNamedAndMarksTheRun) {
  // The reference need not resolve: the entry as written decides.
  Fixture f("Helvetica", " 500", "/ToUnicode 17 0 R");
  ASSERT_NE(f.font, nullptr);
  PDFTextCursor cursor;
  PDFTextPieceList list = f.Decode("A", &cursor);
  EXPECT_EQ(list.toUnicodeObject, 17);
  EXPECT_EQ(list.hasUnicodeMap, 1);
}

TEST(PDFTextDecoderTest, EUFontsNarrowFullEmAdvancesAndKeepTheirText) {
  // Without the EU table the raw code goes through code page 936 for the
  // run's text; the glyph keeps the decoder's character.
  struct Case {
    const char* base;
    const char* width;
    double end;
  } const cases[] = {
      {"EU-HZ", " 1000", 106.5}, {"eu-hz", " 950", 106.25}, {"EU-HZ", " 500", 105},
      {"Helvetica", " 1000", 110}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + c.width);
    Fixture f(c.base, c.width);
    ASSERT_NE(f.font, nullptr);
    PDFTextCursor cursor;
    cursor.x = 100;
    cursor.y = 700;
    PDFTextPieceList list = f.Decode("AB", &cursor);
    ASSERT_EQ(list.pieces.size(), 2u);
    EXPECT_EQ(list.text, (std::vector<uint32_t>{'A', 'B', 0}));
    EXPECT_EQ(list.pieces[0].unicode[0], static_cast<uint32_t>('A'));
    EXPECT_NEAR(list.pieces[0].box.x1, c.end, 1e-9);
    EXPECT_NEAR(list.pieces[1].originX, c.end, 1e-9);
  }
}

// A width past what an int32 holds in thousandths is held at its largest,
// not wrapped to a negative advance.
TEST(PDFTextDecoderTest, HugeWidthsSaturate) {
  Fixture f("ABCDEF+Helvetica-Bold", " 5" + std::string(98, '0'));
  ASSERT_NE(f.font, nullptr);
  PDFTextCursor cursor;
  const PDFTextPieceList list = f.Decode("AB", &cursor);
  ASSERT_EQ(list.pieces.size(), 2u);
  for (const PDFTextPiece& p : list.pieces) EXPECT_EQ(p.w0, 2147483647);
}

TEST(PDFTextDecoderTest, EmptyStringsAndMissingArguments) {
  Fixture f;
  PDFTextCursor cursor;
  PDFTextPieceList list = f.Decode("", &cursor);
  EXPECT_TRUE(list.pieces.empty());
  EXPECT_EQ(list.text, std::vector<uint32_t>{0});
  EXPECT_DOUBLE_EQ(list.box.x0, 9999);
  EXPECT_DOUBLE_EQ(list.box.y1, 9999);
  PDFTextPieceList none;
  EXPECT_EQ(
      PDFTextDecoder::DecodeText(reinterpret_cast<const uint8_t*>("A"), 1, &f.parser,
                                 f.resources.get(), &cursor, &f.state, nullptr, &none, false, true),
      0);
  EXPECT_TRUE(none.text.empty());
}

TEST(PDFTextDecoderTest, ZeroSizeOrScalingGivesEmptyBoxes) {
  for (int32_t which = 0; which < 2; ++which) {
    Fixture f;
    PDFTextCursor cursor;
    if (which == 0) f.state.fontSize = 0;
    if (which == 1) cursor.scaling = 0;
    PDFTextPieceList list = f.Decode("AB", &cursor);
    ASSERT_EQ(list.pieces.size(), 2u);
    for (const PDFTextPiece& p : list.pieces) {
      EXPECT_TRUE(std::isfinite(p.box.x0) && std::isfinite(p.box.x1)) << which;
      EXPECT_DOUBLE_EQ(p.box.x0, p.box.x1) << which;
    }
  }
}

TEST(PDFTextDecoderTest, BadCodePointsBecomeReplacementCharacters) {
  struct Case {
    std::vector<int32_t> in;
    std::vector<uint32_t> out;
  } cases[] = {
      {{'a', 0x110000, 'b'}, {'a', 0xfffd, 'b', 0}},
      {{0xd800, 'x'}, {0xfffd, 'x', 0}},
      {{0x1f600}, {0xd83d, 0xde00, 0}},
      {{'a', 0, 'b'}, {'a', 0}},
      {{}, {0}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> out;
    PDFTextDecoder::ToUtf16(c.in, &out);
    EXPECT_EQ(out, c.out);
  }
}

}  // namespace
