#include "Classes/BaseModule/TabContainer/Header/QVTabViewController.h"

#include <gtest/gtest.h>

#include <vector>

#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

// A page that counts its disappearance calls.
class Page : public QVViewController {
  NS_CLASS(Page, QVViewController)
 public:
  int willDisappear = 0, didDisappear = 0;
  void viewWillDisappear(bool) override { ++willDisappear; }
  void viewDidDisappear(bool) override { ++didDisappear; }
};

// Pages handed out by index; the last of them may sit in a navigation stack.
class Tabs : public QVTabViewController {
  NS_CLASS(Tabs, QVTabViewController)
 public:
  std::vector<Ref<UIViewController>> pages;
  int changes = 0;
  NSInteger numberOfControllers() override { return static_cast<NSInteger>(pages.size()); }
  Ref<UIViewController> getControllerByIndex(NSInteger i) override {
    return i >= 0 && i < numberOfControllers() ? pages[i] : nullptr;
  }
  void onSelectIndexChange() override { ++changes; }
};

class TabContainerTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
  void TearDown() override {
    tabs = nullptr;
    window = nullptr;
    UITestCase::TearDown();
  }
  // n buttons of w x 44 points and the given pages, shown in a key window.
  void Start(const char* profile, int n, CGFloat w, std::vector<Ref<UIViewController>> pages) {
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    auto buttons = NSMutableArray::array();
    for (int i = 0; i < n; ++i) {
      auto b = UIButton::buttonWithType(UIButtonTypeCustom);
      b->setFrame(CGRectMake(0, 0, w, 44));
      buttons->addObject(b);
    }
    tabs = std::static_pointer_cast<Tabs>(Tabs::alloc()->initWithButtons(buttons));
    tabs->pages = std::move(pages);
    window->setRootViewController(tabs);
    tabs->view()->setFrame(window->bounds());
    TestKit::runUntilIdle();
  }
  static Ref<Page> NewPage() { return std::static_pointer_cast<Page>(Page::alloc()->init()); }
  Ref<UIWindow> window;
  Ref<Tabs> tabs;
};

TEST_F(TabContainerTest, ButtonsAreCentredInTheBar) {
  struct Case {
    const char* profile;
    int n;
    CGFloat w;
    CGFloat holderX, gap, barHeight;
  } cases[] = {
      {"ipad", 4, 60, 219, 90, 60},         // 768 wide: total 330
      {"iphone6", 3, 100, 37.5, 100, 48},   // 375 wide: total 300, no gap; round(37.5)
      {"iphone6plus", 2, 80, 127, 80, 60},  // 414 wide: total 160
  };
  for (const auto& c : cases) {
    Start(c.profile, c.n, c.w, {NewPage(), NewPage()});
    auto bar = tabs->tabbarView();
    CGRect vb = tabs->view()->bounds();
    EXPECT_EQ(bar->frame(), CGRectMake(0, vb.size.height - c.barHeight, vb.size.width, c.barHeight)) << c.profile;
    EXPECT_EQ(bar->autoresizingMask(), UIViewAutoresizing(2 | 8));
    // The translucent ground is bottom-most and takes no touches.
    ASSERT_TRUE(tabs->toolbarForTabBlurEffect());
    EXPECT_EQ(bar->subviews()->firstObject(), tabs->toolbarForTabBlurEffect());
    EXPECT_FALSE(tabs->toolbarForTabBlurEffect()->isUserInteractionEnabled());
    auto holder = as<UIView>(bar->subviews()->lastObject());
    EXPECT_EQ(holder->frame().origin.x, std::round(c.holderX)) << c.profile;
    EXPECT_EQ(holder->frame().size.width, c.n * c.w + (c.n - 1) * (c.gap - c.w)) << c.profile;
    EXPECT_EQ(holder->autoresizingMask(), UIViewAutoresizing(1 | 4));
    for (int i = 0; i < c.n; ++i) {
      auto b = tabs->getButtonByIndex(i);
      EXPECT_EQ(b->tag(), i);
      EXPECT_EQ(b->frame(), CGRectMake(i * c.gap, std::round((c.barHeight - 44) / 2) + 2, c.w, 44)) << c.profile << i;
    }
    EXPECT_FALSE(tabs->getButtonByIndex(c.n));
    EXPECT_FALSE(tabs->getButtonByIndex(-1));
  }
}

TEST_F(TabContainerTest, OpensOnTheSecondPageAndSwitchesByTap) {
  auto first = NewPage(), second = NewPage(), third = NewPage();
  Start("iphone6", 3, 100, {first, second, third});
  EXPECT_EQ(tabs->selectedIndex(), 1);
  EXPECT_EQ(second->view()->superview(), tabs->containView());
  EXPECT_EQ(second->view()->frame(), tabs->view()->bounds());
  EXPECT_EQ(second->view()->autoresizingMask(), UIViewAutoresizing(2 | 16));
  EXPECT_TRUE(tabs->getButtonByIndex(1)->isSelected());
  EXPECT_FALSE(first->view()->superview());

  TestKit::tap(tabs->getButtonByIndex(2));
  TestKit::advance(0.5);
  EXPECT_EQ(tabs->getCurrentPage(), 2);
  EXPECT_EQ(tabs->selectedViewController(), third);
  EXPECT_FALSE(second->view()->superview());
  EXPECT_EQ(second->willDisappear, 1);
  EXPECT_EQ(second->didDisappear, 1);
  EXPECT_FALSE(tabs->getButtonByIndex(1)->isSelected());
  EXPECT_TRUE(tabs->getButtonByIndex(2)->isSelected());
  EXPECT_EQ(tabs->changes, 1);
}

