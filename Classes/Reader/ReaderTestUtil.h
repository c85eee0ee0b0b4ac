// For the reader's tests: a fresh sandbox per test, the account hub with
// its library, and books put straight into the library's database.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Platform/Foundation/Header/Foundation.h"

namespace reader_test {

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("reader-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    BookManagerDB::closeDatabase();
    Sandbox::setRoot(root_.string());
    auto bundle = root_ / "Bundle";
    std::filesystem::create_directories(bundle);
    auto info = NSDictionary::of({{"CFBundleIdentifier"_ns, "com.sorvel.reader"_ns},
                                  {"CFBundleShortVersionString"_ns, "1.0"_ns},
                                  {"CFBundleVersion"_ns, "1"_ns},
                                  {"SorvelDeviceKey"_ns, "reader-test-key"_ns}});
    NSPropertyListSerialization::writePropertyList_toFile(
        info, nsstr((bundle / "Info.plist").string()), nullptr);
    NSBundle::setMainBundlePath(nsstr(bundle.string()));
    AccountManager::resetSharedManager();
    BookManager::registerWithAccountManager();
    hub = AccountManager::sharedManager();
    hub->postInit();
  }
  void TearDown() override {
    RunLoop::main().runUntilIdle();
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // A store book record of the given format, without a file.
  void addBook(const std::string& bookID, int format) {
    auto db = BookManagerDB::getDatabaseObject();
    ASSERT_TRUE(db->executeUpdate(nsstr(
        "insert into BookInfo (BookID,ContentType,Format,BookType,Owner) values ('" + bookID +
        "','full'," + std::to_string(format) + ",1,'')")));
    hub->bookManager()->initBooks();
  }
  std::string settingFile(const std::string& bookID) {
    auto p = hub->userBookSettingFileForBook(nsstr(bookID));
    return p ? p->utf8() : std::string();
  }

  Ref<AccountManager> hub;
  std::filesystem::path root_;

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
};

}  // namespace reader_test
