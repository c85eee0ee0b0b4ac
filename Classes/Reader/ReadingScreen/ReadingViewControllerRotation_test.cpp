// Real books on the reading screen: the first page on show, jumps and
// coming back to the same place, turning the device, the catalog panel's
// answers and custom style values.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/Fiction/Header/FictionAutoPaySetting.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Personal/Header/UserReadingStats.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/BaseModule/Header/QVPopoverStyle.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/TestSupport/Reader/Header/ElementBook.h"
#include "Classes/Reader/Viewer/Media/Header/ComicFrameView.h"
#include "Classes/Reader/Viewer/Media/Header/QVCodeBrowser.h"
#include "Classes/Reader/ImageBrowser/Header/QVImageBrowser.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/ReadingScreen/Tests/ReaderScreenTestCase.h"
#include "Classes/Reader/View/Header/QVPageViewController.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Media/Header/Analytics.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIApplication.h"

namespace fs = std::filesystem;

namespace {

std::string corpus(const std::string& name) { return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/" + name; }

class ScreenPlaceTest : public reading_screen_test::ReaderScreenTestCase {
 protected:
  ScreenPlaceTest() : ReaderScreenTestCase("reading-place") {}
  void SetUp() override {
    ReaderScreenTestCase::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Analytics::reset();
  }
  void TearDown() override {
    close();
    QVAlertViewController::installQueue({});
    ReaderScreenTestCase::TearDown();
  }
  Ref<BookInfo> import(const std::string& file) {
    if (!fs::exists(corpus(file))) return nullptr;
    return hub->bookManager()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(nsstr(corpus(file))), false);
  }
  // Opens the book on a screen pushed in a navigation controller, as the
  // shell does, and lets the clock run out.
  Ref<ReadingViewController> show(const Ref<BookInfo>& book) { return showID(book->bookID()); }
  std::string pageText(const ReadingIndex& i) {
    auto t = screen->readingDataSource()->getWholeTextByPageIndex(i);
    return t ? t->utf8().substr(0, 40) : std::string();
  }
  // The current page is on show: its panel in the window, inside it.
  void expectFirstPageVisible() {
    auto view = screen->readingView();
    ASSERT_TRUE(view);
    auto cur = view->curPanel();
    ASSERT_TRUE(cur);
    EXPECT_TRUE(cur->window());
    CGRect r = cur->convertRect_toView(cur->bounds(), window);
    EXPECT_TRUE(CGRectIntersectsRect(r, window->bounds()));
    EXPECT_NE(view->curReadingIndex().type, kReadingIndexNone);
  }
};

TEST_F(ScreenPlaceTest, FirstPageOnShowForEveryKindOfBook) {
  struct Case {
    const char* file;
    const char* profile;
    bool landscape;
    bool reflow;
    const char* snapshot;
  };
  const Case cases[] = {
      {"epub/moby-dick.epub", "iphone6plus", false, true, "reading_moby_dick"},
      {"epub/moby-dick.epub", "ipad", false, true, "reading_moby_dick"},
      {"epub/moby-dick.epub", "ipad", true, true, "reading_moby_dick_spread"},
      {"txt/en_utf-8.txt", "iphone6plus", false, true, nullptr},
      {"pdf/tracemonkey.pdf", "iphone6plus", false, false, "reading_tracemonkey"},
      {"pdf/tracemonkey.pdf", "ipad", false, false, "reading_tracemonkey"},
      {"epub/kusamakura-japanese-vertical-writing.epub", "iphone6plus", false, true, "reading_kusamakura"},
      {"epub/kusamakura-japanese-vertical-writing.epub", "ipad", true, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.profile + (c.landscape ? " landscape" : ""));
    TestKit::useProfile(c.profile);
    hub->userSetting()->setFlipOverType(1);
    window = TestKit::makeKeyWindow();
    window->setRootViewController(UIViewController::new_());
    if (c.landscape) TestKit::rotate(UIDeviceOrientationLandscapeLeft);
    auto book = import(c.file);
    if (!book) continue;
    ASSERT_TRUE(show(book));
    expectFirstPageVisible();
    auto view = screen->readingView();
      EXPECT_EQ(view->shouldPageViewController(), c.reflow);
    if (c.reflow) {
      auto pvc = view->readingPageViewController();
      ASSERT_TRUE(pvc);
      EXPECT_EQ(view->pageViewDoubleColumn(), c.landscape);
      EXPECT_EQ(pvc->spineLocation(), c.landscape                   ? UIPageViewControllerSpineLocationMid
                                      : screen->isVerticalWritingMode() ? UIPageViewControllerSpineLocationMax
                                                                        : UIPageViewControllerSpineLocationMin);
    }
    if (c.snapshot && fs::exists(corpus(c.file))) {
      EXPECT_SNAPSHOT(window, c.snapshot);
    }
    close();
    TestKit::rotate(UIDeviceOrientationPortrait);
  }
}

TEST_F(ScreenPlaceTest, VerticalWritingTurnsOnARightSwipe) {
  TestKit::useProfile("iphone6plus");
  auto book = import("epub/kusamakura-japanese-vertical-writing.epub");
  if (!book) GTEST_SKIP() << "no corpus";
  ASSERT_TRUE(show(book));
  hub->userSetting()->setFlipOverType(0);
  auto view = screen->readingView();
  ASSERT_TRUE(screen->isVerticalWritingMode());
  view->reloadDataAtPageNumber_isAsync(screen->readingDataSource()->getSaveReadingIndex(), true);
  ReadingIndex before = view->curReadingIndex(), next = view->nextReadingIndex();
  TestKit::drag({40, 400}, {380, 400}, 0.25);
  TestKit::advance(2);
  EXPECT_TRUE(ReadingIndexEqual(view->curReadingIndex(), next)) << "was " << before.pageNum;
}

TEST_F(ScreenPlaceTest, AJumpComesBackToTheSamePage) {
  TestKit::useProfile("iphone6plus");
  struct Case {
    const char* file;
    int64_t tocEntry;  // -1: page 9
  };
  for (const auto& c : {Case{"epub/moby-dick.epub", 40}, Case{"pdf/tracemonkey.pdf", -1}}) {
    SCOPED_TRACE(c.file);
    auto book = import(c.file);
    if (!book) continue;
    ASSERT_TRUE(show(book));
    auto source = screen->readingDataSource();
    ReadingIndex target;
    if (c.tocEntry >= 0) {
      ASSERT_GT(source->getChapterCount(), c.tocEntry);
      target = source->getIndexByChapterIndex(c.tocEntry);
    } else {
      target = ReadingIndexMake(kReadingIndexPage, 8, 0);
      screen->readingViewBookSetting()->setLastZoomFactor(2);
    }
    screen->catalogListViewController_didSelectPageNumber(nullptr, target);
    EXPECT_FALSE(screen->showCatalogList());
    ReadingIndex shown = screen->readingView()->curReadingIndex();
    ASSERT_NE(shown.type, kReadingIndexNone);
    std::string first = pageText(shown);
    close();
    ASSERT_TRUE(show(book));
    ReadingIndex again = screen->readingView()->curReadingIndex();
    EXPECT_TRUE(ReadingIndexEqual(again, shown)) << again.chapterIndex << "/" << again.pageNum;
    EXPECT_EQ(pageText(again), first);
    close();
  }
}

TEST_F(ScreenPlaceTest, JumpsToNothingAndToTheEnd) {
  TestKit::useProfile("iphone6plus");
  auto book = import("epub/moby-dick.epub");
  if (!book) GTEST_SKIP() << "no corpus";
  ASSERT_TRUE(show(book));
  auto view = screen->readingView();
  auto source = screen->readingDataSource();
  ReadingIndex was = view->curReadingIndex();
  screen->jumpToPage(ReadingIndexNone());
  EXPECT_TRUE(ReadingIndexEqual(view->curReadingIndex(), was));
  screen->jumpToPage(source->getBookEndIndex());
  ReadingIndex saved = source->getSaveReadingIndex();
  EXPECT_NE(saved.type, kReadingIndexBookEnd) << "the end marker is not stored";
  EXPECT_EQ(saved.type, kReadingIndexPage) << "the last page with text";
}

TEST_F(ScreenPlaceTest, TurningTheDevice) {
  struct Case {
    const char* profile;
    UIDeviceOrientation to;
    bool relayout, spread;
  };
  const Case cases[] = {
      {"ipad", UIDeviceOrientationLandscapeLeft, true, true},
      {"ipad", UIDeviceOrientationPortraitUpsideDown, false, false},
      {"iphone6plus", UIDeviceOrientationLandscapeLeft, false, false},
  };
  auto book = import("epub/moby-dick.epub");
  if (!book) GTEST_SKIP() << "no corpus";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.to));
    TestKit::useProfile(c.profile);
    ASSERT_TRUE(show(book));
    auto view = screen->readingView();
    screen->jumpToPage(screen->readingDataSource()->getIndexByChapterIndex(20));
    std::string before = pageText(view->curReadingIndex());
    auto firstPage = screen->readingDataSource()->getPage(view->curReadingIndex());
    ASSERT_TRUE(firstPage);
    const QVFlowPosition first = firstPage->getBeginPosition();
    // A relayout closes the bottom bar.
    screen->setShowBottomToolbar(true);
    int rotated = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
        "sorvel_notify_did_rotate"_ns, nullptr, nullptr, [&](const Ref<NSNotification>&) { ++rotated; });
    TestKit::rotate(c.to);
    screen->myRotate(c.to);
    TestKit::runUntilIdle();
    NSNotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_EQ(rotated, c.relayout ? 1 : 0);
    EXPECT_EQ(view->pageViewDoubleColumn(), c.spread);
    if (c.relayout) {
      EXPECT_EQ(screen->curDeviceOrientation(), c.to);
      EXPECT_EQ(view->frame().size.width, 1024);
      // The page's first character stays on screen.
      std::string now = pageText(view->curReadingIndex()) + pageText(view->curRightReadingIndex());
      ASSERT_FALSE(before.empty());
      EXPECT_NE(now.find(before.substr(0, 1)), std::string::npos);
      // The character itself: on the left page or the right one.
      auto ds = screen->readingDataSource();
      bool shown = false;
      for (const auto& i : {view->curReadingIndex(), view->curRightReadingIndex()}) {
        auto page = i.type == kReadingIndexNone ? nullptr : ds->getPage(i);
        if (page && QVFlowPositionCompare(page->getBeginPosition(), first) <= 0 &&
            QVFlowPositionCompare(first, page->getEndPosition()) < 0)
          shown = true;
      }
      EXPECT_TRUE(shown);
      EXPECT_FALSE(screen->showBottomToolbar());
      expectFirstPageVisible();
      auto pvc = view->readingPageViewController();
      ASSERT_TRUE(pvc);
      EXPECT_EQ(pvc->viewControllers()->count(), hub->userSetting()->flipOverType() == 1 ? 2u : 1u);
    }
    close();
    TestKit::rotate(UIDeviceOrientationPortrait);
  }
}

