#include "Service/Core/Header/DiscoverRoutes.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/CommentRoutes.h"
#include "Service/Core/Header/SerialRoutes.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Header/StoreBookRoutes.h"
#include "Service/Core/Header/StoreSearchRoutes.h"
#include "Service/Core/Header/SyncRoutes.h"
#include "Service/Core/Source/ResultAnswer.h"
#include "Service/Core/Source/RouteGuard.h"

namespace DiscoverRoutes {
namespace {

using route_guard::Hex;

using result_answer::Json;
using result_answer::kSignedOut;
using result_answer::PostUser;
using result_answer::Result;
using route_guard::Plain;
using route_guard::WholeNumber;

bool SetAnswer(ServiceCore& s, const char* name, LocalHTTPResponse& out) {
  return result_answer::SetAnswer(s, std::string(kAnswerSettingPrefix) + name, out);
}

constexpr size_t kMaxIdBytes = 512;
constexpr size_t kMaxKeywordBytes = 256;

// Whole decimal numbers only.
// Text without control characters, valid UTF-8, within the cap.
long long Count(ServiceCore& s, const std::string& user, const std::string& kind) {
  long long total = 0;
  s.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs =
        db->executeQuery("SELECT total FROM discover_counts WHERE user_id = ? AND kind = ?"_ns,
                         NSString::fromUTF8(user), NSString::fromUTF8(kind));
    if (rs && rs->next()) total = rs->longLongIntForColumnIndex(0);
  });
  return total;
}

std::string Folded(const std::string& s) { return StoreSearchRoutes::folded(s); }

std::string StringOf(const id& o) {
  auto s = as<NSString>(o);
  return s ? s->utf8() : std::string();
}

std::string OriginOf(const LocalHTTPRequest& r) { return "http://" + r.header("host"); }

// A catalog record as the picker reads it.
Ref<NSDictionary> QueryItem(const Ref<NSDictionary>& record) {
  auto item = NSMutableDictionary::dictionary();
  for (const char* k : {"id", "title", "cover"})
    if (auto v = as<NSString>(record->objectForKey(NSString::fromUTF8(k))))
      item->setObject_forKey(v, NSString::fromUTF8(k));
  auto intro = as<NSString>(record->objectForKey("summary"_ns));
  item->setObject_forKey(intro ? intro : NSString::string(), "intro"_ns);
  auto roles = NSMutableArray::array();
  if (auto authors = as<NSArray>(record->objectForKey("author_name"_ns)))
    for (const id& a : *authors)
      if (auto name = as<NSString>(a)) roles->addObject(NSArray::of({"Author"_ns, name}));
  item->setObject_forKey(roles, "role"_ns);
  return item;
}

// A serial's cover and authors (its detail's "authors", joined by ", ").
void AddSerialLook(ServiceCore& s, const std::string& serialID,
                   const Ref<NSMutableDictionary>& item) {
  const std::string text = SerialRoutes::detail(s, serialID);
  if (text.empty()) return;
  auto answer = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      NSData::dataWithBytes_length(text.data(), text.size()), 0, nullptr));
  auto detail = answer ? as<NSDictionary>(answer->objectForKey("item"_ns)) : nullptr;
  if (!detail) return;
  if (const std::string cover = StringOf(detail->objectForKey("cover"_ns)); !cover.empty())
    item->setObject_forKey(NSString::fromUTF8(cover), "cover"_ns);
  auto roles = NSMutableArray::array();
  if (auto authors = as<NSString>(detail->objectForKey("authors"_ns));
      authors && authors->length()) {
    auto names = authors->componentsSeparatedByString(", "_ns);
    for (const id& a : *names) roles->addObject(NSArray::of({"Author"_ns, a}));
  }
  item->setObject_forKey(roles, "role"_ns);
}

bool Matches(const Ref<NSDictionary>& record, const std::string& folded) {
  if (Folded(StringOf(record->objectForKey("title"_ns))).find(folded) != std::string::npos)
    return true;
  if (auto authors = as<NSArray>(record->objectForKey("author_name"_ns)))
    for (const id& a : *authors)
      if (Folded(StringOf(a)).find(folded) != std::string::npos) return true;
  return false;
}

std::string Secret(ServiceCore& s) { return s.setting(kReviewSecretSetting); }

// The routes' handlers.

void OnUserFavListFavs(ServiceCore* s, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  if (SetAnswer(*s, "list_favs", out)) return;
  const std::string user = PostUser(*s, r, out);
  if (user.empty()) return;
  const std::string type = r.param("type");
  if (type != "0" && type != "1") return Result(out, 1);
  Json(out, NSDictionary::of(
                {{"result"_ns, NSNumber::numberWithInt(0)},
                 {"total"_ns, NSNumber::numberWithLongLong(Count(*s, user, "fav" + type))}}));
}

