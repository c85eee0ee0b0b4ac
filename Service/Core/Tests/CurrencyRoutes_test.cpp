// The wallet's spending side: serial orders by their answer codes, book
// orders paid from the wallet or a coupon.
#include "Service/Core/Header/CurrencyRoutes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/PurchaseRoutes.h"
#include "Service/Core/Header/SerialRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Header/StoreBookRoutes.h"

namespace {

constexpr const char* kDevice = "device:dev-1";

class CurrencyRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SerialRoutes::makeGeneratedSerial(service_.service(), 7, 30);  // chapters 7001..7030, 7001 free, 15 each
    StoreBookRoutes::setBookAnswer(service_.service(), "B1", R"({"result":0,"book":{"price":30,"title":"B"}})");
  }
  Ref<NSDictionary> post(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields) {
    auto f = HTTPFormRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(service_.url(path))));
    for (const auto& [k, v] : fields) f->addPostValue_forKey(NSString::fromUTF8(v), NSString::fromUTF8(k));
    f->setRequestMethod("POST"_ns);
    f->addRequestHeader_value("Cookie"_ns, "device_id=dev-1"_ns);
    f->startSynchronous();
    return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(f->responseData(), 0, nullptr));
  }
  static long long result(const Ref<NSDictionary>& a) {
    return a ? as<NSNumber>(a->objectForKey("result"_ns))->longLongValue() : -1;
  }
  static double number(const Ref<NSDictionary>& a, const char* key) {
    auto n = a ? as<NSNumber>(a->objectForKey(NSString::fromUTF8(key))) : nullptr;
    return n ? n->doubleValue() : -1;
  }
  ServiceFixture service_;
};

TEST_F(CurrencyRoutesTest, SerialOrdersByTheirAnswers) {
  CurrencyRoutes::addToWallet(service_.service(), kDevice, 2, 100);
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> fields;
    long long result;
    double price, full;
  };
  const std::vector<Case> cases = {
      {"price only", {{"fiction_id", "7"}, {"chapter_id", "7002,7003,7004,7005,7006"}, {"price_only", "1"}}, 0, 0.75, 0.75},
      {"an old price", {{"fiction_id", "7"}, {"chapter_id", "7002,7003,7004,7005,7006"}, {"price", "70"}}, 10031, 0.75, 0.75},
      {"paid", {{"fiction_id", "7"}, {"chapter_id", "7002,7003,7004,7005,7006"}, {"price", "75"}}, 0, 0.75, 0.75},
      {"again: bought, no debit", {{"fiction_id", "7"}, {"chapter_id", "7002,7003"}, {"price", "30"}}, 10008, 0, 0},
      {"some bought already", {{"fiction_id", "7"}, {"chapter_id", "7006,7007"}, {"price", "30"}}, 10019, -1, -1},
      {"no such serial", {{"fiction_id", "99"}, {"entire", "1"}, {"price", "1"}}, 10011, -1, -1},
      {"no such chapter", {{"fiction_id", "7"}, {"chapter_id", "123"}, {"price", "1"}}, 10012, -1, -1},
      {"a free chapter", {{"fiction_id", "7"}, {"chapter_id", "7001"}, {"price", "0"}}, 10018, -1, -1},
      {"ten chapters: 5 % off", {{"fiction_id", "7"}, {"chapter_id", "7011,7012,7013,7014,7015,7016,7017,7018,7019,7020"}, {"price_only", "1"}}, 0, 1.43, 1.5},
      {"short wallet", {{"fiction_id", "7"}, {"entire", "1"}, {"price_only", "1"}}, 0, 3.48, 4.35},
      {"the whole serial, wallet short", {{"fiction_id", "7"}, {"entire", "1"}, {"price", "348"}}, 20019, 3.48, 4.35},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto fields = c.fields;
    fields.emplace_back("payment_name", "DC");
    auto a = post("/store/v0/payment/fiction/create", fields);
    ASSERT_TRUE(a);
    EXPECT_EQ(result(a), c.result);
    if (c.price >= 0) {
      EXPECT_NEAR(number(a, "price"), c.price, 1e-9);
      EXPECT_NEAR(number(a, "full_price"), c.full, 1e-9);
    }
  }
  EXPECT_EQ(PurchaseRoutes::balance(service_.service(), kDevice, 2), 100 - 75);
  EXPECT_EQ(CurrencyRoutes::boughtChapters(service_.service(), kDevice, "7"), "7002,7003,7004,7005,7006");
  // Funded, the whole serial: recorded whole; its chapters then say so.
  CurrencyRoutes::addToWallet(service_.service(), kDevice, 2, 1000);
  EXPECT_EQ(result(post("/store/v0/payment/fiction/create",
                        {{"fiction_id", "7"}, {"entire", "1"}, {"price", "348"}, {"payment_name", "DC"}})),
            0);
  EXPECT_EQ(result(post("/store/v0/payment/fiction/create",
                        {{"fiction_id", "7"}, {"chapter_id", "7030"}, {"price", "15"}, {"payment_name", "DC"}})),
            CurrencyRoutes::kBoughtWhole);
  EXPECT_EQ(PurchaseRoutes::balance(service_.service(), kDevice, 2), 1100 - 75 - 348);
  EXPECT_EQ(CurrencyRoutes::bills(service_.service(), kDevice), "fiction 7 -75\nfiction 7 -348\n");
}

TEST_F(CurrencyRoutesTest, BookOrdersFromTheWalletOfTheirEnvironment) {
  CurrencyRoutes::addToWallet(service_.service(), kDevice, 1, 3000);
  auto order = [&](const std::string& payment, const std::string& price) {
    return post("/store/v0/order/create", {{"book_uuid", "B1"}, {"payment_name", payment}, {"price", price}});
  };
  EXPECT_EQ(result(post("/store/v0/order/create", {{"book_uuid", "B1"}, {"payment_name", "DC"}, {"price_only", "1"}})), 0);
  EXPECT_EQ(result(order("DC", "3000")), CurrencyRoutes::kBalanceShort) << "the production wallet is empty";
  EXPECT_EQ(result(order("DC_SANDBOX", "2999")), CurrencyRoutes::kPriceChanged);
  auto paid = order("DC_SANDBOX", "3000");
  EXPECT_EQ(result(paid), 0);
  EXPECT_NEAR(number(paid, "price"), 30, 1e-9);
  EXPECT_EQ(PurchaseRoutes::balance(service_.service(), kDevice, 1), 0);
  EXPECT_EQ(result(order("DC_SANDBOX", "3000")), CurrencyRoutes::kAlreadyBought);
  EXPECT_EQ(result(post("/store/v0/order/create", {{"book_uuid", "B1"}, {"payment_name", "iap"}})),
            CurrencyRoutes::kAlreadyBought)
      << "one purchase whichever way it was paid";
}

}  // namespace
