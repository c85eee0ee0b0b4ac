// What the account tests share: a fresh device for every test (sandbox
// folder, main bundle with its Info.plist, no hub, no cached device id), a
// stand-in book library, and the files of the sandbox read back whole.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/Account/Header/AccountDeviceMetrics.h"
#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace account_test {

inline constexpr const char* kDeviceKey = "account-test-device-key";

// A book library of records {"id", "index", "status", "kind", "file", "ext"}.
class FakeLibrary : public NSObject, public QVBookLibrary {
  NS_CLASS(FakeLibrary, NSObject)
 public:
  Ref<NSMutableArray> records = NSMutableArray::array();
  Ref<NSMutableDictionary> readTimes = NSMutableDictionary::dictionary();

  Ref<NSDictionary> add(const char* bookID, long index, long status = 5,
                        BookFileKind kind = BookFileKind::store, const char* file = nullptr,
                        const char* ext = "epub") {
    auto r = NSMutableDictionary::of({{"id"_ns, NSString::fromUTF8(bookID)},
                                      {"index"_ns, box(index)},
                                      {"status"_ns, box(status)},
                                      {"kind"_ns, box(static_cast<long>(kind))}});
    if (file) r->setObject_forKey(NSString::fromUTF8(file), "file"_ns);
    if (ext) r->setObject_forKey(NSString::fromUTF8(ext), "ext"_ns);
    records->addObject(r);
    return r;
  }
  Ref<NSDictionary> byID(const Ref<NSString>& bookID) {
    for (const id& o : *records)
      if (as<NSString>(as<NSDictionary>(o)->objectForKey("id"_ns))->isEqualToString(bookID))
        return as<NSDictionary>(o);
    return nullptr;
  }
  BookFile bookFileForBookID(const Ref<NSString>& bookID) override {
    BookFile f;
    auto r = bookID ? byID(bookID) : nullptr;
    if (!r) return f;
    f.kind = static_cast<BookFileKind>(as<NSNumber>(r->objectForKey("kind"_ns))->integerValue());
    f.localFileName = as<NSString>(r->objectForKey("file"_ns));
    f.extension = as<NSString>(r->objectForKey("ext"_ns));
    return f;
  }
  id bookRecordForLibraryIndex(NSInteger index) override {
    for (const id& o : *records)
      if (as<NSNumber>(as<NSDictionary>(o)->objectForKey("index"_ns))->integerValue() == index) return o;
    return nullptr;
  }
  NSInteger libraryIndexOfBookRecord(const id& book) override {
    auto r = as<NSDictionary>(book);
    return r && records->containsObject(r) ? as<NSNumber>(r->objectForKey("index"_ns))->integerValue() : -1;
  }
  NSInteger downloadStatusOfBookRecord(const id& book) override {
    auto r = as<NSDictionary>(book);
    return r ? as<NSNumber>(r->objectForKey("status"_ns))->integerValue() : 0;
  }
  void setLastReadTime_ofBookRecord(double t, const id& book) override {
    readTimes->setObject_forKey(box(t), as<NSDictionary>(book)->objectForKey("id"_ns));
  }
  Ref<NSSet> allBookIDs() override {
    auto s = NSMutableSet::set();
    for (const id& o : *records) s->addObject(as<NSDictionary>(o)->objectForKey("id"_ns));
    return s;
  }
};

// Every file under a folder, read whole, by its path.
inline std::vector<std::pair<std::string, std::string>> filesUnder(const std::string& root) {
  std::vector<std::pair<std::string, std::string>> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    out.emplace_back(it->path().string(), ss.str());
  }
  return out;
}

// A new device: its own sandbox and bundle, the virtual clock at the wall
// time (so the service accepts the anonymous device pair), no hub yet.
class AccountTestCase : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    TestKit::UITestCase::SetUp();
    dir_ = folder_.emplace("sorvel-account").path();
    std::filesystem::create_directories(dir_ / "Bundle");
    writeInfo({});
    NSBundle::setMainBundlePath(NSString::fromUTF8((dir_ / "Bundle").string()));
    newDevice();
    RunLoop::main().setVirtualWallTime(static_cast<double>(time(nullptr)));
  }
  void TearDown() override {
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    // The hub's hooks outlive it; the next test starts from the defaults.
    QVReadingSettingsHooks::reset();
    installAccountDeviceMetrics({});
    SorvelAccount::setSignInPrompter(nullptr);
    TestKit::UITestCase::TearDown();
    folder_.reset();
  }
  // The main bundle's Info.plist: the test's roots over the defaults.
  void writeInfo(const std::vector<std::pair<std::string, id>>& extra) {
    auto info = NSMutableDictionary::of({
        {"CFBundleIdentifier"_ns, "com.sorvel.reader"_ns},
        {"CFBundleShortVersionString"_ns, "1.2.3"_ns},
        {"CFBundleVersion"_ns, "456"_ns},
        {"SorvelDeviceKey"_ns, NSString::fromUTF8(kDeviceKey)},
        {"SorvelServerRoots"_ns, NSArray::of({"https://www.sorvel.test/"_ns, "http://test.sorvel.test/"_ns,
                                              "https://staging.sorvel.test/"_ns})},
        {"SorvelServerPaths"_ns, NSDictionary::of({{"startImage"_ns, "hs/v0/startimage"_ns},
                                                   {"storeChannel"_ns, "hs/channel/"_ns}})},
    });
    for (const auto& [k, v] : extra) info->setObject_forKeyedSubscript(v, NSString::fromUTF8(k));
    NSPropertyListSerialization::writePropertyList_toFile(
        info, NSString::fromUTF8((dir_ / "Bundle" / "Info.plist").string()), nullptr);
    NSBundle::setMainBundlePath(NSString::fromUTF8((dir_ / "Bundle").string()));
  }
  // The same device started again: the hub, the server table and the
  // process's caches go; the sandbox's files stay.
  void relaunch() {
    AccountManager::resetSharedManager();
    QVServerURL::resetSharedInstance();
    SorvelAccount::forgetCachedDeviceID();
    Sandbox::relaunch();
  }
  // Another device: a sandbox of its own.
  void newDevice() {
    static std::atomic<int> n{0};
    sandbox_ = (dir_ / ("Device" + std::to_string(n++))).string();
    Sandbox::setRoot(sandbox_);
    relaunch();
  }
  std::filesystem::path dir_;
  std::string sandbox_;

 private:
  std::optional<test_support::TestFolder> folder_;
};

}  // namespace account_test
