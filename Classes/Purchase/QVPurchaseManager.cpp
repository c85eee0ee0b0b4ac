#include "Classes/Purchase/Header/QVPurchaseManager.h"

#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/UIKit/Header/UIApplication.h"

#include <cmath>
#include <mutex>

namespace {

std::mutex gLock;
Ref<QVPurchaseManager>& shared() {
  static auto* m = new Ref<QVPurchaseManager>;
  return *m;
}
QVPayProductModel::ReceiptKeeper& keeper() {
  static auto* k = new QVPayProductModel::ReceiptKeeper;
  return *k;
}

struct CurrencyForm {
  const char* code;
  const char* symbol;
  bool after;  // the symbol follows the number
};
constexpr CurrencyForm kForms[] = {
    {"USD", "$", false}, {"CNY", "¥", false}, {"JPY", "¥", false}, {"GBP", "£", false},
    {"EUR", "€", true},  {"HKD", "HK$", false}, {"TWD", "NT$", false},
};

}  // namespace

Ref<NSString> SKProduct_LocalizedPrice::localizedPrice(const Ref<SKProduct>& product) {
  if (!product) return nullptr;
  std::string code = product->currencyCode() ? product->currencyCode()->utf8() : "";
  std::string locale = product->priceLocaleIdentifier() ? product->priceLocaleIdentifier()->utf8() : "";
  bool noCents = code == "JPY";
  char number[64];
  std::snprintf(number, sizeof number, noCents ? "%.0f" : "%.2f", product->price());
  std::string text = number;
  // The locale's decimal mark: a comma in most of Europe.
  if (locale.rfind("de", 0) == 0 || locale.rfind("fr", 0) == 0 || locale.rfind("it", 0) == 0 ||
      locale.rfind("es", 0) == 0)
    for (char& c : text)
      if (c == '.') c = ',';
  for (const auto& f : kForms)
    if (code == f.code) return NSString::fromUTF8(f.after ? text + " " + f.symbol : f.symbol + text);
  return NSString::fromUTF8(code + " " + text);
}

// ------------------------------------------------------------- requests

void QVRequestProduct::requestProductsWithRechargeInfo(const Ref<NSArray>& identifiers) {
  if (!identifiers || identifiers->count() == 0) return;
  productIds_ = identifiers;
  running_ = SKProductsRequest::alloc()->initWithProductIdentifiers(NSSet::setWithArray(identifiers));
  running_->setDelegate(Weak<SKProductsRequestDelegate>(std::static_pointer_cast<QVRequestProduct>(self())));
  running_->start();
}

void QVRequestProduct::productsRequest_didReceiveResponse(const Ref<SKProductsRequest>&,
                                                          const Ref<SKProductsResponse>& response) {
  running_ = nullptr;
  if (auto d = delegate_.lock())
    d->handleProductSuccessed_withInvalid(response->products() ? response->products() : NSArray::array(),
                                          response->invalidProductIdentifiers() ? response->invalidProductIdentifiers()
                                                                                : NSArray::array());
}

void QVRequestProduct::request_didFailWithError(const Ref<SKProductsRequest>&, const Ref<NSError>& error) {
  running_ = nullptr;
  if (auto d = delegate_.lock()) d->requestProductFail_invalideProducts(error, productIds_);
}

// ------------------------------------------------------------- payments

void QVPayProductModel::setReceiptKeeper(ReceiptKeeper k) {
  std::lock_guard<std::mutex> hold(gLock);
  keeper() = std::move(k);
}

void QVPayProductModel::buyProduct_applicationUsername(const Ref<SKProduct>& product, const Ref<NSString>& username) {
  if (!product) return;
  iapProductID_ = product->productIdentifier();
  auto payment = SKPayment::paymentWithProduct(product);
  payment->setQuantity(1);
  payment->setApplicationUsername(username);
  SKPaymentQueue::defaultQueue()->addPayment(payment);
}

void QVPayProductModel::restoreProducts() {
  inRestoring_ = false;
  inRestoring_ = true;
  SKPaymentQueue::defaultQueue()->restoreCompletedTransactions();
}

