// The reading currency's spending side of the local book service: books and
// serial chapters paid from the wallet, coupons, and the account's pages.
//
//   POST /store/v0/order/create          "payment_name" "DC" | "DC_SANDBOX" (the
//                                        wallet of production | sandbox) | "COUPON"
//                                        with "coupon_id"; "book_uuid"; "price_only" 1
//                                        answers the price without paying, else "price"
//                                        (hundredths) must be the book's (10031 with
//                                        the new "price" when not); 20019 a short
//                                        wallet; 10008 a book the buyer has
//   POST /store/v0/payment/fiction/create "fiction_id", "entire" 1 or "chapter_id"
//                                        (comma-joined), "payment_name", "price_only"
//                                        or "price", "auto": {"result", "price",
//                                        "full_price", "discount", "order_uuid"}
//   POST /store/v0/coupon/list           "status", "coupon_type": {"result": 0,
//                                        "items": the user's unspent coupons}
//   GET  /hs/user/bill, /hs/user/assets, /subtle/coupon/help   the account's pages
//
// Prices of books are in currency units, of serial chapters in hundredths;
// wallets are PurchaseRoutes' (per buyer and environment), with attached
// assets that expire. Serial answers:
// 10011 no such serial, 10012 a chapter not in it, 10018 a chapter not for
// sale or a whole serial without a price, 10013 a serial bought whole
// already, 10019 some of the chapters bought already, 10008 all of them.
#pragma once

#include <string>
#include <vector>

#include "Platform/Foundation/Header/NSArray.h"

class ServiceCore;
struct LocalHTTPRequest;
struct LocalHTTPResponse;

namespace CurrencyRoutes {

constexpr int kAlreadyBought = 10008, kNoSerial = 10011, kNoChapter = 10012, kBoughtWhole = 10013,
              kNotForSale = 10018, kSomeBought = 10019, kPriceChanged = 10031,
              kBalanceShort = 20019, kCouponRefused = 10032;

void install(ServiceCore& service);

// "order/create" of PurchaseRoutes hands these orders over.
bool handlesOrder(const LocalHTTPRequest& request);
void createOrder(ServiceCore& service, const LocalHTTPRequest& request, LocalHTTPResponse& out,
                 const std::string& account);

// Whether the request's buyer may have a serial's chapter (its link and
// its file): a chapter the serial's detail does not sell goes to anyone,
// a sold one to the buyer of it or of the whole serial.
bool mayHaveChapter(ServiceCore& service, const LocalHTTPRequest& request,
                    const std::string& fictionID, const std::string& chapterID);

// The operator's side (tests). Accounts are "user:<id>" or "device:<id>";
// environments 1 sandbox, 2 production.
void addToWallet(ServiceCore& service, const std::string& account, int environment,
                 long long hundredths);
// An attached asset of hundredths, spendable until expireTime (seconds since
// 1970); orders spend the soonest to expire first, the permanent balance last.
void addAsset(ServiceCore& service, const std::string& account, int environment,
              long long hundredths, long long expireTime);
// The attached assets still spendable, soonest first, as the balance query
// lists them after the permanent one: {"total", "used", "expire_time", "type"}.
Ref<NSArray> attachedAssets(ServiceCore& service, const std::string& account, int environment);
// A coupon worth value units, valid until expireTime (seconds since 1970).
void addCoupon(ServiceCore& service, const std::string& user, const std::string& couponID,
               double value, long long expireTime, const std::string& description);
bool couponSpent(ServiceCore& service, const std::string& couponID);
// Chapters (or "*", the whole serial) the account holds, bought elsewhere:
// no bill, no debit.
void addBoughtChapters(ServiceCore& service, const std::string& account,
                       const std::string& fictionID, const std::vector<std::string>& chapterIDs);
// The chapter ids of a serial the account bought ("*" for the whole serial).
std::string boughtChapters(ServiceCore& service, const std::string& account,
                           const std::string& fictionID);
// The wallet's bill lines, oldest first: "topup <amount>" or "<kind> <id> <amount>".
std::string bills(ServiceCore& service, const std::string& account);

}  // namespace CurrencyRoutes