// An alert on screen holds turns back, but not a screen's first layout: a
// book opened as a password prompt goes away shows its first page.
TEST_F(ScreenPlaceTest, AnAlertHoldsTurnsBackButNotTheFirstLayout) {
  TestKit::useProfile("ipad");
  auto book = import("pdf/tracemonkey.pdf");
  if (!book) GTEST_SKIP() << "no corpus";
  QVViewController::setAlertShownCheck([] { return true; });
  struct Reset {
    ~Reset() { QVViewController::setAlertShownCheck({}); }
  } reset;
  ASSERT_TRUE(show(book));
  expectFirstPageVisible();
  EXPECT_EQ(screen->curDeviceOrientation(), UIDeviceOrientationPortrait);
  int rotated = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      "sorvel_notify_did_rotate"_ns, nullptr, nullptr, [&](const Ref<NSNotification>&) { ++rotated; });
  TestKit::rotate(UIDeviceOrientationLandscapeLeft);
  screen->myRotate(UIDeviceOrientationLandscapeLeft);
  TestKit::runUntilIdle();
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  EXPECT_EQ(rotated, 0);
  EXPECT_EQ(screen->curDeviceOrientation(), UIDeviceOrientationPortrait);
  close();
  TestKit::rotate(UIDeviceOrientationPortrait);
}

