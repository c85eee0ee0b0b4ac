#include "Service/Core/Header/CloudShelfRoutes.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Source/CodeAnswer.h"

namespace CloudShelfRoutes {
namespace {

constexpr size_t kMaxDataBytes = size_t{4} << 20;
constexpr size_t kMaxIdBytes = 512;
constexpr size_t kMaxGroupBytes = 1024;
constexpr long long kMaxPage = 500;
constexpr long long kMaxHistory = 200;
const char* const kTypes[] = {"0", "1", "3"};

std::vector<id> Each(const Ref<NSArray>& a) {
  std::vector<id> out;
  if (a)
    for (NSUInteger i = 0; i < a->count(); ++i) out.push_back(a->objectAtIndex(i));
  return out;
}

// A whole number from a number or a decimal text; false for anything else.
bool Number(const id& v, long long* out) {
  if (auto n = as<NSNumber>(v)) {
    double d = n->doubleValue();
    if (!(d >= -9.2e18 && d <= 9.2e18)) return false;
    *out = n->longLongValue();
    return true;
  }
  if (auto s = as<NSString>(v)) {
    std::string t = s->utf8();
    if (t.empty() || t.size() > 20) return false;
    char* end = nullptr;
    long long x = std::strtoll(t.c_str(), &end, 10);
    if (!end || *end) return false;
    *out = x;
    return true;
  }
  return false;
}

bool CappedString(const id& v, size_t cap, std::string* out) {
  auto s = as<NSString>(v);
  if (!s) return false;
  *out = s->utf8();
  return out->size() <= cap;
}

Ref<NSDictionary> DataParam(const LocalHTTPRequest& r) {
  std::string text = r.param("data");
  if (text.empty() || text.size() > kMaxDataBytes) return nullptr;
  auto data = NSData::dataWithBytes_length(text.data(), text.size());
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(data, 0, nullptr));
}

long long WallMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

class Area {
 public:
  explicit Area(ServiceCore& s) : s_(s) {}

  long long version(const Ref<SQLiteDatabase>& db, const std::string& user,
                    const std::string& type) {
    auto rs = db->executeQuery(
        "SELECT version FROM cloud_versions WHERE user_id = ? AND type = ?"_ns, user, type);
    long long v = 0;
    if (rs && rs->next()) v = rs->longLongIntForColumnIndex(0);
    return v;
  }

  // Server stamps only grow, also when the wall clock steps back.
  long long stamp(const Ref<SQLiteDatabase>& db, const std::string& user) {
    auto rs =
        db->executeQuery("SELECT max(server_time) FROM cloud_shelf WHERE user_id = ?"_ns, user);
    long long last = 0;
    if (rs && rs->next()) last = rs->longLongIntForColumnIndex(0);
    if (rs) rs->close();
    return std::max(WallMs(), last + 1);
  }

