#include <openssl/evp.h>

#include <vector>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/PurchaseRoutes.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Source/PurchaseRoutesShared.h"
#include "Service/Core/Source/RouteGuard.h"

namespace PurchaseRoutes {
namespace {

using namespace shared;

using route_guard::Json;

using route_guard::Hex;
using route_guard::WholeNumber;

constexpr size_t kMaxRecordBytes = 64 * 1024;

const char* KindName(Kind k) { return k == Kind::book ? "book" : "fiction"; }
const char* IdKey(Kind k) { return k == Kind::book ? "book_id" : "fiction_id"; }
const char* ListKey(Kind k) { return k == Kind::book ? "books" : "fictions"; }

void Refuse(LocalHTTPResponse& out, int status, const char* message) {
  Json(out, NSDictionary::of({{"result"_ns, box(1)}, {"message"_ns, NSString::fromUTF8(message)}}),
       status);
}

// Whole decimal numbers only.

std::string IdText(const id& v) {
  if (auto s = as<NSString>(v)) return s->utf8();
  if (auto n = as<NSNumber>(v)) return std::to_string(n->longLongValue());
  return {};
}

void List(ServiceCore& s, Kind kind, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  std::string user = AccountRoutes::signedInUser(s, r);
  if (user.empty()) return Refuse(out, 401, "not signed in");
  long long since = 0;
  if (!r.param("since").empty() && !WholeNumber(r.param("since"), &since))
    return Refuse(out, 400, "bad since");
  auto records = NSMutableArray::array();
  s.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery(
        "SELECT body, hidden, time FROM purchase_items WHERE user_id = ? AND kind = ? AND time > ?"
        " ORDER BY time, item_id"_ns,
        user, KindName(kind), since);
    long long last = -1;
    while (rs && rs->next()) {
      long long t = rs->longLongIntForColumnIndex(2);
      // A page ends between two times, never inside one.
      if (static_cast<int>(records->count()) >= kPageSize && t != last) break;
      last = t;
      auto body = rs->stringForColumnIndex(0);
      auto record = body ? as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
                               body->dataUsingEncoding(NSUTF8StringEncoding), 0, nullptr))
                         : nullptr;
      if (!record) continue;
      auto copy = as<NSMutableDictionary>(record->mutableCopy());
      if (rs->boolForColumnIndex(1)) copy->setObject_forKey(box(1), "hidden"_ns);
      records->addObject(copy);
    }
  });
  Json(out,
       NSDictionary::of({{"result"_ns, box(0)}, {NSString::fromUTF8(ListKey(kind)), records}}));
}

void Hide(ServiceCore& s, Kind kind, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  std::string user = AccountRoutes::signedInUser(s, r);
  if (user.empty()) return Refuse(out, 401, "not signed in");
  std::vector<std::string> ids;
  auto range = r.params.equal_range(IdKey(kind));
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second.empty() || it->second.size() > kMaxIdBytes) return Refuse(out, 400, "bad id");
    ids.push_back(it->second);
  }
  if (ids.empty()) return Refuse(out, 400, "no id");
  bool ok = true;
  s.store()->inTransaction([&](const Ref<SQLiteDatabase>& db, bool* rollback) {
    for (const auto& one : ids)
      if (!db->executeUpdate(
              "UPDATE purchase_items SET hidden = 1 WHERE user_id = ? AND kind = ? AND item_id = ?"_ns,
              user, KindName(kind), one)) {
        ok = false;
        *rollback = true;
        return;
      }
  });
  if (!ok) return Refuse(out, 500, "store failed");
  Json(out, NSDictionary::of({{"result"_ns, box(0)}}));
}

std::string Md5Hex(const std::string& text) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!EVP_Digest(text.data(), text.size(), d, &n, EVP_md5(), nullptr)) return {};
  return Hex(d, n);
}

}  // namespace

