// The discovery counters and the read-books requests against the local
// service, the rules for their answers, and the reading-statistics record.
#include "Classes/Personal/Header/DiscoverManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Personal/Header/NSDictionary_ReadingStat.h"
#include "Classes/Personal/Header/UserReadingStats.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/TestSupport/Personal/Header/PersonalServiceTestCase.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/Net/Header/NSHTTPCookieStorage.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/DiscoverRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Header/StoreBookRoutes.h"
#include "Service/Core/Header/SyncRoutes.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kEmail = "finder@example.com";

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }
Ref<NSData> Bytes(const std::string& s) { return NSData::dataWithBytes_length(s.data(), s.size()); }

struct Notice {
  std::string name;
  long long type = -1, count = -1;
};

class DiscoverTest : public personal_test::PersonalServiceTestCase {
 protected:
  void SetUp() override {
    PersonalServiceTestCase::SetUp();
    observer_ = NSNotificationCenter::defaultCenter();
    for (auto name : {DiscoverUserFavCountChangedNotification, DiscoverUserRecommendCountChangedNotification,
                      DiscoverUserReadedCountChangedNotification})
      tokens_.push_back(observer_->addObserverForName_object_queue_usingBlock(
          Ref<NSString>(name), nullptr, nullptr, [this](const Ref<NSNotification>& n) {
            Notice s{S(n->name())};
            if (auto info = n->userInfo()) {
              if (auto t = as<NSNumber>(info->objectForKey("type"_ns))) s.type = t->longLongValue();
              if (auto c = as<NSNumber>(info->objectForKey("count"_ns))) s.count = c->longLongValue();
            }
            notices.push_back(s);
          }));
  }
  void TearDown() override {
    for (const id& t : tokens_) observer_->removeObserver(t);
    PersonalServiceTestCase::TearDown();
  }
  Ref<DiscoverManager> discover() { return hub()->discoverManager(); }
  std::string signIn() { return PersonalServiceTestCase::signIn(kEmail); }
  int discoveryRequests() {
    return requests("/discover/user/fav/list_favs") + requests("/discover/user/feed/list");
  }

  std::vector<Notice> notices;

 private:
  Ref<NSNotificationCenter> observer_;
  std::vector<id> tokens_;
};

TEST_F(DiscoverTest, SignedOutTheCountersAnnounceZeroWithoutARequest) {
  auto d = discover();
  ASSERT_TRUE(d);
  settle();
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0].name, "DiscoverUserFavCountChangedNotification");
  EXPECT_EQ(notices[0].type, 0);
  EXPECT_EQ(notices[1].type, 1);
  EXPECT_EQ(notices[2].name, "DiscoverUserRecommendCountChangedNotification");
  for (const auto& n : notices) EXPECT_EQ(n.count, 0);
  EXPECT_EQ(discoveryRequests(), 0);
  EXPECT_EQ(d->readedCount(), 0) << "no value yet reads as 0";
  EXPECT_EQ(d->accountManager(), hub());
}

TEST_F(DiscoverTest, SignedInTheCountersComeFromTheServiceWithACheckedPair) {
  const std::string user = signIn();
  ASSERT_FALSE(user.empty());
  DiscoverRoutes::setCount(service->service(), user, "fav0", 4);
  DiscoverRoutes::setCount(service->service(), user, "fav1", 2);
  DiscoverRoutes::setCount(service->service(), user, "feed", 7);
  notices.clear();
  auto d = discover();  // made anew for the login
  d->forceAsyncDiscoverCount();
  settle();
  EXPECT_EQ(d->wishCount(), 4);
  EXPECT_EQ(d->favCount(), 2);
  EXPECT_EQ(d->recommendCount(), 7);
  // Every answer posts, also an unchanged one.
  int favs = 0, recommends = 0;
  for (const auto& n : notices) {
    favs += n.name == "DiscoverUserFavCountChangedNotification";
    recommends += n.name == "DiscoverUserRecommendCountChangedNotification";
  }
  EXPECT_EQ(favs, 2);
  EXPECT_EQ(recommends, 1);
  EXPECT_EQ(requests("/discover/user/fav/list_favs"), 4);
  EXPECT_EQ(requests("/discover/user/feed/list"), 2);

  // A pair from another multiplier does not check: the count falls to 0.
  service->service().setSetting(SyncRoutes::kCsrfMultiplierSetting, "37");
  NSInteger got = -1;
  d->asyncDiscoverCount_withComplete(0, [&](NSInteger c) { got = c; });
  settle();
  EXPECT_EQ(got, 0);
}

