// Drawing PDF pages into PNG files, as whole processes in the same run:
// `sorvel-cli render FILE 1 OUT%d.png --pages 1-14 --dpi 96` next to
// `mutool draw -r 96 -o OUT%d.png FILE 1-14` on tracemonkey.pdf. Wall-clock
// time from spawn to exit, medians of the repetitions, and each program's
// peak resident memory.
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

#include "bench/BenchProcess.h"

namespace {

namespace fs = std::filesystem;

using bench_spawn::RegisterProcessBench;

}  // namespace

int main(int argc, char** argv) {
  const std::string file = std::string(SORVEL_CORPUS) + "/pdf/tracemonkey.pdf";
  const std::string base = fs::temp_directory_path() / ("pdf_render_bench_" + std::to_string(::getpid()));
  if (fs::exists(file)) {
    RegisterProcessBench("tracemonkey-1-14-96dpi/sorvel-cli",
             {SORVEL_CLI, "render", file, "1", base + "-s/out%d.png", "--pages", "1-14", "--dpi", "96"},
             base + "-s");
    RegisterProcessBench("tracemonkey-1-14-96dpi/mutool",
             {"mutool", "draw", "-q", "-r", "96", "-o", base + "-m/out%d.png", file, "1-14"}, base + "-m");
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
