// Automatic paging on real books, the chapter info bar's answers, the
// options panel's effects on the open book, and margin trimming.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/Menus/Header/ReadingHelpViews.h"
#include "Classes/Reader/Options/Header/ReadingOptionsViewController.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/ReadingScreen/Tests/ReaderScreenTestCase.h"
#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/Media/Header/Analytics.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UILabel.h"

namespace fs = std::filesystem;

namespace {

std::string corpus(const std::string& name) { return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/" + name; }

Ref<NSString> localized(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}

// A label anywhere under the view shows the text.
bool showsText(const Ref<UIView>& view, const Ref<NSString>& text) {
  if (!view) return false;
  if (auto l = std::dynamic_pointer_cast<UILabel>(view))
    if (l->text() && l->text()->isEqualToString(text) && !l->isHidden()) return true;
  auto subs = view->subviews();
  for (NSUInteger i = 0; subs && i < subs->count(); ++i)
    if (showsText(subs->objectAtIndexAs<UIView>(i), text)) return true;
  return false;
}

// The sweep's shadow pictures, drawn for the test: dark at the line.
void writeShadowPictures(const fs::path& folder) {
  fs::create_directories(folder);
  auto write = [&](const char* name, CGSize size, bool vertical) {
    UIGraphicsBeginImageContextWithOptions(size, false, 1);
    auto c = UIGraphicsGetCurrentContext();
    for (int i = 0; i < 12; ++i) {
      double a = 0.35 * (vertical ? (i + 1) : (12 - i)) / 12;
      CGContextSetFillColorWithColor(c, UIColor::colorWithWhite_alpha(0, a)->CGColor());
      CGContextFillRect(c, vertical ? CGRectMake(i * size.width / 12, 0, size.width / 12, size.height)
                                    : CGRectMake(0, i * size.height / 12, size.width, size.height / 12));
    }
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    UIImagePNGRepresentation(image)->writeToFile_atomically(nsstr((folder / (std::string(name) + ".png")).string()), true);
  };
  write("page_shadow_b", CGSizeMake(320, 12), false);
  write("page_shadow_l", CGSizeMake(12, 320), true);
}

class Counter : public NSObject {
  NS_CLASS(Counter, NSObject)
 public:
  int n = 0;
  static void registerMethods(NSMethodTable& t) { t.add("hit:", &Counter::hit); }
  void hit(const id&) { ++n; }
};

class AutoPageScreenTest : public reading_screen_test::ReaderScreenTestCase {
 protected:
  AutoPageScreenTest() : ReaderScreenTestCase("reading-auto-page") {}
  void SetUp() override {
    ReaderScreenTestCase::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Analytics::reset();
    writeShadowPictures(root_ / "pictures");
    const std::string bundle = SORVEL_APP_BUNDLE;
    UIImageSetNamedImageFolders({(root_ / "pictures").string(), bundle + "/Images", bundle});
  }
  void TearDown() override {
    UIImageSetNamedImageFolders({});
    close();
    QVAlertViewController::installQueue({});
    ReaderScreenTestCase::TearDown();
  }
  Ref<BookInfo> import(const std::string& file) {
    if (!fs::exists(corpus(file))) return nullptr;
    return hub->bookManager()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(nsstr(corpus(file))), false);
  }
  Ref<ReadingViewController> show(const Ref<BookInfo>& book) { return showID(book->bookID()); }
  // Opens moby-dick at the given page of the flat list.
  bool openMoby(const char* profile, int64_t page) {
    TestKit::useProfile(profile);
    auto book = import("epub/moby-dick.epub");
    if (!book) return false;
    if (!show(book)) return false;
    auto view = screen->readingView();
    ReadingIndex at = view->curReadingIndex();
    for (int64_t i = 0; i < page; ++i) at = screen->readingView_getNextPageNumber(view, at);
    screen->jumpToPage(at);
    TestKit::runUntilIdle();
    return true;
  }
  ReadingIndex cur() { return screen->readingView()->curReadingIndex(); }
  ReadingIndex saved() { return screen->readingDataSource()->getSaveReadingIndex(); }
};

TEST_F(AutoPageScreenTest, EachSweepTurnsOnePageAndSavesThePlace) {
  if (!openMoby("iphone6plus", 3)) GTEST_SKIP() << "no corpus";
  auto view = screen->readingView();
  ReadingIndex start = cur();
  ReadingIndex next = view->nextReadingIndex();
  screen->startAutoPage();
  ASSERT_TRUE(screen->isAutoPage());
  auto overlay = screen->autoPageView();
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->superview(), screen->readingViewPanel());
  EXPECT_TRUE(view->isAutoPage());
  EXPECT_FALSE(view->canAnimation());
  const double t = screen->autoPageDuration();
  CGSize size = view->frame().size;
  EXPECT_DOUBLE_EQ(t, QVResourceObjects::shareObject()->currentAutoPageDownDurationWithSize_vertical(size, false));
  ASSERT_GT(t, 1);
  EXPECT_EQ(view->layer()->mask(), overlay->shapeLayer());
  EXPECT_EQ(view->nextDisplayView()->superview(), screen->readingViewPanel()) << "the next page lies beneath";

