// The App Store as the app sees it: products and their requests, payments
// (with the buyer's applicationUsername), the default payment queue and its
// observers, restore of completed transactions, and receipts.
//
// This is a stand-in: AppStoreStandIn scripts the store (products, the
// outcome of each payment, delays on the run loop's clock) and signs the
// receipts. Unfinished transactions are kept in the sandbox
// (Library/StoreKit), so they outlive a crash and come again to the first
// observer of the next launch. Callbacks come on the main run loop.
//
// Receipts are Base64 of a JSON object, ".", and the Base64 Ed25519
// signature of the text before the dot. A transaction's receipt holds
// "environment", "app-account-token" and one "in_app" entry
// ("product_id", "transaction_id", "original_transaction_id",
// "purchase_date_ms", "quantity"); the app receipt lists every purchase of
// the install alike.
#pragma once

#include <optional>

#include <functional>
#include <string>
#include <vector>

#include "Platform/Foundation/Header/Foundation.h"

inline constexpr NSConstantString SKErrorDomain{"SKErrorDomain"};
constexpr NSInteger SKErrorUnknown = 0;
constexpr NSInteger SKErrorPaymentCancelled = 2;

class SKProduct : public NSObject {
  NS_CLASS(SKProduct, NSObject)
 public:
  Ref<NSString> productIdentifier() const { return identifier_; }
  double price() const { return price_; }
  // The price's locale, "en_US@currency=USD" alike; its currency code.
  Ref<NSString> priceLocaleIdentifier() const { return locale_; }
  Ref<NSString> currencyCode() const { return currency_; }
  Ref<NSString> localizedTitle() const { return title_; }
  bool consumable() const { return consumable_; }

  Ref<NSString> identifier_, locale_, currency_, title_;
  double price_ = 0;
  bool consumable_ = true;
};

class SKProductsResponse : public NSObject {
  NS_CLASS(SKProductsResponse, NSObject)
 public:
  Ref<NSArray> products() const { return products_; }
  Ref<NSArray> invalidProductIdentifiers() const { return invalid_; }
  Ref<NSArray> products_, invalid_;
};

class SKProductsRequest;
class SKProductsRequestDelegate : public virtual NSProtocol {
 public:
  virtual void productsRequest_didReceiveResponse(const Ref<SKProductsRequest>& request,
                                                  const Ref<SKProductsResponse>& response) = 0;
  virtual void request_didFailWithError(const Ref<SKProductsRequest>& request, const Ref<NSError>& error) = 0;
};

class SKProductsRequest : public NSObject {
  NS_CLASS(SKProductsRequest, NSObject)
 public:
  Ref<SKProductsRequest> initWithProductIdentifiers(const Ref<NSSet>& identifiers);
  void setDelegate(const Weak<SKProductsRequestDelegate>& d) { delegate_ = d; }
  // The answer comes later on the main run loop; the request lives until then.
  void start();
  void cancel() { cancelled_ = true; }

 private:
  Ref<NSSet> identifiers_;
  Weak<SKProductsRequestDelegate> delegate_;
  bool cancelled_ = false;
};

class SKPayment : public NSObject {
  NS_CLASS(SKPayment, NSObject)
 public:
  static Ref<SKPayment> paymentWithProduct(const Ref<SKProduct>& product);
  Ref<NSString> productIdentifier() const { return productIdentifier_; }
  NSInteger quantity() const { return quantity_; }
  void setQuantity(NSInteger q) { quantity_ = q < 1 ? 1 : q; }
  // Who pays: an opaque token of the app's account (a hash, never the id).
  Ref<NSString> applicationUsername() const { return applicationUsername_; }
  void setApplicationUsername(const Ref<NSString>& u) { applicationUsername_ = u; }

  Ref<NSString> productIdentifier_, applicationUsername_;
  NSInteger quantity_ = 1;
};

enum SKPaymentTransactionState : NSInteger {
  SKPaymentTransactionStatePurchasing = 0,
  SKPaymentTransactionStatePurchased = 1,
  SKPaymentTransactionStateFailed = 2,
  SKPaymentTransactionStateRestored = 3,
  SKPaymentTransactionStateDeferred = 4,
};

class SKPaymentTransaction : public NSObject {
  NS_CLASS(SKPaymentTransaction, NSObject)
 public:
  Ref<SKPayment> payment() const { return payment_; }
  SKPaymentTransactionState transactionState() const { return state_; }
  Ref<NSString> transactionIdentifier() const { return identifier_; }
  // The first purchase a restored transaction stands for (itself otherwise).
  Ref<NSString> originalTransactionIdentifier() const { return original_ ? original_ : identifier_; }
  Ref<NSDate> transactionDate() const { return date_; }
  Ref<NSError> error() const { return error_; }
  // The signed receipt of this one purchase (nil until purchased).
  Ref<NSData> transactionReceipt() const { return receipt_; }

