#include "Classes/BaseModule/Views/Header/QVWaterfallView.h"

#include <gtest/gtest.h>

#include "Classes/BaseModule/Views/Header/NSMutableArray_StackAdditions.h"
#include "Classes/BaseModule/Views/Header/QVPageControl.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIRender.h"

namespace {

class CollectionViewsTest : public TestKit::UITestCase {};

class PageListener : public NSObject, public PageControlDelegate {
  NS_CLASS(PageListener, NSObject)
 public:
  PageListener() { implements(&PageControlDelegate::pageControlPageDidChange); }
  void pageControlPageDidChange(const Ref<QVPageControl>& c) override { heard.push_back(c->currentPage()); }
  std::vector<NSInteger> heard;
};

TEST_F(CollectionViewsTest, PageCountAndCurrentPageAreClamped) {
  auto pc = QVPageControl::new_()->initWithFrame(CGRectMake(0, 0, 200, 20));
  struct Case {
    NSInteger pages, set, expected;
  } cases[] = {{0, 0, -1}, {5, 9, 4}, {5, -3, 0}, {5, 2, 2}, {-2, 1, -1}};
  for (const auto& c : cases) {
    pc->setNumberOfPages(c.pages);
    pc->setCurrentPage(c.set);
    EXPECT_EQ(pc->numberOfPages(), std::max<NSInteger>(0, c.pages));
    EXPECT_EQ(pc->currentPage(), c.expected) << c.pages << " " << c.set;
  }
  // Fewer pages pull the current page down.
  pc->setNumberOfPages(5);
  pc->setCurrentPage(4);
  pc->setNumberOfPages(2);
  EXPECT_EQ(pc->currentPage(), 1);
}

TEST_F(CollectionViewsTest, TouchBandOfTheDotRow) {
  // 5 pages, diameter 5, spacer 7: the row band is 60 wide centred at 100,
  // 12 high centred at 10.
  auto pc = QVPageControl::new_()->initWithFrame(CGRectMake(0, 0, 200, 20));
  pc->setNumberOfPages(5);
  auto listener = PageListener::new_();
  pc->touchAtPoint(CGPointMake(100, 10));
  EXPECT_EQ(pc->currentPage(), 0) << "no delegate: ignored";
  pc->setDelegate(listener);
  struct Case {
    CGPoint at;
    NSInteger page;  // -1: ignored
  } cases[] = {{{70, 10}, 0},  {{82, 10}, 1},  {{100, 10}, 2}, {{130, 10}, 4}, {{131, 10}, -1},
               {{69, 10}, -1}, {{100, 4}, 2},  {{100, 3.9}, -1}, {{100, 16}, 2}, {{100, 16.1}, -1}};
  for (const auto& c : cases) {
    listener->heard.clear();
    pc->setCurrentPage(3);
    pc->touchAtPoint(c.at);
    if (c.page < 0) {
      EXPECT_TRUE(listener->heard.empty()) << c.at.x << "," << c.at.y;
      EXPECT_EQ(pc->currentPage(), 3);
    } else {
      EXPECT_EQ(listener->heard, std::vector<NSInteger>{c.page}) << c.at.x << "," << c.at.y;
    }
  }
  pc->setNumberOfPages(0);
  listener->heard.clear();
  pc->touchAtPoint(CGPointMake(100, 10));
  EXPECT_TRUE(listener->heard.empty());
  EXPECT_EQ(pc->currentPage(), -1);
}

TEST_F(CollectionViewsTest, DotsAreDrawnCentredInTheirColours) {
  auto pc = QVPageControl::new_()->initWithFrame(CGRectMake(0, 0, 200, 20));
  pc->setNumberOfPages(3);
  pc->setCurrentPage(1);
  pc->setDotColorCurrentPage(UIColor::redColor());
  pc->setDotColorOtherPage(UIColor::blueColor());
  pc->setDotDiameter(8);
  // Row 8 * 3 + 2 * 7 = 38 wide from x 81: dots centred at 85, 100, 115.
  auto image = renderView(pc, 2);
  EXPECT_TRUE(TestKit::pixelAt(image, 170, 20).near(0, 0, 255));
  EXPECT_TRUE(TestKit::pixelAt(image, 200, 20).near(255, 0, 0));
  EXPECT_TRUE(TestKit::pixelAt(image, 230, 20).near(0, 0, 255));
  EXPECT_EQ(TestKit::pixelAt(image, 185, 20).a, 0);
}

class WaterfallSource : public NSObject, public UIScrollViewDelegate, public QVWaterfallViewDelegate {
  NS_CLASS(WaterfallSource, NSObject)
 public:
  std::vector<double> heights;
  double itemWidth = 150, top = 0, bottom = 0, gap = 0;
  NSInteger columns = 2;
  bool autoWidth = false;
  std::vector<Ref<UIView>> cells;
  Ref<UIView> tapped;
  int layouts = 0;
  WaterfallSource() {
    implements(&QVWaterfallViewDelegate::waterfallView_tapInView,
               &QVWaterfallViewDelegate::waterfallViewDidlayoutSubviews);
  }
  NSInteger numberOfWaterfallView(const Ref<QVWaterfallView>&) override { return NSInteger(heights.size()); }
  Ref<UIView> waterfallView_cellForIndex(const Ref<QVWaterfallView>&, NSInteger i) override {
    while (cells.size() <= size_t(i)) cells.push_back(UIView::new_()->initWithFrame(CGRectZero));
    return cells[size_t(i)];
  }
  double waterfallView_heightForItemAtIndex(const Ref<QVWaterfallView>&, NSInteger i) override {
    return heights[size_t(i)];
  }
  double waterfallviewItemWith() override { return itemWidth; }
  NSInteger waterfallViewColumnCount() override { return columns; }
  double waterfallViewTopMargin() override { return top; }
  double waterfallViewBottomMargin() override { return bottom; }
  double waterfallViewCellSpaceY() override { return gap; }
  bool waterfallViewCellAutoWidth() override { return autoWidth; }
  void waterfallView_tapInView(const Ref<QVWaterfallView>&, const Ref<UIView>& v) override { tapped = v; }
  void waterfallViewDidlayoutSubviews(const Ref<QVWaterfallView>&) override { ++layouts; }
};

CGRect RectAt(const Ref<QVWaterfallView>& w, size_t i) {
  return std::static_pointer_cast<NSValue>(w->itemRects()->objectAtIndex(i))->CGRectValue();
}

TEST_F(CollectionViewsTest, WaterfallPutsEachItemUnderTheLowestColumn) {
  auto w = QVWaterfallView::new_()->initWithFrame(CGRectMake(0, 0, 320, 480));
  auto src = WaterfallSource::new_();
  src->heights = {100, 50, 30, 10};
  src->top = 12;
  src->gap = 8;
  src->bottom = 20;
  w->setDelegate(src);
  w->layoutWithAnimate(false);
  EXPECT_EQ(w->interitemSpacing(), 6);
  struct Want {
    CGRect r;
  } want[] = {{{6, 12, 150, 100}},      // column 0
              {{162, 12, 158, 50}},     // column 1, the last of its row: AW - x wide
              {{162, 70, 150, 30}},     // column 1 again, below the gap
              {{162, 108, 158, 10}}};   // column 1 still the lower one; index 3 ends a row
  ASSERT_EQ(w->itemRects()->count(), 4u);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(CGRectEqualToRect(RectAt(w, i), want[i].r))
        << i << ": " << RectAt(w, i).origin.x << "," << RectAt(w, i).origin.y << " " << RectAt(w, i).size.width;
  // Column 1 ends lowest: 12 + 50 + 8 + 30 + 8 + 10 + 8 = 126, plus the bottom margin.
  EXPECT_EQ(w->contentSize().height, 146);
  ASSERT_EQ(src->cells.size(), 4u);
  EXPECT_TRUE(CGRectEqualToRect(src->cells[2]->frame(), want[2].r));
  EXPECT_EQ(w->subviewList().front().get(), src->cells[3].get()) << "each new item goes to the back";
  EXPECT_EQ(src->layouts, 1);
}

TEST_F(CollectionViewsTest, WaterfallWidthsSpacingAndTies) {
  struct Case {
    NSInteger columns;
    double itemWidth;
    bool autoWidth;
    double leftInset;
    double wantWidth, wantSpacing, secondX;
  } cases[] = {
      {3, 0, true, 0, 106, 0, 106},      // floor(320 / 3), nothing left over
      {2, 150, false, 0, 150, 6, 162},
      {2, 150, false, 10, 150, 3, 166},  // AW 310: 150 + 10 + 2 * 3
  };
  for (const auto& c : cases) {
    auto w = QVWaterfallView::new_()->initWithFrame(CGRectMake(0, 0, 320, 480));
    w->setContentInset(UIEdgeInsetsMake(0, c.leftInset, 0, 0));
    auto src = WaterfallSource::new_();
    src->heights = {40, 40};  // equal heights: the second goes right of the first
    src->columns = c.columns;
    src->itemWidth = c.itemWidth;
    src->autoWidth = c.autoWidth;
    w->setDelegate(src);
    w->prepareLayout();
    EXPECT_EQ(w->interitemSpacing(), c.wantSpacing) << c.columns;
    EXPECT_EQ(RectAt(w, 0).size.width, c.wantWidth) << c.columns;
    EXPECT_EQ(RectAt(w, 1).origin.x, c.secondX) << c.columns;
    EXPECT_EQ(RectAt(w, 1).origin.y, 0);
  }
}

TEST_F(CollectionViewsTest, WaterfallWithoutColumnsLaysOutNothing) {
  auto w = QVWaterfallView::new_()->initWithFrame(CGRectMake(0, 0, 320, 480));
  auto src = WaterfallSource::new_();
  src->heights = {40, 40};
  src->columns = 0;
  w->setDelegate(src);
  w->layoutWithAnimate(false);
  EXPECT_EQ(w->itemRects()->count(), 0u);
  EXPECT_TRUE(src->cells.empty());
  EXPECT_EQ(w->contentSize().height, 0);
}

// A footer that measures itself.
class MeasuredFooter : public UIView {
  NS_CLASS(MeasuredFooter, UIView)
 public:
  id calculateHeightByWidth(const id& width) {
    return NSNumber::numberWithFloat(std::static_pointer_cast<NSNumber>(width)->floatValue() / 4);
  }
  static void registerMethods(NSMethodTable& t) { t.add("calculateHeightByWidth:", &MeasuredFooter::calculateHeightByWidth); }
};

TEST_F(CollectionViewsTest, FooterSitsFourBelowTheTallestColumn) {
  for (bool measured : {false, true}) {
    auto w = QVWaterfallView::new_()->initWithFrame(CGRectMake(0, 0, 320, 480));
    auto src = WaterfallSource::new_();
    src->heights = {100, 50};
    w->setDelegate(src);
    Ref<UIView> footer = measured ? Ref<UIView>(MeasuredFooter::new_()->initWithFrame(CGRectMake(9, 0, 10, 30)))
                                  : UIView::new_()->initWithFrame(CGRectMake(9, 0, 10, 30));
    w->setFooterView(footer);
    w->prepareLayout();
    const double h = measured ? 80 : 30;
    EXPECT_TRUE(CGRectEqualToRect(footer->frame(), CGRectMake(9, 104, 320, h))) << measured;
    EXPECT_EQ(w->contentSize().height, 104 + h);
    // A new footer replaces the old one in the view.
    auto other = UIView::new_()->initWithFrame(CGRectZero);
    w->setFooterView(other);
    EXPECT_EQ(footer->superview(), nullptr);
    EXPECT_EQ(other->superview().get(), w.get());
  }
}

TEST_F(CollectionViewsTest, WaterfallTapReportsTheDeepestViewHit) {
  auto w = QVWaterfallView::new_()->initWithFrame(CGRectMake(0, 0, 320, 480));
  EXPECT_FALSE(w->tapGesture()) << "made in code: no recogniser";
  w->awakeFromNib();
  EXPECT_TRUE(w->tapGesture());
  auto src = WaterfallSource::new_();
  src->heights = {100};
  w->setDelegate(src);
  w->layoutWithAnimate(false);
  w->tapAtPoint(CGPointMake(50, 50));
  EXPECT_EQ(src->tapped.get(), src->cells[0].get());
  w->tapAtPoint(CGPointMake(300, 400));
  EXPECT_EQ(src->tapped.get(), w.get());
}

TEST_F(CollectionViewsTest, LayoutPassRunsOnlyForANewFrame) {
  auto window = TestKit::makeKeyWindow();
  auto w = QVWaterfallView::new_()->initWithFrame(CGRectMake(0, 0, 320, 480));
  auto src = WaterfallSource::new_();
  src->heights = {100};
  w->setDelegate(src);
  window->addSubview(w);
  TestKit::advance(0.5);
  EXPECT_EQ(src->layouts, 1);
  w->setNeedsLayout();
  TestKit::advance(0.5);
  EXPECT_EQ(src->layouts, 1);
  w->setFrame(CGRectMake(0, 0, 300, 480));
  TestKit::advance(0.5);
  EXPECT_EQ(src->layouts, 2);
}

TEST_F(CollectionViewsTest, StackAndQueue) {
  namespace st = NSMutableArray_StackAdditions;
  namespace qu = NSMutableArray_QueueAdditions;
  auto a = NSMutableArray::array();
  EXPECT_EQ(st::pop(a), nullptr);
  EXPECT_EQ(st::top(a), nullptr);
  EXPECT_EQ(qu::dequeue(a), nullptr);
  EXPECT_EQ(qu::peek(a), nullptr);
  EXPECT_EQ(a->count(), 0u);
  auto x = NSString::fromUTF8("x"), y = NSString::fromUTF8("y");
  st::push(a, x);
  st::push(a, y);
  EXPECT_EQ(st::top(a).get(), y.get());
  EXPECT_EQ(st::pop(a).get(), y.get());
  EXPECT_EQ(st::pop(a).get(), x.get());
  qu::enqueue(a, x);
  qu::enqueue(a, y);
  EXPECT_EQ(qu::dequeue(a).get(), x.get());
  EXPECT_EQ(qu::peek(a).get(), y.get());
  EXPECT_EQ(a->count(), 1u);
}

}  // namespace
