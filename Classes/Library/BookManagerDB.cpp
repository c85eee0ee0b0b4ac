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
  auto& s = shared();
  std::lock_guard<std::mutex> lock(s.mutex);
  return current(s).db;
}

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
