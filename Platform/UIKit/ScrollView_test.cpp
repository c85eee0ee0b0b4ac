// Scroll views driven by fingers on the virtual clock: the delegate's order
// through drags, flings and bounces, paging, zooming, directional lock and
// the status bar's scroll to top.
#include <cmath>

#include "Platform/TestKit/Header/TestKit.h"

using TestKit::UITestCase;

namespace {

class Log : public NSObject, public UIScrollViewDelegate {
  NS_CLASS(Log, NSObject)
 public:
  using D = UIScrollViewDelegate;
  Log() {
    implements(&D::scrollViewDidScroll, &D::scrollViewWillBeginDragging,
               &D::scrollViewWillEndDragging_withVelocity_targetContentOffset, &D::scrollViewDidEndDragging_willDecelerate,
               &D::scrollViewWillBeginDecelerating, &D::scrollViewDidEndDecelerating,
               &D::scrollViewDidEndScrollingAnimation, &D::scrollViewDidZoom, &D::scrollViewWillBeginZooming_withView,
               &D::scrollViewDidEndZooming_withView_atScale, &D::scrollViewDidScrollToTop, &D::viewForZoomingInScrollView);
  }
  std::vector<std::string> calls;
  Ref<UIView> zoomed;
  bool overrideTarget = false;
  CGPoint newTarget{};
  CGPoint velocity{};
  CGFloat endScale = 0;
  void add(const std::string& s) {
    // Runs of scrolls collapse into one entry, so orders read plainly.
    if (s == "scroll" && !calls.empty() && calls.back() == "scroll") return;
    calls.push_back(s);
  }
  void scrollViewDidScroll(const Ref<UIScrollView>&) override { add("scroll"); }
  void scrollViewWillBeginDragging(const Ref<UIScrollView>&) override { add("willBeginDragging"); }
  void scrollViewWillEndDragging_withVelocity_targetContentOffset(const Ref<UIScrollView>&, CGPoint v,
                                                                 CGPoint* target) override {
    velocity = v;
    add("willEndDragging");
    if (overrideTarget) *target = newTarget;
  }
  void scrollViewDidEndDragging_willDecelerate(const Ref<UIScrollView>&, bool d) override {
    add(d ? "didEndDragging(YES)" : "didEndDragging(NO)");
  }
  void scrollViewWillBeginDecelerating(const Ref<UIScrollView>&) override { add("willBeginDecelerating"); }
  void scrollViewDidEndDecelerating(const Ref<UIScrollView>&) override { add("didEndDecelerating"); }
  void scrollViewDidEndScrollingAnimation(const Ref<UIScrollView>&) override { add("didEndScrollingAnimation"); }
  void scrollViewDidZoom(const Ref<UIScrollView>&) override { add("zoom"); }
  void scrollViewWillBeginZooming_withView(const Ref<UIScrollView>&, const Ref<UIView>&) override {
    add("willBeginZooming");
  }
  void scrollViewDidEndZooming_withView_atScale(const Ref<UIScrollView>&, const Ref<UIView>&, CGFloat s) override {
    endScale = s;
    add("didEndZooming");
  }
  void scrollViewDidScrollToTop(const Ref<UIScrollView>&) override { add("didScrollToTop"); }
  Ref<UIView> viewForZoomingInScrollView(const Ref<UIScrollView>&) override { return zoomed; }
};

class ScrollViewTest : public UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    window = TestKit::makeKeyWindow();
    scroll = UIScrollView::alloc()->initWithFrame(CGRectMake(0, 20, 375, 600));
    scroll->setContentSize(CGSizeMake(375, 3000));
    log = Log::new_();
    scroll->setDelegate(log);
    window->addSubview(scroll);
  }
  Ref<UIWindow> window;
  Ref<UIScrollView> scroll;
  Ref<Log> log;
};

using Calls = std::vector<std::string>;

