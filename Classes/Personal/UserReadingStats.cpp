#include "Classes/Personal/Header/UserReadingStats.h"

#include <algorithm>

#include "Classes/Account/Header/AccountManager.h"

void UserReadingStats::registerWithAccountManager() {
  AccountManager::registerMaker<AccountManagerSlot::readingStats, UserReadingStats>(
      [](const Ref<AccountManager>&) { return UserReadingStats::new_(); });
}

void UserReadingStats::completeReadBook(const std::string& bookId) {
  std::lock_guard lock(mutex_);
  if (bookId.empty()) return;
  for (const auto& b : completed_)
    if (b == bookId) return;
  completed_.push_back(bookId);
}

std::vector<std::string> UserReadingStats::completedBooks() const {
  std::lock_guard lock(mutex_);
  return completed_;
}

void UserReadingStats::addReadTime(double seconds) {
  std::lock_guard lock(mutex_);
  readTime_ += seconds;
}

double UserReadingStats::readTime() const {
  std::lock_guard lock(mutex_);
  return readTime_;
}

double UserReadingStats::newReadTime() const {
  std::lock_guard lock(mutex_);
  return readTime_ - reported_ > 0 ? readTime_ - reported_ : 0;
}

void UserReadingStats::resetReadTime(double reported) {
  std::lock_guard lock(mutex_);
  if (reported > 0) reported_ = std::min(readTime_, reported_ + reported);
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

long long UserReadingStats::totalReadingBooks() const {
  std::lock_guard lock(mutex_);
  return totalReadingBooks_;
}

void UserReadingStats::setTotalReadingBooks(long long books) {
  std::lock_guard lock(mutex_);
  totalReadingBooks_ = books;
}

void UserReadingStats::notifyStatsChange() {
  NSNotificationCenter::defaultCenter()->postNotificationName_object(kReadingStatsChangeNotification, self());
}
