#include <sqlite3.h>

#include "Classes/Library/LibraryDatabase.h"
#include "Classes/Library/LibraryTestUtil.h"

using namespace library_test;

namespace {

class BookManagerDBTest : public LibraryTest {
 protected:
  // A database file written the way the program's earlier versions did.
  void writeDatabase(const std::string& path, const std::string& sql, int version) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    auto db = SQLiteDatabase::databaseWithPath(nsstr(path));
    ASSERT_TRUE(db->open());
    if (!sql.empty()) {
      ASSERT_TRUE(db->executeStatements(nsstr(sql))) << db->lastErrorMessage()->utf8();
    }
    ASSERT_TRUE(db->setUserVersion(version));
    db->close();
  }
  int versionOf(const std::string& path) {
    auto db = SQLiteDatabase::databaseWithPath(nsstr(path));
    db->openWithFlags(SQLITE_OPEN_READONLY);
    return db->userVersion();
  }
  std::vector<std::string> siblings() {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(dbPath()).parent_path()))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

}  // namespace

TEST_F(BookManagerDBTest, NewAndEmptyFilesGetTheSchema) {
  for (bool emptyFile : {false, true}) {
    SCOPED_TRACE(emptyFile ? "an empty file" : "no file");
    BookManagerDB::closeDatabase();
    std::filesystem::remove_all(std::filesystem::path(dbPath()).parent_path());
    if (emptyFile) writeFile(dbPath(), "");
    EXPECT_TRUE(BookManagerDB::updateDatabase());
    EXPECT_FALSE(BookManagerDB::isReadOnly());
    EXPECT_FALSE(BookManagerDB::setAsidePath());
    auto db = BookManagerDB::getDatabaseObject();
    ASSERT_TRUE(db);
    EXPECT_EQ(db->userVersion(), BookManagerDB::kSchemaVersion);
    EXPECT_TRUE(db->tableExists("BookInfo"_ns));
    EXPECT_TRUE(db->tableExists("BookGroup"_ns));
    EXPECT_TRUE(db->executeUpdate("insert into BookGroup (GroupName) values (?)"_ns, "g"));
    // Opening again migrates nothing and keeps the rows.
    BookManagerDB::closeDatabase();
    EXPECT_TRUE(BookManagerDB::updateDatabase());
    auto rs = BookManagerDB::getDatabaseObject()->executeQuery("select count(*) from BookGroup"_ns);
    ASSERT_TRUE(rs && rs->next());
    EXPECT_EQ(rs->intForColumnIndex(0), 1);
  }
}

TEST_F(BookManagerDBTest, NewerFileOpensReadOnlyAndStaysAsItWas) {
  writeDatabase(dbPath(),
                "CREATE TABLE BookInfo (ID INTEGER PRIMARY KEY, BookID TEXT, Future TEXT);"
                "INSERT INTO BookInfo VALUES (1, 'zabc', 'later');",
                BookManagerDB::kSchemaVersion + 5);
  std::string before = readFile(dbPath());
  EXPECT_FALSE(BookManagerDB::updateDatabase());
  EXPECT_TRUE(BookManagerDB::isReadOnly());
  auto db = BookManagerDB::getDatabaseObject();
  ASSERT_TRUE(db);
  auto rs = db->executeQuery("select Future from BookInfo"_ns);
  ASSERT_TRUE(rs && rs->next());
  EXPECT_TRUE(rs->stringForColumnIndex(0)->isEqualToString("later"_ns));
  rs->close();
  EXPECT_FALSE(db->executeUpdate("delete from BookInfo"_ns));
  // The library on it loads nothing it cannot read and writes nothing.
  auto library = BookManager::new_();
  EXPECT_FALSE(library->createBookGroup("g"_ns));
  BookManagerDB::closeDatabase();
  EXPECT_EQ(readFile(dbPath()), before);
  EXPECT_EQ(versionOf(dbPath()), BookManagerDB::kSchemaVersion + 5);
}

TEST_F(BookManagerDBTest, RejectedFilesAreKeptAsideAndANewOneMade) {
  std::string header = "SQLite format 3";
  header.push_back('\0');
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"not a database", std::string("this is no database, just some words\n") + std::string(5000, 'x')},
      {"a header and garbage", header + std::string(4096, '\x7f')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BookManagerDB::closeDatabase();
    std::filesystem::remove_all(std::filesystem::path(dbPath()).parent_path());
    writeFile(dbPath(), c.bytes);
    EXPECT_TRUE(BookManagerDB::updateDatabase());
    auto aside = BookManagerDB::setAsidePath();
    ASSERT_TRUE(aside);
    EXPECT_EQ(readFile(aside->utf8()), c.bytes) << "the rejected file is kept byte for byte";
    EXPECT_EQ(BookManagerDB::getDatabaseObject()->userVersion(), BookManagerDB::kSchemaVersion);
  }
}

TEST_F(BookManagerDBTest, DamagedPagesAreRejected) {
  writeDatabase(dbPath(), "", 0);
  ASSERT_TRUE(BookManagerDB::updateDatabase());
  {
    auto db = BookManagerDB::getDatabaseObject();
    ASSERT_TRUE(db->beginTransaction());
    for (int i = 0; i < 400; ++i)
      ASSERT_TRUE(db->executeUpdate("insert into BookInfo (BookID, Title) values (?, ?)"_ns,
                                    NSString::stringWithFormat("zid%d", i),
                                    nsstr(std::string(200, 'a' + i % 26))));
    ASSERT_TRUE(db->commit());
    db->executeStatements("PRAGMA wal_checkpoint(TRUNCATE)"_ns);
  }
  BookManagerDB::closeDatabase();
  // Scribble over the middle of the b-tree pages.
  std::string bytes = readFile(dbPath());
  ASSERT_GT(bytes.size(), 40000u);
  for (size_t i = 8192; i < 8192 + 12000; ++i) bytes[i] = static_cast<char>(i * 7);
  writeFile(dbPath(), bytes);

  EXPECT_TRUE(BookManagerDB::updateDatabase());
  auto aside = BookManagerDB::setAsidePath();
  ASSERT_TRUE(aside);
  EXPECT_EQ(readFile(aside->utf8()), bytes);
  auto library = BookManager::new_();
  EXPECT_EQ(library->allBookInfos()->count(), 0u);
  EXPECT_TRUE(library->createBookGroup("after"_ns));
}

