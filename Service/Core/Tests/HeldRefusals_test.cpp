// What a hostile client sends the service and it must refuse, changing
// nothing: receipts forged, tampered, replayed or garbage; ids that climb
// out of a folder; SQL in text fields; JSON nested deep or sent huge; odd
// numbers as ids and prices.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Data/Header/SQLiteDatabase.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/CurrencyRoutes.h"
#include "Service/Core/Header/DiscoverRoutes.h"
#include "Service/Core/Header/DrvRoutes.h"
#include "Service/Core/Header/FontRoutes.h"
#include "Service/Core/Header/PurchaseRoutes.h"
#include "Service/Core/Header/SerialRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Header/StartImageRoutes.h"
#include "Service/Core/Header/StoreBookRoutes.h"
#include "Service/Core/Tests/RestartedService.h"
#include "Service/Core/Tests/Together.h"

namespace {

constexpr const char* kKey = "held-test-device-key";
constexpr const char* kSecret = "SECRET-OUTSIDE-THE-CATALOG";
constexpr const char* kBookBytes = "0123456789abcdefghij";

Ref<NSDictionary> Object(const std::string& body) {
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      NSData::dataWithBytes_length(body.data(), body.size()), 0, nullptr));
}

long long Result(const RawAnswer& a) {
  auto o = Object(a.body);
  auto n = o ? as<NSNumber>(o->objectForKey("result"_ns)) : nullptr;
  return n ? n->longLongValue() : -1;
}

std::string Device(const std::string& device) {
  const std::string ts = std::to_string(static_cast<long long>(std::time(nullptr)));
  return "device_id=" + device + "; en_ts=" + ts +
         "; en_device_id=" + AccountRoutes::deviceSignature(kKey, device, ts);
}

std::string Base64(const std::string& bytes) {
  return NSData::dataWithBytes_length(bytes.data(), bytes.size())
      ->base64EncodedStringWithOptions(0)
      ->utf8();
}

EVP_PKEY* NewKey() {
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  if (ctx && EVP_PKEY_keygen_init(ctx) > 0) EVP_PKEY_keygen(ctx, &key);
  EVP_PKEY_CTX_free(ctx);
  return key;
}

std::string PublicPEM(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, key);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(n));
  BIO_free(bio);
  return pem;
}

std::string Sign(EVP_PKEY* key, const std::string& text) {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  std::string signature(64, '\0');
  size_t len = signature.size();
  EVP_DigestSignInit(md, nullptr, nullptr, nullptr, key);
  EVP_DigestSign(md, reinterpret_cast<unsigned char*>(signature.data()), &len,
                 reinterpret_cast<const unsigned char*>(text.data()), text.size());
  EVP_MD_CTX_free(md);
  return signature.substr(0, len);
}

