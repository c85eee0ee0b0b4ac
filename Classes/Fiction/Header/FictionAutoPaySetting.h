// The account's list of serial fictions whose chapters are bought by
// themselves as the reader reaches them, each with its title, kept in the
// account's "Config/FictionAutoPaySettings.plist"; beside it, in memory
// only, the default of the choice to pay the next chapters automatically.
// Used on the main thread.
#pragma once

#include "Platform/Foundation/Header/Foundation.h"

class AccountManager;

class FictionAutoPaySetting : public NSObject {
  NS_CLASS(FictionAutoPaySetting, NSObject)
 public:
  // Fills the account hub's slot: one object per account; a login change
  // makes the next account's object, which takes over the default.
  static void registerWithAccountManager();

  Ref<FictionAutoPaySetting> initWithAccountManager(const Ref<AccountManager>& manager);
  void loadFromConfig();
  void save();

  // Only a listed serial pays by itself; the default never does.
  bool fictionIsAutoPay(const Ref<NSString>& fictionID) const;
  Ref<NSString> fictionTitleByFictionId(const Ref<NSString>& fictionID) const;
  // A listed serial keeps its first title; nothing is written for it.
  void addFiction_fictionTitle(const Ref<NSString>& fictionID, const Ref<NSString>& title);
  void removeFiction(const Ref<NSString>& fictionID);
  // The listed serials of the library, the most recently read first.
  Ref<NSArray> arrFictionId() const;

  bool defaultAutoPay() const { return defaultAutoPay_; }
  void setDefaultAutoPay(bool on) { defaultAutoPay_ = on; }
  Ref<NSMutableDictionary> dictFiction();
  void setDictFiction(const Ref<NSMutableDictionary>& d) { dictFiction_ = d; }
  Ref<AccountManager> accountManager() const { return accountManager_.lock(); }
  void setAccountManager(const Ref<AccountManager>& m) { accountManager_ = m; }

 private:
  Ref<NSString> file() const;
  Ref<NSMutableDictionary> dictFiction_;
  bool defaultAutoPay_ = false;
  Weak<AccountManager> accountManager_;
};
