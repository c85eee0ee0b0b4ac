#include "Service/Core/Header/CurrencyRoutes.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/LocalHTTPServer.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/PurchaseRoutes.h"
#include "Service/Core/Header/SerialRoutes.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Source/PurchaseRoutesShared.h"
#include "Service/Core/Source/PurchaseWallet.h"
#include "Service/Core/Source/RouteGuard.h"

namespace CurrencyRoutes {
namespace {

using route_guard::HtmlEscaped;

using PurchaseRoutes::shared::FieldText;
using PurchaseRoutes::shared::JsonObject;
using PurchaseRoutes::shared::kMaxIdBytes;
using PurchaseRoutes::shared::OrderAnswer;
using route_guard::Json;
using route_guard::WholeNumber;

constexpr size_t kMaxChapters = 5000;

void Answer(LocalHTTPResponse& out, int result, const char* msg) {
  Json(out, NSDictionary::of({{"result"_ns, box(result)}, {"msg"_ns, NSString::fromUTF8(msg)}}));
}

double Number(const Ref<NSDictionary>& d, const char* key) {
  auto v = d ? d->objectForKey(NSString::fromUTF8(key)) : nullptr;
  if (auto n = as<NSNumber>(v)) return n->doubleValue();
  if (auto s = as<NSString>(v)) return s->doubleValue();
  return 0;
}

long long Hundredths(double units) { return std::llround(units * 100.0); }

int EnvironmentOf(const std::string& paymentName) { return paymentName == "DC_SANDBOX" ? 1 : 2; }

long long UnixTime() { return static_cast<long long>(std::time(nullptr)); }

// The attached assets still spendable, soonest to expire first: {id, left}.
std::vector<std::pair<long long, long long>> LiveAssets(const Ref<SQLiteDatabase>& db,
                                                        const std::string& account, int env) {
  std::vector<std::pair<long long, long long>> out;
  auto rs = db->executeQuery(
      "SELECT id, total - used FROM currency_assets WHERE account = ? AND environment = ? AND "
      "expire_time >= ?"
      " AND used < total ORDER BY expire_time, id"_ns,
      account, env, UnixTime());
  while (rs && rs->next())
    out.emplace_back(rs->longLongIntForColumnIndex(0), rs->longLongIntForColumnIndex(1));
  return out;
}

long long MasterOf(const Ref<SQLiteDatabase>& db, const std::string& account, int env) {
  return PurchaseRoutes::wallet::storedBalance(db, account, env);
}

long long Spendable(const Ref<SQLiteDatabase>& db, const std::string& account, int env) {
  long long have = MasterOf(db, account, env);
  for (const auto& [id, left] : LiveAssets(db, account, env)) have += left;
  return have;
}

long long WalletOf(ServiceCore& s, const std::string& account, int env) {
  long long b = 0;
  s.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) { b = Spendable(db, account, env); });
  return b;
}

// Takes the amount inside the caller's transaction, from the assets that
// expire soonest before the permanent balance; NO when short.
bool Debit(const Ref<SQLiteDatabase>& db, const std::string& account, int env, long long amount) {
  if (amount <= 0) return amount == 0;
  const auto assets = LiveAssets(db, account, env);
  long long have = MasterOf(db, account, env);
  for (const auto& [id, left] : assets) have += left;
  if (have < amount) return false;
  long long rest = amount;
  for (const auto& [id, left] : assets) {
    if (rest == 0) break;
    const long long take = std::min(rest, left);
    if (!db->executeUpdate("UPDATE currency_assets SET used = used + ? WHERE id = ?"_ns, take, id))
      return false;
    rest -= take;
  }
  return rest == 0 || PurchaseRoutes::wallet::takeFromBalance(db, account, env, rest);
}

