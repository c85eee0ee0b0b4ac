#include "Classes/Reader/View/Header/ReadingPanel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Classes/Reader/Header/ReadingIndexFunctions.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

using TestKit::advance;

// Answers page shapes per page field; records zoom reports.
class Shapes : public NSObject, public ReadingPanelDelegate {
  NS_CLASS(Shapes, NSObject)
 public:
  std::vector<double> aspects{0.5};
  bool vertical = false;
  std::vector<double> zooms;
  double readingPanel_pageAspectRatioForIndex(const Ref<ReadingPanel>&, const ReadingIndex& i) override {
    size_t n = size_t(i.flowPos.chapterIndex);
    return n < aspects.size() ? aspects[n] : aspects.back();
  }
  bool readingPanelIsVerticalWritingMode() override { return vertical; }
  void readingPanel_didZoomPageToScale(const Ref<ReadingPanel>&, double s) override { zooms.push_back(s); }
};

// Sends a recogniser's actions to a panel.
class Pinch : public NSObject {
  NS_CLASS(Pinch, NSObject)
 public:
  Ref<ReadingPanel> panel;
  void pinch(const Ref<UIGestureRecognizer>& g) { panel->onTwoFingerGesture(g); }
  static void registerMethods(NSMethodTable& t) { t.add("pinch:", &Pinch::pinch); }
};

class ReadingPanelTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    shapes = Shapes::new_();
    setting = BookSetting::alloc()->initWithBookID_format("p"_ns, 2);
    setting->setReadingMode(2);
  }
  Ref<ReadingPanel> panel(std::vector<int64_t> pages, int32_t sequence = 1, CGSize size = {400, 600}) {
    auto p = ReadingPanel::new_()->initWithFrame_bookSetting(CGRect{{0, 0}, size}, setting);
    p->setDelegate(std::static_pointer_cast<ReadingPanelDelegate>(shapes));
    p->setPageSequence(sequence);
    for (auto n : pages) p->addPageByReadingIndex(ReadingIndexMake(2, 0, n));
    p->layoutPagesWithDefaultScale();
    return p;
  }
  Ref<Shapes> shapes;
  Ref<BookSetting> setting;
};

