#include "Classes/Personal/Header/UserReadingStats.h"

#include "Classes/Account/Header/AccountManager.h"

void UserReadingStats::registerWithAccountManager() {
  AccountManager::registerMaker<AccountManagerSlot::readingStats, UserReadingStats>(
      [](const Ref<AccountManager>&) { return UserReadingStats::new_(); });
}

void UserReadingStats::addReadTime(double seconds) {
  std::lock_guard lock(mutex_);
  readTime_ += seconds;
}

double UserReadingStats::readTime() const {
  std::lock_guard lock(mutex_);
  return readTime_;
}

bool UserReadingStats::save() {
  std::lock_guard lock(mutex_);
  ++saves_;
  return true;
}

int UserReadingStats::saveCount() const {
  std::lock_guard lock(mutex_);
  return saves_;
}

void UserReadingStats::checkCommitDataIfNeeded() {
  std::lock_guard lock(mutex_);
  ++commitChecks_;
}

int UserReadingStats::commitChecks() const {
  std::lock_guard lock(mutex_);
  return commitChecks_;
}
