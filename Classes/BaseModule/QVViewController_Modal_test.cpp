#include <gtest/gtest.h>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/CATransform3D.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

// A child that counts its close hook.
class Child : public QVViewController {
  NS_CLASS(Child, QVViewController)
 public:
  int closed = 0;
  int rounded = 0;
  void onCloseQVController() override { ++closed; }
  void onSetRoundRadius() override { ++rounded; }
};

class ModalTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    Start("iphone6plus");
  }
  void Start(const char* profile) {
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    presenter = QVViewController::alloc()->init();
    window->setRootViewController(presenter);
    presenter->view()->setFrame(window->bounds());
    TestKit::runUntilIdle();
  }
  Ref<Child> NewChild(int32_t style = 0) {
    auto c = std::static_pointer_cast<Child>(Child::alloc()->init());
    c->setQvModalPresentStyle(style);
    return c;
  }
  // The first scale of the entrance's transform key frames: 0.1 for the
  // alert zoom, 0.99 for the pop; 0 when the panel slides.
  double EntranceScale(const Ref<UIView>& panel) {
    auto a = std::dynamic_pointer_cast<CAKeyframeAnimation>(panel->layer()->animationForKey("transform"_ns));
    if (!a) return 0;
    auto first = std::static_pointer_cast<NSValue>(a->values()->objectAtIndex(0));
    return NSValue_CATransform3DAdditions::CATransform3DValue(first).m11;
  }
  void Keyboard(CGRect end, bool withDuration = true) {
    auto info = NSMutableDictionary::dictionary();
    info->setObject_forKey(NSValue::valueWithCGRect(end), UIKeyboardFrameEndUserInfoKey);
    if (withDuration) info->setObject_forKey(NSNumber::numberWithDouble(0.25), UIKeyboardAnimationDurationUserInfoKey);
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(UIKeyboardWillChangeFrameNotification,
                                                                                nullptr, info);
  }
  Ref<UIWindow> window;
  Ref<QVViewController> presenter;
};

TEST_F(ModalTest, EntranceByTapFlagAndStyle) {
  struct Case {
    bool tap;
    int32_t style;
    double scale;  // 0.1 alert, 0.99 pop, 0 slide
  } cases[] = {{true, 0, 0.99}, {true, 1, 0.99}, {true, 2, 0}, {true, 5, 0.99},
               {false, 0, 0.1}, {false, 1, 0.99}, {false, 2, 0}, {false, 5, 0}};
  for (const auto& c : cases) {
    auto child = NewChild(c.style);
    presenter->modalController_withRect_roundRect_inView_canTapDismissModal(child, CGRectMake(40, 100, 300, 200), true,
                                                                            presenter->view(), c.tap);
    auto panel = presenter->controllerPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(EntranceScale(panel), c.scale) << "tap " << c.tap << " style " << c.style;
    EXPECT_EQ(child->modalingController(), presenter);
    EXPECT_EQ(child->view()->superview(), panel);
    EXPECT_EQ(child->rounded, 1);
    EXPECT_EQ(child->backgroundView()->roundRadius(), 6);
    EXPECT_EQ(child->backgroundView()->borderType(), 1);
    // The dimming panel: only with the tap flag off, as nothing asked for it.
    EXPECT_EQ(presenter->blackPanel()->superview() != nullptr, !c.tap);
    TestKit::advance(1);
    EXPECT_TRUE(CGRectEqualToRect(panel->frame(), CGRectMake(40, 100, 300, 200)));
    EXPECT_EQ(panel->alpha(), 1);
    presenter->dismissQVModalControllerAnimated(false);
    EXPECT_EQ(child->closed, 1);
    EXPECT_FALSE(presenter->modalController());
    EXPECT_EQ(panel->superview(), nullptr);
  }
}

TEST_F(ModalTest, ExitDurations) {
  // Style 1 with the tap flag off pops in but leaves with the alert exit.
  struct Case {
    const char* profile;
    bool tap;
    int32_t style;
    double seconds;
    double slideAlpha;  // the panel's alpha while it leaves; -1: not a slide
  } cases[] = {
      {"iphone6plus", true, 0, 0.2, -1}, {"iphone6plus", false, 1, 0.2, -1}, {"iphone6plus", false, 2, 0.3, 0.6},
      {"ipad", false, 2, 0.4, 0},        {"iphone4", true, 2, 0.3, 0.6},
  };
  for (const auto& c : cases) {
    Start(c.profile);
    auto child = NewChild(c.style);
    presenter->modalController_withRect_roundRect_inView_canTapDismissModal(child, CGRectMake(10, 100, 200, 150), false,
                                                                            presenter->view(), c.tap);
    TestKit::advance(1);
    auto panel = presenter->controllerPanel();
    presenter->dismissQVModalController();
    if (c.slideAlpha >= 0) {
      EXPECT_NEAR(panel->alpha(), c.slideAlpha, 1e-6) << c.profile;
    }
    TestKit::advance(c.seconds - 0.02);
    EXPECT_EQ(presenter->modalController(), child) << c.profile << " still leaving";
    TestKit::advance(0.04);
    EXPECT_FALSE(presenter->modalController()) << c.profile << " " << c.style;
    EXPECT_EQ(child->closed, 1);
  }
}