void OnUserFeedList(ServiceCore* s, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  if (SetAnswer(*s, "feed", out)) return;
  const std::string user = PostUser(*s, r, out);
  if (user.empty()) return;
  Json(out,
       NSDictionary::of({{"result"_ns, NSNumber::numberWithInt(0)},
                         {"total"_ns, NSNumber::numberWithLongLong(Count(*s, user, "feed"))}}));
}

void OnReadstatBooks(ServiceCore* s, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  if (SetAnswer(*s, "books", out)) return;
  const std::string user = PostUser(*s, r, out);
  if (user.empty()) return;
  // The client sends the last entry's time as a decimal text; a fraction
  // is cut off.
  std::string stamp = r.param("timestamp");
  if (auto dot = stamp.find('.'); dot != std::string::npos) stamp = stamp.substr(0, dot);
  long long before = 0;
  if (!WholeNumber(stamp, &before)) return Result(out, 1);
  auto list = NSMutableArray::array();
  bool more = false;
  s->store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery(
        "SELECT book_id, title, read_time FROM readstat_books WHERE user_id = ? AND (? = 0 OR "
        "read_time < ?)"
        " ORDER BY read_time DESC, book_id LIMIT ?"_ns,
        NSString::fromUTF8(user), NSNumber::numberWithLongLong(before),
        NSNumber::numberWithLongLong(before), NSNumber::numberWithInt(kReadPage + 1));
    while (rs && rs->next()) {
      if (list->count() == static_cast<NSUInteger>(kReadPage)) {
        more = true;
        break;
      }
      list->addObject(NSDictionary::of(
          {{"id"_ns, rs->stringForColumnIndex(0)},
           {"title"_ns, rs->stringForColumnIndex(1)},
           {"read_time"_ns, NSNumber::numberWithLongLong(rs->longLongIntForColumnIndex(2))}}));
    }
  });
  // The catalog's cover and contributors, and the user's stored score.
  auto records = StoreBookRoutes::catalogRecords(*s, OriginOf(r));
  auto items = NSMutableArray::array();
  for (const id& o : *list) {
    auto item = NSMutableDictionary::dictionaryWithDictionary(as<NSDictionary>(o));
    const std::string book = StringOf(item->objectForKey("id"_ns));
    bool found = false;
    for (const id& c : *records)
      if (auto record = as<NSDictionary>(c);
          record && StringOf(record->objectForKey("id"_ns)) == book) {
        auto q = QueryItem(record);
        if (auto cover = q->objectForKey("cover"_ns)) item->setObject_forKey(cover, "cover"_ns);
        item->setObject_forKey(q->objectForKey("role"_ns), "role"_ns);
        found = true;
        break;
      }
    if (!found) AddSerialLook(*s, book, item);
    const long long rate = CommentRoutes::scoreOf(*s, user, CommentRoutes::exchangeIdFor(book));
    if (rate > 0) item->setObject_forKey(NSNumber::numberWithLongLong(rate), "rate"_ns);
    items->addObject(item);
  }
  Json(out, NSDictionary::of({{"result"_ns, NSNumber::numberWithInt(0)},
                              {"data"_ns, items},
                              {"more"_ns, NSNumber::numberWithBool(more)}}));
}

void OnReadstatRemoveBook(ServiceCore* s, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  if (SetAnswer(*s, "remove_book", out)) return;
  const std::string user = PostUser(*s, r, out);
  if (user.empty()) return;
  const std::string book = r.param("book_id");
  if (!Plain(book, kMaxIdBytes)) return Result(out, 1);
  s->store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    db->executeUpdate("DELETE FROM readstat_books WHERE user_id = ? AND book_id = ?"_ns,
                      NSString::fromUTF8(user), NSString::fromUTF8(book));
  });
  Result(out, 0);
}

void OnStoreLibQuery(ServiceCore* s, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  if (SetAnswer(*s, "query", out)) return;
  const std::string keyword = r.param("s");
  long long start = 0, count = kMaxQueryItems;
  if (!r.param("start").empty() && !WholeNumber(r.param("start"), &start)) return Result(out, 1);
  if (!r.param("count").empty() && !WholeNumber(r.param("count"), &count)) return Result(out, 1);
  if (count > kMaxQueryItems) count = kMaxQueryItems;
  if (!Plain(keyword, kMaxKeywordBytes)) return Result(out, 1);
  const std::string folded = Folded(keyword);
  auto items = NSMutableArray::array();
  long long skipped = 0;
  auto records = StoreBookRoutes::catalogRecords(*s, OriginOf(r));
  if (!folded.empty())
    for (const id& o : *records) {
      auto record = as<NSDictionary>(o);
      if (!record || !Matches(record, folded)) continue;
      if (skipped++ < start) continue;
      if (static_cast<long long>(items->count()) >= count) break;
      items->addObject(QueryItem(record));
    }
  Json(out, NSDictionary::of({{"result"_ns, NSNumber::numberWithInt(0)}, {"items"_ns, items}}));
}

