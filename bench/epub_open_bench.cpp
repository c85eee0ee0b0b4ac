// Opening EPUB books through the engine entry point: archive, mimetype,
// container and package, then the metadata record and every spine href.
// Targets: jlreq under 10 ms, all eleven corpus books under 50 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

namespace {

std::vector<std::wstring> CorpusBooks(const std::string& only) {
  std::vector<std::wstring> books;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(std::string(SORVEL_CORPUS) + "/epub", ec)) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() != ".epub" || (!only.empty() && name != only)) continue;
    UnicodeString w;
    w.SetUtf8(e.path().string().c_str());
    books.emplace_back(w.GetBuffer(), w.GetLength());
  }
  std::sort(books.begin(), books.end());
  return books;
}

// Opens each book, reads its metadata and spine, closes it.
bool OpenAll(const std::vector<std::wstring>& books) {
  for (const std::wstring& path : books) {
    IQVEBook* book = QVE_OpenBook(path.c_str(), 1, nullptr);
    if (!book) return false;
    benchmark::DoNotOptimize(book->GetBookInfo());
    for (int32_t i = 0; i < book->GetChapterCount(); ++i) {
      benchmark::DoNotOptimize(book->GetChapterHref(i));
      benchmark::DoNotOptimize(book->GetChapterType(i));
    }
    QVE_CloseBook(book);
  }
  return true;
}

void Run(benchmark::State& state, const std::string& only, size_t expected) {
  const std::vector<std::wstring> books = CorpusBooks(only);
  if (books.size() != expected) {
    state.SkipWithError("corpus books missing");
    return;
  }
  QVE_Initialize(nullptr);
  for (auto _ : state) {
    if (!OpenAll(books)) {
      state.SkipWithError("a book did not open");
      break;
    }
  }
  QVE_Destroy();
}

void BM_OpenJlreq(benchmark::State& state) { Run(state, "jlreq-in-japanese.epub", 1); }
void BM_OpenAllCorpusBooks(benchmark::State& state) { Run(state, "", 11); }

BENCHMARK(BM_OpenJlreq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAllCorpusBooks)->Unit(benchmark::kMillisecond);

}  // namespace
