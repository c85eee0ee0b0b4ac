// RenderGlyph against FreeType's own render of the same face and size.
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"

namespace {

namespace fs = std::filesystem;

struct Mask {
  int32_t width = 0, rows = 0, left = 0, top = 0;
  std::vector<uint8_t> pixels;  // rows packed, no padding
};

Mask FromFreeType(const FT_Bitmap& b, int32_t left, int32_t top) {
  Mask m{static_cast<int32_t>(b.width), static_cast<int32_t>(b.rows), left, top, {}};
  for (unsigned y = 0; y < b.rows; ++y) {
    const uint8_t* row = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
    m.pixels.insert(m.pixels.end(), row, row + b.width);
  }
  return m;
}

// FreeType alone: the size truncated to whole pixels, default loading,
// normal rendering; with a transform through a glyph copy.
Mask Reference(const std::string& path, int index, double pixels, uint32_t code,
               const FT_Matrix* matrix) {
  FT_Library library;
  FT_Face face;
  Mask m;
  if (FT_Init_FreeType(&library) != 0) return m;
  if (FT_New_Face(library, path.c_str(), index, &face) == 0 &&
      FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) == 0 &&
      FT_Load_Char(face, code, FT_LOAD_DEFAULT) == 0) {
    if (!matrix) {
      if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        m = FromFreeType(face->glyph->bitmap, face->glyph->bitmap_left, face->glyph->bitmap_top);
      }
    } else {
      FT_Glyph glyph;
      if (FT_Get_Glyph(face->glyph, &glyph) == 0) {
        FT_Glyph_Transform(glyph, const_cast<FT_Matrix*>(matrix), nullptr);
        if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
          auto* bg = reinterpret_cast<FT_BitmapGlyph>(glyph);
          m = FromFreeType(bg->bitmap, bg->left, bg->top);
        }
        FT_Done_Glyph(glyph);
      }
    }
  }
  FT_Done_FreeType(library);
  return m;
}

struct RenderCase {
  const char* font;
  double pixels;
  uint32_t code;
};

TEST(LigareRenderTest, MasksAreFreeTypesOwnWithAndWithoutTheQuarterTurn) {
  const std::string metrics = std::string(SORVEL_TESTDATA) + "/ligare/lg_metrics.ttf";
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const std::string noto = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
  const RenderCase cases[] = {
      {metrics.c_str(), 16, 'g'},     {dejavu.c_str(), 13, 'g'},
      {dejavu.c_str(), 24.7, 'A'},    {dejavu.c_str(), 64, '&'},
      {noto.c_str(), 16, 0x4E2D},     {noto.c_str(), 37.5, 0x3001},
      {noto.c_str(), 96, 0x9F98},
  };
  // A quarter turn (xx, yx, xy, yy) and FreeType's matrix for it.
  const double turn[4] = {0, 1, -1, 0};
  FT_Matrix matrix;
  matrix.xx = 0;
  matrix.xy = -0x10000;
  matrix.yx = 0x10000;
  matrix.yy = 0;
  int compared = 0;
  for (const RenderCase& c : cases) {
    if (!fs::exists(c.font)) continue;
    SCOPED_TRACE(std::string(c.font) + " " + std::to_string(c.pixels) + " " +
                 std::to_string(c.code));
    std::unique_ptr<ILigareFontEngine, void (*)(ILigareFontEngine*)> engine(
        LG_CreateFontEngineLite(0, 96), LG_DestroyFontEngineLite);
    ASSERT_EQ(engine->SelectFont(fs::path(c.font).wstring().c_str(), 1, 1, c.pixels), 1);
    for (const double* transform : {static_cast<const double*>(nullptr), turn}) {
      const Mask want = Reference(c.font, 0, c.pixels, c.code, transform ? &matrix : nullptr);
      ASSERT_GT(want.width, 0);
      LG_GLYPH_BITMAP bitmap{};
      int32_t left = 0, top = 0;
      ASSERT_EQ(engine->RenderGlyph(c.code, transform, &bitmap, &left, &top), 1);
      EXPECT_EQ(bitmap.format, LG_BITMAP_GRAY8);
      Mask got{bitmap.width, bitmap.rows, left, top, {}};
      for (int32_t y = 0; y < bitmap.rows; ++y) {
        const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        got.pixels.insert(got.pixels.end(), row, row + bitmap.width);
      }
      EXPECT_EQ(got.width, want.width);
      EXPECT_EQ(got.rows, want.rows);
      EXPECT_EQ(got.left, want.left);
      EXPECT_EQ(got.top, want.top);
      EXPECT_EQ(got.pixels, want.pixels);
      ++compared;
    }
  }
  EXPECT_GE(compared, 2);
}

TEST(LigareRenderTest, WhatIsNotRendered) {
  std::unique_ptr<ILigareFontEngine, void (*)(ILigareFontEngine*)> engine(
      LG_CreateFontEngineLite(0, 96), LG_DestroyFontEngineLite);
  const std::wstring metrics =
      fs::path(std::string(SORVEL_TESTDATA) + "/ligare/lg_metrics.ttf").wstring();
  LG_GLYPH_BITMAP bitmap{};
  EXPECT_EQ(engine->RenderGlyph('A', nullptr, &bitmap, nullptr, nullptr), 0);  // no face
  ASSERT_EQ(engine->SelectFont(metrics.c_str(), 1, 1, 20), 1);
  EXPECT_EQ(engine->RenderGlyph(' ', nullptr, &bitmap, nullptr, nullptr), 0);  // empty
  EXPECT_EQ(engine->RenderGlyph('A', nullptr, nullptr, nullptr, nullptr), 0);
  const double bad[4] = {1, 0, 0, 1e9};
  EXPECT_EQ(engine->RenderGlyph('A', bad, &bitmap, nullptr, nullptr), 0);
  // 9000 px: a 5400 x 6300 mask (34 MB) is drawn; 13000 px (71 MB) is not.
  ASSERT_EQ(engine->SetFontSize(9000), 1);
  EXPECT_EQ(engine->RenderGlyph('A', nullptr, &bitmap, nullptr, nullptr), 1);
  EXPECT_EQ(bitmap.rows, 6300);
  ASSERT_EQ(engine->SetFontSize(13000), 1);
  EXPECT_EQ(engine->RenderGlyph('A', nullptr, &bitmap, nullptr, nullptr), 0);
  const double scale[4] = {2, 0, 0, 2};
  ASSERT_EQ(engine->SetFontSize(9000), 1);
  EXPECT_EQ(engine->RenderGlyph('A', scale, &bitmap, nullptr, nullptr), 0);
}

}  // namespace
