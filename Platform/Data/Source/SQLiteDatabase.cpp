#include "Platform/Data/Header/SQLiteDatabase.h"

#include <sqlite3.h>

#include <cctype>
#include <cstring>

namespace {

// A lock held by another connection waits this long before failing.
constexpr int kBusyTimeoutMs = 5000;

thread_local const SQLiteDatabaseQueue* tInQueue = nullptr;

bool onlySpaceOrComments(const char* p) {
  while (*p) {
    if (std::isspace(static_cast<unsigned char>(*p)) || *p == ';') {
      ++p;
    } else if (p[0] == '-' && p[1] == '-') {
      while (*p && *p != '\n') ++p;
    } else if (p[0] == '/' && p[1] == '*') {
      const char* end = std::strstr(p + 2, "*/");
      if (!end) return true;
      p = end + 2;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// ------------------------------------------------------------ result set

SQLiteResultSet::~SQLiteResultSet() { close(); }

void SQLiteResultSet::close() {
  if (stmt_) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    if (db_) --db_->openSets_;
  }
  hasRow_ = false;
  db_.reset();
}

bool SQLiteResultSet::next() {
  if (!stmt_) return false;
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    hasRow_ = true;
    return true;
  }
  hasRow_ = false;
  if (rc != SQLITE_DONE && db_) db_->setError(rc, sqlite3_errmsg(db_->db_));
  close();
  return false;
}

int SQLiteResultSet::columnCount() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }

int SQLiteResultSet::columnIndexForName(const Ref<NSString>& name) const {
  if (!stmt_ || !name) return -1;
  std::string want = name->utf8();
  int n = sqlite3_column_count(stmt_);
  for (int i = 0; i < n; ++i) {
    const char* c = sqlite3_column_name(stmt_, i);
    if (c && sqlite3_stricmp(c, want.c_str()) == 0) return i;
  }
  return -1;
}

Ref<NSString> SQLiteResultSet::columnNameForIndex(int index) const {
  if (!stmt_ || index < 0 || index >= sqlite3_column_count(stmt_)) return nullptr;
  return NSString::stringWithUTF8String(sqlite3_column_name(stmt_, index));
}

bool SQLiteResultSet::validColumn(int index) const {
  return stmt_ && hasRow_ && index >= 0 && index < sqlite3_column_count(stmt_);
}

int SQLiteResultSet::intForColumnIndex(int index) const {
  return validColumn(index) ? sqlite3_column_int(stmt_, index) : 0;
}
long long SQLiteResultSet::longLongIntForColumnIndex(int index) const {
  return validColumn(index) ? sqlite3_column_int64(stmt_, index) : 0;
}
double SQLiteResultSet::doubleForColumnIndex(int index) const {
  return validColumn(index) ? sqlite3_column_double(stmt_, index) : 0;
}
bool SQLiteResultSet::boolForColumnIndex(int index) const {
  return longLongIntForColumnIndex(index) != 0;
}
bool SQLiteResultSet::columnIndexIsNull(int index) const {
  return !validColumn(index) || sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}
Ref<NSString> SQLiteResultSet::stringForColumnIndex(int index) const {
  if (columnIndexIsNull(index)) return nullptr;
  const unsigned char* t = sqlite3_column_text(stmt_, index);
  int n = sqlite3_column_bytes(stmt_, index);
  if (!t) return nullptr;
  auto s = NSString::fromUTF8(std::string_view(reinterpret_cast<const char*>(t), n));
  // Text that is no UTF-8 (written by another program) still reads, lossily.
  if (!s) s = NSString::alloc()->initWithBytes_length_encoding(t, n, NSISOLatin1StringEncoding);
  return s;
}
Ref<NSData> SQLiteResultSet::dataForColumnIndex(int index) const {
  if (columnIndexIsNull(index)) return nullptr;
  const void* b = sqlite3_column_blob(stmt_, index);
  int n = sqlite3_column_bytes(stmt_, index);
  return NSData::dataWithBytes_length(b, static_cast<NSUInteger>(n));
}
Ref<NSDate> SQLiteResultSet::dateForColumnIndex(int index) const {
  if (columnIndexIsNull(index)) return nullptr;
  return NSDate::dateWithTimeIntervalSince1970(sqlite3_column_double(stmt_, index));
}
id SQLiteResultSet::objectForColumnIndex(int index) const {
  if (!validColumn(index)) return nullptr;
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER: return box(static_cast<long long>(sqlite3_column_int64(stmt_, index)));
    case SQLITE_FLOAT: return box(sqlite3_column_double(stmt_, index));
    case SQLITE_TEXT: return stringForColumnIndex(index);
    case SQLITE_BLOB: return dataForColumnIndex(index);
    default: return NSNull::null();
  }
}

