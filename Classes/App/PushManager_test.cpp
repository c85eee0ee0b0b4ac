// Push registration against the local service and push payloads turned
// into alerts and store pages, on the virtual clock.
#include "Classes/App/Header/PushManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/App/Header/WebPageViewController.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Media/Header/Analytics.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"
#include "Service/Core/Header/PushRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"

namespace fs = std::filesystem;

namespace {

std::string localized(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr)->utf8(); }

// Counts the purchased-list refreshes a "personal" push asks for.
class CountingPushManager : public PushManager {
  NS_CLASS(CountingPushManager, PushManager)
 public:
  int refreshes = 0;

 protected:
  void refreshPurchasedBooks() override { ++refreshes; }
};

class PushTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    sandbox_.emplace("push-test");
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    TestKit::useProfile("iphone6plus");
    Analytics::reset();
    AccountManager::resetSharedManager();
    AccountManager::registerMaker<AccountManagerSlot::pushManager, PushManager>([](const Ref<AccountManager>& hub) {
      return std::static_pointer_cast<PushManager>(CountingPushManager::alloc()->initWithAccountManager(hub));
    });
    AccountManager::sharedManager()->postInit();
    service_ = std::make_unique<ServiceFixture>();
    NSUserDefaults::standardUserDefaults()->setObject_forKey(nsstr(service_->baseURL()), kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    window = TestKit::makeKeyWindow();
    CoordinatingMediator::resetSharedInstance();
    m = CoordinatingMediator::sharedInstance();
    window->setRootViewController(m->appRootViewController());
    m->requestViewChangeByTag(1);
    TestKit::advance(1.1);
    TestKit::runUntilIdle();
  }
  void TearDown() override {
    Settle();
    m = nullptr;
    window = nullptr;
    CoordinatingMediator::resetSharedInstance();
    service_.reset();
    QVServerURL::resetSharedInstance();
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    sandbox_.reset();
    UITestCase::TearDown();
  }
  void Settle() {
    for (int i = 0; i < 10; ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
    }
  }
  Ref<CountingPushManager> Push() {
    return std::static_pointer_cast<CountingPushManager>(AccountManager::sharedManager()->pushManager());
  }
  Ref<UserSettings> Settings() { return AccountManager::sharedManager()->userSetting(); }
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    for (const auto& c : PushRoutes::calls(service_->service())) out.push_back(c.path + " " + c.token);
    return out;
  }
  std::string StoreRequest() {
    auto page = m->mainViewController()->lastStorePage();
    return page ? page->utf8() : "";
  }
  static Ref<NSData> Token(std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> v(bytes);
    return NSData::dataWithBytes_length(v.data(), v.size());
  }

  std::optional<test_support::TestSandbox> sandbox_;
  std::unique_ptr<ServiceFixture> service_;
  Ref<UIWindow> window;
  Ref<CoordinatingMediator> m;
};

TEST_F(PushTest, TokensRegisterOnlyWhilePushIsWanted) {
  ASSERT_TRUE(Push());
  Settings()->setEnablePush(false);
  const auto token = Token({0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x60, 0x71});
  Push()->didRegisterForRemoteNotificationsWithDeviceToken(token);
  Settle();
  EXPECT_EQ(Push()->currentDeviceToken()->utf8(), "0a1b2c3d4e5f6071");
  EXPECT_TRUE(Calls().empty()) << "remembered, not registered";
  auto stored = Settings()->vkpushRegId();
  EXPECT_TRUE(!stored || !stored->length()) << "the device token is not stored";

  // Switching push on registers it; off refuses it.
  int ok = 0;
  std::vector<std::string> errors;
  auto success = [&] { ++ok; };
  auto failure = [&](const Ref<NSString>& message) { errors.push_back(message->utf8()); };
  Push()->acceptPush_successdBlock_failedBlock(true, success, failure);
  Settle();
  Push()->acceptPush_successdBlock_failedBlock(false, success, failure);
  Settle();
  EXPECT_EQ(ok, 2);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"/push/v0/token/add 0a1b2c3d4e5f6071", "/push/v0/refuse 0a1b2c3d4e5f6071"}));
  auto calls = PushRoutes::calls(service_->service());
  EXPECT_FALSE(calls.front().deviceId.empty()) << "bound to the request cookies";

  // With push on, a new token registers at once; a registration id is kept.
  Settings()->setEnablePush(true);
  Push()->didRegisterForVkPushWithRegId("ABCDEF"_ns);
  Settle();
  EXPECT_EQ(Settings()->vkpushRegId()->utf8(), "ABCDEF");
  EXPECT_EQ(Calls().back(), "/push/v0/token/add ABCDEF");
  // A change of user binds the token again; a new manager starts with it.
  Push()->didChangeUser();
  Settle();
  EXPECT_EQ(Calls().back(), "/push/v0/token/add ABCDEF");
  EXPECT_EQ(PushManager::alloc()->initWithAccountManager(AccountManager::sharedManager())->currentDeviceToken()->utf8(),
            "ABCDEF");
  // Nobody signed in: release sends nothing.
  auto before = Calls().size();
  Push()->releaseBind();
  Settle();
  EXPECT_EQ(Calls().size(), before);
}

