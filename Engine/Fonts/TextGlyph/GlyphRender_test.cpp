// Glyph rendering: the cache and direct paths, synthetic styles, transforms,
// empty glyphs and the parent engine, and a line of mixed Latin and Chinese
// painted through the drawing surface and compared with PNGs under
// testdata/fonts/golden/. A pixel matches when each channel is within
// kChannelTolerance; a line matches when no more than kMismatchShare of its
// pixels differ. On a mismatch the painted line is written to
// <build>/golden-fonts/<name>.png. SORVEL_UPDATE_GOLDEN=1 rewrites the goldens.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Fonts/TextGlyph/GlyphRules.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/TestSupport/GoldenImage.h"
#include "Engine/Output/Header/IQVOutputSystem.h"

namespace {

const char kSansPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kBoldPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char kZenHeiPath[] = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
const wchar_t kSans[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const wchar_t kBold[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const wchar_t kZenHei[] = L"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

// Rasteriser versions may move anti-aliased edges by a few levels.
constexpr int kChannelTolerance = 8;
constexpr double kMismatchShare = 0.01;

#define REQUIRE_FONTS(...)                                                             \
  for (const char* f : {__VA_ARGS__}) {                                                \
    if (access(f, R_OK) != 0) GTEST_SKIP() << "font missing (install-deps.sh): " << f; \
  }

// Coverage of one rendered glyph, copied out of the mask.
struct Glyph {
  bool ok = false;
  bool filled = false;
  double x = 0, y = 0;
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  int at(int c, int r) const { return px[static_cast<size_t>(r) * w + c]; }
  long ink() const {
    long s = 0;
    for (uint8_t v : px) s += v;
    return s;
  }
};

Glyph Render(IQVFontEngineLite* e, uint32_t code, const wchar_t* name, int size, int style,
             int kind = 0, const QV_GLYPH_TRANSFORM* t = nullptr, bool gray = true) {
  Glyph g;
  QV_GLYPH_MASK mask{};
  mask.width = -7;  // shows whether the engine wrote it
  double x = -1000, y = -1000;
  g.ok = e->RenderGlyph(code, name, size, style, kind, &mask, &x, &y, gray, t);
  g.filled = mask.width != -7;
  if (g.ok && g.filled) {
    g.x = x;
    g.y = y;
    g.w = static_cast<int>(mask.width);
    g.h = static_cast<int>(mask.height);
    for (int r = 0; r < g.h; ++r) {
      const uint8_t* row = mask.coverage + r * mask.pitch;
      g.px.insert(g.px.end(), row, row + g.w);
    }
  }
  e->FreeGlyph(&mask);
  return g;
}

class GlyphRender : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FONTS(kSansPath, kBoldPath, kZenHeiPath);
    engine_.reset(CreateFontEngineLite(nullptr));
    engine_->Initialize();
    ASSERT_TRUE(engine_->RegisterFontFile(L"Latin", kSans));
    ASSERT_TRUE(engine_->RegisterFontFile(L"Hei", kZenHei));
    ASSERT_TRUE(engine_->RegisterFontFileForType(L"Family", 0, kSans));
    ASSERT_TRUE(engine_->RegisterFontFileForType(L"Family", 1, kBold));
    ASSERT_TRUE(engine_->RegisterFontFile(L"BoldOnly", kBold));
  }
  IQVFontEngineLite* e() { return engine_.get(); }
  std::unique_ptr<IQVFontEngineLite> engine_;
};

TEST(GlyphRules, LoadFlagsOfRenderKinds) {
  const int32_t cases[][4] = {
      // kind, size, previous flags, expected
      {0, 20, 0, 0xA},          // unhinted gray
      {1, 20, 0, 0x10028},      // light automatic hinting
      {2, 20, 0, 0x1020},       // monochrome
      {1, 8, 0, 0x1002A},       // small sizes are not hinted
      {2, 9, 0, 0x1022},        // up to 9 px
      {1, 10, 0, 0x10028},      //
      {7, 20, 0x1020, 0x1020},  // other kinds keep the flags
      {7, 5, 0x1020, 0x1022},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GlyphLoadFlags(c[0], c[1], c[2]), c[3]) << "kind " << c[0] << " size " << c[1];
  }
}