bool Bill(const Ref<SQLiteDatabase>& db, const std::string& account, int env,
          const std::string& kind, const std::string& item, const std::string& title,
          long long amount) {
  return db->executeUpdate(
      "INSERT INTO currency_bills (account, environment, kind, item_id, title, amount, time) VALUES (?, ?, ?, ?, ?, ?, ?)"_ns,
      account, env, kind, item, title, amount, static_cast<long long>(std::time(nullptr)));
}

std::string Amount(long long hundredths) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s%lld.%02lld", hundredths < 0 ? "-" : "",
                std::llabs(hundredths) / 100, std::llabs(hundredths) % 100);
  return buf;
}

void Page(LocalHTTPResponse& out, const std::string& title, const std::string& body) {
  out.status = 200;
  out.contentType = "text/html; charset=utf-8";
  out.body =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width\">"
      "<title>" +
      HtmlEscaped(title) + "</title></head><body>" + body + "</body></html>";
}

// ------------------------------------------------------------ book orders

void BookOrder(ServiceCore& s, const LocalHTTPRequest& r, LocalHTTPResponse& out,
               const std::string& account) {
  const std::string bookID = r.param("book_uuid"), payment = r.param("payment_name");
  auto book = bookID.empty() || bookID.size() > kMaxIdBytes
                  ? nullptr
                  : PurchaseRoutes::catalogBook(s, bookID);
  if (!book) return Answer(out, 404, "no such book");
  const double price = std::max(0.0, Number(book, "price"));
  auto answer = OrderAnswer(book);
  answer->setObject_forKey(box(price), "price"_ns);
  std::string existing;
  if (PurchaseRoutes::hasBookPurchase(s, account, bookID, &existing)) {
    answer->setObject_forKey(box(kAlreadyBought), "result"_ns);
    answer->setObject_forKey(NSString::fromUTF8(existing), "order_uuid"_ns);
    answer->setObject_forKey("already bought"_ns, "msg"_ns);
    return Json(out, answer);
  }
  if (r.param("price_only") == "1") {
    answer->setObject_forKey(box(0), "result"_ns);
    return Json(out, answer);
  }
  long long asked = 0;
  const long long cost = Hundredths(price);
  if (!WholeNumber(r.param("price"), &asked) || asked != cost) {
    answer->setObject_forKey(box(kPriceChanged), "result"_ns);
    answer->setObject_forKey("the price changed"_ns, "msg"_ns);
    return Json(out, answer);
  }
  int code = 0;
  const int env = EnvironmentOf(payment);
  const std::string title = FieldText(book, "title");
  const auto paid = PurchaseRoutes::preparePaidOrder(s, account, bookID);
  // The ownership check, the payment, its bill and the paid order are one
  // transaction: orders sent together pay once, and a stop between the
  // debit and the order leaves neither.
  s.store()->inTransaction([&](const Ref<SQLiteDatabase>& db, bool* rollback) {
    if (PurchaseRoutes::hasBookPurchase(db, account, bookID, &existing)) {
      code = kAlreadyBought;
      return;
    }
    if (payment == "COUPON") {
      const std::string coupon = r.param("coupon_id");
      auto rs = db->executeQuery(
          "SELECT value, expire_time FROM currency_coupons WHERE coupon_id = ? AND account = ? AND spent = 0"_ns,
          coupon, account);
      const bool usable =
          rs && rs->next() && rs->doubleForColumnIndex(0) >= price &&
          rs->longLongIntForColumnIndex(1) >= static_cast<long long>(std::time(nullptr));
      if (rs) rs->close();
      if (!usable) {
        code = kCouponRefused;
        return;
      }
      if (!db->executeUpdate("UPDATE currency_coupons SET spent = 1 WHERE coupon_id = ?"_ns,
                             coupon) ||
          !Bill(db, account, 0, "coupon", bookID, title, 0)) {
        *rollback = true;
        code = 1;
        return;
      }
    } else if (cost > 0) {
      if (!Debit(db, account, env, cost)) {
        code = kBalanceShort;
        *rollback = true;
        return;
      }
      if (!Bill(db, account, env, "book", bookID, title, -cost)) {
        *rollback = true;
        code = 1;
        return;
      }
    }
    if (!PurchaseRoutes::recordPaidOrder(db, account, bookID, price, paid)) {
      *rollback = true;
      code = 1;
    }
  });
  if (code == kAlreadyBought) {
    answer->setObject_forKey(box(kAlreadyBought), "result"_ns);
    answer->setObject_forKey(NSString::fromUTF8(existing), "order_uuid"_ns);
    answer->setObject_forKey("already bought"_ns, "msg"_ns);
    return Json(out, answer);
  }
  if (code == kBalanceShort) {
    answer->setObject_forKey(box(code), "result"_ns);
    answer->setObject_forKey("balance too low"_ns, "msg"_ns);
    return Json(out, answer);
  }
  if (code == kCouponRefused) return Answer(out, code, "coupon not usable");
  if (code) return Answer(out, code, "store failed");
  answer->setObject_forKey(box(0), "result"_ns);
  answer->setObject_forKey(NSString::fromUTF8(paid.orderID), "order_uuid"_ns);
  answer->setObject_forKey(box(WalletOf(s, account, env)), "balance"_ns);
  Json(out, answer);
}

