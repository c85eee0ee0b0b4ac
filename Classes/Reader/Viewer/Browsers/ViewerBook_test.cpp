// The viewers over a book made by the test, its pictures from corpus books
// (skipped when those are absent).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Classes/EngineBridge/Header/QVPageBuffer.h"
#include "Classes/Reader/Viewer/Browsers/Header/QVImageBlockBrowser.h"
#include "Classes/Reader/Viewer/Browsers/Header/QVImageGalleryBrowser.h"
#include "Classes/Reader/Viewer/Browsers/Header/QVImageSpreadBrowser.h"
#include "Classes/Reader/Viewer/Header/QVReadingImageModel.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIWindow.h"
#include "Classes/TestSupport/Reader/Header/ViewerBook.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

using viewer_test::PageElements;
using viewer_test::ViewerBook;

std::string U(const Ref<NSString>& s) { return s ? s->utf8() : "<nil>"; }

class ViewerBookTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    TestKit::useProfile("iphone6plus");
    book = std::make_unique<ViewerBook>();
    if (!book->open(414, 736, 3, false)) GTEST_SKIP() << "corpus books or fonts missing";
    elements = PageElements::new_();
    page = book->page(0, 0);
    ASSERT_TRUE(page);
  }
  void TearDown() override {
    elements = nullptr;
    page = nullptr;
    book.reset();
    UITestCase::TearDown();
  }
  Ref<QVReadingImageModel> GalleryModel() {
    auto galleries = page->getGalleryIteratorWrapper();
    if (!galleries || !galleries->moveToNext()) return nullptr;
    auto info = galleries->getCurrentGalleryInfo();
    elements->gallery = as<QVEGalleryWrapper>(info->otherPoint());
    keep.push_back(galleries);
    return QVReadingImageModel::alloc()->initWithDatasource_objInfo(Weak<QVReadingImageDataSource>(elements), info);
  }
  Ref<QVReadingImageModel> BlockModel() {
    auto blocks = page->getImgBlockIteratorWrapper();
    while (blocks && blocks->moveToNext()) {
      auto info = blocks->getCurImgBlockInfo();
      if (info && info->objType() == kQVImageObjTypeImageBlock) {
        keep.push_back(blocks);
        elements->callouts = as<QVEImageBlockInfo>(info->otherPoint())->multiCalloutWrapper();
        return QVReadingImageModel::alloc()->initWithDatasource_objInfo(Weak<QVReadingImageDataSource>(elements),
                                                                       info);
      }
    }
    return nullptr;
  }
  std::unique_ptr<ViewerBook> book;
  Ref<PageElements> elements;
  Ref<QVEPageWrapper> page;
  std::vector<id> keep;
};

TEST_F(ViewerBookTest, ModelsOverTheBooksGalleryAndImageBlock) {
  auto gallery = GalleryModel();
  ASSERT_TRUE(gallery);
  EXPECT_EQ(gallery->getCellCount(), 3);
  EXPECT_EQ(U(gallery->getMainTitleByIndex(0)), "(1/3) Haruko at the gate");
  EXPECT_EQ(U(gallery->getSubTitleByIndex(1)), "The second cell");
  EXPECT_EQ(U(gallery->getSubTitleByIndex(2)), "(1/3) A cell with a caption only");
  auto second = gallery->getImageByIndex(1);
  ASSERT_TRUE(second);
  EXPECT_NE(second, gallery->getImageByIndex(0));
  gallery->setCellIndex(2);
  EXPECT_EQ(elements->gallery->curActiveCell(), 2);
  EXPECT_EQ(U(gallery->getMainTitleByIndex(0)), "(3/3) Haruko at the gate");

  auto block = BlockModel();
  ASSERT_TRUE(block);
  EXPECT_EQ(block->getCellCount(), 4);
  EXPECT_EQ(block->getImageByIndex(3), block->getImageByIndex(0));
  EXPECT_EQ(U(block->getMainTitleByIndex(0)), "Upper left");
  EXPECT_EQ(U(block->getMainTitleByIndex(3)), "Lower right");
  EXPECT_EQ(U(block->getSubTitleByIndex(3)), "What the Lower right corner shows.");
  EXPECT_EQ(block->getCalloutBasicInfo(1)->imageScale(), 2);
  EXPECT_EQ(block->getCalloutBasicInfo(1)->target().x, 520);
}

}  // namespace

