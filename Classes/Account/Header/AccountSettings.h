// The persisted preferences of one account, in "AccountSettings.plist" of
// its data folder: who it is (the service's e-mail account, a passport
// account, the anonymous account or nobody), nickname, avatar, signature
// and the last reading-data sync. Its tokens are kept in the keychain, never
// in the file. A file that cannot be read, or values of the wrong kind,
// give the defaults.
#pragma once

#include <mutex>

#include "Platform/Foundation/Header/Foundation.h"

class AccountSettings : public NSObject {
  NS_CLASS(AccountSettings, NSObject)
 public:
  // The settings of the account with that id (nil: nobody), or of the
  // anonymous account, read from its file and the keychain.
  Ref<AccountSettings> initWithUserID_anonymous(const Ref<NSString>& userID, bool anonymous);

  // The account id (its e-mail, or the passport id); nil for the anonymous
  // account and for nobody.
  Ref<NSString> userEmail() const;
  Ref<NSString> userEmailOrEmpty() const;
  Ref<NSString> userEmailOrNil() const { return userEmail(); }
  Ref<NSString> userNickname() const;
  void setUserNickname(const Ref<NSString>& name);
  Ref<NSString> userIconUrl() const;
  void setUserIconUrl(const Ref<NSString>& url);
  Ref<NSString> signatrue() const;
  void setSignatrue(const Ref<NSString>& text);

  bool isAnonymous() const { return anonymous_; }
  // Anonymous and holding a token.
  bool isAnonymousLoggedIn() const;
  // Not anonymous, and the account id holds no "@": a passport account.
  bool isVkAccount() const;

  // The session tokens, in the keychain: setting one writes it at once.
  Ref<NSString> token() const;
  void setToken(const Ref<NSString>& token);
  Ref<NSString> vkPassToken() const;
  void setVkPassToken(const Ref<NSString>& token);

  // The last reading-data sync: 1 failed, 2 done, 3 under way; its time in
  // seconds since 1970.
  NSInteger lastSyncStatus() const;
  void setLastSyncStatus(NSInteger status);
  double lastSyncTime() const;
  void setLastSyncTime(double secondsSince1970);

  // The file, the keychain name of the account's items, and writing it.
  Ref<NSString> filePath() const { return path_; }
  Ref<NSString> keychainAccount() const { return keychainAccount_; }
  bool saveAccountInfo();

 private:
  mutable std::mutex mutex_;
  Ref<NSString> path_, keychainAccount_;
  Ref<NSString> userEmail_, nickname_, icon_, signature_;
  bool anonymous_ = false;
  NSInteger lastSyncStatus_ = 0;
  double lastSyncTime_ = 0;
};
