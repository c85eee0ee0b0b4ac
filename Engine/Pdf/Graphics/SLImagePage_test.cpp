// Image XObjects and inline images on a made page, painted through the
// document's page render: each lands in its box with its colours.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Graphics/SLPageTestUtil.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/SLDisplayList.h"
#include "Engine/Pdf/Header/SLImage.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Pdf/Header/QVPRender.h"

namespace {

using slpage::BuildPdf;

// A stream object with its dictionary keys before the data.
std::string StreamObject(const std::string& keys, const std::string& data) {
  return slpage::StreamObject(data, keys);
}

// Renders page 1 of the file at 72 dpi onto white.
std::vector<uint32_t> Render(const std::string& pdf) {
  std::vector<uint32_t> px(100 * 100, 0xFFFFFFFFu);
  QVP_Initialize(nullptr);
  std::unique_ptr<IQvStream> stream(CreateMemoryStream(pdf.data(), static_cast<int64_t>(pdf.size()),
                                                       static_cast<int64_t>(pdf.size())));
  IQVPDoc* doc = nullptr;
  if (QVP_OpenDoc(&doc) == 0 && doc->Open(stream.get()) == 0) {
    QV_BITMAP bitmap{100, 100, QV_PIXEL_ARGB32, 400, 72, px.data()};
    QVP_RENDER_REQUEST r;
    r.pageNumber = 1;
    r.target = &bitmap;
    r.x1 = 100;
    r.y1 = 100;
    r.scaleX = r.scaleY = 1;
    r.flags = 14;
    EXPECT_EQ(doc->RenderPage(&r), 1);
  } else {
    ADD_FAILURE() << "the made file does not open";
  }
  QVP_CloseDoc(&doc);
  QVP_Destroy();
  return px;
}

// Channels within 16 of the colour: the drawing filters and interpolates.
testing::AssertionResult Near(const std::vector<uint32_t>& px, int x, int y, uint32_t want) {
  const uint32_t got = px[y * 100 + x];
  for (int k = 0; k < 24; k += 8) {
    const int d = static_cast<int>((got >> k) & 255) - static_cast<int>((want >> k) & 255);
    if (d > 16 || d < -16) return testing::AssertionFailure() << std::hex << got;
  }
  return testing::AssertionSuccess();
}

TEST(SLImagePage, XObjectAndInlineImagesPaint) {
  // Top left: a 2 x 2 RGB XObject (red, green / blue, black); bottom right:
  // an inline 2 x 1 grey image (black, white); top right: an image mask.
  const std::string content =
      "q 50 0 0 50 0 50 cm /Im1 Do Q\n"
      "q 50 0 0 50 50 0 cm BI /W 2 /H 1 /CS /G /BPC 8 ID " +
      std::string("\x00\xff", 2) +
      " EI Q\n"
      "q 0 0 1 rg 50 0 0 50 50 50 cm /Mk Do Q\n";
  const std::string pdf = BuildPdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
       "/Resources << /XObject << /Im1 5 0 R /Mk 6 0 R >> >> >>",
       StreamObject("", content),
       StreamObject("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                    "/BitsPerComponent 8",
                    std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\x00\x00\x00", 12)),
       StreamObject("/Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true",
                    std::string("\x0f", 1))});
  const std::vector<uint32_t> px = Render(pdf);
  EXPECT_TRUE(Near(px, 12, 12, 0xFF0000u));
  EXPECT_TRUE(Near(px, 37, 12, 0x00FF00u));
  EXPECT_TRUE(Near(px, 12, 37, 0x0000FFu));
  EXPECT_TRUE(Near(px, 37, 37, 0x000000u));
  // The grey image is enlarged bilinearly: its ends keep their values.
  EXPECT_TRUE(Near(px, 50, 75, 0x000000u));
  EXPECT_TRUE(Near(px, 99, 75, 0xFFFFFFu));
  // The mask's first four columns are clear (painted), the rest set.
  EXPECT_TRUE(Near(px, 55, 25, 0x0000FFu));
  EXPECT_TRUE(Near(px, 95, 25, 0xFFFFFFu));
}

