// A tap in the right page zone of the reading screen on an iPhone 6 Plus
// (414 x 736 points at scale 3, 1242 x 2208 pixels): from the tap's action
// to the next page current and the window rendered once, with the next page
// already rendered in the background before each tap (the run loop is idle
// between taps). Flowing text turns on the page view controller (flip type
// 0, slide, and 2, none; animations off so the turn lands in the frame) and
// fixed pages on the reading view's own panels (tracemonkey). The target:
// median of 200 at most 16 ms (the median_ms counter). No peer: no other
// reader turns pages here.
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

void BM_ReaderTap(benchmark::State& state, const char* file, NSUInteger flip) {
  auto& w = Setup("reader-tap-bench");
  if (!w.ready || !fs::exists(Book(file))) {
    state.SkipWithError("the book or the DejaVu font is missing");
    return;
  }
  w.hub->userSetting()->setFlipOverType(flip);
  auto book = w.hub->bookManager()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(NSString::fromUTF8(Book(file))),
                                                                         false);
  auto window = UIWindow::new_();
  window->makeKeyAndVisible();
  auto screen = book ? ReadingViewController::alloc()->initWithBookPath_orBookID_withPassword_error(
                           nullptr, book->bookID(), nullptr, nullptr)
                     : nullptr;
  if (!screen) {
    state.SkipWithError("the book did not open");
    return;
  }
  auto nav = UINavigationController::alloc()->initWithRootViewController(screen);
  nav->setNavigationBarHidden(true);
  window->setRootViewController(nav);
  RunLoop::main().runUntilIdle();
  if (auto pb = screen->readingDataSource()->pageBreaker()) pb->waitUntilIdle();
  RunLoop::main().runUntilIdle();
  const CGPoint right = CGPointMake(414 * 0.8, 368);
  double cpu = 0;
  int turned = 0;
  std::vector<double> times;
  const ReadingIndex first = screen->readingView()->curReadingIndex();
  for (auto _ : state) {
    // Short books start again from the first page, untimed.
    if (screen->readingView()->isLastPageNow()) screen->jumpToPage(first);
    // The neighbours render on the background queue between taps.
    RunLoop::main().runUntilIdle();
    if (auto pb = screen->readingDataSource()->pageBreaker()) pb->waitUntilIdle();
    RunLoop::main().runUntilIdle();
    const ReadingIndex before = screen->readingView()->curReadingIndex();
    const double cpuStart = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    screen->tapGestureRecognizer()->simulate(UIGestureRecognizerStateEnded, right);
    RunLoop::main().runOnce();
    UIGraphicsPushContext(Screen());
    window->drawViewHierarchyInRect_afterScreenUpdates(window->bounds(), true);
    UIGraphicsPopContext();
    const auto end = std::chrono::steady_clock::now();
    cpu += ThreadCpuSeconds() - cpuStart;
    if (!ReadingIndexEqual(before, screen->readingView()->curReadingIndex())) ++turned;
    const double t = std::chrono::duration<double>(end - start).count();
    times.push_back(t * 1e3);
    state.SetIterationTime(t);
  }
  ReportFrameTimes(state, times, cpu);
  state.counters["turned"] = turned;
  screen->prepareCloseBook();
  screen->onClose();
  window->setRootViewController(nullptr);
  RunLoop::main().runUntilIdle();
}

}  // namespace

BENCHMARK_CAPTURE(BM_ReaderTap, moby_slide, "epub/moby-dick.epub", 0)
    ->Name("reader_tap/moby_dick/flip0")->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReaderTap, moby_none, "epub/moby-dick.epub", 2)
    ->Name("reader_tap/moby_dick/flip2")->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReaderTap, tracemonkey, "pdf/tracemonkey.pdf", 0)
    ->Name("reader_tap/tracemonkey/fixed")->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
