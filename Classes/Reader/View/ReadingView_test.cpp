#include "Classes/Reader/View/Header/ReadingView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Fiction/Header/FictionAutoPaySetting.h"
#include "Classes/Fiction/Header/ReadingFictionDatasource.h"
#include "Classes/Reader/View/ReadingViewTestUtil.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

using TestKit::advance;

class ReadingViewTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    book = FakeBook::new_();
    book->setting = BookSetting::alloc()->initWithBookID_format("b"_ns, 2);
    book->setting->setReadingMode(2);
    book->setting->setHorizontalFlip(true);
    posts = 0;
    observer = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
        NSString::stringWithUTF8String(kReadingViewChangeIndexNotification), nullptr, nullptr,
        [this](const Ref<NSNotification>&) { ++posts; });
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(observer);
    view = nullptr;
    UITestCase::TearDown();
  }
  Ref<ReadingView> make() {
    view = ReadingView::new_()->initWithFrame_delegate_dataSourceDelegate_fictionDatasource(
        CGRectMake(0, 0, 375, 667), std::static_pointer_cast<ReadingViewDelegate>(book),
        std::static_pointer_cast<ReadingViewDataSourceDelegate>(book), {});
    return view;
  }
  std::vector<int64_t> shown() const {
    std::vector<int64_t> out;
    for (auto& p : view->panels()) out.push_back(FakeBook::number(p->firstPage() ? p->firstPage()->pageNumber() : ReadingIndexNone()));
    return out;
  }
  std::vector<CGPoint> origins() const {
    std::vector<CGPoint> out;
    for (auto& p : view->panels()) out.push_back(p->frame().origin);
    return out;
  }
  Ref<FakeBook> book;
  Ref<ReadingView> view;
  id observer;
  int posts = 0;
};

TEST_F(ReadingViewTest, EmptyViewAnswersNone) {
  make();
  EXPECT_EQ(view->curPanel(), nullptr);
  EXPECT_EQ(view->curReadingIndex().type, 0);
  EXPECT_EQ(view->curLeftReadingIndex().type, 0);
  EXPECT_EQ(view->curRightReadingIndex().type, 0);
  EXPECT_FALSE(view->isFirstPageNow());
  EXPECT_FALSE(view->isLastPageNow());
  view->clearNextDisplayView();  // before any snapshot container: nothing
  bool called = false;
  view->reLayoutWithAnimateTime_withOffset_reLayoutPanel_withCompletion(0, CGPointZero, false, [&] { called = true; });
  EXPECT_FALSE(called) << "fewer than three panels: no relayout, no completion";
}

TEST_F(ReadingViewTest, TurnsByArrangementAndDirection) {
  struct Case {
    const char* name;
    bool horizontal, vertical;
    double x0, y0, x2, y2;  // slot 0 and slot 2 origins after a turn
  };
  const Case cases[] = {
      {"left to right", true, false, -395, 0, 395, 0},
      {"vertical writing", true, true, 395, 0, -395, 0},
      {"stacked", false, false, 0, -687, 0, 687},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    book->setting->setHorizontalFlip(c.horizontal);
    book->verticalWriting = c.vertical;
    book->freed.clear();
    make();
    view->reloadDataAtPageNumber_isAsync_fadeStyle(book->page(4), false, 0);
    EXPECT_EQ(shown(), (std::vector<int64_t>{3, 4, 5}));
    posts = 0;
    for (bool forwards : {true, false}) {
      SCOPED_TRACE(forwards ? "forwards" : "backwards");
      book->freed.clear();
      ASSERT_TRUE(view->turnPageToNext_withStyle_andTime_locked(forwards, kReadingTurnJump, 0, true));
      EXPECT_EQ(posts, 1);
      posts = 0;
      EXPECT_EQ(book->freed, (std::vector<int64_t>{forwards ? 3 : 6})) << "the page that leaves is freed";
      EXPECT_EQ(shown(), forwards ? (std::vector<int64_t>{4, 5, 6}) : (std::vector<int64_t>{3, 4, 5}));
      auto o = origins();
      EXPECT_EQ(o[0], (CGPoint{c.x0, c.y0}));
      EXPECT_EQ(o[1], CGPointZero);
      EXPECT_EQ(o[2], (CGPoint{c.x2, c.y2}));
      for (int i = 0; i < 3; ++i) EXPECT_EQ(view->panels()[i]->pageSequence(), i);
    }
  }
  EXPECT_GT(book->renderLocks, 0) << "locked turns wait for the render lock";
}

