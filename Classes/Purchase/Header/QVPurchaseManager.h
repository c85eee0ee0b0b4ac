// The one process-wide door to the App Store: product requests, payments
// with the buyer's account token, restore, and the payment queue's
// observer, with every outcome reported to one delegate (whoever set
// itself last).
//
// Money is kept: a purchased transaction is finished only once its
// receipt is safe. The receipt keeper (the top-up side installs one) is
// asked first; a transaction it must keep but could not is left in the
// queue, where the next launch delivers it again. Transactions of other
// products, and ones delivered again at launch, go the same way and are
// finished without a report.
#pragma once

#include <vector>

#include <functional>

#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/StoreKit/Header/StoreKit.h"

class QVRechargeProductDelegate : public virtual NSProtocol {
 public:
  virtual void handleProductSuccessed_withInvalid(const Ref<NSArray>& products, const Ref<NSArray>& invalid) = 0;
  virtual void requestProductFail_invalideProducts(const Ref<NSError>& error, const Ref<NSArray>& asked) = 0;
};

class QVPayProductDelegate : public virtual NSProtocol {
 public:
  virtual void payProductSuccessedWith_Receipt(const Ref<SKPaymentTransaction>&, const Ref<NSString>&) {}
  virtual void payProductFailWithError(const Ref<NSError>&) {}
  virtual void payProductCancelWith(const Ref<SKPaymentTransaction>&) {}
  virtual void QVPaymentQueue_restoreCompletedTransactionsFailedWithError(const Ref<SKPaymentQueue>&,
                                                                          const Ref<NSError>&) {}
  virtual void QVPaymentQueueRestoreCompletedTransactionsFinished(const Ref<SKPaymentQueue>&) {}
};

class QVRechargeDelegate : public QVRechargeProductDelegate, public QVPayProductDelegate {};

// The price as the product's own locale writes it ("$0.99", "¥6.00").
namespace SKProduct_LocalizedPrice {
Ref<NSString> localizedPrice(const Ref<SKProduct>& product);
}

class QVRequestProduct : public NSObject, public SKProductsRequestDelegate {
  NS_CLASS(QVRequestProduct, NSObject)
 public:
  void setDelegate(const Weak<QVRechargeProductDelegate>& d) { delegate_ = d; }
  // An empty list asks nothing (no answer follows).
  void requestProductsWithRechargeInfo(const Ref<NSArray>& identifiers);
  Ref<NSArray> productIds() const { return productIds_; }
  void productsRequest_didReceiveResponse(const Ref<SKProductsRequest>&, const Ref<SKProductsResponse>&) override;
  void request_didFailWithError(const Ref<SKProductsRequest>&, const Ref<NSError>&) override;

 private:
  Weak<QVRechargeProductDelegate> delegate_;
  Ref<NSArray> productIds_;
  Ref<SKProductsRequest> running_;
};

class QVPayProductModel : public NSObject, public SKPaymentTransactionObserver {
  NS_CLASS(QVPayProductModel, NSObject)
 public:
  // What a receipt keeper answers for a purchased transaction.
  enum class Kept { notMine, kept, failed };
  using ReceiptKeeper = std::function<Kept(const Ref<SKPaymentTransaction>&, const Ref<NSString>& receiptBase64)>;

  void setDelegate(const Weak<QVPayProductDelegate>& d) { delegate_ = d; }
  // The payment carries the account token as applicationUsername.
  void buyProduct_applicationUsername(const Ref<SKProduct>& product, const Ref<NSString>& username);
  void restoreProducts();
  bool canMakePurchases() const { return SKPaymentQueue::canMakePayments(); }
  void handleWillEnterForeground();
  void finishTransaction(const id& transaction);
  void recordTransaction_receipt(const Ref<SKPaymentTransaction>& t, const Ref<NSData>& receipt);
  bool inRestoring() const { return inRestoring_; }
  Ref<NSString> iapProductID() const { return iapProductID_; }
  Ref<NSString> receiptBase64() const { return receiptBase64_; }
  static void setReceiptKeeper(ReceiptKeeper keeper);

  void paymentQueue_updatedTransactions(const Ref<SKPaymentQueue>& queue, const Ref<NSArray>& transactions) override;
  void paymentQueue_restoreCompletedTransactionsFailedWithError(const Ref<SKPaymentQueue>& queue,
                                                                const Ref<NSError>& error) override;
  void paymentQueueRestoreCompletedTransactionsFinished(const Ref<SKPaymentQueue>& queue) override;

 private:
  // Keeps the receipt where needed; true when the transaction may finish.
  bool keep(const Ref<SKPaymentTransaction>& t, const Ref<NSString>& receipt);
  Weak<QVPayProductDelegate> delegate_;
  bool inRestoring_ = false;
  Ref<NSString> iapProductID_, receiptBase64_;
};

class QVPurchaseManager : public NSObject, public QVRechargeDelegate {
  NS_CLASS(QVPurchaseManager, NSObject)
 public:
  static Ref<QVPurchaseManager> sharedInstance();
  // A new instance on the next sharedInstance (a relaunch in tests).
  static void resetSharedInstance();
  Ref<QVPurchaseManager> init();

  void setDelegate(const Weak<QVRechargeDelegate>& d) { delegate_ = d; }
  Ref<QVRechargeDelegate> delegate() const { return delegate_.lock(); }
  void requestProducts(const Ref<NSArray>& identifiers);
  bool canMakePurchases() const { return payProductModel_->canMakePurchases(); }
  // NO without a product or while payments are not allowed.
  bool buyProduct(const Ref<SKProduct>& product, const Ref<NSString>& applicationUsername = nullptr);
  void restoreProducts() { payProductModel_->restoreProducts(); }
  void addListenTransaction();
  void removeListenTransaction();
  // The application's will-terminate and will-enter-foreground notices.
  void handleWillTerminate();
  void handleWillEnterForeground();
  bool isListening() const { return listening_; }
  ~QVPurchaseManager() override;
  Ref<QVPayProductModel> payProductModel() const { return payProductModel_; }

  void handleProductSuccessed_withInvalid(const Ref<NSArray>& products, const Ref<NSArray>& invalid) override;
  void requestProductFail_invalideProducts(const Ref<NSError>& error, const Ref<NSArray>& asked) override;
  void payProductSuccessedWith_Receipt(const Ref<SKPaymentTransaction>& t, const Ref<NSString>& receipt) override;
  void payProductFailWithError(const Ref<NSError>& error) override;
  void payProductCancelWith(const Ref<SKPaymentTransaction>& t) override;
  void QVPaymentQueue_restoreCompletedTransactionsFailedWithError(const Ref<SKPaymentQueue>& q,
                                                                  const Ref<NSError>& e) override;
  void QVPaymentQueueRestoreCompletedTransactionsFinished(const Ref<SKPaymentQueue>& q) override;

 private:
  Weak<QVRechargeDelegate> delegate_;
  Ref<QVRequestProduct> productRquest_;
  Ref<QVPayProductModel> payProductModel_;
  bool listening_ = false;
  std::vector<id> observers_;
};
