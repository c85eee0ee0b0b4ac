#include "Service/Core/Header/StoreTabRoutes.h"

#include "Service/Core/Header/ServiceCore.h"

namespace StoreTabRoutes {
namespace {

std::string DefaultAnswer(const std::string& base, const char* layout) {
  const std::string root = base + "/" + layout + "/";
  return "{\"result\":0,\"tabs\":[{\"title\":\"Featured\",\"url\":\"" + root +
         "market\"},"
         "{\"title\":\"Discover\",\"url\":\"" +
         root +
         "feed\"},"
         "{\"title\":\"Free\",\"url\":\"" +
         root + "channel/free\"}]}";
}

void Serve(ServiceCore* s, const char* kind, const char* layout, LocalHTTPResponse& out) {
  std::string body;
  bool found = false;
  s->store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs =
        db->executeQuery("SELECT body FROM store_tabs WHERE kind = ?"_ns, NSString::fromUTF8(kind));
    if (rs && rs->next())
      if (auto d = rs->dataForColumnIndex(0)) {
        body.assign(static_cast<const char*>(d->bytes()), d->length());
        found = true;
      }
  });
  out.contentType = "application/json; charset=utf-8";
  out.body = found ? body : DefaultAnswer(s->baseURL(), layout);
}

}  // namespace

void install(ServiceCore& service) {
  service.addMigration("store_tabs", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE store_tabs (kind TEXT PRIMARY KEY, body BLOB NOT NULL);"_ns);
  });
  ServiceCore* s = &service;
  service.route("GET", "/hs/v0/ios/tabs", [s](const LocalHTTPRequest&, LocalHTTPResponse& out) {
    Serve(s, "ios", "hs", out);
  });
  service.route("GET", "/hs/v0/velpad/tabs", [s](const LocalHTTPRequest&, LocalHTTPResponse& out) {
    Serve(s, "velpad", "hd", out);
  });
}

void setAnswer(ServiceCore& service, bool pad, const std::string& body) {
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    db->executeUpdate("INSERT OR REPLACE INTO store_tabs (kind, body) VALUES (?, ?)"_ns,
                      pad ? "velpad"_ns : "ios"_ns,
                      NSData::dataWithBytes_length(body.data(), body.size()));
  });
}

}  // namespace StoreTabRoutes