// The comic view pages frame by frame, stops at either end, keeps the book's
// frame and takes the page view along; a jump takes the comic view along.
TEST_F(ScreenPlaceTest, ComicFramesPageOneByOne) {
  const std::string path = (root_ / "elements.epub").string();
  ASSERT_TRUE(element_book::writeBook(path, 1, 2));
  auto book = hub->bookManager()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(nsstr(path)), false);
  ASSERT_TRUE(book);
  TestKit::useProfile("iphone6plus");
  ASSERT_TRUE(show(book));
  auto ds = screen->readingDataSource();
  ASSERT_EQ(ds->comicFrameViewTotalFrameCount(), 4);
  screen->openComicViewForFrameIndex_boundaryOnPage(0, CGRectMake(0, 0, 100, 100));
  TestKit::advance(1);
  auto comic = screen->curComicView();
  ASSERT_TRUE(comic);
  ASSERT_EQ(comic->currentFrameIndex(), 0);
  const ReadingIndex comicPage = ds->getReadingIndexWithFlowPos({3, 0, 0});
  const struct {
    bool down;
    int64_t frame;
  } steps[] = {{true, 1}, {true, 2}, {true, 3}, {true, 3}, {false, 2}, {false, 1}, {false, 0}, {false, 0}};
  for (const auto& st : steps) {
    if (st.down)
      screen->comicPageDown();
    else
      screen->comicPageUp();
    TestKit::advance(1);
    EXPECT_EQ(comic->currentFrameIndex(), st.frame) << st.down;
    EXPECT_EQ(screen->readingViewBookSetting()->comicFrameIndex(), st.frame) << st.down;
    EXPECT_TRUE(screen->readingView()->currentPageContainsReadingIndex(comicPage)) << st.frame;
  }
  // A jump to the first page moves the comic view to the nearest frame.
  screen->comicPageDown();
  TestKit::advance(1);
  ASSERT_EQ(comic->currentFrameIndex(), 1);
  screen->jumpToPage(ds->getIndexType(ReadingIndexFirstPage()));
  TestKit::advance(1);
  EXPECT_EQ(comic->currentFrameIndex(), 0);
  EXPECT_EQ(screen->readingViewBookSetting()->comicFrameIndex(), 0);
  screen->closeComicViewAnimated_withCompletion(false, nullptr);
  TestKit::advance(2);
}