TEST_F(DiscoverTest, ReadBooksArePagedRemovedAndLookedUp) {
  const std::string user = signIn();
  for (int i = 0; i < 25; ++i)
    DiscoverRoutes::addReadBook(service->service(), user, "book-" + std::to_string(i), "Book", 1000 + i);
  auto d = discover();
  std::vector<std::string> ids;
  double stamp = 0;
  bool more = true;
  for (int page = 0; more && page < 5; ++page) {
    Ref<NSDictionary> answer;
    d->asyncGetReadedBookWithTimeStamp_completion(stamp, [&](const Ref<NSDictionary>& a) { answer = a; });
    settle();
    ASSERT_TRUE(answer);
    auto data = as<NSArray>(answer->objectForKey("data"_ns));
    ASSERT_TRUE(data);
    for (const id& e : *data) {
      auto entry = as<NSDictionary>(e);
      ids.push_back(S(as<NSString>(entry->objectForKey("id"_ns))));
      stamp = as<NSNumber>(entry->objectForKey("read_time"_ns))->doubleValue();
    }
    more = as<NSNumber>(answer->objectForKey("more"_ns))->boolValue();
  }
  ASSERT_EQ(ids.size(), 25u);
  EXPECT_EQ(ids.front(), "book-24");
  EXPECT_EQ(ids.back(), "book-0");

  bool removed = false;
  d->asyncDeleteReadedBookWithId_completion("book-3"_ns, [&](bool ok) { removed = ok; });
  settle();
  EXPECT_TRUE(removed);
  EXPECT_EQ(DiscoverRoutes::readBookCount(service->service(), user), 24);

  // The lookup: a catalog book, and an id with "/" and "?" that stays one
  // path segment.
  Ref<NSDictionary> found, missing;
  d->asyncGetBookUrlWithId_completion("sorvel-t2"_ns, [&](const Ref<NSDictionary>& a) { found = a; });
  d->asyncGetBookUrlWithId_completion("a/b?c"_ns, [&](const Ref<NSDictionary>& a) { missing = a; });
  settle();
  ASSERT_TRUE(found);
  EXPECT_EQ(S(as<NSString>(found->objectForKey("id"_ns))), "sorvel-t2");
  EXPECT_EQ(S(as<NSString>(found->objectForKey("source"_ns))), "1");
  EXPECT_FALSE(missing) << "no such book";
  EXPECT_EQ(requests("/store/v0/lib/id/a/b?c"), 1) << "one request, the id whole after lib/id/";
  EXPECT_EQ(requests("/store/v0/lib/id/a"), 0);
  EXPECT_EQ(S(DiscoverManager::escapedComponent("a/b?c&d=e#f+g 漱"_ns)), "a%2Fb%3Fc%26d%3De%23f%2Bg%20%E6%BC%B1");

  // Dot segments are ids too: the request still names lib/id/<id>, not the
  // folder above it.
  for (const char* dots : {".", ".."}) {
    d->asyncGetBookUrlWithId_completion(NSString::fromUTF8(dots), [](const Ref<NSDictionary>&) {});
    settle();
    EXPECT_EQ(requests(std::string("/store/v0/lib/id/") + dots), 1) << dots;
  }
  EXPECT_EQ(requests("/store/v0/lib/"), 0);
  EXPECT_EQ(requests("/store/v0/lib/id/"), 0);
  EXPECT_EQ(requests("/store/v0/lib/id"), 0);
  EXPECT_EQ(requests("/store/v0/"), 0);
  EXPECT_EQ(S(DiscoverManager::escapedComponent("..a.."_ns)), "..a..");
}

