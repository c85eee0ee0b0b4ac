// Margin trimming: the box over the fitted page, its handles and body,
// the menu items, rotation and pages that cannot be fitted; and the page
// layout badge.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVPBookWrapper.h"
#include "Classes/EngineBridge/Header/QVPPageWrapper.h"
#include "Classes/Reader/Panels/Header/FixedLayoutIndicatorView.h"
#include "Classes/Reader/Panels/Header/QVTrimMarginView.h"
#include "Classes/Reader/Panels/Panels_test.h"
#include "Platform/Graphics/Header/UIGraphics.h"

namespace {

// A plain page: white with grey lines of "text" inside wide margins.
Ref<UIImage> drawnPage(CGSize size) {
  UIGraphicsBeginImageContextWithOptions(size, true, 1);
  auto c = UIGraphicsGetCurrentContext();
  CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
  CGContextFillRect(c, CGRectMake(0, 0, size.width, size.height));
  CGContextSetFillColorWithColor(c, UIColor::colorWithWhite_alpha(0.6, 1)->CGColor());
  for (double y = size.height * 0.12; y < size.height * 0.88; y += 12)
    CGContextFillRect(c, CGRectMake(size.width * 0.12, y, size.width * 0.76, 5));
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

struct Menu {
  CGRect area;
  bool pointer;
};
struct Done {
  CGRect crop;
  bool mirror;
};

class Trimmer : public NSObject, public QVTrimMarginViewDelegate {
  NS_CLASS(Trimmer, NSObject)
 public:
  double getCurrentPageAspectRatioForIndex() override { return aspect; }
  Ref<UIImage> trimMarginViewGetCurrentPageWithSize(CGSize size) override {
    asked.push_back(size);
    return render ? render(size) : drawnPage(size);
  }
  bool trimMarginViewNeedShowResotreMenuBarItem() override { return restore; }
  void trimMarginViewShowMenu_toArea_useImagePointer(const Ref<QVTrimMarginView>& view, CGRect area,
                                                     bool pointer) override {
    menus.push_back({area, pointer});
    // Shown as the reader's popover would be: below the area.
    if (!host) return;
    auto bar = view->menubar()->view();
    CGSize s = bar->frame().size;
    CGPoint at = view->convertPoint_toView(CGPointMake(area.origin.x + area.size.width / 2,
                                                       area.origin.y + area.size.height), host);
    s = bar->bounds().size;
    bar->setFrame(CGRectMake(std::round(std::min(std::max(at.x - s.width / 2, 5.0), host->bounds().size.width - s.width - 5)),
                             std::round(std::min(at.y + 8, host->bounds().size.height - s.height - 5)), s.width, s.height));
    host->addSubview(bar);
  }
  void trimMarginViewHideMenu() override {
    ++hides;
    if (auto v = trimView.lock(); v && v->menubar() && v->menubar()->isViewLoaded())
      v->menubar()->view()->removeFromSuperview();
  }
  void trimMarginViewDidClickCancelButton() override { ++cancels; }
  void trimMarginViewDidClickRestoreButton() override { ++restores; }
  void trimMarginViewDidClickCompleteButton_pageCropMirror(CGRect crop, bool mirror) override {
    done.push_back({crop, mirror});
  }
  double aspect = 0.75;
  bool restore = false;
  std::function<Ref<UIImage>(CGSize)> render;
  Ref<UIView> host;
  Weak<QVTrimMarginView> trimView;
  std::vector<CGSize> asked;
  std::vector<Menu> menus;
  int hides = 0, cancels = 0, restores = 0;
  std::vector<Done> done;
};

::testing::AssertionResult near(CGRect a, CGRect b, double eps = 1e-6) {
  if (std::fabs(a.origin.x - b.origin.x) <= eps && std::fabs(a.origin.y - b.origin.y) <= eps &&
      std::fabs(a.size.width - b.size.width) <= eps && std::fabs(a.size.height - b.size.height) <= eps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << NSStringFromCGRect(a)->utf8() << " vs " << NSStringFromCGRect(b)->utf8();
}

class TrimMarginTest : public PanelsTest {
 protected:
  // A trimming view over the window (or the given frame) with the crop.
  Ref<QVTrimMarginView> begin(CGRect crop, bool mirror = false, CGRect frame = CGRectNull) {
    if (CGRectIsNull(frame)) frame = window->bounds();
    view = QVTrimMarginView::alloc()->initWithFrame(frame);
    view->setDelegate(std::static_pointer_cast<QVTrimMarginViewDelegate>(trimmer));
    trimmer->trimView = view;
    window->addSubview(view);
    view->beginTrimMargins_pageCropMirror(crop, mirror);
    return view;
  }
  CGRect box() const { return view->imagePageContainerView()->frame(); }
  CGPoint handleCentre(int32_t tag) const {
    auto h = view->getOperationPointView(tag);
    return h->superview()->convertPoint_toView(h->center(), window);
  }
  Ref<Trimmer> trimmer = Trimmer::new_();
  Ref<QVTrimMarginView> view;
};

TEST_F(TrimMarginTest, OpensOnTheStoredCrop) {
  struct Case {
    const char* name;
    CGRect crop, box, reported;
  };
  const CGRect whole = CGRectMake(0, 0, 1, 1);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"stored", CGRectMake(-0.1, -0.05, 0.8, 0.9), CGRectMake(30, 20, 240, 360), CGRectMake(-0.1, -0.05, 0.8, 0.9)},
      {"whole page", whole, CGRectMake(0, 0, 300, 400), whole},
      // Read as the settings file is: an origin above 0 is 0.
      {"positive x", CGRectMake(0.1, 0, 0.8, 1), CGRectMake(0, 0, 240, 400), CGRectMake(0, 0, 0.8, 1)},
      {"not a number", CGRectMake(nan, 0, 1, 1), CGRectMake(0, 0, 300, 400), whole},
      {"no height", CGRectMake(0, 0, 1, 0), CGRectMake(0, 0, 300, 400), whole},
      // Smaller than the smallest box, and past the far edge: kept inside.
      {"tiny", CGRectMake(-0.9, -0.9, 0.1, 0.1), CGRectMake(200, 300, 100, 100), CGRectMake(-2 / 3.0, -0.75, 1 / 3.0, 0.25)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    trimmer->asked.clear();
    trimmer->menus.clear();
    begin(c.crop, true, CGRectMake(0, 0, 340, 440));
    ASSERT_EQ(trimmer->asked.size(), 1u);
    EXPECT_TRUE(CGSizeEqualToSize(trimmer->asked[0], CGSizeMake(300, 400)));
    EXPECT_TRUE(near(view->containerView()->frame(), CGRectMake(20, 20, 300, 400)));
    EXPECT_TRUE(near(box(), c.box));
    EXPECT_TRUE(near(view->operationPointsContainerView()->frame(), c.box));
    EXPECT_TRUE(near(view->imagePageView()->frame(), CGRectMake(-c.box.origin.x, -c.box.origin.y, 300, 400)));
    EXPECT_TRUE(near(view->pageCropRect(), c.reported));
    if (c.reported.origin.x == 0) {
      EXPECT_FALSE(std::signbit(view->pageCropRect().origin.x));
    }
    if (c.reported.origin.y == 0) {
      EXPECT_FALSE(std::signbit(view->pageCropRect().origin.y));
    }
    // The menu opens at the bottom-right handle, without the arrow.
    ASSERT_EQ(trimmer->menus.size(), 1u);
    EXPECT_FALSE(trimmer->menus[0].pointer);
    CGPoint corner = CGPointMake(20 + c.box.origin.x + c.box.size.width, 20 + c.box.origin.y + c.box.size.height);
    EXPECT_TRUE(CGRectContainsPoint(trimmer->menus[0].area, corner));
    view->onCompleteButtonClick(nullptr);
    ASSERT_FALSE(trimmer->done.empty());
    EXPECT_TRUE(near(trimmer->done.back().crop, c.reported));
    EXPECT_TRUE(trimmer->done.back().mirror);
    view->endTrimMargins();
    EXPECT_FALSE(view->superview());
  }
}

// Every handle pushed far inwards stops at the smallest box, and pulled
// far outwards at the page's edge.
TEST_F(TrimMarginTest, HandlesStopAtTheSmallestBoxAndThePage) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    use(profile);
    const double m = std::string(profile) == "ipad" ? 150 : 100;
    EXPECT_EQ(QVTrimMarginView::smallestBoxSize(), m);
    for (int32_t tag = 1; tag <= 8; ++tag) {
      SCOPED_TRACE(tag);
      begin(CGRectMake(-0.2, -0.2, 0.6, 0.6));
      CGRect start = box();
      CGRect page = view->backgroundImage()->frame();
      CGPoint anchor = handleCentre(tag);
      CGPoint mid = TestKit::centerOf(view->imagePageContainerView());
      // Inwards, past the opposite side.
      CGPoint inward = CGPointMake(anchor.x + (mid.x - anchor.x) * 4, anchor.y + (mid.y - anchor.y) * 4);
      TestKit::drag(anchor, inward);
      TestKit::runUntilIdle();
      EXPECT_EQ(view->activeTag(), tag);
      CGRect b = box();
      bool horizontal = tag != 1 && tag != 5, vertical = tag != 3 && tag != 7;
      EXPECT_NEAR(b.size.width, horizontal ? m : start.size.width, 1e-9);
      EXPECT_NEAR(b.size.height, vertical ? m : start.size.height, 1e-9);
      // The fixed edges did not move.
      if (tag == 6 || tag == 7 || tag == 8) {
        EXPECT_NEAR(b.origin.x + b.size.width, start.origin.x + start.size.width, 1e-9);
      }
      if (tag == 2 || tag == 3 || tag == 4) {
        EXPECT_NEAR(b.origin.x, start.origin.x, 1e-9);
      }
      if (tag == 1 || tag == 2 || tag == 8) {
        EXPECT_NEAR(b.origin.y + b.size.height, start.origin.y + start.size.height, 1e-9);
      }
      if (tag == 4 || tag == 5 || tag == 6) {
        EXPECT_NEAR(b.origin.y, start.origin.y, 1e-9);
      }
      // Outwards, far past the page.
      anchor = handleCentre(tag);
      mid = TestKit::centerOf(view->imagePageContainerView());
      CGSize w = window->bounds().size;
      CGPoint outward = CGPointMake(std::clamp(anchor.x + (anchor.x - mid.x) * 10, 1.0, w.width - 1),
                                    std::clamp(anchor.y + (anchor.y - mid.y) * 10, 1.0, w.height - 1));
      TestKit::drag(anchor, outward);
      TestKit::runUntilIdle();
      b = box();
      EXPECT_GE(b.origin.x, page.origin.x - 1e-9);
      EXPECT_GE(b.origin.y, page.origin.y - 1e-9);
      EXPECT_LE(b.origin.x + b.size.width, page.origin.x + page.size.width + 1e-9);
      EXPECT_LE(b.origin.y + b.size.height, page.origin.y + page.size.height + 1e-9);
      if (tag == 8) {
        EXPECT_TRUE(near(CGRectMake(b.origin.x, b.origin.y, 0, 0), CGRectMake(0, 0, 0, 0)));
      }
      if (tag == 4) {
        EXPECT_TRUE(near(CGRectMake(b.origin.x + b.size.width, b.origin.y + b.size.height, 0, 0),
                         CGRectMake(page.size.width, page.size.height, 0, 0)));
      }
      // The page inside the box stays on the page behind it.
      CGRect inner = view->imagePageView()->frame();
      EXPECT_TRUE(near(CGRectMake(inner.origin.x + b.origin.x, inner.origin.y + b.origin.y, 0, 0), CGRectZero));
      // The menu comes back at the handle, with the arrow.
      ASSERT_FALSE(trimmer->menus.empty());
      EXPECT_TRUE(trimmer->menus.back().pointer);
      view->cancelTrimMargins();
    }
  }
}

