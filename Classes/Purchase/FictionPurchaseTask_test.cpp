// Serial chapters bought with the reading currency against the local
// service's 30-chapter serial: confirmation, automatic payment, price
// changes, chapters bought elsewhere meanwhile and short wallets.
#include "Classes/Purchase/Header/FictionPurchaseTask.h"

#include <gtest/gtest.h>

#include "Classes/Purchase/Tests/CurrencyTestSupport.h"
#include "Service/Core/Header/SerialRoutes.h"

namespace {

using namespace purchase_test;

constexpr int64_t kSerial = 9001;

Ref<NSArray> chapters(int from, int to) {
  auto out = NSMutableArray::array();
  for (int i = from; i <= to; ++i) out->addObject(NSString::fromUTF8(std::to_string(kSerial * 1000 + i)));
  return out;
}

class SerialBuyTest : public CurrencyTest {
 protected:
  void SetUp() override {
    CurrencyTest::SetUp();
    // The corpus serial when the corpus is here; the same shape generated otherwise.
    if (SerialRoutes::addCorpusSerials(service->service(), SORVEL_CORPUS) == 0)
      SerialRoutes::makeGeneratedSerial(service->service(), kSerial, 30);
    signIn();
    bool added = false;
    lib->addFiction_withCompletion(id_(), [&](bool ok) { added = ok; });
    settle();
    ASSERT_TRUE(added);
  }
  static Ref<NSString> id_() { return NSString::fromUTF8(std::to_string(kSerial)); }
  Ref<FictionPurchaseTask> task(const Ref<NSArray>& ids, bool entire, double price, bool autoPay = false,
                                bool conform = false) {
    auto t = FictionPurchaseTask::alloc()->initWithFictionID_chapterIds_entire_price_title_coverURL_autoPay_defaultUserConform(
        id_(), ids, entire, price, "Moby-Dick"_ns, nullptr, autoPay, conform);
    t->setDelegate(answerer);
    return t;
  }
  std::string bought() { return CurrencyRoutes::boughtChapters(service->service(), account(), std::to_string(kSerial)); }
  int detailRequests() { return requestsTo("/store/v0/fiction/detail/" + std::to_string(kSerial)); }
};

TEST_F(SerialBuyTest, ChaptersOrTheWholeSerialAreBoughtAndRecorded) {
  fund(10000);
  struct Case {
    const char* name;
    int from, to;
    bool entire;
    double price;
    bool conform;
    std::vector<int32_t> states;
    long long paid;
  };
  const Case cases[] = {
      {"five chapters, confirmed", 2, 6, false, 0.75, false, {0, 9, 0, 4}, 75},
      {"one chapter without asking", 7, 7, false, 0.15, true, {0, 0, 4}, 15},
      {"a half hundredth off is the same price", 8, 8, false, 0.1549, true, {0, 0, 4}, 15},
      {"the whole serial", 0, 0, true, 3.48, false, {0, 9, 0, 4}, 348},
  };
  long long spent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answerer->seen.clear();
    const int details = detailRequests();
    auto t = task(c.entire ? nullptr : chapters(c.from, c.to), c.entire, c.price, false, c.conform);
    t->purchase();
    run();
    EXPECT_EQ(answerer->seen, c.states);
    EXPECT_EQ(detailRequests(), details) << "no price change, no refresh";
    spent += c.paid;
    EXPECT_EQ(wallet(2), 10000 - spent);
    EXPECT_TRUE(t->isPaidBook());
    if (!c.entire) {
      EXPECT_NEAR(t->totalPrice(), c.paid / 100.0, 1e-6);
      for (int i = c.from; i <= c.to; ++i)
        EXPECT_TRUE(lib->isPurchasedChapter_withBookId(NSString::fromUTF8(std::to_string(kSerial * 1000 + i)), id_()));
    }
  }
  EXPECT_EQ(bought().substr(0, 2), "*,") << "the whole serial on top of the chapters";
  EXPECT_TRUE(lib->isPurchasedChapter_withBookId("9001030"_ns, id_()));
  EXPECT_FALSE(alerts->front());
}