TEST_F(DiscoverTest, AnswersFollowTheResultRules) {
  signIn();
  struct Case {
    const char* route;  // the answer setting's name
    const char* answer; // "<status>|<body>"
    std::string want;   // what the completion got
  } cases[] = {
      {"list_favs", "200|{\"result\":0,\"total\":5}", "5"},
      {"list_favs", "200|{\"result\":0}", "0"},                    // no total
      {"list_favs", "200|{\"total\":6}", "6"},                     // no result
      {"list_favs", "200|{\"result\":3,\"total\":6}", "0"},        // a failure
      {"list_favs", "200|{\"result\":\"3\",\"total\":6}", "6"},    // a text result counts as missing
      {"list_favs", "200|{\"result\":0,\"total\":\"6\"}", "0"},    // a text total too
      {"list_favs", "200|{\"result\":0,\"total\":1e300}", "0"},     // past 64 bits
      {"list_favs", "500|{\"result\":0,\"total\":6}", "0"},
      {"list_favs", "200|[1,2]", "0"},
      {"list_favs", "200|not json", "0"},
      {"remove_book", "404|{\"result\":0}", "NO"},                 // the status rules the body
      {"remove_book", "200|{}", "YES"},
      {"remove_book", "200|{\"result\":1}", "NO"},
      {"lookup", "200|{\"source\":\"1\",\"id\":\"x\"}", "none"},   // the lookup needs its result
      {"lookup", "200|{\"result\":0,\"source\":\"1\",\"id\":\"x\"}", "answer"},
      {"lookup", "200|{\"result\":false,\"id\":\"x\"}", "none"},
      {"books", "200|{\"data\":[],\"more\":false}", "answer"},     // the list does not
      {"books", "200|{\"result\":2}", "none"},
      {"books", "403|{\"result\":0}", "none"},
  };
  auto d = discover();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.route) + " " + c.answer);
    service->service().setSetting(std::string(DiscoverRoutes::kAnswerSettingPrefix) + c.route, c.answer);
    std::string got = "(not called)";
    if (std::string(c.route) == "list_favs")
      d->asyncDiscoverCount_withComplete(1, [&](NSInteger n) { got = std::to_string(n); });
    else if (std::string(c.route) == "remove_book")
      d->asyncDeleteReadedBookWithId_completion("b"_ns, [&](bool ok) { got = ok ? "YES" : "NO"; });
    else if (std::string(c.route) == "lookup")
      d->asyncGetBookUrlWithId_completion("b"_ns, [&](const Ref<NSDictionary>& a) { got = a ? "answer" : "none"; });
    else
      d->asyncGetReadedBookWithTimeStamp_completion(0, [&](const Ref<NSDictionary>& a) { got = a ? "answer" : "none"; });
    settle();
    EXPECT_EQ(got, c.want);
    service->service().setSetting(std::string(DiscoverRoutes::kAnswerSettingPrefix) + c.route, "");
  }
  // A transport failure: the failure value, once.
  int calls = 0;
  bool ok = true;
  service.reset();
  d->asyncDeleteReadedBookWithId_completion("b"_ns, [&](bool v) {
    ++calls;
    ok = v;
  });
  settle();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(ok);
}

