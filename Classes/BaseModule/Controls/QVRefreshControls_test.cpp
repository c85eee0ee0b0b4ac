#include "Classes/BaseModule/Controls/Header/QVRefreshControls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "Classes/BaseModule/Categories/Header/UIScrollView_FetchDataViews.h"
#include "Classes/BaseModule/Categories/TestSupport.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

class HeaderDelegate : public NSObject, public RYNRefreshTableHeaderDelegate {
  NS_CLASS(HeaderDelegate, NSObject)
 public:
  int triggered = 0;
  bool busy = false;
  void rynRefreshTableHeaderDidTriggerRefresh(const Ref<RYNRefreshTableHeaderView>&) override { ++triggered; }
  bool rynRefreshTableHeaderDataSourceIsLoading(const Ref<RYNRefreshTableHeaderView>&) override { return busy; }
};

double Angle(const Ref<UIView>& v) {
  const CGAffineTransform t = v->transform();
  double a = std::atan2(t.b, t.a);
  if (a < -1e-6) a += 2 * std::numbers::pi;
  return a;
}

std::string Text(const Ref<UILabel>& l) { return l->text() ? l->text()->UTF8String() : ""; }

class RefreshTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    qv_test::UseLanguage("en");
    window = TestKit::makeKeyWindow();
    scroll = UIScrollView::new_()->initWithFrame(CGRectMake(0, 0, 320, 480));
    scroll->setContentSize(CGSizeMake(320, 1000));
    scroll->setAlwaysBounceVertical(true);
    window->addSubview(scroll);
    hand = std::make_unique<TestKit::Hand>(window);
  }
  void TearDown() override {
    hand.reset();
    UITestCase::TearDown();
  }
  // A finger on the list, so that it counts as dragged.
  void StartDragging() {
    hand->down({CGPointMake(160, 200)});
    for (int i = 1; i <= 4; ++i) hand->moveTo({CGPointMake(160, 200 + 5 * i)});
    ASSERT_TRUE(scroll->isDragging());
  }
  void Offset(CGFloat y) { scroll->setContentOffset(CGPointMake(0, y)); }
  Ref<UIWindow> window;
  Ref<UIScrollView> scroll;
  std::unique_ptr<TestKit::Hand> hand;
};

Ref<RYNRefreshTableHeaderView> MakeRyn(const Ref<UIScrollView>& scroll, const Ref<HeaderDelegate>& d) {
  auto header = RYNRefreshTableHeaderView::alloc()->initWithFrame(CGRectMake(0, -480, 320, 480));
  header->setDelegate(d);
  scroll->addSubview(header);
  return header;
}

TEST_F(RefreshTest, RynLayoutAndStyles) {
  for (auto [style, white, image] : {std::tuple{0, 1.0, true}, {1, 0.6, true}, {7, -1.0, false}}) {
    auto header = RYNRefreshTableHeaderView::alloc()->initWithFrame_style(CGRectMake(0, -60, 320, 60), style);
    EXPECT_EQ(header->state(), 1);
    EXPECT_EQ(Text(header->statusLabel()), "Pull down to refresh");
    EXPECT_TRUE(CGRectEqualToRect(header->statusLabel()->frame(), CGRectMake(0, 40, 320, 20)));
    EXPECT_TRUE(CGRectEqualToRect(header->activityIndicatorView()->frame(), CGRectMake(150, 16, 20, 20)));
    EXPECT_EQ(bool(header->indicatorImageView()->image()), image) << style;
    CGFloat w = -1, a = 0;
    if (white >= 0) {
      ASSERT_TRUE(header->statusLabel()->textColor()->getWhite_alpha(&w, &a));
      EXPECT_NEAR(w, white, 1e-6);
      EXPECT_NEAR(a, 0.8, 1e-6);
    }
  }
}

// The pull threshold: past -65 while dragging switches to "release", -65
// itself does not; letting go at -65 or below starts a refresh.
TEST_F(RefreshTest, RynPullAndRelease) {
  auto d = HeaderDelegate::new_();
  auto header = MakeRyn(scroll, d);
  StartDragging();
  struct Step {
    CGFloat y;
    int state;
  };
  for (auto [y, state] : {Step{-30, 1}, Step{-65, 1}, Step{-66, 0}, Step{-65, 0}, Step{-40, 1}, Step{-80, 0}}) {
    Offset(y);
    header->rynRefreshScrollViewDidScroll(scroll);
    EXPECT_EQ(header->state(), state) << y;
  }
  EXPECT_EQ(Text(header->statusLabel()), "Release to refresh");
  hand->up();
  Offset(-65);
  header->rynRefreshScrollViewDidEndDragging(scroll);
  EXPECT_EQ(d->triggered, 1);
  EXPECT_EQ(header->state(), 2);
  EXPECT_EQ(Text(header->statusLabel()), "Loading…");
  EXPECT_EQ(scroll->contentInset().top, 60);

  // Released short of the threshold: nothing.
  auto other = HeaderDelegate::new_();
  auto second = MakeRyn(scroll, other);
  Offset(-64);
  second->rynRefreshScrollViewDidEndDragging(scroll);
  EXPECT_EQ(other->triggered, 0);
  EXPECT_EQ(second->state(), 1);
}

