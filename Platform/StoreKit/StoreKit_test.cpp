// The stand-in App Store: the queue outlives a crash, receipts are signed,
// and the confirm sheet as the host window shows it.
#include "Platform/StoreKit/Header/StoreKit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/StoreKit/Header/SKPaymentSheet.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

class Watcher : public NSObject, public SKPaymentTransactionObserver {
  NS_CLASS(Watcher, NSObject)
 public:
  std::vector<NSInteger> states;
  void paymentQueue_updatedTransactions(const Ref<SKPaymentQueue>&, const Ref<NSArray>& list) override {
    for (const id& o : *list) states.push_back(as<SKPaymentTransaction>(o)->transactionState());
  }
};

class StandInTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    static int serial = 0;
    root_ = std::filesystem::temp_directory_path() / ("standin-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::remove_all(root_);
    Sandbox::setRoot(root_.string());
    AppStoreStandIn::reset();
    AppStoreStandIn::setProducts({{"tier.6", 6, "CNY", "zh_CN", "600 coins", true}});
  }
  void TearDown() override {
    TestKit::runUntilIdle();
    AppStoreStandIn::reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    UITestCase::TearDown();
  }
  std::filesystem::path root_;
};

TEST_F(StandInTest, UnfinishedPaymentsComeAgainAfterACrash) {
  auto watcher = Watcher::new_();
  SKPaymentQueue::defaultQueue()->addTransactionObserver(watcher);
  auto payment = SKPayment::new_();
  payment->productIdentifier_ = "tier.6"_ns;
  payment->setApplicationUsername("buyer"_ns);
  SKPaymentQueue::defaultQueue()->addPayment(payment);
  TestKit::runUntilIdle();
  EXPECT_EQ(watcher->states, (std::vector<NSInteger>{SKPaymentTransactionStatePurchasing, SKPaymentTransactionStatePurchased}));
  auto t = as<SKPaymentTransaction>(SKPaymentQueue::defaultQueue()->transactions()->firstObject());
  ASSERT_TRUE(t);
  auto receipt = t->transactionReceipt();
  ASSERT_TRUE(receipt);

  SKPaymentQueue::resetDefaultQueue();  // the app dies
  auto again = Watcher::new_();
  SKPaymentQueue::defaultQueue()->addTransactionObserver(again);
  TestKit::runUntilIdle();
  EXPECT_EQ(again->states, std::vector<NSInteger>{SKPaymentTransactionStatePurchased});
  auto kept = as<SKPaymentTransaction>(SKPaymentQueue::defaultQueue()->transactions()->firstObject());
  EXPECT_TRUE(kept->transactionIdentifier()->isEqualToString(t->transactionIdentifier()));
  EXPECT_TRUE(kept->payment()->applicationUsername()->isEqualToString("buyer"_ns));
  EXPECT_TRUE(kept->transactionReceipt()->isEqualToData(receipt));
  SKPaymentQueue::defaultQueue()->finishTransaction(kept);
  SKPaymentQueue::resetDefaultQueue();
  EXPECT_EQ(SKPaymentQueue::defaultQueue()->transactions()->count(), 0u) << "finished ones stay finished";
  EXPECT_TRUE(SKAppStoreReceipt()) << "the install's receipt lists the purchase";
}

TEST_F(StandInTest, TheConfirmSheet) {
  auto product = SKProduct::new_();
  product->identifier_ = "tier.6"_ns;
  product->title_ = "600 coins"_ns;
  product->price_ = 6;
  product->currency_ = "CNY"_ns;
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    auto width = std::min<CGFloat>(TestKit::currentProfile().screen.width, 414);
    auto sheet = SKPaymentSheet::sheetForProduct(product, width);
    EXPECT_EQ(sheet->priceLabel()->text()->utf8(), "6.00 CNY");
    EXPECT_SNAPSHOT(sheet, "purchase_confirm_sheet");
  }
}

