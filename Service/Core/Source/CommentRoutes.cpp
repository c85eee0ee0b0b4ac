#include "Service/Core/Header/CommentRoutes.h"

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Header/SyncRoutes.h"
#include "Service/Core/Source/RouteGuard.h"

namespace CommentRoutes {
namespace {

using route_guard::Json;

using route_guard::WholeNumber;

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      static const char* hex = "0123456789abcdef";
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void json(LocalHTTPResponse& out, const std::string& body) {
  out.status = 200;
  out.contentType = "application/json; charset=utf-8";
  out.body = body;
}

bool Plain(const std::string& s, size_t cap, bool allowEmpty = false) {
  if ((s.empty() && !allowEmpty) || s.size() > cap) return false;
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return false;
  return s.empty() || NSString::fromUTF8(s) != nullptr;
}

// Text of any length up to the cap that is UTF-8 (line breaks allowed).
bool Utf8Within(const std::string& s, size_t cap) {
  return s.size() <= cap && (s.empty() || NSString::fromUTF8(s) != nullptr);
}

void Result(LocalHTTPResponse& out, long long code) {
  Json(out, NSDictionary::of({{"result"_ns, NSNumber::numberWithLongLong(code)}}));
}

// The caller's account, or "" with the answer made: 1003 for no live
// session, 1 for a bad anti-forgery pair (when asked for).
std::string Caller(ServiceCore& s, const LocalHTTPRequest& r, LocalHTTPResponse& out, bool csrf) {
  std::string user = AccountRoutes::signedInUser(s, r);
  if (user.empty()) {
    Result(out, AccountRoutes::kTokenExpired);
    return "";
  }
  if (csrf && !SyncRoutes::csrfChecks(s, r)) {
    Result(out, 1);
    return "";
  }
  return user;
}

Ref<NSDictionary> CommentRow(const Ref<SQLiteResultSet>& rs) {
  return NSDictionary::of(
      {{"comment_id"_ns, NSString::stringWithFormat("%lld", rs->longLongIntForColumnIndex(0))},
       {"book_id"_ns, rs->stringForColumnIndex(1)},
       {"user_id"_ns, NSNumber::numberWithLongLong(rs->longLongIntForColumnIndex(2))},
       {"rate"_ns, NSNumber::numberWithLongLong(rs->longLongIntForColumnIndex(3))},
       {"title"_ns, rs->stringForColumnIndex(4)},
       {"content"_ns, rs->stringForColumnIndex(5)},
       {"useful"_ns, NSNumber::numberWithLongLong(rs->longLongIntForColumnIndex(6))}});
}

void Paging(const LocalHTTPRequest& r, long long* start, long long* count) {
  *start = 0;
  *count = 20;
  WholeNumber(r.param("start_index"), start);
  WholeNumber(r.param("count"), count);
  if (*count > kMaxPage) *count = kMaxPage;
}

void InstallScores(ServiceCore& service) {
  ServiceCore* s = &service;
  service.route(
      "POST", "/discover/user/comment/get_book",
      [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
        const std::string user = Caller(*s, r, out, true);
        if (user.empty()) return;
        const std::string book = r.param("book_id");
        if (!Plain(book, kMaxIdBytes)) return Result(out, 1);
        long long rate = scoreOf(*s, user, book);
        Json(out, NSDictionary::of(
                      {{"result"_ns, NSNumber::numberWithInt(0)},
                       {"data"_ns,
                        NSDictionary::of({{"rate"_ns, NSNumber::numberWithLongLong(rate)}})}}));
      });
  service.route(
      "POST", "/discover/user/comment/book/create",
      [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
        const std::string user = Caller(*s, r, out, true);
        if (user.empty()) return;
        const std::string book = r.param("book_id"), title = r.param("title"),
                          content = r.param("content");
        long long rate = 0;
        if (!Plain(book, kMaxIdBytes) || !WholeNumber(r.param("rate"), &rate) || rate < 1 ||
            rate > 5 || !Plain(title, kMaxTitleBytes, true) ||
            !Utf8Within(content, kMaxContentBytes))
          return Result(out, 1);
        const bool comment = r.params.count("content") > 0;
        if (!comment && scoreOf(*s, user, book) == rate) return Result(out, kUnchangedScore);
        s->store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
          db->executeUpdate(
              "INSERT OR REPLACE INTO comment_scores (user_id, book_id, rate) VALUES (?, ?, ?)"_ns,
              NSString::fromUTF8(user), NSString::fromUTF8(book),
              NSNumber::numberWithLongLong(rate));
          if (comment)
            db->executeUpdate(
                "INSERT INTO comment_comments (book_id, user_id, rate, title, content, useful) VALUES (?, ?, ?, ?, ?, 0)"_ns,
                NSString::fromUTF8(book), NSString::fromUTF8(user),
                NSNumber::numberWithLongLong(rate), NSString::fromUTF8(title),
                NSString::fromUTF8(content));
        });
        Result(out, 0);
      });
}