TEST_F(TrimMarginTest, BodyStopsAtTheEdgeAndMovesBackAtOnce) {
  begin(CGRectMake(-0.1, -0.1, 0.5, 0.5), false, CGRectMake(0, 0, 340, 440));
  EXPECT_TRUE(near(box(), CGRectMake(30, 40, 150, 200)));
  CGPoint c = TestKit::centerOf(view->imagePageContainerView());
  int hides = trimmer->hides;
  TestKit::Hand hand(window);
  auto move = [&](double dx) {
    hand.moveTo({CGPointMake(c.x + dx, c.y)});
    TestKit::runUntilIdle();
  };
  hand.down({c});
  move(-20);
  EXPECT_EQ(view->activeTag(), 0);
  EXPECT_GT(trimmer->hides, hides) << "the menu goes while dragging";
  move(-100);
  EXPECT_EQ(box().origin.x, 0) << "stopped at the page's left edge";
  EXPECT_EQ(box().size.width, 150);
  move(-90);
  EXPECT_EQ(box().origin.x, 10) << "back at once, not after the overshoot";
  EXPECT_EQ(box().origin.y, 40);
  size_t menus = trimmer->menus.size();
  hand.up();
  TestKit::runUntilIdle();
  ASSERT_EQ(trimmer->menus.size(), menus + 1);
  EXPECT_FALSE(trimmer->menus.back().pointer);
  EXPECT_EQ(trimmer->menus.back().area.size.width, 0);
  EXPECT_TRUE(near(view->pageCropRect(), CGRectMake(-10 / 300.0, -0.1, 0.5, 0.5)));
  // A touch outside the box and its handles moves nothing.
  CGRect before = box();
  TestKit::drag(CGPointMake(330, 430), CGPointMake(200, 300));
  TestKit::runUntilIdle();
  EXPECT_EQ(view->activeTag(), -1);
  EXPECT_TRUE(near(box(), before));
}