void QVPayProductModel::handleWillEnterForeground() {
  auto queue = SKPaymentQueue::defaultQueue();
  auto pending = queue->transactions();
  if (pending->count()) paymentQueue_updatedTransactions(queue, pending);
}

void QVPayProductModel::finishTransaction(const id& transaction) {
  if (auto t = as<SKPaymentTransaction>(transaction)) SKPaymentQueue::defaultQueue()->finishTransaction(t);
}

void QVPayProductModel::recordTransaction_receipt(const Ref<SKPaymentTransaction>&, const Ref<NSData>& receipt) {
  receiptBase64_ = receipt ? receipt->base64EncodedStringWithOptions(0) : nullptr;
}

bool QVPayProductModel::keep(const Ref<SKPaymentTransaction>& t, const Ref<NSString>& receipt) {
  ReceiptKeeper k;
  {
    std::lock_guard<std::mutex> hold(gLock);
    k = keeper();
  }
  return !k || k(t, receipt) != Kept::failed;
}

void QVPayProductModel::paymentQueue_updatedTransactions(const Ref<SKPaymentQueue>&, const Ref<NSArray>& transactions) {
  auto d = delegate_.lock();
  auto list = NSArray::arrayWithArray(transactions);
  for (const id& o : *list) {
    auto t = as<SKPaymentTransaction>(o);
    if (!t) continue;
    bool own = iapProductID_ && t->payment()->productIdentifier() &&
               t->payment()->productIdentifier()->isEqualToString(iapProductID_);
    switch (t->transactionState()) {
      case SKPaymentTransactionStatePurchasing:
        break;
      case SKPaymentTransactionStatePurchased: {
        auto receipt = t->transactionReceipt() ? t->transactionReceipt()->base64EncodedStringWithOptions(0) : nullptr;
        // A receipt that could not be kept leaves the payment in the queue.
        if (!keep(t, receipt)) break;
        finishTransaction(t);
        if (!own) break;
        recordTransaction_receipt(t, t->transactionReceipt());
        if (d) d->payProductSuccessedWith_Receipt(t, receiptBase64_);
        break;
      }
      case SKPaymentTransactionStateFailed:
        finishTransaction(t);
        if (!own || !d) break;
        if (t->error() && t->error()->code() == SKErrorPaymentCancelled)
          d->payProductCancelWith(t);
        else
          d->payProductFailWithError(t->error());
        break;
      case SKPaymentTransactionStateRestored: {
        auto receipt = t->transactionReceipt() ? t->transactionReceipt()->base64EncodedStringWithOptions(0) : nullptr;
        finishTransaction(t);
        // A restore brings each bought book back through its receipt.
        if (inRestoring_ && d && receipt) d->payProductSuccessedWith_Receipt(t, receipt);
        break;
      }
      case SKPaymentTransactionStateDeferred:
        if (own && d) d->payProductFailWithError(t->error());
        break;
    }
  }
}

void QVPayProductModel::paymentQueue_restoreCompletedTransactionsFailedWithError(const Ref<SKPaymentQueue>& queue,
                                                                                 const Ref<NSError>& error) {
  if (!inRestoring_) return;
  inRestoring_ = false;
  if (auto d = delegate_.lock()) d->QVPaymentQueue_restoreCompletedTransactionsFailedWithError(queue, error);
}

void QVPayProductModel::paymentQueueRestoreCompletedTransactionsFinished(const Ref<SKPaymentQueue>& queue) {
  if (!inRestoring_) return;
  inRestoring_ = false;
  auto left = queue->transactions();
  for (const id& o : *left)
    if (auto t = as<SKPaymentTransaction>(o); t->transactionState() == SKPaymentTransactionStateRestored)
      finishTransaction(t);
  if (auto d = delegate_.lock()) d->QVPaymentQueueRestoreCompletedTransactionsFinished(queue);
}

// -------------------------------------------------------------- manager

Ref<QVPurchaseManager> QVPurchaseManager::sharedInstance() {
  std::lock_guard<std::mutex> hold(gLock);
  auto& m = shared();
  if (!m) m = QVPurchaseManager::alloc()->init();
  return m;
}

void QVPurchaseManager::resetSharedInstance() {
  Ref<QVPurchaseManager> old;
  {
    std::lock_guard<std::mutex> hold(gLock);
    old = std::move(shared());
  }
  if (old) old->removeListenTransaction();
}

