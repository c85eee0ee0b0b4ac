#include "Platform/StoreKit/Header/StoreKit.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSUUID.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/StoreKit/Header/SKPaymentSheet.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

struct Store {
  std::vector<AppStoreStandIn::Product> products;
  std::deque<AppStoreStandIn::Outcome> outcomes;
  double delay = 0;
  bool canPay = true;
  std::string environment = "Sandbox";
  std::string key;
  std::function<void(const Ref<SKPayment>&)> sheet;
  bool confirmsInWindow = false;
};

std::mutex gLock;
Store& store() {
  static auto* s = new Store;
  return *s;
}
Ref<SKPaymentQueue>& defaultQueueRef() {
  static auto* q = new Ref<SKPaymentQueue>;
  return *q;
}

Ref<NSString> folder() {
  return NSString::fromUTF8(Sandbox::libraryDirectory())->stringByAppendingPathComponent("StoreKit"_ns);
}
Ref<NSString> queuePath() { return folder()->stringByAppendingPathComponent("queue.plist"_ns); }
Ref<NSString> historyPath() { return folder()->stringByAppendingPathComponent("history.plist"_ns); }

void writePlist(const Ref<NSString>& path, const id& value) {
  NSFileManager::defaultManager()->createDirectoryAtPath_withIntermediateDirectories_attributes_error(folder(), true,
                                                                                                     nullptr, nullptr);
  NSPropertyListSerialization::writePropertyList_toFile(value, path, nullptr);
}
Ref<NSArray> readList(const Ref<NSString>& path) {
  auto v = as<NSArray>(NSPropertyListSerialization::propertyListWithContentsOfFile(path, nullptr));
  return v ? v : NSArray::array();
}

std::string Base64(const std::string& bytes) {
  auto d = NSData::dataWithBytes_length(bytes.data(), bytes.size());
  return d->base64EncodedStringWithOptions(0)->utf8();
}

EVP_PKEY* readKey(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  return key;
}

std::string signingKey() {
  std::lock_guard<std::mutex> hold(gLock);
  if (store().key.empty()) store().key = AppStoreStandIn::makeKey();
  return store().key;
}

const AppStoreStandIn::Product* findProduct(const std::vector<AppStoreStandIn::Product>& all, const std::string& id) {
  for (const auto& p : all)
    if (p.identifier == id) return &p;
  return nullptr;
}

// The product as a request answers it.
Ref<SKProduct> ProductOf(const Ref<NSString>& identifier, const AppStoreStandIn::Product& p) {
  auto product = SKProduct::new_();
  product->identifier_ = identifier;
  product->price_ = p.price;
  product->currency_ = NSString::fromUTF8(p.currency);
  product->locale_ = NSString::fromUTF8(p.locale + "@currency=" + p.currency);
  product->title_ = NSString::fromUTF8(p.title);
  product->consumable_ = p.consumable;
  return product;
}

Ref<NSDictionary> inApp(const Ref<NSDictionary>& h) {
  return NSDictionary::of({{"product_id"_ns, h->objectForKey("product"_ns)},
                           {"transaction_id"_ns, h->objectForKey("id"_ns)},
                           {"original_transaction_id"_ns, h->objectForKey("id"_ns)},
                           {"purchase_date_ms"_ns, h->objectForKey("date_ms"_ns)},
                           {"quantity"_ns, h->objectForKey("quantity"_ns)}});
}

Ref<NSData> receiptFor(const Ref<NSArray>& entries, const Ref<NSString>& username) {
  std::string environment;
  {
    std::lock_guard<std::mutex> hold(gLock);
    environment = store().environment;
  }
  auto body = NSMutableDictionary::dictionary();
  body->setObject_forKey(NSString::fromUTF8(environment), "environment"_ns);
  body->setObject_forKey(username ? username : NSString::string(), "app-account-token"_ns);
  body->setObject_forKey(entries, "in_app"_ns);
  auto json = NSJSONSerialization::dataWithJSONObject_options_error(body, NSJSONWritingSortedKeys, nullptr);
  std::string text(static_cast<const char*>(json->bytes()), json->length());
  auto signedText = AppStoreStandIn::signedReceipt(text, signingKey());
  return NSData::dataWithBytes_length(signedText.data(), signedText.size());
}

