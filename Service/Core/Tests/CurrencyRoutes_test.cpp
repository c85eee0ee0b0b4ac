// The wallet's spending side: serial orders by their answer codes, book
// orders paid from the wallet or a coupon.
#include "Service/Core/Header/CurrencyRoutes.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/PurchaseRoutes.h"
#include "Service/Core/Header/SerialRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Header/StoreBookRoutes.h"
#include "Service/Core/Tests/RouteRequest.h"
#include "Service/Core/Tests/Together.h"

namespace {

constexpr const char* kDevice = "device:dev-1";
constexpr const char* kDeviceKey = "currency-test-device-key";

// The anonymous buyer's cookies: its id with the pair signed under the key.
std::string DeviceCookies(const std::string& device = "dev-1") {
  const std::string ts = std::to_string(static_cast<long long>(std::time(nullptr)));
  return "device_id=" + device + "; en_ts=" + ts +
         "; en_device_id=" + AccountRoutes::deviceSignature(kDeviceKey, device, ts);
}

std::string S(const id& v) {
  auto s = as<NSString>(v);
  return s ? s->utf8() : "(nil)";
}

class CurrencyRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_.service().setSetting(AccountRoutes::kDeviceKeySetting, kDeviceKey);
    SerialRoutes::makeGeneratedSerial(service_.service(), 7,
                                      30);  // chapters 7001..7030, 7001 free, 15 each
    StoreBookRoutes::setBookAnswer(service_.service(), "B1",
                                   R"({"result":0,"book":{"price":30,"title":"B"}})");
  }
  Ref<NSDictionary> post(const std::string& path,
                         const std::vector<std::pair<std::string, std::string>>& fields) {
    auto f = HTTPFormRequest::requestWithURL(
        NSURL::URLWithString(NSString::fromUTF8(service_.url(path))));
    for (const auto& [k, v] : fields)
      f->addPostValue_forKey(NSString::fromUTF8(v), NSString::fromUTF8(k));
    f->setRequestMethod("POST"_ns);
    f->addRequestHeader_value("Cookie"_ns, NSString::fromUTF8(DeviceCookies()));
    f->startSynchronous();
    return as<NSDictionary>(
        NSJSONSerialization::JSONObjectWithData_options_error(f->responseData(), 0, nullptr));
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
      {"price only",
       {{"fiction_id", "7"}, {"chapter_id", "7002,7003,7004,7005,7006"}, {"price_only", "1"}},
       0,
       0.75,
       0.75},
      {"an old price",
       {{"fiction_id", "7"}, {"chapter_id", "7002,7003,7004,7005,7006"}, {"price", "70"}},
       10031,
       0.75,
       0.75},
      {"paid",
       {{"fiction_id", "7"}, {"chapter_id", "7002,7003,7004,7005,7006"}, {"price", "75"}},
       0,
       0.75,
       0.75},
      {"again: bought, no debit",
       {{"fiction_id", "7"}, {"chapter_id", "7002,7003"}, {"price", "30"}},
       10008,
       0,
       0},
      {"some bought already",
       {{"fiction_id", "7"}, {"chapter_id", "7006,7007"}, {"price", "30"}},
       10019,
       -1,
       -1},
      {"no such serial", {{"fiction_id", "99"}, {"entire", "1"}, {"price", "1"}}, 10011, -1, -1},
      {"no such chapter",
       {{"fiction_id", "7"}, {"chapter_id", "123"}, {"price", "1"}},
       10012,
       -1,
       -1},
      {"a free chapter",
       {{"fiction_id", "7"}, {"chapter_id", "7001"}, {"price", "0"}},
       10018,
       -1,
       -1},
      {"ten chapters: 5 % off",
       {{"fiction_id", "7"},
        {"chapter_id", "7011,7012,7013,7014,7015,7016,7017,7018,7019,7020"},
        {"price_only", "1"}},
       0,
       1.43,
       1.5},
      {"short wallet", {{"fiction_id", "7"}, {"entire", "1"}, {"price_only", "1"}}, 0, 3.48, 4.35},
      {"the whole serial, wallet short",
       {{"fiction_id", "7"}, {"entire", "1"}, {"price", "348"}},
       20019,
       3.48,
       4.35},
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
  EXPECT_EQ(CurrencyRoutes::boughtChapters(service_.service(), kDevice, "7"),
            "7002,7003,7004,7005,7006");
  // Funded, the whole serial: recorded whole; its chapters then say so.
  CurrencyRoutes::addToWallet(service_.service(), kDevice, 2, 1000);
  EXPECT_EQ(result(post(
                "/store/v0/payment/fiction/create",
                {{"fiction_id", "7"}, {"entire", "1"}, {"price", "348"}, {"payment_name", "DC"}})),
            0);
  EXPECT_EQ(
      result(post(
          "/store/v0/payment/fiction/create",
          {{"fiction_id", "7"}, {"chapter_id", "7030"}, {"price", "15"}, {"payment_name", "DC"}})),
      CurrencyRoutes::kBoughtWhole);
  EXPECT_EQ(PurchaseRoutes::balance(service_.service(), kDevice, 2), 1100 - 75 - 348);
  EXPECT_EQ(CurrencyRoutes::bills(service_.service(), kDevice), "fiction 7 -75\nfiction 7 -348\n");
}

