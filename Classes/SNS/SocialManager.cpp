#include "Classes/SNS/Header/SocialManager.h"

#include <atomic>

#include "Classes/Account/Header/AccountManager.h"
#include "Platform/Foundation/Header/NSDate.h"

namespace {
double Now() { return NSDate::date()->timeIntervalSince1970(); }
std::atomic<double>& Interval() {
  static std::atomic<double> seconds{600};
  return seconds;
}
}  // namespace

double SocialManager::checkInterval() { return Interval().load(); }

void SocialManager::setCheckInterval(double seconds) {
  // Only a longer wait than a minute is taken from the service.
  if (seconds > 60) Interval() = seconds;
}

void SocialManager::registerWithAccountManager() {
  AccountManager::registerMaker<AccountManagerSlot::socialManager, SocialManager>(
      [](const Ref<AccountManager>& hub) { return SocialManager::alloc()->initWithAccountManager(hub); });
}

Ref<SocialManager> SocialManager::initWithAccountManager(const Ref<AccountManager>& hub) {
  {
    std::lock_guard lock(mutex_);
    hub_ = hub;
  }
  checkUnreadMessages();
  return std::static_pointer_cast<SocialManager>(self());
}

bool SocialManager::signedIn() const {
  auto hub = hub_.lock();
  return hub && hub->isLoggedIn();
}

void SocialManager::checkUnreadMessagesIfNeed() {
  double next;
  {
    std::lock_guard lock(mutex_);
    next = nextUpdateTime_;
  }
  if (signedIn() && Now() > next) checkUnreadMessages();
}

void SocialManager::checkUnreadMessages() {
  if (!signedIn()) return;
  std::lock_guard lock(mutex_);
  nextUpdateTime_ = Now() + checkInterval();
  ++requests_;
}

double SocialManager::nextUpdateTime() const {
  std::lock_guard lock(mutex_);
  return nextUpdateTime_;
}
int SocialManager::requestCount() const {
  std::lock_guard lock(mutex_);
  return requests_;
}
