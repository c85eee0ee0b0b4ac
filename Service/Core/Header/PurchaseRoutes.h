// The payment area of the local book service: what each account bought
// and the purchases it hid.
//
//   GET  /store/v0/payment/book/list?since=T     publications bought after T
//   GET  /store/v0/payment/fiction/list?since=T  serials bought after T
//   POST /store/v0/payment/book/hide             fields "book_id", one per id
//   POST /store/v0/payment/fiction/hide          fields "fiction_id", one per id
//
// Lists need a signed-in account (cookies "user_id", "token"). They answer
// {"result": 0, "books" | "fictions": [record...]}: the stored records
// (with "hidden": 1 once hidden), oldest "time" (seconds) first, at most
// kPageSize records but never splitting records of one time, so asking
// again after the last time shown misses nothing. A missing session
// answers 401 {"result": 1}.
#pragma once

#include <string>
#include <vector>

class ServiceCore;

namespace PurchaseRoutes {

enum class Kind { book, fiction };
inline constexpr int kPageSize = 50;

void install(ServiceCore& service);

// The operator's side (tests): records one purchase of the user. The record
// is a JSON object with "book_id" (or "fiction_id") and a whole "time";
// a record of the same id replaces the earlier one. NO for anything else.
bool addPurchase(ServiceCore& service, const std::string& user, Kind kind, const std::string& recordJSON);
bool isHidden(ServiceCore& service, const std::string& user, Kind kind, const std::string& itemID);

// Book files:  GET /store/v0/file/ID.EXT  the file set for the id, with
// ranges (a resumed download continues), else 404.
void setBookFile(ServiceCore& service, const std::string& bookID, const std::string& path);
std::string bookFileURL(ServiceCore& service, const std::string& bookID, const std::string& ext);

// The event collector:  POST /v0/collect?sign=S  a JSON body, kept when S
// is the hex MD5 of the body followed by the collector salt; else 403.
inline constexpr const char* kCollectSaltSetting = "collect.salt";
std::vector<std::string> collectedEvents(ServiceCore& service);

}  // namespace PurchaseRoutes
