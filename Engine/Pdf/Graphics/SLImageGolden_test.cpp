// Made pages of images, one sample format or mask each, painted at 96 dpi and
// compared with stored PNGs. A pixel matches when each channel is within
// kChannelTolerance (the drawing interpolates, and a rounding change moves
// edges by a level or two); a page when at most kMismatchShare of its pixels
// differ. A page that misses is written under the build folder, in
// golden-pdfimage/; SORVEL_UPDATE_GOLDEN=1 rewrites the goldens. Where the
// reference renderer is installed each page is held within the page metric
// against it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Engine/Kernel/TestSupport/GoldenImage.h"
#include "Engine/Pdf/Graphics/SLPageTestUtil.h"

namespace {

constexpr int kChannelTolerance = 8;
constexpr double kMismatchShare = 0.005;

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out = "<";
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out + ">";
}

// Rows of `bits`-bit samples, `components` a pixel: sample(x, y, c).
template <typename F>
std::string Samples(int w, int h, int components, int bits, F sample) {
  std::string out;
  for (int y = 0; y < h; ++y) {
    std::string row;
    int acc = 0, filled = 0;
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < components; ++c) {
        const int v = sample(x, y, c);
        if (bits == 16) {
          row.push_back(static_cast<char>(v >> 8));
          row.push_back(static_cast<char>(v & 255));
          continue;
        }
        acc = (acc << bits) | (v & ((1 << bits) - 1));
        filled += bits;
        if (filled == 8) {
          row.push_back(static_cast<char>(acc));
          acc = filled = 0;
        }
      }
    }
    if (filled > 0) row.push_back(static_cast<char>(acc << (8 - filled)));
    out += row;
  }
  return out;
}

struct Page {
  const char* name;
  std::string content;
  std::string xobjects;  // the /XObject dictionary's entries
  std::vector<std::string> extra;
};

std::string ImageObject(const std::string& keys, const std::string& data) {
  return slpage::StreamObject(data, "/Type /XObject /Subtype /Image " + keys);
}

// A pale blue ground, so that what a mask leaves out shows.
const char* kGround = "0.8 0.9 1 rg 0 0 100 100 re f ";
const char* kDraw = "q 80 0 0 80 10 10 cm /Im Do Q";

Page OneImage(const char* name, const std::string& keys, const std::string& data) {
  return {name, std::string(kGround) + kDraw, "/Im 5 0 R", {ImageObject(keys, data)}};
}

