// Paid content and its money at the service: files, chapter links and
// chapter files only to their buyers, receipts credited to the account
// they name.
#include "Service/Core/Header/PurchaseRoutes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/CurrencyRoutes.h"
#include "Service/Core/Header/SerialRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Header/StoreBookRoutes.h"
#include "Service/Core/Tests/Together.h"

namespace {

constexpr const char* kKey = "purchase-test-device-key";

std::string Device(const std::string& device) {
  const std::string ts = std::to_string(static_cast<long long>(std::time(nullptr)));
  return "device_id=" + device + "; en_ts=" + ts +
         "; en_device_id=" + AccountRoutes::deviceSignature(kKey, device, ts);
}

Ref<NSDictionary> Object(const std::string& body) {
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      NSData::dataWithBytes_length(body.data(), body.size()), 0, nullptr));
}

long long Result(const RawAnswer& a) {
  auto o = Object(a.body);
  auto n = o ? as<NSNumber>(o->objectForKey("result"_ns)) : nullptr;
  return n ? n->longLongValue() : -1;
}

std::string Header(const RawAnswer& a, const std::string& name) {
  std::string head = a.head;
  for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto at = head.find("\r\n" + name + ":");
  if (at == std::string::npos) return {};
  const auto from = at + name.size() + 3, to = a.head.find("\r\n", from);
  std::string v = a.head.substr(from, to - from);
  return v.substr(v.find_first_not_of(' '));
}

class PaidContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceCore& core = service_.service();
    core.setSetting(AccountRoutes::kDeviceKeySetting, kKey);
    dir_ = service_.dataDir() / "books";
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "sold.epub", std::ios::binary) << kBytes;
    std::ofstream(dir_ / "free.epub", std::ios::binary) << kBytes;
    // A catalog book sold, one given away, and a book file of the payment
    // area's sold under its set answer.
    std::ofstream(dir_ / "catalog.json")
        << R"([{"id": "sold", "title": "S", "price": 6, "file": "sold.epub"},
                                                {"id": "free", "title": "F", "price": 0, "file": "free.epub"}])";
    StoreBookRoutes::setCatalogFile(core, (dir_ / "catalog.json").string());
    StoreBookRoutes::setBookAnswer(core, "B1", R"({"result":0,"book":{"price":30,"title":"B"}})");
    PurchaseRoutes::setBookFile(core, "B1", (dir_ / "sold.epub").string());
    SerialRoutes::makeGeneratedSerial(core, 7, 5);  // 7001 free, 7002.. paid
    CurrencyRoutes::addToWallet(core, "device:buyer", 2, 100000);
  }
  RawAnswer send(const RawRequest& r) { return SendRaw(service_.service().port(), r); }
  void buy() {
    ASSERT_EQ(Result(send({"POST",
                           "/store/v0/order/create",
                           {{"book_uuid", "sold"}, {"payment_name", "DC"}, {"price", "600"}},
                           Device("buyer"),
                           {}})),
              0);
    ASSERT_EQ(Result(send({"POST",
                           "/store/v0/order/create",
                           {{"book_uuid", "B1"}, {"payment_name", "DC"}, {"price", "3000"}},
                           Device("buyer"),
                           {}})),
              0);
    ASSERT_EQ(
        Result(send(
            {"POST",
             "/store/v0/payment/fiction/create",
             {{"fiction_id", "7"}, {"chapter_id", "7002"}, {"payment_name", "DC"}, {"price", "15"}},
             Device("buyer"),
             {}})),
        0);
  }
  static constexpr const char* kBytes = "0123456789abcdefghij";
  ServiceFixture service_;
  std::filesystem::path dir_;
};