TEST(GlyphRules, MatricesOfTransformsAndSyntheticItalic) {
  const QV_GLYPH_TRANSFORM mirror{-1, 0, 0, 1}, flip{1, 0, 0, -1}, idle{1, 0, 0, 1};
  struct {
    const QV_GLYPH_TRANSFORM* t;
    int32_t synthetic;
    FT_Fixed xx, xy, yx, yy;
  } cases[] = {
      {nullptr, 0, 0x10000, 0, 0, 0x10000},
      {nullptr, 1, 0x10000, 0, 0, 0x10000},     // bold only
      {nullptr, 2, 0x10000, 9830, 0, 0x10000},  // slant of 0.15
      {nullptr, 3, 0x10000, 9830, 0, 0x10000},
      {nullptr, 16, 0x10000, 0, 0, 0x10000},
      {nullptr, 18, 0x10000, 9830, 0, 0x10000},
      {&mirror, 0, -0x10000, 0, 0, 0x10000},
      {&flip, 0, 0x10000, 0, 0, -0x10000},
      {&mirror, 2, -0x10000, 0, 0, 0x10000},  // a transform replaces the slant
      {&idle, 2, 0x10000, 9830, 0, 0x10000},  // an idle one does not
  };
  for (const auto& c : cases) {
    const FT_Matrix m = GlyphMatrix(c.t, c.synthetic);
    EXPECT_EQ(m.xx, c.xx);
    EXPECT_EQ(m.xy, c.xy);
    EXPECT_EQ(m.yx, c.yx);
    EXPECT_EQ(m.yy, c.yy);
  }
  // A rotation of a quarter turn swaps the axes.
  const QV_GLYPH_TRANSFORM quarter{1, 1.5707964f, 0, 1};
  const FT_Matrix r = GlyphMatrix(&quarter, 0);
  EXPECT_NEAR(r.xx, 0, 2);
  EXPECT_NEAR(std::abs(r.xy), 0x10000, 2);
  EXPECT_NEAR(std::abs(r.yx), 0x10000, 2);
}

TEST(GlyphRules, CoverageIsSpreadIntoACopy) {
  // 16 gray levels in a buffer that stands for a cache's own.
  const uint8_t cached[] = {0, 15, 8, 99, 1, 2, 3, 99};
  std::vector<uint8_t> scratch;
  int32_t pitch = 0;
  for (int hit = 0; hit < 2; ++hit) {  // a second hit must see the same values
    const uint8_t* out = SpreadCoverage(cached, 3, 2, 4, 16, &scratch, &pitch);
    ASSERT_NE(out, cached);
    EXPECT_EQ(pitch, 3);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{0, 255, 136, 17, 34, 51}));
  }
  EXPECT_EQ(cached[1], 15);
  const uint8_t mono[] = {0, 1, 1, 0};
  const uint8_t* m = SpreadCoverage(mono, 2, 2, 2, 2, &scratch, &pitch);
  EXPECT_EQ(std::vector<uint8_t>(m, m + 4), (std::vector<uint8_t>{0, 255, 255, 0}));
  // Full gray is handed out as it is.
  EXPECT_EQ(SpreadCoverage(cached, 3, 2, 4, 256, &scratch, &pitch), cached);
  EXPECT_EQ(pitch, 4);
  // Rows flowing upwards come back top row first.
  const uint8_t up[] = {1, 2, 3, 4};  // bottom row first
  const uint8_t* u = SpreadCoverage(up, 2, 2, -2, 256, &scratch, &pitch);
  EXPECT_EQ(std::vector<uint8_t>(u, u + 4), (std::vector<uint8_t>{3, 4, 1, 2}));
  EXPECT_EQ(CoverageFactor(4), 85);
  EXPECT_EQ(CoverageFactor(256), 1);
}

