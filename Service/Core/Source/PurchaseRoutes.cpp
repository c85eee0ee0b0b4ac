#include "Service/Core/Header/PurchaseRoutes.h"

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
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Header/StoreBookRoutes.h"
#include "Service/Core/Source/RouteGuard.h"

namespace PurchaseRoutes {
namespace {

using route_guard::Json;

using route_guard::WholeNumber;
using route_guard::Hex;

constexpr size_t kMaxIdBytes = 128;
constexpr size_t kMaxRecordBytes = 64 * 1024;

const char* KindName(Kind k) { return k == Kind::book ? "book" : "fiction"; }
const char* IdKey(Kind k) { return k == Kind::book ? "book_id" : "fiction_id"; }
const char* ListKey(Kind k) { return k == Kind::book ? "books" : "fictions"; }

void Refuse(LocalHTTPResponse& out, int status, const char* message) {
  Json(out, NSDictionary::of({{"result"_ns, box(1)}, {"message"_ns, NSString::fromUTF8(message)}}), status);
}

// Whole decimal numbers only.

std::string IdText(const id& v) {
  if (auto s = as<NSString>(v)) return s->utf8();
  if (auto n = as<NSNumber>(v)) return std::to_string(n->longLongValue());
  return {};
}

void List(ServiceCore& s, Kind kind, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  std::string user = AccountRoutes::signedInUser(s, r);
  if (user.empty()) return Refuse(out, 401, "not signed in");
  long long since = 0;
  if (!r.param("since").empty() && !WholeNumber(r.param("since"), &since)) return Refuse(out, 400, "bad since");
  auto records = NSMutableArray::array();
  s.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery(
        "SELECT body, hidden, time FROM purchase_items WHERE user_id = ? AND kind = ? AND time > ?"
        " ORDER BY time, item_id"_ns,
        user, KindName(kind), since);
    long long last = -1;
    while (rs && rs->next()) {
      long long t = rs->longLongIntForColumnIndex(2);
      // A page ends between two times, never inside one.
      if (static_cast<int>(records->count()) >= kPageSize && t != last) break;
      last = t;
      auto body = rs->stringForColumnIndex(0);
      auto record = body ? as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
                               body->dataUsingEncoding(NSUTF8StringEncoding), 0, nullptr))
                         : nullptr;
      if (!record) continue;
      auto copy = as<NSMutableDictionary>(record->mutableCopy());
      if (rs->boolForColumnIndex(1)) copy->setObject_forKey(box(1), "hidden"_ns);
      records->addObject(copy);
    }
  });
  Json(out, NSDictionary::of({{"result"_ns, box(0)}, {NSString::fromUTF8(ListKey(kind)), records}}));
}

void Hide(ServiceCore& s, Kind kind, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  std::string user = AccountRoutes::signedInUser(s, r);
  if (user.empty()) return Refuse(out, 401, "not signed in");
  std::vector<std::string> ids;
  auto range = r.params.equal_range(IdKey(kind));
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second.empty() || it->second.size() > kMaxIdBytes) return Refuse(out, 400, "bad id");
    ids.push_back(it->second);
  }
  if (ids.empty()) return Refuse(out, 400, "no id");
  bool ok = true;
  s.store()->inTransaction([&](const Ref<SQLiteDatabase>& db, bool* rollback) {
    for (const auto& one : ids)
      if (!db->executeUpdate("UPDATE purchase_items SET hidden = 1 WHERE user_id = ? AND kind = ? AND item_id = ?"_ns,
                             user, KindName(kind), one)) {
        ok = false;
        *rollback = true;
        return;
      }
  });
  if (!ok) return Refuse(out, 500, "store failed");
  Json(out, NSDictionary::of({{"result"_ns, box(0)}}));
}

std::string Md5Hex(const std::string& text) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!EVP_Digest(text.data(), text.size(), d, &n, EVP_md5(), nullptr)) return {};
  return Hex(d, n);
}

}  // namespace

void installPayments(ServiceCore& service);
void installCurrency(ServiceCore& service);

