// A PDF's text as whole processes in the same run, output thrown away:
// `sorvel-cli book-text tracemonkey.pdf` next to `pdftotext -enc UTF-8
// tracemonkey.pdf -`, and `sorvel-cli find tracemonkey.pdf WORD` next to
// `pdftotext -enc UTF-8 tracemonkey.pdf - | grep -c WORD`, both searches
// through sh. Wall-clock time from spawn to exit, medians of the
// repetitions.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSpawn.h"

namespace {

void Bench(benchmark::State& state, std::vector<std::string> command) {
  for (auto _ : state) {
    // grep -c exits 1 for no line; the word is there, so any failure is one.
    if (bench_spawn::RunQuiet(command) != 0) {
      state.SkipWithError("the command failed or is missing");
      return;
    }
  }
}

void Register(const std::string& name, const std::vector<std::string>& command) {
  benchmark::RegisterBenchmark(name.c_str(), Bench, command)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(9)
      ->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string file = std::string(SORVEL_CORPUS) + "/pdf/tracemonkey.pdf";
  if (std::filesystem::exists(file)) {
    const std::string cli = SORVEL_CLI;
    Register("tracemonkey-book-text/sorvel-cli", {cli, "book-text", file});
    Register("tracemonkey-book-text/pdftotext", {"pdftotext", "-enc", "UTF-8", file, "-"});
    // The file name is the corpus's own; quoted for the shell all the same.
    const std::string quoted = "'" + file + "'";
    Register("tracemonkey-find-trace/sorvel-cli", {"sh", "-c", cli + " find " + quoted + " trace"});
    Register("tracemonkey-find-trace/pdftotext-grep",
             {"sh", "-c", "pdftotext -enc UTF-8 " + quoted + " - | grep -c trace"});
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
