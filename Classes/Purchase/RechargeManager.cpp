#include "Classes/Purchase/Header/RechargeManager.h"

#include <openssl/sha.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Purchase/Header/QVPurchaseManager.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSUUID.h"
#include "Platform/Foundation/Header/Security.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/StoreKit/Header/StoreKit.h"

namespace {

Ref<NSString> service() { return NSString::fromUTF8(kPendingRechargeService); }

// Every item of the pending store: {account, label, receipt}.
Ref<NSArray> allItems() {
  id found;
  OSStatus st = SecItemCopyMatching(NSDictionary::of({{kSecClass, kSecClassGenericPassword},
                                                      {kSecAttrService, service()},
                                                      {kSecReturnAttributes, box(true)},
                                                      {kSecReturnData, box(true)},
                                                      {kSecMatchLimit, kSecMatchLimitAll}}),
                                    &found);
  if (st != errSecSuccess) return NSArray::array();
  if (auto a = as<NSArray>(found)) return a;
  if (auto d = as<NSDictionary>(found)) return NSArray::of({d});
  return NSArray::array();
}

Ref<NSString> textOfData(const id& d) {
  auto data = as<NSData>(d);
  return data ? NSString::alloc()->initWithData_encoding(data, NSUTF8StringEncoding) : nullptr;
}

Ref<NSString> text(const Ref<NSDictionary>& d, const char* key) {
  auto v = d ? d->objectForKey(NSString::fromUTF8(key)) : nullptr;
  if (auto s = as<NSString>(v)) return s;
  if (auto n = as<NSNumber>(v)) return n->stringValue();
  return nullptr;
}

// The buyer's kept items of one App Store transaction (by its original id).
std::vector<Ref<NSDictionary>> itemsOfTransaction(const Ref<NSString>& buyer, const Ref<NSString>& original) {
  std::vector<Ref<NSDictionary>> found;
  if (!buyer || !original) return found;
  auto prefix = buyer->stringByAppendingString("."_ns);
  auto items = allItems();
  for (const id& o : *items) {
    auto d = as<NSDictionary>(o);
    auto account = text(d, "acct");
    auto label = text(d, "labl");
    if (account && account->hasPrefix(prefix) && label && label->isEqualToString(original)) found.push_back(d);
  }
  return found;
}

// The signed body of a receipt, as the App Store wrote it.
Ref<NSDictionary> receiptBody(const Ref<NSString>& receiptBase64) {
  if (!receiptBase64 || receiptBase64->length() == 0 || receiptBase64->length() > RechargeManager::kAnswerMaxBytes)
    return nullptr;
  auto raw = NSData::alloc()->initWithBase64EncodedString_options(receiptBase64, 0);
  auto whole = raw ? NSString::alloc()->initWithData_encoding(raw, NSUTF8StringEncoding) : nullptr;
  if (!whole) return nullptr;
  auto dot = whole->rangeOfString("."_ns);
  auto head = dot.location == NSNotFound ? whole : whole->substringToIndex(dot.location);
  auto json = NSData::alloc()->initWithBase64EncodedString_options(head, 0);
  return json ? as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(json, 0, nullptr)) : nullptr;
}

Ref<NSDictionary> answerOf(const Ref<HTTPRequest>& r) {
  return r ? RechargeManager::answerOfBody(r->responseData()) : nullptr;
}

bool credited(const Ref<HTTPRequest>& r, const Ref<NSDictionary>& answer) {
  return r && RechargeManager::isCredited(r->responseStatusCode(), answer);
}

Ref<HTTPFormRequest> form(const Ref<NSString>& url, std::initializer_list<std::pair<const char*, id>> fields) {
  auto u = url ? NSURL::URLWithString(url) : nullptr;
  if (!u) return nullptr;
  auto r = HTTPFormRequest::requestWithURL(u);
  r->setRequestMethod("POST"_ns);
  r->setDefaultResponseEncoding(NSUTF8StringEncoding);
  r->setNumberOfTimesToRetryOnTimeout(2);
  for (const auto& [k, v] : fields) r->addPostValue_forKey(v, NSString::fromUTF8(k));
  return r;
}

Ref<UserSettings> settings(const Weak<AccountManager>& hub) {
  auto h = hub.lock();
  if (!h) h = AccountManager::sharedManager();
  return h ? h->userSetting() : nullptr;
}

}  // namespace

void RechargeManager::registerWithAccountManager() {
  AccountManager::registerMaker<AccountManagerSlot::rechargeManager, RechargeManager>(
      [](const Ref<AccountManager>& hub) { return RechargeManager::alloc()->initWithAccountManager(hub); });
}

