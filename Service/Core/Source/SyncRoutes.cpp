#include "Service/Core/Header/SyncRoutes.h"

#include <ctime>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Data/Header/XMLDocument.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/DiscoverRoutes.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Source/RouteGuard.h"

namespace SyncRoutes {
namespace {

using route_guard::ColumnText;
using route_guard::Json;

using route_guard::Plain;
using route_guard::WholeNumber;

// The members, held by the loop (a range over *temporary would dangle).
std::vector<id> Each(const Ref<NSArray>& a) {
  std::vector<id> out;
  if (a)
    for (NSUInteger i = 0; i < a->count(); ++i) out.push_back(a->objectAtIndex(i));
  return out;
}

constexpr size_t kMaxIdBytes = 512;
constexpr size_t kMaxNameBytes = 1024;

std::string Utf8Of(const Ref<NSString>& s) { return s ? s->utf8() : std::string(); }

void Xml(LocalHTTPResponse& out, std::string body) {
  out.status = 200;
  out.contentType = "text/xml; charset=utf-8";
  out.body = std::move(body);
}

// Text inside an XML element of a sync answer: & < > written as
// references (quotes need none there, and the app reads the answers as is).
std::string XmlText(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void Result(LocalHTTPResponse& out, int code, long long latest = -1) {
  std::string body = "<result><code>" + std::to_string(code) + "</code>";
  if (latest >= 0) body += "<latestversion>" + std::to_string(latest) + "</latestversion>";
  Xml(out, body + "</result>");
}

std::string UtcStamp() {
  time_t t = time(nullptr);
  struct tm tm {};
  gmtime_r(&t, &tm);
  char buf[32];
  strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// Whole decimal numbers only; anything else is no number.

struct Stored {
  bool found = false;
  long long revision = 0;
  std::string bookRevision, items;
};

class Area {
 public:
  explicit Area(ServiceCore& s) : s_(s) {}

  bool serial(const std::string& book) const {
    std::stringstream list(s_.setting(kSerialBooksSetting));
    std::string one;
    while (std::getline(list, one, ','))
      if (one == book) return true;
    return false;
  }

  void progressUpload(const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    std::string user = AccountRoutes::signedInUser(s_, r);
    if (user.empty()) return Json(out, NSDictionary::of({{"result"_ns, box(3)}}));
    std::string book = r.param("book_id"), data = r.param("data");
    if (!Plain(book, kMaxIdBytes) || data.size() > kMaxProgressBytes ||
        !SyncRoutes::csrfChecks(s_, r))
      return Json(out, NSDictionary::of({{"result"_ns, box(1)}}));
    auto bytes = NSData::dataWithBytes_length(data.data(), data.size());
    auto envelope =
        as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(bytes, 0, nullptr));
    auto item = envelope ? as<NSDictionary>(envelope->objectForKey("Item"_ns)) : nullptr;
    if (!item) return Json(out, NSDictionary::of({{"result"_ns, box(1)}}));
    auto itemData = NSJSONSerialization::dataWithJSONObject_options_error(item, 0, nullptr);
    std::string itemText(reinterpret_cast<const char*>(itemData->bytes()), itemData->length());
    std::string area = r.param("sorvel") == "1" ? "sorvel" : "local";
    std::string device = Utf8Of(as<NSString>(envelope->objectForKey("DeviceID"_ns)));
    auto revision = as<NSString>(envelope->objectForKey("BookRevision"_ns));
    s_.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      db->executeUpdate(
          "INSERT OR REPLACE INTO sync_progress (user_id, area, book_id, device_id, revision, "
          "item, percent) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)"_ns,
          user, area, book, device, revision ? SQLiteArg(revision) : SQLiteArg(nullptr), itemText,
          r.param("percent"));
    });
    // A book whose place is stored is one the account read: the read-books
    // list shows it, newest first, under the name the reader sent.
    std::string title = r.param("book_name");
    if (title.size() > kMaxTitleBytes) title.clear();
    DiscoverRoutes::addReadBook(s_, user, book, title, static_cast<long long>(std::time(nullptr)));
    Json(out, NSDictionary::of({{"result"_ns, box(0)}}));
  }