// A service with a catalog folder beside a file it must never serve, a
// serial, a font and a start picture; a device with money and a reader.
class HeldRefusalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceCore& core = service_.service();
    core.setSetting(AccountRoutes::kDeviceKeySetting, kKey);
    core.setSetting(AccountRoutes::kIterationsSetting, "1000");
    core.setSetting(PurchaseRoutes::kTiersSetting, R"({"tier1": {"price": 1, "value": 600}})");
    key_ = NewKey();
    ASSERT_TRUE(key_);
    core.setSetting(PurchaseRoutes::kReceiptKeySetting, PublicPEM(key_));
    const auto books = service_.dataDir() / "books";
    std::filesystem::create_directories(books);
    std::ofstream(service_.dataDir() / "secret.epub", std::ios::binary) << kSecret;
    std::ofstream(service_.dataDir() / "secret", std::ios::binary) << kSecret;
    std::ofstream(books / "sold.epub", std::ios::binary) << kBookBytes;
    std::ofstream(books / "catalog.json")
        << R"([{"id": "sold", "title": "S", "price": 6, "file": "sold.epub"}])";
    StoreBookRoutes::setCatalogFile(core, (books / "catalog.json").string());
    SerialRoutes::makeGeneratedSerial(core, 7, 5);
    FontRoutes::addFont(core, "Face", "Face", "face.ttf", "font bytes");
    StartImageRoutes::addPicture(core, "start.jpg", "jpeg bytes");
    CurrencyRoutes::addToWallet(core, "device:buyer", 2, 100000);
    auto reg = send({"POST",
                     "/account/v0/register",
                     {{"email", "ann@example.com"}, {"password", "a long password"}},
                     "",
                     {},
                     {}});
    auto data =
        Object(reg.body) ? Object(reg.body)->objectForKeyAs<NSDictionary>("data"_ns) : nullptr;
    auto token = data ? data->objectForKeyAs<NSString>("token"_ns) : nullptr;
    ASSERT_TRUE(token) << reg.body;
    reader_ = "user_id=ann@example.com; token=" + token->utf8();
  }
  void TearDown() override { EVP_PKEY_free(key_); }
  RawAnswer send(const RawRequest& r) { return SendRaw(service_.service().port(), r); }
  static std::string receiptBody(const std::string& account, const std::string& tx,
                                 const std::string& product = "tier1") {
    return R"({"app-account-token":")" + PurchaseRoutes::accountToken(account) +
           R"(","environment":"Production","in_app":[{"original_transaction_id":")" + tx +
           R"(","product_id":")" + product + R"(","transaction_id":")" + tx + R"("}]})";
  }
  // As the App Store seals one: Base64 of the body, ".", Base64 of the
  // signature of that text; all of it in Base64 again.
  static std::string sealed(const std::string& body, const std::string& signature) {
    return Base64(Base64(body) + "." + Base64(signature));
  }
  static std::string receipt(EVP_PKEY* key, const std::string& body) {
    return sealed(body, Sign(key, Base64(body)));
  }
  // What a refused request must leave as it was: money, bills, orders,
  // purchases and the store's tables.
  std::string holdings() {
    std::string out;
    service_.service().store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      for (const char* sql :
           {"SELECT account || ':' || balance FROM purchase_wallets ORDER BY account",
            "SELECT COUNT(*) FROM currency_bills", "SELECT COUNT(*) FROM currency_fiction_chapters",
            "SELECT COUNT(*) FROM purchase_orders", "SELECT COUNT(*) FROM purchase_items",
            "SELECT COUNT(*) FROM purchase_receipts", "SELECT COUNT(*) FROM account_users",
            "SELECT name FROM sqlite_master ORDER BY name"}) {
        auto rs = db->executeQuery(NSString::fromUTF8(sql));
        while (rs && rs->next()) out += rs->stringForColumnIndex(0)->utf8() + ",";
        out += ";";
      }
    });
    return out;
  }
  // The service answers still, and a plain request as before.
  void stillAnswers() {
    const auto a = send({"GET", "/store/v0/fiction/detail/7", {}, "", {}, {}});
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(Result(a), 0) << a.body;
  }

  ServiceFixture service_;
  EVP_PKEY* key_ = nullptr;
  std::string reader_;
};

// ---------------------------------------------------------------- receipts

