// A hostile font (testdata/fonts/hostile/, see its generator): unitsPerEm 231
// and outlines tens of thousands of units across, so that ordinary sizes ask
// for masks of hundreds of megabytes. Every glyph fails or renders within
// the mask cap, through every path.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Fonts/GlyphMasks/Header/GlyphMaskCache.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"

namespace {

std::vector<uint8_t> HostileFont() {
  std::ifstream in(std::string(SORVEL_TESTDATA) + "/fonts/hostile/hostile_glyphs.ttf",
                   std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(HostileFont, EveryGlyphFailsOrFitsTheCap) {
  const std::vector<uint8_t> font = HostileFont();
  ASSERT_FALSE(font.empty());
  std::unique_ptr<IQVFontEngineLite> e(CreateFontEngineLite(nullptr));
  e->Initialize();
  ASSERT_TRUE(e->RegisterFontData(L"Hostile", 0, font.data(), font.size(), nullptr));

  // Outcomes the cap decides, by glyph and size: 'A' at 130 px would be a
  // 14407 x 25775 mask, 'B' at 40 px 11082 px a side (refused inside the
  // small-bitmap cache's own rendering), 'C' at 70 px 19394 px tall, 'E'
  // (a composite claiming a small box) like 'B'; 'D' is an ordinary glyph.
  struct Case {
    uint32_t code;
    int32_t pixels;
    bool renders;
  } decided[] = {
      {'A', 130, false}, {'B', 40, false}, {'C', 70, false},
      {'E', 40, false},  {'D', 24, true},  {'D', 130, true},
  };
  for (const Case& c : decided) {
    QV_GLYPH_MASK mask{};
    double x = 0, y = 0;
    EXPECT_EQ(c.renders, e->RenderGlyph(c.code, L"Hostile", c.pixels, 0, QV_GLYPH_AA_UNHINTED,
                                        &mask, &x, &y, true, nullptr))
        << static_cast<char>(c.code) << " at " << c.pixels;
    e->FreeGlyph(&mask);
  }

  // Every glyph through every path: the caches (plain), direct loading
  // (synthetic bold and italic, a caller transform), and glyph indexes.
  const QV_GLYPH_TRANSFORM turn{1, 0.5f, 0.2f, 1};
  for (uint32_t code = 'A'; code <= 'E'; ++code) {
    for (int32_t pixels : {9, 24, 40, 70, 130}) {
      for (int32_t style : {0, 1, 2}) {
        for (bool transformed : {false, true}) {
          for (bool byIndex : {false, true}) {
            QV_GLYPH_MASK mask{};
            double x = 0, y = 0;
            const QV_GLYPH_TRANSFORM* t = transformed ? &turn : nullptr;
            const bool ok = byIndex ? e->RenderGlyphOutline(code - 'A' + 1, L"Hostile", pixels,
                                                            style, 1, &mask, &x, &y, true, t)
                                    : e->RenderGlyph(code, L"Hostile", pixels, style, 1, &mask, &x,
                                                     &y, true, t);
            if (ok && mask.coverage != nullptr) {
              EXPECT_TRUE(GlyphMaskFits(mask.width, mask.height))
                  << static_cast<char>(code) << " at " << pixels << ": " << mask.width << " x "
                  << mask.height;
            }
            e->FreeGlyph(&mask);
          }
        }
      }
    }
  }
}

}  // namespace