TEST_F(PushTest, TheSwitchReportsEveryFailure) {
  int ok = 0;
  std::vector<std::string> errors;
  auto success = [&] { ++ok; };
  auto failure = [&](const Ref<NSString>& message) { errors.push_back(message->utf8()); };
  // No token: success without a request.
  Push()->acceptPush_successdBlock_failedBlock(false, success, failure);
  Settle();
  EXPECT_EQ(ok, 1);
  EXPECT_TRUE(Calls().empty());

  Settings()->setEnablePush(false);
  Push()->didRegisterForRemoteNotificationsWithDeviceToken(Token({1, 2, 3, 4}));
  struct Case {
    const char* answer;
    int failStatus;
  };
  for (const Case& c : {Case{"text", 0}, Case{"result:3", 0}, Case{"", 500}}) {
    SCOPED_TRACE(c.answer);
    service_->service().setSetting(PushRoutes::kAnswerSetting, c.answer);
    service_->service().clearInjections();
    if (c.failStatus) service_->injectFailure("/push/v0/token/add", c.failStatus);
    errors.clear();
    Push()->acceptPush_successdBlock_failedBlock(true, success, failure);
    Settle();
    EXPECT_EQ(errors, std::vector<std::string>{localized("STRING_PUSH_SERVER_ERROR")});
  }
  EXPECT_EQ(ok, 1);
}

TEST_F(PushTest, PayloadsShowAlertsAndStorePages) {
  struct Case {
    const char* name;
    Ref<NSDictionary> payload;
    NSInteger state;
    std::string message;     // the alert's ("" none)
    size_t otherButtons;     // beside the cancel button
    std::string page;        // the store's page after the open button or the wait
    int refreshes;
  };
  auto alert = NSDictionary::of({{"body"_ns, "A new serial"_ns}});
  const Case cases[] = {
      {"serial in front", NSDictionary::of({{"aps"_ns, NSDictionary::of({{"alert"_ns, alert}})}, {"fid"_ns, "9"_ns}}),
       0, "A new serial", 1, "fiction:9", 0},
      {"serial from the centre",
       NSDictionary::of({{"aps"_ns, NSDictionary::of({{"alert"_ns, alert}})}, {"fid"_ns, "9"_ns}}), 1, "", 0,
       "fiction:9", 0},
      {"plain message", NSDictionary::of({{"aps"_ns, NSDictionary::of({{"alert"_ns, "Hello"_ns}})}}), 0, "Hello", 0,
       "", 0},
      {"plain from the centre", NSDictionary::of({{"aps"_ns, NSDictionary::of({{"alert"_ns, "Hello"_ns}})}}), 2, "",
       0, "", 0},
      {"personal book", NSDictionary::of({{"channel"_ns, "Personal"_ns}, {"bid"_ns, "7"_ns}}), 1, "", 0, "book:7", 1},
      // Values of the wrong type count as missing.
      {"wrong types", NSDictionary::of({{"aps"_ns, "x"_ns}, {"bid"_ns, NSNumber::numberWithInt(7)}}), 1, "", 0, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CoordinatingMediator::resetSharedInstance();
    m = CoordinatingMediator::sharedInstance();
    window->setRootViewController(m->appRootViewController());
    m->requestViewChangeByTag(1);
    TestKit::advance(1.1);
    UIApplication::sharedApplication()->setApplicationIconBadgeNumber(5);
    Push()->refreshes = 0;
    Push()->didReceiveRemoteNotification_applicationState(c.payload, c.state);
    EXPECT_EQ(UIApplication::sharedApplication()->applicationIconBadgeNumber(), 0);
    auto shown = QVAlertViewController::currentAlert();
    EXPECT_EQ(shown && shown->message() ? shown->message()->utf8() : "", c.message);
    if (shown) {
      EXPECT_EQ(shown->otherButtons() ? shown->otherButtons()->count() : 0, c.otherButtons);
      QVAlertViewController::dismissWithClickedButtonIndex(c.otherButtons ? 1 : 0);
    } else {
      TestKit::advance(2.9);
      TestKit::runUntilIdle();
      EXPECT_EQ(StoreRequest(), "") << "the page waits three seconds";
    }
    TestKit::advance(0.5);
    TestKit::runUntilIdle();
    EXPECT_EQ(StoreRequest(), c.page);
    EXPECT_EQ(Push()->refreshes, c.refreshes);
  }
  auto events = Analytics::eventsNamed("V4_DID_RECEIVE_NOTIF"_ns);
  ASSERT_EQ(events.size(), std::size(cases));
}

// Parameters a page request carries, and the service-host rule for "url".
TEST_F(PushTest, ShowPageChoosesOneTarget) {
  Push()->showPage(NSDictionary::of({{"bid"_ns, "1"_ns}, {"fid"_ns, "2"_ns}, {"push"_ns, NSNumber::numberWithBool(true)}}));
  EXPECT_EQ(StoreRequest(), "book:1");
  auto own = service_->baseURL() + "/page/5";
  Push()->showPage(NSDictionary::of({{"url"_ns, nsstr(own)}}));
  EXPECT_EQ(StoreRequest(), "url:" + own);
  Push()->showPage(NSDictionary::of({{"url"_ns, "https://elsewhere.example/ad"_ns}}));
  EXPECT_EQ(StoreRequest(), "url:" + own) << "another site's page does not load in the store";
  auto opened = UIApplication::sharedApplication()->openedURLs();
  ASSERT_TRUE(opened && opened->count());
  EXPECT_EQ(as<NSURL>(opened->lastObject())->absoluteString()->utf8(), "https://elsewhere.example/ad");
  Push()->showPage(NSDictionary::of({{"title"_ns, "nothing to show"_ns}}));
  EXPECT_EQ(StoreRequest(), "url:" + own);
}

}  // namespace