// With the sheet on, a payment waits for the buyer's tap on the sheet over
// the key window; a scripted outcome still needs no tap.
TEST_F(StandInTest, PaymentsWaitForTheSheetInTheWindow) {
  auto window = TestKit::makeKeyWindow();
  AppStoreStandIn::setConfirmsInWindow(true);
  auto watcher = Watcher::new_();
  SKPaymentQueue::defaultQueue()->addTransactionObserver(watcher);
  auto pay = [] {
    auto payment = SKPayment::new_();
    payment->productIdentifier_ = "tier.6"_ns;
    SKPaymentQueue::defaultQueue()->addPayment(payment);
    TestKit::runUntilIdle();
  };
  auto sheet = [&]() -> Ref<SKPaymentSheet> {
    auto covers = window->subviews();
    for (const id& cover : *covers) {
      auto inside = as<UIView>(cover)->subviews();
      for (const id& v : *inside)
        if (auto s = as<SKPaymentSheet>(v)) return s;
    }
    return nullptr;
  };
  const struct {
    bool buy;
    NSInteger end;
  } cases[] = {{true, SKPaymentTransactionStatePurchased}, {false, SKPaymentTransactionStateFailed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buy ? "buy" : "cancel");
    watcher->states.clear();
    pay();
    EXPECT_EQ(watcher->states, (std::vector<NSInteger>{SKPaymentTransactionStatePurchasing}));
    auto shown = sheet();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->titleLabel()->text()->utf8(), "600 coins");
    TestKit::advance(60);
    EXPECT_EQ(watcher->states.size(), 1u) << "no outcome without a tap";
    TestKit::tap(c.buy ? shown->buyButton() : shown->cancelButton());
    TestKit::runUntilIdle();
    EXPECT_FALSE(sheet()) << "the sheet goes with the tap";
    EXPECT_EQ(watcher->states, (std::vector<NSInteger>{SKPaymentTransactionStatePurchasing, c.end}));
  }
  auto last = as<SKPaymentTransaction>(SKPaymentQueue::defaultQueue()->transactions()->lastObject());
  ASSERT_TRUE(last && last->error());
  EXPECT_EQ(last->error()->code(), SKErrorPaymentCancelled);

  watcher->states.clear();
  AppStoreStandIn::scriptOutcomes({AppStoreStandIn::Outcome::failed});
  pay();
  EXPECT_FALSE(sheet());
  EXPECT_EQ(watcher->states, (std::vector<NSInteger>{SKPaymentTransactionStatePurchasing, SKPaymentTransactionStateFailed}));
}

// A program's store comes from a setup file: its products pay and its key
// signs; a broken file changes nothing.
TEST_F(StandInTest, TheSetupFile) {
  auto write = [this](const std::string& name, const std::string& text) {
    std::ofstream(root_ / name, std::ios::binary) << text;
    return (root_ / name).string();
  };
  const std::string key = AppStoreStandIn::makeKey();
  write("store.pem", key);
  AppStoreStandIn::setSigningKey(key);
  const std::string publicPEM = AppStoreStandIn::publicKeyPEM();
  AppStoreStandIn::reset();
  AppStoreStandIn::setProducts({{"tier.6", 6, "CNY", "zh_CN", "600 coins", true}});
  auto watcher = Watcher::new_();
  SKPaymentQueue::defaultQueue()->addTransactionObserver(watcher);
  auto pays = [&](const char* product) {
    watcher->states.clear();
    auto payment = SKPayment::new_();
    payment->productIdentifier_ = NSString::fromUTF8(product);
    SKPaymentQueue::defaultQueue()->addPayment(payment);
    TestKit::runUntilIdle();
    return !watcher->states.empty() && watcher->states.back() == SKPaymentTransactionStatePurchased;
  };
  const struct {
    const char* name;
    std::string text;
  } broken[] = {
      {"not JSON", "products: none"},
      {"a product without an id", R"({"products": [{"price": 6}]})"},
      {"a product without a price", R"({"products": [{"id": "tier.30"}]})"},
      {"a key file missing", R"({"products": [], "signing_key_file": "none.pem"})"},
      {"a key that is no key", R"({"products": [], "signing_key_file": "setup.json"})"},
  };
  for (const auto& c : broken) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(AppStoreStandIn::loadSetup(write("setup.json", c.text), &why));
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(pays("tier.6")) << "the products set before stay";
  }
  EXPECT_FALSE(AppStoreStandIn::loadSetup((root_ / "absent.json").string(), nullptr));

  std::string why;
  ASSERT_TRUE(AppStoreStandIn::loadSetup(
      write("setup.json", R"({"environment": "Production", "signing_key_file": "store.pem", "products": [)"
                          R"({"id": "tier.30", "price": 30, "currency": "CNY", "title": "3000 coins"}]})"),
      &why))
      << why;
  EXPECT_EQ(AppStoreStandIn::publicKeyPEM(), publicPEM) << "receipts are signed with the file's key";
  EXPECT_TRUE(pays("tier.30"));
  EXPECT_FALSE(pays("tier.6")) << "the file's products replace the earlier ones";
  Ref<SKPaymentTransaction> t;
  auto all = SKPaymentQueue::defaultQueue()->transactions();
  for (const id& o : *all)
    if (as<SKPaymentTransaction>(o)->payment()->productIdentifier()->isEqualToString("tier.30"_ns)) t = as<SKPaymentTransaction>(o);
  ASSERT_TRUE(t && t->transactionReceipt());
  const std::string receipt(static_cast<const char*>(t->transactionReceipt()->bytes()), t->transactionReceipt()->length());
  auto head = NSData::alloc()->initWithBase64EncodedString_options(NSString::fromUTF8(receipt.substr(0, receipt.find('.'))), 0);
  ASSERT_TRUE(head);
  EXPECT_NE(std::string(static_cast<const char*>(head->bytes()), head->length()).find("\"Production\""), std::string::npos);
}

}  // namespace
