// Reflowed pages on the page view controller: swipes and requested turns
// in every turn style, one page and spread, both writing directions.
#include <gtest/gtest.h>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/Reader/View/Header/QVPageViewController.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Classes/Reader/View/Header/ReadingViewGallery.h"
#include "Classes/Reader/View/ReadingViewTestUtil.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

// A book that can answer hit tests and keep a page bookmarked.
class TurnBook : public FakeBook {
  NS_CLASS(TurnBook, FakeBook)
 public:
  id hit;
  int clears = 0;
  bool media = false;
  int64_t marked = -1;
  std::vector<int64_t> cached;
  id readingView_atPageIndex_hitTestPoint(V, I, CGPoint) override { return hit; }
  bool readingViewClearAll() override {
    ++clears;
    return false;
  }
  bool readingViewMediaPlaying() override { return media; }
  bool readingView_indexIsMarked_doublePage(V, I i, bool) override { return number(i) == marked; }
  void setCachedPageIndex(I i) override { cached.push_back(number(i)); }
};

// A gallery viewer of three pictures, at its first.
class Gallery : public UIView, public ReadingViewGallerySide {
  NS_CLASS(Gallery, UIView)
 public:
  int picture = 0;
  bool isReachSideSwipLeft(bool left) override { return left ? picture >= 2 : picture <= 0; }
};

// An inline video that counts the pauses asked of it.
class Video : public UIView {
  NS_CLASS(Video, UIView)
 public:
  static void registerMethods(NSMethodTable& t) { t.add("pause", &Video::pause); }
  void pause() { ++pauses; }
  int pauses = 0;
};

class PageTurnTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    AccountManager::resetSharedManager();
    AccountManager::sharedManager()->postInit();
    book = TurnBook::new_();
    book->count = 12;
    book->setting = BookSetting::alloc()->initWithBookID_format("b"_ns, 3);
    book->setting->setReadingMode(1);
    book->setting->setHorizontalFlip(true);
    posts = 0;
    observer = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
        NSString::stringWithUTF8String(kReadingViewChangeIndexNotification), nullptr, nullptr,
        [this](const Ref<NSNotification>&) { ++posts; });
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(observer);
    if (view) view->removeFromSuperview();
    view = nullptr;
    window = nullptr;
    TestKit::runUntilIdle();
    AccountManager::resetSharedManager();
    UITestCase::TearDown();
  }
  void open(NSUInteger flip, bool spread, bool verticalWriting, int64_t at = 4) {
    AccountManager::sharedManager()->userSetting()->setFlipOverType(flip);
    book->verticalWriting = verticalWriting;
    window = TestKit::makeKeyWindow();
    view = ReadingView::alloc()->initWithFrame_delegate_dataSourceDelegate_fictionDatasource(
        window->bounds(), std::static_pointer_cast<ReadingViewDelegate>(book),
        std::static_pointer_cast<ReadingViewDataSourceDelegate>(book), {});
    view->setPageViewDoubleColumn(spread);
    window->addSubview(view);
    view->reloadDataAtPageNumber_isAsync(book->page(at), false);
    posts = 0;
  }
  int64_t current() const { return FakeBook::number(view->curReadingIndex()); }
  std::vector<int64_t> shown() const {
    std::vector<int64_t> out;
    for (auto& p : view->panels()) out.push_back(FakeBook::number(p->firstPage()->pageNumber()));
    return out;
  }
  // A full drag across the page, left or right.
  void swipe(bool fingerLeft) {
    const CGFloat w = window->bounds().size.width, y = window->bounds().size.height / 2;
    CGFloat from = fingerLeft ? w - 20 : 20, to = fingerLeft ? 20 : w - 20;
    TestKit::Hand hand;
    hand.down({{from, y}});
    for (int i = 1; i <= 20; ++i) hand.moveTo({{from + (to - from) * i / 20, y}});
    hand.up();
    TestKit::advance(2);
  }
  // The finger that moves towards the next page: left, mirrored in vertical writing.
  void swipeNext() { swipe(!book->verticalWriting); }
  void swipePrev() { swipe(book->verticalWriting); }
  Ref<QVReadingPageViewController> pvc() const { return view->readingPageViewController(); }

  Ref<TurnBook> book;
  Ref<UIWindow> window;
  Ref<ReadingView> view;
  id observer;
  int posts = 0;
};

