// One store book from the user's choice to the library's download queue:
// an order on the service, the order's App Store product, the payment,
// the service's check of the receipt, and the book record handed over.
// Samples, recommended copies, free books and books bought before skip the
// payment. The same class restores one App Store purchase (restore mode)
// and updates, one after another, the books with a newer revision waiting
// (batch mode). Everything runs on the main thread; a started task holds
// itself until it ends, and holds its delegate weakly.
#pragma once

#include <functional>
#include <vector>

#include "Classes/Purchase/Header/QVPurchaseManager.h"
#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Foundation/Header/RunLoop.h"

class BookInfo;
class StorePurchaseTask;

enum StorePurchaseState : int32_t {
  StorePurchaseStateGetProduct = 0,
  StorePurchaseStateGetIAPProduct = 1,
  StorePurchaseStatePaying = 2,
  StorePurchaseStateUpdateProduct = 3,
  StorePurchaseStateFinished = 4,
  StorePurchaseStateFailed = 5,
  StorePurchaseStateRestoring = 6,
  StorePurchaseStateRestoreFinished = 7,
  StorePurchaseStateRestoreFailed = 8,
  StorePurchaseStateConfirmPay = 9,
  StorePurchaseStateValidating = 10,
  StorePurchaseStateWrongPassword = 11,
  StorePurchaseStateBalanceTooLow = 12,
  StorePurchaseStatePaymentNotConfirmed = 13,
};

class StorePurchaseTaskDelegate : public virtual NSProtocol {
 public:
  virtual void storePurchaseTask_stateChange(const Ref<StorePurchaseTask>& task, int32_t state) = 0;
};

// Info.plist or the device's settings: the service's payment key (Base64
// DER of an RSA public key) and the payment salt.
inline constexpr NSConstantString kPaymentKeySettingKey{"SorvelPaymentKey"};
inline constexpr NSConstantString kPaymentSaltSettingKey{"SorvelPaymentSalt"};

class StorePurchaseTask : public NSObject, public QVRechargeDelegate {
  NS_CLASS(StorePurchaseTask, NSObject)
 public:
  // The views the login prompt's buttons ask the shell for.
  static constexpr int32_t kViewChangeTagLogin = 6;
  static constexpr int32_t kViewChangeTagSignup = 8;
  static void setViewChanger(std::function<void(int32_t tag)> changer);
  // Orders made since the anonymous user was last asked to sign in.
  static long long ordersSinceLoginPrompt();
  static void setOrdersSinceLoginPrompt(long long n);
  // Analytics labels of "V3_STORE_PURCHASE_PROCESS", for tests.
  static void setAnalytics(std::function<void(const Ref<NSString>& label)> analytics);
  // One "V3_STORE_PURCHASE_PROCESS" event with the label, for the screens
  // that pay outside a task.
  static void recordAnalyticsLabel(const char* name);

  // ------------------------------------------- the service's answers
  static constexpr size_t kAnswerMaxBytes = size_t{1} << 20;
  // A body read as a JSON object; nil when empty, larger than
  // kAnswerMaxBytes or not an object.
  static Ref<NSDictionary> answerOfBody(const Ref<NSData>& body);
  // "result" as a number or numeric text; -1 when absent or empty.
  static long long resultOfAnswer(const Ref<NSDictionary>& answer);
  // What an order answer tells: texts nil when absent, the price 0.
  struct OrderAnswer {
    long long result = -1;
    Ref<NSString> orderID, iapProductID, bookURL, coverURL, title, author, contentType;
    float price = 0;
  };
  static OrderAnswer orderOfAnswer(const Ref<NSDictionary>& answer);

  Ref<StorePurchaseTask> init();
  Ref<StorePurchaseTask> initWithBookID_revision_contentType_title_coverURL_bookURL(
      const Ref<NSString>& bookID, const Ref<NSString>& revision, const Ref<NSString>& contentType,
      const Ref<NSString>& title, const Ref<NSString>& coverURL, const Ref<NSString>& bookURL);
  Ref<StorePurchaseTask> initWithBookID_receiptToRestore(const Ref<NSString>& bookID, const Ref<NSData>& receipt);
  ~StorePurchaseTask() override;

  // Book payments the App Store took whose check the service never
  // answered (the app ended meanwhile) are kept in this file with their
  // orders until it does; their receipts stay in the recharge manager's
  // store. At launch each of the buyer's is checked again, silently, and a
  // paid book goes to the download queue.
  static Ref<NSString> unconfirmedPaymentsPath();
  static void resumeUnconfirmedPayments();

