#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/Reader/Viewer/Header/QVGalleryTitleView.h"
#include "Classes/Reader/Viewer/Header/QVImageBrowserObject.h"
#include "Classes/Reader/Viewer/Header/QVImageTitleView.h"
#include "Classes/Reader/Viewer/Header/QVImgBlockTitleView.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Graphics/Header/UIGraphics.h"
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

// The viewer around an image object: on the page or full screen, in a
// container of a given size.
class Viewer : public NSObject, public QVImageBrowserObjectDatasource {
  NS_CLASS(Viewer, NSObject)
 public:
  bool thumb = true;
  CGSize size = CGSizeZero;
  bool superViewIsThumb() override { return thumb; }
  CGSize superViewSize() override { return size; }
};

Ref<QVImageBrowserObject> Object(const Ref<Viewer>& viewer, Ref<UIImage> image, CGRect box, CGRect clip) {
  auto info = QVEHitTestObjectInfo::new_();
  info->setObjType(2);
  info->setImageInfo(ImageObjectInfo::new_());
  info->imageInfo()->setSrcImageData(image);
  info->setBoundingBox(box);
  info->setClipBox(clip);
  auto model = QVReadingImageModel::alloc()->initWithDatasource_objInfo(Weak<QVReadingImageDataSource>(), info);
  auto object = QVImageBrowserObject::alloc()->initWithImageModel_childIndex(model, 0);
  object->setDatasource(Weak<QVImageBrowserObjectDatasource>(viewer));
  return object;
}

class ImagePanelTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    TestKit::useProfile("iphone6");
    viewer = Viewer::new_();
  }
  void TearDown() override {
    viewer = nullptr;
    UITestCase::TearDown();
  }
  Ref<Viewer> viewer;
};

TEST_F(ImagePanelTest, PlacementOnThePageAndFullScreen) {
  // The right half of an 800 x 600 picture in a 200 x 300 page box.
  viewer->size = CGSizeMake(200, 300);
  auto half = Object(viewer, Picture(800, 600), CGRectMake(0, 0, 200, 300), CGRectMake(400, 0, 400, 600));
  EXPECT_EQ(half->initScale(), 0.5);
  half->updatePanelViews();
  EXPECT_TRUE(Frame(half->panelView(), 0, 0, 200, 300));
  EXPECT_TRUE(Frame(half->imageView(), -200, 0, 400, 300));

  // Full screen the whole picture is fitted.
  viewer->thumb = false;
  viewer->size = CGSizeMake(320, 480);
  auto full = Object(viewer, Picture(640, 480), CGRectMake(0, 0, 100, 75), CGRectZero);
  full->updatePanelViews();
  EXPECT_TRUE(Frame(full->panelView(), 0, 120, 320, 240));
  EXPECT_TRUE(Frame(full->imageView(), 0, 0, 320, 240));

  // A zoom to twice the fitting scale around a point keeps the screen covered.
  full->focusInInitImage_scale(CGPointMake(0, 0), 2);
  EXPECT_TRUE(Frame(full->panelView(), 0, 0, 640, 480));
  full->focusInInitImage_scale(CGPointMake(320, 240), 2);
  EXPECT_TRUE(Frame(full->panelView(), -160, 0, 640, 480));
}

TEST_F(ImagePanelTest, PlacementRuleClampsOrCentres) {
  auto object = Object(viewer, Picture(10, 10), CGRectMake(0, 0, 10, 10), CGRectZero);
  auto view = UIView::alloc()->initWithFrame(CGRectZero);
  struct Case {
    bool thumb;
    double cx, w, W, x;
  } cases[] = {
      {false, 10, 1000, 320, 0},       // near the left edge: no gap at the left
      {false, 990, 1000, 320, -680},   // near the right edge
      {false, 500, 1000, 320, -340},   // free in the middle
      {false, 10, 200, 320, 60},       // smaller than the container: centred
      {false, 190, 200, 320, 60},
      {true, 500.5, 1000, 320, -341},  // on the page: whole points, halves away from zero
  };
  for (const auto& c : cases) {
    viewer->thumb = c.thumb;
    object->resetViewFrame_newCenter_newSize_superSize(view, CGPointMake(c.cx, 10), CGSizeMake(c.w, 20),
                                                       CGSizeMake(c.W, 480));
    EXPECT_EQ(view->frame().origin.x, c.x) << c.cx << " " << c.w;
    EXPECT_EQ(view->frame().origin.y, 230) << c.cx;
  }
  // The pinch's own placement: unclamped, then clamped when asked.
  viewer->thumb = false;
  viewer->size = CGSizeMake(320, 480);
  object->focusInPanelView_newCenter_needLayout(CGSizeMake(400, 600), CGPointMake(300, 100), false);
  EXPECT_TRUE(Frame(object->panelView(), 100, -200, 400, 600));
  object->focusInPanelView_newCenter_needLayout(CGSizeMake(400, 600), CGPointMake(300, 100), true);
  EXPECT_TRUE(Frame(object->panelView(), 0, -120, 400, 600));
  EXPECT_TRUE(Frame(object->imageView(), 0, 0, 400, 600));
}

