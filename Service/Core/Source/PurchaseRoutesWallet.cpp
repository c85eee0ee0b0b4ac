#include <algorithm>
#include <vector>

#include "Service/Core/Header/CurrencyRoutes.h"
#include "Service/Core/Header/PurchaseRoutes.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Source/PurchaseRoutesShared.h"
#include "Service/Core/Source/PurchaseWallet.h"
#include "Service/Core/Source/RouteGuard.h"

// ------------------------------------------------------------- currency

namespace PurchaseRoutes::wallet {

long long storedBalance(const Ref<SQLiteDatabase>& db, const std::string& account,
                        int environment) {
  auto rs = db->executeQuery(
      "SELECT balance FROM purchase_wallets WHERE account = ? AND environment = ?"_ns, account,
      environment);
  return rs && rs->next() ? rs->longLongIntForColumnIndex(0) : 0;
}

bool addToBalance(const Ref<SQLiteDatabase>& db, const std::string& account, int environment,
                  long long hundredths) {
  return db->executeUpdate(
             "INSERT OR IGNORE INTO purchase_wallets (account, environment, balance)"
             " VALUES (?, ?, 0)"_ns,
             account, environment) &&
         db->executeUpdate(
             "UPDATE purchase_wallets SET balance = balance + ?"
             " WHERE account = ? AND environment = ?"_ns,
             hundredths, account, environment);
}

bool takeFromBalance(const Ref<SQLiteDatabase>& db, const std::string& account, int environment,
                     long long hundredths) {
  return db->executeUpdate(
      "UPDATE purchase_wallets SET balance = balance - ?"
      " WHERE account = ? AND environment = ?"_ns,
      hundredths, account, environment);
}

std::vector<std::string> topUpProducts(const Ref<SQLiteDatabase>& db, const std::string& account) {
  std::vector<std::string> out;
  auto rs = db->executeQuery(
      "SELECT book_id FROM purchase_receipts"
      " WHERE account = ? AND book_id LIKE 'tier:%' ORDER BY rowid"_ns,
      account);
  while (rs && rs->next())
    if (auto b = rs->stringForColumnIndex(0)) out.push_back(b->utf8().substr(5));
  return out;
}

}  // namespace PurchaseRoutes::wallet

