#include "Classes/SNS/Header/SocialManager.h"

#include <gtest/gtest.h>

#include "Classes/SNS/Tests/HubTest.h"

namespace {

using hub_test::HubTest;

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