namespace {

using viewer_test::PageElements;
using viewer_test::ViewerBook;

// The viewers placed over rendered pages as the page loader places them,
// driven in the reading controller's calling order.
class OnTheClockTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
  bool Start(const char* profile) {
    book.reset();
    TestKit::useProfile(profile);
    const auto& p = TestKit::currentProfile();
    book = std::make_unique<ViewerBook>();
    if (!book->open(p.screen.width, p.screen.height, p.scale, p.idiom == UIUserInterfaceIdiomPad)) return false;
    window = TestKit::makeKeyWindow();
    elements = PageElements::new_();
    return true;
  }
  void TearDown() override {
    pageView = nullptr;
    window = nullptr;
    elements = nullptr;
    keep.clear();
    book.reset();
    UITestCase::TearDown();
  }
  // The page drawn into a view that fills the window.
  Ref<UIView> PageView(const Ref<QVEPageWrapper>& page) {
    const CGSize size = window->bounds().size;
    const double s = TestKit::currentProfile().scale;
    auto image = page->renderPageIntoBuffer_style(
        QVPageBuffer::make(static_cast<int64_t>(size.width * s), static_cast<int64_t>(size.height * s)),
        page->renderStyleForColorMode(0));
    auto view = UIImageView::alloc()->initWithFrame(window->bounds());
    view->setImage(image);
    view->setBackgroundColor(UIColor::whiteColor());
    window->addSubview(view);
    pageView = view;
    return view;
  }
  Ref<QVReadingImageModel> Model(const Ref<QVEHitTestObjectInfo>& info) {
    return QVReadingImageModel::alloc()->initWithDatasource_objInfo(Weak<QVReadingImageDataSource>(elements), info);
  }
  // The reading controller's move to the reading area and back.
  void Open(const Ref<QVImageBrowser>& b) {
    b->setResetImageFrame(true);
    b->prepareToFullScreen();
    b->removeFromSuperview();
    window->addSubview(b);
    UIView::animateWithDuration_animations_completion(
        0.4, [b, this] { b->setFrame_forThumb(window->bounds(), false); }, [b](bool) { b->startFullScreen(); });
  }
  void Close(const Ref<QVImageBrowser>& b, CGRect onPage) {
    b->stopFullScreen();
    UIView::animateWithDuration_animations_completion(
        0.4, [b, onPage] { b->setFrame_forThumb(onPage, true); }, [b](bool) { b->finishFromFullScreen(); });
  }
  std::unique_ptr<ViewerBook> book;
  Ref<UIWindow> window;
  Ref<UIView> pageView;
  Ref<PageElements> elements;
  std::vector<id> keep;
};

CGPoint Middle(const Ref<UIView>& v, const Ref<UIView>& in) {
  return v->convertPoint_toView(CGPointMake(v->bounds().size.width / 2, v->bounds().size.height / 2), in);
}

// A tap that chooses a callout, as the reading controller runs it.
void Choose(const Ref<QVImageBlockBrowser>& b, CGPoint p) {
  const int64_t c = b->getImageBlockIndexByPoint(p);
  if (c == -1 || c == b->getExpandIndex()) {
    b->setImageBlockNotExpand();
    return;
  }
  Weak<QVImageBlockBrowser> weak = b;
  b->hideImageBlockTitleView([weak, c] {
    UIView::animateWithDuration_delay_options_animations_completion(
        0.5, 0, UIViewAnimationOptionCurveEaseInOut,
        [weak, c] {
          if (auto me = weak.lock()) me->focusInImageBlock(c);
        },
        [weak, c](bool) {
          if (auto me = weak.lock()) me->didExpandActionAtIndex(c);
        });
  });
}

