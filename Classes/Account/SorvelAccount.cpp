#include "Classes/Account/Header/SorvelAccount.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/utsname.h>

#include <mutex>

#include "Classes/Account/DeviceValues.h"
#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Account/Keychain.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/UIKit/Header/UIDevice.h"

namespace {

constexpr NSConstantString kDeviceKeychainAccount{"deviceID"};
// The service's codes (its account area).
constexpr NSInteger kCodeBadRequest = 1;
constexpr NSInteger kCodeAccountExists = 1001;
constexpr NSInteger kCodeWrongPassword = 1002;
constexpr NSInteger kCodeTokenExpired = 1003;
constexpr NSInteger kCodeNoAnswer = -1;
constexpr NSInteger kCodeNetwork = -2;
constexpr NSTimeInterval kRequestTimeout = 30;

std::mutex gDeviceMutex;
Ref<NSString> gDeviceID;

std::mutex gPrompterMutex;
std::function<void(const Ref<NSString>&)> gPrompter;

Ref<NSString> devicePrefix() { return AccountDevice::isPad() ? "D002-"_ns : "D003-"_ns; }

bool validDeviceID(const Ref<NSString>& s, const Ref<NSString>& prefix) {
  return s && s->length() > prefix->length() && s->length() <= 64 && s->hasPrefix(prefix);
}

// Printable ASCII only: a token travels in cookies.
bool validToken(const Ref<NSString>& s) {
  if (!s || s->length() == 0 || s->length() > SorvelAccount::kMaxTokenLength) return false;
  for (char c : s->utf8())
    if (c < 0x21 || c > 0x7e) return false;
  return true;
}

bool validText(const Ref<NSString>& s, NSUInteger max) {
  if (!s || s->length() == 0 || s->length() > max) return false;
  for (char16_t c : s->utf16())
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

Ref<NSString> textIn(const Ref<NSDictionary>& d, const char* key) {
  return d ? as<NSString>(d->objectForKey(NSString::fromUTF8(key))) : nullptr;
}

void prompt(const Ref<NSString>& key) {
  std::function<void(const Ref<NSString>&)> p;
  {
    std::lock_guard<std::mutex> lock(gPrompterMutex);
    p = gPrompter;
  }
  if (p) p(key);
}

void recordAccount(const Ref<NSString>& userID, bool anonymous) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  auto record = NSMutableDictionary::of({{"anonymous"_ns, box(anonymous)}});
  if (userID) record->setObject_forKey(userID, "user"_ns);
  defaults->setObject_forKey(record, kLastAccountDefaultsKey);
  if (userID && userID->containsString("@"_ns)) defaults->setObject_forKey(userID, kLastLoginEmailDefaultsKey);
}

}  // namespace

Ref<SorvelAccount> SorvelAccount::initWithAccountManager(const Ref<AccountManager>& hub) {
  hub_ = hub;
  auto center = NSNotificationCenter::defaultCenter();
  for (const Ref<NSString>& name : {Ref<NSString>(kReadingDataSyncBeginNotification),
                                    Ref<NSString>(kReadingDataSyncFinishNotification),
                                    Ref<NSString>(kReadingDataSyncFailNotification)})
    center->addObserver_selector_name_object(self(), "syncNotification:", name, nullptr);
  return self();
}

SorvelAccount::~SorvelAccount() = default;

void SorvelAccount::registerMethods(NSMethodTable& t) {
  t.add("syncNotification:", &SorvelAccount::syncNotification);
}

// ---------------------------------------------------------------- identity

Ref<NSString> SorvelAccount::deviceID() {
  std::lock_guard<std::mutex> lock(gDeviceMutex);
  if (gDeviceID) return gDeviceID;
  auto prefix = devicePrefix();
  auto settings = AccountManager::sharedManager()->userSetting();
  Ref<NSString> kept = settings ? settings->deviceID() : nullptr;
  if (!validDeviceID(kept, prefix)) kept = AccountKeychain::read(AccountKeychain::kDeviceService, kDeviceKeychainAccount);
  if (!validDeviceID(kept, prefix)) kept = prefix->stringByAppendingString(QVUtility::createUUIDString());
  auto inKeychain = AccountKeychain::read(AccountKeychain::kDeviceService, kDeviceKeychainAccount);
  if (!inKeychain || !inKeychain->isEqualToString(kept))
    AccountKeychain::write(AccountKeychain::kDeviceService, kDeviceKeychainAccount, kept);
  if (settings && (!settings->deviceID() || !settings->deviceID()->isEqualToString(kept))) {
    settings->setDeviceID(kept);
    settings->save();
  }
  gDeviceID = kept;
  return kept;
}