  void pull(const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    std::string user = AccountRoutes::signedInUser(s_, r);
    if (user.empty()) return CodeAnswer(out, kNoSession);
    auto query = DataParam(r);
    if (!query) return CodeAnswer(out, kBadRequest);
    auto data = NSMutableDictionary::dictionary();
    s_.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      for (const char* type : kTypes) {
        auto state = as<NSDictionary>(query->objectForKey(NSString::fromUTF8(type)));
        if (!state) continue;
        long long offset = 0, count = 0, t = 0;
        if (!Number(state->objectForKey("offset"_ns), &offset) ||
            !Number(state->objectForKey("count"_ns), &count) ||
            !Number(state->objectForKey("t"_ns), &t) || offset < 0 || count < 0)
          continue;
        count = std::min(count, kMaxPage);
        auto books = NSMutableArray::array();
        long long total = 0;
        auto rs = db->executeQuery(
            "SELECT count(*) FROM cloud_shelf WHERE user_id = ? AND type = ? AND server_time > ?"_ns,
            user, type, t);
        if (rs && rs->next()) total = rs->longLongIntForColumnIndex(0);
        if (rs) rs->close();
        if (count > 0) {
          rs = db->executeQuery(
              "SELECT book_id, status, server_time, client_time, grp FROM cloud_shelf "
              "WHERE user_id = ? AND type = ? AND server_time > ? ORDER BY server_time, book_id LIMIT ? OFFSET ?"_ns,
              user, type, t, count, offset);
          while (rs && rs->next()) {
            books->addObject(
                NSDictionary::of({{"book_id"_ns, rs->stringForColumnIndex(0)},
                                  {"status"_ns, box(rs->longLongIntForColumnIndex(1))},
                                  {"server_change_time"_ns, box(rs->longLongIntForColumnIndex(2))},
                                  {"client_change_time"_ns, box(rs->longLongIntForColumnIndex(3))},
                                  {"group"_ns, rs->stringForColumnIndex(4)}}));
          }
        }
        bool more = count > 0 && offset + static_cast<long long>(books->count()) < total;
        data->setObject_forKey(NSDictionary::of({{"more"_ns, box(more)},
                                                 {"books"_ns, books},
                                                 {"version"_ns, box(version(db, user, type))}}),
                               NSString::fromUTF8(type));
      }
    });
    CodeAnswer(out, 0, data);
  }

  void push(const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    std::string user = AccountRoutes::signedInUser(s_, r);
    if (user.empty()) return CodeAnswer(out, kNoSession);
    auto payload = DataParam(r);
    if (!payload) return CodeAnswer(out, kBadRequest);
    auto base = as<NSDictionary>(payload->objectForKey("base"_ns));
    struct Change {
      std::string book, group;
      long long time;
      int status;
    };
    std::map<std::string, std::vector<Change>> changes;
    for (auto [member, status] :
         {std::pair{"update_group", 0}, std::pair{"delete_from_shelf", 1}}) {
      auto groups = as<NSDictionary>(payload->objectForKey(NSString::fromUTF8(member)));
      for (const char* type : kTypes) {
        auto list = groups ? as<NSArray>(groups->objectForKey(NSString::fromUTF8(type))) : nullptr;
        for (const id& o : Each(list)) {
          auto e = as<NSDictionary>(o);
          Change c{{}, {}, 0, status};
          if (!e || !CappedString(e->objectForKey("book_id"_ns), kMaxIdBytes, &c.book) ||
              c.book.empty() || !Number(e->objectForKey("client_change_time"_ns), &c.time))
            continue;
          if (id g = e->objectForKey("group"_ns); g && !CappedString(g, kMaxGroupBytes, &c.group))
            continue;
          changes[type].push_back(c);
        }
      }
    }
    int code = 0;
    auto answer = NSMutableDictionary::dictionary();
    s_.store()->inTransaction([&](const Ref<SQLiteDatabase>& db, bool* rollback) {
      for (auto& [type, list] : changes) {
        long long b = 0;
        if (!base || !Number(base->objectForKey(NSString::fromUTF8(type)), &b) ||
            b != version(db, user, type)) {
          code = kStaleBase;
          return;
        }
      }
      for (auto& [type, list] : changes) {
        long long latest = 0;
        for (const Change& c : list) {
          auto rs = db->executeQuery(
              "SELECT client_time, grp FROM cloud_shelf WHERE user_id = ? AND type = ? AND book_id = ?"_ns,
              user, type, c.book);
          bool exists = rs && rs->next();
          long long had = exists ? rs->longLongIntForColumnIndex(0) : 0;
          auto oldGroup = exists ? rs->stringForColumnIndex(1) : nullptr;
          if (rs) rs->close();
          if (exists && c.time <= had) continue;
          long long now = stamp(db, user);
          // A removal keeps the group the book last stood in.
          std::string group = c.status == 1 && oldGroup ? oldGroup->utf8() : c.group;
          bool ok = db->executeUpdate(
              "INSERT OR REPLACE INTO cloud_shelf (user_id, type, book_id, status, grp, "
              "client_time, server_time) "
              "VALUES (?, ?, ?, ?, ?, ?, ?)"_ns,
              user, type, c.book, c.status, group, c.time, now);
          if (!ok) {
            code = kBadRequest;
            *rollback = true;
            return;
          }
          latest = now;
        }
        long long next = version(db, user, type) + 1;
        db->executeUpdate(
            "INSERT OR REPLACE INTO cloud_versions (user_id, type, version) VALUES (?, ?, ?)"_ns,
            user, type, next);
        if (!latest) latest = stamp(db, user) - 1;
        answer->setObject_forKey(
            NSDictionary::of({{"version"_ns, box(next)}, {"server_change_time"_ns, box(latest)}}),
            NSString::fromUTF8(type));
      }
    });
    if (code) return CodeAnswer(out, code);
    CodeAnswer(out, 0, answer);
  }

  void historyPull(const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    std::string user = AccountRoutes::signedInUser(s_, r);
    if (user.empty()) return CodeAnswer(out, kNoSession);
    auto query = DataParam(r);
    if (!query) return CodeAnswer(out, kBadRequest);
    auto data = NSMutableDictionary::dictionary();
    s_.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      for (const char* type : kTypes) {
        long long n = 0;
        if (!Number(query->objectForKey(NSString::fromUTF8(type)), &n) || n <= 0) continue;
        auto list = NSMutableArray::array();
        auto rs = db->executeQuery(
            "SELECT book_id, read_time FROM cloud_history WHERE user_id = ? AND type = ? "
            "ORDER BY read_time DESC, book_id LIMIT ?"_ns,
            user, type, std::min(n, kMaxHistory));
        while (rs && rs->next())
          list->addObject(
              NSDictionary::of({{"book_id"_ns, rs->stringForColumnIndex(0)},
                                {"client_read_time"_ns, box(rs->doubleForColumnIndex(1))}}));
        data->setObject_forKey(list, NSString::fromUTF8(type));
      }
    });
    CodeAnswer(out, 0, data);
  }

  void historyPush(const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    std::string user = AccountRoutes::signedInUser(s_, r);
    if (user.empty()) return CodeAnswer(out, kNoSession);
    auto payload = DataParam(r);
    if (!payload) return CodeAnswer(out, kBadRequest);
    auto added = as<NSDictionary>(payload->objectForKey("added"_ns));
    auto deleted = as<NSDictionary>(payload->objectForKey("deleted"_ns));
    s_.store()->inTransaction([&](const Ref<SQLiteDatabase>& db, bool*) {
      for (const char* type : kTypes) {
        auto key = NSString::fromUTF8(type);
        for (const id& o : Each(added ? as<NSArray>(added->objectForKey(key)) : nullptr)) {
          auto e = as<NSDictionary>(o);
          std::string book;
          auto t = e ? as<NSNumber>(e->objectForKey("client_read_time"_ns)) : nullptr;
          long long whole = 0;
          if (!e || !CappedString(e->objectForKey("book_id"_ns), kMaxIdBytes, &book) ||
              book.empty())
            continue;
          double when = t ? t->doubleValue()
                          : (Number(e->objectForKey("client_read_time"_ns), &whole) ? whole : -1);
          if (!(when >= 0)) continue;
          db->executeUpdate(
              "INSERT INTO cloud_history (user_id, type, book_id, read_time) VALUES (?, ?, ?, ?) "
              "ON CONFLICT (user_id, type, book_id) DO UPDATE SET read_time = max(read_time, excluded.read_time)"_ns,
              user, type, book, when);
        }
        for (const id& o : Each(deleted ? as<NSArray>(deleted->objectForKey(key)) : nullptr)) {
          std::string book;
          if (!CappedString(o, kMaxIdBytes, &book)) continue;
          db->executeUpdate(
              "DELETE FROM cloud_history WHERE user_id = ? AND type = ? AND book_id = ?"_ns, user,
              type, book);
        }
      }
    });
    CodeAnswer(out, 0, NSDictionary::dictionary());
  }

  void groups(const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    std::string user = AccountRoutes::signedInUser(s_, r);
    if (user.empty()) return CodeAnswer(out, kNoSession);
    auto query = DataParam(r);
    if (!query) return CodeAnswer(out, kBadRequest);
    auto data = NSMutableDictionary::dictionary();
    s_.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      for (const char* type : kTypes) {
        auto ids = as<NSArray>(query->objectForKey(NSString::fromUTF8(type)));
        if (!ids) continue;
        auto list = NSMutableArray::array();
        for (const id& o : Each(ids)) {
          std::string book;
          if (!CappedString(o, kMaxIdBytes, &book)) continue;
          auto rs = db->executeQuery(
              "SELECT grp FROM cloud_shelf WHERE user_id = ? AND type = ? AND book_id = ?"_ns, user,
              type, book);
          if (rs && rs->next()) {
            auto g = rs->stringForColumnIndex(0);
            if (g && g->length() > 0)
              list->addObject(
                  NSDictionary::of({{"book_id"_ns, NSString::fromUTF8(book)}, {"group"_ns, g}}));
          }
        }
        data->setObject_forKey(list, NSString::fromUTF8(type));
      }
    });
    CodeAnswer(out, 0, data);
  }

 private:
  ServiceCore& s_;
};

}  // namespace