void RechargeManager::installReceiptKeeper() {
  QVPayProductModel::setReceiptKeeper([](const Ref<SKPaymentTransaction>& t, const Ref<NSString>& receipt) {
    auto buyer = t->payment()->applicationUsername();
    if (!buyer || buyer->length() == 0 || !receipt) return QVPayProductModel::Kept::notMine;
    return keepReceipt(buyer, receipt) ? QVPayProductModel::Kept::kept : QVPayProductModel::Kept::failed;
  });
}

Ref<RechargeManager> RechargeManager::initWithAccountManager(const Ref<AccountManager>& hub) {
  NSObject::init();
  hub_ = hub;
  return std::static_pointer_cast<RechargeManager>(self());
}

Ref<NSString> RechargeManager::buyerToken() {
  auto hub = AccountManager::sharedManager();
  auto s = hub ? hub->accountSetting() : nullptr;
  auto user = s ? s->userEmailOrEmpty() : nullptr;
  std::string who = user && user->length() && !s->isAnonymous() ? "user:" + user->utf8()
                                                                 : "device:" + SorvelAccount::deviceID()->utf8();
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(who.data()), who.size(), d);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : d) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return NSString::fromUTF8(out);
}

// ------------------------------------------------------------ pending store

Ref<NSArray> RechargeManager::uncompletedChargeOrderId() const {
  auto prefix = buyerToken()->stringByAppendingString("."_ns);
  auto out = NSMutableArray::array();
  auto items = allItems();
  for (const id& o : *items) {
    auto account = text(as<NSDictionary>(o), "acct");
    if (account && account->hasPrefix(prefix)) out->addObject(account->substringFromIndex(prefix->length()));
  }
  return out;
}

Ref<NSString> RechargeManager::iapReceiptForRechargeOrderId(const Ref<NSString>& orderID) const {
  if (!orderID) return nullptr;
  auto account = NSString::stringWithFormat("%@.%@", buyerToken(), orderID);
  id found;
  if (SecItemCopyMatching(NSDictionary::of({{kSecClass, kSecClassGenericPassword},
                                            {kSecAttrService, service()},
                                            {kSecAttrAccount, account},
                                            {kSecReturnData, box(true)}}),
                          &found) != errSecSuccess)
    return nullptr;
  return textOfData(found);
}

bool RechargeManager::saveIapReceipt_chargeOrderId(const Ref<NSString>& receipt, const Ref<NSString>& orderID) const {
  if (!receipt || !orderID) return false;
  auto account = NSString::stringWithFormat("%@.%@", buyerToken(), orderID);
  auto tx = transactionOfReceipt(receipt);
  auto original = tx ? text(tx, "original-transaction-id") : nullptr;
  auto query = NSDictionary::of({{kSecClass, kSecClassGenericPassword}, {kSecAttrService, service()}, {kSecAttrAccount, account}});
  SecItemDelete(query);
  auto item = as<NSMutableDictionary>(query->mutableCopy());
  item->setObject_forKey(receipt->dataUsingEncoding(NSUTF8StringEncoding), kSecValueData);
  if (original) item->setObject_forKey(original, kSecAttrLabel);
  return SecItemAdd(item, nullptr) == errSecSuccess;
}

bool RechargeManager::removeIapReceiptByChargeOrderId(const Ref<NSString>& orderID) const {
  if (!orderID) return false;
  auto account = NSString::stringWithFormat("%@.%@", buyerToken(), orderID);
  OSStatus st = SecItemDelete(
      NSDictionary::of({{kSecClass, kSecClassGenericPassword}, {kSecAttrService, service()}, {kSecAttrAccount, account}}));
  return st == errSecSuccess || st == errSecItemNotFound;
}

Ref<NSString> RechargeManager::keepReceipt(const Ref<NSString>& buyer, const Ref<NSString>& receipt) {
  auto tx = transactionOfReceipt(receipt);
  auto original = tx ? text(tx, "original-transaction-id") : nullptr;
  if (original) forgetTransaction(buyer, original);
  auto orderID = NSUUID::UUID()->UUIDString();
  auto item = NSMutableDictionary::dictionary();
  item->setObject_forKey(kSecClassGenericPassword, kSecClass);
  item->setObject_forKey(service(), kSecAttrService);
  item->setObject_forKey(NSString::stringWithFormat("%@.%@", buyer, orderID), kSecAttrAccount);
  item->setObject_forKey(receipt->dataUsingEncoding(NSUTF8StringEncoding), kSecValueData);
  if (original) item->setObject_forKey(original, kSecAttrLabel);
  return SecItemAdd(item, nullptr) == errSecSuccess ? orderID : nullptr;
}