// ---------------------------------------------------------- serial orders

struct SerialChapter {
  long long price = 0;  // hundredths
  bool free = false;
};

struct Serial {
  std::string title, authors, cover;
  std::vector<std::string> order;
  std::map<std::string, SerialChapter> chapters;
  std::map<long long, long long> strategy;  // least count: percent off
  Ref<NSArray> discount;
  long long special = 0;  // hundredths; 0: none
};

bool ReadSerial(ServiceCore& s, const std::string& fictionID, Serial* out) {
  const std::string text = SerialRoutes::detail(s, fictionID);
  if (text.empty()) return false;
  auto answer = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      NSData::dataWithBytes_length(text.data(), text.size()), 0, nullptr));
  auto item = answer ? answer->objectForKeyAs<NSDictionary>("item"_ns) : nullptr;
  if (!item) return false;
  out->title = FieldText(item, "title");
  out->authors = FieldText(item, "authors");
  out->cover = FieldText(item, "cover");
  if (auto toc = item->objectForKeyAs<NSArray>("toc"_ns))
    for (const id& o : *toc) {
      auto c = as<NSDictionary>(o);
      const std::string cid = FieldText(c, "chapter_id");
      if (cid.empty()) continue;
      SerialChapter one;
      one.price = std::llround(Number(c, "price"));
      auto free = c->objectForKey("free"_ns);
      one.free = (as<NSNumber>(free) && as<NSNumber>(free)->boolValue()) || one.price <= 0;
      out->order.push_back(cid);
      out->chapters[cid] = one;
    }
  auto allow = as<NSNumber>(item->objectForKey("allow_discount"_ns));
  auto disc = item->objectForKeyAs<NSDictionary>("discount"_ns);
  out->discount = disc ? disc->objectForKeyAs<NSArray>("strategy"_ns) : nullptr;
  if (!out->discount) out->discount = NSArray::array();
  if (allow && allow->boolValue() && disc &&
      Number(disc, "end") > static_cast<double>(std::time(nullptr)))
    for (const id& o : *out->discount)
      if (auto pair = as<NSArray>(o); pair && pair->count() == 2) {
        auto a = as<NSNumber>(pair->objectAtIndex(0)), b = as<NSNumber>(pair->objectAtIndex(1));
        if (a && b) out->strategy[a->longLongValue()] = b->longLongValue();
      }
  if (item->objectForKey("special"_ns)) out->special = Hundredths(Number(item, "special"));
  return true;
}

long long Discounted(const Serial& serial, long long total, long long count) {
  long long best = 0;
  for (const auto& [least, percent] : serial.strategy)
    if (least <= count) best = std::max(best, percent);
  if (best < 1) return total;
  return static_cast<long long>(
      std::ceil(static_cast<double>(total) * static_cast<double>(100 - best) / 100.0));
}

