// Top-ups: paid receipts kept until the service credits them, through a
// crash; crediting once; balances per environment; tiers; records.
#include "Classes/Purchase/Header/RechargeManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>

#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Purchase/Header/QVPurchaseManager.h"
#include "Classes/Purchase/Tests/PurchaseTestSupport.h"
#include "Platform/Foundation/Header/Security.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSUUID.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/CurrencyRoutes.h"

namespace {

using namespace purchase_test;

constexpr const char* kEmail = "payer@example.com";
constexpr const char* kTier = "com.sorvel.velcoin.600";

// Takes every result the purchase manager hands on.
class Payer : public NSObject, public QVRechargeDelegate {
  NS_CLASS(Payer, NSObject)
 public:
  std::vector<Ref<SKProduct>> products;
  std::vector<std::string> events;
  Ref<NSString> receipt;
  void handleProductSuccessed_withInvalid(const Ref<NSArray>& valid, const Ref<NSArray>&) override {
    for (const id& o : *valid) products.push_back(as<SKProduct>(o));
  }
  void requestProductFail_invalideProducts(const Ref<NSError>&, const Ref<NSArray>&) override { events.push_back("fail"); }
  void payProductSuccessedWith_Receipt(const Ref<SKPaymentTransaction>&, const Ref<NSString>& r) override {
    events.push_back("paid");
    receipt = r;
  }
  void payProductFailWithError(const Ref<NSError>&) override { events.push_back("failed"); }
  void payProductCancelWith(const Ref<SKPaymentTransaction>&) override { events.push_back("cancelled"); }
};

class RechargeTest : public PurchaseTest {
 protected:
  void SetUp() override {
    PurchaseTest::SetUp();
    AppStoreStandIn::reset();
    service->service().setSetting(PurchaseRoutes::kReceiptKeySetting, AppStoreStandIn::publicKeyPEM());
    service->service().setSetting(PurchaseRoutes::kTiersSetting,
                                  "{\"com.sorvel.velcoin.600\":{\"price\":600,\"value\":600},"
                                  "\"Com.sorvel.velcoin.100\":{\"price\":100,\"value\":100}}");
    AppStoreStandIn::setProducts({{kTier, 6, "CNY", "zh_CN", "600", true}});
    RechargeManager::installReceiptKeeper();
    signIn();
    startStore();
  }
  void TearDown() override {
    settle();
    QVPayProductModel::setReceiptKeeper(nullptr);
    QVPurchaseManager::resetSharedInstance();
    AppStoreStandIn::reset();
    PurchaseTest::TearDown();
  }
  void startStore() {
    payer = Payer::new_();
    QVPurchaseManager::resetSharedInstance();
    auto m = QVPurchaseManager::sharedInstance();
    m->setDelegate(payer);
    m->addListenTransaction();
  }
  void signIn() {
    auto r = HTTPFormRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(service->url("/account/v0/register"))));
    r->setRequestMethod("POST"_ns);
    r->addPostValue_forKey(NSString::fromUTF8(kEmail), "email"_ns);
    r->addPostValue_forKey("secret-words"_ns, "password"_ns);
    r->startSynchronous();
    bool done = false;
    hub->account()->loginWithEmail_password_block_failBlock(NSString::fromUTF8(kEmail), "secret-words"_ns,
                                                            [&] { done = true; }, [](const Ref<NSString>&) {});
    settle();
    ASSERT_TRUE(done);
  }
  Ref<SKProduct> tier() {
    QVPurchaseManager::sharedInstance()->requestProducts(NSArray::of({NSString::fromUTF8(kTier)}));
    settle();
    return payer->products.empty() ? nullptr : payer->products.back();
  }
  Ref<RechargeManager> manager() { return hub->rechargeManager(); }
  Ref<NSDictionary> credit(const Ref<NSString>& receipt) {
    Ref<NSDictionary> got;
    bool called = false;
    manager()->rechargeWithIOS6Receipt_completion(receipt, [&](const Ref<NSDictionary>& a) {
      got = a;
      called = true;
    });
    settle();
    EXPECT_TRUE(called);
    return got;
  }
  Ref<Payer> payer;
};

