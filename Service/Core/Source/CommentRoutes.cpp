#include "Service/Core/Header/CommentRoutes.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Header/SyncRoutes.h"
#include "Service/Core/Source/ResultAnswer.h"
#include "Service/Core/Source/RouteGuard.h"

namespace CommentRoutes {
namespace {

using result_answer::Result;
using route_guard::ColumnText;
using route_guard::Json;
using route_guard::JsonString;
using route_guard::Plain;

using route_guard::WholeNumber;

void json(LocalHTTPResponse& out, const std::string& body) {
  out.status = 200;
  out.contentType = "application/json; charset=utf-8";
  out.body = body;
}

// Text of any length up to the cap that is UTF-8 (line breaks allowed).
bool Utf8Within(const std::string& s, size_t cap) {
  return s.size() <= cap && (s.empty() || NSString::fromUTF8(s) != nullptr);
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

// A comment or reply as read from the store; lists name its author by
// the account's public number, which the accounts area answers.
struct Row {
  long long id = 0, rate = 0, useful = 0;
  std::string book, user, title, content, replyTo;
};

std::set<std::string> Authors(const std::vector<Row>& rows) {
  std::set<std::string> users;
  for (const auto& row : rows) users.insert(row.user);
  return users;
}

long long NumberOf(const std::map<std::string, long long>& numbers, const std::string& user) {
  auto it = numbers.find(user);
  return it == numbers.end() ? 0 : it->second;
}

Ref<NSArray> CommentList(ServiceCore& s, const std::vector<Row>& rows) {
  const auto numbers = AccountRoutes::publicNumbers(s, Authors(rows));
  auto comments = NSMutableArray::array();
  for (const auto& row : rows)
    comments->addObject(
        NSDictionary::of({{"comment_id"_ns, NSString::stringWithFormat("%lld", row.id)},
                          {"book_id"_ns, NSString::fromUTF8(row.book)},
                          {"user_id"_ns, NSNumber::numberWithLongLong(NumberOf(numbers, row.user))},
                          {"rate"_ns, NSNumber::numberWithLongLong(row.rate)},
                          {"title"_ns, NSString::fromUTF8(row.title)},
                          {"content"_ns, NSString::fromUTF8(row.content)},
                          {"useful"_ns, NSNumber::numberWithLongLong(row.useful)}}));
  return comments;
}

Ref<NSArray> ReplyList(ServiceCore& s, const std::vector<Row>& rows) {
  const auto numbers = AccountRoutes::publicNumbers(s, Authors(rows));
  auto replies = NSMutableArray::array();
  for (const auto& row : rows)
    replies->addObject(
        NSDictionary::of({{"reply_id"_ns, NSString::stringWithFormat("%lld", row.id)},
                          {"user_id"_ns, NSNumber::numberWithLongLong(NumberOf(numbers, row.user))},
                          {"content"_ns, NSString::fromUTF8(row.content)},
                          {"reply_to"_ns, NSString::fromUTF8(row.replyTo)}}));
  return replies;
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
      std::vector<Row> rows;
      s->store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
        auto rs =
            mine ? db->executeQuery(
                       "SELECT rowid, book_id, user_id, rate, title, content, useful"
                       " FROM comment_comments"
                       " WHERE user_id = ? OR rowid IN (SELECT comment_id FROM comment_replies "
                       "WHERE user_id = ?)"
                       " ORDER BY rowid DESC LIMIT ? OFFSET ?"_ns,
                       NSString::fromUTF8(user), NSString::fromUTF8(user),
                       NSNumber::numberWithLongLong(count), NSNumber::numberWithLongLong(start))
                 : db->executeQuery(
                       "SELECT rowid, book_id, user_id, rate, title, content, useful"
                       " FROM comment_comments"
                       " ORDER BY useful DESC, rowid DESC LIMIT ? OFFSET ?"_ns,
                       NSNumber::numberWithLongLong(count), NSNumber::numberWithLongLong(start));
        while (rs && rs->next())
          rows.push_back({.id = rs->longLongIntForColumnIndex(0),
                          .rate = rs->longLongIntForColumnIndex(3),
                          .useful = rs->longLongIntForColumnIndex(6),
                          .book = ColumnText(rs, 1),
                          .user = ColumnText(rs, 2),
                          .title = ColumnText(rs, 4),
                          .content = ColumnText(rs, 5),
                          .replyTo = {}});
      });
      Json(out, NSDictionary::of({{"result"_ns, NSNumber::numberWithInt(0)},
                                  {"comments"_ns, CommentList(*s, rows)}}));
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
    std::vector<Row> rows;
    s->store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      auto rs = db->executeQuery(
          "SELECT rowid, user_id, content, reply_to FROM comment_replies WHERE comment_id = ?"
          " ORDER BY rowid LIMIT ? OFFSET ?"_ns,
          NSNumber::numberWithLongLong(comment), NSNumber::numberWithLongLong(count),
          NSNumber::numberWithLongLong(start));
      while (rs && rs->next())
        rows.push_back({.id = rs->longLongIntForColumnIndex(0),
                        .rate = 0,
                        .useful = 0,
                        .book = {},
                        .user = ColumnText(rs, 1),
                        .title = {},
                        .content = ColumnText(rs, 2),
                        .replyTo = ColumnText(rs, 3)});
    });
    Json(out, NSDictionary::of(
                  {{"result"_ns, NSNumber::numberWithInt(0)}, {"reply"_ns, ReplyList(*s, rows)}}));
  });
}

}  // namespace

long long publicUserId(ServiceCore& service, const std::string& userID) {
  return AccountRoutes::publicNumber(service, userID);
}

void setScore(ServiceCore& service, const std::string& userID, const std::string& bookID,
              long long rate) {
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    db->executeUpdate(
        "INSERT OR REPLACE INTO comment_scores (user_id, book_id, rate) VALUES (?, ?, ?)"_ns,
        NSString::fromUTF8(userID), NSString::fromUTF8(bookID), NSNumber::numberWithLongLong(rate));
  });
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
  const std::string bytes = sourceId.substr(0, 256);
  return "c_" +
         route_guard::Hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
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
                    json(out, "{\"id\": " + JsonString(mode.substr(3)) + ", \"result\": 0}");
                    return;
                  }
                  json(out, "{\"id\": " + JsonString(exchangeIdFor(source)) + ", \"result\": 0}");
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
