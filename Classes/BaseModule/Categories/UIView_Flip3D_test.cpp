#include "Classes/BaseModule/Categories/Header/UIView_Flip3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>

#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/CAAnimation.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

using namespace UIView_Flip3D;
using UINavigationController_Flip3D::popToRootViewControllerFlip3DWithDuration;
using UINavigationController_Flip3D::popViewControllerFlip3DWithDuration;
using UINavigationController_Flip3D::pushViewControllerFlip3D;

constexpr double kPi = std::numbers::pi;

class FlipTest : public TestKit::UITestCase {};

Ref<UIView> Box(const Ref<UIView>& parent) {
  auto v = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 10, 10));
  v->setHidden(true);
  parent->addSubview(v);
  return v;
}

// P (m34 -0.0004) turned about the vertical axis, then scaled.
CATransform3D BookTransform(double angle, double sx = 1, double sy = 1) {
  CATransform3D t = CATransform3DIdentity;
  t.m34 = -0.0004;
  return CATransform3DScale(CATransform3DRotate(t, angle, 0, 1, 0), sx, sy, 1);
}

Ref<CABasicAnimation> Anim(const Ref<UIView>& view, const char* key) {
  return as<CABasicAnimation>(view->layer()->animationForKey(NSString::fromUTF8(key)));
}

::testing::AssertionResult SameTransform(const CATransform3D& a, const CATransform3D& b) {
  const double* x = &a.m11;
  const double* y = &b.m11;
  for (int i = 0; i < 16; ++i)
    if (std::fabs(x[i] - y[i]) > 1e-9)
      return ::testing::AssertionFailure() << NSStringFromCATransform3D(a)->utf8() << " vs "
                                           << NSStringFromCATransform3D(b)->utf8();
  return ::testing::AssertionSuccess();
}

CATransform3D From(const Ref<CABasicAnimation>& a) {
  return NSValue_CATransform3DAdditions::CATransform3DValue(as<NSValue>(a->fromValue()));
}
CATransform3D To(const Ref<CABasicAnimation>& a) {
  return NSValue_CATransform3DAdditions::CATransform3DValue(as<NSValue>(a->toValue()));
}
CGPoint PointOf(const id& v) { return as<NSValue>(v) ? as<NSValue>(v)->CGPointValue() : CGPointMake(-1, -1); }

// How one layer stands when the flip starts and where it goes.
struct LayerPlan {
  double anchorX;
  CGPoint start, end;
  double fromAngle, fromScale;  // fromScale 1: none, 0: the flip's s
  double toAngle, toScale;
  bool doubleSided;
};

struct FlipCase {
  const char* name;
  bool rtl, spread, open;
  LayerPlan cover, nearPage, farPage;  // farPage only on a spread
};

// Cover rectangle F = (20, 300, 100, 150) on the shelf, page T = (0, 0, 400, 600):
// opening scales by F / T = 0.25, closing by the same from T to F.
constexpr CGRect kCoverRect{{20, 300}, {100, 150}};
constexpr CGRect kPageRect{{0, 0}, {400, 600}};
constexpr double kS = 0.25;
constexpr double kTurned = 3.1315926535897933;

const FlipCase kCases[] = {
    {"open ltr single", false, false, true,
     {0, {20, 375}, {0, 300}, -0.01, kS, -kPi / 2, 1, false},
     {0, {20, 375}, {0, 300}, -0.01, kS, 0, 1, true},
     {}},
    {"open rtl single", true, false, true,
     {1, {120, 375}, {400, 300}, 0.01, kS, kPi / 2, 1, false},
     {1, {120, 375}, {400, 300}, 0.01, kS, 0, 1, true},
     {}},
    {"open ltr spread", false, true, true,
     {0, {20, 375}, {0, 300}, -0.01, kS, kPi, 1, false},
     {0, {20, 375}, {0, 300}, -0.01, kS, 0, 1, true},
     {1, {20, 375}, {0, 300}, kTurned, kS, 0, 1, false}},
    {"open rtl spread", true, true, true,
     {1, {120, 375}, {400, 300}, 0.01, kS, kPi, 1, false},
     {1, {120, 375}, {400, 300}, 0.01, kS, 0, 1, true},
     {0, {120, 375}, {400, 300}, -kTurned, kS, 0, 1, false}},
    {"close ltr single", false, false, false,
     {0, {0, 300}, {20, 375}, -kPi / 2, 1, 0, kS, true},
     {0, {0, 300}, {20, 375}, 0, 1, 0, kS, true},
     {}},
    {"close rtl single", true, false, false,
     {1, {400, 300}, {120, 375}, kPi / 2, 1, 0, kS, true},
     {1, {400, 300}, {120, 375}, 0, 1, 0, kS, true},
     {}},
    {"close ltr spread", false, true, false,
     {0, {0, 300}, {20, 375}, -kTurned, 1, 0, kS, false},
     {0, {0, 300}, {20, 375}, 0, 1, 0, kS, true},
     {1, {0, 300}, {20, 375}, 0.01, 1, kPi, kS, false}},
    // A right-to-left spread closes from the page rectangle's left edge.
    {"close rtl spread", true, true, false,
     {1, {0, 300}, {120, 375}, kTurned, 1, 0, kS, false},
     {1, {0, 300}, {120, 375}, 0, 1, 0, kS, true},
     {0, {0, 300}, {120, 375}, -0.01, 1, kPi, kS, false}},
};

