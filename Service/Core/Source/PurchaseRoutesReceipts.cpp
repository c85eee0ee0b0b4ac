#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <vector>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/CurrencyRoutes.h"
#include "Service/Core/Header/PurchaseRoutes.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Header/StoreBookRoutes.h"
#include "Service/Core/Source/PurchaseRoutesShared.h"
#include "Service/Core/Source/RouteGuard.h"

// ------------------------------------------------------ orders, payments

namespace PurchaseRoutes::shared {

std::string FromBase64(const std::string& text) {
  auto d = NSData::alloc()->initWithBase64EncodedString_options(NSString::fromUTF8(text), 0);
  return d ? std::string(static_cast<const char*>(d->bytes()), d->length()) : std::string();
}

Ref<NSDictionary> JsonObject(const std::string& text) {
  if (text.empty() || text.size() > (1u << 20)) return nullptr;
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      NSData::dataWithBytes_length(text.data(), text.size()), 0, nullptr));
}

std::string FieldText(const Ref<NSDictionary>& d, const char* key) {
  auto v = d ? d->objectForKey(NSString::fromUTF8(key)) : nullptr;
  if (auto s = as<NSString>(v)) return s->utf8();
  if (auto n = as<NSNumber>(v)) return n->stringValue()->utf8();
  return {};
}

Ref<NSMutableDictionary> OrderAnswer(const Ref<NSDictionary>& book) {
  auto answer = NSMutableDictionary::dictionary();
  answer->setObject_forKey(NSString::fromUTF8(FieldText(book, "epub")), "bookurl"_ns);
  answer->setObject_forKey(NSString::fromUTF8(FieldText(book, "cover")), "coverurl"_ns);
  answer->setObject_forKey(NSString::fromUTF8(FieldText(book, "title")), "title"_ns);
  answer->setObject_forKey(NSString::fromUTF8(FieldText(book, "author")), "author"_ns);
  answer->setObject_forKey("full"_ns, "contenttype"_ns);
  return answer;
}

// The buyer: the signed-in user, else the anonymous device whose signed
// pair checks. Without the device key no pair checks: a bare device id
// would let anyone spend that device's wallet.
std::string Account(ServiceCore& s, const LocalHTTPRequest& r) {
  std::string user = AccountRoutes::signedInUser(s, r);
  if (!user.empty()) return "user:" + user;
  std::string device = AccountRoutes::requestCookie(r, "device_id");
  if (device.empty() || device.size() > 128) return {};
  std::string key = s.setting(AccountRoutes::kDeviceKeySetting);
  if (key.empty()) return {};
  std::string ts = AccountRoutes::requestCookie(r, "en_ts");
  if (AccountRoutes::deviceSignature(key, device, ts) !=
      AccountRoutes::requestCookie(r, "en_device_id"))
    return {};
  return "device:" + device;
}

bool ReceiptSigned(const std::string& publicPEM, const std::string& head,
                   const std::string& signature) {
  BIO* bio = BIO_new_mem_buf(publicPEM.data(), static_cast<int>(publicPEM.size()));
  EVP_PKEY* key = bio ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  if (!key) return false;
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  bool ok = md && EVP_PKEY_base_id(key) == EVP_PKEY_ED25519 &&
            EVP_DigestVerifyInit(md, nullptr, nullptr, nullptr, key) == 1 &&
            EVP_DigestVerify(md, reinterpret_cast<const unsigned char*>(signature.data()),
                             signature.size(), reinterpret_cast<const unsigned char*>(head.data()),
                             head.size()) == 1;
  EVP_MD_CTX_free(md);
  EVP_PKEY_free(key);
  return ok;
}

}  // namespace PurchaseRoutes::shared

