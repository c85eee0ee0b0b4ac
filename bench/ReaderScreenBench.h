// What the reading-screen benchmarks share: a phone device (iPhone 6 Plus,
// 414 x 736 points at scale 3) in a fresh folder with the account hub, the
// engines started with one serif face, animations off; the screen's bitmap
// and the processor and memory figures they report.
#pragma once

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
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace reader_screen_bench {

namespace fs = std::filesystem;

inline constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

inline std::string Book(const char* name) { return std::string(SORVEL_CORPUS) + "/" + name; }

inline double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double PeakRssMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

struct World {
  fs::path root;
  Ref<AccountManager> hub;
  bool ready = false;
};

inline World& Setup(const char* folder) {
  static World w = [folder] {
    World w;
    w.root = fs::temp_directory_path() / (std::string(folder) + "-" + std::to_string(::getpid()));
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

inline CGContextRef Screen() {
  static CGContextRef screen = [] {
    CGContextRef c = CGBitmapContextCreate(nullptr, 414 * 3, 736 * 3, 8, 414 * 3 * 4, CGColorSpaceCreateDeviceRGB(),
                                           kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst);
    CGContextTranslateCTM(c, 0, 736 * 3);
    CGContextScaleCTM(c, 3, -3);
    return c;
  }();
  return screen;
}

// The median and slowest frame in milliseconds, processor time per
// iteration and the peak resident memory.
inline void ReportFrameTimes(benchmark::State& state, std::vector<double>& times, double cpuSeconds) {
  std::sort(times.begin(), times.end());
  if (!times.empty()) {
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["max_ms"] = times.back();
  }
  state.counters["cpu_ms"] = cpuSeconds * 1e3 / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

}  // namespace reader_screen_bench