void install(ServiceCore& service) {
  installPayments(service);
  installCurrency(service);
  service.addMigration("purchase_items", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE purchase_items (user_id TEXT NOT NULL COLLATE NOCASE, kind TEXT NOT NULL,"
        " item_id TEXT NOT NULL COLLATE NOCASE, time INTEGER NOT NULL, hidden INTEGER NOT NULL DEFAULT 0,"
        " body TEXT NOT NULL, PRIMARY KEY (user_id, kind, item_id));"_ns);
  });
  service.addMigration("purchase_files", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE purchase_files (book_id TEXT PRIMARY KEY COLLATE NOCASE, path TEXT NOT NULL);"
        "CREATE TABLE collected_events (id INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT NOT NULL);"
        "CREATE TABLE purchase_file_requests (id INTEGER PRIMARY KEY AUTOINCREMENT, book_id TEXT NOT NULL,"
        " range TEXT NOT NULL);"_ns);
  });
  ServiceCore* s = &service;
  service.route("GET", "/store/v0/file/([A-Za-z0-9_-]+)\\.[a-z]+", [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    if (!mayHaveBookFile(*s, r, r.matches.at(0))) return route_guard::Refuse(out, 403, 1, "not bought");
    std::string path;
    s->store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      auto rs = db->executeQuery("SELECT path FROM purchase_files WHERE book_id = ?"_ns, r.matches.at(0));
      if (rs && rs->next())
        if (auto p = rs->stringForColumnIndex(0)) path = p->utf8();
    });
    if (path.empty()) {
      out.status = 404;
      out.body = "no such file";
      return;
    }
    out.contentType = "application/octet-stream";
    out.filePath = path;
    s->store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      db->executeUpdate("INSERT INTO purchase_file_requests (book_id, range) VALUES (?, ?)"_ns, r.matches.at(0),
                        r.header("range"));
    });
  });
  service.route("POST", "/v0/collect", [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    if (r.body.size() > 64 * 1024 || r.param("sign") != Md5Hex(r.body + s->setting(kCollectSaltSetting)))
      return Refuse(out, 403, "bad sign");
    s->store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      db->executeUpdate("INSERT INTO collected_events (body) VALUES (?)"_ns, r.body);
    });
    Json(out, NSDictionary::of({{"result"_ns, box(0)}}));
  });
  for (Kind kind : {Kind::book, Kind::fiction}) {
    std::string base = std::string("/store/v0/payment/") + KindName(kind);
    service.route("GET", base + "/list",
                  [s, kind](const LocalHTTPRequest& r, LocalHTTPResponse& out) { List(*s, kind, r, out); });
    service.route("POST", base + "/hide",
                  [s, kind](const LocalHTTPRequest& r, LocalHTTPResponse& out) { Hide(*s, kind, r, out); });
  }
}

bool addPurchase(const Ref<SQLiteDatabase>& db, const std::string& user, Kind kind, const std::string& recordJSON) {
  if (user.empty() || recordJSON.size() > kMaxRecordBytes) return false;
  auto data = NSData::dataWithBytes_length(recordJSON.data(), recordJSON.size());
  auto record = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(data, 0, nullptr));
  if (!record) return false;
  std::string item = IdText(record->objectForKey(NSString::fromUTF8(IdKey(kind))));
  auto time = as<NSNumber>(record->objectForKey("time"_ns));
  if (item.empty() || item.size() > kMaxIdBytes || !time || time->longLongValue() < 0) return false;
  return db->executeUpdate(
      "INSERT OR REPLACE INTO purchase_items (user_id, kind, item_id, time, hidden, body) VALUES (?, ?, ?, ?, 0, ?)"_ns,
      user, KindName(kind), item, time->longLongValue(), recordJSON);
}

bool addPurchase(ServiceCore& service, const std::string& user, Kind kind, const std::string& recordJSON) {
  bool ok = false;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) { ok = addPurchase(db, user, kind, recordJSON); });
  return ok;
}

bool isHidden(ServiceCore& service, const std::string& user, Kind kind, const std::string& itemID) {
  bool hidden = false;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery("SELECT hidden FROM purchase_items WHERE user_id = ? AND kind = ? AND item_id = ?"_ns,
                               user, KindName(kind), itemID);
    hidden = rs && rs->next() && rs->boolForColumnIndex(0);
  });
  return hidden;
}

