// The reading screen's answers to its bottom bar and the panels it opens,
// the slider and chapter jumps, the more and page-layout bars, day/night
// and the error-report callbacks, on real books.
#include <gtest/gtest.h>

#include <filesystem>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Controls/Header/QVNavViewController.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/Fiction/Header/FictionAutoPaySetting.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Reader/Bars/Header/ReadingAutoTypeBar.h"
#include "Classes/Reader/Bars/Header/ReadingBottomBar.h"
#include "Classes/Reader/Bars/Header/ReadingBottomLightToolBar.h"
#include "Classes/Reader/Bars/Header/ReadingBottomMoreToolBar.h"
#include "Classes/Reader/Bars/Header/ReadingChapterInfoBar.h"
#include "Classes/Reader/Correction/Header/BookBug.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/Menus/Header/ReadingHelpViews.h"
#include "Classes/Reader/Options/Header/ReadingOptionsViewController.h"
#include "Classes/Reader/Panels/Header/QVTrimMarginView.h"
#include "Classes/Reader/Panels/Header/ReadingCustomStyleViewController.h"
#include "Classes/Reader/Panels/Header/ReadingSettingViewController.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/ReadingScreen/Tests/ReaderScreenTestCase.h"
#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Classes/Reader/View/Header/ReadingPanel.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Media/Header/Analytics.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Classes/SNS/Header/SNSShareFlow.h"
#include "Classes/ReadingData/Header/DigestModel.h"
#include "Platform/Net/Header/Reachability.h"
#include "Platform/UIKit/Header/UILabel.h"

namespace fs = std::filesystem;

