// EPUB pagination end to end: open Moby-Dick, parse every chapter and cut it
// into 600 x 800 pages at 16 px with DejaVu Serif, building no elements, as
// a reader does when it opens a book. Next to it, in the same run,
// `mutool draw -F txt -o /dev/null -W 450 -H 600 -S 12` lays the same book
// out into pages of text as a whole process.
// The engine is started first, as a reader always has it, so chapters take
// their typesetting font engines from its pool instead of making new ones.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/BookAdapter/Header/QVEHTMLBookAdapter.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Epub/Html/Header/QVEHTMLParseDriver.h"
#include "Engine/Epub/Layout/Header/QVEHTMLPaginator.h"
#include "bench/BenchSpawn.h"

namespace {

const char kBook[] = SORVEL_CORPUS "/epub/moby-dick.epub";
const wchar_t kSerif[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

bool Ready() {
  static const bool ok = [] {
    QVE_Initialize(nullptr);
    return std::filesystem::exists(kBook) && std::filesystem::exists(kSerif);
  }();
  return ok;
}

void BM_EpubPaginateBook(benchmark::State& state) {
  if (!Ready()) {
    state.SkipWithError("no corpus or fonts");
    return;
  }
  const std::map<uint32_t, std::wstring> fonts{{0, kSerif}};
  int64_t pages = 0;
  for (auto _ : state) {
    QVEHTMLBookAdapter book;
    if (book.Open(kBook) != 0) {
      state.SkipWithError("cannot open the book");
      return;
    }
    for (int32_t i = 0; i < book.GetSpineCount(); ++i) {
      std::unique_ptr<QVEHTMLParseDriver> d;
      if (book.ParseEntry(book.GetSpinePath(i), i, true, &d) != 0 || !d || !d->structureDoc)
        continue;
      QVEHTMLPaginator p;
      p.pageBox = QV_BOX(0, 0, 600, 800);
      p.bodyFontSize = 16;
      p.bodyFontFamilies = &fonts;
      std::vector<QV_FLOWPOSITION> starts;
      std::vector<QVEResumePath> paths;
      p.PaginateChapter(0, d->structureDoc.get(), nullptr, &starts, &paths, nullptr);
      pages += static_cast<int64_t>(starts.size());
    }
  }
  state.counters["pages"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EpubPaginateBook)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MutoolDrawTextPages(benchmark::State& state) {
  if (!std::filesystem::exists(kBook)) {
    state.SkipWithError("no corpus");
    return;
  }
  for (auto _ : state) {
    if (bench_spawn::RunQuiet({"mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null", "-W", "450",
                               "-H", "600", "-S", "12", kBook}) != 0) {
      state.SkipWithError("mutool failed");
      return;
    }
  }
}
BENCHMARK(BM_MutoolDrawTextPages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
