// The statistics page with a week's history: rebuildInfo (the counters,
// texts and the chart's data), the chart's setupTheView (axis labels and the
// three plot layers) and the page's render at 1,242 x 2,208 px (a 5.5-inch
// phone at scale 3), as the screen does them on the main thread after each
// refresh. One core, in process; wall and processor time per page and the
// peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>

#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/Personal/Header/UserReadingStatViewController.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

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

// A week read at 20:00 and 07:00, as the in-app web API gives it.
Ref<NSDictionary> Week() {
  auto hours = NSMutableArray::array();
  for (int h = 0; h < 24; ++h)
    hours->addObject(NSNumber::numberWithInt(h == 20 ? 12600 : h == 21 ? 6300 : h == 7 ? 8400 : 0));
  return NSDictionary::of({{"userAlias"_ns, "reader"_ns},
                           {"totalReadingBooks"_ns, NSNumber::numberWithInt(4)},
                           {"totalCompletedBooks"_ns, NSNumber::numberWithInt(1)},
                           {"totalDays"_ns, NSNumber::numberWithInt(7)},
                           {"totalReadingSeconds"_ns, NSNumber::numberWithInt(27300)},
                           {"rankingRatio"_ns, NSNumber::numberWithInt(6667)},
                           {"rankingRatioString"_ns, "67%"_ns},
                           {"timeDistribution"_ns, hours}});
}

void BM_StatsPage(benchmark::State& state) {
#ifdef SORVEL_APP_BUNDLE
  NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
#endif
  UIGraphicsSetMainScreenScale(3);
  UIScreen::mainScreen()->configure(CGSizeMake(414, 736), 3);
  auto page = QVUserReadingStatView::alloc()->initWithFrame(CGRectMake(0, 0, 414, 736));
  page->setBackgroundColor(UIColor::whiteColor());
  page->layoutSubviews();
  auto week = Week();
  double cpu = 0, pixels = 0;
  for (auto _ : state) {
    const double cpuStart = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    page->rebuildInfo(week);
    page->lineGraph()->setupTheView();
    auto image = UIView_QVExtend::qvScreenShotWithRect_offset_useDefaultScale(page, CGRectMake(0, 0, 414, 736),
                                                                            CGPointZero, true);
    const auto end = std::chrono::steady_clock::now();
    cpu += ThreadCpuSeconds() - cpuStart;
    if (!image) {
      state.SkipWithError("no image");
      return;
    }
    pixels = image->size().width * image->scale() * image->size().height * image->scale();
    benchmark::DoNotOptimize(image);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["cpu_ms"] = cpu * 1e3 / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = PeakRssMiB();
  state.counters["image_Mpx"] = pixels / 1e6;
}
BENCHMARK(BM_StatsPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