TEST_F(OnTheClockTest, ImageBlockCalloutsOnThePageAndFullScreen) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    if (!Start(profile)) GTEST_SKIP() << "corpus books or fonts missing";
    Ref<QVEPageWrapper> page;
    Ref<QVEHitTestObjectInfo> info;
    Ref<UIView> view;
    for (int64_t n = 0; n < 4 && !info; ++n) {
      page = book->page(0, n);
      if (!page) break;
      // Drawn first: the page's objects are read from the drawn page.
      if (view) view->removeFromSuperview();
      view = PageView(page);
      auto blocks = page->getImgBlockIteratorWrapper();
      while (blocks && blocks->moveToNext()) {
        auto i = blocks->getCurImgBlockInfo();
        if (i && i->objType() == kQVImageObjTypeImageBlock) {
          info = i;
          keep.push_back(blocks);
          break;
        }
      }
    }
    ASSERT_TRUE(info);
    elements->callouts = as<QVEImageBlockInfo>(info->otherPoint())->multiCalloutWrapper();
    auto model = Model(info);
    const CGRect box = model->boundingBox(), nav = elements->callouts->getNavigationRect();
    const CGRect frame = CGRectMake(box.origin.x, box.origin.y, box.size.width, CGRectGetMaxY(nav) - box.origin.y);
    auto b = QVImageBlockBrowser::alloc()->initWithFrame(frame);
    b->setImageModel(model);
    b->setOldView(view);
    b->setNavigationRect(CGRectMake(0, nav.origin.y - box.origin.y, nav.size.width, nav.size.height));
    b->setImageBlockRect(CGRectMake(0, 0, std::round(box.size.width), std::round(box.size.height)));
    b->initialize();
    view->addSubview(b);
    TestKit::runUntilIdle();
    EXPECT_SNAPSHOT(window, "image-block-on-page");

    // A callout's button: fold (0.1 s), focus (0.5 s), open the bubble.
    auto second = b->btnBlocks()->objectForKeyAs<UIButton>(NSNumber::numberWithInteger(1));
    ASSERT_TRUE(second);
    const CGPoint tap = Middle(second, b);
    ASSERT_TRUE(b->pointOnImageBlockActiveArea(tap));
    Choose(b, tap);
    TestKit::advance(0.1 + 0.25);
    EXPECT_FALSE(b->imageBlockIsExpand(1));  // still moving
    const double midWidth = b->imageObj()->panelView()->layer()->presentation().bounds.size.width;
    TestKit::advance(0.26);
    EXPECT_TRUE(b->imageBlockIsExpand(1));
    EXPECT_EQ(b->getExpandIndex(), 1);
    EXPECT_EQ(b->zoomScale(), 2);
    const double zoomed = b->imageObj()->panelView()->frame().size.width;
    EXPECT_NEAR(zoomed, 2 * std::round(box.size.width), 2);
    EXPECT_GT(midWidth, box.size.width + 1);
    EXPECT_LT(midWidth, zoomed - 1);
    TestKit::runUntilIdle();
    EXPECT_SNAPSHOT(window, "image-block-bubble");

    // The same callout again: back to the whole image.
    Choose(b, tap);
    TestKit::advance(0.7);
    EXPECT_EQ(b->getExpandIndex(), -1);
    EXPECT_EQ(b->zoomScale(), 1);
    EXPECT_NEAR(b->imageObj()->panelView()->frame().size.width, std::round(box.size.width), 1);

    // Full screen keeps the expansion; leaving returns to the whole image.
    Choose(b, tap);
    TestKit::advance(0.7);
    Open(b);
    TestKit::advance(0.5);
    EXPECT_FALSE(b->isThumb());
    EXPECT_EQ(b->getExpandIndex(), 1);
    EXPECT_TRUE(b->imageBlockIsExpand(1));
    EXPECT_EQ(b->mainTitle()->utf8(), "Upper right");
    EXPECT_EQ(b->subTitle()->utf8(), "What the Upper right corner shows.");
    TestKit::runUntilIdle();
    EXPECT_SNAPSHOT(window, "image-block-full-screen");
    Close(b, frame);
    TestKit::advance(0.7);
    EXPECT_TRUE(b->isThumb());
    EXPECT_EQ(b->getExpandIndex(), -1);
    EXPECT_EQ(b->zoomScale(), 1);
    EXPECT_FALSE(b->imageBlockIsExpand(1));
    b->removeFromSuperview();
    view->addSubview(b);

    // Full screen again: a double tap goes to the natural size and back.
    Open(b);
    TestKit::advance(0.5);
    const CGPoint centre = CGPointMake(b->bounds().size.width / 2, b->bounds().size.height / 2);
    b->toggleZoom(centre);
    TestKit::advance(0.4);
    // The 700-point picture is larger than the phone's screen, not the tablet's.
    if (std::string(profile) == "ipad")
      EXPECT_EQ(b->zoomScale(), 1);
    else
      EXPECT_NEAR(b->zoomScale(), 700.0 / 414, 0.01);
    b->toggleZoom(centre);
    TestKit::advance(0.4);
    EXPECT_EQ(b->zoomScale(), 1);
    // A pinch hides the bar and the badges while it runs and brings them back.
    auto pinch = UIPinchGestureRecognizer::alloc()->initWithTarget_action(b, "zoom:");
    b->addGestureRecognizer(pinch);
    TestKit::pinch(TestKit::centerOf(b), 100, 180, 0.3);
    EXPECT_TRUE(b->fullNavigationPanel()->isHidden());
    EXPECT_EQ(b->getBlockTitleViewByIndex(0)->btnTarget()->alpha(), 0);
    TestKit::advance(0.5);
    EXPECT_GT(b->zoomScale(), 1.5);
    EXPECT_FALSE(b->fullNavigationPanel()->isHidden());
    EXPECT_EQ(b->getBlockTitleViewByIndex(0)->btnTarget()->alpha(), 1);
    EXPECT_TRUE(b->curScrollView());
    b->removeGestureRecognizer(pinch);
    b->toggleZoom(centre);
    TestKit::advance(0.4);
    EXPECT_EQ(b->zoomScale(), 1);
    Close(b, frame);
    TestKit::advance(0.7);
    pageView->removeFromSuperview();
  }
}

}  // namespace

