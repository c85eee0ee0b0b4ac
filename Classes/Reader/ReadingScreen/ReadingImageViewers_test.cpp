// The picture viewers of a test-made book (its pictures from corpus books)
// on the reading screen, driven as a reader drives them: taps on the
// callouts, the spread's icon and the close button, drags on the gallery,
// double taps and pinches full screen. Skipped when the corpus is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Reader/Header/ReadingIndexFunctions.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Classes/Reader/View/Header/ReadingPageElements.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Classes/Reader/Viewer/Browsers/Header/QVImageBlockBrowser.h"
#include "Classes/Reader/Viewer/Browsers/Header/QVImageGalleryBrowser.h"
#include "Classes/Reader/Viewer/Browsers/Header/QVImageSpreadBrowser.h"
#include "Classes/TestSupport/Reader/Header/ViewerBook.h"
#include "Classes/Reader/Viewer/Header/QVGalleryTitleView.h"
#include "Classes/Reader/Viewer/Header/QVImageBrowserObject.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace fs = std::filesystem;

namespace {

std::string U(const Ref<NSString>& s) { return s ? s->utf8() : "<nil>"; }

class ReaderImageViewersTest : public TestKit::UITestCase, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    if (!fs::exists(reading_screen_test::kSerif)) GTEST_SKIP() << "fonts-dejavu-core is needed";
    pictures_ = viewer_test::CorpusPictures();
    if (!pictures_.complete()) GTEST_SKIP() << "the corpus books are absent";
    TestKit::useProfile(GetParam());
    ASSERT_TRUE(reading_screen_test::startReadingDevice(std::string("image-viewers-") + GetParam(), SORVEL_APP_BUNDLE,
                                                        SORVEL_BINARY_DIR, &root_, &hub));
    engine_ = true;
  }
  void TearDown() override {
    if (hub && hub->userSetting() && hub->userSetting()->isNightThemeInConfigFile())
      NSNotificationCenter::defaultCenter()->postNotificationName_object("kSwitchNightModeClicked"_ns, nullptr);
    TestKit::runUntilIdle();
    view = nullptr;
    if (nav) window->setRootViewController(nullptr);
    nav = nullptr;
    window = nullptr;
    if (screen) screen->onClose();
    screen = nullptr;
    TestKit::runUntilIdle();
    if (engine_) {
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    ReadingElementViewers::reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
    UITestCase::TearDown();
  }
  // As the shell opens it: the screen in its navigation, the first page shown.
  bool show() {
    const std::string path = (root_ / "viewers.epub").string();
    if (!viewer_test::WriteBook(path, pictures_)) return false;
    auto book = hub->bookManager()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(nsstr(path)), false);
    if (!book) return false;
    screen = ReadingViewController::alloc()->initWithBookPath_orBookID_withPassword_error(nullptr, book->bookID(),
                                                                                         nullptr, nullptr);
    if (!screen) return false;
    window = TestKit::makeKeyWindow();
    nav = UINavigationController::alloc()->initWithRootViewController(screen);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    TestKit::runUntilIdle();
    if (auto pb = screen->readingDataSource()->pageBreaker()) pb->waitUntilIdle();
    TestKit::runUntilIdle();
    view = screen->readingView();
    return view != nullptr;
  }
  // The shown page of a chapter holding a viewer of kind T, searched from
  // the chapter's first page.
  template <class T>
  Ref<T> viewerIn(int64_t chapter, Ref<ReadingPanelPage>* onPage = nullptr) {
    for (int64_t n = 0; n < 4; ++n) {
      screen->jumpToPage(ReadingIndexMake(2, chapter, n));
      TestKit::runUntilIdle();
      // Only the page on screen: a neighbour's viewers are not under the finger.
      if (auto panel = view->curPanel())
        for (auto& page : panel->readingPages()) {
          if (!page || page->pageNumber().chapterIndex != chapter) continue;
          auto list = page->imageBrowsers();
          for (NSUInteger i = 0; list && i < list->count(); ++i)
            if (auto v = std::dynamic_pointer_cast<T>(list->objectAtIndex(i))) {
              if (onPage) *onPage = page;
              return v;
            }
        }
    }
    return nullptr;
  }
  // A point on the viewer, in window coordinates.
  static CGPoint at(const Ref<UIView>& v, double fx, double fy) {
    const CGRect b = v->bounds();
    return TestKit::pointIn(v, CGPointMake(b.size.width * fx, b.size.height * fy));
  }
  // A full-screen viewer closes from a tap on its picture.
  static bool closeButtonPoint(const Ref<QVImageBrowser>& b, CGPoint* out) {
    const CGPoint middle = CGPointMake(b->bounds().size.width / 2, b->bounds().size.height / 2);
    *out = TestKit::pointIn(b, middle);
    return b->pointOnCloseButton(middle);
  }
  // A one-finger drag as the screen's pan recogniser reports it to the
  // screen's handler (window points), on the clock.
  void screenDrag(CGPoint from, CGPoint to, double seconds) {
    auto g = UIPanGestureRecognizer::alloc()->init();
    view->addGestureRecognizer(g);
    TestKit::simulate(g, UIGestureRecognizerStateBegan, from);
    screen->selfOnPan(g);
    const int n = 10;
    for (int i = 1; i <= n; ++i) {
      TestKit::advance(seconds / n);
      TestKit::simulate(g, UIGestureRecognizerStateChanged,
                        CGPointMake(from.x + (to.x - from.x) * i / n, from.y + (to.y - from.y) * i / n));
      screen->selfOnPan(g);
    }
    TestKit::simulate(g, UIGestureRecognizerStateEnded, to);
    screen->selfOnPan(g);
    view->removeGestureRecognizer(g);
  }
  Ref<AccountManager> hub;
  Ref<ReadingViewController> screen;
  Ref<ReadingView> view;
  Ref<UIWindow> window;
  Ref<UINavigationController> nav;
  viewer_test::Pictures pictures_;
  fs::path root_;
  bool engine_ = false;
};