void ExpectPlan(const std::string& what, const Ref<UIView>& view, const LayerPlan& plan, double duration) {
  SCOPED_TRACE(what);
  CALayer* layer = view->layer().get();
  EXPECT_EQ(layer->anchorPoint(), CGPointMake(plan.anchorX, 0.5));
  EXPECT_EQ(layer->isDoubleSided(), plan.doubleSided);
  EXPECT_FALSE(view->isHidden());
  auto position = Anim(view, "position");
  ASSERT_TRUE(position);
  EXPECT_EQ(PointOf(position->fromValue()), plan.start);
  EXPECT_EQ(PointOf(position->toValue()), plan.end);
  EXPECT_DOUBLE_EQ(position->duration(), duration);
  auto transform = Anim(view, "transform");
  ASSERT_TRUE(transform);
  EXPECT_TRUE(SameTransform(From(transform), BookTransform(plan.fromAngle, plan.fromScale, plan.fromScale)));
  EXPECT_TRUE(SameTransform(To(transform), BookTransform(plan.toAngle, plan.toScale, plan.toScale)));
  EXPECT_TRUE(SameTransform(layer->transform(), To(transform))) << "the model holds the end";
}

TEST_F(FlipTest, BookFlipsPlaceTurnAndFinishEachLayer) {
  for (const FlipCase& c : kCases) {
    SCOPED_TRACE(c.name);
    auto window = TestKit::makeKeyWindow();
    auto cover = Box(window), left = Box(window), right = Box(window), backdrop = Box(window);
    backdrop->setAlpha(1);
    backdrop->setHidden(false);
    // A single page has no far page: the coordinator passes none.
    Ref<UIView>& farSlot = c.rtl ? right : left;
    if (!c.spread) farSlot = nullptr;
    const Ref<UIView> nearPage = c.rtl ? left : right;
    const Ref<UIView> farPage = c.rtl ? right : left;
    const double h = 0.4, duration = c.spread ? 2 * h : h;
    int calls = 0;
    bool finishedFlag = false, backdropHiddenFirst = false, nearHiddenFirst = false;
    auto done = [&](bool finished) {
      ++calls;
      finishedFlag = finished;
      backdropHiddenFirst = backdrop->isHidden();
      nearHiddenFirst = nearPage->isHidden();
    };
    if (c.open)
      openFlipWithLeftView(cover, left, right, backdrop, h, c.spread, c.rtl, kCoverRect, kPageRect, done);
    else
      closeFlipWithLeftView(cover, left, right, backdrop, h, c.spread, c.rtl, kPageRect, kCoverRect, done);

    ExpectPlan("cover", cover, c.cover, duration);
    ExpectPlan("near page", nearPage, c.nearPage, duration);
    if (c.spread) ExpectPlan("far page", farPage, c.farPage, duration);
    auto fade = Anim(backdrop, "opacity");
    ASSERT_TRUE(fade);
    EXPECT_DOUBLE_EQ(fade->duration(), duration);
    EXPECT_DOUBLE_EQ(backdrop->alpha(), c.open ? 1 : 0);

    TestKit::advance(duration - 0.02);
    EXPECT_EQ(calls, 0) << "still turning";
    TestKit::advance(0.04);
    ASSERT_EQ(calls, 1);
    EXPECT_TRUE(finishedFlag);
    if (c.open) {
      EXPECT_TRUE(backdropHiddenFirst) << "the backdrop goes before the completion";
      EXPECT_FALSE(nearHiddenFirst);
    } else {
      EXPECT_TRUE(nearHiddenFirst) << "the near page goes before the completion";
      EXPECT_FALSE(backdropHiddenFirst);
    }
  }
}