TEST_F(ScrollViewTest, DragThatRestsBeforeLiftingDoesNotDecelerate) {
  TestKit::Hand hand;
  hand.down({{200, 500}});
  for (int i = 1; i <= 20; ++i) hand.moveTo({{200, 500.0 - i * 10}});
  hand.moveTo({{200, 300}}, 0.2);  // rests
  hand.up();
  // The content follows the finger from where the pan began (one 10-point
  // step past its hysteresis), as on the phone.
  EXPECT_NEAR(scroll->contentOffset().y, 180, 0.5);
  EXPECT_EQ(log->calls, (Calls{"willBeginDragging", "scroll", "willEndDragging", "didEndDragging(NO)"}));
  EXPECT_FALSE(scroll->isDragging());
  EXPECT_FALSE(scroll->isDecelerating());
}

TEST_F(ScrollViewTest, FlingDeceleratesOnTheClockAndReportsItsVelocity) {
  TestKit::drag({200, 500}, {200, 300}, 0.1);
  EXPECT_GT(log->velocity.y, 1.0);  // points a millisecond, upwards drag scrolls down
  EXPECT_EQ(log->calls,
            (Calls{"willBeginDragging", "scroll", "willEndDragging", "didEndDragging(YES)", "willBeginDecelerating"}));
  EXPECT_TRUE(scroll->isDecelerating());
  const CGFloat released = scroll->contentOffset().y;
  TestKit::advance(0.1);
  const CGFloat early = scroll->contentOffset().y;
  EXPECT_GT(early, released);
  TestKit::advance(5);
  EXPECT_FALSE(scroll->isDecelerating());
  EXPECT_GT(scroll->contentOffset().y, early);
  EXPECT_LE(scroll->contentOffset().y, 3000 - 600);
  EXPECT_EQ(log->calls.back(), "didEndDecelerating");
  // Rests on a whole device pixel.
  const double px = scroll->contentOffset().y * TestKit::currentProfile().scale;
  EXPECT_NEAR(px, std::round(px), 1e-6);
}

TEST_F(ScrollViewTest, TouchOnMovingContentStopsIt) {
  TestKit::drag({200, 500}, {200, 300}, 0.1);
  TestKit::advance(0.1);
  TestKit::Hand hand;
  hand.down({{200, 300}});
  const CGFloat held = scroll->contentOffset().y;
  TestKit::advance(0.5);
  EXPECT_EQ(scroll->contentOffset().y, held);
  EXPECT_FALSE(scroll->isDecelerating());
  hand.up();
}

TEST_F(ScrollViewTest, DragPastTheTopRubberBandsThenBouncesBack) {
  TestKit::Hand hand;
  hand.down({{200, 100}});
  for (int i = 1; i <= 20; ++i) hand.moveTo({{200, 100.0 + i * 10}});
  // 200 points of finger beyond the edge move the content less.
  const CGFloat y = scroll->contentOffset().y;
  EXPECT_LT(y, -20);
  EXPECT_GT(y, -200);
  hand.moveTo({{200, 300}}, 0.2);
  hand.up();
  EXPECT_EQ(log->calls.back(), "willBeginDecelerating");
  TestKit::advance(2);
  EXPECT_EQ(scroll->contentOffset().y, 0);
  EXPECT_EQ(log->calls.back(), "didEndDecelerating");
}

TEST_F(ScrollViewTest, WithoutBouncesTheDragStopsAtTheEdge) {
  scroll->setBounces(false);
  TestKit::drag({200, 100}, {200, 400}, 0.3);
  TestKit::advance(2);
  EXPECT_EQ(scroll->contentOffset().y, 0);
}

TEST_F(ScrollViewTest, DelegateChoosesWhereAFlingEnds) {
  log->overrideTarget = true;
  log->newTarget = CGPointMake(0, 1000);
  TestKit::drag({200, 500}, {200, 300}, 0.1);
  TestKit::advance(5);
  EXPECT_NEAR(scroll->contentOffset().y, 1000, 0.5);
}

