#include "Service/Core/Header/ReadStatRoutes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Header/SyncRoutes.h"
#include "Service/Core/Source/ResultAnswer.h"

namespace ReadStatRoutes {
namespace {

using result_answer::Json;
using result_answer::PostUser;
using result_answer::Result;
using route_guard::WholeNumber;

bool SetAnswer(ServiceCore& s, const char* name, LocalHTTPResponse& out) {
  return result_answer::SetAnswer(s, std::string(kAnswerSettingPrefix) + name, out);
}

// Decimal seconds: digits with at most one point.
bool Seconds(const std::string& s, double* out) {
  if (s.empty() || s.size() > 32) return false;
  int points = 0;
  for (char c : s) {
    if (c == '.')
      ++points;
    else if (c < '0' || c > '9')
      return false;
  }
  if (points > 1 || s == ".") return false;
  *out = std::strtod(s.c_str(), nullptr);
  return std::isfinite(*out);
}

double ClockSeconds(ServiceCore& s) {
  long long set = 0;
  if (WholeNumber(s.setting(kClockSetting), &set)) return static_cast<double>(set);
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// An hour holds at most an hour of reading, however many uploads add to it.
void AddHour(const Ref<SQLiteDatabase>& db, const std::string& user, long long hour,
             double seconds) {
  db->executeUpdate(
      "INSERT INTO readstat_hours (user_id, hour, seconds) VALUES (?, ?, MIN(?, ?))"
      " ON CONFLICT (user_id, hour) DO UPDATE SET seconds = MIN(seconds + excluded.seconds, ?)"_ns,
      NSString::fromUTF8(user), NSNumber::numberWithLongLong(hour),
      NSNumber::numberWithDouble(seconds), NSNumber::numberWithDouble(kStoredHourSeconds),
      NSNumber::numberWithDouble(kStoredHourSeconds));
}

void Upload(ServiceCore& s, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  if (SetAnswer(s, "upload", out)) return;
  const std::string user = PostUser(s, r, out);
  if (user.empty()) return;
  const std::string ts = r.param("ts"), text = r.param("distribution");
  long long stamp = 0;
  if (!WholeNumber(ts, &stamp) || text.empty() || text.size() > kMaxDistributionBytes)
    return Result(out, 1);
  auto object = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      NSData::dataWithBytes_length(text.data(), text.size()), 0, nullptr));
  if (!object || object->count() > static_cast<NSUInteger>(kMaxHours)) return Result(out, 1);
  std::vector<std::pair<long long, double>> hours;
  auto keys = object->allKeys();
  for (const id& k : *keys) {
    long long key = 0;
    double seconds = 0;
    auto value = as<NSString>(object->objectForKey(k));
    auto key_text = as<NSString>(k);
    if (!key_text || !WholeNumber(key_text->utf8(), &key) || key % 36 != 0) return Result(out, 1);
    if (!value || !Seconds(value->utf8(), &seconds) || seconds < 0 || seconds > kMaxHourSeconds)
      return Result(out, 1);
    hours.emplace_back(key / 36, seconds);
  }
  s.store()->inTransaction([&](const Ref<SQLiteDatabase>& db, bool*) {
    db->executeUpdate(
        "INSERT OR IGNORE INTO readstat_users (user_id, create_time) VALUES (?, ?)"_ns,
        NSString::fromUTF8(user), NSNumber::numberWithLongLong(stamp));
    for (const auto& [hour, seconds] : hours) AddHour(db, user, hour, seconds);
    db->executeUpdate("UPDATE readstat_users SET uploads = uploads + 1 WHERE user_id = ?"_ns,
                      NSString::fromUTF8(user));
  });
  Result(out, 0);
}

// The percentile rank in hundredths of a percent: the readers who read
// less, and half of those level with the reader (the reader among them), of
// all readers. A lone reader stands at 50 %; a reader who read never gets
// 0, which means nothing read.
long long Ranking(double total, long long below, long long level, long long accounts) {
  if (std::llround(total) <= 0 || accounts <= 0) return 0;
  return std::max(1LL, (below * 20000 + level * 10000) / (2 * accounts));
}

void Get(ServiceCore& s, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  if (SetAnswer(s, "get", out)) return;
  const std::string user = PostUser(s, r, out);
  if (user.empty()) return;
  auto data = NSMutableDictionary::dictionary();
  double byHour[24] = {0};
  double total = 0;
  long long readBooks = 0, finished = 0, below = 0, level = 0, accounts = 0;
  bool started = false;
  long long created = 0;
  s.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto u = NSString::fromUTF8(user);
    auto rs = db->executeQuery("SELECT hour, seconds FROM readstat_hours WHERE user_id = ?"_ns, u);
    while (rs && rs->next()) {
      const long long hour = rs->longLongIntForColumnIndex(0);
      const double seconds = rs->doubleForColumnIndex(1);
      byHour[((hour % 24) + 24) % 24] += seconds;
      total += seconds;
    }
    rs = db->executeQuery("SELECT create_time FROM readstat_users WHERE user_id = ?"_ns, u);
    if (rs && rs->next()) {
      started = true;
      created = rs->longLongIntForColumnIndex(0);
    }
    rs = db->executeQuery(
        "SELECT COUNT(DISTINCT book_id), COUNT(DISTINCT CASE WHEN CAST(percent AS INTEGER) >= "
        "10000 THEN book_id END)"
        " FROM sync_progress WHERE user_id = ?"_ns,
        u);
    if (rs && rs->next()) {
      readBooks = rs->longLongIntForColumnIndex(0);
      finished = rs->longLongIntForColumnIndex(1);
    }
    // Totals compared in whole seconds: sums of the same hours added in
    // another order need not be equal to the last bit.
    const long long mine = std::llround(total);
    bool counted = false;
    rs = db->executeQuery(
        "SELECT u.user_id, COALESCE(SUM(h.seconds), 0) FROM readstat_users u"
        " LEFT JOIN readstat_hours h ON h.user_id = u.user_id GROUP BY u.user_id"_ns);
    while (rs && rs->next()) {
      const long long t = std::llround(rs->doubleForColumnIndex(1));
      ++accounts;
      if (t < mine) ++below;
      if (t == mine) ++level;
      auto id = rs->stringForColumnIndex(0);
      if (id && id->utf8() == user) counted = true;
    }
    if (!counted) ++accounts, ++level;
  });
  auto distribution = NSMutableDictionary::dictionary();
  for (int h = 0; h < 24; ++h)
    distribution->setObject_forKey(
        NSNumber::numberWithLongLong(static_cast<long long>(std::llround(byHour[h]))),
        NSString::stringWithFormat("%d", h));
  data->setObject_forKey(NSNumber::numberWithLongLong(readBooks), "read_books"_ns);
  data->setObject_forKey(NSNumber::numberWithLongLong(finished), "finished_books"_ns);
  data->setObject_forKey(NSNumber::numberWithLongLong(static_cast<long long>(total)),
                         "total_time"_ns);
  data->setObject_forKey(NSNumber::numberWithLongLong(Ranking(total, below, level, accounts)),
                         "total_rate"_ns);
  if (started) data->setObject_forKey(NSNumber::numberWithLongLong(created), "create_time"_ns);
  data->setObject_forKey(distribution, "total_distribution"_ns);
  data->setObject_forKey(
      NSNumber::numberWithLongLong(static_cast<long long>(ClockSeconds(s) * 1000)),
      "server_utc_timestamp"_ns);
  Json(out, NSDictionary::of({{"result"_ns, NSNumber::numberWithInt(0)}, {"data"_ns, data}}));
}

}  // namespace

