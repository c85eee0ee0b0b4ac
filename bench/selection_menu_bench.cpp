// The end of a selection to the selection menu's first frame on the iPhone
// 6 Plus (1242 x 2208 pixels): the menu made for "Call me Ishmael" with its
// lookup answered, its view built, shown in a popover over the reading
// screen's host and the window drawn into a kept screen buffer. No peer:
// the target is one frame (16 ms). One core, in process.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Header/QVPopoverStyle.h"
#include "Classes/Reader/Panels/Header/ReadingSelectionViewController.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Foundation/Header/Sandbox.h"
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

// The menu's answers as the reading screen gives them.
class Reader : public ReadingSelectionViewControllerDelegate, public ReadingSelectionViewControllerDatasource {
 public:
  bool existDigest(const Ref<DigestModel>&) override { return false; }
  bool enableCorrection() override { return false; }
  bool autoShowDict() override { return true; }
  int64_t digestColorIndex(const Ref<DigestModel>&) override { return -1; }
  void selectionDigestColorChanged_digestModel(int64_t, const Ref<DigestModel>&) override {}
  void readingSelectionViewController_addDigest_animations(const Ref<ReadingSelectionViewController>&,
                                                           const Ref<DigestModel>&, Animations) override {}
  void selectionNote_digestModel(bool, const Ref<DigestModel>&) override {}
  void selectionRemoveDigestOrNote(const Ref<DigestModel>&) override {}
  void selectionCopy(const Ref<DigestModel>&) override {}
  void selectionCorrection(const Ref<DigestModel>&) override {}
  void selectionShare(const Ref<DigestModel>&) override {}
  void readingSelectionViewController_selectionDictAction_expandDict_animations(
      const Ref<ReadingSelectionViewController>&, const Ref<DigestModel>&, bool, Animations) override {}
  void readingSelectionViewController_defHeightChangedWithAnimations(const Ref<ReadingSelectionViewController>&,
                                                                     Animations a) override {
    if (a) a();
  }
  void selectionSearchInEmbededDict(const Ref<DigestModel>&) override {}
  void selectionSearchInOnlineWiki(const Ref<DigestModel>&) override {}
  void selectionSearch(const Ref<DigestModel>&) override {}
  void gotoDictSetting(const Ref<ReadingSelectionViewController>&) override {}
};

CGContextRef Screen() {
  static CGContextRef screen = [] {
    CGContextRef c = CGBitmapContextCreate(nullptr, 1242, 2208, 8, 1242 * 4, CGColorSpaceCreateDeviceRGB(),
                                           kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst);
    CGContextTranslateCTM(c, 0, 2208);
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

void BM_SelectionMenu(benchmark::State& state) {
  const auto root = std::filesystem::temp_directory_path() / ("selection-menu-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  Sandbox::setRoot(root.string());
  NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  UIDevice::Profile phone;
  phone.machine = "iPhone7,1";
  UIDevice::currentDevice()->configure(phone);
  UIScreen::mainScreen()->configure(CGSizeMake(414, 736), 3);
  UIGraphicsSetMainScreenScale(3);
  AccountManager::sharedManager()->postInit();
  CBPowerWord::defaultPowerWord()->setWordTable({{"Call me Ishmael", "the narrator of the book; an outcast"}});

  auto window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, 414, 736));
  window->makeKeyAndVisible();
  auto host = QVViewController::new_();
  window->setRootViewController(host);
  host->view()->setFrame(window->bounds());
  host->view()->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.97, 0.95, 0.9, 1));
  auto reader = std::make_shared<Reader>();
  auto style = QVPopoverStyle::new_();
  style->mainColor = UIColor::clearColor();
  style->secondColor = UIColor::clearColor();
  style->splitPointer = false;
  style->useImagePointer = false;
  style->atPopverController = false;
  Render(window);

  double cpu = 0;
  int64_t i = 0;
  for (auto _ : state) {
    // A new selection each time, so each lookup runs and answers.
    auto digest = DigestModel::new_();
    digest->setContent(i++ % 2 ? "Call me Ishmael"_ns : "call me Ishmael"_ns);
    const double cpuStart = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    auto menu = ReadingSelectionViewController::alloc()->initWithDigestModel_showRect(digest,
                                                                                      CGRectMake(40, 200, 120, 20));
    menu->setDelegate(reader);
    menu->setDatasource(reader);
    RunLoop::main().runUntilIdle();
    menu->setForceShowDict(true);
    menu->view();
    host->popoverController_withSize_withMaxSize_toRect_inView_andStyle_borderType(
        menu, menu->needSize(), menu->maxSize(), menu->showRect(), host->view(), style, 0);
    Render(window);
    const auto end = std::chrono::steady_clock::now();
    cpu += ThreadCpuSeconds() - cpuStart;
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    host->dismissQVPopoverControllerWithAnimated(false);
    RunLoop::main().runUntilIdle();
  }
  state.counters["cpu_ms"] = cpu * 1e3 / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = PeakRssMiB();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

}  // namespace

BENCHMARK(BM_SelectionMenu)->Name("selection_menu/first_frame/iphone6plus")->UseManualTime()->Iterations(100)
    ->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
