// The reading statistics against the local service: what is uploaded and
// when, how the history is merged and read, the file, and a week of use.
#include "Classes/Personal/Header/UserReadingStats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Classes/TestSupport/Personal/Header/PersonalServiceTestCase.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Service/Core/Header/ReadStatRoutes.h"

namespace {

using namespace personal_test;

class ReadingStatsTest : public PersonalServiceTestCase {
 protected:
  void SetUp() override {
    PersonalServiceTestCase::SetUp();
    auto center = NSNotificationCenter::defaultCenter();
    for (auto name : {kReadingStatsChangeNotification, kAsyncReadingStatsHistoryDataFinishNotification})
      tokens_.push_back(center->addObserverForName_object_queue_usingBlock(
          Ref<NSString>(name), nullptr, nullptr,
          [this](const Ref<NSNotification>& n) { S(n->name()) == "ReadingStatsChange" ? ++changes : ++finishes; }));
  }
  void TearDown() override {
    for (const id& t : tokens_) NSNotificationCenter::defaultCenter()->removeObserver(t);
    PersonalServiceTestCase::TearDown();
  }
  Ref<UserReadingStats> stats() { return hub()->readingStats(); }
  // Reads for the given minutes as the reader does: 60 s a minute.
  void read(int minutes) {
    for (int i = 0; i < minutes; ++i) {
      advance(60);
      stats()->addReadTime(60);
      stats()->save();
    }
  }
  std::string statsFile() { return S(hub()->userReadingStatsFile()); }
  int uploads() { return requests("/sync/readstat/upload"); }
  int gets() { return requests("/sync/readstat/get"); }

  int changes = 0, finishes = 0;

