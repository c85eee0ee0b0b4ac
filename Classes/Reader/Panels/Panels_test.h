// The panels' tests: a fresh sandbox with the account's settings, the app
// bundle and a key window of the chosen device.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

class PanelsTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    root_ = sandbox_.emplace("reader-panels").path();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    use("iphone6plus");
  }
  void TearDown() override {
    TestKit::runUntilIdle();
    window = nullptr;
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    sandbox_.reset();
    UITestCase::TearDown();
  }
  // A new device with fresh settings: their defaults follow the device.
  void use(const char* profile) {
    hub = nullptr;
    AccountManager::resetSharedManager();
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    window->setBackgroundColor(UIColor::colorWithWhite_alpha(0.85, 1));
    reloadSettings();
  }
  // The settings as a new launch reads them from the file.
  void reloadSettings() {
    hub = nullptr;
    AccountManager::resetSharedManager();
    hub = AccountManager::sharedManager();
    hub->postInit();
  }
  Ref<UserSettings> settings() { return hub->userSetting(); }
  Ref<AccountManager> hub;
  Ref<UIWindow> window;
  std::filesystem::path root_;
  std::optional<test_support::TestSandbox> sandbox_;
};
