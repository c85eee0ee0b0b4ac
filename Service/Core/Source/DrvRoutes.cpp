#include "Service/Core/Header/DrvRoutes.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Service/Core/Source/CodeAnswer.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceCore.h"

namespace DrvRoutes {
namespace {

constexpr size_t kMaxNameBytes = 1024;
inline constexpr const char* kRoot = "0";
inline constexpr const char* kBooks = "Books";

bool Whole(const std::string& s, long long* out) {
  if (s.empty() || s.size() > 18) return false;
  char* end = nullptr;
  *out = std::strtoll(s.c_str(), &end, 10);
  return end && !*end && *out >= 0;
}

// The session's user, and only when the path names that same user.
std::string PathUser(ServiceCore& s, const LocalHTTPRequest& r) {
  std::string user = AccountRoutes::signedInUser(s, r);
  if (user.empty() || r.matches.empty()) return {};
  auto named = NSString::fromUTF8(r.matches[0]);
  auto decoded = named ? named->stringByRemovingPercentEncoding() : nullptr;
  if (!decoded || decoded->caseInsensitiveCompare(NSString::fromUTF8(user)) != NSOrderedSame) return {};
  return user;
}

std::string FolderID(const Ref<SQLiteDatabase>& db, const std::string& user, const std::string& parent,
                     const std::string& name, bool make) {
  auto rs = db->executeQuery(
      "SELECT id FROM drv_files WHERE user_id = ? AND parent_id = ? AND name = ? AND type = 'dir'"_ns, user, parent,
      name);
  if (rs && rs->next()) return std::to_string(rs->longLongIntForColumnIndex(0));
  if (rs) rs->close();
  if (!make) return {};
  if (!db->executeUpdate(
          "INSERT INTO drv_files (user_id, parent_id, name, type, sha1, size) VALUES (?, ?, ?, 'dir', '', 0)"_ns, user,
          parent, name))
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
    if (parent.empty() || parent.size() > 64 || !Whole(r.param("offset").empty() ? "0" : r.param("offset"), &offset))
      return CodeAnswer(out, kBadRequest);
    if (!r.param("limit").empty() && !Whole(r.param("limit"), &limit)) return CodeAnswer(out, kBadRequest);
    limit = std::min(limit, kMaxPage);
    auto files = NSMutableArray::array();
    long long total = 0;
    s_.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      auto rs = db->executeQuery("SELECT count(*) FROM drv_files WHERE user_id = ? AND parent_id = ?"_ns, user, parent);
      if (rs && rs->next()) total = rs->longLongIntForColumnIndex(0);
      if (rs) rs->close();
      rs = db->executeQuery(
          "SELECT id, name, type, sha1, size FROM drv_files WHERE user_id = ? AND parent_id = ? "
          "ORDER BY id LIMIT ? OFFSET ?"_ns,
          user, parent, limit, offset);
      while (rs && rs->next())
        files->addObject(NSDictionary::of({{"id"_ns, NSString::stringWithFormat("%lld", rs->longLongIntForColumnIndex(0))},
                                           {"name"_ns, rs->stringForColumnIndex(1)},
                                           {"type"_ns, rs->stringForColumnIndex(2)},
                                           {"sha1"_ns, rs->stringForColumnIndex(3)},
                                           {"size"_ns, box(rs->longLongIntForColumnIndex(4))}}));
    });
    bool more = offset + static_cast<long long>(files->count()) < total && files->count() > 0;
    CodeAnswer(out, 0, NSDictionary::of({{"files"_ns, files}, {"more"_ns, box(more)}}));
  }

  void folder(const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    std::string user = PathUser(s_, r);
    if (user.empty()) return CodeAnswer(out, kNoSession);
    std::string parent = r.param("parent_id"), name = r.param("name");
    if (parent.empty()) parent = kRoot;
    if (name.empty() || name.size() > kMaxNameBytes || name.find('/') != std::string::npos || parent.size() > 64)
      return CodeAnswer(out, kBadRequest);
    std::string made;
    s_.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) { made = FolderID(db, user, parent, name, true); });
    if (made.empty()) return CodeAnswer(out, kBadRequest);
    CodeAnswer(out, 0, NSDictionary::of({{"id"_ns, NSString::fromUTF8(made)}}));
  }

 private:
  ServiceCore& s_;
};

}  // namespace

std::vector<std::string> addBookFiles(ServiceCore& service, const std::string& user,
                                      const std::vector<std::string>& names, const std::string& sha1, long long size) {
  std::vector<std::string> out;
  service.store()->inTransaction([&](const Ref<SQLiteDatabase>& db, bool*) {
    std::string books = FolderID(db, user, kRoot, kBooks, true);
    for (const auto& name : names) {
      if (books.empty()) break;
      if (db->executeUpdate(
              "INSERT INTO drv_files (user_id, parent_id, name, type, sha1, size) VALUES (?, ?, ?, 'file', ?, ?)"_ns,
              user, books, name, sha1, size))
        out.push_back(std::to_string(db->lastInsertRowId()));
      else
        out.push_back({});
    }
  });
  return out;
}

std::string addBookFile(ServiceCore& service, const std::string& user, const std::string& name,
                        const std::string& sha1, long long size) {
  auto ids = addBookFiles(service, user, {name}, sha1, size);
  return ids.empty() ? std::string() : ids[0];
}

bool removeFile(ServiceCore& service, const std::string& user, const std::string& fileID) {
  bool ok = false;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    ok = db->executeUpdate("DELETE FROM drv_files WHERE user_id = ? AND id = ?"_ns, user, fileID);
  });
  return ok;
}

void install(ServiceCore& service) {
  service.addMigration([](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE drv_files (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id TEXT NOT NULL, "
        "parent_id TEXT NOT NULL, name TEXT NOT NULL, type TEXT NOT NULL, sha1 TEXT NOT NULL, "
        "size INTEGER NOT NULL);"
        "CREATE INDEX drv_files_parent ON drv_files (user_id, parent_id);"_ns);
  });
  auto area = std::make_shared<Area>(service);
  const std::string root = "/vkc/drv/v2/user/([^/]+)/ns/sorvel/";
  service.route("GET", root + "list", [area](const LocalHTTPRequest& r, LocalHTTPResponse& o) { area->list(r, o); });
  service.route("POST", root + "folder",
                [area](const LocalHTTPRequest& r, LocalHTTPResponse& o) { area->folder(r, o); });
}

}  // namespace DrvRoutes