int SQLiteResultSet::intForColumn(const Ref<NSString>& n) const {
  return intForColumnIndex(columnIndexForName(n));
}
long long SQLiteResultSet::longLongIntForColumn(const Ref<NSString>& n) const {
  return longLongIntForColumnIndex(columnIndexForName(n));
}
double SQLiteResultSet::doubleForColumn(const Ref<NSString>& n) const {
  return doubleForColumnIndex(columnIndexForName(n));
}
bool SQLiteResultSet::boolForColumn(const Ref<NSString>& n) const {
  return boolForColumnIndex(columnIndexForName(n));
}
Ref<NSString> SQLiteResultSet::stringForColumn(const Ref<NSString>& n) const {
  return stringForColumnIndex(columnIndexForName(n));
}
Ref<NSData> SQLiteResultSet::dataForColumn(const Ref<NSString>& n) const {
  return dataForColumnIndex(columnIndexForName(n));
}
Ref<NSDate> SQLiteResultSet::dateForColumn(const Ref<NSString>& n) const {
  return dateForColumnIndex(columnIndexForName(n));
}
bool SQLiteResultSet::columnIsNull(const Ref<NSString>& n) const {
  return columnIndexIsNull(columnIndexForName(n));
}
id SQLiteResultSet::objectForColumnName(const Ref<NSString>& n) const {
  return objectForColumnIndex(columnIndexForName(n));
}

Ref<NSDictionary> SQLiteResultSet::resultDictionary() const {
  if (!stmt_ || !hasRow_) return nullptr;
  auto d = NSMutableDictionary::dictionary();
  int n = sqlite3_column_count(stmt_);
  for (int i = 0; i < n; ++i) d->setObject_forKey(objectForColumnIndex(i), columnNameForIndex(i));
  return d;
}

// ------------------------------------------------------------ database

Ref<SQLiteDatabase> SQLiteDatabase::databaseWithPath(const Ref<NSString>& path) {
  return alloc()->initWithPath(path);
}

Ref<SQLiteDatabase> SQLiteDatabase::initWithPath(const Ref<NSString>& path) {
  path_ = path;
  return self();
}

SQLiteDatabase::~SQLiteDatabase() {
  if (db_) sqlite3_close_v2(db_);
}

