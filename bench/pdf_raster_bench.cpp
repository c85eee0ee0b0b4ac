// Rasterising a whole PDF as whole processes in the same run: tracemonkey.pdf,
// all 14 pages at 150 dpi to binary PPM thrown away, by the engine
// (pdf_raster_draw), `mutool draw -r 150 -F ppm -o /dev/null` and
// `pdftoppm -r 150` (to standard output, which is /dev/null). Wall-clock time
// from spawn to exit, medians of five, and each program's peak resident
// memory.
//
// mutool writes nothing at all when its output is named /dev/null: that line
// only draws. Its pairs are therefore the engine drawing without output
// (engine-no-output) and mutool writing its PPM to standard output
// (mutool-stdout) next to the engine's own PPM.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSpawn.h"

namespace {

using bench_spawn::RunMeasured;

void Bench(benchmark::State& state, std::vector<std::string> command) {
  long peak = 0;
  for (auto _ : state) {
    if (!RunMeasured(command, &peak)) {
      state.SkipWithError("the command failed or is missing");
      return;
    }
  }
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
}

void Register(const char* name, const std::vector<std::string>& command) {
  benchmark::RegisterBenchmark(name, Bench, command)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string file = std::string(SORVEL_CORPUS) + "/pdf/tracemonkey.pdf";
  if (std::filesystem::exists(file)) {
    Register("tracemonkey-14-pages-150dpi-ppm/engine", {SORVEL_PDF_RASTER_DRAW, file, "150"});
    Register("tracemonkey-14-pages-150dpi-ppm/mutool",
             {"mutool", "draw", "-q", "-r", "150", "-F", "ppm", "-o", "/dev/null", file, "1-14"});
    Register("tracemonkey-14-pages-150dpi-ppm/engine-no-output",
             {SORVEL_PDF_RASTER_DRAW, file, "150", "--no-output"});
    Register("tracemonkey-14-pages-150dpi-ppm/mutool-stdout",
             {"mutool", "draw", "-q", "-r", "150", "-F", "ppm", "-o", "-", file, "1-14"});
    Register("tracemonkey-14-pages-150dpi-ppm/pdftoppm", {"pdftoppm", "-r", "150", file});
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