std::set<std::string> Bought(const Ref<SQLiteDatabase>& db, const std::string& account,
                             const std::string& fictionID) {
  std::set<std::string> out;
  auto rs = db->executeQuery(
      "SELECT chapter_id FROM currency_fiction_chapters WHERE account = ? AND fiction_id = ?"_ns,
      account, fictionID);
  while (rs && rs->next())
    if (auto c = rs->stringForColumnIndex(0)) out.insert(c->utf8());
  return out;
}

// The purchased list's record of a user's serial.
bool RecordSerial(const Ref<SQLiteDatabase>& db, const std::string& account,
                  const std::string& fictionID, const Serial& serial) {
  if (account.rfind("user:", 0) != 0) return true;
  const std::set<std::string> bought = Bought(db, account, fictionID);
  auto record = NSMutableDictionary::dictionary();
  record->setObject_forKey(NSString::fromUTF8(fictionID), "fiction_id"_ns);
  record->setObject_forKey(NSString::fromUTF8(serial.title), "title"_ns);
  // The owned-books rows show these; without them a serial read as by no one.
  if (!serial.authors.empty())
    record->setObject_forKey(NSString::fromUTF8(serial.authors), "authors"_ns);
  if (!serial.cover.empty()) record->setObject_forKey(NSString::fromUTF8(serial.cover), "cover"_ns);
  record->setObject_forKey(box(static_cast<long long>(std::time(nullptr))), "time"_ns);
  if (bought.count("*")) {
    record->setObject_forKey(box(true), "entire"_ns);
  } else {
    std::vector<long long> ids;
    for (const auto& c : bought)
      if (long long v = 0; WholeNumber(c, &v)) ids.push_back(v);
    std::sort(ids.begin(), ids.end());
    std::string paid;
    for (size_t i = 0; i < ids.size();) {
      size_t j = i;
      while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1) ++j;
      paid += (paid.empty() ? "" : ",") + std::to_string(ids[i]) +
              (j > i ? "-" + std::to_string(ids[j]) : "");
      i = j + 1;
    }
    record->setObject_forKey(NSString::fromUTF8(paid), "paid"_ns);
  }
  auto json = NSJSONSerialization::dataWithJSONObject_options_error(record, NSJSONWritingSortedKeys,
                                                                    nullptr);
  return json && PurchaseRoutes::addPurchase(
                     db, account.substr(5), PurchaseRoutes::Kind::fiction,
                     std::string(static_cast<const char*>(json->bytes()), json->length()));
}

// Why the buyer cannot order these chapters (or the whole serial) now that
// it holds what it holds; 0 when it can.
int BoughtRefusal(const Ref<SQLiteDatabase>& db, const std::string& account,
                  const std::string& fictionID, bool entire,
                  const std::vector<std::string>& wanted) {
  const std::set<std::string> bought = Bought(db, account, fictionID);
  if (bought.count("*")) return entire ? kAlreadyBought : kBoughtWhole;
  if (entire) return 0;
  size_t had = 0;
  for (const auto& cid : wanted) had += bought.count(cid);
  return had == wanted.size() ? kAlreadyBought : had ? kSomeBought : 0;
}