id orNull(const id& v) { return v ? v : id(NSString::string()); }

Ref<NSDictionary> stored(const Ref<SKPaymentTransaction>& t) {
  auto d = NSMutableDictionary::dictionary();
  d->setObject_forKey(t->transactionIdentifier(), "id"_ns);
  d->setObject_forKey(t->originalTransactionIdentifier(), "original"_ns);
  d->setObject_forKey(t->payment()->productIdentifier(), "product"_ns);
  d->setObject_forKey(orNull(t->payment()->applicationUsername()), "username"_ns);
  d->setObject_forKey(box(static_cast<long long>(t->payment()->quantity())), "quantity"_ns);
  d->setObject_forKey(box(static_cast<long long>(t->transactionState())), "state"_ns);
  d->setObject_forKey(box(t->transactionDate()->timeIntervalSince1970()), "date"_ns);
  if (t->transactionReceipt()) d->setObject_forKey(t->transactionReceipt(), "receipt"_ns);
  if (auto e = t->error()) d->setObject_forKey(box(static_cast<long long>(e->code())), "error"_ns);
  return d;
}

Ref<SKPaymentTransaction> revived(const Ref<NSDictionary>& d) {
  auto t = SKPaymentTransaction::new_();
  auto p = SKPayment::new_();
  p->productIdentifier_ = d->objectForKeyAs<NSString>("product"_ns);
  auto user = d->objectForKeyAs<NSString>("username"_ns);
  if (user && user->length()) p->applicationUsername_ = user;
  if (auto q = as<NSNumber>(d->objectForKey("quantity"_ns))) p->quantity_ = q->integerValue();
  t->payment_ = p;
  t->identifier_ = d->objectForKeyAs<NSString>("id"_ns);
  t->original_ = d->objectForKeyAs<NSString>("original"_ns);
  if (auto s = as<NSNumber>(d->objectForKey("state"_ns))) t->state_ = static_cast<SKPaymentTransactionState>(s->integerValue());
  if (auto w = as<NSNumber>(d->objectForKey("date"_ns))) t->date_ = NSDate::dateWithTimeIntervalSince1970(w->doubleValue());
  t->receipt_ = as<NSData>(d->objectForKey("receipt"_ns));
  if (auto e = as<NSNumber>(d->objectForKey("error"_ns)))
    t->error_ = NSError::errorWithDomain_code_userInfo(SKErrorDomain, e->integerValue(), nullptr);
  return t;
}

double delay() {
  std::lock_guard<std::mutex> hold(gLock);
  return store().delay;
}

}  // namespace

// ------------------------------------------------------------ the stand-in

std::string AppStoreStandIn::makeKey() {
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  if (!ctx || EVP_PKEY_keygen_init(ctx) <= 0 || EVP_PKEY_keygen(ctx, &key) <= 0) {
    EVP_PKEY_CTX_free(ctx);
    return {};
  }
  EVP_PKEY_CTX_free(ctx);
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(n));
  BIO_free(bio);
  EVP_PKEY_free(key);
  return pem;
}

std::string AppStoreStandIn::signedReceipt(const std::string& json, const std::string& privatePEM) {
  std::string head = Base64(json);
  EVP_PKEY* key = readKey(privatePEM);
  if (!key) return head + ".";
  unsigned char sig[64];
  size_t n = sizeof sig;
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  bool ok = md && EVP_DigestSignInit(md, nullptr, nullptr, nullptr, key) == 1 &&
            EVP_DigestSign(md, sig, &n, reinterpret_cast<const unsigned char*>(head.data()), head.size()) == 1;
  EVP_MD_CTX_free(md);
  EVP_PKEY_free(key);
  return head + "." + (ok ? Base64(std::string(reinterpret_cast<char*>(sig), n)) : "");
}

std::string AppStoreStandIn::publicKeyPEM() {
  EVP_PKEY* key = readKey(signingKey());
  if (!key) return {};
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, key);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(n));
  BIO_free(bio);
  EVP_PKEY_free(key);
  return pem;
}

