// Plain-text books: paginating a generated 10 MB Chinese and Latin book with
// chapter headings from 0 to the end with GetNextPageOffset, and the first
// page shown (open, prepare, lay out at 0, draw), on a 1000 x 1500 page at
// 16 px.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Engine/Txt/Header/IQVTBook.h"
#include "Engine/Txt/Header/QVTEngine.h"

namespace {

constexpr size_t kBookBytes = 10u << 20;

const std::string& BookPath() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() /
                           ("txt_bench_" + std::to_string(getpid()) + ".txt")).string();
    std::ofstream out(p, std::ios::binary);
    const std::string para =
        "　　天色渐晚，城里的灯火一盏盏亮了起来。He walked along the river, thinking of home "
        "and the long road ahead. 远处传来钟声，仿佛在诉说着古老的故事。\n";
    size_t written = 0;
    for (int chapter = 1; written < kBookBytes; ++chapter) {
      const std::string head = "第" + std::to_string(chapter) + "章 风起云涌\n";
      out << head;
      written += head.size();
      for (int p = 0; p < 40 && written < kBookBytes; ++p) {
        out << para;
        written += para.size();
      }
    }
    return p;
  }();
  return path;
}

struct Engine {
  Engine() { QVT_Initialize(nullptr); }
  ~Engine() {
    QVT_Destroy();
    std::remove(BookPath().c_str());
  }
};

IQVTBook* Open() {
  const std::filesystem::path p(BookPath());
  IQVTBook* book = QVT_OpenBook(p.wstring().c_str(), nullptr);
  book->SetLayoutMode(2);
  book->SetTabStop(2.0);
  book->SetLineGap(1.2);
  book->SetParaSpacing(0.3);
  book->SetFirstLineIndent(2.0);
  book->SetBodyFontSize(16);
  return book;
}

const QVT_PARSER_OPTION kOption{QV_BOX(0, 0, 1000, 1500), 0, 96, false};

void BM_PaginateNextOffsets(benchmark::State& state) {
  static Engine engine;
  IQVTBook* book = Open();
  if (book->PrepareContent(2000) != 0) {
    state.SkipWithError("cannot prepare");
    return;
  }
  const uint32_t length = book->GetFileSize();
  int64_t pages = 0;
  for (auto _ : state) {
    uint32_t offset = 0;
    pages = 0;
    while (offset < length) {
      uint32_t next = 0;
      if (book->GetNextPageOffset(&kOption, offset, &next) != 0) break;
      offset = next;
      ++pages;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
  state.counters["pages"] = static_cast<double>(pages);
  QVT_CloseBook(book);
}
BENCHMARK(BM_PaginateNextOffsets)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FirstPageShown(benchmark::State& state) {
  static Engine engine;
  BookPath();
  std::vector<uint32_t> pixels(1000 * 1500);
  for (auto _ : state) {
    IQVTBook* book = Open();
    book->PrepareContent(2000);
    IQVTPage* page = nullptr;
    book->CreatePage(&kOption, 0, QVT_FORWARD, &page);
    QV_BITMAP bitmap{1000, 1500, QV_PIXEL_ARGB32, 4000, 96, pixels.data()};
    QV_RENDER_INFO info{1, &bitmap, nullptr, 0, 1.0, 0};
    if (page != nullptr) page->Render(&info, nullptr);
    book->DestroyPage(page);
    QVT_CloseBook(book);
  }
}
BENCHMARK(BM_FirstPageShown)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