void FictionOrder(ServiceCore& s, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  const std::string account = PurchaseRoutes::buyerAccount(s, r);
  if (account.empty()) return Answer(out, 1001, "not signed in");
  const std::string fictionID = r.param("fiction_id"), payment = r.param("payment_name");
  Serial serial;
  if (fictionID.empty() || fictionID.size() > kMaxIdBytes || !ReadSerial(s, fictionID, &serial))
    return Answer(out, kNoSerial, "no such serial");
  const bool entire = r.param("entire") == "1";
  std::vector<std::string> wanted;
  if (!entire) {
    std::stringstream in(r.param("chapter_id"));
    std::set<std::string> seen;
    for (std::string part; std::getline(in, part, ',');) {
      if (part.empty()) continue;
      if (!serial.chapters.count(part)) return Answer(out, kNoChapter, "no such chapter");
      if (seen.insert(part).second) wanted.push_back(part);
      if (wanted.size() > kMaxChapters) return Answer(out, kNoChapter, "too many chapters");
    }
    if (wanted.empty()) return Answer(out, kNoChapter, "no chapter");
  }
  auto refuse = [&](int code) {
    if (code == kAlreadyBought && !entire)
      return Json(out, NSDictionary::of({{"result"_ns, box(kAlreadyBought)},
                                         {"msg"_ns, "already bought"_ns},
                                         {"price"_ns, box(0.0)},
                                         {"full_price"_ns, box(0.0)}}));
    Answer(out, code,
           code == kBoughtWhole  ? "the serial is bought whole"
           : code == kSomeBought ? "some chapters are bought already"
                                 : "already bought");
  };
  int code = 0;
  s.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    code = BoughtRefusal(db, account, fictionID, entire, wanted);
  });
  // A serial bought whole is told before a free chapter, the chapters
  // bought after.
  if (code && (entire || code == kBoughtWhole)) return refuse(code);
  long long full = 0, price = 0;
  if (entire) {
    if (serial.special > 0) {
      full = price = serial.special;
    } else {
      long long count = 0;
      for (const auto& [cid, c] : serial.chapters)
        if (!c.free) full += c.price, ++count;
      if (full == 0) return Answer(out, kNotForSale, "not for sale");
      price = Discounted(serial, full, count);
    }
  } else {
    for (const auto& cid : wanted) {
      const auto& c = serial.chapters[cid];
      if (c.free) return Answer(out, kNotForSale, "a free chapter");
      full += c.price;
    }
    price = Discounted(serial, full, static_cast<long long>(wanted.size()));
  }
  if (code) return refuse(code);
  auto answer = NSMutableDictionary::dictionary();
  answer->setObject_forKey(box(static_cast<double>(price) / 100.0), "price"_ns);
  answer->setObject_forKey(box(static_cast<double>(full) / 100.0), "full_price"_ns);
  answer->setObject_forKey(serial.discount, "discount"_ns);
  if (r.param("price_only") == "1") {
    answer->setObject_forKey(box(0), "result"_ns);
    return Json(out, answer);
  }
  long long asked = 0;
  if (!WholeNumber(r.param("price"), &asked) || asked != price) {
    answer->setObject_forKey(box(kPriceChanged), "result"_ns);
    answer->setObject_forKey("the price changed"_ns, "msg"_ns);
    return Json(out, answer);
  }
  const int env = EnvironmentOf(payment);
  // Asked again inside the debit's transaction: orders sent together buy
  // a chapter once, and the others take nothing.
  s.store()->inTransaction([&](const Ref<SQLiteDatabase>& db, bool* rollback) {
    if ((code = BoughtRefusal(db, account, fictionID, entire, wanted))) return;
    if (!Debit(db, account, env, price)) {
      code = kBalanceShort;
      *rollback = true;
      return;
    }
    const std::vector<std::string> record = entire ? std::vector<std::string>{"*"} : wanted;
    for (const auto& cid : record)
      if (!db->executeUpdate(
              "INSERT INTO currency_fiction_chapters (account, fiction_id, chapter_id) VALUES (?, ?, ?)"_ns,
              account, fictionID, cid)) {
        code = 1;
        *rollback = true;
        return;
      }
    if (!Bill(db, account, env, "fiction", fictionID, serial.title, -price) ||
        !RecordSerial(db, account, fictionID, serial)) {
      code = 1;
      *rollback = true;
    }
  });
  if (code == kBalanceShort) {
    answer->setObject_forKey(box(kBalanceShort), "result"_ns);
    answer->setObject_forKey("balance too low"_ns, "msg"_ns);
    return Json(out, answer);
  }
  if (code == 1) return Answer(out, 1, "store failed");
  if (code) return refuse(code);
  answer->setObject_forKey(box(0), "result"_ns);
  answer->setObject_forKey(NSString::fromUTF8(fictionID + "-" + std::to_string(std::time(nullptr))),
                           "order_uuid"_ns);
  answer->setObject_forKey(box(WalletOf(s, account, env)), "balance"_ns);
  Json(out, answer);
}

