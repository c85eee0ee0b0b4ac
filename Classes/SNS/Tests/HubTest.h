// For tests of the account's services: a fresh hub in a temporary sandbox,
// and signing a user in and out.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace hub_test {

class HubTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    root_ = std::filesystem::temp_directory_path() / ("hub-" + std::to_string(::getpid()) + "-" + std::to_string(n()++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    saved_ = Sandbox::root();
    Sandbox::setRoot(root_.string());
    AccountManager::resetSharedManager();
  }
  void TearDown() override {
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    if (!saved_.empty()) Sandbox::setRoot(saved_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    UITestCase::TearDown();
  }
  void Start(bool signedIn) {
    if (signedIn) {
      NSUserDefaults::standardUserDefaults()->setObject_forKey(
          NSDictionary::of({{"user"_ns, "reader01"_ns}, {"anonymous"_ns, NSNumber::numberWithBool(false)}}),
          kLastAccountDefaultsKey);
      AccountSettings::alloc()->initWithUserID_anonymous("reader01"_ns, false)->setToken("t0k3n"_ns);
    }
    hub = AccountManager::sharedManager();
    hub->postInit();
    if (signedIn) {
      hub->accountDidLogin();
      ASSERT_TRUE(hub->isLoggedIn());
    } else {
      ASSERT_FALSE(hub->isLoggedIn());
    }
  }
  Ref<AccountManager> hub;

 private:
  static int& n() {
    static int k = 0;
    return k;
  }
  std::filesystem::path root_;
  std::string saved_;
};

}  // namespace hub_test
