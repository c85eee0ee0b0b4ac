// Inside the library: the schema's migrations, opening a database file with
// them, and the BookInfo and BookGroup rows.
#pragma once

#include <mutex>
#include <vector>

#include "Classes/Library/Header/BookGroup.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Platform/Data/Header/SQLiteDatabase.h"

namespace library_db {

// Brings a database from version - 1 to version; run in one transaction.
struct Migration {
  int version;
  const char* sql;
};
const std::vector<Migration>& migrations();

struct OpenResult {
  Ref<SQLiteDatabase> db;  // open; nil when the file could not be opened at all
  bool readOnly = false;
  int version = 0;
  Ref<NSString> setAside;  // where a rejected file went
};

// Opens the file, keeps a file SQLite rejects aside (and one whose tables
// are not the schema's), and runs the migrations above its version.
OpenResult openAndMigrate(const Ref<NSString>& path, const std::vector<Migration>& steps);

// Opens a connection again after a user closed it: read-write (the
// per-connection settings made again) or read-only.
bool reopen(const Ref<SQLiteDatabase>& db, bool readOnly);

// The shared connection (or the one given, whose monitor the caller
// holds), held under its monitor and open for as long as it lives.
class DatabaseUse {
 public:
  explicit DatabaseUse(const Ref<SQLiteDatabase>& given = nullptr);
  explicit operator bool() const { return db_ && db_->isOpen(); }
  SQLiteDatabase* operator->() const { return db_.get(); }
  const Ref<SQLiteDatabase>& db() const { return db_; }

 private:
  Ref<SQLiteDatabase> db_;
  std::unique_lock<std::recursive_mutex> lock_;
};

// The BookInfo columns the library writes, in bind order (ID excluded).
extern const char* const kBookInsertSQL;
extern const char* const kBookUpdateSQL;  // the same columns, then ID
extern const char* const kBookSelectSQL;  // one owner bound
std::vector<SQLiteArg> bookValues(const Ref<BookInfo>& book);
// Stores a new book row with a statement the connection keeps (imports add
// rows one by one); the row id, or 0 when the insert fails. The caller holds
// the connection's monitor.
long long insertBook(const Ref<SQLiteDatabase>& db, const Ref<BookInfo>& book);
Ref<BookInfo> readBook(const Ref<SQLiteResultSet>& rs);
Ref<BookGroup> readGroup(const Ref<SQLiteResultSet>& rs);

}  // namespace library_db