TEST_F(CurrencyRoutesTest, BookOrdersFromTheWalletOfTheirEnvironment) {
  CurrencyRoutes::addToWallet(service_.service(), kDevice, 1, 3000);
  auto order = [&](const std::string& payment, const std::string& price) {
    return post("/store/v0/order/create",
                {{"book_uuid", "B1"}, {"payment_name", payment}, {"price", price}});
  };
  EXPECT_EQ(result(post("/store/v0/order/create",
                        {{"book_uuid", "B1"}, {"payment_name", "DC"}, {"price_only", "1"}})),
            0);
  EXPECT_EQ(result(order("DC", "3000")), CurrencyRoutes::kBalanceShort)
      << "the production wallet is empty";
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

// A catalog book with no answer of its own is sold as the catalog holds it,
// and its detail page offers Buy until the buyer has it.
TEST_F(CurrencyRoutesTest, CatalogBooksAreOrderedAndTheirPageOffersBuyUntilBought) {
  const auto dir = service_.dataDir() / "catalog";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "a.epub") << "not a zip";
  std::ofstream(dir / "catalog.json")
      << R"([{"id": "cat-a", "title": "A", "authors": "Ann", "price": 6, "file": "a.epub"}])";
  StoreBookRoutes::setCatalogFile(service_.service(), (dir / "catalog.json").string());
  auto page = [&] {
    auto r = HTTPRequest::requestWithURL(NSURL::URLWithString(
        NSString::fromUTF8(service_.url("/hs/book/0?source=1&source_id=cat-a"))));
    r->setUseCookiePersistence(false);
    r->addRequestHeader_value("Cookie"_ns, NSString::fromUTF8(DeviceCookies()));
    r->startSynchronous();
    return r->responseString() ? r->responseString()->utf8() : std::string();
  };
  const std::string before = page();
  EXPECT_NE(before.find("data-fn=\"buy\">购买 \xC2\xA5"
                        "6.00"),
            std::string::npos);
  EXPECT_NE(before.find("var cost = 600;"), std::string::npos);
  CurrencyRoutes::addToWallet(service_.service(), kDevice, 1, 600);
  auto paid = post("/store/v0/order/create",
                   {{"book_uuid", "cat-a"}, {"payment_name", "DC_SANDBOX"}, {"price", "600"}});
  ASSERT_EQ(result(paid), 0);
  EXPECT_EQ(S(paid->objectForKey("title"_ns)), "A");
  EXPECT_EQ(S(paid->objectForKey("author"_ns)), "Ann");
  EXPECT_EQ(S(paid->objectForKey("bookurl"_ns)), service_.url("/store/v0/file/cat-a"));
  EXPECT_EQ(PurchaseRoutes::balance(service_.service(), kDevice, 1), 0);
  const std::string after = page();
  EXPECT_EQ(after.find("data-fn=\"buy\""), std::string::npos);
  EXPECT_NE(after.find("data-fn=\"download\">下载"), std::string::npos);
}

