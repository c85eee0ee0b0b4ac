// Books paid with the reading currency against the local service and the
// App Store stand-in: the balance gate, the confirmation, top-ups when the
// wallet is short, price changes, coupons and crediting failures.
#include <gtest/gtest.h>

#include <limits>

#include "Classes/Purchase/Tests/CurrencyTestSupport.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSThread.h"

namespace {

using namespace purchase_test;

TEST(VelcoinAmounts, PricesBecomeWholeHundredthsHalvesAwayFromZero) {
  const struct {
    double units;
    long long hundredths;
  } cases[] = {{0, 0}, {0.07, 7}, {19.99, 1999}, {0.125, 13}, {-0.125, -13}, {30, 3000}, {123.45, 12345}};
  for (const auto& c : cases) EXPECT_EQ(VelcoinPurchaseTask::hundredths(c.units), c.hundredths) << c.units;
}

// Past 167,772.16 a float has no hundredths left; amounts stay exact up to
// what a double holds, and beyond the integer range they saturate.
TEST(VelcoinAmounts, LargeAmountsKeepTheirHundredths) {
  constexpr long long kMax = std::numeric_limits<long long>::max();
  const struct {
    double units;
    long long hundredths;
  } cases[] = {
      {167772.17, 16777217},
      {200000.01, 20000001},
      {1234567.89, 123456789},
      {1234567.125, 123456713},
      {-1234567.125, -123456713},
      {99999999.99, 9999999999},
      {12345678901.23, 1234567890123},
      {-12345678901.23, -1234567890123},
      {9007199254740992.0, 900719925474099200},
      {5e-324, 0},
      {0.005, 1},
      {1e300, kMax},
      {-1e300, -kMax},
      {std::numeric_limits<double>::infinity(), 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(VelcoinPurchaseTask::hundredths(c.units), c.hundredths) << std::fixed << c.units;
}

TEST(VelcoinAmounts, TiersCoveringTheShortfallElseTheLastAlone) {
  auto tier = [](long long v) { return NSDictionary::of({{"velcoinNum"_ns, box(v)}, {"productId"_ns, "p"_ns}}); };
  auto tiers = NSArray::of({tier(600), tier(3000), tier(9800)});
  auto amounts = [](const Ref<NSArray>& list) {
    std::vector<long long> out;
    for (const id& o : *list) out.push_back(as<NSNumber>(as<NSDictionary>(o)->objectForKey("velcoinNum"_ns))->longLongValue());
    return out;
  };
  EXPECT_EQ(amounts(VelcoinPurchaseTask::tiersCovering(tiers, 600)), (std::vector<long long>{600, 3000, 9800}));
  EXPECT_EQ(amounts(VelcoinPurchaseTask::tiersCovering(tiers, 601)), (std::vector<long long>{3000, 9800}));
  EXPECT_EQ(amounts(VelcoinPurchaseTask::tiersCovering(tiers, 20000)), (std::vector<long long>{9800}));
  EXPECT_EQ(VelcoinPurchaseTask::tiersCovering(NSArray::array(), 1)->count(), 0u);
  EXPECT_EQ(VelcoinPurchaseTask::tiersCovering(nullptr, 1)->count(), 0u);
}

// The gate before the real order, by price and balance.
TEST_F(CurrencyTest, TheBalanceDecidesBetweenConfirmationAndTiers) {
  signIn();
  struct Case {
    const char* name;
    double price;
    long long balance;
    const char* tiers;  // nullptr: the service's three
    std::vector<int32_t> states;
    std::vector<long long> offered;
    const char* alert;
  };
  const Case cases[] = {
      {"free: no confirmation, no balance", 0, 0, nullptr, {0, 0, 4}, {}, nullptr},
      {"an exact balance is enough", 0.07, 7, nullptr, {0, 9, 0, 4}, {}, nullptr},
      {"one hundredth short", 0.07, 6, nullptr, {0, 12}, {600, 3000, 9800}, nullptr},
      {"short past every tier: the last alone", 200, 0, nullptr, {0, 12}, {9800}, nullptr},
      {"no tiers at all", 0.07, 0, "{}", {0}, {}, "STRING_IAP_FAIL"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bookID = "G" + std::to_string(n++);
    PurchaseRoutes::setBookFile(service->service(), bookID, corpusBook("moby-dick.epub"));
    catalog(bookID, c.price);
    if (c.tiers) service->service().setSetting(PurchaseRoutes::kTiersSetting, c.tiers);
    fund(c.balance - wallet(2));
    answerer->seen.clear();
    answerer->offered = nullptr;
    answerer->pickTier = false;
    auto t = bookTask(bookID.c_str(), c.price);
    t->purchase();
    run();
    EXPECT_EQ(answerer->seen, c.states);
    std::vector<long long> offered;
    if (answerer->offered)
      for (const id& o : *answerer->offered)
        offered.push_back(as<NSNumber>(as<NSDictionary>(o)->objectForKey("velcoinNum"_ns))->longLongValue());
    EXPECT_EQ(offered, c.offered);
    if (c.alert) {
      ASSERT_TRUE(alerts->front());
      EXPECT_EQ(S(alerts->front()->message()), L(c.alert));
      alerts->press(0);
      TestKit::advance(1.1);
      settle();
      EXPECT_EQ(answerer->seen.back(), StorePurchaseStateFailed);
    } else {
      EXPECT_FALSE(alerts->front()) << S(alerts->front()->message());
    }
    if (c.states.back() == StorePurchaseStateBalanceTooLow) t->cancelOrder();
    TestKit::advance(1.1);
    run();
  }
}

// Balance 0: tiers, payment, crediting, the price-only order again, the
// confirmation, the order; the book downloads and the bill page has both.
TEST_F(CurrencyTest, BuyingWithAnEmptyWalletTopsUpThenBuys) {
  signIn();
  auto t = bookTask("MOBY", 30);
  bool completed = false;
  t->setCompletionBlock([&] { completed = true; });
  t->purchase();
  run();
  EXPECT_EQ(answerer->seen, (std::vector<int32_t>{0, 12, 0, 1, 2, 0, 9, 0, 4}));
  EXPECT_EQ(answerer->balanceAtOffer, 0);
  EXPECT_EQ(labels, (std::vector<std::string>{"REQUEST_IAP_PRODUCT", "IAP_PAY", "IAP_PAY_FINISH", "CREATE_ORDER", "PAID_DOWNLOAD"}));
  EXPECT_TRUE(completed);
  EXPECT_EQ(t->balance(), 3000) << "the crediting's balance";
  EXPECT_EQ(wallet(1), 0) << "3000 credited, 30.00 paid";
  EXPECT_EQ(hub->rechargeManager()->uncompletedChargeOrderId()->count(), 0u) << "credited: nothing pending";
  auto book = lib->getBookInfoByBookID("MOBY"_ns);
  ASSERT_TRUE(book);
  EXPECT_TRUE(book->isPaidBook());
  EXPECT_EQ(book->downloadStatus(), kDownloadFinished);
  EXPECT_TRUE(std::filesystem::exists(S(hub->bookDataFile("MOBY"_ns))));
  EXPECT_TRUE(lib->isPurchasedBook("MOBY"_ns));
  EXPECT_EQ(CurrencyRoutes::bills(service->service(), account()), "topup com.sorvel.velcoin.2\nbook MOBY -3000\n");
  // The bill page, as the web page screen loads it with the reader's cookies.
  auto page = HTTPRequest::requestWithURL(NSURL::URLWithString(QVServerURL::sharedInstance()->apiRoot()->stringByAppendingString("hs/user/bill"_ns)));
  HTTPRequest_QVExtend::appendUserInfo(page);
  page->startSynchronous();
  const std::string html = S(page->responseString());
  EXPECT_NE(html.find("<td>充值</td><td>+30.00</td>"), std::string::npos) << "the top-up as its amount: " << html;
  EXPECT_NE(html.find("-30.00"), std::string::npos) << html;
  // Bought: a second purchase hands the book over without paying again.
  fund(3000, 1);
  answerer->seen.clear();
  bookTask("MOBY", 30)->purchase();
  run();
  EXPECT_EQ(wallet(1), 3000);
}

TEST_F(CurrencyTest, APriceChangeAsksAgainAndCancelEndsTheTask) {
  signIn();
  fund(10000);
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "accepted" : "cancelled");
    const std::string bookID = accept ? "P1" : "P2";
    PurchaseRoutes::setBookFile(service->service(), bookID, corpusBook("moby-dick.epub"));
    catalog(bookID, 30);
    answerer->seen.clear();
    answerer->confirm = false;
    auto t = bookTask(bookID.c_str(), 30);
    bool cancelled = false;
    t->setCancelBlock([&] { cancelled = true; });
    t->purchase();
    run();
    ASSERT_EQ(answerer->seen, (std::vector<int32_t>{0, 9}));
    catalog(bookID, 45);  // the price moves while the user looks at the confirmation
    answerer->confirm = true;
    t->onUserConformPay();
    run();
    ASSERT_TRUE(alerts->front());
    EXPECT_EQ(S(alerts->front()->message()), S(NSString::stringWithFormat(NSLocalizedString("STRING_PURCHASE_PRICE_CHANGE_TO"_ns, nullptr),
                                                                          NSNumber::numberWithDouble(45))));
    alerts->press(accept ? 1 : 0);
    run();
    TestKit::advance(1.1);
    run();
    if (accept) {
      EXPECT_EQ(answerer->seen, (std::vector<int32_t>{0, 9, 0, 9, 0, 4})) << "balance checked and confirmed again";
      EXPECT_FLOAT_EQ(t->price(), 45);
    } else {
      EXPECT_EQ(answerer->seen, (std::vector<int32_t>{0, 9, 0, 5}));
      EXPECT_TRUE(cancelled);
      EXPECT_NE(std::find(labels.begin(), labels.end(), "PRICE_CHANGE_CANCEL"), labels.end());
    }
  }
  EXPECT_EQ(wallet(2), 10000 - 4500);
}

TEST_F(CurrencyTest, RefusalsAndFailuresAreReportedAndEndTheTask) {
  signIn();
  struct Case {
    const char* name;
    const char* book;
    const char* inject;  // a path the service fails with 500
    std::string message;
  };
  const Case cases[] = {
      {"no such book", "NOPE", nullptr, "404:no such book"},
      {"the service fails", "MOBY", "/store/v0/order/create", L("STRING_IAP_CONNECT_FAIL")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.inject) service->injectFailure(c.inject, 500);
    answerer->seen.clear();
    auto t = bookTask(c.book, 30);
    t->purchase();
    run();
    ASSERT_TRUE(alerts->front());
    EXPECT_EQ(S(alerts->front()->message()), c.message);
    alerts->press(0);
    TestKit::advance(1.1);
    run();
    EXPECT_EQ(answerer->seen.back(), StorePurchaseStateFailed);
    service->service().clearInjections();
  }
}

// A top-up the service does not credit stays kept: state 13, then the
// task ends; the pending store has its receipt.
TEST_F(CurrencyTest, AnUncreditedTopUpIsKeptAndTheTaskEnds) {
  signIn();
  service->injectFailure("/store/v0/payment/iap/recharge6", 500);
  auto t = bookTask("MOBY", 30);
  t->purchase();
  run();
  TestKit::advance(1.1);
  run();
  EXPECT_EQ(answerer->seen, (std::vector<int32_t>{0, 12, 0, 1, 2, 13, 5}));
  auto pending = hub->rechargeManager()->uncompletedChargeOrderId();
  ASSERT_EQ(pending->count(), 1u);
  EXPECT_TRUE(as<NSString>(pending->firstObject())->isEqualToString(t->tempRechargeId())) << "kept under the task's id";
  EXPECT_EQ(wallet(1), 0);
  EXPECT_FALSE(lib->isPurchasedBook("MOBY"_ns));
}

TEST_F(CurrencyTest, ARechargeTaskBuysATierAtLeastTheValue) {
  signIn();
  auto t = VelcoinPurchaseTask::alloc()->initWithRechargeValue(700);
  t->setDelegate(answerer);
  bool completed = false;
  t->setCompletionBlock([&] { completed = true; });
  t->purchase();
  run();
  EXPECT_EQ(answerer->seen, (std::vector<int32_t>{12, 0, 1, 2, 4}));
  ASSERT_TRUE(answerer->offered);
  EXPECT_EQ(answerer->offered->count(), 2u) << "3000 and 9800 cover 700";
  EXPECT_TRUE(completed);
  EXPECT_EQ(wallet(1), 3000);
  EXPECT_EQ(t->balance(), 3000);
  // No tiers: the recharge reports it.
  service->service().setSetting(PurchaseRoutes::kTiersSetting, "{}");
  answerer->seen.clear();
  auto none = VelcoinPurchaseTask::alloc()->initWithRechargeValue(100);
  none->setDelegate(answerer);
  none->purchase();
  run();
  ASSERT_TRUE(alerts->front());
  EXPECT_EQ(S(alerts->front()->message()), L("STRING_IAP_FAIL"));
  alerts->press(0);
  TestKit::advance(1.1);
  run();
  EXPECT_EQ(answerer->seen, (std::vector<int32_t>{5}));
}

TEST_F(CurrencyTest, ACouponPaysTheBookAndIsSpent) {
  signIn();
  CurrencyRoutes::addCoupon(service->service(), kReader, "C30", 30, 4102444800, "Thirty off");
  auto t = bookTask("MOBY", 30);
  t->setCouponID("C30"_ns);
  t->purchase();
  run();
  EXPECT_EQ(answerer->seen, (std::vector<int32_t>{0, 9, 0, 4})) << "no balance asked: the coupon covers it";
  EXPECT_TRUE(CurrencyRoutes::couponSpent(service->service(), "C30"));
  EXPECT_TRUE(lib->isPurchasedBook("MOBY"_ns));
  EXPECT_EQ(wallet(2), 0);
  // A spent coupon pays nothing more.
  PurchaseRoutes::setBookFile(service->service(), "MOBY2", corpusBook("moby-dick.epub"));
  catalog("MOBY2", 30);
  answerer->seen.clear();
  auto again = bookTask("MOBY2", 30);
  again->setCouponID("C30"_ns);
  again->purchase();
  run();
  ASSERT_TRUE(alerts->front());
  EXPECT_EQ(S(alerts->front()->message()), "10032:coupon not usable");
  alerts->press(0);
  run();
}

// The order itself finds the wallet short (spent elsewhere after the
// confirmation): the balance and the tiers are fetched before state 12,
// and no tiers at all is a failure, not an empty panel.
TEST_F(CurrencyTest, AnOrderFoundShortFetchesTheTiersFirst) {
  signIn();
  struct Case {
    const char* name;
    const char* tiers;  // nullptr: the service's three
    std::vector<int32_t> states;
    std::vector<long long> offered;
    const char* alert;
  };
  const Case cases[] = {
      {"the tiers covering what is missing", nullptr, {0, 9, 0, 12}, {3000, 9800}, nullptr},
      {"no tiers at all", "{}", {0, 9, 0}, {}, "STRING_IAP_FAIL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fund(3000 - wallet(2));
    answerer->seen.clear();
    answerer->offered = nullptr;
    answerer->confirm = false;
    answerer->pickTier = false;
    auto t = bookTask("MOBY", 30);
    t->purchase();
    run();
    ASSERT_EQ(answerer->seen, (std::vector<int32_t>{0, 9}));
    fund(-2000);  // 10.00 left of the 30.00 the confirmation saw
    if (c.tiers) service->service().setSetting(PurchaseRoutes::kTiersSetting, c.tiers);
    const int tierRequests = requestsTo("/store/v0/payment/iap/tiers");
    t->onUserConformPay();
    run();
    EXPECT_EQ(answerer->seen, c.states);
    EXPECT_EQ(requestsTo("/store/v0/payment/iap/tiers"), tierRequests + 1);
    std::vector<long long> offered;
    if (answerer->offered)
      for (const id& o : *answerer->offered)
        offered.push_back(as<NSNumber>(as<NSDictionary>(o)->objectForKey("velcoinNum"_ns))->longLongValue());
    EXPECT_EQ(offered, c.offered);
    if (c.alert) {
      ASSERT_TRUE(alerts->front());
      EXPECT_EQ(S(alerts->front()->message()), L(c.alert));
      alerts->press(0);
    } else {
      EXPECT_FALSE(alerts->front());
      EXPECT_EQ(answerer->balanceAtOffer, 1000);
      t->cancelOrder();
    }
    TestKit::advance(1.1);
    run();
    EXPECT_EQ(answerer->seen.back(), StorePurchaseStateFailed);
    EXPECT_EQ(wallet(2), 1000) << "nothing debited";
    EXPECT_FALSE(lib->isPurchasedBook("MOBY"_ns));
  }
}

// Notes on which thread each state reached the delegate.
class ThreadNotingAnswerer : public Answerer {
  NS_CLASS(ThreadNotingAnswerer, Answerer)
 public:
  std::vector<bool> onMain;
  void storePurchaseTask_stateChange(const Ref<StorePurchaseTask>& task, int32_t state) override {
    onMain.push_back(NSThread::isMainThread());
    Answerer::storePurchaseTask_stateChange(task, state);
  }
};

// A tier chosen from a global queue: the product request and every state
// after it still happen on the main thread, where the screens live.
TEST_F(CurrencyTest, ATierChosenOffTheMainThreadIsBoughtOnIt) {
  signIn();
  auto noting = ThreadNotingAnswerer::new_();
  noting->pickTier = false;
  answerer = noting;
  auto t = bookTask("MOBY", 30);
  t->purchase();
  run();
  ASSERT_EQ(noting->seen, (std::vector<int32_t>{0, 12}));
  ASSERT_TRUE(noting->offered && noting->offered->count());
  auto tier = as<NSDictionary>(noting->offered->firstObject());
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [t, tier] { t->onUserSelecteIapItem(tier); });
  run();
  EXPECT_EQ(noting->seen, (std::vector<int32_t>{0, 12, 0, 1, 2, 0, 9, 0, 4}));
  EXPECT_EQ(noting->onMain, std::vector<bool>(noting->seen.size(), true));
  EXPECT_TRUE(lib->isPurchasedBook("MOBY"_ns));
}

}  // namespace
