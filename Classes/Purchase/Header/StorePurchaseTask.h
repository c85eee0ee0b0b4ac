// A store book put on the shelf, as far as it is built here: finishing the
// purchase records the book in the signed-in user's library (not yet on
// the device) and queues its download. Payment is not built: the price,
// currency, channel and districts are kept as given.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "Platform/Foundation/Header/Foundation.h"

class BookInfo;

class StorePurchaseTask : public NSObject {
  NS_CLASS(StorePurchaseTask, NSObject)
 public:
  Ref<StorePurchaseTask> initWithBookID_revision_contentType_title_coverURL_bookURL(
      const Ref<NSString>& bookID, const Ref<NSString>& revision, const Ref<NSString>& contentType,
      const Ref<NSString>& title, const Ref<NSString>& coverURL, const Ref<NSString>& bookURL);
  void setPrice(double p) { price_ = p; }
  double price() const { return price_; }
  void setCurrency(const Ref<NSString>& c) { currency_ = c; }
  const Ref<NSString>& currency() const { return currency_; }
  void setChannel(const Ref<NSString>& c) { channel_ = c; }
  const Ref<NSString>& channel() const { return channel_; }
  void setDelegate(const Weak<NSObject>& d) { delegate_ = d; }
  void setSupportedDistricts(const id& d) { districts_ = d; }
  const id& supportedDistricts() const { return districts_; }
  const Ref<NSString>& bookID() const { return bookID_; }
  const Ref<NSString>& revision() const { return revision_; }
  const Ref<NSString>& bookURL() const { return bookURL_; }
  // Records the book and queues its download; nil when the library has no
  // room for it (no library, no id, or the book is there already).
  Ref<BookInfo> finishPurchase();
  // Run when the user or the task gives up, or when the purchase is done;
  // at most one of them runs, once.
  void setCancelBlock(std::function<void()> b) { cancelBlock_ = std::move(b); }
  void setCompletionBlock(std::function<void()> b) { completionBlock_ = std::move(b); }
  const Ref<NSString>& contentType() const { return contentType_; }
  const Ref<NSString>& title() const { return title_; }
  const Ref<NSString>& coverURL() const { return coverURL_; }
  // The task ends: completed (the book recorded and queued) or cancelled.
  void completePurchase();
  void cancelPurchase();
  bool ended() const { return ended_; }

 private:
  Ref<NSString> bookID_, revision_, contentType_, title_, coverURL_, bookURL_, currency_, channel_;
  double price_ = 0;
  id districts_;
  Weak<NSObject> delegate_;
  std::function<void()> cancelBlock_, completionBlock_;
  bool ended_ = false;
};

// A purchase paid with the in-app currency. Payment is not built: purchase
// records the task among the started ones, where the screens' tests
// complete or cancel it.
class VelcoinPurchaseTask : public StorePurchaseTask {
  NS_CLASS(VelcoinPurchaseTask, StorePurchaseTask)
 public:
  void purchase();
  // The tasks purchase started that have not ended, oldest first.
  static std::vector<Ref<VelcoinPurchaseTask>> startedTasks();
  static void clearStartedTasks();
};
