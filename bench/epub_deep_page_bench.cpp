// Every page of each corpus EPUB laid out and drawn at 600 x 800 through the
// page object, as a reader opens a book at a saved page: the chapter is
// paginated first, then each page is built from its start and drawn. The
// counters give the slowest page and the mean, so a page deep in a long
// chapter shows up when it costs more than the chapter's first page. Books
// named on the command line are drawn instead of the corpus.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Book/Header/IQVEBook.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Epub/Base/Header/QVESettings.h"

namespace {

namespace fs = std::filesystem;

const wchar_t kSerif[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const wchar_t kCjk[] = L"/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
constexpr int32_t kWidth = 600, kHeight = 800;

struct Engine {
  Engine() {
    const std::wstring resources = fs::path(SORVEL_BINARY_DIR).wstring();
    QVE_Initialize(resources.c_str());
    QVE_SetUseBookStyle(true);
    if (QVE_RegisterFont(L"DejaVu Serif", kSerif)) {
      QVE_SetDefaultFont(L"DejaVu Serif", 0);
      QVE_SetBackupFont(L"DejaVu Serif");
    }
    if (QVE_RegisterFont(L"Noto Serif CJK JP", kCjk))
      for (uint32_t charset : {128u, 130u, 134u, 136u}) QVE_SetDefaultFont(L"Noto Serif CJK JP", charset);
  }
};

void EnsureEngine() { static Engine engine; }

struct Closer {
  void operator()(IQVEBook* b) const { QVE_CloseBook(b); }
};

void BM_EveryPage(benchmark::State& state, std::string file) {
  EnsureEngine();
  std::unique_ptr<IQVEBook, Closer> book(QVE_OpenBook(fs::path(file).wstring().c_str(), 1, nullptr));
  if (!book || book->PrepareParseContent(nullptr) != 0) {
    state.SkipWithError("cannot open the book");
    return;
  }
  book->SetBodyFontSize(16);
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  double slowest = 0, total = 0;
  int64_t pages = 0;
  for (auto _ : state) {
    slowest = total = 0;
    pages = 0;
    for (int32_t c = 0; c < book->GetChapterCount(); ++c) {
      QVE_PARSER_OPTION option;
      option.pageBox = QV_BOX(0, 0, kWidth, kHeight);
      option.paddingBox = QV_BOX(24, 24, kWidth - 24, kHeight - 24);
      option.chapter = c;
      if (book->ParseChapter(&option) > 1) continue;
      const int64_t count = book->GetPageCountOfChapter(c);
      for (int64_t i = 0; i < count; ++i) {
        IQVEPage* page = book->GetPage(c, i);
        if (!page) continue;
        std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
        QV_BITMAP bitmap{kWidth, kHeight, QV_PIXEL_ARGB32, kWidth * 4, 96, pixels.data()};
        QVE_RENDER_OPTION render;
        render.bitmap = &bitmap;
        const auto t0 = std::chrono::steady_clock::now();
        page->Render(&render, nullptr);
        page->FreeElements();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        slowest = std::max(slowest, ms);
        total += ms;
        ++pages;
      }
      book->ClearChapterData(c);
    }
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["slowest_ms"] = slowest;
  state.counters["mean_ms"] = pages ? total / static_cast<double>(pages) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = fs::path(SORVEL_CORPUS) / "epub";
  std::vector<fs::path> books;
  std::error_code ec;
  if (fs::is_directory(dir, ec))
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (e.path().extension() == ".epub") books.push_back(e.path());
  std::sort(books.begin(), books.end());
  benchmark::Initialize(&argc, argv);
  // Books named after the options are drawn instead of the corpus.
  if (argc > 1) books.assign(argv + 1, argv + argc);
  for (const fs::path& b : books)
    benchmark::RegisterBenchmark(("every_page/" + b.stem().string()).c_str(), BM_EveryPage,
                                 b.string())
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
