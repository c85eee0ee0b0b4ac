// Page view controllers: curl at each spine, single and double-sided, and
// scroll, turned by pans and taps through their own recognisers or by
// setViewControllers, with the data source's calls and the delegate's.
#include "Platform/TestKit/Header/TestKit.h"

using TestKit::UITestCase;

namespace {

using Log = std::vector<std::string>;

class Page : public UIViewController {
  NS_CLASS(Page, UIViewController)
 public:
  int number = 0;
  bool isBack = false;
  void viewDidLoad() override {
    const CGFloat hue = (number % 6) / 6.0;
    view()->setBackgroundColor(isBack ? UIColor::colorWithWhite_alpha(0.8, 1)
                                      : UIColor::colorWithHue_saturation_brightness_alpha(hue, 0.35, 1, 1));
    auto label = UILabel::alloc()->initWithFrame(CGRectMake(20, 60, 300, 80));
    label->setFont(UIFont::boldSystemFontOfSize(60));
    label->setText(NSString::stringWithUTF8String((isBack ? "back " + std::to_string(number) : std::to_string(number)).c_str()));
    view()->addSubview(label);
  }
  std::string name() const { return (isBack ? "b" : "p") + std::to_string(number); }
};

// Pages 0..count-1; double-sided books get a back page after each page.
class Book : public NSObject, public UIPageViewControllerDataSource, public UIPageViewControllerDelegate {
  NS_CLASS(Book, NSObject)
 public:
  using D = UIPageViewControllerDelegate;
  Log log;
  int count = 5;
  bool backs = false;
  Book() {
    implements(&D::pageViewController_willTransitionToViewControllers,
               &D::pageViewController_didFinishAnimating_previousViewControllers_transitionCompleted);
  }
  static Ref<Page> make(int n, bool back = false) {
    auto p = Page::new_();
    p->number = n;
    p->isBack = back;
    return p;
  }
  static std::string names(const Ref<NSArray>& a) {
    std::string s;
    for (const id& o : *a) s += (s.empty() ? "" : ",") + std::static_pointer_cast<Page>(o)->name();
    return s;
  }
  Ref<UIViewController> pageViewController_viewControllerBeforeViewController(const Ref<UIPageViewController>&,
                                                                              const Ref<UIViewController>& c) override {
    auto p = std::static_pointer_cast<Page>(c);
    log.push_back("before " + p->name());
    if (backs && !p->isBack) return p->number > 0 ? make(p->number - 1, true) : nullptr;
    if (backs) return make(p->number);
    return p->number > 0 ? make(p->number - 1) : nullptr;
  }
  Ref<UIViewController> pageViewController_viewControllerAfterViewController(const Ref<UIPageViewController>&,
                                                                             const Ref<UIViewController>& c) override {
    auto p = std::static_pointer_cast<Page>(c);
    log.push_back("after " + p->name());
    if (backs && !p->isBack) return p->number + 1 < count ? make(p->number, true) : nullptr;
    if (backs) return make(p->number + 1);
    return p->number + 1 < count ? make(p->number + 1) : nullptr;
  }
  void pageViewController_willTransitionToViewControllers(const Ref<UIPageViewController>&, const Ref<NSArray>& c) override {
    log.push_back("will " + names(c));
  }
  void pageViewController_didFinishAnimating_previousViewControllers_transitionCompleted(const Ref<UIPageViewController>&,
                                                                                        bool, const Ref<NSArray>& previous,
                                                                                        bool completed) override {
    log.push_back(std::string(completed ? "done" : "dropped") + " from " + names(previous));
  }
};

class ScrollRecorder : public NSObject, public UIScrollViewDelegate {
  NS_CLASS(ScrollRecorder, NSObject)
 public:
  int drags = 0;
  ScrollRecorder() { implements(&UIScrollViewDelegate::scrollViewDidEndDragging_willDecelerate); }
  void scrollViewDidEndDragging_willDecelerate(const Ref<UIScrollView>&, bool) override { ++drags; }
};

class PageViewControllerTest : public UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    book = Book::new_();
  }
  Ref<UIPageViewController> make(UIPageViewControllerTransitionStyle style, UIPageViewControllerSpineLocation spine,
                                 bool doubleSided, std::vector<Ref<UIViewController>> first) {
    window = TestKit::makeKeyWindow();
    auto options = NSDictionary::of({{UIPageViewControllerOptionSpineLocationKey, box(static_cast<NSInteger>(spine))}});
    pvc = UIPageViewController::alloc()->initWithTransitionStyle_navigationOrientation_options(
        style, UIPageViewControllerNavigationOrientationHorizontal, options);
    pvc->setDoubleSided(doubleSided);
    pvc->setDataSource(book);
    pvc->setDelegate(book);
    std::vector<id> ids(first.begin(), first.end());
    pvc->setViewControllers_direction_animated_completion(NSArray::arrayWithVector(ids),
                                                          UIPageViewControllerNavigationDirectionForward, false, nullptr);
    window->setRootViewController(pvc);
    return pvc;
  }
  // A slow drag that rests before lifting: it turns only past half the page.
  void slowDrag(CGFloat fromX, CGFloat toX) {
    TestKit::Hand hand;
    const CGFloat y = 300;
    hand.down({{fromX, y}});
    for (int i = 1; i <= 30; ++i) hand.moveTo({{fromX + (toX - fromX) * i / 30, y}});
    hand.moveTo({{toX, y}}, 0.2);
    hand.up();
    TestKit::advance(1);
  }
  std::string shown() { return Book::names(pvc->viewControllers()); }
  Ref<UIWindow> window;
  Ref<Book> book;
  Ref<UIPageViewController> pvc;
};

