#include "Classes/Personal/Header/UserMessageBox.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Platform/Foundation/Header/NSDate.h"

namespace {
double Now() { return NSDate::date()->timeIntervalSince1970(); }
}  // namespace

void UserMessageBox::registerWithAccountManager() {
  AccountManager::registerMaker<AccountManagerSlot::messageBox, UserMessageBox>(
      [](const Ref<AccountManager>& hub) { return UserMessageBox::alloc()->initWithAccountManager(hub); });
}

Ref<UserMessageBox> UserMessageBox::initWithAccountManager(const Ref<AccountManager>& hub) {
  {
    std::lock_guard lock(mutex_);
    hub_ = hub;
  }
  checkNewMessage();
  return std::static_pointer_cast<UserMessageBox>(self());
}

bool UserMessageBox::signedIn() const {
  auto hub = hub_.lock();
  return hub && hub->isLoggedIn();
}

void UserMessageBox::checkNewMessageIfNeeded() {
  double next;
  {
    std::lock_guard lock(mutex_);
    next = nextUpdateTime_;
  }
  if (signedIn() && Now() > next) checkNewMessage();
}

void UserMessageBox::checkNewMessage() {
  // The next check is a minute away whatever comes of this one.
  {
    std::lock_guard lock(mutex_);
    nextUpdateTime_ = Now() + 60;
  }
  if (!signedIn()) return;
  std::lock_guard lock(mutex_);
  ++requests_;
}

void UserMessageBox::resetMessageBox() {
  std::lock_guard lock(mutex_);
  unread_ = unreadSystem_ = 0;
  nextUpdateTime_ = Now();
}

int64_t UserMessageBox::unreadMessageCount() const {
  std::lock_guard lock(mutex_);
  return unread_;
}
int64_t UserMessageBox::unreadSystemCount() const {
  std::lock_guard lock(mutex_);
  return unreadSystem_;
}
double UserMessageBox::nextUpdateTime() const {
  std::lock_guard lock(mutex_);
  return nextUpdateTime_;
}
int UserMessageBox::requestCount() const {
  std::lock_guard lock(mutex_);
  return requests_;
}