// The id is one segment however it was escaped: everything after "id/".
void OnStoreLibId(ServiceCore* s, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  if (SetAnswer(*s, "lookup", out)) return;
  const std::string bookID = r.matches.empty() ? "" : r.matches[0];
  auto records = StoreBookRoutes::catalogRecords(*s, OriginOf(r));
  if (Plain(bookID, kMaxIdBytes))
    for (const id& o : *records)
      if (auto record = as<NSDictionary>(o);
          record && StringOf(record->objectForKey("id"_ns)) == bookID)
        return Json(out, NSDictionary::of({{"result"_ns, NSNumber::numberWithInt(0)},
                                           {"source"_ns, "1"_ns},
                                           {"id"_ns, NSString::fromUTF8(bookID)}}));
  Json(out, NSDictionary::of(
                {{"result"_ns, NSNumber::numberWithInt(1)}, {"message"_ns, "no such book"_ns}}));
}

void OnAddReview(ServiceCore* s, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  const std::string user = AccountRoutes::signedInUser(*s, r);
  if (user.empty()) return Result(out, kSignedOut, 403);
  const std::string want = reviewFormKey(*s, AccountRoutes::requestCookie(r, "token"));
  const std::string key = r.param("key");
  if (want.empty() || key.size() != want.size() ||
      CRYPTO_memcmp(key.data(), want.data(), want.size()) != 0)
    return Result(out, 1, 403);
  const std::string book = r.param("book_id"), title = r.param("title"),
                    content = r.param("content");
  const bool western = AccountRoutes::requestCookie(r, "is_western") == "true";
  // Refusals the reader can act on say why, in the page's language.
  auto refuse = [&](const char* zh, const char* en) {
    Json(out, NSDictionary::of({{"result"_ns, NSNumber::numberWithInt(1)},
                                {"msg"_ns, NSString::fromUTF8(western ? en : zh)}}));
  };
  long long score = 0;
  if (!Plain(book, kMaxIdBytes) || !WholeNumber(r.param("score"), &score) || score < 1 || score > 5)
    return refuse("请先评分", "Please rate the book first");
  if (!Plain(title, kMaxReviewTitleBytes, true))
    return refuse("书评标题太长了", "The title is too long");
  if (content.size() > kMaxReviewBytes)
    return refuse("书评太长了，请删减一些", "The review is too long, please shorten it");
  if (!content.empty() && !NSString::fromUTF8(content))
    return refuse("书评里有无法识别的文字", "The review has unreadable text");
  if (content.find_first_not_of(" \t\r\n") == std::string::npos)
    return refuse("请写下书评内容", "Please write your review");
  s->store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    db->executeUpdate(
        "INSERT INTO store_reviews (book_id, user_id, score, title, content, made) VALUES (?, ?, ?, ?, ?, ?)"_ns,
        NSString::fromUTF8(book), NSString::fromUTF8(user), NSNumber::numberWithLongLong(score),
        NSString::fromUTF8(title), NSString::fromUTF8(content),
        NSNumber::numberWithLongLong(static_cast<long long>(time(nullptr))));
  });
  Result(out, 0);
}

void OnStoreReviewList(ServiceCore* s, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  const std::string book = r.param("book_id");
  if (!Plain(book, kMaxIdBytes)) return Result(out, 1);
  auto items = NSMutableArray::array();
  s->store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery(
        "SELECT user_id, score, title, content FROM store_reviews WHERE book_id = ? ORDER BY rowid DESC LIMIT 100"_ns,
        NSString::fromUTF8(book));
    while (rs && rs->next())
      items->addObject(NSDictionary::of(
          {{"user_id"_ns, rs->stringForColumnIndex(0)},
           {"score"_ns, NSNumber::numberWithLongLong(rs->longLongIntForColumnIndex(1))},
           {"title"_ns, rs->stringForColumnIndex(2)},
           {"content"_ns, rs->stringForColumnIndex(3)}}));
  });
  Json(out, NSDictionary::of({{"result"_ns, NSNumber::numberWithInt(0)}, {"items"_ns, items}}));
}

