#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Classes/Reader/Viewer/Browsers/Header/QVImageBlockBrowser.h"
#include "Classes/Reader/Viewer/Browsers/Header/QVImageGalleryBrowser.h"
#include "Classes/Reader/Viewer/Browsers/Header/QVImageSpreadBrowser.h"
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

::testing::AssertionResult Rect(CGRect f, double x, double y, double w, double h) {
  if (f.origin.x == x && f.origin.y == y && f.size.width == w && f.size.height == h)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << f.origin.x << ", " << f.origin.y << ", " << f.size.width << ", "
                                       << f.size.height << ") not (" << x << ", " << y << ", " << w << ", " << h << ")";
}

Ref<QVEHitTestObjectInfo> Info(uint64_t type, Ref<UIImage> image, CGRect box, const char* title = nullptr) {
  auto info = QVEHitTestObjectInfo::new_();
  info->setObjType(type);
  info->setImageInfo(ImageObjectInfo::new_());
  info->imageInfo()->setSrcImageData(image);
  if (title) info->imageInfo()->setMainTitle(NSString::fromUTF8(title));
  info->setBoundingBox(box);
  info->setClipBox(CGRectMake(0, 0, image ? image->size().width : 0, image ? image->size().height : 0));
  return info;
}

// The reading view's answers for a page: gallery cells and callouts.
class Page : public NSObject, public QVReadingImageDataSource {
  NS_CLASS(Page, NSObject)
 public:
  std::map<int64_t, Ref<QVEHitTestObjectInfo>> cells;
  std::vector<Ref<QVECalloutInfo>> callouts;
  std::vector<Ref<NSArray>> titles;
  Ref<QVEHitTestObjectInfo> footnote;
  Ref<QVEHitTestObjectInfo> readingImageModel_getImageInfoByIndex(M, int64_t i) override {
    auto it = cells.find(i);
    return it == cells.end() ? nullptr : it->second;
  }
  Ref<NSArray> readingImageModel_getImageTitlesByIndex(M, int64_t i) override {
    return i >= 0 && i < static_cast<int64_t>(titles.size()) ? titles[i] : nullptr;
  }
  Ref<QVECalloutInfo> readingImageModel_getCalloutBasicInfo(M, int64_t i) override {
    return i >= 0 && i < static_cast<int64_t>(callouts.size()) ? callouts[i] : nullptr;
  }
  Ref<QVEHitTestObjectInfo> readingImageModel_hitTestFootnoteWithPoint(M, CGPoint) override {
    auto r = QVEHitTestObjectInfo::new_();
    if (footnote) return footnote;
    r->setObjType(QVEHitTestObjectInfo::kNoObject);
    return r;
  }
};

class BrowsersTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    TestKit::useProfile("iphone6");
    window = TestKit::makeKeyWindow();
    page = Page::new_();
  }
  void TearDown() override {
    page = nullptr;
    window = nullptr;
    UITestCase::TearDown();
  }
  Ref<QVReadingImageModel> Model(const Ref<QVEHitTestObjectInfo>& info, uint64_t type, int64_t count) {
    auto model = QVReadingImageModel::alloc()->initWithDatasource_objInfo(Weak<QVReadingImageDataSource>(page), info);
    model->setObjType(type);
    model->setChildCount(count);
    return model;
  }
  Ref<UIWindow> window;
  Ref<Page> page;
};

// ------------------------------------------------------------ image blocks