// Attached assets are spent soonest-to-expire first, then the permanent
// balance; an expired asset is neither listed nor spent.
TEST_F(CurrencyRoutesTest, OrdersSpendTheSoonestExpiringAssetsFirst) {
  auto& core = service_.service();
  const long long now = static_cast<long long>(std::time(nullptr));
  CurrencyRoutes::addToWallet(core, kDevice, 2, 1000);
  CurrencyRoutes::addAsset(core, kDevice, 2, 300, now + 7200);
  CurrencyRoutes::addAsset(core, kDevice, 2, 500, now + 3600);
  CurrencyRoutes::addAsset(core, kDevice, 2, 400, now - 10);  // expired
  CurrencyRoutes::addAsset(core, kDevice, 1, 900, now + 60);  // the sandbox's
  for (auto [id, price] : {std::pair{"B6", 6}, std::pair{"B15", 15}, std::pair{"B12", 12}})
    StoreBookRoutes::setBookAnswer(
        core, id,
        "{\"result\":0,\"book\":{\"price\":" + std::to_string(price) + ",\"title\":\"B\"}}");
  // {total, used, expire_time} of the balance query's list, the permanent balance first.
  auto assets = [&] {
    std::vector<std::vector<long long>> out;
    auto a = post("/store/v0/payment/ios/assets", {{"sandbox", "0"}, {"reduced", "0"}});
    EXPECT_EQ(result(a), 0);
    for (const id& o : *a->objectForKeyAs<NSArray>("data"_ns)) {
      auto d = as<NSDictionary>(o);
      out.push_back({static_cast<long long>(number(d, "total")),
                     static_cast<long long>(number(d, "used")),
                     static_cast<long long>(number(d, "expire_time"))});
    }
    return out;
  };
  using Rows = std::vector<std::vector<long long>>;
  EXPECT_EQ(assets(), (Rows{{1000, 0, 0}, {500, 0, now + 3600}, {300, 0, now + 7200}}));
  auto order = [&](const std::string& book, const std::string& price) {
    return post("/store/v0/order/create",
                {{"book_uuid", book}, {"payment_name", "DC"}, {"price", price}});
  };
  const struct {
    const char* book;
    const char* price;
    long long result, balance;  // balance: the answer's, -1 when none
    Rows after;
  } steps[] = {
      {"B6", "600", 0, 1200, {{1000, 0, 0}, {300, 100, now + 7200}}},
      {"B15", "1500", CurrencyRoutes::kBalanceShort, -1, {{1000, 0, 0}, {300, 100, now + 7200}}},
      {"B12", "1200", 0, 0, {{0, 0, 0}}},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.book);
    auto a = order(st.book, st.price);
    EXPECT_EQ(result(a), st.result);
    EXPECT_EQ(static_cast<long long>(number(a, "balance")), st.balance);
    EXPECT_EQ(assets(), st.after);
  }
  EXPECT_EQ(PurchaseRoutes::balance(core, kDevice, 2), 0);
  EXPECT_EQ(CurrencyRoutes::attachedAssets(core, kDevice, 1)->count(), 1u)
      << "the sandbox's untouched";
  // Serial chapters spend the same way: the expired asset still pays nothing.
  EXPECT_EQ(
      result(post(
          "/store/v0/payment/fiction/create",
          {{"fiction_id", "7"}, {"chapter_id", "7002"}, {"payment_name", "DC"}, {"price", "15"}})),
      CurrencyRoutes::kBalanceShort);
  CurrencyRoutes::addAsset(core, kDevice, 2, 20, now + 60);
  EXPECT_EQ(
      result(post(
          "/store/v0/payment/fiction/create",
          {{"fiction_id", "7"}, {"chapter_id", "7002"}, {"payment_name", "DC"}, {"price", "15"}})),
      0);
  EXPECT_EQ(assets(), (Rows{{0, 0, 0}, {20, 15, now + 60}}));
}

