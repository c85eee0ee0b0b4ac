// A rendered page becoming an image: the conversion of a 1,242 x 2,208 BGRA
// page (a 5.5-inch phone at scale 3) beside a memcpy of the same 11 MB, the
// cost the conversion saves, and beside the conversion of a 16 x 16 buffer,
// which shows it does not grow with the page. One core, in process.
//
// The conversions are timed alone (manual time): the buffer is allocated
// before and freed with the image after, outside the clock, as the engine
// allocates and paints it before and the screen drops it after. The copy
// goes between two buffers already touched, so no page faults are timed.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <time.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "Classes/BaseModule/Categories/Header/UIImage_QVExtend.h"
#include "Platform/Graphics/Header/UIGraphics.h"

namespace {

constexpr size_t kPageW = 1242, kPageH = 2208;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double PeakRssMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Each iteration converts a batch, so the clocks' own cost (the thread CPU
// clock is a system call) is shared out; the reported times are per
// conversion. Untouched buffers cost address space, not memory.
constexpr int kBatch = 256;

void BM_Convert(benchmark::State& state) {
  const auto w = static_cast<size_t>(state.range(0)), h = static_cast<size_t>(state.range(1));
  UIGraphicsSetMainScreenScale(3);
  double cpu = 0;
  std::vector<uint8_t*> buffers(kBatch);
  std::vector<Ref<UIImage>> images(kBatch);
  for (auto _ : state) {
    for (auto& b : buffers) {
      b = new uint8_t[w * h * 4];
      b[0] = 1;  // as a painted page: the buffer is the engine's, written
    }
    const double cpuStart = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i)
      images[i] = UIImage_QVExtend::imageWithBgra8888Data_width_height_hasAlpha(buffers[i], w, h, true);
    const auto end = std::chrono::steady_clock::now();
    cpu += ThreadCpuSeconds() - cpuStart;
    for (int i = 0; i < kBatch; ++i) {
      if (!images[i]) {
        state.SkipWithError("no image");
        return;
      }
      images[i].reset();  // frees the buffer
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count() / kBatch);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w * h * 4));
  // The CPU column counts the untimed allocation and release too; this is
  // the conversion's own processor time.
  state.counters["conversion_cpu_us"] = cpu * 1e6 / static_cast<double>(state.iterations() * kBatch);
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

void BM_Memcpy(benchmark::State& state) {
  const size_t bytes = kPageW * kPageH * 4;
  std::vector<uint8_t> from(bytes, 0x7f), to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

}  // namespace

BENCHMARK(BM_Memcpy)->Name("memcpy/1242x2208")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Convert)
    ->Name("convert/1242x2208")
    ->Args({kPageW, kPageH})
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Convert)->Name("convert/16x16")->Args({16, 16})->UseManualTime()->Iterations(200)->Unit(
    benchmark::kMicrosecond);