void Install(ServiceCore& service) {
  ServiceCore* s = &service;
  const struct {
    const char* method;
    const char* path;
    void (*handler)(ServiceCore*, const LocalHTTPRequest&, LocalHTTPResponse&);
  } routes[] = {
      {"POST", "/discover/user/fav/list_favs", OnUserFavListFavs},
      {"POST", "/discover/user/feed/list", OnUserFeedList},
      {"POST", "/sync/readstat/books", OnReadstatBooks},
      {"POST", "/sync/readstat/remove_book", OnReadstatRemoveBook},
      {"GET", "/store/v0/lib/query", OnStoreLibQuery},
      {"GET", "/store/v0/lib/id/(.+)", OnStoreLibId},
      // A form POST as well: a long review does not fit in an address.
      {"GET", "/store/v0/review/add", OnAddReview},
      {"POST", "/store/v0/review/add", OnAddReview},
      {"GET", "/store/v0/review/list", OnStoreReviewList},
  };
  for (const auto& e : routes)
    service.route(
        e.method, e.path,
        [s, h = e.handler](const LocalHTTPRequest& r, LocalHTTPResponse& out) { h(s, r, out); });
}

}  // namespace

void install(ServiceCore& service) {
  service.addMigration("discover_counts", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE discover_counts (user_id TEXT NOT NULL, kind TEXT NOT NULL, total INTEGER "
        "NOT NULL,"
        " PRIMARY KEY (user_id, kind));"
        "CREATE TABLE readstat_books (user_id TEXT NOT NULL, book_id TEXT NOT NULL, title TEXT NOT "
        "NULL,"
        " read_time INTEGER NOT NULL, PRIMARY KEY (user_id, book_id));"
        "CREATE TABLE store_reviews (book_id TEXT NOT NULL, user_id TEXT NOT NULL, score INTEGER "
        "NOT NULL,"
        " title TEXT NOT NULL, content TEXT NOT NULL, made INTEGER NOT NULL);"_ns);
  });
  if (Secret(service).empty()) {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) == 1)
      service.setSetting(kReviewSecretSetting, Hex(bytes, sizeof bytes));
  }
  Install(service);
}

void setCount(ServiceCore& service, const std::string& userID, const std::string& kind,
              long long total) {
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    db->executeUpdate(
        "INSERT OR REPLACE INTO discover_counts (user_id, kind, total) VALUES (?, ?, ?)"_ns,
        NSString::fromUTF8(userID), NSString::fromUTF8(kind), NSNumber::numberWithLongLong(total));
  });
}

void addReadBook(ServiceCore& service, const std::string& userID, const std::string& bookID,
                 const std::string& title, long long readTime) {
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    db->executeUpdate(
        "INSERT OR REPLACE INTO readstat_books (user_id, book_id, title, read_time) VALUES (?, ?, ?, ?)"_ns,
        NSString::fromUTF8(userID), NSString::fromUTF8(bookID), NSString::fromUTF8(title),
        NSNumber::numberWithLongLong(readTime));
  });
}

int readBookCount(ServiceCore& service, const std::string& userID) {
  int n = 0;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery("SELECT COUNT(*) FROM readstat_books WHERE user_id = ?"_ns,
                               NSString::fromUTF8(userID));
    if (rs && rs->next()) n = static_cast<int>(rs->longLongIntForColumnIndex(0));
  });
  return n;
}

std::string reviewFormKey(ServiceCore& service, const std::string& token) {
  const std::string secret = Secret(service);
  if (secret.empty() || token.empty()) return "";
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
            reinterpret_cast<const unsigned char*>(token.data()), token.size(), mac, &len))
    return "";
  return Hex(mac, len);
}

std::vector<Review> reviews(ServiceCore& service, const std::string& bookID, size_t limit) {
  std::vector<Review> out;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery(
        "SELECT score, title, content FROM store_reviews WHERE book_id = ? ORDER BY rowid DESC LIMIT ?"_ns,
        NSString::fromUTF8(bookID), NSNumber::numberWithLongLong(static_cast<long long>(limit)));
    while (rs && rs->next()) {
      auto title = rs->stringForColumnIndex(1), content = rs->stringForColumnIndex(2);
      out.push_back({static_cast<int>(rs->longLongIntForColumnIndex(0)), title ? title->utf8() : "",
                     content ? content->utf8() : ""});
    }
  });
  return out;
}

int reviewCount(ServiceCore& service, const std::string& bookID) {
  int n = 0;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery("SELECT COUNT(*) FROM store_reviews WHERE book_id = ?"_ns,
                               NSString::fromUTF8(bookID));
    if (rs && rs->next()) n = static_cast<int>(rs->longLongIntForColumnIndex(0));
  });
  return n;
}

}  // namespace DiscoverRoutes
