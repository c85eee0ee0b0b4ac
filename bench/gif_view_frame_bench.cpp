// One GIF frame on screen: a 500 x 500, 50-frame GIF (made here by giflib),
// each frame decoded by the bridge's GIF wrapper, handed to the GIF view as
// its batch and the view's window drawn by the kit's renderer. Next to it,
// in the same run, the engine composing the same frames (gif_compose_bench's
// work), per frame. Target: a median of at most 4 ms a frame.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

#include "Classes/EngineBridge/Header/QVEPageObjectWrappers.h"
#include "Classes/Reader/Viewer/Media/Header/QVGifView.h"
#include "Engine/Epub/PageElements/Header/QVEImageEle.h"
#include "Engine/Epub/PageElements/Header/QVEPageEleImpl.h"
#include "Engine/Kernel/Lang/Header/TextPieceList.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

constexpr int kSide = 500, kFrames = 50;

int Append(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// A full first frame, then 200 x 200 frames moving across it, every third
// one disposed to the background.
std::vector<uint8_t> MakeGif() {
  std::vector<uint8_t> bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, Append, &error);
  if (!gif) return {};
  EGifSetGifVersion(gif, true);
  GifColorType colors[256];
  for (int i = 0; i < 256; ++i)
    colors[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i), static_cast<GifByteType>(i * 5)};
  ColorMapObject* map = GifMakeMapObject(256, colors);
  bool ok = EGifPutScreenDesc(gif, kSide, kSide, 8, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  std::vector<GifPixelType> row;
  for (int f = 0; ok && f < kFrames; ++f) {
    const bool first = f == 0;
    const int w = first ? kSide : 200, h = first ? kSide : 200;
    const int x = first ? 0 : (f * 23) % (kSide - w), y = first ? 0 : (f * 13) % (kSide - h);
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
      for (int c = 0; c < w; ++c) row[c] = static_cast<GifPixelType>((c / 10 + r / 10 + f) & 255);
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
    *out = CreateMemoryStream(bytes.data(), static_cast<int64_t>(bytes.size()), static_cast<int64_t>(bytes.size()));
    return 0;
  };
  return std::make_unique<QVEImageEle>(QVE_ELE_MULTIFRAME, QV_BOX(0, 0, kSide, kSide), QVEPlacement(),
                                       QV_FLOWPOSITION{0, 0, 0}, QVEImageSource{0, 0, double(kSide), double(kSide)},
                                       QV_BOX(), open, L"anim.gif", kSide, kSide, none, none, 0, 0);
}

double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The engine's part: every frame composed onto the screen, per frame.
void BM_EngineComposePerFrame(benchmark::State& state) {
  if (Bytes().empty()) return state.SkipWithError("giflib could not write the GIF");
  std::unique_ptr<QVEImageEle> element = MakeElement();
  std::vector<double> wall, cpu;
  size_t composed = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = CpuMs();
    QVEGIFEleImpl impl(element.get());
    composed = impl.GetComposedCount();
    benchmark::DoNotOptimize(composed);
    wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / kFrames);
    cpu.push_back((CpuMs() - c0) / kFrames);
  }
  if (composed != kFrames) state.SkipWithError("not every frame was composed");
  state.counters["median_frame_ms"] = Median(wall);
  state.counters["median_frame_cpu_ms"] = Median(cpu);
  state.counters["peak_rss_MiB"] = PeakMiB();
}
BENCHMARK(BM_EngineComposePerFrame)->Unit(benchmark::kMillisecond);

// Ours: a frame decoded by the wrapper, shown by the GIF view, drawn.
void BM_GifViewFrame(benchmark::State& state) {
  if (Bytes().empty()) return state.SkipWithError("giflib could not write the GIF");
  UIGraphicsSetMainScreenScale(1);
  std::unique_ptr<QVEImageEle> element = MakeElement();
  QVEGIFEleImpl impl(element.get());
  auto gif = QVEGifElementWrapper::alloc()->initWithHandle(&impl);
  auto window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, kSide, kSide));
  auto view = QVGifView::alloc()->initWithFrame(CGRectMake(0, 0, kSide, kSide));
  window->addSubview(view);
  std::vector<double> wall, cpu;
  uint64_t frame = 0;
  size_t drawn = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = CpuMs();
    auto image = gif->getImageByIndex_withScale(frame, 1);
    frame = (frame + 1) % kFrames;
    view->stopAnimating();
    view->setAnimationImages(NSArray::of({id(image)}));
    view->setAnimationDuration(NSArray::of({box(0.04)}));
    view->setTotalTime(0.04);
    view->startAnimating();
    auto picture = renderView(window, 1);
    drawn += picture ? 1 : 0;
    benchmark::DoNotOptimize(picture.get());
    // The run loop's turn, where the replaced batch's animation lets go.
    RunLoop::main().runUntilIdle();
    wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    cpu.push_back(CpuMs() - c0);
  }
  if (drawn != wall.size()) state.SkipWithError("a frame was not drawn");
  state.counters["median_frame_ms"] = Median(wall);
  state.counters["median_frame_cpu_ms"] = Median(cpu);
  state.counters["peak_rss_MiB"] = PeakMiB();
}
BENCHMARK(BM_GifViewFrame)->Unit(benchmark::kMillisecond);

}  // namespace
