#include "Classes/Store/Header/WebStoreHelper.h"
#include "Classes/App/Header/QvReaderAppDelegate.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Purchase/Header/PurchaseWebPages.h"
#include "Classes/Purchase/Header/RestoreVelcoinViewController.h"
#include "Classes/Store/WebView/Header/QVWebViewController.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Store/Header/WebPageViewController.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/Net/Header/NSHTTPCookieStorage.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/Media/Header/Analytics.h"
#include "Platform/Net/Header/Reachability.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIPasteboard.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/PurchaseRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"

namespace {

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }

class LaunchTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    TestKit::useProfile("iphone6plus");
    CoordinatingMediator::resetSharedInstance();
    AccountManager::resetSharedManager();
    QVServerURL::resetSharedInstance();
    QvReaderAppDelegate::clearLaunchLog();
    UIPasteboard::resetAll();
    Analytics::reset();
    Reachability::setSimulatedStatus(ReachableViaWiFi);
  }
  void TearDown() override {
    TestKit::runUntilIdle();
    CoordinatingMediator::resetSharedInstance();
    AccountManager::resetSharedManager();
    UITestCase::TearDown();
  }
  Ref<UserSettings> Settings() { return AccountManager::sharedManager()->userSetting(); }
  // Launches and lets the splash hand over to the main screen.
  void Launch(const Ref<NSDictionary>& options = nullptr) {
    delegate = QvReaderAppDelegate::new_();
    ASSERT_TRUE(TestKit::launch(delegate, options));
    TestKit::runUntilIdle();
    TestKit::advance(1.6);
    TestKit::runUntilIdle();
  }
  int32_t Type() { return CoordinatingMediator::sharedInstance()->activeControllerType(); }
  Ref<QvReaderAppDelegate> delegate;
};

TEST_F(LaunchTest, StepsRunInOrderAndTheHandlerFirst) {
  Launch();
  auto log = QvReaderAppDelegate::launchLog();
  auto at = [&](const std::string& step) {
    auto it = std::find(log.begin(), log.end(), step);
    EXPECT_NE(it, log.end()) << step;
    return it - log.begin();
  };
  std::vector<std::string> order = {"handler:begin",       "handler:patch-engine", "handler:purchase-manager",
                                    "handler:analytics-ping", "handler:end",       "init:upgrade-data-paths",
                                    "init:engines",        "init:database",        "init:post-init",
                                    "init:check-redeem",   "init:url-protocol",    "init:remote-notifications",
                                    "init:startup-images", "init:resume-downloads", "init:web-store-tab",
                                    "init:end"};
  for (size_t i = 1; i < order.size(); ++i) EXPECT_LT(at(order[i - 1]), at(order[i])) << order[i];
  EXPECT_NE(at("background:outside-services"), -1);
  // The tab refresh made the store's helper, holding the bundle's tabs at least.
  EXPECT_TRUE(WebStoreHelper::defaultHelper()->webStoreTab());
  EXPECT_TRUE(Analytics::started());
  EXPECT_EQ(Analytics::eventsNamed("V3_LAUNCH"_ns).size(), 1u);
  // The window shows the coordinator's root, now on the main screen.
  auto m = CoordinatingMediator::sharedInstance();
  EXPECT_EQ(delegate->window()->rootViewController(), m->appRootViewController());
  EXPECT_EQ(m->appRootViewController()->topViewController(), m->mainViewController());
  EXPECT_EQ(UIApplication::sharedApplication()->shortcutItems()->count(), 4u);
}