  TestKit::advance(t / 2);
  EXPECT_NEAR(overlay->percent(), 0.5, 0.01);
  EXPECT_TRUE(ReadingIndexEqual(cur(), start)) << "no turn during a sweep";
  EXPECT_SNAPSHOT(window, "auto_page_sweep_half");
  TestKit::advance(t / 2 + 0.05);
  EXPECT_TRUE(ReadingIndexEqual(cur(), next));
  EXPECT_TRUE(ReadingIndexEqual(saved(), next)) << "the place is saved at each turn";
  EXPECT_TRUE(screen->isAutoPage()) << "and the sweep goes on";
  EXPECT_LT(screen->autoPageView()->percent(), 0.05);
  TestKit::advance(t);
  EXPECT_TRUE(ReadingIndexEqual(cur(), screen->readingView_getNextPageNumber(view, next)));

  // Resigning pauses, becoming active resumes in place.
  screen->onAppDidWillResignActive(nullptr);
  double held = screen->autoPageView()->percent();
  TestKit::advance(3 * t);
  EXPECT_EQ(screen->autoPageView()->percent(), held);
  screen->onAppDidBecomeActive(nullptr);
  TestKit::advance(0.5);
  EXPECT_GT(screen->autoPageView()->percent(), held);

  // A key turn turns one page and starts the sweep again from there.
  const ReadingIndex before = cur();
  auto oldOverlay = screen->autoPageView();
  screen->keyPressSpace(nullptr);
  TestKit::advance(0.05);
  EXPECT_TRUE(ReadingIndexEqual(cur(), screen->readingView_getNextPageNumber(view, before)));
  ASSERT_TRUE(screen->isAutoPage());
  EXPECT_NE(screen->autoPageView(), oldOverlay);
  EXPECT_LT(screen->autoPageView()->percent(), 0.05);
  overlay = screen->autoPageView();

  screen->stopAutoPage();
  EXPECT_FALSE(screen->isAutoPage());
  EXPECT_FALSE(view->isAutoPage());
  EXPECT_TRUE(view->canAnimation());
  EXPECT_FALSE(view->layer()->mask());
  EXPECT_FALSE(overlay->superview());
}