TEST_F(RechargeTest, APaymentCutShortByACrashIsKeptAndCreditedOnce) {
  auto product = tier();
  ASSERT_TRUE(product);
  // The app dies before the receipt is kept: the payment stays unfinished.
  QVPayProductModel::setReceiptKeeper(
      [](const Ref<SKPaymentTransaction>&, const Ref<NSString>&) { return QVPayProductModel::Kept::failed; });
  ASSERT_TRUE(QVPurchaseManager::sharedInstance()->buyProduct(product, RechargeManager::buyerToken()));
  settle();
  EXPECT_TRUE(payer->events.empty()) << "nothing reported while the money is not safe";
  EXPECT_EQ(SKPaymentQueue::defaultQueue()->transactions()->count(), 1u);
  EXPECT_EQ(manager()->uncompletedChargeOrderId()->count(), 0u);

  // Relaunch: the queue comes from the sandbox, the payment again.
  SKPaymentQueue::resetDefaultQueue();
  launch();
  RechargeManager::installReceiptKeeper();
  startStore();
  settle();
  EXPECT_EQ(SKPaymentQueue::defaultQueue()->transactions()->count(), 0u) << "finished once kept";
  EXPECT_TRUE(payer->events.empty()) << "delivered again at launch: finished unreported";
  auto pending = manager()->uncompletedChargeOrderId();
  ASSERT_EQ(pending->count(), 1u);
  auto orderID = as<NSString>(pending->firstObject());
  EXPECT_TRUE(NSUUID::alloc()->initWithUUIDString(orderID)) << "recharge ids are UUIDs";
  auto receipt = manager()->iapReceiptForRechargeOrderId(orderID);
  ASSERT_TRUE(receipt);
  // Another buyer's kept receipt is not this account's.
  ASSERT_TRUE(RechargeManager::keepReceipt("another-buyer"_ns, receipt));
  EXPECT_EQ(manager()->uncompletedChargeOrderId()->count(), 1u);

  auto answer = credit(receipt);
  ASSERT_TRUE(answer);
  EXPECT_EQ(as<NSNumber>(answer->objectForKey("balance"_ns))->longLongValue(), 600);
  EXPECT_EQ(PurchaseRoutes::balance(service->service(), std::string("user:") + kEmail, 1), 600);
  EXPECT_EQ(hub->userSetting()->rechargeEnvironment(), 1) << "a sandbox receipt";
  EXPECT_EQ(manager()->uncompletedChargeOrderId()->count(), 0u) << "credited: no longer pending";
  EXPECT_FALSE(credit(receipt)) << "a second send is refused";
  EXPECT_EQ(PurchaseRoutes::balance(service->service(), std::string("user:") + kEmail, 1), 600);
}

TEST_F(RechargeTest, PendingTopUpsAreThoseTheServiceHasNotBilled) {
  auto product = tier();
  ASSERT_TRUE(product);
  std::vector<Ref<NSString>> receipts;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(QVPurchaseManager::sharedInstance()->buyProduct(product, RechargeManager::buyerToken()));
    settle();
    receipts.push_back(payer->receipt);
    TestKit::advance(2);  // later purchases are newer
  }
  ASSERT_EQ(manager()->uncompletedChargeOrderId()->count(), 3u);
  ASSERT_TRUE(credit(receipts[0]));
  // One more kept before crediting came back: the bill check clears it.
  ASSERT_TRUE(RechargeManager::keepReceipt(RechargeManager::buyerToken(), receipts[0]));
  auto run = [&] {
    Ref<NSArray> got;
    std::atomic<bool> done{false};
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
      got = manager()->getFailedRechargeReceipts();
      done = true;
    });
    while (!done) {
      NetEngine::shared().waitUntilIdle(1);
      TestKit::runUntilIdle();
    }
    return got;
  };
  auto pending = run();
  ASSERT_TRUE(pending);
  ASSERT_EQ(pending->count(), 2u);
  auto first = as<NSDictionary>(pending->objectAtIndex(0));
  auto second = as<NSDictionary>(pending->objectAtIndex(1));
  EXPECT_TRUE(first->objectForKey("rechargeOrderId"_ns));
  auto ms = [](const Ref<NSDictionary>& e) {
    return as<NSString>(as<NSDictionary>(e->objectForKey("receipt"_ns))->objectForKey("original-purchase-date-ms"_ns))
        ->longLongValue();
  };
  EXPECT_GT(ms(first), ms(second)) << "newest first";
  EXPECT_EQ(manager()->uncompletedChargeOrderId()->count(), 2u) << "the billed one left the keychain";
  service->injectFailure("/store/v0/payment/iap/bill_check", 500);
  EXPECT_FALSE(run());
  EXPECT_EQ(manager()->uncompletedChargeOrderId()->count(), 2u);
}

