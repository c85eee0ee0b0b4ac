#include "Classes/Fiction/Header/FictionChapterUpdatedChecker.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Classes/Fiction/Header/ReadingFictionModel.h"
#include "Classes/TestSupport/Fiction/Header/SerialTestDevice.h"

namespace {

Ref<NSString> ns(const std::string& s) { return NSString::fromUTF8(s); }

std::string detail(int chapters, long long updated) {
  std::string toc;
  for (int i = 1; i <= chapters; ++i) toc += std::string(i > 1 ? "," : "") + "{\"chapter_id\": \"" + std::to_string(i) + "\"}";
  return "{\"result\": 0, \"item\": {\"price\": 10, \"updated\": " + std::to_string(updated) +
         ", \"chapter_count\": " + std::to_string(chapters) + ", \"toc\": [" + toc + "]}}";
}

class UpdateCheck : public SerialTestDevice {
 protected:
  Ref<FictionChapterUpdatedChecker> checker() {
    return as<FictionChapterUpdatedChecker>(hub->bookManager()->fictionChapterUpdatedChecker());
  }
  // Runs a check to its end and answers its outcome.
  Ref<NSDictionary> check(bool force) {
    Ref<NSDictionary> outcome;
    checker()->setCompletionBlock([&](const Ref<NSDictionary>& d) { outcome = d; });
    if (force)
      checker()->forceStartCheck();
    else
      checker()->startCheckIfNeed();
    for (int i = 0; i < 10; ++i) settle();
    checker()->setCompletionBlock(nullptr);
    return outcome;
  }
};

TEST_F(UpdateCheck, TwoNewChaptersReachTheShelfTheDetailAndTheModel) {
  auto book = addSerial("1001", detail(30, 100));
  addSerial("1002", detail(5, 50));
  // A later stored "updated" raises the table's entry as the checker starts.
  FictionChapterUpdatedChecker::registerWithBookManager();
  auto fresh = FictionChapterUpdatedChecker::alloc()->initWithBookManager(hub->bookManager());
  EXPECT_EQ(as<NSNumber>(fresh->updateTimeDict()->objectForKey(ns("1001")))->longLongValue(), 100);
  hub->bookManager()->setFictionChapterUpdatedChecker(fresh);

  SerialRoutes::setDetail(service->service(), "1001", detail(32, 200), 200);
  SerialRoutes::setDetail(service->service(), "1002", detail(5, 50), 50);
  const long long now = static_cast<long long>(NSDate::date()->timeIntervalSince1970());
  SerialRoutes::setTime(service->service(), now);
  auto open = ReadingFictionModel::alloc()->initWithBookID_fromWeb(ns("1001"), false);
  int updated = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      ReadingFictionModelNotificationUpdated.string(), open, nullptr, [&](const Ref<NSNotification>&) { ++updated; });
  auto outcome = check(false);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(as<NSNumber>(outcome->objectForKey("result"_ns))->intValue(), 0);
  EXPECT_EQ(book->numberOfNewChapters(), 2);
  EXPECT_NE(read(folder("1001") + "/detail.json").find("\"chapter_count\":32"), std::string::npos);
  EXPECT_EQ(ReadingFictionModel::alloc()->initWithBookID_fromWeb(ns("1001"), false)->fictionChapterCount(), 32);
  EXPECT_EQ(updated, 1) << "the open serial merged the newer detail";
  EXPECT_EQ(open->fictionChapterCount(), 30) << "an open serial keeps its chapter count";
  // The unchanged serial takes the service's time; the changed one its own.
  EXPECT_EQ(as<NSNumber>(fresh->updateTimeDict()->objectForKey(ns("1002")))->longLongValue(), now);
  EXPECT_EQ(as<NSNumber>(fresh->updateTimeDict()->objectForKey(ns("1001")))->longLongValue(), now);
  EXPECT_EQ(requests("/store/v0/fiction/check_update"), 1);
  NSNotificationCenter::defaultCenter()->removeObserver(token);

  // Within the hour nothing is sent; a refused check does not hold back the next.
  EXPECT_FALSE(check(false));
  EXPECT_EQ(requests("/store/v0/fiction/check_update"), 1);
  service->injectFailure("/store/v0/fiction/check_update", 500);
  outcome = check(true);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->objectForKey("error"_ns));
  service->service().clearInjections();
  // The file keeps the table for the next start.
  auto reloaded = as<NSDictionary>(NSPropertyListSerialization::propertyListWithContentsOfFile(
      AccountManager::fictionUpdateTimeFile(), nullptr));
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(as<NSNumber>(reloaded->objectForKey(ns("1002")))->longLongValue(), now);
}

TEST_F(UpdateCheck, EmptyTableAndTheLibrarysEntries) {
  auto outcome = check(true);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(as<NSNumber>(outcome->objectForKey("result"_ns))->intValue(), 1);
  EXPECT_EQ(requests("/store/v0/fiction/check_update"), 0);
  // A serial from the guide starts at 0; a removed one leaves the table and
  // the auto-pay list.
  bool added = false;
  hub->bookManager()->addFictionFromUserGuide_withCompletion(NSDictionary::of({{"fiction_id"_ns, ns("77")}}),
                                                             [&](bool ok) { added = ok; });
  settle();
  EXPECT_TRUE(added);
  EXPECT_EQ(as<NSNumber>(checker()->updateTimeDict()->objectForKey(ns("77")))->longLongValue(), 0);
  hub->fictionAutoPaySetting()->addFiction_fictionTitle(ns("77"), ns("T"));
  hub->bookManager()->removeBook(hub->bookManager()->getBookInfoByBookID(ns("77")));
  EXPECT_FALSE(checker()->updateTimeDict()->objectForKey(ns("77")));
  EXPECT_FALSE(hub->fictionAutoPaySetting()->fictionIsAutoPay(ns("77")));
}

TEST(UpdateCheckAnswers, ReadOrRefused) {
  const struct {
    const char* body;
    int result;
    const char* items;
  } cases[] = {
      {R"({"result": 0, "time": 7, "items": [9007199254740993, "x"]})", 0, "9007199254740993,x"},
      {R"({"result": 0})", 0, ""},
      {R"({"result": 2, "items": [1]})", 1, nullptr},
      {R"({"items": [1]})", 1, nullptr},
      {"not json", 1, nullptr},
      {R"([0])", 1, nullptr},
      // An empty result is no success; a time and ids past 64 bits, and a
      // fraction as an id, are refused rather than cast.
      {R"({"result": ""})", 1, nullptr},
      {R"({"result": 0, "time": 1e300, "items": [1e300, 18446744073709551615, 2.5, 3]})", 0, "3"},
  };
  for (const auto& c : cases) {
    auto out = FictionChapterUpdatedChecker::parseAnswer(NSData::dataWithBytes_length(c.body, std::strlen(c.body)));
    EXPECT_EQ(as<NSNumber>(out->objectForKey("result"_ns))->intValue(), c.result) << c.body;
    if (std::strstr(c.body, "1e300")) EXPECT_FALSE(out->objectForKey("time"_ns)) << c.body;
    if (!c.items) continue;
    EXPECT_EQ(as<NSArray>(out->objectForKey("items"_ns))->componentsJoinedByString(","_ns)->utf8(), c.items) << c.body;
  }
}

}  // namespace