  Ref<SKPayment> payment_;
  SKPaymentTransactionState state_ = SKPaymentTransactionStatePurchasing;
  Ref<NSString> identifier_, original_;
  Ref<NSDate> date_;
  Ref<NSError> error_;
  Ref<NSData> receipt_;
};

class SKPaymentQueue;
class SKPaymentTransactionObserver : public virtual NSProtocol {
 public:
  virtual void paymentQueue_updatedTransactions(const Ref<SKPaymentQueue>& queue, const Ref<NSArray>& transactions) = 0;
  virtual void paymentQueue_restoreCompletedTransactionsFailedWithError(const Ref<SKPaymentQueue>&,
                                                                        const Ref<NSError>&) {}
  virtual void paymentQueueRestoreCompletedTransactionsFinished(const Ref<SKPaymentQueue>&) {}
};

class SKPaymentQueue : public NSObject {
  NS_CLASS(SKPaymentQueue, NSObject)
 public:
  static Ref<SKPaymentQueue> defaultQueue();
  static bool canMakePayments();
  // The transactions not finished yet, kept ones of an earlier launch too.
  Ref<NSArray> transactions() const;
  void addTransactionObserver(const Ref<SKPaymentTransactionObserver>& observer);
  void removeTransactionObserver(const Ref<SKPaymentTransactionObserver>& observer);
  void addPayment(const Ref<SKPayment>& payment);
  void finishTransaction(const Ref<SKPaymentTransaction>& transaction);
  // The non-consumable purchases of that buyer come back as restored.
  void restoreCompletedTransactionsWithApplicationUsername(const Ref<NSString>& username);
  void restoreCompletedTransactions() { restoreCompletedTransactionsWithApplicationUsername(nullptr); }

  // The stand-in's own: forgets the queue in memory (a crash); the next
  // defaultQueue reads what the sandbox kept.
  static void resetDefaultQueue();
  void deliver(const Ref<NSArray>& transactions);
  void save();
  void load();
  // Settles a payment: the chosen outcome (an AppStoreStandIn::Outcome),
  // else the script's next.
  void complete(const Ref<SKPaymentTransaction>& transaction, std::optional<int> chosen);

 private:
  bool presentSheet(const Ref<SKPaymentTransaction>& transaction);
  Ref<NSMutableArray> transactions_;
  std::vector<Weak<SKPaymentTransactionObserver>> observers_;
  bool deliveredKept_ = false;
};

// The App Store's receipt of the install (all purchases), nil before any.
Ref<NSData> SKAppStoreReceipt();

// How the stand-in App Store behaves.
class AppStoreStandIn {
 public:
  AppStoreStandIn() = delete;
  struct Product {
    std::string identifier;
    double price = 0;
    std::string currency = "USD";
    std::string locale = "en_US";
    std::string title;
    bool consumable = true;
  };
  enum class Outcome { purchased, cancelled, failed, deferred };
  static void setProducts(const std::vector<Product>& products);
  // The next payments' outcomes, in order; purchased once they run out.
  static void scriptOutcomes(const std::vector<Outcome>& outcomes);
  // Seconds on the run loop's clock before an answer or an outcome.
  static void setDelay(double seconds);
  static void setCanMakePayments(bool can);
  // "Sandbox" or "Production" in the receipts.
  static void setEnvironment(const std::string& environment);
  // The Ed25519 private key (PEM) receipts are signed with; a new one is
  // made when none is set. Its public key (PEM) checks them.
  static void setSigningKey(const std::string& privatePEM);
  static std::string publicKeyPEM();
  // On: a payment with no scripted outcome shows the confirm sheet over the
  // key window and waits for its Buy or Cancel, as the App Store does.
  static void setConfirmsInWindow(bool on);
  // Called with each payment before its outcome (a confirm sheet).
  static void setPaymentSheet(std::function<void(const Ref<SKPayment>&)> sheet);
  // The store of a run from a JSON file (at most 64 KiB): {"environment",
  // "signing_key" (PEM), "products": [{"identifier", "price", "currency",
  // "locale", "title", "consumable"}]}. NO, and nothing changed, for a file
  // that cannot be read or a product without an identifier.
  static bool configureFromFile(const std::string& path);
  // Everything back to an empty store (products, scripts, history).
  static void reset();
  // Signs a receipt body as the store does (tests forge with other keys).
  static std::string signedReceipt(const std::string& json, const std::string& privatePEM);
  static std::string makeKey();
};