namespace {

TEST_F(OnTheClockTest, SpreadUnfoldsDuringTheMoveAndFoldsBack) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    if (!Start(profile)) GTEST_SKIP() << "corpus books or fonts missing";
    for (int64_t chapter : {1, 2}) {
      SCOPED_TRACE(chapter);
      auto page = book->page(chapter, 0);
      ASSERT_TRUE(page);
      auto view = PageView(page);
      auto images = page->getImageIteratorWrapper();
      ASSERT_TRUE(images && images->moveToNext());
      auto info = images->getCurrentImageInfo();
      keep.push_back(images);
      ASSERT_EQ(info->objType(), kQVImageObjTypeSpread);
      auto model = Model(info);
      const CGRect box = info->boundingBox();
      auto b = QVImageSpreadBrowser::alloc()->initWithFrame(box);
      b->setImageModel(model);
      b->setOldView(view);
      b->setClipBox(model->getClipBoxByIndex(0));
      b->setMatrix(info->matrix());
      b->setPageFrame(view->frame());
      b->setPanelBounds(window->bounds());
      b->prepareToShow();
      b->initialize();
      view->addSubview(b);
      TestKit::runUntilIdle();
      ASSERT_TRUE(b->spreadActivity());
      EXPECT_EQ(b->topIsRightImage(), chapter == 2);
      // The two parts make the whole picture.
      EXPECT_NEAR(b->topFrame().size.width + b->bottomFrame().size.width, 732, 1);
      const std::string side = chapter == 1 ? "left" : "right";
      EXPECT_SNAPSHOT(window, "spread-" + side + "-on-page");
      const double folded = b->bottomImageView()->layer()->transform().m13;
      EXPECT_NE(folded, 0);

      // The icon opens it; elsewhere on the picture a tap is not the viewer's.
      EXPECT_TRUE(CGRectContainsPoint(b->getInteractiveRect(), b->iconView()->center()));
      EXPECT_FALSE(CGRectContainsPoint(b->getInteractiveRect(), CGPointMake(10, 10)));
      Open(b);
      TestKit::advance(0.2);
      const double half = b->bottomImageView()->layer()->presentation().transform.m13;
      EXPECT_GT(std::fabs(half), 0);
      EXPECT_LT(std::fabs(half), std::fabs(folded) * 0.999);
      if (chapter == 1) {
        EXPECT_SNAPSHOT(window, "spread-halfway");
      }
      TestKit::advance(0.3);
      EXPECT_FALSE(b->isThumb());
      EXPECT_EQ(b->bottomImageView()->layer()->transform().m13, 0);
      EXPECT_TRUE(b->bottomImageView()->isHidden());
      EXPECT_SNAPSHOT(window, "spread-" + side + "-full-screen");

      Close(b, box);
      TestKit::advance(0.5);
      EXPECT_TRUE(b->isThumb());
      EXPECT_FALSE(b->bottomImageView()->isHidden());
      EXPECT_NEAR(b->bottomImageView()->layer()->transform().m13, folded, 1e-9);
      EXPECT_FALSE(b->iconView()->isHidden());
      b->removeFromSuperview();
      view->removeFromSuperview();
    }
  }
}