// Pending top-ups at launch: offered in an alert unless the last book
// reopens; "now" shows them as a root page, "later" does nothing.
TEST_F(LaunchTest, PendingTopUpsAreOffered) {
  Launch();
  auto L = [](const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr)->utf8(); };
  auto entry = NSDictionary::of({{"iapItem"_ns, NSDictionary::of({{"velcoinNum"_ns, box(600)}, {"cnyNum"_ns, box(600)}})},
                                 {"receipt"_ns, NSDictionary::of({{"original-purchase-date-ms"_ns, "1767139200000"_ns}})}});
  QvReaderAppDelegate::offerRestoreOfFailedTopUps(NSArray::array());
  EXPECT_FALSE(QVAlertViewController::currentAlert()) << "nothing pending: no offer";
  auto main = CoordinatingMediator::sharedInstance()->mainViewController();
  for (NSInteger button : {0, 1}) {
    SCOPED_TRACE(button);
    QvReaderAppDelegate::offerRestoreOfFailedTopUps(NSArray::of({entry}));
    TestKit::runUntilIdle();
    auto alert = QVAlertViewController::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message()->utf8(), L("STRING_VELCOIN_GET_RECHANGE_ORDER_SOME"));
    EXPECT_EQ(alert->cancelButtonTitle()->utf8(), L("STRING_VELCOIN_RESTORE_REMIND_LATER"));
    ASSERT_EQ(alert->otherButtons()->count(), 1u);
    QVAlertViewController::dismissWithClickedButtonIndex(button);
    TestKit::advance(1);
    TestKit::runUntilIdle();
    auto shown = as<RestoreVelcoinViewController>(main->presentedViewController());
    if (button == 0) {
      EXPECT_FALSE(shown);
      continue;
    }
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isRootPage());
    EXPECT_EQ(shown->receipts()->count(), 1u);
  }
  // The last book about to reopen: not even looked for.
  Settings()->setOpenLastBook(true);
  Settings()->setLastBookId("book-1"_ns);
  QvReaderAppDelegate::clearLaunchLog();
  delegate->getCanRestoredVelcoin();
  auto log = QvReaderAppDelegate::launchLog();
  EXPECT_EQ(std::find(log.begin(), log.end(), "init:failed-top-ups"), log.end());
}

// The currency screens' store pages (bills, coupon help) open in the web
// page screen, pushed where the asking screen has a navigation stack.
TEST_F(LaunchTest, CurrencyStorePagesOpenInTheWebPageScreen) {
  Launch();
  auto screen = QVViewController::alloc()->init();
  auto nav = UINavigationController::alloc()->initWithRootViewController(screen);
  PurchaseWebPages::open(screen, "http://127.0.0.1:1/hs/user/bill"_ns, nullptr);
  TestKit::runUntilIdle();
  EXPECT_TRUE(as<QVWebViewController>(nav->topViewController()));
  PurchaseWebPages::open(screen, nullptr, nullptr);
  EXPECT_EQ(nav->viewControllers()->count(), 2u) << "no address, no page";
}