TEST_F(RechargeTest, ForgedAndForeignReceiptsAreRefused) {
  auto product = tier();
  ASSERT_TRUE(product);
  // Paid by another buyer of the App Store.
  ASSERT_TRUE(QVPurchaseManager::sharedInstance()->buyProduct(product, "someone-else"_ns));
  settle();
  ASSERT_TRUE(payer->receipt);
  EXPECT_FALSE(credit(payer->receipt));
  // Signed by another key.
  AppStoreStandIn::setSigningKey(AppStoreStandIn::makeKey());
  ASSERT_TRUE(QVPurchaseManager::sharedInstance()->buyProduct(product, RechargeManager::buyerToken()));
  settle();
  EXPECT_FALSE(credit(payer->receipt));
  EXPECT_EQ(PurchaseRoutes::balance(service->service(), std::string("user:") + kEmail, 1), 0);
}

TEST_F(RechargeTest, TheEnvironmentIsDecidedByTheLargerBalance) {
  auto account = std::string("user:") + kEmail;
  // The wallet is set through the service's own operator calls, never its tables.
  auto seed = [&](int env, long long amount) {
    CurrencyRoutes::addToWallet(service->service(), account, env,
                                amount - PurchaseRoutes::balance(service->service(), account, env));
    ASSERT_EQ(PurchaseRoutes::balance(service->service(), account, env), amount);
  };
  struct Case {
    long long production, sandbox;
    NSInteger decided;
    long long shown;
  } cases[] = {{500, 500, 2, 500}, {500, 600, 1, 600}, {700, 600, 2, 700}};
  for (const auto& c : cases) {
    seed(2, c.production);
    seed(1, c.sandbox);
    hub->userSetting()->setRechargeEnvironment(0);
    Ref<RechargeModel> got;
    manager()->asyncBalanceWithCompletion([&](const Ref<RechargeModel>& m) { got = m; });
    settle();
    ASSERT_TRUE(got);
    EXPECT_EQ(hub->userSetting()->rechargeEnvironment(), c.decided);
    EXPECT_EQ(got->allBalance(), c.shown);
  }
  // One environment failing leaves it unknown.
  hub->userSetting()->setRechargeEnvironment(0);
  service->injectFailure("/store/v0/payment/ios/assets", 500);
  bool called = false;
  manager()->asyncBalanceWithCompletion([&](const Ref<RechargeModel>& m) {
    called = true;
    EXPECT_FALSE(m);
  });
  settle();
  EXPECT_TRUE(called);
  EXPECT_EQ(hub->userSetting()->rechargeEnvironment(), 0);
}

TEST_F(RechargeTest, TiersComeInKeyOrder) {
  Ref<NSArray> tiers;
  manager()->asyncRechargeTiersWithCompletion([&](const Ref<NSArray>& t) { tiers = t; });
  settle();
  ASSERT_TRUE(tiers);
  ASSERT_EQ(tiers->count(), 2u);
  EXPECT_EQ(S(as<NSDictionary>(tiers->objectAtIndex(0))->objectForKeyAs<NSString>("productId"_ns)), "Com.sorvel.velcoin.100");
  EXPECT_EQ(as<NSNumber>(as<NSDictionary>(tiers->objectAtIndex(1))->objectForKey("velcoinNum"_ns))->longLongValue(), 600);
  service->service().setSetting(PurchaseRoutes::kTiersSetting, "{\"code\":3}");
  manager()->asyncRechargeTiersWithCompletion([&](const Ref<NSArray>& t) { tiers = t; });
  settle();
  EXPECT_FALSE(tiers);
}