namespace {

std::string corpus(const std::string& name) { return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/" + name; }

Ref<NSString> localized(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}

bool showsText(const Ref<UIView>& view, const Ref<NSString>& text) {
  if (!view) return false;
  if (auto l = std::dynamic_pointer_cast<UILabel>(view))
    if (l->text() && l->text()->isEqualToString(text) && !l->isHidden()) return true;
  auto subs = view->subviews();
  for (NSUInteger i = 0; subs && i < subs->count(); ++i)
    if (showsText(subs->objectAtIndexAs<UIView>(i), text)) return true;
  return false;
}

// The bar's button whose tap sends the action, nil when the bar has none.
Ref<UIButton> buttonFor(const Ref<UIView>& root, const Ref<UIView>& target, const char* action) {
  if (!root) return nullptr;
  if (auto b = std::dynamic_pointer_cast<UIButton>(root)) {
    auto actions = b->actionsForTarget_forControlEvent(target, UIControlEventTouchUpInside);
    for (NSUInteger i = 0; actions && i < actions->count(); ++i)
      if (auto s = actions->objectAtIndexAs<NSString>(i); s && s->utf8() == action) return b;
  }
  auto subs = root->subviews();
  for (NSUInteger i = 0; subs && i < subs->count(); ++i)
    if (auto b = buttonFor(subs->objectAtIndexAs<UIView>(i), target, action)) return b;
  return nullptr;
}

class Listener : public NSObject {
  NS_CLASS(Listener, NSObject)
 public:
  std::vector<Ref<NSObject>> objects;
  static void registerMethods(NSMethodTable& t) { t.add("heard:", &Listener::heard); }
  void heard(const Ref<NSNotification>& n) { objects.push_back(as<NSObject>(n->object())); }
};

class BarsScreenTest : public reading_screen_test::ReaderScreenTestCase {
 protected:
  BarsScreenTest() : ReaderScreenTestCase("reading-bars") {}
  void SetUp() override {
    ReaderScreenTestCase::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Analytics::reset();
  }
  void TearDown() override {
    close();
    QVAlertViewController::installQueue({});
    ReaderScreenTestCase::TearDown();
    // The tests after start on the kit's default device and its palette.
    reading_screen_test::useDevice("iphone6");
  }
  // Not the shared show: a landscape screen needs its window turned before
  // the screen is made.
  bool open(const char* profile, const std::string& file, int64_t page = 0, bool landscape = false) {
    reading_screen_test::useDevice(profile);
    if (landscape) {
      window = TestKit::makeKeyWindow();
      window->setRootViewController(UIViewController::new_());
      TestKit::rotate(UIDeviceOrientationLandscapeLeft);
    }
    if (!fs::exists(corpus(file))) return false;
    auto book =
        hub->bookManager()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(nsstr(corpus(file))), false);
    if (!book) return false;
    Ref<NSString> error;
    screen = ReadingViewController::alloc()->initWithBookPath_orBookID_withPassword_error(nullptr, book->bookID(),
                                                                                          nullptr, &error);
    if (!screen) return false;
    if (!window) window = TestKit::makeKeyWindow();
    nav = UINavigationController::alloc()->initWithRootViewController(screen);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    TestKit::runUntilIdle();
    auto view = screen->readingView();
    ReadingIndex at = view->curReadingIndex();
    for (int64_t i = 0; i < page; ++i) at = screen->readingView_getNextPageNumber(view, at);
    if (page > 0) screen->jumpToPage(at);
    TestKit::runUntilIdle();
    return true;
  }
  void close() {
    ReaderScreenTestCase::close();
    window = nullptr;
  }
  Ref<ReadingBottomBar> showBars() {
    screen->setShowMenus_animated(true, false);
    TestKit::runUntilIdle();
    return screen->bottomReadingToolBar();
  }
  // Taps the bar's button as its touch would.
  bool tap(const char* action) {
    auto bar = screen->bottomReadingToolBar();
    auto b = buttonFor(bar, bar, action);
    if (!b) return false;
    b->sendActionsForControlEvents(UIControlEventTouchUpInside);
    TestKit::advance(0.4);
    return true;
  }
  ReadingIndex cur() { return screen->readingView()->curReadingIndex(); }
  Ref<BookSetting> setting() { return screen->readingDataSource()->bookSetting(); }
};

TEST_F(BarsScreenTest, EachButtonOpensItsPanelASecondTapClosesItAnotherReplacesIt) {
  struct Case {
    const char* action;
    Class panel;
  };
  const Case cases[] = {{"optionClicked:", ReadingOptionsViewController::class_()},
                        {"lightClicked:", ReadingBottomLightToolBar::class_()},
                        {"ttsClicked:", ReadingAutoTypeBar::class_()},
                        {"moreClicked:", ReadingBottomMoreToolBar::class_()}};
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    if (!open(profile, "epub/moby-dick.epub", 3)) GTEST_SKIP() << "no corpus";
    const bool pad = std::string(profile) == "ipad";
    auto bar = showBars();
    ASSERT_TRUE(bar);
    EXPECT_FALSE(buttonFor(bar, bar, "layoutClicked:")) << "flowing text offers no page layout";
    EXPECT_FALSE(buttonFor(bar, bar, "trimClicked:"));
    ReadingIndex here = cur();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.action);
      screen->setShowMenus_animated(true, false);
      bar->setHidden(false);
      bar->setAlpha(1);
      auto button = buttonFor(bar, bar, c.action);
      ASSERT_TRUE(button);
      ASSERT_TRUE(tap(c.action));
      auto shown = screen->shownBarPanel();
      ASSERT_TRUE(shown);
      EXPECT_EQ(shown->objectClass(), c.panel);
      EXPECT_TRUE(ReadingIndexEqual(screen->readingDataSource()->getSaveReadingIndex(), here)) << "the place is saved";
      if (pad) {
        EXPECT_EQ(screen->popController(), shown);
        CGRect anchor = button->convertRect_toView(button->bounds(), screen->readingViewPanel());
        if (c.panel == ReadingOptionsViewController::class_()) {
          EXPECT_TRUE(CGRectEqualToRect(screen->optionButtonFrame(), CGRectInset(anchor, 0, 3)));
        }
        EXPECT_FALSE(bar->isHidden()) << "the popover leaves the bar";
      } else {
        EXPECT_EQ(screen->modalController(), shown);
        CGRect f = screen->controllerPanel()->frame();
        CGSize host = screen->view()->bounds().size;
        EXPECT_DOUBLE_EQ(f.origin.y + f.size.height, host.height) << "a sheet at the bottom edge";
        EXPECT_DOUBLE_EQ(f.size.width, host.width);
        EXPECT_EQ(screen->controllerPanel()->autoresizingMask(),
                  UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
        EXPECT_TRUE(bar->isHidden()) << "the bar fades away";
        EXPECT_EQ(bar->alpha(), 0);
      }
      if (c.panel == ReadingOptionsViewController::class_()) {
        TestKit::advance(1);
        EXPECT_SNAPSHOT(window, "reader_bar_options_panel");
      }
      // The same button again closes it.
      button->sendActionsForControlEvents(UIControlEventTouchUpInside);
      TestKit::advance(0.4);
      EXPECT_FALSE(screen->shownBarPanel());
    }
    // Another button replaces the panel that is up.
    bar->setHidden(false);
    bar->setAlpha(1);
    ASSERT_TRUE(tap("optionClicked:"));
    bar->setHidden(false);
    bar->setAlpha(1);
    ASSERT_TRUE(tap("lightClicked:"));
    ASSERT_TRUE(screen->shownBarPanel());
    EXPECT_EQ(screen->shownBarPanel()->objectClass(), ReadingBottomLightToolBar::class_());
    auto stack = screen->modalControllerInfoStack();
    EXPECT_EQ((stack ? stack->count() : 0) + (screen->popController() ? 1 : 0), 1u) << "one panel at a time";
    close();
  }
}

