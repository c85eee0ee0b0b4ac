// tracemonkey.pdf at the iPhone 6 Plus's 1242 x 2208 pixels through the PDF
// book and page wrappers, beside the same engine calls made directly, in
// the same run: the next fixed page image, the next reflowed page laid out
// and drawn, and a cached page asked for again. In process the two sides
// take turns within each iteration and their medians are the figures to
// read; as whole processes (this program run with --child) for their peak
// memory and processor time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVPBookWrapper.h"
#include "Classes/EngineBridge/Header/QVPFlowBookWrapper.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/DLPageEx.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Pdf/Header/IQVPPage.h"
#include "Engine/Pdf/Header/QVPRender.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "bench/BenchProcess.h"

namespace {

constexpr double kWidth = 1242, kHeight = 2208, kFontSize = 48;
constexpr int kChildPages = 30;

std::string Book() { return std::string(SORVEL_CORPUS) + "/pdf/tracemonkey.pdf"; }
std::wstring WideBook() {
  const std::string b = Book();
  return std::wstring(b.begin(), b.end());
}
constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool Start() {
  static const bool started = [] {
    DocKernelAdapter::setScreenProvider([] { return QVEngineScreen{414, 736, 3, false}; });
    UIGraphicsSetMainScreenScale(3);
    if (!DocKernelAdapter::initialize(NSString::fromUTF8(SORVEL_BINARY_DIR))) return false;
    if (!std::filesystem::exists(kSans)) return false;
    DocKernelAdapter::registerFont_withPath("DejaVu Sans"_ns, NSString::fromUTF8(kSans));
    DocKernelAdapter::setDefaultFont_withCharset("DejaVu Sans"_ns, 0);
    DocKernelAdapter::setDefaultFont_withCharset("DejaVu Sans"_ns, 134);
    return std::filesystem::exists(Book());
  }();
  return started;
}

Ref<QVParseOption> Option() {
  auto option = QVParseOption::new_();
  option->setPageBox(CGRectMake(0, 0, kWidth, kHeight));
  return option;
}

// ---------------------------------------------------------- the wrappers

Ref<QVPBookWrapper> OpenFixed() {
  auto book = as<QVPBookWrapper>(DocKernelAdapter::openBook_withPassword_andWorkingDir_reflow(
      NSString::fromUTF8(Book()), nullptr, nullptr, false));
  if (!book || !book->prepareParseContent()) return nullptr;
  book->setParseOption(Option());
  return book;
}

Ref<QVPFlowBookWrapper> OpenFlow() {
  auto book = as<QVPFlowBookWrapper>(DocKernelAdapter::openBook_withPassword_andWorkingDir_reflow(
      NSString::fromUTF8(Book()), nullptr, nullptr, true));
  if (!book || !book->prepareParseContent()) return nullptr;
  book->setBodyFontSize(kFontSize);
  book->setParseOption(Option());
  return book;
}

bool WrappedFixed(const Ref<QVPBookWrapper>& book, int64_t chapter) {
  ReadingIndex index;
  index.type = 2;
  index.chapterIndex = chapter;
  book->setCachedPageIndex(index);
  auto page = book->getPage_ofChapter(0, chapter);
  return page && page->renderPageWithColorMode(0) != nullptr;
}

// The next reflowed page: laid out at *at, drawn, and *at moved to its end.
bool WrappedFlow(const Ref<QVPFlowBookWrapper>& book, QVFlowPosition* at) {
  auto page = book->getPageFromPosition(*at);
  if (!page || !page->renderPageWithColorMode(0)) return false;
  const QVFlowPosition end = page->getEndPosition();
  *at = end.chapterIndex < 0 || end.chapterIndex > book->getChapterCount() || !(*at < end)
            ? QVFlowPositionMake(1, 0, 0)
            : end;
  return true;
}

// ------------------------------------------------- the engine, directly

struct Direct {
  IQVPDoc* doc = nullptr;
  IQvStream* stream = nullptr;
  int32_t dpi = 0;
  ~Direct() {
    if (doc) {
      doc->Close();
      QVP_CloseDoc(&doc);
    }
    delete stream;
  }
};

std::unique_ptr<Direct> OpenDirect() {
  auto d = std::make_unique<Direct>();
  if (QVP_OpenDoc(&d->doc) != 0) return nullptr;
  d->doc->SetFont(L"DejaVu Sans", 0);
  d->doc->SetFont(L"DejaVu Sans", 134);
  d->stream = CreateFileStreamW(WideBook().c_str());
  if (!d->stream || d->doc->Open(d->stream) != 0) return nullptr;
  d->dpi = QVPPageWrapper::screenDPI();
  return d;
}

// The page fitted into the box and drawn on white, as the page wrapper does.
bool DirectFixed(Direct* d, int64_t chapter) {
  IQVPPage* page = d->doc->GetPage(static_cast<int32_t>(chapter + 1));
  QV_BOX size;
  if (!page || !page->GetPageBox(QVP_BOX_SIZE, &size)) return false;
  const double w = std::fabs(size.x1 - size.x0), h = std::fabs(size.y1 - size.y0);
  const double k = std::min(kWidth / w, kHeight / h);
  const CGRect r = CGRectIntegral(CGRectMake(0, 0, w * k, h * k));
  const auto bw = static_cast<int64_t>(r.size.width), bh = static_cast<int64_t>(r.size.height);
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[static_cast<size_t>(bw * bh * 4)]);
  std::memset(pixels.get(), 0xFF, static_cast<size_t>(bw * bh * 4));
  QV_BITMAP bitmap{bw, bh, QV_PIXEL_ARGB32, bw * 4, d->dpi, pixels.get()};
  QVP_RENDER_REQUEST request;
  request.pageNumber = static_cast<int32_t>(chapter + 1);
  request.target = &bitmap;
  request.x1 = w;
  request.y1 = h;
  request.scaleX = request.scaleY = k / (page->GetResolutionScale() * d->dpi);
  request.flags = 14;
  const bool ok = d->doc->RenderPage(&request) == 1;
  benchmark::DoNotOptimize(pixels.get());
  // Pages fall out of reach as the reader's window leaves them behind.
  const int32_t behind = static_cast<int32_t>(chapter + 1) - 5;
  const int32_t count = d->doc->GetPageCount();
  const int32_t gone = behind >= 1 ? behind : behind + count;
  if (gone >= 1 && gone <= count && gone != chapter + 1) {
    if (IQVPPage* old = d->doc->GetPage(gone)) d->doc->ReleasePage(old, 1);
  }
  return ok;
}