TEST_F(GlyphRender, CachePathsAndDirectLoadingAgree) {
  // Small sizes come from the small-bitmap cache, 128 and up from the image
  // cache; style 16 is loaded directly without any synthesis.
  for (int size : {12, 40, 127, 128, 160}) {
    const Glyph cached = Render(e(), 'g', L"Latin", size, 0);
    const Glyph direct = Render(e(), 'g', L"Latin", size, 16);
    ASSERT_TRUE(cached.ok && cached.filled) << size;
    ASSERT_TRUE(direct.ok && direct.filled) << size;
    EXPECT_EQ(cached.w, direct.w) << size;
    EXPECT_EQ(cached.h, direct.h) << size;
    EXPECT_EQ(cached.x, direct.x) << size;
    EXPECT_EQ(cached.y, direct.y) << size;
    EXPECT_EQ(cached.px, direct.px) << size;
    EXPECT_LT(cached.y, 0);  // above the baseline
  }
  // Rendering again from the caches hands out the same coverage.
  EXPECT_EQ(Render(e(), 'g', L"Latin", 40, 0).px, Render(e(), 'g', L"Latin", 40, 0).px);
  // A glyph too wide for the small cache's 8-bit fields still renders.
  const Glyph wide = Render(e(), 0x27F9, L"Latin", 120, 0);
  ASSERT_TRUE(wide.ok && wide.filled);
  EXPECT_GT(wide.w, 127);
}

TEST_F(GlyphRender, SyntheticBoldAndItalic) {
  const Glyph regular = Render(e(), 'H', L"Latin", 40, 0);
  const Glyph bold = Render(e(), 'H', L"Latin", 40, 1);
  ASSERT_TRUE(regular.filled && bold.filled);
  EXPECT_GT(bold.ink(), regular.ink() * 11 / 10);  // emboldened
  EXPECT_GE(bold.w, regular.w);

  // A name with a real bold face renders that face unchanged.
  const Glyph realBold = Render(e(), 'H', L"Family", 40, 1);
  const Glyph boldFile = Render(e(), 'H', L"BoldOnly", 40, 0);
  ASSERT_TRUE(realBold.filled);
  EXPECT_EQ(realBold.px, boldFile.px);
  EXPECT_NE(realBold.px, bold.px);

  // Italic slants: the top of an 'l' leans right; 18 slants the same way.
  const Glyph upright = Render(e(), 'l', L"Latin", 40, 0);
  const Glyph italic = Render(e(), 'l', L"Latin", 40, 2);
  const Glyph italic18 = Render(e(), 'l', L"Latin", 40, 18);
  ASSERT_TRUE(upright.filled && italic.filled);
  EXPECT_GT(italic.w, upright.w + 3);
  EXPECT_EQ(italic.px, italic18.px);
  auto firstInk = [](const Glyph& g, int row) {
    for (int c = 0; c < g.w; ++c) {
      if (g.at(c, row) > 100) return c;
    }
    return -1;
  };
  EXPECT_GT(firstInk(italic, 2), firstInk(italic, italic.h - 3) + 3);
  EXPECT_NEAR(firstInk(upright, 2), firstInk(upright, upright.h - 3), 1);
}

TEST_F(GlyphRender, MirrorTransformFlipsTheGlyph) {
  const QV_GLYPH_TRANSFORM mirror{-1, 0, 0, 1};
  const Glyph plain = Render(e(), 'F', L"Latin", 36, 16);  // direct, unhinted, untransformed
  const Glyph flipped = Render(e(), 'F', L"Latin", 36, 0, 0, &mirror);
  ASSERT_TRUE(plain.filled && flipped.filled);
  ASSERT_EQ(plain.w, flipped.w);
  ASSERT_EQ(plain.h, flipped.h);
  EXPECT_EQ(flipped.x, -(plain.x + plain.w));  // left of the pen now
  EXPECT_EQ(flipped.y, plain.y);
  int worst = 0;
  for (int r = 0; r < plain.h; ++r) {
    for (int c = 0; c < plain.w; ++c) {
      worst = std::max(worst, std::abs(plain.at(c, r) - flipped.at(plain.w - 1 - c, r)));
    }
  }
  EXPECT_LE(worst, 2);
}

TEST_F(GlyphRender, EmptyGlyphsAnswerTrueAndWriteNothing) {
  // Through each path: small cache, image cache, direct loading.
  for (int style : {0, 1}) {
    for (int size : {20, 130}) {
      const Glyph space = Render(e(), ' ', L"Latin", size, style);
      EXPECT_TRUE(space.ok) << size;
      EXPECT_FALSE(space.filled) << size;
    }
  }
}