std::string purchaseRecord(ServiceCore& service, const std::string& user, Kind kind, const std::string& itemID) {
  std::string body;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery("SELECT body FROM purchase_items WHERE user_id = ? AND kind = ? AND item_id = ?"_ns, user,
                               KindName(kind), itemID);
    if (rs && rs->next())
      if (auto b = rs->stringForColumnIndex(0)) body = b->utf8();
    if (rs) rs->close();
  });
  return body;
}

void setBookFile(ServiceCore& service, const std::string& bookID, const std::string& path) {
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    db->executeUpdate("INSERT OR REPLACE INTO purchase_files (book_id, path) VALUES (?, ?)"_ns, bookID, path);
  });
}

std::string bookFileURL(ServiceCore& service, const std::string& bookID, const std::string& ext) {
  return service.baseURL() + "/store/v0/file/" + bookID + "." + ext;
}

std::vector<std::string> fileRequestRanges(ServiceCore& service, const std::string& bookID) {
  std::vector<std::string> out;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery("SELECT range FROM purchase_file_requests WHERE book_id = ? ORDER BY id"_ns, bookID);
    while (rs && rs->next()) out.push_back(rs->stringForColumnIndex(0) ? rs->stringForColumnIndex(0)->utf8() : "");
  });
  return out;
}

std::vector<std::string> collectedEvents(ServiceCore& service) {
  std::vector<std::string> out;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery("SELECT body FROM collected_events ORDER BY id"_ns);
    while (rs && rs->next())
      if (auto b = rs->stringForColumnIndex(0)) out.push_back(b->utf8());
  });
  return out;
}

}  // namespace PurchaseRoutes

// ------------------------------------------------------ orders, payments

namespace PurchaseRoutes {
namespace {

std::string FromBase64(const std::string& text) {
  auto d = NSData::alloc()->initWithBase64EncodedString_options(NSString::fromUTF8(text), 0);
  return d ? std::string(static_cast<const char*>(d->bytes()), d->length()) : std::string();
}

std::string ToBase64(const std::string& bytes) {
  return NSData::dataWithBytes_length(bytes.data(), bytes.size())->base64EncodedStringWithOptions(0)->utf8();
}

Ref<NSDictionary> JsonObject(const std::string& text) {
  if (text.empty() || text.size() > (1u << 20)) return nullptr;
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      NSData::dataWithBytes_length(text.data(), text.size()), 0, nullptr));
}

std::string Text(const Ref<NSDictionary>& d, const char* key) {
  auto v = d ? d->objectForKey(NSString::fromUTF8(key)) : nullptr;
  if (auto s = as<NSString>(v)) return s->utf8();
  if (auto n = as<NSNumber>(v)) return n->stringValue()->utf8();
  return {};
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
  if (AccountRoutes::deviceSignature(key, device, ts) != AccountRoutes::requestCookie(r, "en_device_id")) return {};
  return "device:" + device;
}

Ref<NSDictionary> CatalogBook(ServiceCore& s, const std::string& bookID) {
  std::string body;
  s.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery("SELECT body FROM store_records WHERE kind = 'book' AND key = ?"_ns, bookID);
    if (rs && rs->next())
      if (auto b = rs->stringForColumnIndex(0)) body = b->utf8();
  });
  auto answer = body.empty() ? nullptr : JsonObject(body);
  if (auto book = answer ? answer->objectForKeyAs<NSDictionary>("book"_ns) : nullptr) return book;
  // A book with no answer of its own is sold as the catalog holds it, its
  // "authors" named as an order names them.
  auto record = StoreBookRoutes::catalogRecord(s, bookID, s.baseURL());
  if (!record || record->objectForKey("author"_ns) || !record->objectForKey("authors"_ns)) return record;
  auto named = NSMutableDictionary::dictionaryWithDictionary(record);
  named->setObject_forKey(record->objectForKey("authors"_ns), "author"_ns);
  return named;
}

std::string NewID() {
  unsigned char raw[16];
  RAND_bytes(raw, sizeof raw);
  return Hex(raw, sizeof raw);
}