  void progressDownload(const std::string& area, const LocalHTTPRequest& r,
                        LocalHTTPResponse& out) {
    std::string user = AccountRoutes::signedInUser(s_, r);
    if (user.empty()) return Json(out, NSDictionary::of({{"code"_ns, box(3)}}));
    std::string book = r.param("book_id");
    id data;
    s_.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      auto rs = db->executeQuery(
          "SELECT device_id, revision, item FROM sync_progress WHERE user_id = ? AND area = ? AND book_id = ?"_ns,
          user, area, book);
      if (!rs || !rs->next()) return;
      auto itemText = rs->stringForColumnIndex(2);
      auto item = itemText ? NSJSONSerialization::JSONObjectWithData_options_error(
                                 itemText->dataUsingEncoding(NSUTF8StringEncoding), 0, nullptr)
                           : nullptr;
      auto revision = rs->stringForColumnIndex(1);
      data = NSDictionary::of({{"BookID"_ns, NSString::fromUTF8(book)},
                               {"DeviceID"_ns, rs->stringForColumnIndex(0)},
                               {"Revision"_ns, revision ? id(revision) : id(NSNull::null())},
                               {"Item"_ns, item ? item : id(NSDictionary::dictionary())}});
      rs->close();
    });
    if (!data) return Json(out, NSDictionary::of({{"code"_ns, box(1)}}));
    Json(out, NSDictionary::of({{"code"_ns, box(0)}, {"data"_ns, data}}));
  }

  Stored load(const Ref<SQLiteDatabase>& db, const std::string& user, const std::string& area,
              const std::string& book) {
    Stored s;
    auto rs = db->executeQuery(
        "SELECT revision, book_revision, items FROM sync_notes WHERE user_id = ? AND area = ? AND book_id = ?"_ns,
        user, area, book);
    if (rs && rs->next()) {
      s.found = true;
      s.revision = rs->longLongIntForColumnIndex(0);
      s.bookRevision = Utf8Of(rs->stringForColumnIndex(1));
      s.items = Utf8Of(rs->stringForColumnIndex(2));
      rs->close();
    }
    return s;
  }

  // Code 7 with the stored data.
  void newer(LocalHTTPResponse& out, const std::string& book, const Stored& s) {
    Xml(out, "<Reading><BookInfo><result><code>7</code><latestversion>" +
                 std::to_string(s.revision) + "</latestversion></result><BookID>" + XmlText(book) +
                 "</BookID><BookRevision>" + XmlText(s.bookRevision) +
                 "</BookRevision><ReadingData>" + s.items + "</ReadingData></BookInfo></Reading>");
  }

  void noteDownload(const std::string& area, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    std::string user = AccountRoutes::signedInUser(s_, r);
    if (user.empty()) return Result(out, 3);
    std::string book = r.param("bookids");
    long long current = 0;
    if (!Plain(book, kMaxIdBytes)) return Result(out, 1);
    WholeNumber(r.param("currentversions"), &current);
    Stored s;
    s_.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) { s = load(db, user, area, book); });
    if (s.found && s.revision > current) return newer(out, book, s);
    Xml(out, "<Reading><BookInfo><result><code>8</code><latestversion>" +
                 std::to_string(s.revision) + "</latestversion></result><BookID>" + XmlText(book) +
                 "</BookID></BookInfo></Reading>");
  }

  void noteUpload(const std::string& area, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    std::string user = AccountRoutes::signedInUser(s_, r);
    if (user.empty()) return Result(out, 3);
    std::string book = r.param("bookid"), name = r.param("bookname"), data = r.param("data");
    long long version = 0;
    if (!Plain(book, kMaxIdBytes) || name.size() > kMaxNameBytes || data.empty() ||
        data.size() > kMaxDocumentBytes || !WholeNumber(r.param("version"), &version))
      return Result(out, 1);
    auto text = NSString::fromUTF8(data);
    auto doc = text ? XMLDocument::alloc()->initWithXMLString_error(text, nullptr) : nullptr;
    auto root = doc ? doc->rootElement() : nullptr;
    if (!root || !root->name()->isEqualToString("BookInfo"_ns)) return Result(out, 1);
    auto lists = root->elementsForName("ReadingData"_ns);
    if (!lists || lists->count() != 1) return Result(out, 1);
    auto list = as<XMLElement>(lists->objectAtIndex(0));
    std::string items;
    long long comments = 0, bookmarks = 0;
    for (const id& o : Each(list->children())) {
      auto item = as<XMLElement>(o);
      if (!item || !item->name()->isEqualToString("ReadingDataItem"_ns)) continue;
      items += Utf8Of(item->XMLString());
      auto types = item->elementsForName("Type"_ns);
      auto type = types && types->count() > 0
                      ? Utf8Of(as<XMLElement>(types->objectAtIndex(0))->stringValue())
                      : "";
      if (type == "COMMENT") ++comments;
      if (type == "BOOKMARK") ++bookmarks;
    }
    auto revisions = root->elementsForName("BookRevision"_ns);
    std::string bookRevision =
        revisions && revisions->count() > 0
            ? Utf8Of(as<XMLElement>(revisions->objectAtIndex(0))->stringValue())
            : "";
    const bool isSerial = area == "sorvel" && serial(book);
    // Answer built inside the transaction: the revision check and the write
    // are one step, so two devices cannot both upload at one revision.
    s_.store()->inTransaction([&](const Ref<SQLiteDatabase>& db, bool* rollback) {
      Stored s = load(db, user, area, book);
      if (version != s.revision) return newer(out, book, s);
      if (s.found && s.items == items && s.bookRevision == bookRevision)
        return Result(out, 12, s.revision);
      const long long next = s.revision + 1;
      bool ok = db->executeUpdate(
          "INSERT OR REPLACE INTO sync_notes (user_id, area, book_id, revision, book_revision, "
          "items, bookname, "
          "comments, bookmarks, updated, serial) VALUES (?, ?, ?, ?, ?, ?, "
          "COALESCE(NULLIF(?, ''), (SELECT bookname FROM sync_notes WHERE user_id = ? AND area = ? "
          "AND book_id = ?)), "
          "?, ?, ?, ?)"_ns,
          user, area, book, next, bookRevision, items, name, user, area, book, comments, bookmarks,
          UtcStamp(), isSerial ? 1 : 0);
      if (!ok) {
        *rollback = true;
        return Result(out, 1);
      }
      Result(out, 0, next);
    });
  }

  void summary(const std::string& area, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    std::string user = AccountRoutes::signedInUser(s_, r);
    if (user.empty()) return Json(out, NSDictionary::of({{"code"_ns, box(3)}}));
    const int serialOnly = r.param("category") == "serial" ? 1 : 0;
    auto list = NSMutableDictionary::dictionary();
    s_.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      auto rs = db->executeQuery(
          "SELECT book_id, revision, comments, bookmarks, updated, bookname FROM sync_notes "
          "WHERE user_id = ? AND area = ? AND serial = ? AND comments > 0"_ns,
          user, area, serialOnly);
      while (rs && rs->next()) {
        auto record =
            NSMutableDictionary::of({{"version"_ns, box(rs->longLongIntForColumnIndex(1))},
                                     {"comment_count"_ns, box(rs->longLongIntForColumnIndex(2))},
                                     {"bookmark_count"_ns, box(rs->longLongIntForColumnIndex(3))},
                                     {"lastupdatetime"_ns, rs->stringForColumnIndex(4)}});
        auto title = rs->stringForColumnIndex(5);
        if (title && title->length() > 0) record->setObject_forKey(title, "book_title"_ns);
        list->setObject_forKey(record, rs->stringForColumnIndex(0));
      }
    });
    Json(out, NSDictionary::of({{"code"_ns, box(0)}, {"book_list"_ns, list}}));
  }

 private:
  ServiceCore& s_;
};

}  // namespace

