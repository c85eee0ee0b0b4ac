#include "Classes/Reader/ImageBrowser/Header/QVImageBrowser.h"

#include <cmath>

#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

Ref<UIImage> Picture(double w, double h) {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(w, h), true, 1);
  auto c = UIGraphicsGetCurrentContext();
  CGContextSetFillColorWithColor(c, UIColor::colorWithRed_green_blue_alpha(0.2, 0.4, 0.8, 1)->CGColor());
  CGContextFillRect(c, CGRectMake(0, 0, w, h));
  CGContextSetFillColorWithColor(c, UIColor::colorWithRed_green_blue_alpha(0.9, 0.6, 0.1, 1)->CGColor());
  CGContextFillEllipseInRect(c, CGRectMake(w / 4, h / 4, w / 2, h / 2));
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

class Screen : public NSObject, public QVImageBrowserDelegate {
  NS_CLASS(Screen, NSObject)
 public:
  int entered = 0, exited = 0, shares = 0;
  void imageBrowserDidEnterFullscreen() override { ++entered; }
  void imageBrowserDidExitFullscreen() override { ++exited; }
  void imageBrowserShouldShare() override { ++shares; }
};

class ImageBrowserTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    TestKit::useProfile("iphone6plus");
    window = TestKit::makeKeyWindow();
    screen = Screen::new_();
  }
  void TearDown() override {
    window = nullptr;
    UITestCase::TearDown();
  }
  // A browser on a page for a picture of the size, with a title and
  // caption, of hit-test type `type` (4 image, 20 image block).
  Ref<QVImageBrowser> Make(double w, double h, uint64_t type = 4, const char* title = "Plate I",
                           const char* caption = "The whale") {
    auto info = QVEHitTestObjectInfo::new_();
    info->setObjType(type);
    info->setImageInfo(ImageObjectInfo::new_());
    info->imageInfo()->setSrcImageData(Picture(w, h));
    info->imageInfo()->setMainTitle(title ? nsstr(title) : nullptr);
    info->imageInfo()->setSubTitle(caption ? nsstr(caption) : nullptr);
    const CGRect box = CGRectMake(40, 100, 200, 150);
    info->setBoundingBox(box);
    auto model = QVReadingImageModel::alloc()->initWithDatasource_objInfo(Weak<QVReadingImageDataSource>(), info);
    auto page = UIView::alloc()->initWithFrame(window->bounds());
    window->addSubview(page);
    auto b = QVImageBrowser::alloc()->initWithFrame(box);
    b->setImageModel(model);
    b->setOldView(page);
    b->initialize();
    b->prepareToShow();
    page->addSubview(b);
    pages.push_back(page);
    return b;
  }
  // The reading screen's steps from the page to full screen.
  void Lift(const Ref<QVImageBrowser>& b) {
    b->setDelegate(screen);
    b->prepareToFullScreen();
    window->addSubview(b);
    b->setFrame_forThumb(window->bounds(), false);
    b->startFullScreen();
    TestKit::advance(0.3);
  }
  Ref<UIWindow> window;
  Ref<Screen> screen;
  std::vector<Ref<UIView>> pages;
};

TEST_F(ImageBrowserTest, BuiltOnThePageWithShadowAndHiddenTitle) {
  auto b = Make(800, 600);
  EXPECT_TRUE(b->isThumb());
  EXPECT_EQ(b->zoomScale(), 1);
  EXPECT_EQ(b->shadowView()->frame().origin.x, -19);
  EXPECT_EQ(b->shadowView()->frame().size.width, 200 + 38);
  EXPECT_EQ(b->titlePanel()->alpha(), 0);
  EXPECT_EQ(b->expandButton()->frame().origin.y, 150) << "just below the bottom edge";
  EXPECT_TRUE(b->shadowView()->image());
  ASSERT_TRUE(b->imageObj());
  EXPECT_EQ(b->imageObj()->panelView()->superview(), b->clipView());
  EXPECT_TRUE(b->enableShare());
  EXPECT_EQ(b->getCurrentMainTitle()->utf8(), "Plate I");
  EXPECT_FALSE(Make(800, 600, 20)->enableShare()) << "image blocks offer no share";

  Lift(b);
  EXPECT_EQ(screen->entered, 1);
  EXPECT_TRUE(b->shadowView()->isHidden());
  EXPECT_EQ(b->titlePanel()->alpha(), 1);
  EXPECT_DOUBLE_EQ(CGRectGetMaxY(b->titlePanel()->frame()), b->bounds().size.height);
}

TEST_F(ImageBrowserTest, FullScreenSnapshots) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    auto b = Make(800, 600);
    EXPECT_SNAPSHOT(window, "image-browser-on-page");
    Lift(b);
    EXPECT_SNAPSHOT(window, "image-browser-full-screen");
    b->hideTitleNoAnimation();
    EXPECT_SNAPSHOT(window, "image-browser-full-screen-no-title");
  }
}

