// A device for the social tests: its own sandbox and bundle (the app's
// string tables, the service's address and the microblog's settings
// pointed at the stand-in), the local service, and accounts that sign in.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/MicroblogRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"

namespace sns_test {

namespace fs = std::filesystem;
inline constexpr const char* kAppKey = "123456789";
inline constexpr const char* kAppSecret = "0123456789abcdef0123456789abcdef";
inline constexpr const char* kRedirect = "http://www.sorvel.example/";
inline constexpr const char* kPassword = "a long password";

inline std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }

class SNSTestCase : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    static std::atomic<int> serial{0};
    dir_ = fs::temp_directory_path() / ("sns-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Bundle");
    previousRoot_ = Sandbox::root();
    Sandbox::setRoot((dir_ / "Sandbox").string());
    Sandbox::relaunch();
    service = std::make_unique<ServiceFixture>();
    auto& core = service->service();
    core.setSetting(AccountRoutes::kIterationsSetting, "1000");
    core.setSetting(MicroblogRoutes::kAppKeySetting, kAppKey);
    core.setSetting(MicroblogRoutes::kAppSecretSetting, kAppSecret);
    core.setSetting(MicroblogRoutes::kRedirectSetting, kRedirect);
    for (const auto& e : fs::directory_iterator(SORVEL_APP_BUNDLE))
      if (e.path().extension() == ".lproj") fs::copy(e.path(), dir_ / "Bundle" / e.path().filename(), fs::copy_options::recursive);
    const std::string base = service->baseURL();
    auto microblog = NSDictionary::of({{"AppKey"_ns, NSString::fromUTF8(kAppKey)},
                                       {"AppSecret"_ns, NSString::fromUTF8(kAppSecret)},
                                       {"RedirectURL"_ns, NSString::fromUTF8(kRedirect)},
                                       {"AuthorizeURL"_ns, NSString::fromUTF8(base + "/microblog/oauth2/authorize")},
                                       {"AccessTokenURL"_ns, NSString::fromUTF8(base + "/microblog/oauth2/access_token")},
                                       {"APIBase"_ns, NSString::fromUTF8(base + "/microblog/2")},
                                       {"UploadBase"_ns, NSString::fromUTF8(base + "/microblog/2")}});
    auto info = NSMutableDictionary::of({{"CFBundleIdentifier"_ns, "com.sorvel.reader"_ns},
                                         {"CFBundleShortVersionString"_ns, "1.2.3"_ns},
                                         {"CFBundleVersion"_ns, "456"_ns},
                                         {"SorvelMicroblog"_ns, microblog}});
    NSPropertyListSerialization::writePropertyList_toFile(info, NSString::fromUTF8((dir_ / "Bundle" / "Info.plist").string()),
                                                          nullptr);
    NSBundle::setMainBundlePath(NSString::fromUTF8((dir_ / "Bundle").string()));
    RunLoop::main().setVirtualWallTime(static_cast<double>(time(nullptr)));
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(base), kServerCustomURLKey);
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
    Sandbox::setRoot(previousRoot_);
    Sandbox::relaunch();
    std::error_code ec;
    fs::remove_all(dir_, ec);
    UITestCase::TearDown();
  }
  void settle() {
    for (int i = 0; i < 8; ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
    }
  }
  // Settles until the condition holds (work handed to a global queue
  // comes back on the main run loop).
  template <class F>
  bool settleUntil(F done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      std::this_thread::yield();
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
    }
    return done();
  }
  Ref<AccountManager> hub() {
    auto h = AccountManager::sharedManager();
    h->postInit();
    return h;
  }
  // Registers (once) and signs in an e-mail account.
  void signIn(const std::string& email) {
    auto r = HTTPFormRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(service->url("/account/v0/register"))));
    r->setRequestMethod("POST"_ns);
    r->setUseCookiePersistence(false);
    r->addPostValue_forKey(NSString::fromUTF8(email), "email"_ns);
    r->addPostValue_forKey(NSString::fromUTF8(kPassword), "password"_ns);
    r->startSynchronous();
    bool done = false;
    hub()->account()->loginWithEmail_password_block_failBlock(NSString::fromUTF8(email), NSString::fromUTF8(kPassword),
                                                              [&] { done = true; }, [](const Ref<NSString>&) {});
    settle();
    ASSERT_TRUE(done);
    ASSERT_TRUE(hub()->isLoggedIn());
  }

  // A passport account (made once at the service) signed in.
  void signInPassport(const std::string& name) {
    AccountRoutes::addPassportUser(service->service(), name, kPassword);
    bool done = false;
    hub()->account()->loginWithPassport_password_block_failBlock(NSString::fromUTF8(name), NSString::fromUTF8(kPassword),
                                                                 [&] { done = true; }, [](const Ref<NSString>&) {});
    settle();
    ASSERT_TRUE(done) << name;
    ASSERT_TRUE(hub()->isLoggedIn());
  }
  int requests(const std::string& path) {
    int n = 0;
    for (const auto& e : service->log()) n += e.path == path;
    return n;
  }

  std::unique_ptr<ServiceFixture> service;
  fs::path dir_;
  std::string previousRoot_;
};

}  // namespace sns_test