namespace PurchaseRoutes {
namespace {

using namespace shared;
using route_guard::Hex;
using route_guard::Json;

std::string ToBase64(const std::string& bytes) {
  return NSData::dataWithBytes_length(bytes.data(), bytes.size())
      ->base64EncodedStringWithOptions(0)
      ->utf8();
}

Ref<NSDictionary> CatalogBook(ServiceCore& s, const std::string& bookID) {
  std::string body;
  s.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery("SELECT body FROM store_records WHERE kind = 'book' AND key = ?"_ns,
                               bookID);
    if (rs && rs->next())
      if (auto b = rs->stringForColumnIndex(0)) body = b->utf8();
  });
  auto answer = body.empty() ? nullptr : JsonObject(body);
  if (auto book = answer ? answer->objectForKeyAs<NSDictionary>("book"_ns) : nullptr) return book;
  // A book with no answer of its own is sold as the catalog holds it, its
  // "authors" named as an order names them.
  auto record = StoreBookRoutes::catalogRecord(s, bookID, s.baseURL());
  if (!record || record->objectForKey("author"_ns) || !record->objectForKey("authors"_ns))
    return record;
  auto named = NSMutableDictionary::dictionaryWithDictionary(record);
  named->setObject_forKey(record->objectForKey("authors"_ns), "author"_ns);
  return named;
}

std::string NewID() {
  unsigned char raw[16];
  RAND_bytes(raw, sizeof raw);
  return Hex(raw, sizeof raw);
}

bool HasPurchase(const Ref<SQLiteDatabase>& db, const std::string& account,
                 const std::string& bookID, std::string* orderID) {
  auto rs = db->executeQuery(
      "SELECT order_id FROM purchase_orders WHERE account = ? AND book_id = ? AND paid = 1"_ns,
      account, bookID);
  if (!rs || !rs->next()) return false;
  if (auto o = rs->stringForColumnIndex(0)) *orderID = o->utf8();
  rs->close();
  return true;
}

bool HasPurchase(ServiceCore& s, const std::string& account, const std::string& bookID,
                 std::string* orderID) {
  bool found = false;
  s.store()->inDatabase(
      [&](const Ref<SQLiteDatabase>& db) { found = HasPurchase(db, account, bookID, orderID); });
  return found;
}

// What the purchased list shows of a paid book ("" for a device, which has
// no list).
std::string PurchaseRecord(ServiceCore& s, const std::string& account, const std::string& bookID,
                           const std::string& orderID, long long when) {
  if (account.rfind("user:", 0) != 0) return {};
  auto book = CatalogBook(s, bookID);
  auto record = NSMutableDictionary::dictionary();
  record->setObject_forKey(NSString::fromUTF8(bookID), "book_id"_ns);
  for (const char* k : {"title", "author", "cover", "epub", "revision"})
    if (auto v = FieldText(book, k); !v.empty())
      record->setObject_forKey(NSString::fromUTF8(v), NSString::fromUTF8(k));
  record->setObject_forKey(NSString::fromUTF8(orderID), "order_id"_ns);
  record->setObject_forKey(box(when), "time"_ns);
  auto json = NSJSONSerialization::dataWithJSONObject_options_error(record, NSJSONWritingSortedKeys,
                                                                    nullptr);
  return json ? std::string(static_cast<const char*>(json->bytes()), json->length())
              : std::string();
}

bool StorePurchaseRecord(const Ref<SQLiteDatabase>& db, const std::string& account,
                         const std::string& bookID, const std::string& record, long long when) {
  if (record.empty()) return true;
  return db->executeUpdate(
      "INSERT OR REPLACE INTO purchase_items (user_id, kind, item_id, time, hidden, body) VALUES (?, 'book', ?, ?, 0, ?)"_ns,
      account.substr(5), bookID, when, record);
}

void RecordPurchase(ServiceCore& s, const std::string& account, const std::string& bookID,
                    const std::string& orderID) {
  const long long when = static_cast<long long>(time(nullptr));
  const std::string record = PurchaseRecord(s, account, bookID, orderID, when);
  s.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    StorePurchaseRecord(db, account, bookID, record, when);
  });
}

