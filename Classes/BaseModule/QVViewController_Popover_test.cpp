#include <gtest/gtest.h>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

class Screen : public QVViewController {
  NS_CLASS(Screen, QVViewController)
 public:
  int closed = 0;
  int dismissActions = 0;
  bool night = false;
  void onCloseQVController() override { ++closed; }
  bool supportsNightTheme() override { return night; }
  void popoverGone() { ++dismissActions; }
  static void registerMethods(NSMethodTable& t) { t.add("popoverGone", &Screen::popoverGone); }
};

class PopoverTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    Start("iphone6plus");
  }
  void TearDown() override {
    QVReadingSettingsHooks::reset();
    UITestCase::TearDown();
  }
  void Start(const char* profile) {
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    presenter = std::static_pointer_cast<Screen>(Screen::alloc()->init());
    window->setRootViewController(presenter);
    presenter->view()->setFrame(window->bounds());
    presenter->view()->setBackgroundColor(UIColor::colorWithWhite_alpha(0.93, 1));
    TestKit::runUntilIdle();
  }
  Ref<Screen> NewScreen() { return std::static_pointer_cast<Screen>(Screen::alloc()->init()); }
  Ref<UIWindow> window;
  Ref<Screen> presenter;
};

TEST_F(PopoverTest, PresentingClosesWhatWasUpAndRunsItsActionOnce) {
  auto modal = NewScreen();
  presenter->modalController_withRect_roundRect_inView(modal, CGRectMake(20, 100, 300, 300), true, presenter->view());
  auto first = NewScreen();
  presenter->popoverController_withSize_toRect_inView_withDirection_withAnimationStyle_withDismissInvoke(
      first, CGSizeMake(200, 120), CGRectMake(100, 300, 40, 30), presenter->view(), -1, 0,
      presenter->createInvocation(SEL("popoverGone")));
  EXPECT_FALSE(presenter->modalController());
  EXPECT_EQ(modal->closed, 1);
  EXPECT_EQ(presenter->popController(), first);
  auto panel = presenter->popControllerPanel();
  EXPECT_EQ(panel->superview(), presenter->view());
  EXPECT_EQ(presenter->view()->subviewList().back(), panel);
  // Room above and below: above, the arrow on the panel's bottom edge.
  EXPECT_EQ(first->backgroundView()->pointer().type, kQVPointerBottom);
  EXPECT_TRUE(CGRectEqualToRect(panel->frame(), CGRectMake(20, 165, 200, 120)));

  auto second = NewScreen();
  presenter->popoverController_withSize_toRect_inView(second, CGSizeMake(200, 120), CGRectMake(100, 60, 40, 30),
                                                      presenter->view());
  EXPECT_EQ(presenter->dismissActions, 1);
  EXPECT_EQ(first->closed, 1) << "the popover's own controller hears it close";
  EXPECT_EQ(first->view()->superview(), nullptr);
  EXPECT_EQ(presenter->popControllerPanel(), panel) << "one panel, reused";
  EXPECT_EQ(second->backgroundView()->pointer().type, kQVPointerTop);
  presenter->dismissQVPopoverController();
  EXPECT_EQ(presenter->dismissActions, 1);
  EXPECT_FALSE(presenter->popController());
  EXPECT_EQ(panel->superview(), nullptr);
  // Nothing shown: no completion.
  bool ran = false;
  presenter->dismissQVPopoverControllerWithAnimated_withCompletion(true, [&] { ran = true; });
  TestKit::advance(1);
  EXPECT_FALSE(ran);
}

TEST_F(PopoverTest, AnimatedDismissalLeavesTheReusedPanelOpaque) {
  auto shown = NewScreen();
  presenter->popoverController_withSize_toRect_inView_withDirection_withAnimationStyle_withDismissInvoke(
      shown, CGSizeMake(200, 120), CGRectMake(100, 300, 40, 30), presenter->view(), -1, 0,
      presenter->createInvocation(SEL("popoverGone")));
  TestKit::advance(1);
  bool done = false;
  presenter->dismissQVPopoverControllerWithAnimated_withCompletion(true, [&] { done = true; });
  EXPECT_EQ(presenter->dismissActions, 1) << "right after the exit starts";
  EXPECT_FALSE(done);
  TestKit::advance(0.25);
  EXPECT_TRUE(done);
  EXPECT_EQ(presenter->popControllerPanel()->alpha(), 1);
  EXPECT_EQ(presenter->dismissActions, 1);
  EXPECT_FALSE(presenter->createInvocation(SEL("noSuchMethod")));
}

TEST_F(PopoverTest, NestedPopoverIsPlacedInTheOuterPresentersView) {
  auto outer = NewScreen();
  presenter->popoverController_withSize_toRect_inView(outer, CGSizeMake(300, 300), CGRectMake(180, 60, 40, 30),
                                                      presenter->view());
  auto outerPanel = presenter->popControllerPanel();
  auto inner = NewScreen();
  auto style = QVPopoverStyle::new_();
  ASSERT_TRUE(style->atPopverController);
  // A target near the outer popover's bottom, in its content's coordinates.
  outer->popoverController_withSize_toRect_inView_andStyle_borderType(inner, CGSizeMake(150, 100),
                                                                      CGRectMake(100, 250, 40, 30), outer->view(),
                                                                      style, 1);
  auto innerPanel = outer->popControllerPanel();
  EXPECT_EQ(innerPanel->superview(), outer->view());
  // Converted into the window: the inner panel sits inside the screen.
  const CGRect onScreen = innerPanel->convertRect_toView(innerPanel->bounds(), presenter->view());
  EXPECT_GE(onScreen.origin.y, 0);
  EXPECT_LE(CGRectGetMaxY(onScreen), 736);
  EXPECT_TRUE(CGRectEqualToRect(outer->oldPopRect(),
                                outer->view()->convertRect_toView(CGRectMake(100, 250, 40, 30), presenter->view())));
  EXPECT_EQ(inner->backgroundView()->borderType(), 1);
  EXPECT_TRUE(inner->backgroundView()->pointer().splitPointer);
  (void)outerPanel;
}