QVP_REARRANGE_PARSER_OPTION FlowOption() {
  QVP_REARRANGE_PARSER_OPTION o;
  o.pageBox = QV_BOX(0, kHeight, kWidth, 0);
  o.mode = 2;
  o.crop = QV_BOX(0, 1, 1, 0);
  o.mirroredCrop = o.crop;
  o.fontScale = kFontSize / 16;
  return o;
}

bool DirectFlow(Direct* d, QV_FLOWPOSITION* at) {
  static const QVP_REARRANGE_PARSER_OPTION option = FlowOption();
  IQVPPageEx* page = nullptr;
  if (d->doc->CreateReflowPage(at, &option, 2, &page) != 0 || !page) return false;
  const size_t bytes = static_cast<size_t>(kWidth * kHeight * 4);
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[bytes]());
  QV_BITMAP bitmap{static_cast<int64_t>(kWidth), static_cast<int64_t>(kHeight), QV_PIXEL_ARGB32,
                   static_cast<int64_t>(kWidth) * 4, 96, pixels.get()};
  QVP_REFLOW_RENDER_REQUEST request;
  request.bitmap = &bitmap;
  request.nightColor[1] = request.nightColor[2] = request.nightColor[3] = 0;
  const bool ok = page->Render(&request) == 0;
  QV_FLOWPOSITION end{};
  const bool more = page->GetEndPosition(&end) && *at < end && end.chapter <= d->doc->GetPageCount();
  d->doc->ReleaseReflowPage(page, 1);
  *at = more ? end : QV_FLOWPOSITION{1, 0, 0};
  benchmark::DoNotOptimize(pixels.get());
  return ok;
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

