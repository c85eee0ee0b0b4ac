// SQLite access: a connection, its result sets and a serial queue.
//
// Values reach SQL only as bound parameters: a statement is one statement
// (trailing SQL is refused) and its '?' count must match the arguments.
// Connections run in SQLite's defensive mode with untrusted schemas, so a
// database file from outside cannot corrupt itself through SQL or call
// functions from its schema.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Foundation/Header/Foundation.h"

struct sqlite3;
struct sqlite3_stmt;

inline constexpr NSConstantString SQLiteErrorDomain{"SQLiteErrorDomain"};

// One bound argument: numbers, text, bytes, dates (seconds since 1970),
// nil or NSNull (SQL NULL), or any boxed object.
class SQLiteArg {
 public:
  SQLiteArg(std::nullptr_t) {}
  SQLiteArg(const id& v) : value_(v) {}
  template <class T>
    requires std::is_base_of_v<NSObject, T>
  SQLiteArg(const Ref<T>& v) : value_(v) {}
  SQLiteArg(bool v) : value_(box(v)) {}
  SQLiteArg(int v) : value_(box(v)) {}
  SQLiteArg(long v) : value_(box(v)) {}
  SQLiteArg(long long v) : value_(box(v)) {}
  SQLiteArg(unsigned v) : value_(box(v)) {}
  SQLiteArg(unsigned long v) : value_(box(v)) {}
  SQLiteArg(unsigned long long v) : value_(box(v)) {}
  SQLiteArg(double v) : value_(box(v)) {}
  SQLiteArg(const char* v) : value_(v ? box(v) : nullptr) {}
  SQLiteArg(const std::string& v) : value_(box(v)) {}
  const id& value() const { return value_; }

 private:
  id value_;
};

class SQLiteDatabase;

class SQLiteResultSet : public NSObject {
  NS_CLASS(SQLiteResultSet, NSObject)
 public:
  ~SQLiteResultSet() override;
  // Steps to the next row; false at the end or on an error (see the database).
  bool next();
  bool hasAnotherRow() const { return hasRow_; }
  void close();

  int columnCount() const;
  // -1 when no column has that name (compared without regard to case).
  int columnIndexForName(const Ref<NSString>& name) const;
  Ref<NSString> columnNameForIndex(int index) const;

  int intForColumn(const Ref<NSString>& name) const;
  int intForColumnIndex(int index) const;
  long long longLongIntForColumn(const Ref<NSString>& name) const;
  long long longLongIntForColumnIndex(int index) const;
  double doubleForColumn(const Ref<NSString>& name) const;
  double doubleForColumnIndex(int index) const;
  bool boolForColumn(const Ref<NSString>& name) const;
  bool boolForColumnIndex(int index) const;
  Ref<NSString> stringForColumn(const Ref<NSString>& name) const;
  Ref<NSString> stringForColumnIndex(int index) const;
  Ref<NSData> dataForColumn(const Ref<NSString>& name) const;
  Ref<NSData> dataForColumnIndex(int index) const;
  // A date stored as seconds since 1970; nil for NULL.
  Ref<NSDate> dateForColumn(const Ref<NSString>& name) const;
  Ref<NSDate> dateForColumnIndex(int index) const;
  bool columnIsNull(const Ref<NSString>& name) const;
  bool columnIndexIsNull(int index) const;
  // NSNumber, NSString, NSData or NSNull by the column's stored type.
  id objectForColumnIndex(int index) const;
  id objectForColumnName(const Ref<NSString>& name) const;
  // The row as column name -> object.
  Ref<NSDictionary> resultDictionary() const;

 private:
  friend class SQLiteDatabase;
  bool validColumn(int index) const;
  Ref<SQLiteDatabase> db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool hasRow_ = false;
};