void RechargeManager::forgetTransaction(const Ref<NSString>& buyer, const Ref<NSString>& original) {
  for (const auto& d : itemsOfTransaction(buyer, original))
    SecItemDelete(NSDictionary::of(
        {{kSecClass, kSecClassGenericPassword}, {kSecAttrService, service()}, {kSecAttrAccount, text(d, "acct")}}));
}

Ref<NSString> RechargeManager::keptReceiptOfTransaction(const Ref<NSString>& buyer, const Ref<NSString>& original) {
  auto items = itemsOfTransaction(buyer, original);
  return items.empty() ? nullptr : textOfData(items.front()->objectForKey(kSecValueData));
}

// ---------------------------------------------------------------- receipts

NSInteger RechargeManager::environmentOfReceipt(const Ref<NSString>& receiptBase64) {
  auto env = text(receiptBody(receiptBase64), "environment");
  return env && env->caseInsensitiveCompare("Sandbox"_ns) == NSOrderedSame ? 1 : 2;
}

Ref<NSDictionary> RechargeManager::transactionOfReceipt(const Ref<NSString>& receiptBase64) {
  auto body = receiptBody(receiptBase64);
  auto list = body ? body->objectForKeyAs<NSArray>("in_app"_ns) : nullptr;
  auto first = list && list->count() ? as<NSDictionary>(list->firstObject()) : nullptr;
  auto product = text(first, "product_id"), original = text(first, "original_transaction_id");
  if (!product || !original) return nullptr;
  auto date = text(first, "purchase_date_ms");
  return NSDictionary::of({{"product-id"_ns, product},
                           {"original-transaction-id"_ns, original},
                           {"original-purchase-date-ms"_ns, date ? date : "0"_ns}});
}

// ------------------------------------------------------------------ answers

Ref<NSDictionary> RechargeManager::answerOfBody(const Ref<NSData>& body) {
  if (!body || body->length() == 0 || body->length() > kAnswerMaxBytes) return nullptr;
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
}

// An absent "result" is no answer: a proxy's or a half-written page would
// else count as money on the account.
bool RechargeManager::isCredited(NSInteger status, const Ref<NSDictionary>& answer) {
  if (status >= 400 || status == 0 || !answer) return false;
  auto result = as<NSNumber>(answer->objectForKey("result"_ns));
  return result && result->longLongValue() == 0;
}

Ref<NSArray> RechargeManager::tiersOfAnswer(const Ref<NSDictionary>& answer) {
  if (!answer) return NSArray::array();
  if (auto code = as<NSNumber>(answer->objectForKey("code"_ns)); code && code->longLongValue() != 0) return nullptr;
  std::vector<std::string> keys;
  auto all = answer->allKeys();
  for (const id& k : *all)
    if (auto s = as<NSString>(k); s && !s->isEqualToString("code"_ns)) keys.push_back(s->utf8());
  std::sort(keys.begin(), keys.end());
  auto out = NSMutableArray::array();
  for (const auto& k : keys) {
    auto e = answer->objectForKeyAs<NSDictionary>(NSString::fromUTF8(k));
    if (!e) continue;
    out->addObject(NSDictionary::of({{"productId"_ns, NSString::fromUTF8(k)},
                                     {"cnyNum"_ns, e->objectForKey("price"_ns) ? e->objectForKey("price"_ns) : box(0)},
                                     {"velcoinNum"_ns, e->objectForKey("value"_ns) ? e->objectForKey("value"_ns) : box(0)}}));
  }
  return out;
}

Ref<NSSet> RechargeManager::billedTransactionsOfAnswer(const Ref<NSDictionary>& answer) {
  auto billed = NSMutableSet::set();
  if (auto items = answer ? answer->objectForKeyAs<NSArray>("items"_ns) : nullptr)
    for (const id& o : *items)
      if (auto s = text(NSDictionary::of({{"v"_ns, o}}), "v")) billed->addObject(s);
  return billed;
}

// ----------------------------------------------------------------- service

Ref<NSArray> RechargeManager::syncRechargeTiers() const {
  auto url = QVServerURL::sharedInstance()->rechargeTiers();
  auto u = url ? NSURL::URLWithString(url) : nullptr;
  if (!u) return nullptr;
  auto r = HTTPRequest::requestWithURL(u);
  r->setNumberOfTimesToRetryOnTimeout(2);
  HTTPRequest_QVExtend::appendUserInfo(r);
  r->startSynchronous();
  if (r->error() || r->responseStatusCode() >= 400) return nullptr;
  return tiersOfAnswer(answerOf(r));
}

