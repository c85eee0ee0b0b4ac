// One step of a margin-trimming drag on the iPhone 6 Plus (414 x 736 points
// at scale 3): the bottom-right handle's pan moves the box, and the frame is
// drawn into a kept 1242 x 2208 screen buffer. No peer: the target is 8 ms a
// step. One core, in process; the page is drawn once, as the reader hands
// the view its page once.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>

#include "Classes/Reader/Panels/Header/QVTrimMarginView.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Header/UIWindow.h"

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

// A letter page of grey text lines, at the screen's scale.
Ref<UIImage> Page(CGSize size) {
  UIGraphicsBeginImageContextWithOptions(size, true, 3);
  auto c = UIGraphicsGetCurrentContext();
  CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
  CGContextFillRect(c, CGRectMake(0, 0, size.width, size.height));
  CGContextSetFillColorWithColor(c, UIColor::colorWithWhite_alpha(0.3, 1)->CGColor());
  for (double y = size.height * 0.08; y < size.height * 0.92; y += 7)
    CGContextFillRect(c, CGRectMake(size.width * 0.1, y, size.width * 0.8, 3));
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

class Reader : public NSObject, public QVTrimMarginViewDelegate {
  NS_CLASS(Reader, NSObject)
 public:
  double getCurrentPageAspectRatioForIndex() override { return 612.0 / 792.0; }
  Ref<UIImage> trimMarginViewGetCurrentPageWithSize(CGSize size) override { return Page(size); }
  bool trimMarginViewNeedShowResotreMenuBarItem() override { return true; }
  void trimMarginViewShowMenu_toArea_useImagePointer(const Ref<QVTrimMarginView>&, CGRect, bool) override {}
  void trimMarginViewHideMenu() override {}
  void trimMarginViewDidClickCancelButton() override {}
  void trimMarginViewDidClickRestoreButton() override {}
  void trimMarginViewDidClickCompleteButton_pageCropMirror(CGRect, bool) override {}
};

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

void Render(const Ref<UIView>& view) {
  view->layoutIfNeeded();
  UIGraphicsPushContext(Screen());
  view->drawViewHierarchyInRect_afterScreenUpdates(view->bounds(), true);
  UIGraphicsPopContext();
}

void BM_TrimDrag(benchmark::State& state) {
  NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  UIDevice::Profile phone;
  phone.machine = "iPhone7,1";
  UIDevice::currentDevice()->configure(phone);
  UIScreen::mainScreen()->configure(CGSizeMake(414, 736), 3);
  UIGraphicsSetMainScreenScale(3);
  auto window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, 414, 736));
  auto reader = Reader::new_();
  auto view = QVTrimMarginView::alloc()->initWithFrame(window->bounds());
  view->setDelegate(std::static_pointer_cast<QVTrimMarginViewDelegate>(reader));
  window->addSubview(view);
  view->beginTrimMargins_pageCropMirror(CGRectMake(-0.1, -0.08, 0.8, 0.84), false);
  Render(view);
  auto handle = view->getOperationPointView(4);
  const CGPoint start = handle->superview()->convertPoint_toView(handle->center(), window);
  auto pan = view->panGesureRecognizer();
  pan->simulate(UIGestureRecognizerStateBegan, start);
  const CGRect before = view->imagePageContainerView()->frame();
  pan->simulate(UIGestureRecognizerStateChanged, CGPointMake(start.x - 20, start.y - 20));
  if (CGRectEqualToRect(before, view->imagePageContainerView()->frame())) {
    state.SkipWithError("the drag did not move the box");
    return;
  }
  double cpu = 0;
  int64_t step = 0;
  for (auto _ : state) {
    // Back and forth over 60 points, a few points a step as a finger goes.
    const double d = static_cast<double>((step++ % 30) < 15 ? step % 15 : 15 - step % 15) * 4;
    const CGPoint at = CGPointMake(start.x - d, start.y - d);
    const double cpuStart = ThreadCpuSeconds();
    const auto begin = std::chrono::steady_clock::now();
    pan->simulate(UIGestureRecognizerStateChanged, at);
    Render(view);
    const auto end = std::chrono::steady_clock::now();
    cpu += ThreadCpuSeconds() - cpuStart;
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
  }
  pan->simulate(UIGestureRecognizerStateEnded, start);
  state.counters["cpu_ms"] = cpu * 1e3 / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

}  // namespace

BENCHMARK(BM_TrimDrag)->Name("trim_drag/handle/iphone6plus")->UseManualTime()->Iterations(200)->Repetitions(5)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