TEST_F(SerialBuyTest, RefusedPurchasesAreReportedUnlessPaidAutomatically) {
  fund(10000);
  struct Case {
    const char* name;
    Ref<NSArray> ids;
    bool autoPay;
    std::string alert;  // "": none
    int orders;         // requests to the serial payment endpoint
  };
  const Case cases[] = {
      {"no chapters at all", NSArray::array(), false, L("STRING_PURCHASE_INVALID_PRODUCT"), 0},
      {"a chapter the serial lacks", NSArray::of({"123"_ns}), false, "10012:no such chapter", 1},
      {"the same, paid automatically", NSArray::of({"123"_ns}), true, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answerer->seen.clear();
    const int before = requestsTo("/store/v0/payment/fiction/create");
    bool cancelled = false;
    auto t = task(c.ids, false, 0.15, c.autoPay);
    t->setCancelBlock([&] { cancelled = true; });
    t->purchase();
    run();
    EXPECT_EQ(requestsTo("/store/v0/payment/fiction/create") - before, c.orders);
    if (c.alert.empty()) {
      EXPECT_FALSE(alerts->front());
    } else {
      ASSERT_TRUE(alerts->front());
      EXPECT_EQ(S(alerts->front()->message()), c.alert);
      alerts->press(0);
    }
    TestKit::advance(1.1);
    run();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(answerer->seen.back(), StorePurchaseStateFailed) << "every task ends";
  }
}

// The price moves on the service between the confirmation and the order:
// 10031, the serial's detail refreshed, and the next attempt goes through.
TEST_F(SerialBuyTest, APriceChangeRefreshesTheDetailAndTheRetrySucceeds) {
  fund(10000);
  answerer->confirm = false;
  auto t = task(chapters(2, 6), false, 0.75);
  t->purchase();
  run();
  ASSERT_EQ(answerer->seen, (std::vector<int32_t>{0, 9}));
  // Chapters at 20 now: five cost 1.00.
  {
    std::vector<SerialRoutes::Chapter> cs;
    for (int i = 1; i <= 30; ++i) cs.push_back({"Chapter " + std::to_string(i), "<p>" + std::to_string(i) + "</p>"});
    SerialRoutes::makeSerial(service->service(), kSerial, "Moby-Dick", cs, 20);
  }
  const int details = detailRequests();
  t->onUserConformPay();
  run();
  ASSERT_TRUE(alerts->front());
  EXPECT_EQ(S(alerts->front()->message()), "10031:the price changed");
  EXPECT_EQ(detailRequests(), details + 1) << "the detail refreshed once";
  alerts->press(0);
  TestKit::advance(1.1);
  run();
  EXPECT_EQ(wallet(2), 10000);
  EXPECT_EQ(bought(), "");
  answerer->confirm = true;
  answerer->seen.clear();
  auto retry = task(chapters(2, 6), false, 1.00);
  retry->purchase();
  run();
  EXPECT_EQ(answerer->seen, (std::vector<int32_t>{0, 9, 0, 4}));
  EXPECT_EQ(bought(), "9001002,9001003,9001004,9001005,9001006");
  EXPECT_EQ(wallet(2), 10000 - 100);
}

// The paying order meets a server error: nothing is charged, the alert
// offers to retry, and the retry buys the chapter once.
TEST_F(SerialBuyTest, AServerErrorOnTheOrderOffersRetryAndTheRetryBuysOnce) {
  fund(10000);
  answerer->confirm = false;
  auto t = task(chapters(2, 2), false, 0.15);
  t->purchase();
  run();
  ASSERT_EQ(answerer->seen, (std::vector<int32_t>{0, 9}));
  service->service().injectFailures("/store/v0/payment/fiction/create", 500, 1);
  const int orders = requestsTo("/store/v0/payment/fiction/create");
  t->onUserConformPay();
  run();
  ASSERT_TRUE(alerts->front());
  EXPECT_EQ(S(alerts->front()->message()), L("STRING_IAP_FAIL"));
  ASSERT_TRUE(alerts->front()->otherButtons());
  EXPECT_EQ(S(as<NSString>(alerts->front()->otherButtons()->firstObject())), L("STRING_RETRY"));
  EXPECT_EQ(wallet(2), 10000);
  EXPECT_EQ(bought(), "");
  alerts->press(1);
  run();
  EXPECT_FALSE(alerts->front());
  EXPECT_EQ(requestsTo("/store/v0/payment/fiction/create") - orders, 2);
  EXPECT_EQ(bought(), "9001002");
  EXPECT_EQ(wallet(2), 10000 - 15) << "charged once";
  EXPECT_EQ(answerer->seen.back(), StorePurchaseStateFinished);
  EXPECT_TRUE(lib->isPurchasedChapter_withBookId("9001002"_ns, id_()));

  // The price asked for first fails the same way: retried, then bought.
  service->service().injectFailures("/store/v0/payment/fiction/create", 500, 1);
  answerer->seen.clear();
  task(chapters(3, 3), false, 0.15, false, true)->purchase();
  run();
  ASSERT_TRUE(alerts->front());
  EXPECT_EQ(S(alerts->front()->message()), L("STRING_PURCHASE_FAIL_TO_GET_PRODUCT"));
  EXPECT_EQ(wallet(2), 10000 - 15);
  alerts->press(1);
  run();
  EXPECT_EQ(bought(), "9001002,9001003");
  EXPECT_EQ(wallet(2), 10000 - 30);
  EXPECT_EQ(answerer->seen.back(), StorePurchaseStateFinished);
}

TEST_F(SerialBuyTest, ChaptersBoughtMeanwhileFinishWithoutPaying) {
  fund(10000);
  answerer->confirm = false;
  auto waiting = task(chapters(3, 4), false, 0.30);
  waiting->purchase();
  run();
  ASSERT_EQ(answerer->seen, (std::vector<int32_t>{0, 9}));
  answerer->seen.clear();
  task(chapters(3, 4), false, 0.30, false, true)->purchase();
  run();
  ASSERT_EQ(answerer->seen, (std::vector<int32_t>{0, 0, 4}));
  answerer->seen.clear();
  waiting->onUserConformPay();
  run();
  EXPECT_EQ(answerer->seen, (std::vector<int32_t>{0, 4}));
  EXPECT_FALSE(waiting->isPaidBook());
  EXPECT_FALSE(waiting->isFreeBook());
  EXPECT_EQ(wallet(2), 10000 - 30) << "paid once";
}

TEST_F(SerialBuyTest, AShortWalletTopsUpThenBuys) {
  auto t = task(chapters(2, 6), false, 0.75);
  t->purchase();
  run();
  EXPECT_EQ(answerer->seen, (std::vector<int32_t>{0, 12, 0, 1, 2, 0, 9, 0, 4}));
  ASSERT_TRUE(answerer->offered);
  EXPECT_EQ(answerer->offered->count(), 3u) << "every tier covers 0.75";
  EXPECT_EQ(wallet(1), 600 - 75);
  EXPECT_EQ(bought(), "9001002,9001003,9001004,9001005,9001006");
}

// The serial order finds the wallet short: the balance and the tiers for
// what is missing come before state 12.
TEST_F(SerialBuyTest, AnOrderFoundShortFetchesTheTiersFirst) {
  fund(100);
  answerer->confirm = false;
  answerer->pickTier = false;
  auto t = task(chapters(2, 6), false, 0.75);
  t->purchase();
  run();
  ASSERT_EQ(answerer->seen, (std::vector<int32_t>{0, 9}));
  fund(-70);  // 0.30 left of the 1.00 the confirmation saw
  const int tierRequests = requestsTo("/store/v0/payment/iap/tiers");
  t->onUserConformPay();
  run();
  EXPECT_EQ(answerer->seen, (std::vector<int32_t>{0, 9, 0, 12}));
  EXPECT_EQ(requestsTo("/store/v0/payment/iap/tiers"), tierRequests + 1);
  EXPECT_EQ(answerer->balanceAtOffer, 30);
  ASSERT_TRUE(answerer->offered);
  EXPECT_EQ(answerer->offered->count(), 3u) << "every tier covers the 0.45 missing";
  EXPECT_FALSE(alerts->front());
  t->cancelOrder();
  TestKit::advance(1.1);
  run();
  EXPECT_EQ(wallet(2), 30);
  EXPECT_EQ(bought(), "");
}

// Not signed in and the anonymous sign-in fails: a top-up or a serial
// purchase says so (silently when paid automatically) and ends in state 5,
// so its owner can start another.
TEST_F(CurrencyTest, AFailedAnonymousSignInIsShownUnlessPaidAutomatically) {
  service->injectFailure("/account/v0/anonymous", 500);
  struct Case {
    const char* name;
    bool serial, autoPay;
    bool alert;
  };
  const Case cases[] = {
      {"a top-up", false, false, true},
      {"serial chapters", true, false, true},
      {"serial chapters paid automatically", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answerer->seen.clear();
    const int tries = requestsTo("/account/v0/anonymous");
    Ref<VelcoinPurchaseTask> t;
    if (c.serial)
      t = FictionPurchaseTask::alloc()->initWithFictionID_chapterIds_entire_price_title_coverURL_autoPay_defaultUserConform(
          "9001"_ns, NSArray::of({"9001002"_ns}), false, 0.15, "Moby-Dick"_ns, nullptr, c.autoPay, false);
    else
      t = VelcoinPurchaseTask::alloc()->initWithRechargeValue(700);
    t->setDelegate(answerer);
    t->purchase();
    run();
    EXPECT_EQ(requestsTo("/account/v0/anonymous"), tries + 1);
    if (c.alert) {
      ASSERT_TRUE(alerts->front());
      EXPECT_EQ(S(alerts->front()->message()), L("STRING_BOOK_STORE_ANONYMOUS_LOGIN_FAIL"));
      EXPECT_TRUE(answerer->seen.empty()) << "ends when the alert goes";
      alerts->press(0);
      run();
    }
    EXPECT_FALSE(alerts->front());
    EXPECT_EQ(answerer->seen, (std::vector<int32_t>{StorePurchaseStateFailed}));
    TestKit::advance(1.1);
    run();
    EXPECT_EQ(answerer->seen, (std::vector<int32_t>{StorePurchaseStateFailed})) << "exactly one end";
  }
}

}  // namespace
