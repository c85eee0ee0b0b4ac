// The drawn frame view at iPad size (about 768 x 1024 points at scale 2)
// with shadow, two border lines and an arrow: one size change and its
// redraw, 1,000 times per iteration, alternating between two heights or two
// widths. The
// template it draws stays the size of the arrow edge by a few dozen points,
// whatever the view's size. No peer. One core, in process.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "Classes/BaseModule/Views/Header/QVBackgroundView.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIDevice.h"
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

void BM_SizeChanges(benchmark::State& state) {
  NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  UIDevice::Profile ipad;
  ipad.name = ipad.model = "iPad";
  ipad.machine = "iPad3,4";
  ipad.idiom = UIUserInterfaceIdiomPad;
  UIDevice::currentDevice()->configure(ipad);
  UIScreen::mainScreen()->configure(CGSizeMake(768, 1024), 2);
  UIGraphicsSetMainScreenScale(2);

  auto v = QVBackgroundView::new_()->initWithFrame(CGRectMake(0, 0, 768, 1004));
  v->setRoundRadius(8);
  v->setShadowColor(UIColor::colorWithRed_green_blue_alpha(0, 0, 0, 0.5));
  v->setBackgroundFirstColor(UIColor::whiteColor());
  v->setBorderMainColor(UIColor::grayColor());
  v->setBorderSecondColor(UIColor::whiteColor());
  v->setBorderMainWidth(1);
  v->setBorderSecondWidth(1);
  v->setBorderType(2);
  v->setPointer({384, kQVPointerTop});
  v->layer()->displayIfNeeded();

  constexpr int kChanges = 1000;
  std::vector<double> each;
  each.reserve(kChanges);
  double cpu = 0;
  std::vector<double> medians;
  for (auto _ : state) {
    each.clear();
    const double cpuStart = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kChanges; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      // Arg 0: the height changes; arg 1: the width, so the template
      // (spanning the arrow's edge) is redrawn at its new width.
      v->setFrame(state.range(0) ? CGRectMake(0, 0, i % 2 ? 768 : 700, 1004) : CGRectMake(0, 0, 768, i % 2 ? 1004 : 700));
      v->layer()->displayIfNeeded();
      each.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    const auto end = std::chrono::steady_clock::now();
    cpu += ThreadCpuSeconds() - cpuStart;
    std::nth_element(each.begin(), each.begin() + kChanges / 2, each.end());
    medians.push_back(each[kChanges / 2]);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  std::sort(medians.begin(), medians.end());
  const CGSize t = v->drawLayer()->image() ? v->drawLayer()->image()->size() : CGSizeZero;
  state.counters["median_change_ms"] = medians.empty() ? 0 : medians[medians.size() / 2] * 1e3;
  state.counters["cpu_ms_per_1000"] = cpu * 1e3 / static_cast<double>(state.iterations());
  state.counters["template_w_pt"] = t.width;
  state.counters["template_h_pt"] = t.height;
  state.counters["redraws"] = static_cast<double>(v->templateDraws());
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

}  // namespace

BENCHMARK(BM_SizeChanges)->Name("frame_view/1000_size_changes/ipad")->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(
    benchmark::kMillisecond);