TEST_F(PageViewControllerTest, CurlOneSidedTurnsByPanAndTapAndStopsAtTheEnds) {
  make(UIPageViewControllerTransitionStylePageCurl, UIPageViewControllerSpineLocationMin, false, {Book::make(0)});
  auto recognisers = pvc->gestureRecognizers();
  ASSERT_EQ(recognisers->count(), 2u);
  EXPECT_TRUE(isKind<UIPanGestureRecognizer>(recognisers->objectAtIndex(0)));
  EXPECT_TRUE(isKind<UITapGestureRecognizer>(recognisers->objectAtIndex(1)));

  // Before the first page there is none: nothing moves.
  slowDrag(100, 350);
  EXPECT_EQ(book->log, (Log{"before p0"}));
  EXPECT_EQ(shown(), "p0");

  book->log.clear();
  slowDrag(350, 20);
  EXPECT_EQ(book->log, (Log{"after p0", "will p1", "done from p0"}));
  EXPECT_EQ(shown(), "p1");
  EXPECT_EQ(pvc->viewControllers()->objectAtIndexAs<UIViewController>(0)->view()->superview(), pvc->view());

  // A tap on the right edge turns on; a tap in the middle does nothing.
  book->log.clear();
  TestKit::tap(CGPointMake(360, 300));
  TestKit::advance(1);
  TestKit::tap(CGPointMake(187, 300));
  TestKit::advance(1);
  EXPECT_EQ(book->log, (Log{"after p1", "will p2", "done from p1"}));
  TestKit::tap(CGPointMake(10, 300));
  TestKit::advance(1);
  EXPECT_EQ(shown(), "p1");
}

TEST_F(PageViewControllerTest, ATurnDroppedHalfwayEndsNotCompleted) {
  make(UIPageViewControllerTransitionStylePageCurl, UIPageViewControllerSpineLocationMin, false, {Book::make(2)});
  TestKit::Hand hand;
  hand.down({{350, 300}});
  for (int i = 1; i <= 10; ++i) hand.moveTo({{350.0 - i * 10, 300}});
  EXPECT_TRUE(pvc->isTurning());
  EXPECT_LT(pvc->foldFraction(), 1);
  EXPECT_GT(pvc->foldFraction(), 0.5);
  hand.moveTo({{250, 300}}, 0.2);
  hand.up();
  TestKit::advance(1);
  EXPECT_FALSE(pvc->isTurning());
  EXPECT_EQ(book->log, (Log{"after p2", "will p3", "dropped from p2"}));
  EXPECT_EQ(shown(), "p2");
}

TEST_F(PageViewControllerTest, DoubleSidedAsksForTheBackThenThePageAndCountsItsSets) {
  book->backs = true;
  make(UIPageViewControllerTransitionStylePageCurl, UIPageViewControllerSpineLocationMin, true, {Book::make(1)});
  slowDrag(350, 20);
  EXPECT_EQ(book->log, (Log{"after p1", "after b1", "will b1,p2", "done from p1"}));
  EXPECT_EQ(shown(), "b1,p2");

  book->log.clear();
  slowDrag(30, 360);
  EXPECT_EQ(book->log, (Log{"before p2", "before b1", "will b1,p1", "done from b1,p2"}));
  EXPECT_EQ(shown(), "b1,p1");

  // An animated set of one is refused and changes nothing.
  expectFaults(1, [&] {
    pvc->setViewControllers_direction_animated_completion(NSArray::of({Book::make(4)}),
                                                          UIPageViewControllerNavigationDirectionForward, true, nullptr);
  });
  EXPECT_EQ(shown(), "b1,p1");
  // Animated with two: the completion waits for the curl.
  bool done = false;
  pvc->setViewControllers_direction_animated_completion(NSArray::of({Book::make(3, true), Book::make(4)}),
                                                        UIPageViewControllerNavigationDirectionForward, true,
                                                        [&](bool finished) { done = finished; });
  EXPECT_TRUE(pvc->isTurning());
  EXPECT_FALSE(done);
  TestKit::advance(1);
  EXPECT_TRUE(done);
  EXPECT_EQ(shown(), "b3,p4");
}