TEST_F(ScrollViewTest, PagingSettlesOnThePageTheDragPointsTo) {
  scroll->setPagingEnabled(true);
  scroll->setContentSize(CGSizeMake(375 * 4, 600));
  struct Case {
    const char* what;
    double from, to, seconds;
    double page;
  } cases[] = {
      {"short slow drag goes back", 300, 200, 0.5, 0},
      {"past half a page", 350, 100, 0.8, 1},
      {"short quick flick turns", 300, 240, 0.05, 1},
      {"a long fling turns one page only", 370, 5, 0.05, 1},
  };
  for (const auto& c : cases) {
    scroll->setContentOffset(CGPointZero);
    TestKit::drag({c.from, 300}, {c.to, 300}, c.seconds);
    TestKit::advance(3);
    EXPECT_NEAR(scroll->contentOffset().x, c.page * 375, 0.5) << c.what;
    EXPECT_EQ(scroll->contentOffset().y, 0) << c.what;
  }
}

TEST_F(ScrollViewTest, DirectionalLockKeepsAMostlyHorizontalDragLevel) {
  scroll->setContentSize(CGSizeMake(2000, 3000));
  scroll->setContentOffset(CGPointMake(500, 500));
  for (bool locked : {false, true}) {
    scroll->setDirectionalLockEnabled(locked);
    scroll->setContentOffset(CGPointMake(500, 500));
    TestKit::Hand hand;
    hand.down({{300, 300}});
    for (int i = 1; i <= 10; ++i) hand.moveTo({{300.0 - i * 15, 300.0 - i * 3}});
    hand.moveTo({{150, 270}}, 0.2);
    hand.up();
    // The first step (15, 3) passes the pan's hysteresis; the rest moves.
    EXPECT_NEAR(scroll->contentOffset().x, 635, 1) << locked;
    if (locked)
      EXPECT_EQ(scroll->contentOffset().y, 500);
    else
      EXPECT_NEAR(scroll->contentOffset().y, 527, 1);
  }
}

TEST_F(ScrollViewTest, PinchZoomsTheDelegatesViewAndBouncesBackToTheRange) {
  auto content = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 375, 600));
  scroll->addSubview(content);
  scroll->setContentSize(CGSizeMake(375, 600));
  log->zoomed = content;
  EXPECT_FALSE(scroll->pinchGestureRecognizer());
  scroll->setMinimumZoomScale(1);
  scroll->setMaximumZoomScale(2);
  ASSERT_TRUE(scroll->pinchGestureRecognizer());
  auto recognisers = scroll->gestureRecognizers();
  ASSERT_EQ(recognisers->count(), 2u);
  EXPECT_EQ(recognisers->objectAtIndex(0), id(scroll->panGestureRecognizer()));
  EXPECT_EQ(recognisers->objectAtIndex(1), id(scroll->pinchGestureRecognizer()));

  TestKit::pinch({187, 320}, 100, 180);
  TestKit::advance(0.05);
  EXPECT_NEAR(scroll->zoomScale(), 1.8, 0.05);
  EXPECT_NEAR(scroll->contentSize().width, 375 * scroll->zoomScale(), 0.5);
  EXPECT_EQ(log->calls.front(), "willBeginZooming");
  EXPECT_EQ(log->calls.back(), "didEndZooming");

  // Past the maximum it gives a little, then returns to it.
  log->calls.clear();
  TestKit::pinch({187, 320}, 100, 250);
  EXPECT_GT(scroll->zoomScale(), 2);
  TestKit::advance(1);
  EXPECT_NEAR(scroll->zoomScale(), 2, 1e-6);
  EXPECT_EQ(log->calls.back(), "didEndZooming");
  EXPECT_NEAR(log->endScale, 2, 1e-6);
}

TEST_F(ScrollViewTest, StatusBarTapScrollsTheOnlyScrollsToTopViewToTheTop) {
  scroll->setContentInset(UIEdgeInsetsMake(64, 0, 0, 0));
  scroll->setContentOffset(CGPointMake(0, 800));
  auto other = UIScrollView::alloc()->initWithFrame(CGRectMake(0, 0, 100, 100));
  other->setContentSize(CGSizeMake(100, 1000));
  other->setContentOffset(CGPointMake(0, 300));
  window->addSubview(other);

  TestKit::tapStatusBar();
  TestKit::advance(1);
  EXPECT_EQ(scroll->contentOffset().y, 800) << "two candidates: neither moves";
  EXPECT_EQ(other->contentOffset().y, 300);

  other->setScrollsToTop(false);
  TestKit::tapStatusBar();
  TestKit::advance(1);
  EXPECT_EQ(scroll->contentOffset().y, -64);
  EXPECT_EQ(other->contentOffset().y, 300);
  EXPECT_EQ(log->calls.back(), "didScrollToTop");

  // A hidden one does not count.
  other->setScrollsToTop(true);
  other->setHidden(true);
  scroll->setContentOffset(CGPointMake(0, 400));
  TestKit::tapStatusBar();
  TestKit::advance(1);
  EXPECT_EQ(scroll->contentOffset().y, -64);
}

