// Book error reports: POST /sync/report_bug/book takes one report as a form
// and records it with its fields in the order they came and the sender's
// user or device cookie; it answers {"status": 0}.
//
// The setting kAnswerSetting makes the route misbehave for client tests:
// "text" answers a body that is no JSON, "status:N" answers {"status": N};
// either way the report is recorded.
#pragma once

#include <string>
#include <vector>

class ServiceCore;

namespace ReportBugRoutes {

inline constexpr char kAnswerSetting[] = "report_bug.answer";
// A report's body beyond this is refused (413): a quote and a correction
// are a few kilobytes.
inline constexpr size_t kMaxBodyBytes = 256 * 1024;

struct Report {
  std::string fieldOrder;  // the names as sent, comma-separated
  std::string app, bookid, bookname, revision, position, refChapter, reference, suggestion,
      convertcht;
  std::string userId, deviceId;
};

void install(ServiceCore& service);
// Every report recorded, oldest first.
std::vector<Report> reports(ServiceCore& service);

}  // namespace ReportBugRoutes
