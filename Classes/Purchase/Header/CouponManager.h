// The signed-in user's valid coupons, fetched from the store each time
// (nothing is cached): those not yet expired, the smallest first.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/Foundation/Header/NSData.h"
#include "Platform/Foundation/Header/NSObject.h"

class AccountManager;

class CouponManager : public NSObject {
  NS_CLASS(CouponManager, NSObject)
 public:
  // Answers above this are not read.
  static constexpr size_t kAnswerMaxBytes = size_t{1} << 20;
  // The failure code when the service gave no "result" (not signed in, an
  // HTTP error, an unreadable answer, no answer).
  static constexpr NSInteger kNoResult = -1;

  // The account hub makes one per user.
  static void registerWithAccountManager();

  Ref<CouponManager> initWithAccountManager(const Ref<AccountManager>& hub);
  Ref<AccountManager> accountManager() const { return hub_.lock(); }

  // Main thread; exactly one of the blocks runs, on the main thread.
  void getCouponListWithCompleteBlock_failed(std::function<void(const Ref<NSArray>&)> complete,
                                             std::function<void(NSInteger code)> failed);

  // An answer read: the coupons valid at now (seconds since 1970), by
  // value ascending; nil with the failure code in *code otherwise.
  static Ref<NSArray> couponsOfAnswer(NSInteger status, const Ref<NSData>& body, double now, NSInteger* code);

 private:
  Weak<AccountManager> hub_;
};