TEST_F(RechargeTest, OnlyAnAnswerWithAResultOfZeroIsCredited) {
  struct Case {
    NSInteger status;
    const char* json;
    bool credited;
  } cases[] = {
      {200, "{\"result\":0,\"balance\":600}", true},
      {200, "{\"balance\":600}", false},  // no result: nothing says the money arrived
      {200, "{\"result\":null}", false},
      {200, "{\"result\":3}", false},
      {500, "{\"result\":0}", false},
      {0, "{\"result\":0}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto answer = RechargeManager::answerOfBody(NSData::dataWithBytes_length(c.json, strlen(c.json)));
    ASSERT_TRUE(answer);
    EXPECT_EQ(RechargeManager::isCredited(c.status, answer), c.credited) << c.status;
  }
  EXPECT_FALSE(RechargeManager::isCredited(200, nullptr));

  // A top-up answered with a success status but no answer stays pending,
  // and is credited when sent again.
  auto product = tier();
  ASSERT_TRUE(product);
  ASSERT_TRUE(QVPurchaseManager::sharedInstance()->buyProduct(product, RechargeManager::buyerToken()));
  settle();
  ASSERT_TRUE(payer->receipt);
  ASSERT_EQ(manager()->uncompletedChargeOrderId()->count(), 1u);
  service->injectFailure("/store/v0/payment/iap/recharge6", 200);
  EXPECT_FALSE(credit(payer->receipt));
  EXPECT_EQ(manager()->uncompletedChargeOrderId()->count(), 1u) << "kept until credited";
  service->service().clearInjections();
  EXPECT_TRUE(credit(payer->receipt));
  EXPECT_EQ(manager()->uncompletedChargeOrderId()->count(), 0u);
}

TEST_F(RechargeTest, PendingTopUpsSortByTheirMillisecondTimesPastThirtyTwoBits) {
  // Receipts as the App Store writes them, their times numbers in the JSON.
  auto receipt = [](const std::string& original, const char* ms) {
    std::string json = "{\"environment\":\"Sandbox\",\"in_app\":[{\"product_id\":\"" + std::string(kTier) +
                       "\",\"original_transaction_id\":\"" + original + "\",\"purchase_date_ms\":" + ms + "}]}";
    auto head = NSData::dataWithBytes_length(json.data(), json.size())->base64EncodedStringWithOptions(0);
    auto whole = head->stringByAppendingString(".c2lnbmF0dXJl"_ns)->dataUsingEncoding(NSUTF8StringEncoding);
    return whole->base64EncodedStringWithOptions(0);
  };
  const char* times[] = {"1700000000000", "4102444800000", "1700000000001"};
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(RechargeManager::keepReceipt(RechargeManager::buyerToken(), receipt("t" + std::to_string(i), times[i])));
  Ref<NSArray> got;
  std::atomic<bool> done{false};
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
    got = manager()->getFailedRechargeReceipts();
    done = true;
  });
  while (!done) {
    NetEngine::shared().waitUntilIdle(1);
    TestKit::runUntilIdle();
  }
  ASSERT_TRUE(got);
  std::vector<std::string> order;
  for (const id& o : *got)
    order.push_back(S(as<NSDictionary>(as<NSDictionary>(o)->objectForKey("receipt"_ns))
                          ->objectForKeyAs<NSString>("original-purchase-date-ms"_ns)));
  EXPECT_EQ(order, (std::vector<std::string>{"4102444800000", "1700000000001", "1700000000000"})) << "newest first";
}

TEST(RechargeModelTest, BalancesOfTheAssets) {
  constexpr long long kMax = LLONG_MAX, kMin = LLONG_MIN;
  struct Case {
    const char* json;
    long long all, master, attach;
    long long result = 0;
  } cases[] = {
      {"{\"data\":[{\"total\":500,\"expire_time\":0,\"used\":100}]}", 500, 500, 0},
      {"{\"data\":[{\"total\":300,\"expire_time\":99,\"used\":100},{\"total\":50,\"expire_time\":0}]}", 250, 50, 200},
      {"{\"data\":[{\"total\":70,\"expire_time\":-1,\"used\":20}]}", 70, 0, 0},
      {"{\"result\":0}", 0, 0, 0},
      {"{\"data\":[{\"total\":\"x\"},7]}", 0, 0, 0},
      // Sums of amounts that each fit stay at the largest or smallest one.
      {"{\"data\":[{\"total\":9223372036854775807},{\"total\":\"9\"}]}", kMax, kMax, 0},
      {"{\"data\":[{\"total\":9223372036854775807,\"expire_time\":9,\"used\":-1},{\"total\":1}]}", kMax, 1, kMax},
      {"{\"data\":[{\"total\":-9223372036854775808,\"expire_time\":9,\"used\":1},{\"total\":-1}]}", kMin, -1, kMin},
      // An amount past 64 bits fails the answer and shows no balance.
      {"{\"data\":[{\"total\":50066666666666666663},{\"total\":\"9\",\"e||\":1},null]}", 0, 0, 0, -1},
      {"{\"data\":[{\"total\":5,\"used\":\"99999999999999999999\"}]}", 0, 0, 0, -1},
      {"{\"result\":1e300,\"data\":[{\"total\":5}]}", 0, 0, 0, -1},
  };
  for (const auto& c : cases) {
    auto d = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
        NSData::dataWithBytes_length(c.json, strlen(c.json)), 0, nullptr));
    auto m = RechargeModel::modelWithDictionary(d);
    ASSERT_TRUE(m) << c.json;
    EXPECT_EQ(m->result, c.result) << c.json;
    EXPECT_EQ(m->allBalance(), c.all) << c.json;
    EXPECT_EQ(m->masterBalance(), c.master) << c.json;
    EXPECT_EQ(m->attachBalance(), c.attach) << c.json;
  }
}

}  // namespace