TEST_F(ImagePanelTest, DegenerateSizesNeverReachAFrame) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  auto finite = [](const Ref<UIView>& v) {
    const CGRect f = v->frame();
    return std::isfinite(f.origin.x) && std::isfinite(f.origin.y) && std::isfinite(f.size.width) &&
           std::isfinite(f.size.height);
  };
  viewer->size = CGSizeMake(200, 300);
  // No picture at all: an empty panel at the page box.
  auto empty = Object(viewer, nullptr, CGRectMake(0, 0, 200, 150), CGRectZero);
  for (bool thumb : {true, false}) {
    viewer->thumb = thumb;
    EXPECT_EQ(empty->initScale(), 1) << thumb;
    empty->updatePanelViews();
    EXPECT_TRUE(finite(empty->panelView()) && finite(empty->imageView())) << thumb;
    empty->focusInInitImage_scale(CGPointMake(3, 3), 2);
    EXPECT_TRUE(finite(empty->panelView())) << thumb;
  }
  viewer->thumb = true;
  empty->updatePanelViews();
  EXPECT_TRUE(Frame(empty->panelView(), 0, 75, 200, 150));

  // Unreadable boxes and scales: scale 1, the whole picture.
  auto odd = Object(viewer, Picture(100, 50), CGRectMake(0, 0, nan, inf), CGRectZero);
  EXPECT_EQ(odd->initScale(), 1);
  odd->updatePanelViews();
  EXPECT_TRUE(finite(odd->panelView()) && finite(odd->imageView()));
  viewer->thumb = false;
  for (double scale : {0.0, -2.0, nan, inf}) {
    odd->focusInInitImage_scale(CGPointMake(50, 25), scale);
    EXPECT_TRUE(finite(odd->panelView())) << scale;
    odd->focusInPanelView_scale(CGPointMake(50, 25), scale);
    EXPECT_TRUE(finite(odd->panelView())) << scale;
  }
  viewer->size = CGSizeMake(nan, 300);
  odd->updatePanelViews();
  EXPECT_TRUE(finite(odd->panelView()));
}

TEST_F(ImagePanelTest, GalleryTitleStripDotsAndTitles) {
  auto strip = QVGalleryTitleView::alloc()->initWithFrame(CGRectMake(0, 300, 320, 60));
  strip->setCellCount(4);
  strip->setIsNightTheme(false);
  strip->initialize();
  auto dots = strip->pageControl();
  ASSERT_NE(dots, nullptr);
  EXPECT_TRUE(Frame(dots, 0, 40, 320, 20));
  EXPECT_EQ(dots->numberOfPages(), 4);
  EXPECT_TRUE(dots->dotColorCurrentPage()->isEqual(UIColor::blackColor()));
  strip->setIsNightTheme(true);
  EXPECT_TRUE(dots->dotColorCurrentPage()->isEqual(UIColor::lightGrayColor()));
  EXPECT_TRUE(dots->dotColorOtherPage()->isEqual(UIColor::whiteColor()));

  auto first = UIImageView::alloc()->initWithFrame(CGRectMake(0, 0, 320, 20));
  auto second = UIImageView::alloc()->initWithFrame(CGRectMake(0, 20, 320, 20));
  strip->setTitles_forIndex(NSArray::of({first, second}), 0);
  auto third = UIImageView::alloc()->initWithFrame(CGRectMake(0, 0, 320, 20));
  strip->setTitles_forIndex(NSArray::of({third}), 2);
  EXPECT_EQ(first->superview(), nullptr);
  EXPECT_EQ(second->superview(), nullptr);
  EXPECT_EQ(third->superview(), strip);
  EXPECT_EQ(dots->currentPage(), 2);
  EXPECT_EQ(strip->subviewList().back(), dots);  // the dots stay in front
}