  // ------------------------------------------------------------ entries
  virtual void purchase();
  // Records the book and hands it to the download queue now; nil when the
  // library refuses it.
  virtual Ref<BookInfo> finishPurchase();
  void updateAllBooks();
  virtual void restoreBook();

  // -------------------------------------------------------------- steps
  virtual void purchaseIfLoggedIn();
  // Fills a missing revision or book URL from the store (asynchronously);
  // the block gets whether the task can go on.
  virtual void validateTask(std::function<void(bool)> done);
  virtual void createOrder();
  virtual void requestIAPProduct();
  virtual void purchaseIAPProduct();
  virtual void verifyIAP();
  virtual void onIAPPurchaseFinish();
  virtual void onIAPPurchaseCancel();
  virtual void onIAPPurchaseFailWithError(const Ref<NSError>& error);
  virtual void updateOneBook();
  virtual void onGeneralError_withTitle_retry(const Ref<NSString>& message, const Ref<NSString>& title,
                                              std::function<void()> retry);
  void onGeneralError(const Ref<NSString>& message) { onGeneralError_withTitle_retry(message, nullptr, nullptr); }
  virtual void onCancelPurchase();
  virtual void cancelOrder();
  void onCancelStateTimerFired();
  void onAnonymousLoginFail();
  // Hex HMAC-SHA-256 of the pairs "k=v" sorted by key and joined by "&",
  // under the payment salt.
  virtual Ref<NSString> makeSign(const Ref<NSDictionary>& fields);
  void recordTransaction_receipt(const Ref<SKPaymentTransaction>& t, const Ref<NSData>& receipt);

  // ---------------------------------------------- the purchase manager's
  void handleProductSuccessed_withInvalid(const Ref<NSArray>& products, const Ref<NSArray>& invalid) override;
  void requestProductFail_invalideProducts(const Ref<NSError>& error, const Ref<NSArray>& asked) override;
  void payProductSuccessedWith_Receipt(const Ref<SKPaymentTransaction>& t, const Ref<NSString>& receipt) override;
  void payProductFailWithError(const Ref<NSError>& error) override;
  void payProductCancelWith(const Ref<SKPaymentTransaction>& t) override;

  // --------------------------------------------------------- properties
  void setDelegate(const Weak<NSObject>& d) { delegate_ = d; }
  void setPrice(double p) { price_ = static_cast<float>(p); }
  float price() const { return price_; }
  void setCurrency(const Ref<NSString>& c) { currency_ = c; }
  const Ref<NSString>& currency() const { return currency_; }
  void setChannel(const Ref<NSString>& c) { channel_ = c; }
  const Ref<NSString>& channel() const { return channel_; }
  void setSupportedDistricts(const id& d) { districts_ = d; }
  const id& supportedDistricts() const { return districts_; }
  void setCouponID(const Ref<NSString>& c) { couponID_ = c; }
  const Ref<NSString>& couponID() const { return couponID_; }
  const Ref<NSString>& bookID() const { return bookID_; }
  const Ref<NSString>& revision() const { return revision_; }
  const Ref<NSString>& bookURL() const { return bookURL_; }
  const Ref<NSString>& contentType() const { return contentType_; }
  const Ref<NSString>& title() const { return title_; }
  const Ref<NSString>& author() const { return author_; }
  const Ref<NSString>& coverURL() const { return coverURL_; }
  const Ref<NSString>& orderID() const { return orderID_; }
  const Ref<NSString>& iapProductID() const { return iapProductID_; }
  const Ref<NSString>& receiptBase64() const { return receiptBase64_; }
  const Ref<SKProduct>& iapProduct() const { return iapProduct_; }
  bool isTrialBook() const { return isTrialBook_; }
  bool isRecommendedBook() const { return isRecommendedBook_; }
  bool isPaidBook() const { return isPaidBook_; }
  bool isFreeBook() const { return isFreeBook_; }
  bool isUpgradeDownload() const { return isUpgradeDownload_; }
  bool restoreMode() const { return restoreMode_; }
  bool batchMode() const { return batchMode_; }
  void setCancelBlock(std::function<void()> b) { cancelBlock_ = std::move(b); }
  void setCompletionBlock(std::function<void()> b) { completionBlock_ = std::move(b); }
  bool cancelTimerArmed() const { return cancelStateTimer_ != 0; }
  // The last state reported.
  int32_t lastState() const { return lastState_; }

  static void registerMethods(NSMethodTable& t);

