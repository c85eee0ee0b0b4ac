#include "Classes/BaseModule/Header/QVCustomMenuController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/App/Header/QvReaderAppRootController.h"
#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

class MenuTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    root = std::static_pointer_cast<QvReaderAppRootController>(QvReaderAppRootController::alloc()->init());
    root->installAsAlertQueue();
  }
  void TearDown() override {
    CoordinatingMediator::sharedInstance()->appRootViewController()->installAsAlertQueue();
    UITestCase::TearDown();
  }
  Ref<NSArray> ThreeActions() {
    auto list = NSMutableArray::array();
    list->addObject(QVAction::actionWith("alert_icon_delete"_ns, "Delete"_ns, "Remove the book from the shelf"_ns));
    list->addObject(QVAction::actionWith("alert_icon_sync"_ns, "Sync"_ns, "Send notes to the cloud"_ns));
    list->addObject(QVAction::actionWith("no_such_picture"_ns, nullptr, nullptr));
    return list;
  }
  Ref<QvReaderAppRootController> root;
};

Ref<UIButton> Tagged(const Ref<UIView>& view, NSInteger tag) {
  for (NSUInteger i = 0; i < view->subviews()->count(); ++i)
    if (auto b = as<UIButton>(view->subviews()->objectAtIndex(i)); b && b->tag() == tag) return b;
  return nullptr;
}

TEST_F(MenuTest, ActionsInAColumnAndTheChoiceOrATapAround) {
  for (const char* profile : {"iphone6plus", "iphone4", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    root->installAsAlertQueue();
    std::vector<int> chosen;
    QVCustomMenuController::customViewWithActions_customViewWidth_onAction(
        ThreeActions(), 300, [&chosen](int32_t i) { chosen.push_back(i); });
    auto menu = as<QVCustomMenuController>(QVAlertViewController::currentAlert());
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->cancelButton());
    EXPECT_EQ(menu->view()->bounds(), CGRectMake(0, 0, 300, 242));
    for (NSInteger i = 0; i < 3; ++i) {
      auto b = Tagged(menu->view(), i + 1);
      ASSERT_TRUE(b);
      EXPECT_EQ(b->frame(), CGRectMake(2, 1 + 80 * i, 296, 80));
    }
    EXPECT_TRUE(Tagged(menu->view(), 1)->imageForState(UIControlStateNormal));
    EXPECT_FALSE(Tagged(menu->view(), 3)->imageForState(UIControlStateNormal)) << "unknown picture: none";
    EXPECT_EQ(menu->qvModalPresentStyle(), std::string(profile) == "ipad" ? kQVModalPresentAlert : kQVModalPresentSlide);
    TestKit::advance(1);
    TestKit::tap(TestKit::centerOf(Tagged(menu->view(), 2)));
    TestKit::advance(1);
    EXPECT_EQ(chosen, std::vector<int>{1});
    EXPECT_FALSE(QVAlertViewController::currentAlert());

    // A tap on the dimmed area cancels: no block, and the queue moves on.
    QVCustomMenuController::customViewWithActions_customViewWidth_onAction(
        ThreeActions(), 300, [&chosen](int32_t i) { chosen.push_back(i); });
    QVAlertViewController::alertViewWithMessage_iconType_cancelButtonTitle("next"_ns, 0, "OK"_ns);
    TestKit::advance(1);
    TestKit::tap(CGPointMake(4, 100));  // below the status bar, off the panel
    TestKit::advance(1);
    EXPECT_EQ(chosen, std::vector<int>{1});
    auto next = QVAlertViewController::currentAlert();
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->message()->isEqualToString("next"_ns));
    QVAlertViewController::dismissWithClickedButtonIndex(0);
    TestKit::advance(1);
  }
}

TEST_F(MenuTest, AnEmptyMenuIsAThinPanel) {
  QVCustomMenuController::customViewWithActions_customViewWidth_onAction(nullptr, 280, nullptr);
  auto menu = QVAlertViewController::currentAlert();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->view()->bounds(), CGRectMake(0, 0, 280, 2));
  TestKit::advance(1);
  TestKit::tap(CGPointMake(4, 100));  // below the status bar, off the panel
  TestKit::advance(1);
  EXPECT_FALSE(QVAlertViewController::currentAlert());
}

