// The payment area of the local book service: what each account bought
// and the purchases it hid.
//
//   GET  /store/v0/payment/book/list?since=T     publications bought after T
//   GET  /store/v0/payment/fiction/list?since=T  serials bought after T
//   POST /store/v0/payment/book/hide             fields "book_id", one per id
//   POST /store/v0/payment/fiction/hide          fields "fiction_id", one per id
//
// Lists need a signed-in account (cookies "user_id", "token"). They answer
// {"result": 0, "books" | "fictions": [record...]}: the stored records
// (with "hidden": 1 once hidden), oldest "time" (seconds) first, at most
// kPageSize records but never splitting records of one time, so asking
// again after the last time shown misses nothing. A missing session
// answers 401 {"result": 1}.
#pragma once

#include <string>
#include <vector>

#include "Platform/Data/Header/SQLiteDatabase.h"
#include "Platform/Foundation/Header/Foundation.h"

class ServiceCore;
struct LocalHTTPRequest;

namespace PurchaseRoutes {

enum class Kind { book, fiction };
inline constexpr int kPageSize = 50;

void install(ServiceCore& service);

// The operator's side (tests): records one purchase of the user. The record
// is a JSON object with "book_id" (or "fiction_id") and a whole "time";
// a record of the same id replaces the earlier one. NO for anything else.
bool addPurchase(ServiceCore& service, const std::string& user, Kind kind,
                 const std::string& recordJSON);
// The same inside the caller's transaction (an order's own record).
bool addPurchase(const Ref<SQLiteDatabase>& db, const std::string& user, Kind kind,
                 const std::string& recordJSON);
// The store no longer lists the purchase (a refund, say); NO when there
// was none.
bool removePurchase(ServiceCore& service, const std::string& user, Kind kind,
                    const std::string& itemID);
bool isHidden(ServiceCore& service, const std::string& user, Kind kind, const std::string& itemID);
// The user's stored record of the item, "" when it has none.
std::string purchaseRecord(ServiceCore& service, const std::string& user, Kind kind,
                           const std::string& itemID);

// Book files:  GET /store/v0/file/ID.EXT  the file set for the id, with
// ranges (a resumed download continues), else 404; a sold book's only to
// its buyer (else 403).
void setBookFile(ServiceCore& service, const std::string& bookID, const std::string& path);
std::string bookFileURL(ServiceCore& service, const std::string& bookID, const std::string& ext);
// The "Range" header of each request for the book's file ("" for none).
std::vector<std::string> fileRequestRanges(ServiceCore& service, const std::string& bookID);

// The event collector:  POST /v0/collect?sign=S  a JSON body, kept when S
// is the hex MD5 of the body followed by the collector salt; else 403.
inline constexpr const char* kCollectSaltSetting = "collect.salt";

// Orders and App Store payments, per account or, for the anonymous
// account, per device (cookie "device_id" with its signed pair):
//
//   POST /store/v0/order/create        "book_uuid", "payment_name" ("iap"),
//                                      "is_restored": {"result", "order_uuid",
//                                      "iapcode", "price", "bookurl", ...}
//                                      from the store's record of the book;
//                                      10008 for a book the buyer has
//   POST /store/v0/payment/iap_verify  "receipt": Base64 of the payload's JSON
//                                      sealed in RSA-OAEP-SHA-256 chunks;
//                                      "sign": hex HMAC-SHA-256 of its sorted
//                                      pairs under the payment salt
//
// A receipt counts when its Ed25519 signature checks under the App Store's
// key, its "app-account-token" is the buyer's and its product the order's;
// each transaction pays one order (20007 when that order again).
inline constexpr const char* kPaymentPrivateKeySetting = "payment.private_key";  // RSA, PEM
inline constexpr const char* kPaymentSaltSetting = "payment.salt";
inline constexpr const char* kReceiptKeySetting = "payment.receipt_key";  // Ed25519 public, PEM
constexpr int kVerifyBadSign = 20001, kVerifyBadReceipt = 20002, kVerifyForeign = 20003,
              kVerifyNoOrder = 20004, kVerifyUsed = 20005, kVerifyAgain = 20007;
// The buyer's token the App Store carries: hex SHA-256 of "user:<id>" or
// "device:<device id>".
std::string accountToken(const std::string& account);
// Makes the payment key pair: the private PEM for the service, and the
// Base64 DER of the public key for the app.
bool makePaymentKey(std::string* privatePEM, std::string* publicBase64DER);
// The orders of an account ("user:<id>" or "device:<id>"), paid or not.
struct Order {
  std::string orderID, bookID, iapcode;
  bool paid = false;
};
std::vector<Order> orders(ServiceCore& service, const std::string& account);

// The reading currency (hundredths), per buyer and environment (1 sandbox,
// 2 production):
//   GET  /store/v0/payment/iap/tiers         the tiers set, {"<product>": {"price", "value"}}
//   POST /store/v0/payment/ios/assets        "sandbox": {"result": 0, "data": [{"total", ...}]}
//   POST /store/v0/payment/iap/recharge6     "receipt" of one tier transaction:
//                                            {"result": 0, "balance"}; a transaction
//                                            is credited once (20005 after)
//   POST /store/v0/payment/iap/recharge7     the app receipt, "transaction_id"s
//   POST /store/v0/payment/iap/bill_check    "transaction_id"s: {"result": 0, "items":
//                                            the credited ones}
inline constexpr const char* kTiersSetting = "payment.tiers";  // the tiers answer, JSON
long long balance(ServiceCore& service, const std::string& account, int environment);
// The operator's side (tests): the wallet keeps the top-up of the product
// as credited by the transaction, as a checked receipt leaves it, without
// crediting the balance again. NO when the transaction is known already.
bool recordTopUp(ServiceCore& service, const std::string& account, const std::string& transactionID,
                 const std::string& productID);
// The signed body of a receipt (Base64 text) whose Ed25519 signature
// checks under the key; nil for any other text.
Ref<NSDictionary> checkedReceiptBody(const std::string& receiptBase64,
                                     const std::string& publicKeyPEM);
std::vector<std::string> collectedEvents(ServiceCore& service);

// For the other payment areas: the buyer of a request ("user:<id>",
// "device:<id>" or ""), the store's record of a book, and a paid order
// recorded as the book's purchase (in the purchased list for a user).
std::string buyerAccount(ServiceCore& service, const LocalHTTPRequest& request);
Ref<NSDictionary> catalogBook(ServiceCore& service, const std::string& bookID);
bool hasBookPurchase(ServiceCore& service, const std::string& account, const std::string& bookID,
                     std::string* orderID);
// Whether the request may have the book's file: a book the store sells for
// no price (or does not know) to anyone, a sold one to the account with a
// paid order of it or the user whose purchased list holds it.
bool mayHaveBookFile(ServiceCore& service, const LocalHTTPRequest& request,
                     const std::string& bookID);
// Whether the account bought the book: a paid order of it, or (for a user)
// a record in the purchased list, such as a book the operator gave.
bool holdsBook(ServiceCore& service, const std::string& account, const std::string& bookID);
// The same inside a caller's transaction: the ownership check, then (with
// the record made beforehand, outside it) the paid order and the purchased
// list's record, so a debit, its bill and its order are kept together.
bool hasBookPurchase(const Ref<SQLiteDatabase>& db, const std::string& account,
                     const std::string& bookID, std::string* orderID);
struct PaidOrder {
  std::string orderID, record;  // record: "" for a device
  long long time = 0;
};
PaidOrder preparePaidOrder(ServiceCore& service, const std::string& account,
                           const std::string& bookID);
bool recordPaidOrder(const Ref<SQLiteDatabase>& db, const std::string& account,
                     const std::string& bookID, double price, const PaidOrder& order);

}  // namespace PurchaseRoutes