TEST_F(TrimMarginTest, MenuItemsAndTheirReports) {
  struct Case {
    bool restore;
    double width;
    NSUInteger items;
  };
  for (const auto& c : {Case{false, 255, 3}, Case{true, 315, 4}}) {
    SCOPED_TRACE(c.restore);
    trimmer->restore = c.restore;
    trimmer->done.clear();
    begin(CGRectMake(-0.1, -0.1, 0.8, 0.8));
    auto bar = view->menubar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->width(), c.width);
    auto items = bar->arrForIndex(0);
    ASSERT_EQ(items->count(), c.items);
    EXPECT_FALSE(view->pageCropMirror());
    auto radio = items->objectAtIndexAs<QVPrivateMenuBarRedioButton>(0);
    ASSERT_TRUE(radio);
    radio->button()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    TestKit::runUntilIdle();
    EXPECT_TRUE(view->pageCropMirror());
    auto item = [&](NSUInteger i) { return items->objectAtIndexAs<QVPrivateMenuBarItem>(i)->button(); };
    item(c.items - 1)->sendActionsForControlEvents(UIControlEventTouchUpInside);
    TestKit::runUntilIdle();
    ASSERT_EQ(trimmer->done.size(), 1u);
    EXPECT_TRUE(near(trimmer->done[0].crop, view->pageCropRect()));
    EXPECT_TRUE(trimmer->done[0].mirror);
    int cancels = trimmer->cancels;
    item(c.items - 2)->sendActionsForControlEvents(UIControlEventTouchUpInside);
    TestKit::runUntilIdle();
    EXPECT_EQ(trimmer->cancels, cancels + 1);
    if (c.restore) {
      item(1)->sendActionsForControlEvents(UIControlEventTouchUpInside);
      TestKit::runUntilIdle();
      EXPECT_EQ(trimmer->restores, 1);
    }
    // The bar is made once: laying out again keeps it.
    view->beginTrimMargins_pageCropMirror_showMenu(view->pageCropRect(), true, false);
    EXPECT_EQ(view->menubar(), bar);
    view->cancelTrimMargins();
  }
}