void AppStoreStandIn::setProducts(const std::vector<Product>& products) {
  std::lock_guard<std::mutex> hold(gLock);
  store().products = products;
}
void AppStoreStandIn::scriptOutcomes(const std::vector<Outcome>& outcomes) {
  std::lock_guard<std::mutex> hold(gLock);
  store().outcomes.assign(outcomes.begin(), outcomes.end());
}
void AppStoreStandIn::setDelay(double seconds) {
  std::lock_guard<std::mutex> hold(gLock);
  store().delay = seconds;
}
void AppStoreStandIn::setCanMakePayments(bool can) {
  std::lock_guard<std::mutex> hold(gLock);
  store().canPay = can;
}
void AppStoreStandIn::setEnvironment(const std::string& environment) {
  std::lock_guard<std::mutex> hold(gLock);
  store().environment = environment;
}
void AppStoreStandIn::setSigningKey(const std::string& privatePEM) {
  std::lock_guard<std::mutex> hold(gLock);
  store().key = privatePEM;
}
void AppStoreStandIn::setConfirmsInWindow(bool on) {
  std::lock_guard<std::mutex> hold(gLock);
  store().confirmsInWindow = on;
}

void AppStoreStandIn::setPaymentSheet(std::function<void(const Ref<SKPayment>&)> sheet) {
  std::lock_guard<std::mutex> hold(gLock);
  store().sheet = std::move(sheet);
}
bool AppStoreStandIn::configureFromFile(const std::string& path) {
  auto data = NSData::dataWithContentsOfFile(NSString::fromUTF8(path));
  if (!data || data->length() > 64 * 1024) return false;
  auto config = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(data, 0, nullptr));
  if (!config) return false;
  auto text = [](const Ref<NSDictionary>& d, const char* key) {
    auto v = as<NSString>(d->objectForKey(NSString::fromUTF8(key)));
    return v ? v->utf8() : std::string();
  };
  std::vector<Product> products;
  if (auto list = as<NSArray>(config->objectForKey("products"_ns)))
    for (const id& o : *list) {
      auto d = as<NSDictionary>(o);
      if (!d || text(d, "identifier").empty()) return false;
      Product p;
      p.identifier = text(d, "identifier");
      if (auto n = as<NSNumber>(d->objectForKey("price"_ns))) p.price = n->doubleValue();
      if (auto v = text(d, "currency"); !v.empty()) p.currency = v;
      if (auto v = text(d, "locale"); !v.empty()) p.locale = v;
      p.title = text(d, "title");
      if (auto n = as<NSNumber>(d->objectForKey("consumable"_ns))) p.consumable = n->boolValue();
      products.push_back(std::move(p));
    }
  const std::string key = text(config, "signing_key");
  if (!key.empty()) {
    EVP_PKEY* k = readKey(key);
    if (!k) return false;
    EVP_PKEY_free(k);
  }
  std::lock_guard<std::mutex> hold(gLock);
  store().products = std::move(products);
  if (!key.empty()) store().key = key;
  if (auto env = text(config, "environment"); !env.empty()) store().environment = env;
  return true;
}

void AppStoreStandIn::reset() {
  {
    std::lock_guard<std::mutex> hold(gLock);
    std::string key = store().key;
    store() = Store{};
    store().key = key;
  }
  SKPaymentQueue::resetDefaultQueue();
}

// -------------------------------------------------------------- requests

Ref<SKProductsRequest> SKProductsRequest::initWithProductIdentifiers(const Ref<NSSet>& identifiers) {
  NSObject::init();
  identifiers_ = identifiers ? identifiers : NSSet::set();
  return std::static_pointer_cast<SKProductsRequest>(self());
}

