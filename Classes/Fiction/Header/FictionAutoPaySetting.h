// The account's automatic-payment choices of serial fictions, kept in
// memory: which fictions pay their next chapters by themselves. The
// purchase flow that reads them lands later.
#pragma once

#include <mutex>
#include <set>
#include <string>

#include "Platform/Foundation/Header/NSString.h"

class AccountManager;

class FictionAutoPaySetting : public NSObject {
  NS_CLASS(FictionAutoPaySetting, NSObject)
 public:
  // Fills the account hub's slot with a fresh setting.
  static void registerWithAccountManager();

  // A fiction never chosen either way follows the default.
  void setDefaultAutoPay(bool on);
  bool defaultAutoPay() const;
  bool fictionIsAutoPay(const Ref<NSString>& bookID) const;
  void setFictionAutoPay(const Ref<NSString>& bookID, bool on);

 private:
  mutable std::mutex mutex_;
  bool defaultAutoPay_ = false;
  std::set<std::string> on_, off_;
};