// Who gets a sold book's file, a paid chapter's link and its file: the
// buyer, whole and by range; nobody else. Free ones go to anyone.
TEST_F(PaidContentTest, PaidFilesAndLinksGoOnlyToTheirBuyer) {
  buy();
  struct Case {
    const char* name;
    RawRequest request;
    int status;
    std::string body;  // of a 200 or 206
  };
  auto get = [](const std::string& path, const std::string& cookies,
                const std::string& range = "") {
    RawRequest r{"GET", path, {}, cookies, {}};
    if (!range.empty()) r.headers.emplace_back("Range", range);
    return r;
  };
  auto link = [](const std::string& chapter, const std::string& cookies) {
    return RawRequest{"POST",
                      "/store/v0/fiction/link",
                      {{"fiction_id", "7"}, {"chapter_id", chapter}},
                      cookies,
                      {}};
  };
  const std::string buyer = Device("buyer"), other = Device("other");
  const std::string chapter2 = SerialRoutes::chapterFile(
      "<html><body><h1>Chapter 7002</h1><p>Words of chapter 7002.</p></body></html>");
  const std::vector<Case> cases = {
      {"sold book, no session", get("/store/v0/file/sold", ""), 403, ""},
      {"sold book, a bare device id", get("/store/v0/file/sold", "device_id=buyer"), 403, ""},
      {"sold book, another reader", get("/store/v0/file/sold", other), 403, ""},
      {"sold book, its buyer", get("/store/v0/file/sold", buyer), 200, kBytes},
      {"sold book, its buyer resuming", get("/store/v0/file/sold", buyer, "bytes=15-"), 206,
       "fghij"},
      {"free book, no session", get("/store/v0/file/free", ""), 200, kBytes},
      {"payment file, no session", get("/store/v0/file/B1.epub", ""), 403, ""},
      {"payment file, another reader", get("/store/v0/file/B1.epub", other), 403, ""},
      {"payment file, its buyer", get("/store/v0/file/B1.epub", buyer), 200, kBytes},
      {"payment file, its buyer resuming", get("/store/v0/file/B1.epub", buyer, "bytes=10-"), 206,
       "abcdefghij"},
      {"paid chapter's link, no session", link("7002", ""), 403, ""},
      {"paid chapter's link, another reader", link("7002", other), 403, ""},
      {"paid chapter's file, no session", get("/store/v0/fiction/file/7/7002", ""), 403, ""},
      {"paid chapter's file, another reader", get("/store/v0/fiction/file/7/7002", other), 403, ""},
      {"paid chapter's file, its buyer", get("/store/v0/fiction/file/7/7002", buyer), 200,
       chapter2},
      {"paid chapter's file, its buyer resuming",
       get("/store/v0/fiction/file/7/7002", buyer, "bytes=4-"), 206, chapter2.substr(4)},
      {"a chapter not bought, the buyer", get("/store/v0/fiction/file/7/7003", buyer), 403, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto a = send(c.request);
    EXPECT_EQ(a.status, c.status) << a.body;
    if (c.status == 403) {
      EXPECT_EQ(Result(a), 1) << "the service's error answer: " << a.body;
    } else {
      EXPECT_EQ(a.body, c.body);
    }
  }
  // The links of what may be read.
  for (const auto& [chapter, cookies] :
       std::vector<std::pair<std::string, std::string>>{{"7002", buyer}, {"7001", ""}}) {
    const auto a = send(link(chapter, cookies));
    EXPECT_EQ(Result(a), 0) << chapter << a.body;
    auto url = Object(a.body) ? as<NSString>(Object(a.body)->objectForKey("url"_ns)) : nullptr;
    ASSERT_TRUE(url) << a.body;
    EXPECT_EQ(url->utf8(), service_.url("/store/v0/fiction/file/7/" + chapter));
  }
  EXPECT_EQ(send(get("/store/v0/fiction/file/7/7001", "")).status, 200)
      << "a free chapter to anyone";
}

// A range that starts at or past the end serves nothing: 416 with the size,
// for book files and chapter files alike.
TEST_F(PaidContentTest, ARangePastTheEndIs416WithTheSize) {
  buy();
  const std::string size = std::to_string(std::string(kBytes).size());
  for (const char* path :
       {"/store/v0/file/sold", "/store/v0/file/B1.epub", "/store/v0/file/free"}) {
    for (const std::string& range : std::vector<std::string>{
             "bytes=" + size + "-", "bytes=" + size + "-" + size, "bytes=999-"}) {
      SCOPED_TRACE(std::string(path) + " " + range);
      RawRequest r{"GET", path, {}, Device("buyer"), {{"Range", range}}};
      const auto a = send(r);
      EXPECT_EQ(a.status, 416);
      EXPECT_EQ(Header(a, "content-range"), "bytes */" + size);
      EXPECT_EQ(a.body, "");
    }
  }
  RawRequest last{"GET", "/store/v0/file/sold", {}, Device("buyer"), {{"Range", "bytes=19-"}}};
  const auto a = send(last);
  EXPECT_EQ(a.status, 206);
  EXPECT_EQ(a.body, "j");
}

// ---------------------------------------------------------------- receipts

class ReceiptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceCore& core = service_.service();
    core.setSetting(AccountRoutes::kDeviceKeySetting, kKey);
    core.setSetting(PurchaseRoutes::kTiersSetting, R"({"tier1": {"price": 1, "value": 600}})");
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    ASSERT_TRUE(ctx && EVP_PKEY_keygen_init(ctx) > 0 && EVP_PKEY_keygen(ctx, &key_) > 0);
    EVP_PKEY_CTX_free(ctx);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key_);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    core.setSetting(PurchaseRoutes::kReceiptKeySetting, std::string(data, static_cast<size_t>(n)));
    BIO_free(bio);
  }
  void TearDown() override { EVP_PKEY_free(key_); }
  static std::string Base64(const std::string& bytes) {
    return NSData::dataWithBytes_length(bytes.data(), bytes.size())
        ->base64EncodedStringWithOptions(0)
        ->utf8();
  }
  // A receipt as the App Store signs it: Base64 of the body, ".", Base64
  // of its Ed25519 signature; all of it in Base64 again.
  std::string receipt(const std::string& token, const std::string& transaction) {
    const std::string body = Base64(
        R"({"app-account-token":")" + token +
        R"(","environment":"Production","in_app":[{"original_transaction_id":")" + transaction +
        R"(","product_id":"tier1","transaction_id":")" + transaction + R"("}]})");
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    std::string signature(64, '\0');
    size_t len = signature.size();
    EXPECT_TRUE(EVP_DigestSignInit(md, nullptr, nullptr, nullptr, key_) == 1 &&
                EVP_DigestSign(md, reinterpret_cast<unsigned char*>(signature.data()), &len,
                               reinterpret_cast<const unsigned char*>(body.data()),
                               body.size()) == 1);
    EVP_MD_CTX_free(md);
    return Base64(body + "." + Base64(signature.substr(0, len)));
  }
  RawAnswer send(const std::string& path,
                 const std::vector<std::pair<std::string, std::string>>& fields,
                 const std::string& cookies) {
    return SendRaw(service_.service().port(), {"POST", path, fields, cookies, {}});
  }
  ServiceFixture service_;
  EVP_PKEY* key_ = nullptr;
};

