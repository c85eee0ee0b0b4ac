#include "Classes/App/Header/QvReaderMainViewController.h"

#include <gtest/gtest.h>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

class MainScreenTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
  void TearDown() override {
    QvReaderMainViewController::setUnreadCountProvider(nullptr);
    main = nullptr;
    window = nullptr;
    UITestCase::TearDown();
  }
  void Make(const char* profile) {
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    coordinator = CoordinatingMediator::alloc()->init();
    main = std::static_pointer_cast<QvReaderMainViewController>(QvReaderMainViewController::alloc()->init());
    main->setCoordinator(coordinator);
    auto nav = UINavigationController::alloc()->initWithRootViewController(main);
    window->setRootViewController(nav);
    TestKit::runUntilIdle();
    TestKit::advance(0.5);
  }
  double MenuX() { return main->menuViewController()->view()->frame().origin.x; }
  Ref<UIWindow> window;
  Ref<CoordinatingMediator> coordinator;
  Ref<QvReaderMainViewController> main;
};

TEST_F(MainScreenTest, ToolbarMetrics) {
  struct Case {
    const char* profile;
    double toolbar, buttonW, stripX, stripY, menu;
  };
  const Case cases[] = {
      {"iphone5", 64, 68, 58, 32, 272},
      {"iphone6", 64, 68, 85.5, 32, 319},
      {"iphone6plus", 76, 68, 105, 38, 352},
      {"ipad", 78, 85, 256.5, 39, 450},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    Make(c.profile);
    EXPECT_EQ(main->toolbarView()->frame().size.height, c.toolbar);
    EXPECT_EQ(main->containerView()->frame().origin.y, c.toolbar);
    auto b0 = main->channelButtons()->objectAtIndexAs<UIView>(0);
    EXPECT_EQ(b0->frame().size.width, c.buttonW);
    EXPECT_EQ(main->channelStrip()->frame().size.width, 3 * c.buttonW);
    EXPECT_NEAR(main->channelStrip()->frame().origin.x, std::round(c.stripX), 0.5);
    EXPECT_EQ(main->channelStrip()->frame().origin.y, c.stripY);
    EXPECT_EQ(main->menuViewController()->view()->frame().size.width, c.menu);
    EXPECT_EQ(MenuX(), -c.menu);
    EXPECT_EQ(main->menuButton()->frame().origin.x, 12);
    EXPECT_EQ(main->selectedIndex(), 2);
    EXPECT_TRUE(main->channelButtons()->objectAtIndexAs<UIButton>(2)->isSelected());
    EXPECT_EQ(!!main->searbarBar(), std::string(c.profile) == "ipad");
    // The indicator sits under the selected title, 2 points high.
    auto ind = main->channelIndicator()->frame();
    auto b2 = main->channelButtons()->objectAtIndexAs<UIView>(2)->frame();
    EXPECT_EQ(ind.size.height, 2);
    EXPECT_GT(ind.size.width, 8);
    EXPECT_NEAR(ind.origin.x + ind.size.width / 2, b2.origin.x + b2.size.width / 2, 1);
  }
}

TEST_F(MainScreenTest, ChannelsSelectPagesAndTypes) {
  Make("iphone6");
  for (auto [index, type] : std::vector<std::pair<NSInteger, int32_t>>{{0, 13}, {1, 2}, {2, 1}}) {
    main->channelButtons()->objectAtIndexAs<UIButton>(static_cast<NSUInteger>(index))->sendActionsForControlEvents(
        UIControlEventTouchUpInside);
    TestKit::advance(1);
    EXPECT_EQ(main->selectedIndex(), index);
    EXPECT_EQ(coordinator->activeControllerType(), type);
    auto ind = main->channelIndicator()->frame();
    auto b = main->channelButtons()->objectAtIndexAs<UIView>(static_cast<NSUInteger>(index))->frame();
    EXPECT_NEAR(ind.origin.x + ind.size.width / 2, b.origin.x + b.size.width / 2, 1);
  }
}