TEST_F(ModalTest, SlideSidesStartOffScreen) {
  // 6 Plus: 414 x 736, off-screen at 736.
  struct Case {
    int32_t side;
    CGPoint start;
  } cases[] = {{kQVSlideTop, {40, -200}}, {kQVSlideRight, {736, 100}}, {kQVSlideBottom, {40, 736}},
               {kQVSlideLeft, {-300, 100}}};
  for (const auto& c : cases) {
    auto child = NewChild(kQVModalPresentSlide);
    presenter
        ->modalController_withRect_roundRect_inView_from_autoresizingMask_canTapDismissModal_customBackground_moveWhenShowKeyborad(
            child, CGRectMake(40, 100, 300, 200), false, presenter->view(), c.side, 0, false, false, false);
    auto panel = presenter->controllerPanel();
    const CGPoint shown = panel->layer()->presentation().position;
    EXPECT_NEAR(shown.x - 150, c.start.x, 0.5) << c.side;
    EXPECT_NEAR(shown.y - 100, c.start.y, 0.5) << c.side;
    EXPECT_EQ(presenter->tapBlackViewGesture()->isEnabled(), c.side == kQVSlideRight);
    TestKit::advance(1);
    presenter->dismissQVModalControllerAnimated(false);
  }
}

TEST_F(ModalTest, StackedPanelsLeaveOneAtATime) {
  auto first = NewChild(), second = NewChild();
  presenter->modalController_withRect_roundRect_inView_canTapDismissModal(first, CGRectMake(20, 100, 300, 300), true,
                                                                          presenter->view(), false);
  auto lowerDim = presenter->blackPanel();
  presenter->modalController_withRect_roundRect_inView_canTapDismissModal(second, CGRectMake(40, 150, 200, 200), true,
                                                                          presenter->view(), false);
  TestKit::advance(1);
  EXPECT_EQ(presenter->modalControllerInfoStack()->count(), 2u);
  presenter->dismissQVModalController();
  TestKit::advance(1);
  EXPECT_EQ(presenter->modalController(), first);
  EXPECT_EQ(second->closed, 1);
  EXPECT_EQ(first->closed, 0);
  EXPECT_EQ(lowerDim->superview(), presenter->view());
  // Removing a child that is not on top changes nothing.
  presenter->removeModalController(second);
  EXPECT_EQ(presenter->modalController(), first);
  presenter->dismissQVModalController();
  TestKit::advance(1);
  EXPECT_FALSE(presenter->modalController());
  EXPECT_EQ(lowerDim->superview(), nullptr);
  // With nothing left, a dismissal does nothing and skips its completion.
  bool ran = false;
  presenter->dismissOnlyQVModalControllerAnimated_withCompletion(true, [&] { ran = true; });
  TestKit::advance(1);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(presenter->controllerPanel());
  EXPECT_FALSE(presenter->blackPanel());
  EXPECT_FALSE(presenter->canTapDismissModal());
}

TEST_F(ModalTest, DimmingTaps) {
  // No dimming at all with the tap flag and no panel asked for: the screen
  // below takes the touch.
  auto below = UIView::new_()->initWithFrame(CGRectMake(0, 600, 414, 100));
  presenter->view()->addSubview(below);
  auto loose = NewChild();
  presenter->modalController_withRect_roundRect_inView(loose, CGRectMake(40, 100, 300, 200), true, presenter->view());
  TestKit::advance(1);
  EXPECT_EQ(window->hitTest_withEvent(CGPointMake(100, 650), nullptr), below);
  presenter->dismissQVModalControllerAnimated(false);

  // A centred alert-style child over the dimming panel ignores taps on it.
  auto alert = NewChild(kQVModalPresentAlert);
  presenter->modalController_withRect_roundRect_inView_canTapDismissModal(alert, CGRectMake(40, 100, 300, 200), true,
                                                                          presenter->view(), false);
  TestKit::advance(1);
  TestKit::tap(CGPointMake(20, 650));
  TestKit::advance(1);
  EXPECT_EQ(presenter->modalController(), alert);
  presenter->dismissQVModalControllerAnimated(false);

  // The right side panel slides away on a tap beside it.
  auto side = NewChild();
  presenter->modalRightSideController(side);
  EXPECT_TRUE(CGRectEqualToRect(presenter->controllerPanel()->frame(), CGRectMake(186, 0, 227, 736)));
  TestKit::advance(1);
  TestKit::tap(CGPointMake(50, 300));
  TestKit::advance(1);
  EXPECT_FALSE(presenter->modalController());
  EXPECT_EQ(side->closed, 1);
}