// A transaction's receipt names its buyer: whichever route it is sent to,
// only that buyer is credited; the app receipt, which names nobody, is
// credited to its sender as before.
TEST_F(ReceiptTest, AReceiptIsCreditedOnlyToTheAccountItNames) {
  ServiceCore& core = service_.service();
  const std::string ann = PurchaseRoutes::accountToken("device:ann");
  const std::string annReceipt = receipt(ann, "tx-ann");
  for (const char* route : {"/store/v0/payment/iap/recharge7", "/store/v0/payment/iap/recharge6"}) {
    SCOPED_TRACE(route);
    EXPECT_EQ(
        Result(send(route, {{"receipt", annReceipt}, {"transaction_id", "tx-ann"}}, Device("eve"))),
        PurchaseRoutes::kVerifyForeign);
  }
  EXPECT_EQ(PurchaseRoutes::balance(core, "device:eve", 2), 0);
  EXPECT_EQ(Result(send("/store/v0/payment/iap/recharge7",
                        {{"receipt", annReceipt}, {"transaction_id", "tx-ann"}}, Device("ann"))),
            0)
      << "the buyer's own retry finds it";
  EXPECT_EQ(PurchaseRoutes::balance(core, "device:ann", 2), 600);
  // The app receipt carries no buyer's token.
  EXPECT_EQ(Result(send("/store/v0/payment/iap/recharge7",
                        {{"receipt", receipt("", "tx-app")}, {"transaction_id", "tx-app"}},
                        Device("eve"))),
            0);
  EXPECT_EQ(PurchaseRoutes::balance(core, "device:eve", 2), 600);
}