// Only a receipt signed by the App Store's key, untouched, for a known tier
// and not yet credited, is credited; everything else is refused with its
// code and credits nothing.
TEST_F(HeldRefusalsTest, ReceiptsForgedTamperedReplayedOrGarbageAreRefused) {
  ServiceCore& core = service_.service();
  EVP_PKEY* other = NewKey();
  ASSERT_TRUE(other);
  const std::string goodBody = receiptBody("device:ann", "tx-good");
  const std::string good = receipt(key_, goodBody);
  std::string changed = goodBody;
  changed.replace(changed.find("tx-good"), 7, "tx-gooe");
  struct Case {
    const char* name;
    std::string receipt;
    long long code;
  };
  const std::vector<Case> cases = {
      {"signed by another key", receipt(other, receiptBody("device:ann", "tx-forged")),
       PurchaseRoutes::kVerifyBadReceipt},
      {"a body changed after signing", sealed(changed, Sign(key_, Base64(goodBody))),
       PurchaseRoutes::kVerifyBadReceipt},
      {"no signature", Base64(Base64(goodBody)), PurchaseRoutes::kVerifyBadReceipt},
      {"an empty signature", sealed(goodBody, ""), PurchaseRoutes::kVerifyBadReceipt},
      {"empty", "", PurchaseRoutes::kVerifyBadReceipt},
      {"not Base64", "!!!not base64 at all%%%", PurchaseRoutes::kVerifyBadReceipt},
      {"Base64 of garbage", Base64(std::string("\x01\x02.\xff\xfe", 5)),
       PurchaseRoutes::kVerifyBadReceipt},
      {"signed, not JSON", receipt(key_, "[[[not json"), PurchaseRoutes::kVerifyBadReceipt},
      {"signed, no transactions",
       receipt(key_, R"({"app-account-token":")" + PurchaseRoutes::accountToken("device:ann") +
                         R"(","environment":"Production","in_app":[]})"),
       PurchaseRoutes::kVerifyBadReceipt},
      {"signed, an unknown product",
       receipt(key_, receiptBody("device:ann", "tx-unknown", "tier999")),
       PurchaseRoutes::kVerifyBadReceipt},
      {"huge", std::string(300 * 1024, 'A'), PurchaseRoutes::kVerifyBadReceipt},
  };
  for (const char* route : {"/store/v0/payment/iap/recharge6", "/store/v0/payment/iap/recharge7"})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(route) + ": " + c.name);
      const auto a = send({"POST",
                           route,
                           {{"receipt", c.receipt},
                            {"transaction_id", "tx-forged"},
                            {"transaction_id", "tx-unknown"},
                            {"transaction_id", "tx-gooe"},
                            {"transaction_id", "tx-good"}},
                           Device("ann"),
                           {},
                           {}});
      EXPECT_EQ(a.status, 200);
      EXPECT_EQ(Result(a), c.code) << a.body;
      EXPECT_EQ(PurchaseRoutes::balance(core, "device:ann", 2), 0);
    }
  // The good one once; sent again, one after the other, it is used.
  EXPECT_EQ(
      Result(send(
          {"POST", "/store/v0/payment/iap/recharge6", {{"receipt", good}}, Device("ann"), {}, {}})),
      0);
  for (const char* route : {"/store/v0/payment/iap/recharge6", "/store/v0/payment/iap/recharge7"}) {
    SCOPED_TRACE(route);
    const auto a = send(
        {"POST", route, {{"receipt", good}, {"transaction_id", "tx-good"}}, Device("ann"), {}, {}});
    EXPECT_EQ(Result(a), PurchaseRoutes::kVerifyUsed) << a.body;
  }
  EXPECT_EQ(PurchaseRoutes::balance(core, "device:ann", 2), 600);
  EVP_PKEY_free(other);
  stillAnswers();
}

// ---------------------------------------------------------- path traversal

