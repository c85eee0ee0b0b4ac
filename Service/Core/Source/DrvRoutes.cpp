#include "Service/Core/Header/DrvRoutes.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Source/CodeAnswer.h"
#include "Service/Core/Source/RouteGuard.h"

namespace DrvRoutes {
namespace {

using route_guard::WholeNumber;

constexpr size_t kMaxNameBytes = 1024;
// Ten ids of 18 digits, quoted, with room for blanks.
constexpr size_t kMaxIdsBytes = 1024;
inline constexpr const char* kRoot = "0";
inline constexpr const char* kBooks = "Books";

// The session's user, and only when the path names that same user.
std::string PathUser(ServiceCore& s, const LocalHTTPRequest& r) {
  std::string user = AccountRoutes::signedInUser(s, r);
  if (user.empty() || r.matches.empty()) return {};
  auto named = NSString::fromUTF8(r.matches[0]);
  auto decoded = named ? named->stringByRemovingPercentEncoding() : nullptr;
  if (!decoded || decoded->caseInsensitiveCompare(NSString::fromUTF8(user)) != NSOrderedSame)
    return {};
  return user;
}

std::string FolderID(const Ref<SQLiteDatabase>& db, const std::string& user,
                     const std::string& parent, const std::string& name, bool make) {
  auto rs = db->executeQuery(
      "SELECT id FROM drv_files WHERE user_id = ? AND parent_id = ? AND name = ? AND type = 'dir'"_ns,
      user, parent, name);
  if (rs && rs->next()) return std::to_string(rs->longLongIntForColumnIndex(0));
  if (rs) rs->close();
  if (!make) return {};
  if (!db->executeUpdate(
          "INSERT INTO drv_files (user_id, parent_id, name, type, sha1, size) VALUES (?, ?, ?, 'dir', '', 0)"_ns,
          user, parent, name))
    return {};
  return std::to_string(db->lastInsertRowId());
}

class Area {
 public:
  explicit Area(ServiceCore& s) : s_(s) {}

  void list(const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    std::string user = PathUser(s_, r);
    if (user.empty()) return CodeAnswer(out, kNoSession);
    std::string parent = r.param("parent_id");
    long long offset = 0, limit = kMaxPage;
    if (parent.empty() || parent.size() > 64 ||
        !WholeNumber(r.param("offset").empty() ? "0" : r.param("offset"), &offset))
      return CodeAnswer(out, kBadRequest);
    if (!r.param("limit").empty() && !WholeNumber(r.param("limit"), &limit))
      return CodeAnswer(out, kBadRequest);
    limit = std::min(limit, kMaxPage);
    auto files = NSMutableArray::array();
    long long total = 0;
    s_.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      auto rs = db->executeQuery(
          "SELECT count(*) FROM drv_files WHERE user_id = ? AND parent_id = ?"_ns, user, parent);
      if (rs && rs->next()) total = rs->longLongIntForColumnIndex(0);
      if (rs) rs->close();
      rs = db->executeQuery(
          "SELECT id, name, type, sha1, size, modify_time FROM drv_files WHERE user_id = ? AND "
          "parent_id = ? "
          "ORDER BY id LIMIT ? OFFSET ?"_ns,
          user, parent, limit, offset);
      while (rs && rs->next())
        files->addObject(NSDictionary::of(
            {{"id"_ns, NSString::stringWithFormat("%lld", rs->longLongIntForColumnIndex(0))},
             {"name"_ns, rs->stringForColumnIndex(1)},
             {"type"_ns, rs->stringForColumnIndex(2)},
             {"sha1"_ns, rs->stringForColumnIndex(3)},
             {"size"_ns, box(rs->longLongIntForColumnIndex(4))},
             {"modify_time"_ns, box(rs->longLongIntForColumnIndex(5))}}));
    });
    bool more = offset + static_cast<long long>(files->count()) < total && files->count() > 0;
    CodeAnswer(out, 0, NSDictionary::of({{"files"_ns, files}, {"more"_ns, box(more)}}));
  }

