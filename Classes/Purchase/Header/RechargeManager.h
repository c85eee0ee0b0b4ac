// The reading currency of one account: recharge tiers, the balance in the
// App Store environment its purchases belong to, crediting paid top-ups by
// their receipts, and the store of top-ups paid but not yet credited.
//
// The pending store is kept in the keychain (service
// "com.sorvel.com.velcoin.iap"), per buyer: an item's account name is the
// buyer's App Store token, "." and a recharge order id (a UUID); one item
// per original transaction. Every purchased receipt is kept there before
// its transaction is finished, so no paid top-up is lost to a crash.
//
// The "sync" operations block on the network and must not run on the main
// thread; completions run on the main thread.
#pragma once

#include <functional>

#include "Classes/Purchase/Header/RechargeModel.h"
#include "Platform/Foundation/Header/Foundation.h"

class AccountManager;

inline constexpr NSConstantString kReadingUserBalanceChangedNotification{"kReadingUserBalanceChangedNotification"};
inline constexpr const char* kPendingRechargeService = "com.sorvel.com.velcoin.iap";

class RechargeManager : public NSObject {
  NS_CLASS(RechargeManager, NSObject)
 public:
  // The hub makes one per account; purchased receipts are kept from then on.
  static void registerWithAccountManager();
  // Keeps every purchased receipt in the pending store of its buyer before
  // the App Store transaction finishes.
  static void installReceiptKeeper();

  Ref<RechargeManager> initWithAccountManager(const Ref<AccountManager>& hub);
  Ref<RechargeManager> init() { return initWithAccountManager(nullptr); }

  // The signed-in buyer's App Store token (hash of the user id, or of the
  // device id for the anonymous account).
  static Ref<NSString> buyerToken();
  // ------------------------------------------------------- pending store
  // The recharge order ids of the current buyer's kept receipts.
  Ref<NSArray> uncompletedChargeOrderId() const;
  Ref<NSString> iapReceiptForRechargeOrderId(const Ref<NSString>& orderID) const;
  bool saveIapReceipt_chargeOrderId(const Ref<NSString>& receipt, const Ref<NSString>& orderID) const;
  bool removeIapReceiptByChargeOrderId(const Ref<NSString>& orderID) const;
  // Keeps a receipt for a buyer under a new recharge order id, replacing
  // the item of the same original transaction; answers the order id.
  static Ref<NSString> keepReceipt(const Ref<NSString>& buyer, const Ref<NSString>& receipt);
  // Drops the buyer's item of a transaction (once credited or verified).
  static void forgetTransaction(const Ref<NSString>& buyer, const Ref<NSString>& originalTransactionID);
  // The buyer's kept receipt of a transaction; nil when none is kept.
  static Ref<NSString> keptReceiptOfTransaction(const Ref<NSString>& buyer, const Ref<NSString>& originalTransactionID);

  // --------------------------------------------------------------- service
  Ref<NSArray> syncRechargeTiers() const;
  Ref<RechargeModel> syncBalanceWithSandbox(bool sandbox) const;
  Ref<RechargeModel> syncBalance() const;
  Ref<NSDictionary> syncCheckBillWithTransactionIds(const Ref<NSArray>& ids) const;
  void asyncBalanceWithCompletion(std::function<void(const Ref<RechargeModel>&)> completion);
  void asyncRechargeTiersWithCompletion(std::function<void(const Ref<NSArray>&)> completion);
  // Credits one transaction's receipt; the completion gets the answer when
  // the status is below 400 and its "result" is 0, else nil. A credited
  // receipt leaves the pending store.
  void rechargeWithIOS6Receipt_completion(const Ref<NSString>& receipt,
                                          std::function<void(const Ref<NSDictionary>&)> completion);
  void rechargeWithIOS7Receipt_transactionIds_completion(const Ref<NSString>& receipt, const Ref<NSArray>& ids,
                                                         std::function<void(bool)> completion);
  // The environment a receipt names: 1 sandbox, 2 production (also for a
  // receipt that cannot be read).
  static NSInteger environmentOfReceipt(const Ref<NSString>& receiptBase64);
  // The top-ups paid but not credited, newest first: the buyer's kept
  // receipts and the app receipt's tier transactions the bill check does
  // not report as credited (kept receipts it reports go). nil when the
  // bill check fails. Blocks on the network.
  Ref<NSArray> getFailedRechargeReceipts() const;
  // The one transaction of a receipt: "product-id", "original-transaction-id",
  // "original-purchase-date-ms"; nil when it cannot be read.
  static Ref<NSDictionary> transactionOfReceipt(const Ref<NSString>& receiptBase64);
  static constexpr size_t kAnswerMaxBytes = size_t{1} << 20;

  // ------------------------------------------------ the service's answers
  // A body read as a JSON object; nil when empty, larger than
  // kAnswerMaxBytes or not an object.
  static Ref<NSDictionary> answerOfBody(const Ref<NSData>& body);
  // Credited (or checked): a status below 400 and a numeric "result" of 0;
  // an answer without one is not.
  static bool isCredited(NSInteger status, const Ref<NSDictionary>& answer);
  // The tiers of a tier answer in key order ("productId", "cnyNum",
  // "velcoinNum"); nil for a non-zero "code", empty without an answer.
  static Ref<NSArray> tiersOfAnswer(const Ref<NSDictionary>& answer);
  // The transaction ids a bill check reports as credited.
  static Ref<NSSet> billedTransactionsOfAnswer(const Ref<NSDictionary>& answer);

 private:
  Weak<AccountManager> hub_;
};
