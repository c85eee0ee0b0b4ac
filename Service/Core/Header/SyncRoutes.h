// The reading sync area of the local book service, per signed-in account
// (by the "user_id" and "token" cookies):
//
//   POST /sync/progress/upload            fields "book_id", "book_name",
//        "sorvel", "percent", "time", "_t", "_c", "data" (JSON envelope)
//   GET  /sync/{sorvel,local}/progress_j  ?book_id=
//   GET  /sync/{sorvel,local}/note        ?bookids=&currentversions=
//   POST /sync/{sorvel,local}/note        fields "devicename", "version",
//        "bookid", "bookname", "comments", "bookmarks", "data"
//   GET  /sync/{sorvel,local}/note_summary[?category=serial]
//
// Progress answers are JSON ({"result"} for the upload, {"code", "data"}
// for the download; code 1: none stored). Reading-data answers are XML:
// "Reading"/"BookInfo" with result code 7 and the stored data when the
// service holds a newer revision (or an upload was made against another
// one), 8 when the caller is up to date; "result" with code 0 and the new
// "latestversion" for an accepted upload, 12 for one that changes nothing,
// 3 for an expired or missing session, 1 for a bad request.
#pragma once

#include <optional>
#include <string>

class ServiceCore;
struct LocalHTTPRequest;

namespace SyncRoutes {

// Settings (ServiceCore::setSetting).
// Store book ids that are serials, separated by commas.
inline constexpr const char* kSerialBooksSetting = "sync.serial_books";
// The app's anti-forgery multiplier; when set, "_c" must check.
inline constexpr const char* kCsrfMultiplierSetting = "sync.csrf_multiplier";

// Caps on what a client may send.
constexpr unsigned long kMaxDocumentBytes = 64ul << 20;
constexpr unsigned long kMaxProgressBytes = 64ul << 10;
// A longer book name is not kept with the read book.
constexpr unsigned long kMaxTitleBytes = 1024;

void install(ServiceCore& service);

// The request's anti-forgery pair ("_t", "_c"): present, numeric and, with
// the app's multiplier set, the checksum of the device id and the time. The
// other areas the app signs alike check it here too.
bool csrfChecks(ServiceCore& service, const LocalHTTPRequest& request);

// The operator's side (tests): a reading place of the user's book in the
// app's area ("sorvel"), as an upload leaves it: its item (JSON) and, where
// given, the device, revision and percent.
struct StoredProgress {
  std::string item;
  std::optional<std::string> device, revision, percent;
};
void putProgress(ServiceCore& service, const std::string& userID, const std::string& bookID,
                 const StoredProgress& progress);
// The stored percent of the user's book in the app's area, "" when none.
std::string progressPercent(ServiceCore& service, const std::string& userID,
                            const std::string& bookID);
// Forgets every account's reading places.
void clearProgress(ServiceCore& service);

}  // namespace SyncRoutes
