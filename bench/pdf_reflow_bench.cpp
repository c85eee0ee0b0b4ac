// PDF reflow, in-process on one core: all of tracemonkey.pdf reflowed
// forward at 600 x 800 and 16 px, page after page from the start (pages/s),
// and the first reflowed page shown from a closed file (open, the page
// built, drawn), and the page before a page's end. No Debian tool reflows
// PDF, so there is no peer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Output/Header/QvOutputTypes.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPageEx.h"
#include "Engine/Pdf/Header/ReflowPiece.h"

namespace {

const wchar_t* kFamily = L"DejaVu Sans";
const wchar_t* kFontFile = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Book {
  std::unique_ptr<IQvStream> stream;
  IQVPDoc* doc = nullptr;
  bool Open(const std::filesystem::path& file) {
    stream.reset(CreateFileStream(file.c_str()));
    if (stream == nullptr || QVP_OpenDoc(&doc) != 0 || doc->Open(stream.get()) != 0) return false;
    QVP_RegisterFont(kFamily, kFontFile);
    doc->SetFont(kFamily, 0);
    doc->SetFont(kFamily, 134);
    return true;
  }
  ~Book() {
    if (doc != nullptr) QVP_CloseDoc(&doc);
  }
};

QVP_REARRANGE_PARSER_OPTION Screen() {
  QVP_REARRANGE_PARSER_OPTION option;
  option.pageBox = QV_BOX(0, 800, 600, 0);
  option.mode = 2;
  option.crop = QV_BOX(0, 1, 1, 0);
  option.mirroredCrop = option.crop;
  return option;
}

std::filesystem::path Corpus(const char* name) {
  return std::filesystem::path(SORVEL_CORPUS) / "pdf" / name;
}

void BM_ReflowWholeBookForward(benchmark::State& state) {
  QVP_Initialize(nullptr);
  Book book;
  if (!std::filesystem::exists(Corpus("tracemonkey.pdf")) || !book.Open(Corpus("tracemonkey.pdf"))) {
    state.SkipWithError("no tracemonkey.pdf");
    QVP_Destroy();
    return;
  }
  const QVP_REARRANGE_PARSER_OPTION option = Screen();
  int64_t pages = 0;
  for (auto _ : state) {
    QV_FLOWPOSITION at;
    at.chapter = 1;
    int64_t n = 0;
    while (n < 10000) {
      IQVPPageEx* page = nullptr;
      if (book.doc->CreateReflowPage(&at, &option, 2, &page) != 0) break;
      QV_FLOWPOSITION end;
      page->GetEndPosition(&end);
      book.doc->ReleaseReflowPage(page, 0);
      ++n;
      if (!(at < end)) break;
      at = end;
    }
    pages += n;
    state.counters["reflowed pages"] = static_cast<double>(n);
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
  QVP_Destroy();
}
BENCHMARK(BM_ReflowWholeBookForward)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstReflowedPageShown(benchmark::State& state) {
  QVP_Initialize(nullptr);
  if (!std::filesystem::exists(Corpus("tracemonkey.pdf"))) {
    state.SkipWithError("no tracemonkey.pdf");
    QVP_Destroy();
    return;
  }
  const QVP_REARRANGE_PARSER_OPTION option = Screen();
  std::vector<uint32_t> pixels(600 * 800);
  for (auto _ : state) {
    Book book;
    if (!book.Open(Corpus("tracemonkey.pdf"))) {
      state.SkipWithError("cannot open tracemonkey.pdf");
      break;
    }
    QV_FLOWPOSITION at;
    at.chapter = 1;
    IQVPPageEx* page = nullptr;
    if (book.doc->CreateReflowPage(&at, &option, 2, &page) != 0) {
      state.SkipWithError("no first page");
      break;
    }
    std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
    QV_BITMAP bitmap{600, 800, QV_PIXEL_ARGB32, 600 * 4, 96, pixels.data()};
    QVP_REFLOW_RENDER_REQUEST request;
    request.bitmap = &bitmap;
    page->Render(&request);
    book.doc->ReleaseReflowPage(page, 0);
  }
  QVP_Destroy();
}
BENCHMARK(BM_FirstReflowedPageShown)->Unit(benchmark::kMillisecond)->UseRealTime();

// The page before a page's end, built backwards: the reader's "previous
// page", at the middle of the forward walk.
void PageBefore(benchmark::State& state, const char* name) {
  QVP_Initialize(nullptr);
  Book book;
  if (!std::filesystem::exists(Corpus(name)) || !book.Open(Corpus(name))) {
    state.SkipWithError("no corpus file");
    QVP_Destroy();
    return;
  }
  const QVP_REARRANGE_PARSER_OPTION option = Screen();
  std::vector<QV_FLOWPOSITION> ends;
  QV_FLOWPOSITION at;
  at.chapter = 1;
  while (ends.size() < 10000) {
    IQVPPageEx* page = nullptr;
    if (book.doc->CreateReflowPage(&at, &option, 2, &page) != 0) break;
    QV_FLOWPOSITION end;
    page->GetEndPosition(&end);
    book.doc->ReleaseReflowPage(page, 0);
    if (!(at < end)) break;
    ends.push_back(end);
    at = end;
  }
  if (ends.size() < 2) {
    state.SkipWithError("too few pages");
    QVP_Destroy();
    return;
  }
  const QV_FLOWPOSITION target = ends[ends.size() / 2];
  for (auto _ : state) {
    IQVPPageEx* page = nullptr;
    if (book.doc->CreateReflowPage(&target, &option, 0, &page) == 0) {
      book.doc->ReleaseReflowPage(page, 0);
    }
  }
  QVP_Destroy();
}
void BM_PageBeforeTracemonkey(benchmark::State& state) { PageBefore(state, "tracemonkey.pdf"); }
BENCHMARK(BM_PageBeforeTracemonkey)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_PageBeforeTAMReview(benchmark::State& state) { PageBefore(state, "TAMReview.pdf"); }
BENCHMARK(BM_PageBeforeTAMReview)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
