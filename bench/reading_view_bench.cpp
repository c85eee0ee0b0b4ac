// Frames of tracemonkey's fixed pages on the iPhone 6 Plus reading screen
// (414 x 736 points at scale 3, 1242 x 2208 pixels), each ending with the
// window rendered once:
// - a continuous-scroll frame: a 12-point step of the page column (a
//   fling at 720 points a second), its relayout with the page under the
//   middle made current (a turn when one crosses it), the render; target
//   8 ms;
// - a pinch frame at zoom 4: the container's scale moved about 4 without
//   redrawing the pages, the render; target 16 ms;
// - the settle after that pinch: the page's needed clip re-rendered at
//   zoom 4 through the reader's data source, beside the bridge page's own
//   render of the same clip (the engine call the data source makes), in
//   the same run.
// Medians of 200 (the median_ms counters). No Debian peer for app frames.
#include <benchmark/benchmark.h>

#include "ReaderScreenBench.h"
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/PageBreaker.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/Fiction/Header/FictionAutoPaySetting.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Personal/Header/UserReadingStats.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/View/Header/ReadingPanel.h"
#include "Classes/Reader/View/Header/ReadingPanelPage.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Classes/EngineBridge/Header/QVPageWrapper.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace fs = std::filesystem;

namespace {

using namespace reader_screen_bench;


struct Open {
  Ref<ReadingViewController> screen;
  Ref<UIWindow> window;
  Ref<UINavigationController> nav;
};

Open OpenBook(const char* file) {
  auto& w = Setup("reading-view-bench");
  Open o;
  auto book = w.hub->bookManager()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(NSString::fromUTF8(Book(file))),
                                                                         false);
  if (!book) return o;
  o.window = UIWindow::new_();
  o.window->makeKeyAndVisible();
  o.screen = ReadingViewController::alloc()->initWithBookPath_orBookID_withPassword_error(nullptr, book->bookID(),
                                                                                          nullptr, nullptr);
  if (!o.screen) return o;
  o.nav = UINavigationController::alloc()->initWithRootViewController(o.screen);
  o.nav->setNavigationBarHidden(true);
  o.window->setRootViewController(o.nav);
  RunLoop::main().runUntilIdle();
  if (auto pb = o.screen->readingDataSource()->pageBreaker()) pb->waitUntilIdle();
  RunLoop::main().runUntilIdle();
  return o;
}

void Close(Open& o) {
  o.screen->prepareCloseBook();
  o.screen->onClose();
  o.window->setRootViewController(nullptr);
  RunLoop::main().runUntilIdle();
}

void Render(const Open& o) {
  UIGraphicsPushContext(Screen());
  o.window->drawViewHierarchyInRect_afterScreenUpdates(o.window->bounds(), true);
  UIGraphicsPopContext();
}

void Report(benchmark::State& state, std::vector<double>& times, double cpu, const char* prefix = "") {
  std::sort(times.begin(), times.end());
  if (times.empty()) return;
  const std::string p(prefix);
  state.counters[p + "median_ms"] = times[times.size() / 2];
  state.counters[p + "max_ms"] = times.back();
  state.counters[p + "cpu_ms"] = cpu * 1e3 / static_cast<double>(times.size());
}

void BM_ContinuousScroll(benchmark::State& state) {
  auto& w = Setup("reading-view-bench");
  if (!w.ready || !fs::exists(Book("pdf/tracemonkey.pdf"))) {
    state.SkipWithError("the book or the DejaVu font is missing");
    return;
  }
  Open o = OpenBook("pdf/tracemonkey.pdf");
  if (!o.screen || !o.screen->setUserPageLayout(1)) {
    state.SkipWithError("the book did not open in continuous pages");
    return;
  }
  RunLoop::main().runUntilIdle();
  auto view = o.screen->readingView();
  const ReadingIndex first = view->curReadingIndex();
  const CGPoint centre = CGPointMake(view->bounds().size.width / 2, view->bounds().size.height / 2);
  std::vector<double> times;
  double cpu = 0;
  int moved = 0;
  for (auto _ : state) {
    // At the end of the book the column starts again from the top, untimed.
    if (view->isLastPageNow()) {
      view->reloadDataAtPageNumber_isAsync(first, false);
      RunLoop::main().runUntilIdle();
    }
    const ReadingIndex before = view->curReadingIndex();
    const CGPoint at = view->curPanel() ? view->curPanel()->frame().origin : CGPointZero;
    const double cpuStart = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    // The step from where the column rests, then the rest moved there (a
    // page crossing the middle becomes the current one).
    view->reLayoutWithAnimateTime_withLength(0, -12);
    view->makePanelAtPointAsCurrent(centre);
    RunLoop::main().runOnce();
    Render(o);
    const auto end = std::chrono::steady_clock::now();
    cpu += ThreadCpuSeconds() - cpuStart;
    const CGPoint now = view->curPanel() ? view->curPanel()->frame().origin : CGPointZero;
    if (!ReadingIndexEqual(before, view->curReadingIndex()) || now.y != at.y) ++moved;
    const double t = std::chrono::duration<double>(end - start).count();
    times.push_back(t * 1e3);
    state.SetIterationTime(t);
    // Pages coming into view render on the background queue between frames.
    RunLoop::main().runUntilIdle();
  }
  Report(state, times, cpu);
  state.counters["moved"] = moved;
  state.counters["peak_rss_MiB"] = PeakRssMiB();
  Close(o);
}