TEST_F(ReadingViewTest, SlideTurnAnimatesAndPastTheEndSnapsBack) {
  make();
  view->reloadDataAtPageNumber_isAsync_fadeStyle(book->page(8), false, 0);
  ASSERT_TRUE(view->pageDown_locked(kReadingTurnSlide, true));
  EXPECT_TRUE(view->isLastPageNow());
  advance(0.31);
  EXPECT_EQ(view->curPanel()->frame().origin, CGPointZero);
  posts = 0;
  book->freed.clear();
  // Dragged aside, then a turn past the end: it answers NO and the panel
  // slides back.
  view->reLayoutWithAnimateTime_withLength(0, -100);
  EXPECT_FALSE(view->pageDown_locked(kReadingTurnSlide, true));
  EXPECT_EQ(posts, 0);
  EXPECT_TRUE(book->freed.empty());
  advance(0.31);
  EXPECT_EQ(view->curPanel()->frame().origin, CGPointZero);
}

TEST_F(ReadingViewTest, FadeTurnAndShakeAtTheStart) {
  make();
  view->reloadDataAtPageNumber_isAsync_fadeStyle(book->page(1), false, 0);
  auto old = view->curPanel();
  ASSERT_TRUE(view->turnPageToNext_withStyle_andTime_locked(false, kReadingTurnFade, 0, true));
  // The old page lies over the new one and fades out over 0.2 s.
  EXPECT_EQ(old->frame().origin, CGPointZero);
  EXPECT_EQ(old->alpha(), 0);
  advance(0.21);
  EXPECT_EQ(old->alpha(), 1);
  EXPECT_EQ(old->frame().origin, (CGPoint{395, 0})) << "relaid as the next panel";
  EXPECT_TRUE(view->isFirstPageNow());

  posts = 0;
  EXPECT_FALSE(view->turnPageToNext_withStyle_andTime_locked(false, kReadingTurnFade, 0, true));
  EXPECT_EQ(posts, 0);
  // The shake is six strokes over 0.3 s, ending where it began.
  auto cur = view->curPanel();
  advance(0.05);
  EXPECT_EQ(cur->frame().origin.x, -24);  // second stroke's end value
  advance(0.3);
  EXPECT_EQ(cur->frame().origin, CGPointZero);
}

TEST_F(ReadingViewTest, TwoPageFills) {
  struct Case {
    bool prve;
    int64_t index;
    int64_t left, right;
  };
  // Page field 1 is an odd page (page 2 counted from one is even; the fake
  // counts field % 2 == 1 as odd).
  const Case cases[] = {
      {false, 3, 2, 3},   // odd: the page before and the page
      {false, 4, 4, 5},   // even: the page and the one after
      {true, 3, 2, 3},    // odd, backwards: the page before and the page
      {true, 4, 2, 3},    // even, backwards: the two pages before
      {true, 0, -1, 0},   // first page: no page to its left... when odd
  };
  make();
  view->setDoubleColumn(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "prve " << c.prve << " index " << c.index);
    if (c.index == 0) book->paginated = false;  // the first page is never odd unpaginated
    auto panel = ReadingPanel::new_()->initWithFrame_bookSetting(view->bounds(), book->setting);
    view->addReadingPanel_byReadingIndex_prve(panel, book->page(c.index), c.prve);
    ASSERT_EQ(panel->readingPages().size(), 2u);
    if (c.index == 0) {
      // Not odd and backwards: two before the first page are none.
      EXPECT_EQ(FakeBook::number(panel->readingPages()[0]->pageNumber()), -1);
      EXPECT_EQ(FakeBook::number(panel->readingPages()[1]->pageNumber()), -1);
      EXPECT_TRUE(panel->isErrorPanel());
      continue;
    }
    EXPECT_EQ(FakeBook::number(panel->readingPages()[0]->pageNumber()), c.left);
    EXPECT_EQ(FakeBook::number(panel->readingPages()[1]->pageNumber()), c.right);
  }
  EXPECT_TRUE(view->pageContainsReadingIndex_firstIndex(book->page(4), book->page(4)));
  EXPECT_TRUE(view->pageContainsReadingIndex_firstIndex(book->page(5), book->page(4)));
  EXPECT_FALSE(view->pageContainsReadingIndex_firstIndex(book->page(6), book->page(4)));
}