class BlockTest : public BrowsersTest {
 protected:
  // A 300 x 200 picture with callouts over a strip of the given size.
  Ref<QVImageBlockBrowser> Block(int64_t callouts, double stripWidth = 300, double stripHeight = 30,
                                 double scale = 2) {
    for (int64_t i = 0; i < callouts; ++i) {
      auto c = QVECalloutInfo::new_();
      c->setImageScale(scale);
      c->setTarget(CGPointMake(40 + 60 * (i % 4), 40 + 60 * (i / 4 % 3)));
      c->setPosition(CGPointMake(60 + 50 * (i % 4), 60));
      c->setWidth(100);
      page->callouts.push_back(c);
    }
    auto model = Model(Info(2, Picture(300, 200), CGRectMake(10, 20, 300, 200)), 20, callouts);
    auto b = QVImageBlockBrowser::alloc()->initWithFrame(CGRectMake(10, 20, stripWidth, 200 + stripHeight));
    b->setImageModel(model);
    b->setOldView(window);
    b->setNavigationRect(CGRectMake(0, 200, stripWidth, stripHeight));
    b->setImageBlockRect(CGRectMake(0, 0, 300, 200));
    b->initialize();
    window->addSubview(b);
    return b;
  }
  // A tap at the middle of a view of the browser, in its coordinates.
  static CGPoint On(const Ref<QVImageBlockBrowser>& b, const Ref<UIView>& v) {
    return v->convertPoint_toView(CGPointMake(v->bounds().size.width / 2, v->bounds().size.height / 2), b);
  }
  // The reading controller's tap on a chosen callout.
  static void Choose(const Ref<QVImageBlockBrowser>& b, CGPoint p) {
    const int64_t c = b->getImageBlockIndexByPoint(p);
    if (c == -1 || c == b->getExpandIndex()) {
      b->setImageBlockNotExpand();
      return;
    }
    Weak<QVImageBlockBrowser> weak = b;
    b->hideImageBlockTitleView([weak, c] {
      UIView::animateWithDuration_animations_completion(
          0.5, [weak, c] { if (auto me = weak.lock()) me->focusInImageBlock(c); },
          [weak, c](bool) { if (auto me = weak.lock()) me->didExpandActionAtIndex(c); });
    });
  }
};

TEST_F(BlockTest, TightStripShrinksTheRow) {
  auto b = Block(5);
  EXPECT_TRUE(Rect(b->btnPrevBlock()->frame(), 0, 0, 30, 30));
  EXPECT_TRUE(Rect(b->btnNextBlock()->frame(), 270, 0, 30, 30));
  EXPECT_TRUE(Rect(b->indicatorPanel()->frame(), 41, 0, 218, 30));
  EXPECT_TRUE(Rect(b->btnInitImage()->frame(), 0, 1, 28, 28));
  auto fifth = b->btnBlocks()->objectForKeyAs<UIButton>(NSNumber::numberWithInteger(4));
  ASSERT_TRUE(fifth);
  EXPECT_TRUE(Rect(fifth->frame(), 5 * 38, 1, 28, 28));
  EXPECT_EQ(fifth->titleForState(UIControlStateNormal)->utf8(), "5");
  EXPECT_TRUE(b->btnInitImage()->isSelected());
  // The full-screen bar waits below the browser with 28-point buttons.
  EXPECT_TRUE(b->fullNavigationPanel()->isHidden());
  EXPECT_EQ(b->fullNavigationPanel()->frame().origin.y, 230);
  EXPECT_EQ(b->btnFullPrevBlock()->frame().size.width, 28);

  // Many callouts: the buttons keep a point and the strip clips the row.
  for (int64_t n : {40, 120}) {
    page->callouts.clear();
    auto many = Block(n);
    auto first = many->btnBlocks()->objectForKeyAs<UIButton>(NSNumber::numberWithInteger(0));
    EXPECT_GE(first->frame().size.width, 1) << n;
    EXPECT_TRUE(many->navigationPanel()->clipsToBounds());
  }
  // No callouts: only the whole-image button.
  page->callouts.clear();
  auto none = Block(0);
  EXPECT_EQ(none->btnBlocks()->count(), 0u);
  EXPECT_EQ(none->titleViews()->count(), 0u);
  EXPECT_EQ(none->getImageBlockIndexByPoint(On(none, none->btnNextBlock())), -1);
}

