// A hostile embedded program (testdata/fonts/hostile/, see its generator):
// unitsPerEm 231 and outlines tens of thousands of units across, so that
// ordinary sizes ask for masks of hundreds of megabytes. Every glyph fails or
// renders within the mask cap, through every path.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Engine/Fonts/GlyphEngine/FontTestUtil.h"

namespace {

using namespace fonttest;

std::vector<uint8_t> HostileFont() {
  std::ifstream in(std::string(SORVEL_TESTDATA) + "/fonts/hostile/hostile_glyphs.ttf",
                   std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class HostileFontTest : public EngineFixture {
 protected:
  // Glyph `index` (1 'A' to 5 'E') of the program, passed as a CID.
  bool Render(uint32_t index, double pixels, int32_t style, float rotation, QV_GLYPH_MASK* mask) {
    QV_FONT_SPEC fontSpec = MakeSpec(L"Hostile", pixels, style);
    fontSpec.embedded = 1;
    fontSpec.programHandle = &handle_;
    fontSpec.programKey = 3;
    fontSpec.matrix[1] = rotation;
    QV_GLYPH_REQUEST request = MakeRequest(0, 0, static_cast<int32_t>(index));
    double x = 0, y = 0;
    return engine_->RenderGlyph(&fontSpec, &request, 0, mask, &x, &y, 1);
  }
  int handle_ = 0;
};

TEST_F(HostileFontTest, EveryGlyphFailsOrFitsTheCap) {
  const std::vector<uint8_t> font = HostileFont();
  ASSERT_FALSE(font.empty());
  // Program kind 2 takes the CID as the glyph index.
  ASSERT_EQ(1, engine_->AddEmbeddedFont(L"Hostile", font.data(), static_cast<uint32_t>(font.size()),
                                        2, "", &handle_, 3, 0));

  // Outcomes the cap decides: 'A' at 130 px would be 14407 x 25775 pixels
  // (image cache), 'B' at 40 px 11082 a side (refused inside the small-bitmap
  // cache's own rendering), 'C' at 70 px 19394 tall, 'E' (a composite
  // claiming a small box) like 'B'; 'D' is an ordinary glyph.
  struct Case {
    uint32_t index;
    double pixels;
    int32_t style;
    bool renders;
  } decided[] = {
      {1, 130, 0, false}, {2, 40, 0, false}, {3, 70, 0, false}, {5, 40, 0, false},
      {1, 130, 2, false}, {4, 24, 0, true},  {4, 130, 0, true}, {4, 24, 1, true},
  };
  for (const Case& c : decided) {
    QV_GLYPH_MASK mask = {};
    EXPECT_EQ(c.renders, Render(c.index, c.pixels, c.style, 0, &mask))
        << c.index << " at " << c.pixels << " style " << c.style;
    engine_->FreeGlyphBuffers(&mask);
  }

  // Every glyph through the small-bitmap cache (below 48 px), the image
  // cache, and direct loading (synthetic styles, a rotation).
  for (uint32_t index = 1; index <= 5; ++index) {
    for (double pixels : {9.0, 24.0, 40.0, 70.0, 130.0}) {
      for (int32_t style : {0, 1, 2}) {
        for (float rotation : {0.0f, 0.4f}) {
          QV_GLYPH_MASK mask = {};
          if (Render(index, pixels, style, rotation, &mask) && mask.coverage) {
            EXPECT_TRUE(GlyphMaskFits(mask.width, mask.height))
                << index << " at " << pixels << ": " << mask.width << " x " << mask.height;
          }
          engine_->FreeGlyphBuffers(&mask);
        }
      }
    }
  }
}

}  // namespace