TEST_F(BarsScreenTest, OffersFollowTheBookAndThePdfAutoButtonPagesWithoutAPanel) {
  if (!open("ipad", "pdf/tracemonkey.pdf")) GTEST_SKIP() << "no corpus";
  auto answers = screen->bottomBarDataSource().lock();
  ASSERT_TRUE(answers);
  EXPECT_FALSE(answers->optionEnabled());
  EXPECT_TRUE(answers->pdfLayoutEnabled());
  EXPECT_TRUE(answers->pdfTrimEnabled());
  EXPECT_FALSE(answers->ttsEnabled());
  EXPECT_FALSE(answers->pdfTrimSelected());
  setting()->setPageCropRect(CGRectMake(-0.1, 0, 0.8, 1));
  EXPECT_TRUE(answers->pdfTrimSelected());
  setting()->setPageCropRect(CGRectMake(0, 0, 1, 1));
  // Shown in reflow the same PDF offers options and automatic reading instead.
  setting()->setReadingMode(1);
  EXPECT_TRUE(answers->optionEnabled());
  EXPECT_FALSE(answers->pdfLayoutEnabled());
  EXPECT_FALSE(answers->pdfTrimEnabled());
  EXPECT_TRUE(answers->ttsEnabled());
  // The PDF's automatic-reading button toggles automatic paging.
  screen->readingBottomBar_didTTSClicked(nullptr, nullptr);
  TestKit::runUntilIdle();
  EXPECT_TRUE(screen->isAutoPage());
  EXPECT_FALSE(screen->shownBarPanel());
  screen->readingBottomBar_didTTSClicked(nullptr, nullptr);
  TestKit::runUntilIdle();
  EXPECT_FALSE(screen->isAutoPage());
  setting()->setReadingMode(2);

  // The page-layout bar over the fixed pages; a second tap closes it.
  auto bar = showBars();
  ASSERT_TRUE(buttonFor(bar, bar, "layoutClicked:"));
  ASSERT_TRUE(tap("layoutClicked:"));
  ASSERT_TRUE(as<ReadingBottomViewModelToolBar>(screen->popController()));
  TestKit::advance(1);
  EXPECT_SNAPSHOT(window, "reader_bar_page_layout_tracemonkey");
  ASSERT_TRUE(tap("layoutClicked:"));
  EXPECT_FALSE(screen->shownBarPanel());
  close();

  if (!open("iphone6plus", "pdf/tracemonkey.pdf")) GTEST_SKIP() << "no corpus";
  bar = showBars();
  ASSERT_TRUE(tap("layoutClicked:"));
  ASSERT_TRUE(as<ReadingBottomViewModelToolBar>(screen->modalController()));
  TestKit::advance(1);
  EXPECT_SNAPSHOT(window, "reader_bar_page_layout_tracemonkey");
  // The trim button opens the trimming view over the screen.
  screen->hideAllPopControllerWithAnimated(false);
  screen->onTrimMarginsClicked();
  TestKit::advance(0.3);
  ASSERT_TRUE(screen->curTrimMarginView());
  EXPECT_EQ(screen->curTrimMarginView()->superview(), screen->view());
  screen->curTrimMarginView()->onCancelButtonClick(nullptr);
  TestKit::runUntilIdle();
  EXPECT_FALSE(screen->curTrimMarginView());
}