bool HasPurchase(const Ref<SQLiteDatabase>& db, const std::string& account, const std::string& bookID,
                 std::string* orderID) {
  auto rs = db->executeQuery(
      "SELECT order_id FROM purchase_orders WHERE account = ? AND book_id = ? AND paid = 1"_ns, account, bookID);
  if (!rs || !rs->next()) return false;
  if (auto o = rs->stringForColumnIndex(0)) *orderID = o->utf8();
  rs->close();
  return true;
}

bool HasPurchase(ServiceCore& s, const std::string& account, const std::string& bookID, std::string* orderID) {
  bool found = false;
  s.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) { found = HasPurchase(db, account, bookID, orderID); });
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
    if (auto v = Text(book, k); !v.empty()) record->setObject_forKey(NSString::fromUTF8(v), NSString::fromUTF8(k));
  record->setObject_forKey(NSString::fromUTF8(orderID), "order_id"_ns);
  record->setObject_forKey(box(when), "time"_ns);
  auto json = NSJSONSerialization::dataWithJSONObject_options_error(record, NSJSONWritingSortedKeys, nullptr);
  return json ? std::string(static_cast<const char*>(json->bytes()), json->length()) : std::string();
}

bool StorePurchaseRecord(const Ref<SQLiteDatabase>& db, const std::string& account, const std::string& bookID,
                         const std::string& record, long long when) {
  if (record.empty()) return true;
  return db->executeUpdate(
      "INSERT OR REPLACE INTO purchase_items (user_id, kind, item_id, time, hidden, body) VALUES (?, 'book', ?, ?, 0, ?)"_ns,
      account.substr(5), bookID, when, record);
}

void RecordPurchase(ServiceCore& s, const std::string& account, const std::string& bookID, const std::string& orderID) {
  const long long when = static_cast<long long>(time(nullptr));
  const std::string record = PurchaseRecord(s, account, bookID, orderID, when);
  s.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) { StorePurchaseRecord(db, account, bookID, record, when); });
}

void CreateOrder(ServiceCore& s, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  std::string account = Account(s, r);
  if (account.empty()) return Json(out, NSDictionary::of({{"result"_ns, box(1001)}, {"msg"_ns, "not signed in"_ns}}));
  std::string bookID = r.param("book_uuid");
  // Paid from the reading currency or a coupon: the currency area's.
  if (CurrencyRoutes::handlesOrder(r)) return CurrencyRoutes::createOrder(s, r, out, account);
  if (r.param("payment_name") != "iap")
    return Json(out, NSDictionary::of({{"result"_ns, box(1)}, {"msg"_ns, "payment not offered"_ns}}));
  auto book = bookID.empty() || bookID.size() > kMaxIdBytes ? nullptr : CatalogBook(s, bookID);
  if (!book) return Json(out, NSDictionary::of({{"result"_ns, box(404)}, {"msg"_ns, "no such book"_ns}}));
  auto answer = NSMutableDictionary::dictionary();
  answer->setObject_forKey(NSString::fromUTF8(Text(book, "epub")), "bookurl"_ns);
  answer->setObject_forKey(NSString::fromUTF8(Text(book, "cover")), "coverurl"_ns);
  answer->setObject_forKey(NSString::fromUTF8(Text(book, "title")), "title"_ns);
  answer->setObject_forKey(NSString::fromUTF8(Text(book, "author")), "author"_ns);
  answer->setObject_forKey("full"_ns, "contenttype"_ns);
  std::string existing;
  if (HasPurchase(s, account, bookID, &existing) && r.param("is_restored") != "1") {
    answer->setObject_forKey(box(10008), "result"_ns);
    answer->setObject_forKey(NSString::fromUTF8(existing), "order_uuid"_ns);
    return Json(out, answer);
  }
  auto priceValue = book->objectForKey("price"_ns);
  double price = as<NSNumber>(priceValue) ? as<NSNumber>(priceValue)->doubleValue() : 0;
  std::string orderID = NewID(), iapcode = Text(book, "iapcode");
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
    ok = ctx && EVP_PKEY_decrypt_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) > 0 &&
         EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha256()) > 0 && EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha256()) > 0 &&
         EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(plain.data()), &n,
                          reinterpret_cast<const unsigned char*>(sealed.data() + at), k) > 0;
    EVP_PKEY_CTX_free(ctx);
    if (ok) out.append(plain.data(), n);
  }
  EVP_PKEY_free(key);
  return ok ? out : std::string();
}

