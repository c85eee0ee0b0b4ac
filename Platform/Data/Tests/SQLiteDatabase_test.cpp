#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <thread>

#include "Platform/Data/Header/SQLiteDatabase.h"

namespace {

Ref<SQLiteDatabase> openMemory() {
  auto db = SQLiteDatabase::databaseWithPath(nullptr);
  EXPECT_TRUE(db->open());
  EXPECT_TRUE(db->executeStatements(
      "CREATE TABLE book (id INTEGER PRIMARY KEY, title TEXT, price REAL, cover BLOB, added REAL)"_ns));
  return db;
}

TEST(SQLiteDatabase, BoundValuesRoundTripByType) {
  auto db = openMemory();
  uint8_t png[] = {0x89, 'P', 'N', 'G', 0};
  auto when = NSDate::dateWithTimeIntervalSince1970(1700000000.5);
  ASSERT_TRUE(db->executeUpdate("INSERT INTO book (title, price, cover, added) VALUES (?,?,?,?)"_ns,
                                "It's \"quoted\"; DROP TABLE book; --"_ns, 12.5,
                                NSData::dataWithBytes_length(png, sizeof png), when));
  EXPECT_EQ(db->lastInsertRowId(), 1);
  ASSERT_TRUE(db->executeUpdate("INSERT INTO book (title) VALUES (?)"_ns, nullptr));

  auto rs = db->executeQuery("SELECT * FROM book ORDER BY id"_ns);
  ASSERT_TRUE(rs && rs->next());
  EXPECT_EQ(rs->stringForColumn("TITLE"_ns)->utf8(), "It's \"quoted\"; DROP TABLE book; --");
  EXPECT_DOUBLE_EQ(rs->doubleForColumn("price"_ns), 12.5);
  EXPECT_EQ(rs->dataForColumn("cover"_ns)->length(), sizeof png);
  EXPECT_DOUBLE_EQ(rs->dateForColumn("added"_ns)->timeIntervalSince1970(), 1700000000.5);
  EXPECT_EQ(rs->intForColumn("nosuch"_ns), 0);
  ASSERT_TRUE(rs->next());
  EXPECT_TRUE(rs->columnIsNull("title"_ns));
  EXPECT_EQ(rs->stringForColumn("title"_ns), nullptr);
  EXPECT_EQ(rs->dateForColumn("added"_ns), nullptr);
  EXPECT_TRUE(isKind<NSNull>(rs->objectForColumnName("cover"_ns)));
  EXPECT_FALSE(rs->next());
  EXPECT_TRUE(db->tableExists("book"_ns));
}

TEST(SQLiteDatabase, RefusesWhatCouldChangeTheStatement) {
  auto db = openMemory();
  struct Case {
    const char* sql;
    std::vector<SQLiteArg> args;
  };
  // Each of these must fail without touching the table.
  std::vector<Case> cases = {
      {"INSERT INTO book (title) VALUES ('a'); DROP TABLE book", {}},  // a second statement
      {"INSERT INTO book (title) VALUES (?)", {}},                     // too few arguments
      {"INSERT INTO book (title) VALUES (?)", {"a", "b"}},             // too many
      {"INSERT INTO nosuch VALUES (1)", {}},                           // a plain error
      {"", {}},                                                        // nothing
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(db->executeUpdate_withArgumentsInVector(NSString::fromUTF8(c.sql), c.args))
        << c.sql;
    EXPECT_TRUE(db->hadError()) << c.sql;
    EXPECT_NE(db->lastError(), nullptr);
  }
  EXPECT_TRUE(db->tableExists("book"_ns));
  auto rs = db->executeQuery("SELECT count(*) FROM book"_ns);
  ASSERT_TRUE(rs->next());
  EXPECT_EQ(rs->intForColumnIndex(0), 0);
  // A trailing semicolon and comment are one statement still.
  EXPECT_TRUE(db->executeUpdate("INSERT INTO book (title) VALUES (?); -- done"_ns, "x"_ns));
}

TEST(SQLiteDatabase, DefensiveModeKeepsTheSchemaSafe) {
  auto db = openMemory();
  // Writing the schema table directly would let SQL corrupt the file.
  EXPECT_FALSE(db->executeStatements("PRAGMA writable_schema = ON; "
                                     "UPDATE sqlite_master SET sql = 'x' WHERE name = 'book'"_ns));
  EXPECT_TRUE(db->tableExists("book"_ns));
}

TEST(SQLiteDatabase, TransactionsCommitAndRollBack) {
  auto dir = std::filesystem::temp_directory_path() / ("sqlite_tx_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto path = NSString::fromUTF8((dir / "BookManager.db").string());
  {
    auto queue = SQLiteDatabaseQueue::databaseQueueWithPath(path);
    ASSERT_TRUE(queue);
    queue->inDatabase([](const Ref<SQLiteDatabase>& db) {
      // Durability is not under test here; fsyncs would only slow it.
      EXPECT_TRUE(db->executeStatements("PRAGMA synchronous = OFF; CREATE TABLE t (v INTEGER)"_ns));
      EXPECT_TRUE(db->setUserVersion(3));
    });
    queue->inTransaction([](const Ref<SQLiteDatabase>& db, bool*) {
      for (int i = 0; i < 10; ++i) EXPECT_TRUE(db->executeUpdate("INSERT INTO t VALUES (?)"_ns, i));
    });
    queue->inTransaction([](const Ref<SQLiteDatabase>& db, bool* rollback) {
      EXPECT_TRUE(db->executeUpdate("DELETE FROM t"_ns));
      *rollback = true;
    });
    // Threads take turns on the one connection.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&queue, t] {
        for (int i = 0; i < 25; ++i)
          queue->inDatabase([t](const Ref<SQLiteDatabase>& db) {
            EXPECT_TRUE(db->executeUpdate("INSERT INTO t VALUES (?)"_ns, 100 + t));
          });
      });
    for (auto& th : threads) th.join();
    queue->close();
  }
  auto db = SQLiteDatabase::databaseWithPath(path);
  ASSERT_TRUE(db->open());
  EXPECT_EQ(db->userVersion(), 3);
  auto rs = db->executeQuery("SELECT count(*) AS n, sum(v < 10) AS small FROM t"_ns);
  ASSERT_TRUE(rs->next());
  EXPECT_EQ(rs->intForColumn("n"_ns), 110);
  EXPECT_EQ(rs->intForColumn("small"_ns), 10);
  rs->close();
  db->close();
  std::filesystem::remove_all(dir);
}

TEST(SQLiteDatabase, NestedQueueUseIsAFaultNotAHang) {
  auto queue = SQLiteDatabaseQueue::databaseQueueWithPath(nullptr);
  uint64_t before = ProgrammingFaults::count();
  bool inner = false;
  queue->inDatabase([&](const Ref<SQLiteDatabase>&) {
    queue->inDatabase([&](const Ref<SQLiteDatabase>&) { inner = true; });
  });
  EXPECT_FALSE(inner);
  EXPECT_EQ(ProgrammingFaults::count() - before, 1u);
}

}  // namespace