void SorvelAccount::forgetCachedDeviceID() {
  std::lock_guard<std::mutex> lock(gDeviceMutex);
  gDeviceID = nullptr;
}

Ref<NSString> SorvelAccount::deviceName() {
  struct utsname u;
  auto machine = UIDeviceUname(&u) == 0 ? NSString::fromUTF8(u.machine) : nullptr;
  auto device = UIDevice::currentDevice();
  return NSString::stringWithFormat("%@(%@ %@)", machine ? machine : ""_ns, device->systemName(),
                                    device->systemVersion());
}

Ref<NSString> SorvelAccount::appID() {
  return AccountDevice::isPad() ? "QvReader.iPad"_ns : "QvReader.iPhone"_ns;
}

Ref<NSString> SorvelAccount::encryptDeivceIDWithTimestamp(const Ref<NSString>& timestamp) {
  auto key = as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey(kDeviceKeyInfoKey));
  if (!key || key->length() == 0 || !timestamp) return nullptr;
  std::string k = key->utf8();
  std::string message = deviceID()->utf8() + "&" + timestamp->utf8();
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!HMAC(EVP_sha256(), k.data(), static_cast<int>(k.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &n))
    return nullptr;
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < n; ++i) {
    hex += digits[out[i] >> 4];
    hex += digits[out[i] & 15];
  }
  return NSString::fromUTF8(hex);
}

// --------------------------------------------------------------- answers

QVAccountAnswer SorvelAccount::parseAccountAnswer(const Ref<NSData>& data) {
  QVAccountAnswer a;
  if (!data || data->length() == 0 || data->length() > kMaxAnswerBytes) return a;
  auto json = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(data, 0, nullptr));
  auto status = json ? as<NSDictionary>(json->objectForKey("status"_ns)) : nullptr;
  auto code = status ? as<NSNumber>(status->objectForKey("code"_ns)) : nullptr;
  if (!code) return a;
  double c = code->doubleValue();
  if (!(c >= -1e9 && c <= 1e9) || c != static_cast<double>(static_cast<NSInteger>(c))) return a;
  a.code = static_cast<NSInteger>(c);
  auto body = as<NSDictionary>(json->objectForKey("data"_ns));
  if (auto s = textIn(body, "user_id"); validText(s, kMaxUserIDLength)) a.userID = s;
  if (auto s = textIn(body, "token"); validToken(s)) a.token = s;
  if (auto s = textIn(body, "nickname"); validText(s, 256)) a.nickname = s;
  if (auto s = textIn(body, "icon"); validText(s, 2048)) a.iconURL = s;
  if (auto s = textIn(body, "userName"); validText(s, 256)) a.userName = s;
  return a;
}

Ref<NSString> SorvelAccount::messageKeyForCode(NSInteger code) {
  switch (code) {
    case kCodeWrongPassword: return "ACCOUNT_ERROR_MSG_WRONG_PWD"_ns;
    case kCodeAccountExists: return "ACCOUNT_ERROR_MSG_USER_EXISTS"_ns;
    case kCodeBadRequest: return "ACCOUNT_ERROR_MSG_INVALID_INPUT"_ns;
    case kCodeNetwork: return "ACCOUNT_ERROR_MSG_NETWORK"_ns;
    case kCodeTokenExpired: return "TOKEN_EXPIRED_VKACCOUNT_ALERT"_ns;
    default: return "ACCOUNT_ERROR_MSG_UNKNOWN"_ns;
  }
}

// ---------------------------------------------------------------- sign-in

bool SorvelAccount::isLogin() {
  auto hub = hub_.lock();
  auto settings = hub ? hub->accountSetting() : nullptr;
  if (!settings || settings->isAnonymous() || !settings->userEmail()) return false;
  auto t = settings->token();
  return t && t->length() > 0;
}

void SorvelAccount::registerWithEmail_password_block_failBlock(const Ref<NSString>& email,
                                                               const Ref<NSString>& password,
                                                               Block block, FailBlock failBlock) {
  if (!validText(email, kMaxUserIDLength) || !email->containsString("@"_ns) || !password ||
      password->length() < 6) {
    if (failBlock) failBlock(messageKeyForCode(kCodeBadRequest));
    return;
  }
  // The new account is signed in (login notification), then announced.
  Weak<SorvelAccount> weak = self();
  auto announce = [weak, block] {
    if (auto me = weak.lock())
      NSNotificationCenter::defaultCenter()->postNotificationName_object(kSorvelAccountSignupFinishNotification, me);
    if (block) block();
  };
  signIn(QVServerURL::sharedInstance()->accountRegister(), email, password, false, std::move(announce),
         std::move(failBlock));
}

