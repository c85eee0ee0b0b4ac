// Controllers: the lazy view and the order of appearance, rotation and
// navigation callbacks, on the clock.
#include "Platform/TestKit/Header/TestKit.h"

using TestKit::UITestCase;

namespace {

using Log = std::vector<std::string>;

class Screen : public UIViewController {
  NS_CLASS(Screen, UIViewController)
 public:
  std::string name;
  Log* log = nullptr;
  UIInterfaceOrientationMask orientations = UIInterfaceOrientationMaskAll;
  int loads = 0;
  static Ref<Screen> make(const std::string& n, Log* l) {
    auto s = Screen::new_();
    s->name = n;
    s->log = l;
    return s;
  }
  void add(const std::string& e) {
    if (log) log->push_back(name + "." + e);
  }
  void viewDidLoad() override {
    ++loads;
    add("load");
  }
  void viewWillAppear(bool) override { add("willAppear"); }
  void viewDidAppear(bool) override { add("didAppear"); }
  void viewWillDisappear(bool) override { add("willDisappear"); }
  void viewDidDisappear(bool) override { add("didDisappear"); }
  void willRotateToInterfaceOrientation_duration(UIInterfaceOrientation o, NSTimeInterval) override {
    add("willRotate " + std::to_string(o));
  }
  void willAnimateRotationToInterfaceOrientation_duration(UIInterfaceOrientation o, NSTimeInterval) override {
    add("willAnimate " + std::to_string(o) + " width " + std::to_string(static_cast<int>(view()->bounds().size.width)));
  }
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation o) override { add("didRotate from " + std::to_string(o)); }
  UIInterfaceOrientationMask supportedInterfaceOrientations() override { return orientations; }
};

class NavLog : public NSObject, public UINavigationControllerDelegate {
  NS_CLASS(NavLog, NSObject)
 public:
  Log* log = nullptr;
  NavLog() {
    implements(&UINavigationControllerDelegate::navigationController_willShowViewController_animated,
               &UINavigationControllerDelegate::navigationController_didShowViewController_animated);
  }
  void navigationController_willShowViewController_animated(const Ref<UINavigationController>&,
                                                            const Ref<UIViewController>& c, bool) override {
    log->push_back("nav.willShow " + std::static_pointer_cast<Screen>(c)->name);
  }
  void navigationController_didShowViewController_animated(const Ref<UINavigationController>&,
                                                           const Ref<UIViewController>& c, bool) override {
    log->push_back("nav.didShow " + std::static_pointer_cast<Screen>(c)->name);
  }
};

class ViewControllerTest : public UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    window = TestKit::makeKeyWindow();
  }
  Ref<UIWindow> window;
  Log log;
};

TEST_F(ViewControllerTest, ViewIsMadeOnceOnFirstUseAndCodersAreRefused) {
  auto a = Screen::make("a", &log);
  EXPECT_FALSE(a->isViewLoaded());
  auto v = a->view();
  EXPECT_TRUE(a->isViewLoaded());
  EXPECT_EQ(a->view(), v);
  EXPECT_EQ(a->loads, 1);
  EXPECT_EQ(v->nextResponder(), id(a));
  EXPECT_EQ(v->frame().size.width, 375);
  EXPECT_FALSE(Screen::alloc()->initWithCoder(nullptr));
}

TEST_F(ViewControllerTest, RootPresentAndDismissInThePhonesOrder) {
  auto a = Screen::make("a", &log);
  window->setRootViewController(a);
  EXPECT_EQ(log, (Log{"a.load", "a.willAppear", "a.didAppear"}));
  EXPECT_EQ(a->view()->superview(), window);

  log.clear();
  auto b = Screen::make("b", &log);
  bool done = false;
  a->presentViewController_animated_completion(b, true, [&] {
    log.push_back("completion");
    done = true;
  });
  EXPECT_EQ(log, (Log{"b.load", "a.willDisappear", "b.willAppear"}));
  EXPECT_TRUE(b->isBeingPresented());
  TestKit::advance(0.15);
  EXPECT_FALSE(done);
  EXPECT_GT(b->view()->layer()->presentationLayer()->frame().origin.y, 1);
  TestKit::advance(0.3);
  EXPECT_EQ(log, (Log{"b.load", "a.willDisappear", "b.willAppear", "a.didDisappear", "b.didAppear", "completion"}));
  EXPECT_EQ(a->presentedViewController(), b);
  EXPECT_EQ(b->presentingViewController(), a);

  // One at a time.
  expectFaults(1, [&] { a->presentViewController_animated_completion(Screen::make("c", &log), false); });

  log.clear();
  b->dismissViewControllerAnimated_completion(true, [&] { log.push_back("completion"); });
  TestKit::advance(0.5);
  EXPECT_EQ(log, (Log{"b.willDisappear", "a.willAppear", "b.didDisappear", "a.didAppear", "completion"}));
  EXPECT_FALSE(a->presentedViewController());
  EXPECT_FALSE(b->view()->superview());
}

