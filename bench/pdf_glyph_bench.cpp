// The PDF glyph engine next to FreeType doing the same work in-process, on
// the same font, sizes, load flags and text:
//  - warm: cached masks against FreeType's own caches (FTC_CMapCache +
//    FTC_SBitCache lookups and a copy of the mask);
//  - cold: a fresh engine rendering each distinct character once against
//    uncached FreeType (opening the face, loading and rendering each glyph);
//  - synthetic italic, which loads every glyph directly, against FreeType
//    loading, slanting and rendering each glyph;
// and outline paths, which have no FreeType counterpart.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H

#include <memory>
#include <string>
#include <vector>

#include "Engine/Fonts/GlyphEngine/Header/IQVFontEngine.h"
#include "Engine/Fonts/TestSupport/NullPath.h"
#include "bench/FreeTypeBaseline.h"

namespace {

using ft_baseline::CopyMask;
using ft_baseline::Distinct;
using ft_baseline::NewLibrary;
using ft_baseline::OpenById;

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kText = "The quick brown fox jumps over the lazy dog 0123456789";
// What the engine loads with in gray auto-hinted mode (1): no embedded
// bitmaps, forced autohint.
constexpr FT_Int32 kModeOneFlags = FT_LOAD_NO_BITMAP | FT_LOAD_FORCE_AUTOHINT;
// The engine's synthetic italic shear (0.15 in 16.16) and cache bounds.
constexpr FT_Fixed kItalicShear = 9830;
constexpr FT_UInt kCacheFaces = 100;
constexpr FT_UInt kCacheSizes = 100;
constexpr FT_ULong kCacheBytes = 1000000;

// Counts the segments a glyph outline adds.
class SegmentCounter final : public fonttest::NullPath {
 public:
  size_t segments = 0;
  void AddLine(double, double, double, double) override { ++segments; }
  void AddCubic(double, double, double, double, double, double, double, double) override {
    ++segments;
  }
};

struct Engine {
  Engine() : manager(CreateFontManager()), engine(CreateFontEngine(manager.get())) {
    std::string path(kFont);
    manager->SetFamilyFile(L"DV", std::wstring(path.begin(), path.end()).c_str());
    engine->Initialize();
  }
  std::unique_ptr<IQVFontManager> manager;
  std::unique_ptr<IQVFontEngine> engine;
};

QV_FONT_SPEC Spec(double size, int32_t style) {
  QV_FONT_SPEC fontSpec = {};
  fontSpec.family = L"DV";
  fontSpec.programKey = -1;
  fontSpec.style = style;
  fontSpec.matrix[0] = fontSpec.matrix[3] = 1;
  fontSpec.sizeX = fontSpec.sizeY = size;
  return fontSpec;
}

// Renders every character in mode 1; answers the characters rendered.
__attribute__((noinline)) size_t EngineText(IQVFontEngine* engine, const QV_FONT_SPEC& fontSpec,
                                            const std::string& text) {
  for (char c : text) {
    QV_GLYPH_REQUEST request = {};
    request.unicode = c;
    QV_GLYPH_MASK mask = {};
    double x = 0, y = 0;
    benchmark::DoNotOptimize(engine->RenderGlyph(&fontSpec, &request, 1, &mask, &x, &y, 1));
    benchmark::DoNotOptimize(mask.coverage);
    engine->FreeGlyphBuffers(&mask);
  }
  return text.size();
}

struct FreeTypeCaches {
  FT_Library library = NewLibrary();
  FTC_Manager manager = nullptr;
  FTC_CMapCache cmaps = nullptr;
  FTC_SBitCache sbits = nullptr;
  std::vector<uint8_t> copy;
  FreeTypeCaches() {
    FTC_Manager_New(library, kCacheFaces, kCacheSizes, kCacheBytes, OpenById, nullptr, &manager);
    FTC_CMapCache_New(manager, &cmaps);
    FTC_SBitCache_New(manager, &sbits);
  }
  ~FreeTypeCaches() {
    FTC_Manager_Done(manager);
    FT_Done_Library(library);
  }
  __attribute__((noinline)) size_t Render(const char* text, FT_UInt pixels) {
    FTC_FaceID id = const_cast<char*>(kFont);
    size_t chars = 0;
    for (const char* p = text; *p; ++p, ++chars) {
      FT_UInt index = FTC_CMapCache_Lookup(cmaps, id, -1, static_cast<FT_UInt32>(*p));
      if (index == 0) continue;
      FTC_ImageTypeRec type{};
      type.face_id = id;
      type.width = type.height = pixels;
      type.flags = kModeOneFlags;
      FTC_SBit sbit = nullptr;
      if (FTC_SBitCache_Lookup(sbits, &type, index, &sbit, nullptr) != 0 || !sbit) continue;
      if (sbit->buffer && sbit->width > 0 && sbit->height > 0) {
        CopyMask(sbit->buffer, sbit->width, sbit->height, sbit->pitch, &copy);
      }
    }
    return chars;
  }
};

// Uncached FreeType: one face, each glyph loaded (slanted when asked) and
// rendered. The library is made up front, as the engine's is; the face is
// opened by Open, as the engine opens its fonts on the first glyph.
struct FreeTypeDirect {
  FT_Library library = NewLibrary();
  FT_Face face = nullptr;
  FT_UInt pixels;
  std::vector<uint8_t> copy;
  explicit FreeTypeDirect(FT_UInt size) : pixels(size) { Open(); }
  ~FreeTypeDirect() {
    Close();
    FT_Done_Library(library);
  }
  void Open() {
    if (FT_New_Face(library, kFont, 0, &face) == 0) {
      FT_Set_Pixel_Sizes(face, pixels, pixels);
    } else {
      face = nullptr;
    }
  }
  void Close() {
    if (face) FT_Done_Face(face);
    face = nullptr;
  }
  size_t Render(const std::string& text, bool slant) {
    const FT_Matrix shear = {0x10000, kItalicShear, 0, 0x10000};
    for (char c : text) {
      FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
      if (index == 0 || FT_Load_Glyph(face, index, kModeOneFlags) != 0) continue;
      if (slant) FT_Outline_Transform(&face->glyph->outline, &shear);
      if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
      const FT_Bitmap& bm = face->glyph->bitmap;
      if (bm.buffer && bm.width > 0 && bm.rows > 0) {
        CopyMask(bm.buffer, static_cast<int>(bm.width), static_cast<int>(bm.rows), bm.pitch, &copy);
      }
    }
    return text.size();
  }
};

// arg: pixel size. Below 48 px the engine fills its kept masks from
// FreeType's small-bitmap cache, from 48 px from its image cache.
void BM_WarmEngine(benchmark::State& state) {
  Engine e;
  const QV_FONT_SPEC fontSpec = Spec(static_cast<double>(state.range(0)), 0);
  const std::string text = kText;
  EngineText(e.engine.get(), fontSpec, text);
  size_t glyphs = 0;
  for (auto _ : state) glyphs += EngineText(e.engine.get(), fontSpec, text);
  state.SetItemsProcessed(static_cast<int64_t>(glyphs));
}
BENCHMARK(BM_WarmEngine)->Arg(12)->Arg(48);

void BM_WarmFreeTypeCaches(benchmark::State& state) {
  FreeTypeCaches ft;
  const auto pixels = static_cast<FT_UInt>(state.range(0));
  ft.Render(kText, pixels);
  size_t glyphs = 0;
  for (auto _ : state) glyphs += ft.Render(kText, pixels);
  state.SetItemsProcessed(static_cast<int64_t>(glyphs));
}
BENCHMARK(BM_WarmFreeTypeCaches)->Arg(12)->Arg(48);

void BM_ColdEngine(benchmark::State& state) {
  const std::string text = Distinct(std::string(kText));
  const QV_FONT_SPEC fontSpec = Spec(static_cast<double>(state.range(0)), 0);
  size_t glyphs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto e = std::make_unique<Engine>();
    state.ResumeTiming();
    glyphs += EngineText(e->engine.get(), fontSpec, text);
    state.PauseTiming();
    e.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(glyphs));
}
BENCHMARK(BM_ColdEngine)->Arg(12)->Arg(48);

