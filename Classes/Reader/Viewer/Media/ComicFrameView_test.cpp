#include "Classes/Reader/Viewer/Media/Header/ComicFrameView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Classes/Reader/Viewer/Media/MediaFixtures_test.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

Ref<UIImage> Picture(double w, double h) {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(w, h), true, 1);
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

::testing::AssertionResult Frame(const Ref<UIView>& v, double x, double y, double w, double h) {
  const CGRect f = v->frame();
  if (f.origin.x == x && f.origin.y == y && f.size.width == w && f.size.height == h)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "frame (" << f.origin.x << ", " << f.origin.y << ", " << f.size.width << ", "
                                       << f.size.height << ") not (" << x << ", " << y << ", " << w << ", " << h << ")";
}

// Two pages of 800 x 1200: frames 0-2 on the first, 3-4 on the second.
class Comic : public NSObject, public ComicFrameViewDataSource, public ComicFrameViewDelegate {
  NS_CLASS(Comic, NSObject)
 public:
  Ref<UIImage> pages[2] = {Picture(800, 1200), Picture(800, 1200)};
  std::vector<CGRect> rects = {CGRectMake(0, 0, 800, 600), CGRectMake(100, 700, 200, 100),
                               CGRectMake(0, 0, 0, 0), CGRectMake(0, 0, 800, 1200), CGRectMake(400, 600, 400, 300)};
  std::vector<std::string> calls;
  int64_t comicFrameViewTotalFrameCount() override { return static_cast<int64_t>(rects.size()); }
  Ref<UIImage> comicFrameViewGetImageForFrame(int64_t i) override { return pages[i < 3 ? 0 : 1]; }
  CGRect comicFrameViewGetRectForFrame(int64_t i) override { return rects[static_cast<size_t>(i)]; }
  bool comicFrameViewCompareImageForFrame_andFrame(int64_t a, int64_t b) override { return (a < 3) == (b < 3); }
  void comicFrameClearAll() override { calls.push_back("clear"); }
  void comicFrameOnTapGesture(const Ref<UIGestureRecognizer>&) override { calls.push_back("tap"); }
  void comicFrameOnDoubleTapGesture(const Ref<UIGestureRecognizer>&) override { calls.push_back("double"); }
  void comicFrameOnPanGesture(const Ref<UIGestureRecognizer>&) override { calls.push_back("pan"); }
  void comicFrameOnLongPressGesture(const Ref<UIGestureRecognizer>&) override { calls.push_back("long"); }
};

class ComicFrameTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    TestKit::UITestCase::SetUp();
    media_test::UseAppBundle();
    TestKit::useProfile("iphone6plus");
    setAnimation(true);
    comic = Comic::new_();
    window = TestKit::makeKeyWindow();
    view = ComicFrameView::alloc()->initWithFrame(CGRectMake(0, 0, 400, 600));
    view->setDataSource(Weak<ComicFrameViewDataSource>(comic));
    view->setDelegate(Weak<ComicFrameViewDelegate>(comic));
    window->addSubview(view);
  }
  void setAnimation(bool on) { AccountManager::sharedManager()->userSetting()->setComicSwitchAnim(on); }
  Ref<Comic> comic;
  Ref<UIWindow> window;
  Ref<ComicFrameView> view;
};

