// Chapters of a serial, or the whole serial, paid with the reading
// currency: a price-only order on the serial payment endpoint, the balance
// check against the order's full price, the confirmation (state 9, or none
// with defaultUserConform once the balance covers it), the real order, and
// the chapters recorded as bought in the library (state 4). A short
// balance offers tiers (state 12) as the currency task does. With autoPay
// every error ends the task without an alert. Main thread.
#pragma once

#include "Classes/Purchase/Header/StorePurchaseTask.h"

class FictionPurchaseTask : public VelcoinPurchaseTask {
  NS_CLASS(FictionPurchaseTask, VelcoinPurchaseTask)
 public:
  // price in currency units, as the caller showed it.
  Ref<FictionPurchaseTask> initWithFictionID_chapterIds_entire_price_title_coverURL_autoPay_defaultUserConform(
      const Ref<NSString>& fictionID, const Ref<NSArray>& chapterIds, bool entire, double price,
      const Ref<NSString>& title, const Ref<NSString>& coverURL, bool autoPay, bool defaultUserConform);
  Ref<FictionPurchaseTask> initWithFictionID_chapterIds_entire_price_title_coverURL(
      const Ref<NSString>& fictionID, const Ref<NSArray>& chapterIds, bool entire, double price,
      const Ref<NSString>& title, const Ref<NSString>& coverURL) {
    return initWithFictionID_chapterIds_entire_price_title_coverURL_autoPay_defaultUserConform(
        fictionID, chapterIds, entire, price, title, coverURL, false, false);
  }

  bool validateTask() const;
  void purchase() override;
  void purchaseIfLoggedIn() override;
  void createOrder() override;
  void createTrueOrder() override;
  Ref<BookInfo> finishPurchase() override;
  void onGeneralError_withTitle_retry(const Ref<NSString>& message, const Ref<NSString>& title,
                                      std::function<void()> retry) override;

  double totalPrice() const { return totalPrice_; }
  const Ref<NSString>& fictionId() const { return fictionId_; }
  const Ref<NSArray>& chapterIds() const { return chapterIds_; }
  bool entire() const { return entire_; }
  bool autoPay() const { return autoPay_; }
  bool defaultUserConform() const { return defaultUserConform_; }
  const id& discount() const { return discount_; }

 private:
  Ref<NSMutableDictionary> orderFields() const;
  void send(const Ref<NSDictionary>& fields, std::function<void(const Ref<NSDictionary>&, bool)> done);
  void onFictionPriceOnlyAnswer(const Ref<NSDictionary>& answer, bool failed);
  void onFictionOrderAnswer(const Ref<NSDictionary>& answer, bool failed);
  void refreshDetail();
  void refreshListThenReport(const Ref<NSDictionary>& answer);

  double totalPrice_ = 0;
  Ref<NSString> fictionId_;
  Ref<NSArray> chapterIds_;
  bool entire_ = false, autoPay_ = false, defaultUserConform_ = false;
  id discount_;
};
