#include "Service/Core/Header/MessageRoutes.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Data/Header/SQLiteDatabase.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Source/ResultAnswer.h"

namespace MessageRoutes {
namespace {

struct Message {
  long long id = 0;
  int type = 0;
  Ref<NSDictionary> params;
  double time = 0;
};
struct State {
  std::mutex mutex;
  std::map<std::string, std::vector<Message>> messages;  // by receiver
  std::map<std::pair<std::string, int>, long long> readUpTo;
  long long next = 1000;
  // The store holds the messages and reads; this state mirrors it once
  // read, and changes only after the store took the change.
  bool loaded = false;
};

using result_answer::Json;
using result_answer::Result;
using result_answer::T;
using route_guard::ColumnText;
using route_guard::WholeNumber;
std::shared_ptr<State> StateOf(ServiceCore& s) { return result_answer::StateOf<State>(s); }

void StoreFailed(LocalHTTPResponse& out) { Result(out, 1, 500); }

// Runs the change in one transaction; false (nothing changed) when the
// store refuses any of it.
bool Store(ServiceCore& s, const std::function<bool(const Ref<SQLiteDatabase>&)>& change) {
  bool ok = false;
  s.store()->inTransaction([&](const Ref<SQLiteDatabase>& db, bool* rollback) {
    ok = change(db);
    *rollback = !ok;
  });
  return ok;
}

// Reads the stored box into the state, once per service.
bool Load(ServiceCore& s, State& st) {
  if (st.loaded) return true;
  if (!s.store()) return false;  // not started
  bool ok = false;
  std::map<std::string, std::vector<Message>> messages;
  std::map<std::pair<std::string, int>, long long> reads;
  long long newest = 0;
  s.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs =
        db->executeQuery("SELECT id, user_id, type, params, time FROM message_box ORDER BY id"_ns);
    if (!rs) return;
    while (rs->next()) {
      Message m{rs->longLongIntForColumnIndex(0), rs->intForColumnIndex(2), nullptr,
                rs->doubleForColumnIndex(4)};
      const std::string params = ColumnText(rs, 3);
      m.params = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
          NSData::dataWithBytes_length(params.data(), params.size()), 0, nullptr));
      newest = std::max(newest, m.id);
      messages[ColumnText(rs, 1)].push_back(m);
    }
    rs->close();
    if (db->hadError()) return;
    rs = db->executeQuery("SELECT user_id, type, up_to FROM message_reads"_ns);
    if (!rs) return;
    while (rs->next())
      reads[{ColumnText(rs, 0), rs->intForColumnIndex(1)}] = rs->longLongIntForColumnIndex(2);
    rs->close();
    ok = !db->hadError();
  });
  if (!ok) return false;
  st.messages = std::move(messages);
  st.readUpTo = std::move(reads);
  st.next = std::max(st.next, newest);
  st.loaded = true;
  return true;
}

double EpochSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// A type list: decimal types joined by commas, at most a few dozen.
bool Types(const std::string& text, std::set<int>* out) {
  out->clear();
  size_t from = 0;
  while (from <= text.size()) {
    const size_t comma = std::min(text.find(',', from), text.size());
    long long t = 0;
    if (!WholeNumber(text.substr(from, comma - from), &t) || t > 1000 || out->size() >= 32)
      return false;
    out->insert(static_cast<int>(t));
    from = comma + 1;
  }
  return !out->empty();
}

Ref<NSDictionary> Record(const Message& m) {
  auto r = NSMutableDictionary::dictionary();
  r->setObject_forKey(T(std::to_string(m.id)), "message_id"_ns);
  r->setObject_forKey(box(m.type), "message_type"_ns);
  r->setObject_forKey(box(static_cast<long long>(m.time)), "time"_ns);
  if (m.type == kSystemType) {
    // System messages carry their text and time at the top level.
    r->setObject_forKey(box(static_cast<long long>(m.time)), "create_time"_ns);
    if (m.params) {
      auto keys = m.params->allKeys();
      for (const id& k : *keys) r->setObject_forKey(m.params->objectForKey(k), as<NSString>(k));
    }
  } else {
    r->setObject_forKey(m.params ? m.params : NSDictionary::dictionary(), "action_params"_ns);
  }
  return r;
}

}  // namespace