bool ReceiptSigned(const std::string& publicPEM, const std::string& head, const std::string& signature) {
  BIO* bio = BIO_new_mem_buf(publicPEM.data(), static_cast<int>(publicPEM.size()));
  EVP_PKEY* key = bio ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  if (!key) return false;
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  bool ok = md && EVP_PKEY_base_id(key) == EVP_PKEY_ED25519 &&
            EVP_DigestVerifyInit(md, nullptr, nullptr, nullptr, key) == 1 &&
            EVP_DigestVerify(md, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                             reinterpret_cast<const unsigned char*>(head.data()), head.size()) == 1;
  EVP_MD_CTX_free(md);
  EVP_PKEY_free(key);
  return ok;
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
    text += k + "=" + Text(payload, k.c_str());
  }
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(EVP_sha256(), salt.data(), static_cast<int>(salt.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), d, &n);
  return Hex(d, n);
}

void Verify(ServiceCore& s, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  auto refuse = [&](int code, const char* msg) {
    Json(out, NSDictionary::of({{"result"_ns, box(code)}, {"msg"_ns, NSString::fromUTF8(msg)}}));
  };
  std::string account = Account(s, r);
  if (account.empty()) return refuse(1001, "not signed in");
  if (r.param("receipt").size() > 64 * 1024) return refuse(kVerifyBadSign, "too large");
  auto payload = JsonObject(Unseal(s.setting(kPaymentPrivateKeySetting), FromBase64(r.param("receipt"))));
  if (!payload) return refuse(kVerifyBadSign, "unreadable");
  std::string want = SignOf(s.setting(kPaymentSaltSetting), payload), got = r.param("sign");
  if (want.size() != got.size() || CRYPTO_memcmp(want.data(), got.data(), want.size()) != 0)
    return refuse(kVerifyBadSign, "bad sign");
  // The payload speaks for the buyer of the session, no one else.
  std::string who = account.rfind("user:", 0) == 0 ? "user:" + Text(payload, "user_id")
                                                    : "device:" + Text(payload, "device_id");
  if (who != account) return refuse(kVerifyForeign, "another buyer");
  std::string orderID = Text(payload, "order_uuid");
  Order order;
  bool found = false;
  s.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery("SELECT book_id, iapcode, paid FROM purchase_orders WHERE order_id = ? AND account = ?"_ns,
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
  std::string receipt = FromBase64(Text(payload, "receipt"));
  size_t dot = receipt.find('.');
  if (dot == std::string::npos || !ReceiptSigned(s.setting(kReceiptKeySetting), receipt.substr(0, dot),
                                                 FromBase64(receipt.substr(dot + 1))))
    return refuse(kVerifyBadReceipt, "receipt does not check");
  auto body = JsonObject(FromBase64(receipt.substr(0, dot)));
  if (!body || Text(body, "app-account-token") != accountToken(account)) return refuse(kVerifyForeign, "foreign receipt");
  auto items = body->objectForKeyAs<NSArray>("in_app"_ns);
  auto item = items && items->count() == 1 ? as<NSDictionary>(items->firstObject()) : nullptr;
  std::string transaction = Text(item, "original_transaction_id");
  if (!item || Text(item, "product_id") != order.iapcode || transaction.empty())
    return refuse(kVerifyBadReceipt, "not this order's product");
  int code = 0;
  s.store()->inTransaction([&](const Ref<SQLiteDatabase>& db, bool* rollback) {
    auto rs = db->executeQuery("SELECT account, book_id FROM purchase_receipts WHERE transaction_id = ?"_ns, transaction);
    if (rs && rs->next()) {
      bool mine = rs->stringForColumnIndex(0)->utf8() == account && rs->stringForColumnIndex(1)->utf8() == order.bookID;
      code = mine ? kVerifyAgain : kVerifyUsed;
      return;
    }
    if (!db->executeUpdate("INSERT INTO purchase_receipts (transaction_id, account, order_id, book_id) VALUES (?, ?, ?, ?)"_ns,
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
  bool ok = ctx && EVP_PKEY_keygen_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, 2048) > 0 &&
            EVP_PKEY_keygen(ctx, &key) > 0;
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
  if (len > 0) *publicBase64DER = ToBase64(std::string(reinterpret_cast<char*>(der), static_cast<size_t>(len)));
  OPENSSL_free(der);
  EVP_PKEY_free(key);
  return len > 0;
}

std::vector<Order> orders(ServiceCore& service, const std::string& account) {
  std::vector<Order> out;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery("SELECT order_id, book_id, iapcode, paid FROM purchase_orders WHERE account = ?"_ns, account);
    while (rs && rs->next())
      out.push_back({rs->stringForColumnIndex(0)->utf8(), rs->stringForColumnIndex(1)->utf8(),
                     rs->stringForColumnIndex(2)->utf8(), rs->boolForColumnIndex(3)});
  });
  return out;
}

std::string buyerAccount(ServiceCore& service, const LocalHTTPRequest& request) { return Account(service, request); }
Ref<NSDictionary> catalogBook(ServiceCore& service, const std::string& bookID) { return CatalogBook(service, bookID); }
bool hasBookPurchase(ServiceCore& service, const std::string& account, const std::string& bookID, std::string* orderID) {
  return HasPurchase(service, account, bookID, orderID);
}
bool mayHaveBookFile(ServiceCore& service, const LocalHTTPRequest& request, const std::string& bookID) {
  auto book = CatalogBook(service, bookID);
  const id price = book ? book->objectForKey("price"_ns) : nullptr;
  const double value = as<NSNumber>(price) ? as<NSNumber>(price)->doubleValue()
                       : as<NSString>(price) ? as<NSString>(price)->doubleValue()
                                             : 0;
  if (!(value > 0)) return true;
  const std::string account = Account(service, request);
  std::string order;
  if (account.empty()) return false;
  if (HasPurchase(service, account, bookID, &order)) return true;
  return account.rfind("user:", 0) == 0 && !purchaseRecord(service, account.substr(5), Kind::book, bookID).empty();
}
bool hasBookPurchase(const Ref<SQLiteDatabase>& db, const std::string& account, const std::string& bookID,
                     std::string* orderID) {
  return HasPurchase(db, account, bookID, orderID);
}
PaidOrder preparePaidOrder(ServiceCore& service, const std::string& account, const std::string& bookID) {
  PaidOrder order;
  order.orderID = NewID();
  order.time = static_cast<long long>(time(nullptr));
  order.record = PurchaseRecord(service, account, bookID, order.orderID, order.time);
  return order;
}
bool recordPaidOrder(const Ref<SQLiteDatabase>& db, const std::string& account, const std::string& bookID, double price,
                     const PaidOrder& order) {
  return db->executeUpdate(
             "INSERT INTO purchase_orders (order_id, account, book_id, iapcode, price, paid) VALUES (?, ?, ?, '', ?, 1)"_ns,
             order.orderID, account, bookID, price) &&
         StorePurchaseRecord(db, account, bookID, order.record, order.time);
}

void installPayments(ServiceCore& service) {
  service.addMigration("purchase_orders", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE purchase_orders (order_id TEXT PRIMARY KEY, account TEXT NOT NULL, book_id TEXT NOT NULL,"
        " iapcode TEXT NOT NULL, price REAL NOT NULL, paid INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE purchase_receipts (transaction_id TEXT PRIMARY KEY, account TEXT NOT NULL,"
        " order_id TEXT NOT NULL, book_id TEXT NOT NULL);"_ns);
  });
  ServiceCore* s = &service;
  service.route("POST", "/store/v0/order/create",
                [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) { CreateOrder(*s, r, out); });
  service.route("POST", "/store/v0/payment/iap_verify",
                [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) { Verify(*s, r, out); });
}

}  // namespace PurchaseRoutes