TEST_F(BarsScreenTest, SliderEndsAndReleasesOnAndOffTheSavedPage) {
  if (!open("iphone6plus", "epub/moby-dick.epub", 2)) GTEST_SKIP() << "no corpus";
  auto source = screen->readingDataSource();
  if (!source->isTotalPageReady()) GTEST_SKIP() << "pages not counted";
  ReadingIndex start = cur();
  auto bar = showBars();
  screen->readingBottomBar_didBeginSlidePercent(bar, 0.5);
  auto info = screen->chapterInfoBar();
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->isHidden());
  EXPECT_TRUE(info->btnSwitch()->isHidden()) << "no way back while sliding";
  // Released on the saved page: nothing moves, the info bar goes.
  const double here = source->getPercentForReadingIndex(start);
  screen->readingBottomBar_didSelectPercent(bar, here);
  TestKit::runUntilIdle();
  EXPECT_TRUE(ReadingIndexEqual(cur(), start));
  EXPECT_TRUE(info->isHidden());

  // 1.0 is the book's end, shown as its last page with text; 0.0 the first page.
  ReadingIndex end = source->getIndexByPercent(1.0);
  const int64_t last = source->getTotalPageNumberByIndex(end) - (end.type == kReadingIndexBookEnd ? 1 : 0);
  ASSERT_GT(last, 100);
  struct Case {
    double value;
    int64_t page;
  };
  for (const Case& c : {Case{1.0, last}, Case{0.0, 0}}) {
    SCOPED_TRACE(c.value);
    screen->readingBottomBar_didBeginSlidePercent(bar, c.value);
    screen->readingBottomBar_didSlideToPercent(bar, c.value);
    screen->readingBottomBar_didSelectPercent(bar, c.value);
    TestKit::runUntilIdle();
    EXPECT_EQ(source->getTotalPageNumberByIndex(source->getSaveReadingIndex()), c.page);
    EXPECT_FALSE(info->isHidden());
    EXPECT_FALSE(info->btnSwitch()->isHidden()) << "the return switch shows after a jump";
  }
}

TEST_F(BarsScreenTest, ChapterButtonsJumpOrSayWhyNot) {
  if (!open("iphone6plus", "epub/moby-dick.epub")) GTEST_SKIP() << "no corpus";
  auto source = screen->readingDataSource();
  auto bar = showBars();
  // From the first page there is no previous chapter.
  screen->jumpToPage(source->getIndexByPercent(0));
  TestKit::runUntilIdle();
  ReadingIndex first = cur();
  screen->readingBottomBar_didPrevChapterClicked(bar, nullptr);
  TestKit::advance(0.1);
  EXPECT_TRUE(showsText(screen->view(), localized("STRING_READING_TOOL_AT_FIRST_CHATPER")));
  EXPECT_TRUE(ReadingIndexEqual(cur(), first));
  TestKit::advance(2);

  // Next goes to the next entry's start and shows where, with the way back.
  screen->readingBottomBar_didNextChapterClicked(bar, nullptr);
  TestKit::runUntilIdle();
  ReadingIndex next = cur();
  EXPECT_FALSE(ReadingIndexEqual(next, first));
  EXPECT_TRUE(ReadingIndexEqual(source->getNextChapterByIndex(first), source->getSaveReadingIndex()));
  ASSERT_TRUE(screen->chapterInfoBar());
  EXPECT_FALSE(screen->chapterInfoBar()->isHidden());
  EXPECT_FALSE(screen->chapterInfoBar()->btnSwitch()->isHidden());
  EXPECT_TRUE(showsText(screen->chapterInfoBar(), source->getChapterNameByPageNumber_hideOnChapterStart_isHidden(
                                                      source->getSaveReadingIndex(), false, nullptr)));

  // At the last page there is no next chapter.
  screen->jumpToPage(source->getIndexByPercent(1));
  TestKit::runUntilIdle();
  ReadingIndex last = cur();
  screen->readingBottomBar_didNextChapterClicked(bar, nullptr);
  TestKit::advance(0.1);
  EXPECT_TRUE(showsText(screen->view(), localized("STRING_READING_TOOL_AT_LAST_CHAPTER")));
  EXPECT_TRUE(ReadingIndexEqual(cur(), last));
  TestKit::advance(2);
  EXPECT_FALSE(showsText(screen->view(), localized("STRING_READING_TOOL_AT_LAST_CHAPTER"))) << "1.5 s only";

  // Frame by frame, a chapter without comics is refused.
  screen->jumpToPage(first);
  TestKit::runUntilIdle();
  screen->openComicViewForFrameIndex_boundaryOnPage(0, CGRectMake(0, 0, 100, 100));
  TestKit::advance(1);
  ASSERT_TRUE(screen->curComicView());
  const ReadingIndex before = screen->readingDataSource()->getSaveReadingIndex();
  screen->readingBottomBar_didNextChapterClicked(bar, nullptr);
  TestKit::advance(0.1);
  EXPECT_TRUE(showsText(screen->view(), localized("STRING_READING_TOOL_UNABLE_TO_NEXT_CHAPTER")));
  EXPECT_TRUE(ReadingIndexEqual(screen->readingDataSource()->getSaveReadingIndex(), before));
  screen->closeComicViewAnimated_withCompletion(false, nullptr);
  TestKit::advance(2);
}

