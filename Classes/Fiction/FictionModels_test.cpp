#include <gtest/gtest.h>

#include "Classes/Fiction/Header/FictionAutoPaySetting.h"
#include "Classes/Fiction/Header/ReadingFictionModel.h"
#include "Classes/TestSupport/Fiction/Header/SerialTestDevice.h"

namespace {

Ref<NSString> ns(const std::string& s) { return NSString::fromUTF8(s); }

using AutoPayList = SerialTestDevice;

TEST_F(AutoPayList, KeptInTheAccountsFile) {
  auto list = hub->fictionAutoPaySetting();
  ASSERT_TRUE(list);
  const std::string file = hub->userFictionAutoPaySettingsFile()->utf8();
  list->setDefaultAutoPay(true);
  EXPECT_FALSE(list->fictionIsAutoPay(ns("s1"))) << "the default buys nothing by itself";
  list->removeFiction(ns("s1"));
  EXPECT_FALSE(std::filesystem::exists(file)) << "removing an unlisted serial writes nothing";
  list->addFiction_fictionTitle(ns("s1"), ns("First"));
  ASSERT_TRUE(std::filesystem::exists(file));
  const auto written = std::filesystem::last_write_time(file);
  std::filesystem::last_write_time(file, written - std::chrono::hours(1));
  list->addFiction_fictionTitle(ns("s1"), ns("Other"));
  EXPECT_EQ(list->fictionTitleByFictionId(ns("s1"))->utf8(), "First");
  EXPECT_EQ(std::filesystem::last_write_time(file), written - std::chrono::hours(1)) << "not rewritten";
  list->addFiction_fictionTitle(ns("s2"), ns("Second"));
  list->removeFiction(ns("s2"));

  auto again = FictionAutoPaySetting::alloc()->initWithAccountManager(hub);
  EXPECT_TRUE(again->fictionIsAutoPay(ns("s1")));
  EXPECT_FALSE(again->fictionIsAutoPay(ns("s2")));
  EXPECT_FALSE(again->defaultAutoPay());
  // Listed but not in the library: not shown, still paying.
  EXPECT_EQ(again->arrFictionId()->count(), 0u);
  write(file, "<plist><array/></plist>");
  EXPECT_FALSE(FictionAutoPaySetting::alloc()->initWithAccountManager(hub)->fictionIsAutoPay(ns("s1")));
}

// A serial of ten chapters: 0 free, 1 on the device, 2 dirty, 3 a
// placeholder, the rest priced 100 to 105.
const char* kSerial = R"({"item": {"title": "S", "price": 500, "special": 2.5, "allow_discount": true,
  "discount": {"end": 99999999999, "strategy": [[10, 5], [30, 10], [20, 20]]},
  "toc": [{"chapter_id": "0", "price": 0, "free": true}, {"chapter_id": "1", "price": 100},
          {"chapter_id": "2", "price": 100, "dirty": true}, {"chapter_id": "3", "price": 100, "dummy": true},
          {"chapter_id": "4", "price": 100}, {"chapter_id": "5", "price": 100}, {"chapter_id": "6", "price": 101},
          {"chapter_id": "7", "price": 102}, {"chapter_id": "8", "price": 103}, {"chapter_id": "9", "price": 105}]}})";

using SerialModel = SerialTestDevice;