  void folder(const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    std::string user = PathUser(s_, r);
    if (user.empty()) return CodeAnswer(out, kNoSession);
    std::string parent = r.param("parent_id"), name = r.param("name");
    if (parent.empty()) parent = kRoot;
    if (name.empty() || name.size() > kMaxNameBytes || name.find('/') != std::string::npos ||
        parent.size() > 64)
      return CodeAnswer(out, kBadRequest);
    std::string made;
    s_.store()->inDatabase(
        [&](const Ref<SQLiteDatabase>& db) { made = FolderID(db, user, parent, name, true); });
    if (made.empty()) return CodeAnswer(out, kBadRequest);
    CodeAnswer(out, 0, NSDictionary::of({{"id"_ns, NSString::fromUTF8(made)}}));
  }

  void quota(const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    std::string user = PathUser(s_, r);
    if (user.empty()) return CodeAnswer(out, kNoSession);
    long long total = DefaultQuota(), used = 0;
    s_.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      auto rs = db->executeQuery("SELECT total FROM drv_quota WHERE user_id = ?"_ns, user);
      if (rs && rs->next()) total = rs->longLongIntForColumnIndex(0);
      if (rs) rs->close();
      rs = db->executeQuery(
          "SELECT COALESCE(SUM(size), 0) FROM drv_files WHERE user_id = ? AND type = 'file'"_ns,
          user);
      if (rs && rs->next()) used = rs->longLongIntForColumnIndex(0);
      if (rs) rs->close();
    });
    long long available = used >= total ? 0 : total - used;
    CodeAnswer(out, 0,
               NSDictionary::of({{"available"_ns, box(available)}, {"total"_ns, box(total)}}));
  }

  // All of a batch or nothing: a batch naming a file that is not the
  // user's (or no longer there) deletes none of its files.
  void remove(const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    std::string user = PathUser(s_, r);
    if (user.empty()) return CodeAnswer(out, kNoSession);
    std::string text = r.param("ids");
    if (text.empty() || text.size() > kMaxIdsBytes) return CodeAnswer(out, kBadRequest);
    auto parsed = as<NSArray>(NSJSONSerialization::JSONObjectWithData_options_error(
        NSData::dataWithBytes_length(text.data(), text.size()), 0, nullptr));
    if (!parsed || parsed->count() == 0 || parsed->count() > kMaxDeleteBatch)
      return CodeAnswer(out, kBadRequest);
    std::vector<long long> ids;
    for (const id& o : *parsed) {
      long long v = 0;
      auto s = as<NSString>(o);
      if (!s || !WholeNumber(s->utf8(), &v)) return CodeAnswer(out, kBadRequest);
      ids.push_back(v);
    }
    bool found = true;
    s_.store()->inTransaction([&](const Ref<SQLiteDatabase>& db, bool* rollback) {
      for (long long v : ids) {
        if (!db->executeUpdate(
                "DELETE FROM drv_files WHERE user_id = ? AND id = ? AND type = 'file'"_ns, user,
                v) ||
            db->changes() != 1) {
          found = false;
          *rollback = true;
          return;
        }
      }
    });
    if (!found) return CodeAnswer(out, kNotFound);
    CodeAnswer(out, 0, NSDictionary::of({{"deleted"_ns, box(static_cast<long long>(ids.size()))}}));
  }

 private:
  long long DefaultQuota() const {
    long long v = 0;
    return WholeNumber(s_.setting(kQuotaSetting), &v) ? v : kDefaultQuota;
  }
  ServiceCore& s_;
};

}  // namespace