TEST_F(BlockTest, PreviousNextAndTheSameCalloutAgain) {
  auto b = Block(3);
  const CGPoint prev = On(b, b->btnPrevBlock()), next = On(b, b->btnNextBlock());
  const CGPoint second = On(b, b->btnBlocks()->objectForKeyAs<UIButton>(NSNumber::numberWithInteger(1)));
  EXPECT_TRUE(b->pointOnImageBlockActiveArea(prev));
  EXPECT_EQ(b->getImageBlockIndexByPoint(prev), 2);
  EXPECT_EQ(b->getImageBlockIndexByPoint(next), 0);
  EXPECT_EQ(b->getImageBlockIndexByPoint(second), 1);
  EXPECT_EQ(b->getImageBlockIndexByPoint(On(b, b->btnInitImage())), -1);
  // 20 points beyond a button still count.
  EXPECT_EQ(b->getImageBlockIndexByPoint(CGPointMake(prev.x, 200 + 30 + 19)), 2);

  Choose(b, second);
  TestKit::advance(0.1 + 0.5 + 0.01);
  EXPECT_EQ(b->getExpandIndex(), 1);
  EXPECT_TRUE(b->imageBlockIsExpand(1));
  EXPECT_EQ(b->zoomScale(), 2);
  EXPECT_TRUE(b->btnBlocks()->objectForKeyAs<UIButton>(NSNumber::numberWithInteger(1))->isSelected());
  EXPECT_FALSE(b->btnInitImage()->isSelected());
  EXPECT_EQ(b->imageObj()->panelView()->frame().size.width, 600);  // twice the page scale

  struct Case {
    int64_t expanded;
    bool prevButton;
    int64_t chosen;
  } cases[] = {{2, false, -1}, {0, true, -1}, {1, true, 0}, {1, false, 2}};
  for (const auto& c : cases) {
    if (b->getExpandIndex() != c.expanded) {
      Choose(b, On(b, b->btnBlocks()->objectForKeyAs<UIButton>(NSNumber::numberWithInteger(c.expanded))));
      TestKit::advance(1);
    }
    ASSERT_EQ(b->getExpandIndex(), c.expanded);
    EXPECT_EQ(b->getImageBlockIndexByPoint(c.prevButton ? prev : next), c.chosen) << c.expanded;
  }

  // The numbered button of the open callout goes back to the whole image.
  const int64_t open = b->getExpandIndex();
  Choose(b, On(b, b->btnBlocks()->objectForKeyAs<UIButton>(NSNumber::numberWithInteger(open))));
  TestKit::advance(0.05);
  EXPECT_FALSE(b->imageBlockIsExpand(open));  // folded in the first 0.1 s
  TestKit::advance(0.6);
  EXPECT_EQ(b->getExpandIndex(), -1);
  EXPECT_EQ(b->zoomScale(), 1);
  EXPECT_TRUE(b->btnInitImage()->isSelected());
  EXPECT_TRUE(Rect(b->imageObj()->panelView()->frame(), 0, 0, 300, 200));
}

TEST_F(BlockTest, MarkersHiddenBarsAndUnusableScales) {
  auto b = Block(4, 300, 30, 0);  // records that are gone come back with scale 0
  auto marker = b->getBlockTitleViewByIndex(3);
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->superview(), b->imageObj()->imageView());
  // On the page a badge chooses its callout too.
  const CGPoint badge = marker->btnTarget()->convertPoint_toView(CGPointMake(8, 8), b);
  EXPECT_EQ(b->getImageBlockIndexByPoint(badge), 3);
  EXPECT_FALSE(b->pointOnImageBlockActiveArea(badge));  // only full screen

  Choose(b, badge);
  TestKit::advance(1);
  EXPECT_EQ(b->getExpandIndex(), 3);
  EXPECT_EQ(b->zoomScale(), 1);  // scale 0: the whole image
  EXPECT_TRUE(Rect(b->imageObj()->panelView()->frame(), 0, 0, 300, 200));

  // A pan hides the strip and its buttons stop answering.
  EXPECT_TRUE(b->panAtState_beginPoint_currentPoint(UIGestureRecognizerStateBegan, CGPointZero, CGPointZero));
  EXPECT_TRUE(b->navigationPanel()->isHidden());
  EXPECT_FALSE(b->pointOnImageBlockActiveArea(On(b, b->btnNextBlock())));
  b->panAtState_beginPoint_currentPoint(UIGestureRecognizerStateChanged, CGPointZero, CGPointZero);
  EXPECT_TRUE(b->navigationPanel()->isHidden());
  b->panAtState_beginPoint_currentPoint(UIGestureRecognizerStateEnded, CGPointZero, CGPointZero);
  EXPECT_FALSE(b->navigationPanel()->isHidden());
  // Sharing is off for image blocks.
  EXPECT_FALSE(b->enableShare());
}

