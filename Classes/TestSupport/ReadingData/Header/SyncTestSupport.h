// What the sync tests share: the local service on 127.0.0.1, devices with
// sandboxes of their own signed in to one account, the sync and note
// managers in the hub, and the notifications they post, counted.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Classes/Personal/Header/UserReadingStats.h"
#include "Classes/ReadingData/Header/NoteManager.h"
#include "Classes/ReadingData/Header/SyncManager.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Foundation/Header/SystemProfile.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/Net/Header/Reachability.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Header/SyncRoutes.h"

namespace sync_test {

// The members, held by the loop (a range over *temporary would dangle).
inline std::vector<id> Each(const Ref<NSArray>& a) {
  std::vector<id> out;
  if (a)
    for (NSUInteger i = 0; i < a->count(); ++i) out.push_back(a->objectAtIndex(i));
  return out;
}

inline constexpr const char* kDeviceKey = "sync-test-device-key";
inline constexpr const char* kCsrfMultiplier = "31";
inline constexpr const char* kEmail = "reader@example.com";
inline constexpr const char* kPassword = "a long password";

inline std::string S(const Ref<NSString>& s) { return s ? s->utf8() : std::string(); }

struct Seen {
  std::string name;
  std::map<std::string, std::string> info;
};

class SyncTestCase : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    // The device's languages before the test kit's first device takes over:
    // tests of this program that are no screen tests read texts in them.
    languages_ = SystemProfile::preferredLanguages();
    locale_ = SystemProfile::localeIdentifier();
    zone_ = SystemProfile::timeZoneName();
    TestKit::UITestCase::SetUp();
    previousRoot_ = Sandbox::root();
    if (auto main = NSBundle::mainBundle()) previousBundle_ = main->bundlePath();
    static std::atomic<int> serial{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("sorvel-sync-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "Bundle");
    service_ = std::make_unique<ServiceFixture>();
    service_->service().setSetting(AccountRoutes::kIterationsSetting, "1000");
    service_->service().setSetting(AccountRoutes::kDeviceKeySetting, kDeviceKey);
    service_->service().setSetting(SyncRoutes::kCsrfMultiplierSetting, kCsrfMultiplier);
    auto info = NSMutableDictionary::of({
        {"CFBundleIdentifier"_ns, "com.sorvel.reader"_ns},
        {"CFBundleShortVersionString"_ns, "1.2.3"_ns},
        {"CFBundleVersion"_ns, "456"_ns},
        {"SorvelDeviceKey"_ns, NSString::fromUTF8(kDeviceKey)},
        {"CsrfChecksumMultiplier"_ns, NSString::fromUTF8(kCsrfMultiplier)},
        {"SorvelServerRoots"_ns, NSArray::of({"https://www.sorvel.test/"_ns, "http://test.sorvel.test/"_ns,
                                              "https://staging.sorvel.test/"_ns})},
    });
    NSPropertyListSerialization::writePropertyList_toFile(
        info, NSString::fromUTF8((dir_ / "Bundle" / "Info.plist").string()), nullptr);
    NSBundle::setMainBundlePath(NSString::fromUTF8((dir_ / "Bundle").string()));
    RunLoop::main().setVirtualWallTime(static_cast<double>(time(nullptr)));
    Reachability::setSimulatedStatus(ReachableViaWiFi);
    SyncManager::registerWithAccountManager();
    NoteManager::registerWithAccountManager();
    UserReadingStats::registerWithAccountManager();
    SorvelAccount::setSignInPrompter([this](const Ref<NSString>& key) { prompts_.push_back(S(key)); });
    auto center = NSNotificationCenter::defaultCenter();
    for (auto name : {kProgressSyncBeginNotification, kProgressSyncFinishNotification, kProgressSyncFailNotification,
                      kReadingDataSyncBeginNotification, kReadingDataSyncFinishNotification,
                      kReadingDataSyncFailNotification}) {
      observers_.push_back(center->addObserverForName_object_queue_usingBlock(
          Ref<NSString>(name), nullptr, nullptr, [this](const Ref<NSNotification>& n) {
            Seen s{S(n->name()), {}};
            if (auto info = n->userInfo())
              for (const id& k : Each(info->allKeys())) s.info[S(as<NSString>(k))] = S(info->objectForKey(k)->description());
            seen_.push_back(s);
          }));
    }
  }
  void TearDown() override {
    for (const id& o : observers_) NSNotificationCenter::defaultCenter()->removeObserver(o);
    NetEngine::shared().waitUntilIdle();
    TestKit::runUntilIdle();
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    QvAppURLProtocol::setNoteProviders(nullptr, nullptr);
    QVReadingSettingsHooks::reset();
    SorvelAccount::setSignInPrompter(nullptr);
    Reachability::setSimulatedStatus(static_cast<NetworkStatus>(-1));
    service_.reset();
    // What the next suite of this program expects: the first device, bundle
    // and sandbox.
    TestKit::useProfile("iphone6");
    if (previousBundle_) NSBundle::setMainBundlePath(previousBundle_);
    Sandbox::setRoot(previousRoot_);
    Sandbox::relaunch();
    TestKit::UITestCase::TearDown();
    SystemProfile::setPreferredLanguages(languages_);
    SystemProfile::setLocaleIdentifier(locale_);
    SystemProfile::setTimeZoneName(zone_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Switches to a device (made on first use): its sandbox, its profile, the
  // app started again on it.
  void device(const std::string& name, const char* profile = "iphone6plus") {
    auto it = sandboxes_.find(name);
    if (it == sandboxes_.end()) {
      it = sandboxes_.emplace(name, (dir_ / ("Device-" + name)).string()).first;
      profiles_[name] = profile;
    }
    NetEngine::shared().waitUntilIdle();
    TestKit::runUntilIdle();
    AccountManager::resetSharedManager();
    QVServerURL::resetSharedInstance();
    SorvelAccount::forgetCachedDeviceID();
    Sandbox::setRoot(it->second);
    Sandbox::relaunch();
    TestKit::useProfile(profiles_[name]);
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service_->baseURL()),
                                                             kServerCustomURLKey);
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    hub()->userSetting()->setIsSyncNotes(true);
  }
  Ref<AccountManager> hub() {
    auto h = AccountManager::sharedManager();
    h->postInit();
    return h;
  }
  // Settles every transfer and what its answer scheduled.
  void settle() {
    for (int i = 0; i < 20; ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
      if (NetEngine::shared().activeCount() == 0 && RunLoop::main().pendingCount() == 0) break;
    }
  }
  // Signs the current device in (the account is made on first use).
  void signIn() {
    int done = 0;
    auto ok = [&done] { ++done; };
    auto fail = [&done](const Ref<NSString>&) { done += 100; };
    if (!registered_) {
      hub()->account()->registerWithEmail_password_block_failBlock(NSString::fromUTF8(kEmail),
                                                                   NSString::fromUTF8(kPassword), ok, fail);
      registered_ = true;
    } else {
      hub()->account()->loginWithEmail_password_block_failBlock(NSString::fromUTF8(kEmail),
                                                                NSString::fromUTF8(kPassword), ok, fail);
    }
    settle();
    ASSERT_EQ(done, 1);
    ASSERT_TRUE(hub()->isLoggedIn());
    hub()->userSetting()->setIsSyncNotes(true);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& s : seen_) out.push_back(s.name);
    return out;
  }
  // The service's answer to a request made by hand (test-only).
  int serviceRevision(const std::string& area, const std::string& book) {
    long long v = -1;
    service_->service().store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      auto rs = db->executeQuery("SELECT revision FROM sync_notes WHERE area = ? AND book_id = ?"_ns, area, book);
      if (rs && rs->next()) v = rs->longLongIntForColumnIndex(0);
    });
    return static_cast<int>(v);
  }

  std::filesystem::path dir_;
  std::unique_ptr<ServiceFixture> service_;
  std::map<std::string, std::string> sandboxes_, profiles_;
  std::vector<id> observers_;
  std::vector<Seen> seen_;
  std::vector<std::string> prompts_;
  bool registered_ = false;
  std::string previousRoot_;
  std::vector<std::string> languages_;
  std::string locale_, zone_;
  Ref<NSString> previousBundle_;
};

}  // namespace sync_test
