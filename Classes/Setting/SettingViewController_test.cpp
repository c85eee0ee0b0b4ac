#include "Classes/Setting/Header/SettingViewController.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Bookshelf/UserGuide/Header/UserGuide.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }
std::string L(const char* key) { return S(NSLocalizedString(NSString::fromUTF8(key), nullptr)); }

class SettingTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    root = std::filesystem::temp_directory_path() / ("setting-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    Sandbox::setRoot(root.string());
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    AccountManager::resetSharedManager();
    UserGuide::registerWithAccountManager();
    AccountManager::sharedManager()->postInit();
    window = TestKit::makeKeyWindow();
  }
  void TearDown() override {
    window = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    UITestCase::TearDown();
  }
  std::filesystem::path root;
  Ref<UIWindow> window;
};

TEST_F(SettingTest, TheShelfModeRowOpensTheChooserAndShowsItsChoice) {
  auto settings = AccountManager::sharedManager()->userSetting();
  settings->setBookShelfViewMode(0);
  auto screen = SettingViewController::new_();
  auto nav = UINavigationController::alloc()->initWithRootViewController(screen);
  nav->view()->setFrame(window->bounds());
  window->addSubview(nav->view());
  TestKit::runUntilIdle();
  EXPECT_EQ(S(screen->shelfModeLabel()->text()), L("STRING_SETTINGVIEW_BASIC_BOOKSHELF_SIMPLE"));
  screen->shelfModeRow()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  TestKit::advance(0.5);
  auto chooser = as<BookshelfModeViewController>(nav->topViewController());
  ASSERT_TRUE(chooser);
  chooser->onCancelClicked(nullptr);
  TestKit::advance(0.5);
  EXPECT_EQ(nav->topViewController(), screen);
  screen->onShelfModeRowClick(nullptr);
  TestKit::advance(0.5);
  chooser = as<BookshelfModeViewController>(nav->topViewController());
  ASSERT_TRUE(chooser);
  chooser->bookshelfModeCellDidClicked(chooser->arrCells()->objectAtIndexAs<BookshelfModeCell>(1));
  chooser->onBtnOKClicked(nullptr);
  TestKit::advance(0.5);
  EXPECT_EQ(nav->topViewController(), screen);
  EXPECT_EQ(settings->bookShelfViewMode(), 1);
  EXPECT_EQ(S(screen->shelfModeLabel()->text()), L("STRING_SETTINGVIEW_BASIC_BOOKSHELF_CLASSIC"));
  nav->view()->removeFromSuperview();
}

TEST_F(SettingTest, TheReadingPreferenceText) {
  auto guide = AccountManager::sharedManager()->userGuide();
  ASSERT_TRUE(guide);
  struct Case {
    uint32_t classify, fiction;
    const char* key;
  } cases[] = {{1, 0, "STRING_SETTINGVIEW_BASIC_READING_PREFERENCES_PUBLISH"},
               {2, 1, "STRING_SETTINGVIEW_BASIC_READING_PREFERENCES_MALE"},
               {2, 2, "STRING_SETTINGVIEW_BASIC_READING_PREFERENCES_FEMALE"},
               {2, 0, nullptr},
               {3, 0, nullptr}};
  auto screen = SettingViewController::new_();
  EXPECT_EQ(S(screen->getReadingPreferenceString()), "") << "not set";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.classify * 10 + c.fiction);
    guide->setClassifyType(c.classify);
    guide->setFictionType(c.fiction);
    EXPECT_EQ(S(screen->getReadingPreferenceString()), c.key ? L(c.key) : "");
  }
}

}  // namespace
