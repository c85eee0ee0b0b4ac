// Pending top-ups credited again: kept receipts one by one, the app
// receipt's transactions together at the end.
#include "Classes/Purchase/Header/VelcoinRechangePackageTask.h"

#include <gtest/gtest.h>

#include "Classes/Purchase/Tests/CurrencyTestSupport.h"

namespace {

using namespace purchase_test;

class PackageStates : public NSObject, public VelcoinRechangePackageTaskDelegate, public QVRechargeDelegate {
  NS_CLASS(PackageStates, NSObject)
 public:
  std::vector<int32_t> seen;
  std::vector<Ref<SKProduct>> products;
  Ref<NSString> receipt;
  void velcoinRechangePackageTask_stateChange(const Ref<VelcoinRechangePackageTask>&, int32_t state) override {
    seen.push_back(state);
  }
  void handleProductSuccessed_withInvalid(const Ref<NSArray>& valid, const Ref<NSArray>&) override {
    for (const id& o : *valid) products.push_back(as<SKProduct>(o));
  }
  void requestProductFail_invalideProducts(const Ref<NSError>&, const Ref<NSArray>&) override {}
  void payProductSuccessedWith_Receipt(const Ref<SKPaymentTransaction>&, const Ref<NSString>& r) override { receipt = r; }
};

TEST(RechangePackageEncoding, AppReceiptsInUrlSafeLinesOf64) {
  struct Case {
    size_t bytes;
    size_t length;
    bool broken;
  };
  const Case cases[] = {{0, 0, false}, {48, 64, false}, {49, 64 + 2 + 4, true}, {96, 128 + 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::string raw(c.bytes, '\xfb');
    auto text = S(VelcoinRechangePackageTask::encodeAppReceipt(NSData::dataWithBytes_length(raw.data(), raw.size())));
    EXPECT_EQ(text.size(), c.length);
    EXPECT_EQ(text.find("\r\n") != std::string::npos, c.broken);
    if (c.broken) {
      EXPECT_EQ(text.find("\r\n"), 64u);
    }
    EXPECT_EQ(text.find_first_of("+/"), std::string::npos) << text;
    if (c.bytes == 49) EXPECT_EQ(text.substr(66), "-w==") << "padding kept";
  }
}

class PackageTest : public CurrencyTest {
 protected:
  void SetUp() override {
    CurrencyTest::SetUp();
    signIn();
    states = PackageStates::new_();
    QVPurchaseManager::sharedInstance()->setDelegate(states);
    QVPurchaseManager::sharedInstance()->requestProducts(NSArray::of({"com.sorvel.velcoin.1"_ns}));
    settle();
    ASSERT_EQ(states->products.size(), 1u);
  }
  // A paid top-up the service did not credit; answers its pending entry.
  Ref<NSDictionary> paid(bool kept, const char* idKey = "original-transaction-id") {
    QVPurchaseManager::sharedInstance()->setDelegate(states);
    EXPECT_TRUE(QVPurchaseManager::sharedInstance()->buyProduct(states->products[0], RechargeManager::buyerToken()));
    settle();
    auto tx = RechargeManager::transactionOfReceipt(states->receipt);
    auto original = as<NSString>(tx->objectForKey("original-transaction-id"_ns));
    auto tier = NSDictionary::of({{"velcoinNum"_ns, box(600)}, {"productId"_ns, "com.sorvel.velcoin.1"_ns}});
    if (kept) {
      auto orderID = RechargeManager::keepReceipt(RechargeManager::buyerToken(), states->receipt);
      return NSDictionary::of({{"iapItem"_ns, tier}, {"receipt"_ns, tx}, {"rechargeOrderId"_ns, orderID}});
    }
    RechargeManager::forgetTransaction(RechargeManager::buyerToken(), original);
    return NSDictionary::of(
        {{"iapItem"_ns, tier}, {"receipt"_ns, NSDictionary::of({{NSString::fromUTF8(idKey), original}})}});
  }
  Ref<VelcoinRechangePackageTask> runTask(const Ref<NSArray>& entries) {
    states->seen.clear();
    auto task = VelcoinRechangePackageTask::alloc()->initReceipts(entries);
    task->setDelegate(states);
    task->rechage();
    settle();
    return task;
  }
  Ref<PackageStates> states;
};

TEST_F(PackageTest, AnEmptyListEndsAtOnceWithNothingCredited) {
  auto task = runTask(NSArray::array());
  EXPECT_EQ(states->seen, (std::vector<int32_t>{2, 4}));
  EXPECT_EQ(task->totalFeeCharged(), 0);
}

TEST_F(PackageTest, AppReceiptTransactionsGoInOneLastRequest) {
  auto a = paid(false), b = paid(false, "OriginalTransactionIdentifier");
  auto task = runTask(NSArray::of({a, b}));
  EXPECT_EQ(requestsTo("/store/v0/payment/iap/recharge7"), 1);
  EXPECT_EQ(requestsTo("/store/v0/payment/iap/recharge6"), 0);
  EXPECT_EQ(states->seen.back(), 0);
  EXPECT_EQ(task->totalFeeCharged(), 1200);
  EXPECT_EQ(wallet(1), 1200);
  // Refused: none of the gathered ids counts.
  auto c = paid(false);
  service->injectFailure("/store/v0/payment/iap/recharge7", 500);
  task = runTask(NSArray::of({c}));
  EXPECT_EQ(states->seen.back(), 4);
  EXPECT_EQ(task->totalFeeCharged(), 0);
}

TEST_F(PackageTest, KeptReceiptsOneByOneThenTheRest) {
  auto kept = paid(true), unified = paid(false), credited = paid(true);
  // One kept receipt was credited meanwhile: it is skipped, not sent.
  hub->rechargeManager()->removeIapReceiptByChargeOrderId(as<NSString>(credited->objectForKey("rechargeOrderId"_ns)));
  auto task = runTask(NSArray::of({kept, credited, unified}));
  EXPECT_EQ(requestsTo("/store/v0/payment/iap/recharge6"), 1);
  EXPECT_EQ(requestsTo("/store/v0/payment/iap/recharge7"), 1);
  EXPECT_EQ(task->totalFeeCharged(), 1200);
  EXPECT_EQ(states->seen.front(), 2);
  EXPECT_EQ(states->seen.back(), 0);
  EXPECT_EQ(hub->rechargeManager()->uncompletedChargeOrderId()->count(), 0u) << "the credited receipt left the store";
  // Sent again: the service refuses a credited transaction; nothing counts.
  task = runTask(NSArray::of({paid(true)}));
  EXPECT_EQ(task->totalFeeCharged(), 600);
  service->injectFailure("/store/v0/payment/iap/recharge6", 500);
  auto failing = paid(true);
  task = runTask(NSArray::of({failing}));
  EXPECT_EQ(states->seen.back(), 4);
  EXPECT_EQ(hub->rechargeManager()->uncompletedChargeOrderId()->count(), 1u) << "still pending";
}

}  // namespace
