// The shelf grid's sizes and the drag of a lifted cover, on a plain grid
// whose data source records what it is asked, driven by a long press.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Bookshelf/Header/BookShelfLayout.h"
#include "Classes/Bookshelf/Header/BookShelfSearchLayout.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

Ref<NSIndexPath> P(NSInteger i) { return NSIndexPath::indexPathForItem_inSection(i, 0); }
std::string I(const Ref<NSIndexPath>& p) { return p ? std::to_string(p->item()) : "-"; }

// Items are numbers; a drop joins the dragged one into the target.
class Items : public NSObject, public ShelfCollectionViewDataSource {
  NS_CLASS(Items, NSObject)
 public:
  std::vector<int> items;
  std::vector<std::string> log;
  bool canDrag = true, canMove = true, canScroll = true, takeDrop = true;
  int refuseMoveOf = -1;

  NSInteger collectionView_numberOfItemsInSection(const Ref<UICollectionView>&, NSInteger) override {
    return static_cast<NSInteger>(items.size());
  }
  Ref<UICollectionViewCell> collectionView_cellForItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                                  const Ref<NSIndexPath>& p) override {
    auto c = cv->dequeueReusableCellWithReuseIdentifier_forIndexPath("c"_ns, p);
    c->setTag(items[static_cast<size_t>(p->item())]);
    return c;
  }
  bool collectionView_canMoveItemAtIndexPath(const Ref<UICollectionView>&, const Ref<NSIndexPath>& p) override {
    return items[static_cast<size_t>(p->item())] != refuseMoveOf;
  }
  bool collectionView_canScrollItemAtIndexPath(const Ref<UICollectionView>&, const Ref<NSIndexPath>&) override {
    return canScroll;
  }
  bool collectionView_itemAtIndexPath_canMoveToIndexPath(const Ref<UICollectionView>&, const Ref<NSIndexPath>&,
                                                         const Ref<NSIndexPath>&) override {
    return canMove;
  }
  bool collectionView_itemAtIndexPath_canDragToIndexPath(const Ref<UICollectionView>&, const Ref<NSIndexPath>&,
                                                         const Ref<NSIndexPath>&) override {
    return canDrag;
  }
  void collectionView_itemAtIndexPath_willMoveToIndexPath(const Ref<UICollectionView>&, const Ref<NSIndexPath>& f,
                                                          const Ref<NSIndexPath>& t) override {
    log.push_back("willMove " + I(f) + ">" + I(t));
    const int v = items[static_cast<size_t>(f->item())];
    items.erase(items.begin() + f->item());
    items.insert(items.begin() + t->item(), v);
  }
  void collectionView_itemAtIndexPath_didMoveToIndexPath(const Ref<UICollectionView>&, const Ref<NSIndexPath>& f,
                                                         const Ref<NSIndexPath>& t) override {
    log.push_back("didMove " + I(f) + ">" + I(t));
  }
  void collectionView_itemAtIndexPath_willDragToIndexPath(const Ref<UICollectionView>&, const Ref<NSIndexPath>& f,
                                                          const Ref<NSIndexPath>& t) override {
    log.push_back("willDrag " + I(f) + ">" + I(t));
    if (takeDrop) items.erase(items.begin() + f->item());
  }
  void collectionView_itemAtIndexPath_didGragToIndexPath(const Ref<UICollectionView>&, const Ref<NSIndexPath>& f,
                                                         const Ref<NSIndexPath>& t) override {
    log.push_back("didDrag " + I(f) + ">" + I(t));
  }
};

