#include <gtest/gtest.h>

#include "Platform/Foundation/Header/NSBundle.h"

#include "Classes/Reader/View/Header/ReadingView.h"
#include "Classes/Reader/View/ReadingViewTestUtil.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIRender.h"

namespace {

std::string text(const Ref<UILabel>& l) { return l && l->text() ? l->text()->utf8() : ""; }

class ReadingViewTextsTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    book = FakeBook::new_();
    book->setting = BookSetting::alloc()->initWithBookID_format("t"_ns, 2);
    book->setting->setReadingMode(2);
  }
  void make() {
    view = ReadingView::new_()->initWithFrame_delegate_dataSourceDelegate_fictionDatasource(
        CGRectMake(0, 0, 375, 667), std::static_pointer_cast<ReadingViewDelegate>(book),
        std::static_pointer_cast<ReadingViewDataSourceDelegate>(book), {});
  }
  Ref<ReadingPanel> fill(std::vector<int64_t> pages) {
    auto p = ReadingPanel::new_()->initWithFrame_bookSetting(view->bounds(), book->setting);
    p->setDelegate(std::static_pointer_cast<ReadingPanelDelegate>(view));
    for (auto n : pages) p->addPageByReadingIndex(n < 0 ? ReadingIndexNone() : book->page(n));
    view->showPanelText(p);
    return p;
  }
  Ref<FakeBook> book;
  Ref<ReadingView> view;
};

TEST_F(ReadingViewTextsTest, TextsByPagesOnIPhone) {
  struct Case {
    const char* name;
    std::vector<int64_t> pages;
    std::vector<int64_t> fullScreen;
    bool supportChapter;
    std::string book, chapter, left, right;
  };
  const Case cases[] = {
      {"one page with chapters: chapter only", {3}, {}, true, "", "Chapter 3", "", "4/10"},
      {"one page without chapters: book only", {3}, {}, false, "Book", "Book", "", "4/10"},
      {"empty chapter name shows the book", {5}, {}, true, "", "Book", "", "6/10"},
      {"two pages", {3, 4}, {}, true, "Book", "Chapter 4", "4/10", "5/10"},
      {"left page none", {-1, 4}, {}, true, "Book", "Chapter 4", "", "5/10"},
      {"full-screen right page", {3, 4}, {4}, true, "Book", "Book", "4/10", ""},
      {"full-screen left page", {3, 4}, {3}, true, "", "Chapter 4", "", "5/10"},
  };
  make();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    book->fullScreen = c.fullScreen;
    book->supportChapter = c.supportChapter;
    auto p = fill(c.pages);
    EXPECT_EQ(text(p->bookNameLabel()), c.book);
    EXPECT_EQ(text(p->chapterNameLabel()), c.chapter);
    EXPECT_EQ(text(p->leftPageNumberLabel()), c.left);
    EXPECT_EQ(text(p->rightPageNumberLabel()), c.right);
  }
  book->titles = false;
  EXPECT_EQ(fill({3})->textView(), nullptr) << "pages with their own titles get none";
}

TEST_F(ReadingViewTextsTest, FirstPageGetsNoTextsAndProgressShowsBeforeCount) {
  NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  make();
  book->paginated = false;
  view->reloadDataAtPageNumber_isAsync_fadeStyle(book->page(0), false, 0);
  EXPECT_EQ(view->curPanel()->textView(), nullptr) << "the first page has no header or footer";
  auto next = view->panels()[2];
  ASSERT_TRUE(next->parseProgressView());
  EXPECT_FALSE(next->parseProgressView()->isHidden());
  EXPECT_EQ(next->currentProgress(), "42");
  ASSERT_TRUE(next->progressTipLabel());
  EXPECT_NE(text(next->progressTipLabel()), "STRING_READING_PARSING_PROGRESS") << "the caption is a text, not its key";
  EXPECT_FALSE(text(next->progressTipLabel()).empty());
  book->paginated = true;
  view->refreshPageNumber();
  EXPECT_TRUE(next->parseProgressView()->isHidden());
  EXPECT_EQ(text(next->rightPageNumberLabel()), "2/10");
}

