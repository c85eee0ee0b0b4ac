// The store page screens against the local service: a sandbox with the
// account hub and library, the service on a free port as the active
// server, the page runtime, and a window with a navigation controller
// whose root screen is the pages' navigator.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Classes/Store/Header/QVJavaScriptApi.h"
#include "Classes/Store/Header/WebPageViewController.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Net/Header/NSHTTPCookieStorage.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Header/StoreBookRoutes.h"

inline std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }

// The shared corpus's EPUB folder, seen from the build folder; "" when absent.
inline std::string CorpusDir() {
  for (const char* p : {"../shared/corpus/epub", "../../shared/corpus/epub", "../../../shared/corpus/epub"})
    if (std::filesystem::is_directory(p)) return std::filesystem::absolute(p).string();
  return {};
}

class StorePageTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    start();
  }
  void start() {
    BookManagerDB::closeDatabase();
    root_ = sandbox_.emplace("store-page").path();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    QVReadingSettingsHooks::reset();
    NSHTTPCookieStorage::sharedHTTPCookieStorage()->removeAll();
    AccountManager::resetSharedManager();
    BookManager::registerWithAccountManager();
    hub = AccountManager::sharedManager();
    hub->postInit();
    service = std::make_unique<ServiceFixture>();
    ASSERT_TRUE(service->running());
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service->baseURL()),
                                                             kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    QVJavaScriptApi::installPageRuntime();
    QVJavaScriptApi::installAnswers({});
    WebPageViewController::installShellAnswers({});
    QvAppURLProtocol::registerGlobal();
    window = TestKit::makeKeyWindow();
    navigator = QVViewController::alloc()->init();
    nav = UINavigationController::alloc()->initWithRootViewController(navigator);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    Weak<QVViewController> weakNavigator = navigator;
    QVViewController::setShellControllers(nullptr, [weakNavigator]() -> Ref<UIViewController> {
      return weakNavigator.lock();
    });
    settle();
  }
  void TearDown() override {
    stop();
    UITestCase::TearDown();
  }
  void stop() {
    if (!service) return;
    settle();
    QVViewController::setShellControllers(nullptr, nullptr);
    if (window) window->setRootViewController(nullptr);
    nav = nullptr;
    navigator = nullptr;
    window = nullptr;
    QvAppURLProtocol::unregisterGlobal();
    QVJavaScriptApi::installAnswers({});
    WebPageViewController::installShellAnswers({});
    service.reset();
    QVServerURL::resetSharedInstance();
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    NSHTTPCookieStorage::sharedHTTPCookieStorage()->removeAll();
    sandbox_.reset();
  }
  void settle(int rounds = 8) {
    for (int i = 0; i < rounds; ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
    }
    TestKit::advance(0.5);
    for (int i = 0; i < 4; ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
    }
  }
  // Signs a user in with these settings.
  void signIn(const std::string& user, const std::string& token, const std::string& nickname = "") {
    NSUserDefaults::standardUserDefaults()->setObject_forKey(
        NSDictionary::of({{"user"_ns, NSString::fromUTF8(user)}, {"anonymous"_ns, NSNumber::numberWithBool(false)}}),
        kLastAccountDefaultsKey);
    auto settings = AccountSettings::alloc()->initWithUserID_anonymous(NSString::fromUTF8(user), false);
    settings->setToken(NSString::fromUTF8(token));
    if (!nickname.empty()) settings->setUserNickname(NSString::fromUTF8(nickname));
    settings->saveAccountInfo();
    hub->accountDidLogin();
  }
  std::string root() { return S(QVServerURL::sharedInstance()->apiRoot()); }
  // A page screen of the path (under the site root unless absolute), pushed
  // on the navigation and loaded.
  Ref<WebPageViewController> open(const std::string& path, bool settleIt = true) {
    const std::string url = path.rfind("http", 0) == 0 || path.rfind("about:", 0) == 0 ? path : root() + path;
    auto page = WebPageViewController::alloc()->initWithURL(NSString::fromUTF8(url));
    page->setDelegate(Weak<NSObject>(navigator));
    nav->pushViewController_animated(page, false);
    if (settleIt) settle();
    return page;
  }
  static std::string eval(const Ref<WebPageViewController>& page, const std::string& script) {
    return S(page->mainWebView()->stringByEvaluatingJavaScriptFromString(NSString::fromUTF8(script)));
  }
  // Taps the element with that id where the page shows it.
  void tapElement(const Ref<WebPageViewController>& page, const std::string& elementID) {
    const std::string r = eval(page, "(function(){var e=document.getElementById('" + elementID +
                                         "'); if(!e) return ''; var r=e.getBoundingClientRect();"
                                         " return (r.left + r.width/2) + ',' + (r.top + Math.min(r.height/2, 40));})()");
    ASSERT_FALSE(r.empty() || r == "(nil)") << "no element " << elementID;
    const double x = std::stod(r.substr(0, r.find(','))), y = std::stod(r.substr(r.find(',') + 1));
    TestKit::tap(TestKit::pointIn(page->mainWebView(), CGPointMake(x, y)));
    settle();
  }
  Ref<UIViewController> top() const { return nav->topViewController(); }
  int requestsTo(const std::string& prefix) {
    int n = 0;
    for (const auto& e : service->log()) n += e.path.rfind(prefix, 0) == 0;
    return n;
  }

  std::filesystem::path root_;
  std::optional<test_support::TestSandbox> sandbox_;
  Ref<AccountManager> hub;
  std::unique_ptr<ServiceFixture> service;
  Ref<UIWindow> window;
  Ref<QVViewController> navigator;
  Ref<UINavigationController> nav;
};