TEST_F(SerialModel, PricesListsAndDiscounts) {
  write(folder("S9") + "/detail.json", kSerial);
  write(folder("S9") + "/1", "QVZA");
  auto model = ReadingFictionModel::alloc()->initWithBookID_fromWeb(ns("S9"), false);
  // The first read waits for the load.
  EXPECT_EQ(model->fictionChapterCount(), 10);
  const int64_t prices[] = {0, 0, 0, 0, 100, 100, 101, 102, 103, 105};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(model->fictionChapterPriceByIndex(i), prices[i]) << i;
  EXPECT_EQ(model->fictionTotalPrice(), 611);
  auto need = model->fictionNeedBuyChapters();
  ASSERT_EQ(need->count(), 6u);
  EXPECT_EQ(as<NSString>(need->objectAtIndex(0))->utf8(), "4");
  EXPECT_EQ(model->fictionNeedBuyChaptersFromChapterID_count(ns("9"), 5)->count(), 1u);
  EXPECT_EQ(model->fictionNeedBuyChaptersFromChapterID_count(ns("nope"), 5), nullptr);
  EXPECT_EQ(model->fictionNeedBuyChaptersFromChapterID_count(ns("6"), 2)->count(), 2u);
  // Only the free chapter 0 can be fetched: 1 is here, 2 and 3 are stale.
  auto down = model->fictionNeedDownloadChapterIDsFromChapterIndex_count(-3, 50);
  ASSERT_EQ(down->count(), 1u);
  EXPECT_EQ(as<NSString>(down->objectAtIndex(0))->utf8(), "0");
  EXPECT_EQ(model->skipChapters(NSArray::of({ns("1"), ns("4"), ns("7")})), 2);  // 5 and 6
  EXPECT_EQ(model->fictionSpecialPrice(), 250);

  const struct {
    int64_t count, percent;
  } strategy[] = {{9, 0}, {10, 5}, {25, 20}, {35, 20}};
  for (const auto& s : strategy) EXPECT_EQ(model->fictionDiscountStrategyByChapterCount(s.count), s.percent) << s.count;
  const struct {
    int64_t total, count, discounted;
  } totals[] = {{1001, 30, 801}, {1000, 10, 950}, {1, 20, 1}, {1001, 9, 1001}, {999, 10, 950}};
  for (const auto& t : totals) {
    auto pair = model->discountPriceWithTotalPrice_totalCount(t.total, t.count);
    EXPECT_EQ(as<NSNumber>(pair->objectAtIndex(1))->longLongValue(), t.discounted) << t.total << "/" << t.count;
  }
  auto ten = model->fictionChapterPriceByIndexs(NSArray::of({box(0), box(1), box(2), box(3), box(4), box(5), box(6),
                                                             box(7), box(8), box(9)}));
  EXPECT_EQ(as<NSNumber>(ten->objectAtIndex(0))->longLongValue(), 611);
  EXPECT_EQ(as<NSNumber>(ten->objectAtIndex(1))->longLongValue(), 581);  // 580.45 up

  // The contents list follows a redirect asked just before it.
  write(folder("S9") + "/5", "QVZA");
  model->resetTocInfoWithChapterIndexes(NSArray::of({box(5)}));
  auto paths = as<NSArray>(model->fictionTocInfo()->objectForKey("paths"_ns));
  EXPECT_EQ(as<NSString>(paths->objectAtIndex(5))->utf8(), "5");
}

TEST_F(SerialModel, SpecialPricesRoundInSinglePrecision) {
  const struct {
    const char* special;
    int64_t hundredths;
  } cases[] = {{"2.5", 250}, {"0.125", 13}, {"0.005", 1}, {"1.99", 199}, {"\"3\"", 300}};
  for (const auto& c : cases) {
    write(folder("sp") + "/detail.json", std::string("{\"item\": {\"price\": 1, \"special\": ") + c.special + "}}");
    auto model = ReadingFictionModel::alloc()->initWithBookID_fromWeb(ns("sp"), false);
    EXPECT_EQ(model->fictionSpecialPrice(), c.hundredths) << c.special;
  }
  write(folder("fr") + "/detail.json", R"({"item": {"toc": [{"chapter_id": "a", "price": 5}]}})");
  auto free = ReadingFictionModel::alloc()->initWithBookID_fromWeb(ns("fr"), false);
  EXPECT_EQ(free->fictionTotalPrice(), 0);
  EXPECT_EQ(free->fictionNeedBuyChapters()->count(), 0u);
}

