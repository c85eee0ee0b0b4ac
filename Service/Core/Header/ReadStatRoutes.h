// The reading statistics of the local book service, per signed-in account
// (the "user_id" and "token" cookies; signed out: {"result": 3}); both POSTs
// check the anti-forgery pair "_t"/"_c" as the sync area does (a bad pair:
// {"result": 1}).
//
//   POST /sync/readstat/upload  fields "ts" (the device's seconds),
//        "distribution" (a JSON object: key = hour number x 36, value the
//        seconds read in that hour as decimal text): the seconds are added
//        to the account's hours, an hour holding at most kStoredHourSeconds;
//        the first upload's "ts" starts the
//        statistics. {"result": 0}
//   POST /sync/readstat/get     {"result": 0, "data": {"read_books" (books
//        with a stored reading progress), "finished_books" (those read to
//        100 %), "total_time", "total_rate" (the percentile rank of the
//        account's whole seconds among the accounts with statistics, in
//        hundredths of a percent: those that read less, and half of those
//        level with it, itself included; a lone reader 5000; at least 1 once
//        it read, 0 before), "create_time",
//        "total_distribution" ("0" ... "23": seconds by UTC hour of day),
//        "server_utc_timestamp" (ms)}}; "create_time" is absent before the
//        first upload
//
// A distribution of more than kMaxHours entries, a key that is no multiple
// of 36, or seconds that are negative, not finite or above kMaxHourSeconds
// refuse the whole upload with {"result": 1}.
#pragma once

#include <string>

class ServiceCore;

namespace ReadStatRoutes {

constexpr int kMaxHours = 24 * 366;
constexpr double kMaxHourSeconds = 3600 * 24;
// What one stored hour holds at most, whatever the uploads add up to.
constexpr double kStoredHourSeconds = 3600;
constexpr size_t kMaxDistributionBytes = 1u << 20;
// The service's clock in seconds since 1970; empty: the wall clock.
inline constexpr char kClockSetting[] = "readstat.now";
// Set to "<status>|<body>", answers the route ("upload", "get") instead of
// serving it (client tests of odd answers).
inline constexpr char kAnswerSettingPrefix[] = "readstat.answer.";

void install(ServiceCore& service);

// Seeds another account's total, for the ranking.
void addUserTime(ServiceCore& service, const std::string& userID, long long createTime,
                 long long hour, double seconds);
// The account's stored seconds of one hour number (0 when none).
double hourSeconds(ServiceCore& service, const std::string& userID, long long hour);

}  // namespace ReadStatRoutes