// ------------------------------------------------------------------ pages

// A top-up's amount is its tier's value.
long long TopUpAmount(ServiceCore& s, const std::string& product) {
  const std::string text = s.setting(PurchaseRoutes::kTiersSetting);
  auto tiers = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      NSData::dataWithBytes_length(text.data(), text.size()), 0, nullptr));
  auto tier = tiers ? as<NSDictionary>(tiers->objectForKey(NSString::fromUTF8(product))) : nullptr;
  auto v = tier ? as<NSNumber>(tier->objectForKey("value"_ns)) : nullptr;
  return v ? v->longLongValue() : 0;
}

void BillPage(ServiceCore& s, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  const bool western = AccountRoutes::requestCookie(r, "is_western") == "true";
  const std::string account = PurchaseRoutes::buyerAccount(s, r);
  if (account.empty())
    return Page(out, western ? "Bills" : "账单",
                western ? "<p>Not signed in.</p>" : "<p>还没有登录。</p>");
  std::string rows;
  s.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    for (const auto& product : PurchaseRoutes::wallet::topUpProducts(db, account))
      rows += std::string("<tr class=\"topup\"><td>") + (western ? "Top-up" : "充值") +
              "</td><td>+" + Amount(TopUpAmount(s, product)) + "</td></tr>";
    auto rs = db->executeQuery(
        "SELECT kind, title, amount FROM currency_bills WHERE account = ? ORDER BY id"_ns, account);
    while (rs && rs->next()) {
      auto kind = rs->stringForColumnIndex(0), title = rs->stringForColumnIndex(1);
      rows += "<tr class=\"" + HtmlEscaped(kind ? kind->utf8() : "") + "\"><td>" +
              HtmlEscaped(title ? title->utf8() : "") + "</td><td>" +
              Amount(rs->longLongIntForColumnIndex(2)) + "</td></tr>";
    }
  });
  if (rows.empty())
    return Page(out, western ? "Bills" : "账单",
                std::string("<h1>") + (western ? "Bills" : "账单") + "</h1><p id=\"empty\">" +
                    (western ? "No bills yet." : "还没有账单。") + "</p>");
  Page(out, western ? "Bills" : "账单",
       std::string("<h1>") + (western ? "Bills" : "账单") + "</h1><table>" + rows + "</table>");
}

void AssetsPage(ServiceCore& s, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  const std::string account = PurchaseRoutes::buyerAccount(s, r);
  if (account.empty()) return Page(out, "Balance", "<p>Not signed in.</p>");
  Page(out, "Balance",
       "<h1>Balance</h1><p class=\"production\">" + Amount(WalletOf(s, account, 2)) +
           "</p><p class=\"sandbox\">" + Amount(WalletOf(s, account, 1)) + "</p>");
}

}  // namespace

bool mayHaveChapter(ServiceCore& s, const LocalHTTPRequest& r, const std::string& fictionID,
                    const std::string& chapterID) {
  Serial serial;
  if (!ReadSerial(s, fictionID, &serial)) return true;
  const auto c = serial.chapters.find(chapterID);
  if (c == serial.chapters.end() || c->second.free) return true;
  const std::string account = PurchaseRoutes::buyerAccount(s, r);
  if (account.empty()) return false;
  std::set<std::string> bought;
  s.store()->inDatabase(
      [&](const Ref<SQLiteDatabase>& db) { bought = Bought(db, account, fictionID); });
  if (bought.count("*") || bought.count(chapterID)) return true;
  // A serial recorded in the user's purchased list by the operator: whole,
  // or its "paid" ranges of chapter ids ("7002-7006,7010").
  if (account.rfind("user:", 0) != 0) return false;
  auto record = JsonObject(PurchaseRoutes::purchaseRecord(
      s, account.substr(5), PurchaseRoutes::Kind::fiction, fictionID));
  if (!record) return false;
  if (auto whole = as<NSNumber>(record->objectForKey("entire"_ns)); whole && whole->boolValue())
    return true;
  long long id = 0;
  if (!WholeNumber(chapterID, &id)) return false;
  std::stringstream in(FieldText(record, "paid"));
  for (std::string part; std::getline(in, part, ',');) {
    const auto dash = part.find('-');
    long long first = 0, last = 0;
    if (!WholeNumber(part.substr(0, dash), &first)) continue;
    if (dash == std::string::npos)
      last = first;
    else if (!WholeNumber(part.substr(dash + 1), &last))
      continue;
    if (first <= id && id <= last) return true;
  }
  return false;
}

