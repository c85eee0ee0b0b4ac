// Soft masks set by a graphics state reach every painting operator drawn
// under them (fills, strokes, text, images, shadings), not only forms; the
// pages draw as the reference renderer draws them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Pdf/Graphics/SLPageTestUtil.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// A 200 x 200 page at 96 dpi: user point (x, y) is pixel (x × 4/3,
// (200 − y) × 4/3).
uint32_t PixelAt(const slpage::Image& image, double x, double y) {
  return image.At(static_cast<int64_t>(x * 4 / 3), static_cast<int64_t>((200 - y) * 4 / 3));
}

// The mask's group is white on the left half of the page and black on the
// right: what is painted under it shows on the left only.
std::string MaskedPage(const std::string& painting, const std::string& kind) {
  return slpage::BuildPdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << "
      "/ExtGState << /M 5 0 R >> /Font << /F 7 0 R >> /XObject << /Im 8 0 R >> "
      "/Shading << /Sh 9 0 R >> >> >>",
      slpage::StreamObject("/M gs " + painting),
      "<< /Type /ExtGState /SMask << /Type /Mask /S /" + kind + " /G 6 0 R >> >>",
      slpage::StreamObject(kind == "Alpha" ? "0 0 0 rg 0 0 100 200 re f"
                                           : "1 g 0 0 100 200 re f 0 g 100 0 100 200 re f",
                           "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S "
                           "/Transparency /CS /DeviceGray >>"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      slpage::StreamObject(std::string(12, '\0'), "/Type /XObject /Subtype /Image /Width 2 "
                                                  "/Height 2 /ColorSpace /DeviceRGB "
                                                  "/BitsPerComponent 8"),
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function << /FunctionType "
      "2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true true] >>",
  });
}

TEST(SLSoftMaskPage, EveryPaintingOperatorIsMasked) {
  struct Case {
    const char* what;
    std::string painting;
    double x, y;  // a point painted on both halves (mirrored at x = 100)
  } cases[] = {
      {"fill", "1 0 0 rg 20 20 160 40 re f", 50, 40},
      {"stroke", "0 0 1 RG 20 w 20 100 m 180 100 l S", 50, 100},
      {"text", "BT /F 60 Tf 10 130 Td (MMMMM) Tj ET", 25, 150},
      {"image", "q 160 0 0 30 20 165 cm /Im Do Q", 50, 180},
      {"shading", "q 20 60 160 20 re W n /Sh sh Q", 50, 70},
  };
  for (const char* kind : {"Luminosity", "Alpha"}) {
    std::string all;
    for (const Case& c : cases) all += c.painting + "\n";
    const std::string pdf = MaskedPage(all, kind);
    slpage::Doc doc;
    ASSERT_TRUE(doc.OpenBytes(pdf));
    const slpage::Image image = doc.Render(1);
    ASSERT_EQ(image.width, 267);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind) + " " + c.what);
      EXPECT_NE(PixelAt(image, c.x, c.y), kWhite);
      EXPECT_EQ(PixelAt(image, 200 - c.x, c.y), kWhite);
    }
    if (slpage::HaveMutool()) {
      const slpage::Difference d = slpage::Compare(image, slpage::ReferencePage(pdf, 1));
      EXPECT_TRUE(d.Passes()) << kind << ": mean " << d.mean << ", far " << 100 * d.farShare
                              << "%";
    }
  }
}

}  // namespace
