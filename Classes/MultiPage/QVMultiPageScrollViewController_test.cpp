#include "Classes/MultiPage/Header/QVMultiPageScrollViewController.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

// A page that counts its appearance calls.
class Page : public UIViewController {
  NS_CLASS(Page, UIViewController)
 public:
  int appeared = 0, disappeared = 0;
  void viewDidAppear(bool animated) override {
    UIViewController::viewDidAppear(animated);
    ++appeared;
  }
  void viewDidDisappear(bool animated) override {
    UIViewController::viewDidDisappear(animated);
    ++disappeared;
  }
};

class Pager : public QVMultiPageScrollViewController {
  NS_CLASS(Pager, QVMultiPageScrollViewController)
 public:
  int changes = 0, refreshes = 0;
  void onSelectIndexChange() override { ++changes; }
  void refreshCurrentpPage() override { ++refreshes; }
};

class PagerTest : public TestKit::UITestCase {
 protected:
  void Make(const char* profile, NSInteger first = -1) {
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    pages.clear();
    for (int i = 0; i < 3; ++i) pages.push_back(std::static_pointer_cast<Page>(Page::alloc()->init()));
    pager = std::static_pointer_cast<Pager>(Pager::alloc()->initWithPages_pageSize(
        NSArray::of({pages[0], pages[1], pages[2]}), CGSizeMake(320, 840)));
    window->setRootViewController(pager);
    TestKit::runUntilIdle();
    if (first >= 0) pager->setSelectedIndex(first);
    TestKit::advance(1);
    pager->changes = 0;
  }
  // Page i's x in the container.
  double X(NSUInteger i) { return pager->pageWrappers()->objectAtIndexAs<UIView>(i)->frame().origin.x; }
  CGPoint At(double x, double y) { return TestKit::pointIn(pager->containerView(), CGPointMake(x, y)); }
  Ref<UIWindow> window;
  std::vector<Ref<Page>> pages;
  Ref<Pager> pager;
};

TEST(TimePointPair, Describes) {
  auto p = TimePointPair::timePointWithTime_andPoint(12.345, CGPointMake(1, 2.5));
  EXPECT_EQ(p->description()->utf8(), "12.35 1.00 2.50");
}

TEST_F(PagerTest, StartsOnTheThirdPageSideBySide) {
  Make("iphone5");
  EXPECT_EQ(pager->selectedIndex(), 2);
  EXPECT_EQ(pager->selectedViewController(), pages[2]);
  EXPECT_EQ(X(0), -640);
  EXPECT_EQ(X(1), -320);
  EXPECT_EQ(X(2), 0);
  EXPECT_EQ(pager->pageSize().width, 320);
  EXPECT_GE(pages[2]->appeared, 1);
}

// Requests slide over 0.25 s (phone) or 0.4 s (iPad) per page travelled.
TEST_F(PagerTest, SelectingAnimatesByDistance) {
  struct Case {
    const char* profile;
    double seconds;
  };
  for (auto c : {Case{"iphone5", 0.5}, Case{"ipad", 0.8}}) {
    SCOPED_TRACE(c.profile);
    Make(c.profile);
    bool done = false;
    pager->setSelectedIndex_withCompletion(0, [&] { done = true; });
    EXPECT_EQ(pager->selectedIndex(), 0);
    EXPECT_EQ(pager->changes, 1);
    EXPECT_EQ(pages[2]->disappeared, 1);
    TestKit::advance(c.seconds - 0.05);
    EXPECT_FALSE(done);
    TestKit::advance(0.1);
    EXPECT_TRUE(done);
    EXPECT_EQ(X(0), 0);
    // The current index: the completion at once, and a refresh.
    done = false;
    pager->setSelectedIndex_withCompletion(0, [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(pager->refreshes, 1);
    pager->setSelectedIndex(7);
    EXPECT_EQ(pager->refreshes, 2);
    EXPECT_EQ(pager->selectedIndex(), 0);
  }
}

TEST_F(PagerTest, Drags) {
  struct Case {
    const char* name;
    NSInteger first;
    CGPoint from, to;
    double seconds;
    NSInteger after;
  };
  const Case cases[] = {
      {"quick left flick on a middle page", 1, {200, 300}, {100, 300}, 0.15, 2},
      {"slow long left drag", 1, {250, 300}, {50, 300}, 1.0, 2},
      {"slow short left drag", 1, {200, 300}, {140, 300}, 1.0, 1},
      {"right on the first page snaps back", 0, {50, 300}, {250, 300}, 0.15, 0},
      {"right on a middle page", 1, {50, 300}, {250, 300}, 0.5, 0},
      {"from the top band is ignored", 1, {200, 30}, {20, 30}, 0.15, 1},
      {"mostly down is vertical", 1, {200, 300}, {192, 312}, 0.15, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make("iphone5", c.first);
    TestKit::drag(At(c.from.x, c.from.y), At(c.to.x, c.to.y), c.seconds);
    TestKit::advance(1);
    EXPECT_EQ(pager->selectedIndex(), c.after);
    EXPECT_EQ(pager->changes, c.after == c.first ? 0 : 1);
    EXPECT_EQ(X(static_cast<NSUInteger>(c.after)), 0) << "settled";
  }
}

// Past the first page the page follows the finger by at most a quarter.
TEST_F(PagerTest, RubberBandAtTheEnds) {
  Make("iphone5", 0);
  TestKit::Hand hand(window);
  hand.down({At(40, 300)});
  for (int i = 1; i <= 21; ++i) hand.moveTo({At(40 + i * 10, 300)});
  // About 190 points past the anchor (which moves once the drag is
  // horizontal): d * 160 * 0.5 / (d + 160) is near 43.
  EXPECT_GT(X(0), 38);
  EXPECT_LT(X(0), 46);
  for (int i = 1; i <= 60; ++i) hand.moveTo({At(250 + i * 100, 300)});
  EXPECT_LT(X(0), 80) << "never more than a quarter of the page";
  hand.up();
  TestKit::advance(0.3);
  EXPECT_EQ(X(0), 0);
  EXPECT_EQ(pager->selectedIndex(), 0);
}

TEST_F(PagerTest, PanBackPopsFromTheFirstPage) {
  TestKit::useProfile("iphone5");
  window = TestKit::makeKeyWindow();
  auto base = UIViewController::alloc()->init();
  auto nav = UINavigationController::alloc()->initWithRootViewController(base);
  window->setRootViewController(nav);
  pager = std::static_pointer_cast<Pager>(Pager::alloc()->initWithPages_pageSize(
      NSArray::of({UIViewController::alloc()->init(), UIViewController::alloc()->init()}), CGSizeMake(320, 568)));
  pager->setBSupportPanBack(true);
  as<UINavigationController>(nav)->pushViewController_animated(pager, false);
  TestKit::runUntilIdle();
  EXPECT_EQ(pager->selectedIndex(), 1);
  pager->setSelectedIndex(0);
  TestKit::advance(1);
  TestKit::drag(At(50, 300), At(200, 300), 0.15);
  TestKit::advance(1);
  EXPECT_EQ(as<UINavigationController>(nav)->topViewController(), base);
}

}  // namespace