void install(ServiceCore& service) {
  service.addMigration("readstat_users", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE readstat_users (user_id TEXT PRIMARY KEY, create_time INTEGER NOT NULL,"
        " uploads INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE readstat_hours (user_id TEXT NOT NULL, hour INTEGER NOT NULL, seconds REAL "
        "NOT NULL,"
        " PRIMARY KEY (user_id, hour));"_ns);
  });
  ServiceCore* s = &service;
  service.route("POST", "/sync/readstat/upload",
                [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) { Upload(*s, r, out); });
  service.route("POST", "/sync/readstat/get",
                [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) { Get(*s, r, out); });
}

void addUserTime(ServiceCore& service, const std::string& userID, long long createTime,
                 long long hour, double seconds) {
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    db->executeUpdate(
        "INSERT OR IGNORE INTO readstat_users (user_id, create_time) VALUES (?, ?)"_ns,
        NSString::fromUTF8(userID), NSNumber::numberWithLongLong(createTime));
    AddHour(db, userID, hour, seconds);
  });
}

double hourSeconds(ServiceCore& service, const std::string& userID, long long hour) {
  double v = 0;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs =
        db->executeQuery("SELECT seconds FROM readstat_hours WHERE user_id = ? AND hour = ?"_ns,
                         NSString::fromUTF8(userID), NSNumber::numberWithLongLong(hour));
    if (rs && rs->next()) v = rs->doubleForColumnIndex(0);
  });
  return v;
}

}  // namespace ReadStatRoutes