Ref<QVPurchaseManager> QVPurchaseManager::init() {
  NSObject::init();
  auto me = std::static_pointer_cast<QVPurchaseManager>(self());
  productRquest_ = QVRequestProduct::new_();
  productRquest_->setDelegate(Weak<QVRechargeProductDelegate>(me));
  payProductModel_ = QVPayProductModel::new_();
  payProductModel_->setDelegate(Weak<QVPayProductDelegate>(me));
  // The observer stays registered until the app ends; payments that came
  // while the app was away are taken up when it comes back.
  auto center = NSNotificationCenter::defaultCenter();
  Weak<QVPurchaseManager> weak = me;
  observers_.push_back(center->addObserverForName_object_queue_usingBlock(
      UIApplicationWillTerminateNotification, nullptr, nullptr, [weak](const Ref<NSNotification>&) {
        if (auto m = weak.lock()) m->handleWillTerminate();
      }));
  observers_.push_back(center->addObserverForName_object_queue_usingBlock(
      UIApplicationWillEnterForegroundNotification, nullptr, nullptr, [weak](const Ref<NSNotification>&) {
        if (auto m = weak.lock()) m->handleWillEnterForeground();
      }));
  return me;
}

QVPurchaseManager::~QVPurchaseManager() {
  auto center = NSNotificationCenter::defaultCenter();
  for (const auto& o : observers_) center->removeObserver(o);
}

void QVPurchaseManager::handleWillTerminate() { removeListenTransaction(); }

void QVPurchaseManager::handleWillEnterForeground() {
  if (payProductModel_) payProductModel_->handleWillEnterForeground();
}

void QVPurchaseManager::requestProducts(const Ref<NSArray>& identifiers) {
  productRquest_->requestProductsWithRechargeInfo(identifiers);
}

bool QVPurchaseManager::buyProduct(const Ref<SKProduct>& product, const Ref<NSString>& username) {
  if (!product || !canMakePurchases()) return false;
  payProductModel_->buyProduct_applicationUsername(product, username);
  return true;
}

void QVPurchaseManager::addListenTransaction() {
  if (listening_) return;
  listening_ = true;
  SKPaymentQueue::defaultQueue()->addTransactionObserver(payProductModel_);
}

void QVPurchaseManager::removeListenTransaction() {
  if (!listening_) return;
  listening_ = false;
  SKPaymentQueue::defaultQueue()->removeTransactionObserver(payProductModel_);
}

void QVPurchaseManager::handleProductSuccessed_withInvalid(const Ref<NSArray>& products, const Ref<NSArray>& invalid) {
  if (auto d = delegate()) d->handleProductSuccessed_withInvalid(products, invalid);
}
void QVPurchaseManager::requestProductFail_invalideProducts(const Ref<NSError>& error, const Ref<NSArray>& asked) {
  if (auto d = delegate()) d->requestProductFail_invalideProducts(error, asked);
}
void QVPurchaseManager::payProductSuccessedWith_Receipt(const Ref<SKPaymentTransaction>& t, const Ref<NSString>& r) {
  if (auto d = delegate()) d->payProductSuccessedWith_Receipt(t, r);
}
void QVPurchaseManager::payProductFailWithError(const Ref<NSError>& error) {
  if (auto d = delegate()) d->payProductFailWithError(error);
}
void QVPurchaseManager::payProductCancelWith(const Ref<SKPaymentTransaction>& t) {
  if (auto d = delegate()) d->payProductCancelWith(t);
}
void QVPurchaseManager::QVPaymentQueue_restoreCompletedTransactionsFailedWithError(const Ref<SKPaymentQueue>& q,
                                                                                   const Ref<NSError>& e) {
  if (auto d = delegate()) d->QVPaymentQueue_restoreCompletedTransactionsFailedWithError(q, e);
}
void QVPurchaseManager::QVPaymentQueueRestoreCompletedTransactionsFinished(const Ref<SKPaymentQueue>& q) {
  if (auto d = delegate()) d->QVPaymentQueueRestoreCompletedTransactionsFinished(q);
}
