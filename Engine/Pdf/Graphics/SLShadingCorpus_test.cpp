// The corpus's shading pages against the reference renderer at 96 dpi,
// each within the page metric (and its ink bounds within 2 px).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Engine/Pdf/Graphics/SLPageTestUtil.h"

namespace fs = std::filesystem;

namespace {

struct InkBox {
  int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};

// Pixels with a channel at or below 250 count as ink.
InkBox InkOf(const slpage::Image& im) {
  InkBox b;
  bool any = false;
  for (int64_t y = 0; y < im.height; ++y) {
    for (int64_t x = 0; x < im.width; ++x) {
      if (im.Channel(x, y, 0) > 250 && im.Channel(x, y, 1) > 250 && im.Channel(x, y, 2) > 250) {
        continue;
      }
      b.x0 = any ? std::min(b.x0, x) : x;
      b.y0 = any ? std::min(b.y0, y) : y;
      b.x1 = any ? std::max(b.x1, x) : x;
      b.y1 = any ? std::max(b.y1, y) : y;
      any = true;
    }
  }
  return b;
}

TEST(PdfShadingCorpus, ShadingPagesMatchTheReference) {
  const fs::path dir = fs::path(SORVEL_CORPUS) / "pdf";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus";
  if (!slpage::HaveMutool()) GTEST_SKIP() << "no mutool";
  // Nine function-based squares (one a calculator checkerboard); four axial
  // shadings with each pair of extends.
  for (const char* name : {"function_based_shading.pdf", "shading_extend.pdf"}) {
    const fs::path file = dir / name;
    if (!fs::exists(file)) continue;
    slpage::Doc doc;
    ASSERT_TRUE(doc.OpenFile(file)) << name;
    for (int32_t n = 1; n <= doc.PageCount(); ++n) {
      const slpage::Image ours = doc.Render(n);
      const slpage::Image reference = slpage::ReferencePage(file, n);
      ASSERT_GT(reference.width, 0) << name << " " << n;
      const slpage::Difference d = slpage::Compare(ours, reference);
      std::printf("%-32s page %3d: mean %.2f, far %.3f%%\n", name, n, d.mean, 100 * d.farShare);
      EXPECT_TRUE(d.Passes()) << name << " page " << n << ": mean " << d.mean << ", far "
                              << 100 * d.farShare << "%";
      const InkBox a = InkOf(ours), b = InkOf(reference);
      const bool same = std::abs(a.x0 - b.x0) <= 2 && std::abs(a.y0 - b.y0) <= 2 &&
                        std::abs(a.x1 - b.x1) <= 2 && std::abs(a.y1 - b.y1) <= 2;
      EXPECT_TRUE(same) << name << ": ours [" << a.x0 << "," << a.y0 << " - " << a.x1 << "," << a.y1
                        << "], the reference's [" << b.x0 << "," << b.y0 << " - " << b.x1 << ","
                        << b.y1 << "]";
    }
  }
}

}  // namespace

namespace {

// Pages written here, drawn by both renderers.
TEST(PdfShadingCorpus, WrittenShadingPagesMatchTheReference) {
  if (!slpage::HaveMutool()) GTEST_SKIP() << "no mutool";
  const std::string redBlue =
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";
  const std::string mesh = slpage::StreamObject(
      std::string("\x00\x00\x00\xff\x00\x00\x00\xc8\x00\x00\xff\x00\x00\x00\xc8\x00\x00\xff"
                  "\x01\xc8\xc8\xff\xff\x00",
                  24),
      "/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
      "/BitsPerFlag 8 /Decode [0 200 0 200 0 1 0 1 0 1]");
  struct Page {
    const char* name;
    std::string content, shading;
  } pages[] = {
      {"radial, both extends", "/S sh",
       "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [80 90 10 110 100 60] "
       "/Extend [true true] " +
           redBlue + " >>"},
      {"radial from a point", "q 20 20 160 160 re W n /S sh Q",
       "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 0 100 100 70] " + redBlue +
           " >>"},
      {"axial, turned", "q 0.8 0.6 -0.6 0.8 100 10 cm 0 0 120 120 re W n /S sh Q",
       "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 120 60] /Extend [true true] " +
           redBlue + " >>"},
      {"function-based, turned", "/S sh",
       "<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [70 70 -70 70 100 20] /Function << "
       "/FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [1 0 1] /N 1 >> >>"},
      {"mesh", "/S sh", mesh},
  };
  for (const Page& p : pages) {
    const std::string bytes =
        slpage::OnePage(p.content, "<< /Shading << /S 5 0 R >> >>", {p.shading});
    slpage::Doc doc;
    ASSERT_TRUE(doc.OpenBytes(bytes)) << p.name;
    const slpage::Image ours = doc.Render(1);
    const slpage::Image reference = slpage::ReferencePage(bytes, 1);
    ASSERT_GT(reference.width, 0) << p.name;
    const slpage::Difference d = slpage::Compare(ours, reference);
    std::printf("%-32s: mean %.2f, far %.3f%%\n", p.name, d.mean, 100 * d.farShare);
    if (std::string(p.name) == "mesh") {
      // Mesh pixels are inside by their truncated corners, not by their
      // centres: a row or column at an edge may differ, nothing more.
      const InkBox a = InkOf(ours), b = InkOf(reference);
      EXPECT_LE(d.mean, 6.0);
      EXPECT_LE(std::abs(a.x0 - b.x0) + std::abs(a.y0 - b.y0) + std::abs(a.x1 - b.x1) +
                    std::abs(a.y1 - b.y1),
                4);
      continue;
    }
    EXPECT_TRUE(d.Passes()) << p.name << ": mean " << d.mean << ", far " << 100 * d.farShare << "%";
  }
}

}  // namespace