TEST_F(TabContainerTest, OnePageShowsNothingAtFirst) {
  auto only = NewPage();
  Start("iphone6", 1, 100, {only});
  EXPECT_EQ(tabs->selectedIndex(), 1);
  EXPECT_EQ(tabs->containView()->subviews()->count(), 0u);
  EXPECT_FALSE(tabs->selectedViewController());
  // Page 0 is still reachable.
  tabs->setSelectedIndex(0);
  EXPECT_EQ(only->view()->superview(), tabs->containView());
}

TEST_F(TabContainerTest, SelectingOutsideOrAgain) {
  auto root = NewPage();
  auto nav = UINavigationController::alloc()->initWithRootViewController(root);
  Start("iphone6", 2, 100, {NewPage(), nav});
  ASSERT_EQ(tabs->selectedIndex(), 1);
  // Outside the pages: nothing changes, the completion still runs.
  for (NSInteger i : {-1, 2, 7}) {
    int ran = 0;
    tabs->setSelectedIndex_withCompletion(i, [&] { ++ran; });
    EXPECT_EQ(ran, 1) << i;
    EXPECT_EQ(tabs->selectedIndex(), 1) << i;
  }
  EXPECT_EQ(tabs->changes, 0);
  // The shown tab again: its stack goes back to the root, whose panel closes.
  nav->pushViewController_animated(NewPage(), false);
  auto panel = QVViewController::alloc()->init();
  root->modalController_withRect_roundRect_inView(panel, CGRectMake(10, 10, 100, 100), true, root->view());
  TestKit::runUntilIdle();
  ASSERT_EQ(nav->viewControllers()->count(), 2u);
  int ran = 0;
  tabs->setSelectedIndex_withCompletion(1, [&] { ++ran; });
  TestKit::advance(1);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(nav->viewControllers()->count(), 1u);
  EXPECT_FALSE(root->modalController());
  EXPECT_EQ(tabs->changes, 0);
}

TEST_F(TabContainerTest, HidingTheBar) {
  Start("iphone6plus", 2, 80, {NewPage(), NewPage()});
  CGFloat H = tabs->view()->frame().size.height;
  EXPECT_FALSE(tabs->tabbarHidden());
  tabs->setTabbarHidden_withAnimiatioin(true, false);
  EXPECT_TRUE(tabs->tabbarHidden());
  EXPECT_EQ(tabs->tabbarView()->frame().origin.y, H);
  EXPECT_FALSE(tabs->tabbarView()->isUserInteractionEnabled());
  tabs->setTabbarHidden_withAnimiatioin(false, true);
  EXPECT_EQ(tabs->tabbarView()->frame().origin.y, H - 60);
  EXPECT_TRUE(tabs->tabbarView()->isUserInteractionEnabled());
  TestKit::advance(0.3);
  EXPECT_FALSE(tabs->tabbarHidden());
}

}  // namespace

namespace {

// The container as a user sees it: a page over the translucent bar of four
// titled buttons, the selected one tinted.
TEST_F(TabContainerTest, SnapshotOfTheContainer) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    std::vector<Ref<UIViewController>> pages;
    const Ref<UIColor> colours[] = {UIColor::colorWithRed_green_blue_alpha(0.93, 0.95, 1, 1),
                                    UIColor::colorWithRed_green_blue_alpha(1, 0.96, 0.9, 1)};
    for (int i = 0; i < 4; ++i) {
      auto p = NewPage();
      p->view()->setBackgroundColor(colours[i % 2]);
      auto label = UILabel::alloc()->initWithFrame(CGRectMake(20, 80, 300, 40));
      label->setText(nsstr("Page " + std::to_string(i + 1)));
      label->setFont(UIFont::systemFontOfSize(28));
      p->view()->addSubview(label);
      pages.push_back(p);
    }
    Start(profile, 4, 60, pages);
    const char* titles[] = {"Shelf", "Store", "Notes", "Me"};
    for (int i = 0; i < 4; ++i) {
      auto b = tabs->getButtonByIndex(i);
      b->setTitle_forState(nsstr(titles[i]), UIControlStateNormal);
      b->setTitleColor_forState(UIColor::darkGrayColor(), UIControlStateNormal);
      b->setTitleColor_forState(UIColor::colorWithRed_green_blue_alpha(0.95, 0.4, 0.1, 1), UIControlStateSelected);
    }
    TestKit::runUntilIdle();
    EXPECT_SNAPSHOT(window, "tab_container");
  }
}

}  // namespace