// A modal panel, a popover or a presented screen stops the page's animated
// images; a presented screen gone starts them again.
TEST_F(ScreenPlaceTest, WhatCoversThePageStopsItsAnimations) {
  auto book = import("epub/moby-dick.epub");
  if (!book) GTEST_SKIP() << "no corpus";
  TestKit::useProfile("iphone6plus");
  ASSERT_TRUE(show(book));
  auto v = screen->view();
  screen->resumeGifAnimating();
  ASSERT_TRUE(screen->canAnimation());
  screen->modalController_withRect_roundRect_inView(QVViewController::new_(), CGRectMake(0, 0, 200, 200), false, v);
  // Pausing stills the page view; the screen stays armed.
  EXPECT_TRUE(screen->readingView()->isPaused());
  screen->dismissQVModalControllerAnimated(false);
  TestKit::runUntilIdle();
  screen->resumeGifAnimating();
  ASSERT_TRUE(screen->canAnimation());
  screen->popoverController_withSize_toRect_inView_andStyle_borderType(QVViewController::new_(), CGSizeMake(200, 100),
                                                                       CGRectMake(10, 10, 20, 20), v,
                                                                       QVPopoverStyle::new_(), 0);
  EXPECT_TRUE(screen->readingView()->isPaused());
  screen->hideAllPopControllerWithAnimated(false);
  TestKit::runUntilIdle();

  bool presented = false, dismissed = false;
  screen->presentViewController_animated_completion(UIViewController::new_(), false, [&] { presented = true; });
  TestKit::runUntilIdle();
  EXPECT_TRUE(presented);
  screen->pauseGifAnimating();
  screen->dismissViewControllerAnimated_completion(false, [&] { dismissed = true; });
  TestKit::runUntilIdle();
  EXPECT_TRUE(dismissed);
  EXPECT_FALSE(screen->readingView()->isPaused());
}