TEST_F(PopoverTest, NightBorderOnlyForScreensThatSupportIt) {
  QVReadingSettingsHooks::install({.readingTheme = [] { return uint32_t{1}; }});
  for (bool supports : {false, true}) {
    auto shown = NewScreen();
    shown->night = supports;
    auto style = QVPopoverStyle::new_();
    style->atPopverController = false;
    style->mainColor = UIColor::redColor();
    presenter->popoverController_withSize_toRect_inView_andStyle_borderType(
        shown, CGSizeMake(200, 120), CGRectMake(100, 300, 40, 30), presenter->view(), style, 1);
    CGFloat rgba[4] = {};
    shown->backgroundView()->borderMainColor()->getRed_green_blue_alpha(&rgba[0], &rgba[1], &rgba[2], &rgba[3]);
    if (supports)
      EXPECT_NEAR(rgba[0], 3 / 255.0, 1e-6);
    else
      EXPECT_EQ(rgba[0], 1);
  }
}

TEST_F(PopoverTest, ResizesKeepTheArrowsLookAndReachThePopoverWithoutAModalPanel) {
  auto shown = NewScreen();
  auto style = QVPopoverStyle::new_();
  style->atPopverController = false;
  style->useImagePointer = true;
  presenter->popoverController_withSize_toRect_inView_andStyle_borderType(
      shown, CGSizeMake(200, 120), CGRectMake(100, 300, 40, 30), presenter->view(), style, 0);
  presenter->changePopControllerSize_animated(CGSizeMake(220, 200), false);
  auto panel = presenter->popControllerPanel();
  EXPECT_EQ(panel->frame().size.height, 200);
  EXPECT_TRUE(shown->backgroundView()->pointer().splitPointer);
  EXPECT_TRUE(shown->backgroundView()->pointer().useImagePointer);
  // The screen-wide resize with no modal panel shown resizes the popover.
  bool extra = false;
  presenter->changeControllerSize_animated_animations(CGSizeMake(240, 160), true, [&] { extra = true; });
  TestKit::advance(0.5);
  EXPECT_TRUE(extra);
  EXPECT_EQ(panel->frame().size.width, 240);
  EXPECT_EQ(shown->backgroundView()->pointer().type, kQVPointerBottom);
  EXPECT_TRUE(shown->backgroundView()->pointer().splitPointer);
}

TEST_F(PopoverTest, Pictures) {
  struct Case {
    const char* name;
    CGRect button;  // as a fraction of the screen
    int32_t direction;
  } cases[] = {
      {"popover_points_up", {0.45, 0.12, 0, 0}, -1},
      {"popover_points_down", {0.45, 0.8, 0, 0}, -1},
      {"popover_points_sideways", {0.06, 0.5, 0, 0}, 2},
  };
  for (const char* profile : {"iphone6plus", "ipad"}) {
    for (const auto& c : cases) {
      Start(profile);
      const CGSize s = presenter->view()->bounds().size;
      auto button = UIButton::buttonWithType(UIButtonTypeCustom);
      button->setFrame(CGRectMake(std::round(s.width * c.button.origin.x), std::round(s.height * c.button.origin.y),
                                  60, 36));
      button->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.2, 0.45, 0.8, 1));
      presenter->view()->addSubview(button);
      auto shown = NewScreen();
      auto label = UILabel::new_()->initWithFrame(CGRectMake(16, 16, 180, 24));
      label->setText("Popover"_ns);
      shown->view()->addSubview(label);
      auto style = QVPopoverStyle::new_();
      style->atPopverController = false;
      style->fixedDirection = c.direction;
      style->mainColor = QVResourceObjects::shareObject()->borderColor();
      style->animationStyle = 9;
      shown->backgroundView()->setBackgroundFirstColor(UIColor::whiteColor());
      presenter->popoverController_withSize_toRect_inView_andStyle_borderType(
          shown, CGSizeMake(220, 140), button->frame(), presenter->view(), style, 1);
      TestKit::advance(1);
      EXPECT_SNAPSHOT(window, c.name) << profile;
    }
    // An alert-style panel over its dimming, and a right side panel.
    Start(profile);
    auto alert = NewScreen();
    alert->backgroundView()->setBackgroundFirstColor(UIColor::whiteColor());
    const CGSize s = presenter->view()->bounds().size;
    presenter->modalController_withRect_roundRect_inView_canTapDismissModal(
        alert, CGRectMake(std::round((s.width - 280) / 2), std::round((s.height - 160) / 2), 280, 160), true,
        presenter->view(), false);
    TestKit::advance(1);
    EXPECT_SNAPSHOT(window, "modal_alert_over_dimming") << profile;
    presenter->dismissQVModalControllerAnimated(false);
    auto side = NewScreen();
    side->backgroundView()->setBackgroundFirstColor(UIColor::colorWithWhite_alpha(0.98, 1));
    presenter->modalRightSideController(side);
    TestKit::advance(1);
    EXPECT_SNAPSHOT(window, "modal_right_side_panel") << profile;
  }
}

}  // namespace
