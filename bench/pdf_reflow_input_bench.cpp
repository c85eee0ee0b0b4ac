// Reflow input of PDF pages, in-process on one core: the text pieces of all
// pages of tracemonkey.pdf (content interpreted and decoded again each
// time, and from built display lists), and the line pieces of one page cut
// from its rendering (ccitt_EndOfBlock_false.pdf, a scanned page, and a
// typeset tracemonkey page). No Debian tool takes pages apart this way, so
// there is no peer.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/ReflowPiece.h"
#include "Engine/Pdf/PageImage/Header/ReflowPageAnalyzer.h"

namespace {

struct Book {
  std::unique_ptr<IQvStream> stream;
  IQVPDoc* doc = nullptr;
  std::vector<DLPage*> pages;

  bool Open(const char* name) {
    const std::filesystem::path file = std::filesystem::path(SORVEL_CORPUS) / "pdf" / name;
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

QVP_REARRANGE_PARSER_OPTION WholePage() {
  QVP_REARRANGE_PARSER_OPTION option;
  option.mode = 2;
  option.crop = QV_BOX(0, 1, 1, 0);
  option.mirroredCrop = QV_BOX(0, 0, 0, 0);
  return option;
}

int64_t CountPieces(const ReflowPiece* p) {
  int64_t n = 0;
  for (; p != nullptr; p = p->next) n += p->kind != REFLOW_PLACEHOLDER;
  return n;
}

void BM_TextPiecesAllPages(benchmark::State& state) {
  Book book;
  if (!book.Open("tracemonkey.pdf")) {
    state.SkipWithError("no tracemonkey.pdf");
    return;
  }
  const QVP_REARRANGE_PARSER_OPTION option = WholePage();
  // Warm: streams decoded and fonts read once before timing.
  for (DLPage* page : book.pages) page->GetReflowPieces(&option, 1);
  int64_t pieces = 0;
  for (auto _ : state) {
    pieces = 0;
    for (DLPage* page : book.pages) {
      // The display list goes too: the content is interpreted again.
      page->FreeReflowPieces();
      page->UnloadContent();
      pieces += CountPieces(page->GetReflowPieces(&option, 1));
    }
  }
  state.counters["pages"] = static_cast<double>(book.pages.size());
  state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_TextPiecesAllPages)->Unit(benchmark::kMillisecond);

void BM_TextPiecesAllPagesBuiltLists(benchmark::State& state) {
  Book book;
  if (!book.Open("tracemonkey.pdf")) {
    state.SkipWithError("no tracemonkey.pdf");
    return;
  }
  const QVP_REARRANGE_PARSER_OPTION option = WholePage();
  for (DLPage* page : book.pages) page->GetReflowPieces(&option, 1);
  int64_t pieces = 0;
  for (auto _ : state) {
    pieces = 0;
    for (DLPage* page : book.pages) {
      page->FreeReflowPieces();
      pieces += CountPieces(page->GetReflowPieces(&option, 1));
    }
  }
  state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_TextPiecesAllPagesBuiltLists)->Unit(benchmark::kMillisecond);

void Segment(benchmark::State& state, const char* name, int32_t number) {
  Book book;
  if (!book.Open(name) || static_cast<int32_t>(book.pages.size()) < number) {
    state.SkipWithError("no corpus file");
    return;
  }
  InstallReflowPageAnalyzer();
  const QVP_REARRANGE_PARSER_OPTION option = WholePage();
  DLPage* page = book.pages[static_cast<size_t>(number - 1)];
  page->GetReflowPieces(&option, 2);
  int64_t pieces = 0;
  for (auto _ : state) {
    page->FreeReflowPieces();
    pieces = CountPieces(page->GetReflowPieces(&option, 2));
  }
  state.counters["pieces"] = static_cast<double>(pieces);
  SetReflowAnalyzerFactory(nullptr);
}

void BM_LinePiecesScannedPage(benchmark::State& state) {
  Segment(state, "ccitt_EndOfBlock_false.pdf", 1);
}
BENCHMARK(BM_LinePiecesScannedPage)->Unit(benchmark::kMillisecond);

void BM_LinePiecesTypesetPage(benchmark::State& state) { Segment(state, "tracemonkey.pdf", 2); }
BENCHMARK(BM_LinePiecesTypesetPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
