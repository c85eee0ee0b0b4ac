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

constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

std::string Book(const char* name) { return std::string(SORVEL_CORPUS) + "/" + name; }

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double PeakRssMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

struct World {
  fs::path root;
  Ref<AccountManager> hub;
  bool ready = false;
};

World& Setup() {
  static World w = [] {
    World w;
    w.root = fs::temp_directory_path() / ("reader-menus-bench-" + std::to_string(::getpid()));
    fs::remove_all(w.root);
    fs::create_directories(w.root);
    if (!fs::exists(kSerif)) return w;
    UIDevice::Profile phone;
    phone.machine = "iPhone7,1";
    UIDevice::currentDevice()->configure(phone);
    UIScreen::mainScreen()->configure(CGSizeMake(414, 736), 3);
    UIGraphicsSetMainScreenScale(3);
    Sandbox::setRoot(w.root.string());
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    AccountManager::resetSharedManager();
    BookManager::registerWithAccountManager();
    UserReadingStats::registerWithAccountManager();
    FictionAutoPaySetting::registerWithAccountManager();
    w.hub = AccountManager::sharedManager();
    w.hub->postInit();
    DocKernelAdapter::setBookWrapperMakers({});
    QVEBridgeServices::install({});
    DocKernelAdapter::setScreenProvider(nullptr);
    if (!DocKernelAdapter::initialize(NSString::fromUTF8(SORVEL_BINARY_DIR))) return w;
    DocKernelAdapter::registerFont_withPath("DejaVu Serif"_ns, NSString::fromUTF8(kSerif));
    DocKernelAdapter::setDefaultFont_withCharset("DejaVu Serif"_ns, 0);
    DocKernelAdapter::setBackupFont("DejaVu Serif"_ns);
    UIView::setAnimationsEnabled(false);
    w.ready = true;
    return w;
  }();
  return w;
}

CGContextRef Screen() {
  static CGContextRef screen = [] {
    CGContextRef c = CGBitmapContextCreate(nullptr, 414 * 3, 736 * 3, 8, 414 * 3 * 4, CGColorSpaceCreateDeviceRGB(),
                                           kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst);
    CGContextTranslateCTM(c, 0, 736 * 3);
    CGContextScaleCTM(c, 3, -3);
    return c;
  }();
  return screen;
}

void BM_ReaderMenus(benchmark::State& state, const char* file) {
  auto& w = Setup();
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
  std::sort(times.begin(), times.end());
  if (!times.empty()) {
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["max_ms"] = times.back();
  }
  state.counters["cpu_ms"] = cpu * 1e3 / static_cast<double>(state.iterations());
  state.counters["shown"] = shown;
  state.counters["peak_rss_MiB"] = PeakRssMiB();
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
