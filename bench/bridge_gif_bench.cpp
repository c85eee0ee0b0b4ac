// Animated-picture frames as images through the bridge: a 100-frame
// 480 x 360 GIF (made here by giflib as gif_compose_bench makes it), every
// frame drawn on white at scale 3 (1440 x 1080) and handed to an image.
// Next to it, in the same run, the engine's own work on the same file:
// composing all frames onto the screen (gif_compose_bench's work).
// Target: at least 60 frames per second, within 1.2x the engine's time.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <sys/resource.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Classes/EngineBridge/Header/QVEPageObjectWrappers.h"
#include "Engine/Epub/PageElements/Header/QVEImageEle.h"
#include "Engine/Epub/PageElements/Header/QVEPageEleImpl.h"
#include "Engine/Kernel/Lang/Header/TextPieceList.h"

namespace {

constexpr int kW = 480, kH = 360, kFrames = 100;
constexpr double kScale = 3;

int Append(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// A full first frame, then 160 x 120 frames moving across the screen, every
// third one disposed to the background.
std::vector<uint8_t> MakeGif() {
  std::vector<uint8_t> bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, Append, &error);
  if (!gif) return {};
  EGifSetGifVersion(gif, true);
  GifColorType colors[256];
  for (int i = 0; i < 256; ++i)
    colors[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i),
                 static_cast<GifByteType>(i * 7)};
  ColorMapObject* map = GifMakeMapObject(256, colors);
  bool ok = EGifPutScreenDesc(gif, kW, kH, 8, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  std::vector<GifPixelType> row;
  for (int f = 0; ok && f < kFrames; ++f) {
    const bool first = f == 0;
    const int w = first ? kW : 160, h = first ? kH : 120;
    const int x = first ? 0 : (f * 17) % (kW - w), y = first ? 0 : (f * 11) % (kH - h);
    GraphicsControlBlock gcb;
    gcb.DisposalMode = f % 3 == 2 ? 2 : 1;
    gcb.UserInputFlag = false;
    gcb.DelayTime = 4;
    gcb.TransparentColor = 0;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK &&
         EGifPutImageDesc(gif, x, y, w, h, false, nullptr) == GIF_OK;
    row.resize(static_cast<size_t>(w));
    for (int r = 0; ok && r < h; ++r) {
      for (int c = 0; c < w; ++c) row[c] = static_cast<GifPixelType>((c / 8 + r / 8 + f) & 255);
      ok = EGifPutLine(gif, row.data(), w) == GIF_OK;
    }
  }
  if (EGifCloseFile(gif, &error) != GIF_OK || !ok) return {};
  return bytes;
}

const std::vector<uint8_t>& Bytes() {
  static const std::vector<uint8_t> bytes = MakeGif();
  return bytes;
}

std::unique_ptr<QVEImageEle> MakeElement() {
  const std::vector<uint8_t>& bytes = Bytes();
  TextPieceList none(false);
  QVEResourceOpenFunction open = [&bytes](const UnicodeString&, IQvStream** out) {
    *out = CreateMemoryStream(bytes.data(), static_cast<int64_t>(bytes.size()),
                              static_cast<int64_t>(bytes.size()));
    return 0;
  };
  return std::make_unique<QVEImageEle>(QVE_ELE_MULTIFRAME, QV_BOX(0, 0, kW, kH), QVEPlacement(),
                                       QV_FLOWPOSITION{0, 0, 0},
                                       QVEImageSource{0, 0, double(kW), double(kH)}, QV_BOX(),
                                       open, L"anim.gif", kW, kH, none, none, 0, 0);
}

double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The engine: every frame composed onto the screen.
void BM_EngineCompose(benchmark::State& state) {
  if (Bytes().empty()) return state.SkipWithError("giflib could not write the GIF");
  std::unique_ptr<QVEImageEle> element = MakeElement();
  size_t composed = 0;
  for (auto _ : state) {
    QVEGIFEleImpl impl(element.get());
    composed = impl.GetComposedCount();
    benchmark::DoNotOptimize(composed);
  }
  if (composed != kFrames) state.SkipWithError("not every frame was composed");
  state.counters["frames_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = PeakMiB();
}
BENCHMARK(BM_EngineCompose)->Unit(benchmark::kMillisecond);

// The bridge: every composed frame as an image at scale 3.
void BM_BridgeFramesAtScale3(benchmark::State& state) {
  if (Bytes().empty()) return state.SkipWithError("giflib could not write the GIF");
  std::unique_ptr<QVEImageEle> element = MakeElement();
  QVEGIFEleImpl impl(element.get());
  auto gif = QVEGifElementWrapper::alloc()->initWithHandle(&impl);
  size_t made = 0;
  for (auto _ : state) {
    made = 0;
    for (uint64_t i = 0; i < kFrames; ++i) {
      auto image = gif->getImageByIndex_withScale(i, kScale);
      made += image ? 1 : 0;
      benchmark::DoNotOptimize(image.get());
    }
  }
  if (made != kFrames) state.SkipWithError("not every frame became an image");
  state.counters["frames_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = PeakMiB();
}
BENCHMARK(BM_BridgeFramesAtScale3)->Unit(benchmark::kMillisecond);

}  // namespace