class Host : public NSObject, public UICollectionViewDelegateFlowLayout, public ShelfCollectionViewDelegateFlowLayout {
  NS_CLASS(Host, NSObject)
 public:
  std::vector<std::string> log;
  UIEdgeInsets base{};
  UIEdgeInsets baseEdgeIntsets() override { return base; }
  void collectionView_layout_willBeginDraggingItemAtIndexPath(const Ref<UICollectionView>&, const Ref<BookShelfLayout>&,
                                                              const Ref<NSIndexPath>& p) override {
    log.push_back("willBegin " + I(p));
  }
  void collectionView_layout_didBeginDraggingItemAtIndexPath(const Ref<UICollectionView>&, const Ref<BookShelfLayout>&,
                                                             const Ref<NSIndexPath>& p) override {
    log.push_back("didBegin " + I(p));
  }
  void collectionView_layout_willEndDraggingItemAtIndexPath(const Ref<UICollectionView>&, const Ref<BookShelfLayout>&,
                                                            const Ref<NSIndexPath>& p) override {
    log.push_back("willEnd " + I(p));
  }
  void collectionView_layout_didEndDraggingItemAtIndexPath(const Ref<UICollectionView>&, const Ref<BookShelfLayout>&,
                                                           const Ref<NSIndexPath>& p) override {
    log.push_back("didEnd " + I(p));
  }
  void collectionView_layout_itemAtIndexPath_dragEnterToIndexPath(const Ref<UICollectionView>&, const Ref<BookShelfLayout>&,
                                                                  const Ref<NSIndexPath>& f, const Ref<NSIndexPath>& t) override {
    log.push_back("enter " + I(f) + ">" + I(t));
  }
  void collectionView_layout_itemAtIndexPath_dragExitToIndexPath(const Ref<UICollectionView>&, const Ref<BookShelfLayout>&,
                                                                 const Ref<NSIndexPath>& f, const Ref<NSIndexPath>& t) override {
    log.push_back("exit " + I(f) + ">" + I(t));
  }
  void collectionView_layout_itemAtIndexPath_dragInsideToIndexPath(const Ref<UICollectionView>&, const Ref<BookShelfLayout>&,
                                                                   const Ref<NSIndexPath>& f, const Ref<NSIndexPath>& t) override {
    log.push_back("inside " + I(f) + ">" + I(t));
  }
  void collectionView_layout_itemDragOutside(const Ref<UICollectionView>&, const Ref<BookShelfLayout>&,
                                             const Ref<NSIndexPath>& p) override {
    log.push_back("outside " + I(p));
  }
};

class ShelfLayoutTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    AccountManager::resetSharedManager();
    AccountManager::sharedManager()->postInit();
  }
  void TearDown() override {
    TestKit::runUntilIdle();
    if (cv && cv->superview()) cv->superview()->removeFromSuperview();
    cv = nullptr;
    window = nullptr;
    AccountManager::resetSharedManager();
    UITestCase::TearDown();
  }
  // A grid of n items filling the window below a 64-point bar, with the
  // long press the main screen forwards.
  void makeGrid(int n, const Ref<BookShelfLayout>& l = nullptr) {
    window = TestKit::makeKeyWindow();
    auto page = UIView::alloc()->initWithFrame(window->bounds());
    window->addSubview(page);
    layout = l ? l : BookShelfLayout::new_();
    const CGRect b = window->bounds();
    cv = UICollectionView::alloc()->initWithFrame_collectionViewLayout(CGRectMake(0, 64, b.size.width, b.size.height - 64),
                                                                       layout);
    cv->registerClass_forCellWithReuseIdentifier<UICollectionViewCell>("c"_ns);
    items = Items::new_();
    for (int i = 0; i < n; ++i) items->items.push_back(i);
    host = Host::new_();
    cv->setDataSource(Weak<UICollectionViewDataSource>(items));
    cv->setDelegate(Weak<UIScrollViewDelegate>(host));
    page->addSubview(cv);
    press = std::static_pointer_cast<UILongPressGestureRecognizer>(
        UILongPressGestureRecognizer::alloc()->initWithTarget_action(layout, SEL("handleLongPressGesture:")));
    page->addGestureRecognizer(press);
    cv->layoutIfNeeded();
  }
  CGRect frameOf(NSInteger i) { return cv->layoutAttributesForItemAtIndexPath(P(i))->frame(); }
  // A content point in window points.
  CGPoint win(CGPoint content) {
    const CGPoint off = cv->contentOffset();
    return CGPointMake(content.x - off.x, content.y - off.y + 64);
  }
  CGPoint centerOf(NSInteger i) {
    const CGRect f = frameOf(i);
    return win(CGPointMake(CGRectGetMidX(f), CGRectGetMidY(f)));
  }
  // Lifts item i: down, held past the press's half second.
  void lift(TestKit::Hand& h, NSInteger i) {
    finger = centerOf(i);
    h.down({finger});
    TestKit::advance(0.55);
  }
  // Moves the finger in small steps to a window point.
  void moveTo(TestKit::Hand& h, CGPoint to, int steps = 6) {
    const CGPoint from = finger;
    for (int s = 1; s <= steps; ++s)
      h.moveTo({CGPointMake(from.x + (to.x - from.x) * s / steps, from.y + (to.y - from.y) * s / steps)});
    finger = to;
  }
  double scale() { return layout->currentView() ? layout->currentView()->transform().a : 0; }
  std::vector<int> shown() {
    std::vector<int> out;
    for (NSInteger i = 0; i < cv->numberOfItemsInSection(0); ++i)
      out.push_back(static_cast<int>(cv->cellForItemAtIndexPath(P(i)) ? cv->cellForItemAtIndexPath(P(i))->tag() : -1));
    return out;
  }

  Ref<UIWindow> window;
  Ref<UICollectionView> cv;
  Ref<BookShelfLayout> layout;
  Ref<Items> items;
  Ref<Host> host;
  Ref<UILongPressGestureRecognizer> press;
  CGPoint finger{};
};

