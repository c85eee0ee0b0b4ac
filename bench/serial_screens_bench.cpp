// A 500-chapter serial's three screens, each from its making to its first
// frame drawn at 1,242 x 2,208 pixels (iPhone 6 Plus) into one screen buffer
// kept across frames: the chapter list (its contents fetched from the local
// service, the first section of 100 laid out), the chapter selection screen
// at chapter 121 (five sections, the current one open) and the price panel
// at chapter 121 (four cards). The selection and the panel read the serial's
// stored detail. No peer: the target is 30 ms a screen. One core, in
// process; processor time and peak memory as counters.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Fiction/Header/ReadingFictionChapterViewController.h"
#include "Classes/Fiction/Header/ReadingFictionModel.h"
#include "Classes/Fiction/Header/ReadingFictionPriceViewController.h"
#include "Classes/Fiction/Header/ReadingFictionSelectViewController.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Header/UIWindow.h"
#include "Service/Core/Header/SerialRoutes.h"
#include "Service/Core/Header/ServiceCore.h"

namespace fs = std::filesystem;

namespace {

constexpr int kW = 414, kH = 736, kScale = 3;
constexpr int64_t kSerial = 8500;
constexpr int kChapters = 500;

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

const fs::path& WorkDir() {
  static const fs::path dir = fs::temp_directory_path() / ("serial-screens-bench-" + std::to_string(::getpid()));
  return dir;
}

Ref<NSString> SerialID() { return NSString::fromUTF8(std::to_string(kSerial)); }
Ref<NSString> ChapterID(int i) { return NSString::fromUTF8(std::to_string(kSerial * 1000 + i)); }

// The device, the service with the serial, and the serial's stored detail.
struct Device {
  ServiceCore* service = nullptr;
  Ref<UIWindow> window;
  Ref<ReadingFictionModel> model;
  std::vector<uint8_t> screen;

  Device() {
    fs::create_directories(WorkDir());
    Sandbox::setRoot((WorkDir() / "device").string());
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    UIDevice::Profile phone;
    phone.machine = "iPhone7,1";
    UIDevice::currentDevice()->configure(phone);
    UIScreen::mainScreen()->configure(CGSizeMake(kW, kH), kScale);
    UIGraphicsSetMainScreenScale(kScale);
    service = new ServiceCore((WorkDir() / "service").string());
    service->start(0);
    SerialRoutes::makeGeneratedSerial(*service, kSerial, kChapters);
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service->baseURL()), kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    BookManager::registerWithAccountManager();
    AccountManager::sharedManager()->postInit();
    const fs::path folder = AccountManager::fictionDataPath(SerialID())->utf8();
    fs::create_directories(folder);
    std::ofstream(folder / "detail.json", std::ios::binary) << SerialRoutes::detail(*service, std::to_string(kSerial));
    model = ReadingFictionModel::alloc()->initWithBookID_fromWeb(SerialID(), false);
    model->fictionChapterCount();  // the load is in
    window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, kW, kH));
    window->makeKeyAndVisible();
    screen.resize(static_cast<size_t>(kW * kScale) * kH * kScale * 4);
  }
  void draw() { renderInto(window, kScale, screen.data(), kW * kScale, kH * kScale, kW * kScale * 4); }
};

Device& TheDevice() {
  static Device* d = new Device();
  return *d;
}

template <class Make>
void Measure(benchmark::State& state, Make make) {
  auto& d = TheDevice();
  double cpu = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    Ref<UIViewController> shown = make(d);
    if (!shown) {
      state.SkipWithError("the screen did not come up");
      return;
    }
    d.draw();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count());
    cpu += ThreadCpuSeconds() - c0;
    shown->view()->removeFromSuperview();
    RunLoop::main().runUntilIdle();
  }
  state.counters["cpu_ms"] = cpu * 1e3 / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

void BM_ChapterList(benchmark::State& state) {
  Measure(state, [](Device& d) -> Ref<UIViewController> {
    auto list = ReadingFictionChapterViewController::alloc()->initWithBookId(SerialID());
    list->view()->setFrame(CGRectMake(0, 0, kW, kH));
    d.window->addSubview(list->view());
    // Until the contents are fetched and the table shows.
    for (int i = 0; i < 2000 && list->tableView()->isHidden(); ++i) {
      NetEngine::shared().waitUntilIdle(0.001);
      RunLoop::main().runUntilIdle();
    }
    if (list->tableView()->isHidden()) return nullptr;
    list->view()->layoutIfNeeded();
    list->tableView()->layoutIfNeeded();
    return list;
  });
}

void BM_SelectScreen(benchmark::State& state) {
  Measure(state, [](Device& d) -> Ref<UIViewController> {
    auto select = ReadingFictionSelectViewController::alloc()->init();
    select->setCurrentChapterID(ChapterID(121));
    select->setDatasource(Weak<ReadingFictionDatasource>(d.model));
    select->view()->setFrame(CGRectMake(0, 0, kW, kH));
    d.window->addSubview(select->view());
    select->view()->layoutIfNeeded();
    select->tableView()->layoutIfNeeded();
    return select;
  });
}

void BM_PricePanel(benchmark::State& state) {
  Measure(state, [](Device& d) -> Ref<UIViewController> {
    auto panel = ReadingFictionPriceViewController::alloc()->initWithCurrentChapterID_fictionDelegate_fictionDatasource(
        ChapterID(121), Weak<ReadingFictionPriceDelegate>(), Weak<ReadingFictionDatasource>(d.model));
    const CGFloat h = panel->view()->bounds().size.height;
    panel->view()->setFrame(CGRectMake(0, kH - h, kW, h));
    d.window->addSubview(panel->view());
    panel->view()->layoutIfNeeded();
    return panel;
  });
}

}  // namespace

BENCHMARK(BM_ChapterList)->Name("serial_screens/chapter_list/500")->UseManualTime()->Iterations(20)->Repetitions(5)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectScreen)->Name("serial_screens/select/500")->UseManualTime()->Iterations(20)->Repetitions(5)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PricePanel)->Name("serial_screens/price_panel/500")->UseManualTime()->Iterations(20)->Repetitions(5)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(WorkDir(), ec);
  return 0;
}
