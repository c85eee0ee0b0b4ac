// Plain-text books: paginating a generated 10 MB Chinese and Latin book with
// chapter headings from 0 to the end with GetNextPageOffset, and the first
// page shown (open, prepare, lay out at 0, draw), on a 1000 x 1500 page at
// 16 px; searching it for a word found once near its end (in-process, and
// as whole processes: sorvel-cli find next to grep -c -F on the same file);
// the chapter-heading scan; laying out a 200-character label with the
// free-standing renderer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Txt/Header/IQVTBook.h"
#include "Engine/Txt/Header/IQVTRender.h"
#include "Engine/Txt/Header/QVTEngine.h"

namespace {

constexpr size_t kBookBytes = 10u << 20;
constexpr char kRareWord[] = "zephyrquokka";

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
    out << kRareWord << "\n";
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

void BM_FindTextOnce(benchmark::State& state) {
  static Engine engine;
  IQVTBook* book = Open();
  if (book->PrepareContent(2000) != 0) {
    state.SkipWithError("cannot prepare");
    return;
  }
  int32_t count = 0;
  for (auto _ : state) {
    uint32_t* results = nullptr;
    book->FindText(0, L"zephyrquokka", 1000, &results, &count);
    book->FreeFindResults(results);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * book->GetFileSize());
  state.counters["matches"] = count;
  QVT_CloseBook(book);
}
BENCHMARK(BM_FindTextOnce)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BuildToc(benchmark::State& state) {
  static Engine engine;
  IQVTBook* book = Open();
  if (book->PrepareContent(2000) != 0) {
    state.SkipWithError("cannot prepare");
    return;
  }
  int32_t count = 0;
  for (auto _ : state) {
    uint32_t* offsets = nullptr;
    book->BuildToc(&offsets, &count);
    book->FreeToc(offsets);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * book->GetFileSize());
  state.counters["headings"] = count;
  QVT_CloseBook(book);
}
BENCHMARK(BM_BuildToc)->Unit(benchmark::kMillisecond)->Iterations(5);

// One label of 200 characters (Chinese and Latin) laid into a 480-pixel box
// of three lines with the ellipsis, as the app lays its labels.
void BM_RenderLabel(benchmark::State& state) {
  static Engine engine;
  const wchar_t* latin = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const wchar_t* asian = L"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  if (!std::filesystem::exists(latin) || !std::filesystem::exists(asian)) {
    state.SkipWithError("fonts missing");
    return;
  }
  std::wstring label;
  const std::wstring piece = L"天色渐晚，城里的灯火亮了起来。He walked along the river. ";
  while (label.size() < 200) label += piece;
  label.resize(200);
  std::unique_ptr<IQVTRender> render(QVT_CreateRender());
  const QVT_TEXT_STYLE style{16, 1.2, 0.3, 2.0, 0.0, 3, 0, 1};
  int32_t chars = 0;
  for (auto _ : state) {
    uint8_t truncated = 0;
    QVT_LAYOUT_CHAR* c = nullptr;
    QVT_LAYOUT_LINE* l = nullptr;
    int32_t lines = 0;
    if (render->LayoutText(label.c_str(), &style, asian, latin, true, &truncated, &c, 480, 1000,
                           &chars, &l, &lines) != 0) {
      state.SkipWithError("layout failed");
      break;
    }
    render->FreeLayout(c, l);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["chars"] = chars;
}
BENCHMARK(BM_RenderLabel);

// Whole processes, output to /dev/null: arg 0 sorvel-cli find, 1 grep.
void BM_FindProcess(benchmark::State& state) {
  static Engine engine;
  const std::string cli = SORVEL_BINARY_DIR "/tools/sorvel-cli";
  if (state.range(0) == 0 && !std::filesystem::exists(cli)) {
    state.SkipWithError("no sorvel-cli");
    return;
  }
  const std::string command = (state.range(0) == 0 ? "'" + cli + "' find '" : std::string("grep -c -F '")) +
                              (state.range(0) == 0 ? BookPath() + "' " + kRareWord
                                                   : std::string(kRareWord) + "' '" + BookPath() + "'") +
                              " > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("command failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(BookPath())));
  state.SetLabel(state.range(0) == 0 ? "sorvel-cli find" : "grep -c -F");
}
BENCHMARK(BM_FindProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