TEST_F(OnTheClockTest, GallerySwipesChangeTheCellTitlesAndDots) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    if (!Start(profile)) GTEST_SKIP() << "corpus books or fonts missing";
    auto page = book->page(0, 0);
    ASSERT_TRUE(page);
    auto view = PageView(page);
    auto galleries = page->getGalleryIteratorWrapper();
    ASSERT_TRUE(galleries && galleries->moveToNext());
    auto info = galleries->getCurrentGalleryInfo();
    keep.push_back(galleries);
    auto gallery = as<QVEGalleryWrapper>(info->otherPoint());
    elements->gallery = gallery;
    auto model = Model(info);
    const CGRect box = model->boundingBox();
    auto b = QVImageGalleryBrowser::alloc()->initWithFrame(box);
    b->setImageModel(model);
    b->setOldView(view);
    b->setClipBox(model->getClipBoxByIndex(0));
    b->initialize();
    b->prepareToShow();
    const CGRect all = gallery->boundary(), pictures = gallery->imageBoundary();
    const CGRect titleBox = CGRectMake(all.origin.x, CGRectGetMaxY(pictures), all.size.width,
                                       CGRectGetMaxY(all) - CGRectGetMaxY(pictures));
    elements->titleOrigin = CGPointMake(titleBox.origin.x - all.origin.x, titleBox.origin.y - all.origin.y);
    auto strip = QVGalleryTitleView::alloc()->initWithFrame(titleBox);
    strip->setCellCount(model->getCellCount());
    strip->setIsNightTheme(false);
    strip->initialize();
    strip->setTitles_forIndex(model->getCurrentImageTitles(), 0);
    view->addSubview(strip);
    view->addSubview(b);
    b->setTitleView(strip);
    TestKit::runUntilIdle();
    EXPECT_SNAPSHOT(window, "gallery-on-page-day");

    // A swipe to the left, past a quarter of the width: the next cell.
    const double W = b->bounds().size.width;
    const CGPoint from = CGPointMake(W * 0.8, box.size.height / 2);
    auto swipe = [&](double dx) {
      b->panAtState_beginPoint_currentPoint(UIGestureRecognizerStateBegan, from, from);
      for (int i = 1; i <= 10; ++i) {
        TestKit::advance(0.05);
        b->panAtState_beginPoint_currentPoint(UIGestureRecognizerStateChanged, from,
                                              CGPointMake(from.x + dx * i / 10, from.y));
      }
      const bool taken = b->panAtState_beginPoint_currentPoint(UIGestureRecognizerStateEnded, from,
                                                               CGPointMake(from.x + dx, from.y));
      TestKit::advance(0.3);
      return taken;
    };
    EXPECT_TRUE(swipe(-W * 0.4));
    EXPECT_EQ(b->getChildIndex(), 1);
    EXPECT_EQ(gallery->curActiveCell(), 1);
    EXPECT_EQ(strip->pageControl()->currentPage(), 1);
    EXPECT_EQ(b->mainTitle()->utf8(), "(2/3) On the stairs");
    EXPECT_EQ(b->loadedCells(), (std::vector<int64_t>{0, 1, 2}));
    EXPECT_TRUE(swipe(-W * 0.4));
    EXPECT_EQ(b->subTitle()->utf8(), "(3/3) A cell with a caption only");
    EXPECT_EQ(b->loadedCells(), (std::vector<int64_t>{1, 2}));
    // The last cell on the page: the swipe is the reader's.
    EXPECT_TRUE(b->isReachSideSwipLeft(true));
    EXPECT_FALSE(swipe(-W * 0.4));
    EXPECT_EQ(b->getChildIndex(), 2);
    strip->setIsNightTheme(true);
    elements->colorMode = 1;
    strip->setTitles_forIndex(model->getCurrentImageTitles(), 2);
    elements->colorMode = 0;
    strip->setBackgroundColor(UIColor::colorWithWhite_alpha(0.15, 1));
    TestKit::runUntilIdle();
    EXPECT_SNAPSHOT(strip, "gallery-titles-night");
    strip->setBackgroundColor(UIColor::whiteColor());
    strip->setIsNightTheme(false);
    strip->setTitles_forIndex(model->getCurrentImageTitles(), 2);
    EXPECT_SNAPSHOT(strip, "gallery-titles-day");

    // Full screen: a swipe back, and the neighbours hidden while zoomed.
    Open(b);
    TestKit::advance(0.5);
    EXPECT_SNAPSHOT(window, "gallery-full-screen");
    EXPECT_TRUE(swipe(b->bounds().size.width * 0.4));
    EXPECT_EQ(b->getChildIndex(), 1);
    // The 600 x 837 picture is larger than the phone's screen only.
    const bool phone = std::string(profile) != "ipad";
    b->toggleZoom(CGPointMake(b->bounds().size.width / 2, b->bounds().size.height / 2));
    TestKit::advance(0.4);
    EXPECT_EQ(b->zoomScale() > 1, phone);
    for (int64_t i : b->loadedCells()) {
      auto object = b->images()->objectForKeyAs<QVImageBrowserObject>(NSNumber::numberWithInteger(i));
      if (phone) {
        EXPECT_EQ(object->panelView()->isHidden(), i != 1) << i;
      }  // only the zoomed cell shows
    }
    if (phone) {
      b->toggleZoom(CGPointMake(10, 10));
      TestKit::advance(0.4);
      EXPECT_EQ(b->zoomScale(), 1);
      for (int64_t i : b->loadedCells())
        EXPECT_FALSE(
            b->images()->objectForKeyAs<QVImageBrowserObject>(NSNumber::numberWithInteger(i))->panelView()->isHidden());
    }
    Close(b, box);
    TestKit::advance(0.5);
    EXPECT_TRUE(b->isThumb());
    b->removeFromSuperview();
    strip->removeFromSuperview();
    view->removeFromSuperview();
  }
}

}  // namespace