std::vector<std::string> addBookFiles(ServiceCore& service, const std::string& user,
                                      const std::vector<std::string>& names,
                                      const std::string& sha1, long long size,
                                      const std::vector<long long>& modifyTimes) {
  std::vector<std::string> out;
  service.store()->inTransaction([&](const Ref<SQLiteDatabase>& db, bool*) {
    std::string books = FolderID(db, user, kRoot, kBooks, true);
    for (size_t i = 0; i < names.size(); ++i) {
      if (books.empty()) break;
      long long when = i < modifyTimes.size() ? modifyTimes[i] : 0;
      if (db->executeUpdate(
              "INSERT INTO drv_files (user_id, parent_id, name, type, sha1, size) VALUES (?, ?, ?, 'file', ?, ?)"_ns,
              user, books, names[i], sha1, size)) {
        long long fileID = db->lastInsertRowId();
        if (when > 0)
          db->executeUpdate("UPDATE drv_files SET modify_time = ? WHERE id = ?"_ns, when, fileID);
        out.push_back(std::to_string(fileID));
      } else {
        out.push_back({});
      }
    }
  });
  return out;
}

std::vector<std::string> addBookFiles(ServiceCore& service, const std::string& user,
                                      const std::vector<std::string>& names,
                                      const std::string& sha1, long long size) {
  return addBookFiles(service, user, names, sha1, size, {});
}

std::string addBookFile(ServiceCore& service, const std::string& user, const std::string& name,
                        const std::string& sha1, long long size) {
  auto ids = addBookFiles(service, user, {name}, sha1, size);
  return ids.empty() ? std::string() : ids[0];
}

bool hasFile(ServiceCore& service, const std::string& user, const std::string& fileID) {
  bool found = false;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs =
        db->executeQuery("SELECT 1 FROM drv_files WHERE user_id = ? AND id = ?"_ns, user, fileID);
    found = rs && rs->next();
    if (rs) rs->close();
  });
  return found;
}

bool setQuota(ServiceCore& service, const std::string& user, long long total) {
  bool ok = false;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    ok = db->executeUpdate("INSERT OR REPLACE INTO drv_quota (user_id, total) VALUES (?, ?)"_ns,
                           user, total);
  });
  return ok;
}

void install(ServiceCore& service) {
  service.addMigration("drv_files", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE drv_files (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id TEXT NOT NULL, "
        "parent_id TEXT NOT NULL, name TEXT NOT NULL, type TEXT NOT NULL, sha1 TEXT NOT NULL, "
        "size INTEGER NOT NULL);"
        "CREATE INDEX drv_files_parent ON drv_files (user_id, parent_id);"_ns);
  });
  auto area = std::make_shared<Area>(service);
  const std::string root = "/vkc/drv/v2/user/([^/]+)/ns/sorvel/";
  service.route("GET", root + "list",
                [area](const LocalHTTPRequest& r, LocalHTTPResponse& o) { area->list(r, o); });
  service.route("POST", root + "folder",
                [area](const LocalHTTPRequest& r, LocalHTTPResponse& o) { area->folder(r, o); });
}

void installSpace(ServiceCore& service) {
  // Every file stored without a time of its own gets the time it was added.
  service.addMigration("drv_files_space", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "ALTER TABLE drv_files ADD COLUMN modify_time INTEGER NOT NULL DEFAULT 0;"
        "CREATE TRIGGER drv_files_stamp AFTER INSERT ON drv_files WHEN NEW.modify_time = 0 BEGIN "
        "UPDATE drv_files SET modify_time = CAST((julianday('now') - 2440587.5) * 86400000 AS "
        "INTEGER) "
        "WHERE id = NEW.id; END;"
        "CREATE TABLE drv_quota (user_id TEXT PRIMARY KEY, total INTEGER NOT NULL);"_ns);
  });
  auto area = std::make_shared<Area>(service);
  const std::string root = "/vkc/drv/v2/user/([^/]+)/ns/sorvel/";
  service.route("GET", root + "quota",
                [area](const LocalHTTPRequest& r, LocalHTTPResponse& o) { area->quota(r, o); });
  service.route("POST", root + "delete",
                [area](const LocalHTTPRequest& r, LocalHTTPResponse& o) { area->remove(r, o); });
}

}  // namespace DrvRoutes
