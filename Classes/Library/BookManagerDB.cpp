#include "Classes/Library/Header/BookManagerDB.h"

#include <mutex>

#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/LibraryDatabase.h"

namespace {

struct Shared {
  std::mutex mutex;
  Ref<NSString> path;
  library_db::OpenResult open;
  bool opened = false;
  // The path is worked out again only when the host or the device folder
  // changes: asking the host builds folders on every call.
  const void* host = nullptr;
  std::string root;
};

Shared& shared() {
  static Shared s;
  return s;
}

// The state for the host's current path, opened and migrated on first use.
library_db::OpenResult& current(Shared& s) {
  auto host = BookManager::host();
  std::string root = Sandbox::root();
  if (s.opened && s.host == host.get() && s.root == root) return s.open;
  s.host = host.get();
  s.root = root;
  auto path = BookManagerDB::databasePath();
  if (!s.opened || !NSStringsEqual(s.path, path)) {
    if (s.open.db) {
      NSSynchronized lock(s.open.db);
      s.open.db->close();
    }
    s.path = path;
    s.open = library_db::openAndMigrate(path, library_db::migrations());
    s.opened = true;
  }
  return s.open;
}

}  // namespace

Ref<NSString> BookManagerDB::databasePath() {
  return BookManager::host()->globalUserDataDir()->stringByAppendingPathComponent(
      "BookManager.db"_ns);
}

bool BookManagerDB::updateDatabase() {
  auto& s = shared();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto& open = current(s);
  return open.db && !open.readOnly;
}

Ref<SQLiteDatabase> BookManagerDB::getDatabaseObject() {
  Ref<SQLiteDatabase> db;
  bool readOnly = false;
  {
    auto& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto& open = current(s);
    db = open.db;
    readOnly = open.readOnly;
  }
  // Its users may close it after their statements.
  if (db) {
    NSSynchronized lock(db);
    library_db::reopen(db, readOnly);
  }
  return db;
}

namespace library_db {

DatabaseUse::DatabaseUse(const Ref<SQLiteDatabase>& given) {
  bool readOnly = false;
  if (given) {
    db_ = given;
  } else {
    auto& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto& open = current(s);
    db_ = open.db;
    readOnly = open.readOnly;
  }
  if (!db_) return;
  lock_ = std::unique_lock<std::recursive_mutex>(db_->monitor());
  if (!given) reopen(db_, readOnly);
}

}  // namespace library_db

bool BookManagerDB::isReadOnly() {
  auto& s = shared();
  std::lock_guard<std::mutex> lock(s.mutex);
  return current(s).readOnly;
}

Ref<NSString> BookManagerDB::setAsidePath() {
  auto& s = shared();
  std::lock_guard<std::mutex> lock(s.mutex);
  return current(s).setAside;
}

void BookManagerDB::closeDatabase() {
  auto& s = shared();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.open.db) {
    NSSynchronized dbLock(s.open.db);
    s.open.db->close();
  }
  s.open = {};
  s.opened = false;
  s.path = nullptr;
  s.host = nullptr;
  s.root.clear();
}