TEST_F(DiscoverTest, TheReadCountFollowsTheStatistics) {
  auto d = discover();
  settle();
  notices.clear();
  auto stats = hub()->readingStats();
  ASSERT_TRUE(stats);
  auto reads = [&] {
    std::vector<long long> out;
    for (const auto& n : notices)
      if (n.name == "DiscoverUserReadedCountChangedNotification") out.push_back(n.count);
    return out;
  };
  stats->notifyStatsChange();
  settle();
  EXPECT_EQ(reads(), (std::vector<long long>{0})) << "the first change posts even 0";
  stats->notifyStatsChange();
  settle();
  EXPECT_EQ(reads(), (std::vector<long long>{0})) << "an unchanged count posts nothing";
  stats->setTotalReadingBooks(12);
  stats->notifyStatsChange();
  settle();
  EXPECT_EQ(reads(), (std::vector<long long>{0, 12}));
  EXPECT_EQ(d->readedCount(), 12);
  // Signed out, the read count asks the statistics for nothing.
  const int checks = stats->commitChecks();
  d->asyncReadedCount();
  EXPECT_EQ(stats->commitChecks(), checks);
}

TEST(ReadingStatRecord, MembersAndTheBusiestHours) {
  auto record = [](const char* json) {
    return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(Bytes(json), 0, nullptr));
  };
  auto hoursWith = [](std::map<int, int> set) {
    std::string s = "{\"timeDistribution\":[";
    for (int h = 0; h < 24; ++h) s += (h ? "," : "") + std::to_string(set.count(h) ? set[h] : 0);
    return s + "]}";
  };
  struct Case {
    std::string json;
    const char* interval;
    long long maxTime;
    NSUInteger length;
  } cases[] = {
      {hoursWith({{9, 30}, {10, 40}}), "9:00 - 11:00", 40, 25},         // the pair ending at 10
      {hoursWith({{23, 50}, {0, 50}, {12, 60}}), "23:00 - 1:00", 60, 25},  // 23 and 0 beat 12 alone
      {hoursWith({}), "23:00 - 1:00", 0, 25},                             // all zero
      {hoursWith({{3, 10}, {5, 10}}), "2:00 - 4:00", 10, 25},             // a tie keeps the earlier
      {"{\"timeDistribution\":[]}", "23:00 - 1:00", 0, 0},
      {"{}", "23:00 - 1:00", 0, 0},                                       // no list at all
      {"{\"timeDistribution\":\"x\"}", "23:00 - 1:00", 0, 0},
      {"{\"timeDistribution\":[\"5\",7,null]}", "0:00 - 2:00", 7, 4},     // wrong types read 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto summary = NSDictionary_ReadingStat::timeDistribution(record(c.json.c_str()));
    ASSERT_TRUE(summary);
    EXPECT_EQ(S(as<NSString>(summary->objectForKey("interval"_ns))), c.interval);
    EXPECT_EQ(as<NSNumber>(summary->objectForKey("maxTime"_ns))->longLongValue(), c.maxTime);
    EXPECT_EQ(as<NSArray>(summary->objectForKey("distribution"_ns))->count(), c.length);
  }
  auto r = record(R"({"totalReadingBooks":3,"totalReadingSeconds":5400,"totalCompletedBooks":"2",)"
                  R"("rankingRatio":88.9,"totalDays":true,"rankingRatioString":"88%"})");
  EXPECT_EQ(NSDictionary_ReadingStat::totalReadingBooks(r), 3);
  EXPECT_EQ(NSDictionary_ReadingStat::totalReadingSeconds(r), 5400);
  EXPECT_EQ(NSDictionary_ReadingStat::totalHours(r), 2) << "1.5 hours round away from zero";
  EXPECT_EQ(NSDictionary_ReadingStat::totalCompletedBooks(r), 0);
  EXPECT_EQ(NSDictionary_ReadingStat::rankingRatio(r), 88);
  EXPECT_EQ(NSDictionary_ReadingStat::totalDays(r), 0);
  EXPECT_EQ(S(as<NSString>(NSDictionary_ReadingStat::rankingRatioString(r))), "88%");
  EXPECT_EQ(NSDictionary_ReadingStat::totalHours(record(R"({"totalReadingSeconds":1799})")), 0);
  EXPECT_EQ(NSDictionary_ReadingStat::totalReadingBooks(nullptr), 0);
}

}  // namespace
