// The account's message box, as far as the screens ask it: whether it is
// time to ask the service for new message counts. The request itself and
// the message centre land with the personal centre; until then each check
// that would ask is counted.
#pragma once

#include <mutex>

#include "Platform/Foundation/Header/NSObject.h"

class AccountManager;

class UserMessageBox : public NSObject {
  NS_CLASS(UserMessageBox, NSObject)
 public:
  // Fills the account hub's slot with a box made for the hub.
  static void registerWithAccountManager();

  // Holds the hub weakly and checks at once.
  Ref<UserMessageBox> initWithAccountManager(const Ref<AccountManager>& hub);

  // Checks when a user is signed in and the next check time has passed.
  void checkNewMessageIfNeeded();
  // Puts the next check a minute ahead, then asks when a user is signed in.
  void checkNewMessage();
  // Both counts to 0 and the next check to now; neither saves nor posts.
  void resetMessageBox();

  int64_t unreadMessageCount() const;
  int64_t unreadSystemCount() const;
  // Seconds since 1970.
  double nextUpdateTime() const;
  // Count requests that would have gone to the service.
  int requestCount() const;

 private:
  bool signedIn() const;
  mutable std::mutex mutex_;
  Weak<AccountManager> hub_;
  double nextUpdateTime_ = 0;
  int64_t unread_ = 0, unreadSystem_ = 0;
  int requests_ = 0;
};