// One top-up sent 100 times at once, to both routes: credited once.
TEST_F(ReceiptTest, OneTopUpSentTogetherIsCreditedOnce) {
  const std::string token = PurchaseRoutes::accountToken("device:ann"), tx = "tx-crowd";
  const std::string paid = receipt(token, tx);
  std::vector<RawRequest> crowd;
  for (int i = 0; i < 100; ++i)
    crowd.push_back({"POST",
                     i % 2 ? "/store/v0/payment/iap/recharge6" : "/store/v0/payment/iap/recharge7",
                     {{"receipt", paid}, {"transaction_id", tx}},
                     Device("ann"),
                     {}});
  int credited = 0, served = 0;
  for (const auto& a : SendTogether(service_.service().port(), crowd)) {
    // Connections past the server's cap for one address are turned away
    // before any route sees them.
    if (a.status == 503) continue;
    ++served;
    const long long code = Result(a);
    credited += code == 0;
    EXPECT_TRUE(code == 0 || code == PurchaseRoutes::kVerifyUsed) << a.body;
  }
  EXPECT_EQ(credited, 1);
  EXPECT_GE(served, 12) << "at least a dozen raced";
  EXPECT_EQ(PurchaseRoutes::balance(service_.service(), "device:ann", 2), 600);
}

// Top-ups and spending share one wallet: what a receipt credits, the
// currency side lists as its bills and spends with the operator's credit.
TEST_F(ReceiptTest, TopUpsAreTheWalletsBillsAndItsBalance) {
  ServiceCore& core = service_.service();
  const std::string token = PurchaseRoutes::accountToken("device:ann");
  for (const char* tx : {"tx-1", "tx-2"})
    ASSERT_EQ(Result(send("/store/v0/payment/iap/recharge6", {{"receipt", receipt(token, tx)}},
                          Device("ann"))),
              0);
  EXPECT_EQ(CurrencyRoutes::bills(core, "device:ann"), "topup tier1\ntopup tier1\n");
  EXPECT_EQ(CurrencyRoutes::bills(core, "device:bob"), "");
  CurrencyRoutes::addToWallet(core, "device:ann", 2, 50);
  EXPECT_EQ(PurchaseRoutes::balance(core, "device:ann", 2), 1250);
  EXPECT_EQ(PurchaseRoutes::balance(core, "device:ann", 1), 0) << "the sandbox wallet is another";
}

}  // namespace

namespace {

// A page of another origin can make the web view post a form with the
// reader's cookies; such a POST changes nothing. The app's own requests
// name no origin, and the service's own pages name its own.
TEST_F(PaidContentTest, CookiePostsFromAnotherOriginAreRefused) {
  ServiceCore& core = service_.service();
  const std::vector<std::pair<std::string, std::string>> order = {
      {"fiction_id", "7"}, {"chapter_id", "7003"}, {"payment_name", "DC"}, {"price", "15"}};
  const std::string own = core.baseURL();
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"another origin", {{"Origin", "http://pages.example"}}, true},
      {"another port of this host", {{"Origin", "http://127.0.0.1:1"}}, true},
      {"an opaque origin", {{"Origin", "null"}}, true},
      {"a referer of another origin", {{"Referer", "http://pages.example/buy.html"}}, true},
      {"a referer that only starts alike", {{"Referer", own + ".pages.example/x"}}, true},
      {"its own origin", {{"Origin", own}}, false},
  };
  long long left = 100000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto a =
        send({"POST", "/store/v0/payment/fiction/create", order, Device("buyer"), c.headers});
    if (c.refused) {
      EXPECT_EQ(a.status, 403);
      EXPECT_EQ(Result(a), 1) << a.body;
    } else {
      EXPECT_EQ(Result(a), 0) << a.body;
      left -= 15;
    }
    EXPECT_EQ(PurchaseRoutes::balance(core, "device:buyer", 2), left);
  }
  // The app's own request (no origin named) buys the next chapter.
  EXPECT_EQ(
      Result(send(
          {"POST",
           "/store/v0/payment/fiction/create",
           {{"fiction_id", "7"}, {"chapter_id", "7004"}, {"payment_name", "DC"}, {"price", "15"}},
           Device("buyer"),
           {}})),
      0);
  // Without cookies a POST speaks for nobody: the route answers as it does.
  EXPECT_EQ(Result(send({"POST",
                         "/store/v0/payment/fiction/create",
                         order,
                         "",
                         {{"Origin", "http://pages.example"}}})),
            1001);
}

}  // namespace