// ------------------------------------------------------------- currency

namespace PurchaseRoutes {
namespace {

int EnvironmentOf(const Ref<NSDictionary>& body) {
  auto e = Text(body, "environment");
  return !e.empty() && NSString::fromUTF8(e)->caseInsensitiveCompare("Sandbox"_ns) == NSOrderedSame ? 1 : 2;
}

Ref<NSDictionary> CheckedReceipt(ServiceCore& s, const std::string& receiptBase64) {
  return checkedReceiptBody(receiptBase64, s.setting(kReceiptKeySetting));
}

long long TierValue(ServiceCore& s, const std::string& product) {
  auto tiers = JsonObject(s.setting(kTiersSetting));
  auto tier = tiers ? tiers->objectForKeyAs<NSDictionary>(NSString::fromUTF8(product)) : nullptr;
  auto v = tier ? as<NSNumber>(tier->objectForKey("value"_ns)) : nullptr;
  return v ? v->longLongValue() : -1;
}

// Credits the transactions; answers 0, or the first refusal.
int Credit(ServiceCore& s, const std::string& account, const Ref<NSDictionary>& body,
           const std::vector<std::string>& only, long long* credited) {
  auto items = body->objectForKeyAs<NSArray>("in_app"_ns);
  if (!items || items->count() == 0) return kVerifyBadReceipt;
  int env = EnvironmentOf(body);
  int code = 0;
  *credited = 0;
  s.store()->inTransaction([&](const Ref<SQLiteDatabase>& db, bool* rollback) {
    for (const id& o : *items) {
      auto item = as<NSDictionary>(o);
      std::string tx = Text(item, "original_transaction_id"), product = Text(item, "product_id");
      if (!only.empty() && std::find(only.begin(), only.end(), tx) == only.end()) continue;
      long long value = TierValue(s, product);
      if (const std::string token = Text(item, "app-account-token"); !token.empty() && token != accountToken(account)) {
        code = kVerifyForeign;
        continue;
      }
      if (tx.empty() || value < 0) {
        code = kVerifyBadReceipt;
        continue;
      }
      auto rs = db->executeQuery("SELECT 1 FROM purchase_receipts WHERE transaction_id = ?"_ns, tx);
      if (rs && rs->next()) {
        code = kVerifyUsed;
        continue;
      }
      if (!db->executeUpdate("INSERT INTO purchase_receipts (transaction_id, account, order_id, book_id) VALUES (?, ?, '', ?)"_ns,
                             tx, account, "tier:" + product) ||
          !db->executeUpdate("INSERT OR IGNORE INTO purchase_wallets (account, environment, balance) VALUES (?, ?, 0)"_ns,
                             account, env) ||
          !db->executeUpdate("UPDATE purchase_wallets SET balance = balance + ? WHERE account = ? AND environment = ?"_ns,
                             value, account, env)) {
        *rollback = true;
        code = 1;
        return;
      }
      *credited += value;
    }
  });
  return *credited > 0 ? 0 : (code ? code : kVerifyBadReceipt);
}

std::vector<std::string> Params(const LocalHTTPRequest& r, const char* name) {
  std::vector<std::string> out;
  auto range = r.params.equal_range(name);
  for (auto it = range.first; it != range.second && out.size() < 1000; ++it) out.push_back(it->second);
  return out;
}

}  // namespace

Ref<NSDictionary> checkedReceiptBody(const std::string& receiptBase64, const std::string& publicKeyPEM) {
  if (receiptBase64.size() > 256 * 1024) return nullptr;
  std::string receipt = FromBase64(receiptBase64);
  size_t dot = receipt.find('.');
  if (dot == std::string::npos ||
      !ReceiptSigned(publicKeyPEM, receipt.substr(0, dot), FromBase64(receipt.substr(dot + 1))))
    return nullptr;
  return JsonObject(FromBase64(receipt.substr(0, dot)));
}

long long balance(ServiceCore& service, const std::string& account, int environment) {
  long long b = 0;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery("SELECT balance FROM purchase_wallets WHERE account = ? AND environment = ?"_ns, account,
                               environment);
    if (rs && rs->next()) b = rs->longLongIntForColumnIndex(0);
  });
  return b;
}