TEST_F(BookManagerDBTest, AFileOfTheCurrentVersionWithoutOurTablesIsKeptAside) {
  writeDatabase(dbPath(), "CREATE TABLE BookInfo (ID INTEGER PRIMARY KEY, Other TEXT);",
                BookManagerDB::kSchemaVersion);
  EXPECT_TRUE(BookManagerDB::updateDatabase());
  auto aside = BookManagerDB::setAsidePath();
  ASSERT_TRUE(aside);
  auto old = SQLiteDatabase::databaseWithPath(aside);
  ASSERT_TRUE(old->openWithFlags(SQLITE_OPEN_READONLY));
  EXPECT_TRUE(old->tableExists("BookInfo"_ns));
  EXPECT_TRUE(BookManagerDB::getDatabaseObject()->tableExists("BookGroup"_ns));
}

TEST_F(BookManagerDBTest, AFailedMigrationRollsBackToTheVersionBefore) {
  std::string path = (root_ / "migrate.db").string();
  std::vector<library_db::Migration> steps = library_db::migrations();
  steps.push_back({BookManagerDB::kSchemaVersion + 1,
                   "ALTER TABLE BookInfo ADD COLUMN Later TEXT;"
                   "CREATE TABLE Extra (A);"
                   "INSERT INTO NoSuchTable VALUES (1);"});
  // Version 1 as the program writes it, with a row.
  auto first = library_db::openAndMigrate(nsstr(path), library_db::migrations());
  ASSERT_TRUE(first.db);
  ASSERT_TRUE(first.db->executeUpdate("insert into BookInfo (BookID) values ('zkeep')"_ns));
  first.db->close();

  auto second = library_db::openAndMigrate(nsstr(path), steps);
  ASSERT_TRUE(second.db);
  EXPECT_TRUE(second.readOnly);
  EXPECT_EQ(second.version, BookManagerDB::kSchemaVersion);
  EXPECT_FALSE(second.setAside);
  EXPECT_FALSE(second.db->tableExists("Extra"_ns));
  auto rs = second.db->executeQuery("select BookID from BookInfo"_ns);
  ASSERT_TRUE(rs && rs->next());
  EXPECT_TRUE(rs->stringForColumnIndex(0)->isEqualToString("zkeep"_ns));
  EXPECT_FALSE(rs->next());
  rs->close();
  EXPECT_FALSE(second.db->executeQuery("select Later from BookInfo"_ns));
  second.db->close();
  EXPECT_EQ(versionOf(path), BookManagerDB::kSchemaVersion);

  // A working next step then runs from that file.
  steps.back().sql = "ALTER TABLE BookInfo ADD COLUMN Later TEXT;";
  auto third = library_db::openAndMigrate(nsstr(path), steps);
  ASSERT_TRUE(third.db);
  EXPECT_FALSE(third.readOnly);
  EXPECT_EQ(third.version, BookManagerDB::kSchemaVersion + 1);
  EXPECT_TRUE(third.db->executeQuery("select Later, BookID from BookInfo"_ns));
}

TEST_F(BookManagerDBTest, TheDatabaseFollowsTheDeviceFolder) {
  ASSERT_TRUE(BookManagerDB::updateDatabase());
  auto first = BookManagerDB::getDatabaseObject();
  auto other = root_ / "other-device";
  std::filesystem::create_directories(other);
  Sandbox::setRoot(other.string());
  auto second = BookManagerDB::getDatabaseObject();
  ASSERT_TRUE(second);
  EXPECT_NE(first, second);
  EXPECT_EQ(second->databasePath()->utf8().rfind(other.string(), 0), 0u);
  EXPECT_EQ(second->databasePath()->lastPathComponent()->utf8(), "BookManager.db");
  EXPECT_EQ(second->databasePath()->stringByDeletingLastPathComponent()->lastPathComponent()->utf8(),
            "UserData");
}

TEST_F(BookManagerDBTest, UsersMayCloseTheSharedConnectionAfterTheirStatements) {
  auto library = BookManager::new_();
  auto db = BookManagerDB::getDatabaseObject();
  auto first = library->importExternalData_fileName(NSData::dataWithBytes_length("a", 1), "a.txt"_ns);
  ASSERT_TRUE(first);
  {
    NSSynchronized lock(db);
    ASSERT_TRUE(db->open());
    db->close();
  }
  EXPECT_TRUE(library->createBookGroup("after close"_ns));
  db->close();
  auto second = library->importExternalData_fileName(NSData::dataWithBytes_length("b", 1), "b.txt"_ns);
  ASSERT_TRUE(second) << "the kept insert statement belonged to the closed connection";
  db->close();
  first->setTitle("retitled"_ns);
  EXPECT_TRUE(library->updateBookInfo(first));
  EXPECT_EQ(BookManagerDB::getDatabaseObject(), db);
  auto again = relaunch();
  EXPECT_EQ(again->allBookInfos()->count(), 2u);
  EXPECT_EQ(again->getBookInfoByBookID(first->bookID())->title()->utf8(), "retitled");
  EXPECT_EQ(again->bookGroups()->count(), 1u);
}