Ref<RechargeModel> RechargeManager::syncBalanceWithSandbox(bool sandbox) const {
  auto r = form(QVServerURL::sharedInstance()->rechargeBalance(), {{"sandbox", sandbox ? "1"_ns : "0"_ns}, {"reduced", "0"_ns}});
  if (!r) return nullptr;
  HTTPRequest_QVExtend::appendUserInfo(r);
  r->startSynchronous();
  if (r->error() || r->responseStatusCode() >= 400) return nullptr;
  auto model = RechargeModel::modelWithDictionary(answerOf(r));
  return model && model->result == 0 ? model : nullptr;
}

Ref<RechargeModel> RechargeManager::syncBalance() const {
  auto s = settings(hub_);
  NSInteger env = s ? s->rechargeEnvironment() : 0;
  if (env == 1 || env == 2) return syncBalanceWithSandbox(env == 1);
  auto production = syncBalanceWithSandbox(false);
  if (!production) return nullptr;
  auto sandbox = syncBalanceWithSandbox(true);
  if (!sandbox) return nullptr;
  NSInteger decided = sandbox->allBalance() > production->allBalance() ? 1 : 2;
  if (s && s->rechargeEnvironment() != decided) {
    s->setRechargeEnvironment(decided);
    s->save();
  }
  return decided == 1 ? sandbox : production;
}

Ref<NSDictionary> RechargeManager::syncCheckBillWithTransactionIds(const Ref<NSArray>& ids) const {
  auto s = settings(hub_);
  auto r = form(QVServerURL::sharedInstance()->rechargeBillCheck(),
                {{"sandbox", s && s->rechargeEnvironment() == 1 ? "1"_ns : "0"_ns}});
  if (!r) return nullptr;
  if (ids)
    for (const id& o : *ids) r->addPostValue_forKey(o, "transaction_id"_ns);
  HTTPRequest_QVExtend::appendUserInfo(r);
  r->startSynchronous();
  auto answer = answerOf(r);
  return credited(r, answer) ? answer : nullptr;
}

void RechargeManager::asyncBalanceWithCompletion(std::function<void(const Ref<RechargeModel>&)> completion) {
  auto me = std::static_pointer_cast<RechargeManager>(self());
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [me, completion] {
    auto model = me->syncBalance();
    dispatch_async(dispatch_get_main_queue(), [me, model, completion] {
      if (model && model->result == 0)
        NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
            kReadingUserBalanceChangedNotification, me, NSDictionary::of({{"balance"_ns, box(model->allBalance())}}));
      if (completion) completion(model);
    });
  });
}

void RechargeManager::asyncRechargeTiersWithCompletion(std::function<void(const Ref<NSArray>&)> completion) {
  auto me = std::static_pointer_cast<RechargeManager>(self());
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [me, completion] {
    auto tiers = me->syncRechargeTiers();
    dispatch_async(dispatch_get_main_queue(), [tiers, completion] {
      if (completion) completion(tiers);
    });
  });
}

void RechargeManager::rechargeWithIOS6Receipt_completion(const Ref<NSString>& receipt,
                                                         std::function<void(const Ref<NSDictionary>&)> completion) {
  auto s = settings(hub_);
  NSInteger env = environmentOfReceipt(receipt);
  if (s && s->rechargeEnvironment() != env) {
    s->setRechargeEnvironment(env);
    s->save();
  }
  auto r = form(QVServerURL::sharedInstance()->rechargeWithIOS6Receipt(),
                {{"receipt", receipt ? receipt : NSString::string()}, {"sandbox", env == 1 ? "1"_ns : "0"_ns}});
  if (!r) {
    dispatch_async(dispatch_get_main_queue(), [completion] {
      if (completion) completion(nullptr);
    });
    return;
  }
  HTTPRequest_QVExtend::appendUserInfo(r);
  Weak<HTTPRequest> weak = r;
  auto buyer = buyerToken();
  auto tx = transactionOfReceipt(receipt);
  auto finish = [weak, completion, buyer, tx] {
    auto req = weak.lock();
    auto answer = answerOf(req);
    bool ok = credited(req, answer);
    // The money is on the account: the kept receipt goes.
    if (ok && tx) forgetTransaction(buyer, text(tx, "original-transaction-id"));
    if (completion) completion(ok ? answer : nullptr);
  };
  r->setCompletionBlock(finish);
  r->setFailedBlock(finish);
  r->startAsynchronous();
}

