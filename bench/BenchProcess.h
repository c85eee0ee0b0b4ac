// A whole process as a benchmark: one spawn per iteration, five repetitions
// reported as aggregates, with the process's peak resident memory and its
// processor time over all threads. The
// output folder is made before and removed after.
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSpawn.h"

namespace bench_spawn {

inline void RunProcessBench(benchmark::State& state, std::vector<std::string> command,
                            std::string outDir) {
  std::filesystem::create_directories(outDir);
  long peak = 0;
  double cpu = 0;
  for (auto _ : state) {
    if (!RunMeasured(command, &peak, &cpu)) {
      state.SkipWithError("the command failed or is missing");
      return;
    }
  }
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
  std::filesystem::remove_all(outDir);
}

inline void RegisterProcessBench(const char* name, const std::vector<std::string>& command,
                                 const std::string& outDir) {
  benchmark::RegisterBenchmark(name, RunProcessBench, command, outDir)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
}

}  // namespace bench_spawn
