// Pictures of the reading view over real books on the reading screen: a
// moby-dick panel with its texts, tracemonkey's fixed pages fitted, zoomed,
// half way through a fade and scrolled continuously, and the bookmark tip
// pulled down.
#include <gtest/gtest.h>

#include <filesystem>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/PageBreaker.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Classes/Reader/View/Header/ReadingPanel.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Media/Header/Analytics.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace fs = std::filesystem;

namespace {

std::string corpus(const std::string& name) { return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/" + name; }

class ReadingViewPictures : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    if (!fs::exists(reading_screen_test::kSerif)) GTEST_SKIP() << "fonts-dejavu-core is needed";
    ASSERT_TRUE(reading_screen_test::startReadingDevice("reading-view-pictures", SORVEL_APP_BUNDLE, SORVEL_BINARY_DIR,
                                                        &root_, &hub));
    engine_ = true;
    Analytics::reset();
  }
  void TearDown() override {
    close();
    QVAlertViewController::installQueue({});
    TestKit::runUntilIdle();
    if (engine_) {
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    std::error_code ec;
    fs::remove_all(root_, ec);
    UITestCase::TearDown();
  }
  bool open(const char* profile, const char* file) {
    TestKit::useProfile(profile);
    if (!fs::exists(corpus(file))) return false;
    if (!book_)
      book_ = hub->bookManager()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(nsstr(corpus(file))),
                                                                       false);
    if (!book_) return false;
    screen = ReadingViewController::alloc()->initWithBookPath_orBookID_withPassword_error(nullptr, book_->bookID(),
                                                                                          nullptr, nullptr);
    if (!screen) return false;
    window = TestKit::makeKeyWindow();
    nav = UINavigationController::alloc()->initWithRootViewController(screen);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    settle();
    return true;
  }
  void settle() {
    TestKit::runUntilIdle();
    if (auto pb = screen->readingDataSource()->pageBreaker()) pb->waitUntilIdle();
    TestKit::advance(1);
    TestKit::runUntilIdle();
  }
  void close() {
    if (!screen) return;
    screen->prepareCloseBook();
    screen->onClose();
    if (window) window->setRootViewController(nullptr);
    screen = nullptr;
    nav = nullptr;
    window = nullptr;
    TestKit::runUntilIdle();
  }
  Ref<ReadingView> view() const { return screen->readingView(); }

  Ref<AccountManager> hub;
  Ref<BookInfo> book_;
  Ref<ReadingViewController> screen;
  Ref<UINavigationController> nav;
  Ref<UIWindow> window;
  fs::path root_;
  bool engine_ = false;
};

TEST_F(ReadingViewPictures, TracemonkeyFittedZoomedFadingAndContinuous) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    hub->userSetting()->setFlipOverType(0);
    if (!open(profile, "pdf/tracemonkey.pdf")) GTEST_SKIP() << "no corpus";
    view()->pageDown_andTime_locked(0, 0, true);
    settle();
    EXPECT_SNAPSHOT(window, "reading_view_tracemonkey_fit_page");

    ASSERT_TRUE(screen->setUserPageLayout(0));
    settle();
    auto panel = view()->curPanel();
    ASSERT_TRUE(panel);
    // A third of the way into the page each way, at four times.
    panel->layoutPagesWithScale_offsetRatio_redraw(4, CGPointMake(0.35, 0.35), true);
    settle();
    EXPECT_NEAR(view()->curPanel()->currentPageScale(), 4, 1e-6);
    EXPECT_SNAPSHOT(window, "reading_view_tracemonkey_zoom4");
    panel->layoutPagesWithScale_offsetRatio_redraw(1, CGPointZero, true);
    settle();

    // Style 1 fades the old page out over 0.2 s: the picture at 0.1 s.
    view()->pageDown_andTime_locked(1, 0.2, true);
    TestKit::advance(0.1);
    EXPECT_SNAPSHOT(window, "reading_view_tracemonkey_mid_fade");
    settle();
    ASSERT_TRUE(screen->setUserPageLayout(1));
    settle();
    ASSERT_TRUE(screen->readingDataSource()->bookSetting()->continousPage());
    // Half a page on: the joint between two pages is on screen.
    const double h = view()->bounds().size.height;
    view()->reLayoutWithAnimateTime_withLength(0, -h / 2);
    view()->makePanelAtPointAsCurrent(CGPointMake(view()->bounds().size.width / 2, h / 2));
    settle();
    EXPECT_SNAPSHOT(window, "reading_view_tracemonkey_continuous");
    // The layout is kept with the book: back to single pages for the next device.
    ASSERT_TRUE(screen->setUserPageLayout(0));
    close();
  }
}

