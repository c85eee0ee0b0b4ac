// The account's social client, as far as the screens ask it: whether it is
// time to check the unread social messages. The requests land with the
// social screens; until then each check that would ask is counted.
#pragma once

#include <mutex>

#include "Platform/Foundation/Header/NSObject.h"

class AccountManager;

class SocialManager : public NSObject {
  NS_CLASS(SocialManager, NSObject)
 public:
  // Fills the account hub's slot with a manager made for the hub.
  static void registerWithAccountManager();
  // Seconds between checks, shared by every manager of the process (600 at
  // start; the service may lengthen it).
  static double checkInterval();
  static void setCheckInterval(double seconds);

  // Holds the hub weakly and checks at once.
  Ref<SocialManager> initWithAccountManager(const Ref<AccountManager>& hub);

  // Checks when the user is signed in and the next check time has passed.
  void checkUnreadMessagesIfNeed();
  // Signed in: puts the next check an interval ahead and asks.
  void checkUnreadMessages();

  // Seconds since 1970.
  double nextUpdateTime() const;
  int requestCount() const;

 private:
  bool signedIn() const;
  mutable std::mutex mutex_;
  Weak<AccountManager> hub_;
  double nextUpdateTime_ = 0;
  int requests_ = 0;
};