TEST_F(ReadingViewTest, SixSlotIndexesBothWays) {
  book->setting->setReadingMode(1);
  for (bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "vertical writing" : "left to right");
    book->verticalWriting = vertical;
    make();
    view->setPageViewDoubleColumn(true);
    for (int i = 0; i < 5; ++i) {
      auto p = ReadingPanel::new_()->initWithFrame_bookSetting(CGRectMake(0, 0, 187, 667), book->setting);
      view->mutablePanels().push_back(p);
      view->addReadingPanel_byReadingIndex_prve(p, book->page(i + 1), false);
    }
    EXPECT_EQ(view->curPanel(), nullptr) << "five of six panels: not yet";
    EXPECT_EQ(view->curReadingIndex().type, 0);
    auto p = ReadingPanel::new_()->initWithFrame_bookSetting(CGRectMake(0, 0, 187, 667), book->setting);
    view->mutablePanels().push_back(p);
    view->addReadingPanel_byReadingIndex_prve(p, book->page(6), false);
    EXPECT_EQ(view->curPanel(), view->panels()[2]);
    EXPECT_EQ(view->curPanels().size(), 2u);
    EXPECT_EQ(FakeBook::number(view->curReadingIndex()), 3);
    EXPECT_EQ(FakeBook::number(view->nextReadingIndex()), 5);
    EXPECT_EQ(FakeBook::number(view->curLeftReadingIndex()), vertical ? 4 : 3);
    EXPECT_EQ(FakeBook::number(view->curRightReadingIndex()), vertical ? 3 : 4);
    EXPECT_EQ(view->panels()[0]->superview(), nullptr) << "reflow panels belong to the page controller";
  }
}

TEST_F(ReadingViewTest, ReloadRules) {
  make();
  view->reloadDataAtPageNumber_isAsync_fadeStyle(book->page(4), false, 0);
  EXPECT_EQ(view->tempPanel(), nullptr) << "fade style 0 keeps no old panel";
  auto cur = view->curPanel();
  posts = 0;
  view->reloadDataAtPageNumber_isAsync_fadeStyle(book->page(6), false, 1);
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(view->tempPanel(), cur);
  EXPECT_EQ(cur->fadeStyle(), 1);
  EXPECT_EQ(cur->superview(), view) << "held on top until the new page shows";
  EXPECT_EQ(shown(), (std::vector<int64_t>{5, 6, 7}));

  struct Zoom {
    double given, opened;
  };
  for (auto z : {Zoom{0, 1}, Zoom{NAN, 1}, Zoom{40, 16}, Zoom{4, 4}}) {
    SCOPED_TRACE(z.given);
    view->reloadDataAtPageNumber_isAsync_scale_offset(book->page(4), false, z.given, CGPoint{NAN, 3});
    EXPECT_EQ(view->pageZoomScale(), z.opened);
    EXPECT_EQ(view->curPanel()->currentPageScale(), z.opened);
  }
}

TEST_F(ReadingViewTest, ContinuousReloadZeroesOnlyTheScrollAxis) {
  book->setting->setContinousPage(true);
  for (bool horizontal : {true, false}) {
    book->setting->setHorizontalFlip(horizontal);
    make();
    view->setContinousPageOffset(CGPoint{30, 40});
    view->reloadDataAtPageNumber_isAsync(book->page(4), true);
    EXPECT_EQ(view->continousPageOffset(), horizontal ? (CGPoint{0, 40}) : (CGPoint{30, 0}));
  }
}