void CreateOrder(ServiceCore& s, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  std::string account = Account(s, r);
  if (account.empty())
    return Json(out, NSDictionary::of({{"result"_ns, box(1001)}, {"msg"_ns, "not signed in"_ns}}));
  std::string bookID = r.param("book_uuid");
  // Paid from the reading currency or a coupon: the currency area's.
  if (CurrencyRoutes::handlesOrder(r)) return CurrencyRoutes::createOrder(s, r, out, account);
  if (r.param("payment_name") != "iap")
    return Json(out,
                NSDictionary::of({{"result"_ns, box(1)}, {"msg"_ns, "payment not offered"_ns}}));
  auto book = bookID.empty() || bookID.size() > kMaxIdBytes ? nullptr : CatalogBook(s, bookID);
  if (!book)
    return Json(out, NSDictionary::of({{"result"_ns, box(404)}, {"msg"_ns, "no such book"_ns}}));
  auto answer = OrderAnswer(book);
  std::string existing;
  if (HasPurchase(s, account, bookID, &existing) && r.param("is_restored") != "1") {
    answer->setObject_forKey(box(10008), "result"_ns);
    answer->setObject_forKey(NSString::fromUTF8(existing), "order_uuid"_ns);
    return Json(out, answer);
  }
  auto priceValue = book->objectForKey("price"_ns);
  double price = as<NSNumber>(priceValue) ? as<NSNumber>(priceValue)->doubleValue() : 0;
  std::string orderID = NewID(), iapcode = FieldText(book, "iapcode");
  bool free = price == 0;
  s.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    db->executeUpdate(
        "INSERT INTO purchase_orders (order_id, account, book_id, iapcode, price, paid) VALUES (?, ?, ?, ?, ?, ?)"_ns,
        orderID, account, bookID, iapcode, price, free ? 1 : 0);
  });
  if (free) RecordPurchase(s, account, bookID, orderID);
  answer->setObject_forKey(box(0), "result"_ns);
  answer->setObject_forKey(NSString::fromUTF8(orderID), "order_uuid"_ns);
  answer->setObject_forKey(NSString::fromUTF8(iapcode), "iapcode"_ns);
  answer->setObject_forKey(box(price), "price"_ns);
  Json(out, answer);
}

std::string Unseal(const std::string& privatePEM, const std::string& sealed) {
  BIO* bio = BIO_new_mem_buf(privatePEM.data(), static_cast<int>(privatePEM.size()));
  EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  if (!key) return {};
  size_t k = static_cast<size_t>(EVP_PKEY_size(key));
  std::string out;
  bool ok = !sealed.empty() && sealed.size() % k == 0 && sealed.size() <= 64 * k;
  for (size_t at = 0; ok && at < sealed.size(); at += k) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    std::string plain(k, '\0');
    size_t n = plain.size();
    ok = ctx && EVP_PKEY_decrypt_init(ctx) > 0 &&
         EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) > 0 &&
         EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha256()) > 0 &&
         EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha256()) > 0 &&
         EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(plain.data()), &n,
                          reinterpret_cast<const unsigned char*>(sealed.data() + at), k) > 0;
    EVP_PKEY_CTX_free(ctx);
    if (ok) out.append(plain.data(), n);
  }
  EVP_PKEY_free(key);
  return ok ? out : std::string();
}

std::string SignOf(const std::string& salt, const Ref<NSDictionary>& payload) {
  std::vector<std::string> keys;
  auto all = payload->allKeys();
  for (const id& k : *all)
    if (auto s = as<NSString>(k)) keys.push_back(s->utf8());
  std::sort(keys.begin(), keys.end());
  std::string text;
  for (const auto& k : keys) {
    if (!text.empty()) text += "&";
    text += k + "=" + FieldText(payload, k.c_str());
  }
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(EVP_sha256(), salt.data(), static_cast<int>(salt.size()),
       reinterpret_cast<const unsigned char*>(text.data()), text.size(), d, &n);
  return Hex(d, n);
}