void BM_PinchAtZoom4(benchmark::State& state) {
  auto& w = Setup("reading-view-bench");
  if (!w.ready || !fs::exists(Book("pdf/tracemonkey.pdf"))) {
    state.SkipWithError("the book or the DejaVu font is missing");
    return;
  }
  Open o = OpenBook("pdf/tracemonkey.pdf");
  if (!o.screen || !o.screen->setUserPageLayout(0)) {
    state.SkipWithError("the book did not open in single pages");
    return;
  }
  RunLoop::main().runUntilIdle();
  auto view = o.screen->readingView();
  view->pageDown_andTime_locked(0, 0, true);
  RunLoop::main().runUntilIdle();
  auto panel = view->curPanel();
  if (!panel) {
    state.SkipWithError("no panel");
    return;
  }
  const CGSize s = panel->bounds().size;
  // A third of the way into the page each way, at four times, settled.
  panel->layoutPagesWithScale_offsetRatio_redraw(4, CGPointMake(0.35, 0.35), true);
  const CGPoint offset = CGPointMake(-1.2 * s.width, -1.2 * s.height);
  RunLoop::main().runUntilIdle();
  std::vector<double> times;
  double cpu = 0;
  int i = 0;
  for (auto _ : state) {
    const double scale = 4 + ((i++ % 2) ? 0.05 : -0.05);
    const double cpuStart = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    panel->zoomPageWithScale_offset_redraw(scale, offset, false);
    RunLoop::main().runOnce();
    Render(o);
    const auto end = std::chrono::steady_clock::now();
    cpu += ThreadCpuSeconds() - cpuStart;
    const double t = std::chrono::duration<double>(end - start).count();
    times.push_back(t * 1e3);
    state.SetIterationTime(t);
  }
  Report(state, times, cpu);

  // The settle: back at 4, the page's needed clip rendered again, through
  // the data source and straight from the bridge's page, 20 times each.
  panel->zoomPageWithScale_offset_redraw(4, offset, false);
  auto page = panel->firstPage();
  double needScale = 1;
  CGRect needBounds = CGRectZero;
  auto ds = o.screen->readingDataSource();
  if (page && page->getNeededPageScale_bounds(&needScale, &needBounds)) {
    const ReadingIndex index = page->pageNumber();
    std::vector<double> reader, bridge;
    double readerCpu = 0, bridgeCpu = 0;
    const double k = UIGraphicsGetMainScreenScale();
    const CGRect pixels = CGRectMake(needBounds.origin.x * k, needBounds.origin.y * k, needBounds.size.width * k,
                                     needBounds.size.height * k);
    for (int n = 0; n < 20; ++n) {
      double c0 = ThreadCpuSeconds();
      auto t0 = std::chrono::steady_clock::now();
      bool error = false;
      auto a = ds->getImageByIndex_scale_bounds_isError(index, needScale, needBounds, &error);
      auto t1 = std::chrono::steady_clock::now();
      double c1 = ThreadCpuSeconds();
      auto wrapper = ds->getPage(index);
      auto b = wrapper ? wrapper->renderPageWithColorMode_scale_bounds(0, needScale, pixels) : nullptr;
      auto t2 = std::chrono::steady_clock::now();
      double c2 = ThreadCpuSeconds();
      if (!a || !b) break;
      reader.push_back(std::chrono::duration<double>(t1 - t0).count() * 1e3);
      bridge.push_back(std::chrono::duration<double>(t2 - t1).count() * 1e3);
      readerCpu += c1 - c0;
      bridgeCpu += c2 - c1;
    }
    Report(state, reader, readerCpu, "settle_reader_");
    Report(state, bridge, bridgeCpu, "settle_engine_");
    state.counters["settle_scale"] = needScale;
    state.counters["settle_px_w"] = pixels.size.width;
    state.counters["settle_px_h"] = pixels.size.height;
  }
  state.counters["peak_rss_MiB"] = PeakRssMiB();
  Close(o);
}

}  // namespace

BENCHMARK(BM_ContinuousScroll)->Name("reading_view/tracemonkey/continuous_scroll_frame")->UseManualTime()
    ->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PinchAtZoom4)->Name("reading_view/tracemonkey/pinch_frame_zoom4")->UseManualTime()
    ->Iterations(200)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
