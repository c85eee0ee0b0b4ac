// The App Store door against the stand-in: products, payments reported for
// the own product only, deferred payments left in the queue, restore.
#include "Classes/Purchase/Header/QVPurchaseManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

class Taker : public NSObject, public QVRechargeDelegate {
  NS_CLASS(Taker, NSObject)
 public:
  std::vector<std::string> events;
  std::vector<Ref<SKProduct>> products;
  void handleProductSuccessed_withInvalid(const Ref<NSArray>& valid, const Ref<NSArray>& invalid) override {
    for (const id& o : *valid) products.push_back(as<SKProduct>(o));
    events.push_back("products " + std::to_string(valid->count()) + "/" + std::to_string(invalid->count()));
  }
  void requestProductFail_invalideProducts(const Ref<NSError>&, const Ref<NSArray>&) override { events.push_back("request failed"); }
  void payProductSuccessedWith_Receipt(const Ref<SKPaymentTransaction>& t, const Ref<NSString>& r) override {
    events.push_back("paid " + t->payment()->productIdentifier()->utf8() + (r ? " with receipt" : ""));
  }
  void payProductFailWithError(const Ref<NSError>&) override { events.push_back("failed"); }
  void payProductCancelWith(const Ref<SKPaymentTransaction>&) override { events.push_back("cancelled"); }
  void QVPaymentQueueRestoreCompletedTransactionsFinished(const Ref<SKPaymentQueue>&) override {
    events.push_back("restored");
  }
};

class StoreDoorTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    sandbox_.emplace("store-door");
    AppStoreStandIn::reset();
    AppStoreStandIn::setProducts({{"book.a", 0.99, "USD", "en_US", "A", false},
                                  {"book.b", 1.99, "USD", "en_US", "B", false},
                                  {"tier.6", 6, "CNY", "zh_CN", "6", true}});
    QVPurchaseManager::resetSharedInstance();
    taker = Taker::new_();
    manager = QVPurchaseManager::sharedInstance();
    manager->setDelegate(taker);
    manager->addListenTransaction();
  }
  void TearDown() override {
    TestKit::runUntilIdle();
    QVPurchaseManager::resetSharedInstance();
    AppStoreStandIn::reset();
    sandbox_.reset();
    UITestCase::TearDown();
  }
  Ref<SKProduct> product(const char* name) {
    taker->products.clear();
    manager->requestProducts(NSArray::of({NSString::fromUTF8(name)}));
    TestKit::runUntilIdle();
    return taker->products.empty() ? nullptr : taker->products.front();
  }
  Ref<QVPurchaseManager> manager;
  Ref<Taker> taker;
  std::optional<test_support::TestSandbox> sandbox_;
};

TEST_F(StoreDoorTest, ProductsAndPrices) {
  manager->requestProducts(NSArray::array());
  TestKit::runUntilIdle();
  EXPECT_TRUE(taker->events.empty()) << "an empty list asks nothing";
  manager->requestProducts(NSArray::of({"book.a"_ns, "nope"_ns}));
  TestKit::runUntilIdle();
  EXPECT_EQ(taker->events, std::vector<std::string>{"products 1/1"});
  EXPECT_EQ(SKProduct_LocalizedPrice::localizedPrice(product("book.a"))->utf8(), "$0.99");
  EXPECT_EQ(SKProduct_LocalizedPrice::localizedPrice(product("tier.6"))->utf8(), "¥6.00");
  EXPECT_FALSE(manager->buyProduct(nullptr));
  AppStoreStandIn::setCanMakePayments(false);
  EXPECT_FALSE(manager->buyProduct(product("book.a")));
  EXPECT_EQ(SKPaymentQueue::defaultQueue()->transactions()->count(), 0u);
}

TEST_F(StoreDoorTest, OutcomesOfTheOwnProduct) {
  struct Case {
    AppStoreStandIn::Outcome outcome;
    const char* event;
    size_t left;  // transactions left in the queue
  } cases[] = {
      {AppStoreStandIn::Outcome::purchased, "paid book.a with receipt", 0},
      {AppStoreStandIn::Outcome::cancelled, "cancelled", 0},
      {AppStoreStandIn::Outcome::failed, "failed", 0},
      {AppStoreStandIn::Outcome::deferred, "failed", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    taker->events.clear();
    AppStoreStandIn::scriptOutcomes({c.outcome});
    auto p = product("book.a");
    taker->events.clear();
    ASSERT_TRUE(manager->buyProduct(p, "buyer"_ns));
    TestKit::runUntilIdle();
    EXPECT_EQ(taker->events, std::vector<std::string>{c.event});
    EXPECT_EQ(SKPaymentQueue::defaultQueue()->transactions()->count(), c.left);
    auto left = SKPaymentQueue::defaultQueue()->transactions();
    for (const id& o : *left) SKPaymentQueue::defaultQueue()->finishTransaction(as<SKPaymentTransaction>(o));
  }
}

TEST_F(StoreDoorTest, AnotherProductsPaymentIsFinishedUnreported) {
  auto a = product("book.a");
  auto b = product("book.b");
  // b's payment is under way when a becomes the product bought.
  AppStoreStandIn::setDelay(1);
  manager->buyProduct(b);
  manager->payProductModel()->buyProduct_applicationUsername(a, nullptr);
  TestKit::advance(1);
  TestKit::runUntilIdle();
  EXPECT_EQ(taker->events, (std::vector<std::string>{"products 1/0", "products 1/0", "paid book.a with receipt"}));
  EXPECT_EQ(SKPaymentQueue::defaultQueue()->transactions()->count(), 0u);
}

TEST_F(StoreDoorTest, RestoreBringsEachBookBackWithItsReceipt) {
  manager->buyProduct(product("book.a"), "buyer"_ns);
  TestKit::runUntilIdle();
  manager->buyProduct(product("tier.6"), "buyer"_ns);
  TestKit::runUntilIdle();
  taker->events.clear();
  manager->restoreProducts();
  TestKit::runUntilIdle();
  // The tier is consumable: only the book comes back.
  EXPECT_EQ(taker->events, (std::vector<std::string>{"paid book.a with receipt", "restored"}));
  EXPECT_EQ(SKPaymentQueue::defaultQueue()->transactions()->count(), 0u);
  EXPECT_FALSE(manager->payProductModel()->inRestoring());
}

}  // namespace

// A payment still in the queue is taken up when the app comes back to the
// foreground, and the observer leaves the queue when the app ends.
TEST_F(StoreDoorTest, ForegroundTakesUpWaitingPaymentsAndTerminateStopsListening) {
  AppStoreStandIn::scriptOutcomes({AppStoreStandIn::Outcome::deferred});
  ASSERT_TRUE(manager->buyProduct(product("book.a"), "buyer"_ns));
  TestKit::runUntilIdle();
  ASSERT_EQ(SKPaymentQueue::defaultQueue()->transactions()->count(), 1u);
  taker->events.clear();
  TestKit::enterBackground();
  TestKit::enterForeground();
  TestKit::runUntilIdle();
  EXPECT_EQ(taker->events, std::vector<std::string>{"failed"}) << "the waiting payment is looked at again";
  EXPECT_TRUE(manager->isListening());
  TestKit::terminate();
  TestKit::runUntilIdle();
  EXPECT_FALSE(manager->isListening());
  auto left = SKPaymentQueue::defaultQueue()->transactions();
  for (const id& o : *left) SKPaymentQueue::defaultQueue()->finishTransaction(as<SKPaymentTransaction>(o));
}
