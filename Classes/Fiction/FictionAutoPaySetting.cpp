#include "Classes/Fiction/Header/FictionAutoPaySetting.h"

void FictionAutoPaySetting::setDefaultAutoPay(bool on) {
  std::lock_guard lock(mutex_);
  defaultAutoPay_ = on;
}

bool FictionAutoPaySetting::defaultAutoPay() const {
  std::lock_guard lock(mutex_);
  return defaultAutoPay_;
}

bool FictionAutoPaySetting::fictionIsAutoPay(const Ref<NSString>& bookID) const {
  std::lock_guard lock(mutex_);
  if (!bookID) return false;
  std::string id = bookID->utf8();
  if (on_.count(id)) return true;
  if (off_.count(id)) return false;
  return defaultAutoPay_;
}

void FictionAutoPaySetting::setFictionAutoPay(const Ref<NSString>& bookID, bool on) {
  if (!bookID) return;
  std::lock_guard lock(mutex_);
  std::string id = bookID->utf8();
  (on ? on_ : off_).insert(id);
  (on ? off_ : on_).erase(id);
}

#include "Classes/Account/Header/AccountManager.h"

void FictionAutoPaySetting::registerWithAccountManager() {
  AccountManager::registerMaker<AccountManagerSlot::fictionAutoPaySetting, FictionAutoPaySetting>(
      [](const Ref<AccountManager>&) { return FictionAutoPaySetting::new_(); });
}