void install(ServiceCore& service) {
  service.addMigration("cloud_shelf", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE cloud_shelf (user_id TEXT NOT NULL, type TEXT NOT NULL, book_id TEXT NOT "
        "NULL, "
        "status INTEGER NOT NULL, grp TEXT NOT NULL DEFAULT '', client_time INTEGER NOT NULL, "
        "server_time INTEGER NOT NULL, PRIMARY KEY (user_id, type, book_id));"
        "CREATE INDEX cloud_shelf_time ON cloud_shelf (user_id, type, server_time);"
        "CREATE TABLE cloud_versions (user_id TEXT NOT NULL, type TEXT NOT NULL, version INTEGER "
        "NOT NULL, "
        "PRIMARY KEY (user_id, type));"
        "CREATE TABLE cloud_history (user_id TEXT NOT NULL, type TEXT NOT NULL, book_id TEXT NOT "
        "NULL, "
        "read_time REAL NOT NULL, PRIMARY KEY (user_id, type, book_id));"_ns);
  });
  auto area = std::make_shared<Area>(service);
  service.route("GET", "/sync/shelf",
                [area](const LocalHTTPRequest& r, LocalHTTPResponse& o) { area->pull(r, o); });
  service.route("POST", "/sync/shelf",
                [area](const LocalHTTPRequest& r, LocalHTTPResponse& o) { area->push(r, o); });
  service.route("GET", "/sync/history", [area](const LocalHTTPRequest& r, LocalHTTPResponse& o) {
    area->historyPull(r, o);
  });
  service.route("POST", "/sync/history", [area](const LocalHTTPRequest& r, LocalHTTPResponse& o) {
    area->historyPush(r, o);
  });
  service.route("GET", "/sync/group/history",
                [area](const LocalHTTPRequest& r, LocalHTTPResponse& o) { area->groups(r, o); });
}

}  // namespace CloudShelfRoutes