TEST_F(PageTurnTest, SwipesAndRequestedTurnsInEveryStyle) {
  struct Case {
    NSUInteger flip;
    bool pad, spread, vertical;
    UIPageViewControllerTransitionStyle style;
    UIPageViewControllerSpineLocation spine;
    bool doubleSided;
    std::vector<int64_t> panels;
  };
  using S = UIPageViewControllerTransitionStyle;
  const S curl = UIPageViewControllerTransitionStylePageCurl, scroll = UIPageViewControllerTransitionStyleScroll;
  const auto none = UIPageViewControllerSpineLocationNone, min = UIPageViewControllerSpineLocationMin,
             mid = UIPageViewControllerSpineLocationMid, max = UIPageViewControllerSpineLocationMax;
  const std::vector<int64_t> one{3, 4, 5}, two{2, 3, 4, 5, 6, 7};
  const Case cases[] = {
      {0, false, false, false, scroll, none, false, one}, {0, false, false, true, scroll, none, false, one},
      {1, false, false, false, curl, min, true, one},     {1, false, false, true, curl, max, true, one},
      {2, false, false, false, curl, min, false, one},    {2, false, false, true, curl, max, false, one},
      {1, true, false, false, curl, min, false, one},     {0, true, true, false, scroll, none, false, two},
      {0, true, true, true, scroll, none, false, two},    {1, true, true, false, curl, mid, true, two},
      {1, true, true, true, curl, mid, true, two},        {2, true, true, false, curl, min, false, two},
      {2, true, true, true, curl, max, false, two},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("flip " + std::to_string(c.flip) + (c.pad ? " pad" : " phone") + (c.spread ? " spread" : "") +
                 (c.vertical ? " vertical" : ""));
    TestKit::useProfile(c.pad ? "ipad" : "iphone6plus");
    if (c.spread) TestKit::rotate(UIDeviceOrientationLandscapeLeft);
    open(c.flip, c.spread, c.vertical);
    ASSERT_TRUE(pvc());
    EXPECT_EQ(pvc()->transitionStyle(), c.style);
    EXPECT_EQ(pvc()->spineLocation(), c.spine);
    EXPECT_EQ(pvc()->isDoubleSided(), c.doubleSided);
    EXPECT_EQ(pvc()->viewControllers()->count(), c.spine == mid ? 2u : 1u);
    EXPECT_EQ(shown(), c.panels);
    const int64_t step = c.spread ? 2 : 1;

    swipeNext();
    if (c.flip == 2) {
      EXPECT_EQ(current(), 4) << "no swipe turns without animation";
      EXPECT_EQ(posts, 0);
    } else {
      EXPECT_EQ(current(), 4 + step);
      EXPECT_EQ(posts, 1);
      // The rebuild's anchor: the last page of what now shows.
      EXPECT_EQ(book->cached.back(), 4 + step + (c.spread ? 1 : 0));
      swipePrev();
      EXPECT_EQ(current(), 4);
      EXPECT_EQ(posts, 2);
    }
    EXPECT_EQ(shown(), c.panels);
    EXPECT_FALSE(view->pageDataLoading());
    EXPECT_FALSE(view->backPageHasLoad());

    // Requested turns: immediate unless curled, and always told.
    posts = 0;
    view->flipReadPageWithNext_WithAnimation(true, true);
    TestKit::advance(2);
    EXPECT_EQ(current(), 4 + step);
    view->flipReadPageWithNext_WithAnimation(false, false);
    EXPECT_EQ(current(), 4);
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(shown(), c.panels);
    // What shows is the current page or spread.
    auto set = pvc()->viewControllers();
    auto last = set->objectAtIndexAs<UIViewController>(set->count() - 1);
    EXPECT_TRUE(last->view()->isDescendantOfView(pvc()->view()));
    EXPECT_TRUE(view->curPanel()->isDescendantOfView(pvc()->view()));
    view->removeFromSuperview();
    TestKit::runUntilIdle();
  }
}