TEST_F(BlockTest, FullScreenKeepsTheCalloutLeavingReturnsToTheWhole) {
  auto b = Block(3);
  Choose(b, On(b, b->btnBlocks()->objectForKeyAs<UIButton>(NSNumber::numberWithInteger(1))));
  TestKit::advance(1);
  ASSERT_EQ(b->getExpandIndex(), 1);
  // The reading controller's move to full screen.
  b->setResetImageFrame(true);
  b->prepareToFullScreen();
  UIView::animateWithDuration_animations_completion(
      0.4, [b] { b->setFrame_forThumb(CGRectMake(0, 0, 375, 667), false); }, [b](bool) { b->startFullScreen(); });
  TestKit::advance(0.5);
  EXPECT_FALSE(b->isThumb());
  EXPECT_EQ(b->getExpandIndex(), 1);
  EXPECT_EQ(b->zoomScale(), 2);
  EXPECT_TRUE(b->imageBlockIsExpand(1));
  EXPECT_FALSE(b->fullNavigationPanel()->isHidden());
  EXPECT_EQ(b->fullNavigationPanel()->frame().origin.y, 667 - 65);
  EXPECT_EQ(b->getBlockTitleViewByIndex(0)->btnTarget()->frame().size.width, 24);  // the large badge
  // Full screen the badges themselves are active.
  const CGPoint badge = b->getBlockTitleViewByIndex(0)->btnTarget()->convertPoint_toView(CGPointMake(4, 4), b);
  EXPECT_TRUE(b->pointOnImageBlockActiveArea(badge));

  // Closing, as the reading controller runs it: the whole image is back on
  // the page once the moves have settled.
  b->stopFullScreen();
  EXPECT_EQ(b->getExpandIndex(), -1);
  UIView::animateWithDuration_animations_completion(
      0.4, [b] { b->setFrame_forThumb(CGRectMake(10, 20, 300, 230), true); },
      [b](bool) { b->finishFromFullScreen(); });
  TestKit::advance(0.7);
  EXPECT_TRUE(b->isThumb());
  EXPECT_EQ(b->getExpandIndex(), -1);
  EXPECT_EQ(b->zoomScale(), 1);
  EXPECT_FALSE(b->navigationPanel()->isHidden());
  EXPECT_TRUE(b->fullNavigationPanel()->isHidden());
  EXPECT_EQ(b->getBlockTitleViewByIndex(0)->btnTarget()->frame().size.width, 16);
}

// ------------------------------------------------------------ spreads

class SpreadTest : public BrowsersTest {
 protected:
  // A spread picture on a page of the given width, with its page transform.
  Ref<QVImageSpreadBrowser> Spread(double w, double h, double m11, double dx, CGRect box, CGRect view) {
    auto info = Info(21, Picture(w, h), box);
    auto model = Model(info, 21, 1);
    auto b = QVImageSpreadBrowser::alloc()->initWithFrame(box);
    b->setImageModel(model);
    b->setOldView(window);
    b->setClipBox(info->clipBox());
    QVEMatrix m;
    m.m11 = m11;
    m.m22 = m11;
    m.dx = dx;
    b->setMatrix(m);
    b->setPageFrame(CGRectMake(0, 0, view.size.width, view.size.height));
    b->setPanelBounds(view);
    b->prepareToShow();
    b->initialize();
    window->addSubview(b);
    return b;
  }
};

