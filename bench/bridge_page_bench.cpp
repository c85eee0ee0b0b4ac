// Page images of moby-dick at the iPhone 6 Plus's 1242 x 2208 pixels through
// the EPUB book and page wrappers, beside the same engine calls made
// directly, in the same run: the book opened to its first page image, and
// the next page image within a chapter. Each is timed per iteration (the
// medians are the figures to read), in process, and as whole processes
// (this program run with --child) for their peak memory and processor time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBookWrapper.h"
#include "Classes/EngineBridge/Header/QVEPageWrapper.h"
#include "Engine/Epub/Book/Header/IQVEBook.h"
#include "Engine/Epub/Book/Header/IQVEPage.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "bench/BenchProcess.h"

namespace {

constexpr double kWidth = 1242, kHeight = 2208, kFontSize = 48;
// Pages drawn one after another in a child process.
constexpr int kChildPages = 40;
const QVE_TYPESET_OPTION kTypeset{1, 1, 0.6, -1.0, 1, 1};

std::string Book() { return std::string(SORVEL_CORPUS) + "/epub/moby-dick.epub"; }
std::wstring WideBook() {
  const std::string b = Book();
  return std::wstring(b.begin(), b.end());
}

// The engines started for the phone, with the reader's fonts.
bool Start() {
  static const bool started = [] {
    DocKernelAdapter::setScreenProvider([] { return QVEngineScreen{414, 736, 3, false}; });
    UIGraphicsSetMainScreenScale(3);
    if (!DocKernelAdapter::initialize(NSString::fromUTF8(SORVEL_BINARY_DIR))) return false;
    const auto font = [](const char* name, const char* file) {
      if (std::filesystem::exists(file))
        DocKernelAdapter::registerFont_withPath(NSString::fromUTF8(name), NSString::fromUTF8(file));
    };
    font("DejaVu Serif", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
    font("DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    DocKernelAdapter::setDefaultFont_withCharset("DejaVu Serif"_ns, 0);
    DocKernelAdapter::setBackupFont("DejaVu Serif"_ns);
    return std::filesystem::exists(Book());
  }();
  return started;
}

// ---------------------------------------------------------- the wrappers

Ref<QVEBookWrapper> OpenWrapped() {
  auto book = as<QVEBookWrapper>(
      DocKernelAdapter::openBook_andWorkingDir(NSString::fromUTF8(Book()), nullptr));
  if (!book || !book->prepareParseContent()) return nullptr;
  book->setBodyFontSize(kFontSize);
  auto option = QVParseOption::new_();
  option->setPageBox(CGRectMake(0, 0, kWidth, kHeight));
  book->setParseOption(option);
  return book;
}

bool WrappedImage(const Ref<QVEBookWrapper>& book, int64_t page, int64_t chapter) {
  ReadingIndex index;
  index.type = 2;
  index.chapterIndex = chapter;
  index.pageNum = page;
  book->setCachedPageIndex(index);
  auto wrapper = book->getPage_ofChapter(page, chapter);
  return wrapper && wrapper->renderPageWithColorMode(0) != nullptr;
}

bool WrappedFirstPage() {
  auto book = OpenWrapped();
  const bool ok = book && WrappedImage(book, 0, 0);
  DocKernelAdapter::closeBook(book);
  return ok;
}

// ------------------------------------------------- the engine, directly

struct Closer {
  void operator()(IQVEBook* b) const { QVE_CloseBook(b); }
};
using EngineBook = std::unique_ptr<IQVEBook, Closer>;

QVE_PARSER_OPTION Option(int64_t chapter) {
  QVE_PARSER_OPTION o;
  o.pageBox = QV_BOX(0, 0, kWidth, kHeight);
  o.paddingBox = o.pageBox;
  o.chapter = chapter;
  return o;
}

EngineBook OpenDirect() {
  EngineBook book(QVE_OpenBook(WideBook().c_str(), 1, nullptr));
  if (!book || book->PrepareParseContent(nullptr) != 0) return nullptr;
  book->SetTypesetOption(&kTypeset);
  book->SetBodyFontSize(kFontSize);
  return book;
}

// The page drawn as the wrapper draws it, into a buffer of the page's size.
bool DirectImage(IQVEBook* book, int64_t page, int64_t chapter) {
  IQVEPage* p = book->GetPage(chapter, page);
  if (!p) return false;
  const size_t bytes = static_cast<size_t>(kWidth * kHeight * 4);
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[bytes]());
  if (book->GetChapterType(static_cast<int32_t>(chapter)) == 2) std::memset(pixels.get(), 0xFF, bytes);
  QV_BITMAP bitmap{static_cast<int64_t>(kWidth), static_cast<int64_t>(kHeight), QV_PIXEL_ARGB32,
                   static_cast<int64_t>(kWidth) * 4, 96, pixels.get()};
  QVE_RENDER_OPTION option;
  option.bitmap = &bitmap;
  option.nightColor = QVARGB{255, 0, 0, 0};
  option.secondOpacity = 0.75;
  const bool ok = p->Render(&option, nullptr) == 0;
  benchmark::DoNotOptimize(pixels.get());
  return ok;
}

bool DirectFirstPage() {
  EngineBook book = OpenDirect();
  if (!book) return false;
  const QVE_PARSER_OPTION o = Option(0);
  return book->ParseChapter(&o) == 0 && DirectImage(book.get(), 0, 0);
}

// The longest of the first chapters, for next pages.
int64_t LongChapter(IQVEBook* book, int64_t* pages) {
  int64_t best = 0;
  *pages = 0;
  for (int64_t c = 0; c < std::min<int64_t>(book->GetChapterCount(), 30); ++c) {
    const QVE_PARSER_OPTION o = Option(c);
    if (book->ParseChapter(&o) != 0) continue;
    if (book->GetPageCountOfChapter(c) > *pages) {
      *pages = book->GetPageCountOfChapter(c);
      best = c;
    }
  }
  return best;
}

// ------------------------------------------------------------- timing

// Each iteration timed alone; the median goes in a counter.
template <class F>
void Timed(benchmark::State& state, F&& once) {
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!once()) {
      state.SkipWithError("the page did not draw");
      return;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) state.counters["median_ms"] = ms[ms.size() / 2];
}

void BM_FirstPage_Wrappers(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("moby-dick.epub or the engines are missing");
  Timed(state, WrappedFirstPage);
}

void BM_FirstPage_Engine(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("moby-dick.epub or the engines are missing");
  Timed(state, DirectFirstPage);
}

void BM_NextPage_Wrappers(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("moby-dick.epub or the engines are missing");
  EngineBook probe = OpenDirect();
  int64_t pages = 0;
  const int64_t chapter = LongChapter(probe.get(), &pages);
  probe.reset();
  auto book = OpenWrapped();
  if (!book || book->getPageCountOfChapter(chapter) != pages || pages < 2)
    return state.SkipWithError("no chapter of several pages");
  int64_t page = 0;
  Timed(state, [&] {
    page = page + 1 < pages ? page + 1 : 0;
    return WrappedImage(book, page, chapter);
  });
  DocKernelAdapter::closeBook(book);
}

void BM_NextPage_Engine(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("moby-dick.epub or the engines are missing");
  EngineBook book = OpenDirect();
  int64_t pages = 0;
  const int64_t chapter = book ? LongChapter(book.get(), &pages) : 0;
  const QVE_PARSER_OPTION o = Option(chapter);
  if (!book || book->ParseChapter(&o) != 0 || pages < 2)
    return state.SkipWithError("no chapter of several pages");
  int64_t page = 0;
  Timed(state, [&] {
    page = page + 1 < pages ? page + 1 : 0;
    return DirectImage(book.get(), page, chapter);
  });
}

// A child process: the first page once, or kChildPages next pages.
int Child(const std::string& what, const std::string& side) {
  if (!Start()) return 1;
  const bool wrappers = side == "wrappers";
  if (what == "first") return (wrappers ? WrappedFirstPage() : DirectFirstPage()) ? 0 : 1;
  EngineBook probe = OpenDirect();
  int64_t pages = 0;
  const int64_t chapter = LongChapter(probe.get(), &pages);
  probe.reset();
  if (pages < 2) return 1;
  if (wrappers) {
    auto book = OpenWrapped();
    for (int i = 0; book && i < kChildPages; ++i)
      if (!WrappedImage(book, i % pages, chapter)) return 1;
    DocKernelAdapter::closeBook(book);
    return book ? 0 : 1;
  }
  EngineBook book = OpenDirect();
  const QVE_PARSER_OPTION o = Option(chapter);
  if (!book || book->ParseChapter(&o) != 0) return 1;
  for (int i = 0; i < kChildPages; ++i)
    if (!DirectImage(book.get(), i % pages, chapter)) return 1;
  return 0;
}

std::string Self() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return Child(argv[2], argv[3]);
  using Fn = void (*)(benchmark::State&);
  const std::pair<const char*, Fn> first[] = {{"BM_FirstPage/wrappers", BM_FirstPage_Wrappers},
                                              {"BM_FirstPage/engine", BM_FirstPage_Engine}};
  const std::pair<const char*, Fn> next[] = {{"BM_NextPage/wrappers", BM_NextPage_Wrappers},
                                             {"BM_NextPage/engine", BM_NextPage_Engine}};
  for (const auto& [name, fn] : first)
    benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(15);
  for (const auto& [name, fn] : next)
    benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(60);
  const std::string dir = std::filesystem::temp_directory_path() / "bridge_page_bench";
  for (const char* what : {"first", "next"})
    for (const char* side : {"wrappers", "engine"})
      bench_spawn::RegisterProcessBench(
          (std::string("process/") + what + "/" + side).c_str(), {Self(), "--child", what, side}, dir);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
