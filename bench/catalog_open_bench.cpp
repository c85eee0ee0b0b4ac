// The catalog button to the panel's first frame: moby-dick's panel is made
// (its chapter, bookmark and digest models and three pages), given the
// reading screen's frame on the iPhone 6 Plus, slid in (the 0.25 s slide
// advanced on the clock), its contents tab loaded with the 141 rows laid
// out, and drawn at 1,242 x 2,208 pixels into one screen buffer kept across
// frames. The book is paginated first. No peer: the target is one frame
// (16 ms). One core, in process. first_open_ms is the process's first
// opening, before the panel's kept row heights and pictures exist.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <filesystem>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/Reader/CatalogPanel/Header/CatalogListViewController.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
constexpr int kW = 414, kH = 736, kScale = 3;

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

double firstOpenMs = -1;

void BM_CatalogOpen(benchmark::State& state) {
  const std::string book = std::string(SORVEL_CORPUS) + "/epub/moby-dick.epub";
  if (!std::filesystem::exists(book) || !std::filesystem::exists(kSerif)) {
    state.SkipWithError("moby-dick.epub and fonts-dejavu-core are needed");
    return;
  }
  const auto root = std::filesystem::temp_directory_path() / "catalog_open_bench";
  std::filesystem::create_directories(root);
  Sandbox::setRoot(root.string());
  NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  UIDevice::Profile phone;
  phone.machine = "iPhone7,1";
  UIDevice::currentDevice()->configure(phone);
  UIScreen::mainScreen()->configure(CGSizeMake(kW, kH), kScale);
  UIGraphicsSetMainScreenScale(kScale);
  QVEBridgeServices::install({});
  DocKernelAdapter::initialize(NSString::fromUTF8(SORVEL_BINARY_DIR));
  DocKernelAdapter::registerFont_withPath("DejaVu Serif"_ns, NSString::fromUTF8(kSerif));
  DocKernelAdapter::setDefaultFont_withCharset("DejaVu Serif"_ns, 0);
  auto wrapper = DocKernelAdapter::openBook_andWorkingDir(NSString::fromUTF8(book), nullptr);
  if (!wrapper || !wrapper->prepareParseContent()) {
    state.SkipWithError("moby-dick.epub does not open");
    return;
  }
  auto source = ReadingViewDataSource::new_();
  source->adoptBook_bookID_format(wrapper, "moby"_ns, 3);
  auto data = ReadingDataModel::alloc()->initWithPath(NSString::fromUTF8((root / "ReadingData.xml").string()));
  data->loadDataWithDocument_bookID_isSorvelBook(wrapper, "moby"_ns, false);
  source->setDataModel(data);
  // The book is paginated before the panel opens, as on a reading screen,
  // so no background work of the book runs into the timed frames.
  source->layoutWithFontSize_andRect(48, CGRectMake(0, 0, kW * kScale, kH * kScale));
  source->pageBreaker()->waitUntilIdle();
  RunLoop::main().runUntilIdle();

  auto window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, kW, kH));
  window->makeKeyAndVisible();
  std::vector<uint8_t> screen(static_cast<size_t>(kW * kScale) * kH * kScale * 4);
  const CGFloat panelW = kW - 50;
  double cpu = 0;
  size_t rows = 0;
  for (auto _ : state) {
    const double cpuStart = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    auto panel = CatalogListViewController::alloc()->initWithDataSource_andReadingData(source, data);
    panel->view()->setFrame(CGRectMake(-panelW, 0, panelW, kH));
    window->addSubview(panel->view());
    UIView::animateWithDuration_animations(0.25, [&] { panel->view()->setFrame(CGRectMake(0, 0, panelW, kH)); });
    RunLoop::main().advance(0.25);
    panel->reloadCurrentData();
    renderInto(window, kScale, screen.data(), kW * kScale, kH * kScale, kW * kScale * 4);
    const auto end = std::chrono::steady_clock::now();
    cpu += ThreadCpuSeconds() - cpuStart;
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    // The process's first opening: row heights and tab pictures not yet kept.
    if (firstOpenMs < 0) firstOpenMs = std::chrono::duration<double>(end - start).count() * 1e3;
    rows = panel->chapterModel()->chapterCountBySection(0);
    panel->onClose();
    panel->view()->removeFromSuperview();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["first_open_ms"] = firstOpenMs;
  state.counters["cpu_ms"] = cpu * 1e3 / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = PeakRssMiB();
  source->closeBook();
}

}  // namespace

BENCHMARK(BM_CatalogOpen)->Name("catalog_open/moby-dick/iphone6plus")->UseManualTime()->Iterations(30)->Repetitions(5)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