TEST_F(SpreadTest, SplitOnEitherPage) {
  TestKit::useProfile("iphone5");  // a 2x screen
  const CGRect view = CGRectMake(0, 0, 320, 480);
  struct Case {
    double dx, boxX;
    CGRect top, bottom;
    CGPoint anchor;
  } cases[] = {
      {0, 0, CGRectMake(0, 0, 1000, 700), CGRectMake(1000, 0, 1000, 700), CGPointMake(0, 0.5)},
      {-640, -320, CGRectMake(1000, 0, 1000, 700), CGRectMake(0, 0, 1000, 700), CGPointMake(1, 0.5)},
  };
  for (const auto& c : cases) {
    auto b = Spread(2000, 700, 0.64, c.dx, CGRectMake(c.boxX, 100, 640, 224), view);
    ASSERT_TRUE(b->spreadActivity());
    EXPECT_TRUE(Rect(b->topFrame(), c.top.origin.x, 0, c.top.size.width, 700)) << c.dx;
    EXPECT_TRUE(Rect(b->bottomFrame(), c.bottom.origin.x, 0, c.bottom.size.width, 700)) << c.dx;
    ASSERT_TRUE(b->bottomImageView() && b->topImageView());
    EXPECT_TRUE(CGSizeEqualToSize(b->bottomImageView()->image()->size(), c.bottom.size));
    const auto layer = b->bottomImageView()->layer();
    EXPECT_TRUE(CGPointEqualToPoint(layer->anchorPoint(), c.anchor)) << c.dx;
    EXPECT_FALSE(layer->isDoubleSided());
    EXPECT_NEAR(std::fabs(layer->transform().m13), 0.32, 1e-9);  // turned a quarter, at the page scale
    // The hinge is the seam, in the picture's scaled coordinates.
    EXPECT_NEAR(layer->position().x, 0.32 * 1000, 1e-9);
    EXPECT_EQ(b->shadowView()->superview(), nullptr);
    // The icon 10 points inside the page's corner; a tap is taken only there.
    const CGRect icon = b->iconView()->frame();
    EXPECT_NEAR(CGRectGetMaxX(icon) + 10, 320 - c.boxX, 1e-9);
    EXPECT_TRUE(CGRectEqualToRect(b->getInteractiveRect(), CGRectInset(icon, -10, -10)));
    // Opening unfolds the other part flat.
    b->prepareToFullScreen();
    EXPECT_TRUE(b->iconView()->isHidden());
    b->setFrame_forThumb(CGRectMake(0, 0, 320, 480), false);
    EXPECT_EQ(b->bottomImageView()->layer()->transform().m13, 0);
    b->startFullScreen();
    EXPECT_TRUE(b->bottomImageView()->isHidden() && b->topImageView()->isHidden());
    b->stopFullScreen();
    EXPECT_FALSE(b->bottomImageView()->isHidden());
    b->setFrame_forThumb(CGRectMake(c.boxX, 100, 640, 224), true);
    EXPECT_NE(b->bottomImageView()->layer()->transform().m13, 0);
    b->finishFromFullScreen();
    EXPECT_FALSE(b->iconView()->isHidden());
  }
}

TEST_F(SpreadTest, NarrowPicturesAndOddTransformsStayWhole) {
  TestKit::useProfile("iphone5");
  const CGRect view = CGRectMake(0, 0, 320, 480);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double w, h, m11;
    bool split;
  } cases[] = {{400, 800, 1, false}, {600, 800, 1, true}, {2000, 700, 0, false},
               {2000, 700, -0.64, false}, {2000, 700, nan, false}};
  for (const auto& c : cases) {
    auto b = Spread(c.w, c.h, c.m11, 0, CGRectMake(20, 30, 200, 240), view);
    EXPECT_EQ(b->spreadActivity(), c.split) << c.w << " " << c.m11;
    EXPECT_EQ(b->topImageView() != nullptr, c.split) << c.w << " " << c.m11;
    if (!c.split) {
      const CGRect icon = b->iconView()->frame();
      EXPECT_NEAR(CGRectGetMaxX(icon), 320 - 20 - 10, 1e-9);
      EXPECT_NEAR(CGRectGetMaxY(icon), 480 - 30 - 10, 1e-9);
    }
  }
}

// ------------------------------------------------------------ galleries