TEST(SLImagePage, FillAlphaReachesEveryImageOnce) {
  // Left: a black image; top right: an image mask in blue; bottom right: a
  // black image with an opaque soft mask. All at a fill alpha of 0.5.
  const std::string content =
      "/A gs q 50 0 0 100 0 0 cm /Im Do Q\n"
      "q 0 0 1 rg 50 0 0 50 50 50 cm /Mk Do Q\n"
      "q 50 0 0 50 50 0 cm /Sm Do Q\n";
  const std::string pdf = BuildPdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
       "/Resources << /XObject << /Im 5 0 R /Mk 6 0 R /Sm 7 0 R >> "
       "/ExtGState << /A << /ca 0.5 >> >> >> >>",
       StreamObject("", content),
       StreamObject("/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
                    std::string(4, '\0')),
       StreamObject("/Subtype /Image /Width 8 /Height 1 /ImageMask true", std::string(1, '\0')),
       StreamObject("/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                    "/SMask 8 0 R",
                    std::string(4, '\0')),
       StreamObject("/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
                    std::string(4, '\xff'))});
  const std::vector<uint32_t> px = Render(pdf);
  EXPECT_TRUE(Near(px, 25, 50, 0x808080u));
  EXPECT_TRUE(Near(px, 75, 25, 0x8080FFu));
  EXPECT_TRUE(Near(px, 75, 75, 0x808080u));
}

// An 80 x 20 JPEG of one colour.
std::string Jpeg80x20() {
  std::ifstream in(std::string(SORVEL_TESTDATA) + "/pdfimage/blue-80x20.jpg", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(SLImagePage, JpegsDecodeAtTheSizeShownAndTurnWithThePage) {
  const std::string jpeg = Jpeg80x20();
  ASSERT_FALSE(jpeg.empty());
  struct Case {
    const char* place;  // the image's matrix on a 100 x 100 page at 72 dpi
    int rotate;         // the page's /Rotate
    int32_t width;      // decoded
  } cases[] = {
      {"80 0 0 20 0 0", 0, 80},  // full size
      {"40 0 0 10 0 0", 0, 50},  // about half: the decoder's 5/8 covers it
      {"10 0 0 2.5 0 0", 0, 20},  // 11 x 3.5 wanted: a quarter
      // Turned a quarter by the page, or drawn turned: still about half (the
      // device box is 11 x 41, which asks for a quarter of the width).
      {"40 0 0 10 0 0", 90, 50},
      {"0 40 -10 0 10 0", 0, 50},
      {"0 40 -10 0 10 0", 90, 50},
  };
  QVP_Initialize(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    const std::string content = std::string("q ") + c.place + " cm /Im Do Q";
    const std::string pdf = BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Rotate " +
             std::to_string(c.rotate) + " /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >> >>",
         StreamObject("", content),
         StreamObject("/Subtype /Image /Width 80 /Height 20 /ColorSpace /DeviceRGB "
                      "/BitsPerComponent 8 /Filter /DCTDecode",
                      jpeg)});
    std::unique_ptr<IQvStream> stream(CreateMemoryStream(
        pdf.data(), static_cast<int64_t>(pdf.size()), static_cast<int64_t>(pdf.size())));
    IQVPDoc* doc = nullptr;
    ASSERT_EQ(QVP_OpenDoc(&doc), 0);
    ASSERT_EQ(doc->Open(stream.get()), 0);
    std::vector<uint32_t> px(100 * 100, 0xFFFFFFFFu);
    QV_BITMAP bitmap{100, 100, QV_PIXEL_ARGB32, 400, 72, px.data()};
    QVP_RENDER_REQUEST r;
    r.pageNumber = 1;
    r.target = &bitmap;
    r.x1 = 100;
    r.y1 = 100;
    r.scaleX = r.scaleY = 1;
    r.flags = 14;
    EXPECT_EQ(doc->RenderPage(&r), 1);
    auto* page = static_cast<DLPage*>(doc->GetPage(1));
    ASSERT_NE(page, nullptr);
    SLImage* image = nullptr;
    SLGraphicsList* layer = page->GetDisplayList()->GetLayer(0);
    for (const SLGraphicsEntry& e : layer->Entries())
      if (e.object != nullptr && e.object->GetType() == SL_IMAGE) image = static_cast<SLImage*>(e.object);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetDecodeCount(), 1);
    EXPECT_EQ(image->GetDecodedWidth(), c.width);
    doc->ReleasePage(page, 0);
    QVP_CloseDoc(&doc);
  }
  QVP_Destroy();
}

// The page's display-list entries that are images, in order.
std::vector<SLImage*> PageImages(DLPage* page) {
  std::vector<SLImage*> out;
  for (const SLGraphicsEntry& e : page->GetDisplayList()->GetLayer(0)->Entries())
    if (e.object != nullptr && e.object->GetType() == SL_IMAGE)
      out.push_back(static_cast<SLImage*>(e.object));
  return out;
}