TEST_F(ReadingPanelTest, FitPageAndWidth) {
  struct Case {
    const char* name;
    int32_t pageScale;
    double aspect;
    CGRect frame;
    double fit;
  };
  const Case cases[] = {
      {"narrow page fills the height", 0, 0.5, CGRectMake(50, 0, 300, 600), 1},
      {"wide page fills the width", 0, 2, CGRectMake(0, 200, 400, 200), 1},
      {"fit width of a narrow page", 1, 0.5, CGRectMake(0, 0, 400, 800), 800.0 / 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setting->setPageScale(c.pageScale);
    shapes->aspects = {c.aspect};
    auto p = panel({0}, 2);
    EXPECT_EQ(p->readingPages()[0]->frame(), c.frame);
    EXPECT_DOUBLE_EQ(p->readingPages()[0]->fitScale(), c.fit);
  }
}

TEST_F(ReadingPanelTest, TallPageShowsTopOrBottomBySlot) {
  setting->setPageScale(1);
  setting->setHorizontalFlip(false);
  shapes->aspects = {0.5};  // 400 x 800 in a 600-point panel
  auto prev = panel({0}, 0), next = panel({0}, 2);
  EXPECT_EQ(prev->pageScroll()->contentOffset().y, 200) << "previous panel at its bottom";
  EXPECT_EQ(next->pageScroll()->contentOffset().y, 0);
}

TEST_F(ReadingPanelTest, SpreadIsFlushAtTheMiddleAndShadowsTheInnerStep) {
  shapes->aspects = {0.25, 0.25};  // each 150 x 600 in a 200-point slot
  auto p = panel({0, 1});
  EXPECT_EQ(p->readingPages()[0]->frame(), CGRectMake(50, 0, 150, 600));
  EXPECT_EQ(p->readingPages()[1]->frame(), CGRectMake(200, 0, 150, 600));
  shapes->vertical = true;
  p->layoutPagesWithDefaultScale();
  EXPECT_EQ(p->readingPages()[0]->frame().origin.x, 200) << "vertical writing: first page on the right";
  EXPECT_EQ(p->leftPage(), p->readingPages()[1]);
  shapes->vertical = false;
  // Pages of different heights: outline pieces around both, plus the inner
  // edge of the taller page above and below the shorter one.
  shapes->aspects = {0.25, 0.5};
  p->layoutPagesWithDefaultScale();
  size_t pieces = p->shadowImageViews().size();
  EXPECT_EQ(pieces, 5u + 5u + 4u);
  shapes->aspects = {0.25, 0.25};
  p->layoutPagesWithDefaultScale();
  EXPECT_EQ(p->shadowImageViews().size(), 8u) << "equal pages share one outline";
  p->readingPages()[0]->setState(kReadingPanelPageFailed);
  p->readingPageLoadFail(p->readingPages()[0]);
  EXPECT_EQ(p->shadowImageViews().size(), 8u) << "the failed page's shadow goes";
}

TEST_F(ReadingPanelTest, EmptyPanelIsAnErrorPanel) {
  auto p = panel({});
  EXPECT_EQ(p->firstPage(), nullptr);
  EXPECT_EQ(p->lastPage(), nullptr);
  EXPECT_TRUE(p->isErrorPanel());
  EXPECT_EQ(p->currentPageOffsetRatio(), CGPointZero);
}

TEST_F(ReadingPanelTest, StoredZoomIsClampedAndDoubleTapToggles) {
  struct Case {
    double stored, opened;
  };
  for (auto c : {Case{0, 1}, Case{NAN, 1}, Case{40, 16}, Case{3, 3}}) {
    SCOPED_TRACE(c.stored);
    setting->setLastZoomFactor(c.stored);
    EXPECT_EQ(panel({0})->currentPageScale(), c.opened);
  }
  setting->setLastZoomFactor(1);
  auto p = panel({0});
  p->animateZoomPageToScale_beginPoint_endPoint(2, CGPoint{100, 100}, CGPoint{100, 100});
  advance(0.31);
  EXPECT_EQ(p->currentPageScale(), 2);
  EXPECT_EQ(shapes->zooms, (std::vector<double>{2}));
  // Zoomed, the page covers the whole panel: no empty margin.
  CGPoint o = p->pageScroll()->contentOffset();
  CGSize cs = p->pageScroll()->contentSize();
  EXPECT_GE(o.x, 0);
  EXPECT_LE(o.x + 400, cs.width);
  EXPECT_GE(o.y, 0);
  EXPECT_LE(o.y + 600, cs.height);
  p->animateZoomPageToScale_beginPoint_endPoint(1, CGPoint{100, 100}, CGPoint{100, 100});
  advance(0.31);
  EXPECT_EQ(p->currentPageScale(), 1);
}

TEST_F(ReadingPanelTest, PinchTrembleAndReleaseLimits) {
  auto window = TestKit::makeKeyWindow();
  auto p = panel({0}, 1, window->bounds().size);
  window->addSubview(p);
  auto target = Pinch::new_();
  target->panel = p;
  auto g = UIPinchGestureRecognizer::alloc()->initWithTarget_action(target, NSSelectorFromString("pinch:"_ns));
  p->addGestureRecognizer(g);
  CGPoint c{window->bounds().size.width / 2, window->bounds().size.height / 2};
  struct Case {
    const char* name;
    double from, to, seconds, settled;
  };
  const Case cases[] = {
      {"tremble", 100, 110, 0.3, 1},
      {"far out", 30, 1500, 3, 16},
      {"far in", 600, 10, 0.3, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    shapes->zooms.clear();
    TestKit::pinch(c, k.from, k.to, k.seconds);
    advance(0.5);
    EXPECT_DOUBLE_EQ(p->currentPageScale(), k.settled);
    p->layoutPagesWithScale_offsetRatio_redraw(1, CGPointZero, false);
  }
}

}  // namespace