void install(ServiceCore& service) {
  result_answer::StateOf<State>(service, true);
  auto st = StateOf(service);
  ServiceCore* s = &service;
  service.route(
      "GET", "/message/v0/box/remind", [s, st](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
        if (result_answer::SetAnswer(*s, kPageAnswerSetting, out)) return;
        const std::string me = AccountRoutes::signedInUser(*s, r);
        if (me.empty()) return Result(out, 3);
        std::set<int> types;
        long long start = 0, count = 20;
        if (!Types(r.param("message_type"), &types)) return Result(out, 1);
        WholeNumber(r.param("start"), &start);
        if (!WholeNumber(r.param("count"), &count) || count < 1) count = 20;
        count = std::min<long long>(count, kMaxCount);
        // Positions count from 1; 0 is the first too.
        const long long skip = std::max<long long>(start - 1, 0);
        std::lock_guard lock(st->mutex);
        if (!Load(*s, *st)) return StoreFailed(out);
        auto list = NSMutableArray::array();
        long long skipped = 0;
        bool more = false;
        auto& mine = st->messages[me];
        for (auto it = mine.rbegin(); it != mine.rend(); ++it) {
          if (!types.count(it->type)) continue;
          if (skipped++ < skip) continue;
          if (static_cast<long long>(list->count()) == count) {
            more = true;
            break;
          }
          list->addObject(Record(*it));
        }
        Json(out, NSDictionary::of({{"result"_ns, box(0)},
                                    {"messages"_ns, list},
                                    {"count"_ns, box(static_cast<long long>(list->count()))},
                                    {"more"_ns, NSNumber::numberWithBool(more)}}));
      });
  service.route("GET", "/message/v0/box/remind/unread_count",
                [s, st](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
                  if (result_answer::SetAnswer(*s, kCountAnswerSetting, out)) return;
                  const std::string me = AccountRoutes::signedInUser(*s, r);
                  if (me.empty()) return Result(out, 3);
                  std::set<int> types;
                  long long interval = 600;
                  if (!Types(r.param("message_type"), &types)) return Result(out, 1);
                  WholeNumber(s->setting(kIntervalSetting), &interval);
                  std::lock_guard lock(st->mutex);
                  if (!Load(*s, *st)) return StoreFailed(out);
                  long long count = 0, newest = 0;
                  std::map<int, long long> detailed;
                  for (const auto& m : st->messages[me]) {
                    if (!types.count(m.type)) continue;
                    newest = std::max(newest, m.id);
                    if (m.id > st->readUpTo[{me, m.type}]) {
                      ++count;
                      ++detailed[m.type];
                    }
                  }
                  auto byType = NSMutableDictionary::dictionary();
                  for (int t : types)
                    byType->setObject_forKey(box(detailed[t]), T(std::to_string(t)));
                  Json(out, NSDictionary::of(
                                {{"result"_ns, box(0)},
                                 {"count"_ns, box(count)},
                                 {"detailed_count"_ns, byType},
                                 {"deletion_threshold"_ns, T(newest ? std::to_string(newest) : "")},
                                 {"interval"_ns, box(interval)}}));
                });
  service.route(
      "POST", "/message/v0/box/remind/unread_count",
      [s, st](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
        const std::string me = AccountRoutes::signedInUser(*s, r);
        if (me.empty()) return Result(out, 3);
        std::set<int> types;
        long long upTo = 0;
        if (!Types(r.param("message_type"), &types) ||
            !WholeNumber(r.param("deletion_threshold"), &upTo))
          return Result(out, 1);
        std::lock_guard lock(st->mutex);
        if (!Load(*s, *st)) return StoreFailed(out);
        // Each listed type is read up to the threshold; a mark never goes back.
        std::vector<int> moved;
        for (int t : types) {
          auto it = st->readUpTo.find({me, t});
          if (upTo > (it != st->readUpTo.end() ? it->second : 0)) moved.push_back(t);
        }
        if (!moved.empty() && !Store(*s, [&](const Ref<SQLiteDatabase>& db) {
              for (int t : moved)
                if (!db->executeUpdate(
                        "INSERT OR REPLACE INTO message_reads (user_id, type, up_to) VALUES (?, ?, ?)"_ns,
                        me, t, upTo))
                  return false;
              return true;
            }))
          return StoreFailed(out);
        for (int t : moved) st->readUpTo[{me, t}] = upTo;
        Result(out, 0);
      });
}

long long post(ServiceCore& service, const std::string& userID, int type,
               const Ref<NSDictionary>& params) {
  auto st = StateOf(service);
  std::lock_guard lock(st->mutex);
  if (!Load(service, *st)) return 0;
  // Kept as the JSON the pages answer; params that are no JSON could never
  // be answered.
  auto json = NSJSONSerialization::dataWithJSONObject_options_error(
      params ? params : NSDictionary::dictionary(), NSJSONWritingSortedKeys, nullptr);
  if (!json) return 0;
  const std::string text(static_cast<const char*>(json->bytes()), json->length());
  Message m{st->next + 1, type, nullptr, EpochSeconds()};
  m.params =
      as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(json, 0, nullptr));
  if (!m.params) return 0;
  if (!Store(service, [&](const Ref<SQLiteDatabase>& db) {
        return db->executeUpdate(
            "INSERT INTO message_box (id, user_id, type, params, time) VALUES (?, ?, ?, ?, ?)"_ns,
            m.id, userID, m.type, text, m.time);
      }))
    return 0;
  st->next = m.id;
  st->messages[userID].push_back(m);
  return m.id;
}

void installStore(ServiceCore& service) {
  service.addMigration("message_box", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE message_box (id INTEGER PRIMARY KEY, user_id TEXT NOT NULL, type INTEGER NOT "
        "NULL,"
        " params TEXT NOT NULL, time REAL NOT NULL);"
        "CREATE INDEX message_box_user ON message_box (user_id, id);"
        "CREATE TABLE message_reads (user_id TEXT NOT NULL, type INTEGER NOT NULL, up_to INTEGER "
        "NOT NULL,"
        " PRIMARY KEY (user_id, type));"_ns);
  });
}

}  // namespace MessageRoutes
