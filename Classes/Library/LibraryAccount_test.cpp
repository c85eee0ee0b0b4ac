#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Library/Header/AccountBookManagerHost.h"
#include "Classes/Library/LibraryTestUtil.h"

using namespace library_test;

namespace {

// The library made by the account hub, on the hub's folders.
class LibraryAccountTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    auto bundle = root_ / "Bundle";
    std::filesystem::create_directories(bundle);
    auto info = NSDictionary::of({{"CFBundleIdentifier"_ns, "com.sorvel.reader"_ns},
                                  {"CFBundleShortVersionString"_ns, "1.0"_ns},
                                  {"CFBundleVersion"_ns, "1"_ns},
                                  {"SorvelDeviceKey"_ns, "library-test-key"_ns}});
    NSPropertyListSerialization::writePropertyList_toFile(
        info, nsstr((bundle / "Info.plist").string()), nullptr);
    NSBundle::setMainBundlePath(nsstr(bundle.string()));
    AccountManager::resetSharedManager();
    BookManager::registerWithAccountManager();
    hub = AccountManager::sharedManager();
    hub->postInit();
  }
  void TearDown() override {
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    LibraryTest::TearDown();
  }
  Ref<AccountManager> hub;
};

}  // namespace

TEST_F(LibraryAccountTest, TheHubsLibraryAnswersForItsBooks) {
  auto library = hub->bookManager();
  ASSERT_TRUE(library);
  EXPECT_EQ(hub->bookLibrary().get(), static_cast<QVBookLibrary*>(library.get()));
  EXPECT_TRUE(BookManager::host()->isKindOfClass(AccountBookManagerHost::class_()));

  auto local = library->importExternalData_fileName(NSData::dataWithBytes_length("local", 5),
                                                    "Local Book.txt"_ns);
  ASSERT_TRUE(local);
  EXPECT_EQ(hub->bookDataFile(local->bookID())->utf8(), documents() + "/Local Book.txt");
  EXPECT_TRUE(exists(hub->bookDataFile(local->bookID())));

  // A store book and a serial of nobody's in particular, stored as the store would.
  auto db = BookManagerDB::getDatabaseObject();
  ASSERT_TRUE(db->executeUpdate(
      "insert into BookInfo (BookID,ContentType,Format,BookType,Owner) values ('ab12','full',3,1,'')"_ns));
  ASSERT_TRUE(db->executeUpdate(
      "insert into BookInfo (BookID,ContentType,Format,BookType,Owner) values ('f77','full',3,2,'')"_ns));
  library->initBooks();
  local = library->getBookInfoByBookID(local->bookID());
  // Ids match without regard to case; the folder is the record's.
  auto store = hub->bookDataFile("AB12"_ns);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->lastPathComponent()->utf8(), "ab12.epub");
  EXPECT_TRUE(store->stringByDeletingLastPathComponent()->isEqualToString(AccountManager::bookDataDir("ab12"_ns)));
  EXPECT_EQ(hub->bookDataFile("f77"_ns)->lastPathComponent()->utf8(), "f77");
  EXPECT_FALSE(hub->bookDataFile("nothing"_ns));

  auto ids = library->allBookIDs();
  EXPECT_EQ(ids->count(), 3u);
  EXPECT_TRUE(ids->containsObject("ab12"_ns));

  // Recent books go through the library's records, and leave with them.
  auto settings = hub->userSetting();
  settings->addRecentBook(local);
  ASSERT_EQ(settings->recentBooks()->count(), 1u);
  EXPECT_EQ(settings->recentBooks()->firstObject(), local);
  EXPECT_TRUE(local->lastReadTime());
  ASSERT_TRUE(library->generateBookCoverWithBookInfo(local));
  EXPECT_TRUE(exists(AccountManager::bookCoverFile(local->bookID())));
  ASSERT_TRUE(library->removeBook(local));
  EXPECT_EQ(settings->recentBooks()->count(), 0u);
  EXPECT_FALSE(exists(AccountManager::bookDataDir(local->bookID())));
  EXPECT_FALSE(library->allBookIDs()->containsObject(local->bookID()));
}

TEST_F(LibraryAccountTest, UnusedBookDataIsThatOfNoRow) {
  auto library = hub->bookManager();
  auto kept = library->importExternalData_fileName(NSData::dataWithBytes_length("k", 1), "k.txt"_ns);
  ASSERT_TRUE(kept);
  writeFile(AccountManager::bookDataDir(kept->bookID())->utf8() + "/TOC.plist", "toc");
  writeFile(AccountManager::bookDataDir("zgone"_ns)->utf8() + "/TOC.plist", "old");
  hub->clearUnusedBookData();
  EXPECT_TRUE(exists(AccountManager::bookDataDir(kept->bookID())));
  EXPECT_FALSE(exists(AccountManager::bookDataDir("zgone"_ns)));
}