// Two pages chosen from the page-layout bar: the current panel holds two
// pages meeting at its middle, and the book opens that way again.
TEST_F(ReadingViewPictures, TracemonkeyTwoPagesSideBySideAndKeptOnReopening) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    hub->userSetting()->setFlipOverType(0);
    if (!open(profile, "pdf/tracemonkey.pdf")) GTEST_SKIP() << "no corpus";
    view()->pageDown_andTime_locked(0, 0, true);
    settle();
    screen->didLayoutModeClicked_newMode(2);
    settle();
    // The layout indicator has faded by now.
    TestKit::advance(3);
    TestKit::runUntilIdle();
    auto spread = [&](const char* when) {
      SCOPED_TRACE(when);
      ASSERT_TRUE(view()->doubleColumn());
      auto panel = view()->curPanel();
      ASSERT_TRUE(panel);
      ASSERT_EQ(panel->readingPages().size(), 2u);
      const CGRect b = view()->bounds();
      EXPECT_EQ(panel->frame().origin.x, 0);
      EXPECT_EQ(panel->frame().size.width, b.size.width);
      CGRect l = panel->leftPage()->convertRect_toView(panel->leftPage()->bounds(), view());
      CGRect r = panel->rightPage()->convertRect_toView(panel->rightPage()->bounds(), view());
      const double mid = std::floor(b.size.width / 2);
      EXPECT_NEAR(CGRectGetMaxX(l), mid, 1) << "the left page touches the middle";
      EXPECT_NEAR(CGRectGetMinX(r), mid, 1) << "the right page starts there";
      EXPECT_NEAR(l.size.width, r.size.width, 1);
      EXPECT_LE(l.size.width, b.size.width / 2 + 1);
      EXPECT_GE(CGRectGetMinX(l), -1);
      EXPECT_LE(CGRectGetMaxX(r), b.size.width + 1);
      EXPECT_EQ(panel->leftPage()->pageNumber().chapterIndex + 1, panel->rightPage()->pageNumber().chapterIndex)
          << "pages in reading order";
      // The neighbours are spreads too, one panel width plus the gap away.
      auto prev = view()->panels()[0], next = view()->panels()[2];
      EXPECT_EQ(next->readingPages().size(), 2u);
      EXPECT_GT(next->frame().origin.x, b.size.width);
      EXPECT_LT(CGRectGetMaxX(prev->frame()), 0);
    };
    spread("picked from the bar");
    EXPECT_EQ(screen->readingDataSource()->bookSetting()->userPageLayout(), 2);
    EXPECT_SNAPSHOT(window, "reading_view_tracemonkey_two_pages");

    close();
    ASSERT_TRUE(open(profile, "pdf/tracemonkey.pdf"));
    TestKit::advance(3);
    TestKit::runUntilIdle();
    EXPECT_EQ(screen->readingDataSource()->bookSetting()->userPageLayout(), 2);
    EXPECT_EQ(screen->readingDataSource()->bookSetting()->pageLayout(), 1);
    spread("reopened");
    // Single pages again for the next device.
    screen->didLayoutModeClicked_newMode(0);
    settle();
    EXPECT_FALSE(view()->doubleColumn());
    EXPECT_EQ(view()->curPanel()->readingPages().size(), 1u);
    close();
  }
}

