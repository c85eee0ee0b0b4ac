// For the purchase tests: a fresh sandbox with the account hub and its
// library (with its download queue and the engine's file probe), the local
// service on 127.0.0.1 as the active environment, and an alert queue.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/EngineBridge/Header/QVBookFileProbe.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Purchase/Header/DownloadManager.h"
#include "Classes/Purchase/Header/RechargeManager.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/TestSupport/Header/TestAlertQueue.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/Net/Header/Reachability.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Service/Core/Header/PurchaseRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"

namespace purchase_test {

inline std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }
inline std::string L(const char* key) { return S(NSLocalizedString(NSString::fromUTF8(key), nullptr)); }

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline constexpr const char* kReportSalt = "0123456789abcdef0123456789abcdef";

using AlertQueue = test_support::TestAlertQueue;

class PurchaseTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    BookManagerDB::closeDatabase();
    root_ = sandbox_.emplace("purchase-test").path();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    service = std::make_unique<ServiceFixture>();
    ASSERT_TRUE(service->running());
    service->service().setSetting(PurchaseRoutes::kCollectSaltSetting, kReportSalt);
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject_forKey(NSString::fromUTF8(service->baseURL()), kServerCustomURLKey);
    defaults->setObject_forKey(NSString::fromUTF8(kReportSalt), kDownloadReportSaltInfoKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    BookManager::setBookFileProbe(QVBookFileProbe::new_());
    launch();

    alerts = AlertQueue::install();
    Reachability::setSimulatedStatus(ReachableViaWiFi);
  }
  void TearDown() override {
    settle();
    alerts = nullptr;
    QVAlertViewController::installQueue({});
    Reachability::setSimulatedStatus(-1);
    downloads = nullptr;
    lib = nullptr;
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    BookManager::setBookFileProbe(nullptr);
    service.reset();
    QVServerURL::resetSharedInstance();
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->removeObjectForKey(kServerCustomURLKey);
    defaults->removeObjectForKey(kDownloadReportSaltInfoKey);
    sandbox_.reset();
    UITestCase::TearDown();
  }
  // The hub and its library as at a (re)start of the app.
  void launch() {
    downloads = nullptr;
    lib = nullptr;
    hub = nullptr;
    BookManagerDB::closeDatabase();
    AccountManager::resetSharedManager();
    BookManager::registerWithAccountManager();
    DownloadManager::registerWithAccountManager();
    RechargeManager::registerWithAccountManager();
    hub = AccountManager::sharedManager();
    hub->postInit();
    lib = hub->bookManager();
    ASSERT_TRUE(lib);
    downloads = as<DownloadManager>(lib->downloadManager());
    ASSERT_TRUE(downloads);
  }
  void settle() {
    for (int i = 0; i < 8; ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
    }
  }
  // A book file for the service: the corpus's, else a small one of testdata.
  std::string corpusBook(const char* name) {
    std::string path = std::string(SORVEL_CORPUS) + "/epub/" + name;
    if (std::filesystem::exists(path)) return path;
    return std::string(SORVEL_TESTDATA) + "/fuzz/epub_query/sample.epub";
  }
  // A store book not yet downloaded, whose file the service serves.
  Ref<BookInfo> storeBook(const std::string& bookID, const std::string& filePath) {
    PurchaseRoutes::setBookFile(service->service(), bookID, filePath);
    auto book = BookInfo::alloc()->init();
    book->setBookID(NSString::fromUTF8(bookID));
    book->setTitle(NSString::fromUTF8(" Title of " + bookID + " "));
    book->setAuthor(NSString::string());
    book->setEditor(NSString::string());
    book->setOwner(NSString::string());
    book->setContentType("full"_ns);
    book->setFormat(kBookFormatEPUB);
    book->setBookURL(NSString::fromUTF8(PurchaseRoutes::bookFileURL(service->service(), bookID, "epub")));
    return book;
  }
  int requestsTo(const std::string& prefix) {
    int n = 0;
    for (const auto& e : service->log()) n += e.path.rfind(prefix, 0) == 0;
    return n;
  }

  std::unique_ptr<ServiceFixture> service;
  Ref<AccountManager> hub;
  Ref<BookManager> lib;
  Ref<DownloadManager> downloads;
  Ref<AlertQueue> alerts;
  std::filesystem::path root_;
  std::optional<test_support::TestSandbox> sandbox_;
};

// Counts the notifications of a name while it lives.
class Notes : public NSObject {
  NS_CLASS(Notes, NSObject)
 public:
  static Ref<Notes> observing(std::initializer_list<Ref<NSString>> names) {
    auto n = Notes::new_();
    for (const auto& name : names)
      NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(n, "note:", name, nullptr);
    return n;
  }
  void note(const Ref<NSNotification>& n) { seen.push_back(n); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& n : seen) out.push_back(S(n->name()));
    return out;
  }
  size_t count(const Ref<NSString>& name) const {
    size_t c = 0;
    for (const auto& n : seen) c += n->name()->isEqualToString(name);
    return c;
  }
  static void registerMethods(NSMethodTable& t) { t.add("note:", &Notes::note); }
  std::vector<Ref<NSNotification>> seen;
};

}  // namespace purchase_test