void RechargeManager::rechargeWithIOS7Receipt_transactionIds_completion(const Ref<NSString>& receipt,
                                                                        const Ref<NSArray>& ids,
                                                                        std::function<void(bool)> completion) {
  auto s = settings(hub_);
  auto r = form(QVServerURL::sharedInstance()->rechargeWithIOS7Receipt(),
                {{"receipt", receipt ? receipt : NSString::string()},
                 {"sandbox", s && s->rechargeEnvironment() == 1 ? "1"_ns : "0"_ns}});
  if (!r) {
    dispatch_async(dispatch_get_main_queue(), [completion] {
      if (completion) completion(false);
    });
    return;
  }
  if (ids)
    for (const id& o : *ids) r->addPostValue_forKey(o, "transaction_id"_ns);
  HTTPRequest_QVExtend::appendUserInfo(r);
  Weak<HTTPRequest> weak = r;
  auto finish = [weak, completion] {
    auto req = weak.lock();
    if (completion) completion(credited(req, answerOf(req)));
  };
  r->setCompletionBlock(finish);
  r->setFailedBlock(finish);
  r->startAsynchronous();
}

Ref<NSArray> RechargeManager::getFailedRechargeReceipts() const {
  auto tierList = syncRechargeTiers();
  auto tiers = NSMutableDictionary::dictionary();
  if (tierList)
    for (const id& o : *tierList)
      if (auto id_ = text(as<NSDictionary>(o), "productId"); id_ && id_->length()) tiers->setObject_forKey(o, id_);
  auto entries = NSMutableDictionary::dictionary();  // original transaction id -> pending recharge
  auto when = NSMutableDictionary::dictionary();     // original transaction id -> ms
  auto orders = uncompletedChargeOrderId();
  for (const id& o : *orders) {
    auto orderID = as<NSString>(o);
    auto tx = transactionOfReceipt(iapReceiptForRechargeOrderId(orderID));
    auto original = text(tx, "original-transaction-id");
    auto tier = tx ? tiers->objectForKey(text(tx, "product-id")) : nullptr;
    if (!original || !tier) continue;
    entries->setObject_forKey(NSDictionary::of({{"receipt"_ns, tx}, {"iapItem"_ns, tier}, {"rechargeOrderId"_ns, orderID}}),
                              original);
    when->setObject_forKey(box(text(tx, "original-purchase-date-ms")->longLongValue()), original);
  }
  if (auto app = SKAppStoreReceipt()) {
    auto body = receiptBody(app->base64EncodedStringWithOptions(0));
    auto list = body ? body->objectForKeyAs<NSArray>("in_app"_ns) : nullptr;
    if (list)
      for (const id& o : *list) {
        auto item = as<NSDictionary>(o);
        auto product = text(item, "product_id"), original = text(item, "original_transaction_id");
        auto tier = product ? tiers->objectForKey(product) : nullptr;
        if (!original || !tier || entries->objectForKey(original)) continue;
        long long ms = text(item, "purchase_date_ms") ? text(item, "purchase_date_ms")->longLongValue() : 0;
        time_t secs = static_cast<time_t>(ms / 1000);
        struct tm tm {};
        gmtime_r(&secs, &tm);
        char date[40];
        strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &tm);
        auto fields = NSDictionary::of({{"ProductIdentifier"_ns, product},
                                        {"OriginalTransactionIdentifier"_ns, original},
                                        {"OriginalPurchaseDate"_ns, NSString::fromUTF8(date)}});
        entries->setObject_forKey(NSDictionary::of({{"receipt"_ns, fields}, {"iapItem"_ns, tier}}), original);
        when->setObject_forKey(box(ms), original);
      }
  }
  auto ids = entries->allKeys();
  auto answer = syncCheckBillWithTransactionIds(ids);
  if (!answer) return nullptr;
  auto billed = billedTransactionsOfAnswer(answer);
  std::vector<std::pair<long long, id>> out;
  for (const id& k : *ids) {
    auto entry = as<NSDictionary>(entries->objectForKey(k));
    if (billed->containsObject(k)) {
      if (auto orderID = text(entry, "rechargeOrderId"); orderID && orderID->length())
        removeIapReceiptByChargeOrderId(orderID);
      continue;
    }
    out.emplace_back(as<NSNumber>(when->objectForKey(k))->longLongValue(), entry);
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  auto result = NSMutableArray::array();
  for (const auto& [t, e] : out) result->addObject(e);
  return result;
}