 protected:
  void report(int32_t state);
  void label(const char* name);
  void stopCancelTimer();
  void postForm(const Ref<NSString>& url, const Ref<NSDictionary>& fields, double timeout,
                std::function<void(int status, const Ref<NSDictionary>& answer, bool failed)> done);
  void onOrderAnswer(const Ref<NSDictionary>& answer, bool failed);
  void onVerifyAnswer(const Ref<NSDictionary>& answer, bool failed);
  void freeBook();
  void keepUnconfirmed();
  void forgetUnconfirmed();
  void holdSelf();
  void releaseSelf();
  // The buyer's opaque token for the App Store.
  static Ref<NSString> applicationUsername();

  Ref<NSString> bookID_, revision_, contentType_, title_, author_, coverURL_, bookURL_, currency_, channel_;
  Ref<NSString> couponID_, iapProductID_, orderID_, receiptBase64_;
  Ref<SKProduct> iapProduct_;
  float price_ = 0;
  id districts_;
  Weak<NSObject> delegate_;
  bool isTrialBook_ = false, isRecommendedBook_ = false;
  bool isPaidBook_ = false, isFreeBook_ = false, isUpgradeDownload_ = false;
  bool batchMode_ = false, restoreMode_ = false, resuming_ = false;
  std::vector<Ref<BookInfo>> booksToUpdate_;
  std::function<void()> cancelBlock_, completionBlock_;
  RunLoop::Token cancelStateTimer_ = 0;
  int32_t lastState_ = -1;
  Ref<NSObject> keepAlive_;
};

// A store book paid with the reading currency: a price-only order, the
// balance check, the user's confirmation (state 9), the real order; a
// short balance offers recharge tiers (state 12), buys the chosen one at
// the App Store, has the service credit its receipt and starts again from
// the price-only order. Made with initWithRechargeValue it only tops the
// currency up by at least that amount. Amounts compare in whole
// hundredths. It never restores.
class VelcoinPurchaseTask : public StorePurchaseTask {
  NS_CLASS(VelcoinPurchaseTask, StorePurchaseTask)
 public:
  Ref<VelcoinPurchaseTask> initWithRechargeValue(long long value);
  Ref<StorePurchaseTask> initWithBookID_receiptToRestore(const Ref<NSString>&, const Ref<NSData>&) { return nullptr; }
  void restoreBook() override {}

  void purchase() override;
  void createOrder() override;
  virtual void createTrueOrder();
  void onUserConformPay();
  void onUserSelecteIapItem(const Ref<NSDictionary>& tier);
  void purchaseIAPProduct() override;
  void onIAPPurchaseFinish() override;
  void verifyIAP() override;

  long long rechargeValue() const { return rechargeValue_; }
  bool isEnough() const { return isEnough_; }
  void setIsEnough(bool e) { isEnough_ = e; }
  bool userConfirmed() const { return userConfirmed_; }
  const Ref<NSString>& tempRechargeId() const { return tempRechargeId_; }
  const Ref<NSArray>& purchaseItemList() const { return purchaseItemList_; }
  long long balance() const { return balance_; }
  void setBalance(long long b) { balance_ = b; }

  // A price in currency units as whole hundredths, halves away from zero.
  static long long hundredths(double units);
  // The tiers of at least the amount, in their order; else the last tier
  // alone; empty without tiers.
  static Ref<NSArray> tiersCovering(const Ref<NSArray>& tiers, long long amount);

  // Tests of the screens that start purchases: with the switch on,
  // purchase only records the task, and the test ends it.
  static void setRecordOnly(bool on);
  void completePurchase();
  void cancelPurchase();
  bool ended() const { return ended_; }
  // The recorded tasks that have not ended, oldest first.
  static std::vector<Ref<VelcoinPurchaseTask>> startedTasks();
  static void clearStartedTasks();

 protected:
  void sendOrder(const Ref<NSDictionary>& fields, std::function<void(const Ref<NSDictionary>&, bool)> done);
  void onPriceOnlyAnswer(const Ref<NSDictionary>& answer, bool failed);
  void onTrueOrderAnswer(const Ref<NSDictionary>& answer, bool failed);
  void offerTiersFor(long long shortfall);
  // A price-only answer of 0 or 10003: the book is already paid (the
  // answer's "price" is not 0) or free at `price`, or asks whether to take
  // it free now; the task finishes either way.
  void onPaidOrFreeAnswer(const Ref<NSDictionary>& answer, double price);
  // "%d:%@" of the result and "msg", the fallback when it has none.
  static Ref<NSString> refusal(const Ref<NSDictionary>& answer);
  Ref<class RechargeManager> rechargeManager() const;
  Ref<NSString> paymentName() const;

  long long rechargeValue_ = 0;
  bool isEnough_ = false, userConfirmed_ = false;
  Ref<NSString> tempRechargeId_;
  Ref<NSArray> purchaseItemList_;
  long long balance_ = 0;

 private:
  bool ended_ = false;
};