TEST_F(ViewControllerTest, PushAndPopSlideOnTheClockWithCallbacksInOrder) {
  auto a = Screen::make("a", &log), b = Screen::make("b", &log), c = Screen::make("c", &log);
  auto nav = UINavigationController::alloc()->initWithRootViewController(a);
  auto navLog = NavLog::new_();
  navLog->log = &log;
  nav->setDelegate(navLog);
  window->setRootViewController(nav);
  EXPECT_EQ(log, (Log{"a.load", "a.willAppear", "a.didAppear"}));
  EXPECT_EQ(a->navigationController(), nav);
  // The content sits under the translucent bar, which sits under the status bar.
  EXPECT_EQ(nav->navigationBar()->frame().origin.y, 20);
  EXPECT_EQ(a->view()->frame().origin.y, 0);

  log.clear();
  b->setTitle("Second"_ns);
  nav->pushViewController_animated(b, true);
  EXPECT_EQ(log, (Log{"nav.willShow b", "b.load", "a.willDisappear", "b.willAppear"}));
  TestKit::advance(0.2);
  const CGFloat midway = b->view()->layer()->presentationLayer()->frame().origin.x;
  EXPECT_GT(midway, 0);
  EXPECT_LT(midway, 375);
  TestKit::advance(0.3);
  EXPECT_EQ(log, (Log{"nav.willShow b", "b.load", "a.willDisappear", "b.willAppear", "a.didDisappear", "b.didAppear",
                      "nav.didShow b"}));
  EXPECT_EQ(nav->topViewController(), b);
  EXPECT_EQ(nav->navigationBar()->topItem()->title()->utf8(), "Second");
  EXPECT_FALSE(a->view()->superview());

  // A controller that is not extended lays out below the bar.
  c->setEdgesForExtendedLayout(UIRectEdgeNone);
  nav->pushViewController_animated(c, false);
  EXPECT_EQ(c->view()->frame().origin.y, 64);
  expectFaults(1, [&] { nav->pushViewController_animated(c, false); });

  // The bar's back button pops, animated.
  log.clear();
  nav->navigationBar()->backTapped();
  TestKit::advance(0.5);
  EXPECT_EQ(log, (Log{"nav.willShow b", "c.willDisappear", "b.willAppear", "c.didDisappear", "b.didAppear", "nav.didShow b"}));
  EXPECT_EQ(nav->viewControllers()->count(), 2u);
  EXPECT_FALSE(c->parentViewController());
  EXPECT_EQ(nav->navigationBar()->items()->count(), 2u);

  log.clear();
  auto popped = nav->popToRootViewControllerAnimated(false);
  EXPECT_EQ(popped->count(), 1u);
  EXPECT_EQ(log, (Log{"nav.willShow a", "b.willDisappear", "a.willAppear", "b.didDisappear", "a.didAppear", "nav.didShow a"}));
  EXPECT_FALSE(nav->popViewControllerAnimated(false)) << "the root stays";
}

TEST_F(ViewControllerTest, HiddenBarGivesTheContentTheWholeView) {
  auto a = Screen::make("a", nullptr);
  a->setEdgesForExtendedLayout(UIRectEdgeNone);
  auto nav = UINavigationController::alloc()->initWithRootViewController(a);
  window->setRootViewController(nav);
  EXPECT_EQ(a->view()->frame().origin.y, 64);
  nav->setNavigationBarHidden_animated(true, false);
  EXPECT_TRUE(nav->navigationBar()->isHidden());
  EXPECT_EQ(a->view()->frame().origin.y, 0);
  EXPECT_EQ(a->view()->frame().size.height, 667);
}

TEST_F(ViewControllerTest, RotationCallbacksAndRefusedOrientations) {
  auto a = Screen::make("a", &log);
  window->setRootViewController(a);
  log.clear();
  TestKit::rotate(UIDeviceOrientationLandscapeLeft);
  EXPECT_EQ(UIApplication::sharedApplication()->statusBarOrientation(), UIInterfaceOrientationLandscapeRight);
  EXPECT_EQ(log, (Log{"a.willRotate 3", "a.willAnimate 3 width 667", "a.didRotate from 1"}));

  log.clear();
  a->orientations = UIInterfaceOrientationMaskLandscape;
  TestKit::rotate(UIDeviceOrientationPortrait);
  EXPECT_EQ(UIApplication::sharedApplication()->statusBarOrientation(), UIInterfaceOrientationLandscapeRight);
  EXPECT_TRUE(log.empty());

  // A presented controller decides for itself.
  auto b = Screen::make("b", &log);
  b->orientations = UIInterfaceOrientationMaskPortrait;
  a->presentViewController_animated_completion(b, false);
  log.clear();
  TestKit::rotate(UIDeviceOrientationLandscapeRight);
  EXPECT_EQ(UIApplication::sharedApplication()->statusBarOrientation(), UIInterfaceOrientationLandscapeRight);
  TestKit::rotate(UIDeviceOrientationPortrait);
  EXPECT_EQ(UIApplication::sharedApplication()->statusBarOrientation(), UIInterfaceOrientationPortrait);
  // Both hear the turn: the presenter first.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "a.willRotate 1");
  EXPECT_EQ(log[1], "b.willRotate 1");
}

}  // namespace
