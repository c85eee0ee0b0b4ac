// Credits, one after the other, top-ups paid at the App Store that the
// service never credited: entries kept with their receipt (a recharge
// order id) one request each, then the ones known only from the app's
// receipt together in one last request. States reach the delegate on the
// main queue: 2 while crediting, at the end 0 when some currency was
// credited, else 4.
#pragma once

#include "Platform/Foundation/Header/Foundation.h"

class VelcoinRechangePackageTask;

class VelcoinRechangePackageTaskDelegate : public virtual NSProtocol {
 public:
  virtual void velcoinRechangePackageTask_stateChange(const Ref<VelcoinRechangePackageTask>& task, int32_t state) = 0;
};

class VelcoinRechangePackageTask : public NSObject {
  NS_CLASS(VelcoinRechangePackageTask, NSObject)
 public:
  Ref<VelcoinRechangePackageTask> initReceipts(const Ref<NSArray>& receipts);
  // One step; each step starts the next, so one call runs the list.
  void rechage();
  void changeStateOnMainThread(int32_t state);

  const Ref<NSArray>& receipts() const { return receipts_; }
  const Ref<NSMutableDictionary>& rechargeDic() const { return rechargeDic_; }
  long long totalFeeCharged() const { return totalFeeCharged_; }
  const Ref<NSMutableArray>& transcationIdsForIOS7() const { return transcationIdsForIOS7_; }
  long long totalFeeForIOS7() const { return totalFeeForIOS7_; }
  long long currentReceiptIndex() const { return currentReceiptIndex_; }
  void setDelegate(const Weak<VelcoinRechangePackageTaskDelegate>& d) { delegate_ = d; }

  // The app receipt as the service takes it: Base64 of the URL-safe
  // alphabet with its padding, CR LF after every 64 characters but the last.
  static Ref<NSString> encodeAppReceipt(const Ref<NSData>& receipt);

 private:
  Ref<NSArray> receipts_;
  Ref<NSMutableDictionary> rechargeDic_;
  long long totalFeeCharged_ = 0;
  Ref<NSMutableArray> transcationIdsForIOS7_;
  long long totalFeeForIOS7_ = 0;
  long long currentReceiptIndex_ = 0;
  Weak<VelcoinRechangePackageTaskDelegate> delegate_;
};