TEST_F(AutoPageScreenTest, DragsTurnAtTheEndsAndTheLastPageStops) {
  if (!openMoby("iphone6plus", 1)) GTEST_SKIP() << "no corpus";
  auto view = screen->readingView();
  ReadingIndex second = cur();
  screen->startAutoPage();
  auto overlay = screen->autoPageView();
  // Forward past 0.99 turns at once and counts again from 0.
  EXPECT_EQ(screen->autoPageView_panMoveFromPercent_toPercent(overlay, 0.4, 0.995), 0);
  EXPECT_TRUE(ReadingIndexEqual(cur(), screen->readingView_getNextPageNumber(view, second)));
  // A drag inside just moves the line.
  EXPECT_EQ(screen->autoPageView_panMoveFromPercent_toPercent(overlay, 0, 0.3), 0);
  EXPECT_DOUBLE_EQ(overlay->percent(), 0.3);
  // Back under 0.01 turns back; on the first page paging stops.
  EXPECT_EQ(screen->autoPageView_panMoveFromPercent_toPercent(overlay, 0.3, 0.005), 1);
  EXPECT_TRUE(ReadingIndexEqual(cur(), second));
  EXPECT_TRUE(screen->isAutoPage());
  EXPECT_EQ(screen->autoPageView_panMoveFromPercent_toPercent(overlay, 0.3, 0.005), 1);
  EXPECT_TRUE(view->isFirstPageNow());
  EXPECT_FALSE(screen->isAutoPage());

  // The same speed only resumes; another one is stored and retimes the sweep.
  screen->startAutoPage();
  overlay = screen->autoPageView();
  const double t = screen->autoPageDuration();
  overlay->pauseAnimations();
  NSInteger speed = hub->userSetting()->autoPageSpeedIndex();
  screen->readingAutoPageSettingBar_newSpeed(nullptr, speed);
  EXPECT_FALSE(overlay->isPaused());
  EXPECT_EQ(screen->autoPageDuration(), t);
  screen->readingAutoPageSettingBar_newSpeed(nullptr, speed + 1);
  EXPECT_EQ(hub->userSetting()->autoPageSpeedIndex(), speed + 1);
  EXPECT_LT(screen->autoPageDuration(), t);
  EXPECT_EQ(overlay->animationTime(), screen->autoPageDuration());
  screen->stopAutoPage();

  // From the page before the end a sweep turns onto the end and stops there;
  // on the end itself nothing starts.
  ReadingIndex last = screen->readingDataSource()->getBookEndIndex();
  ASSERT_NE(last.type, kReadingIndexNone);
  screen->jumpToPage(screen->readingView_getPrevPageNumber(view, last));
  TestKit::runUntilIdle();
  ASSERT_FALSE(view->isLastPageNow());
  screen->startAutoPage();
  ASSERT_TRUE(screen->isAutoPage());
  TestKit::advance(screen->autoPageDuration() + 0.1);
  EXPECT_TRUE(view->isLastPageNow());
  EXPECT_FALSE(screen->isAutoPage());
  screen->startAutoPage();
  EXPECT_FALSE(screen->isAutoPage());
  EXPECT_TRUE(showsText(screen->view(), localized("STRING_READING_TOOL_AT_LAST_PAGE")));
}

TEST_F(AutoPageScreenTest, TapsOpenAndCloseTheSpeedBar) {
  if (!openMoby("iphone6plus", 2)) GTEST_SKIP() << "no corpus";
  screen->readingAutoTypeBarDidSelectAutoPage(nullptr);
  ASSERT_TRUE(screen->isAutoPage());
  auto overlay = screen->autoPageView();
  screen->autoPageView_didTapGesture(overlay, nullptr);
  TestKit::advance(0.5);
  EXPECT_TRUE(isKind<ReadingAutoPageSettingBar>(screen->modalController()));
  EXPECT_TRUE(overlay->isPaused()) << "the sweep waits while the bar is open";
  screen->autoPageView_didTapGesture(overlay, nullptr);
  TestKit::advance(0.5);
  EXPECT_FALSE(screen->modalController());
  EXPECT_FALSE(overlay->isPaused());
  // The bar's close button ends automatic paging once the bar is gone.
  screen->autoPageView_didTapGesture(overlay, nullptr);
  TestKit::advance(0.5);
  screen->readingAutoPageSettingBarDidCloseClicked(nullptr);
  TestKit::advance(1);
  EXPECT_FALSE(screen->isAutoPage());
  // The automatic-reading choice starts and stops it.
  screen->readingAutoTypeBarDidSelectAutoPage(nullptr);
  EXPECT_TRUE(screen->isAutoPage());
  screen->readingAutoTypeBarDidSelectAutoPage(nullptr);
  EXPECT_FALSE(screen->isAutoPage());
}

