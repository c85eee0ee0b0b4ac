// A whole EPUB book as whole processes in the same run, on moby-dick.epub
// at 600x800 px and 16 px type (mutool: -W 450 -H 600 -S 12, the same page
// in points): every page laid out and its text written
// (`sorvel-cli page-text` next to `mutool draw -F txt -o /dev/null`), and
// the first ten pages drawn (`sorvel-cli render --pages 1-10`, which also
// writes the PNGs, next to `mutool draw -r 96` of pages 1-10 without
// output, and with the same output: PNG files). Wall-clock medians, each
// program's peak resident memory, and its processor time over all threads
// (sorvel-cli lays chapters out on several threads, mutool on one).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchProcess.h"

namespace {

namespace fs = std::filesystem;

using bench_spawn::RegisterProcessBench;

}  // namespace

int main(int argc, char** argv) {
  const std::string file = std::string(SORVEL_CORPUS) + "/epub/moby-dick.epub";
  const std::string base =
      fs::temp_directory_path() / ("epub_book_bench_" + std::to_string(::getpid()));
  if (fs::exists(file)) {
    RegisterProcessBench("moby-dick-text/sorvel-cli", {SORVEL_CLI, "page-text", file}, base + "-st");
    RegisterProcessBench("moby-dick-text/mutool",
             {"mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null", "-W", "450", "-H", "600",
              "-S", "12", file},
             base + "-mt");
    RegisterProcessBench("moby-dick-pages-1-10/sorvel-cli",
             {SORVEL_CLI, "render", file, "1", base + "-sr/out%d.png", "--pages", "1-10"},
             base + "-sr");
    RegisterProcessBench("moby-dick-pages-1-10/mutool",
             {"mutool", "draw", "-q", "-r", "96", "-W", "450", "-H", "600", "-S", "12", file,
              "1-10"},
             base + "-mr");
    RegisterProcessBench("moby-dick-pages-1-10-png/mutool",
             {"mutool", "draw", "-q", "-r", "96", "-W", "450", "-H", "600", "-S", "12", "-o",
              base + "-mp/out%d.png", file, "1-10"},
             base + "-mp");
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