TEST(SLImagePage, ARepeatedImageDecodesOnce) {
  // One XObject drawn twice, two identical inline images and a third that
  // differs: the scope keeps one object per name and per content.
  const std::string inlineGrey =
      std::string("BI /W 2 /H 1 /CS /G /BPC 8 ID ") + std::string("\x00\xff", 2) + " EI";
  const std::string content =
      "q 40 0 0 40 0 0 cm /Im Do Q q 40 0 0 40 50 0 cm /Im Do Q\n"
      "q 20 0 0 20 0 60 cm " +
      inlineGrey +
      " Q\n"
      "q 20 0 0 20 30 60 cm " +
      inlineGrey +
      " Q\n"
      "q 20 0 0 20 60 60 cm BI /W 2 /H 1 /CS /G /BPC 8 ID " +
      std::string("\xff\x00", 2) + " EI Q\n";
  const std::string pdf = BuildPdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
       "/Resources << /XObject << /Im 5 0 R >> >> >>",
       StreamObject("", content),
       StreamObject(
           "/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
           std::string("\x00\x40\x80\xc0", 4))});
  QVP_Initialize(nullptr);
  std::unique_ptr<IQvStream> stream(CreateMemoryStream(pdf.data(), static_cast<int64_t>(pdf.size()),
                                                       static_cast<int64_t>(pdf.size())));
  IQVPDoc* doc = nullptr;
  ASSERT_EQ(QVP_OpenDoc(&doc), 0);
  ASSERT_EQ(doc->Open(stream.get()), 0);
  std::vector<uint32_t> px(100 * 100, 0xFFFFFFFFu);
  QV_BITMAP bitmap{100, 100, QV_PIXEL_ARGB32, 400, 72, px.data()};
  QVP_RENDER_REQUEST r;
  r.pageNumber = 1;
  r.target = &bitmap;
  r.x1 = 100;
  r.y1 = 100;
  r.scaleX = r.scaleY = 1;
  r.flags = 14;
  EXPECT_EQ(doc->RenderPage(&r), 1);
  auto* page = static_cast<DLPage*>(doc->GetPage(1));
  ASSERT_NE(page, nullptr);
  const std::vector<SLImage*> images = PageImages(page);
  EXPECT_EQ(images.size(), 5u);
  if (images.size() == 5) {
    EXPECT_EQ(images[0], images[1]);
    EXPECT_EQ(images[0]->GetDecodeCount(), 1);
    EXPECT_EQ(images[2], images[3]);
    EXPECT_NE(images[2], images[4]);
  }
  doc->ReleasePage(page, 0);
  // Both uses still paint: the XObject's corners and each inline image.
  EXPECT_TRUE(Near(px, 2, 98, 0x808080u));
  EXPECT_TRUE(Near(px, 52, 98, 0x808080u));
  // Two samples over 20 pixels are smoothed: the edge pixels show them.
  EXPECT_TRUE(Near(px, 0, 30, 0x000000u));
  EXPECT_TRUE(Near(px, 30, 30, 0x000000u));
  EXPECT_TRUE(Near(px, 60, 30, 0xFFFFFFu));
  EXPECT_TRUE(Near(px, 79, 30, 0x000000u));
  QVP_CloseDoc(&doc);
  QVP_Destroy();
}

TEST(SLImagePage, ImageMasksFilledWithATilingPattern) {
  // A cell of red left and blue right halves, 10 wide; an 8 x 8 mask whose
  // middle 4 x 4 is set (left alone for /Decode [0 1], the only part painted
  // for [1 0]). Either way what the mask leaves out keeps the white page.
  std::string hole;
  for (int y = 0; y < 8; ++y) hole.push_back(y >= 2 && y < 6 ? '\x3c' : '\x00');
  const std::string cell = "1 0 0 rg 0 0 5 10 re f 0 0 1 rg 5 0 5 10 re f";
  struct Case {
    const char* decode;
    bool middlePainted;
  } cases[] = {{"", false}, {"/Decode [1 0]", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decode);
    const std::string content = "/Pattern cs /P scn q 80 0 0 80 10 10 cm /Mk Do Q";
    const std::string pdf = BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
         "/Resources << /XObject << /Mk 5 0 R >> /Pattern << /P 6 0 R >> >> >>",
         StreamObject("", content),
         StreamObject(std::string("/Subtype /Image /Width 8 /Height 8 /ImageMask true ") + c.decode,
                      hole),
         StreamObject("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
                      "/YStep 10 /Resources << >>",
                      cell)});
    const std::vector<uint32_t> px = Render(pdf);
    // Mask pixels are 10 device pixels; the middle is (30..70, 30..70).
    using Points = std::vector<std::pair<int, int>>;
    const Points outer = {{12, 15}, {17, 15}, {15, 85}};
    const Points middle = {{42, 45}, {47, 45}};
    for (const auto& at : c.middlePainted ? middle : outer) {
      // Pattern-space x 12 lies in a red half, 17 in a blue one.
      EXPECT_TRUE(Near(px, at.first, at.second, (at.first % 10) < 5 ? 0xFF0000u : 0x0000FFu))
          << at.first << "," << at.second;
    }
    for (const auto& at : c.middlePainted ? outer : middle) {
      EXPECT_TRUE(Near(px, at.first, at.second, 0xFFFFFFu)) << at.first << "," << at.second;
    }
    // Outside the image's box nothing is painted.
    EXPECT_TRUE(Near(px, 5, 50, 0xFFFFFFu));
  }
}