void BM_NextFixedPage(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("tracemonkey.pdf, DejaVu Sans or the engines are missing");
  auto book = OpenFixed();
  auto direct = OpenDirect();
  if (!book || !direct) return state.SkipWithError("the book did not open");
  const int64_t pages = book->getChapterCount();
  int64_t ours = 0, theirs = 0;
  Paired(
      state,
      [&] {
        ours = (ours + 1) % pages;
        return WrappedFixed(book, ours);
      },
      [&] {
        theirs = (theirs + 1) % pages;
        return DirectFixed(direct.get(), theirs);
      });
  DocKernelAdapter::closeBook(book);
}

void BM_NextReflowedPage(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("tracemonkey.pdf, DejaVu Sans or the engines are missing");
  auto book = OpenFlow();
  auto direct = OpenDirect();
  if (!book || !direct) return state.SkipWithError("the book did not open");
  QVFlowPosition ours = QVFlowPositionMake(1, 0, 0);
  QV_FLOWPOSITION theirs{1, 0, 0};
  Paired(state, [&] { return WrappedFlow(book, &ours); },
         [&] { return DirectFlow(direct.get(), &theirs); });
  DocKernelAdapter::closeBook(book);
}

void BM_CachedGetPage(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("tracemonkey.pdf or the engines are missing");
  auto book = OpenFixed();
  if (!book || !WrappedFixed(book, 3)) return state.SkipWithError("the book did not open");
  std::vector<double> ms;
  bool ok = true;
  for (auto _ : state)
    ms.push_back(Millis([&] { return book->getPage_ofChapter(0, 3) != nullptr; }, &ok));
  if (!ok) state.SkipWithError("the cached page was not answered");
  state.counters["median_ms"] = Median(ms);
  DocKernelAdapter::closeBook(book);
}

int Child(const std::string& what, const std::string& side) {
  if (!Start()) return 1;
  const bool wrappers = side == "wrappers";
  if (what == "fixed") {
    if (wrappers) {
      auto book = OpenFixed();
      for (int i = 0; book && i < kChildPages; ++i)
        if (!WrappedFixed(book, i % book->getChapterCount())) return 1;
      DocKernelAdapter::closeBook(book);
      return book ? 0 : 1;
    }
    auto d = OpenDirect();
    for (int i = 0; d && i < kChildPages; ++i)
      if (!DirectFixed(d.get(), i % d->doc->GetPageCount())) return 1;
    return d ? 0 : 1;
  }
  if (wrappers) {
    auto book = OpenFlow();
    QVFlowPosition at = QVFlowPositionMake(1, 0, 0);
    for (int i = 0; book && i < kChildPages; ++i)
      if (!WrappedFlow(book, &at)) return 1;
    DocKernelAdapter::closeBook(book);
    return book ? 0 : 1;
  }
  auto d = OpenDirect();
  QV_FLOWPOSITION at{1, 0, 0};
  for (int i = 0; d && i < kChildPages; ++i)
    if (!DirectFlow(d.get(), &at)) return 1;
  return d ? 0 : 1;
}

std::string Self() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return Child(argv[2], argv[3]);
  benchmark::RegisterBenchmark("BM_NextFixedPage", BM_NextFixedPage)->Unit(benchmark::kMillisecond)->Iterations(41);
  benchmark::RegisterBenchmark("BM_NextReflowedPage", BM_NextReflowedPage)->Unit(benchmark::kMillisecond)->Iterations(41);
  benchmark::RegisterBenchmark("BM_CachedGetPage", BM_CachedGetPage)->Unit(benchmark::kMicrosecond)->Iterations(1001);
  const std::string dir = std::filesystem::temp_directory_path() / "bridge_pdf_bench";
  for (const char* what : {"fixed", "reflowed"})
    for (const char* side : {"wrappers", "engine"})
      bench_spawn::RegisterProcessBench(
          (std::string("process/") + what + "/" + side).c_str(), {Self(), "--child", what, side}, dir);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