// A turn, by swipe or on request, pauses the video of every page held.
TEST_F(PageTurnTest, TurnsPauseInlineVideos) {
  for (bool requested : {false, true}) {
    SCOPED_TRACE(requested);
    open(0, false, false);
    std::vector<Ref<Video>> videos;
    for (auto& panel : view->panels()) {
      auto v = std::static_pointer_cast<Video>(Video::alloc()->initWithFrame(CGRectMake(0, 0, 10, 10)));
      panel->firstPage()->videoBrowsers()->addObject(v);
      videos.push_back(v);
    }
    ASSERT_EQ(videos.size(), 3u);
    if (requested)
      view->flipReadPageWithNext_WithAnimation(true, false);
    else
      swipeNext();
    TestKit::advance(2);
    EXPECT_EQ(current(), 5);
    for (auto& v : videos) EXPECT_GE(v->pauses, 1);
    view->removeFromSuperview();
  }
}

TEST_F(PageTurnTest, FirstAndLastPagesRefuseAndADroppedTurnPostsNothing) {
  for (NSUInteger flip : {0u, 1u}) {
    SCOPED_TRACE(flip);
    open(flip, false, false, 0);
    ASSERT_TRUE(view->isFirstPageNow());
    swipePrev();
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(posts, 0);
    view->reloadDataAtPageNumber_isAsync(book->page(11), false);
    posts = 0;
    ASSERT_TRUE(view->isLastPageNow());
    swipeNext();
    EXPECT_EQ(current(), 11);
    EXPECT_EQ(posts, 0);

    // A short, slow drag goes back where it began.
    view->reloadDataAtPageNumber_isAsync(book->page(5), false);
    posts = 0;
    auto before = shown();
    TestKit::Hand hand;
    const CGFloat w = window->bounds().size.width;
    hand.down({{w - 40, 300}});
    for (int i = 1; i <= 10; ++i) hand.moveTo({{w - 40 - i * 4.0, 300}});
    hand.moveTo({{w - 80, 300}}, 0.3);
    hand.up();
    TestKit::advance(2);
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(posts, 0);
    EXPECT_FALSE(view->pageDataLoading());
    view->removeFromSuperview();
  }
}

TEST_F(PageTurnTest, PhoneCurlShowsTheMirroredBackUnderTheTint) {
  TestKit::useProfile("iphone6plus");
  open(1, false, false);
  // Hold the curl halfway: the back of the turning page is on show.
  TestKit::Hand hand;
  hand.down({{400, 300}});
  for (int i = 1; i <= 10; ++i) hand.moveTo({{400.0 - i * 20, 300}});
  ASSERT_TRUE(pvc()->isTurning());
  auto back = view->getBackController();
  ASSERT_TRUE(back->backgroundImage());
  EXPECT_TRUE(back->view()->window()) << "the back controller is in the flap";
  EXPECT_NEAR(back->maskView()->alpha(), 0.4, 1e-6);
  EXPECT_TRUE(view->backPageHasLoad() == false) << "the front was handed out after the back";
  EXPECT_SNAPSHOT(window, "reading_curl_back");
  hand.moveTo({{20, 300}});
  hand.up();
  TestKit::advance(2);
  EXPECT_EQ(current(), 5);
}