// Ids and names that climb out of their folder, however escaped, in every
// route that takes one: answered (no server error), never with a file from
// outside the catalog or the store itself, and nothing bought or changed.
TEST_F(HeldRefusalsTest, IdsThatClimbOutOfTheirFolderAreRefused) {
  const std::vector<std::string> ids = {"../secret",       "..%2Fsecret",
                                        "%2e%2e%2fsecret", "..%5Csecret",
                                        "....//secret",    "..",
                                        "%2e%2e",          "sold/../../secret",
                                        "../service.db",   "..%2F..%2Fservice.db",
                                        "%2Fetc%2Fpasswd", "sold%00.epub",
                                        "..%252Fsecret",   "books/../secret.epub"};
  const std::string buyer = Device("buyer");
  struct Route {
    const char* method;
    std::string path;                                         // "{}" takes the id
    std::vector<std::pair<std::string, std::string>> fields;  // "{}" takes the id
    std::string cookies;
    std::string answer = "";  // a POST's answer when not an error: a query's
  };
  const std::vector<Route> routes = {
      {"GET", "/store/v0/file/{}", {}, buyer},
      {"GET", "/store/v0/file/{}.epub", {}, buyer},
      {"GET", "/store/v0/trial/{}", {}, buyer},
      {"GET", "/store/v0/cover/{}!m", {}, ""},
      {"GET", "/store/v0/ios/book/{}", {}, ""},
      {"GET", "/store/v0/ios/list/{}", {}, ""},
      {"GET", "/store/v0/page/{}", {}, ""},
      {"GET", "/store/v0/fiction/detail/{}", {}, ""},
      {"GET", "/store/v0/fiction/file/7/{}", {}, buyer},
      {"GET", "/store/v0/fiction/file/{}/7001", {}, buyer},
      {"GET", "/store/v0/fiction/cover/{}!m", {}, ""},
      {"GET", "/store/v0/fiction/preview?fiction_id={}&chapter_id={}", {}, ""},
      {"GET", "/store/v0/ios/fonts/file/{}", {}, ""},
      {"GET", "/hs/v0/startimage/pic/{}", {}, ""},
      {"GET", "/store/v0/lib/id/{}", {}, ""},
      {"GET", "/store/v0/comment/book/{}", {}, ""},
      {"GET", "/hs/channel/{}", {}, ""},
      {"POST", "/store/v0/fiction/link", {{"fiction_id", "{}"}, {"chapter_id", "{}"}}, buyer},
      {"POST", "/store/v0/fiction/link", {{"fiction_id", "7"}, {"chapter_id", "{}"}}, buyer},
      {"POST",
       "/store/v0/order/create",
       {{"book_uuid", "{}"}, {"payment_name", "DC"}, {"price", "600"}},
       buyer},
      {"POST",
       "/store/v0/payment/fiction/create",
       {{"fiction_id", "7"}, {"chapter_id", "{}"}, {"payment_name", "DC"}, {"price", "15"}},
       buyer},
      {"POST", "/store/v0/user/cart/add", {{"item", "{}"}}, reader_},
      {"POST", "/store/v0/user/favourite/add", {{"item", "{}"}}, reader_},
      {"POST", "/store/v0/fiction/check_update", {{"id", "{}"}, {"t", "0"}}, "", R"("items":[])"},
  };
  auto with = [](std::string text, const std::string& id) {
    for (size_t at; (at = text.find("{}")) != std::string::npos;) text.replace(at, 2, id);
    return text;
  };
  const std::string before = holdings();
  for (const auto& route : routes)
    for (const auto& id : ids) {
      RawRequest r{route.method, with(route.path, id), {}, route.cookies, {}, {}};
      for (const auto& [k, v] : route.fields) r.fields.emplace_back(k, with(v, id));
      SCOPED_TRACE(r.method + " " + r.path + (route.fields.empty() ? "" : " " + id));
      const auto a = send(r);
      EXPECT_GE(a.status, 200);
      EXPECT_LT(a.status, 500) << a.body;
      EXPECT_EQ(a.body.find(kSecret), std::string::npos);
      EXPECT_EQ(a.body.find("SQLite format 3"), std::string::npos);
      EXPECT_EQ(a.body.find("root:"), std::string::npos);
      if (!route.answer.empty())
        EXPECT_NE(a.body.find(route.answer), std::string::npos) << a.body;
      else if (a.status == 200 && r.method == "POST")
        EXPECT_NE(Result(a), 0) << a.body;
    }
  EXPECT_EQ(holdings(), before);
  stillAnswers();
}

// ---------------------------------------------------------- SQL in fields

