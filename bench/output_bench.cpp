// Painting a full 1536 x 2048 page: text-sized glyph masks, and small
// filled and stroked paths. Reported as page pixels per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Engine/Output/Header/IQVOutputSystem.h"

namespace {

constexpr int kPageWidth = 1536;
constexpr int kPageHeight = 2048;
constexpr int kGlyphSize = 22;  // about 16 pt at 96 dpi
constexpr int kLineHeight = 30;
constexpr int kAdvance = 24;

// A ring with a bar, anti-aliased by distance: a stand-in for a glyph.
std::vector<uint8_t> GlyphCoverage(int size) {
  std::vector<uint8_t> cov(static_cast<size_t>(size) * size);
  double c = size / 2.0, r = size * 0.35, t = size * 0.09;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double d = std::fabs(std::hypot(x + 0.5 - c, y + 0.5 - c) - r) - t;
      double bar = y + 0.5 < c ? 1e9 : std::fabs(x + 0.5 - (c + r)) - t;
      cov[static_cast<size_t>(y) * size + x] =
          static_cast<uint8_t>(std::clamp(0.5 - std::min(d, bar), 0.0, 1.0) * 255);
    }
  }
  return cov;
}

struct Page {
  std::vector<uint32_t> px = std::vector<uint32_t>(size_t{kPageWidth} * kPageHeight, 0xFFFFFFFF);
  QV_BITMAP bmp{kPageWidth, kPageHeight, QV_PIXEL_ARGB32, kPageWidth * 4, 96, px.data()};
};

void BM_GlyphPage(benchmark::State& state) {
  std::unique_ptr<IQVOutputSystem> s(CreateOutputSystem(0));
  Page page;
  std::vector<uint8_t> cov = GlyphCoverage(kGlyphSize);
  QV_GLYPH_MASK mask{0, kGlyphSize, kGlyphSize, kGlyphSize, cov.data(), nullptr, nullptr};
  const QVARGB ink{255, 20, 20, 20};
  int64_t glyphs = 0;
  for (auto _ : state) {
    double dx, dy;
    QvPaintContext ctx = s->BeginPaint(1, &page.bmp, &dx, &dy);
    for (int y = 0; y + kGlyphSize <= kPageHeight; y += kLineHeight) {
      for (int x = 0; x + kGlyphSize <= kPageWidth; x += kAdvance) {
        s->DrawGlyphMask(ctx, &mask, x, y, &ink);
        ++glyphs;
      }
    }
    s->EndPaint(ctx);
    benchmark::ClobberMemory();
  }
  state.counters["pixels/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPageWidth * kPageHeight,
                         benchmark::Counter::kIsRate);
  state.counters["glyphs/s"] =
      benchmark::Counter(static_cast<double>(glyphs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GlyphPage)->Unit(benchmark::kMillisecond);

void BM_PathPage(benchmark::State& state) {
  std::unique_ptr<IQVOutputSystem> s(CreateOutputSystem(0));
  Page page;
  uint32_t fillColour = 0xFF3070C0;
  std::unique_ptr<IQVOutputBrush> brush(s->CreateSolidBrush(&fillColour));
  std::unique_ptr<IQVOutputPen> pen(s->CreatePen());
  const QVARGB ink{255, 40, 40, 40};
  pen->SetColor(&ink);
  pen->SetWidth(1.5);
  // One cell: a rounded shape filled, and a polyline stroked.
  std::unique_ptr<IQVOutputPath> blob(s->CreatePath(nullptr));
  blob->AddOval(2, 2, 18, 18);
  std::unique_ptr<IQVOutputPath> zigzag(s->CreatePath(nullptr));
  zigzag->MoveTo(2, 26);
  for (int i = 1; i <= 4; ++i) zigzag->LineTo(2 + 5 * i, i % 2 ? 20 : 28);
  int64_t shapes = 0;
  for (auto _ : state) {
    double dx, dy;
    QvPaintContext ctx = s->BeginPaint(1, &page.bmp, &dx, &dy);
    for (int y = 0; y + 32 <= kPageHeight; y += 32) {
      for (int x = 0; x + 24 <= kPageWidth; x += 24) {
        s->Save(ctx);
        QV_MATRIX move = {1, 0, 0, 1, static_cast<float>(x), static_cast<float>(y)};
        s->ConcatTransform(ctx, &move);
        s->FillPath(ctx, brush.get(), blob.get(), 1, 4, 0, 0);
        s->StrokePath(ctx, pen.get(), zigzag.get(), 4);
        s->Restore(ctx);
        shapes += 2;
      }
    }
    s->EndPaint(ctx);
    benchmark::ClobberMemory();
  }
  state.counters["pixels/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPageWidth * kPageHeight,
                         benchmark::Counter::kIsRate);
  state.counters["shapes/s"] =
      benchmark::Counter(static_cast<double>(shapes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PathPage)->Unit(benchmark::kMillisecond);

}  // namespace