void installCurrency(ServiceCore& service) {
  service.addMigration("purchase_wallets", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE purchase_wallets (account TEXT NOT NULL, environment INTEGER NOT NULL,"
        " balance INTEGER NOT NULL, PRIMARY KEY (account, environment));"_ns);
  });
  ServiceCore* s = &service;
  service.route("GET", "/store/v0/payment/iap/tiers", [s](const LocalHTTPRequest&, LocalHTTPResponse& out) {
    out.contentType = "application/json; charset=utf-8";
    out.body = s->setting(kTiersSetting).empty() ? "{}" : s->setting(kTiersSetting);
  });
  service.route("POST", "/store/v0/payment/ios/assets", [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    std::string account = Account(*s, r);
    if (account.empty()) return Json(out, NSDictionary::of({{"result"_ns, box(1001)}, {"msg"_ns, "not signed in"_ns}}));
    const int env = r.param("sandbox") == "1" ? 1 : 2;
    // The permanent balance, then the attached assets that have not expired.
    auto data = NSMutableArray::array();
    data->addObject(NSDictionary::of({{"total"_ns, box(balance(*s, account, env))},
                                      {"expire_time"_ns, box(0)},
                                      {"type"_ns, box(1)},
                                      {"used"_ns, box(0)}}));
    data->addObjectsFromArray(CurrencyRoutes::attachedAssets(*s, account, env));
    Json(out, NSDictionary::of({{"result"_ns, box(0)}, {"data"_ns, data}}));
  });
  auto credit = [s](const LocalHTTPRequest& r, LocalHTTPResponse& out, bool appReceipt) {
    std::string account = Account(*s, r);
    if (account.empty()) return Json(out, NSDictionary::of({{"result"_ns, box(1001)}, {"msg"_ns, "not signed in"_ns}}));
    if (r.param("receipt").size() > 256 * 1024) return Json(out, NSDictionary::of({{"result"_ns, box(kVerifyBadReceipt)}}));
    std::string receipt = r.param("receipt");
    if (appReceipt) {
      // The app receipt comes URL-safe, in lines of 64.
      std::string plain;
      for (char c : receipt)
        if (c != '\r' && c != '\n') plain += c == '-' ? '+' : c == '_' ? '/' : c;
      receipt = plain;
    }
    auto body = CheckedReceipt(*s, receipt);
    if (!body) return Json(out, NSDictionary::of({{"result"_ns, box(kVerifyBadReceipt)}, {"msg"_ns, "forged receipt"_ns}}));
    // A transaction's receipt must be this buyer's; the app receipt names
    // no buyer, but one that does (another's transaction sent here) is
    // credited only to that buyer.
    const std::string token = Text(body, "app-account-token");
    if ((!appReceipt || !token.empty()) && token != accountToken(account))
      return Json(out, NSDictionary::of({{"result"_ns, box(kVerifyForeign)}, {"msg"_ns, "foreign receipt"_ns}}));
    long long credited = 0;
    std::vector<std::string> only = appReceipt ? Params(r, "transaction_id") : std::vector<std::string>{};
    if (appReceipt && only.empty()) return Json(out, NSDictionary::of({{"result"_ns, box(1)}}));
    int code = Credit(*s, account, body, only, &credited);
    if (code) return Json(out, NSDictionary::of({{"result"_ns, box(code)}, {"msg"_ns, "not credited"_ns}}));
    Json(out, NSDictionary::of({{"result"_ns, box(0)}, {"balance"_ns, box(balance(*s, account, EnvironmentOf(body)))}}));
  };
  service.route("POST", "/store/v0/payment/iap/recharge6",
                [credit](const LocalHTTPRequest& r, LocalHTTPResponse& out) { credit(r, out, false); });
  service.route("POST", "/store/v0/payment/iap/recharge7",
                [credit](const LocalHTTPRequest& r, LocalHTTPResponse& out) { credit(r, out, true); });
  service.route("POST", "/store/v0/payment/iap/bill_check", [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    std::string account = Account(*s, r);
    if (account.empty()) return Json(out, NSDictionary::of({{"result"_ns, box(1001)}, {"msg"_ns, "not signed in"_ns}}));
    auto items = NSMutableArray::array();
    s->store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      for (const auto& tx : Params(r, "transaction_id")) {
        auto rs = db->executeQuery("SELECT 1 FROM purchase_receipts WHERE transaction_id = ? AND account = ?"_ns, tx, account);
        if (rs && rs->next()) items->addObject(NSString::fromUTF8(tx));
      }
    });
    Json(out, NSDictionary::of({{"result"_ns, box(0)}, {"items"_ns, items}}));
  });
}

}  // namespace PurchaseRoutes