// The frames are set before the anchor moves: every view starts the size of
// the rectangle it opens from.
TEST_F(FlipTest, BookFlipLayersHaveTheSizeOfTheFirstRectangle) {
  auto window = TestKit::makeKeyWindow();
  auto cover = Box(window), page = Box(window);
  openFlipWithLeftView(cover, nullptr, page, nullptr, 0.3, false, false, kCoverRect, kPageRect, nullptr);
  EXPECT_EQ(cover->bounds().size, kPageRect.size);
  EXPECT_EQ(page->bounds().size, kPageRect.size);
  closeFlipWithLeftView(cover, nullptr, page, nullptr, 0.3, false, false, kPageRect, kCoverRect, nullptr);
  TestKit::advance(0.5);
  EXPECT_TRUE(page->isHidden());
  EXPECT_FALSE(cover->isHidden()) << "the cover stays for the caller to remove";
}

// The time at which an ease-out run of `duration` reaches the fraction.
double EaseOutTime(double fraction, double duration) {
  auto fn = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseOut);
  double lo = 0, hi = 1;
  for (int i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2;
    (fn->evaluate(mid) < fraction ? lo : hi) = mid;
  }
  return (lo + hi) / 2 * duration;
}

TEST_F(FlipTest, ShakeSwingsWithShrinkingWidth) {
  struct Case {
    double duration, distance;
    int64_t times;
    std::vector<double> offsets;  // at each swing's end; empty: no shake
  };
  const Case cases[] = {
      {0.3, 30, 6, {-25, 20, -15, 10, -5, 0}},
      {0.5, 30, 2, {-15, 0}},
      {0.3, 30, 1, {}},
      {0.3, 30, 0, {}},
      {0.3, 30, -3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.times);
    auto window = TestKit::makeKeyWindow();
    auto view = UIView::alloc()->initWithFrame(CGRectMake(50, 150, 100, 100));
    window->addSubview(view);
    TestKit::runUntilIdle();
    const CGPoint centre = view->center();
    shakeViewWithDuration_maxDistance_shakeTimes(view, c.duration, c.distance, c.times);
    if (c.offsets.empty()) {
      EXPECT_FALSE(view->layer()->hasAnimations());
      continue;
    }
    ASSERT_TRUE(view->layer()->hasAnimations());
    EXPECT_FALSE(view->layer()->animationKeys()) << "added under no key";
    const double t0 = TestKit::now();
    const size_t n = c.offsets.size();
    for (size_t k = 1; k <= n; ++k) {
      // The last swing ends on the centre; look just before the end.
      const double at = k == n ? c.duration - 1e-4 : EaseOutTime(static_cast<double>(k) / n, c.duration);
      TestKit::advance(t0 + at - TestKit::now());
      const CGPoint p = view->layer()->presentationLayer()->position();
      EXPECT_NEAR(p.x - centre.x, c.offsets[k - 1], 0.05) << "swing " << k;
      EXPECT_DOUBLE_EQ(p.y, centre.y);
    }
    TestKit::advance(0.01);
    EXPECT_FALSE(view->layer()->hasAnimations()) << "removed once done";
    EXPECT_EQ(view->center(), centre);
  }
}

TEST_F(FlipTest, TransitionByOrientationAndDirection) {
  struct Case {
    NSInteger orientation;
    bool rtl;
    const char* type;  // nullptr: no transition
  };
  const Case cases[] = {
      {1, false, "uikit.flipFromLeft"},   {1, true, "uikit.flipFromRight"},
      {2, false, "uikit.flipFromRight"},  {2, true, "uikit.flipFromLeft"},
      {3, false, "uikit.flipFromBottom"}, {3, true, "uikit.flipFromTop"},
      {4, false, "uikit.flipFromTop"},    {4, true, "uikit.flipFromBottom"},
      {0, false, nullptr},                {5, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.orientation) + (c.rtl ? " rtl" : " ltr"));
    auto window = TestKit::makeKeyWindow();
    auto container = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 200, 200));
    window->addSubview(container);
    auto from = UIView::alloc()->initWithFrame(container->bounds());
    container->addSubview(from);
    auto to = UIView::alloc()->initWithFrame(container->bounds());
    to->setHidden(true);
    int calls = 0;
    flipToView(from, to, 0.5, c.orientation, c.rtl, [&](bool) { ++calls; });
    auto t = as<CATransition>(container->layer()->animationForKey(kCATransition));
    if (c.type) {
      ASSERT_TRUE(t);
      EXPECT_EQ(t->type()->utf8(), c.type);
      EXPECT_DOUBLE_EQ(t->duration(), 0.5);
    } else {
      EXPECT_FALSE(t) << "a plain change";
    }
    EXPECT_EQ(to->superview(), container);
    EXPECT_FALSE(from->superview());
    EXPECT_TRUE(from->isHidden());
    EXPECT_FALSE(to->isHidden());
    TestKit::advance(0.6);
    EXPECT_EQ(calls, 1);
  }
}