namespace PurchaseRoutes {
namespace {

using namespace shared;
using route_guard::Json;

int EnvironmentOf(const Ref<NSDictionary>& body) {
  auto e = FieldText(body, "environment");
  return !e.empty() && NSString::fromUTF8(e)->caseInsensitiveCompare("Sandbox"_ns) == NSOrderedSame
             ? 1
             : 2;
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
      std::string tx = FieldText(item, "original_transaction_id"),
                  product = FieldText(item, "product_id");
      if (!only.empty() && std::find(only.begin(), only.end(), tx) == only.end()) continue;
      long long value = TierValue(s, product);
      if (const std::string token = FieldText(item, "app-account-token");
          !token.empty() && token != accountToken(account)) {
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
      if (!db->executeUpdate(
              "INSERT INTO purchase_receipts (transaction_id, account, order_id, book_id) VALUES (?, ?, '', ?)"_ns,
              tx, account, "tier:" + product) ||
          !wallet::addToBalance(db, account, env, value)) {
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
  for (auto it = range.first; it != range.second && out.size() < 1000; ++it)
    out.push_back(it->second);
  return out;
}

}  // namespace

Ref<NSDictionary> checkedReceiptBody(const std::string& receiptBase64,
                                     const std::string& publicKeyPEM) {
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
  service.store()->inDatabase(
      [&](const Ref<SQLiteDatabase>& db) { b = wallet::storedBalance(db, account, environment); });
  return b;
}

bool recordTopUp(ServiceCore& service, const std::string& account, const std::string& transactionID,
                 const std::string& productID) {
  bool ok = false;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    ok =
        db->executeUpdate(
            "INSERT OR IGNORE INTO purchase_receipts (transaction_id, account, order_id, book_id) VALUES (?, ?, '', ?)"_ns,
            transactionID, account, "tier:" + productID) &&
        db->changes() == 1;
  });
  return ok;
}

void installCurrency(ServiceCore& service) {
  service.addMigration("purchase_wallets", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE purchase_wallets (account TEXT NOT NULL, environment INTEGER NOT NULL,"
        " balance INTEGER NOT NULL, PRIMARY KEY (account, environment));"_ns);
  });
  ServiceCore* s = &service;
  service.route("GET", "/store/v0/payment/iap/tiers",
                [s](const LocalHTTPRequest&, LocalHTTPResponse& out) {
                  out.contentType = "application/json; charset=utf-8";
                  out.body = s->setting(kTiersSetting).empty() ? "{}" : s->setting(kTiersSetting);
                });
  service.route("POST", "/store/v0/payment/ios/assets",
                [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
                  std::string account = Account(*s, r);
                  if (account.empty())
                    return Json(out, NSDictionary::of({{"result"_ns, box(1001)},
                                                       {"msg"_ns, "not signed in"_ns}}));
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
    if (account.empty())
      return Json(out,
                  NSDictionary::of({{"result"_ns, box(1001)}, {"msg"_ns, "not signed in"_ns}}));
    if (r.param("receipt").size() > 256 * 1024)
      return Json(out, NSDictionary::of({{"result"_ns, box(kVerifyBadReceipt)}}));
    std::string receipt = r.param("receipt");
    if (appReceipt) {
      // The app receipt comes URL-safe, in lines of 64.
      std::string plain;
      for (char c : receipt)
        if (c != '\r' && c != '\n') plain += c == '-' ? '+' : c == '_' ? '/' : c;
      receipt = plain;
    }
    auto body = CheckedReceipt(*s, receipt);
    if (!body)
      return Json(out, NSDictionary::of({{"result"_ns, box(kVerifyBadReceipt)},
                                         {"msg"_ns, "forged receipt"_ns}}));
    // A transaction's receipt must be this buyer's; the app receipt names
    // no buyer, but one that does (another's transaction sent here) is
    // credited only to that buyer.
    const std::string token = FieldText(body, "app-account-token");
    if ((!appReceipt || !token.empty()) && token != accountToken(account))
      return Json(out, NSDictionary::of(
                           {{"result"_ns, box(kVerifyForeign)}, {"msg"_ns, "foreign receipt"_ns}}));
    long long credited = 0;
    std::vector<std::string> only =
        appReceipt ? Params(r, "transaction_id") : std::vector<std::string>{};
    if (appReceipt && only.empty()) return Json(out, NSDictionary::of({{"result"_ns, box(1)}}));
    int code = Credit(*s, account, body, only, &credited);
    if (code)
      return Json(out, NSDictionary::of({{"result"_ns, box(code)}, {"msg"_ns, "not credited"_ns}}));
    Json(out, NSDictionary::of({{"result"_ns, box(0)},
                                {"balance"_ns, box(balance(*s, account, EnvironmentOf(body)))}}));
  };
  service.route(
      "POST", "/store/v0/payment/iap/recharge6",
      [credit](const LocalHTTPRequest& r, LocalHTTPResponse& out) { credit(r, out, false); });
  service.route(
      "POST", "/store/v0/payment/iap/recharge7",
      [credit](const LocalHTTPRequest& r, LocalHTTPResponse& out) { credit(r, out, true); });
  service.route(
      "POST", "/store/v0/payment/iap/bill_check",
      [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
        std::string account = Account(*s, r);
        if (account.empty())
          return Json(out,
                      NSDictionary::of({{"result"_ns, box(1001)}, {"msg"_ns, "not signed in"_ns}}));
        auto items = NSMutableArray::array();
        s->store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
          for (const auto& tx : Params(r, "transaction_id")) {
            auto rs = db->executeQuery(
                "SELECT 1 FROM purchase_receipts WHERE transaction_id = ? AND account = ?"_ns, tx,
                account);
            if (rs && rs->next()) items->addObject(NSString::fromUTF8(tx));
          }
        });
        Json(out, NSDictionary::of({{"result"_ns, box(0)}, {"items"_ns, items}}));
      });
}

}  // namespace PurchaseRoutes
