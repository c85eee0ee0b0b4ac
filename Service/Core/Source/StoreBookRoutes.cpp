#include "Service/Core/Header/StoreBookRoutes.h"

#include "Service/Core/Header/ServiceCore.h"

namespace StoreBookRoutes {
namespace {

constexpr const char* kBook = "book";
constexpr const char* kPage = "page";

bool Lookup(ServiceCore& service, const char* kind, const std::string& key, std::string* out) {
  bool found = false;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery("SELECT body FROM store_records WHERE kind = ? AND key = ?"_ns,
                               NSString::fromUTF8(kind), NSString::fromUTF8(key));
    if (rs && rs->next())
      if (auto s = rs->stringForColumnIndex(0)) {
        *out = s->utf8();
        found = true;
      }
  });
  return found;
}

void Set(ServiceCore& service, const char* kind, const std::string& key, const std::string& body) {
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    db->executeUpdate("INSERT OR REPLACE INTO store_records (kind, key, body) VALUES (?, ?, ?)"_ns,
                      NSString::fromUTF8(kind), NSString::fromUTF8(key), NSString::fromUTF8(body));
  });
}

}  // namespace

void install(ServiceCore& service) {
  service.addMigration([](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE store_records (kind TEXT NOT NULL, key TEXT NOT NULL, body TEXT NOT NULL,"
        " PRIMARY KEY (kind, key));"_ns);
  });
  ServiceCore* s = &service;
  service.route("GET", "/store/v0/ios/book/([A-Za-z0-9_-]+)", [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    out.contentType = "application/json; charset=utf-8";
    if (r.matches.empty() || !Lookup(*s, kBook, r.matches[0], &out.body))
      out.body = "{\"message\":\"no such book\",\"result\":1}";
  });
  service.route("GET", "/store/v0/page/([A-Za-z0-9_-]+)", [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    if (r.matches.empty() || !Lookup(*s, kPage, r.matches[0], &out.body)) {
      out.status = 404;
      out.body = "no such page";
      return;
    }
    out.contentType = "text/html; charset=utf-8";
  });
}

void setBookAnswer(ServiceCore& service, const std::string& bookID, const std::string& answer) {
  Set(service, kBook, bookID, answer);
}
void setPage(ServiceCore& service, const std::string& name, const std::string& html) {
  Set(service, kPage, name, html);
}

}  // namespace StoreBookRoutes
