// Touches, keys and notifications on the reading screen over real books,
// on the virtual clock: the gate, the tap zones, page pans and flicks,
// pull-up close, two-finger slides, keys and the observers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/PageBreaker.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Reader/Bars/Header/ReadingBottomBar.h"
#include "Classes/Reader/Bars/Header/ReadingViewTopView.h"
#include "Classes/Reader/CatalogPanel/Header/CatalogListViewController.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ImageBrowser/Header/QVImageBrowser.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/ReadingScreen/Tests/ReaderScreenTestCase.h"
#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Media/Header/Analytics.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIApplication.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kMoby = "epub/moby-dick.epub";
constexpr const char* kTrace = "pdf/tracemonkey.pdf";
constexpr const char* kKusa = "epub/kusamakura-japanese-vertical-writing.epub";

// Counts the image viewer's requests to close.
class Closer : public NSObject, public QVImageBrowserDelegate {
  NS_CLASS(Closer, NSObject)
 public:
  int closes = 0;
  void imageBrowserShouldClose() override { ++closes; }
};

class ReaderGesturesTest : public reading_screen_test::ReaderScreenTestCase {
 protected:
  ReaderGesturesTest() : ReaderScreenTestCase("reader-gestures") {}
  void SetUp() override {
    ReaderScreenTestCase::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Analytics::reset();
    TestKit::useProfile("iphone6plus");
  }
  void TearDown() override {
    close();
    ReadingViewController::setClosingStep(nullptr);
    ReadingViewController::setShellPages({});
    QVAlertViewController::installQueue({});
    ReaderScreenTestCase::TearDown();
  }
  // Opens the book as the shell does and waits for its page count.
  bool show(const char* file) {
    if (!ReaderScreenTestCase::show(file)) return false;
    if (auto pb = screen->readingDataSource()->pageBreaker()) pb->waitUntilIdle();
    TestKit::runUntilIdle();
    return true;
  }
  Ref<ReadingView> view() const { return screen->readingView(); }
  ReadingIndex cur() const { return view()->curReadingIndex(); }
  CGSize size() const { return screen->view()->bounds().size; }
  // Turns on from the first page so that both directions can turn.
  void forward(int pages) {
    for (int i = 0; i < pages; ++i) {
      view()->pageDown_andTime_locked(0, 0, true);
      TestKit::runUntilIdle();
    }
  }
  // A pan sent straight to the page pan, with the clock run between points.
  void panPath(const std::vector<CGPoint>& points, double step) {
    screen->panPageAtState_point_fromSelf(UIGestureRecognizerStateBegan, points.front(), true);
    for (size_t i = 1; i < points.size(); ++i) {
      TestKit::advance(step);
      screen->panPageAtState_point_fromSelf(UIGestureRecognizerStateChanged, points[i], true);
    }
    TestKit::advance(step);
    screen->panPageAtState_point_fromSelf(UIGestureRecognizerStateEnded, points.back(), true);
    TestKit::runUntilIdle();
  }
  static std::vector<CGPoint> line(CGPoint a, CGPoint b, int steps) {
    std::vector<CGPoint> out;
    for (int i = 0; i <= steps; ++i)
      out.push_back(CGPointMake(a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps));
    return out;
  }
};

// ------------------------------------------------------------------ gate

