// A store book put on the shelf, as far as it is built here: finishing the
// purchase records the book in the signed-in user's library (not yet on
// the device) and queues its download. Payment is not built: the price,
// currency, channel and districts are kept as given.
#pragma once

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

 private:
  Ref<NSString> bookID_, revision_, contentType_, title_, coverURL_, bookURL_, currency_, channel_;
  double price_ = 0;
  id districts_;
  Weak<NSObject> delegate_;
};