// A drag that starts on the shown menu bar is the bar's, not the box's.
TEST_F(TrimMarginTest, MenuBarTouchesAreNotPans) {
  trimmer->host = window;
  begin(CGRectMake(-0.1, -0.1, 0.8, 0.8));
  auto bar = view->menubar()->view();
  ASSERT_TRUE(bar->window());
  // Over the box, so a pan there would move it.
  bar->setFrame(CGRectMake(TestKit::centerOf(view->imagePageContainerView()).x - 50,
                           TestKit::centerOf(view->imagePageContainerView()).y, bar->frame().size.width,
                           bar->frame().size.height));
  CGRect before = box();
  CGPoint on = TestKit::centerOf(bar);
  TestKit::drag(on, CGPointMake(on.x + 60, on.y + 60));
  TestKit::runUntilIdle();
  EXPECT_TRUE(near(box(), before));
}

TEST_F(TrimMarginTest, RotationLaysTheBoxOutAgain) {
  const CGRect crop = CGRectMake(-0.1, -0.05, 0.8, 0.9);
  begin(crop);
  CGSize portrait = view->backgroundImage()->frame().size;
  // A turn that keeps the size draws no new page.
  size_t drawn = trimmer->asked.size();
  view->didRotate();
  EXPECT_EQ(trimmer->asked.size(), drawn);
  view->shouldRotate();
  EXPECT_TRUE(near(view->pageCropRect(), crop, 1e-3));
  CGRect b = window->bounds();
  view->setFrame(CGRectMake(0, 0, b.size.height, b.size.width));
  int hides = trimmer->hides;
  view->didRotate();
  EXPECT_EQ(trimmer->hides, hides + 1);
  CGSize landscape = view->backgroundImage()->frame().size;
  EXPECT_LT(landscape.height, portrait.height);
  EXPECT_TRUE(CGSizeEqualToSize(trimmer->asked.back(), landscape)) << "a page of the new size";
  EXPECT_TRUE(CGSizeEqualToSize(view->imagePageView()->frame().size, landscape));
  EXPECT_TRUE(near(view->pageCropRect(), crop, 1e-2));
  CGRect container = view->containerView()->frame();
  EXPECT_NEAR(container.origin.y, std::round((b.size.width - landscape.height) / 2), 1e-9);
  ASSERT_FALSE(trimmer->menus.empty());
  EXPECT_TRUE(trimmer->menus.back().pointer);
  CGPoint corner = handleCentre(4);
  EXPECT_TRUE(CGRectContainsPoint(trimmer->menus.back().area, view->convertPoint_fromView(corner, window)));
}

