// Opening moby-dick.epub on the reading screen of an iPhone 6 Plus (414 x
// 736 points at scale 3, 1242 x 2208 pixels) until its first page is drawn
// and the window shows it: the screen made, pushed, laid out, paginated as
// far as the first page, the page rendered and the window rendered once.
// The target: median of 20 at most 200 ms.
//
// Whole processes in the same run: this program opening the book once
// (--open-once) against `mutool draw -o /dev/null -W 414 -H 736 -r 216
// moby-dick.epub 1` (Debian mupdf-tools), which lays out and rasterises the
// same first page at the same pixel size. One core each.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/Fiction/Header/FictionAutoPaySetting.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Personal/Header/UserReadingStats.h"
#include "Classes/Reader/ReadingPage/Header/ReadingPage.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Header/UIWindow.h"
#include "bench/BenchProcess.h"

namespace fs = std::filesystem;

namespace {

constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

std::string Book() { return std::string(SORVEL_CORPUS) + "/epub/moby-dick.epub"; }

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
  Ref<BookInfo> book;
  bool ready = false;
};

World& Setup() {
  static World w = [] {
    World w;
    w.root = fs::temp_directory_path() / ("reader-open-bench-" + std::to_string(::getpid()));
    fs::remove_all(w.root);
    fs::create_directories(w.root);
    if (!fs::exists(Book()) || !fs::exists(kSerif)) return w;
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
    w.book = w.hub->bookManager()->importExternalFile_excludeFromBackup(
        NSURL::fileURLWithPath(NSString::fromUTF8(Book())), false);
    w.ready = w.book != nullptr;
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

struct Opened {
  Ref<UIWindow> window;
  Ref<ReadingViewController> screen;
};

bool FirstPageShown(const Opened& o) {
  auto view = o.screen->readingView();
  auto panel = view ? view->curPanel() : nullptr;
  auto page = panel ? std::dynamic_pointer_cast<ReadingPage>(panel->firstPage()) : nullptr;
  return page && page->state() >= kReadingPageReady && page->window();
}

// One opening until the first page is drawn and the window shows it (the
// rest of the book paginates on in the background); false when it did not
// come.
bool OpenOnce(World& w, Opened& o) {
  o.window = UIWindow::new_();
  o.window->makeKeyAndVisible();
  o.screen = ReadingViewController::alloc()->initWithBookPath_orBookID_withPassword_error(nullptr, w.book->bookID(),
                                                                                         nullptr, nullptr);
  if (!o.screen) return false;
  auto nav = UINavigationController::alloc()->initWithRootViewController(o.screen);
  nav->setNavigationBarHidden(true);
  o.window->setRootViewController(nav);
  for (int i = 0; i < 100000 && !FirstPageShown(o); ++i)
    if (!RunLoop::main().runOnce()) break;
  if (!FirstPageShown(o)) return false;
  UIGraphicsPushContext(Screen());
  o.window->drawViewHierarchyInRect_afterScreenUpdates(o.window->bounds(), true);
  UIGraphicsPopContext();
  return true;
}

void Close(Opened& o) {
  if (o.screen) {
    o.screen->prepareCloseBook();
    o.screen->onClose();
  }
  if (o.window) o.window->setRootViewController(nullptr);
  RunLoop::main().runUntilIdle();
  o = Opened();
}

void BM_ReaderOpen(benchmark::State& state) {
  auto& w = Setup();
  if (!w.ready) {
    state.SkipWithError("moby-dick.epub or the DejaVu font is missing");
    return;
  }
  double cpu = 0;
  for (auto _ : state) {
    Opened o;
    const double cpuStart = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const bool shown = OpenOnce(w, o);
    const auto end = std::chrono::steady_clock::now();
    cpu += ThreadCpuSeconds() - cpuStart;
    Close(o);
    if (!shown) {
      state.SkipWithError("the first page did not show");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["cpu_ms"] = cpu * 1e3 / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

std::string Self() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

void BM_ProcessOurs(benchmark::State& state) {
  bench_spawn::RunProcessBench(state, {Self(), "--open-once"}, fs::temp_directory_path() / "reader-open-ours");
}

void BM_ProcessMutool(benchmark::State& state) {
  bench_spawn::RunProcessBench(state, {"mutool", "draw", "-o", "/dev/null", "-W", "414", "-H", "736", "-r", "216", Book(), "1"},
                               fs::temp_directory_path() / "reader-open-mutool");
}

}  // namespace

BENCHMARK(BM_ReaderOpen)->Name("reader_open/moby_dick/iphone6plus")->UseManualTime()->Iterations(1)->Repetitions(20)
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessOurs)->Name("reader_open/process/ours")->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ProcessMutool)->Name("reader_open/process/mutool")->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--open-once") == 0) {
    auto& w = Setup();
    Opened o;
    bool ok = w.ready && OpenOnce(w, o);
    std::error_code ec;
    fs::remove_all(w.root, ec);
    // Like the peer, done once the page is drawn: the rest of the book's
    // pagination is not waited for.
    _exit(ok ? 0 : 1);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto& w = Setup();
  std::error_code ec;
  fs::remove_all(w.root, ec);
  return 0;
}
