// Page images of moby-dick at the iPhone 6 Plus's 1242 x 2208 pixels through
// the EPUB book and page wrappers, beside the same engine calls made
// directly, in the same run: the book opened to its first page image, and
// the next page image within a chapter. In process the two sides take
// turns within each iteration and their medians are the figures to read;
// as whole processes (this program run with --child) for their peak memory
// and processor time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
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

double Millis(const std::function<bool()>& once, bool* ok) {
  const auto t0 = std::chrono::steady_clock::now();
  *ok = once() && *ok;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double Median(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return ms.empty() ? 0 : ms[ms.size() / 2];
}

// Both sides in one loop, taking turns at going first, so a busy machine
// weighs on both alike; each call is timed alone and the medians compared.
void Paired(benchmark::State& state, const std::function<bool()>& wrappers,
            const std::function<bool()>& engine) {
  std::vector<double> ours, theirs;
  bool ok = true;
  for (auto _ : state) {
    if (ours.size() % 2 == 0) {
      ours.push_back(Millis(wrappers, &ok));
      theirs.push_back(Millis(engine, &ok));
    } else {
      theirs.push_back(Millis(engine, &ok));
      ours.push_back(Millis(wrappers, &ok));
    }
    if (!ok) return state.SkipWithError("a page did not draw");
  }
  const double a = Median(ours), b = Median(theirs);
  state.counters["wrappers_median_ms"] = a;
  state.counters["engine_median_ms"] = b;
  state.counters["over_engine_pct"] = b > 0 ? (a / b - 1) * 100 : 0;
}

void BM_FirstPage(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("moby-dick.epub or the engines are missing");
  Paired(state, WrappedFirstPage, DirectFirstPage);
}

void BM_NextPage(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("moby-dick.epub or the engines are missing");
  EngineBook direct = OpenDirect();
  int64_t pages = 0;
  const int64_t chapter = direct ? LongChapter(direct.get(), &pages) : 0;
  const QVE_PARSER_OPTION o = Option(chapter);
  auto book = OpenWrapped();
  if (!direct || direct->ParseChapter(&o) != 0 || !book || book->getPageCountOfChapter(chapter) != pages ||
      pages < 2)
    return state.SkipWithError("no chapter of several pages");
  int64_t ourPage = 0, theirPage = 0;
  Paired(
      state,
      [&] {
        ourPage = ourPage + 1 < pages ? ourPage + 1 : 0;
        return WrappedImage(book, ourPage, chapter);
      },
      [&] {
        theirPage = theirPage + 1 < pages ? theirPage + 1 : 0;
        return DirectImage(direct.get(), theirPage, chapter);
      });
  DocKernelAdapter::closeBook(book);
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
  benchmark::RegisterBenchmark("BM_FirstPage", BM_FirstPage)->Unit(benchmark::kMillisecond)->Iterations(21);
  benchmark::RegisterBenchmark("BM_NextPage", BM_NextPage)->Unit(benchmark::kMillisecond)->Iterations(81);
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