// --------------------------------------------------------------- grid

TEST_F(ShelfLayoutTest, GridFollowsDeviceWidthAndReadingProgress) {
  struct Case {
    const char* profile;
    double width;
    double itemW, itemH, itemHProgress;
    double spacing;
    int columns;
  };
  for (const Case& c : {Case{"iphone4", 320, 92, 154, 169, 10, 3}, Case{"iphone6", 375, 98, 162, 177, 19, 3},
                        Case{"iphone6plus", 414, 104, 176, 194, 24, 3}, Case{"ipad", 768, 143, 238, 261, 38, 4},
                        Case{"ipad", 1024, 143, 238, 261, 22, 6}}) {
    SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.width));
    TestKit::useProfile(c.profile);
    AccountManager::resetSharedManager();
    AccountManager::sharedManager()->postInit();
    makeGrid(12);
    cv->setFrame(CGRectMake(0, 64, c.width, 600));
    cv->layoutIfNeeded();
    for (bool progress : {false, true}) {
      AccountManager::sharedManager()->userSetting()->setShowReadingProgress(progress);
      layout->invalidateLayout();
      cv->layoutIfNeeded();
      EXPECT_EQ(layout->itemSize().width, c.itemW);
      EXPECT_EQ(layout->itemSize().height, progress ? c.itemHProgress : c.itemH);
    }
    EXPECT_EQ(layout->sectionInset().left, c.spacing);
    EXPECT_EQ(layout->sectionInset().top, c.spacing + 2);
    int columns = 0;
    for (NSInteger i = 0; i < 12 && frameOf(i).origin.y == frameOf(0).origin.y; ++i) ++columns;
    EXPECT_EQ(columns, c.columns);
    cv->superview()->removeFromSuperview();
  }
}

TEST_F(ShelfLayoutTest, SearchGridCountsColumnsAndEndsOnTheBaseInset) {
  for (const auto& [profile, width, columns] : {std::tuple{"iphone4", 320.0, 3}, std::tuple{"ipad", 768.0, 4}}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    auto search = BookShelfSearchLayout::new_();
    makeGrid(3, search);
    host->base = UIEdgeInsetsMake(5, 0, 30, 0);
    cv->setFrame(CGRectMake(0, 64, width, 600));
    search->invalidateLayout();
    cv->layoutIfNeeded();
    EXPECT_EQ(search->cellCountPerFow(), columns);
    EXPECT_EQ(search->sectionInset().bottom, 30);
    EXPECT_EQ(search->sectionInset().top, search->sectionInset().left + 5 + 2);
    // Its own long press is on the grid while attached, and only then.
    ASSERT_TRUE(search->longPressGestureRecognizer());
    EXPECT_EQ(search->longPressGestureRecognizer()->view(), cv);
    cv->setCollectionViewLayout(BookShelfLayout::new_());
    EXPECT_FALSE(search->longPressGestureRecognizer());
    cv->superview()->removeFromSuperview();
  }
}

// ---------------------------------------------------------------- drag

TEST_F(ShelfLayoutTest, PressOnEmptySpaceOrAnUnmovableItemStartsNothing) {
  makeGrid(4);
  items->refuseMoveOf = 1;
  for (CGPoint at : {win(CGPointMake(frameOf(3).origin.x, frameOf(3).origin.y + 400)), centerOf(1)}) {
    TestKit::Hand h;
    h.down({at});
    TestKit::advance(0.6);
    h.moveTo({CGPointMake(at.x + 20, at.y)});
    h.up();
    TestKit::advance(0.5);
    EXPECT_FALSE(layout->selectedItemIndexPath());
    EXPECT_FALSE(layout->currentView());
  }
  EXPECT_TRUE(host->log.empty());
  EXPECT_TRUE(items->log.empty());
}