void Verify(ServiceCore& s, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  auto refuse = [&](int code, const char* msg) {
    Json(out, NSDictionary::of({{"result"_ns, box(code)}, {"msg"_ns, NSString::fromUTF8(msg)}}));
  };
  std::string account = Account(s, r);
  if (account.empty()) return refuse(1001, "not signed in");
  if (r.param("receipt").size() > 64 * 1024) return refuse(kVerifyBadSign, "too large");
  auto payload =
      JsonObject(Unseal(s.setting(kPaymentPrivateKeySetting), FromBase64(r.param("receipt"))));
  if (!payload) return refuse(kVerifyBadSign, "unreadable");
  std::string want = SignOf(s.setting(kPaymentSaltSetting), payload), got = r.param("sign");
  if (want.size() != got.size() || CRYPTO_memcmp(want.data(), got.data(), want.size()) != 0)
    return refuse(kVerifyBadSign, "bad sign");
  // The payload speaks for the buyer of the session, no one else.
  std::string who = account.rfind("user:", 0) == 0 ? "user:" + FieldText(payload, "user_id")
                                                   : "device:" + FieldText(payload, "device_id");
  if (who != account) return refuse(kVerifyForeign, "another buyer");
  std::string orderID = FieldText(payload, "order_uuid");
  Order order;
  bool found = false;
  s.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery(
        "SELECT book_id, iapcode, paid FROM purchase_orders WHERE order_id = ? AND account = ?"_ns,
        orderID, account);
    if (rs && rs->next()) {
      found = true;
      order.orderID = orderID;
      order.bookID = rs->stringForColumnIndex(0)->utf8();
      order.iapcode = rs->stringForColumnIndex(1)->utf8();
      order.paid = rs->boolForColumnIndex(2);
    }
  });
  if (!found) return refuse(kVerifyNoOrder, "no such order");
  std::string receipt = FromBase64(FieldText(payload, "receipt"));
  size_t dot = receipt.find('.');
  if (dot == std::string::npos ||
      !ReceiptSigned(s.setting(kReceiptKeySetting), receipt.substr(0, dot),
                     FromBase64(receipt.substr(dot + 1))))
    return refuse(kVerifyBadReceipt, "receipt does not check");
  auto body = JsonObject(FromBase64(receipt.substr(0, dot)));
  if (!body || FieldText(body, "app-account-token") != accountToken(account))
    return refuse(kVerifyForeign, "foreign receipt");
  auto items = body->objectForKeyAs<NSArray>("in_app"_ns);
  auto item = items && items->count() == 1 ? as<NSDictionary>(items->firstObject()) : nullptr;
  std::string transaction = FieldText(item, "original_transaction_id");
  if (!item || FieldText(item, "product_id") != order.iapcode || transaction.empty())
    return refuse(kVerifyBadReceipt, "not this order's product");
  int code = 0;
  s.store()->inTransaction([&](const Ref<SQLiteDatabase>& db, bool* rollback) {
    auto rs = db->executeQuery(
        "SELECT account, book_id FROM purchase_receipts WHERE transaction_id = ?"_ns, transaction);
    if (rs && rs->next()) {
      bool mine = rs->stringForColumnIndex(0)->utf8() == account &&
                  rs->stringForColumnIndex(1)->utf8() == order.bookID;
      code = mine ? kVerifyAgain : kVerifyUsed;
      return;
    }
    if (!db->executeUpdate(
            "INSERT INTO purchase_receipts (transaction_id, account, order_id, book_id) VALUES (?, ?, ?, ?)"_ns,
            transaction, account, orderID, order.bookID) ||
        !db->executeUpdate("UPDATE purchase_orders SET paid = 1 WHERE order_id = ?"_ns, orderID)) {
      code = 1;
      *rollback = true;
    }
  });
  if (code == kVerifyUsed) return refuse(kVerifyUsed, "receipt already used");
  if (code == 1) return refuse(1, "store failed");
  if (code == 0 || code == kVerifyAgain) RecordPurchase(s, account, order.bookID, orderID);
  Json(out, NSDictionary::of({{"result"_ns, box(code)}}));
}

}  // namespace

std::string accountToken(const std::string& account) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(account.data()), account.size(), d);
  return Hex(d, sizeof d);
}

