// The reading app as a person uses it, at the iPhone 6 Plus profile (1242 x
// 2208 pixels), headless, on the wall clock (the virtual clock only lets
// animations and timers through at once; what is measured is the work).
// Medians of 20. The device: a shelf of 500 small text books and moby-dick
// in the first cell, copied before each launch (outside the clock).
//
// Whole processes of `sorvel-reader --root reader --headless`, spawn to exit:
// - launch to shelf drawn (the script renders the window once); target 300 ms;
// - the same with a tap on the moby-dick cell and its first page drawn: the
//   open step is the difference of the medians; target 250 ms;
// - the book opened, then 20 drags to the left, each turning a page, against
//   the book opened, then 20 waits as long: a turn is a twentieth of the
//   difference; target 16 ms;
// - the scripted reading (tools/demo/reading-demo.script on a fresh device
//   with moby-dick, signed in at a local sorvel-service): its peak memory;
//   target 200 MB.
// In one launched app, on the wall clock as in the window (the headless
// virtual clock waits for all background work, the whole book's page count
// among it, before it lets the clock move):
// - a shelf scroll over the 500 books, an offset step and a render of the
//   window a frame; target 4 ms;
// - a tap on the moby-dick cell to its first page drawn (the reading page
//   holds the page's picture and the window is rendered); target 250 ms.
//   The screen lays out and draws its first page while the opening flip
//   runs (its length is fixed, 0.7 s a half) and joins the window at its
//   end: to_window_ms is that time from the tap, outside the measure.
//   The book is closed again outside the clock.
// The peer of the open step: `mutool draw -r 96` of moby-dick's first page at
// 1242 x 2208 pixels (931.5 x 1656 points at 96 dpi).
// The store, in the same launched app pointed at an in-process service and
// signed in, after the shelf's steps: the store home's load to its first
// frame (target 150 ms; peer: chromium-headless-shell --dump-dom of the same
// address), the search hints after the hint timer's wait (target 50 ms), a
// store book bought from its detail page's Buy button with the reading
// currency, confirmed, downloaded, to its cell on the shelf (target 500 ms),
// a full cloud-shelf sync of 1,000 records (target 200 ms);
// and the store road as its runner plays it, the largest launch's peak
// memory (target 250 MB).
// Processor time and peak memory: the child's for whole processes, the
// process's for the shelf scroll, the process's from the step's start for
// the store's steps.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "BenchSpawn.h"
#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/App/Header/QvReaderAppDelegate.h"
#include "Classes/App/Header/QvReaderMainViewController.h"
#include "Classes/Bookshelf/Header/BookCoverCellView.h"
#include "Classes/Cloud/Header/CloudShelfManager.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Store/Header/WebPageViewController.h"
#include "Classes/Store/Search/Header/HotSearchViewController.h"
#include "Classes/Store/Search/Header/WebStoreSearchViewController.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/StoreKit/Header/StoreKit.h"
#include "Platform/Web/Header/UIWebView.h"
#include "Service/Core/Header/CurrencyRoutes.h"
#include "Service/Core/Header/PurchaseRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Header/StoreBookRoutes.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Host/Header/Host.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIScrollView.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBooks = 500;

std::string Book() { return std::string(SORVEL_CORPUS) + "/epub/moby-dick.epub"; }