// A signed-in reader's bought serial is listed with its authors and cover,
// which the owned-books rows show, and the cover is served.
TEST_F(CurrencyRoutesTest, BoughtSerialsCarryTheirAuthorsAndCover) {
  ServiceCore& core = service_.service();
  core.setSetting(AccountRoutes::kIterationsSetting, "1000");
  auto call = [&](const std::string& method, const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& fields,
                  const std::string& cookies) {
    auto r = RouteRequest(service_, method, path, fields, cookies);
    r->startSynchronous();
    return std::make_pair(r->responseStatusCode(), r->responseData());
  };
  auto json = [](const Ref<NSData>& d) {
    return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(d, 0, nullptr));
  };
  auto reg =
      json(call("POST", "/account/v0/register",
                {{"email", "r@example.com"}, {"password", "a long password"}}, "device_id=dev-2")
               .second);
  ASSERT_TRUE(reg);
  const std::string session =
      "user_id=r@example.com; token=" +
      S(as<NSDictionary>(reg->objectForKey("data"_ns))->objectForKey("token"_ns));
  const std::string picture = "\xFF\xD8\xFF picture";
  SerialRoutes::makeGeneratedSerial(core, 8, 3);
  SerialRoutes::setAuthorsAndCover(core, 8, "A. Writer, B. Writer", picture, "image/jpeg");
  SerialRoutes::makeGeneratedSerial(core, 9, 3);  // none: the record leaves them out
  CurrencyRoutes::addToWallet(core, "user:r@example.com", 2, 100);
  for (const char* serial : {"8", "9"})
    ASSERT_EQ(result(json(call("POST", "/store/v0/payment/fiction/create",
                               {{"fiction_id", serial},
                                {"chapter_id", std::string(serial) + "002"},
                                {"price", "15"},
                                {"payment_name", "DC"}},
                               session)
                              .second)),
              0)
        << serial;
  auto list = json(call("GET", "/store/v0/payment/fiction/list", {}, session).second);
  ASSERT_TRUE(list);
  auto fictions = as<NSArray>(list->objectForKey("fictions"_ns));
  ASSERT_TRUE(fictions);
  ASSERT_EQ(fictions->count(), 2u);
  std::map<std::string, Ref<NSDictionary>> byID;
  for (const id& o : *fictions)
    byID[S(as<NSDictionary>(o)->objectForKey("fiction_id"_ns))] = as<NSDictionary>(o);
  ASSERT_TRUE(byID["8"] && byID["9"]);
  EXPECT_EQ(S(byID["8"]->objectForKey("authors"_ns)), "A. Writer, B. Writer");
  const std::string cover = S(byID["8"]->objectForKey("cover"_ns));
  EXPECT_EQ(cover, service_.url("/store/v0/fiction/cover/8!m"));
  EXPECT_EQ(byID["9"]->objectForKey("authors"_ns), nullptr);
  EXPECT_EQ(byID["9"]->objectForKey("cover"_ns), nullptr);
  auto served = call("GET", "/store/v0/fiction/cover/8!s", {}, "");
  EXPECT_EQ(served.first, 200);
  EXPECT_EQ(std::string(static_cast<const char*>(served.second->bytes()), served.second->length()),
            picture);
  EXPECT_EQ(call("GET", "/store/v0/fiction/cover/9!m", {}, "").first, 404);
}

