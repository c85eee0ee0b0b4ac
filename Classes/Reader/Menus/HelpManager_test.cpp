// Where each gesture help enters and settles on each device, one help at a
// time, the seen flags, and the reading help's rotation tag.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Reader/Menus/Header/ReadingHelpViews.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace fs = std::filesystem;

namespace {

class HelpManagerTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    sandbox_.emplace("help-manager");
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    AccountManager::resetSharedManager();
    hub = AccountManager::sharedManager();
    hub->postInit();
    use("iphone6plus");
  }
  void TearDown() override {
    TestKit::runUntilIdle();
    host = nullptr;
    window = nullptr;
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    sandbox_.reset();
    UITestCase::TearDown();
  }
  void use(const char* profile) {
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    host = UIView::alloc()->initWithFrame(window->bounds());
    host->setBackgroundColor(UIColor::whiteColor());
    window->addSubview(host);
  }
  Ref<UserSettings> settings() { return hub->userSetting(); }
  bool flag(int32_t type) { return HelpManager::gestureHelpSeen(type); }
  Ref<AccountManager> hub;
  Ref<UIWindow> window;
  Ref<UIView> host;
  std::optional<test_support::TestSandbox> sandbox_;
};

TEST_F(HelpManagerTest, GestureHelpsEnterAndSettleByTypeAndDevice) {
  struct Case {
    const char* profile;
    int32_t type;
    double startX, x, y, w, h;
  };
  // iPhone 6 Plus 414 x 736, iPhone 6 375 x 667, iPad 768 x 1024.
  const Case cases[] = {
      {"iphone6plus", 0, -260, 75, 334, 265, 68},   {"iphone6plus", 1, 77, 77, 334, 260, 68},
      {"iphone6plus", 2, 414, 167, 80, 235, 68},    {"iphone6plus", 3, 52, 52, 501, 310, 68},
      {"iphone6", 0, -240, 70, 305, 235, 58},       {"iphone6", 2, 375, 138, 80, 225, 58},
      {"ipad", 0, -240, 178, 483, 235, 58},         {"ipad", 3, 243, 243, 725, 282, 58},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " type " + std::to_string(c.type));
    use(c.profile);
    settings()->setHelpReadingTwoFingersRight(false);
    settings()->setHelpReadingTwoFingersUpAndDown(false);
    settings()->setHelpReadingFingerDown(false);
    settings()->setHelpComicDoubleClick(false);
    HelpManager::showReadingGestureHelpWithType_forView(c.type, host);
    auto help = host->viewWithTag(kReadingGestureHelpTag + c.type);
    ASSERT_TRUE(help);
    auto shown = help->layer()->presentationLayer();
    EXPECT_EQ(shown->frame().origin.x, c.startX) << "where it enters";
    EXPECT_EQ(shown->opacity(), 0);
    EXPECT_FALSE(help->isUserInteractionEnabled());
    EXPECT_TRUE(CGRectEqualToRect(help->frame(), CGRectMake(c.x, c.y, c.w, c.h)))
        << "where it settles: " << help->frame().origin.x << "," << help->frame().origin.y;
    TestKit::advance((c.profile == std::string("ipad") ? 0.6 : 0.4) - 0.05);
    EXPECT_GT(help->layer()->presentationLayer()->opacity(), 0.8);
    HelpManager::completeReadingGestureHelpWithType_forView(c.type, host);
    EXPECT_TRUE(flag(c.type));
    TestKit::advance(0.5);
    EXPECT_FALSE(host->viewWithTag(kReadingGestureHelpTag + c.type));
    host->removeFromSuperview();
  }
}

TEST_F(HelpManagerTest, OneHelpAtATimeAndFlagsOutliveTheOverlays) {
  HelpManager::showReadingGestureHelpWithType_forView(0, host);
  HelpManager::showReadingGestureHelpWithType_forView(2, host);
  EXPECT_FALSE(host->viewWithTag(kReadingGestureHelpTag + 2));
  EXPECT_FALSE(flag(2)) << "the help that was not shown stays unseen";

  // Completing a help that is not on screen only records it.
  HelpManager::completeReadingGestureHelpWithType_forView(3, host);
  EXPECT_TRUE(flag(3));
  EXPECT_TRUE(host->viewWithTag(kReadingGestureHelpTag + 0));

  // A seen help never shows again, but its overlay is still taken away.
  HelpManager::completeReadingGestureHelpWithType_time_forView(0, 0.3, nullptr);
  EXPECT_TRUE(flag(0));
  HelpManager::completeReadingGestureHelpWithType_forView(0, host);
  TestKit::advance(0.5);
  EXPECT_FALSE(host->viewWithTag(kReadingGestureHelpTag + 0));
  HelpManager::showReadingGestureHelpWithType_forView(0, host);
  EXPECT_FALSE(host->viewWithTag(kReadingGestureHelpTag + 0));

  // Types without a flag are never offered.
  HelpManager::showReadingGestureHelpWithType_forView(4, host);
  EXPECT_FALSE(HelpManager::hasOtherReadingHelpForView(host));

  // The flags are in the saved settings file.
  AccountManager::resetSharedManager();
  hub = AccountManager::sharedManager();
  hub->postInit();
  EXPECT_TRUE(flag(0));
  EXPECT_TRUE(flag(3));
  EXPECT_FALSE(flag(2));
}

TEST_F(HelpManagerTest, ReadingHelpCarriesTheRotationTagUntilClosed) {
  EXPECT_FALSE(HelpManager::isHelpViewInView(host));
  HelpManager::showReadingHelpForView_isReflow_onClose(host, true, nullptr);
  EXPECT_TRUE(HelpManager::isHelpViewInView(host));
  auto help = std::dynamic_pointer_cast<BaseReadingHelpView>(host->viewWithTag(kReadingHelpViewTag));
  ASSERT_TRUE(help);
  HelpManager::completeReadingHelpView_isReflow(help, true);
  EXPECT_TRUE(settings()->helpReading());
  TestKit::advance(1);
  EXPECT_FALSE(HelpManager::isHelpViewInView(host));

  // Seen: a flowed book with a close block runs it at once while the
  // pull-up help is unseen and a book was opened before.
  settings()->setOpenedOneBook(true);
  settings()->setHelpReadingFingerUp(false);
  int closed = 0;
  HelpManager::showReadingHelpForView_isReflow_onClose(host, true, [&] { ++closed; });
  EXPECT_EQ(closed, 1);
  HelpManager::showReadingHelpForView_isReflow_onClose(host, false, [&] { ++closed; });
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(HelpManager::isHelpViewInView(host));
}

TEST_F(HelpManagerTest, GestureHelpSnapshots) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    for (int32_t type = 0; type < 4; ++type) {
      SCOPED_TRACE(std::string(profile) + " type " + std::to_string(type));
      use(profile);
      HelpManager::showReadingGestureHelpWithType_forView(type, host);
      // Faded in and back home after the first nudge.
      TestKit::advance(std::string(profile) == "ipad" ? 1.05 : 0.85);
      auto help = host->viewWithTag(kReadingGestureHelpTag + type);
      ASSERT_TRUE(help);
      EXPECT_SNAPSHOT(host, "reading_gesture_help_type" + std::to_string(type));
      host->removeFromSuperview();
    }
  }
}

}  // namespace