// Text that means something to SQL, in the text fields a client writes
// (a note's, a review's, a folder's name, a sign-in's): stored as sent, read back as sent after a
// restart, and nothing else in the store changed or let in.
TEST(HeldSQLText, SQLInTextFieldsIsKeptAsTextAndChangesNothingElse) {
  RestartedService s("held-sql");
  ASSERT_TRUE(AccountRoutes::addPassportUser((*s).service(), "reader", "a long password"));
  const std::vector<std::string> texts = {
      "'; DROP TABLE social_feeds; --",
      "x' OR '1'='1",
      "\" OR \"\"=\"",
      "Robert'); DELETE FROM account_users; --",
      "1; UPDATE purchase_wallets SET balance = 999999",
      "100%_ \\ ' \" ` ; -- # ",
      "') UNION SELECT user_id, hash FROM account_users --",
  };
  auto send = [&](const RawRequest& r) { return SendRaw((*s).service().port(), r); };
  auto signIn = [&](const std::string& path,
                    const std::vector<std::pair<std::string, std::string>>& fields) {
    auto a = send({"POST", path, fields, "", {}, {}});
    auto data = Object(a.body) ? Object(a.body)->objectForKeyAs<NSDictionary>("data"_ns) : nullptr;
    auto token = data ? data->objectForKeyAs<NSString>("token"_ns) : nullptr;
    return token ? token->utf8() : "";
  };
  const std::string annToken = signIn(
      "/account/v0/register", {{"email", "ann@example.com"}, {"password", "a long password"}});
  ASSERT_FALSE(annToken.empty());
  const std::string ann = "user_id=ann@example.com; token=" + annToken;
  const std::string readerToken = signIn("/account/v0/passport/login",
                                         {{"username", "reader"}, {"password", "a long password"}});
  ASSERT_FALSE(readerToken.empty());
  const std::string reader = "user_id=reader; token=" + readerToken;
  CurrencyRoutes::addToWallet((*s).service(), "user:ann@example.com", 2, 500);
  // The store's tables and what the accounts hold, before and after.
  auto holdings = [&] {
    std::string out;
    auto db = SQLiteDatabase::databaseWithPath(NSString::fromUTF8(s.db()));
    if (!db->open()) return out;
    for (const char* sql :
         {"SELECT name FROM sqlite_master ORDER BY name",
          "SELECT user_id FROM account_users ORDER BY 1",
          "SELECT account || ':' || balance FROM purchase_wallets ORDER BY 1",
          "SELECT COUNT(*) FROM currency_bills", "SELECT COUNT(*) FROM purchase_receipts"}) {
      auto rs = db->executeQuery(NSString::fromUTF8(sql));
      while (rs && rs->next()) out += rs->stringForColumnIndex(0)->utf8() + ",";
      out += ";";
    }
    db->close();
    return out;
  };
  const std::string before = holdings();

  // A reading note's fields and book id; a folder's name; each a text.
  // A book id is one word: the quotes and comment marks without spaces.
  auto bookID = [](size_t i) {
    return "b" + std::to_string(i) + "');DELETE/**/FROM/**/social_feeds;--'\"%_";
  };
  std::vector<std::string> feeds, folders;
  for (const auto& t : texts) {
    SCOPED_TRACE(t);
    auto a =
        send({"POST",
              "/sns/v0/feeds/note/add",
              {{"book_id", bookID(feeds.size())}, {"book_name", t}, {"notes", t}, {"reftext", t}},
              ann,
              {},
              {}});
    auto id = Object(a.body) ? Object(a.body)->objectForKeyAs<NSString>("feed_id"_ns) : nullptr;
    ASSERT_TRUE(id) << a.body;
    feeds.push_back(id->utf8());
    a = send({"POST",
              "/vkc/drv/v2/user/reader/ns/sorvel/folder",
              {{"parent_id", "0"}, {"name", t}},
              reader,
              {},
              {}});
    auto o = Object(a.body);
    auto data = o ? o->objectForKeyAs<NSDictionary>("data"_ns) : nullptr;
    auto folder = data ? as<NSString>(data->objectForKey("id"_ns)) : nullptr;
    ASSERT_TRUE(folder) << a.body;
    folders.push_back(folder->utf8());
    // A review of the book "sql" with it as its title and its words.
    a = send({"POST",
              "/store/v0/review/add",
              {{"book_id", "sql"},
               {"score", "3"},
               {"title", t},
               {"content", t},
               {"key", DiscoverRoutes::reviewFormKey((*s).service(), annToken)}},
              ann,
              {},
              {}});
    EXPECT_EQ(Result(a), 0) << a.body;
    // A sign-in with it as the name or the password is refused.
    EXPECT_EQ(signIn("/account/v0/login", {{"email", t}, {"password", t}}), "");
    EXPECT_EQ(signIn("/account/v0/login", {{"email", "ann@example.com"}, {"password", t}}), "");
    EXPECT_EQ(signIn("/account/v0/passport/login", {{"username", "reader"}, {"password", t}}), "");
  }
  s.restart();
  auto text = [](const Ref<NSDictionary>& d, const char* key) {
    auto v = d ? as<NSString>(d->objectForKey(NSString::fromUTF8(key))) : nullptr;
    return v ? v->utf8() : std::string("(none)");
  };
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string& t = texts[i];
    SCOPED_TRACE(t);
    // The book's notes: this one only, its fields as sent.
    auto a = send({"POST", "/sns/v0/book/feeds/get", {{"book_id", bookID(i)}}, ann, {}, {}});
    auto list = Object(a.body) ? Object(a.body)->objectForKeyAs<NSArray>("feeds"_ns) : nullptr;
    ASSERT_TRUE(list && list->count() == 1) << a.body;
    auto feed = as<NSDictionary>(list->objectAtIndex(0));
    EXPECT_EQ(text(feed, "feed_id"), feeds[i]);
    EXPECT_EQ(text(feed, "book_id"), bookID(i));
    for (const char* field : {"book_name", "notes", "reftext"})
      EXPECT_EQ(text(feed, field), t) << field;
  }
  // The reviews, newest first, as sent.
  {
    auto a = send({"GET", "/store/v0/review/list?book_id=sql", {}, "", {}, {}});
    auto items = Object(a.body) ? Object(a.body)->objectForKeyAs<NSArray>("items"_ns) : nullptr;
    ASSERT_TRUE(items && items->count() == texts.size()) << a.body;
    for (size_t i = 0; i < texts.size(); ++i) {
      auto review =
          as<NSDictionary>(items->objectAtIndex(static_cast<NSUInteger>(texts.size() - 1 - i)));
      EXPECT_EQ(text(review, "title"), texts[i]);
      EXPECT_EQ(text(review, "content"), texts[i]);
    }
  }
  // The folders, by name, as sent.
  auto a = send(
      {"GET", "/vkc/drv/v2/user/reader/ns/sorvel/list?parent_id=0&offset=0", {}, reader, {}, {}});
  auto data = Object(a.body) ? Object(a.body)->objectForKeyAs<NSDictionary>("data"_ns) : nullptr;
  auto files = data ? data->objectForKeyAs<NSArray>("files"_ns) : nullptr;
  ASSERT_TRUE(files) << a.body;
  std::map<std::string, std::string> named;
  for (const id& o : *files)
    named[text(as<NSDictionary>(o), "id")] = text(as<NSDictionary>(o), "name");
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(named[folders[i]], texts[i]);
  EXPECT_EQ(holdings(), before);
  // The accounts still sign in as before.
  EXPECT_NE(
      signIn("/account/v0/login", {{"email", "ann@example.com"}, {"password", "a long password"}}),
      "");
}