TEST_F(ReadingViewTextsTest, ProgressReadOut) {
  make();
  auto p = fill({3});
  struct Case {
    std::string progress;
    std::vector<std::string> places;
  };
  const Case cases[] = {{"7", {"", "", "7"}}, {"100", {"1", "0", "0"}}, {"1234", {"1", "2", "3"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.progress);
    p->setParseProgress(c.progress);
    EXPECT_FALSE(p->parseProgressView()->isHidden());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(text(p->progressNumberLabels()[i]), c.places[i]);
  }
  p->setParseProgress("");
  EXPECT_TRUE(p->parseProgressView()->isHidden());
}

TEST_F(ReadingViewTextsTest, SyncIconOnceAndBatteryOffWithTheLastPanel) {
  make();
  view->reloadDataAtPageNumber_isAsync_fadeStyle(book->page(3), false, 0);
  view->setIsSyncing(true);
  auto cur = view->curPanel();
  ASSERT_TRUE(cur->syncStatusView());
  EXPECT_EQ(cur->syncStatusView()->alpha(), 1);
  EXPECT_EQ(cur->leftPageNumberLabel()->alpha(), 0);
  view->setIsSyncing(true);  // already turning: nothing more
  EXPECT_EQ(cur->syncStatusView()->alpha(), 1);
  view->setIsSyncing(false);
  TestKit::advance(0.25);
  EXPECT_EQ(cur->syncStatusView()->alpha(), 0);
  EXPECT_EQ(cur->leftPageNumberLabel()->alpha(), 1);
  cur = nullptr;

  for (int i = 0; i < 10; ++i) {
    if (!view->turnPageToNext_withStyle_andTime_locked(i < 5, kReadingTurnJump, 0, false)) break;
  }
  EXPECT_TRUE(UIDevice::currentDevice()->isBatteryMonitoringEnabled()) << "panels that remain keep the gauge live";
  view->reloadDataAtPageNumber_isAsync_fadeStyle(book->page(0), false, 0);
  // A background render keeps the view until it hands its page back.
  TestKit::runUntilIdle();
  Weak<ReadingView> wv = view;
  Weak<ReadingPanel> wp = view->panels()[1];
  view = nullptr;
  EXPECT_TRUE(wv.expired());
  EXPECT_TRUE(wp.expired());
  EXPECT_FALSE(UIDevice::currentDevice()->isBatteryMonitoringEnabled()) << "off with the last panel";
}

// The footer's gauge is the corner battery indicator: terminal on the left,
// the charge growing from the right end, following the device's level.
TEST_F(ReadingViewTextsTest, FooterBatteryFollowsTheDevice) {
  TestKit::setBattery(0.5, UIDeviceBatteryStateUnplugged);
  make();
  auto p = fill({3});
  Ref<QVBatteryView> battery = p->batteryView();
  ASSERT_TRUE(battery);
  EXPECT_EQ(battery->state(), UIDeviceBatteryStateUnplugged);
  EXPECT_EQ(battery->viewColor(), p->labelTextColor());
  auto alphaAt = [&](int x, int y) {
    auto image = renderView(battery, 1);
    return TestKit::pixelAt(image, x, y).a;
  };
  EXPECT_GT(alphaAt(1, 5), 0) << "terminal on the left";
  EXPECT_EQ(alphaAt(1, 0), 0) << "the terminal is shorter than the body";
  EXPECT_GT(alphaAt(20, 5), 0) << "half a charge at the right end";
  EXPECT_EQ(alphaAt(6, 5), 0);
  TestKit::setBattery(1.0, UIDeviceBatteryStateCharging);
  EXPECT_FLOAT_EQ(battery->level(), 1.0);
  EXPECT_EQ(battery->state(), UIDeviceBatteryStateCharging);
  EXPECT_GT(alphaAt(6, 5), 0) << "a full charge reaches the terminal";
}

TEST_F(ReadingViewTextsTest, BookmarkTipStates) {
  book->setting->setReadingMode(1);
  auto window = TestKit::makeKeyWindow();
  make();
  window->addSubview(view);
  auto tip = view->bookmarkTipView();
  EXPECT_EQ(tip->frame(), CGRectMake(0, -36, 375, 667));
  EXPECT_EQ(tip->superview(), window);
  struct Case {
    int32_t state;
    double turn;
  };
  for (auto c : {Case{0, M_PI}, Case{1, M_PI}, Case{2, 0}, Case{3, 0}, Case{5, M_PI}}) {
    SCOPED_TRACE(c.state);
    view->setBookMarkTipState_animated(c.state, false);
    auto t = view->bookmarkTipViewPointer()->transform();
    EXPECT_NEAR(std::atan2(t.b, t.a), c.turn == 0 ? 0 : M_PI, 1e-9);
  }
  book->setting->setReadingMode(2);
  view->bookmarkTipViewPointer()->setTransform(CGAffineTransformIdentity);
  view->setBookMarkTipState_animated(0, false);
  EXPECT_EQ(view->bookmarkTipViewPointer()->transform(), CGAffineTransformIdentity) << "fixed pages: no tip";
}

}  // namespace