TEST_F(ReaderGesturesTest, GateTakesEachRecogniserByWhatTheScreenShows) {
  if (!show(kTrace)) GTEST_SKIP() << "no corpus";
  auto& s = *screen;
  auto image = QVImageBrowser::alloc()->initWithFrame(CGRectMake(0, 0, 100, 100));
  struct Case {
    const char* name;
    std::function<void()> set, unset;
    int32_t bits;
    // tap, double tap, two fingers, right swipe, long press, pan
    bool takes[6];
  };
  const Case cases[] = {
      {"nothing shown", [] {}, [] {}, 1, {true, true, true, false, true, true}},
      {"animation", [&] { s.setIsAnimation(true); }, [&] { s.setIsAnimation(false); }, 0x100,
       {false, false, false, false, false, false}},
      {"bottom toolbar", [&] { s.setShowBottomToolbar(true); }, [&] { s.setShowBottomToolbar(false); }, 0x800,
       {true, false, false, false, false, true}},
      {"image viewer", [&] { s.setCurImageBrowser(image); }, [&] { s.setCurImageBrowser(nullptr); }, 0x10,
       {true, true, true, false, false, true}},
      {"menus", [&] { s.setShowMenus_animated(true, false); }, [&] { s.setShowMenus_animated(false, false); }, 0x200,
       {true, true, true, false, true, true}},
      {"catalog", [&] { s.setShowCatalogList(true); }, [&] { s.setShowCatalogList(false); }, 0x2 | 0x4,
       {true, true, true, true, false, false}},
  };
  const Ref<UIGestureRecognizer> recognisers[] = {s.tapGestureRecognizer(),        s.doubleTapGestureRecognizer(),
                                                  s.twoFingerGestureRecognizer(), s.swipeRightGestureRecognizer(),
                                                  s.longPressGestureRecognizer(), s.panGestureRecognize()};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    TestKit::runUntilIdle();
    EXPECT_EQ(s.getCurState() & c.bits, c.bits);
    for (int i = 0; i < 6; ++i) {
      ASSERT_TRUE(recognisers[i]);
      EXPECT_EQ(s.gestureRecognizer_shouldReceiveTouch(recognisers[i], nullptr), c.takes[i]) << "recogniser " << i;
    }
    c.unset();
    TestKit::runUntilIdle();
  }
  EXPECT_EQ(s.getCurState(), 1);
  // Any other recogniser is refused; a touch stamps the screen's touch time.
  TestKit::advance(3);
  auto other = UITapGestureRecognizer::alloc()->initWithTarget_action(nullptr, SEL());
  EXPECT_FALSE(s.gestureRecognizer_shouldReceiveTouch(other, nullptr));
  EXPECT_NEAR(s.lastTouchTime(), CFAbsoluteTimeGetCurrent(), 1e-6);
  // The double tap is on for fixed pages only.
  EXPECT_TRUE(s.doubleTapGestureRecognizer()->isEnabled());
}

// ------------------------------------------------------------ tap zones

TEST_F(ReaderGesturesTest, TapZonesByWritingDirectionLeftPageDownAndScrolling) {
  struct Case {
    const char* file;
    bool leftDown;
    bool continuous;  // fixed pages only: fit width
    // zones at x = 0.3w - 1, 0.3w, 0.7w, 0.7w + 1 (y middle), then the middle top and bottom strips
    int32_t zones[6];
  };
  const Case cases[] = {
      {kMoby, false, false, {-1, 0, 0, 1, 0, 0}},
      {kMoby, true, false, {1, 0, 0, 1, 0, 0}},
      {kKusa, false, false, {1, 0, 0, -1, 0, 0}},
      {kKusa, true, false, {1, 0, 0, 1, 0, 0}},
      {kTrace, false, false, {-1, 0, 0, 1, 0, 0}},
      {kTrace, false, true, {-1, 0, 0, 1, -1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.leftDown ? " left down" : "") + (c.continuous ? " continuous" : ""));
    hub->userSetting()->setIsLeftPageDown(c.leftDown);
    if (!show(c.file)) continue;
    if (c.continuous) {
      ASSERT_TRUE(screen->setUserPageLayout(1));
    }
    CGRect b = screen->readingViewPanel()->bounds();
    const double w = b.size.width, h = b.size.height;
    const CGPoint points[6] = {{0.3 * w - 1, h / 2},  {0.3 * w, h / 2},       {0.7 * w, h / 2},
                               {0.7 * w + 1, h / 2},  {w / 2, 0.2 * h - 1},   {w / 2, 0.8 * h + 1}};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(screen->tapZoneAtPoint(points[i]), c.zones[i]) << "point " << i;
    // The bounds themselves belong to the middle.
    EXPECT_EQ(screen->tapZoneAtPoint(CGPointMake(w / 2, 0.2 * h)), 0);
    EXPECT_EQ(screen->tapZoneAtPoint(CGPointMake(w / 2, 0.8 * h)), 0);
    close();
  }
  hub->userSetting()->setIsLeftPageDown(false);
}