// --------------------------------------------------------- deep, huge JSON

// JSON nested far deeper than any client's, or bigger than any route takes,
// in every place a client sends JSON: each answered with the route's error
// (or the server's refusal of the size), none stored, and the service
// answers on.
TEST_F(HeldRefusalsTest, DeepOrHugeJSONIsAnsweredWithAnError) {
  ServiceCore& core = service_.service();
  ASSERT_TRUE(AccountRoutes::addPassportUser(core, "reader", "a long password"));
  auto login = send({"POST",
                     "/account/v0/passport/login",
                     {{"username", "reader"}, {"password", "a long password"}},
                     "",
                     {},
                     {}});
  auto data =
      Object(login.body) ? Object(login.body)->objectForKeyAs<NSDictionary>("data"_ns) : nullptr;
  auto token = data ? data->objectForKeyAs<NSString>("token"_ns) : nullptr;
  ASSERT_TRUE(token) << login.body;
  const std::string reader = "user_id=reader; token=" + token->utf8();
  const size_t deep = 200000;
  const std::vector<std::pair<std::string, std::string>> bodies = {
      // Past the parser's depth, small enough for every route's size cap.
      {"arrays 500 deep", std::string(500, '[') + std::string(500, ']')},
      {"arrays 10000 deep", std::string(10000, '[') + std::string(10000, ']')},
      {"objects 3000 deep",
       [] {
         std::string t;
         for (int i = 0; i < 3000; ++i) t += "{\"a\":";
         return t + "1" + std::string(3000, '}');
       }()},
      {"deep arrays", std::string(deep, '[') + std::string(deep, ']')},
      {"deep objects",
       [&] {
         std::string t;
         for (size_t i = 0; i < deep / 8; ++i) t += "{\"a\":";
         t += "1";
         return t + std::string(deep / 8, '}');
       }()},
      {"deep, left open", std::string(deep, '[')},
      {"a huge string", "{\"Item\":\"" + std::string(5u << 20, 'x') + "\"}"},
      {"a huge array", "[" +
                           [] {
                             std::string t = "1";
                             for (int i = 0; i < (5 << 19); ++i) t += ",1";
                             return t;
                           }() +
                           "]"},
  };
  struct Route {
    std::string path;
    std::vector<std::pair<std::string, std::string>> fields;  // "{}" takes the JSON
    std::string cookies;
    const char* code = "result";  // the answer's error field
  };
  const std::vector<Route> routes = {
      {"/sync/shelf", {{"data", "{}"}}, reader, "code"},
      {"/sync/history", {{"data", "{}"}}, reader, "code"},
      {"/vkc/drv/v2/user/reader/ns/sorvel/delete", {{"ids", "{}"}}, reader, "code"},
      {"/vkc/drv/v2/user/reader/ns/sorvel/file",
       {{"parent_id", "0"}, {"name", "a.epub"}, {"data", "{}"}},
       reader,
       "code"},
      {"/sync/progress/upload",
       {{"book_id", "b"}, {"data", "{}"}, {"_t", "1"}, {"_c", "1"}},
       reader_},
      {"/sync/readstat/upload",
       {{"ts", "1"}, {"distribution", "{}"}, {"_t", "1"}, {"_c", "1"}},
       reader_},
      {"/store/v0/payment/iap/recharge6", {{"receipt", "{receipt}"}}, Device("ann")},
  };
  const std::string before = holdings();
  for (const auto& [name, json] : bodies)
    for (const auto& route : routes) {
      SCOPED_TRACE(route.path + ": " + name);
      RawRequest r{"POST", route.path, {}, route.cookies, {}, {}};
      for (const auto& [k, v] : route.fields)
        r.fields.emplace_back(k, v == "{}" ? json : v == "{receipt}" ? receipt(key_, json) : v);
      const auto a = send(r);
      EXPECT_GE(a.status, 200);
      EXPECT_LT(a.status, 500) << a.body.substr(0, 200);
      if (a.status == 200) {
        auto o = Object(a.body);
        auto n = o ? as<NSNumber>(o->objectForKey(NSString::fromUTF8(route.code))) : nullptr;
        ASSERT_TRUE(n) << a.body.substr(0, 200);
        EXPECT_NE(n->longLongValue(), 0) << a.body.substr(0, 200);
      }
      stillAnswers();
    }
  EXPECT_EQ(holdings(), before);
  // The event collector takes its JSON as the body itself.
  for (const auto& [name, json] : bodies) {
    SCOPED_TRACE(std::string("/v0/collect: ") + name);
    const auto a = send({"POST", "/v0/collect?sign=00", {}, "", {}, json});
    EXPECT_GE(a.status, 400);
    EXPECT_LT(a.status, 500);
  }
  EXPECT_TRUE(PurchaseRoutes::collectedEvents(core).empty());
  stillAnswers();
}