void install(ServiceCore& service) {
  installPayments(service);
  installCurrency(service);
  service.addMigration("purchase_items", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE purchase_items (user_id TEXT NOT NULL COLLATE NOCASE, kind TEXT NOT NULL,"
        " item_id TEXT NOT NULL COLLATE NOCASE, time INTEGER NOT NULL, hidden INTEGER NOT NULL "
        "DEFAULT 0,"
        " body TEXT NOT NULL, PRIMARY KEY (user_id, kind, item_id));"_ns);
  });
  service.addMigration("purchase_files", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE purchase_files (book_id TEXT PRIMARY KEY COLLATE NOCASE, path TEXT NOT NULL);"
        "CREATE TABLE collected_events (id INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT NOT NULL);"
        "CREATE TABLE purchase_file_requests (id INTEGER PRIMARY KEY AUTOINCREMENT, book_id TEXT "
        "NOT NULL,"
        " range TEXT NOT NULL);"_ns);
  });
  ServiceCore* s = &service;
  service.route("GET", "/store/v0/file/([A-Za-z0-9_-]+)\\.[a-z]+",
                [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
                  if (!mayHaveBookFile(*s, r, r.matches.at(0)))
                    return route_guard::Refuse(out, 403, 1, "not bought");
                  std::string path;
                  s->store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
                    auto rs = db->executeQuery(
                        "SELECT path FROM purchase_files WHERE book_id = ?"_ns, r.matches.at(0));
                    if (rs && rs->next())
                      if (auto p = rs->stringForColumnIndex(0)) path = p->utf8();
                  });
                  if (path.empty()) {
                    out.status = 404;
                    out.body = "no such file";
                    return;
                  }
                  out.contentType = "application/octet-stream";
                  out.filePath = path;
                  s->store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
                    db->executeUpdate(
                        "INSERT INTO purchase_file_requests (book_id, range) VALUES (?, ?)"_ns,
                        r.matches.at(0), r.header("range"));
                  });
                });
  service.route("POST", "/v0/collect", [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    if (r.body.size() > 64 * 1024 ||
        r.param("sign") != Md5Hex(r.body + s->setting(kCollectSaltSetting)))
      return Refuse(out, 403, "bad sign");
    s->store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      db->executeUpdate("INSERT INTO collected_events (body) VALUES (?)"_ns, r.body);
    });
    Json(out, NSDictionary::of({{"result"_ns, box(0)}}));
  });
  for (Kind kind : {Kind::book, Kind::fiction}) {
    std::string base = std::string("/store/v0/payment/") + KindName(kind);
    service.route(
        "GET", base + "/list",
        [s, kind](const LocalHTTPRequest& r, LocalHTTPResponse& out) { List(*s, kind, r, out); });
    service.route(
        "POST", base + "/hide",
        [s, kind](const LocalHTTPRequest& r, LocalHTTPResponse& out) { Hide(*s, kind, r, out); });
  }
}

bool addPurchase(const Ref<SQLiteDatabase>& db, const std::string& user, Kind kind,
                 const std::string& recordJSON) {
  if (user.empty() || recordJSON.size() > kMaxRecordBytes) return false;
  auto data = NSData::dataWithBytes_length(recordJSON.data(), recordJSON.size());
  auto record =
      as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(data, 0, nullptr));
  if (!record) return false;
  std::string item = IdText(record->objectForKey(NSString::fromUTF8(IdKey(kind))));
  auto time = as<NSNumber>(record->objectForKey("time"_ns));
  if (item.empty() || item.size() > kMaxIdBytes || !time || time->longLongValue() < 0) return false;
  return db->executeUpdate(
      "INSERT OR REPLACE INTO purchase_items (user_id, kind, item_id, time, hidden, body) VALUES (?, ?, ?, ?, 0, ?)"_ns,
      user, KindName(kind), item, time->longLongValue(), recordJSON);
}

bool addPurchase(ServiceCore& service, const std::string& user, Kind kind,
                 const std::string& recordJSON) {
  bool ok = false;
  service.store()->inDatabase(
      [&](const Ref<SQLiteDatabase>& db) { ok = addPurchase(db, user, kind, recordJSON); });
  return ok;
}

bool removePurchase(ServiceCore& service, const std::string& user, Kind kind,
                    const std::string& itemID) {
  int changed = 0;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    if (db->executeUpdate(
            "DELETE FROM purchase_items WHERE user_id = ? AND kind = ? AND item_id = ?"_ns, user,
            KindName(kind), itemID))
      changed = db->changes();
  });
  return changed > 0;
}

bool isHidden(ServiceCore& service, const std::string& user, Kind kind, const std::string& itemID) {
  bool hidden = false;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery(
        "SELECT hidden FROM purchase_items WHERE user_id = ? AND kind = ? AND item_id = ?"_ns, user,
        KindName(kind), itemID);
    hidden = rs && rs->next() && rs->boolForColumnIndex(0);
  });
  return hidden;
}

std::string purchaseRecord(ServiceCore& service, const std::string& user, Kind kind,
                           const std::string& itemID) {
  std::string body;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery(
        "SELECT body FROM purchase_items WHERE user_id = ? AND kind = ? AND item_id = ?"_ns, user,
        KindName(kind), itemID);
    if (rs && rs->next())
      if (auto b = rs->stringForColumnIndex(0)) body = b->utf8();
    if (rs) rs->close();
  });
  return body;
}

void setBookFile(ServiceCore& service, const std::string& bookID, const std::string& path) {
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    db->executeUpdate("INSERT OR REPLACE INTO purchase_files (book_id, path) VALUES (?, ?)"_ns,
                      bookID, path);
  });
}

std::string bookFileURL(ServiceCore& service, const std::string& bookID, const std::string& ext) {
  return service.baseURL() + "/store/v0/file/" + bookID + "." + ext;
}

std::vector<std::string> fileRequestRanges(ServiceCore& service, const std::string& bookID) {
  std::vector<std::string> out;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery(
        "SELECT range FROM purchase_file_requests WHERE book_id = ? ORDER BY id"_ns, bookID);
    while (rs && rs->next())
      out.push_back(rs->stringForColumnIndex(0) ? rs->stringForColumnIndex(0)->utf8() : "");
  });
  return out;
}

std::vector<std::string> collectedEvents(ServiceCore& service) {
  std::vector<std::string> out;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery("SELECT body FROM collected_events ORDER BY id"_ns);
    while (rs && rs->next())
      if (auto b = rs->stringForColumnIndex(0)) out.push_back(b->utf8());
  });
  return out;
}

}  // namespace PurchaseRoutes