void InstallComments(ServiceCore& service) {
  ServiceCore* s = &service;
  const std::string root = "/comment/v0/";
  auto list = [s](bool mine) {
    return [s, mine](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
      const std::string user = Caller(*s, r, out, false);
      if (user.empty()) return;
      long long start = 0, count = 0;
      Paging(r, &start, &count);
      auto comments = NSMutableArray::array();
      s->store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
        auto rs =
            mine ? db->executeQuery(
                       "SELECT c.rowid, c.book_id, COALESCE(a.rowid, 0), c.rate, c.title, "
                       "c.content, c.useful"
                       " FROM comment_comments c LEFT JOIN account_users a ON a.user_id = c.user_id"
                       " WHERE c.user_id = ? OR c.rowid IN (SELECT comment_id FROM comment_replies "
                       "WHERE user_id = ?)"
                       " ORDER BY c.rowid DESC LIMIT ? OFFSET ?"_ns,
                       NSString::fromUTF8(user), NSString::fromUTF8(user),
                       NSNumber::numberWithLongLong(count), NSNumber::numberWithLongLong(start))
                 : db->executeQuery(
                       "SELECT c.rowid, c.book_id, COALESCE(a.rowid, 0), c.rate, c.title, "
                       "c.content, c.useful"
                       " FROM comment_comments c LEFT JOIN account_users a ON a.user_id = c.user_id"
                       " ORDER BY c.useful DESC, c.rowid DESC LIMIT ? OFFSET ?"_ns,
                       NSNumber::numberWithLongLong(count), NSNumber::numberWithLongLong(start));
        while (rs && rs->next()) comments->addObject(CommentRow(rs));
      });
      Json(out, NSDictionary::of(
                    {{"result"_ns, NSNumber::numberWithInt(0)}, {"comments"_ns, comments}}));
    };
  };
  service.route("POST", root + "get_useful_comments", list(false));
  service.route("POST", root + "get_user_involved_comments", list(true));
  service.route(
      "POST", root + "vote_comment", [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
        const std::string user = Caller(*s, r, out, false);
        if (user.empty()) return;
        long long comment = 0;
        if (!WholeNumber(r.param("comment_id"), &comment) || r.param("useful") != "1")
          return Result(out, 1);
        int changed = 0;
        s->store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
          db->executeUpdate("UPDATE comment_comments SET useful = useful + 1 WHERE rowid = ?"_ns,
                            NSNumber::numberWithLongLong(comment));
          changed = db->changes();
        });
        Result(out, changed ? 0 : kNoSuchComment);
      });
  service.route(
      "POST", root + "add_comment_reply", [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
        const std::string user = Caller(*s, r, out, false);
        if (user.empty()) return;
        long long comment = 0;
        const std::string content = r.param("content"), replyTo = r.param("reply_to");
        if (!WholeNumber(r.param("comment_id"), &comment) || content.empty() ||
            !Utf8Within(content, kMaxContentBytes) || !Plain(replyTo, kMaxIdBytes, true))
          return Result(out, 1);
        s->store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
          db->executeUpdate(
              "INSERT INTO comment_replies (comment_id, user_id, content, reply_to) VALUES (?, ?, ?, ?)"_ns,
              NSNumber::numberWithLongLong(comment), NSString::fromUTF8(user),
              NSString::fromUTF8(content), NSString::fromUTF8(replyTo));
        });
        Result(out, 0);
      });
  service.route("POST", root + "get_reply", [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    const std::string user = Caller(*s, r, out, false);
    if (user.empty()) return;
    long long comment = 0, start = 0, count = 0;
    if (!WholeNumber(r.param("comment_id"), &comment)) return Result(out, 1);
    Paging(r, &start, &count);
    auto replies = NSMutableArray::array();
    s->store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      auto rs = db->executeQuery(
          "SELECT r.rowid, COALESCE(a.rowid, 0), r.content, r.reply_to FROM comment_replies r"
          " LEFT JOIN account_users a ON a.user_id = r.user_id WHERE r.comment_id = ? ORDER BY "
          "r.rowid"
          " LIMIT ? OFFSET ?"_ns,
          NSNumber::numberWithLongLong(comment), NSNumber::numberWithLongLong(count),
          NSNumber::numberWithLongLong(start));
      while (rs && rs->next())
        replies->addObject(NSDictionary::of(
            {{"reply_id"_ns, NSString::stringWithFormat("%lld", rs->longLongIntForColumnIndex(0))},
             {"user_id"_ns, NSNumber::numberWithLongLong(rs->longLongIntForColumnIndex(1))},
             {"content"_ns, rs->stringForColumnIndex(2)},
             {"reply_to"_ns, rs->stringForColumnIndex(3)}}));
    });
    Json(out, NSDictionary::of({{"result"_ns, NSNumber::numberWithInt(0)}, {"reply"_ns, replies}}));
  });
}

}  // namespace