TEST_F(BarsScreenTest, MoreBarActions) {
  if (!open("iphone6plus", "epub/moby-dick.epub", 3)) GTEST_SKIP() << "no corpus";
  auto user = hub->userSetting();

  // Automatic payment adds or removes the serial and says so.
  auto listener = Listener::new_();
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
      listener, "heard:", "kReadingAutoPayDownloadChapterSettingChanged"_ns, nullptr);
  screen->readingBottomMoreToolBar_autoPayStatus(true);
  EXPECT_TRUE(screen->isAutoPay());
  screen->readingBottomMoreToolBar_autoPayStatus(false);
  EXPECT_FALSE(screen->isAutoPay());
  NSNotificationCenter::defaultCenter()->removeObserver(listener);
  ASSERT_EQ(listener->objects.size(), 2u);
  EXPECT_TRUE(as<NSNumber>(listener->objects[0])->boolValue());
  EXPECT_FALSE(as<NSNumber>(listener->objects[1])->boolValue());

  // Read-along is offered only on a book with clips.
  EXPECT_FALSE(screen->pronounceEnabled()) << "moby-dick.epub has no media overlays";

  // The bookmark toggle marks the page and shows its ribbon at the top; a
  // reader who has opened a book before is shown the pull-down help once.
  user->setOpenedOneBook(true);
  auto panel = screen->readingView()->curRightReadingPanel();
  ASSERT_TRUE(panel);
  const bool before = panel->marked();
  screen->didBookmarkClicked();
  TestKit::advance(0.5);
  EXPECT_NE(panel->marked(), before);
  EXPECT_EQ(screen->hasBookmarkedLeftPage(false), panel->marked());
  ASSERT_TRUE(panel->bookmarkView());
  EXPECT_EQ(panel->bookmarkView()->frame().origin.y, panel->marked() ? 0 : -panel->bookmarkView()->frame().size.height);
  auto help = screen->view()->viewWithTag(kReadingGestureHelpTag + 2);
  ASSERT_TRUE(help) << "the pull-down-to-bookmark help";
  HelpManager::completeReadingGestureHelpWithType_forView(2, screen->view());
  TestKit::advance(1);
  screen->didBookmarkClicked();
  TestKit::advance(0.5);
  EXPECT_EQ(panel->marked(), before);
  EXPECT_EQ(panel->bookmarkView()->frame().origin.y, before ? 0 : -panel->bookmarkView()->frame().size.height);
  EXPECT_FALSE(screen->view()->viewWithTag(kReadingGestureHelpTag + 2)) << "seen once, not again";

  // Settings push on the phone.
  screen->didSettingClicked();
  TestKit::advance(0.6);
  EXPECT_TRUE(as<ReadingSettingViewController>(nav->topViewController()));
  nav->popViewControllerAnimated(false);
  TestKit::runUntilIdle();

  // Day, night and back to the same day theme.
  user->setReadingTheme(3);
  user->setLastDayReadingTheme(3);
  screen->didDayNightClicked(nullptr);
  EXPECT_EQ(user->readingTheme(), static_cast<uint32_t>(QVResourceObjects::kNightReadingTheme));
  screen->didDayNightClicked(nullptr);
  EXPECT_EQ(user->readingTheme(), 3u);

  // Sharing the book fills the share payload with its id and title, over
  // the reading screen.
  Reachability::setSimulatedStatus(ReachableViaWiFi);
  screen->didShareClicked();
  TestKit::advance(1);
  auto sns = SNSShareManager::defaultManager();
  auto payload = sns->sharePayload();
  EXPECT_EQ(NSDictionary_SNSExtend::shareType(payload), SNSShareTypeBook);
  ASSERT_TRUE(NSDictionary_SNSExtend::bookIdToShare(payload));
  EXPECT_TRUE(NSDictionary_SNSExtend::bookIdToShare(payload)->isEqualToString(screen->bookId()));
  EXPECT_EQ(sns->datasource()->currentViewControllerForSNSShare(), screen);
  EXPECT_TRUE(as<SNSSelectViewController>(screen->modalController())) << "the chooser is up";
  sns->reset();
  Reachability::setSimulatedStatus(-1);
}