const fs::path& WorkDir() {
  static const fs::path dir = fs::temp_directory_path() / ("app-bench-" + std::to_string(::getpid()));
  static const struct Cleanup {
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup;
  return dir;
}

double ProcessCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double PeakRssMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void WriteText(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

// The road signs in at the local sorvel-service (as tools/demo/demo.py does):
// one service on a free port of 127.0.0.1 for the run, with the road's
// account made once.
struct LocalService {
  bench_spawn::Service process;
  std::string url;
  LocalService() {
    const fs::path data = WorkDir() / "service";
    fs::create_directories(data);
    process = bench_spawn::StartService(SORVEL_SERVICE, data.string());
    if (process.pid <= 0 || process.port <= 0) return;
    url = "http://127.0.0.1:" + std::to_string(process.port) + "/";
    bench_spawn::RunQuiet({"curl", "-s", "-o", "/dev/null", "--data", "email=reader%40example.org&password=demo-password-1",
                           url + "account/v0/register"});
  }
  ~LocalService() { bench_spawn::StopService(process); }
};

const LocalService& Service() {
  static const LocalService service;
  return service;
}

// Points a device's app at a local service (the custom server setting).
void PointAt(const fs::path& device, const std::string& url) {
  const fs::path prefs = device / "Home/Library/Preferences";
  fs::create_directories(prefs);
  WriteText(prefs / "com.sorvel.reader.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>serverURLConfig</key><integer>3</integer><key>serverCustomURL</key><string>" +
                url + "</string></dict></plist>\n");
}

void PointAtService(const fs::path& device) { PointAt(device, Service().url); }

// ------------------------------------------------------------ the store's service

constexpr int kBuys = 24;
constexpr char kPaymentSalt[] = "app-bench-payment-salt";

constexpr long long kBuyHundredths = 600;  // a book's price

std::string BuyID(int i) { return "BUY" + std::to_string(100 + i); }

// The in-process service the launched app talks to: the corpus EPUBs as
// its catalog (the store home, the hints), the App Store's receipt key and
// the payment key. The Buy step adds kBuys books to the catalog for its
// passes, each moby-dick's file (1.6 MB) priced in the reading currency, so
// every pass buys a book not bought before.
struct StoreWorld {
  std::unique_ptr<ServiceFixture> service;
  std::string publicPaymentKey;
};

StoreWorld& TheStore() {
  static StoreWorld w = [] {
    StoreWorld s;
    s.service = std::make_unique<ServiceFixture>();
    if (!s.service->running()) return s;
    auto& core = s.service->service();
    const fs::path corpus = fs::path(SORVEL_CORPUS) / "epub";
    if (fs::is_directory(corpus)) StoreBookRoutes::setCatalogFolder(core, fs::absolute(corpus).string());
    std::string privatePEM;
    if (PurchaseRoutes::makePaymentKey(&privatePEM, &s.publicPaymentKey)) {
      core.setSetting(PurchaseRoutes::kPaymentPrivateKeySetting, privatePEM);
      core.setSetting(PurchaseRoutes::kPaymentSaltSetting, kPaymentSalt);
    }
    core.setSetting(PurchaseRoutes::kReceiptKeySetting, AppStoreStandIn::publicKeyPEM());
    return s;
  }();
  return w;
}

// A device whose shelf holds 500 small text books and moby-dick (the newest,
// in the first cell), taken in by launches of the app. Made once.
const fs::path& DeviceTemplate() {
  static const fs::path dir = [] {
    fs::path d = WorkDir() / "device-template";
    fs::create_directories(d / "Home/Documents");
    for (int i = 0; i < kBooks; ++i)
      WriteText(d / "Home/Documents" / ("book-" + std::to_string(i) + ".txt"),
                "Book " + std::to_string(i) + "\n\nA short text book on the shelf.\n");
    WriteText(WorkDir() / "take-in.txt", "wait 6\n");
    setenv("SORVEL_BUNDLE", SORVEL_APP_BUNDLE, 1);
    setenv("SORVEL_SANDBOX", d.c_str(), 1);
    const std::vector<std::string> launch = {SORVEL_READER, "--root", "reader", "--profile", "iphone6plus",
                                             "--headless", (WorkDir() / "take-in.txt").string()};
    bench_spawn::RunQuiet(launch);
    fs::copy_file(Book(), d / "Home/Documents/moby-dick.epub");
    bench_spawn::RunQuiet(launch);
    return d;
  }();
  return dir;
}

bool Ready(benchmark::State& state) {
  if (!fs::exists(Book())) {
    state.SkipWithError("no moby-dick.epub in the corpus");
    return false;
  }
  return true;
}

// ------------------------------------------------------------ processes

// One launch per iteration on a fresh copy of the device, playing `steps`;
// `done` is the picture the script writes last.
void PlayOnDevice(benchmark::State& state, const std::string& name, const std::string& steps) {
  if (!Ready(state)) return;
  const fs::path& tmpl = DeviceTemplate();
  const fs::path device = WorkDir() / "device";
  const fs::path script = WorkDir() / (name + ".txt");
  const fs::path done = WorkDir() / (name + ".png");
  WriteText(script, steps + "snapshot " + name + ".png\n");
  setenv("SORVEL_SANDBOX", device.c_str(), 1);
  long peak = 0;
  double cpu = 0;
  for (auto _ : state) {
    std::error_code ec;
    fs::remove_all(device, ec);
    fs::copy(tmpl, device, fs::copy_options::recursive);
    fs::remove(done, ec);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = bench_spawn::RunMeasured(
        {SORVEL_READER, "--root", "reader", "--profile", "iphone6plus", "--headless", script.string()}, &peak, &cpu);
    const auto end = std::chrono::steady_clock::now();
    if (!ok || !fs::exists(done)) {
      state.SkipWithError("the app did not finish the script");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["cpu_ms"] = cpu / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
}

// The launches left the app on its shelf tab; the splash takes 1.6 s.
constexpr char kToShelf[] = "wait 1.6\n";
constexpr char kOpen[] = "wait 1.6\ntap 76 180\nwait 2\n";
constexpr int kTurns = 20;

std::string Turns(bool drag) {
  std::string s = kOpen;
  for (int i = 0; i < kTurns; ++i) s += drag ? "drag 380 400 60 400 0.3\nwait 0.5\n" : "wait 0.8\n";
  return s;
}

void BM_LaunchToShelf(benchmark::State& state) { PlayOnDevice(state, "shelf", kToShelf); }
void BM_LaunchAndOpen(benchmark::State& state) { PlayOnDevice(state, "open", kOpen); }
void BM_OpenAndWait(benchmark::State& state) { PlayOnDevice(state, "wait", Turns(false)); }
void BM_OpenAndTurn(benchmark::State& state) { PlayOnDevice(state, "turns", Turns(true)); }

void BM_ScriptedReading(benchmark::State& state) {
  if (!Ready(state)) return;
  const fs::path device = WorkDir() / "reading-device";
  const fs::path steps = WorkDir() / "reading";
  if (Service().url.empty()) {
    state.SkipWithError("sorvel-service did not start");
    return;
  }
  setenv("SORVEL_SANDBOX", device.c_str(), 1);
  long peak = 0;
  double cpu = 0;
  for (auto _ : state) {
    std::error_code ec;
    fs::remove_all(device, ec);
    fs::remove_all(steps, ec);
    fs::create_directories(device / "Home/Documents");
    fs::create_directories(steps);
    fs::copy_file(Book(), device / "Home/Documents/moby-dick.epub");
    PointAtService(device);
    fs::copy_file(SORVEL_DEMO_SCRIPT, steps / "reading-demo.script");
    if (!bench_spawn::RunMeasured({SORVEL_READER, "--root", "reader", "--profile", "iphone6plus", "--headless",
                                   (steps / "reading-demo.script").string()},
                                  &peak, &cpu)) {
      state.SkipWithError("the scripted reading failed");
      break;
    }
  }
  state.counters["cpu_ms"] = cpu / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
}

void BM_MutoolFirstPage(benchmark::State& state) {
  if (!Ready(state)) return;
  long peak = 0;
  double cpu = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!bench_spawn::RunMeasured(
            {"mutool", "draw", "-q", "-o", "/dev/null", "-r", "96", "-W", "931.5", "-H", "1656", Book(), "1"}, &peak,
            &cpu)) {
      state.SkipWithError("mutool (mupdf-tools) is missing or failed");
      break;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["cpu_ms"] = cpu / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
}

// ------------------------------------------------------------ in the app

struct App {
  bool launched = false;
};

void Advance(double seconds) {
  RunLoop::main().runUntilIdle();
  if (seconds > 0) RunLoop::main().advance(seconds);
  RunLoop::main().runUntilIdle();
}

Ref<UIView> FindView(const Ref<UIView>& v, const char* cls) {
  if (!v || v->isHidden()) return nullptr;
  if (std::string(v->className()->utf8()) == cls) return v;
  if (auto subs = v->subviews())
    for (const id& s : *subs)
      if (auto found = FindView(as<UIView>(s), cls)) return found;
  return nullptr;
}

// A shown reading page with its page's picture.
bool PageShown(const Ref<UIView>& v) {
  auto page = FindView(v, "ReadingPage");
  if (!page) return false;
  if (auto subs = page->subviews())
    for (const id& s : *subs)
      if (auto image = as<UIImageView>(s); image && image->image()) return true;
  return false;
}

Ref<UIScrollView> ShelfView(const Ref<UIView>& v) {
  if (!v) return nullptr;
  if (std::string(v->className()->utf8()) == "ShelfCollectionView") return as<UIScrollView>(v);
  if (auto subs = v->subviews())
    for (const id& s : *subs)
      if (auto found = ShelfView(as<UIView>(s))) return found;
  return nullptr;
}

// The app launched once on a copy of the device, on its shelf tab.
App& LaunchedApp() {
  static App app = [] {
    App a;
    const fs::path device = WorkDir() / "app-device";
    fs::copy(DeviceTemplate(), device, fs::copy_options::recursive);
    // Pointed at the in-process store service, so nothing leaves 127.0.0.1.
    if (!TheStore().service->running()) return a;
    PointAt(device, TheStore().service->baseURL() + "/");
    setenv("SORVEL_SANDBOX", device.c_str(), 1);
    Sandbox::setRoot(device.string());
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    Host::applyProfile(*Host::profileNamed("iphone6plus"));
    RunLoop::main().useWallClock(true);
    UIApplication::sharedApplication()->launchWithDelegate(QvReaderAppDelegate::new_(), nullptr);
    RunLoop::main().runUntilIdle();
    // The template's launches left the app on its shelf tab.
    Advance(2);
    a.launched = ShelfView(UIApplication::sharedApplication()->keyWindow()) != nullptr;
    return a;
  }();
  return app;
}

void BM_ShelfScroll(benchmark::State& state) {
  if (!Ready(state)) return;
  App& app = LaunchedApp();
  auto shelf = app.launched ? ShelfView(UIApplication::sharedApplication()->keyWindow()) : nullptr;
  if (!shelf) {
    state.SkipWithError("the app did not reach its shelf");
    return;
  }
  const double bottom = std::max(0.0, shelf->contentSize().height - shelf->bounds().size.height);
  if (bottom < 20 * 736) {
    state.SkipWithError("the shelf does not hold the 500 books");
    return;
  }
  double y = 0, step = 37;
  const double cpu0 = ProcessCpu();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    y += step;
    if (y > bottom || y < 0) {
      step = -step;
      y += 2 * step;
    }
    shelf->setContentOffset(CGPointMake(0, y));
    RunLoop::main().runUntilIdle();
    auto frame = Host::renderKeyWindow();
    benchmark::DoNotOptimize(frame);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  shelf->setContentOffset(CGPointMake(0, 0));
  Advance(0.5);
  state.counters["cpu_ms"] = (ProcessCpu() - cpu0) * 1000 / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

void BM_OpenFromShelf(benchmark::State& state) {
  if (!Ready(state)) return;
  App& app = LaunchedApp();
  auto window = UIApplication::sharedApplication()->keyWindow();
  if (!app.launched || !window) {
    state.SkipWithError("the app did not reach its shelf");
    return;
  }
  Host::InputMapper mapper;
  const auto tap = [&mapper](CGPoint p) {
    // As a script taps: down, the loop runs a touch's length, up.
    mapper.pointerDown(p, 0, RunLoop::main().now());
    RunLoop::main().run(0.05);
    mapper.pointerUp(p, RunLoop::main().now());
  };
  // The shelf tab, as a person shows it before tapping a cell.
  tap(CGPointMake(275, 48));
  RunLoop::main().run(1);
  double cpu = 0, toWindow = 0;
  for (auto _ : state) {
    const double cpu0 = ProcessCpu();
    const auto start = std::chrono::steady_clock::now();
    tap(CGPointMake(76, 180));
    // The reading screen lays out its first page while the opening flip
    // (a fixed 0.7 s a half) runs over the shelf, and joins the window after
    // it: the page counts as drawn once the screen holds its picture.
    const auto drawn = [&window] {
      auto reader = CoordinatingMediator::sharedInstance()->readingViewController();
      return PageShown(window) || (reader && reader->isViewLoaded() && PageShown(reader->view()));
    };
    bool shown = false;
    // When the reading screen joined the window: the opening flip's end.
    std::chrono::steady_clock::time_point joined{};
    const auto inWindow = [] {
      auto reader = CoordinatingMediator::sharedInstance()->readingViewController();
      return reader && reader->isViewLoaded() && reader->view()->window();
    };
    while (!(shown = drawn()) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
      RunLoop::main().run(1.0 / 240);
      if (joined == std::chrono::steady_clock::time_point{} && inWindow()) joined = std::chrono::steady_clock::now();
    }
    auto frame = Host::renderKeyWindow();
    benchmark::DoNotOptimize(frame);
    const auto end = std::chrono::steady_clock::now();
    cpu += ProcessCpu() - cpu0;
    if (!shown) {
      state.SkipWithError("the tap on the cell opened no page");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    // The page is drawn before the flip ends: the screen joins the window
    // later, off the timed part.
    while (joined == std::chrono::steady_clock::time_point{} &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
      RunLoop::main().run(1.0 / 240);
      if (inWindow()) joined = std::chrono::steady_clock::now();
    }
    if (joined == std::chrono::steady_clock::time_point{}) joined = std::chrono::steady_clock::now();
    toWindow += std::chrono::duration<double>(joined - start).count();
    // Closed again, the shelf shown and the background work done, off the clock.
    CoordinatingMediator::sharedInstance()->animatedCloseBookWithCompletion(nullptr);
    RunLoop::main().run(1.5);
    RunLoop::main().runUntilIdle();
    if (PageShown(window)) {
      state.SkipWithError("the book did not close");
      break;
    }
  }
  state.counters["cpu_ms"] = cpu * 1000 / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  // Of the wall time, the part until the reading screen joins the window
  // (the opening flip's fixed length and the work before it).
  state.counters["to_window_ms"] = toWindow * 1000 / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

// ------------------------------------------------------------ the store

void Pump(double seconds = 1.0 / 240) {
  RunLoop::main().run(seconds);
}

// Runs the loop until `done` (at most `limit` seconds of wall time).
template <typename F>
bool Until(F done, double limit = 10) {
  const auto start = std::chrono::steady_clock::now();
  while (!done()) {
    if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(limit)) return false;
    Pump();
  }
  return true;
}

// With SORVEL_BENCH_PICTURES set, the window after a step's first pass,
// its animations ended (off the clock), is written there as NAME.png, to
// look at.
// The frame the clock stopped at goes beside it as NAME-timed.png.
void KeepPicture(const char* name, const Ref<UIImage>& timed) {
  static std::set<std::string> kept;
  const char* dir = getenv("SORVEL_BENCH_PICTURES");
  if (!dir || !kept.insert(name).second) return;
  std::string error;
  Host::writePNG(timed, fs::path(dir) / (std::string(name) + "-timed.png"), &error);
  RunLoop::main().run(1);
  Host::writePNG(Host::renderKeyWindow(), fs::path(dir) / (std::string(name) + ".png"), &error);
}

// The process's peak resident set from here on (the high-water mark reset
// to what is resident now), and read back in MiB.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double StepPeakMiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

Ref<QvReaderMainViewController> MainScreen() { return CoordinatingMediator::sharedInstance()->mainViewController(); }

// The launched app signed in at the store service (the account made there
// first), on its store tab. After the shelf's steps: the account's library
// is not the 500 books'.
struct SignedIn {
  std::string problem;
};

const SignedIn& SignedInApp() {
  static const SignedIn s = [] {
    SignedIn out;
    App& app = LaunchedApp();
    if (!app.launched || !MainScreen()) {
      out.problem = "the app did not reach its main screen";
      return out;
    }
    auto& store = TheStore();
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject_forKey(NSString::fromUTF8(store.publicPaymentKey), kPaymentKeySettingKey);
    defaults->setObject_forKey(NSString::fromUTF8(kPaymentSalt), kPaymentSaltSettingKey);
    auto r = HTTPFormRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(store.service->url("/account/v0/register"))));
    r->setRequestMethod("POST"_ns);
    r->addPostValue_forKey("reader@example.org"_ns, "email"_ns);
    r->addPostValue_forKey("demo-password-1"_ns, "password"_ns);
    r->startSynchronous();
    bool done = false, failed = false;
    AccountManager::sharedManager()->account()->loginWithEmail_password_block_failBlock(
        "reader@example.org"_ns, "demo-password-1"_ns, [&done] { done = true; },
        [&failed](const Ref<NSString>&) { failed = true; });
    if (!Until([&] { return done || failed; }) || !done) {
      out.problem = "the sign-in failed";
      return out;
    }
    RunLoop::main().run(2);
    return out;
  }();
  return s;
}

// The store page's document holds the home's content.
bool StoreHomeShown(const Ref<WebPageViewController>& page) {
  if (!page || page->isBlankPage() || page->isShowErrorPage() || !page->loaded()) return false;
  auto web = page->mainWebView();
  if (!web || web->isLoading()) return false;
  auto n = web->stringByEvaluatingJavaScriptFromString("String(document.body ? document.body.children.length : 0)"_ns);
  return n && n->integerValue() > 0;
}

// The store home on the main screen's store tab: the tab shown (its slide,
// a fixed 0.25 s, off the clock) with the page emptied, as a memory warning
// leaves a covered page; then the page's load as the tab's appearance
// starts it: the home from the service, its runtime and covers, until the
// document holds it and the window is rendered.
void BM_StoreHomeFirstFrame(benchmark::State& state) {
  if (!Ready(state)) return;
  const auto& app = SignedInApp();
  if (!app.problem.empty()) return state.SkipWithError(app.problem.c_str());
  auto main = MainScreen();
  auto page = main->bookStorePageViewController();
  double cpu = 0;
  main->switchToBookStore();
  RunLoop::main().run(0.6);
  ResetPeak();
  for (auto _ : state) {
    page->unload();
    if (!Until([&] { return !page->mainWebView()->isLoading(); })) return state.SkipWithError("the page did not empty");
    RunLoop::main().runUntilIdle();
    const double cpu0 = ProcessCpu();
    const auto start = std::chrono::steady_clock::now();
    page->checkLoadPage();
    if (!Until([&] { return StoreHomeShown(page); }))
      return state.SkipWithError("the store home did not load");
    auto frame = Host::renderKeyWindow();
    benchmark::DoNotOptimize(frame);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    KeepPicture("store-home", frame);
    cpu += ProcessCpu() - cpu0;
  }
  state.counters["cpu_ms"] = cpu * 1000 / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  state.counters["peak_rss_MiB"] = StepPeakMiB();
}

// The peer: the same home page (its address on the same service, the same
// cookies left out: the page is the same for anyone) loaded and its DOM
// written by chromium-headless-shell, a whole process.
void BM_ChromiumStoreHome(benchmark::State& state) {
  auto& store = TheStore();
  if (!store.service->running()) return state.SkipWithError("the service did not start");
  const fs::path profile = WorkDir() / "chromium-profile";
  fs::create_directories(profile);
  long peak = 0;
  double cpu = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!bench_spawn::RunMeasured({"chromium-headless-shell", "--no-sandbox", "--disable-gpu",
                                   "--user-data-dir=" + profile.string(), "--dump-dom",
                                   store.service->url("/hs/market")},
                                  &peak, &cpu)) {
      state.SkipWithError("chromium-headless-shell is missing or failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["cpu_ms"] = cpu / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
}

// The store search screen pushed over the main screen, a word typed: from
// the hint timer's turn (the end of its one-second wait, what onTimer is
// called for) to the hint list shown under the search bar and the window
// rendered (the list's fade-in, a fixed 0.2 s from there, off the clock).
// Two words in turn, so each pass asks the service anew.
void BM_SearchHints(benchmark::State& state) {
  if (!Ready(state)) return;
  const auto& app = SignedInApp();
  if (!app.problem.empty()) return state.SkipWithError(app.problem.c_str());
  auto main = MainScreen();
  auto nav = main->navigationController();
  if (!nav) return state.SkipWithError("the main screen has no navigation controller");
  auto search = WebStoreSearchViewController::alloc()->init();
  search->setDelegate(main);
  nav->pushViewController_animated(search, false);
  RunLoop::main().run(0.5);
  const char* words[] = {"moby", "child"};
  int turn = 0;
  double cpu = 0;
  ResetPeak();
  for (auto _ : state) {
    search->needsHideHotSearch();
    RunLoop::main().run(0.4);
    const char* word = words[turn++ % 2];
    search->searchBar()->setText(NSString::fromUTF8(word));
    search->searchBar_textDidChange(search->searchBar(), NSString::fromUTF8(word));
    RunLoop::main().runUntilIdle();
    const double cpu0 = ProcessCpu();
    const auto start = std::chrono::steady_clock::now();
    search->onTimer(search->timer());
    const auto shown = [&] {
      auto list = as<HotSearchViewController>(search->popController());
      return list && list->hotWords() && list->hotWords()->count() > 0 && list->view()->window();
    };
    if (!Until(shown, 5)) return state.SkipWithError("no hints were shown");
    auto frame = Host::renderKeyWindow();
    benchmark::DoNotOptimize(frame);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    KeepPicture("search-hints", frame);
    cpu += ProcessCpu() - cpu0;
  }
  state.counters["cpu_ms"] = cpu * 1000 / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  state.counters["peak_rss_MiB"] = StepPeakMiB();
  search->needsHideHotSearch();
  nav->popViewControllerAnimated(false);
  RunLoop::main().run(0.5);
}

// A shown shelf cell of the book.
bool CellShown(const Ref<UIView>& v, const std::string& bookID) {
  if (!v || v->isHidden()) return false;
  if (auto cell = as<BookCoverCellView>(v)) {
    auto book = cell->bookInfo();
    if (book && book->bookID() && book->bookID()->utf8() == bookID) return true;
  }
  if (auto subs = v->subviews())
    for (const id& s : *subs)
      if (CellShown(as<UIView>(s), bookID)) return true;
  return false;
}

// The shown button of that tag in a view's tree (an alert's buttons are
// tagged by their index).
Ref<UIButton> ButtonTagged(const Ref<UIView>& v, NSInteger tag) {
  if (!v || v->isHidden()) return nullptr;
  if (auto b = as<UIButton>(v); b && b->tag() == tag) return b;
  if (auto subs = v->subviews())
    for (const id& s : *subs)
      if (auto found = ButtonTagged(as<UIView>(s), tag)) return found;
  return nullptr;
}

// A finger down and up at a window point, as the window host sends a tap.
void TapAt(CGPoint point) {
  static Host::InputMapper mapper;
  const double now = RunLoop::main().now();
  mapper.pointerDown(point, 0, now);
  mapper.pointerUp(point, now + 0.05);
}

// The centre of the page's element of that id in window points; false when
// the page shows no such element.
bool ElementCentre(const Ref<WebPageViewController>& page, const char* elementID, CGPoint* out) {
  auto web = page->mainWebView();
  auto r = web->stringByEvaluatingJavaScriptFromString(NSString::fromUTF8(
      std::string("(function(){var e=document.getElementById('") + elementID +
      "'); if(!e) return ''; var r=e.getBoundingClientRect(); return (r.left + r.width/2) + ',' + (r.top + r.height/2);})()"));
  const std::string text = r ? r->utf8() : "";
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  *out = web->convertPoint_toView(CGPointMake(std::stod(text.substr(0, comma)), std::stod(text.substr(comma + 1))), nullptr);
  return true;
}

// A store book bought as a reader buys it: its detail page opened from the
// store over the shelf tab (off the clock), then from the tap on its Buy
// button: the balance asked (the reader's wallet holds enough), the
// confirmation with the price and the balance, its Buy button tapped, the
// order paid from the wallet, the purchased list refreshed, the download of
// moby-dick's 1.6 MB file, the library's record; then the back tap to the
// shelf, whose grid shows the book's cell (the shelf gathers reloads for
// 0.3 s), the window rendered.
void BM_BuyToShelf(benchmark::State& state) {
  if (!Ready(state)) return;
  const auto& app = SignedInApp();
  if (!app.problem.empty()) return state.SkipWithError(app.problem.c_str());
  auto main = MainScreen();
  auto nav = main->navigationController();
  auto store = main->bookStorePageViewController();
  if (!nav || !store) return state.SkipWithError("the main screen has no navigation or store page");
  // The books for sale, in the catalog for this step only (the store
  // home's and the hints' steps see the corpus alone); the reader's
  // wallet covers every pass's book.
  auto& core = TheStore().service->service();
  static const bool stocked = [&core] {
    const fs::path catalog = WorkDir() / "buy-catalog.json";
    std::string list = "[";
    for (int i = 0; i < kBuys; ++i) {
      if (i) list += ",";
      list += "{\"id\":\"" + BuyID(i) + "\",\"file\":\"" + fs::canonical(Book()).string() +
              "\",\"price\":" + std::to_string(kBuyHundredths / 100) + "}";
    }
    WriteText(catalog, list + "]");
    CurrencyRoutes::addToWallet(core, "user:reader@example.org", 2, kBuyHundredths * kBuys);
    return true;
  }();
  (void)stocked;
  StoreBookRoutes::setCatalogFile(core, (WorkDir() / "buy-catalog.json").string());
  struct Unstock {
    ServiceCore& core;
    ~Unstock() { StoreBookRoutes::setCatalogFile(core, ""); }
  } unstock{core};
  main->switchToBookShelf();
  RunLoop::main().run(0.6);
  static int next = 0;
  double cpu = 0, toDownloaded = 0, toConfirm = 0, toRecorded = 0;
  ResetPeak();
  for (auto _ : state) {
    if (next >= kBuys) return state.SkipWithError("no store book left to buy");
    const std::string bookID = BuyID(next++);
    auto page = store->navigateNewPage_withTitle_half_animated(
        NSString::fromUTF8(TheStore().service->url("/hs/book/0?source=1&source_id=" + bookID)), "Moby-Dick"_ns, false,
        false);
    CGPoint buy{};
    const auto forSale = [&] {
      if (!page->loaded() || page->mainWebView()->isLoading()) return false;
      auto fn = page->mainWebView()->stringByEvaluatingJavaScriptFromString(
          "(function(){var e=document.getElementById('download'); return e ? e.getAttribute('data-fn') : '';})()"_ns);
      return fn && fn->utf8() == "buy" && ElementCentre(page, "download", &buy);
    };
    if (!Until(forSale)) return state.SkipWithError("the book's page offered no Buy button");
    RunLoop::main().run(0.5);
    ElementCentre(page, "download", &buy);
    auto lib = AccountManager::sharedManager()->bookManager();
    std::chrono::steady_clock::time_point downloadedAt{}, recordedAt{};
    const auto downloaded = [&] {
      auto book = lib ? lib->getBookInfoByBookID(NSString::fromUTF8(bookID)) : nullptr;
      if (book && recordedAt == std::chrono::steady_clock::time_point{}) recordedAt = std::chrono::steady_clock::now();
      if (book && book->downloadStatus() == kDownloadFinished) {
        downloadedAt = std::chrono::steady_clock::now();
        return true;
      }
      return false;
    };
    Ref<UIButton> confirm;
    const auto confirmShown = [&] {
      auto alert = QVAlertViewController::currentAlert();
      confirm = alert && alert->isViewLoaded() && alert->view()->window() ? ButtonTagged(alert->view(), 1) : nullptr;
      return confirm != nullptr;
    };
    const double cpu0 = ProcessCpu();
    const auto start = std::chrono::steady_clock::now();
    TapAt(buy);
    if (!Until(confirmShown, 10)) return state.SkipWithError("no confirmation of the price came");
    toConfirm += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    TapAt(confirm->convertPoint_toView(CGPointMake(confirm->bounds().size.width / 2, confirm->bounds().size.height / 2),
                                       nullptr));
    if (!Until(downloaded, 20)) return state.SkipWithError("the bought book was not downloaded");
    nav->popToViewController_animated(main, false);
    const auto onShelf = [&] { return CellShown(UIApplication::sharedApplication()->keyWindow(), bookID); };
    if (!Until(onShelf, 10)) return state.SkipWithError("the bought book's cell did not show on the shelf");
    auto frame = Host::renderKeyWindow();
    benchmark::DoNotOptimize(frame);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    KeepPicture("buy-to-shelf", frame);
    cpu += ProcessCpu() - cpu0;
    toDownloaded += std::chrono::duration<double>(downloadedAt - start).count();
    toRecorded += std::chrono::duration<double>(recordedAt - start).count();
    RunLoop::main().run(0.3);
  }
  // Of the wall time, the part until the record was downloaded: the shelf
  // gathers its reloads for 0.3 s before it shows the new cell.
  state.counters["downloaded_ms"] =
      toDownloaded * 1000 / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  // The part until the library held the book's record: the shelf shows
  // its cell 0.3 s after that (it gathers reloads).
  state.counters["recorded_ms"] = toRecorded * 1000 / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  // The part until the confirmation was in the window (the balance asked).
  state.counters["confirm_ms"] = toConfirm * 1000 / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  state.counters["cpu_ms"] = cpu * 1000 / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  // Each pass paid its own book from the wallet.
  const std::string bills = CurrencyRoutes::bills(core, "user:reader@example.org");
  int paid = 0;
  for (size_t at = bills.find("book "); at != std::string::npos; at = bills.find("book ", at + 1)) ++paid;
  if (paid != next) state.SkipWithError("a book reached the shelf without its price paid");
  state.counters["peak_rss_MiB"] = StepPeakMiB();
}

// The account's cloud shelf on the service holds 1,000 books (pushed once
// before); each pass is a new device's full sync of it: the pull state and
// the table emptied off the clock, then the paged pull with the reading
// history, the merges, the reconciliation with the library, the push, the
// table written and the history pushed, to the sync's end.
void BM_CloudSync1000(benchmark::State& state) {
  if (!Ready(state)) return;
  const auto& app = SignedInApp();
  if (!app.problem.empty()) return state.SkipWithError(app.problem.c_str());
  auto shelf = AccountManager::sharedManager()->cloudShelfManager();
  if (!shelf) return state.SkipWithError("the account has no cloud shelf");
  static const bool seeded = [] {
    std::string books;
    for (int i = 0; i < 1000; ++i)
      books += (i ? "," : "") + std::string("{\"book_id\":\"cloud-") + std::to_string(100000 + i) +
               "\",\"client_change_time\":\"" + std::to_string(1700000000000LL + i) + "\",\"group\":\"Group " +
               std::to_string(i % 7) + "\"}";
    auto push = HTTPFormRequest::requestWithURL(
        NSURL::URLWithString(NSString::fromUTF8(TheStore().service->url("/sync/shelf"))));
    push->setRequestMethod("POST"_ns);
    push->addPostValue_forKey(NSString::fromUTF8("{\"update_group\":{\"0\":[" + books + "]},\"base\":{\"0\":\"0\"}}"),
                              "data"_ns);
    HTTPRequest_QVExtend::appendUserInfo(push);
    push->startSynchronous();
    auto answer =
        as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(push->responseData(), 0, nullptr));
    auto code = answer ? as<NSNumber>(answer->objectForKey("code"_ns)) : nullptr;
    return code && code->integerValue() == 0;
  }();
  if (!seeded) return state.SkipWithError("the 1,000 records were not stored at the service");
  double cpu = 0;
  ResetPeak();
  for (auto _ : state) {
    if (!Until([&] { return !shelf->isSynchronizing(); })) return state.SkipWithError("a sync did not end");
    shelf->resetCloudManager();
    RunLoop::main().runUntilIdle();
    bool ok = false, failed = false;
    const double cpu0 = ProcessCpu();
    const auto start = std::chrono::steady_clock::now();
    shelf->setIsSynchronizing(true);
    shelf->sync_failed([&ok](const Ref<NSDictionary>&) { ok = true; }, [&failed] { failed = true; });
    if (!Until([&] { return ok || failed; }, 20) || !ok) return state.SkipWithError("the sync failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    cpu += ProcessCpu() - cpu0;
    shelf->setIsSynchronizing(false);
    if (shelf->books()->count() < 1000) return state.SkipWithError("the 1,000 records did not arrive");
  }
  state.counters["cpu_ms"] = cpu * 1000 / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  state.counters["peak_rss_MiB"] = StepPeakMiB();
}

// The store road as tools/demo/store_demo.py plays it (its service with the
// road's catalog, serials, keys and tiers, the account, the phone with
// wasteland side-loaded and the iPad, the App Store stand-in's file), each
// script a launch of its own: the runner starts the app through a wrapper
// that measures each launch. Wall time is the runner's whole (its keys,
// service and devices included); processor time and peak memory are the
// launches' own, the peak the largest.
void BM_StoreRoad(benchmark::State& state) {
  if (!Ready(state)) return;
  const fs::path demo = fs::path(SORVEL_DEMO_SCRIPT).parent_path();
  std::vector<std::string> scripts;  // in the runner's order: the phone's, then the iPad's
  for (const char* name : {"store-demo.script", "store-demo-currency.script", "store-demo-library.script",
                           "store-demo-ipad.script"})
    if (fs::exists(demo / name)) scripts.push_back(fs::path(name).stem().string());
  if (scripts.empty() || !fs::exists(demo / "store_demo.py")) return state.SkipWithError("no store road");
  // Run alone, no earlier step has made the work folder.
  fs::create_directories(WorkDir());
  const fs::path wrapper = WorkDir() / "measured-reader";
  const fs::path peaks = WorkDir() / "road-launches.txt";
  WriteText(wrapper, std::string("#!/bin/sh\nexec \"") + SORVEL_BENCH_MEASURE + "\" \"" + SORVEL_READER +
                         "\" \"$@\" 3>>\"" + peaks.string() + "\"\n");
  fs::permissions(wrapper, fs::perms::owner_all);
  long peak = 0;
  double cpu = 0;
  std::vector<long> each(scripts.size(), 0);
  for (auto _ : state) {
    std::error_code ec;
    fs::remove(peaks, ec);
    fs::remove_all(WorkDir() / "road", ec);
    const auto start = std::chrono::steady_clock::now();
    const int rc = bench_spawn::RunQuiet({"python3", (demo / "store_demo.py").string(), wrapper.string(),
                                          SORVEL_SERVICE, SORVEL_CORPUS, (WorkDir() / "road").string()});
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    std::ifstream in(peaks);
    std::vector<std::pair<long, double>> launches;
    long kib = 0;
    double ms = 0;
    while (in >> kib >> ms) launches.push_back({kib, ms});
    if (rc != 0 || launches.size() != scripts.size()) {
      state.SkipWithError("the store road failed");
      break;
    }
    for (size_t i = 0; i < launches.size(); ++i) {
      each[i] = std::max(each[i], launches[i].first);
      peak = std::max(peak, launches[i].first);
      cpu += launches[i].second;
    }
  }
  state.counters["cpu_ms"] = cpu / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
  for (size_t i = 0; i < scripts.size(); ++i)
    state.counters["peak_MiB_" + scripts[i]] = static_cast<double>(each[i]) / 1024.0;
}

}  // namespace

BENCHMARK(BM_LaunchToShelf)->Name("app/launch_to_shelf")->UseManualTime()->Iterations(1)->Repetitions(20)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MutoolFirstPage)->Name("app/peer_mutool_first_page")->UseManualTime()->Iterations(1)->Repetitions(20)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptedReading)->Name("app/scripted_reading")->UseRealTime()->Iterations(1)->Repetitions(3)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShelfScroll)->Name("app/shelf_scroll_frame")->UseManualTime()->Iterations(20)->Repetitions(20)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFromShelf)->Name("app/tap_cell_to_first_page")->UseManualTime()->Iterations(1)->Repetitions(20)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaunchAndOpen)->Name("app/launch_and_open_moby_dick")->UseManualTime()->Iterations(1)->Repetitions(20)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndWait)->Name("app/open_then_20_waits")->UseManualTime()->Iterations(1)->Repetitions(20)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndTurn)->Name("app/open_then_20_turns")->UseManualTime()->Iterations(1)->Repetitions(20)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
// The store's steps, after the shelf's: the app signs in for them.
BENCHMARK(BM_StoreHomeFirstFrame)->Name("app/store_home_first_frame")->UseManualTime()->Iterations(1)->Repetitions(20)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChromiumStoreHome)->Name("app/peer_chromium_store_home")->UseManualTime()->Iterations(1)->Repetitions(20)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchHints)->Name("app/search_hints_after_debounce")->UseManualTime()->Iterations(1)->Repetitions(20)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuyToShelf)->Name("app/app_store_buy_to_shelf")->UseManualTime()->Iterations(1)->Repetitions(20)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloudSync1000)->Name("app/cloud_sync_1000")->UseManualTime()->Iterations(1)->Repetitions(20)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreRoad)->Name("app/store_road")->UseManualTime()->Iterations(1)->Repetitions(3)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