bool makePaymentKey(std::string* privatePEM, std::string* publicBase64DER) {
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
  bool ok = ctx && EVP_PKEY_keygen_init(ctx) > 0 &&
            EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, 2048) > 0 && EVP_PKEY_keygen(ctx, &key) > 0;
  EVP_PKEY_CTX_free(ctx);
  if (!ok) return false;
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  *privatePEM = std::string(data, static_cast<size_t>(n));
  BIO_free(bio);
  unsigned char* der = nullptr;
  int len = i2d_PUBKEY(key, &der);
  if (len > 0)
    *publicBase64DER =
        ToBase64(std::string(reinterpret_cast<char*>(der), static_cast<size_t>(len)));
  OPENSSL_free(der);
  EVP_PKEY_free(key);
  return len > 0;
}

std::vector<Order> orders(ServiceCore& service, const std::string& account) {
  std::vector<Order> out;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery(
        "SELECT order_id, book_id, iapcode, paid FROM purchase_orders WHERE account = ?"_ns,
        account);
    while (rs && rs->next())
      out.push_back({rs->stringForColumnIndex(0)->utf8(), rs->stringForColumnIndex(1)->utf8(),
                     rs->stringForColumnIndex(2)->utf8(), rs->boolForColumnIndex(3)});
  });
  return out;
}

std::string buyerAccount(ServiceCore& service, const LocalHTTPRequest& request) {
  return Account(service, request);
}
Ref<NSDictionary> catalogBook(ServiceCore& service, const std::string& bookID) {
  return CatalogBook(service, bookID);
}
bool hasBookPurchase(ServiceCore& service, const std::string& account, const std::string& bookID,
                     std::string* orderID) {
  return HasPurchase(service, account, bookID, orderID);
}
bool mayHaveBookFile(ServiceCore& service, const LocalHTTPRequest& request,
                     const std::string& bookID) {
  auto book = CatalogBook(service, bookID);
  const id price = book ? book->objectForKey("price"_ns) : nullptr;
  const double value = as<NSNumber>(price)   ? as<NSNumber>(price)->doubleValue()
                       : as<NSString>(price) ? as<NSString>(price)->doubleValue()
                                             : 0;
  if (!(value > 0)) return true;
  return holdsBook(service, Account(service, request), bookID);
}
bool holdsBook(ServiceCore& service, const std::string& account, const std::string& bookID) {
  std::string order;
  if (account.empty()) return false;
  if (HasPurchase(service, account, bookID, &order)) return true;
  return account.rfind("user:", 0) == 0 &&
         !purchaseRecord(service, account.substr(5), Kind::book, bookID).empty();
}
bool hasBookPurchase(const Ref<SQLiteDatabase>& db, const std::string& account,
                     const std::string& bookID, std::string* orderID) {
  return HasPurchase(db, account, bookID, orderID);
}
PaidOrder preparePaidOrder(ServiceCore& service, const std::string& account,
                           const std::string& bookID) {
  PaidOrder order;
  order.orderID = NewID();
  order.time = static_cast<long long>(time(nullptr));
  order.record = PurchaseRecord(service, account, bookID, order.orderID, order.time);
  return order;
}
bool recordPaidOrder(const Ref<SQLiteDatabase>& db, const std::string& account,
                     const std::string& bookID, double price, const PaidOrder& order) {
  return db->executeUpdate(
             "INSERT INTO purchase_orders (order_id, account, book_id, iapcode, price, paid) VALUES (?, ?, ?, '', ?, 1)"_ns,
             order.orderID, account, bookID, price) &&
         StorePurchaseRecord(db, account, bookID, order.record, order.time);
}

void installPayments(ServiceCore& service) {
  service.addMigration("purchase_orders", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE purchase_orders (order_id TEXT PRIMARY KEY, account TEXT NOT NULL, book_id "
        "TEXT NOT NULL,"
        " iapcode TEXT NOT NULL, price REAL NOT NULL, paid INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE purchase_receipts (transaction_id TEXT PRIMARY KEY, account TEXT NOT NULL,"
        " order_id TEXT NOT NULL, book_id TEXT NOT NULL);"_ns);
  });
  ServiceCore* s = &service;
  service.route(
      "POST", "/store/v0/order/create",
      [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) { CreateOrder(*s, r, out); });
  service.route("POST", "/store/v0/payment/iap_verify",
                [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) { Verify(*s, r, out); });
}

}  // namespace PurchaseRoutes
