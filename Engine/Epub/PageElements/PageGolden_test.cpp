// Two lines of real glyphs drawn through a root block and compared with a
// PNG under testdata/page_elements/: a shadowed word, emphasis marks and a
// glyph turned a quarter. A pixel matches when each channel is within
// kChannelTolerance; the page matches when at most kMismatchShare of its
// pixels differ. A mismatching page is written to
// <build>/golden-output/page_two_lines.png; SORVEL_UPDATE_GOLDEN=1 rewrites
// the golden.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "Engine/Epub/Base/Header/QVEFontEngine.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/HTMLPieceStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"
#include "Engine/Epub/PageElements/PageElementsTestUtil.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"

namespace {

// Anti-aliasing may differ by a few levels between FreeType versions.
constexpr int kChannelTolerance = 8;
constexpr double kMismatchShare = 0.003;
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool ReadPng(const std::string& path, int w, int h, std::vector<uint32_t>* out) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;
  if (static_cast<int>(image.width) != w || static_cast<int>(image.height) != h) {
    png_image_free(&image);
    return false;
  }
  out->assign(static_cast<size_t>(w) * h, 0);
  return png_image_finish_read(&image, nullptr, out->data(), 0, nullptr) != 0;
}

bool WritePng(const std::string& path, int w, int h, const std::vector<uint32_t>& px) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_BGRA;
  return png_image_write_to_file(&image, path.c_str(), 0, px.data(), 0, nullptr) != 0;
}

bool Near(uint32_t a, uint32_t b) {
  for (int s = 0; s < 32; s += 8) {
    const int d = static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF);
    if (d > kChannelTolerance || d < -kChannelTolerance) return false;
  }
  return true;
}

LG_LAYOUTITEM Glyph(int32_t c, double x, double baseline, double advance) {
  LG_LAYOUTITEM item = pagetest::GlyphItem(c, x, baseline, 24);
  item.box[0] = x;
  item.box[1] = baseline - 22;
  item.box[2] = x + advance;
  item.box[3] = baseline + 6;
  return item;
}

TEST(PageGoldenTest, TwoLinesWithShadowMarksAndATurnedGlyph) {
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "no DejaVu Sans";
  ASSERT_TRUE(QVEFontEngine::Create());
  IQVFontEngineLite* engine = QVEFontEngine::Get();
  const std::wstring font = std::filesystem::path(kFont).wstring();
  ASSERT_TRUE(engine->RegisterFontFile(L"Body", font.c_str()));
  ASSERT_TRUE(engine->RegisterFontFile(L"QV-SYMBOL", font.c_str()));

  HTMLPieceStyle plain;
  plain.fontSize = 24;
  plain.color = {255, 20, 20, 20};
  HTMLPieceStyle shadowed = plain;
  shadowed.color = {255, 30, 60, 160};
  shadowed.shadowOffsetX = 2;
  shadowed.shadowOffsetY = 2;
  shadowed.shadowColor = {255, 170, 170, 170};
  HTMLPieceStyle marked = plain;
  marked.emphasisStyle = {1, 0, 1, 0};  // filled circle
  marked.emphasisColor = {255, 200, 30, 30};
  HTMLContentPiece pieces[3];
  pieces[0].style = &plain;
  pieces[1].style = &shadowed;
  pieces[2].style = &marked;

  QVEHTMLStructureDoc doc(0);
  QVEBlockEle root(QVE_ELE_BLOCK, &doc, nullptr, nullptr, engine, 0);
  QVEBoundary page;
  page.box = QV_BOX(0, 0, 240, 90);
  root.SetBoundary(page);
  int32_t atom = 0;
  const auto line = [&](const wchar_t* text, const HTMLContentPiece* piece, double x,
                        double baseline) {
    for (const wchar_t* c = text; *c; ++c, x += 15) {
      root.AddText(Glyph(*c, x, baseline, 15), piece, {0, 0, atom++}, {0, 0}, 1.0);
    }
    return x;
  };
  double x = line(L"Page ", &pieces[0], 8, 34);
  line(L"Shade", &pieces[1], x, 34);
  x = line(L"Mark", &pieces[2], 8, 74);
  LG_LAYOUTITEM turned = Glyph('T', x + 20, 60, 24);
  turned.rotated[0] = 1;
  root.AddText(turned, &pieces[0], {0, 0, atom++}, {0, 0}, 1.0);

  pagetest::Page canvas(240, 90);
  std::unique_ptr<IQVOutputSystem> out(CreateOutputSystem(0));
  double dpiX = 0, dpiY = 0;
  QvPaintContext ctx = out->BeginPaint(1, &canvas.bitmap, &dpiX, &dpiY);
  ASSERT_NE(ctx, nullptr);
  for (int pass = 1; pass <= QVE_GetRenderPassCount(); ++pass) {
    root.Render(out.get(), ctx, &canvas.option, pass);
  }
  out->EndPaint(ctx);
  EXPECT_EQ(root.GetRenderResult(), 0u);
  QVEFontEngine::Destroy();

  const std::string golden = std::string(SORVEL_TESTDATA) + "/page_elements/page_two_lines.png";
  const char* update = std::getenv("SORVEL_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    ASSERT_TRUE(WritePng(golden, canvas.width, canvas.height, canvas.pixels));
    return;
  }
  std::vector<uint32_t> expected;
  bool same = ReadPng(golden, canvas.width, canvas.height, &expected);
  size_t differ = 0;
  if (same) {
    for (size_t i = 0; i < expected.size(); ++i) differ += !Near(expected[i], canvas.pixels[i]);
    same = differ <= static_cast<size_t>(kMismatchShare * expected.size());
  }
  if (!same) {
    const std::string dir = std::string(SORVEL_BINARY_DIR) + "/golden-output";
    mkdir(dir.c_str(), 0755);
    WritePng(dir + "/page_two_lines.png", canvas.width, canvas.height, canvas.pixels);
  }
  EXPECT_TRUE(same) << differ << " pixels differ from " << golden;
}

}  // namespace