TEST_F(ImageBrowserTest, DoubleTapGoesToNaturalSizeOnlyForLargeImages) {
  auto large = Make(2000, 1500);
  Lift(large);
  const CGPoint middle = CGPointMake(207, 368);
  const CGSize clip = large->clipView()->bounds().size;
  const double k = std::max(2000 / clip.width, 1500 / clip.height);
  large->toggleZoom(middle);
  TestKit::advance(0.4);
  EXPECT_NEAR(large->zoomScale(), k, 1e-9);
  EXPECT_TRUE(large->canScroll());
  ASSERT_TRUE(large->curScrollView()) << "zoomed in, the image scrolls";
  EXPECT_NEAR(large->imageObj()->panelView()->frame().size.width, 2000, 1);
  EXPECT_FALSE(large->pointOnCloseButton(middle)) << "a tap on a zoomed image does not close it";
  large->toggleTitle(middle);
  TestKit::advance(0.4);
  EXPECT_EQ(large->zoomScale(), 1) << "a tap zooms a zoomed image back";
  EXPECT_FALSE(large->curScrollView());
  EXPECT_EQ(large->titlePanel()->alpha(), 1);
  EXPECT_TRUE(large->pointOnCloseButton(middle));

  auto small = Make(100, 80);
  Lift(small);
  const CGRect before = small->imageObj()->panelView()->frame();
  small->toggleZoom(middle);
  TestKit::advance(0.4);
  EXPECT_EQ(small->zoomScale(), 1);
  EXPECT_TRUE(CGRectEqualToRect(small->imageObj()->panelView()->frame(), before));
  Lift(large);
  large->setEnableZoom(false);
  large->toggleZoom(middle);
  EXPECT_EQ(large->zoomScale(), 1);
}

TEST_F(ImageBrowserTest, PinchSettlesBetweenOneAndTwiceTheNaturalSize) {
  struct Case {
    double w, h, from, to, settled;
  } cases[] = {
      {200, 100, 100, 400, 2},  // past M = 2 x max(1, ratios)
      {2000, 1500, 100, 400, -1},  // resisted past 2, kept below M
      {800, 600, 300, 100, 1},  // below 1
  };
  for (auto& c : cases) {
    auto b = Make(c.w, c.h);
    Lift(b);
    auto pinch = UIPinchGestureRecognizer::alloc()->initWithTarget_action(b, "zoom:");
    b->addGestureRecognizer(pinch);
    TestKit::pinch(TestKit::centerOf(b), c.from, c.to, 0.3);
    TestKit::advance(0.5);
    const CGSize bs = b->bounds().size;
    const double M = 2 * std::max({1.0, c.w / bs.width, c.h / bs.height});
    if (c.settled < 0) {
      EXPECT_GT(b->zoomScale(), 2.5);
      EXPECT_LT(b->zoomScale(), 2 + std::pow(2.0, 0.3) + 1e-9);
    } else {
      EXPECT_NEAR(b->zoomScale(), std::min(c.settled, M), 1e-9) << c.w << " " << c.to;
    }
    if (b->zoomScale() == 1) {
      EXPECT_FALSE(b->curScrollView());
      EXPECT_EQ(b->titlePanel()->alpha(), 1) << "the title comes back at 1";
    } else {
      EXPECT_TRUE(b->curScrollView());
    }
    b->removeFromSuperview();
  }
}

TEST_F(ImageBrowserTest, TitleCollapsesAndExpands) {
  auto b = Make(800, 600);
  Lift(b);
  const CGFloat H = b->bounds().size.height;
  const CGFloat h = b->titlePanel()->frame().size.height;
  b->collapseButtonClicked();
  TestKit::advance(0.35);
  EXPECT_TRUE(b->titlePanel()->titleCollapsed());
  EXPECT_EQ(b->titlePanel()->alpha(), 0);
  EXPECT_EQ(b->titlePanel()->frame().origin.y, H);
  EXPECT_EQ(CGRectGetMaxY(b->expandButton()->frame()), H - 16);
  // A single tap at scale 1 toggles the title; a collapsed one stays down.
  b->toggleTitle(CGPointMake(10, 10));
  TestKit::advance(0.3);
  EXPECT_EQ(b->titlePanel()->alpha(), 0);
  b->collapseButtonClicked();
  TestKit::advance(0.35);
  EXPECT_FALSE(b->titlePanel()->titleCollapsed());
  EXPECT_EQ(b->titlePanel()->alpha(), 1);
  EXPECT_EQ(b->titlePanel()->frame().origin.y, H - h);
  EXPECT_EQ(b->expandButton()->frame().origin.y, H);
  b->shareButtonClicked();
  EXPECT_EQ(screen->shares, 1);
}

TEST_F(ImageBrowserTest, VisibilityAndButtonHitsAndTurning) {
  auto b = Make(800, 600);
  Lift(b);
  auto button = UIButton::alloc()->initWithFrame(CGRectMake(10, 10, 20, 20));
  b->addSubview(button);
  EXPECT_TRUE(b->subView_containsPoint(button, CGPointMake(5, 5))) << "grown by 10 each side";
  EXPECT_FALSE(b->subView_containsPoint(button, CGPointMake(45, 45)));
  button->setAlpha(0);
  EXPECT_FALSE(b->subView_containsPoint(button, CGPointMake(15, 15)));
  EXPECT_FALSE(b->viewIsVisible(nullptr));
  EXPECT_TRUE(b->viewIsVisible(b));
  EXPECT_FALSE(b->isRotated90Deg());
  b->setTransform(CGAffineTransformMakeRotation(M_PI / 2));
  EXPECT_TRUE(b->isRotated90Deg());
}

}  // namespace