void putProgress(ServiceCore& service, const std::string& userID, const std::string& bookID,
                 const StoredProgress& progress) {
  auto arg = [](const std::optional<std::string>& v) {
    return v ? SQLiteArg(*v) : SQLiteArg(nullptr);
  };
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    db->executeUpdate(
        "INSERT OR REPLACE INTO sync_progress (user_id, area, book_id, device_id, revision, "
        "item, percent) VALUES (?, 'sorvel', ?, ?, ?, ?, ?)"_ns,
        userID, bookID, arg(progress.device), arg(progress.revision), progress.item,
        arg(progress.percent));
  });
}

std::string progressPercent(ServiceCore& service, const std::string& userID,
                            const std::string& bookID) {
  std::string percent;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery(
        "SELECT percent FROM sync_progress WHERE user_id = ? AND area = 'sorvel' AND book_id = ?"_ns,
        userID, bookID);
    if (rs && rs->next()) percent = ColumnText(rs, 0);
  });
  return percent;
}

void clearProgress(ServiceCore& service) {
  service.store()->inDatabase(
      [](const Ref<SQLiteDatabase>& db) { db->executeUpdate("DELETE FROM sync_progress"_ns); });
}

bool csrfChecks(ServiceCore& service, const LocalHTTPRequest& r) {
  long long t = 0, c = 0;
  if (!WholeNumber(r.param("_t"), &t) || !WholeNumber(r.param("_c"), &c)) return false;
  long long multiplier = 0;
  if (!WholeNumber(service.setting(kCsrfMultiplierSetting), &multiplier) || multiplier == 0)
    return true;
  auto text =
      NSString::fromUTF8(AccountRoutes::requestCookie(r, "device_id") + "&" + std::to_string(t));
  if (!text) return false;
  uint32_t sum = 0;
  for (char16_t u : text->utf16()) sum = (sum * static_cast<uint32_t>(multiplier) + u) & 0xFFFF;
  return sum == static_cast<uint32_t>(c);
}