void SKProductsRequest::start() {
  auto me = std::static_pointer_cast<SKProductsRequest>(self());
  RunLoop::main().schedule(delay(), [me] {
    if (me->cancelled_) return;
    std::vector<AppStoreStandIn::Product> all;
    {
      std::lock_guard<std::mutex> hold(gLock);
      all = store().products;
    }
    auto response = SKProductsResponse::new_();
    auto valid = NSMutableArray::array(), invalid = NSMutableArray::array();
    auto ids = me->identifiers_->allObjects();
    for (const id& o : *ids) {
      auto name = as<NSString>(o);
      const auto* p = name ? findProduct(all, name->utf8()) : nullptr;
      if (!p) {
        if (name) invalid->addObject(name);
        continue;
      }
      valid->addObject(ProductOf(name, *p));
    }
    response->products_ = valid;
    response->invalid_ = invalid;
    if (auto d = me->delegate_.lock()) d->productsRequest_didReceiveResponse(me, response);
  });
}

Ref<SKPayment> SKPayment::paymentWithProduct(const Ref<SKProduct>& product) {
  auto p = SKPayment::new_();
  p->productIdentifier_ = product ? product->productIdentifier() : nullptr;
  return p;
}

// --------------------------------------------------------------- the queue

Ref<SKPaymentQueue> SKPaymentQueue::defaultQueue() {
  auto& q = defaultQueueRef();
  if (!q) {
    q = SKPaymentQueue::new_();
    q->load();
  }
  return q;
}

void SKPaymentQueue::resetDefaultQueue() { defaultQueueRef() = nullptr; }

bool SKPaymentQueue::canMakePayments() {
  std::lock_guard<std::mutex> hold(gLock);
  return store().canPay;
}

void SKPaymentQueue::load() {
  transactions_ = NSMutableArray::array();
  auto kept = readList(queuePath());
  for (const id& o : *kept)
    if (auto d = as<NSDictionary>(o)) transactions_->addObject(revived(d));
}

void SKPaymentQueue::save() {
  auto out = NSMutableArray::array();
  for (const id& o : *transactions_) out->addObject(stored(as<SKPaymentTransaction>(o)));
  writePlist(queuePath(), out);
}

Ref<NSArray> SKPaymentQueue::transactions() const { return NSArray::arrayWithArray(transactions_); }

void SKPaymentQueue::addTransactionObserver(const Ref<SKPaymentTransactionObserver>& observer) {
  if (!observer) return;
  observers_.push_back(observer);
  // Transactions left unfinished (an earlier launch's too) come again.
  if (transactions_->count() > 0) {
    auto me = std::static_pointer_cast<SKPaymentQueue>(self());
    Weak<SKPaymentTransactionObserver> weak = observer;
    RunLoop::main().schedule(0, [me, weak] {
      auto pending = NSMutableArray::array();
      for (const id& o : *me->transactions_)
        if (as<SKPaymentTransaction>(o)->transactionState() != SKPaymentTransactionStatePurchasing) pending->addObject(o);
      if (auto obs = weak.lock(); obs && pending->count()) obs->paymentQueue_updatedTransactions(me, pending);
    });
  }
}

void SKPaymentQueue::removeTransactionObserver(const Ref<SKPaymentTransactionObserver>& observer) {
  std::erase_if(observers_, [&](const Weak<SKPaymentTransactionObserver>& w) {
    auto o = w.lock();
    return !o || o == observer;
  });
}

void SKPaymentQueue::deliver(const Ref<NSArray>& transactions) {
  auto me = std::static_pointer_cast<SKPaymentQueue>(self());
  auto observers = observers_;
  for (auto& w : observers)
    if (auto o = w.lock()) o->paymentQueue_updatedTransactions(me, transactions);
}

void SKPaymentQueue::addPayment(const Ref<SKPayment>& payment) {
  if (!payment || !payment->productIdentifier() || !canMakePayments()) return;
  auto t = SKPaymentTransaction::new_();
  t->payment_ = payment;
  t->identifier_ = NSUUID::UUID()->UUIDString();
  t->date_ = NSDate::date();
  transactions_->addObject(t);
  save();
  std::function<void(const Ref<SKPayment>&)> sheet;
  {
    std::lock_guard<std::mutex> hold(gLock);
    sheet = store().sheet;
  }
  if (sheet) sheet(payment);
  auto me = std::static_pointer_cast<SKPaymentQueue>(self());
  me->deliver(NSArray::of({t}));
  bool ask = false;
  {
    std::lock_guard<std::mutex> hold(gLock);
    ask = store().confirmsInWindow && store().outcomes.empty();
  }
  if (ask && presentSheet(t)) return;
  RunLoop::main().schedule(delay(), [me, t] { me->complete(t, std::nullopt); });
}