void BM_ColdFreeTypeUncached(benchmark::State& state) {
  const std::string text = Distinct(std::string(kText));
  const auto pixels = static_cast<FT_UInt>(state.range(0));
  FreeTypeDirect ft(pixels);
  if (!ft.face) return state.SkipWithError("font missing");
  ft.Close();
  size_t glyphs = 0;
  for (auto _ : state) {
    ft.Open();
    glyphs += ft.Render(text, false);
    state.PauseTiming();
    ft.Close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(glyphs));
}
BENCHMARK(BM_ColdFreeTypeUncached)->Arg(12)->Arg(48);

void BM_SyntheticItalicEngine(benchmark::State& state) {
  Engine e;
  const QV_FONT_SPEC fontSpec = Spec(static_cast<double>(state.range(0)), 2);
  const std::string text = kText;
  size_t glyphs = 0;
  for (auto _ : state) glyphs += EngineText(e.engine.get(), fontSpec, text);
  state.SetItemsProcessed(static_cast<int64_t>(glyphs));
}
BENCHMARK(BM_SyntheticItalicEngine)->Arg(12)->Arg(48);

void BM_SyntheticItalicFreeType(benchmark::State& state) {
  FreeTypeDirect ft(static_cast<FT_UInt>(state.range(0)));
  if (!ft.face) return state.SkipWithError("font missing");
  const std::string text = kText;
  size_t glyphs = 0;
  for (auto _ : state) glyphs += ft.Render(text, true);
  state.SetItemsProcessed(static_cast<int64_t>(glyphs));
}
BENCHMARK(BM_SyntheticItalicFreeType)->Arg(12)->Arg(48);

void BM_AppendGlyphPathText(benchmark::State& state) {
  Engine e;
  QV_FONT_SPEC fontSpec = Spec(40, 0);
  QV_MATRIX m = {1, 0, 0, -1, 0, 0};
  SegmentCounter path;
  size_t glyphs = 0;
  for (auto _ : state) {
    for (const char* p = kText; *p; ++p) {
      QV_GLYPH_REQUEST request = {};
      request.unicode = *p;
      e.engine->AppendGlyphPath(&fontSpec, &request, &path, &m);
      ++glyphs;
    }
  }
  benchmark::DoNotOptimize(path.segments);
  state.SetItemsProcessed(static_cast<int64_t>(glyphs));
}
BENCHMARK(BM_AppendGlyphPathText);

}  // namespace