TEST_F(ShelfLayoutTest, LiftShowsAFloatingCoverOverAFaintPlaceholder) {
  makeGrid(6);
  TestKit::Hand h;
  lift(h, 1);
  ASSERT_TRUE(layout->currentView());
  EXPECT_EQ(layout->currentView()->superview(), cv->superview());
  EXPECT_DOUBLE_EQ(scale(), 1.1);
  EXPECT_EQ(layout->selectedItemIndexPath()->item(), 1);
  EXPECT_DOUBLE_EQ(layout->layoutAttributesForItemAtIndexPath(P(1))->alpha(), 0.3);
  EXPECT_DOUBLE_EQ(layout->layoutAttributesForItemAtIndexPath(P(0))->alpha(), 1);
  // Over the cell on screen.
  const CGPoint c = layout->currentView()->center();
  EXPECT_NEAR(c.x, centerOf(1).x, 0.5);
  EXPECT_NEAR(c.y, centerOf(1).y, 0.5);
  TestKit::advance(0.35);
  EXPECT_EQ(host->log, (std::vector<std::string>{"willBegin 1", "didBegin 1"}));
  h.up();
  TestKit::advance(0.4);
  EXPECT_FALSE(layout->currentView());
  EXPECT_EQ(host->log.back(), "didEnd 1");
  EXPECT_DOUBLE_EQ(layout->layoutAttributesForItemAtIndexPath(P(1))->alpha(), 1);
}