std::string Tag(const char* name) { return std::string("reader-viewers-") + name; }

TEST_P(ReaderImageViewersTest, CalloutTapsFoldFocusAndOpenTheBubble) {
  if (!show()) GTEST_SKIP() << "the book could not be made";
  auto b = viewerIn<QVImageBlockBrowser>(3);
  ASSERT_TRUE(b);
  TestKit::runUntilIdle();
  EXPECT_SNAPSHOT(window, Tag("image-block-on-page"));
  const double whole = b->imageObj()->panelView()->frame().size.width;

  // The second callout's button: the strip folds (0.1 s), the picture
  // moves to the callout (0.5 s), then its bubble opens.
  auto second = b->btnBlocks()->objectForKeyAs<UIButton>(NSNumber::numberWithInteger(1));
  ASSERT_TRUE(second);
  const CGPoint button = TestKit::centerOf(second);
  TestKit::tap(button);
  TestKit::advance(0.1 + 0.25);
  EXPECT_FALSE(b->imageBlockIsExpand(1)) << "still moving";
  const double mid = b->imageObj()->panelView()->layer()->presentation().bounds.size.width;
  EXPECT_GT(mid, whole + 1);
  TestKit::advance(0.3);
  EXPECT_EQ(b->getExpandIndex(), 1);
  EXPECT_TRUE(b->imageBlockIsExpand(1));
  EXPECT_EQ(b->zoomScale(), 2);
  EXPECT_NEAR(b->imageObj()->panelView()->frame().size.width, 2 * whole, 2);
  EXPECT_LT(mid, 2 * whole - 1);
  EXPECT_FALSE(screen->curImageBrowser()) << "moved on the page, not lifted";
  TestKit::runUntilIdle();
  EXPECT_SNAPSHOT(window, Tag("image-block-bubble"));

  // The same callout again: the whole image.
  TestKit::tap(button);
  TestKit::advance(0.7);
  EXPECT_EQ(b->getExpandIndex(), -1);
  EXPECT_EQ(b->zoomScale(), 1);
  EXPECT_NEAR(b->imageObj()->panelView()->frame().size.width, whole, 1);

  // Expanded, a tap on the picture off the callouts lifts it full screen
  // with the expansion kept.
  TestKit::tap(button);
  TestKit::advance(0.7);
  ASSERT_EQ(b->getExpandIndex(), 1);
  CGPoint off{};
  bool found = false;
  for (double fy = 0.1; fy < 0.6 && !found; fy += 0.05)
    for (double fx = 0.3; fx < 0.7 && !found; fx += 0.05) {
      const CGPoint local = CGPointMake(b->bounds().size.width * fx, b->bounds().size.height * fy);
      if (!b->pointOnImageBlockActiveArea(local)) {
        off = TestKit::pointIn(b, local);
        found = true;
      }
    }
  ASSERT_TRUE(found);
  TestKit::tap(off);
  TestKit::advance(0.5);
  EXPECT_EQ(screen->curImageBrowser(), b);
  EXPECT_FALSE(b->isThumb());
  EXPECT_EQ(b->getExpandIndex(), 1);
  EXPECT_TRUE(b->imageBlockIsExpand(1));
  EXPECT_EQ(U(b->mainTitle()), "Upper right");
  EXPECT_EQ(U(b->subTitle()), "What the Upper right corner shows.");
  TestKit::runUntilIdle();
  EXPECT_SNAPSHOT(window, Tag("image-block-full-screen"));

  // Leaving full screen (a drag down past 50 pt): the whole image on its page.
  screenDrag(at(b, 0.5, 0.4), at(b, 0.5, 0.4 + 120 / b->bounds().size.height), 0.3);
  TestKit::advance(0.7);
  EXPECT_FALSE(screen->curImageBrowser());
  EXPECT_TRUE(b->isThumb());
  EXPECT_EQ(b->getExpandIndex(), -1);
  EXPECT_EQ(b->zoomScale(), 1);
  EXPECT_FALSE(b->imageBlockIsExpand(1));
}