// A reader who signs in after a store page has loaded, then opens the bill
// page from the currency centre: the page is their own, with the top-up
// (the cookies the store page set had named nobody).
TEST_F(LaunchTest, TheBillPageOpenedAfterASignInIsTheReadersOwn) {
  ServiceFixture service;
  ASSERT_TRUE(service.running());
  service.service().setSetting(AccountRoutes::kIterationsSetting, "1000");
  service.service().setSetting(PurchaseRoutes::kTiersSetting, "{\"com.sorvel.velcoin.1\":{\"price\":600,\"value\":600}}");
  NSHTTPCookieStorage::sharedHTTPCookieStorage()->removeAll();
  NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service.baseURL()), kServerCustomURLKey);
  QVServerURL::resetSharedInstance();
  QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
  // The next tests launch signed out, on the built-in server.
  struct Leave {
    ~Leave() {
      if (auto hub = AccountManager::sharedManager(); hub && hub->isLoggedIn()) {
        hub->accountWillLogout();
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(kLastAccountDefaultsKey);
        hub->accountDidLogout();
      }
      NSUserDefaults::standardUserDefaults()->removeObjectForKey(kLastAccountDefaultsKey);
      NSUserDefaults::standardUserDefaults()->removeObjectForKey(kServerCustomURLKey);
      NSUserDefaults::standardUserDefaults()->removeObjectForKey(kServerURLConfigKey);
      NSHTTPCookieStorage::sharedHTTPCookieStorage()->removeAll();
      QVServerURL::resetSharedInstance();
    }
  } leave;
  Launch();
  auto settle = [] {
    for (int i = 0; i < 8; ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
    }
    TestKit::advance(0.5);
    NetEngine::shared().waitUntilIdle();
    TestKit::runUntilIdle();
  };
  const std::string root = S(QVServerURL::sharedInstance()->apiRoot());
  auto screen = QVViewController::alloc()->init();
  auto nav = UINavigationController::alloc()->initWithRootViewController(screen);
  auto store = WebPageViewController::alloc()->initWithURL(NSString::fromUTF8(root + "hs/market"));
  nav->pushViewController_animated(store, false);
  store->view();
  settle();
  nav->popViewControllerAnimated(false);

  auto hub = AccountManager::sharedManager();
  auto r = HTTPFormRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(service.url("/account/v0/register"))));
  r->setRequestMethod("POST"_ns);
  r->addPostValue_forKey("reader@example.com"_ns, "email"_ns);
  r->addPostValue_forKey("a long password"_ns, "password"_ns);
  r->startSynchronous();
  hub->account()->loginWithEmail_password_block_failBlock("reader@example.com"_ns, "a long password"_ns, [] {},
                                                          [](const Ref<NSString>&) {});
  settle();
  ASSERT_TRUE(hub->isLoggedIn());
  ASSERT_TRUE(PurchaseRoutes::recordTopUp(service.service(), "user:reader@example.com", "t1", "com.sorvel.velcoin.1"));
  PurchaseWebPages::open(screen, NSString::fromUTF8(root + "hs/user/bill"), nullptr);
  settle();
  auto bill = as<QVWebViewController>(nav->topViewController());
  ASSERT_TRUE(bill);
  bill->view();
  settle();
  const std::string shown = S(bill->webView()->stringByEvaluatingJavaScriptFromString("document.body.textContent"_ns));
  EXPECT_NE(shown.find("充值+6.00"), std::string::npos) << shown;
}

// The first screen: quick actions, the last book, the daily store rule.
TEST_F(LaunchTest, FirstScreen) {
  double now = NSDate::date()->timeIntervalSince1970();
  struct Case {
    const char* name;
    const char* shortcut;  // nullptr = none
    bool openLast;
    double storeTime;  // lastLaunchTimeWithBookStore
    bool online;
    int32_t type;
    bool storeTimeSet;  // the store time moved to now
  };
  std::vector<Case> cases = {
      {"first run", nullptr, false, 0, true, 2, true},
      {"first run offline", nullptr, false, 0, false, 1, false},
      {"within a day", nullptr, false, now - 3600, true, 1, false},
      {"a day and more", nullptr, false, now - 86401, true, 2, true},
      {"last book", nullptr, true, 0, true, 1, false},
      {"store action", "AppShortcutItemTypeBookStore", false, now - 10, true, 2, true},
      {"shelf action", "AppShortcutItemTypeBookShelf", true, 0, true, 1, false},
      {"discovery action", "AppShortcutItemTypeDiscovery", false, now - 10, true, 13, false},
      {"unknown action", "Something", false, 0, true, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    auto s = Settings();
    s->setOpenLastBook(c.openLast);
    s->setLastBookId(c.openLast ? "book-1"_ns : nullptr);
    s->setLastLaunchTimeWithBookStore(c.storeTime);
    s->save();
    AccountManager::resetSharedManager();
    Reachability::setSimulatedStatus(c.online ? ReachableViaWiFi : NotReachable);
    Ref<NSDictionary> options;
    if (c.shortcut)
      options = NSDictionary::of(
          {{UIApplicationLaunchOptionsShortcutItemKey,
            UIApplicationShortcutItem::alloc()->initWithType_localizedTitle(NSString::fromUTF8(c.shortcut), ""_ns)}});
    Launch(options);
    // An unknown action changes nothing, so the splash stays on top.
    if (std::string(c.name) == "unknown action") {
      EXPECT_EQ(Type(), 11);
    } else {
      EXPECT_EQ(Type(), c.type);
    }
    double t = Settings()->lastLaunchTimeWithBookStore();
    if (c.storeTimeSet)
      EXPECT_GE(t, now);
    else
      EXPECT_LT(t, now);
    TearDown();
  }
}

TEST_F(LaunchTest, OldSystemsGetNoQuickActions) {
  for (auto [version, old] : std::vector<std::pair<const char*, bool>>{{"8.4", false}, {"7.1", true}}) {
    SCOPED_TRACE(version);
    SetUp();
    UIDevice::Profile p;
    p.systemVersion = version;
    UIDevice::currentDevice()->configure(p);
    UIApplication::sharedApplication()->setShortcutItems(nullptr);
    Launch();
    auto items = UIApplication::sharedApplication()->shortcutItems();
    EXPECT_TRUE(!items || !items->count());
    auto log = QvReaderAppDelegate::launchLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "init:remote-notifications-old"), old ? 1 : 0);
    TearDown();
  }
}