TEST_F(FlipTest, TwoStageFlipTurnsAwayThenIn) {
  for (bool depth : {false, true}) {
    for (bool rtl : {false, true}) {
      SCOPED_TRACE(std::string(depth ? "depth" : "flat") + (rtl ? " rtl" : " ltr"));
      auto window = TestKit::makeKeyWindow();
      auto from = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 200, 100));  // centre (100, 50)
      auto to = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 200, 100));
      window->addSubview(from);
      window->addSubview(to);
      int calls = 0;
      flipWithView(from, to, 1.0, rtl, depth, CGPointMake(120, 70), CGPointMake(180, 130), CGPointMake(1, 1),
                   CGPointMake(2, 3), [&](bool finished) { calls += finished; });
      CATransform3D q = CATransform3DIdentity;
      q.m34 = 0.0007;
      const double z = depth ? 100 : 0, dir = rtl ? -1 : 1;
      const CATransform3D start = CATransform3DTranslate(q, 20, 20, 0);
      const CATransform3D away =
          CATransform3DScale(CATransform3DRotate(CATransform3DTranslate(q, 50, 50, z), -dir * kPi / 2, 0, 1, 0),
                             1.5, 2, 1);
      const CATransform3D in =
          CATransform3DScale(CATransform3DRotate(CATransform3DTranslate(q, 50, 50, z), dir * kPi / 2, 0, 1, 0),
                             1.5, 2, 1);
      const CATransform3D end = CATransform3DScale(CATransform3DTranslate(q, 80, 80, 0), 2, 3, 1);

      EXPECT_FALSE(from->isHidden());
      EXPECT_TRUE(to->isHidden());
      EXPECT_TRUE(SameTransform(to->layer()->transform(), start));
      auto first = Anim(from, "transform");
      ASSERT_TRUE(first);
      EXPECT_TRUE(SameTransform(From(first), start));
      EXPECT_TRUE(SameTransform(To(first), away));
      EXPECT_DOUBLE_EQ(first->duration(), 0.5);
      EXPECT_EQ(first->timingFunction()->description()->utf8(),
                CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn)->description()->utf8());

      TestKit::advance(0.51);
      EXPECT_TRUE(from->isHidden());
      EXPECT_FALSE(to->isHidden());
      EXPECT_TRUE(SameTransform(from->layer()->transform(), away)) << "left half-way";
      auto second = Anim(to, "transform");
      ASSERT_TRUE(second);
      EXPECT_TRUE(SameTransform(From(second), in));
      EXPECT_TRUE(SameTransform(To(second), end));
      EXPECT_DOUBLE_EQ(second->duration(), 0.5);
      EXPECT_EQ(calls, 0);
      TestKit::advance(0.5);
      EXPECT_EQ(calls, 1);
    }
  }
}

// The pushed screen's view counts how often its frame is set.
class FrameCountingView : public UIView {
  NS_CLASS(FrameCountingView, UIView)
 public:
  void setFrame(CGRect frame) override {
    ++sets;
    UIView::setFrame(frame);
  }
  int sets = 0;
};

class CountingScreen : public UIViewController {
  NS_CLASS(CountingScreen, UIViewController)
 public:
  void loadView() override { setView(FrameCountingView::alloc()->initWithFrame(CGRectMake(0, 0, 320, 480))); }
  FrameCountingView* counting() { return static_cast<FrameCountingView*>(view().get()); }
};

