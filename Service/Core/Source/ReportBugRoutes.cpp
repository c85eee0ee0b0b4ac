#include "Service/Core/Header/ReportBugRoutes.h"

#include <map>

#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceCore.h"

namespace ReportBugRoutes {
namespace {

const char* const kFields[] = {"app",         "bookid",    "bookname",   "revision",  "position",
                               "ref_chapter", "reference", "suggestion", "convertcht"};

// The field names of a URL-encoded body, in order.
std::string fieldOrder(const std::string& body) {
  std::string out;
  size_t pos = 0;
  while (pos < body.size()) {
    size_t end = body.find('&', pos);
    if (end == std::string::npos) end = body.size();
    std::string pair = body.substr(pos, end - pos);
    std::string name = pair.substr(0, pair.find('='));
    if (!name.empty()) out += (out.empty() ? "" : ",") + name;
    pos = end + 1;
  }
  return out;
}

void json(LocalHTTPResponse& out, int status) {
  out.status = 200;
  out.contentType = "application/json; charset=utf-8";
  out.body = "{\"status\": " + std::to_string(status) + "}";
}

}  // namespace

void install(ServiceCore& service) {
  service.addMigration("report_bugs", [](const Ref<SQLiteDatabase>& db) {
    return db->executeUpdate(
        "CREATE TABLE IF NOT EXISTS report_bugs (id INTEGER PRIMARY KEY AUTOINCREMENT, field_order "
        "TEXT, "
        "app TEXT, bookid TEXT, bookname TEXT, revision TEXT, position TEXT, ref_chapter TEXT, "
        "reference TEXT, "
        "suggestion TEXT, convertcht TEXT, user_id TEXT, device_id TEXT)"_ns);
  });
  service.route(
      "POST", "/sync/report_bug/book",
      [&service](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
        if (r.body.size() > kMaxBodyBytes) {
          out.status = 413;
          out.body = "too large";
          return;
        }
        std::map<std::string, std::string> f;
        for (const char* name : kFields) f[name] = r.param(name);
        service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
          db->executeUpdate(
              "INSERT INTO report_bugs (field_order, app, bookid, bookname, revision, position, "
              "ref_chapter, "
              "reference, suggestion, convertcht, user_id, device_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_ns,
              fieldOrder(r.body), f["app"], f["bookid"], f["bookname"], f["revision"],
              f["position"], f["ref_chapter"], f["reference"], f["suggestion"], f["convertcht"],
              AccountRoutes::requestCookie(r, "user_id"),
              AccountRoutes::requestCookie(r, "device_id"));
        });
        const std::string mode = service.setting(kAnswerSetting);
        if (mode == "text") {
          out.status = 200;
          out.body = "<html>maintenance</html>";
          return;
        }
        int status = 0;
        if (mode.rfind("status:", 0) == 0) status = std::atoi(mode.c_str() + 7);
        json(out, status);
      });
}

std::vector<Report> reports(ServiceCore& service) {
  std::vector<Report> out;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery(
        "SELECT field_order, app, bookid, bookname, revision, position, ref_chapter, reference, "
        "suggestion, "
        "convertcht, user_id, device_id FROM report_bugs ORDER BY id"_ns);
    while (rs && rs->next()) {
      auto col = [&](int i) {
        auto s = rs->stringForColumnIndex(i);
        return s ? s->utf8() : std::string();
      };
      out.push_back(Report{col(0), col(1), col(2), col(3), col(4), col(5), col(6), col(7), col(8),
                           col(9), col(10), col(11)});
    }
  });
  return out;
}

}  // namespace ReportBugRoutes