TEST_F(ShelfLayoutTest, ReleaseBeforeTheHoverEndsPlainly) {
  makeGrid(6);
  TestKit::Hand h;
  lift(h, 0);
  moveTo(h, centerOf(1));
  TestKit::advance(0.2);
  EXPECT_TRUE(layout->cellStatusTimer());
  h.up();
  TestKit::advance(0.6);
  EXPECT_FALSE(layout->cellStatusTimer());
  EXPECT_EQ(host->log, (std::vector<std::string>{"willBegin 0", "didBegin 0", "willEnd 0", "didEnd 0"}));
  EXPECT_TRUE(items->log.empty());
  EXPECT_EQ(items->items, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(ShelfLayoutTest, HoverMakesATargetAndReleaseDropsOntoIt) {
  makeGrid(6);
  TestKit::Hand h;
  lift(h, 0);
  TestKit::advance(0.35);
  moveTo(h, centerOf(2));
  TestKit::advance(0.35);
  ASSERT_TRUE(layout->targetItemIndexPath());
  EXPECT_EQ(layout->targetItemIndexPath()->item(), 2);
  EXPECT_DOUBLE_EQ(scale(), 1.0);
  h.up();
  // The model changes first, then the fly-over, then one batch update.
  EXPECT_EQ(items->log, (std::vector<std::string>{"willDrag 0>2"}));
  TestKit::advance(1.0);
  EXPECT_EQ(items->log, (std::vector<std::string>{"willDrag 0>2", "didDrag 0>2"}));
  EXPECT_EQ(host->log, (std::vector<std::string>{"willBegin 0", "didBegin 0", "enter 0>2", "inside 0>2"}));
  EXPECT_FALSE(layout->currentView());
  EXPECT_FALSE(layout->selectedItemIndexPath());
  EXPECT_FALSE(layout->targetItemIndexPath());
  EXPECT_EQ(shown(), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(ShelfLayoutTest, ADropTheModelRefusedSettlesBack) {
  makeGrid(4);
  items->takeDrop = false;
  TestKit::Hand h;
  lift(h, 0);
  moveTo(h, centerOf(1));
  TestKit::advance(0.35);
  ASSERT_TRUE(layout->targetItemIndexPath());
  h.up();
  TestKit::advance(1.0);
  EXPECT_EQ(host->log.back(), "didEnd 0");
  EXPECT_FALSE(layout->currentView());
  EXPECT_EQ(shown(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(ShelfLayoutTest, RefusedDropsOnlyReorder) {
  makeGrid(6);
  items->canDrag = false;
  TestKit::Hand h;
  lift(h, 0);
  moveTo(h, centerOf(1));
  TestKit::advance(0.5);
  EXPECT_FALSE(layout->cellStatusTimer());
  EXPECT_FALSE(layout->targetItemIndexPath());
  h.up();
  TestKit::advance(0.5);
  EXPECT_EQ(host->log.back(), "didEnd 0");
}

TEST_F(ShelfLayoutTest, AGapBesideACoverReordersLive) {
  makeGrid(6);
  TestKit::Hand h;
  lift(h, 0);
  // In the margin right of item 2, the last of its row: one lifted width
  // to the left is item 2, which the dragged one swaps places with.
  const CGRect f2 = frameOf(2);
  moveTo(h, win(CGPointMake(CGRectGetMaxX(f2) + 12, CGRectGetMidY(f2))));
  TestKit::advance(0.5);
  EXPECT_EQ(items->log, (std::vector<std::string>{"willMove 0>2", "didMove 0>2"}));
  EXPECT_EQ(layout->selectedItemIndexPath()->item(), 2);
  EXPECT_FALSE(layout->targetItemIndexPath());
  h.up();
  TestKit::advance(0.5);
  EXPECT_EQ(items->items, (std::vector<int>{1, 2, 0, 3, 4, 5}));
  EXPECT_EQ(shown(), (std::vector<int>{1, 2, 0, 3, 4, 5}));
  EXPECT_EQ(host->log.back(), "didEnd 2");
}

TEST_F(ShelfLayoutTest, AKeptTargetSurvivesASlideOntoAnotherCover) {
  makeGrid(6);
  TestKit::Hand h;
  lift(h, 0);
  moveTo(h, centerOf(1));
  TestKit::advance(0.35);
  ASSERT_TRUE(layout->targetItemIndexPath());
  // Straight from the middle of 1 onto 4 below it, without a gap: the
  // centre stays over covers on the way.
  const CGRect f1 = frameOf(1), f4 = frameOf(4);
  if (f4.origin.y - CGRectGetMaxY(f1) > 0) {
    // Rows have a gap between them: a jump in one move lands on 4.
    h.moveTo({centerOf(4)});
    finger = centerOf(4);
  } else {
    moveTo(h, centerOf(4));
  }
  TestKit::advance(0.5);
  EXPECT_EQ(layout->targetItemIndexPath()->item(), 1);
  h.up();
  TestKit::advance(1.0);
  EXPECT_EQ(items->log.front(), "willDrag 0>1");
}

TEST_F(ShelfLayoutTest, AutoScrollStopsAtBothLimits) {
  makeGrid(60);
  const CGFloat maxY = cv->contentSize().height - cv->bounds().size.height + cv->contentInset().bottom;
  ASSERT_GT(maxY, 100);
  TestKit::Hand h;
  lift(h, 0);
  TestKit::advance(0.35);
  // Down into the bottom band: 5 points a frame.
  const CGFloat bottom = 64 + cv->frame().size.height;
  moveTo(h, CGPointMake(finger.x, bottom - 10), 6);
  ASSERT_TRUE(layout->displayLink());
  const CGFloat y0 = cv->contentOffset().y;
  TestKit::advance(1.0 / 60);
  TestKit::advance(1.0 / 60);
  EXPECT_NEAR(cv->contentOffset().y - y0, 10, 5.01);
  EXPECT_EQ(static_cast<long>(cv->contentOffset().y - y0) % 5, 0);
  TestKit::advance(60);
  EXPECT_DOUBLE_EQ(cv->contentOffset().y, maxY);
  // Up to the top band: stops at the top inset exactly.
  moveTo(h, CGPointMake(finger.x, 64 + 10), 8);
  TestKit::advance(60);
  EXPECT_DOUBLE_EQ(cv->contentOffset().y, -cv->contentInset().top);
  // Out of the bands the link stops.
  moveTo(h, CGPointMake(finger.x, 64 + cv->frame().size.height / 2), 3);
  EXPECT_FALSE(layout->displayLink());
  h.up();
  TestKit::advance(1.0);
  EXPECT_FALSE(layout->displayLink());
}

TEST_F(ShelfLayoutTest, AFingerPastTheEdgesIsReportedOnEveryMove) {
  makeGrid(6);
  items->canScroll = false;
  TestKit::Hand h;
  lift(h, 0);
  moveTo(h, CGPointMake(finger.x, 64 - 19), 4);
  EXPECT_EQ(std::count(host->log.begin(), host->log.end(), "outside 0"), 0);
  for (int i = 0; i < 3; ++i) h.moveTo({CGPointMake(finger.x, 64 - 21 - i)});
  EXPECT_EQ(std::count(host->log.begin(), host->log.end(), "outside 0"), 3);
  h.up();
  TestKit::advance(1.0);
}

TEST_F(ShelfLayoutTest, ScrollLinkCarriesItsDirection) {
  makeGrid(2);
  layout->setupScrollTimerInDirection(kShelfScrollDown);
  auto link = layout->displayLink();
  ASSERT_TRUE(link);
  auto info = CADisplayLink_Scroll::scrollUserInfo(link);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->count(), 1u);
  // The same direction keeps the link; another replaces it.
  layout->setupScrollTimerInDirection(kShelfScrollDown);
  EXPECT_EQ(layout->displayLink(), link);
  layout->setupScrollTimerInDirection(kShelfScrollUp);
  EXPECT_NE(layout->displayLink(), link);
  layout->invalidatesScrollTimer();
  EXPECT_FALSE(layout->displayLink());
}

}  // namespace
