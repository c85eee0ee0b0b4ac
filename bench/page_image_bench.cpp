// The page-image analyser on an A4 page at 150 dpi (1,240 × 1,754) of two
// columns of text drawn by the glyph engine, passed as the page reflow
// passes it: 32-bit pixels, deskew and column detection on. Straight, and
// turned by 1.5° (measured, straightened, then cut). One core, in process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Fonts/GlyphEngine/Header/IQVFontEngine.h"
#include "Engine/Fonts/GlyphEngine/Header/IQVFontManager.h"
#include "Engine/Pdf/Header/SLDib.h"
#include "Engine/Pdf/PageImage/Header/PageImageAnalyzer.h"

namespace {

constexpr int32_t kW = 1240, kH = 1754;
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A grey two-column page; glyph boxes stand in when the font is missing.
std::vector<uint8_t> TextPage() {
  std::vector<uint8_t> grey(static_cast<size_t>(kW) * kH, 255);
  std::unique_ptr<IQVFontManager> manager(CreateFontManager());
  std::unique_ptr<IQVFontEngine> engine(CreateFontEngine(manager.get()));
  engine->Initialize();
  FILE* f = std::fopen(kFont, "rb");
  const bool font = f != nullptr;
  if (f != nullptr) std::fclose(f);
  const std::string path = kFont;
  if (font) manager->SetFamilyFile(L"B", std::wstring(path.begin(), path.end()).c_str());
  const char* text =
      "Scanned books carry no text so each page is cut into lines and cells and laid out again "
      "for the reader who turns the pages of an old volume on a small screen while travelling ";
  const size_t length = std::char_traits<char>::length(text);
  size_t cursor = 0;
  for (int32_t col = 0; col < 2; ++col) {
    const int32_t x0 = col == 0 ? 100 : 650, x1 = col == 0 ? 590 : 1140;
    for (int32_t line = 0; line < 46; ++line) {
      const int32_t baseline = 140 + line * 34;
      for (int32_t x = x0; x < x1 - 24; ++cursor) {
        const char c = text[cursor % length];
        if (c == ' ') {
          x += 7;
          continue;
        }
        QV_GLYPH_MASK mask = {};
        double gx = 0, gy = 0;
        if (font && engine->RenderChar(static_cast<uint8_t>(c), 0, L"B", 20, 0, 0, &mask, &gx, &gy,
                                       1) &&
            mask.coverage != nullptr) {
          for (int64_t r = 0; r < mask.height; ++r) {
            for (int64_t k = 0; k < mask.width; ++k) {
              const int64_t px = x + static_cast<int64_t>(gx) + k;
              const int64_t py = baseline + static_cast<int64_t>(gy) + r;
              if (px < 0 || py < 0 || px >= kW || py >= kH) continue;
              uint8_t& v = grey[static_cast<size_t>(py * kW + px)];
              v = std::min<uint8_t>(v, static_cast<uint8_t>(255 - mask.coverage[r * mask.pitch + k]));
            }
          }
          x += static_cast<int32_t>(mask.width) + 2;
        } else {
          for (int32_t y = baseline - 14; y < baseline; ++y)
            std::fill(grey.begin() + y * kW + x, grey.begin() + y * kW + x + 9, 0);
          x += 11;
        }
        engine->FreeGlyphBuffers(&mask);
      }
    }
  }
  engine->Shutdown();
  return grey;
}

std::vector<uint8_t> Turned(const std::vector<uint8_t>& grey, double degrees, int32_t* w,
                            int32_t* h) {
  uint8_t* header = DIBAllocHeader(kW, kH, 8, 256);
  uint8_t* pal = DIBPalette(header);
  for (int32_t i = 0; i < 256; ++i) pal[4 * i] = pal[4 * i + 1] = pal[4 * i + 2] = static_cast<uint8_t>(i);
  uint8_t* oh = nullptr;
  uint8_t* op = nullptr;
  DIBRotate(header, grey.data(), &oh, &op, degrees);  // 1240 is a multiple of 4: no row padding
  DIBInfo info;
  DIBReadInfo(oh, &info);
  *w = info.width;
  *h = info.height;
  std::vector<uint8_t> out(static_cast<size_t>(info.width) * info.height);
  for (int32_t y = 0; y < info.height; ++y)
    std::copy(op + y * info.stride, op + y * info.stride + info.width, out.begin() + static_cast<size_t>(y) * info.width);
  DIBFree(oh, op);
  std::free(header);
  return out;
}

std::vector<uint8_t> ToBgra(const std::vector<uint8_t>& grey) {
  std::vector<uint8_t> bgra(grey.size() * 4);
  for (size_t i = 0; i < grey.size(); ++i) {
    bgra[4 * i] = bgra[4 * i + 1] = bgra[4 * i + 2] = grey[i];
    bgra[4 * i + 3] = 255;
  }
  return bgra;
}

void Run(benchmark::State& state, const std::vector<uint8_t>& bgra, int32_t w, int32_t h) {
  PageImageAnalyzer analyzer;
  int64_t cells = 0, areas = 0;
  float angle = 0;
  for (auto _ : state) {
    int32_t n = 0;
    IntRect* out = nullptr;
    if (analyzer.Analyze(bgra.data(), w, h, w * 4, 32, true, true, &angle, &n, &out) != 0) {
      state.SkipWithError("analysis failed");
      return;
    }
    std::free(out);
    int32_t blocks = 0;
    const int32_t* bl = nullptr;
    const int32_t* lc = nullptr;
    const IntRect* c = nullptr;
    if (analyzer.GetBlocks(&blocks, &bl, &lc, &c) == 0) cells = lc[bl[blocks - 1] - 1];
    areas = n;
    benchmark::DoNotOptimize(c);
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
  state.counters["cells"] = static_cast<double>(cells);
  state.counters["areas"] = static_cast<double>(areas);
  state.counters["angle"] = angle;
}

void BM_AnalyzeTwoColumnPage(benchmark::State& state) {
  static const std::vector<uint8_t> bgra = ToBgra(TextPage());
  Run(state, bgra, kW, kH);
}

void BM_AnalyzeTurnedTwoColumnPage(benchmark::State& state) {
  static int32_t w = 0, h = 0;
  static const std::vector<uint8_t> bgra = ToBgra(Turned(TextPage(), 1.5, &w, &h));
  Run(state, bgra, w, h);
}

}  // namespace

BENCHMARK(BM_AnalyzeTwoColumnPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AnalyzeTurnedTwoColumnPage)->Unit(benchmark::kMillisecond)->UseRealTime();