bool handlesOrder(const LocalHTTPRequest& r) {
  const std::string p = r.param("payment_name");
  return p == "DC" || p == "DC_SANDBOX" || p == "COUPON";
}

void createOrder(ServiceCore& service, const LocalHTTPRequest& request, LocalHTTPResponse& out,
                 const std::string& account) {
  BookOrder(service, request, out, account);
}

void install(ServiceCore& service) {
  service.addMigration("currency_bills", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE currency_bills (id INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL,"
        " environment INTEGER NOT NULL, kind TEXT NOT NULL, item_id TEXT NOT NULL, title TEXT NOT "
        "NULL,"
        " amount INTEGER NOT NULL, time INTEGER NOT NULL);"
        "CREATE TABLE currency_coupons (coupon_id TEXT PRIMARY KEY, account TEXT NOT NULL, value "
        "REAL NOT NULL,"
        " expire_time INTEGER NOT NULL, description TEXT NOT NULL, spent INTEGER NOT NULL DEFAULT "
        "0);"
        "CREATE TABLE currency_fiction_chapters (account TEXT NOT NULL, fiction_id TEXT NOT NULL "
        "COLLATE NOCASE,"
        " chapter_id TEXT NOT NULL, PRIMARY KEY (account, fiction_id, chapter_id));"_ns);
  });
  service.addMigration("currency_assets", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE currency_assets (id INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL,"
        " environment INTEGER NOT NULL, total INTEGER NOT NULL, used INTEGER NOT NULL DEFAULT 0,"
        " expire_time INTEGER NOT NULL);"_ns);
  });
  ServiceCore* s = &service;
  service.route(
      "POST", "/store/v0/payment/fiction/create",
      [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) { FictionOrder(*s, r, out); });
  service.route(
      "POST", "/store/v0/coupon/list", [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
        const std::string user = AccountRoutes::signedInUser(*s, r);
        if (user.empty()) return Answer(out, 1001, "not signed in");
        auto items = NSMutableArray::array();
        s->store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
          auto rs = db->executeQuery(
              "SELECT coupon_id, value, expire_time, description FROM currency_coupons WHERE "
              "account = ? AND spent = 0"
              " ORDER BY coupon_id"_ns,
              "user:" + user);
          while (rs && rs->next())
            items->addObject(
                NSDictionary::of({{"coupon_id"_ns, rs->stringForColumnIndex(0)},
                                  {"value"_ns, box(rs->doubleForColumnIndex(1))},
                                  {"expire_time"_ns, box(rs->longLongIntForColumnIndex(2))},
                                  {"description"_ns, rs->stringForColumnIndex(3)}}));
        });
        Json(out, NSDictionary::of({{"result"_ns, box(0)}, {"items"_ns, items}}));
      });
  service.route("GET", "/hs/user/bill",
                [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) { BillPage(*s, r, out); });
  service.route("GET", "/hs/user/assets",
                [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) { AssetsPage(*s, r, out); });
  service.route("GET", "/subtle/coupon/help", [](const LocalHTTPRequest&, LocalHTTPResponse& out) {
    Page(
        out, "Coupons",
        "<h1>Coupons</h1><p>A coupon pays for one book whose price it covers. It is spent when the "
        "book is bought and cannot be used after its date.</p>");
  });
}