// An open image or code browser turns in place; the page behind it is not
// laid out again.
TEST_F(ScreenPlaceTest, BrowsersTurnInPlace) {
  auto book = import("epub/moby-dick.epub");
  if (!book) GTEST_SKIP() << "no corpus";
  TestKit::useProfile("iphone6plus");
  ASSERT_TRUE(show(book));
  const int64_t was = screen->curDeviceOrientation();
  ASSERT_EQ(was, 1);
  int relayouts = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      "sorvel_notify_did_rotate"_ns, nullptr, nullptr, [&](const Ref<NSNotification>&) { ++relayouts; });
  auto image = QVImageBrowser::alloc()->initWithFrame(CGRectMake(0, 0, 200, 100));
  image->setFrame_forThumb(CGRectMake(0, 0, 200, 100), false);
  screen->setCurImageBrowserForTesting(image);
  const struct {
    int64_t to;
    double angle;
    bool reframed;  // a quarter turn changes the shape, a half turn does not
  } turns[] = {{3, M_PI / 2, true}, {4, 3 * M_PI / 2, false}, {1, 0, true}, {2, M_PI, false}};
  for (const auto& t : turns) {
    // With a transform a new frame moves only the centre.
    image->setCenter(CGPointMake(1, 1));
    screen->myRotate(t.to);
    TestKit::runUntilIdle();
    EXPECT_NEAR(screen->curImageBrowserAngle(), t.angle, 1e-9) << t.to;
    const CGAffineTransform want = CGAffineTransformMakeRotation(t.angle);
    EXPECT_NEAR(image->transform().a, want.a, 1e-9) << t.to;
    EXPECT_NEAR(image->transform().b, want.b, 1e-9) << t.to;
    EXPECT_EQ(image->center().x != 1, t.reframed) << t.to;
    EXPECT_EQ(screen->curDeviceOrientation(), was) << t.to;
  }
  // A pinch in progress keeps the turn for its end.
  screen->setPinchingImageForTesting(true);
  screen->myRotate(3);
  EXPECT_TRUE(screen->needRotateImage());
  EXPECT_NEAR(screen->curImageBrowserAngle(), M_PI, 1e-9);
  screen->setPinchingImageForTesting(false);
  // A picture still on the page lets the page turn.
  image->setFrame_forThumb(CGRectMake(0, 0, 200, 100), true);
  EXPECT_FALSE(screen->myRotateImageBrowser(3));
  screen->setCurImageBrowserForTesting(nullptr);
  EXPECT_EQ(relayouts, 0);
  NSNotificationCenter::defaultCenter()->removeObserver(token);

  // The code browser takes the screen's size turned by its transform.
  auto code = QVCodeBrowser::alloc()->initWithFrame(CGRectMake(0, 0, 300, 200));
  screen->openCodeBrowser(code);
  TestKit::runUntilIdle();
  ASSERT_EQ(screen->curCodeBrowser(), code);
  CGRect b = screen->view()->bounds();
  EXPECT_TRUE(screen->myRotateCodeBrowser(3));
  TestKit::runUntilIdle();
  EXPECT_NEAR(code->bounds().size.width, b.size.height, 0.5);
  EXPECT_NEAR(code->bounds().size.height, b.size.width, 0.5);
  EXPECT_NEAR(code->center().x, CGRectGetMidX(b), 0.5);
  EXPECT_NEAR(code->center().y, CGRectGetMidY(b), 0.5);
  EXPECT_NEAR(code->transform().b, 1, 1e-9);
  EXPECT_EQ(screen->curDeviceOrientation(), was);
}

TEST_F(ScreenPlaceTest, SystemRotationAnswers) {
  struct Case {
    const char* profile;
    const char* file;
    UIInterfaceOrientationMask mask;
    bool sideways;
  };
  const Case cases[] = {
      {"ipad", "epub/moby-dick.epub", 30, true},
      {"iphone6plus", "epub/moby-dick.epub", 2, false},
      {"iphone6plus", "pdf/tracemonkey.pdf", 30, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " " + c.file);
    TestKit::useProfile(c.profile);
    auto book = import(c.file);
    if (!book) continue;
    ASSERT_TRUE(show(book));
    EXPECT_EQ(screen->supportedInterfaceOrientations(), c.mask);
    EXPECT_EQ(screen->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft), c.sideways);
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationPortrait));
    EXPECT_FALSE(screen->shouldAutorotate());
    close();
  }
  EXPECT_DOUBLE_EQ(ReadingViewController::getAngelByOrientation(3), M_PI / 2);
  EXPECT_DOUBLE_EQ(ReadingViewController::getAngelByOrientation(4), 3 * M_PI / 2);
  EXPECT_DOUBLE_EQ(ReadingViewController::getAngelByOrientation(6), 0);
}