void SorvelAccount::loginWithEmail_password_block_failBlock(const Ref<NSString>& email,
                                                            const Ref<NSString>& password, Block block,
                                                            FailBlock failBlock) {
  if (!validText(email, kMaxUserIDLength) || !password || password->length() == 0) {
    if (failBlock) failBlock(messageKeyForCode(kCodeBadRequest));
    return;
  }
  signIn(QVServerURL::sharedInstance()->accountLogin(), email, password, false, std::move(block),
         std::move(failBlock));
}

void SorvelAccount::loginWithPassport_password_block_failBlock(const Ref<NSString>& userName,
                                                               const Ref<NSString>& password, Block block,
                                                               FailBlock failBlock) {
  if (!validText(userName, kMaxUserIDLength) || userName->containsString("@"_ns) || !password ||
      password->length() == 0) {
    if (failBlock) failBlock(messageKeyForCode(kCodeBadRequest));
    return;
  }
  signIn(QVServerURL::sharedInstance()->accountPassportLogin(), userName, password, false, std::move(block),
         std::move(failBlock), "username");
}

void SorvelAccount::loginAnonymousWithBlock_failBlock(Block block, FailBlock failBlock) {
  signIn(QVServerURL::sharedInstance()->accountAnonymous(), nullptr, nullptr, true, std::move(block),
         std::move(failBlock));
}

void SorvelAccount::signIn(const Ref<NSString>& url, const Ref<NSString>& email,
                           const Ref<NSString>& password, bool anonymous, Block block,
                           FailBlock failBlock, const char* userField) {
  auto fail = [failBlock](NSInteger code) {
    if (failBlock) failBlock(messageKeyForCode(code));
  };
  auto target = url ? NSURL::URLWithString(url) : nullptr;
  if (!target) return fail(kCodeNetwork);
  auto request = HTTPFormRequest::requestWithURL(target);
  request->setRequestMethod("POST"_ns);
  request->setTimeOutSeconds(kRequestTimeout);
  if (!anonymous) {
    request->addPostValue_forKey(email, NSString::fromUTF8(userField));
    request->addPostValue_forKey(password, "password"_ns);
  }
  HTTPRequest_QVExtend::appendUserInfo(request);
  Weak<SorvelAccount> weak = self();
  Weak<HTTPFormRequest> weakRequest = request;
  request->setCompletionBlock([weak, weakRequest, anonymous, block, fail] {
    auto me = weak.lock();
    auto r = weakRequest.lock();
    auto hub = me ? me->hub_.lock() : nullptr;
    if (!me || !r || !hub) return;
    QVAccountAnswer a = parseAccountAnswer(r->responseData());
    if (a.code != 0) return fail(a.code);
    // What the answer must hold before anything is kept.
    if (!a.token || (!anonymous && (!a.userID || !AccountManager::userDataDirForUser(a.userID, false))))
      return fail(kCodeNoAnswer);
    auto previous = hub->accountSetting();
    bool sameAccount = previous && previous->isAnonymous() == anonymous &&
                       (anonymous || (previous->userEmail() && previous->userEmail()->isEqualToString(a.userID)));
    if (previous && !sameAccount) previous->setToken(nullptr);  // the old session is over here
    auto settings = AccountSettings::alloc()->initWithUserID_anonymous(anonymous ? nullptr : a.userID, anonymous);
    settings->setToken(a.token);
    if (a.nickname) settings->setUserNickname(a.nickname);
    if (a.iconURL) settings->setUserIconUrl(a.iconURL);
    settings->saveAccountInfo();
    recordAccount(anonymous ? nullptr : a.userID, anonymous);
    hub->accountDidLogin();
    if (block) block();
  });
  request->setFailedBlock([fail] { fail(kCodeNetwork); });
  request->startAsynchronous();
}

void SorvelAccount::refreshUserInfo() {
  auto hub = hub_.lock();
  auto settings = hub ? hub->accountSetting() : nullptr;
  if (!settings || !settings->isVkAccount() || !isLogin()) return;
  auto url = QVServerURL::sharedInstance()->accountPassportProfile();
  auto target = url ? NSURL::URLWithString(url) : nullptr;
  if (!target) return;
  auto request = HTTPRequest::requestWithURL(target);
  request->setTimeOutSeconds(kRequestTimeout);
  request->addRequestHeader_value("accept"_ns, "application/json"_ns);
  HTTPRequest_QVExtend::appendUserInfo(request);
  Weak<SorvelAccount> weak = self();
  Weak<HTTPRequest> weakRequest = request;
  Ref<NSString> asked = settings->userEmail();
  request->setCompletionBlock([weak, weakRequest, asked] {
    auto me = weak.lock();
    auto r = weakRequest.lock();
    auto hub = me ? me->hub_.lock() : nullptr;
    if (!me || !r || !hub || r->responseStatusCode() >= 400) return;
    QVAccountAnswer a = parseAccountAnswer(r->responseData());
    if (a.code != 0) return;
    // An answer for an account that has signed out meanwhile is not kept.
    auto now = hub->accountSetting();
    if (!now || !now->userEmail() || !now->userEmail()->isEqualToString(asked)) return;
    if (a.userName) now->setUserNickname(a.userName);
    now->setUserIconUrl(a.iconURL);
    now->saveAccountInfo();
    NSNotificationCenter::defaultCenter()->postNotificationName_object(kSorvelAccountModifyFinishNotification, me);
  });
  request->startAsynchronous();
}

