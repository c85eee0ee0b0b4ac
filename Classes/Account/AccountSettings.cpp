#include "Classes/Account/Header/AccountSettings.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Keychain.h"
#include "Classes/Account/SettingsFile.h"

namespace {

constexpr NSConstantString kFileName{"AccountSettings.plist"};
constexpr NSConstantString kUserEmail{"userEmail"};
constexpr NSConstantString kNickname{"userNickname"};
constexpr NSConstantString kIcon{"userIconUrl"};
constexpr NSConstantString kSignature{"signatrue"};
constexpr NSConstantString kAnonymous{"isAnonymous"};
constexpr NSConstantString kLastSyncStatus{"lastSyncStatus"};
constexpr NSConstantString kLastSyncTime{"lastSyncTime"};

}  // namespace

Ref<AccountSettings> AccountSettings::initWithUserID_anonymous(const Ref<NSString>& userID, bool anonymous) {
  anonymous_ = anonymous;
  userEmail_ = anonymous || !userID || userID->length() == 0 ? nullptr : userID;
  auto dir = AccountManager::userDataDirForUser(userEmail_, anonymous_);
  if (dir) {
    path_ = dir->stringByAppendingPathComponent(kFileName);
    keychainAccount_ = dir->lastPathComponent();
  }
  auto values = SettingsFile::read(path_);
  nickname_ = SettingsFile::text(values, kNickname);
  icon_ = SettingsFile::text(values, kIcon);
  signature_ = SettingsFile::text(values, kSignature);
  lastSyncStatus_ = SettingsFile::integer(values, kLastSyncStatus, 0);
  if (lastSyncStatus_ < 0 || lastSyncStatus_ > 3) lastSyncStatus_ = 0;
  lastSyncTime_ = SettingsFile::real(values, kLastSyncTime, 0);
  return self();
}

Ref<NSString> AccountSettings::userEmail() const { return userEmail_; }

Ref<NSString> AccountSettings::userEmailOrEmpty() const {
  return userEmail_ ? userEmail_ : NSString::string();
}

Ref<NSString> AccountSettings::userNickname() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return nickname_;
}

void AccountSettings::setUserNickname(const Ref<NSString>& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  nickname_ = name;
}

Ref<NSString> AccountSettings::userIconUrl() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return icon_;
}

void AccountSettings::setUserIconUrl(const Ref<NSString>& url) {
  std::lock_guard<std::mutex> lock(mutex_);
  icon_ = url;
}

Ref<NSString> AccountSettings::signatrue() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return signature_;
}

void AccountSettings::setSignatrue(const Ref<NSString>& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  signature_ = text;
}

bool AccountSettings::isAnonymousLoggedIn() const {
  auto t = token();
  return anonymous_ && t && t->length() > 0;
}

bool AccountSettings::isVkAccount() const {
  return !anonymous_ && userEmail_ && userEmail_->length() > 0 && !userEmail_->containsString("@"_ns);
}

Ref<NSString> AccountSettings::token() const {
  if (!userEmail_ && !anonymous_) return nullptr;
  return AccountKeychain::read(AccountKeychain::kTokenService, keychainAccount_);
}

void AccountSettings::setToken(const Ref<NSString>& token) {
  if (!userEmail_ && !anonymous_) return;  // nobody holds no session
  AccountKeychain::write(AccountKeychain::kTokenService, keychainAccount_, token);
}

Ref<NSString> AccountSettings::vkPassToken() const {
  if (!userEmail_) return nullptr;
  return AccountKeychain::read(AccountKeychain::kPassTokenService, keychainAccount_);
}

void AccountSettings::setVkPassToken(const Ref<NSString>& token) {
  if (!userEmail_) return;
  AccountKeychain::write(AccountKeychain::kPassTokenService, keychainAccount_, token);
}

NSInteger AccountSettings::lastSyncStatus() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastSyncStatus_;
}

void AccountSettings::setLastSyncStatus(NSInteger status) {
  std::lock_guard<std::mutex> lock(mutex_);
  lastSyncStatus_ = status;
}

double AccountSettings::lastSyncTime() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastSyncTime_;
}

void AccountSettings::setLastSyncTime(double t) {
  std::lock_guard<std::mutex> lock(mutex_);
  lastSyncTime_ = t;
}

bool AccountSettings::saveAccountInfo() {
  if (!path_) return false;
  auto values = NSMutableDictionary::dictionary();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (userEmail_) values->setObject_forKey(userEmail_, kUserEmail);
    if (nickname_) values->setObject_forKey(nickname_, kNickname);
    if (icon_) values->setObject_forKey(icon_, kIcon);
    if (signature_) values->setObject_forKey(signature_, kSignature);
    values->setObject_forKey(box(anonymous_), kAnonymous);
    values->setObject_forKey(box(lastSyncStatus_), kLastSyncStatus);
    values->setObject_forKey(box(lastSyncTime_), kLastSyncTime);
  }
  return SettingsFile::write(path_, values);
}
