// Text in CJK fonts a file names but does not carry: drawn in the installed
// CJK face, each glyph where the font's own widths put it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Graphics/SLPageTestUtil.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"

namespace {

bool HaveCjkFace() {
  return std::filesystem::exists("/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc");
}

struct Case {
  const char* font;
  const char* encoding;
  const char* ordering;
  const char* hex;  // the shown string's codes
  int glyphs;
  int width;  // DW, thousandths of an em
};

// Columns that hold ink, in the text's band.
bool InkBetween(const slpage::Image& image, double x0, double x1) {
  for (int64_t y = 0; y < image.height; ++y)
    for (int64_t x = static_cast<int64_t>(x0) + 1; x < static_cast<int64_t>(x1) - 1 && x < image.width; ++x)
      if (image.At(x, y) != 0xFFFFFFFFu) return true;
  return false;
}

TEST(SLTextSubstitute, NonEmbeddedCjkFontsDrawAtTheirWidths) {
  if (!HaveCjkFace()) GTEST_SKIP() << "no Noto CJK";
  const Case cases[] = {
      {"MS-Gothic", "90ms-RKSJ-H", "Japan1", "93FA967B8CEA836583588367", 6, 1000},
      {"SimFang", "GBK-EUC-H", "GB1", "D6D0CEC4B2E2CAD4", 4, 1000},
      {"MS-Mincho", "90ms-RKSJ-H", "Japan1", "93FA967B8CEA", 3, 700},
      {"Batang", "KSCms-UHC-H", "Korea1", "C7D1B1B9BEEE", 3, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    const std::string font = std::string("<< /Type /Font /Subtype /Type0 /BaseFont /") + c.font +
                             " /Encoding /" + c.encoding + " /DescendantFonts [6 0 R] >>";
    const std::string cid =
        std::string("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /") + c.font +
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (" + c.ordering +
        ") /Supplement 2 >> /FontDescriptor 7 0 R /DW " + std::to_string(c.width) + " >>";
    const std::string descriptor = std::string("<< /Type /FontDescriptor /FontName /") + c.font +
                                   " /Flags 4 /FontBBox [0 -141 1000 859] /ItalicAngle 0 /Ascent "
                                   "859 /Descent -141 /CapHeight 680 /StemV 80 >>";
    const std::string pdf = slpage::OnePage(std::string("BT /F1 36 Tf 20 50 Td <") + c.hex + "> Tj ET",
                                            "<< /Font << /F1 5 0 R >> >>", {font, cid, descriptor},
                                            300, 120);
    slpage::Doc doc;
    // The predefined CMaps and CID tables of the build.
    const std::string root = SORVEL_BINARY_DIR;
    SetPdfResourceDir(UnicodeString(std::wstring(root.begin(), root.end()).c_str()));
    ASSERT_TRUE(doc.OpenBytes(pdf));
    const slpage::Image image = doc.Render(1);
    ASSERT_GT(image.width, 0);
    // Each glyph in its own cell of the font's width, and nothing past them.
    const double px = 96.0 / 72.0;
    const double cell = 36.0 * c.width / 1000.0 * px;
    for (int i = 0; i < c.glyphs; ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(InkBetween(image, 20 * px + i * cell, 20 * px + (i + 1) * cell));
    }
    EXPECT_FALSE(InkBetween(image, 20 * px + c.glyphs * cell + 36 * px, image.width));
  }
}

}  // namespace