void SKPaymentQueue::complete(const Ref<SKPaymentTransaction>& t, std::optional<int> chosen) {
  auto me = std::static_pointer_cast<SKPaymentQueue>(self());
  {
    AppStoreStandIn::Outcome outcome = AppStoreStandIn::Outcome::purchased;
    bool known = false, consumable = true;
    {
      std::lock_guard<std::mutex> hold(gLock);
      if (chosen) {
        outcome = static_cast<AppStoreStandIn::Outcome>(*chosen);
      } else if (!store().outcomes.empty()) {
        outcome = store().outcomes.front();
        store().outcomes.pop_front();
      }
      if (const auto* p = findProduct(store().products, t->payment()->productIdentifier()->utf8())) {
        known = true;
        consumable = p->consumable;
      }
    }
    if (!known) outcome = AppStoreStandIn::Outcome::failed;
    switch (outcome) {
      case AppStoreStandIn::Outcome::purchased: {
        t->state_ = SKPaymentTransactionStatePurchased;
        long long ms = static_cast<long long>(t->transactionDate()->timeIntervalSince1970()) * 1000;
        auto entry = NSDictionary::of({{"id"_ns, t->transactionIdentifier()},
                                       {"product"_ns, t->payment()->productIdentifier()},
                                       {"username"_ns, orNull(t->payment()->applicationUsername())},
                                       {"date_ms"_ns, box(ms)},
                                       {"quantity"_ns, box(static_cast<long long>(t->payment()->quantity()))},
                                       {"consumable"_ns, box(consumable)}});
        auto history = as<NSMutableArray>(readList(historyPath())->mutableCopy());
        history->addObject(entry);
        writePlist(historyPath(), history);
        t->receipt_ = receiptFor(NSArray::of({inApp(entry)}), t->payment()->applicationUsername());
        break;
      }
      case AppStoreStandIn::Outcome::cancelled:
        t->state_ = SKPaymentTransactionStateFailed;
        t->error_ = NSError::errorWithDomain_code_userInfo(SKErrorDomain, SKErrorPaymentCancelled, nullptr);
        break;
      case AppStoreStandIn::Outcome::failed:
        t->state_ = SKPaymentTransactionStateFailed;
        t->error_ = NSError::errorWithDomain_code_userInfo(SKErrorDomain, SKErrorUnknown, nullptr);
        break;
      case AppStoreStandIn::Outcome::deferred:
        t->state_ = SKPaymentTransactionStateDeferred;
        t->error_ = NSError::errorWithDomain_code_userInfo(SKErrorDomain, SKErrorUnknown, nullptr);
        break;
    }
    me->save();
    me->deliver(NSArray::of({t}));
  }
}

namespace {

class PaymentSheetAnswer;
// Sheets shown and not answered yet (main thread only): the buttons hold
// their target weakly.
std::vector<Ref<PaymentSheetAnswer>>& openSheets() {
  static auto* v = new std::vector<Ref<PaymentSheetAnswer>>;
  return *v;
}

// The sheet's buttons: the payment's outcome once tapped.
class PaymentSheetAnswer : public NSObject {
  NS_CLASS(PaymentSheetAnswer, NSObject)
 public:
  Ref<SKPaymentQueue> queue;
  Ref<SKPaymentTransaction> transaction;
  Ref<UIView> cover;
  void buy() { answer(AppStoreStandIn::Outcome::purchased); }
  void cancel() { answer(AppStoreStandIn::Outcome::cancelled); }
  static void registerMethods(NSMethodTable& t) {
    t.add("buy", &PaymentSheetAnswer::buy);
    t.add("cancel", &PaymentSheetAnswer::cancel);
  }