TEST_F(ModalTest, KeyboardMovesThePanelAtOnceThenAnimates) {
  auto child = NewChild();
  presenter->modalController_withRect_roundRect_inView_canTapDismissModal_customBackground_moveWhenShowKeyborad(
      child, CGRectMake(40, 400, 300, 200), true, presenter->view(), false, false, true);
  TestKit::advance(1);
  auto panel = presenter->controllerPanel();
  // Keyboard 271 high at y 465: max(400 - 271, round((465 - 200) / 2), 0) = 133.
  Keyboard(CGRectMake(0, 465, 414, 271));
  EXPECT_EQ(panel->frame().origin.y, 133);
  EXPECT_NEAR(panel->layer()->presentation().position.y, 233, 0.01) << "no animation the first time";
  // A taller keyboard: centred above it, never above 0.
  Keyboard(CGRectMake(0, 100, 414, 636));
  EXPECT_EQ(panel->frame().origin.y, 0);
  EXPECT_GT(panel->layer()->presentation().position.y, 100.5) << "animated now";
  TestKit::advance(0.3);
  EXPECT_NEAR(panel->layer()->presentation().position.y, 100, 0.01);
  // Malformed notices are ignored.
  Keyboard(CGRectMake(0, INFINITY, 414, 271));
  Keyboard(CGRectMake(0, 465, 414, 271), false);
  EXPECT_EQ(panel->frame().origin.y, 0);
  presenter->dismissQVModalControllerAnimated(false);

  // A child that does not move with the keyboard stays put.
  auto fixed = NewChild();
  presenter->modalController_withRect_roundRect_inView_canTapDismissModal(fixed, CGRectMake(40, 400, 300, 200), true,
                                                                          presenter->view(), false);
  Keyboard(CGRectMake(0, 465, 414, 271));
  EXPECT_EQ(presenter->controllerPanel()->frame().origin.y, 400);
}

TEST_F(ModalTest, AutorotationRule) {
  struct Case {
    const char* profile;
    bool alertShown;
    UIInterfaceOrientation orientation;
    bool allowed;
  } cases[] = {
      {"iphone6plus", false, UIInterfaceOrientationPortrait, true},
      {"iphone6plus", false, UIInterfaceOrientationLandscapeLeft, false},
      {"iphone4", false, UIInterfaceOrientationPortraitUpsideDown, false},
      {"ipad", false, UIInterfaceOrientationLandscapeLeft, true},
      {"ipad", false, UIInterfaceOrientationPortraitUpsideDown, true},
      {"ipad", true, UIInterfaceOrientationLandscapeLeft, false},
      {"ipad", true, UIInterfaceOrientationPortrait, true},
  };
  for (const auto& c : cases) {
    Start(c.profile);
    QVViewController::setAlertShownCheck([&] { return c.alertShown; });
    EXPECT_EQ(presenter->shouldAutorotateToInterfaceOrientation(c.orientation), c.allowed)
        << c.profile << " " << c.alertShown << " " << c.orientation;
  }
  QVViewController::setAlertShownCheck(nullptr);
}

TEST_F(ModalTest, IsModalingAndAppearanceChecks) {
  EXPECT_FALSE(UIViewController_QVExtend::isModaling(presenter));
  auto child = NewChild();
  presenter->modalController_withRect_roundRect_inView(child, CGRectMake(0, 0, 100, 100), false, presenter->view());
  EXPECT_TRUE(UIViewController_QVExtend::isModaling(presenter));
  EXPECT_FALSE(UIViewController_QVExtend::isModaling(UIViewController::alloc()->init()));
  int checks = 0;
  QVViewController::setWillAppearChecks([&] { ++checks; });
  child->viewWillAppear(false);
  EXPECT_EQ(checks, 1);
  QVViewController::setWillAppearChecks(nullptr);
}

}  // namespace