TEST_F(ScreenPlaceTest, CatalogBuildFailureAlertsAndStylesGoCustom) {
  TestKit::useProfile("iphone6plus");
  std::vector<std::string> alerts;
  QVAlertViewController::installQueue(
      {[&](const Ref<QVAlertViewController>& a) { alerts.push_back(a->message() ? a->message()->utf8() : ""); },
       [] { return Ref<QVAlertViewController>(); }});
  auto book = import("txt/en_ascii.txt");
  if (!book) GTEST_SKIP() << "no corpus";
  ASSERT_TRUE(show(book));
  auto catalog = UIViewController::new_();
  screen->catalogListViewControllerCreateCatalogClick(catalog);
  TestKit::runUntilIdle();
  if (screen->readingDataSource()->getChapterCount() == 0) {
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_FALSE(alerts[0].empty());
  } else {
    EXPECT_TRUE(alerts.empty());
  }
  EXPECT_TRUE(screen->catalogListViewController_matchReadingView(catalog, screen->readingView()));
  EXPECT_FALSE(screen->catalogListViewController_matchReadingView(catalog, UIView::new_()));

  // A value set by hand, even the same again, stores the custom style and lays out again.
  auto settings = hub->userSetting();
  settings->setReadingStyle(2);
  ReadingIndex at = screen->readingView()->curReadingIndex();
  for (int i = 0; i < 2; ++i) {
    screen->didChangeLineGap(1.6);
    EXPECT_EQ(settings->readingStyle(), 4);
    EXPECT_DOUBLE_EQ(settings->getReadingStyleValue().lineGap, 1.6) << "the line gap at style 4";
  }
  EXPECT_EQ(screen->styleRelayouts(), 2);
  TestKit::runUntilIdle();
  EXPECT_NE(screen->readingView()->curReadingIndex().type, kReadingIndexNone);
  (void)at;
  EXPECT_TRUE(screen->isSorvelBook(nullptr) == false);
}

}  // namespace

namespace {

TEST_F(ScreenPlaceTest, ClosingChildScreensAndTheWifiPanel) {
  auto book = import("epub/moby-dick.epub");
  if (!book) GTEST_SKIP() << "no corpus";
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    const bool pad = std::string(profile) == "ipad";
    TestKit::useProfile(profile);
    ASSERT_TRUE(show(book));
    auto chooser = FontSelectViewController::alloc()->initWithDelegate_datasource(
        std::static_pointer_cast<FontSelectViewControllerDelegate>(screen),
        std::static_pointer_cast<FontSelectViewControllerDatasource>(screen));
    EXPECT_FALSE(chooser->datasource()->isSorvelBook(nullptr));
    if (pad) {
      screen->modalController_withRect_roundRect_inView(chooser, CGRectMake(100, 100, 400, 500), true, screen->view());
    } else {
      nav->pushViewController_animated(chooser, false);
    }
    TestKit::advance(1);
    chooser->onUpload(nullptr);
    TestKit::advance(1);
    auto panel = std::dynamic_pointer_cast<WiFiTransferViewController>(screen->wifiTransferViewController());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->transferType(), 1) << "fonts";
    EXPECT_EQ(screen->modalController(), panel);
    if (pad) {
      CGRect f = panel->view()->superview()->frame();
      EXPECT_NEAR(f.size.width, 320 * 1.3, 1) << "wider than the panel, centred";
    }
    panel->onQuit(nullptr);
    TestKit::advance(1);
    EXPECT_FALSE(screen->modalController());
    EXPECT_FALSE(screen->wifiTransferViewController());

    // Closing the chooser: phones go back a screen, tablets only clear the panels.
    if (!pad) {
      ASSERT_EQ(nav->topViewController(), chooser);
      chooser->onClose(nullptr);
      TestKit::advance(1);
      EXPECT_EQ(nav->topViewController(), screen);
      nav->pushViewController_animated(UIViewController::new_(), false);
      screen->readingSettingViewControllerCloseClick(nullptr);
      TestKit::advance(1);
      EXPECT_EQ(nav->topViewController(), screen);
    } else {
      screen->modalController_withRect_roundRect_inView(chooser, CGRectMake(100, 100, 400, 500), true, screen->view());
      TestKit::advance(1);
      chooser->onClose(nullptr);
      TestKit::advance(1);
      EXPECT_EQ(nav->topViewController(), screen) << "nothing popped";
    }
    close();
  }
}

}  // namespace
