// A reading-theme switch (day 0 to night 1) over a settings panel on the
// iPhone 6 Plus (414 x 736 points at scale 3): four style-5 segmented
// controls, six list rows and the night mask; the theme notification
// restyles the segments, then the panel is laid out and rendered. No peer:
// the target is one frame (16 ms). One core, in process; the frame is drawn
// into one screen buffer kept across frames.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>

#include "Classes/BaseModule/Controls/Header/QVListRows.h"
#include "Classes/BaseModule/Controls/Header/QVSegmentedControl.h"
#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Classes/BaseModule/Views/Header/UIView_QVNightMode.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/RunLoop.h"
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

uint32_t gTheme = 0;

Ref<UIView> MakePanel() {
  auto panel = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 414, 736));
  panel->setBackgroundColor(UIColor::whiteColor());
  auto titles = NSArray::of({"小"_ns, "中"_ns, "大"_ns, "特大"_ns});
  CGFloat y = 20;
  for (int i = 0; i < 4; ++i) {
    panel->addSubview(QVSegmentedControl::alloc()->initWithFrame_andTitles_andSelectdIndex_andR_style(
        CGRectMake(15, y, 384, 34), titles, i % 4, 4, 5));
    y += 50;
  }
  for (int i = 0; i < 6; ++i) {
    auto row = QVCustomButton::alloc()->initWithFrame(CGRectMake(0, y, 414, 50));
    row->setTitle_forState(NSString::stringWithFormat("设置项 %d", i), UIControlStateNormal);
    row->setShowRightArraw(true);
    row->setUnderLineType(2);
    panel->addSubview(row);
    y += 50;
  }
  return panel;
}

// The screen's frame buffer, made once as a display's is.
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

void Render(const Ref<UIView>& panel) {
  panel->layoutIfNeeded();
  UIGraphicsPushContext(Screen());
  panel->drawViewHierarchyInRect_afterScreenUpdates(panel->bounds(), true);
  UIGraphicsPopContext();
}

void BM_ThemeSwitch(benchmark::State& state) {
  NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  UIDevice::Profile phone;
  phone.machine = "iPhone7,1";
  UIDevice::currentDevice()->configure(phone);
  UIScreen::mainScreen()->configure(CGSizeMake(414, 736), 3);
  UIGraphicsSetMainScreenScale(3);
  QVReadingSettingsAnswers answers;
  answers.readingTheme = [] { return gTheme; };
  QVReadingSettingsHooks::install(answers);
  auto panel = MakePanel();
  Render(panel);
  auto center = NSNotificationCenter::defaultCenter();
  const auto name = "GlobalReadingThemeChange"_ns;
  double cpu = 0;
  for (auto _ : state) {
    gTheme = 0;
    center->postNotificationName_object(name, nullptr);
    UIView_QVNightMode::removeNightMaskViews(panel, false);
    Render(panel);
    const double cpuStart = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    gTheme = 1;
    center->postNotificationName_object(name, nullptr);
    UIView_QVNightMode::makeNightMaskViews(panel);
    Render(panel);
    const auto end = std::chrono::steady_clock::now();
    cpu += ThreadCpuSeconds() - cpuStart;
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["cpu_ms"] = cpu * 1e3 / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

}  // namespace

BENCHMARK(BM_ThemeSwitch)->Name("theme_switch/panel/iphone6plus")->UseManualTime()->Iterations(100)->Repetitions(5)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