TEST_F(RefreshTest, RynIgnoresPullsWhileLoading) {
  auto d = HeaderDelegate::new_();
  d->busy = true;
  auto header = MakeRyn(scroll, d);
  StartDragging();
  Offset(-100);
  header->rynRefreshScrollViewDidScroll(scroll);
  EXPECT_EQ(header->state(), 1);
  header->rynRefreshScrollViewDidEndDragging(scroll);
  EXPECT_EQ(d->triggered, 0);
  EXPECT_EQ(header->state(), 1);
  // Not dragging: scrolling changes nothing either.
  hand->up();
  d->busy = false;
  Offset(-100);
  header->rynRefreshScrollViewDidScroll(scroll);
  EXPECT_EQ(header->state(), 1);
}

// While loading the top inset follows the pull, up to 60.
TEST_F(RefreshTest, RynInsetFollowsWhileLoading) {
  auto header = MakeRyn(scroll, HeaderDelegate::new_());
  header->setState(2);
  for (auto [y, top] : {std::pair{-30.0, 30.0}, {-100.0, 60.0}, {20.0, 0.0}, {-60.0, 60.0}}) {
    Offset(y);
    header->rynRefreshScrollViewDidScroll(scroll);
    EXPECT_EQ(scroll->contentInset().top, top) << y;
    EXPECT_EQ(header->state(), 2);
  }
}

TEST_F(RefreshTest, RynFinishWaitsThenRunsTheBlock) {
  auto header = MakeRyn(scroll, HeaderDelegate::new_());
  Offset(-65);
  header->rynRefreshScrollViewDidEndDragging(scroll);
  ASSERT_EQ(header->state(), 2);
  int done = 0;
  header->rynRefreshScrollViewDataSourceDidFinishedLoading_completion(scroll, [&] { ++done; });
  TestKit::advance(0.29);
  EXPECT_EQ(header->state(), 2);
  EXPECT_EQ(scroll->contentInset().top, 60);
  TestKit::advance(0.02);
  EXPECT_EQ(header->state(), 1);
  EXPECT_EQ(Text(header->statusLabel()), "Pull down to refresh");
  TestKit::advance(0.27);
  EXPECT_EQ(done, 0) << "the block waits for the inset's animation";
  TestKit::advance(0.03);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(scroll->contentInset().top, 0);
  // Without a block.
  header->rynRefreshScrollViewDataSourceDidFinishedLoading(scroll);
  TestKit::advance(1);
}

// Quarter turns every 0.1 s; after stopSpin the turn under way ends, one
// ease-out turn follows, and the spinner rests.
TEST_F(RefreshTest, RynSpinnerStopsAfterOneEaseOutTurn) {
  auto header = MakeRyn(scroll, HeaderDelegate::new_());
  auto spinner = header->indicatorImageView();
  header->startSpin();
  header->startSpin();  // already spinning: no second turn
  // The transform holds where each turn ends.
  EXPECT_NEAR(Angle(spinner), std::numbers::pi / 2, 1e-6);
  TestKit::advance(0.1 + 1e-4);
  EXPECT_NEAR(Angle(spinner), std::numbers::pi, 1e-6);
  TestKit::advance(0.05);
  header->stopSpin();
  TestKit::advance(0.05);  // the turn under way ends; the ease-out one starts
  EXPECT_NEAR(Angle(spinner), 1.5 * std::numbers::pi, 1e-6);
  TestKit::advance(0.1);
  EXPECT_NEAR(Angle(spinner), 1.5 * std::numbers::pi, 1e-6);
  TestKit::advance(1);
  EXPECT_NEAR(Angle(spinner), 1.5 * std::numbers::pi, 1e-6) << "rests";
  // Loading starts it, the end of the load stops it.
  header->setState(2);
  EXPECT_TRUE(header->isAnimating());
  header->setState(1);
  EXPECT_FALSE(header->isAnimating());
}

