// The shelf's book animations on the iPad (768 x 1024 points at scale 2):
//
// - open_from_cover: moby-dick.epub reopened from its shelf cover while the
//   page picture kept at its last close still matches the settings; timed
//   from the coordinator's openBook:withAnimation: (the reading screen is
//   already made) until the window has drawn the flip's first frame into a
//   kept 1536 x 2048 screen buffer. Target: median at most 50 ms.
//   open_from_cover_cold: the same with the picture read from its file, as
//   the first opening after a launch does (no target of its own).
// - save_snapshot: the last-reading record and a 2048 x 1536 page picture
//   written as the book closes in landscape. Target: median at most 60 ms.
//
// No peer: both are targets of one frame's work. One core, in process, on
// the virtual clock.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Platform/Foundation/Header/NSDate.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRepetitions = 3;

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

// The coordinator with a clock on the opening: it starts when the opening
// starts and notes whether the kept picture matched.
class TimedMediator : public CoordinatingMediator {
  NS_CLASS(TimedMediator, CoordinatingMediator)
 public:
  void openBook_withAnimation(const Ref<NSDictionary>& context, bool animated) override {
    const auto readStart = std::chrono::steady_clock::now();
    matched = getLastReadingScreenShot(false) != nullptr;
    readSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - readStart).count();
    cpuStart = ThreadCpuSeconds();
    start = std::chrono::steady_clock::now();
    CoordinatingMediator::openBook_withAnimation(context, animated);
    openSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  double readSeconds = 0, openSeconds = 0;
  bool matched = false;
  double cpuStart = 0;
  std::chrono::steady_clock::time_point start;
};

struct World {
  fs::path root;
  Ref<AccountManager> hub;
  Ref<BookInfo> book;
  Ref<UIWindow> window;
  Ref<TimedMediator> m;
  bool ready = false;
};

void Settle(double seconds) {
  RunLoop::main().advance(seconds);
  RunLoop::main().runUntilIdle();
}

World& Setup() {
  static World w = [] {
    World w;
    if (!fs::exists(Book()) || !fs::exists(reading_screen_test::kSerif)) return w;
    UIDevice::Profile pad;
    pad.name = pad.model = "iPad";
    pad.machine = "iPad4,1";
    pad.idiom = UIUserInterfaceIdiomPad;
    UIDevice::currentDevice()->configure(pad);
    UIScreen::mainScreen()->configure(CGSizeMake(768, 1024), 2);
    UIGraphicsSetMainScreenScale(2);
    if (!reading_screen_test::startReadingDevice("book-flip-bench", SORVEL_APP_BUNDLE, SORVEL_BINARY_DIR, &w.root,
                                                 &w.hub))
      return w;
    w.hub->userSetting()->setOpenLastBook(false);
    w.book = w.hub->bookManager()->importExternalFile_excludeFromBackup(
        NSURL::fileURLWithPath(NSString::fromUTF8(Book())), false);
    if (!w.book) return w;
    w.window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, 768, 1024));
    w.window->makeKeyAndVisible();
    w.m = std::static_pointer_cast<TimedMediator>(TimedMediator::alloc()->init());
    w.window->setRootViewController(w.m->appRootViewController());
    w.m->requestViewChangeByTag(1);
    Settle(1.1);
    w.ready = true;
    return w;
  }();
  return w;
}

CGContextRef Screen() {
  static CGContextRef screen = [] {
    CGContextRef c = CGBitmapContextCreate(nullptr, 768 * 2, 1024 * 2, 8, 768 * 2 * 4, CGColorSpaceCreateDeviceRGB(),
                                           kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst);
    CGContextTranslateCTM(c, 0, 1024 * 2);
    CGContextScaleCTM(c, 2, -2);
    return c;
  }();
  return screen;
}

void Draw(const Ref<UIWindow>& window) {
  window->layoutIfNeeded();
  UIGraphicsPushContext(Screen());
  window->drawViewHierarchyInRect_afterScreenUpdates(window->bounds(), true);
  UIGraphicsPopContext();
}

Ref<NSDictionary> CoverContext(const Ref<BookInfo>& book) {
  return NSDictionary::of({{"book_id"_ns, book->bookID()},
                           {"imgCover"_ns, UIImage::imageNamed("bookcover_default"_ns)},
                           {"coverRect"_ns, NSStringFromCGRect(CGRectMake(30, 120, 84, 112))}});
}

// Opens from the cover, lets the flip end and the page show, and closes:
// the close keeps the page picture the next opening flips to.
void OpenAndClose(World& w) {
  w.m->requestViewChangeByTag_parameters(4, CoverContext(w.book));
  Settle(3);
  w.m->animatedCloseBookWithCompletion(nullptr);
  Settle(3);
}

