// The account's client of the service's own feed: a note (type 1) or a
// book (type 2) posted to the user's followers. Handlers run on the main
// thread.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/Foundation.h"

class AccountManager;

class SorvelFeedHelper : public NSObject {
  NS_CLASS(SorvelFeedHelper, NSObject)
 public:
  static constexpr size_t kMaxAnswerBytes = 1u << 20;
  // Fills the account hub's slot with a helper made for the hub.
  static void registerWithAccountManager();
  Ref<SorvelFeedHelper> initWithAccountManager(const Ref<AccountManager>& hub);

  // Each entry of the dictionary is a form field. The failure gets the
  // answer's "result", or -1 for an HTTP status of 400 or more, an
  // unreadable answer or a transport failure; an unknown type fails with
  // -1 and sends nothing.
  void addFeedWithType_data_complete_failed(NSInteger type, const Ref<NSDictionary>& data,
                                            std::function<void()> complete, std::function<void(NSInteger)> failed);

 private:
  Weak<AccountManager> hub_;
};
