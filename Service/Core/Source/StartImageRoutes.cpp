#include "Service/Core/Header/StartImageRoutes.h"

#include <string>

#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Source/RouteGuard.h"

namespace StartImageRoutes {
namespace {

constexpr const char* kEmptyAnswer = "{\"result\":0,\"content\":[]}";

}  // namespace

void install(ServiceCore& service) {
  service.addMigration("startimage_answer", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE startimage_answer (id INTEGER PRIMARY KEY CHECK (id = 1), body BLOB NOT "
        "NULL);"
        "CREATE TABLE startimage_pics (name TEXT PRIMARY KEY, bytes BLOB NOT NULL);"_ns);
  });
  ServiceCore* s = &service;
  service.route("GET", "/hs/v0/startimage", [s](const LocalHTTPRequest&, LocalHTTPResponse& out) {
    std::string body = kEmptyAnswer;
    s->store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      auto rs = db->executeQuery("SELECT body FROM startimage_answer WHERE id = 1"_ns);
      if (rs && rs->next())
        if (auto d = rs->dataForColumnIndex(0))
          body.assign(static_cast<const char*>(d->bytes()), d->length());
    });
    out.contentType = "application/json; charset=utf-8";
    out.body = std::move(body);
  });
  service.route("GET", "/hs/v0/startimage/pic/([A-Za-z0-9._-]+)",
                [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
                  std::string name = r.matches.empty() ? "" : r.matches[0];
                  route_guard::StoredBytesAnswer(
                      s->store(), "SELECT bytes FROM startimage_pics WHERE name = ?"_ns, name,
                      "image/jpeg", "no such picture", out);
                });
}

void setAnswer(ServiceCore& service, const std::string& body) {
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    db->executeUpdate("INSERT OR REPLACE INTO startimage_answer (id, body) VALUES (1, ?)"_ns,
                      NSData::dataWithBytes_length(body.data(), body.size()));
  });
}

bool addPicture(ServiceCore& service, const std::string& name, const std::string& bytes) {
  if (!route_guard::PlainFileName(name)) return false;
  bool ok = false;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    ok = db->executeUpdate("INSERT OR REPLACE INTO startimage_pics (name, bytes) VALUES (?, ?)"_ns,
                           NSString::fromUTF8(name),
                           NSData::dataWithBytes_length(bytes.data(), bytes.size()));
  });
  return ok;
}

}  // namespace StartImageRoutes
