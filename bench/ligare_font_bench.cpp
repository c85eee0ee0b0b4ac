// Warm character widths of the typesetting font engine over one million
// characters of mixed Chinese and Latin text, next to FreeType's unscaled
// advance on the same face in the same run (the engine's cache-miss path):
// with the character-to-glyph lookup each character needs, and without it;
// and the engine again with the font selected before every character.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"

namespace {

const char kNoto[] = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const wchar_t kNotoWide[] = L"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const wchar_t kSansWide[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr double kPixelSize = 16;
constexpr size_t kCharacters = 1000000;

// Runs of Latin words between runs of common ideographs, about 60 % Chinese
// by count, from a fixed pseudo-random sequence.
const std::vector<uint32_t>& Text() {
  static const std::vector<uint32_t> text = [] {
    std::vector<uint32_t> t;
    t.reserve(kCharacters);
    uint32_t state = 12345;
    auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 8) & 0xFFFF; };
    while (t.size() < kCharacters) {
      const uint32_t run = 2 + next() % 12;
      if (next() % 10 < 6) {
        for (uint32_t i = 0; i < run && t.size() < kCharacters; ++i) t.push_back(0x4E00 + next() % 3500);
      } else {
        for (uint32_t i = 0; i < run && t.size() < kCharacters; ++i) {
          t.push_back(i + 1 == run ? ' ' : 'a' + next() % 26);
        }
      }
    }
    return t;
  }();
  return text;
}

void Engine(benchmark::State& state) {
  if (access(kNoto, R_OK) != 0) return state.SkipWithError("fonts-noto-cjk is not installed");
  std::unique_ptr<ILigareFontEngine, void (*)(ILigareFontEngine*)> engine(
      LG_CreateFontEngineLite(0, 96), LG_DestroyFontEngineLite);
  if (engine->SelectFont(kNotoWide, 1, 1, kPixelSize) != 1) return state.SkipWithError("no face");
  const std::vector<uint32_t>& text = Text();
  std::vector<double> widths(text.size());
  for (uint32_t c : text) engine->GetCharWidth(c);  // warm
  for (auto _ : state) {
    for (size_t i = 0; i < text.size(); ++i) widths[i] = engine->GetCharWidth(text[i]);
    benchmark::DoNotOptimize(widths.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Mixed text as the layout measures it: Latin in one font, Chinese in
// another, the font selected again before every character.
void EngineSwitchingFonts(benchmark::State& state) {
  if (access(kNoto, R_OK) != 0 || access(kSans, R_OK) != 0) {
    return state.SkipWithError("fonts-noto-cjk or fonts-dejavu-core is not installed");
  }
  std::unique_ptr<ILigareFontEngine, void (*)(ILigareFontEngine*)> engine(
      LG_CreateFontEngineLite(0, 96), LG_DestroyFontEngineLite);
  const std::vector<uint32_t>& text = Text();
  std::vector<double> widths(text.size());
  auto measure = [&] {
    for (size_t i = 0; i < text.size(); ++i) {
      engine->SelectFont(text[i] < 0x80 ? kSansWide : kNotoWide, 1, 1, kPixelSize);
      widths[i] = engine->GetCharWidth(text[i]);
    }
    benchmark::DoNotOptimize(widths.data());
    benchmark::ClobberMemory();
  };
  measure();  // warm
  for (auto _ : state) measure();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// FreeType with the same scaling; glyphs are looked up per character, or
// mapped beforehand when `premapped`.
void FreeTypeAdvance(benchmark::State& state, bool premapped) {
  if (access(kNoto, R_OK) != 0) return state.SkipWithError("fonts-noto-cjk is not installed");
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) != 0) return state.SkipWithError("no FreeType");
  if (FT_New_Face(library, kNoto, 0, &face) != 0) {
    FT_Done_FreeType(library);
    return state.SkipWithError("no face");
  }
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(kPixelSize));
  const double scale = kPixelSize / face->units_per_EM;
  const std::vector<uint32_t>& text = Text();
  std::vector<FT_UInt> glyphs;
  for (uint32_t c : text) glyphs.push_back(FT_Get_Char_Index(face, c));
  std::vector<double> widths(text.size());
  for (auto _ : state) {
    for (size_t i = 0; i < text.size(); ++i) {
      const FT_UInt glyph = premapped ? glyphs[i] : FT_Get_Char_Index(face, text[i]);
      FT_Fixed advance = 0;
      FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance);
      widths[i] = static_cast<double>(advance) * scale;
    }
    benchmark::DoNotOptimize(widths.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

BENCHMARK(Engine)->Name("GetCharWidth/warm")->Unit(benchmark::kMillisecond);
BENCHMARK(EngineSwitchingFonts)->Name("GetCharWidth/warm,font per character")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FreeTypeAdvance, lookup, false)
    ->Name("FT_Get_Char_Index+FT_Get_Advance/unscaled")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FreeTypeAdvance, premapped, true)
    ->Name("FT_Get_Advance/unscaled,premapped")
    ->Unit(benchmark::kMillisecond);

}  // namespace
