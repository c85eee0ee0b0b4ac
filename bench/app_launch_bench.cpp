// A cold launch of the reader app to the main screen's first rendered
// frame: `sorvel-reader --root reader` headless, from spawn to exit, with a
// script that lets the splash's delay pass on the virtual clock and then
// renders the window once (a snapshot to a file). Fresh: an empty device
// folder each launch. Library: a device folder holding 200 book records and
// their books (small text files in Documents), settled by one launch that
// made their covers, copied in before each launch (outside the clock): the
// launch of someone who has used the app. No peer: the target is 300 ms
// median wall time. Processor time and peak memory are the child's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSpawn.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Platform/Foundation/Header/Sandbox.h"

namespace {

namespace fs = std::filesystem;

const fs::path& workDir() {
  static const fs::path dir = fs::temp_directory_path() / ("app-launch-bench-" + std::to_string(::getpid()));
  static const struct Cleanup {
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup;
  return dir;
}

const fs::path& script() {
  static const fs::path path = [] {
    fs::create_directories(workDir());
    fs::path p = workDir() / "launch.txt";
    std::ofstream(p) << "wait 1.6\nsnapshot first.png\n";
    return p;
  }();
  return path;
}

// A device folder with 200 book records and their files, made once.
const fs::path& libraryTemplate() {
  static const fs::path dir = [] {
    fs::path d = workDir() / "library-template";
    fs::create_directories(d / "Home/Documents");
    for (int i = 0; i < 200; ++i)
      std::ofstream(d / "Home/Documents" / (std::to_string(i) + ".txt"))
          << "Book " << i << "\n\nA short text book on the shelf.\n";
    Sandbox::setRoot(d.string());
    BookManagerDB::updateDatabase();
    auto db = BookManagerDB::getDatabaseObject();
    db->beginTransaction();
    for (int i = 0; i < 200; ++i)
      db->executeUpdate("insert into BookInfo (BookID,Title,BookURL,Format,DownloadStatus,SortedIndex) "
                        "values (?,?,?,1,5,?)"_ns,
                        NSString::fromUTF8("bench-book-" + std::to_string(i)),
                        NSString::fromUTF8("Book " + std::to_string(i)),
                        NSString::fromUTF8(std::to_string(i) + ".txt"), i);
    db->commit();
    BookManagerDB::closeDatabase();
    // One launch as the user's first: the shelf finds the books and makes
    // their covers.
    fs::path settle = workDir() / "settle.txt";
    std::ofstream(settle) << "wait 6\n";
    setenv("SORVEL_BUNDLE", SORVEL_APP_BUNDLE, 1);
    setenv("SORVEL_SANDBOX", d.c_str(), 1);
    bench_spawn::RunQuiet({SORVEL_READER, "--root", "reader", "--headless", settle.string()});
    return d;
  }();
  return dir;
}

void Launch(benchmark::State& state, bool withLibrary) {
  const fs::path device = workDir() / "device";
  setenv("SORVEL_BUNDLE", SORVEL_APP_BUNDLE, 1);
  setenv("SORVEL_SANDBOX", device.c_str(), 1);
  const fs::path& steps = script();
  // Where the app keeps its library: the records must be there.
  if (withLibrary && !fs::exists(libraryTemplate() / "Home/Library/Application Support/UserData/BookManager.db")) {
    state.SkipWithError("the library was not made where the app reads it");
    return;
  }
  long peak = 0;
  double cpu = 0;
  for (auto _ : state) {
    std::error_code ec;
    fs::remove_all(device, ec);
    if (withLibrary)
      fs::copy(libraryTemplate(), device, fs::copy_options::recursive);
    else
      fs::create_directories(device);
    fs::remove(workDir() / "first.png", ec);
    const auto start = std::chrono::steady_clock::now();
    bool ok = bench_spawn::RunMeasured(
        {SORVEL_READER, "--root", "reader", "--headless", steps.string()}, &peak, &cpu);
    const auto end = std::chrono::steady_clock::now();
    if (!ok || !fs::exists(workDir() / "first.png")) {
      state.SkipWithError("the app did not reach its first frame");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["cpu_ms"] = cpu / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
}

void BM_LaunchFresh(benchmark::State& state) { Launch(state, false); }
void BM_LaunchWithLibrary(benchmark::State& state) { Launch(state, true); }

}  // namespace

BENCHMARK(BM_LaunchFresh)->Name("app_launch/fresh")->UseManualTime()->Iterations(5)->Repetitions(5)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaunchWithLibrary)->Name("app_launch/library200")->UseManualTime()->Iterations(5)->Repetitions(5)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
