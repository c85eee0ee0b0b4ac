// The book library. Importing 100 distinct books (library_import: copied
// into Documents, rows stored; once with temporary ids, once with the ids
// the engine computes from the bytes) next to `cp` of the same files into a
// folder, both as whole processes from spawn to exit in the
// same run, each into a folder emptied before it starts (the library's
// holding an empty library, made before the clock starts). Looking a book up
// by its id in upper case in a 10,000-book library, next to the database's
// own indexed look-up without regard to case.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "bench/BenchSpawn.h"

namespace {

namespace fs = std::filesystem;

const fs::path& workDir() {
  static const fs::path dir = fs::temp_directory_path() / ("library-bench-" + std::to_string(::getpid()));
  // The books and device folders go when the program ends.
  static const struct Cleanup {
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup;
  return dir;
}

// 100 distinct books: the corpus books in turn, each with its own trailer.
const std::vector<std::string>& books() {
  static const std::vector<std::string> list = [] {
    std::vector<fs::path> corpus;
    std::error_code ec;
    for (const char* sub : {"epub", "pdf", "txt"})
      for (auto& e : fs::directory_iterator(fs::path(SORVEL_CORPUS) / sub, ec)) {
        auto ext = e.path().extension();
        if (ext == ".epub" || ext == ".pdf" || ext == ".txt") corpus.push_back(e.path());
      }
    std::sort(corpus.begin(), corpus.end());
    std::vector<std::string> out;
    if (corpus.empty()) return out;
    fs::path src = workDir() / "source";
    fs::create_directories(src);
    for (int i = 0; i < 100; ++i) {
      const fs::path& from = corpus[i % corpus.size()];
      fs::path to = src / (std::to_string(i) + "-" + from.filename().string());
      fs::copy_file(from, to, fs::copy_options::overwrite_existing);
      std::ofstream(to, std::ios::app) << "\n" << i << "\n";
      out.push_back(to.string());
    }
    return out;
  }();
  return list;
}

enum class Importer { Library, LibraryEngineIDs, Cp };

void runImport(benchmark::State& state, Importer who) {
  bool ours = who != Importer::Cp;
  const auto& files = books();
  if (files.empty()) {
    state.SkipWithError("no corpus books");
    return;
  }
  fs::path out = workDir() / (ours ? "device" : "copy");
  std::vector<std::string> command;
  if (ours) {
    command = {SORVEL_LIBRARY_IMPORT};
    if (who == Importer::LibraryEngineIDs) command.push_back("--engine-ids");
    command.push_back(out.string());
  } else {
    command = {"cp", "-t", out.string()};
  }
  command.insert(command.end(), files.begin(), files.end());
  long peak = 0;
  double cpu = 0;
  uintmax_t bytes = 0;
  for (const auto& f : files) bytes += fs::file_size(f);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    fs::create_directories(out);
    // The library exists before books are imported into it, as on a
    // device: making its database is not part of the import.
    if (ours && bench_spawn::RunQuiet({SORVEL_LIBRARY_IMPORT, out.string()}) != 0) {
      state.SkipWithError("the empty library could not be made");
      return;
    }
    state.ResumeTiming();
    if (!bench_spawn::RunMeasured(command, &peak, &cpu)) {
      state.SkipWithError("the command failed or is missing");
      return;
    }
  }
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
  state.counters["books"] = static_cast<double>(files.size());
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

void BM_Import100_Library(benchmark::State& state) { runImport(state, Importer::Library); }
void BM_Import100_LibraryEngineIds(benchmark::State& state) {
  runImport(state, Importer::LibraryEngineIDs);
}
void BM_Import100_cp(benchmark::State& state) { runImport(state, Importer::Cp); }
BENCHMARK(BM_Import100_Library)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)
    ->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Import100_LibraryEngineIds)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Import100_cp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)
    ->Repetitions(9)->ReportAggregatesOnly(true);

// A library of 10,000 books with ids like the engine's local ids.
struct BigLibrary {
  Ref<BookManager> library;
  std::vector<Ref<NSString>> upperIDs;
  BigLibrary() {
    fs::path device = workDir() / "big";
    fs::remove_all(device);
    fs::create_directories(device);
    Sandbox::setRoot(device.string());
    BookManagerDB::updateDatabase();
    auto db = BookManagerDB::getDatabaseObject();
    db->beginTransaction();
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 10000; ++i) {
      std::string id = "g";
      for (int k = 0; k < 31; ++k) {
        h ^= h << 13;
        h ^= h >> 7;
        h ^= h << 17;
        id.push_back("0123456789abcdefghijklmnopqrstuv"[h & 31]);
      }
      db->executeUpdate("insert into BookInfo (BookID,Title,BookURL,Format,DownloadStatus,SortedIndex) "
                        "values (?,?,?,1,5,?)"_ns,
                        nsstr(id), nsstr("Book " + std::to_string(i)),
                        nsstr(std::to_string(i) + ".txt"), i);
      upperIDs.push_back(nsstr(id)->uppercaseString());
    }
    db->commit();
    db->executeStatements("CREATE INDEX IF NOT EXISTS BenchBookID ON BookInfo (BookID COLLATE NOCASE)"_ns);
    library = BookManager::new_();
    // Looked up in another order than stored.
    for (size_t i = 0; i < upperIDs.size(); ++i) std::swap(upperIDs[i], upperIDs[(i * 7919) % upperIDs.size()]);
  }
};

BigLibrary& big() {
  static BigLibrary b;
  return b;
}

void peakCounter(benchmark::State& state) {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_rss_MiB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

void BM_LookupByID_Library(benchmark::State& state) {
  auto& b = big();
  if (b.library->allBookInfos()->count() != 10000) {
    state.SkipWithError("the library did not load 10,000 books");
    return;
  }
  size_t i = 0;
  int64_t found = 0;
  for (auto _ : state) {
    auto book = b.library->getBookInfoByBookID(b.upperIDs[i++ % b.upperIDs.size()]);
    found += book != nullptr;
    benchmark::DoNotOptimize(book);
  }
  if (found != state.iterations()) state.SkipWithError("a book was not found");
  peakCounter(state);
}

void BM_LookupByID_SQLiteIndex(benchmark::State& state) {
  auto& b = big();
  auto db = BookManagerDB::getDatabaseObject();
  size_t i = 0;
  int64_t found = 0;
  for (auto _ : state) {
    auto rs = db->executeQuery("select ID from BookInfo where BookID = ? collate nocase"_ns,
                               b.upperIDs[i++ % b.upperIDs.size()]);
    found += rs && rs->next();
  }
  if (found != state.iterations()) state.SkipWithError("a book was not found");
  peakCounter(state);
}

BENCHMARK(BM_LookupByID_Library)->Unit(benchmark::kNanosecond)->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LookupByID_SQLiteIndex)->Unit(benchmark::kNanosecond)->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