TEST_F(BarsScreenTest, TheBookmarkOfASpreadGoesOnItsRightPage) {
  if (!open("ipad", "epub/moby-dick.epub", 4, true)) GTEST_SKIP() << "no corpus";
  auto view = screen->readingView();
  if (!view->pageViewDoubleColumn()) GTEST_SKIP() << "no spread";
  auto left = view->curLeftReadingPanel(), right = view->curRightReadingPanel();
  ASSERT_TRUE(left && right);
  screen->didBookmarkClicked();
  TestKit::advance(0.5);
  EXPECT_TRUE(right->marked());
  EXPECT_TRUE(screen->hasBookmarkedLeftPage(false));
  if (left != right) {
    EXPECT_FALSE(left->marked());
    EXPECT_FALSE(screen->hasBookmarkedLeftPage(true));
  }
  EXPECT_EQ(right->bookmarkView()->frame().origin.y, 0) << "its ribbon shows at once";
  screen->didBookmarkClicked();
  TestKit::advance(0.5);
  EXPECT_FALSE(right->marked());
  EXPECT_FALSE(screen->hasBookmarkedLeftPage(false));
}

TEST_F(BarsScreenTest, SettingsOnTheTabletAndPageLayouts) {
  if (!open("ipad", "pdf/tracemonkey.pdf", 2)) GTEST_SKIP() << "no corpus";
  screen->didSettingClicked();
  TestKit::advance(0.6);
  auto modal = as<QVNavViewController>(screen->modalController());
  ASSERT_TRUE(modal);
  CGRect f = screen->controllerPanel()->frame();
  EXPECT_EQ(f.size.width, 500);
  EXPECT_EQ(f.size.height, 500);
  CGSize host = screen->view()->bounds().size;
  EXPECT_EQ(f.origin.x, std::trunc((host.width - 500) / 2));
  EXPECT_FALSE(screen->canTapDismissModal());
  screen->hideAllPopControllerWithAnimated(false);
  TestKit::runUntilIdle();

  // Each layout, the one set included, relays out with zoom reset.
  for (int64_t mode : {1, 1, 0}) {
    SCOPED_TRACE(mode);
    setting()->setLastZoomFactor(2);
    screen->didLayoutModeClicked_newMode(mode);
    TestKit::runUntilIdle();
    EXPECT_EQ(setting()->userPageLayout(), mode);
    EXPECT_EQ(setting()->lastZoomFactor(), 1) << "zoom reset";
  }
  // Out of range: nothing changes.
  screen->didLayoutModeClicked_newMode(7);
  EXPECT_EQ(setting()->userPageLayout(), 0);
}