TEST_F(PageTurnTest, SelectionPullAndGalleryBlockSwipes) {
  open(0, false, false);
  // A page pulled down for a bookmark stays.
  auto cur = view->curPanel();
  cur->setFrame(CGRectOffset(cur->frame(), 0, 40));
  swipeNext();
  EXPECT_EQ(current(), 4);
  cur->setFrame(CGRectOffset(cur->frame(), 0, -40));

  // A gallery under the finger takes the drag until its last picture.
  auto gallery = Gallery::alloc();
  gallery->initWithFrame(CGRectMake(0, 200, 414, 300));
  gallery->setUserInteractionEnabled(false);  // stands for the viewer on the page
  window->addSubview(gallery);
  auto hit = QVEHitTestObjectInfo::new_();
  hit->setObjType(7);
  hit->setOtherPoint(gallery);
  book->hit = hit;
  swipeNext();
  EXPECT_EQ(current(), 4);
  gallery->picture = 2;
  swipeNext();
  EXPECT_EQ(current(), 5) << "at its end the gallery lets the page slide";

  // Vertical drags never slide.
  book->hit = nullptr;
  TestKit::drag({200, 100}, {200, 600}, 0.3);
  TestKit::advance(1);
  EXPECT_EQ(current(), 5);
  EXPECT_GE(book->clears, 1);
}

