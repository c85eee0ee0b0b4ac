#include "Service/Core/Header/PushRoutes.h"

#include <cstdlib>

#include "Service/Core/Header/ServiceCore.h"

namespace PushRoutes {
namespace {

std::string cookieValue(const LocalHTTPRequest& r, const std::string& name) {
  auto range = r.headers.equal_range("cookie");
  for (auto it = range.first; it != range.second; ++it) {
    const std::string& line = it->second;
    size_t pos = 0;
    while (pos < line.size()) {
      size_t end = line.find(';', pos);
      if (end == std::string::npos) end = line.size();
      std::string pair = line.substr(pos, end - pos);
      pos = end + 1;
      size_t b = pair.find_first_not_of(' ');
      if (b == std::string::npos) continue;
      pair = pair.substr(b);
      size_t eq = pair.find('=');
      if (eq != std::string::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1, 256);
    }
  }
  return {};
}

}  // namespace

void install(ServiceCore& service) {
  service.addMigration([](const Ref<SQLiteDatabase>& db) {
    return db->executeUpdate(
        "CREATE TABLE IF NOT EXISTS push_calls (id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT, token TEXT, "
        "user_id TEXT, device_id TEXT)"_ns);
  });
  for (const char* path : {"/push/v0/token/add", "/push/v0/refuse", "/push/v0/device/release"}) {
    std::string p = path;
    service.route("POST", p, [&service, p](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
      if (r.body.size() > kMaxBodyBytes) {
        out.status = 413;
        out.body = "too large";
        return;
      }
      const std::string token = r.param("token");
      service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
        db->executeUpdate("INSERT INTO push_calls (path, token, user_id, device_id) VALUES (?, ?, ?, ?)"_ns, p,
                          token, cookieValue(r, "user_id"), cookieValue(r, "device_id"));
      });
      const std::string mode = service.setting(kAnswerSetting);
      out.status = 200;
      if (mode == "text") {
        out.body = "<html>maintenance</html>";
        return;
      }
      int result = 0;
      if (mode.rfind("result:", 0) == 0) result = std::atoi(mode.c_str() + 7);
      out.contentType = "application/json; charset=utf-8";
      out.body = "{\"result\": " + std::to_string(result) + "}";
    });
  }
}

std::vector<Call> calls(ServiceCore& service) {
  std::vector<Call> out;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery("SELECT path, token, user_id, device_id FROM push_calls ORDER BY id"_ns);
    while (rs && rs->next()) {
      auto col = [&](int i) {
        auto s = rs->stringForColumnIndex(i);
        return s ? s->utf8() : std::string();
      };
      out.push_back(Call{col(0), col(1), col(2), col(3)});
    }
  });
  return out;
}

}  // namespace PushRoutes
