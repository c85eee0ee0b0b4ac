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

namespace {

namespace fs = std::filesystem;

// Runs the command; false when it cannot start or fails. Adds the child's
// peak resident set in KiB.
bool Run(const std::vector<std::string>& args, long* peakKiB) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  *peakKiB = std::max(*peakKiB, usage.ru_maxrss);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Bench(benchmark::State& state, std::vector<std::string> command, std::string outDir) {
  fs::create_directories(outDir);
  long peak = 0;
  for (auto _ : state) {
    if (!Run(command, &peak)) {
      state.SkipWithError("the command failed or is missing");
      return;
    }
  }
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
  fs::remove_all(outDir);
}

void Register(const char* name, const std::vector<std::string>& command, const std::string& dir) {
  benchmark::RegisterBenchmark(name, Bench, command, dir)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string file = std::string(SORVEL_CORPUS) + "/pdf/tracemonkey.pdf";
  const std::string base = fs::temp_directory_path() / ("pdf_render_bench_" + std::to_string(::getpid()));
  if (fs::exists(file)) {
    Register("tracemonkey-1-14-96dpi/sorvel-cli",
             {SORVEL_CLI, "render", file, "1", base + "-s/out%d.png", "--pages", "1-14", "--dpi", "96"},
             base + "-s");
    Register("tracemonkey-1-14-96dpi/mutool",
             {"mutool", "draw", "-q", "-r", "96", "-o", base + "-m/out%d.png", file, "1-14"}, base + "-m");
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