TEST_F(AutoPageScreenTest, SpreadsSweepForHalfTheWidthAndRotationRestarts) {
  TestKit::useProfile("ipad");
  window = TestKit::makeKeyWindow();
  window->setRootViewController(UIViewController::new_());
  TestKit::rotate(UIDeviceOrientationLandscapeLeft);
  auto book = import("epub/moby-dick.epub");
  if (!book) GTEST_SKIP() << "no corpus";
  ASSERT_TRUE(show(book));
  auto view = screen->readingView();
  ASSERT_TRUE(view->pageViewDoubleColumn());
  screen->startAutoPage();
  ASSERT_TRUE(screen->isAutoPage());
  CGSize size = view->frame().size;
  size.width = std::round(static_cast<float>(size.width) / 2.0f);
  EXPECT_DOUBLE_EQ(screen->autoPageDuration(),
                   QVResourceObjects::shareObject()->currentAutoPageDownDurationWithSize_vertical(size, false));
  EXPECT_TRUE(screen->autoPageView()->isDoubleColumn());
  // Short of the half: at the half itself the line is at the foot of the
  // left page or the head of the right one, by a rounding of the clock.
  TestKit::advance(screen->autoPageDuration() * 0.45);
  EXPECT_SNAPSHOT(window, "auto_page_sweep_half_spread");

  auto before = screen->autoPageView();
  screen->autoPageView()->pauseAnimations();
  TestKit::rotate(UIDeviceOrientationPortrait);
  TestKit::runUntilIdle();
  ASSERT_TRUE(screen->isAutoPage()) << "rotation restarts automatic paging";
  EXPECT_NE(screen->autoPageView(), before);
  EXPECT_FALSE(screen->autoPageView()->isDoubleColumn());
  EXPECT_TRUE(screen->autoPageView()->isPaused()) << "paused before, paused after";
  EXPECT_DOUBLE_EQ(screen->autoPageView()->percent(), 0.01);
  EXPECT_DOUBLE_EQ(screen->autoPageDuration(), QVResourceObjects::shareObject()->currentAutoPageDownDurationWithSize_vertical(
                                                   view->frame().size, false))
      << "the sweep time follows the new page size";
  screen->stopAutoPage();
}

TEST_F(AutoPageScreenTest, ChapterInfoBarAnswers) {
  if (!openMoby("iphone6plus", 0)) GTEST_SKIP() << "no corpus";
  auto source = screen->readingDataSource();
  ReadingIndex first = cur();
  bool number = true;
  if (first.type == kReadingIndexFirstPage && source->firstPageIsCover()) {
    EXPECT_EQ(screen->getItemTitleForIndex(first)->utf8(), source->getBookTitle()->utf8());
    EXPECT_EQ(screen->getPageNumberStringByIndex_isNumber(first, &number)->utf8(), localized("STRING_BOOK_COVER")->utf8());
    EXPECT_FALSE(number);
  }
  ReadingIndex page = screen->readingView_getNextPageNumber(screen->readingView(), first);
  page = screen->readingView_getNextPageNumber(screen->readingView(), page);
  EXPECT_EQ(screen->getPageNumberStringByIndex_isNumber(page, &number)->utf8(),
            source->getPageNumberAndTotalPageStringByIndex(page)->utf8());
  EXPECT_TRUE(number);
  EXPECT_GT(screen->getChapterNameByIndex(page)->length(), 0u);

  // Comic frames count instead while they are shown.
  screen->setComicFrameCounter([](int64_t* current, int64_t* total) {
    *current = 2;
    *total = 12;
    return true;
  });
  EXPECT_EQ(screen->getPageNumberStringByIndex_isNumber(page, &number)->utf8(), "3 / 12");
  EXPECT_TRUE(number);
  EXPECT_NE(screen->getItemTextForIndex_isNumber(page, &number)->utf8(), "3 / 12");
  screen->setComicFrameCounter(nullptr);

  // With one remembered place the switch does nothing.
  source->clearReadingIndexArray();
  source->addSaveReadingIndexToArray();
  ReadingIndex before = saved();
  screen->readingChapterInfoBar_didSwitch(nullptr, true);
  EXPECT_TRUE(ReadingIndexEqual(saved(), before));

  // Page breaking pauses and runs again.
  screen->stopPageBraek();
  screen->startPageBraek();
  // Read-aloud's continuation runs 0.5 s later only while it speaks.
  int ran = 0;
  screen->setTtsAsyncLoadPageCompletionBlock([&] { ++ran; });
  screen->stopTTS();
  TestKit::advance(1);
  EXPECT_EQ(ran, 0);
}