void install(ServiceCore& service) {
  service.addMigration("sync_progress", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE sync_progress (user_id TEXT NOT NULL, area TEXT NOT NULL, book_id TEXT NOT "
        "NULL, "
        "device_id TEXT, revision TEXT, item TEXT NOT NULL, percent TEXT, "
        "PRIMARY KEY (user_id, area, book_id));"
        "CREATE TABLE sync_notes (user_id TEXT NOT NULL, area TEXT NOT NULL, book_id TEXT NOT "
        "NULL, "
        "revision INTEGER NOT NULL, book_revision TEXT, items TEXT NOT NULL, bookname TEXT, "
        "comments INTEGER NOT NULL, bookmarks INTEGER NOT NULL, updated TEXT NOT NULL, serial "
        "INTEGER NOT NULL, "
        "PRIMARY KEY (user_id, area, book_id));"_ns);
  });
  auto area = std::make_shared<Area>(service);
  service.route(
      "POST", "/sync/progress/upload",
      [area](const LocalHTTPRequest& r, LocalHTTPResponse& o) { area->progressUpload(r, o); });
  for (std::string which : {"sorvel", "local"}) {
    const std::string root = "/sync/" + which + "/";
    service.route("GET", root + "progress_j",
                  [area, which](const LocalHTTPRequest& r, LocalHTTPResponse& o) {
                    area->progressDownload(which, r, o);
                  });
    service.route("GET", root + "note",
                  [area, which](const LocalHTTPRequest& r, LocalHTTPResponse& o) {
                    area->noteDownload(which, r, o);
                  });
    service.route("POST", root + "note",
                  [area, which](const LocalHTTPRequest& r, LocalHTTPResponse& o) {
                    area->noteUpload(which, r, o);
                  });
    service.route("GET", root + "note_summary",
                  [area, which](const LocalHTTPRequest& r, LocalHTTPResponse& o) {
                    area->summary(which, r, o);
                  });
  }
}

}  // namespace SyncRoutes