void addToWallet(ServiceCore& service, const std::string& account, int environment,
                 long long hundredths) {
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    PurchaseRoutes::wallet::addToBalance(db, account, environment, hundredths);
  });
}

void addAsset(ServiceCore& service, const std::string& account, int environment,
              long long hundredths, long long expireTime) {
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    db->executeUpdate(
        "INSERT INTO currency_assets (account, environment, total, used, expire_time) VALUES (?, ?, ?, 0, ?)"_ns,
        account, environment, hundredths, expireTime);
  });
}

Ref<NSArray> attachedAssets(ServiceCore& service, const std::string& account, int environment) {
  auto out = NSMutableArray::array();
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery(
        "SELECT total, used, expire_time FROM currency_assets WHERE account = ? AND environment = ?"
        " AND expire_time >= ? AND used < total ORDER BY expire_time, id"_ns,
        account, environment, UnixTime());
    while (rs && rs->next())
      out->addObject(NSDictionary::of({{"total"_ns, box(rs->longLongIntForColumnIndex(0))},
                                       {"used"_ns, box(rs->longLongIntForColumnIndex(1))},
                                       {"expire_time"_ns, box(rs->longLongIntForColumnIndex(2))},
                                       {"type"_ns, box(2)}}));
  });
  return out;
}

void addCoupon(ServiceCore& service, const std::string& user, const std::string& couponID,
               double value, long long expireTime, const std::string& description) {
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    db->executeUpdate(
        "INSERT OR REPLACE INTO currency_coupons (coupon_id, account, value, expire_time, "
        "description, spent)"
        " VALUES (?, ?, ?, ?, ?, 0)"_ns,
        couponID, "user:" + user, value, expireTime, description);
  });
}

bool couponSpent(ServiceCore& service, const std::string& couponID) {
  bool spent = false;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs =
        db->executeQuery("SELECT spent FROM currency_coupons WHERE coupon_id = ?"_ns, couponID);
    spent = rs && rs->next() && rs->longLongIntForColumnIndex(0) != 0;
  });
  return spent;
}

void addBoughtChapters(ServiceCore& service, const std::string& account,
                       const std::string& fictionID, const std::vector<std::string>& chapterIDs) {
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    for (const auto& c : chapterIDs)
      db->executeUpdate(
          "INSERT OR IGNORE INTO currency_fiction_chapters (account, fiction_id, chapter_id) VALUES (?, ?, ?)"_ns,
          account, fictionID, c);
  });
}

std::string boughtChapters(ServiceCore& service, const std::string& account,
                           const std::string& fictionID) {
  std::set<std::string> bought;
  service.store()->inDatabase(
      [&](const Ref<SQLiteDatabase>& db) { bought = Bought(db, account, fictionID); });
  std::vector<std::pair<long long, std::string>> sorted;
  for (const auto& c : bought) {
    long long v = -1;
    WholeNumber(c, &v);
    sorted.emplace_back(v, c);
  }
  std::sort(sorted.begin(), sorted.end());
  std::string out;
  for (const auto& [v, c] : sorted) out += (out.empty() ? "" : ",") + c;
  return out;
}

std::string bills(ServiceCore& service, const std::string& account) {
  std::string out;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    for (const auto& product : PurchaseRoutes::wallet::topUpProducts(db, account))
      out += "topup " + product + "\n";
    auto rs = db->executeQuery(
        "SELECT kind, item_id, amount FROM currency_bills WHERE account = ? ORDER BY id"_ns,
        account);
    while (rs && rs->next())
      out += rs->stringForColumnIndex(0)->utf8() + " " + rs->stringForColumnIndex(1)->utf8() + " " +
             std::to_string(rs->longLongIntForColumnIndex(2)) + "\n";
  });
  return out;
}

}  // namespace CurrencyRoutes