TEST_F(ReaderGesturesTest, TapsTurnPagesForEveryFlipTypeAndThePlaceFollows) {
  for (NSUInteger flip : {0u, 1u, 2u}) {
    SCOPED_TRACE(flip);
    hub->userSetting()->setFlipOverType(flip);
    if (!show(kMoby)) GTEST_SKIP() << "no corpus";
    forward(3);
    const ReadingIndex start = cur();
    const CGSize s = size();
    // Inside the screen's side zones, and at the edges, where a curling
    // page takes the tap itself.
    for (double side : {0.75, 0.95}) {
      SCOPED_TRACE(side);
      TestKit::tap(CGPointMake(s.width * side, s.height / 2));
      TestKit::advance(1);
      const ReadingIndex next = cur();
      EXPECT_FALSE(ReadingIndexEqual(next, start));
      EXPECT_TRUE(ReadingIndexEqual(screen->readingDataSource()->getSaveReadingIndex(), next));
      TestKit::tap(CGPointMake(s.width * (1 - side), s.height / 2));
      TestKit::advance(1);
      EXPECT_TRUE(ReadingIndexEqual(cur(), start));
      EXPECT_TRUE(ReadingIndexEqual(screen->readingDataSource()->getSaveReadingIndex(), start));
    }
    close();
  }
}

TEST_F(ReaderGesturesTest, MiddleTapTogglesTheMenusAndATapWhileShownOnlyHidesThem) {
  if (!show(kMoby)) GTEST_SKIP() << "no corpus";
  forward(2);
  const ReadingIndex start = cur();
  const CGSize s = size();
  EXPECT_FALSE(screen->showMenus());
  TestKit::tap(CGPointMake(s.width / 2, s.height / 2));
  TestKit::advance(1);
  EXPECT_TRUE(screen->showMenus());
  ASSERT_TRUE(screen->topReadingToolBar());
  ASSERT_TRUE(screen->bottomReadingToolBar());
  EXPECT_FALSE(screen->topReadingToolBar()->isHidden());
  EXPECT_SNAPSHOT(window, "reader_menus_moby_dick");
  // A right-zone tap while the menus show only hides them.
  TestKit::tap(CGPointMake(s.width * 0.9, s.height / 2));
  TestKit::advance(1);
  EXPECT_FALSE(screen->showMenus());
  EXPECT_EQ(screen->topReadingToolBar()->alpha(), 0) << "faded out, left in place";
  EXPECT_TRUE(ReadingIndexEqual(cur(), start));
  TestKit::tap(CGPointMake(s.width * 0.9, s.height / 2));
  TestKit::advance(1);
  EXPECT_FALSE(ReadingIndexEqual(cur(), start));
}