// Gift codes: the first match counts, and each code opens once; the
// pasteboard keeps what the user copied.
TEST_F(LaunchTest, GiftCodes) {
  struct Case {
    const char* text;
    const char* code;  // nullptr = no code
  };
  std::vector<Case> cases = {
      {"gift: A23456789 and AZZZZZZZ", "A2345678"},
      {"A2BCDEFG", "A2BCDEFG"},
      {"A1BCDEFG", nullptr},
      {"A0BCDEFG", nullptr},
      {"A2BCDEFI", nullptr},
      {"A2BCDOFG", nullptr},
      {"a2bcdefg", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SetUp();
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kLastRedeemCodeKey);
    UIPasteboard::generalPasteboard()->setString(NSString::fromUTF8(c.text));
    Launch();
    auto main = CoordinatingMediator::sharedInstance()->mainViewController();
    ASSERT_TRUE(main);
    auto page = main->lastStorePage();
    if (c.code) {
      ASSERT_TRUE(page);
      EXPECT_NE(page->utf8().find(std::string("hs/user/redeem/") + c.code), std::string::npos) << page->utf8();
      EXPECT_EQ(Type(), 2);
    } else {
      EXPECT_FALSE(page);
    }
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string()->utf8(), c.text);
    // Handled once: checking again opens nothing.
    if (c.code) {
      CoordinatingMediator::sharedInstance()->requestViewChangeByTag(1);
      auto before = main->lastStorePage();
      delegate->checkRedeem();
      TestKit::runUntilIdle();
      EXPECT_EQ(Type(), 1);
    }
    TearDown();
  }
}

TEST_F(LaunchTest, VersionUpdatesOncePerVersion) {
  Launch();
  // The launch recorded this version, so a second ask is no first run.
  EXPECT_FALSE(delegate->doVersionSpecificUpdates());
  // With no settings file there is no recorded version: a first run.
  NSFileManager::defaultManager()->removeItemAtPath_error(AccountManager::userSettingsFile(), nullptr);
  AccountManager::resetSharedManager();
  AccountManager::sharedManager()->postInit();
  EXPECT_FALSE(Settings()->lastAppVersion());
  EXPECT_TRUE(delegate->doVersionSpecificUpdates());
  EXPECT_TRUE(Settings()->lastAppVersion());
  EXPECT_FALSE(delegate->doVersionSpecificUpdates());
}

TEST_F(LaunchTest, RemoteNotificationAfterTheLaunchBlock) {
  auto payload = NSDictionary::of({{"aps"_ns, NSDictionary::of({{"alert"_ns, "hi"_ns}})}});
  Launch(NSDictionary::of({{UIApplicationLaunchOptionsRemoteNotificationKey, payload}}));
  auto log = QvReaderAppDelegate::launchLog();
  auto end = std::find(log.begin(), log.end(), "init:end");
  auto note = std::find(log.begin(), log.end(), "main:remote-notification");
  ASSERT_NE(note, log.end());
  EXPECT_LT(end, note);
}

}  // namespace
