#include "Service/Core/Header/FontRoutes.h"

#include <openssl/sha.h>

#include <cstdio>
#include <string>

#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Source/RouteGuard.h"

namespace FontRoutes {
namespace {

std::string sha1Hex(const std::string& bytes) {
  unsigned char md[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), md);
  return route_guard::Hex(md, sizeof md);
}

}  // namespace

void install(ServiceCore& service) {
  service.addMigration("fonts", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE fonts (file TEXT PRIMARY KEY, name TEXT NOT NULL, family TEXT NOT NULL,"
        " sha1 TEXT NOT NULL, bytes BLOB NOT NULL, seq INTEGER NOT NULL);"_ns);
  });
  ServiceCore* s = &service;
  service.route("GET", "/store/v0/ios/fonts", [s](const LocalHTTPRequest&, LocalHTTPResponse& out) {
    std::string list;
    s->store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      auto rs = db->executeQuery(
          "SELECT name, family, file, length(bytes), sha1 FROM fonts ORDER BY seq"_ns);
      while (rs && rs->next()) {
        if (!list.empty()) list += ",";
        list += "{\"name\":" + route_guard::JsonString(rs->stringForColumnIndex(0)->utf8()) +
                ",\"family\":" + route_guard::JsonString(rs->stringForColumnIndex(1)->utf8()) +
                ",\"file\":" + route_guard::JsonString(rs->stringForColumnIndex(2)->utf8()) +
                ",\"size\":" + std::to_string(rs->longLongIntForColumnIndex(3)) +
                ",\"sha1\":" + route_guard::JsonString(rs->stringForColumnIndex(4)->utf8()) + "}";
      }
    });
    out.contentType = "application/json; charset=utf-8";
    out.body = "{\"result\":0,\"fonts\":[" + list + "]}";
  });
  service.route("GET", "/store/v0/ios/fonts/file/([A-Za-z0-9._-]+)",
                [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
                  std::string file = r.matches.empty() ? "" : r.matches[0];
                  route_guard::StoredBytesAnswer(s->store(),
                                                 "SELECT bytes FROM fonts WHERE file = ?"_ns, file,
                                                 "application/octet-stream", "no such font", out);
                });
}

bool addFont(ServiceCore& service, const std::string& name, const std::string& family,
             const std::string& file, const std::string& bytes, const std::string& sha1) {
  if (!route_guard::PlainFileName(file)) return false;
  bool ok = false;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    ok = db->executeUpdate(
        "INSERT OR REPLACE INTO fonts (file, name, family, sha1, bytes, seq)"
        " VALUES (?, ?, ?, ?, ?, (SELECT COALESCE(MAX(seq), 0) + 1 FROM fonts))"_ns,
        NSString::fromUTF8(file), NSString::fromUTF8(name), NSString::fromUTF8(family),
        NSString::fromUTF8(sha1.empty() ? sha1Hex(bytes) : sha1),
        NSData::dataWithBytes_length(bytes.data(), bytes.size()));
  });
  return ok;
}

}  // namespace FontRoutes
