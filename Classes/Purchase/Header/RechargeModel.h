// The service's answer about the user's reading-currency assets. Amounts
// are signed 64-bit hundredths of a currency unit.
#pragma once

#include "Platform/Foundation/Header/Foundation.h"

class PurchaseModel : public NSObject {
  NS_CLASS(PurchaseModel, NSObject)
 public:
  Ref<NSString> msg;
  long long result = 0;
};

class BalanceValue : public NSObject {
  NS_CLASS(BalanceValue, NSObject)
 public:
  long long total = 0;
  long long expire_time = 0;  // 0: the permanent balance
  long long type = 0;
  long long used = 0;
  Ref<NSString> user_id;
};

class RechargeModel : public PurchaseModel {
  NS_CLASS(RechargeModel, PurchaseModel)
 public:
  // From the JSON answer; nil for anything that is not an object. Numbers
  // of the wrong kind read as 0.
  static Ref<RechargeModel> modelWithDictionary(const Ref<NSDictionary>& answer);
  std::vector<Ref<BalanceValue>> data;
  long long allBalance() const;
  long long masterBalance() const;
  long long attachBalance() const;
};