TEST_F(ReadingViewPictures, MobyDickPanelAndTheBookmarkTip) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    if (!open(profile, "epub/moby-dick.epub")) GTEST_SKIP() << "no corpus";
    for (int i = 0; i < 6; ++i) {
      view()->pageDown_andTime_locked(0, 0, true);
      TestKit::runUntilIdle();
    }
    settle();
    EXPECT_SNAPSHOT(view()->curPanel(), "reading_view_moby_dick_panel");
    for (double pull : {20.0, 40.0}) {
      view()->dragPanelMove(pull);
      TestKit::runUntilIdle();
      EXPECT_SNAPSHOT(window, "reading_view_bookmark_tip_" + std::to_string(static_cast<int>(pull)));
    }
    view()->dragPanelMove(0);
    view()->dragPanelEnd(0);
    settle();
    close();
  }
}

}  // namespace

namespace {

// Counts the reading view's page-change notices.
class ChangeCounter : public NSObject {
  NS_CLASS(ChangeCounter, NSObject)
 public:
  int count = 0;
  static void registerMethods(NSMethodTable& t) { t.add("heard:", &ChangeCounter::heard); }
  void heard(const Ref<NSNotification>&) { ++count; }
};

TEST_F(ReadingViewPictures, TracemonkeyTurnsInEachStyleOnceAndStopsAtTheEnds) {
  hub->userSetting()->setFlipOverType(0);
  if (!open("iphone6plus", "pdf/tracemonkey.pdf")) GTEST_SKIP() << "no corpus";
  auto counter = ChangeCounter::new_();
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
      counter, "heard:", nsstr(kReadingViewChangeIndexNotification), nullptr);
  const struct {
    int32_t style;
    double time;
  } styles[] = {{0, 0.3}, {1, 0.2}, {2, 0}};
  for (const auto& st : styles) {
    SCOPED_TRACE(st.style);
    const ReadingIndex before = view()->curReadingIndex();
    counter->count = 0;
    ASSERT_TRUE(view()->pageDown_andTime_locked(st.style, st.time, true));
    TestKit::advance(st.time + 0.2);
    TestKit::runUntilIdle();
    EXPECT_EQ(counter->count, 1) << "one notice per turn";
    EXPECT_EQ(view()->curReadingIndex().chapterIndex, before.chapterIndex + 1) << "a PDF page is its chapter index";
    ASSERT_TRUE(view()->pageUp_andTime_locked(st.style, st.time, true));
    TestKit::advance(st.time + 0.2);
    TestKit::runUntilIdle();
    EXPECT_EQ(view()->curReadingIndex().chapterIndex, before.chapterIndex);
  }
  // Before the first page and past the last one a turn answers NO.
  while (!view()->isFirstPageNow()) {
    ASSERT_TRUE(view()->pageUp_andTime_locked(2, 0, true));
    TestKit::runUntilIdle();
  }
  counter->count = 0;
  for (int32_t style : {0, 1, 2}) EXPECT_FALSE(view()->pageUp_andTime_locked(style, 0.3, true)) << style;
  TestKit::advance(0.5);
  EXPECT_EQ(counter->count, 0);
  int turns = 0;
  while (!view()->isLastPageNow() && turns < 40) {
    ASSERT_TRUE(view()->pageDown_andTime_locked(2, 0, true));
    TestKit::runUntilIdle();
    ++turns;
  }
  EXPECT_TRUE(view()->isLastPageNow());
  for (int32_t style : {0, 1, 2}) EXPECT_FALSE(view()->pageDown_andTime_locked(style, 0.3, true)) << style;
  TestKit::advance(0.5);
  NSNotificationCenter::defaultCenter()->removeObserver(counter);
}

}  // namespace