TEST_F(ReaderGesturesTest, SingleTapDoesTheFirstThingThatApplies) {
  if (!show(kMoby)) GTEST_SKIP() << "no corpus";
  forward(8);
  auto& s = *screen;
  const CGSize sz = size();
  const CGPoint right = CGPointMake(sz.width * 0.8, sz.height / 2);
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<bool()> undone;
    bool turns;
  };
  const Case cases[] = {
      {"bottom toolbar closes", [&] { s.setShowBottomToolbar(true); }, [&] { return !s.showBottomToolbar(); }, false},
      {"menus hide", [&] { s.setShowMenus_animated(true, false); }, [&] { return !s.showMenus(); }, false},
      {"selection clears",
       [&] {
         view()->selectByPoint(CGPointMake(sz.width / 2, sz.height / 2));
         ASSERT_TRUE(view()->isSelectString());
       },
       [&] { return !view()->isSelectString(); }, false},
      {"popover closes",
       [&] {
         s.popoverController_withSize_toRect_inView(QVViewController::new_(), CGSizeMake(200, 100),
                                                    CGRectMake(20, 20, 10, 10), s.view());
         ASSERT_TRUE(s.popController());
       },
       [&] { return !s.popController(); }, false},
      {"nothing shown: the zone turns", [] {}, [] { return true; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    TestKit::advance(0.5);
    const ReadingIndex before = cur();
    TestKit::tap(right);
    TestKit::advance(1);
    EXPECT_TRUE(c.undone());
    EXPECT_EQ(!ReadingIndexEqual(before, cur()), c.turns);
  }
}

TEST_F(ReaderGesturesTest, MenusSnapshotOnTablet) {
  TestKit::useProfile("ipad");
  if (!show(kMoby)) GTEST_SKIP() << "no corpus";
  forward(2);
  screen->setShowMenus_animated(true, false);
  TestKit::runUntilIdle();
  EXPECT_SNAPSHOT(window, "reader_menus_moby_dick");
}

TEST_F(ReaderGesturesTest, ContinuousTapsScrollOneScreenLessTheOverlapAndFixedPagesTurn) {
  if (!show(kTrace)) GTEST_SKIP() << "no corpus";
  const CGSize s = size();
  // Fit page: a right tap turns.
  const ReadingIndex first = cur();
  TestKit::tap(CGPointMake(s.width * 0.9, s.height / 2));
  TestKit::advance(1);
  EXPECT_EQ(cur().chapterIndex, first.chapterIndex + 1);
  EXPECT_EQ(screen->readingDataSource()->getSaveReadingIndex().chapterIndex, first.chapterIndex + 1);
  // Fit width: the bottom strip scrolls down by the screen height less 15 points.
  ASSERT_TRUE(screen->setUserPageLayout(1));
  TestKit::runUntilIdle();
  auto panel = view()->curPanel();
  ASSERT_TRUE(panel);
  const double before = panel->frame().origin.y;
  screen->turnFromTapZone(true);
  TestKit::runUntilIdle();
  double moved = 0;
  for (auto& p : view()->panels())
    if (p == panel) moved = p->frame().origin.y - before;
  EXPECT_NEAR(moved, 15 - s.height, 1.0);
}

// ----------------------------------------------------------------- pans

TEST_F(ReaderGesturesTest, PagePanDecidesTurnsAndFlicksOnFixedPages) {
  if (!show(kTrace)) GTEST_SKIP() << "no corpus";
  const CGSize s = size();
  const double y = s.height / 2;
  forward(2);
  struct Case {
    const char* name;
    std::vector<CGPoint> path;
    double step;
    int turn;  // -1 back, 0 none, 1 forward
  };
  std::vector<CGPoint> slowShortHeld = line({300, y}, {260, y}, 8);
  for (int i = 0; i < 8; ++i) slowShortHeld.push_back({260, y});
  const Case cases[] = {
      {"quick 8 pt left", {{300, y}, {296, y}, {292, y}}, 0.05, 1},
      {"quick 8 pt right", {{200, y}, {204, y}, {208, y}}, 0.05, -1},
      {"quick 6 pt left is under the flick", {{300, y}, {297, y}, {294, y}}, 0.05, 0},
      {"slow beyond a quarter", line({350, y}, {350 - s.width * 0.25 - 10, y}, 30), 0.03, 1},
      {"slow short that flicks", line({300, y}, {260, y}, 20), 0.03, 1},
      {"slow short held still", slowShortHeld, 0.05, 0},
      {"from the bottom edge", {{300, s.height - 30}, {250, s.height - 30}, {150, s.height - 30}}, 0.05, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t before = cur().chapterIndex;
    panPath(c.path, c.step);
    EXPECT_EQ(cur().chapterIndex - before, c.turn);
    if (c.turn) {
      EXPECT_EQ(screen->readingDataSource()->getSaveReadingIndex().chapterIndex,
                cur().chapterIndex);
    }
    EXPECT_NEAR(view()->curPanel()->frame().origin.x, 0, 0.5) << "settles";
  }
}

TEST_F(ReaderGesturesTest, FirstPageNeverFollowsBeyondAQuarter) {
  if (!show(kTrace)) GTEST_SKIP() << "no corpus";
  const CGSize s = size();
  const double y = s.height / 2;
  ASSERT_TRUE(view()->isFirstPageNow());
  screen->panPageAtState_point_fromSelf(UIGestureRecognizerStateBegan, {50, y}, true);
  double most = 0;
  for (auto p : line({50, y}, {50 + s.width, y}, 20)) {
    TestKit::advance(0.03);
    screen->panPageAtState_point_fromSelf(UIGestureRecognizerStateChanged, p, true);
    most = std::max(most, view()->curPanel()->frame().origin.x);
  }
  EXPECT_GT(most, 10);
  EXPECT_LE(most, view()->bounds().size.width / 4);
  TestKit::advance(0.03);
  screen->panPageAtState_point_fromSelf(UIGestureRecognizerStateEnded, {50 + s.width, y}, true);
  TestKit::runUntilIdle();
  EXPECT_TRUE(view()->isFirstPageNow());
}

TEST_F(ReaderGesturesTest, VerticalWritingSwipeLeftGoesBackAndThePageControllerTurnsAreNotRepeated) {
  hub->userSetting()->setFlipOverType(2);
  if (!show(kKusa)) GTEST_SKIP() << "no corpus";
  forward(3);
  const double y = size().height / 2;
  ReadingIndex start = cur();
  panPath({{300, y}, {296, y}, {292, y}}, 0.05);
  EXPECT_TRUE(ReadingIndexEqual(cur(), screen->readingDataSource()->getPrveIndexByIndex(start)));
  close();
  // With the page controller turning (slide), the pan's end turns nothing itself.
  hub->userSetting()->setFlipOverType(0);
  if (!show(kKusa)) return;
  forward(3);
  start = cur();
  ASSERT_TRUE(view()->shouldPageViewController());
  panPath({{300, y}, {296, y}, {292, y}}, 0.05);
  EXPECT_TRUE(ReadingIndexEqual(cur(), start));
}

TEST_F(ReaderGesturesTest, VerticalAxisIsDecidedAtSixPointsAndPullsThePage) {
  for (double first : {5.0, 6.0}) {
    SCOPED_TRACE(first);
    if (!show(kMoby)) GTEST_SKIP() << "no corpus";
    const double x = 200, y = 400;
    screen->panPageAtState_point_fromSelf(UIGestureRecognizerStateBegan, {x, y}, true);
    TestKit::advance(0.02);
    screen->panPageAtState_point_fromSelf(UIGestureRecognizerStateChanged, {x, y - first}, true);
    TestKit::advance(0.02);
    screen->panPageAtState_point_fromSelf(UIGestureRecognizerStateChanged, {x, y - 60}, true);
    const double top = view()->frame().origin.y;
    if (first == 5.0)
      EXPECT_EQ(top, 0) << "the axis is decided only at the second move";
    else
      EXPECT_LT(top, -20);
    screen->panPageAtState_point_fromSelf(UIGestureRecognizerStateEnded, {x, y - 60}, true);
    TestKit::advance(0.5);
    EXPECT_EQ(view()->frame().origin.y, 0);
    EXPECT_FALSE(screen->showBottomToolbar());
    close();
  }
}

TEST_F(ReaderGesturesTest, ImageViewerDragOf49SpringsBackAnd50Closes) {
  if (!show(kTrace)) GTEST_SKIP() << "no corpus";
  auto closer = Closer::new_();
  auto image = QVImageBrowser::alloc()->initWithFrame(screen->view()->bounds());
  image->setDelegate(std::static_pointer_cast<QVImageBrowserDelegate>(closer));
  screen->view()->addSubview(image);
  screen->setCurImageBrowser(image);
  for (double d : {49.0, 50.0}) {
    SCOPED_TRACE(d);
    // The vertical axis is decided at the first move and measured from there.
    std::vector<CGPoint> path{{200, 300}, {200, 306}};
    for (auto p : line({200, 306}, {200, 306 + d}, 5)) path.push_back(p);
    panPath(path, 0.02);
    TestKit::advance(0.5);
    EXPECT_EQ(closer->closes, d >= 50 ? 1 : 0);
    if (d < 50) {
      EXPECT_EQ(image->transform().ty, 0);
      EXPECT_FALSE(screen->isAnimation());
    }
  }
  screen->setCurImageBrowser(nullptr);
}

// ------------------------------------------------------- pull-up close

TEST_F(ReaderGesturesTest, PullUpArmsAfterAHoldBeyondTheThresholdAndClosesOnRelease) {
  if (!show(kMoby)) GTEST_SKIP() << "no corpus";
  int closed = 0;
  ReadingViewController::setClosingStep([&](bool) { ++closed; });
  // 80 points on a phone damp to about 52: below the 70-point threshold.
  screen->pageDragBegin();
  screen->pageDragMove(-80);
  EXPECT_NEAR(view()->frame().origin.y, -350.0 * 80 * 0.8 / (80 + 350), 0.5);
  TestKit::advance(0.5);
  EXPECT_FALSE(screen->canCloseBook());
  EXPECT_FALSE(screen->canCloseBookTimer());
  // Beyond it and released before 0.2 s: the page springs back.
  screen->pageDragMove(-300);
  EXPECT_TRUE(screen->canCloseBookTimer());
  TestKit::advance(0.1);
  screen->pageDragEnd(-300);
  TestKit::advance(0.5);
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(view()->frame().origin.y, 0);
  // Held 0.2 s: armed, and the release closes the book.
  screen->pageDragBegin();
  screen->pageDragMove(-300);
  TestKit::advance(0.25);
  EXPECT_TRUE(screen->canCloseBook());
  ASSERT_TRUE(screen->readingBottomPullUpLabel());
  EXPECT_EQ(screen->readingBottomPullUpLabel()->text()->utf8(),
            NSBundle::mainBundle()->localizedStringForKey_value_table("STRING_RELEASE_TO_CLOSE_BOOK"_ns, ""_ns, nullptr)->utf8());
  EXPECT_SNAPSHOT(window, "reader_pull_up_armed");
  // Back within the threshold disarms.
  screen->pageDragMove(-40);
  EXPECT_FALSE(screen->canCloseBook());
  screen->pageDragMove(-300);
  TestKit::advance(0.25);
  screen->pageDragEnd(-300);
  TestKit::runUntilIdle();
  EXPECT_EQ(closed, 1);
}

TEST_F(ReaderGesturesTest, PullUpAreaSnapshotOnTablet) {
  TestKit::useProfile("ipad");
  if (!show(kMoby)) GTEST_SKIP() << "no corpus";
  screen->pageDragBegin();
  screen->pageDragMove(-400);
  TestKit::advance(0.25);
  EXPECT_TRUE(screen->canCloseBook());
  EXPECT_SNAPSHOT(window, "reader_pull_up_armed");
  screen->pageDragEnd(0);
}

// ------------------------------------------------------- two fingers

TEST_F(ReaderGesturesTest, TwoFingerSlidesOpenTheCatalogAndChangeBrightness) {
  if (!show(kMoby)) GTEST_SKIP() << "no corpus";
  const double y = size().height / 2;
  struct Case {
    const char* name;
    double dx, seconds;
    bool opens;
  };
  const Case cases[] = {
      {"quick 25 pt", 25, 0.2, true},
      {"slow 120 pt springs back", 120, 0.8, false},
      {"slow 250 pt", 250, 0.8, true},
      {"leftwards with the catalog closed", -120, 0.3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestKit::twoFingerDrag(CGPointMake(150, y), CGPointMake(150 + c.dx, y), c.seconds);
    TestKit::advance(0.5);
    EXPECT_EQ(screen->showCatalogList(), c.opens);
    if (screen->catalogController()) {
      CGRect f = screen->catalogController()->view()->frame();
      EXPECT_NEAR(f.origin.x, c.opens ? 0 : -f.size.width, 0.5);
    }
    if (c.opens) {
      screen->catalogViewHidden();
      TestKit::advance(0.5);
      EXPECT_FALSE(screen->showCatalogList());
    }
  }
  // Up and down: brightness follows the fingers and dims the page.
  auto user = hub->userSetting();
  user->setCurBrightLevel(0.3);
  const double before = user->getCurBrightLevel();
  int heard = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      "sorvel_notify_did_change_brightness"_ns, nullptr, nullptr, [&](const Ref<NSNotification>&) { ++heard; });
  TestKit::twoFingerDrag(CGPointMake(200, y), CGPointMake(200, y + 100), 0.4);
  TestKit::advance(1);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  EXPECT_GT(heard, 0);
  EXPECT_NEAR(user->getCurBrightLevel(), before + 100 * 0.002, 0.02);
  ASSERT_TRUE(screen->blackView());
  EXPECT_NEAR(screen->blackView()->alpha(), user->getCurBrightLevel(), 1e-6);
}

TEST_F(ReaderGesturesTest, CatalogDragBeyondItsWidthMovesAThirdOfTheExcess) {
  if (!show(kMoby)) GTEST_SKIP() << "no corpus";
  screen->moveCatalogAndReadingView(10);
  ASSERT_TRUE(screen->catalogController());
  const double w = screen->catalogController()->view()->bounds().size.width;
  screen->moveCatalogAndReadingView(w + 90);
  EXPECT_NEAR(screen->catalogController()->view()->frame().origin.x, 30, 0.5);
  EXPECT_NEAR(screen->readingViewPanel()->frame().origin.x, w + 30, 0.5);
  screen->moveCatalogAndReadingView(-40);
  EXPECT_NEAR(screen->catalogController()->view()->frame().origin.x, -10 - w, 0.5);
  screen->moveCatalogAndReadingView(0);
  EXPECT_FALSE(screen->movingCatalogList());
}

// ----------------------------------------------------------------- keys

TEST_F(ReaderGesturesTest, KeysTurnByWritingDirectionAndSpaceFirstHidesTheMenus) {
  if (!show(kKusa)) GTEST_SKIP() << "no corpus";
  EXPECT_TRUE(screen->isFirstResponder()) << "the screen takes the keys once it appears";
  forward(3);
  ASSERT_TRUE(screen->becomeFirstResponder());
  const ReadingIndex start = cur();
  auto ds = screen->readingDataSource();
  EXPECT_TRUE(TestKit::pressKey(UIKeyInputRightArrow));
  TestKit::runUntilIdle();
  EXPECT_TRUE(ReadingIndexEqual(cur(), ds->getPrveIndexByIndex(start)));
  EXPECT_TRUE(TestKit::pressKey(UIKeyInputLeftArrow));
  TestKit::runUntilIdle();
  EXPECT_TRUE(ReadingIndexEqual(cur(), start));
  screen->setShowMenus_animated(true, false);
  EXPECT_TRUE(TestKit::pressKey(" "_ns));
  TestKit::runUntilIdle();
  EXPECT_FALSE(screen->showMenus());
  EXPECT_TRUE(ReadingIndexEqual(cur(), start));
  EXPECT_TRUE(TestKit::pressKey(" "_ns));
  TestKit::runUntilIdle();
  EXPECT_TRUE(ReadingIndexEqual(cur(), ds->getNextIndexByIndex(start)));
  int closed = 0;
  ReadingViewController::setClosingStep([&](bool) { ++closed; });
  EXPECT_TRUE(TestKit::pressKey(UIKeyInputEscape));
  EXPECT_EQ(closed, 1);
}

TEST_F(ReaderGesturesTest, PageLayoutsOfFixedPages) {
  if (!show(kTrace)) GTEST_SKIP() << "no corpus";
  auto setting = screen->readingDataSource()->bookSetting();
  struct Case {
    int32_t layout;
    bool ok, hflip, continuous;
    int32_t scale, pageLayout;
  };
  const Case cases[] = {{1, true, false, true, 1, 0}, {2, true, true, false, 0, 1}, {0, true, true, false, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    EXPECT_EQ(screen->setUserPageLayout(c.layout), c.ok);
    EXPECT_EQ(setting->horizontalFlip(), c.hflip);
    EXPECT_EQ(setting->continousPage(), c.continuous);
    EXPECT_EQ(setting->pageScale(), c.scale);
    EXPECT_EQ(setting->pageLayout(), c.pageLayout);
    EXPECT_EQ(setting->userPageLayout(), c.layout);
  }
  EXPECT_FALSE(screen->setUserPageLayout(3));
  EXPECT_FALSE(screen->setUserPageLayout(-1));
  EXPECT_EQ(setting->userPageLayout(), 0);
  close();
  if (!show(kMoby)) return;
  EXPECT_FALSE(screen->setUserPageLayout(1)) << "flowing text has no page layout";
}

// ------------------------------------------------------------ observers

TEST_F(ReaderGesturesTest, FontSizeAndStyleChangesKeepThePlace) {
  if (!show(kMoby)) GTEST_SKIP() << "no corpus";
  forward(6);
  auto ds = screen->readingDataSource();
  ds->saveReadingIndex(cur());
  const QVFlowPosition before = screen->currentFlowPosition();
  hub->userSetting()->setFontSize(hub->userSetting()->fontSize() + 6);
  NSNotificationCenter::defaultCenter()->postNotificationName_object("sorvel_notify_did_change_font_size"_ns, nullptr);
  TestKit::advance(1);
  EXPECT_EQ(screen->currentFlowPosition().chapterIndex, before.chapterIndex);
  EXPECT_EQ(screen->autoPageDuration(), 0);
  NSNotificationCenter::defaultCenter()->postNotificationName_object("sorvel_notify_did_chagne_reading_style"_ns,
                                                                     nullptr);
  TestKit::advance(1);
  EXPECT_EQ(screen->currentFlowPosition().chapterIndex, before.chapterIndex);
}

TEST_F(ReaderGesturesTest, SyncPromptOnlyForAnotherPageOfThisBookAndOkJumpsLater) {
  std::vector<Ref<QVAlertViewController>> alerts;
  QVAlertViewController::installQueue(
      {[&](const Ref<QVAlertViewController>& a) { alerts.push_back(a); },
       [&] { return alerts.empty() ? Ref<QVAlertViewController>() : alerts.back(); }});
  if (!show(kMoby)) GTEST_SKIP() << "no corpus";
  forward(2);
  auto bookID = screen->readingDataModel()->bookID();
  const QVFlowPosition here = screen->currentFlowPosition();
  auto post = [&](const Ref<NSString>& id, int64_t chapter) {
    auto info = NSMutableDictionary::dictionary();
    if (id) info->setObject_forKey(id, "BookID"_ns);
    if (chapter >= 0) info->setObject_forKey(NSNumber::numberWithInteger(chapter), "ChapterIndex"_ns);
    info->setObject_forKey(NSNumber::numberWithInteger(0), "ParaIndex"_ns);
    info->setObject_forKey(NSNumber::numberWithInteger(0), "AtomIndex"_ns);
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo("kProgressSyncFinishNotification"_ns,
                                                                               nullptr, info);
    TestKit::runUntilIdle();
  };
  post("another-book"_ns, here.chapterIndex + 5);
  post(bookID, -1);
  post(bookID, here.chapterIndex);
  EXPECT_EQ(alerts.size(), 0u);
  // Behind an image viewer the prompt waits, trying every 2 s.
  auto image = QVImageBrowser::alloc()->initWithFrame(CGRectMake(0, 0, 10, 10));
  screen->setCurImageBrowser(image);
  auto info = NSMutableDictionary::dictionary();
  info->setObject_forKey(bookID, "BookID"_ns);
  info->setObject_forKey(NSNumber::numberWithInteger(here.chapterIndex + 6), "ChapterIndex"_ns);
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo("kProgressSyncFinishNotification"_ns,
                                                                             nullptr, info);
  TestKit::advance(4.5);
  EXPECT_EQ(alerts.size(), 0u);
  screen->setCurImageBrowser(nullptr);
  TestKit::advance(2);
  ASSERT_EQ(alerts.size(), 1u);
  // OK jumps 0.3 s later.
  EXPECT_EQ(alerts[0]->subViews() ? alerts[0]->subViews()->count() : 0u, 1u);
  ASSERT_TRUE(alerts[0]->dismissBlock());
  alerts[0]->dismissBlock()(0);
  TestKit::advance(0.1);
  EXPECT_NE(screen->currentFlowPosition().chapterIndex, here.chapterIndex + 6);
  TestKit::advance(2);
  EXPECT_EQ(screen->currentFlowPosition().chapterIndex, here.chapterIndex + 6);
}

TEST_F(ReaderGesturesTest, NightToggleFlipTypeRebuildAndDeviceTurns) {
  if (!show(kMoby)) GTEST_SKIP() << "no corpus";
  auto user = hub->userSetting();
  const uint32_t day = user->readingTheme();
  NSNotificationCenter::defaultCenter()->postNotificationName_object("kSwitchNightModeClicked"_ns, nullptr);
  TestKit::runUntilIdle();
  EXPECT_TRUE(user->isNightThemeInConfigFile());
  NSNotificationCenter::defaultCenter()->postNotificationName_object("kSwitchNightModeClicked"_ns, nullptr);
  TestKit::runUntilIdle();
  EXPECT_EQ(user->readingTheme(), day);
  // A new page-turn style rebuilds the page controller in that style.
  user->setFlipOverType(1);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(kReadingFlipTypeChanged, nullptr);
  TestKit::runUntilIdle();
  auto pvc1 = view()->readingPageViewController();
  user->setFlipOverType(0);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(kReadingFlipTypeChanged, nullptr);
  TestKit::runUntilIdle();
  EXPECT_NE(view()->readingPageViewController(), pvc1);
  // The device turns the screen only when something covers it.
  const int64_t o = screen->curDeviceOrientation();
  UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortraitUpsideDown);
  TestKit::runUntilIdle();
  EXPECT_EQ(screen->curDeviceOrientation(), o);
  UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortrait);
  TestKit::runUntilIdle();
}

}  // namespace
