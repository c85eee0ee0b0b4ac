#include "Engine/Fonts/GlyphMasks/Header/GlyphMaskCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(GlyphMaskCap, SidesAndArea) {
  struct Case {
    int64_t width, height;
    bool fits;
  } cases[] = {
      {0, 0, true},
      {kMaxGlyphMaskSide, 1, true},
      {kMaxGlyphMaskSide + 1, 1, false},
      {1, kMaxGlyphMaskSide + 1, false},
      {4096, 4096, true},  // exactly the pixel cap
      {4097, 4096, false},
      {14409, 25789, false},
      {-1, 10, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.fits, GlyphMaskFits(c.width, c.height)) << c.width << " x " << c.height;
  }
}

TEST(GlyphMaskCap, OutlinesAreMeasuredBeforeRendering) {
  // A square of `side` pixels in 26.6 coordinates.
  auto square = [](FT_Pos side) {
    std::vector<FT_Vector> points = {
        {0, 0}, {0, side * 64}, {side * 64, side * 64}, {side * 64, 0}};
    return points;
  };
  for (FT_Pos side : {FT_Pos{100}, FT_Pos{5000}, FT_Pos{9000}}) {
    std::vector<FT_Vector> points = square(side);
    std::vector<char> tags(points.size(), FT_CURVE_TAG_ON);
    short end = static_cast<short>(points.size() - 1);
    FT_Outline outline{};
    outline.n_contours = 1;
    outline.n_points = static_cast<short>(points.size());
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = &end;
    EXPECT_EQ(side <= 4000, OutlineMaskFits(outline)) << side;
  }
  FT_Outline empty{};
  EXPECT_TRUE(OutlineMaskFits(empty));
}

TEST(GlyphMaskCache, KeepsCopiesUnderTheirKeys) {
  GlyphMaskCache cache;
  int face = 0;
  GlyphMaskKey key;
  key.face = &face;
  key.width = key.height = 20;
  key.flags = 8;
  key.code = 'A';
  EXPECT_EQ(nullptr, cache.Find(key));

  // Two rows of three pixels, stored four bytes apart.
  const uint8_t rows[] = {1, 2, 3, 99, 4, 5, 6, 99};
  const CachedGlyphMask* kept = cache.Insert(key, rows, 3, 2, 4, -1, 7, true);
  ASSERT_NE(nullptr, kept);
  EXPECT_EQ(kept, cache.Find(key));
  EXPECT_EQ(std::vector<uint8_t>({1, 2, 3, 4, 5, 6}), kept->coverage);
  EXPECT_EQ(-1, kept->left);
  EXPECT_EQ(7, kept->top);
  EXPECT_TRUE(kept->mono);

  // Any field of the key tells glyphs apart.
  for (int field = 0; field < 5; ++field) {
    GlyphMaskKey other = key;
    int otherFace = 0;
    if (field == 0) other.face = &otherFace;
    if (field == 1) other.width = 21;
    if (field == 2) other.flags = 10;
    if (field == 3) other.code = 'B';
    if (field == 4) other.byIndex = true;
    const CachedGlyphMask* found = cache.Find(other);
    EXPECT_TRUE(found == nullptr || !(found->key == key)) << field;
  }

  // Empty glyphs are kept too; oversized ones are not.
  GlyphMaskKey space = key;
  space.code = ' ';
  ASSERT_NE(nullptr, cache.Insert(space, nullptr, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(0, cache.Find(space)->width);
  std::vector<uint8_t> big(GlyphMaskCache::kMaxGlyphBytes + 1, 1);
  GlyphMaskKey large = key;
  large.code = 'L';
  EXPECT_EQ(nullptr, cache.Insert(large, big.data(), static_cast<int32_t>(big.size()), 1,
                                  static_cast<int32_t>(big.size()), 0, 0, false));
  EXPECT_EQ(nullptr, cache.Find(large));

  // Refused and unkept glyphs are noted without coverage, and a mask put
  // in their place is kept as one.
  cache.Mark(large, KeptGlyph::kRefused);
  ASSERT_NE(nullptr, cache.Find(large));
  EXPECT_EQ(KeptGlyph::kRefused, cache.Find(large)->kind);
  cache.Mark(large, KeptGlyph::kUnkept);
  EXPECT_EQ(KeptGlyph::kUnkept, cache.Find(large)->kind);
  ASSERT_NE(nullptr, cache.Insert(large, rows, 3, 2, 4, 0, 0, false));
  EXPECT_EQ(KeptGlyph::kMask, cache.Find(large)->kind);

  cache.Clear();
  EXPECT_EQ(nullptr, cache.Find(key));
  EXPECT_EQ(0u, cache.Bytes());
}

TEST(GlyphMaskCache, StaysWithinItsBudget) {
  GlyphMaskCache cache;
  int face = 0;
  std::vector<uint8_t> rows(GlyphMaskCache::kMaxGlyphBytes, 7);
  const int32_t side = 256;  // 64 KiB a glyph
  size_t most = 0;
  for (uint32_t code = 0; code < 400; ++code) {
    GlyphMaskKey key;
    key.face = &face;
    key.width = key.height = 200;
    key.code = code;
    const CachedGlyphMask* kept = cache.Insert(key, rows.data(), side, side, side, 0, 0, false);
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(kept, cache.Find(key));  // the glyph just kept is always there
    most = std::max(most, cache.Bytes());
  }
  EXPECT_LE(most, GlyphMaskCache::kMaxBytes);
}

}  // namespace
