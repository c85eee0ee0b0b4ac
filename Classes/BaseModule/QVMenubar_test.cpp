#include "Classes/BaseModule/Header/QVMenubar.h"

#include <gtest/gtest.h>

#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

class Listener : public NSObject {
  NS_CLASS(Listener, NSObject)
 public:
  std::vector<id> heard;
  void onItem(const id& argument) { heard.push_back(argument); }
  static void registerMethods(NSMethodTable& t) { t.add("onItem:", &Listener::onItem); }
};

class MenubarTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
};

Ref<QVMenubar> Bar(double width, NSInteger rows, Ref<NSArray> heights = nullptr) {
  auto bar = QVMenubar::alloc()->initWithObject_width_rowCount(nullptr, width, rows);
  if (heights) bar->setRowsHeight(heights);
  return bar;
}

TEST_F(MenubarTest, RowsShareTheirWidth) {
  auto listener = Listener::new_();
  struct Case {
    const char* name;
    double width;
    NSInteger rows;
    bool heights30;
    std::vector<std::pair<NSInteger, double>> items;  // (row, fixed width; -1 a custom view of 200)
    std::vector<CGRect> frames;
    CGFloat height;
  };
  const Case cases[] = {
      {"one row of 30, one item", 110, 1, true, {{0, 0}}, {CGRectMake(9, 9, 92, 30)}, 48},
      {"two rows without heights stay inside the bar", 300, 2, false, {{0, 0}, {1, 0}},
       {CGRectMake(9, 9, 282, 30), CGRectMake(9, 48, 282, 30)}, 87},
      {"a fixed item beside two shares", 300, 1, true, {{0, 0}, {0, 0}, {0, 60}},
       {CGRectMake(9, 9, 102, 30), CGRectMake(120, 9, 102, 30), CGRectMake(231, 9, 60, 30)}, 48},
      {"a lone custom view is centred", 300, 1, true, {{0, -1}}, {CGRectMake(50, 9, 200, 30)}, 48},
      {"fixed widths past the bar leave shares of 0", 100, 1, true, {{0, 0}, {0, 120}},
       {CGRectMake(9, 9, 0, 30), CGRectMake(18, 9, 120, 30)}, 48},
      {"an empty first row takes no room", 300, 2, false, {{1, 0}}, {CGRectMake(9, 9, 282, 30)}, 87},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<NSArray> heights;
    if (c.heights30) {
      auto list = NSMutableArray::array();
      for (NSInteger i = 0; i < c.rows; ++i) list->addObject(NSNumber::numberWithInteger(30));
      heights = list;
    }
    auto bar = Bar(c.width, c.rows, heights);
    std::vector<Ref<QVPrivateMenuBarItem>> items;
    for (const auto& [row, fixed] : c.items) {
      if (fixed < 0)
        items.push_back(bar->addCustomView_atRowIndex_withFixedWidth(UIView::alloc()->initWithFrame(CGRectZero), row, 200));
      else
        items.push_back(bar->addMenuByTitle_target_sel_atRowIndex_fixedWidth("Copy"_ns, listener, "onItem:", row, fixed));
    }
    bar->reLayoutViews();
    EXPECT_EQ(bar->view()->bounds().size.height, c.height);
    for (size_t k = 0; k < items.size(); ++k) {
      ASSERT_TRUE(items[k]);
      EXPECT_EQ(items[k]->frame(), c.frames[k]) << "item " << k;
    }
  }
}

TEST_F(MenubarTest, ClicksReachTheTargetOnTheNextTurn) {
  auto listener = Listener::new_();
  auto bar = Bar(300, 2);
  auto text = bar->addMenuByTitle_target_sel_atRowIndex("Share"_ns, listener, "onItem:", 0);
  auto radio = bar->addMenuByRadioButton_target_sel_atRowIndex_selected("Trim"_ns, listener, "onItem:", 1, true);
  EXPECT_FALSE(bar->addMenuByTitle_target_sel_atRowIndex("Past"_ns, listener, "onItem:", 2)) << "no third row";
  EXPECT_FALSE(bar->arrForIndex(2));
  auto silent = bar->addSubView_atRowIndex(UIView::alloc()->initWithFrame(CGRectZero), 1);
  bar->reLayoutViews();

  text->button()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_TRUE(listener->heard.empty()) << "not before the next turn";
  TestKit::advance(0.01);
  ASSERT_EQ(listener->heard.size(), 1u);
  EXPECT_EQ(listener->heard[0], bar);

  radio->button()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  TestKit::advance(0.01);
  ASSERT_EQ(listener->heard.size(), 2u);
  EXPECT_FALSE(as<NSNumber>(listener->heard[1])->boolValue()) << "a checked radio item unchecks";
  EXPECT_FALSE(radio->checked());
  silent->button()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  TestKit::advance(0.01);
  EXPECT_EQ(listener->heard.size(), 2u) << "no target: nothing";
  EXPECT_TRUE(text->firstColumn());
  EXPECT_FALSE(silent->firstColumn());
  bar->setMenuWidth(200);
  EXPECT_EQ(bar->view()->bounds().size.width, 200);
}

TEST_F(MenubarTest, ItemImagesByTheirSuffixes) {
  auto bar = Bar(300, 1);
  // "menubutton" has _normal and _pressed pictures in the bundle, no _focus.
  auto item = bar->addMenuByTitle_imageName_target_sel_atRowIndex_fixedWidth("A"_ns, "menubutton"_ns, nullptr, SEL(), 0, 0);
  EXPECT_TRUE(item->button()->imageForState(UIControlStateNormal));
  EXPECT_TRUE(item->button()->imageForState(UIControlStateHighlighted));
  EXPECT_NE(item->button()->imageForState(UIControlStateHighlighted), item->button()->imageForState(UIControlStateNormal));
  EXPECT_EQ(item->button()->imageForState(UIControlStateSelected), item->button()->imageForState(UIControlStateNormal))
      << "no focus picture: the normal one";
  auto plain = bar->addMenuByImageName_target_sel_atRowIndex_selected("alert_icon_sync"_ns, nullptr, SEL(), 0, true);
  EXPECT_TRUE(plain->button()->imageForState(UIControlStateNormal));
  EXPECT_TRUE(plain->button()->isSelected());
  auto missing = bar->addMenuByImageName_target_sel_atRowIndex_selected("no_such"_ns, nullptr, SEL(), 0, false);
  EXPECT_FALSE(missing->button()->imageForState(UIControlStateNormal));
}

TEST_F(MenubarTest, Snapshot) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    auto bar = Bar(300, 2);
    bar->addMenuByTitle_target_sel_atRowIndex("Copy"_ns, nullptr, SEL(), 0);
    bar->addMenuByTitle_target_sel_atRowIndex("Share"_ns, nullptr, SEL(), 0);
    bar->addMenuByTitle_target_sel_atRowIndex_fixedWidth("Note"_ns, nullptr, SEL(), 0, 60);
    bar->addMenuByRadioButton_target_sel_atRowIndex_selected("Both sides"_ns, nullptr, SEL(), 1, true);
    bar->addMenuByRadioButton_target_sel_atRowIndex_selected("Odd pages"_ns, nullptr, SEL(), 1, false);
    bar->reLayoutViews();
    bar->view()->setFrame(bar->view()->bounds());
    bar->view()->layoutIfNeeded();
    EXPECT_SNAPSHOT(bar->view(), "menubar_two_rows");
  }
}

}  // namespace
