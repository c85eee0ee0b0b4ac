// A tap in the middle (menu) zone of the reading screen on an iPhone 6 Plus
// (414 x 736 points at scale 3, 1242 x 2208 pixels): from the tap's action
// to the first frame with the top and bottom bars, the floating buttons and
// the night switch shown, the window rendered once. Animations are off so
// the bars land in that frame; the menus are hidden again untimed between
// taps, with the run loop idle. Flowing text (moby-dick) and fixed pages
// (tracemonkey, with the reflow button and page badge). The target: median
// of 200 at most 16 ms (the median_ms counter). No peer: no other reader
// shows these bars.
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
#include "Classes/Reader/Bars/Header/ReadingBottomBar.h"
#include "Classes/Reader/Bars/Header/ReadingViewTopView.h"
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

void BM_ReaderMenus(benchmark::State& state, const char* file) {
  auto& w = Setup("reader-menus-bench");
  if (!w.ready || !fs::exists(Book(file))) {
    state.SkipWithError("the book or the DejaVu font is missing");
    return;
  }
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
  // Two pages on, so the page is an ordinary one.
  for (int i = 0; i < 2; ++i) {
    screen->readingView()->pageDown_andTime_locked(0, 0, true);
    RunLoop::main().runUntilIdle();
  }
  const CGPoint middle = CGPointMake(207, 368);
  double cpu = 0;
  int shown = 0;
  std::vector<double> times;
  for (auto _ : state) {
    screen->setShowMenus_animated(false, false);
    RunLoop::main().runUntilIdle();
    const double cpuStart = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    screen->tapGestureRecognizer()->simulate(UIGestureRecognizerStateEnded, middle);
    RunLoop::main().runOnce();
    UIGraphicsPushContext(Screen());
    window->drawViewHierarchyInRect_afterScreenUpdates(window->bounds(), true);
    UIGraphicsPopContext();
    const auto end = std::chrono::steady_clock::now();
    cpu += ThreadCpuSeconds() - cpuStart;
    auto bar = screen->bottomReadingToolBar();
    if (screen->showMenus() && bar && bar->alpha() == 1 && screen->topReadingToolBar()->alpha() == 1) ++shown;
    const double t = std::chrono::duration<double>(end - start).count();
    times.push_back(t * 1e3);
    state.SetIterationTime(t);
  }
  ReportFrameTimes(state, times, cpu);
  state.counters["shown"] = shown;
  screen->prepareCloseBook();
  screen->onClose();
  window->setRootViewController(nullptr);
  RunLoop::main().runUntilIdle();
}

}  // namespace

BENCHMARK_CAPTURE(BM_ReaderMenus, moby, "epub/moby-dick.epub")
    ->Name("reader_menus/moby_dick")->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReaderMenus, tracemonkey, "pdf/tracemonkey.pdf")
    ->Name("reader_menus/tracemonkey/fixed")->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
