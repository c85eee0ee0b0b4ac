#include "Classes/BaseModule/Controls/Header/QVListRows.h"

#include <gtest/gtest.h>

#include <string>

#include "Classes/BaseModule/Categories/TestSupport.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

using qv_test::Rgba;
using qv_test::Solid;

class Counter : public NSObject {
  NS_CLASS(Counter, NSObject)
 public:
  int fired = 0;
  void changed() { ++fired; }
  static void registerMethods(NSMethodTable& t) { t.add("changed", &Counter::changed); }
};

class ListRowsTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
  static Ref<QVCustomButton> Row(CGFloat width = 320) {
    auto row = QVCustomButton::alloc()->initWithFrame(CGRectMake(0, 0, width, 50));
    row->setTitle_forState("Title"_ns, UIControlStateNormal);
    row->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    return row;
  }
  static int CountOf(const Ref<UIView>& v, const Ref<UIView>& child) {
    int n = 0;
    for (const auto& s : v->subviewList()) n += s == child;
    return n;
  }
};

TEST_F(ListRowsTest, RowLookPerDevice) {
  for (auto [profile, size] : {std::pair{"iphone6plus", 16.0}, {"iphone5", 14.0}, {"ipad", 14.0}}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    auto row = Row();
    EXPECT_EQ(row->titleLabel()->font()->pointSize(), size);
    EXPECT_EQ(row->contentEdgeInsets().left, 15);
    EXPECT_FALSE(row->imageView());
    auto cell = QVSwitchCell::alloc()->initWithFrame(CGRectMake(0, 0, 320, 50));
    EXPECT_EQ(cell->titleMain()->font()->pointSize(), size);
    EXPECT_EQ(cell->titleSub()->font()->pointSize(), size - 2);
  }
}

// A 44-wide icon shows 29 x 29 at x 15; the title starts at 59; a second
// icon only swaps the picture.
TEST_F(ListRowsTest, IconPushesTheTitle) {
  auto row = Row();
  row->setImage(Solid(44, 44, Rgba(200, 0, 0)));
  auto icon = row->imageView();
  ASSERT_TRUE(icon);
  EXPECT_TRUE(CGRectEqualToRect(icon->frame(), CGRectMake(15, 10.5, 29, 29)));
  row->layoutIfNeeded();
  EXPECT_EQ(row->titleLabel()->frame().origin.x, 59);
  // Everything the row made is drawn with it.
  for (const auto& v : row->subviewList()) EXPECT_EQ(v->layer()->superlayer(), row->layer());
  auto other = Solid(30, 30, Rgba(0, 200, 0));
  row->setImage(other);
  EXPECT_EQ(row->imageView(), icon);
  EXPECT_EQ(icon->image(), other);
  EXPECT_EQ(icon->frame().size.width, 29);
}

TEST_F(ListRowsTest, SubtitleIsKeptUntilCleared) {
  auto row = Row();
  row->setSubTitle("First"_ns);
  ASSERT_TRUE(row->titleSub());
  EXPECT_TRUE(row->showSubTitle());
  EXPECT_EQ(row->titleSub()->frame().origin.x, 15);
  EXPECT_EQ(row->titleSub()->frame().origin.y, 30);
  EXPECT_EQ(row->titleSub()->frame().size.width, 290);
  EXPECT_EQ(row->contentEdgeInsets().bottom, 15);
  row->setSubTitle("Second"_ns);
  EXPECT_EQ(row->titleSub()->text()->UTF8String(), std::string("First"));
  auto shown = row->titleSub();
  row->setSubTitle(nullptr);
  EXPECT_FALSE(row->showSubTitle());
  EXPECT_FALSE(shown->superview());
  EXPECT_EQ(row->contentEdgeInsets().bottom, 0);
  row->setSubTitle(""_ns);
  EXPECT_FALSE(row->showSubTitle());
  row->setSubTitle("Second"_ns);
  EXPECT_EQ(row->titleSub()->text()->UTF8String(), std::string("Second"));
}