TEST_F(AutoPageScreenTest, ThemesConversionAndTheOptionsPanel) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    if (!openMoby(profile, 4)) GTEST_SKIP() << "no corpus";
    auto user = hub->userSetting();
    user->setReadingTheme(0);
    user->setLastDayReadingTheme(0);
    auto themes = Counter::new_();
    auto cht = Counter::new_();
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver_selector_name_object(themes, "hit:", "GlobalReadingThemeChange"_ns, nullptr);
    center->addObserver_selector_name_object(cht, "hit:", "GlobalCHSCHTChange"_ns, nullptr);

    screen->didChangeReadingTheme_fromTheme(14, 0);
    EXPECT_EQ(user->readingTheme(), 14u);
    EXPECT_EQ(user->lastDayReadingTheme(), 14u);
    screen->didChangeReadingTheme_fromTheme(1, 14);
    EXPECT_EQ(user->readingTheme(), 1u);
    EXPECT_EQ(user->lastDayReadingTheme(), 14u) << "night leaves the day theme";
    EXPECT_EQ(themes->n, 2);
    CGFloat r1 = 0, g1 = 0, b1 = 0, a1 = 0, r2 = 0, g2 = 0, b2 = 0, a2 = 0;
    screen->view()->backgroundColor()->getRed_green_blue_alpha(&r1, &g1, &b1, &a1);
    QVResourceObjects::shareObject()->readingBgColorForTheme(1)->getRed_green_blue_alpha(&r2, &g2, &b2, &a2);
    EXPECT_NEAR(r1, r2, 1e-6);
    EXPECT_NEAR(g1, g2, 1e-6);
    TestKit::advance(1);
    EXPECT_SNAPSHOT(window, "reading_night_theme");
    screen->didChangeReadingTheme_fromTheme(0, 1);

    // A book without the conversion says so and changes nothing.
    bool before = user->convertCHT();
    screen->didChangeCHTSetting(false);
    EXPECT_EQ(user->convertCHT(), before);
    EXPECT_EQ(cht->n, 0);
    EXPECT_TRUE(showsText(screen->view(), localized("STRING_READING_SETTING_CUSTOM_CHT_NOT_SUPPORTED")));
    TestKit::advance(2);
    screen->didClickedCustomFont(false);
    EXPECT_TRUE(showsText(screen->view(), localized("STRING_READING_SETTING_CUSTOM_FONT_NOT_SUPPORTED")));
    TestKit::advance(2);

    // The options panel over the page: a popover on tablets, a bottom sheet on phones.
    auto panel = std::static_pointer_cast<ReadingOptionsViewController>(ReadingOptionsViewController::alloc()->init());
    panel->setIsReflowMode(true);
    panel->setEnableCustomFont(true);
    panel->setDelegate(Weak<FontSettingViewControllerDelegate>(screen));
    CGSize host = screen->readingViewPanel()->bounds().size;
    if (QVLayoutBase::isPadIdiom()) {
      screen->popoverController_withSize_toRect_inView(panel, panel->view()->bounds().size,
                                                      CGRectMake(host.width - 120, host.height - 50, 40, 40),
                                                      screen->readingViewPanel());
    } else {
      double h = panel->view()->frame().size.height;
      screen->modalController_withRect_roundRect_inView_from_autoresizingMask_canTapDismissModal_customBackground_moveWhenShowKeyborad(
          panel, CGRectMake(0, host.height - h, host.width, h), false, screen->readingViewPanel(), 0,
          UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin, true, true, false);
    }
    TestKit::advance(1);
    EXPECT_SNAPSHOT(window, "reading_options_panel");
    // A background picked on the panel recolours the page.
    panel->segSwitchTheme()->setSelectIndex(1);
    EXPECT_EQ(user->readingTheme(), 14u);
    TestKit::advance(1);
    EXPECT_SNAPSHOT(window, "reading_options_panel_parchment");
    // More themes takes the panel's place and a second tap closes it.
    screen->didClickMoreTheme();
    TestKit::advance(1);
    EXPECT_TRUE(isKind<ReadingMoreThemeViewController>(screen->popController()) ||
                isKind<ReadingMoreThemeViewController>(screen->modalController()));
    screen->clearAll();
    TestKit::advance(1);
    center->removeObserver(themes);
    center->removeObserver(cht);
    close();
  }
}

TEST_F(AutoPageScreenTest, HelpOverlayHoldsTheScreenUpright) {
  TestKit::useProfile("iphone6plus");
  auto book = import("pdf/tracemonkey.pdf");
  if (!book) GTEST_SKIP() << "no corpus";
  ASSERT_TRUE(show(book));
  EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft));
  hub->userSetting()->setHelpReading(false);
  HelpManager::showReadingHelpForView_isReflow_onClose(screen->view(), false, nullptr);
  EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft));
  EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationPortrait));
}