// The title bar's texts, as a viewer answers them.
class Titles : public NSObject, public QVImageTitleViewDatasource, public QVImageTitleViewDelegate {
  NS_CLASS(Titles, NSObject)
 public:
  Ref<NSString> title, caption;
  bool share = true;
  int shares = 0, collapses = 0;
  Ref<NSString> mainTitle() override { return title; }
  Ref<NSString> subTitle() override { return caption; }
  bool enableShare() override { return share; }
  void shareButtonClicked() override { ++shares; }
  void collapseButtonClicked() override { ++collapses; }
};

class TitleBarTest : public ImagePanelTest {
 protected:
  void SetUp() override {
    ImagePanelTest::SetUp();
    DocKernelAdapter::setScreenProvider(nullptr);
    ASSERT_TRUE(DocKernelAdapter::initialize(NSString::fromUTF8(SORVEL_BINARY_DIR)));
    started = true;
    titles = Titles::new_();
  }
  void TearDown() override {
    titles = nullptr;
    if (started) {
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
    ImagePanelTest::TearDown();
  }
  Ref<QVImageTitleView> Bar() {
    auto bar = QVImageTitleView::alloc()->initWithFrame(CGRectMake(0, 0, 375, 100));
    bar->setDatasource(Weak<QVImageTitleViewDatasource>(titles));
    bar->setDelegate(Weak<QVImageTitleViewDelegate>(titles));
    bar->addShadowView();
    return bar;
  }
  bool started = false;
  Ref<Titles> titles;
};

TEST_F(TitleBarTest, HeightsAndWhatShows) {
  auto bar = Bar();
  const double sh = bar->shareButton()->frame().size.height;
  ASSERT_GT(sh, 0);
  // Share and collapse sit in the 55-point column, 8 apart, 16 above the bottom.
  EXPECT_EQ(CGRectGetMaxY(bar->collapseButton()->frame()), 100 - 16);
  EXPECT_EQ(bar->collapseButton()->frame().origin.y - CGRectGetMaxY(bar->shareButton()->frame()), 8);

  // No text with sharing: the share button alone, in the collapse button's place.
  bar->layoutTitleViews();
  EXPECT_EQ(bar->getMinHeight(), std::max(12.0, sh + 8) + 16);
  EXPECT_TRUE(CGRectEqualToRect(bar->shareButton()->frame(), bar->collapseButton()->frame()));
  EXPECT_EQ(bar->collapseButton()->alpha(), 0);
  EXPECT_EQ(bar->shareButton()->alpha(), 1);
  EXPECT_TRUE(bar->mainTitleLabel()->isHidden() && bar->subTitleLabel()->isHidden());

  // A lone title goes to the caption label.
  titles->title = "A harbour at dawn"_ns;
  bar->layoutTitleViews();
  EXPECT_TRUE(bar->mainTitleLabel()->isHidden());
  EXPECT_FALSE(bar->subTitleLabel()->isHidden());
  EXPECT_EQ(bar->subTitleLabel()->text()->utf8(), "A harbour at dawn");
  EXPECT_EQ(bar->subTitleLabel()->textRenderer()->maxLineCount(), 5u);
  const double h = bar->subTitleLabel()->frame().size.height;
  EXPECT_GT(h, 0);
  EXPECT_EQ(bar->getMinHeight(), std::max(12 + h, 2 * sh + 16) + 16);
  EXPECT_EQ(bar->subTitleLabel()->frame().size.width, 375 - 40 - 55);
  EXPECT_EQ(bar->collapseButton()->alpha(), 1);

  // Title and caption: 24 points of title, 4 between.
  titles->caption = "The boats come in."_ns;
  bar->layoutTitleViews();
  EXPECT_FALSE(bar->mainTitleLabel()->isHidden());
  EXPECT_TRUE(Frame(bar->mainTitleLabel(), 20, 12, 375 - 40 - 55, 24));
  EXPECT_EQ(bar->subTitleLabel()->frame().origin.y, 12 + 24 + 4);

  // Without sharing the text is 55 points wider and no button shows.
  titles->share = false;
  bar->layoutTitleViews();
  EXPECT_EQ(bar->subTitleLabel()->frame().size.width, 375 - 40);
  EXPECT_TRUE(bar->shareButton()->isHidden() && bar->collapseButton()->isHidden() && bar->lineView()->isHidden());
  EXPECT_EQ(bar->getMinHeight(), 12 + 24 + 4 + bar->subTitleLabel()->frame().size.height + 16);

  bar->shareButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  bar->collapseButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(titles->shares, 1);
  EXPECT_EQ(titles->collapses, 1);

  // A bar whose data source is gone keeps its layout.
  const double before = bar->getMinHeight();
  titles = nullptr;
  bar->layoutTitleViews();
  EXPECT_EQ(bar->getMinHeight(), before);
}

class MarkerTest : public ImagePanelTest {
 protected:
  Ref<QVImgBlockTitleView> Marker(CGPoint target, CGPoint position, int64_t index = 0) {
    auto info = QVECalloutInfo::new_();
    info->setTarget(target);
    info->setPosition(position);
    info->setImageScale(2);
    info->setWidth(120);
    auto v = QVImgBlockTitleView::alloc()->initWithFrame(CGRectMake(0, 0, 400, 300));
    v->setCalloutInfo(info);
    v->prepareImageBlockView(index);
    return v;
  }
};

TEST_F(MarkerTest, BadgePlaceAndSize) {
  auto v = Marker(CGPointMake(100, 3), CGPointMake(100, 50), 2);
  EXPECT_EQ(v->targetCenter().y, 5);  // kept 5 points inside the top edge
  EXPECT_EQ(v->btnTarget()->center().y, 5);
  EXPECT_EQ(v->btnTarget()->center().x, 100);
  EXPECT_EQ(v->btnTarget()->titleForState(UIControlStateNormal)->utf8(), "3");
  EXPECT_TRUE(v->thumb());
  EXPECT_EQ(v->btnTarget()->alpha(), 1);
  EXPECT_EQ(v->totalTitleView()->alpha(), 0);

  const CGSize small = v->btnTarget()->frame().size;
  v->setThumb(false);
  const CGSize big = v->btnTarget()->frame().size;
  EXPECT_GT(big.width, small.width);
  EXPECT_NEAR(v->btnTarget()->center().x, 100, 0.5);
  EXPECT_NEAR(v->btnTarget()->center().y, 5, 0.5);
  v->setThumb(true);
  EXPECT_TRUE(CGSizeEqualToSize(v->btnTarget()->frame().size, small));

  // Found within 20 points of the badge only, even with the bubble open.
  v->setExpand(true);
  EXPECT_EQ(v->btnTarget()->alpha(), 0);
  EXPECT_EQ(v->totalTitleView()->alpha(), 1);
  const CGRect badge = v->btnTarget()->frame();
  EXPECT_TRUE(v->pointOnImageBlockTitleView(CGPointMake(CGRectGetMaxX(badge) + 19, 5)));
  EXPECT_FALSE(v->pointOnImageBlockTitleView(CGPointMake(CGRectGetMaxX(badge) + 21, 5)));
  v->prepareToZoom();
  EXPECT_EQ(v->totalTitleView()->alpha(), 0);
  EXPECT_EQ(v->btnTarget()->alpha(), 0);
  v->finishFromZoom();
  EXPECT_EQ(v->totalTitleView()->alpha(), 1);
}

TEST_F(MarkerTest, BubbleSides) {
  struct Case {
    CGPoint target, position;
    bool above, left;
  } cases[] = {
      {{200, 150}, {200, 100}, true, false},   // position above, room above
      {{200, 10}, {200, 0}, false, false},     // above wanted, no room: below
      {{200, 150}, {200, 200}, false, false},  // position below
      {{200, 295}, {200, 299}, true, false},   // below wanted, no room: above
      {{10, 150}, {0, 100}, true, false},      // left wanted near the left edge: right
      {{390, 150}, {400, 100}, true, true},    // right wanted, passing the right edge: left
  };
  for (const auto& c : cases) {
    auto v = Marker(c.target, c.position);
    EXPECT_EQ(v->bubbleAbove(), c.above) << c.target.x << "," << c.target.y;
    EXPECT_EQ(v->bubbleExtendsLeft(), c.left) << c.target.x << "," << c.target.y;
    auto bg = v->titleView()->backgroundImageForState(UIControlStateDisabled);
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->imageOrientation(), c.above ? UIImageOrientationUp : UIImageOrientationDown);
    // The bubble lies above or below the ring around the target.
    const CGRect bubble = v->titleView()->convertRect_toView(v->titleView()->bounds(), v);
    if (c.above)
      EXPECT_LT(CGRectGetMaxY(bubble), c.target.y);
    else
      EXPECT_GT(bubble.origin.y, c.target.y);
  }
}

}  // namespace
