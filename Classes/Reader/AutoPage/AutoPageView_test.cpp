// The sweep on the virtual clock, its masks by type and columns, and the
// drag rule.
#include <gtest/gtest.h>

#include "Classes/Reader/AutoPage/Header/AutoPageView.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

class Host : public NSObject, public AutoPageViewDatasource, public AutoPageViewDelegate {
  NS_CLASS(Host, NSObject)
 public:
  Ref<UIView> swept;
  double duration = 10;
  int32_t type = 0;
  bool twoColumns = false;
  UIEdgeInsets insets{0, 0, 0, 0};
  int starts = 0, finishes = 0;
  std::vector<std::pair<double, double>> asks;
  std::function<double(double, double)> answer;

  Ref<UIView> animationViewInAutoPageView(const Ref<AutoPageView>&) override { return swept; }
  double animationDurationInAutoPageView(const Ref<AutoPageView>&) override { return duration; }
  int32_t animationTypeInAutoPageView(const Ref<AutoPageView>&) override { return type; }
  bool isDoubleColumnInAutoPageView(const Ref<AutoPageView>&) override { return twoColumns; }
  UIEdgeInsets edgeInsetInAutoPageView(const Ref<AutoPageView>&) override { return insets; }
  void autoPageViewAnimationDidStart(const Ref<AutoPageView>&) override { ++starts; }
  void autoPageViewAnimationDidFinish(const Ref<AutoPageView>&) override { ++finishes; }
  double autoPageView_panMoveFromPercent_toPercent(const Ref<AutoPageView>& v, double from, double to) override {
    asks.emplace_back(from, to);
    if (answer) return answer(from, to);
    v->moveToPercent(to);
    return from;
  }
  void autoPageView_didTapGesture(const Ref<AutoPageView>&, const Ref<UIGestureRecognizer>&) override {}
  void autoPageView_didPanGesture(const Ref<AutoPageView>& v, const Ref<UIGestureRecognizer>& g) override {
    v->autoPageViewOnPan(g);
  }
};

class AutoPageViewTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    host = Host::new_();
    host->swept = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 400, 600));
  }
  Ref<AutoPageView> make() {
    view = AutoPageView::alloc()->initWithFrame_dataSource_delegate(CGRectMake(0, 0, 400, 600), host, host);
    return view;
  }
  Ref<Host> host;
  Ref<AutoPageView> view;
};

TEST_F(AutoPageViewTest, TenSecondsAtSixtyHertzFinishOnceAndPausesHoldThePlace) {
  make();
  EXPECT_EQ(view->percent(), 0);
  EXPECT_EQ(view->shapeLayer(), host->swept->layer()->mask());
  view->startAnimations();
  EXPECT_EQ(host->starts, 1);
  TestKit::advance(5.0);
  EXPECT_NEAR(view->percent(), 0.5, 2.0 / 60 / 10);
  view->pauseAnimations();
  EXPECT_TRUE(view->isPaused());
  double held = view->percent();
  TestKit::advance(120);
  EXPECT_EQ(view->percent(), held);
  view->resumeAnimations();
  TestKit::advance(4.9);
  EXPECT_EQ(host->finishes, 0);
  EXPECT_LT(view->percent(), 1);
  TestKit::advance(0.3);
  EXPECT_EQ(host->finishes, 1);
  EXPECT_EQ(view->percent(), 1);
  EXPECT_FALSE(view->isAnimating());
  EXPECT_FALSE(view->displayLink());
  TestKit::advance(20);
  EXPECT_EQ(host->finishes, 1);
}

TEST_F(AutoPageViewTest, FramesCountNominalTimeAndDurationChangesKeepTheLine) {
  make();
  // 600 frames of 1/60 s reach the end of a 10 s page; 599 do not.
  for (int i = 0; i < 599; ++i) view->advanceFrame_timestamp(1.0 / 60, 100 + i / 60.0);
  EXPECT_EQ(host->finishes, 0);
  view->advanceFrame_timestamp(1.0 / 60, 110);
  EXPECT_EQ(host->finishes, 1);

  make();
  view->startAnimations();
  view->moveToPercent(0.25);
  view->durationChanged(20);
  EXPECT_EQ(view->percent(), 0.25);
  EXPECT_DOUBLE_EQ(view->remainingTime(), 15);
  EXPECT_EQ(view->animationTime(), 20);
  view->stopAnimations(false);
  view->durationChanged(8);
  EXPECT_EQ(view->remainingTime(), 8);
}