TEST_F(SerialModel, FollowsTheLibrary) {
  write(folder("L1") + "/detail.json", R"({"item": {"price": 9, "toc": [{"chapter_id": "a", "title": "A"}, {"chapter_id": "b"}]}})");
  auto model = ReadingFictionModel::alloc()->initWithBookID_fromWeb(ns("L1"), false);
  int updates = 0;
  auto centre = NSNotificationCenter::defaultCenter();
  auto token = centre->addObserverForName_object_queue_usingBlock(
      ReadingFictionModelNotificationUpdated.string(), model, nullptr, [&](const Ref<NSNotification>& n) {
        ++updates;
        EXPECT_FALSE(as<NSNumber>(n->userInfo()->objectForKey("startreading"_ns))->boolValue());
      });
  centre->postNotificationName_object_userInfo(FictionPurchasedFinishNotification.string(), nullptr,
                                               NSDictionary::of({{"fictionId"_ns, ns("other")}}));
  centre->postNotificationName_object_userInfo(FictionPurchasedFinishNotification.string(), nullptr,
                                               NSDictionary::of({{"fictionId"_ns, ns("l1")}}));
  settle();
  EXPECT_EQ(updates, 1);
  // A newer detail: chapter b is gone, a keeps its place.
  write(folder("L1") + "/detail.json", R"({"item": {"price": 9, "toc": [{"chapter_id": "a", "title": "A2"}, {"chapter_id": "c"}]}})");
  centre->postNotificationName_object_userInfo(FictionBookDetailInfoUpdatedNotification.string(), nullptr,
                                               NSDictionary::of({{"fictionId"_ns, ns("L1")}}));
  centre->postNotificationName_object_userInfo(PurchasedFictionsListChangeNotification.string(), nullptr,
                                               NSDictionary::of({{"fictions"_ns, NSArray::of({ns("x"), ns("L1"), ns("l1")})}}));
  settle();
  EXPECT_EQ(updates, 3);
  EXPECT_TRUE(model->fictionChapterIsDirty(1));
  EXPECT_EQ(model->fictionChapterNameByIndex(0)->utf8(), "A2");
  centre->postNotificationName_object_userInfo(kReadingUserBalanceChangedNotification.string(), nullptr,
                                               NSDictionary::of({{"balance"_ns, NSArray::of({NSDictionary::of({{"value"_ns, box(30)}}),
                                                                                              NSDictionary::of({{"value"_ns, box(12)}})})}}));
  EXPECT_EQ(model->userBalance(), 42);
  centre->postNotificationName_object_userInfo(kReadingUserBalanceChangedNotification.string(), nullptr,
                                               NSDictionary::of({{"balance"_ns, box(-1)}}));
  EXPECT_EQ(model->userBalance(), 42);
  centre->removeObserver(token);
}

TEST_F(SerialModel, FromTheService) {
  SerialRoutes::setDetail(service->service(), "W1", R"({"result": 0, "item": {"title": "Web", "toc": [{"chapter_id": "a"}]}})", 1);
  int succeeded = 0, failed = 0;
  auto centre = NSNotificationCenter::defaultCenter();
  auto a = centre->addObserverForName_object_queue_usingBlock(ReadingFictionModelNotificationSucceed.string(), nullptr, nullptr,
                                                              [&](const Ref<NSNotification>&) { ++succeeded; });
  auto b = centre->addObserverForName_object_queue_usingBlock(ReadingFictionModelNotificationFailed.string(), nullptr, nullptr,
                                                              [&](const Ref<NSNotification>&) { ++failed; });
  auto web = ReadingFictionModel::alloc()->initWithBookID_fromWeb(ns("W1"), true);
  auto missing = ReadingFictionModel::alloc()->initWithBookID_fromWeb(ns("W2"), true);
  for (int i = 0; i < 50 && succeeded + failed < 2; ++i) settle();
  EXPECT_EQ(succeeded, 1);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(web->fictionTitle()->utf8(), "Web");
  EXPECT_EQ(missing->fictionChapterCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(folder("W1") + "/detail.json"));
  centre->removeObserver(a);
  centre->removeObserver(b);
}

}  // namespace