TEST_F(ScrollViewTest, AnimatedOffsetEndsWithItsCallback) {
  scroll->setContentOffset_animated(CGPointMake(0, 900), true);
  EXPECT_EQ(scroll->contentOffset().y, 0);
  TestKit::advance(0.15);
  EXPECT_GT(scroll->contentOffset().y, 0);
  EXPECT_LT(scroll->contentOffset().y, 900);
  TestKit::advance(0.5);
  EXPECT_EQ(scroll->contentOffset().y, 900);
  EXPECT_EQ(log->calls, (Calls{"scroll", "didEndScrollingAnimation"}));
}

TEST_F(ScrollViewTest, DragOnAButtonScrollsOnlyWhileContentTouchesAreDelayed) {
  // A quick drag scrolls before the button would have had its touch; with
  // undelayed touches the button keeps it.
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setFrame(CGRectMake(0, 0, 375, 300));
  scroll->addSubview(button);
  for (bool delays : {true, false}) {
    scroll->setContentOffset(CGPointZero);
    scroll->setDelaysContentTouches(delays);
    TestKit::drag({100, 250}, {100, 150}, 0.3);
    TestKit::advance(2);
    if (delays)
      EXPECT_GT(scroll->contentOffset().y, 50);
    else
      EXPECT_EQ(scroll->contentOffset().y, 0);
  }
}

}  // namespace

namespace {

// A header shown in a top inset (pull to refresh): when the inset is given
// back, the content follows it up; an inset that grows or a drag under way
// leaves the offset where it is.
TEST_F(ScrollViewTest, ShrinkingAnInsetPullsTheOffsetBackInside) {
  scroll->setContentInset(UIEdgeInsetsMake(60, 0, 0, 0));
  scroll->setContentOffset(CGPointMake(0, -60));
  log->calls.clear();
  scroll->setContentInset(UIEdgeInsetsMake(0, 0, 0, 0));
  EXPECT_EQ(scroll->contentOffset().y, 0);
  EXPECT_EQ(log->calls, Calls{"scroll"});

  // Scrolled into the content: nothing to pull back.
  scroll->setContentInset(UIEdgeInsetsMake(60, 0, 0, 0));
  EXPECT_EQ(scroll->contentOffset().y, 0) << "a growing inset moves nothing";
  scroll->setContentOffset(CGPointMake(0, 500));
  scroll->setContentInset(UIEdgeInsetsMake(0, 0, 0, 0));
  EXPECT_EQ(scroll->contentOffset().y, 500);

  // A bottom inset (a footer under the end) given back.
  scroll->setContentInset(UIEdgeInsetsMake(0, 0, 50, 0));
  scroll->setContentOffset(CGPointMake(0, 3000 + 50 - 600));
  scroll->setContentInset(UIEdgeInsetsMake(0, 0, 0, 0));
  EXPECT_EQ(scroll->contentOffset().y, 3000 - 600);

  // While the finger holds the content, it stays under the finger.
  scroll->setContentOffset(CGPointMake(0, 0));
  scroll->setContentInset(UIEdgeInsetsMake(60, 0, 0, 0));
  TestKit::Hand hand;
  hand.down({{200, 100}});
  for (int i = 1; i <= 10; ++i) hand.moveTo({{200, 100.0 + i * 10}});
  const CGFloat held = scroll->contentOffset().y;
  ASSERT_LT(held, -20);
  scroll->setContentInset(UIEdgeInsetsMake(0, 0, 0, 0));
  EXPECT_EQ(scroll->contentOffset().y, held);
  hand.up();
  TestKit::advance(2);
  EXPECT_EQ(scroll->contentOffset().y, 0);
}

}  // namespace