class GalleryTest : public BrowsersTest {
 protected:
  Ref<QVImageGalleryBrowser> Gallery(int64_t cells, double width = 200) {
    for (int64_t i = 0; i < cells; ++i) page->cells[i] = Info(2, Picture(100, 80), CGRectMake(0, 0, width, 160));
    for (int64_t i = 0; i < cells; ++i)
      page->titles.push_back(NSArray::arrayWithObject(UIImageView::alloc()->initWithFrame(CGRectMake(0, 0, 50, 10))));
    auto model = Model(page->cells[0], 7, cells);
    auto b = QVImageGalleryBrowser::alloc()->initWithFrame(CGRectMake(20, 40, width, 160));
    b->setImageModel(model);
    b->setOldView(window);
    b->setClipBox(CGRectMake(0, 0, 100, 80));
    b->initialize();
    b->prepareToShow();
    auto strip = QVGalleryTitleView::alloc()->initWithFrame(CGRectMake(20, 200, width, 40));
    strip->setCellCount(cells);
    strip->initialize();
    strip->setTitles_forIndex(page->titles[0], 0);
    window->addSubview(strip);
    window->addSubview(b);
    b->setTitleView(strip);
    return b;
  }
  // A drag by dx in the given number of steps over the seconds, then let go
  // and the settling animation run.
  static bool Drag(const Ref<QVImageGalleryBrowser>& b, double dx, int steps, double seconds) {
    const CGPoint from = CGPointMake(100, 80);
    bool taken = b->panAtState_beginPoint_currentPoint(UIGestureRecognizerStateBegan, from, from);
    for (int i = 1; i <= steps; ++i) {
      TestKit::advance(seconds / steps);
      taken = b->panAtState_beginPoint_currentPoint(UIGestureRecognizerStateChanged, from,
                                                     CGPointMake(from.x + dx * i / steps, from.y)) && taken;
    }
    taken = b->panAtState_beginPoint_currentPoint(UIGestureRecognizerStateEnded, from,
                                                   CGPointMake(from.x + dx, from.y)) && taken;
    TestKit::advance(0.3);
    return taken;
  }
};

TEST_F(GalleryTest, SwipesSettleByTheQuarterRuleAndFlicks) {
  struct Case {
    double dx;
    int steps;
    double seconds;
    int64_t cell;
  } cases[] = {
      {-45, 10, 1.0, 0},   // slow and short: back
      {-55, 10, 1.0, 1},   // past a quarter of 200
      {-20, 4, 0.2, 1},    // a flick: 4 samples within 0.3 s, 20 points
      {-20, 3, 0.2, 0},    // three samples are not a flick
      {-6, 4, 0.2, 0},     // 6 points are not a flick
      {-20, 4, 0.5, 0},    // too slow for one
  };
  for (const auto& c : cases) {
    page->cells.clear();
    page->titles.clear();
    auto b = Gallery(5);
    EXPECT_TRUE(Drag(b, c.dx, c.steps, c.seconds)) << c.dx << " " << c.steps << " " << c.seconds;
    EXPECT_EQ(b->getChildIndex(), c.cell) << c.dx << " " << c.steps << " " << c.seconds;
  }
}

TEST_F(GalleryTest, CellsTitlesAndLoadedNeighbours) {
  auto b = Gallery(5);
  EXPECT_EQ(b->loadedCells(), (std::vector<int64_t>{0, 1}));
  Drag(b, -120, 10, 1);
  EXPECT_EQ(b->getChildIndex(), 1);
  EXPECT_EQ(b->imageObj(), b->images()->objectForKeyAs<QVImageBrowserObject>(NSNumber::numberWithInteger(1)));
  EXPECT_EQ(b->titleView()->pageControl()->currentPage(), 1);
  EXPECT_EQ(b->titleView()->titles(), page->titles[1]);
  EXPECT_EQ(b->imageModel()->getCellIndex(), 1);
  Drag(b, -120, 10, 1);
  Drag(b, -120, 10, 1);
  EXPECT_EQ(b->getChildIndex(), 3);
  EXPECT_EQ(b->loadedCells(), (std::vector<int64_t>{2, 3, 4}));
  // The current cell is centred, its neighbours whole widths beside it.
  const double x = b->imageObj()->panelView()->frame().origin.x;
  EXPECT_EQ(b->images()->objectForKeyAs<QVImageBrowserObject>(NSNumber::numberWithInteger(4))->panelView()->frame().origin.x,
            x + 200);
  Drag(b, 150, 10, 1);
  EXPECT_EQ(b->getChildIndex(), 2);
  EXPECT_EQ(b->loadedCells(), (std::vector<int64_t>{1, 2, 3}));
}