TEST_F(AutoPageScreenTest, TrimmingStoresMirroredCropsAndReloads) {
  TestKit::useProfile("iphone6plus");
  auto book = import("pdf/tracemonkey.pdf");
  if (!book) GTEST_SKIP() << "no corpus";
  ASSERT_TRUE(show(book));
  auto setting = screen->readingViewBookSetting();
  auto view = screen->readingView();
  const CGRect drawn = CGRectMake(-0.1, -0.05, 0.85, 0.9);
  // Page index 0 (even): stored as drawn.
  screen->trimMarginViewDidClickCompleteButton_pageCropMirror(drawn, true);
  EXPECT_TRUE(CGRectEqualToRect(setting->pageCropRect(), drawn));
  EXPECT_TRUE(setting->pageCropMirror());
  EXPECT_TRUE(screen->trimMarginViewNeedShowResotreMenuBarItem());
  // Page index 1 (odd): the margins swap.
  screen->jumpToPage(screen->readingView_getNextPageNumber(view, cur()));
  TestKit::runUntilIdle();
  ASSERT_EQ(cur().chapterIndex % 2, 1);
  screen->trimMarginViewDidClickCompleteButton_pageCropMirror(drawn, true);
  EXPECT_NEAR(setting->pageCropRect().origin.x, -0.05, 1e-9);
  // Reopening on that page shows the rectangle as drawn.
  EXPECT_NEAR(screen->trimMarginCropForCurrentPage(setting->pageCropRect(), true).origin.x, -0.1, 1e-9);
  // Without the mirror it is stored as drawn on any page.
  screen->trimMarginViewDidClickCompleteButton_pageCropMirror(drawn, false);
  EXPECT_NEAR(setting->pageCropRect().origin.x, -0.1, 1e-9);

  // The untrimmed page at a size.
  auto whole = screen->trimMarginViewGetCurrentPageWithSize(CGSizeMake(200, 260));
  ASSERT_TRUE(whole);
  EXPECT_GT(screen->getCurrentPageAspectRatioForIndex(), 0);

  // Restore keeps the mirror flag; cancel touches nothing.
  screen->trimMarginViewDidClickCompleteButton_pageCropMirror(drawn, true);
  screen->trimMarginViewDidClickRestoreButton();
  EXPECT_TRUE(CGRectEqualToRect(setting->pageCropRect(), CGRectMake(0, 0, 1, 1)));
  EXPECT_TRUE(setting->pageCropMirror());
  EXPECT_FALSE(screen->trimMarginViewNeedShowResotreMenuBarItem());
  auto shown = view->curPanel();
  screen->trimMarginViewDidClickCancelButton();
  TestKit::runUntilIdle();
  EXPECT_EQ(view->curPanel(), shown) << "cancel redraws nothing";
  EXPECT_TRUE(CGRectEqualToRect(setting->pageCropRect(), CGRectMake(0, 0, 1, 1)));

  // A reload while the place is the end stores the last real page.
  screen->readingDataSource()->saveReadingIndex(screen->readingDataSource()->getBookEndIndex());
  screen->reloadCurrentPageWithFadeStyle(0);
  TestKit::runUntilIdle();
  EXPECT_NE(saved().type, kReadingIndexBookEnd);

  // The layout indicator: in over 0.5 s, out 1.5 s later.
  auto indicator = UIView::alloc()->initWithFrame(CGRectMake(100, 100, 120, 40));
  screen->view()->addSubview(indicator);
  int32_t mode = -1;
  screen->setFixedLayoutIndicator(indicator, [&](int32_t m) { mode = m; });
  screen->showFixedLayoutIndicatorWithMode(2);
  EXPECT_EQ(mode, 2);
  auto opacity = [&] { return indicator->layer()->presentationLayer()->opacity(); };
  EXPECT_NEAR(opacity(), 0, 0.01);
  TestKit::advance(0.25);
  EXPECT_GT(opacity(), 0.2);
  EXPECT_LT(opacity(), 0.8);
  TestKit::advance(0.3);
  EXPECT_NEAR(opacity(), 1, 0.01);
  TestKit::advance(1.4);
  EXPECT_NEAR(opacity(), 1, 0.01) << "it stays 1.5 s";
  TestKit::advance(0.7);
  EXPECT_NEAR(opacity(), 0, 0.01);
  EXPECT_EQ(indicator->alpha(), 0);
}

}  // namespace
