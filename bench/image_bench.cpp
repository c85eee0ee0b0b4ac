// A 2000 x 3000 JPEG at scale 1 and 1/4: the kit's decoder next to
// libjpeg-turbo's own decode of the same bytes in the same run, both in
// process from memory into 32-bit BGRA pixels of a fresh heap buffer; and,
// with no peer, decode + draw through the engine's stream drawing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Output/Header/QvOutputImageIO.h"
#include "Platform/ImageCodecs/Header/ImageCodecs.h"

namespace {

// The machine is shared: the fastest repetition is the steadiest figure.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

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
BENCHMARK(BM_DecodeOnly)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);

// libjpeg-turbo as its own users call it: memory source, BGRA output at the
// same scale, every row read straight into one malloc'ed image.
struct JumpError {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

bool TurboDecode(const std::vector<uint8_t>& jpg, int denom, std::vector<JSAMPROW>* rows) {
  jpeg_decompress_struct cinfo;
  JumpError err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = [](j_common_ptr c) {
    std::longjmp(reinterpret_cast<JumpError*>(c->err)->jump, 1);
  };
  uint8_t* pixels = nullptr;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::free(pixels);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpg.data(), static_cast<unsigned long>(jpg.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGRA;
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned>(denom);
  jpeg_start_decompress(&cinfo);
  const size_t stride = static_cast<size_t>(cinfo.output_width) * 4;
  pixels = static_cast<uint8_t*>(std::malloc(stride * cinfo.output_height));
  rows->resize(cinfo.output_height);
  for (JDIMENSION y = 0; y < cinfo.output_height; ++y) (*rows)[y] = pixels + stride * y;
  while (cinfo.output_scanline < cinfo.output_height) {
    jpeg_read_scanlines(&cinfo, rows->data() + cinfo.output_scanline,
                        cinfo.output_height - cinfo.output_scanline);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  benchmark::DoNotOptimize(pixels);
  std::free(pixels);
  return true;
}

void BM_TurboDecodeOnly(benchmark::State& state) {
  const std::vector<uint8_t>& jpg = JpegBytes();
  if (jpg.empty()) {
    state.SkipWithError("convert could not make the JPEG");
    return;
  }
  std::vector<JSAMPROW> rows;
  for (auto _ : state) {
    if (!TurboDecode(jpg, static_cast<int>(state.range(0)), &rows)) {
      state.SkipWithError("libjpeg decode failed");
      return;
    }
  }
}
BENCHMARK(BM_TurboDecodeOnly)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);

}  // namespace
