// For the panel tests: a fresh sandbox with the account's settings, the app
// bundle (strings and pictures) and a key window with a plain screen as its
// root, on the virtual clock.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Header/QVViewController.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace panels_test {

namespace fs = std::filesystem;

inline std::string corpus(const std::string& name) {
  return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/" + name;
}

class PanelTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    static int serial = 0;
    root_ = fs::temp_directory_path() /
            ("reader-panels-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    fs::remove_all(root_);
    fs::create_directories(root_);
    Sandbox::setRoot(root_.string());
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    AccountManager::resetSharedManager();
    hub = AccountManager::sharedManager();
    hub->postInit();
  }
  void TearDown() override {
    TestKit::runUntilIdle();
    host = nullptr;
    window = nullptr;
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    std::error_code ec;
    fs::remove_all(root_, ec);
    UITestCase::TearDown();
  }
  // The device, and a key window whose root is a plain screen.
  void use(const char* profile) {
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    window->setBackgroundColor(UIColor::colorWithWhite_alpha(0.85, 1));
    host = QVViewController::new_();
    window->setRootViewController(host);
    host->view()->setFrame(window->bounds());
    TestKit::runUntilIdle();
  }
  Ref<UserSettings> settings() { return hub->userSetting(); }

  Ref<AccountManager> hub;
  Ref<UIWindow> window;
  Ref<QVViewController> host;
  fs::path root_;
};

}  // namespace panels_test