// The app's header follows a real pull on the list.
TEST_F(RefreshTest, HeaderPullRefreshEnd) {
  int refreshed = 0;
  auto header = QVRefreshHeader::refreshHeaderWithRefreshBlock([&] { ++refreshed; });
  UIScrollView_FetchDataViews::setRefreshHeader(scroll, header);
  ASSERT_EQ(header->superview(), scroll);
  EXPECT_TRUE(CGRectEqualToRect(header->frame(), CGRectMake(0, -54, 320, 54)));
  header->layoutIfNeeded();
  EXPECT_TRUE(CGRectEqualToRect(header->viewRefresh()->frame(), CGRectMake(150, 7, 20, 20)));
  EXPECT_TRUE(CGRectEqualToRect(header->labelTitle()->frame(), CGRectMake(0, 27, 320, 27)));
  EXPECT_TRUE(header->viewRefresh()->image());

  hand->down({CGPointMake(160, 100)});
  for (int i = 1; i <= 30; ++i) hand->moveTo({CGPointMake(160, 100 + 10 * i)});
  ASSERT_LT(scroll->contentOffset().y, -54);
  EXPECT_EQ(header->state(), QVPullRefreshComponent::kPulling);
  EXPECT_EQ(Text(header->labelTitle()), "Release to refresh");
  hand->up();
  TestKit::advance(0.05);  // the list starts to spring back
  EXPECT_EQ(header->state(), QVPullRefreshComponent::kRefreshing);
  EXPECT_EQ(Text(header->labelTitle()), "Loading…");
  EXPECT_EQ(scroll->contentInset().top, 54);
  TestKit::advance(0.3);
  EXPECT_EQ(refreshed, 1);
  // The spinner turns a quarter each 0.1 s while refreshing.
  const double before = Angle(header->viewRefresh());
  TestKit::advance(0.1);
  EXPECT_NEAR(std::fmod(Angle(header->viewRefresh()) - before + 2 * std::numbers::pi, 2 * std::numbers::pi),
              std::numbers::pi / 2, 1e-3);
  header->endRefreshing();
  EXPECT_EQ(Text(header->labelTitle()), "Pull down to refresh");
  TestKit::advance(0.5);
  EXPECT_EQ(scroll->contentInset().top, 0);
  const double rest = Angle(header->viewRefresh());
  TestKit::advance(0.5);
  EXPECT_NEAR(Angle(header->viewRefresh()), rest, 1e-9) << "stops at the first step after the end";
  EXPECT_EQ(refreshed, 1);
}

// A short pull goes back to idle and refreshes nothing.
TEST_F(RefreshTest, HeaderShortPull) {
  int refreshed = 0;
  auto header = QVRefreshHeader::refreshHeaderWithRefreshBlock([&] { ++refreshed; });
  UIScrollView_FetchDataViews::setRefreshHeader(scroll, header);
  hand->down({CGPointMake(160, 100)});
  for (int i = 1; i <= 4; ++i) hand->moveTo({CGPointMake(160, 100 + 10 * i)});
  hand->up();
  TestKit::advance(1);
  EXPECT_EQ(header->state(), QVPullRefreshComponent::kIdle);
  EXPECT_EQ(refreshed, 0);
}

TEST_F(RefreshTest, FooterTextsAndLoadMore) {
  int loads = 0;
  auto footer = QVRefreshFooter::refreshFooterWithRefreshBlock([&] { ++loads; });
  footer->setState(QVPullRefreshComponent::kPulling);
  EXPECT_EQ(Text(footer->labelTitle()), "Release to refresh");
  footer->setState(QVPullRefreshComponent::kIdle);
  EXPECT_EQ(Text(footer->labelTitle()), "Pull up to load more");
  footer->setState(QVPullRefreshComponent::kNoMoreData);
  EXPECT_EQ(Text(footer->labelTitle()), "");
  footer->setState(QVPullRefreshComponent::kIdle);
  qv_test::UseLanguage("zh-Hans");
  footer->setState(QVPullRefreshComponent::kRefreshing);
  EXPECT_EQ(Text(footer->labelTitle()), "正在加载…");
  EXPECT_EQ(loads, 1);
  footer->setState(QVPullRefreshComponent::kIdle);
  qv_test::UseLanguage("en");

  // Pulled up past the end of the list.
  UIScrollView_FetchDataViews::setRefreshFooter(scroll, footer);
  EXPECT_EQ(footer->frame().origin.y, 1000);
  Offset(520);  // the end of the content
  hand->down({CGPointMake(160, 400)});
  for (int i = 1; i <= 30; ++i) hand->moveTo({CGPointMake(160, 400 - 10 * i)});
  ASSERT_GT(scroll->contentOffset().y, 520 + 54);
  EXPECT_EQ(footer->state(), QVPullRefreshComponent::kPulling);
  hand->up();
  TestKit::advance(0.3);
  EXPECT_EQ(footer->state(), QVPullRefreshComponent::kRefreshing);
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(scroll->contentInset().bottom, 54);
  static_cast<QVPullRefreshBackFooter*>(footer.get())->endRefreshingWithNoMoreData();
  TestKit::advance(0.5);
  EXPECT_EQ(scroll->contentInset().bottom, 0);
  EXPECT_EQ(Text(footer->labelTitle()), "");
}

}  // namespace