long long publicUserId(ServiceCore& service, const std::string& userID) {
  long long n = 0;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery("SELECT rowid FROM account_users WHERE user_id = ?"_ns,
                               NSString::fromUTF8(userID));
    if (rs && rs->next()) n = rs->longLongIntForColumnIndex(0);
  });
  return n;
}

long long scoreOf(ServiceCore& service, const std::string& userID, const std::string& bookID) {
  long long rate = 0;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs =
        db->executeQuery("SELECT rate FROM comment_scores WHERE user_id = ? AND book_id = ?"_ns,
                         NSString::fromUTF8(userID), NSString::fromUTF8(bookID));
    if (rs && rs->next()) rate = rs->longLongIntForColumnIndex(0);
  });
  return rate;
}

std::string exchangeIdFor(const std::string& sourceId) {
  static const char* hex = "0123456789abcdef";
  std::string id = "c_";
  for (unsigned char c : sourceId.substr(0, 256)) {
    id += hex[c >> 4];
    id += hex[c & 15];
  }
  return id;
}

void install(ServiceCore& service) {
  service.addMigration("comment_scores", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE comment_scores (user_id TEXT NOT NULL, book_id TEXT NOT NULL, rate INTEGER "
        "NOT NULL,"
        " PRIMARY KEY (user_id, book_id));"
        "CREATE TABLE comment_comments (book_id TEXT NOT NULL, user_id TEXT NOT NULL, rate INTEGER "
        "NOT NULL,"
        " title TEXT NOT NULL, content TEXT NOT NULL, useful INTEGER NOT NULL);"
        "CREATE TABLE comment_replies (comment_id INTEGER NOT NULL, user_id TEXT NOT NULL, content "
        "TEXT NOT NULL,"
        " reply_to TEXT NOT NULL);"_ns);
  });
  InstallScores(service);
  InstallComments(service);
  service.route("GET", "/store/v0/lib/exchange_id",
                [&service](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
                  const std::string source = r.param("source_id");
                  if (source.empty()) {
                    out.status = 400;
                    out.body = "no source_id";
                    return;
                  }
                  const std::string mode = service.setting(kAnswerSetting);
                  if (mode == "text") {
                    out.body = "exchange " + source;
                    return;
                  }
                  if (mode.rfind("id:", 0) == 0) {
                    json(out, "{\"id\": " + quoted(mode.substr(3)) + ", \"result\": 0}");
                    return;
                  }
                  json(out, "{\"id\": " + quoted(exchangeIdFor(source)) + ", \"result\": 0}");
                });
  service.route("GET", "/store/v0/comment/book/([A-Za-z0-9_-]+)",
                [&service](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
                  if (service.setting(kAnswerSetting) == "text") {
                    out.body = "comments";
                    return;
                  }
                  const std::string id = r.matches.empty() ? std::string() : r.matches[0];
                  std::string total = service.setting(std::string(kTotalSettingPrefix) + id);
                  bool number = !total.empty() && total.size() < 19;
                  for (char c : total) number = number && c >= '0' && c <= '9';
                  json(out, "{\"total\": " + (number ? total : std::string("0")) + "}");
                });
}

}  // namespace CommentRoutes