std::vector<Page> Pages() {
  const auto ramp = [](int levels) {
    return [levels](int x, int y, int) { return (x + y) % levels; };
  };
  std::vector<Page> pages;
  pages.push_back(OneImage("grey 1", "/Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 1",
                           Samples(8, 8, 1, 1, ramp(2))));
  pages.push_back(OneImage("grey 2", "/Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 2",
                           Samples(8, 8, 1, 2, ramp(4))));
  pages.push_back(OneImage("grey 4",
                           "/Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 4",
                           Samples(16, 16, 1, 4, ramp(16))));
  pages.push_back(OneImage("grey 8",
                           "/Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8",
                           Samples(16, 16, 1, 8, [](int x, int y, int) { return 8 * (x + y); })));
  pages.push_back(OneImage(
      "grey 16", "/Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 16",
      Samples(16, 16, 1, 16, [](int x, int y, int) { return 2048 * (x + y) + 255; })));
  const auto rgb = [](int x, int y, int c) {
    return c == 0 ? 16 * x : c == 1 ? 16 * y : 255 - 8 * (x + y);
  };
  pages.push_back(OneImage("rgb", "/Width 16 /Height 16 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                           Samples(16, 16, 3, 8, rgb)));
  pages.push_back(OneImage("rgb decode",
                           "/Width 16 /Height 16 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                           "/Decode [1 0 0 1 1 0.5]",
                           Samples(16, 16, 3, 8, rgb)));
  // Palettes shorter than the samples reach: the samples past hival.
  pages.push_back(OneImage("indexed 1",
                           "/Width 8 /Height 8 /ColorSpace [/Indexed /DeviceRGB 1 <CC2020 2020CC>] "
                           "/BitsPerComponent 1",
                           Samples(8, 8, 1, 1, ramp(2))));
  pages.push_back(OneImage("indexed 4",
                           "/Width 16 /Height 16 /ColorSpace [/Indexed /DeviceRGB 5 "
                           "<FF0000 FF8000 FFFF00 00C000 0000FF 800080>] /BitsPerComponent 4",
                           Samples(16, 16, 1, 4, ramp(8))));
  pages.push_back(OneImage("indexed 8",
                           "/Width 16 /Height 16 /ColorSpace [/Indexed /DeviceGray 3 <00 55 AA FF>] "
                           "/BitsPerComponent 8",
                           Samples(16, 16, 1, 8, ramp(6))));
  const std::string rgb16 = Samples(16, 16, 3, 8, rgb);
  // A stencil with a hole: set bits paint nothing.
  pages.push_back({"stencil mask",
                   std::string(kGround) + kDraw,
                   "/Im 5 0 R",
                   {ImageObject("/Width 16 /Height 16 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                                "/Mask 6 0 R",
                                rgb16),
                    ImageObject("/Width 8 /Height 8 /ImageMask true /BitsPerComponent 1",
                                Samples(8, 8, 1, 1, [](int x, int y, int) {
                                  return x >= 2 && x < 6 && y >= 2 && y < 6;
                                }))}});
  pages.push_back(OneImage("colour key",
                           "/Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                           "/Mask [0 40]",
                           Samples(16, 16, 1, 8, [](int x, int y, int) { return 8 * (x + y); })));
  pages.push_back({"soft mask",
                   std::string(kGround) + kDraw,
                   "/Im 5 0 R",
                   {ImageObject("/Width 16 /Height 16 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                                "/SMask 6 0 R",
                                rgb16),
                    ImageObject("/Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                Samples(16, 16, 1, 8, [](int x, int, int) { return 17 * x; }))}});
  // Clear bits paint the fill colour; /Decode [1 0] turns it around.
  const std::string ring = Samples(16, 16, 1, 1, [](int x, int y, int) {
    const int dx = 2 * x - 15, dy = 2 * y - 15;
    return dx * dx + dy * dy < 100 || dx * dx + dy * dy > 200;
  });
  pages.push_back({"image mask",
                   std::string(kGround) +
                       "0.7 0.1 0.2 rg q 40 0 0 40 5 30 cm /Mk Do Q "
                       "0.1 0.5 0.2 rg q 40 0 0 40 55 30 cm /Inv Do Q",
                   "/Mk 5 0 R /Inv 6 0 R",
                   {ImageObject("/Width 16 /Height 16 /ImageMask true", ring),
                    ImageObject("/Width 16 /Height 16 /ImageMask true /Decode [1 0]", ring)}});
  // The same masks filled with a tiling pattern: a cell of two stripes
  // and a dot, repeated; what each mask leaves out keeps the ground.
  pages.push_back({"image mask pattern",
                   std::string(kGround) + "/Pattern cs /P scn q 40 0 0 40 5 30 cm /Mk Do Q "
                                          "q 40 0 0 40 55 30 cm /Inv Do Q",
                   "/Mk 5 0 R /Inv 6 0 R >> /Pattern << /P 7 0 R",
                   {ImageObject("/Width 16 /Height 16 /ImageMask true", ring),
                    ImageObject("/Width 16 /Height 16 /ImageMask true /Decode [1 0]", ring),
                    slpage::StreamObject("0.9 0.2 0.1 rg 0 0 4 8 re f 0.1 0.2 0.8 rg 4 0 4 8 re f "
                                         "1 1 0 rg 2 2 4 4 re f",
                                         "/PatternType 1 /PaintType 1 /TilingType 1 "
                                         "/BBox [0 0 8 8] /XStep 8 /YStep 8 /Resources << >>")}});
  pages.push_back({"inline",
                   std::string(kGround) +
                       "q 40 0 0 40 5 55 cm BI /W 4 /H 4 /CS /RGB /BPC 8 /F /AHx ID " +
                       Hex(Samples(4, 4, 3, 8, [](int x, int y, int c) {
                             return c == 0 ? 80 * x : c == 1 ? 80 * y : 128;
                           })).substr(1) +
                       " EI Q "
                       "q 40 0 0 40 55 55 cm BI /W 8 /H 2 /CS /G /BPC 4 /D [1 0] ID " +
                       Samples(8, 2, 1, 4, [](int x, int y, int) { return 2 * x + y; }) +
                       " EI Q "
                       "0 0 0.6 rg q 90 0 0 40 5 5 cm BI /W 8 /H 4 /IM true ID " +
                       Samples(8, 4, 1, 1, [](int x, int y, int) { return (x + y) % 3 == 0; }) +
                       " EI Q",
                   "",
                   {}});
  return pages;
}

TEST(SLImageGolden, MadePagesMatchTheirGoldens) {
  static const sorvel_test::GoldenSet kGoldens{
      std::string(SORVEL_TESTDATA) + "/pdfimage", std::string(SORVEL_BINARY_DIR) + "/golden-pdfimage",
      "page", kChannelTolerance, kMismatchShare};
  const bool reference = slpage::HaveMutool();
  for (const Page& p : Pages()) {
    SCOPED_TRACE(p.name);
    const std::string pdf =
        slpage::OnePage(p.content, "<< /XObject << " + p.xobjects + " >> >>", p.extra, 100, 100);
    // SLPAGE_DUMP names a folder that receives the pages, to look at.
    if (const char* dump = std::getenv("SLPAGE_DUMP")) {
      std::ofstream(std::string(dump) + "/" + p.name + ".pdf", std::ios::binary) << pdf;
    }
    slpage::Doc doc;
    ASSERT_TRUE(doc.OpenBytes(pdf));
    const slpage::Image ours = doc.Render(1);
    ASSERT_GT(ours.width, 0);
    sorvel_test::Raster raster;
    raster.w = static_cast<int>(ours.width);
    raster.h = static_cast<int>(ours.height);
    raster.px = ours.pixels;
    std::string name = p.name;
    for (char& c : name) c = c == ' ' ? '-' : c;
    sorvel_test::ExpectMatchesGolden(kGoldens, name, raster);
    if (reference) {
      const slpage::Image theirs = slpage::ReferencePage(pdf, 1);
      ASSERT_GT(theirs.width, 0);
      const slpage::Difference d = slpage::Compare(ours, theirs);
      std::printf("%-14s against the reference: mean %.2f, far %.3f%%\n", p.name, d.mean,
                  100 * d.farShare);
      EXPECT_TRUE(d.Passes()) << "mean " << d.mean << ", far " << 100 * d.farShare << "%";
    }
  }
}

}  // namespace
