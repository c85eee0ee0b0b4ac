#include "Classes/SNS/Header/SocialManager.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "Classes/SNS/Tests/HubTest.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Net/Header/LocalHTTPServer.h"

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

// A service that answers every request with the body a case sets: how the
// client reads an answer's "result" and the ids in it.
class SocialAnswersTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    SocialManager::registerWithAccountManager();
    server_.route("POST", ".*", [this](const LocalHTTPRequest&, LocalHTTPResponse& out) {
      std::lock_guard lock(mutex_);
      out.contentType = "application/json";
      out.body = body_;
    });
    const int port = server_.start();
    ASSERT_GT(port, 0);
    NSUserDefaults::standardUserDefaults()->setObject_forKey(
        NSString::fromUTF8("http://127.0.0.1:" + std::to_string(port)), kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    // Signed out, the manager asks nothing of its own.
    Start(false);
  }
  void TearDown() override {
    server_.stop();
    QVServerURL::resetSharedInstance();
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kServerCustomURLKey);
    HubTest::TearDown();
  }
  void answer(std::string body) {
    std::lock_guard lock(mutex_);
    body_ = std::move(body);
  }
  LocalHTTPServer server_;
  std::mutex mutex_;
  std::string body_;
};

TEST_F(SocialAnswersTest, OnlyAResultOfZeroOrNoneIsSuccess) {
  struct Case {
    const char* body;
    bool followed;
    NSInteger code;  // the error's, when refused
  } cases[] = {
      {R"({"result": 0})", true, 0},
      {R"({"result": "0"})", true, 0},
      {R"({"result": 7})", false, 7},
      {R"({})", true, 0},
      // None of these says the follow went through.
      {R"({"result": null})", false, -1},
      {R"({"result": true})", false, -1},
      {R"({"result": 0.5})", false, -1},
      {R"({"result": "none"})", false, -1},
      {R"({"result": 18446744073709551615})", false, -1},
  };
  auto social = hub->socialManager();
  ASSERT_TRUE(social);
  for (const auto& c : cases) {
    answer(c.body);
    Ref<NSError> error;
    EXPECT_EQ(social->followFriend_error("boris"_ns, &error), c.followed) << c.body;
    EXPECT_EQ(error ? error->code() : 0, c.code) << c.body;
  }
}

TEST_F(SocialAnswersTest, AVoterIsATextOrAWholeNumber) {
  answer(R"({"result": 0, "useful": ["ann", 42, true, 1.5, null], "vip": [42, true]})");
  auto voters = hub->socialManager()->feedVoterWithFeedId_hasIcon_error("77"_ns, false, nullptr);
  ASSERT_TRUE(voters);
  std::vector<std::string> got;
  for (const id& v : *voters) {
    auto d = as<NSDictionary>(v);
    got.push_back(as<NSString>(d->objectForKey("user_id"_ns))->utf8() +
                  (as<NSNumber>(d->objectForKey("is_vip"_ns))->boolValue() ? "*" : ""));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"ann", "42*"}));
}

}  // namespace