// A page with no size to fit: nothing shown, nothing divided by zero,
// and trimming ends as cancelled.
TEST_F(TrimMarginTest, PagesThatCannotBeFitted) {
  struct Case {
    const char* name;
    double aspect;
    CGRect frame;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"zero height", inf, CGRectNull},
      {"no page", 0, CGRectNull},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), CGRectNull},
      {"negative", -1, CGRectNull},
      {"a sliver", 1e9, CGRectNull},
      {"view inside its margins", 0.75, CGRectMake(0, 0, 30, 500)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    trimmer->aspect = c.aspect;
    trimmer->asked.clear();
    trimmer->menus.clear();
    int cancels = trimmer->cancels;
    begin(CGRectMake(-0.1, -0.1, 0.8, 0.8), false, c.frame);
    EXPECT_TRUE(trimmer->asked.empty());
    EXPECT_FALSE(view->page());
    EXPECT_TRUE(view->containerView()->isHidden());
    EXPECT_TRUE(trimmer->menus.empty());
    EXPECT_EQ(trimmer->cancels, cancels) << "not while the reader is still putting it up";
    TestKit::runUntilIdle();
    EXPECT_EQ(trimmer->cancels, cancels + 1);
    TestKit::drag(TestKit::centerOf(view), CGPointMake(10, 10));
    view->didRotate();
    TestKit::runUntilIdle();
    EXPECT_TRUE(near(view->pageCropRect(), CGRectMake(0, 0, 1, 1)));
    view->cancelTrimMargins();
  }
}

// ------------------------------------------------------ on a real page

class TrimOnPdfTest : public TrimMarginTest {
 protected:
  void SetUp() override {
    TrimMarginTest::SetUp();
    path_ = std::string(SORVEL_CORPUS) + "/pdf/tracemonkey.pdf";
    if (!std::filesystem::exists(path_)) GTEST_SKIP() << "the corpus is needed";
    DocKernelAdapter::setScreenProvider(nullptr);
    ASSERT_TRUE(DocKernelAdapter::initialize(NSString::fromUTF8(SORVEL_BINARY_DIR)));
    ready_ = true;
    work_ = root_ / "work";
    std::filesystem::create_directories(work_);
  }
  void TearDown() override {
    if (book_) DocKernelAdapter::closeBook(book_);
    book_ = nullptr;
    if (ready_) {
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
    TrimMarginTest::TearDown();
  }
  bool openBook() {
    book_ = as<QVPBookWrapper>(DocKernelAdapter::openBook_withPassword_andWorkingDir_reflow(
        NSString::fromUTF8(path_), nullptr, NSString::fromUTF8(work_.string()), false));
    if (!book_ || !book_->prepareParseContent()) return false;
    auto option = QVParseOption::new_();
    option->setPageBox(window->bounds());
    book_->setParseOption(option);
    auto page = as<QVPPageWrapper>(book_->getPage_ofChapter(0, 0));
    if (!page) return false;
    trimmer->aspect = book_->getDefaultAspectRatio();
    trimmer->render = [page](CGSize size) { return page->renderTotalPageWithColorMode_size(0, size); };
    return true;
  }
  std::string path_;
  std::filesystem::path work_;
  bool ready_ = false;
  Ref<QVPBookWrapper> book_;
};

TEST_F(TrimOnPdfTest, TrimsTheFirstPage) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    use(profile);
    if (book_) DocKernelAdapter::closeBook(book_);
    ASSERT_TRUE(openBook());
    EXPECT_NEAR(trimmer->aspect, 612.0 / 792.0, 1e-3);
    trimmer->host = window;
    trimmer->restore = true;
    begin(CGRectMake(0, 0, 1, 1));
    CGSize page = view->backgroundImage()->frame().size;
    EXPECT_NEAR(page.width / page.height, trimmer->aspect, 0.01);
    // Cut the margins from two corners, as a reader would.
    CGPoint tl = handleCentre(8), br = handleCentre(4);
    TestKit::drag(tl, CGPointMake(tl.x + page.width * 0.1, tl.y + page.height * 0.07));
    TestKit::runUntilIdle();
    br = handleCentre(4);
    TestKit::drag(br, CGPointMake(br.x - page.width * 0.1, br.y - page.height * 0.07));
    TestKit::runUntilIdle();
    CGRect crop = view->pageCropRect();
    EXPECT_NEAR(crop.origin.x, -0.1, 0.01);
    EXPECT_NEAR(crop.origin.y, -0.07, 0.01);
    EXPECT_NEAR(crop.size.width, 0.8, 0.02);
    EXPECT_NEAR(crop.size.height, 0.86, 0.02);
    EXPECT_SNAPSHOT(window, "reading_trim_margins");
    view->onCompleteButtonClick(nullptr);
    ASSERT_EQ(trimmer->done.size(), 1u);
    EXPECT_TRUE(near(trimmer->done[0].crop, crop));
    trimmer->done.clear();
    view->cancelTrimMargins();
    view->menubar()->view()->removeFromSuperview();
  }
}