TEST_F(ListRowsTest, ArrowOnceAtTheRightEdge) {
  auto row = Row();
  row->setShowRightArraw(true);
  row->setShowRightArraw(true);
  auto arrow = row->arrawImage();
  ASSERT_TRUE(arrow);
  ASSERT_TRUE(arrow->image()) << "the bundle's arrow";
  EXPECT_EQ(CountOf(row, arrow), 1);
  int arrows = 0;
  const Ref<UIView> own = row->UIButton::imageView();
  for (const auto& s : row->subviewList()) arrows += as<UIImageView>(s) && s != own;
  EXPECT_EQ(arrows, 1);
  const CGSize s = arrow->image()->size();
  EXPECT_EQ(arrow->frame().origin.x, 320 - 15 - s.width);
  row->setFrame(CGRectMake(0, 0, 400, 60));
  EXPECT_EQ(arrow->frame().origin.x, 400 - 15 - s.width) << "keeps to the right edge";
  EXPECT_EQ(arrow->frame().origin.y, (60 - s.height) / 2);
  row->setShowRightArraw(false);
  EXPECT_FALSE(arrow->superview());
  EXPECT_FALSE(row->showRightArraw());
}

TEST_F(ListRowsTest, SeparatorLinesReplaceAndStay) {
  auto row = Row();
  const size_t before = row->subviewList().size();
  row->setUpLineType(1);
  row->setUpLineType(2);  // replaces the full-width line
  row->setUnderLineType(2);
  EXPECT_EQ(row->subviewList().size(), before + 2);
  row->setUpLineType(0);  // removes nothing
  EXPECT_EQ(row->upLineType(), 0);
  EXPECT_EQ(row->subviewList().size(), before + 2);
}

TEST_F(ListRowsTest, SwitchCellTitleAndToggle) {
  auto window = TestKit::makeKeyWindow();
  auto cell = QVSwitchCell::alloc()->initWithFrame(CGRectMake(0, 100, 320, 50));
  window->addSubview(cell);
  EXPECT_TRUE(cell->titleMain()->isHidden());
  EXPECT_EQ(cell->subviewList().size(), 3u);
  for (const auto& v : cell->subviewList()) EXPECT_EQ(v->layer()->superlayer(), cell->layer());
  cell->setMainTitle("Sync"_ns);
  EXPECT_FALSE(cell->titleMain()->isHidden());
  EXPECT_TRUE(CGRectEqualToRect(cell->titleMain()->frame(), CGRectMake(15, 0, 269, 50)));
  EXPECT_TRUE(CGRectEqualToRect(cell->btnSwitchNew()->frame(), CGRectMake(254, 9.5, 51, 31)));
  cell->setSubTitle("Over Wi-Fi only"_ns);
  EXPECT_TRUE(CGRectEqualToRect(cell->titleMain()->frame(), CGRectMake(15, 5, 269, 20)));

  auto counter = Counter::new_();
  cell->addTarget_action_forControlEvents(counter, "changed", UIControlEventValueChanged);
  TestKit::tap(cell->btnSwitchNew());
  TestKit::advance(0.5);
  EXPECT_EQ(counter->fired, 1);
  EXPECT_TRUE(cell->isOn());
  cell->setOn(false);  // from code: no event
  EXPECT_EQ(counter->fired, 1);
  EXPECT_FALSE(cell->isOn());
}

// A centred title whose origin works out at 10.5 lands on 11.
TEST_F(ListRowsTest, ButtonLandsOnWholePoints) {
  auto probe = UIButton::buttonWithType(UIButtonTypeCustom);
  probe->setFrame(CGRectMake(0, 0, 200, 40));
  probe->setTitle_forState("Whole"_ns, UIControlStateNormal);
  probe->layoutIfNeeded();
  const CGRect natural = probe->titleLabel()->frame();
  const CGFloat width = natural.size.width + 21;
  probe->setFrame(CGRectMake(0, 0, width, 40));
  probe->layoutIfNeeded();
  ASSERT_EQ(probe->titleLabel()->frame().origin.x, 10.5) << "the platform places it at the half point";

  auto button = QVButton::buttonWithType<QVButton>(UIButtonTypeCustom);
  button->setFrame(CGRectMake(0, 0, width, 40));
  button->setTitle_forState("Whole"_ns, UIControlStateNormal);
  button->layoutIfNeeded();
  const CGRect f = button->titleLabel()->frame();
  EXPECT_EQ(f.origin.x, 11);
  EXPECT_EQ(f.origin.y, std::round(f.origin.y));
  EXPECT_EQ(f.size.width, std::round(f.size.width));
}

TEST_F(ListRowsTest, CollectionViewKeepsItsRate) {
  auto view = QVCollectionView::alloc();
  view->initWithFrame_collectionViewLayout(CGRectMake(0, 0, 100, 100), UICollectionViewFlowLayout::new_()->init());
  EXPECT_EQ(view->averageFPS(), 0);
  view->setAverageFPS(58.5);
  EXPECT_EQ(view->averageFPS(), 58.5);
}

}  // namespace