void SorvelAccount::logoutWithBlock(Block block) {
  auto hub = hub_.lock();
  auto settings = hub ? hub->accountSetting() : nullptr;
  if (!hub || !settings || (!settings->userEmail() && !settings->isAnonymous())) {
    if (block) block();
    return;
  }
  hub->accountWillLogout();
  if (!settings->isAnonymous()) {
    auto url = QVServerURL::sharedInstance()->accountLogout();
    if (auto target = url ? NSURL::URLWithString(url) : nullptr) {
      auto request = HTTPFormRequest::requestWithURL(target);
      request->setRequestMethod("POST"_ns);
      request->setTimeOutSeconds(kRequestTimeout);
      HTTPRequest_QVExtend::appendUserInfo(request);  // while the session is still here
      request->startAsynchronous();
    }
  }
  settings->setToken(nullptr);
  settings->setVkPassToken(nullptr);
  NSUserDefaults::standardUserDefaults()->removeObjectForKey(kLastAccountDefaultsKey);
  hub->accountDidLogout();
  if (block) block();
}

void SorvelAccount::checkTokenWithBlock_failBlock(Block block, Block failBlock) {
  auto url = QVServerURL::sharedInstance()->accountToken();
  auto target = url ? NSURL::URLWithString(url) : nullptr;
  if (!target) {
    if (failBlock) failBlock();
    return;
  }
  auto request = HTTPRequest::requestWithURL(target);
  request->setTimeOutSeconds(kRequestTimeout);
  HTTPRequest_QVExtend::appendUserInfo(request);
  Weak<SorvelAccount> weak = self();
  Weak<HTTPRequest> weakRequest = request;
  request->setCompletionBlock([weak, weakRequest, block, failBlock] {
    auto me = weak.lock();
    auto r = weakRequest.lock();
    if (!me || !r) return;
    QVAccountAnswer a = parseAccountAnswer(r->responseData());
    if (a.code == 0) {
      if (block) block();
    } else if (a.code == kCodeTokenExpired) {
      me->onTokenExpiredWithRetryBlock_andCancelBlock(nullptr, failBlock);
    } else if (failBlock) {
      failBlock();
    }
  });
  request->setFailedBlock([failBlock] {
    if (failBlock) failBlock();
  });
  request->startAsynchronous();
}

void SorvelAccount::onTokenExpiredWithRetryBlock_andCancelBlock(Block, Block cancelBlock) {
  auto hub = hub_.lock();
  auto settings = hub ? hub->accountSetting() : nullptr;
  auto lastEmail = NSUserDefaults::standardUserDefaults()->stringForKey(kLastLoginEmailDefaultsKey);
  bool knownEmail = lastEmail && lastEmail->length() > 0;
  if ((settings && !settings->isAnonymous()) || knownEmail) prompt("TOKEN_EXPIRED_VKACCOUNT_ALERT"_ns);
  if (cancelBlock) cancelBlock();
}

void SorvelAccount::setSignInPrompter(std::function<void(const Ref<NSString>&)> prompter) {
  std::lock_guard<std::mutex> lock(gPrompterMutex);
  gPrompter = std::move(prompter);
}

// --------------------------------------------------------------- sync state

void SorvelAccount::syncNotification(const Ref<NSNotification>& note) {
  if (note) onSyncStatusChanged(note->name());
}

void SorvelAccount::onSyncStatusChanged(const Ref<NSString>& name) {
  auto hub = hub_.lock();
  auto settings = hub ? hub->accountSetting() : nullptr;
  if (!settings || !name) return;
  double now = NSDate::date()->timeIntervalSince1970();
  if (name->isEqualToString(kReadingDataSyncBeginNotification)) {
    settings->setLastSyncStatus(3);
  } else if (name->isEqualToString(kReadingDataSyncFinishNotification)) {
    settings->setLastSyncStatus(2);
    settings->setLastSyncTime(now);
  } else if (name->isEqualToString(kReadingDataSyncFailNotification)) {
    settings->setLastSyncStatus(1);
    settings->setLastSyncTime(now);
  }
  settings->saveAccountInfo();
}
