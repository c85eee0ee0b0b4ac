#include "Service/Core/Header/PushRoutes.h"

#include <cstdlib>

#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceCore.h"

namespace PushRoutes {

void install(ServiceCore& service) {
  service.addMigration("push_calls", [](const Ref<SQLiteDatabase>& db) {
    return db->executeUpdate(
        "CREATE TABLE IF NOT EXISTS push_calls (id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT, "
        "token TEXT, "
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
        db->executeUpdate(
            "INSERT INTO push_calls (path, token, user_id, device_id) VALUES (?, ?, ?, ?)"_ns, p,
            token, AccountRoutes::requestCookie(r, "user_id"),
            AccountRoutes::requestCookie(r, "device_id"));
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
    auto rs =
        db->executeQuery("SELECT path, token, user_id, device_id FROM push_calls ORDER BY id"_ns);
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