// Spaces whose alternate or base disagrees with their own component count:
// the samples are read with the image's count and keep their colours (the
// sanitizers catch a row read at the wrong width).
TEST(SLImagePage, AlternatesOfAnotherComponentCountKeepTheSamples) {
  struct Case {
    const char* space;
    const char* extra;  // object 6
    std::string data;   // a 2 x 2 image: red, green / blue, black in its space
  };
  const std::string rgb("\xff\x00\x00\x00\xff\x00\x00\x00\xff\x00\x00\x00", 12);
  const Case cases[] = {
      {"[/ICCBased 6 0 R]", "<< /N 3 /Alternate /DeviceGray /Length 0 >>\nstream\n\nendstream", rgb},
      {"[/ICCBased 6 0 R]", "<< /N 3 /Alternate /DeviceCMYK /Length 0 >>\nstream\n\nendstream", rgb},
      {"[/Indexed [/ICCBased 6 0 R] 3 <FF000000FF000000FF000000>]",
       "<< /N 3 /Alternate /DeviceGray /Length 0 >>\nstream\n\nendstream",
       std::string("\x00\x01\x02\x03", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.space);
    const std::string pdf = BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
         "/Resources << /XObject << /Im 5 0 R >> >> >>",
         StreamObject("", "q 100 0 0 100 0 0 cm /Im Do Q"),
         StreamObject(std::string("/Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                  "/ColorSpace ") + c.space,
                      c.data),
         c.extra});
    const std::vector<uint32_t> px = Render(pdf);
    EXPECT_TRUE(Near(px, 20, 20, 0xFF0000u));
    EXPECT_TRUE(Near(px, 80, 20, 0x00FF00u));
    EXPECT_TRUE(Near(px, 20, 80, 0x0000FFu));
    EXPECT_TRUE(Near(px, 80, 80, 0x000000u));
  }
}

// Images past the pixel cap (a 9000 x 8000 fax scan) are read row by row
// into the size they are drawn at instead of being refused: grey images
// by the mean of each cell, image masks by its coverage.
TEST(SLImagePage, ImagesPastThePixelCapDrawAtTheirDrawnSize) {
  const int w = 9000, h = 8000;
  const int row = (w + 7) / 8;
  // Black (0) on the left third and in a bar across the bottom quarter.
  std::string raw(static_cast<size_t>(row) * h, '\xff');
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w / 3; ++x) raw[static_cast<size_t>(y) * row + x / 8] &= static_cast<char>(~(0x80 >> (x & 7)));
    if (y >= 3 * h / 4)
      for (int b = 0; b < row; ++b) raw[static_cast<size_t>(y) * row + b] = 0;
  }
  std::string packed(compressBound(raw.size()), '\0');
  uLongf length = packed.size();
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &length,
                     reinterpret_cast<const Bytef*>(raw.data()), raw.size()),
            Z_OK);
  packed.resize(length);
  for (const char* kind : {"/ColorSpace /DeviceGray /BitsPerComponent 1", "/ImageMask true"}) {
    SCOPED_TRACE(kind);
    const std::string pdf = BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
         "/Resources << /XObject << /Im 5 0 R >> >> >>",
         StreamObject("", "q 100 0 0 100 0 0 cm /Im Do Q"),
         StreamObject(std::string("/Subtype /Image /Width 9000 /Height 8000 /Filter /FlateDecode ") +
                          kind,
                      packed)});
    slpage::Doc doc;
    ASSERT_TRUE(doc.OpenBytes(pdf));
    const slpage::Image image = doc.Render(1);  // 96 dpi: 134 pixels a side
    ASSERT_EQ(image.width, 134);
    EXPECT_EQ(image.At(13, 40), 0xFF000000u);   // the left third
    EXPECT_EQ(image.At(93, 40), 0xFFFFFFFFu);   // the rest
    EXPECT_EQ(image.At(93, 120), 0xFF000000u);  // the bottom bar
    if (slpage::HaveMutool()) {
      const slpage::Difference d = slpage::Compare(image, slpage::ReferencePage(pdf, 1));
      EXPECT_TRUE(d.Passes()) << "mean " << d.mean << ", far " << 100 * d.farShare << "%";
    }
  }
}

}  // namespace
