// The account service: the device's identity (device id, name, app id and
// the anonymous device pair) and the sign-in flows with the book service:
// registering and signing in with an e-mail and password, the anonymous
// device account, signing out, the token check and what an expired token
// does.
//
// The password goes only into the body of the sign-in request: it is never
// kept, logged or shown. The session token is kept in the keychain. Blocks
// run on the main thread; a failure hands over the message key of the
// localized string tables to show.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/Foundation.h"

class AccountManager;

inline constexpr NSConstantString kReadingDataSyncBeginNotification{"kReadingDataSyncBeginNotification"};
inline constexpr NSConstantString kReadingDataSyncFinishNotification{"kReadingDataSyncFinishNotification"};
inline constexpr NSConstantString kReadingDataSyncFailNotification{"kReadingDataSyncFailNotification"};

// The user default that names the account in use, and the e-mail of the
// last sign-in.
inline constexpr NSConstantString kLastAccountDefaultsKey{"lastAccount"};
inline constexpr NSConstantString kLastLoginEmailDefaultsKey{"lastLoginEmail"};
// Info.plist: the key of the anonymous device pair, shared with the service.
inline constexpr NSConstantString kDeviceKeyInfoKey{"SorvelDeviceKey"};

// An answer of the account service, read with caps: what a sign-in needs.
struct QVAccountAnswer {
  NSInteger code = -1;  // -1: no answer that can be read
  Ref<NSString> userID, token, nickname, iconURL;
  Ref<NSString> userName;  // a passport profile's
};

class SorvelAccount : public NSObject {
  NS_CLASS(SorvelAccount, NSObject)
 public:
  using Block = std::function<void()>;
  using FailBlock = std::function<void(const Ref<NSString>& messageKey)>;

  // An answer is a few hundred bytes; the reader refuses more than this.
  static constexpr NSUInteger kMaxAnswerBytes = 64 * 1024;
  static constexpr NSUInteger kMaxTokenLength = 1024;
  static constexpr NSUInteger kMaxUserIDLength = 254;

  Ref<SorvelAccount> initWithAccountManager(const Ref<AccountManager>& hub);
  ~SorvelAccount() override;

  // "D002-" (pad) or "D003-" (phone) and a UUID: made once, kept in the
  // keychain and the user settings, cached for the process.
  static Ref<NSString> deviceID();
  static void forgetCachedDeviceID();  // tests: a new process
  static Ref<NSString> deviceName();   // "<machine>(<system name> <version>)"
  static Ref<NSString> appID();        // "QvReader.iPad" or "QvReader.iPhone"
  // Hex HMAC-SHA-256 of "<device id>&<timestamp>" under the device key
  // setting; nil when the key is not set.
  static Ref<NSString> encryptDeivceIDWithTimestamp(const Ref<NSString>& timestamp);

  // A user (not the anonymous account) holds a session.
  bool isLogin();

  void registerWithEmail_password_block_failBlock(const Ref<NSString>& email,
                                                  const Ref<NSString>& password, Block block,
                                                  FailBlock failBlock);
  void loginWithEmail_password_block_failBlock(const Ref<NSString>& email, const Ref<NSString>& password,
                                               Block block, FailBlock failBlock);
  void loginAnonymousWithBlock_failBlock(Block block, FailBlock failBlock);
  // A passport account: a user name without "@" ("account/v0/passport/login").
  void loginWithPassport_password_block_failBlock(const Ref<NSString>& userName, const Ref<NSString>& password,
                                                  Block block, FailBlock failBlock);
  // A signed-in passport account asks for its profile: a non-empty
  // "userName" becomes the nickname and "icon" the avatar (none clears
  // it), saved, then kSorvelAccountModifyFinishNotification. Otherwise, and
  // when the answer fails or comes for an account no longer signed in,
  // nothing changes.
  void refreshUserInfo();
  // Ends the session here and at the service (whose answer is not waited
  // for); the block runs once the account is cleared.
  void logoutWithBlock(Block block);
  // Asks the service whether the session still holds; an expired or
  // revoked one goes to onTokenExpiredWithRetryBlock_andCancelBlock with
  // the fail block as its cancel action.
  void checkTokenWithBlock_failBlock(Block block, Block failBlock);

  // An expired token: unless the account is anonymous and no e-mail of a
  // last sign-in is known, the sign-in prompt shows
  // "TOKEN_EXPIRED_VKACCOUNT_ALERT"; then the cancel action runs. The retry
  // action is never run.
  void onTokenExpiredWithRetryBlock_andCancelBlock(Block retryBlock, Block cancelBlock);
  // What shows the sign-in prompt with a message key (the sign-in screen
  // sets it; tests set their own).
  static void setSignInPrompter(std::function<void(const Ref<NSString>& messageKey)> prompter);

  // The reading-data sync's notifications, kept in the account settings.
  void onSyncStatusChanged(const Ref<NSString>& name);
  void syncNotification(const Ref<NSNotification>& note);

  // Reads an answer of the account service: {"status": {"code"}, "data"}.
  static QVAccountAnswer parseAccountAnswer(const Ref<NSData>& data);
  // The message key for a failed answer.
  static Ref<NSString> messageKeyForCode(NSInteger code);

  static void registerMethods(NSMethodTable& t);

 private:
  void signIn(const Ref<NSString>& url, const Ref<NSString>& email, const Ref<NSString>& password,
              bool anonymous, Block block, FailBlock failBlock, const char* userField = "email");
  Weak<AccountManager> hub_;
};