bool SQLiteDatabase::open() {
  return openWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

bool SQLiteDatabase::openWithFlags(int flags) {
  if (db_) return true;
  std::string p = path_ && path_->length() ? path_->utf8() : std::string(":memory:");
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(p.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    setError(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    if (db) sqlite3_close_v2(db);
    return false;
  }
  db_ = db;
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  clearError();
  return true;
}

bool SQLiteDatabase::close() {
  if (!db_) return true;
  int rc = sqlite3_close_v2(db_);
  db_ = nullptr;
  return rc == SQLITE_OK;
}

bool SQLiteDatabase::goodConnection() {
  if (!db_) return false;
  auto rs = executeQuery("SELECT name FROM sqlite_master WHERE type='table'"_ns);
  return rs != nullptr;
}

void SQLiteDatabase::setError(int code, std::string message) {
  lastCode_ = code;
  lastMessage_ = std::move(message);
}

Ref<NSString> SQLiteDatabase::lastErrorMessage() const {
  return lastCode_ ? NSString::fromUTF8(lastMessage_) : "not an error"_ns;
}

Ref<NSError> SQLiteDatabase::lastError() const {
  if (!lastCode_) return nullptr;
  return NSError::errorWithDomain_code_description(SQLiteErrorDomain, lastCode_,
                                                   lastErrorMessage());
}

sqlite3_stmt* SQLiteDatabase::prepare(const Ref<NSString>& sql) {
  if (!db_) {
    setError(SQLITE_MISUSE, "database is not open");
    return nullptr;
  }
  if (!sql) {
    setError(SQLITE_MISUSE, "no statement");
    return nullptr;
  }
  std::string text = sql->utf8();
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &stmt, &tail);
  if (rc != SQLITE_OK || !stmt) {
    setError(rc == SQLITE_OK ? SQLITE_MISUSE : rc,
             rc == SQLITE_OK ? "empty statement" : sqlite3_errmsg(db_));
    if (stmt) sqlite3_finalize(stmt);
    return nullptr;
  }
  // A second statement after the first is refused, so text pasted into SQL
  // can never run a statement of its own.
  if (tail && !onlySpaceOrComments(tail)) {
    sqlite3_finalize(stmt);
    setError(SQLITE_MISUSE, "more than one statement given");
    return nullptr;
  }
  return stmt;
}

bool SQLiteDatabase::bindOne(sqlite3_stmt* stmt, int place, const id& value) {
  int rc;
  if (!value || isKind<NSNull>(value)) {
    rc = sqlite3_bind_null(stmt, place);
  } else if (auto n = as<NSNumber>(value)) {
    if (n->isReal())
      rc = sqlite3_bind_double(stmt, place, n->doubleValue());
    else if (n->kind() == NSNumber::Kind::Unsigned && n->unsignedLongLongValue() > INT64_MAX)
      rc = sqlite3_bind_double(stmt, place, static_cast<double>(n->unsignedLongLongValue()));
    else
      rc = sqlite3_bind_int64(stmt, place, n->longLongValue());
  } else if (auto s = as<NSString>(value)) {
    std::string t = s->utf8();
    rc = sqlite3_bind_text(stmt, place, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
  } else if (auto d = as<NSData>(value)) {
    const void* b = d->bytes();
    rc = sqlite3_bind_blob64(stmt, place, b ? b : "", d->length(), SQLITE_TRANSIENT);
  } else if (auto date = as<NSDate>(value)) {
    rc = sqlite3_bind_double(stmt, place, date->timeIntervalSince1970());
  } else {
    std::string t = value->description()->utf8();
    rc = sqlite3_bind_text(stmt, place, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK) {
    setError(rc, sqlite3_errmsg(db_));
    return false;
  }
  return true;
}

bool SQLiteDatabase::bindAll(sqlite3_stmt* stmt, const std::vector<SQLiteArg>& args) {
  int places = sqlite3_bind_parameter_count(stmt);
  if (places != static_cast<int>(args.size())) {
    setError(SQLITE_RANGE, "the statement has " + std::to_string(places) + " places for " +
                               std::to_string(args.size()) + " arguments");
    return false;
  }
  for (int i = 0; i < places; ++i)
    if (!bindOne(stmt, i + 1, args[i].value())) return false;
  return true;
}

Ref<SQLiteResultSet> SQLiteDatabase::executeQuery_withArgumentsInVector(
    const Ref<NSString>& sql, const std::vector<SQLiteArg>& args) {
  clearError();
  sqlite3_stmt* stmt = prepare(sql);
  if (!stmt) return nullptr;
  if (!bindAll(stmt, args)) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  auto rs = SQLiteResultSet::new_();
  rs->db_ = self();
  rs->stmt_ = stmt;
  ++openSets_;
  return rs;
}

Ref<SQLiteResultSet> SQLiteDatabase::executeQuery_withArgumentsInArray(const Ref<NSString>& sql,
                                                                      const Ref<NSArray>& args) {
  std::vector<SQLiteArg> v;
  if (args)
    for (const auto& a : *args) v.emplace_back(a);
  return executeQuery_withArgumentsInVector(sql, v);
}

bool SQLiteDatabase::executeUpdate_withArgumentsInVector(const Ref<NSString>& sql,
                                                         const std::vector<SQLiteArg>& args) {
  clearError();
  sqlite3_stmt* stmt = prepare(sql);
  if (!stmt) return false;
  bool ok = bindAll(stmt, args);
  if (ok) {
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      setError(rc, sqlite3_errmsg(db_));
      ok = false;
    }
  }
  sqlite3_finalize(stmt);
  return ok;
}

bool SQLiteDatabase::executeUpdate_withArgumentsInArray(const Ref<NSString>& sql,
                                                        const Ref<NSArray>& args) {
  std::vector<SQLiteArg> v;
  if (args)
    for (const auto& a : *args) v.emplace_back(a);
  return executeUpdate_withArgumentsInVector(sql, v);
}

bool SQLiteDatabase::executeUpdate_withParameterDictionary(const Ref<NSString>& sql,
                                                           const Ref<NSDictionary>& args) {
  clearError();
  sqlite3_stmt* stmt = prepare(sql);
  if (!stmt) return false;
  bool ok = true;
  int places = sqlite3_bind_parameter_count(stmt);
  for (int i = 1; ok && i <= places; ++i) {
    const char* name = sqlite3_bind_parameter_name(stmt, i);
    if (!name || !*name) {
      setError(SQLITE_RANGE, "a place without a name");
      ok = false;
      break;
    }
    auto key = NSString::stringWithUTF8String(name + 1);
    id value = args ? args->objectForKey(key) : nullptr;
    if (!value) {
      setError(SQLITE_RANGE, std::string("no value for ") + name);
      ok = false;
      break;
    }
    ok = bindOne(stmt, i, value);
  }
  if (ok) {
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      setError(rc, sqlite3_errmsg(db_));
      ok = false;
    }
  }
  sqlite3_finalize(stmt);
  return ok;
}

bool SQLiteDatabase::executeStatements(const Ref<NSString>& sql) {
  clearError();
  if (!db_) {
    setError(SQLITE_MISUSE, "database is not open");
    return false;
  }
  char* msg = nullptr;
  int rc = sqlite3_exec(db_, sql ? sql->UTF8String() : "", nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    setError(rc, msg ? msg : sqlite3_errmsg(db_));
    sqlite3_free(msg);
    return false;
  }
  return true;
}

bool SQLiteDatabase::beginTransaction() { return executeUpdate("BEGIN EXCLUSIVE TRANSACTION"_ns); }
bool SQLiteDatabase::beginDeferredTransaction() {
  return executeUpdate("BEGIN DEFERRED TRANSACTION"_ns);
}
bool SQLiteDatabase::commit() { return executeUpdate("COMMIT TRANSACTION"_ns); }
bool SQLiteDatabase::rollback() { return executeUpdate("ROLLBACK TRANSACTION"_ns); }
bool SQLiteDatabase::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

long long SQLiteDatabase::lastInsertRowId() const {
  return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}
int SQLiteDatabase::changes() const { return db_ ? sqlite3_changes(db_) : 0; }

bool SQLiteDatabase::tableExists(const Ref<NSString>& table) {
  auto rs = executeQuery(
      "SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND lower(name) = lower(?)"_ns,
      table);
  return rs && rs->next();
}

int SQLiteDatabase::userVersion() {
  auto rs = executeQuery("PRAGMA user_version"_ns);
  return rs && rs->next() ? rs->intForColumnIndex(0) : 0;
}

bool SQLiteDatabase::setUserVersion(int version) {
  // PRAGMA takes no bound values; the value is a number we format ourselves.
  return executeStatements(NSString::fromUTF8("PRAGMA user_version = " + std::to_string(version)));
}

// ------------------------------------------------------------ queue

Ref<SQLiteDatabaseQueue> SQLiteDatabaseQueue::databaseQueueWithPath(const Ref<NSString>& path) {
  return alloc()->initWithPath(path);
}

Ref<SQLiteDatabaseQueue> SQLiteDatabaseQueue::initWithPath(const Ref<NSString>& path) {
  path_ = path;
  auto db = SQLiteDatabase::databaseWithPath(path);
  if (!db->open()) return nullptr;
  db_ = db;
  return self();
}

Ref<NSString> SQLiteDatabaseQueue::path() const { return path_; }

Ref<SQLiteDatabase> SQLiteDatabaseQueue::database() {
  if (!db_) {
    db_ = SQLiteDatabase::databaseWithPath(path_);
    if (!db_->open()) db_.reset();
  }
  return db_;
}

void SQLiteDatabaseQueue::inDatabase(
    const std::function<void(const Ref<SQLiteDatabase>& db)>& block) {
  if (tInQueue == this) {
    // Waiting for ourselves would never end.
    ProgrammingFaults::report("database queue", "inDatabase called inside the same queue");
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  const SQLiteDatabaseQueue* outer = tInQueue;
  tInQueue = this;
  auto db = database();
  if (block && db) block(db);
  tInQueue = outer;
}

void SQLiteDatabaseQueue::inTransaction(
    const std::function<void(const Ref<SQLiteDatabase>& db, bool* rollback)>& block) {
  inDatabase([&](const Ref<SQLiteDatabase>& db) {
    if (!db->beginTransaction()) return;
    bool rollback = false;
    if (block) block(db, &rollback);
    if (rollback || !db->commit()) db->rollback();
  });
}

void SQLiteDatabaseQueue::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (db_) db_->close();
  db_.reset();
}