TEST_F(FlipTest, NavigationFlipsChangeTheStackInsideAFlip) {
  auto window = TestKit::makeKeyWindow();
  auto root = CountingScreen::new_();
  auto nav = UINavigationController::alloc()->initWithRootViewController(root);
  window->setRootViewController(nav);
  TestKit::runUntilIdle();

  auto second = CountingScreen::new_();
  // No completion: the top screen is still laid out again at the end.
  pushViewControllerFlip3D(nav, second, 0.4, false, nullptr);
  EXPECT_EQ(nav->topViewController(), second);
  auto t = as<CATransition>(nav->view()->layer()->animationForKey(kCATransition));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->type()->utf8(), "uikit.flipFromLeft");
  TestKit::runUntilIdle();
  const int before = second->counting()->sets;
  const CGRect frame = second->view()->frame();
  TestKit::advance(0.45);
  EXPECT_EQ(second->counting()->sets, before + 1);
  EXPECT_EQ(second->view()->frame(), frame);

  auto third = CountingScreen::new_();
  pushViewControllerFlip3D(nav, third, 0.4, true, nullptr);
  TestKit::advance(0.45);
  std::vector<std::string> log;
  popViewControllerFlip3DWithDuration(nav, 0.4, true, [&](bool finished) {
    log.push_back(std::string("pop ") + (finished ? "done" : "cut") + " top=" +
                  (nav->topViewController() == second ? "second" : "?"));
  });
  t = as<CATransition>(nav->view()->layer()->animationForKey(kCATransition));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->type()->utf8(), "uikit.flipFromRight");
  const int secondSets = second->counting()->sets;
  TestKit::advance(0.45);
  EXPECT_GT(second->counting()->sets, secondSets) << "unfrozen before the completion";
  popToRootViewControllerFlip3DWithDuration(nav, 0.4, false, [&](bool) { log.push_back("root"); });
  EXPECT_EQ(nav->topViewController(), root);
  TestKit::advance(0.45);
  EXPECT_EQ(log, (std::vector<std::string>{"pop done top=second", "root"}));
}

// A book opening from its shelf cover, half-way through: the cover and the
// page are the first page of a real book as the command-line driver draws it.
TEST_F(FlipTest, Pictures) {
#ifndef SORVEL_CLI
  GTEST_SKIP() << "no command-line driver in this build";
#else
  const std::string book = std::string(SORVEL_CORPUS) + "/epub/moby-dick.epub";
  if (!std::filesystem::exists(book)) GTEST_SKIP() << "corpus book missing";
  const std::string dir = std::string(SORVEL_BINARY_DIR) + "/snapshots/base";
  std::filesystem::create_directories(dir);
  const std::string pagePng = dir + "/.flip-page1.png";
  const std::string cmd = std::string("'") + SORVEL_CLI + "' render '" + book + "' 1 '" + pagePng + "' >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  auto pageImage = UIImage::imageWithContentsOfFile(NSString::fromUTF8(pagePng));
  ASSERT_TRUE(pageImage);
  std::filesystem::remove(pagePng);
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    auto window = TestKit::makeKeyWindow();
    const CGRect screen = window->bounds();
    // The shelf behind, the backdrop, the page, then the cover on top.
    auto shelf = UIView::alloc()->initWithFrame(screen);
    shelf->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.93, 0.9, 0.85, 1));
    window->addSubview(shelf);
    for (CGFloat y = 250; y < screen.size.height; y += 200) {
      auto board = UIView::alloc()->initWithFrame(CGRectMake(0, y, screen.size.width, 8));
      board->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.62, 0.5, 0.38, 1));
      shelf->addSubview(board);
    }
    auto backdrop = UIView::alloc()->initWithFrame(screen);
    backdrop->setBackgroundColor(UIColor::blackColor());
    window->addSubview(backdrop);
    auto page = UIImageView::alloc()->initWithImage(pageImage);
    page->setBackgroundColor(UIColor::whiteColor());
    window->addSubview(page);
    auto cover = UIImageView::alloc()->initWithImage(pageImage);
    cover->setBackgroundColor(UIColor::whiteColor());
    cover->layer()->setBorderWidth(1);
    cover->layer()->setBorderColor(UIColor::colorWithWhite_alpha(0.4, 1)->CGColor());
    window->addSubview(cover);
    const CGRect coverRect = CGRectMake(30, 250 - 140, 100, 140);
    TestKit::runUntilIdle();
    const double h = 0.6;
    bool done = false;
    openFlipWithLeftView(cover, nullptr, page, backdrop, h, false, false, coverRect, screen,
                         [&](bool) { done = true; });
    TestKit::advance(h / 2);
    auto image = render(window, UIScreen::mainScreen()->scale());
    ASSERT_TRUE(image);
    UIImagePNGRepresentation(image)->writeToFile_atomically(
        NSString::fromUTF8((dir + "/book-open-flip-half-" + profile + ".png").c_str()), true);
    TestKit::advance(h);
    EXPECT_TRUE(done);
  }
#endif
}

}  // namespace