// The first chapter's image block comes after the gallery and a paragraph
// that ends at the foot of the page: it is shown on a later page.
TEST_P(ReaderImageViewersTest, TheImageBlockAfterTheGalleryHasItsPage) {
  if (!show()) GTEST_SKIP() << "the book could not be made";
  Ref<ReadingPanelPage> galleryPage, blockPage;
  ASSERT_TRUE(viewerIn<QVImageGalleryBrowser>(0, &galleryPage));
  ASSERT_TRUE(viewerIn<QVImageBlockBrowser>(0, &blockPage));
  EXPECT_EQ(blockPage->pageNumber().chapterIndex, 0);
  EXPECT_GT(blockPage->pageNumber().pageNum, galleryPage->pageNumber().pageNum);
  TestKit::runUntilIdle();
  EXPECT_SNAPSHOT(window, Tag("image-block-after-gallery"));
}

TEST_P(ReaderImageViewersTest, TheSpreadUnfoldsDuringTheMoveAndFoldsBack) {
  if (!show()) GTEST_SKIP() << "the book could not be made";
  for (int64_t chapter : {1, 2}) {
    SCOPED_TRACE(chapter);
    const std::string side = chapter == 1 ? "left" : "right";
    auto b = viewerIn<QVImageSpreadBrowser>(chapter);
    ASSERT_TRUE(b);
    TestKit::runUntilIdle();
    EXPECT_EQ(b->topIsRightImage(), chapter == 2);
    EXPECT_SNAPSHOT(window, Tag(("spread-" + side + "-on-page").c_str()));
    const double folded = b->bottomImageView()->layer()->transform().m13;
    EXPECT_NE(folded, 0);

    // A tap on its icon: the 0.4 s move unfolds it.
    TestKit::tap(TestKit::pointIn(b, b->iconView()->center()));
    TestKit::advance(0.2);
    EXPECT_EQ(screen->curImageBrowser(), b);
    const double half = b->bottomImageView()->layer()->presentation().transform.m13;
    EXPECT_GT(std::fabs(half), 0);
    EXPECT_LT(std::fabs(half), std::fabs(folded) * 0.999);
    EXPECT_SNAPSHOT(window, Tag(("spread-" + side + "-halfway").c_str()));
    TestKit::advance(0.3);
    EXPECT_FALSE(b->isThumb());
    EXPECT_EQ(b->bottomImageView()->layer()->transform().m13, 0);
    TestKit::runUntilIdle();
    EXPECT_SNAPSHOT(window, Tag(("spread-" + side + "-full-screen").c_str()));

    // A tap on it: back on the page, folded again.
    CGPoint close{};
    ASSERT_TRUE(closeButtonPoint(b, &close));
    TestKit::tap(close);
    TestKit::advance(1);
    EXPECT_FALSE(screen->curImageBrowser());
    EXPECT_TRUE(b->isThumb());
    EXPECT_FALSE(b->bottomImageView()->isHidden());
    EXPECT_NEAR(b->bottomImageView()->layer()->transform().m13, folded, 1e-9);
  }
}