Ref<NSArray> FiveItems() {
  auto items = NSMutableArray::array();
  const char* titles[] = {"Newest", "Popular", "Free", "Finished", nullptr};
  for (int i = 0; i < 5; ++i) {
    auto item = NSMutableDictionary::dictionary();
    if (titles[i]) item->setObject_forKey(NSString::fromUTF8(titles[i]), "title"_ns);
    if (i == 1) item->setObject_forKey(NSNumber::numberWithBool(true), "selected"_ns);
    if (i == 2) item->setObject_forKey(NSNumber::numberWithBool(true), "start_of_group"_ns);
    items->addObject(item);
  }
  return items;
}

TEST_F(MenuTest, DropdownItems) {
  struct Case {
    const char* profile;
    CGFloat width;
  };
  for (const Case& c : {Case{"iphone6plus", 180}, Case{"iphone4", 160}, Case{"ipad", 160}}) {
    SCOPED_TRACE(c.profile);
    TestKit::useProfile(c.profile);
    auto menu = QVDropdownMenuController::alloc()->init();
    menu->setMenuItems(FiveItems());
    std::vector<std::pair<NSInteger, std::string>> clicks;
    menu->setClickedAction([&clicks](NSInteger i, const Ref<NSString>& title) {
      clicks.emplace_back(i, title ? title->UTF8String() : "");
    });
    auto view = menu->view();
    EXPECT_EQ(view->frame().size, CGSizeMake(c.width, 200));
    ASSERT_EQ(menu->menuButtons()->count(), 5u);
    auto selected = as<UIButton>(menu->menuButtons()->objectAtIndex(1));
    auto plain = as<UIButton>(menu->menuButtons()->objectAtIndex(0));
    EXPECT_EQ(selected->titleEdgeInsets().left, 8);
    EXPECT_EQ(plain->titleEdgeInsets().left, 20);
    EXPECT_TRUE(selected->titleColorForState(UIControlStateNormal)
                    ->isEqual(UIColor::colorWithRed_green_blue_alpha(1, 101 / 255.0, 24 / 255.0, 1)));
    EXPECT_TRUE(selected->imageForState(UIControlStateNormal));
    EXPECT_FALSE(plain->imageForState(UIControlStateNormal));
    EXPECT_EQ(as<UIButton>(menu->menuButtons()->objectAtIndex(2))->subviews()->count() >
                  plain->subviews()->count(),
              true)
        << "the group's line";
    EXPECT_EQ(as<UIButton>(menu->menuButtons()->objectAtIndex(3))->frame(), CGRectMake(0, 120, c.width, 40));
    as<UIButton>(menu->menuButtons()->objectAtIndex(3))->sendActionsForControlEvents(UIControlEventTouchUpInside);
    as<UIButton>(menu->menuButtons()->objectAtIndex(4))->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0], std::make_pair(NSInteger(3), std::string("Finished")));
    EXPECT_EQ(clicks[1], std::make_pair(NSInteger(4), std::string("")));
    menu->setClickedAction(nullptr);
    as<UIButton>(menu->menuButtons()->objectAtIndex(0))->sendActionsForControlEvents(UIControlEventTouchUpInside);
  }
}

TEST_F(MenuTest, Snapshots) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    auto menu = QVCustomMenuController::alloc()->init();
    menu->setAlertViewWidth(300);
    menu->setActions(ThreeActions());
    auto view = menu->view();
    view->setFrame(view->bounds());
    view->layoutIfNeeded();
    EXPECT_SNAPSHOT(view, "menu_three_actions");
    auto dropdown = QVDropdownMenuController::alloc()->init();
    dropdown->setMenuItems(FiveItems());
    dropdown->view()->layoutIfNeeded();
    EXPECT_SNAPSHOT(dropdown->view(), "menu_dropdown");
  }
}

}  // namespace
