// Test-written pages of paths and text drawn through the document's render
// path: pixels where they must be, and (with the reference renderer) whole
// pages within the page metric.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Engine/Pdf/Graphics/SLPageTestUtil.h"

namespace {

// 200 x 200 units draw as 267 x 267 pixels; user point (x, y) is pixel
// (x × 4/3, (200 − y) × 4/3).
uint32_t PixelAt(const slpage::Image& image, double x, double y) {
  return image.At(static_cast<int64_t>(x * 4 / 3), static_cast<int64_t>((200 - y) * 4 / 3));
}

slpage::Image Draw(const std::string& content, const std::string& resources = "<< >>",
                   const std::vector<std::string>& extra = {}) {
  slpage::Doc doc;
  EXPECT_TRUE(doc.OpenBytes(slpage::OnePage(content, resources, extra)));
  return doc.Render(1);
}

constexpr uint32_t kWhite = 0xFFFFFFFFu;

TEST(SLPageRender, FillsClipsAndStrokes) {
  struct Probe {
    double x, y;
    uint32_t color;
  };
  struct Case {
    const char* content;
    std::vector<Probe> probes;
  } cases[] = {
      // No colour operator: opaque black.
      {"10 10 50 50 re f", {{35, 35, 0xFF000000u}, {100, 100, kWhite}}},
      {"1 0 0 rg 10 10 50 50 re f", {{35, 35, 0xFFFF0000u}, {5, 5, kWhite}}},
      // A clip by W n: only its inside is painted.
      {"20 20 40 40 re W n 0 0 1 rg 0 0 200 200 re f",
       {{40, 40, 0xFF0000FFu}, {10, 10, kWhite}, {100, 100, kWhite}}},
      // Even-odd: the hole of two nested squares stays white; nonzero fills
      // it (both squares wound the same way).
      {"10 10 100 100 re 40 40 40 40 re f*", {{20, 20, 0xFF000000u}, {60, 60, kWhite}}},
      {"10 10 100 100 re 40 40 40 40 re f", {{60, 60, 0xFF000000u}}},
      {"10 10 100 100 re 40 40 40 40 re W* n 0 1 0 rg 0 0 200 200 re f",
       {{20, 20, 0xFF00FF00u}, {60, 60, kWhite}}},
      // A clip restored by Q no longer applies.
      {"q 10 10 20 20 re W n Q 0 0 1 rg 100 100 50 50 re f", {{120, 120, 0xFF0000FFu}}},
      // Thick stroke with its colour; a path only moved to paints nothing.
      {"0 1 0 RG 10 w 20 100 m 180 100 l S 50 50 m f",
       {{100, 100, 0xFF00FF00u}, {100, 110, kWhite}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    const slpage::Image image = Draw(c.content);
    ASSERT_EQ(image.width, 267);
    for (const Probe& p : c.probes) {
      EXPECT_EQ(PixelAt(image, p.x, p.y), p.color) << p.x << "," << p.y;
    }
  }
}

// Paths drawn one after another share their drawing objects: none keeps
// anything of the one before (its shape, colour, width or dashes).
TEST(SLPageRender, ConsecutivePathsKeepNothingOfTheLast) {
  struct Probe {
    double x, y;
    uint32_t color;
  };
  struct Case {
    const char* content;
    std::vector<Probe> probes;
  } cases[] = {
      // The red square does not repaint the black one before it.
      {"10 10 50 50 re f 1 0 0 rg 100 100 20 20 re f",
       {{35, 35, 0xFF000000u}, {110, 110, 0xFFFF0000u}, {80, 80, kWhite}}},
      // A wide red stroke, then a thin blue one: the blue line is thin.
      {"1 0 0 RG 20 w 0 50 m 200 50 l S 0 0 1 RG 1 w 0 150 m 200 150 l S",
       {{100, 50, 0xFFFF0000u}, {100, 150, 0xFF0000FFu}, {100, 160, kWhite}}},
      // A dashed stroke, then a solid one: the solid line has no gaps.
      {"[2 18] 0 d 4 w 0 50 m 200 50 l S [] 0 d 0 150 m 200 150 l S",
       {{1, 150, 0xFF000000u}, {10, 150, 0xFF000000u}, {50, 150, 0xFF000000u},
        {10, 50, kWhite}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    const slpage::Image image = Draw(c.content);
    for (const Probe& p : c.probes) {
      EXPECT_EQ(PixelAt(image, p.x, p.y), p.color) << p.x << "," << p.y;
    }
  }
}

TEST(SLPageRender, ZeroWidthsAndDashesStayVisible) {
  // A zero line width still draws a thin line.
  const slpage::Image thin = Draw("0 w 0 100 m 200 100 l S");
  int dark = 0;
  for (int64_t y = 130; y < 137; ++y) dark += thin.Channel(100, y, 0) < 200;
  EXPECT_GE(dark, 1);
  // [3] dashes along a long line: dark and light runs alternate.
  const slpage::Image dashed = Draw("[6] 0 d 2 w 0 100 m 200 100 l S");
  int changes = 0;
  bool last = false;
  for (int64_t x = 0; x < dashed.width; ++x) {
    const bool on = dashed.Channel(x, 133, 0) < 128;
    changes += x > 0 && on != last;
    last = on;
  }
  EXPECT_GT(changes, 25);
  // A million-entry dash array: solid, and bounded.
  std::string big = "[";
  for (int i = 0; i < 1000000; ++i) big += "1 ";
  const slpage::Image solid = Draw(big + "] 0 d 2 w 0 100 m 200 100 l S");
  int lit = 0;
  for (int64_t x = 10; x < 250; ++x) lit += solid.Channel(x, 133, 0) < 128;
  EXPECT_EQ(lit, 240);
}

TEST(SLPageRender, HugeCoordinatesAreBounded) {
  const slpage::Image image = Draw(
      "0 0 m 1000000000000000000000000000000 1000000000000000000000000000000 l "
      "1000000000000000000000000000000 -1000000000000000000000000000000 l f 2 w 0 0 m "
      "-1000000000000000000000000000000 1000000000000000000000000000000 l S "
      "1000000000000000000000000000000 0 0 1000000000000000000000000000000 0 0 cm "
      "0 0 1 1 re f");
  EXPECT_EQ(PixelAt(image, 150, 100), 0xFF000000u);
  EXPECT_EQ(image.width, 267);
}

TEST(SLPageRender, TextDraws) {
  const std::string fonts =
      "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  const slpage::Image shown = Draw("BT /F1 40 Tf 20 80 Td (Hello) Tj ET", fonts);
  int inked = 0;
  for (int64_t y = 0; y < shown.height; ++y) {
    for (int64_t x = 0; x < shown.width; ++x) inked += shown.Channel(x, y, 0) < 128;
  }
  EXPECT_GT(inked, 500);
  // Render mode 3 shows nothing; mode 7 clips what follows to the glyphs.
  const slpage::Image invisible = Draw("BT /F1 40 Tf 3 Tr 20 80 Td (Hello) Tj ET", fonts);
  for (int64_t y = 0; y < invisible.height; y += 3) {
    for (int64_t x = 0; x < invisible.width; x += 3) ASSERT_EQ(invisible.At(x, y), kWhite);
  }
  const slpage::Image clipped =
      Draw("BT /F1 40 Tf 7 Tr 20 80 Td (Hel) Tj (lo) Tj ET 1 0 0 rg 0 0 200 200 re f", fonts);
  int red = 0, white = 0;
  for (int64_t y = 0; y < clipped.height; ++y) {
    for (int64_t x = 0; x < clipped.width; ++x) {
      red += clipped.At(x, y) == 0xFFFF0000u;
      white += clipped.At(x, y) == kWhite;
    }
  }
  EXPECT_GT(red, 300);
  EXPECT_GT(white, 267 * 267 / 2);
}

TEST(SLPageRender, Type3GlyphThatShowsItselfIsBounded) {
  // The glyph procedure of "a" shows "a" in its own font.
  const std::string resources = "<< /Font << /T3 5 0 R >> >>";
  const std::string glyph = "1000 0 0 0 750 750 d1 0 0 750 750 re f BT /T3 1 Tf (a) Tj ET";
  const std::vector<std::string> extra = {
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 "
      "/LastChar 97 /Widths [1000] /Resources << /Font << /T3 5 0 R >> >> >>",
      slpage::StreamObject(glyph)};
  const slpage::Image image = Draw("BT /T3 60 Tf 20 20 Td (aa) Tj ET", resources, extra);
  // Each "a" fills a 45-unit square at its origin.
  EXPECT_EQ(PixelAt(image, 40, 40), 0xFF000000u);
  EXPECT_EQ(PixelAt(image, 100, 40), 0xFF000000u);
  EXPECT_EQ(PixelAt(image, 150, 40), kWhite);
}

// A d1 glyph ignores its own colour operators and paints (fills and
// strokes) in the colour of the show; a d0 glyph keeps its colours; a
// glyph that shows text in another Type 3 font draws that font's glyphs,
// and the page draws as the reference renderer draws it.
TEST(SLPageRender, Type3GlyphColoursAndGlyphsInsideGlyphs) {
  const std::string resources = "<< /Font << /U 5 0 R /C 7 0 R /N 9 0 R >> >>";
  const auto font = [](const char* procs) {
    return std::string("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
                       "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << ") +
           procs + " >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                   "/Widths [1000] /Resources << /Font << /U 5 0 R >> >> >>";
  };
  const std::vector<std::string> extra = {
      font("/a 6 0 R"),
      // Uncoloured: sets white, fills a square and strokes a bar.
      slpage::StreamObject("1000 0 0 0 1000 1000 d1 1 g 1 G 0 0 600 600 re f 100 w 0 800 m "
                           "600 800 l S"),
      font("/a 8 0 R"),
      // Coloured: its own green.
      slpage::StreamObject("1000 0 d0 0 1 0 rg 0 0 600 600 re f"),
      font("/a 10 0 R"),
      // Shows the uncoloured font's "a" at half its size, twice.
      slpage::StreamObject("1000 0 0 0 1000 1000 d1 BT /U 500 Tf 0 0 Td (aa) Tj ET"),
  };
  const std::string content =
      "1 0 0 rg 0 0 1 RG BT /U 40 Tf 10 140 Td (a) Tj ET "
      "BT /C 40 Tf 110 140 Td (a) Tj ET "
      "0 0 1 rg BT /N 40 Tf 10 40 Td (a) Tj ET";
  const std::string pdf = slpage::OnePage(content, resources, extra);
  slpage::Doc doc;
  ASSERT_TRUE(doc.OpenBytes(pdf));
  const slpage::Image image = doc.Render(1);
  EXPECT_EQ(PixelAt(image, 20, 150), 0xFFFF0000u);  // the square, in red
  EXPECT_EQ(PixelAt(image, 15, 172), 0xFFFF0000u);  // the bar, in red too
  EXPECT_EQ(PixelAt(image, 120, 150), 0xFF00FF00u);  // its own green
  // The nested font's two half-size squares, in the show's blue.
  EXPECT_EQ(PixelAt(image, 15, 45), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(image, 35, 45), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(image, 50, 45), kWhite);
  if (slpage::HaveMutool()) {
    const slpage::Difference d = slpage::Compare(image, slpage::ReferencePage(pdf, 1));
    EXPECT_TRUE(d.Passes()) << "mean " << d.mean << ", far " << 100 * d.farShare << "%";
  }
}

// Real content placed through turned and offset crop boxes: a filled
// square near the crop box's lower left corner lands where the turn puts
// that corner.
TEST(SLPageRender, PlacementFollowsRotationAndCropBox) {
  struct Case {
    int32_t rotate;
    // Pixel of the square's centre; the page is 100 x 200 units from
    // (50, 50), 133 x 267 pixels upright.
    int64_t x, y;
  } cases[] = {
      {0, 20, 246},
      {90, 20, 20},
      {180, 113, 20},
      {270, 246, 113},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotate);
    const std::string pdf = slpage::BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /CropBox [50 50 150 250] "
         "/Rotate " +
             std::to_string(c.rotate) + " /Contents 4 0 R /Resources << >> >>",
         slpage::StreamObject("1 0 0 rg 55 55 20 20 re f")});
    slpage::Doc doc;
    ASSERT_TRUE(doc.OpenBytes(pdf));
    const slpage::Image image = doc.Render(1);
    const bool turned = c.rotate == 90 || c.rotate == 270;
    ASSERT_EQ(image.width, turned ? 267 : 134);
    EXPECT_EQ(image.At(c.x, c.y), 0xFFFF0000u);
    int64_t red = 0;
    for (uint32_t p : image.pixels) red += p == 0xFFFF0000u;
    // 20 units square: about 26 pixels a side.
    EXPECT_GT(red, 24 * 24);
    EXPECT_LT(red, 28 * 28);
  }
}

// Pages written here against the reference renderer.
TEST(SLPageRender, GoldenPagesMatchTheReference) {
  if (!slpage::HaveMutool()) GTEST_SKIP() << "no mutool";
  const std::string fonts =
      "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
      "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> >> "
      "/ExtGState << /Mul << /BM /Multiply /ca 0.6 >> /Half << /CA 0.5 /ca 0.5 >> >> >>";
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"caps", "12 w 0 J 30 150 m 170 150 l S 1 J 30 100 m 170 100 l S 2 J 30 50 m 170 50 l S"},
      {"joins",
       "10 w 0 j 20 20 m 60 100 l 100 20 l S 1 j 60 120 m 100 180 l 140 120 l S "
       "2 j 110 20 m 150 100 l 190 20 l S"},
      {"dash 3", "[3] 0 d 2 w 10 150 m 190 150 l S 10 20 m 190 120 l S"},
      {"dash 3 2 1", "[3 2 1] 1 d 2 w 10 150 m 190 150 l S 40 40 120 60 re S"},
      {"clip W n", "50 50 100 100 re W n 0 0 1 rg 0 0 200 200 re f 1 0 0 RG 5 w 0 0 m 200 200 l S"},
      {"clip W* f", "10 10 180 180 re 60 60 80 80 re W* f 1 0 0 rg 0 90 200 20 re f"},
      {"zero widths", "0 w 10 10 m 190 190 l S 0.1 w 10 190 m 190 10 l S"},
      {"curves",
       "0.2 0.6 0.3 rg 3 w 20 20 m 20 180 180 180 180 20 c 100 60 20 20 v h B "
       "1 0 0 RG 30 100 m 60 160 100 150 y S"},
      {"render modes",
       "BT /F1 24 Tf 10 170 Td 0 Tr (Fill) Tj 1 Tr ( Stroke) Tj 2 Tr ( Both) Tj ET "
       "0.5 w 1 0 0 RG 0 0 1 rg q BT /F1 24 Tf 10 130 Td 4 Tr (Clip) Tj ET Q "
       "q BT /F1 24 Tf 70 130 Td 5 Tr (Clip) Tj ET Q q BT /F1 24 Tf 130 130 Td 6 Tr (Cl) Tj ET Q "
       "q BT /F1 30 Tf 7 Tr 10 70 Td (One) Tj (Clip) Tj ( Three) Tj ET "
       "0 0.6 0 rg 0 0 200 200 re f Q"},
      {"TJ Tz rise",
       "BT /F2 20 Tf 10 160 Td [(W) 120 (A) -300 (V) 80 (E)] TJ ET "
       "BT /F2 20 Tf 50 Tz 10 120 Td (Half width) Tj ET "
       "BT /F1 16 Tf 10 80 Td (Base) Tj 6 Ts (up) Tj -4 Ts (down) Tj ET"},
      {"gs blends",
       "1 0 0 rg 20 20 120 120 re f /Mul gs 0 0 1 rg 60 60 120 120 re f "
       "/Half gs 0 1 0 rg 10 100 80 80 re f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = slpage::OnePage(c.content, fonts);
    // SLPAGE_DUMP names a folder that receives the pages, to look at.
    if (const char* dump = std::getenv("SLPAGE_DUMP")) {
      std::ofstream(std::string(dump) + "/" + c.name + ".pdf", std::ios::binary) << pdf;
    }
    slpage::Doc doc;
    ASSERT_TRUE(doc.OpenBytes(pdf));
    const slpage::Image ours = doc.Render(1);
    const slpage::Image reference = slpage::ReferencePage(pdf, 1);
    ASSERT_GT(reference.width, 0);
    std::vector<std::pair<int64_t, int64_t>> far;
    const slpage::Difference d = slpage::Compare(ours, reference, &far);
    if (std::getenv("SLPAGE_DUMP") != nullptr && !far.empty()) {
      std::printf("  %zu far, first (%lld, %lld), last (%lld, %lld); sizes %lldx%lld %lldx%lld\n",
                  far.size(), static_cast<long long>(far.front().first),
                  static_cast<long long>(far.front().second),
                  static_cast<long long>(far.back().first),
                  static_cast<long long>(far.back().second), static_cast<long long>(ours.width),
                  static_cast<long long>(ours.height), static_cast<long long>(reference.width),
                  static_cast<long long>(reference.height));
      const int64_t fx = far[far.size() / 3].first, fy = far[far.size() / 3].second;
      for (int64_t y = std::max<int64_t>(0, fy - 3); y <= fy + 3 && y < ours.height; ++y) {
        std::printf("   (%lld,%lld) ours %08x ref %08x\n", static_cast<long long>(fx),
                    static_cast<long long>(y), ours.At(fx, y), reference.At(fx, y));
      }
    }
    std::printf("%-14s mean %.2f, far %.3f%%\n", c.name, d.mean, 100 * d.farShare);
    EXPECT_TRUE(d.Passes()) << c.name << ": mean " << d.mean << ", far " << 100 * d.farShare << "%";
  }
}

}  // namespace