TEST_F(PageViewControllerTest, MidSpineTurnsSpreadsOnAPadHeldSideways) {
  TestKit::useProfile("ipad");
  TestKit::rotate(UIDeviceOrientationLandscapeLeft);
  make(UIPageViewControllerTransitionStylePageCurl, UIPageViewControllerSpineLocationMid, true,
       {Book::make(0), Book::make(1)});
  EXPECT_TRUE(pvc->isDoubleSided());
  const CGFloat w = pvc->view()->bounds().size.width;
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(pvc->viewControllers()->objectAtIndexAs<UIViewController>(1)->view()->frame().origin.x, 512);
  TestKit::tap(CGPointMake(1000, 400));
  TestKit::advance(1);
  EXPECT_EQ(book->log, (Log{"after p1", "after p2", "will p2,p3", "done from p0,p1"}));
  EXPECT_EQ(shown(), "p2,p3");
  book->log.clear();
  TestKit::tap(CGPointMake(20, 400));
  TestKit::advance(1);
  EXPECT_EQ(book->log, (Log{"before p2", "before p1", "will p0,p1", "done from p2,p3"}));
  EXPECT_EQ(shown(), "p0,p1");
  // A spread takes two.
  expectFaults(1, [&] {
    pvc->setViewControllers_direction_animated_completion(NSArray::of({Book::make(4)}),
                                                          UIPageViewControllerNavigationDirectionForward, false, nullptr);
  });
}

TEST_F(PageViewControllerTest, MaxSpineTurnsTheOtherWayOverTheSameCalls) {
  make(UIPageViewControllerTransitionStylePageCurl, UIPageViewControllerSpineLocationMax, false, {Book::make(2)});
  // A finger moving right asks for the page before; here it folds the shown leaf.
  TestKit::Hand hand;
  hand.down({{30, 300}});
  for (int i = 1; i <= 10; ++i) hand.moveTo({{30.0 + i * 15, 300}});
  EXPECT_TRUE(pvc->isTurning());
  EXPECT_LT(pvc->foldFraction(), 1) << "the shown leaf folds towards the right spine";
  hand.moveTo({{350, 300}});
  hand.up();
  TestKit::advance(1);
  EXPECT_EQ(book->log, (Log{"before p2", "will p1", "done from p2"}));
  book->log.clear();
  slowDrag(350, 20);
  EXPECT_EQ(book->log, (Log{"after p1", "will p2", "done from p1"}));
}

TEST_F(PageViewControllerTest, ScrollSlidesThroughItsOwnScrollViewWhoseDelegateTheAppMayTake) {
  make(UIPageViewControllerTransitionStyleScroll, UIPageViewControllerSpineLocationMin, false, {Book::make(0)});
  EXPECT_EQ(pvc->gestureRecognizers()->count(), 0u);
  Ref<UIScrollView> scroll;
  auto subviews = pvc->view()->subviews();
  for (const id& o : *subviews)
    if (auto s = as<UIScrollView>(o)) scroll = s;
  ASSERT_TRUE(scroll);
  auto recorder = ScrollRecorder::new_();
  scroll->setDelegate(recorder);

  TestKit::drag({300, 300}, {100, 300}, 0.2);
  TestKit::advance(2);
  EXPECT_EQ(book->log, (Log{"after p0", "will p1", "done from p0"}));
  EXPECT_EQ(shown(), "p1");
  EXPECT_EQ(recorder->drags, 1);
  EXPECT_EQ(scroll->contentOffset().x, 375) << "recentred on the shown page";

  // A short slow drag goes back: not completed.
  book->log.clear();
  slowDrag(200, 150);
  EXPECT_EQ(book->log, (Log{"after p1", "will p2", "dropped from p1"}));
  EXPECT_EQ(shown(), "p1");

  // Programmatic, animated: the completion after the slide.
  bool done = false;
  pvc->setViewControllers_direction_animated_completion(NSArray::of({Book::make(0)}),
                                                        UIPageViewControllerNavigationDirectionReverse, true,
                                                        [&](bool f) { done = f; });
  EXPECT_FALSE(done);
  TestKit::advance(1);
  EXPECT_TRUE(done);
  EXPECT_EQ(shown(), "p0");
}

TEST_F(PageViewControllerTest, HalfTurnedCurlSnapshots) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::reset();
    TestKit::useProfile(profile);
    book = Book::new_();
    book->backs = std::string(profile) == "ipad";
    make(UIPageViewControllerTransitionStylePageCurl, UIPageViewControllerSpineLocationMin, book->backs, {Book::make(1)});
    const CGFloat w = pvc->view()->bounds().size.width;
    TestKit::Hand hand;
    hand.down({{w - 20, 300}});
    for (int i = 1; i <= 20; ++i) hand.moveTo({{w - 20 - (w * 0.6) * i / 20, 300}});
    ASSERT_TRUE(pvc->isTurning()) << profile;
    EXPECT_SNAPSHOT(window, "page_curl_half");
    hand.up();
    TestKit::advance(1);
  }
}

}  // namespace
