// A device for the serial tests: a sandbox, the account hub with its
// library and auto-pay list, and the local book service as the store.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/QVAccountHooks.h"
#include "Classes/Fiction/Header/FictionAutoPaySetting.h"
#include "Classes/Fiction/Header/FictionChapterUpdatedChecker.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/CurrencyRoutes.h"
#include "Service/Core/Header/SerialRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"

class SerialTestDevice : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    static int serial = 0;
    root_ = std::filesystem::temp_directory_path() /
            ("serial-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    BookManagerDB::closeDatabase();
    Sandbox::setRoot(root_.string());
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    AccountManager::resetSharedManager();
    BookManager::registerWithAccountManager();
    FictionAutoPaySetting::registerWithAccountManager();
    FictionChapterUpdatedChecker::registerWithBookManager();
    hub = AccountManager::sharedManager();
    hub->postInit();
    service = std::make_unique<ServiceFixture>();
    ASSERT_TRUE(service->running());
    // The app's device key, so its anonymous pair names a buyer.
    if (auto key = as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("SorvelDeviceKey"_ns)))
      service->service().setSetting(AccountRoutes::kDeviceKeySetting, key->utf8());
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service->baseURL()),
                                                             kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
  }
  void TearDown() override {
    settle();
    service.reset();
    QVServerURL::resetSharedInstance();
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManager::setFictionHooks({});
    BookManager::setFictionUpdateCheckStarter(nullptr);
    BookManagerDB::closeDatabase();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    UITestCase::TearDown();
  }
  static void settle() {
    for (int i = 0; i < 8; ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
    }
  }
  static std::string folder(const std::string& fiction) {
    return AccountManager::fictionDataPath(NSString::fromUTF8(fiction))->utf8();
  }
  static void write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A downloaded serial in the library with its stored detail.
  Ref<BookInfo> addSerial(const std::string& fiction, const std::string& detail) {
    write(folder(fiction) + "/detail.json", detail);
    auto book = BookInfo::alloc()->init();
    book->setBookID(NSString::fromUTF8(fiction));
    book->setTitle(NSString::fromUTF8("Serial " + fiction));
    book->setAuthor(""_ns);
    book->setContentType("fiction"_ns);
    book->setBookType(kBookTypeFiction);
    book->setDownloadStatus(5);
    EXPECT_TRUE(hub->bookManager()->addStoreBookInfo(book));
    return book;
  }
  // Paid chapters this device holds at the store, bought before the test.
  void own(const std::string& fiction, const std::vector<std::string>& chapters) {
    CurrencyRoutes::addBoughtChapters(service->service(), "device:" + QVAccountHooks::deviceID()->utf8(), fiction,
                                      chapters);
  }
  int requests(const std::string& path) const {
    int n = 0;
    for (const auto& e : service->log()) n += e.path == path;
    return n;
  }

  std::filesystem::path root_;
  Ref<AccountManager> hub;
  std::unique_ptr<ServiceFixture> service;
};