TEST_F(AutoPageViewTest, MasksByTypeAndColumns) {
  struct Case {
    int32_t type;
    bool two;
    double p;
    std::vector<CGRect> visible;
  };
  // 400 x 600, insets top 20, left 10, bottom 30, right 40.
  const Case cases[] = {
      {0, false, 0, {CGRectMake(0, 20, 400, 580)}},
      {0, false, 0.5, {CGRectMake(0, 295, 400, 305)}},
      {0, false, 1.7, {CGRectMake(0, 570, 400, 30)}},
      {0, true, 0.5, {CGRectMake(200, 0, 200, 600), CGRectMake(0, 570, 200, 30)}},
      {0, true, 0.75, {CGRectMake(200, 295, 200, 305)}},
      {1, false, 0, {CGRectMake(0, 0, 360, 600)}},
      {1, false, 1, {CGRectMake(0, 0, 10, 600)}},
      {1, false, -3, {CGRectMake(0, 0, 360, 600)}},
      {7, false, 0.5, {CGRectMake(0, 0, 400, 600)}},
  };
  host->insets = UIEdgeInsets{20, 10, 30, 40};
  for (const auto& c : cases) {
    host->type = c.type;
    host->twoColumns = c.two;
    make();
    view->moveToPercent(0.3);
    view->moveToPercent(c.p);
    ASSERT_EQ(view->visibleRects().size(), c.visible.size()) << c.type << " " << c.p;
    for (size_t i = 0; i < c.visible.size(); ++i)
      EXPECT_TRUE(CGRectEqualToRect(view->visibleRects()[i], c.visible[i]))
          << c.type << " " << c.two << " " << c.p << " rect " << i;
    EXPECT_FALSE(view->shadowView()->isHidden());
  }
}

TEST_F(AutoPageViewTest, DragsAskPastTheStepAndEndInThePausedStateTheyBegan) {
  make();
  view->startAnimations();
  view->moveToPercent(0.4);
  view->pauseAnimations();
  view->panWithState_location(UIGestureRecognizerStateBegan, CGPointMake(100, 300));
  EXPECT_FALSE(view->isAnimating());
  // 2 points of 600 is under the step: nothing asked.
  view->panWithState_location(UIGestureRecognizerStateChanged, CGPointMake(100, 302));
  EXPECT_TRUE(host->asks.empty());
  view->panWithState_location(UIGestureRecognizerStateChanged, CGPointMake(100, 360));
  ASSERT_EQ(host->asks.size(), 1u);
  EXPECT_DOUBLE_EQ(host->asks[0].first, 0.4);
  EXPECT_DOUBLE_EQ(host->asks[0].second, 0.5);
  EXPECT_DOUBLE_EQ(view->percent(), 0.5);
  view->panWithState_location(UIGestureRecognizerStateEnded, CGPointMake(100, 360));
  EXPECT_TRUE(view->isAnimating());
  EXPECT_TRUE(view->isPaused());
  EXPECT_DOUBLE_EQ(view->remainingTime(), 5);
  TestKit::advance(2);
  EXPECT_DOUBLE_EQ(view->percent(), 0.5);

  // A turned page resets where the drag counts from.
  host->asks.clear();
  host->answer = [](double, double to) { return to >= 0.99 ? 0.0 : to; };
  view->resumeAnimations();
  view->moveToPercent(0.9);
  view->panWithState_location(UIGestureRecognizerStateBegan, CGPointMake(0, 0));
  view->panWithState_location(UIGestureRecognizerStateChanged, CGPointMake(0, 60));
  ASSERT_EQ(host->asks.size(), 1u);
  view->panWithState_location(UIGestureRecognizerStateChanged, CGPointMake(0, 66));
  ASSERT_EQ(host->asks.size(), 2u);
  EXPECT_DOUBLE_EQ(host->asks[1].first, 0.0);
  EXPECT_NEAR(host->asks[1].second, 0.01, 1e-9);
  view->panWithState_location(UIGestureRecognizerStateEnded, CGPointMake(0, 66));
  EXPECT_FALSE(view->isPaused());
}

TEST_F(AutoPageViewTest, StepsToAnotherViewAndResetShowsItWhole) {
  make();
  view->startAnimations();
  TestKit::advance(3);
  auto next = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 400, 600));
  host->swept = next;
  view->toNextAnimationView();
  EXPECT_EQ(next->layer()->mask(), view->shapeLayer());
  EXPECT_EQ(view->percent(), 0);
  EXPECT_EQ(view->remainingTime(), 10);
  EXPECT_FALSE(view->displayLink());
  EXPECT_EQ(host->starts, 2);
  auto prev = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 400, 600));
  view->setPrevAnimarionViewMaskLayer(prev);
  EXPECT_EQ(view->percent(), 1);
  host->swept = prev;
  view->toPrevAnimationView();
  EXPECT_EQ(view->percent(), 1);
  view->resetAnimations();
  ASSERT_EQ(view->visibleRects().size(), 1u);
  EXPECT_TRUE(CGRectEqualToRect(view->visibleRects()[0], prev->frame()));
  EXPECT_EQ(host->finishes, 0);
}

}  // namespace
