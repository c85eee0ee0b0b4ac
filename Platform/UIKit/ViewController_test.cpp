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

namespace {

// A finger from the left edge to a fraction of the width, resting there
// (so it lifts without speed) unless flicked; answers the views' x while held.
struct SwipeHeld {
  CGFloat top, below;
};
SwipeHeld EdgeSwipe(CGFloat startX, CGFloat fraction, bool flick, const std::function<void()>& whileHeld = nullptr,
                    const Ref<UINavigationController>& nav = nullptr) {
  TestKit::Hand hand;
  const CGFloat y = 300, to = startX + 375 * fraction;
  hand.down({CGPointMake(startX, y)});
  const int steps = flick ? 4 : 20;
  for (int i = 1; i <= steps; ++i) hand.moveTo({CGPointMake(startX + (to - startX) * i / steps, y)});
  SwipeHeld held{};
  if (nav && nav->viewControllers()->count() > 1) {
    auto controllers = nav->viewControllers();
    auto top = std::static_pointer_cast<UIViewController>(controllers->lastObject());
    auto below = std::static_pointer_cast<UIViewController>(controllers->objectAtIndex(controllers->count() - 2));
    held = {top->view()->frame().origin.x, below->isViewLoaded() ? below->view()->frame().origin.x : 0};
  }
  if (whileHeld) whileHeld();
  hand.up(flick ? 1.0 / 60 : 0.3);
  TestKit::advance(0.5);
  return held;
}

}  // namespace

TEST_F(ViewControllerTest, EdgeSwipePopsPastHalfwayAndCancelsBefore) {
  struct Case {
    const char* name;
    CGFloat startX, fraction;
    bool flick;
    bool pops;
    Log log;
  };
  const Log begin{"nav.willShow a", "b.willDisappear", "a.willAppear"};
  auto with = [&](Log tail) {
    Log l = begin;
    l.insert(l.end(), tail.begin(), tail.end());
    return l;
  };
  const Case cases[] = {
      {"cancelled at 40 %", 5, 0.4, false, false,
       with({"a.willDisappear", "b.willAppear", "a.didDisappear", "b.didAppear"})},
      {"finished at 60 %", 5, 0.6, false, true, with({"b.didDisappear", "a.didAppear", "nav.didShow a"})},
      {"flicked at 30 %", 5, 0.3, true, true, with({"b.didDisappear", "a.didAppear", "nav.didShow a"})},
      {"from 40 points in: no pop", 40, 0.6, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    auto a = Screen::make("a", nullptr), b = Screen::make("b", nullptr);
    auto nav = UINavigationController::alloc()->initWithRootViewController(a);
    auto navLog = NavLog::new_();
    navLog->log = &log;
    nav->setDelegate(navLog);
    window->setRootViewController(nav);
    nav->pushViewController_animated(b, false);
    a->log = b->log = &log;
    log.clear();
    const SwipeHeld held = EdgeSwipe(c.startX, c.fraction, c.flick, nullptr, nav);
    EXPECT_EQ(log, c.log);
    if (!c.log.empty() && !c.flick) {
      // While held, the top view follows the finger and the one below comes in behind it.
      EXPECT_NEAR(held.top, 375 * c.fraction, 0.5);
      EXPECT_NEAR(held.below, -375 * 0.3 * (1 - c.fraction), 0.5);
    }
    EXPECT_EQ(nav->topViewController(), c.pops ? Ref<UIViewController>(a) : Ref<UIViewController>(b));
    EXPECT_EQ(nav->navigationBar()->items()->count(), c.pops ? 1u : 2u);
    // Only the top view stays in the container, in place.
    auto top = nav->topViewController();
    auto container = top->view()->superview();
    ASSERT_TRUE(container);
    EXPECT_EQ(top->view()->frame().origin.x, 0);
    EXPECT_EQ(container->subviews()->count(), 1u);
    if (c.pops) {
      EXPECT_FALSE(b->parentViewController());
    }
  }
}

TEST_F(ViewControllerTest, EdgeSwipeNeedsABackButtonAndShowsHalfway) {
  auto a = Screen::make("a", &log), b = Screen::make("b", &log);
  auto nav = UINavigationController::alloc()->initWithRootViewController(a);
  window->setRootViewController(nav);
  // The root alone: nothing to go back to.
  log.clear();
  EdgeSwipe(5, 0.6, false);
  EXPECT_TRUE(log.empty());
  nav->pushViewController_animated(b, false);
  // A left item in place of the back button turns the swipe off.
  b->navigationItem()->setLeftBarButtonItem(UIBarButtonItem::alloc()->initWithTitle_style_target_action("X"_ns, UIBarButtonItemStylePlain, nullptr, SEL()));
  log.clear();
  EdgeSwipe(5, 0.6, false);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(nav->topViewController(), b);
  b->navigationItem()->setLeftBarButtonItem(nullptr);
  // Half way: the snapshot while the finger rests there; then it pops.
  nav->setNavigationBarHidden(true);
  a->view()->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.2, 0.5, 0.8, 1));
  b->view()->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.95, 0.8, 0.3, 1));
  auto mark = UIView::alloc()->initWithFrame(CGRectMake(20, 100, 120, 120));
  mark->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.8, 0.2, 0.2, 1));
  b->view()->addSubview(mark);
  EdgeSwipe(5, 0.5, false, [&] { EXPECT_SNAPSHOT(nav->view(), "platform_edge_swipe_half"); });
  EXPECT_EQ(nav->topViewController(), b) << "exactly half way stays";
}