TEST_F(ReadingViewTest, ContinuousScrollKeepsTheEndsOnScreen) {
  book->setting->setContinousPage(true);
  book->setting->setHorizontalFlip(false);
  book->setting->setPageScale(1);
  make();
  view->reloadDataAtPageNumber_isAsync_fadeStyle(book->page(1), false, 0);
  // Scrolling down past the first page's top is held at 0.
  bool animated = view->normalizeContinousLayoutWithFrames(
      {CGRectMake(0, 50, 375, 667), CGRectMake(0, 50 + 485 + 10, 375, 667), CGRectMake(0, 1100, 375, 667)});
  EXPECT_TRUE(animated);
  EXPECT_EQ(view->panels()[0]->frame().origin.y, 0);
  // Walk through the book by style-2 turns at the point below the current panel.
  int guard = 0;
  while (!view->isLastPageNow() && guard++ < 20) {
    auto cur = view->curPanel();
    CGPoint o = cur->frame().origin;
    view->makePanelAtPointAsCurrent(CGPoint{10, o.y + cur->actualLayoutSize().height + 5});
    EXPECT_EQ(view->panels()[0], cur) << "the old current panel stays where it was";
    view->reLayoutWithAnimateTime_withOffset(0, CGPointZero);
  }
  EXPECT_TRUE(view->isLastPageNow());
  view->normalizeContinousLayout();
  auto end = view->curPanel();
  EXPECT_GE(end->frame().origin.y + end->actualLayoutSize().height, 667 - 0.5);
}

TEST_F(ReadingViewTest, PanelCallbacksKeepNeighboursInStep) {
  make();
  view->reloadDataAtPageNumber_isAsync_fadeStyle(book->page(4), false, 0);
  auto cur = view->curPanel();
  view->readingPanel_didZoomPageToScale(view->panels()[0], 3);
  EXPECT_EQ(view->pageZoomScale(), 1) << "only the current panel's zoom counts";
  view->readingPanel_didZoomPageToScale(cur, 3);
  EXPECT_EQ(view->pageZoomScale(), 3);
  EXPECT_EQ(book->setting->lastZoomFactor(), 3);
  EXPECT_EQ(view->panels()[2]->currentPageScale(), 3) << "neighbours follow the stored zoom";
  EXPECT_EQ(view->readingPanelPanOffset(), cur->frame().origin);
  // Aspect: the data source's, else the view's own (halved for two pages).
  book->aspect = 0;
  EXPECT_DOUBLE_EQ(view->readingPanel_pageAspectRatioForIndex(cur, book->page(2)), 375.0 / 667);
  view->setDoubleColumn(true);
  EXPECT_DOUBLE_EQ(view->readingPanel_pageAspectRatioForIndex(cur, book->page(2)), 375.0 / 667 / 2);
}

class Serial : public NSObject, public ReadingFictionDatasource {
  NS_CLASS(Serial, NSObject)
 public:
  int64_t price = 0;
  int64_t fictionSpecialPrice() const override { return price; }
  Ref<NSString> fictionBookID() const override { return NSString::fromUTF8("f1"); }
};

TEST_F(ReadingViewTest, SpecialPriceFictionLeavesAutoPay) {
  AccountManager::resetSharedManager();
  FictionAutoPaySetting::registerWithAccountManager();
  AccountManager::sharedManager()->postInit();
  auto autoPay = AccountManager::sharedManager()->fictionAutoPaySetting();
  ASSERT_TRUE(autoPay);
  auto serial = Serial::new_();
  for (int64_t price : {0, 300}) {
    SCOPED_TRACE(price);
    autoPay->addFiction_fictionTitle("f1"_ns, "F"_ns);
    serial->price = price;
    auto v = ReadingView::new_()->initWithFrame_delegate_dataSourceDelegate_fictionDatasource(
        CGRectMake(0, 0, 375, 667), {}, std::static_pointer_cast<ReadingViewDataSourceDelegate>(book),
        std::static_pointer_cast<ReadingFictionDatasource>(serial));
    EXPECT_EQ(autoPay->fictionIsAutoPay("f1"_ns), price == 0);
  }
}

}  // namespace