TEST_F(GalleryTest, EndsOnThePageAndFullScreen) {
  auto b = Gallery(3);
  EXPECT_TRUE(b->isReachSideSwipLeft(false));
  EXPECT_FALSE(b->isReachSideSwipLeft(true));
  // On the page the first cell does not go further right: the reader turns.
  EXPECT_FALSE(Drag(b, 60, 5, 1));
  EXPECT_EQ(b->getChildIndex(), 0);
  Drag(b, -150, 5, 1);
  Drag(b, -150, 5, 1);
  ASSERT_EQ(b->getChildIndex(), 2);
  EXPECT_TRUE(b->isReachSideSwipLeft(true));
  EXPECT_FALSE(Drag(b, -60, 5, 1));
  EXPECT_EQ(b->getChildIndex(), 2);

  // Full screen the ends stretch by the 0.75 power and spring back.
  b->setFrame_forThumb(CGRectMake(0, 0, 200, 400), false);
  const CGPoint from = CGPointMake(100, 80);
  EXPECT_TRUE(b->panAtState_beginPoint_currentPoint(UIGestureRecognizerStateBegan, from, from));
  EXPECT_TRUE(b->panAtState_beginPoint_currentPoint(UIGestureRecognizerStateChanged, from,
                                                     CGPointMake(from.x - 81, from.y)));
  const double centred = std::floor((200 - b->imageObj()->panelView()->frame().size.width) / 2);
  EXPECT_NEAR(b->imageObj()->panelView()->frame().origin.x, std::floor(centred - 27), 1);  // 81^0.75 = 27
  EXPECT_TRUE(b->panAtState_beginPoint_currentPoint(UIGestureRecognizerStateEnded, from,
                                                     CGPointMake(from.x - 81, from.y)));
  TestKit::advance(0.3);
  EXPECT_EQ(b->getChildIndex(), 2);
  EXPECT_EQ(b->imageObj()->panelView()->frame().origin.x, centred);
}

TEST_F(GalleryTest, OneCellNarrowAndFullScreenDrags) {
  auto one = Gallery(1);
  EXPECT_FALSE(Drag(one, -80, 5, 1));
  EXPECT_FALSE(Drag(one, 80, 5, 1));
  EXPECT_EQ(one->getChildIndex(), 0);

  // A long drag full screen passes cells, loading each, and stops at the end.
  page->cells.clear();
  page->titles.clear();
  auto b = Gallery(6);
  b->setFrame_forThumb(CGRectMake(0, 0, 200, 400), false);
  const CGPoint from = CGPointMake(100, 80);
  b->panAtState_beginPoint_currentPoint(UIGestureRecognizerStateBegan, from, from);
  TestKit::advance(0.5);
  b->panAtState_beginPoint_currentPoint(UIGestureRecognizerStateChanged, from, CGPointMake(from.x - 430, from.y));
  EXPECT_EQ(b->loadedCells(), (std::vector<int64_t>{0, 1, 2, 3}));
  b->panAtState_beginPoint_currentPoint(UIGestureRecognizerStateEnded, from, CGPointMake(from.x - 430, from.y));
  TestKit::advance(0.3);
  EXPECT_EQ(b->getChildIndex(), 2);  // two widths and 30 points
  Drag(b, -2000, 10, 1);
  EXPECT_EQ(b->getChildIndex(), 5);

  // A browser of no width takes no swipe.
  page->cells.clear();
  page->titles.clear();
  auto flat = Gallery(3, 0);
  EXPECT_FALSE(Drag(flat, -50, 5, 1));
  EXPECT_EQ(flat->getChildIndex(), 0);
}

TEST_F(GalleryTest, TitleStripHits) {
  auto b = Gallery(3);
  const CGPoint onStrip = CGPointMake(60, 210);
  auto hit = b->hitTestWithPoint(onStrip);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->objType(), 7u);
  EXPECT_EQ(hit->otherPoint(), id(b));
  EXPECT_TRUE(CGRectEqualToRect(hit->boundingBox(), b->titleView()->frame()));
  auto off = b->hitTestWithPoint(CGPointMake(60, 100));
  EXPECT_EQ(off->objType(), QVEHitTestObjectInfo::kNoObject);
  page->footnote = QVEHitTestObjectInfo::new_();
  page->footnote->setObjType(8);
  EXPECT_EQ(b->hitTestWithPoint(onStrip)->objType(), 8u);  // a footnote keeps its own result
}

}  // namespace