// A rightward drag from the left edge brings the menu in; halfway or more
// opens it, less closes it; a tap beside it closes it.
TEST_F(MainScreenTest, MenuDragsOpenAndTapsClose) {
  Make("iphone5");  // a 272-point menu
  auto at = [&](double x, double y) { return TestKit::pointIn(main->containerView(), CGPointMake(x, y)); };
  TestKit::drag(at(30, 200), at(200, 200), 1.0);
  TestKit::advance(1);
  EXPECT_FALSE(main->mainMenuHidden());
  EXPECT_EQ(MenuX(), 0);
  EXPECT_FALSE(main->shadowView()->isHidden());
  EXPECT_EQ(main->selectedIndex(), 2) << "the page did not turn";
  EXPECT_TRUE(main->menuViewController()->personalInfoView()) << "the menu came with its header";

  TestKit::tap(CGPointMake(300, 300));
  TestKit::advance(1);
  EXPECT_TRUE(main->mainMenuHidden());
  EXPECT_EQ(MenuX(), -272);
  EXPECT_TRUE(main->shadowView()->isHidden());

  // A slow drag that shows less than half closes again.
  TestKit::drag(at(30, 200), at(120, 200), 1.0);
  TestKit::advance(1);
  EXPECT_TRUE(main->mainMenuHidden());
  // A quick flick from the edge opens it though it shows little.
  // (The drag's anchor is where it turned horizontal, past 10 points.)
  TestKit::drag(at(5, 200), at(85, 200), 0.12);
  TestKit::advance(1);
  EXPECT_FALSE(main->mainMenuHidden());
  EXPECT_EQ(main->selectedIndex(), 2);

  // The menu button closes and opens it.
  main->onMenuButtonClick(nullptr);
  TestKit::advance(1);
  EXPECT_TRUE(main->mainMenuHidden());
  main->onMenuButtonClick(nullptr);
  TestKit::advance(1);
  EXPECT_FALSE(main->mainMenuHidden());
  // Switching pages closes it.
  main->switchToBookStore();
  TestKit::advance(1);
  EXPECT_TRUE(main->mainMenuHidden());
  EXPECT_EQ(main->selectedIndex(), 1);
}

TEST_F(MainScreenTest, LongPressReachesOnlyTheShelf) {
  Make("iphone6");
  int presses = 0;
  main->setShelfLongPressHandler([&](const Ref<UIGestureRecognizer>& r) {
    if (r->state() == UIGestureRecognizerStateBegan) ++presses;
  });
  auto point = TestKit::pointIn(main->containerView(), CGPointMake(180, 300));
  TestKit::longPress(point);
  TestKit::advance(0.5);
  EXPECT_EQ(presses, 1);
  main->switchToBookStore();
  TestKit::advance(1);
  TestKit::longPress(point);
  TestKit::advance(0.5);
  EXPECT_EQ(presses, 1);
}

TEST_F(MainScreenTest, BadgeFollowsTheUnreadCount) {
  Make("iphone6");
  NSInteger unread = 0;
  QvReaderMainViewController::setUnreadCountProvider([&] { return unread; });
  main->updateMessageCount();
  EXPECT_TRUE(main->badgeMessage()->isHidden());
  unread = 1;
  NSNotificationCenter::defaultCenter()->postNotificationName_object(kMessageBoxUnreadCountChange, nullptr);
  TestKit::runUntilIdle();
  EXPECT_FALSE(main->badgeMessage()->isHidden());
}

TEST_F(MainScreenTest, LastBookThatIsGoneIsForgotten) {
  AccountManager::resetSharedManager();
  auto settings = AccountManager::sharedManager()->userSetting();
  settings->setOpenLastBook(true);
  settings->setLastBookId("no-such-book"_ns);
  Make("iphone6");
  TestKit::advance(0.3);
  EXPECT_FALSE(AccountManager::sharedManager()->userSetting()->lastBookId());
  EXPECT_NE(coordinator->activeControllerType(), 4);
  AccountManager::resetSharedManager();
}

}  // namespace

#include "Classes/Bookshelf/Header/BookShelfSearchViewController.h"

namespace {
TEST_F(MainScreenTest, TheSearchButtonOpensTheShelfSearch) {
  Make("iphone6plus");
  main->searchButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  TestKit::advance(0.5);
  auto nav = main->navigationController();
  ASSERT_TRUE(nav);
  auto search = as<BookShelfSearchViewController>(nav->topViewController());
  ASSERT_TRUE(search);
  search->onCancelButtonClick(nullptr);
  TestKit::advance(0.5);
  EXPECT_EQ(nav->topViewController(), main);
}
}  // namespace
