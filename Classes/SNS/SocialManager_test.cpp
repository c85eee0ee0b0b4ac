#include "Classes/SNS/Header/SocialManager.h"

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

namespace {

// A fresh hub in a temporary sandbox, with a user signed in or not.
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


class SocialManagerTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    SocialManager::registerWithAccountManager();
  }
};

TEST_F(SocialManagerTest, ChecksOncePerIntervalWhileSignedIn) {
  Start(true);
  auto social = hub->socialManager();
  ASSERT_TRUE(social);
  EXPECT_EQ(social->requestCount(), 1) << "made, it checks at once";
  const double interval = SocialManager::checkInterval();
  EXPECT_EQ(interval, 600);
  TestKit::advance(interval - 1);
  social->checkUnreadMessagesIfNeed();
  EXPECT_EQ(social->requestCount(), 1);
  TestKit::advance(2);
  social->checkUnreadMessagesIfNeed();
  EXPECT_EQ(social->requestCount(), 2);
  // The service may only lengthen the wait past a minute.
  SocialManager::setCheckInterval(30);
  EXPECT_EQ(SocialManager::checkInterval(), 600);
}

TEST_F(SocialManagerTest, SignedOutNothingIsAsked) {
  Start(false);
  auto social = hub->socialManager();
  ASSERT_TRUE(social);
  TestKit::advance(3600);
  social->checkUnreadMessagesIfNeed();
  EXPECT_EQ(social->requestCount(), 0);
}

}  // namespace