// Orders sent together from one wallet, 16 of each item: one of each pays,
// the others are told it is bought and nothing more is taken; the wallet
// then holds its credits less its bills.
TEST_F(CurrencyRoutesTest, OrdersSentTogetherPayOnce) {
  ServiceCore& core = service_.service();
  auto chapter = [](int c) {
    return std::vector<std::pair<std::string, std::string>>{
        {"fiction_id", "7"},
        {"chapter_id", std::to_string(7000 + c)},
        {"payment_name", "DC"},
        {"price", "15"}};
  };
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::vector<std::pair<std::string, std::string>>> items;
    std::string bills;
    long long cost;
  };
  const std::vector<Case> cases = {
      {"a book",
       "/store/v0/order/create",
       {{{"book_uuid", "B1"}, {"payment_name", "DC"}, {"price", "3000"}}},
       "book B1 -3000\n",
       3000},
      {"five chapters",
       "/store/v0/payment/fiction/create",
       {chapter(2), chapter(3), chapter(4), chapter(5), chapter(6)},
       "fiction 7 -15\nfiction 7 -15\nfiction 7 -15\nfiction 7 -15\nfiction 7 -15\n",
       75},
      {"the whole serial",
       "/store/v0/payment/fiction/create",
       {{{"fiction_id", "7"}, {"entire", "1"}, {"payment_name", "DC"}, {"price", "348"}}},
       "fiction 7 -348\n",
       348},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string device = "crowd-" + std::to_string(n++);
    CurrencyRoutes::addToWallet(core, "device:" + device, 2, 10000);
    std::vector<RawRequest> crowd;
    for (int i = 0; i < 16; ++i)
      for (const auto& fields : c.items)
        crowd.push_back({"POST", c.path, fields, DeviceCookies(device), {}});
    size_t paid = 0, told = 0, busy = 0;
    for (const auto& a : SendTogether(core.port(), crowd)) {
      // Connections past the server's cap for one address are turned away
      // before any route sees them.
      if (a.status == 503) {
        ++busy;
        continue;
      }
      auto answer = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
          NSData::dataWithBytes_length(a.body.data(), a.body.size()), 0, nullptr));
      const long long code = result(answer);
      paid += code == 0;
      told += code == CurrencyRoutes::kAlreadyBought;
      EXPECT_TRUE(code == 0 || code == CurrencyRoutes::kAlreadyBought) << a.status << " " << a.body;
    }
    EXPECT_EQ(paid, c.items.size());
    EXPECT_EQ(told, crowd.size() - busy - paid);
    EXPECT_GE(crowd.size() - busy, 12u) << "at least a dozen raced";
    EXPECT_EQ(CurrencyRoutes::bills(core, "device:" + device), c.bills);
    EXPECT_EQ(PurchaseRoutes::balance(core, "device:" + device, 2), 10000 - c.cost);
    if (c.path == "/store/v0/order/create") {
      const auto orders = PurchaseRoutes::orders(core, "device:" + device);
      ASSERT_EQ(orders.size(), 1u);
      EXPECT_TRUE(orders[0].paid);
    }
  }
}

// Without the app's device key no anonymous pair checks, so a bare device
// id spends nothing; with it, only a pair signed under it does.
TEST_F(CurrencyRoutesTest, ABareDeviceIdIsNoBuyer) {
  ServiceCore& core = service_.service();
  CurrencyRoutes::addToWallet(core, kDevice, 2, 10000);
  const std::vector<std::pair<std::string, std::string>> order = {
      {"fiction_id", "7"}, {"chapter_id", "7002"}, {"payment_name", "DC"}, {"price", "15"}};
  auto send = [&](const std::string& cookies) {
    auto a = SendRaw(core.port(), {"POST", "/store/v0/payment/fiction/create", order, cookies, {}});
    return result(as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
        NSData::dataWithBytes_length(a.body.data(), a.body.size()), 0, nullptr)));
  };
  EXPECT_EQ(send("device_id=dev-1"), 1001) << "no pair";
  EXPECT_EQ(send("device_id=dev-1; en_ts=1; en_device_id=00"), 1001)
      << "a pair that does not check";
  core.setSetting(AccountRoutes::kDeviceKeySetting, "");
  EXPECT_EQ(send(DeviceCookies()), 1001) << "no key: no pair checks";
  EXPECT_EQ(PurchaseRoutes::balance(core, kDevice, 2), 10000);
  core.setSetting(AccountRoutes::kDeviceKeySetting, kDeviceKey);
  EXPECT_EQ(send(DeviceCookies()), 0);
  EXPECT_EQ(PurchaseRoutes::balance(core, kDevice, 2), 10000 - 15);
}

}  // namespace