TEST_F(ComicFrameTest, StepsSlideWithinAPageAndFadeAcrossPages) {
  EXPECT_EQ(view->currentFrameIndex(), -1);
  view->setCurrentFrameIndex(0);
  // The first frame shows at once: 800 x 600 fits 400 wide at 0.5.
  EXPECT_EQ(view->snapshotView(), nullptr);
  EXPECT_TRUE(Frame(view->imgContainer(), 0, 150, 400, 300));
  EXPECT_TRUE(Frame(view->imgView(), 0, 0, 400, 600));
  EXPECT_EQ(view->scrollContainer()->maximumZoomScale(), 2.8);

  // Same page: the window slides; 200 x 100 is held at 1.4.
  view->setCurrentFrameIndex(1);
  EXPECT_EQ(view->snapshotView(), nullptr);
  EXPECT_TRUE(Frame(view->imgContainer(), 60, 230, 280, 140));
  // 700 x 1.4 falls just short of 980 in doubles; trunc keeps 979.
  EXPECT_TRUE(Frame(view->imgView(), -140, -979, 1120, 1680));
  EXPECT_EQ(view->scrollContainer()->maximumZoomScale(), 1);  // no zoom past the limit
  auto anims = view->imgContainer()->layer()->animationKeys();
  EXPECT_TRUE(anims && anims->count() > 0);
  TestKit::advance(0.71);

  // An empty frame keeps the page where it is.
  view->setCurrentFrameIndex(2);
  EXPECT_EQ(view->currentFrameIndex(), 2);
  EXPECT_TRUE(Frame(view->imgContainer(), 60, 230, 280, 140));

  // Another page: the old one fades over 0.7 s above the new frame.
  view->setCurrentFrameIndex(3);
  ASSERT_TRUE(view->snapshotView());
  auto snap = view->snapshotView();
  EXPECT_EQ(snap->superview(), view->imgContainer());
  EXPECT_EQ(view->imgView()->image(), comic->pages[1]);
  EXPECT_TRUE(Frame(view->imgContainer(), 0, 0, 400, 600));
  TestKit::advance(0.69);
  EXPECT_TRUE(snap->superview());
  TestKit::advance(0.02);
  EXPECT_EQ(snap->superview(), nullptr);
  EXPECT_EQ(view->snapshotView(), nullptr);
}

TEST_F(ComicFrameTest, IgnoredIndexesAndNoAnimation) {
  view->setCurrentFrameIndex(0);
  const CGRect before = view->imgContainer()->frame();
  for (int64_t i : {-1, 0, 5, 9}) {
    view->setCurrentFrameIndex(i);
    EXPECT_EQ(view->currentFrameIndex(), 0) << i;
    EXPECT_TRUE(CGRectEqualToRect(view->imgContainer()->frame(), before)) << i;
  }
  setAnimation(false);
  view->setCurrentFrameIndex(4);
  EXPECT_EQ(view->snapshotView(), nullptr);
  auto anims = view->imgContainer()->layer()->animationKeys();
  EXPECT_TRUE(!anims || anims->count() == 0);
  // 400 x 300 at 1: the limit is above it, the view's width holds it.
  EXPECT_TRUE(Frame(view->imgContainer(), 0, 150, 400, 300));
  EXPECT_TRUE(Frame(view->imgView(), -400, -600, 800, 1200));
  EXPECT_EQ(view->scrollContainer()->maximumZoomScale(), 1.4);
  // A new size fits the frame again.
  view->setFrame(CGRectMake(0, 0, 600, 400));
  EXPECT_TRUE(Frame(view->imgContainer(), 33, 0, 533, 400));
}

TEST_F(ComicFrameTest, ZoomedTapsZoomBackLongPressPasses) {
  view->setCurrentFrameIndex(0);
  auto tap = view->gestureRecognizers();
  view->scrollContainer()->setZoomScale(1.5);
  view->scrollViewDidEndZooming_withView_atScale(view->scrollContainer(), view->imgContainer(), 1.5);
  for (NSUInteger i = 0; i < view->normalGestureRecognizers()->count(); ++i)
    EXPECT_FALSE(view->normalGestureRecognizers()->objectAtIndexAs<UIGestureRecognizer>(i)->isEnabled());
  view->onTapGesture(nullptr);
  EXPECT_TRUE(comic->calls.empty());
  TestKit::advance(1);
  EXPECT_EQ(view->scrollContainer()->zoomScale(), 1);
  view->onLongPressGesture(nullptr);
  view->onTapGesture(nullptr);
  view->onPanGesture(nullptr);
  view->onDoubleTapGesture(nullptr);
  view->scrollViewWillBeginZooming_withView(view->scrollContainer(), view->imgContainer());
  EXPECT_EQ(comic->calls, (std::vector<std::string>{"long", "tap", "pan", "double", "clear"}));
  // A real tap reaches the delegate once the double tap has failed.
  comic->calls.clear();
  TestKit::tap(TestKit::centerOf(view));
  TestKit::advance(0.5);
  EXPECT_EQ(comic->calls, std::vector<std::string>{"tap"});
}

}  // namespace
