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

class Asker : public NSObject, public SKProductsRequestDelegate {
  NS_CLASS(Asker, NSObject)
 public:
  std::vector<std::string> found, invalid;
  std::vector<double> prices;
  void productsRequest_didReceiveResponse(const Ref<SKProductsRequest>&, const Ref<SKProductsResponse>& r) override {
    for (const id& o : *r->products()) {
      found.push_back(as<SKProduct>(o)->productIdentifier()->utf8());
      prices.push_back(as<SKProduct>(o)->price());
    }
    for (const id& o : *r->invalidProductIdentifiers()) invalid.push_back(as<NSString>(o)->utf8());
  }
  void request_didFailWithError(const Ref<SKProductsRequest>&, const Ref<NSError>&) override { invalid.push_back("failed"); }
};

// A run's store comes from its configuration file: its products are sold
// and its key signs the receipts; a bad file changes nothing.
TEST_F(StandInTest, TheStoreOfARunFromItsConfigurationFile) {
  const std::string key = AppStoreStandIn::makeKey();
  std::string pem;
  for (char ch : key) pem += ch == '\n' ? std::string("\\n") : std::string(1, ch);
  struct Case {
    const char* name;
    std::string body;
    bool taken;
  };
  const Case cases[] = {
      {"good.json",
       R"({"environment": "Production", "signing_key": ")" + pem +
           R"(", "products": [{"identifier": "book.6", "price": 6, "currency": "CNY", "title": "A book"}]})",
       true},
      {"nameless.json", R"({"products": [{"price": 1}]})", false},
      {"badkey.json", R"({"signing_key": "not a key", "products": []})", false},
      {"broken.json", "{", false},
  };
  for (const auto& c : cases) {
    const auto path = root_ / c.name;
    std::ofstream(path.string()) << c.body;
    EXPECT_EQ(AppStoreStandIn::configureFromFile(path.string()), c.taken) << c.name;
  }
  EXPECT_FALSE(AppStoreStandIn::configureFromFile((root_ / "absent.json").string()));
  auto asker = Asker::new_();
  auto request = SKProductsRequest::alloc()->initWithProductIdentifiers(NSSet::setWithArray(NSArray::of({"book.6"_ns, "tier.6"_ns})));
  request->setDelegate(asker);
  request->start();
  TestKit::runUntilIdle();
  EXPECT_EQ(asker->found, std::vector<std::string>{"book.6"});
  EXPECT_EQ(asker->prices, std::vector<double>{6});
  EXPECT_EQ(asker->invalid, std::vector<std::string>{"tier.6"}) << "the file's products replace the earlier ones";
  EXPECT_EQ(AppStoreStandIn::publicKeyPEM().find("PUBLIC KEY") != std::string::npos, true);
  // The receipt is signed by the file's key.
  auto payment = SKPayment::new_();
  payment->productIdentifier_ = "book.6"_ns;
  auto watcher = Watcher::new_();
  SKPaymentQueue::defaultQueue()->addTransactionObserver(watcher);
  SKPaymentQueue::defaultQueue()->addPayment(payment);
  TestKit::runUntilIdle();
  auto t = as<SKPaymentTransaction>(SKPaymentQueue::defaultQueue()->transactions()->lastObject());
  ASSERT_TRUE(t && t->transactionReceipt());
  const std::string receipt(static_cast<const char*>(t->transactionReceipt()->bytes()), t->transactionReceipt()->length());
  const auto dot = receipt.find('.');
  ASSERT_NE(dot, std::string::npos);
  auto head = NSData::alloc()->initWithBase64EncodedString_options(NSString::fromUTF8(receipt.substr(0, dot)), 0);
  ASSERT_TRUE(head);
  const std::string body(static_cast<const char*>(head->bytes()), head->length());
  EXPECT_NE(body.find("\"Production\""), std::string::npos) << body;
  EXPECT_EQ(AppStoreStandIn::signedReceipt(body, key), receipt) << "signed by the file's key";
}

}  // namespace