TEST_F(GlyphRender, MonochromeNeedsTheGrayFlag) {
  const Glyph gray = Render(e(), 'A', L"Latin", 24, 0, QV_GLYPH_MONO_HINTED, nullptr, true);
  ASSERT_TRUE(gray.ok && gray.filled);
  for (uint8_t v : gray.px) ASSERT_TRUE(v == 0 || v == 255);
  EXPECT_GT(gray.ink(), 0);
  const Glyph bits = Render(e(), 'A', L"Latin", 24, 0, QV_GLYPH_MONO_HINTED, nullptr, false);
  EXPECT_TRUE(bits.ok);
  EXPECT_FALSE(bits.filled);
}

TEST_F(GlyphRender, RepeatedGlyphsComeBackTheSameUntilTheFontChanges) {
  ASSERT_TRUE(e()->RegisterFontFile(L"Swap", kSans));
  for (int size : {20, 130}) {  // the small-bitmap cache and the image cache below
    const Glyph first = Render(e(), 'A', L"Swap", size, 0);
    const Glyph again = Render(e(), 'A', L"SWAP", size, 0);
    ASSERT_TRUE(first.ok && first.filled && again.ok && again.filled) << size;
    EXPECT_EQ(first.px, again.px) << size;
    EXPECT_EQ(first.w, again.w);
    EXPECT_EQ(first.x, again.x);
    EXPECT_EQ(first.y, again.y);
    const Glyph index = Render(e(), 'A', L"Swap", size, 0, 1);
    EXPECT_NE(first.px, index.px) << "hinted glyphs are kept apart from unhinted ones";
  }
  // Re-registering the name serves the new font's glyph, not the kept one.
  const Glyph regular = Render(e(), 'A', L"Swap", 20, 0);
  ASSERT_TRUE(e()->RegisterFontFile(L"Swap", kBold));
  const Glyph bold = Render(e(), 'A', L"Swap", 20, 0);
  ASSERT_TRUE(bold.ok && bold.filled);
  EXPECT_GT(bold.ink(), regular.ink());
  // A 1-bit glyph kept for a gray request is still not handed out without it.
  ASSERT_TRUE(Render(e(), 'B', L"Swap", 24, 0, QV_GLYPH_MONO_HINTED, nullptr, true).filled);
  const Glyph bits = Render(e(), 'B', L"Swap", 24, 0, QV_GLYPH_MONO_HINTED, nullptr, false);
  EXPECT_TRUE(bits.ok);
  EXPECT_FALSE(bits.filled);
}

TEST_F(GlyphRender, FailuresAndTheParentEngine) {
  QV_GLYPH_MASK mask{};
  double x, y;
  EXPECT_FALSE(e()->RenderGlyph('A', L"Latin", 20, 0, 0, nullptr, &x, &y, true, nullptr));
  EXPECT_FALSE(e()->RenderGlyph('A', L"Latin", 20, 0, 0, &mask, nullptr, &y, true, nullptr));
  EXPECT_FALSE(e()->RenderGlyph('A', L"Latin", 0, 0, 0, &mask, &x, &y, true, nullptr));
  EXPECT_FALSE(e()->RenderGlyph('A', nullptr, 20, 0, 0, &mask, &x, &y, true, nullptr));
  EXPECT_FALSE(Render(e(), 'A', L"Nobody", 20, 0).ok);
  EXPECT_FALSE(Render(e(), 0x4E2D, L"Latin", 20, 0).ok);  // no such glyph
  EXPECT_FALSE(e()->RenderGlyphOutline(0, L"Latin", 20, 0, 0, &mask, &x, &y, true, nullptr));

  // A child renders names it does not know through its parent; a glyph its
  // own font lacks is not handed on.
  std::unique_ptr<IQVFontEngineLite> child(CreateFontEngineLite(e()));
  child->Initialize();
  ASSERT_TRUE(child->RegisterFontFile(L"Hei", kSans));
  EXPECT_EQ(Render(child.get(), 'A', L"Latin", 20, 0).px, Render(e(), 'A', L"Latin", 20, 0).px);
  EXPECT_FALSE(Render(child.get(), 0x4E2D, L"Hei", 20, 0).ok);
  EXPECT_TRUE(Render(e(), 0x4E2D, L"Hei", 20, 0).ok);
  EXPECT_FALSE(Render(child.get(), 'A', L"Nobody", 20, 0).ok);

  // After unregistering, the current face is gone too.
  EXPECT_TRUE(Render(e(), 'A', L"BoldOnly", 20, 0).ok);
  EXPECT_TRUE(e()->UnregisterFont(L"BoldOnly"));
  EXPECT_FALSE(Render(e(), 'A', L"BoldOnly", 20, 0).ok);
}