TEST_F(PageTurnTest, TapGateRefusesMediaAndObjectsThatTakeTaps) {
  open(1, false, false);
  auto hit = QVEHitTestObjectInfo::new_();
  book->hit = hit;
  struct Case {
    uint64_t type;
    bool media, leftPageDown, turns;
  };
  const Case cases[] = {
      {1, false, false, true},  {5, false, false, false}, {6, false, false, false}, {8, false, false, false},
      {10, false, false, false}, {19, false, false, false}, {1, true, false, false}, {1, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    hit->setObjType(c.type);
    book->media = c.media;
    AccountManager::sharedManager()->userSetting()->setIsLeftPageDown(c.leftPageDown);
    int64_t before = current();
    TestKit::tap(CGPointMake(window->bounds().size.width - 10, 300));
    TestKit::advance(2);
    EXPECT_EQ(current(), c.turns ? before + 1 : before);
  }
}

TEST_F(PageTurnTest, BookmarksShowOnTheRightPageOfASpread) {
  TestKit::useProfile("ipad");
  TestKit::rotate(UIDeviceOrientationLandscapeLeft);
  book->marked = 4;
  for (bool vertical : {false, true}) {
    SCOPED_TRACE(vertical);
    open(0, true, vertical);
    auto& p = view->panels();
    ASSERT_EQ(p.size(), 6u);
    EXPECT_EQ(view->curRightReadingPanel()->showBookmarkView(), true);
    EXPECT_EQ(view->curLeftReadingPanel()->showBookmarkView(), false);
    EXPECT_EQ(view->curLeftReadingPanel()->frame().origin.x, 0) << "the left page opens the spread";
    EXPECT_GT(view->curRightReadingPanel()->frame().origin.x, 0);
    view->removeFromSuperview();
  }
}

// ---------------------------------------------------------------- pieces

TEST(QVPanDirector, ReportsEveryDirectionPastTwoPoints) {
  struct Case {
    CGPoint t;
    std::vector<int64_t> directions;
  };
  const Case cases[] = {
      {{3, 20}, {3, 2}}, {{1, 1}, {}}, {{0, 3}, {2}}, {{-5, 0}, {4}}, {{0, -4}, {1}}, {{4, 10}, {3}},
  };
  for (const auto& c : cases) {
    auto pan = QVPanDirectorGuestureRecongnizer::alloc()->initWithCurrentView(UIView::new_());
    std::vector<int64_t> got;
    pan->setCallBack([&](int64_t d, CGPoint) { got.push_back(d); });
    pan->determineCameraDirectionIfNeeded(c.t);
    EXPECT_EQ(got, c.directions) << c.t.x << "," << c.t.y;
  }
}

class GestureAnswers : public NSObject, public QVPageViewControllerGestureDelegate {
  NS_CLASS(GestureAnswers, NSObject)
 public:
  std::vector<std::string> asked;
  void answerBoth() {
    implements(&QVPageViewControllerGestureDelegate::QVPageViewControllerTapGesture_shouldReceiveTouch,
               &QVPageViewControllerGestureDelegate::QVPageViewControllerPanGesture_shouldReceiveTouch);
  }
  bool QVPageViewControllerTapGesture_shouldReceiveTouch(const Ref<UIGestureRecognizer>&, const Ref<UITouch>&) override {
    asked.push_back("tap");
    return false;
  }
  bool QVPageViewControllerPanGesture_shouldReceiveTouch(const Ref<UIGestureRecognizer>&, const Ref<UITouch>&) override {
    asked.push_back("pan");
    return false;
  }
};

class PieceTest : public TestKit::UITestCase {};

TEST_F(PieceTest, TouchFilterAsksOnlyTheMatchingOperation) {
  auto pvc = QVReadingPageViewController::alloc();
  pvc->initWithTransitionStyle_navigationOrientation_options(UIPageViewControllerTransitionStylePageCurl,
                                                             UIPageViewControllerNavigationOrientationHorizontal, nullptr);
  auto recognisers = pvc->gestureRecognizers();
  ASSERT_EQ(recognisers->count(), 2u);
  auto pan = recognisers->objectAtIndexAs<UIGestureRecognizer>(0), tap = recognisers->objectAtIndexAs<UIGestureRecognizer>(1);
  EXPECT_EQ(pan->delegate().lock().get(), static_cast<UIGestureRecognizerDelegate*>(pvc.get()));
  // Nobody to ask, or nobody who answers: every touch goes through.
  EXPECT_TRUE(pvc->gestureRecognizer_shouldReceiveTouch(tap, nullptr));
  auto answers = GestureAnswers::new_();
  pvc->setGestureDelegate(answers);
  EXPECT_TRUE(pvc->gestureRecognizer_shouldReceiveTouch(tap, nullptr));
  EXPECT_TRUE(pvc->gestureRecognizer_shouldReceiveTouch(pan, nullptr));
  EXPECT_TRUE(answers->asked.empty());
  answers->answerBoth();
  EXPECT_FALSE(pvc->gestureRecognizer_shouldReceiveTouch(tap, nullptr));
  EXPECT_FALSE(pvc->gestureRecognizer_shouldReceiveTouch(pan, nullptr));
  EXPECT_EQ(answers->asked, (std::vector<std::string>{"tap", "pan"}));
  EXPECT_FALSE(pvc->gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(tap, pan));
}

TEST_F(PieceTest, BackIsTheMirrorUnderTheReadingColour) {
  auto page = UIViewController::new_();
  page->view()->setFrame(CGRectMake(0, 0, 100, 50));
  page->view()->setBackgroundColor(UIColor::whiteColor());
  auto red = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 20, 50));
  red->setBackgroundColor(UIColor::redColor());
  page->view()->addSubview(red);
  auto image = BackViewController::captureView(page->view());
  ASSERT_TRUE(image);
  const int s = static_cast<int>(image->scale());
  EXPECT_TRUE(TestKit::pixelAt(image, 95 * s, 25 * s).near(255, 0, 0)) << "the left strip lands on the right";
  EXPECT_TRUE(TestKit::pixelAt(image, 5 * s, 25 * s).near(255, 255, 255));

  auto back = BackViewController::new_();
  back->view()->setFrame(CGRectMake(0, 0, 100, 50));
  back->updateWithViewController(page);
  EXPECT_EQ(back->currentViewController(), page);
  EXPECT_EQ(back->backImageView()->image(), back->backgroundImage());
  EXPECT_NEAR(back->maskView()->alpha(), 0.4, 1e-6);
  EXPECT_TRUE(back->maskView()->backgroundColor());
}

}  // namespace