 private:
  std::vector<id> tokens_;
};

TEST_F(ReadingStatsTest, HourNumbersRoundAtHalfPastAndRatioTextsFollowTheirCuts) {
  struct {
    double t;
    long long hour;
  } hours[] = {{0, 0}, {1799, 0}, {1800, 1}, {kStart, 494520}, {kStart + 5399, 494521}, {kStart + 5400, 494522}};
  for (const auto& c : hours) EXPECT_EQ(UserReadingStats::hourNumber(c.t), c.hour) << c.t;
  struct {
    long long ratio;
    const char* text;
  } ratios[] = {{0, "0%"}, {49, "0%"}, {50, "1%"}, {9900, "99%"}, {9901, "99.01%"}, {9950, "99.50%"}, {10000, "100.00%"}};
  for (const auto& c : ratios) EXPECT_EQ(S(UserReadingStats::rankingRatioStringFor(c.ratio)), c.text) << c.ratio;
}

TEST_F(ReadingStatsTest, SignedOutNothingIsSentAndEveryCycleEnds) {
  auto s = stats();
  ASSERT_TRUE(s);
  settle();
  EXPECT_EQ(finishes, 1) << "creation runs a cycle, ended at once";
  read(70);
  s->checkCommitData();
  s->asyncReadingStat();
  settle();
  EXPECT_EQ(uploads() + gets(), 0);
  EXPECT_EQ(finishes, 3);
  // Before any history every figure is 0.
  EXPECT_EQ(s->totalReadingBooks() + s->totalCompletedBooks() + s->totalDays() + s->totalReadingSeconds() +
                s->rankingRatio(),
            0);
  auto hours = s->timeDistribution();
  ASSERT_EQ(hours->count(), 24u);
  for (const id& v : *hours) EXPECT_EQ(as<NSNumber>(v)->doubleValue(), 0);
}

TEST_F(ReadingStatsTest, OnlyFinishedHoursOfASecondOrMoreAreUploadedAsHourTimes36) {
  const std::string user = signIn();
  auto s = stats();
  settle();
  const long long h0 = UserReadingStats::hourNumber(clock());
  s->addReadTime(0.5);  // below a second: never sent
  advance(3600);
  s->addReadTime(90);  // hour h0 + 1
  advance(3600);
  s->addReadTime(30);  // h0 + 2, running
  ASSERT_EQ(UserReadingStats::hourNumber(clock()), h0 + 2);
  auto upload = s->uploadDistributionBefore(h0 + 2);
  EXPECT_EQ(upload->count(), 1u);
  EXPECT_EQ(S(as<NSString>(upload->objectForKey(NSString::stringWithFormat("%lld", (h0 + 1) * 36)))), "90");

  service->service().clearLog();
  s->checkCommitData();
  settle();
  EXPECT_EQ(uploads(), 1);
  EXPECT_EQ(gets(), 1);
  EXPECT_DOUBLE_EQ(ReadStatRoutes::hourSeconds(service->service(), user, h0 + 1), 90);
  EXPECT_DOUBLE_EQ(ReadStatRoutes::hourSeconds(service->service(), user, h0), 0);
  EXPECT_DOUBLE_EQ(ReadStatRoutes::hourSeconds(service->service(), user, h0 + 2), 0);
  // The merge dropped the sent hours and the half second; the running hour stays.
  auto left = s->distribution();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_DOUBLE_EQ(left[h0 + 2], 30);
  EXPECT_EQ(s->totalReadingSeconds(), 90);

  // Within the hour the hourly trigger sends nothing and ends at once.
  const int before = finishes;
  s->checkCommitDataIfNeeded();
  EXPECT_EQ(finishes, before + 1);
  settle();
  EXPECT_EQ(uploads(), 1);
  // A pull to refresh then downloads only, and keeps every local hour.
  s->asyncReadingStat();
  settle();
  EXPECT_EQ(uploads(), 1);
  EXPECT_EQ(gets(), 2);
  EXPECT_DOUBLE_EQ(s->distribution()[h0 + 2], 30);
}

TEST_F(ReadingStatsTest, RefusedAndFailedUploadsKeepTheHoursForLater) {
  signIn();
  auto s = stats();
  settle();
  s->addReadTime(120);
  advance(3600);
  const double before = s->lastUpdateTime();
  service->service().clearLog();

  // Answered but refused: kept, and the next try waits the hour.
  service->injectFailure("/sync/readstat/upload", 500);
  s->checkCommitData();
  settle();
  EXPECT_EQ(gets(), 0);
  EXPECT_GT(s->lastUpdateTime(), before);
  EXPECT_EQ(s->distribution().size(), 1u);
  s->checkCommitDataIfNeeded();
  settle();
  EXPECT_EQ(uploads(), 1);

  // No answer at all: nothing changes, the next trigger tries at once.
  service->clearInjections();
  advance(3601);
  const double answered = s->lastUpdateTime();
  service->service().stop();
  s->checkCommitDataIfNeeded();
  settle();
  EXPECT_EQ(s->lastUpdateTime(), answered);
  EXPECT_EQ(s->distribution().size(), 1u);
}

TEST_F(ReadingStatsTest, HistoryAnswersAreTakenInOnlyWhenTheyAreWhole) {
  signIn();
  auto s = stats();
  settle();
  const int changed = changes;
  struct {
    const char* name;
    const char* answer;
    bool timeSet;
    bool taken;
  } cases[] = {
      {"not json", "200|history", false, false},
      {"result 2", "200|{\"result\": 2, \"data\": {\"read_books\": 9}}", false, false},
      {"status 500", "500|{\"result\": 0, \"data\": {\"read_books\": 9}}", false, false},
      {"data no object", "200|{\"result\": 0, \"data\": [1]}", true, false},
      {"no result", "200|{\"data\": {\"read_books\": 9}}", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh start of the history: an earlier case's books go.
    s->parseHistoryData(NSDictionary::dictionary());
    const double before = s->lastUpdateTime();
    const int changesBefore = changes, finishesBefore = finishes;
    service->service().setSetting(std::string(ReadStatRoutes::kAnswerSettingPrefix) + "get", c.answer);
    advance(1);
    s->asyncHistoryData();
    settle();
    EXPECT_EQ(s->lastUpdateTime() > before, c.timeSet);
    EXPECT_EQ(s->totalReadingBooks(), c.taken ? 9 : 0);
    EXPECT_EQ(changes - changesBefore, c.taken ? 1 : 0);
    EXPECT_EQ(finishes - finishesBefore, 1);
  }
  EXPECT_GE(changes, changed);
}

TEST_F(ReadingStatsTest, TheDistributionFollowsTheClocksDifference) {
  auto s = stats();
  auto hours = NSMutableDictionary::dictionary();
  for (int h = 0; h < 24; ++h) hours->setObject_forKey(NSNumber::numberWithInt(h * 10), NSString::stringWithFormat("%d", h));
  // The service three hours ahead: d = 3.
  s->parseHistoryData(NSDictionary::of({{"total_distribution"_ns, hours},
                                        {"server_utc_timestamp"_ns, NSNumber::numberWithDouble((clock() + 3 * 3600 + 5) * 1000)}}));
  auto d = s->timeDistribution();
  EXPECT_EQ(as<NSNumber>(d->objectAtIndex(0))->intValue(), 210);
  EXPECT_EQ(as<NSNumber>(d->objectAtIndex(3))->intValue(), 0);
  // No service time: no shift; a wrong type reads as no distribution.
  s->parseHistoryData(NSDictionary::of({{"total_distribution"_ns, hours}}));
  EXPECT_EQ(s->historyTimeDelta(), 0);
  EXPECT_EQ(as<NSNumber>(s->timeDistribution()->objectAtIndex(5))->intValue(), 50);
  s->parseHistoryData(NSDictionary::of({{"total_distribution"_ns, "0"_ns}, {"total_rate"_ns, "9900"_ns}}));
  EXPECT_EQ(as<NSNumber>(s->timeDistribution()->objectAtIndex(5))->intValue(), 0);
  EXPECT_EQ(s->rankingRatio(), 0) << "a ratio given as text is no ratio";
}

TEST_F(ReadingStatsTest, TheFileIsReadBackAndItsWrongValuesCountAsAbsent) {
  signIn();
  auto s = stats();
  settle();
  const long long h = UserReadingStats::hourNumber(clock());
  s->addReadTime(60);
  s->addReadPage();
  ASSERT_TRUE(s->save());

  // A file as another writer might leave it.
  auto dist = NSDictionary::of({{NSString::stringWithFormat("%lld", h), NSNumber::numberWithDouble(60)},
                                {NSString::stringWithFormat("0%lld", h - 1), NSNumber::numberWithDouble(-5)},
                                {"x"_ns, NSNumber::numberWithDouble(9)},
                                {NSString::stringWithFormat("%lld", h - 2), "12"_ns}});
  auto local = NSDictionary::of({{"new_read_seconds"_ns, NSNumber::numberWithDouble(NAN)},
                                 {"new_read_pages"_ns, "3"_ns},
                                 {"new_books"_ns, NSDictionary::of({{"b1"_ns, "no entry"_ns}})},
                                 {"distribution"_ns, dist},
                                 {"new_upload_hour"_ns, NSNumber::numberWithLongLong(h + 5)}});
  NSPropertyListSerialization::writePropertyList_toFile(
      NSDictionary::of({{"historyData"_ns, "no dictionary"_ns}, {"localData"_ns, local}, {"lastUpdateTime"_ns, "soon"_ns}}),
      hub()->userReadingStatsFile(), nullptr);
  auto again = UserReadingStats::alloc()->initWithAccountManager(hub());
  settle();
  EXPECT_EQ(again->newReadTime(), 0);
  EXPECT_EQ(again->newReadPages(), 0);
  EXPECT_TRUE(again->newBooks().empty());
  auto left = again->distribution();
  // "0<h-1>" is the hour h-1 (negative seconds read as 0); text seconds are 0.
  EXPECT_EQ(left.count(h - 1), 1u);
  EXPECT_EQ(left[h - 1], 0);
  EXPECT_EQ(left[h - 2], 0);
  EXPECT_EQ(left[h], 60);
  EXPECT_EQ(left.size(), 3u);
  EXPECT_EQ(again->totalReadingBooks(), 0);
}

// An upload answered, then the app ended before the history came: the mark
// is in the file at once, and the next launch sends only the hours after it.
TEST_F(ReadingStatsTest, ARelaunchBeforeTheMergeSendsNoHourTwice) {
  const std::string user = signIn();
  settle();
  const long long h0 = UserReadingStats::hourNumber(clock());
  auto markOf = [&]() -> long long {
    auto file = as<NSDictionary>(NSPropertyListSerialization::propertyListWithContentsOfFile(hub()->userReadingStatsFile(), nullptr));
    auto local = file ? as<NSDictionary>(file->objectForKey("localData"_ns)) : nullptr;
    auto mark = local ? as<NSNumber>(local->objectForKey("new_upload_hour"_ns)) : nullptr;
    return mark ? mark->longLongValue() : -1;
  };
  // The file such a launch left: h0 - 2 went up, h0 - 1 did not.
  auto dist = NSDictionary::of({{NSString::stringWithFormat("%lld", h0 - 2), NSNumber::numberWithDouble(600)},
                                {NSString::stringWithFormat("%lld", h0 - 1), NSNumber::numberWithDouble(300)}});
  NSPropertyListSerialization::writePropertyList_toFile(
      NSDictionary::of({{"historyData"_ns, NSDictionary::dictionary()},
                        {"localData"_ns, NSDictionary::of({{"distribution"_ns, dist},
                                                           {"new_upload_hour"_ns, NSNumber::numberWithLongLong(h0 - 1)}})},
                        {"lastUpdateTime"_ns, NSNumber::numberWithDouble(clock() - 60)}}),
      hub()->userReadingStatsFile(), nullptr);
  AccountManager::resetSharedManager();
  ASSERT_TRUE(stats());
  settle();
  EXPECT_EQ(ReadStatRoutes::hourSeconds(service->service(), user, h0 - 2), 0) << "sent twice";
  EXPECT_EQ(ReadStatRoutes::hourSeconds(service->service(), user, h0 - 1), 300);

  // This launch's own upload, its history refused: the mark is kept.
  read(10);
  advance(3600);
  service->injectFailure("/sync/readstat/get", 500);
  stats()->checkCommitData();
  settle();
  EXPECT_EQ(ReadStatRoutes::hourSeconds(service->service(), user, h0), 600);
  EXPECT_EQ(markOf(), h0 + 1);
}

TEST_F(ReadingStatsTest, TheWebAPIGivesTheFiguresByLocalHour) {
  auto s = stats();
  auto hours = NSMutableDictionary::dictionary();
  hours->setObject_forKey(NSNumber::numberWithInt(100), "1"_ns);  // 01:00 UTC is 09:00 at UTC+8
  s->parseHistoryData(NSDictionary::of({{"total_distribution"_ns, hours},
                                        {"read_books"_ns, NSNumber::numberWithInt(4)},
                                        {"total_rate"_ns, NSNumber::numberWithInt(9950)},
                                        {"server_utc_timestamp"_ns, NSNumber::numberWithDouble(clock() * 1000)}}));
  auto json = QvAppURLProtocol::getJsonForReadingStats();
  EXPECT_EQ(as<NSNumber>(json->objectForKey("totalReadingBooks"_ns))->intValue(), 4);
  EXPECT_EQ(S(as<NSString>(json->objectForKey("rankingRatioString"_ns))), "99.50%");
  auto local = as<NSArray>(json->objectForKey("timeDistribution"_ns));
  ASSERT_EQ(local->count(), 24u);
  EXPECT_EQ(as<NSNumber>(local->objectAtIndex(9))->intValue(), 100);
  EXPECT_EQ(as<NSNumber>(local->objectAtIndex(1))->intValue(), 0);
}

// A week of reading at set hours with launches and closes: every finished
// hour goes up once, never the running one; the figures follow.
TEST_F(ReadingStatsTest, AWeekOfReading) {
  const std::string user = signIn();
  settle();
  // Read 20:00-20:40 and 07:10-07:30 local (12:00 and 23:10 UTC) each day.
  const double day0 = kStart;  // 08:00 local
  std::map<long long, double> read;
  auto session = [&](double at, int minutes) {
    setClock(at);
    // A launch, a close and the hourly triggers as the app fires them.
    stats()->checkCommitDataIfNeeded();
    settle();
    for (int i = 0; i < minutes; ++i) {
      advance(60);
      read[UserReadingStats::hourNumber(clock())] += 60;
      stats()->addReadTime(60);
      stats()->addReadPage();
      stats()->save();
    }
    stats()->checkCommitDataIfNeeded();
    settle();
  };
  for (int day = 0; day < 7; ++day) {
    session(day0 + day * 86400 + 12 * 3600, 40);
    session(day0 + day * 86400 + 23 * 3600 + 600, 20);
    if (day == 3) {
      // A restart between sessions: the pending hours are in the file.
      AccountManager::resetSharedManager();
      settle();
    }
  }
  // Day 7 (6 whole days after the first upload) and a day later.
  setClock(day0 + 6 * 86400 + 23 * 3600 + 1800 + 3601);
  stats()->checkCommitDataIfNeeded();
  settle();
  const long long running = UserReadingStats::hourNumber(clock());
  for (const auto& [hour, seconds] : read) {
    if (hour >= running) continue;
    EXPECT_DOUBLE_EQ(ReadStatRoutes::hourSeconds(service->service(), user, hour), seconds) << hour;
  }
  EXPECT_TRUE(stats()->distribution().empty() || stats()->distribution().begin()->first >= running);
  auto hours = stats()->timeDistribution();
  // UTC 12 and 23 are the peaks: 20:00 and 07:00 local through the web API.
  EXPECT_GT(as<NSNumber>(hours->objectAtIndex(12))->doubleValue(), 0);
  EXPECT_GT(as<NSNumber>(hours->objectAtIndex(23))->doubleValue(), 0);
  auto local = as<NSArray>(QvAppURLProtocol::getJsonForReadingStats()->objectForKey("timeDistribution"_ns));
  double best = -1;
  int peak = -1;
  for (int i = 0; i < 24; ++i)
    if (as<NSNumber>(local->objectAtIndex(i))->doubleValue() > best) best = as<NSNumber>(local->objectAtIndex(i))->doubleValue(), peak = i;
  EXPECT_EQ(peak, 20);
  EXPECT_GT(as<NSNumber>(local->objectAtIndex(7))->doubleValue(), 0);
  EXPECT_EQ(stats()->totalReadingSeconds(), 7 * 60 * 60);
  const auto created = as<NSNumber>(stats()->historyData()->objectForKey("create_time"_ns))->doubleValue();
  EXPECT_GT(created, day0 + 12 * 3600);
  EXPECT_LT(created, day0 + 86400);
  EXPECT_EQ(stats()->totalDays(), 6);
  setClock(clock() + 86400);
  EXPECT_EQ(stats()->totalDays(), 7);
}

}  // namespace
