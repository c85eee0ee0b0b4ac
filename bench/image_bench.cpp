// Decode + draw of a 2000 x 3000 JPEG at scale 1 and 1/4 through the
// engine's stream drawing, next to libjpeg-turbo's djpeg on the same file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Output/Header/QvOutputImageIO.h"
#include "Platform/ImageCodecs/Header/ImageCodecs.h"

namespace {

constexpr int kWidth = 2000;
constexpr int kHeight = 3000;

// A photo-like JPEG (gradient plus noise), made once per run.
const std::string& JpegPath() {
  static const std::string path = [] {
    std::string p = "/tmp/sorvel_image_bench_" + std::to_string(getpid()) + ".jpg";
    const std::string cmd = "convert -size " + std::to_string(kWidth) + "x" +
                            std::to_string(kHeight) +
                            " gradient:sienna-skyblue -attenuate 0.4 +noise Gaussian "
                            "-quality 88 '" +
                            p + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) p.clear();
    return p;
  }();
  static const bool cleanup = [] {
    std::atexit([] {
      if (!path.empty()) std::remove(path.c_str());
    });
    return true;
  }();
  (void)cleanup;
  return path;
}

const std::vector<uint8_t>& JpegBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::ifstream in(JpegPath(), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  }();
  return bytes;
}

// Arg: the scale's denominator (1 or 4). The page is the scaled size.
void BM_DecodeAndDraw(benchmark::State& state) {
  const std::vector<uint8_t>& jpg = JpegBytes();
  if (jpg.empty()) {
    state.SkipWithError("convert could not make the JPEG");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  const int w = kWidth / n, h = kHeight / n;
  std::vector<uint32_t> page(static_cast<size_t>(w) * h, 0xFFFFFFFF);
  QV_BITMAP bitmap{w, h, QV_PIXEL_ARGB32, w * 4, 96, page.data()};
  QV_PAINT_TARGET target{QV_TARGET_BITMAP, &bitmap};
  const QV_BOX dest(0, 0, w, h), source(0, 0, kWidth, kHeight);
  for (auto _ : state) {
    std::unique_ptr<IQvStream> s(CreateMemoryStream(jpg.data(), static_cast<int64_t>(jpg.size()),
                                                    static_cast<int64_t>(jpg.size())));
    s->Open(QV_STATE_READ);
    if (DrawImageStream(&target, &dest, &source, s.get(), 1.0) != 0) {
      state.SkipWithError("draw failed");
      return;
    }
    benchmark::DoNotOptimize(page.data());
  }
  state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
}
BENCHMARK(BM_DecodeAndDraw)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// The kit decoder alone, from memory.
void BM_DecodeOnly(benchmark::State& state) {
  const std::vector<uint8_t>& jpg = JpegBytes();
  if (jpg.empty()) {
    state.SkipWithError("convert could not make the JPEG");
    return;
  }
  for (auto _ : state) {
    imagecodecs::MemoryStream s(jpg);
    imagecodecs::HeapPixels px;
    imagecodecs::ImageInfo info;
    if (imagecodecs::DecodeImage(&s, static_cast<int>(state.range(0)),
                                 imagecodecs::DecodeMode::kPixels, &px,
                                 &info) != imagecodecs::DecodeStatus::kOk) {
      state.SkipWithError("decode failed");
      return;
    }
    benchmark::DoNotOptimize(px.pixels());
  }
}
BENCHMARK(BM_DecodeOnly)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// djpeg of the same file, output discarded (includes starting the process).
void BM_Djpeg(benchmark::State& state) {
  if (JpegPath().empty()) {
    state.SkipWithError("convert could not make the JPEG");
    return;
  }
  const std::string cmd =
      "djpeg -scale 1/" + std::to_string(state.range(0)) + " -bmp '" + JpegPath() + "' > /dev/null";
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr || pclose(p) != 0) {
      state.SkipWithError("djpeg failed");
      return;
    }
  }
}
BENCHMARK(BM_Djpeg)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