 private:
  void answer(AppStoreStandIn::Outcome outcome) {
    if (!cover) return;  // one answer a sheet
    cover->removeFromSuperview();
    cover = nullptr;
    auto q = queue;
    auto t = transaction;
    auto& open = openSheets();
    open.erase(std::remove(open.begin(), open.end(), std::static_pointer_cast<PaymentSheetAnswer>(self())), open.end());
    RunLoop::main().schedule(delay(), [q, t, outcome] { q->complete(t, static_cast<int>(outcome)); });
    queue = nullptr;
    transaction = nullptr;
  }
};

}  // namespace

bool SKPaymentQueue::presentSheet(const Ref<SKPaymentTransaction>& t) {
  auto window = UIApplication::sharedApplication() ? UIApplication::sharedApplication()->keyWindow() : nullptr;
  if (!window) return false;
  Ref<SKProduct> product;
  {
    std::lock_guard<std::mutex> hold(gLock);
    const auto* p = findProduct(store().products, t->payment()->productIdentifier()->utf8());
    if (!p) return false;  // an unknown product fails without asking
    product = ProductOf(t->payment()->productIdentifier(), *p);
  }
  const CGRect bounds = window->bounds();
  auto cover = UIView::alloc()->initWithFrame(bounds);
  cover->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0, 0, 0, 0.4));
  auto sheet = SKPaymentSheet::sheetForProduct(product, bounds.size.width);
  CGRect f = sheet->frame();
  f.origin.y = bounds.size.height - f.size.height;
  sheet->setFrame(f);
  cover->addSubview(sheet);
  auto answer = PaymentSheetAnswer::new_();
  answer->queue = std::static_pointer_cast<SKPaymentQueue>(self());
  answer->transaction = t;
  answer->cover = cover;
  sheet->buyButton()->addTarget_action_forControlEvents(answer, "buy", UIControlEventTouchUpInside);
  sheet->cancelButton()->addTarget_action_forControlEvents(answer, "cancel", UIControlEventTouchUpInside);
  openSheets().push_back(answer);
  window->addSubview(cover);
  return true;
}

void SKPaymentQueue::finishTransaction(const Ref<SKPaymentTransaction>& transaction) {
  if (!transaction) return;
  if (transaction->transactionState() == SKPaymentTransactionStatePurchasing) return;
  transactions_->removeObjectIdenticalTo(transaction);
  save();
}

void SKPaymentQueue::restoreCompletedTransactionsWithApplicationUsername(const Ref<NSString>& username) {
  auto me = std::static_pointer_cast<SKPaymentQueue>(self());
  RunLoop::main().schedule(delay(), [me, username] {
    auto restored = NSMutableArray::array();
    auto history = readList(historyPath());
    for (const id& o : *history) {
      auto h = as<NSDictionary>(o);
      if (auto c = as<NSNumber>(h->objectForKey("consumable"_ns)); c && c->boolValue()) continue;
      auto who = h->objectForKeyAs<NSString>("username"_ns);
      if (username && !(who && who->isEqualToString(username))) continue;
      auto t = SKPaymentTransaction::new_();
      auto p = SKPayment::new_();
      p->productIdentifier_ = h->objectForKeyAs<NSString>("product"_ns);
      p->applicationUsername_ = who;
      t->payment_ = p;
      t->identifier_ = NSUUID::UUID()->UUIDString();
      t->original_ = h->objectForKeyAs<NSString>("id"_ns);
      t->date_ = NSDate::date();
      t->state_ = SKPaymentTransactionStateRestored;
      t->receipt_ = receiptFor(NSArray::of({inApp(h)}), who);
      me->transactions_->addObject(t);
      restored->addObject(t);
    }
    me->save();
    if (restored->count()) me->deliver(restored);
    auto observers = me->observers_;
    for (auto& w : observers)
      if (auto obs = w.lock()) obs->paymentQueueRestoreCompletedTransactionsFinished(me);
  });
}

Ref<NSData> SKAppStoreReceipt() {
  auto history = readList(historyPath());
  if (history->count() == 0) return nullptr;
  auto entries = NSMutableArray::array();
  for (const id& o : *history) entries->addObject(inApp(as<NSDictionary>(o)));
  return receiptFor(entries, nullptr);
}