TEST_F(BarsScreenTest, AnErrorReportIsConfirmedAndQueued) {
  if (!open("iphone6plus", "epub/moby-dick.epub", 3)) GTEST_SKIP() << "no corpus";
  auto bug = BookBug::alloc()->init();
  bug->setBookId(screen->bookId());
  auto queue = CorrectionManager::sharedManager();
  const NSUInteger before = queue->bugs() ? queue->bugs()->count() : 0;
  screen->reportBUgViewController_reportBug(nullptr, bug);
  TestKit::advance(0.1);
  EXPECT_TRUE(showsText(screen->view(), localized("STRING_READING_CORRECT_SENT")));
  EXPECT_TRUE(queue->isSendingBookBug() || (queue->bugs() && queue->bugs()->count() > before)) << "queued until sent";
  screen->reportBugViewControllerDidClickCloseButton(nullptr);
  EXPECT_TRUE(screen->doNotMoveWhenShowKeyborad());
}

TEST_F(BarsScreenTest, StyleReportsFromTheOptionsPanelRelayoutAndKeepTheFirstCharacter) {
  if (!open("iphone6plus", "epub/moby-dick.epub", 12)) GTEST_SKIP() << "no corpus";
  showBars();
  ASSERT_TRUE(tap("optionClicked:"));
  auto options = as<ReadingOptionsViewController>(screen->shownBarPanel());
  ASSERT_TRUE(options);
  // The custom style button opens its panel in the options panel's place.
  options->didStyleCustomClick(nullptr);
  TestKit::advance(0.5);
  auto panel = as<ReadingCustomStyleViewController>(screen->shownBarPanel());
  ASSERT_TRUE(panel);
  auto style = panel->delegate();
  ASSERT_TRUE(style);
  auto source = screen->readingDataSource();
  struct Case {
    const char* what;
    std::function<void()> report;
  };
  const Case cases[] = {
      {"line gap", [&] { style->didChangeLineGap(1.6); }},
      {"paragraph spacing", [&] { style->didChangeParaSpacing(1.2); }},
      {"first-line indent", [&] { style->didChangeFirstLineIndent(0); }},
      {"top and bottom", [&] { style->didChangeTopMargin_bottomMargin(40, 40); }},
      {"left and right", [&] { style->didChangeLeftMargin_rightMargin(30, 30); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QVFlowPosition first = source->getPositionByPageNumber(cur());
    const int before = screen->styleRelayouts();
    c.report();
    TestKit::advance(1);
    EXPECT_EQ(screen->styleRelayouts(), before + 1);
    EXPECT_EQ(hub->userSetting()->readingStyle(), 4);
    EXPECT_TRUE(ReadingIndexEqual(source->getReadingIndexWithFlowPos(first), cur()))
        << "the page shown still holds the first character";
  }
  // A second tap on the custom style button closes its panel.
  screen->didClickedCustomStyle();
  TestKit::advance(0.5);
  EXPECT_FALSE(screen->shownBarPanel());

  // The options panel's font-size and theme steps reach the open book.
  showBars();
  screen->bottomReadingToolBar()->setHidden(false);
  screen->bottomReadingToolBar()->setAlpha(1);
  ASSERT_TRUE(tap("optionClicked:"));
  options = as<ReadingOptionsViewController>(screen->shownBarPanel());
  ASSERT_TRUE(options);
  const QVFlowPosition first = source->getPositionByPageNumber(cur());
  const double size = hub->userSetting()->fontSize();
  options->onIncreaseFontSizeButtonClicked(nullptr);
  TestKit::advance(1);
  EXPECT_GT(hub->userSetting()->fontSize(), size);
  EXPECT_TRUE(ReadingIndexEqual(source->getReadingIndexWithFlowPos(first), cur()));
  screen->didChangeReadingTheme_fromTheme(ReadingOptionsViewController::themeAtSegment(1), 0);
  TestKit::advance(1);
  EXPECT_EQ(hub->userSetting()->readingTheme(), static_cast<uint32_t>(ReadingOptionsViewController::themeAtSegment(1)));
}

}  // namespace
