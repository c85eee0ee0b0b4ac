// The app's account side against the local service on the virtual clock: a
// sandbox and bundle of its own, the service on port 0 with the app's
// anti-forgery multiplier, a fresh account hub; signIn registers and signs in
// an account. Modules' test cases register their own pieces with the hub.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSCalendar.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/Net/Header/NSHTTPCookieStorage.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Header/SyncRoutes.h"

namespace service_test {

namespace fs = std::filesystem;
inline constexpr const char* kMultiplier = "31";
inline constexpr const char* kPassword = "a long password";

inline std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }

class ServiceTestCase : public TestKit::UITestCase {
 protected:
  // Monday 2026-06-01 00:00 UTC, 08:00 in the zone of the test (UTC+8).
  static constexpr double kStart = 1780272000;

  void SetUp() override {
    UITestCase::SetUp();
    dir_ = sandbox_.emplace("service", "Sandbox").path();
    fs::create_directories(dir_ / "Bundle");
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(8 * 3600));
    service = std::make_unique<ServiceFixture>();
    service->service().setSetting(AccountRoutes::kIterationsSetting, "1000");
    service->service().setSetting(SyncRoutes::kCsrfMultiplierSetting, kMultiplier);
#ifdef SORVEL_APP_BUNDLE
    // The app's own bundle: its pictures, texts and Info.plist settings.
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
#else
    auto info = NSMutableDictionary::of(
        {{"CFBundleIdentifier"_ns, "com.sorvel.reader"_ns},
         {"CFBundleShortVersionString"_ns, "1.2.3"_ns},
         {"CFBundleVersion"_ns, "456"_ns},
         {"CsrfChecksumMultiplier"_ns, NSString::fromUTF8(kMultiplier)},
         {"SorvelServerPaths"_ns, NSDictionary::of({{"userCard"_ns, "passport/v0/user/cards"_ns}})}});
    NSPropertyListSerialization::writePropertyList_toFile(
        info, NSString::fromUTF8((dir_ / "Bundle" / "Info.plist").string()), nullptr);
    NSBundle::setMainBundlePath(NSString::fromUTF8((dir_ / "Bundle").string()));
#endif
    setClock(kStart);
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service->baseURL()),
                                                             kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    AccountManager::resetSharedManager();
  }
  void TearDown() override {
    settle();
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    service.reset();
    QVServerURL::resetSharedInstance();
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kServerCustomURLKey);
    sandbox_.reset();
    UITestCase::TearDown();
  }
  // The device's and the service's clocks together.
  void setClock(double t) {
    RunLoop::main().setVirtualWallTime(t);
    if (service) service->service().setSetting("readstat.now", std::to_string(static_cast<long long>(t)));
  }
  double clock() const { return NSDate::date()->timeIntervalSince1970(); }
  // Moves both clocks, running the timers that fall due.
  void advance(double seconds) {
    TestKit::advance(seconds);
    if (service) service->service().setSetting("readstat.now", std::to_string(static_cast<long long>(clock())));
  }
  void settle() {
    for (int i = 0; i < 6; ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
    }
  }
  Ref<AccountManager> hub() {
    auto h = AccountManager::sharedManager();
    h->postInit();
    return h;
  }
  // Registers and signs in; answers the user id the service knows.
  std::string signIn(const std::string& email = "reader@example.com") {
    auto r = HTTPFormRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(service->url("/account/v0/register"))));
    r->setRequestMethod("POST"_ns);
    r->addPostValue_forKey(NSString::fromUTF8(email), "email"_ns);
    r->addPostValue_forKey(NSString::fromUTF8(kPassword), "password"_ns);
    r->startSynchronous();
    bool done = false;
    hub()->account()->loginWithEmail_password_block_failBlock(NSString::fromUTF8(email), NSString::fromUTF8(kPassword),
                                                              [&] { done = true; }, [](const Ref<NSString>&) {});
    settle();
    EXPECT_TRUE(done);
    EXPECT_TRUE(hub()->isLoggedIn());
    auto cookies = HTTPRequest_QVExtend::userInfoCookiesForURL(NSURL::URLWithString(NSString::fromUTF8(service->baseURL())));
    for (const id& c : *cookies)
      if (auto cookie = as<NSHTTPCookie>(c); cookie && S(cookie->name()) == "user_id") return S(cookie->value());
    return "";
  }
  int requests(const std::string& path) const {
    int n = 0;
    for (const auto& e : service->log()) n += e.path == path;
    return n;
  }
  const fs::path& dir() const { return dir_; }

  std::unique_ptr<ServiceFixture> service;

 private:
  fs::path dir_;
  std::optional<test_support::TestSandbox> sandbox_;
};

}  // namespace service_test