TEST_F(GlyphRender, GlyphIndexesRenderLikeCharacters) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, kSansPath, 0, &face), 0);
  const FT_UInt index = FT_Get_Char_Index(face, 'Q');
  QV_GLYPH_MASK mask{};
  double x, y;
  ASSERT_TRUE(e()->RenderGlyphOutline(index, L"Latin", 30, 0, 0, &mask, &x, &y, true, nullptr));
  std::vector<uint8_t> byIndex(mask.coverage, mask.coverage + mask.pitch * mask.height);
  e()->FreeGlyph(&mask);
  EXPECT_EQ(byIndex, Render(e(), 'Q', L"Latin", 30, 0).px);

  // Both handles naming one glyph release it once (ASan watches).
  FT_Load_Glyph(face, index, FT_LOAD_DEFAULT);
  FT_Glyph glyph;
  ASSERT_EQ(FT_Get_Glyph(face->glyph, &glyph), 0);
  QV_GLYPH_MASK shared{};
  shared.engineBuffer = glyph;
  shared.engineExtra = glyph;
  e()->FreeGlyph(&shared);
  e()->FreeGlyph(nullptr);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

TEST_F(GlyphRender, MemoryFontsRenderLikeTheirFiles) {
  FILE* f = std::fopen(kSansPath, "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  ASSERT_TRUE(e()->RegisterFontData(L"Mem", 0, bytes.data(), bytes.size(), nullptr));
  EXPECT_EQ(Render(e(), 'R', L"Mem", 22, 0).px, Render(e(), 'R', L"Latin", 22, 0).px);
  EXPECT_EQ(Render(e(), 'R', L"mem", 22, 2).px, Render(e(), 'R', L"Latin", 22, 2).px);
}

TEST_F(GlyphRender, RenderingWhileAnotherThreadReplacesTheFont) {
  ASSERT_TRUE(e()->RegisterFontFile(L"Swap", kSans));
  // A replacement happens under the write lock, so the name never vanishes
  // for a reader, and a glyph never loses its face half-way.
  std::atomic<bool> done{false};
  std::thread writer([this, &done] {
    for (int i = 0; i < 200; ++i) e()->RegisterFontFile(L"Swap", i % 2 ? kSans : kBold);
    done = true;
  });
  int failures = 0;
  for (int i = 0; i < 400 || !done; ++i) {
    if (!Render(e(), 'A' + i % 26, L"Swap", 18, i % 3).filled) ++failures;
    if (e()->FindFontFile(L"Swap", 0) == nullptr) ++failures;
  }
  writer.join();
  EXPECT_EQ(failures, 0);
}

// Threads drawing at once through one engine: each mask stays the glyph it
// was rendered as while the other threads render theirs (cached, direct and
// large glyphs, which evict and refill the shared caches).
TEST_F(GlyphRender, MasksHoldWhileOtherThreadsRender) {
  struct Ask {
    uint32_t code;
    int size;
    int style;
  };
  std::vector<Ask> asks;
  for (int i = 0; i < 300; ++i) {
    asks.push_back({static_cast<uint32_t>('A' + i % 58), 10 + i % 7 * 9, i % 5 == 0 ? 1 : 0});
  }
  asks.push_back({'W', 140, 0});  // from the image cache
  std::vector<Glyph> expected;
  for (const Ask& a : asks) expected.push_back(Render(e(), a.code, L"Latin", a.size, a.style));
  constexpr int kThreads = 4;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        for (size_t k = 0; k < asks.size(); ++k) {
          const size_t i = (k * 7 + static_cast<size_t>(t) * 31 + round) % asks.size();
          QV_GLYPH_MASK mask{};
          double x = 0, y = 0;
          if (!e()->RenderGlyph(asks[i].code, L"Latin", asks[i].size, asks[i].style, 0, &mask,
                                &x, &y, true, nullptr)) {
            ++wrong;
            continue;
          }
          // Read the mask after the other threads had time to render.
          std::this_thread::yield();
          std::vector<uint8_t> px;
          for (int r = 0; r < mask.height; ++r) {
            const uint8_t* row = mask.coverage + r * mask.pitch;
            px.insert(px.end(), row, row + mask.width);
          }
          if (px != expected[i].px || mask.width != expected[i].w) ++wrong;
          e()->FreeGlyph(&mask);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// ------------------------------------------------------------ golden lines

using sorvel_test::Raster;

void ExpectMatchesGolden(const std::string& name, const Raster& actual) {
  static const sorvel_test::GoldenSet kGoldens{std::string(SORVEL_TESTDATA) + "/fonts/golden",
                                               std::string(SORVEL_BINARY_DIR) + "/golden-fonts",
                                               "line", kChannelTolerance, kMismatchShare};
  sorvel_test::ExpectMatchesGolden(kGoldens, name, actual);
}

// Paints "Hello 中文" on white: Latin from DejaVu Sans, the rest from
// WenQuanYi Zen Hei, advancing by each font's own advance widths.
Raster PaintHello(IQVFontEngineLite* e, int style, const QV_GLYPH_TRANSFORM* t) {
  constexpr int kSize = 28;
  constexpr int kMargin = 6;
  const std::u32string text = U"Hello 中文";
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face latin, hei;
  FT_New_Face(lib, kSansPath, 0, &latin);
  FT_New_Face(lib, kZenHeiPath, 0, &hei);
  FT_Set_Pixel_Sizes(latin, 0, kSize);
  FT_Set_Pixel_Sizes(hei, 0, kSize);
  struct Item {
    char32_t code;
    const wchar_t* font;
    int advance;
  };
  std::vector<Item> items;
  int width = 2 * kMargin;
  for (char32_t c : text) {
    const bool inLatin = FT_Get_Char_Index(latin, c) != 0;
    FT_Face face = inLatin ? latin : hei;
    FT_Load_Char(face, c, FT_LOAD_TARGET_LIGHT);
    const int advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    items.push_back({c, e->GetFontForCharset(inLatin ? QV_CHARSET_LATIN : QV_CHARSET_GB), advance});
    width += advance;
  }
  FT_Done_Face(latin);
  FT_Done_Face(hei);
  FT_Done_FreeType(lib);

  Raster page;
  page.w = width;
  page.h = kSize * 3 / 2;
  page.px.assign(static_cast<size_t>(page.w) * page.h, 0xFFFFFFFF);
  QV_BITMAP bmp{page.w, page.h, QV_PIXEL_ARGB32, page.w * 4, 96, page.px.data()};
  std::unique_ptr<IQVOutputSystem> surface(CreateOutputSystem(0));
  double dpiX, dpiY;
  QvPaintContext ctx = surface->BeginPaint(1, &bmp, &dpiX, &dpiY);
  const QVARGB black{255, 0, 0, 0};
  const int baseline = kSize * 11 / 10;
  int pen = kMargin;
  for (const Item& it : items) {
    QV_GLYPH_MASK mask{};
    double x = 0, y = 0;
    mask.width = 0;
    if (e->RenderGlyph(it.code, it.font, kSize, style, QV_GLYPH_AA_LIGHT_HINTED, &mask, &x, &y,
                       true, t) &&
        mask.width > 0) {
      // A mirrored glyph lies left of its pen: keep it inside its own cell.
      const int origin = t != nullptr && t->p < 0 ? pen + it.advance : pen;
      surface->DrawGlyphMask(ctx, &mask, origin + static_cast<int>(x),
                             baseline + static_cast<int>(y), &black);
    }
    e->FreeGlyph(&mask);
    pen += it.advance;
  }
  surface->EndPaint(ctx);
  return page;
}

TEST_F(GlyphRender, HelloLineMatchesGoldens) {
  ASSERT_TRUE(e()->SetCharsetFont(L"Latin", QV_CHARSET_LATIN));
  ASSERT_TRUE(e()->SetCharsetFont(L"Hei", QV_CHARSET_GB));
  const QV_GLYPH_TRANSFORM mirror{-1, 0, 0, 1};
  ExpectMatchesGolden("hello-regular", PaintHello(e(), 0, nullptr));
  ExpectMatchesGolden("hello-bold", PaintHello(e(), 1, nullptr));
  ExpectMatchesGolden("hello-italic", PaintHello(e(), 2, nullptr));
  ExpectMatchesGolden("hello-mirrored", PaintHello(e(), 0, &mirror));
}

}  // namespace