class SQLiteDatabase : public NSObject {
  NS_CLASS(SQLiteDatabase, NSObject)
 public:
  static Ref<SQLiteDatabase> databaseWithPath(const Ref<NSString>& path);
  // nil or "" path: an in-memory database.
  Ref<SQLiteDatabase> initWithPath(const Ref<NSString>& path);
  ~SQLiteDatabase() override;

  Ref<NSString> databasePath() const { return path_; }
  bool open();
  bool openWithFlags(int sqliteOpenFlags);
  bool close();
  bool isOpen() const { return db_ != nullptr; }
  bool goodConnection();

  // Runs one statement with the arguments bound to its '?' places.
  template <class... A>
  Ref<SQLiteResultSet> executeQuery(const Ref<NSString>& sql, A&&... args) {
    return executeQuery_withArgumentsInVector(sql, {SQLiteArg(std::forward<A>(args))...});
  }
  template <class... A>
  bool executeUpdate(const Ref<NSString>& sql, A&&... args) {
    return executeUpdate_withArgumentsInVector(sql, {SQLiteArg(std::forward<A>(args))...});
  }
  Ref<SQLiteResultSet> executeQuery_withArgumentsInArray(const Ref<NSString>& sql,
                                                        const Ref<NSArray>& args);
  bool executeUpdate_withArgumentsInArray(const Ref<NSString>& sql, const Ref<NSArray>& args);
  // Named places (":name") bound from the dictionary.
  bool executeUpdate_withParameterDictionary(const Ref<NSString>& sql,
                                             const Ref<NSDictionary>& args);
  Ref<SQLiteResultSet> executeQuery_withArgumentsInVector(const Ref<NSString>& sql,
                                                         const std::vector<SQLiteArg>& args);
  bool executeUpdate_withArgumentsInVector(const Ref<NSString>& sql,
                                           const std::vector<SQLiteArg>& args);
  // Several statements without arguments (schema set-up and migrations
  // written by the program, never from outside data).
  bool executeStatements(const Ref<NSString>& sql);

  bool beginTransaction();
  bool beginDeferredTransaction();
  bool commit();
  bool rollback();
  bool inTransaction() const;

  long long lastInsertRowId() const;
  int changes() const;
  bool tableExists(const Ref<NSString>& table);
  int userVersion();
  bool setUserVersion(int version);

  int lastErrorCode() const { return lastCode_; }
  Ref<NSString> lastErrorMessage() const;
  bool hadError() const { return lastCode_ != 0; }
  Ref<NSError> lastError() const;

  // The connection, for code that needs an SQLite call not offered here.
  sqlite3* sqliteHandle() const { return db_; }

 private:
  friend class SQLiteResultSet;
  sqlite3_stmt* prepare(const Ref<NSString>& sql);
  bool bindAll(sqlite3_stmt* stmt, const std::vector<SQLiteArg>& args);
  bool bindOne(sqlite3_stmt* stmt, int place, const id& value);
  void setError(int code, std::string message);
  void clearError() { lastCode_ = 0; lastMessage_.clear(); }

  Ref<NSString> path_;
  sqlite3* db_ = nullptr;
  int lastCode_ = 0;
  std::string lastMessage_;
  int openSets_ = 0;
};

// Runs blocks on one connection one at a time, from any thread.
class SQLiteDatabaseQueue : public NSObject {
  NS_CLASS(SQLiteDatabaseQueue, NSObject)
 public:
  static Ref<SQLiteDatabaseQueue> databaseQueueWithPath(const Ref<NSString>& path);
  Ref<SQLiteDatabaseQueue> initWithPath(const Ref<NSString>& path);
  Ref<NSString> path() const;
  void inDatabase(const std::function<void(const Ref<SQLiteDatabase>& db)>& block);
  // Commits unless the block sets *rollback (or the commit fails).
  void inTransaction(
      const std::function<void(const Ref<SQLiteDatabase>& db, bool* rollback)>& block);
  void close();

 private:
  Ref<SQLiteDatabase> database();
  std::mutex mutex_;
  Ref<NSString> path_;
  Ref<SQLiteDatabase> db_;
};