// cold: as after a launch, the picture is read from its file (a memory
// warning drops the one the close kept).
void OpenFromCover(benchmark::State& state, bool cold) {
  World& w = Setup();
  if (!w.ready) {
    state.SkipWithError("moby-dick.epub, the serif face or the engines are missing");
    return;
  }
  OpenAndClose(w);
  if (cold) UIApplication::sharedApplication()->receiveMemoryWarning();
  RunLoop::main().runUntilIdle();
  double cpu = 0, draw = 0;
  w.m->readSeconds = w.m->openSeconds = 0;
  int64_t unmatched = 0;
  for (auto _ : state) {
    w.m->requestViewChangeByTag_parameters(4, CoverContext(w.book));
    const auto drawStart = std::chrono::steady_clock::now();
    Draw(w.window);
    const auto end = std::chrono::steady_clock::now();
    draw += std::chrono::duration<double>(end - drawStart).count();
    cpu += ThreadCpuSeconds() - w.m->cpuStart;
    state.SetIterationTime(std::chrono::duration<double>(end - w.m->start).count());
    if (!w.m->matched) ++unmatched;
    state.PauseTiming();
    Settle(3);
    w.m->animatedCloseBookWithCompletion(nullptr);
    Settle(3);
    if (cold) UIApplication::sharedApplication()->receiveMemoryWarning();
    RunLoop::main().runUntilIdle();
    state.ResumeTiming();
  }
  if (unmatched) state.SkipWithError("the kept page picture did not match the settings");
  const double n = static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = cpu * 1e3 / n;
  // Where the time goes: the coordinator's opening, the frame's drawing, and
  // (outside the timing) one read of the kept picture.
  state.counters["open_ms"] = w.m->openSeconds * 1e3 / n;
  state.counters["draw_ms"] = draw * 1e3 / n;
  state.counters["picture_read_ms"] = w.m->readSeconds * 1e3 / n;
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

void BM_OpenFromCover(benchmark::State& state) { OpenFromCover(state, false); }
void BM_OpenFromCoverCold(benchmark::State& state) { OpenFromCover(state, true); }

Ref<UIImage> LandscapePage() {
  // 1024 x 768 points at scale 2: a page picture of 2048 x 1536 pixels, with
  // text-like rows so the PNG coder has real work.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(1024, 768), true, 2);
  auto c = UIGraphicsGetCurrentContext();
  CGContextSetFillColorWithColor(c, UIColor::colorWithRed_green_blue_alpha(0.97, 0.95, 0.9, 1)->CGColor());
  CGContextFillRect(c, CGRectMake(0, 0, 1024, 768));
  CGContextSetFillColorWithColor(c, UIColor::colorWithRed_green_blue_alpha(0.2, 0.2, 0.2, 1)->CGColor());
  for (int page = 0; page < 2; ++page)
    for (int row = 0; row < 30; ++row)
      for (int word = 0; word < 12; ++word) {
        const double x = 40 + page * 512 + word * 36 + (row * 7 + word * 13) % 9;
        CGContextFillRect(c, CGRectMake(x, 50 + row * 22, 22 + (row + word) % 11, 11));
      }
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

void BM_SaveSnapshot(benchmark::State& state) {
  World& w = Setup();
  if (!w.ready) {
    state.SkipWithError("moby-dick.epub, the serif face or the engines are missing");
    return;
  }
  auto picture = LandscapePage();
  if (!picture || picture->size().width * picture->scale() != 2048) {
    state.SkipWithError("the page picture is not 2048 pixels wide");
    return;
  }
  w.m->setOpeningBookContext(NSDictionary::of({{"book_id"_ns, w.book->bookID()}}));
  // The book file's date, as a close records it, so the picture reads back.
  auto date = w.hub->bookFileModifyDate(w.book->bookID());
  double cpu = 0;
  for (auto _ : state) {
    const double cpuStart = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    w.m->saveLastReadingConfig_modifyDate_screenshot(true, date, picture);
    const auto end = std::chrono::steady_clock::now();
    cpu += ThreadCpuSeconds() - cpuStart;
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  // The picture read back as an opening reads it (outside the timing).
  const auto readStart = std::chrono::steady_clock::now();
  const bool readBack = w.m->getLastReadingScreenShot(true) != nullptr;
  const double readMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - readStart).count();
  const auto fileStart = std::chrono::steady_clock::now();
  auto decoded = UIImage::imageWithContentsOfFile(AccountManager::bookLastScreenShotFile(w.book->bookID()));
  const double decodeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - fileStart).count();
  if (!readBack || !decoded) state.SkipWithError("the saved picture does not read back");
  state.counters["read_back_ms"] = readMs;
  state.counters["png_decode_ms"] = decodeMs;
  // After the program's last run the device folder goes.
  static int runs = 0;
  if (++runs == kRepetitions) {
    std::error_code ec;
    fs::remove_all(w.root, ec);
  }
  w.m->setOpeningBookContext(nullptr);
  state.counters["cpu_ms"] = cpu * 1e3 / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

}  // namespace

BENCHMARK(BM_OpenFromCover)->Name("book_flip/open_from_cover/ipad")->UseManualTime()->Iterations(20)
    ->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFromCoverCold)->Name("book_flip/open_from_cover_cold/ipad")->UseManualTime()->Iterations(20)
    ->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSnapshot)->Name("book_flip/save_snapshot_2048x1536")->UseManualTime()->Iterations(20)
    ->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
