// Keeps the device registered with the service's push server and turns a
// received push payload into an alert or a store page. Made by the account
// hub (push slot) with the hub held weakly. Main thread; the requests run
// asynchronously and answer on the main thread.
//
// Payload values of the wrong type count as missing. A payload "url" opens
// through the coordinator's store change, which loads only the service's
// own pages in the store.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/Foundation.h"

class AccountManager;

class PushManager : public NSObject {
  NS_CLASS(PushManager, NSObject)
 public:
  // The hub makes one per process once this is called.
  static void registerWithAccountManager();

  Ref<PushManager> initWithAccountManager(const Ref<AccountManager>& hub);

  Ref<NSString> currentDeviceToken() const { return currentDeviceToken_; }
  void didRegisterForRemoteNotificationsWithDeviceToken(const Ref<NSData>& token);
  void didRegisterForVkPushWithRegId(const Ref<NSString>& regId);
  void didChangeUser();
  void acceptPush_successdBlock_failedBlock(bool accept, std::function<void()> success,
                                            std::function<void(const Ref<NSString>&)> failure);
  void releaseBind();
  void didReceiveRemoteNotification_applicationState(const Ref<NSDictionary>& payload, NSInteger state);
  void showPage(const Ref<NSDictionary>& payload);

  // The token's text: the hexadecimal digits of the data.
  static Ref<NSString> tokenText(const Ref<NSData>& token);
  // The store page a payload names: "channel" and one of "bookid",
  // "fictionid" or "pageurl", and "push"; nil when it names none.
  static Ref<NSDictionary> pageParametersForPayload(const Ref<NSDictionary>& payload);
  // The alert text: "aps"/"alert", or its "body".
  static Ref<NSString> messageOfPayload(const Ref<NSDictionary>& payload);

  static void registerMethods(NSMethodTable& t);

 protected:
  // Asks the library for the purchased list again (a "personal" push).
  virtual void refreshPurchasedBooks();

 private:
  // POST path under the push root with the token; reply handed to done
  // (nil on failure) when given.
  void send(const char* path, const Ref<NSString>& token, std::function<void(const Ref<NSData>&)> done);
  Ref<NSString> currentDeviceToken_;
  Weak<AccountManager> accountManager_;
};