// --------------------------------------------------------- layout badge

class LayoutBadgeTest : public PanelsTest {};

TEST_F(LayoutBadgeTest, ModesTextsAndArrows) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    use(profile);
    auto badge = FixedLayoutIndicatorView::alloc()->initWithFrame(CGRectMake(112, 293, 190, 110));
    window->addSubview(badge);
    EXPECT_TRUE(CGRectEqualToRect(badge->imgviewUp()->frame(), CGRectMake(85, 15, 20, 12)));
    EXPECT_TRUE(CGRectEqualToRect(badge->imgviewDown()->frame(), CGRectMake(85, 83, 20, 12)));
    EXPECT_TRUE(CGRectEqualToRect(badge->imgviewLeft()->frame(), CGRectMake(15, 45, 12, 20)));
    EXPECT_TRUE(CGRectEqualToRect(badge->imgviewRight()->frame(), CGRectMake(163, 45, 12, 20)));
    for (const auto& v : {badge->imgviewUp(), badge->imgviewDown(), badge->imgviewLeft(), badge->imgviewRight()})
      EXPECT_FALSE(v->isHidden()) << "all four before a mode is set";
    EXPECT_FALSE(badge->labelTip()->text() && badge->labelTip()->text()->length() > 0);
    struct Case {
      int32_t mode;
      const char* key;
      bool vertical;
    };
    const Case cases[] = {{1, "STRING_READING_PAGE_LAYOUT_FITWIDTH", true},
                          {0, "STRING_READING_PAGE_LAYOUT_FITALL", false},
                          {1, "STRING_READING_PAGE_LAYOUT_FITWIDTH", true},
                          {2, "STRING_READING_PAGE_LAYOUT_DOUBLE", false}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.mode);
      badge->setPageLayoutMode(c.mode);
      std::string want =
          NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(c.key), ""_ns, nullptr)->utf8();
      EXPECT_EQ(badge->labelTip()->text()->utf8(), want);
      EXPECT_EQ(badge->imgviewUp()->isHidden(), !c.vertical);
      EXPECT_EQ(badge->imgviewDown()->isHidden(), !c.vertical);
      EXPECT_EQ(badge->imgviewLeft()->isHidden(), c.vertical);
      EXPECT_EQ(badge->imgviewRight()->isHidden(), c.vertical);
      EXPECT_SNAPSHOT(badge, "reading_layout_badge_" + std::to_string(c.mode));
    }
    // Other modes change nothing.
    for (int32_t mode : {3, -1}) {
      badge->setPageLayoutMode(mode);
      EXPECT_EQ(badge->labelTip()->text()->utf8(),
                NSBundle::mainBundle()->localizedStringForKey_value_table("STRING_READING_PAGE_LAYOUT_DOUBLE"_ns, ""_ns,
                                                                          nullptr)->utf8());
      EXPECT_TRUE(badge->imgviewUp()->isHidden());
      EXPECT_FALSE(badge->imgviewLeft()->isHidden());
    }
    badge->removeFromSuperview();
  }
}

}  // namespace