TEST_P(ReaderImageViewersTest, GalleryDragsChangeTheCellTitlesAndDotsAndDoubleTapsZoom) {
  if (!show()) GTEST_SKIP() << "the book could not be made";
  Ref<ReadingPanelPage> page;
  auto b = viewerIn<QVImageGalleryBrowser>(0, &page);
  ASSERT_TRUE(b);
  ASSERT_TRUE(b->titleView());
  auto strip = b->titleView();
  const ReadingIndex here = page->pageNumber();
  TestKit::runUntilIdle();
  EXPECT_SNAPSHOT(window, Tag("gallery-on-page-day"));

  // A drag to the left on its pictures: the next cell, the page stays.
  auto swipe = [&](double dx) {
    const CGPoint from = at(b, dx < 0 ? 0.8 : 0.2, 0.4);
    screenDrag(from, CGPointMake(from.x + dx, from.y), 0.5);
    TestKit::advance(0.4);
  };
  const double W = b->bounds().size.width;
  swipe(-W * 0.45);
  EXPECT_EQ(b->getChildIndex(), 1);
  EXPECT_EQ(strip->pageControl()->currentPage(), 1);
  EXPECT_EQ(U(b->mainTitle()), "(2/3) On the stairs");
  EXPECT_EQ(page->pageNumber().pageNum, here.pageNum);
  EXPECT_EQ(page->pageNumber().chapterIndex, here.chapterIndex);
  EXPECT_EQ(screen->currentFlowPosition().chapterIndex, 0);
  swipe(-W * 0.45);
  EXPECT_EQ(b->getChildIndex(), 2);
  EXPECT_EQ(U(b->subTitle()), "(3/3) A cell with a caption only");
  EXPECT_EQ(strip->pageControl()->currentPage(), 2);
  swipe(W * 0.45);
  EXPECT_EQ(b->getChildIndex(), 1);
  TestKit::runUntilIdle();
  EXPECT_SNAPSHOT(window, Tag("gallery-second-cell-day"));

  // Full screen from a tap; a drag there moves on too.
  TestKit::tap(at(b, 0.5, 0.3));
  TestKit::advance(0.6);
  ASSERT_EQ(screen->curImageBrowser(), b);
  EXPECT_FALSE(b->isThumb());
  TestKit::runUntilIdle();
  EXPECT_SNAPSHOT(window, Tag("gallery-full-screen"));
  swipe(-b->bounds().size.width * 0.45);
  EXPECT_EQ(b->getChildIndex(), 2);
  swipe(b->bounds().size.width * 0.45);
  EXPECT_EQ(b->getChildIndex(), 1);

  // A double tap goes to the natural size where the picture is larger
  // than the screen (600 x 837: the phone only), a second one back.
  const bool phone = std::string(GetParam()) != "ipad";
  TestKit::tap(at(b, 0.5, 0.5), 2);
  TestKit::advance(0.5);
  EXPECT_EQ(b->zoomScale() > 1, phone) << b->zoomScale();
  if (phone) {
    TestKit::tap(at(b, 0.5, 0.5), 2);
    TestKit::advance(0.5);
    EXPECT_EQ(b->zoomScale(), 1);
  }

  CGPoint close{};
  ASSERT_TRUE(closeButtonPoint(b, &close));
  TestKit::tap(close);
  TestKit::advance(1);
  EXPECT_FALSE(screen->curImageBrowser());
  EXPECT_TRUE(b->isThumb());
}

TEST_P(ReaderImageViewersTest, TwoFingersLiftAPictureFullScreen) {
  if (!show()) GTEST_SKIP() << "the book could not be made";
  Ref<ReadingPanelPage> page;
  auto b = viewerIn<QVImageGalleryBrowser>(0, &page);
  ASSERT_TRUE(b);
  // Spread open on its pictures, quicker than 0.4 s: it opens full screen.
  const double apart = std::min(60.0, b->bounds().size.width / 3);
  TestKit::pinch(at(b, 0.5, 0.3), apart, apart * 1.8, 0.25);
  TestKit::advance(1);
  ASSERT_EQ(screen->curImageBrowser(), b);
  EXPECT_FALSE(b->isThumb());
  EXPECT_EQ(b->superview(), view);
  TestKit::runUntilIdle();
  EXPECT_SNAPSHOT(window, Tag("picture-pinched-full-screen"));
  screen->imageBrowserShouldClose();
  TestKit::advance(1);
  EXPECT_EQ(b->superview(), page) << "back on its page";
}

TEST_P(ReaderImageViewersTest, GalleryTitlesFollowTheNightTheme) {
  if (!show()) GTEST_SKIP() << "the book could not be made";
  NSNotificationCenter::defaultCenter()->postNotificationName_object("kSwitchNightModeClicked"_ns, nullptr);
  TestKit::runUntilIdle();
  ASSERT_TRUE(hub->userSetting()->isNightTheme());
  auto b = viewerIn<QVImageGalleryBrowser>(0);
  ASSERT_TRUE(b && b->titleView());
  auto strip = b->titleView();
  EXPECT_TRUE(strip->isNightTheme());
  TestKit::runUntilIdle();
  EXPECT_SNAPSHOT(window, Tag("gallery-on-page-night"));
  // The titles' ink is light on the night page.
  auto titles = strip->titles();
  ASSERT_TRUE(titles && titles->count() > 0);
  for (NSUInteger i = 0; i < titles->count(); ++i) {
    auto image = as<UIImageView>(titles->objectAtIndex(i));
    ASSERT_TRUE(image && image->image()) << i;
    auto cg = image->image()->CGImage();
    int darkest = 255, inked = 0;
    for (size_t y = 0; y < cg->height(); ++y)
      for (size_t x = 0; x < cg->width(); ++x) {
        auto px = TestKit::pixelAt(image->image(), static_cast<int>(x), static_cast<int>(y));
        if (px.a < 100) continue;
        ++inked;
        darkest = std::min<int>(darkest, px.r * 255 / px.a);
      }
    EXPECT_GT(inked, 0) << i;
    EXPECT_GT(darkest, 180) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, ReaderImageViewersTest, ::testing::Values("iphone6plus", "ipad"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
