// The one book database of the device, "UserData/BookManager.db": its
// shared connection and its schema. All SQL on it runs under the
// connection object's monitor (NSSynchronized on getDatabaseObject()); a
// user may close it after its statements, and the next use opens it again.
//
// updateDatabase brings the file to the current schema, one numbered
// migration at a time, each in a transaction, the version kept in
// PRAGMA user_version. A migration that fails rolls back and leaves the
// file at the version before it; a file from a newer version is opened
// read-only; a file SQLite rejects is kept aside under a new name and a
// new database is made. Nothing is deleted.
#pragma once

#include "Platform/Data/Header/SQLiteDatabase.h"

class BookManagerDB : public NSObject {
  NS_CLASS(BookManagerDB, NSObject)
 public:
  static constexpr int kSchemaVersion = 2;

  // Opens and migrates the database (once per path; later calls answer the
  // same). YES when the library can write to it.
  static bool updateDatabase();
  // The shared connection, open (updateDatabase runs first when it has
  // not); nil when no database could be opened at all.
  static Ref<SQLiteDatabase> getDatabaseObject();
  static Ref<NSString> databasePath();
  // Opened read-only: written by a newer version, or a migration failed.
  static bool isReadOnly();
  // Where the last rejected file was kept, nil when none was.
  static Ref<NSString> setAsidePath();
  // Closes the connection; the next use opens the file again.
  static void closeDatabase();
};
