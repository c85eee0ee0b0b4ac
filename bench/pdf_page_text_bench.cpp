// A PDF document's page text: the distiller pass with the end-of-page
// merges over every page of tracemonkey.pdf, and one word searched over
// the distilled pages from each resume point. The document is open and its
// pages loaded outside the timed part.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/PDFTextDistiller.h"
#include "Engine/Pdf/Header/QVPRender.h"

namespace {

struct Book {
  std::unique_ptr<IQvStream> stream;
  IQVPDoc* doc = nullptr;
  std::vector<DLPage*> pages;

  bool Open() {
    const std::filesystem::path file =
        std::filesystem::path(SORVEL_CORPUS) / "pdf" / "tracemonkey.pdf";
    if (!std::filesystem::exists(file)) return false;
    QVP_Initialize(nullptr);
    stream.reset(CreateFileStream(file.c_str()));
    if (stream == nullptr || QVP_OpenDoc(&doc) != 0 || doc->Open(stream.get()) != 0) return false;
    for (int32_t n = 1; n <= doc->GetPageCount(); ++n)
      pages.push_back(static_cast<DLPage*>(doc->GetPage(n)));
    return true;
  }
  ~Book() {
    for (DLPage* page : pages) doc->ReleasePage(page, 0);
    if (doc != nullptr) QVP_CloseDoc(&doc);
  }
};

void BM_DistillAllPages(benchmark::State& state) {
  Book book;
  if (!book.Open()) {
    state.SkipWithError("no tracemonkey.pdf");
    return;
  }
  // Warm: streams decoded and fonts read once before timing.
  for (DLPage* page : book.pages) page->GetOrCreateDistiller();
  int64_t lines = 0;
  for (auto _ : state) {
    for (DLPage* page : book.pages) {
      page->UnloadContent();
      PDFTextDistiller* distiller = page->GetOrCreateDistiller();
      if (distiller != nullptr) lines += distiller->GetPageText()->LineCount();
    }
  }
  benchmark::DoNotOptimize(lines);
  state.counters["pages"] = static_cast<double>(book.pages.size());
}
BENCHMARK(BM_DistillAllPages)->Unit(benchmark::kMillisecond);

void BM_FindWordOverAllPages(benchmark::State& state) {
  Book book;
  if (!book.Open()) {
    state.SkipWithError("no tracemonkey.pdf");
    return;
  }
  std::vector<PDFTextDistiller*> distillers;
  for (DLPage* page : book.pages) distillers.push_back(page->GetOrCreateDistiller());
  const std::wstring word = L"TraceMonkey";
  const std::vector<uint32_t> pattern(word.begin(), word.end());
  int64_t hits = 0;
  for (auto _ : state) {
    for (PDFTextDistiller* distiller : distillers) {
      if (distiller == nullptr) continue;
      int32_t line = 0, ch = 0;
      for (;;) {
        PDFSelTextArray* found = distiller->FindText(
            pattern.data(), static_cast<int32_t>(pattern.size()), false, false, false, line, ch, 20);
        if (found == nullptr || found->empty()) break;
        line = found->back().resumeLine;
        ch = found->back().resumeChar;
        ++hits;
      }
    }
  }
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_FindWordOverAllPages)->Unit(benchmark::kMillisecond);

}  // namespace