// ------------------------------------------------------------- odd numbers

// Ids and prices that are no plain whole number (negative, fractional, in
// exponent form, past 64 bits, signed, padded, not numbers at all): no
// order is made, nothing is charged or stored, and no route fails.
TEST_F(HeldRefusalsTest, OddNumbersAsIdsAndPricesAreRefused) {
  const std::vector<std::string> odd = {"-1",
                                        "-0",
                                        "0.5",
                                        "1e3",
                                        "1E2",
                                        "0x10",
                                        "+7",
                                        " 7",
                                        "7 ",
                                        "7\n",
                                        "NaN",
                                        "inf",
                                        "-inf",
                                        "",
                                        "1,5",
                                        "7abc",
                                        "１５",
                                        "1e400",
                                        "99999999999999999999",
                                        "-9223372036854775808",
                                        "9223372036854775808"};
  const std::string buyer = Device("buyer");
  struct Route {
    std::string path;
    std::vector<std::pair<std::string, std::string>> fields;  // "{}" takes the number
    std::string cookies;
  };
  const std::vector<Route> routes = {
      {"/store/v0/order/create",
       {{"book_uuid", "sold"}, {"payment_name", "DC"}, {"price", "{}"}},
       buyer},
      {"/store/v0/order/create",
       {{"book_uuid", "sold"}, {"payment_name", "DC"}, {"price", "6{}"}},
       buyer},
      {"/store/v0/payment/fiction/create",
       {{"fiction_id", "7"}, {"chapter_id", "7002"}, {"payment_name", "DC"}, {"price", "{}"}},
       buyer},
      {"/store/v0/payment/fiction/create",
       {{"fiction_id", "7"}, {"chapter_id", "7002"}, {"payment_name", "DC"}, {"price", "15{}"}},
       buyer},
      {"/store/v0/payment/fiction/create",
       {{"fiction_id", "{}"}, {"chapter_id", "7002"}, {"payment_name", "DC"}, {"price", "15"}},
       buyer},
      {"/store/v0/payment/fiction/create",
       {{"fiction_id", "7{}"}, {"chapter_id", "7002"}, {"payment_name", "DC"}, {"price", "15"}},
       buyer},
      {"/store/v0/payment/fiction/create",
       {{"fiction_id", "7"}, {"chapter_id", "{}"}, {"payment_name", "DC"}, {"price", "15"}},
       buyer},
      {"/store/v0/payment/fiction/create",
       {{"fiction_id", "7"}, {"chapter_id", "7002{}"}, {"payment_name", "DC"}, {"price", "15"}},
       buyer},
      {"/store/v0/fiction/link", {{"fiction_id", "7"}, {"chapter_id", "7002{}"}}, buyer},
      {"/store/v0/fiction/link", {{"fiction_id", "{}"}, {"chapter_id", "7001"}}, buyer},
      {"/sync/readstat/upload",
       {{"ts", "1"}, {"distribution", R"({"36": "{}"})"}, {"_t", "1"}, {"_c", "1"}},
       reader_},
      {"/sync/readstat/upload",
       {{"ts", "1"}, {"distribution", R"({"{}": "60"})"}, {"_t", "1"}, {"_c", "1"}},
       reader_},
      {"/sync/readstat/upload",
       {{"ts", "1"}, {"distribution", R"({"36{}": "60"})"}, {"_t", "1"}, {"_c", "1"}},
       reader_},
      {"/sync/readstat/upload",
       {{"ts", "{}"}, {"distribution", R"({"36": "60"})"}, {"_t", "1"}, {"_c", "1"}},
       reader_},
  };
  auto with = [](std::string text, const std::string& n) {
    if (const auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, n);
    return text;
  };
  auto hoursStored = [&] {
    long long n = -1;
    service_.service().store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      auto rs = db->executeQuery("SELECT COUNT(*) FROM readstat_hours"_ns);
      if (rs && rs->next()) n = rs->longLongIntForColumnIndex(0);
    });
    return n;
  };
  const std::string before = holdings();
  for (const auto& route : routes)
    for (const auto& n : odd) {
      RawRequest r{"POST", route.path, {}, route.cookies, {}, {}};
      for (const auto& [k, v] : route.fields) r.fields.emplace_back(k, with(v, n));
      SCOPED_TRACE(route.path + " " + FormEncoded(r.fields));
      // Nothing after the digits of a number leaves that number; a
      // fraction is the seconds of an hour.
      bool plain = false;
      for (const auto& [k, v] : route.fields)
        plain |= n.empty() && v != "{}" && v.find("{}") != std::string::npos;
      if (plain || (n == "0.5" && route.fields[1].second == R"({"36": "{}"})")) continue;
      const auto a = send(r);
      EXPECT_TRUE(a.status == 200 || a.status == 403 || a.status == 404)
          << a.status << " " << a.body;
      EXPECT_NE(Result(a), 0) << a.body;
    }
  EXPECT_EQ(holdings(), before);
  EXPECT_EQ(hoursStored(), 0);
  // Purchase lists after a time: odd ones are no time.
  for (const auto& n : odd) {
    SCOPED_TRACE(n);
    const auto list = send(
        {"GET", "/store/v0/payment/book/list?" + FormEncoded({{"since", n}}), {}, reader_, {}, {}});
    EXPECT_LT(list.status, 500);
    if (!n.empty()) EXPECT_NE(Result(list), 0) << list.body;
  }
  stillAnswers();
}

}  // namespace
