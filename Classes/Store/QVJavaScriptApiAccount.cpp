// The bridge's account and network commands: the client's description,
// the sign-in, the user type, and fetches from the service.
#include "Classes/Store/Header/QVJavaScriptApi.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Store/QVJavaScriptApiSupport.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/UIKit/Header/UIDevice.h"

#include <sys/utsname.h>

using namespace qv_javascript_api;

// --------------------------------------------------------------- account

namespace {

Ref<NSMutableDictionary> ClientInfo() {
  auto info = NSMutableDictionary::dictionary();
  auto hub = AccountManager::sharedManager();
  if (hub && hub->isLoggedIn()) {
    auto settings = hub->accountSetting();
    if (auto user = settings ? settings->userEmail() : nullptr) info->setObject_forKey(user, "user_id"_ns);
  } else {
    const double now = NSDate::date()->timeIntervalSince1970();
    auto ts = NSString::stringWithFormat("%.0f", now);
    info->setObject_forKey(ts, "en_ts"_ns);
    if (auto device = SorvelAccount::encryptDeivceIDWithTimestamp(ts)) info->setObject_forKey(device, "en_device_id"_ns);
  }
  if (auto v = QVUtility::shortVersion()) info->setObject_forKey(v, "version_name"_ns);
  if (auto v = SorvelAccount::deviceID()) info->setObject_forKey(v, "device_id"_ns);
  if (auto v = SorvelAccount::appID()) info->setObject_forKey(v, "app_id"_ns);
  if (auto v = QVUtility::buildNumber()) info->setObject_forKey(v, "build"_ns);
  auto answers = CurrentAnswers();
  info->setObject_forKey(Number(answers.userType ? answers.userType() : 0), "user_type"_ns);
  auto device = UIDevice::currentDevice();
  info->setObject_forKey(device->userInterfaceIdiom() == UIUserInterfaceIdiomPad ? "iPad"_ns : "iPhone"_ns, "phone"_ns);
  struct utsname names {};
  UIDeviceUname(&names);
  info->setObject_forKey(NSString::stringWithFormat("%s, %s %s", names.machine, device->systemName()->UTF8String(),
                                                    device->systemVersion() ? device->systemVersion()->UTF8String() : ""),
                         "sys_version"_ns);
  return info;
}

}  // namespace

id QVJavaScriptApi::getClientInfo() { return JSONText(ClientInfo()); }

id QVJavaScriptApi::isLogin() {
  auto hub = AccountManager::sharedManager();
  return Number(hub && hub->isLoggedIn() ? 1 : 0);
}

void QVJavaScriptApi::setUserType(const id& type) {
  const NSInteger t = IntegerOrZero(type);
  if (t < 1 || t > 4) return;
  static const int32_t kTypes[4][2] = {{1, 0}, {2, 0}, {2, 1}, {2, 2}};
  auto answers = CurrentAnswers();
  if (answers.setUserType) answers.setUserType(kTypes[t - 1][0], kTypes[t - 1][1]);
}

void QVJavaScriptApi::login(const id& json) {
  auto model = QVModelMapper::modelOfClass<LoginModel>(as<NSString>(json));
  auto msgid = model ? model->msgid() : nullptr;
  auto hub = AccountManager::sharedManager();
  if (hub && hub->isLoggedIn()) return notifyData_forMessageId(ClientInfo(), msgid);
  auto answers = CurrentAnswers();
  if (!answers.showLogin) return notifyData_forMessageId(Result(1), msgid);
  Weak<QVJavaScriptApi> weak = self();
  answers.showLogin([weak, msgid](bool success) {
    auto me = weak.lock();
    if (!me) return;
    auto h = AccountManager::sharedManager();
    if (success && h && h->isLoggedIn()) me->notifyData_forMessageId(ClientInfo(), msgid);
    else me->notifyData_forMessageId(Result(1), msgid);
  });
}

// ---------------------------------------------------------------- network

void QVJavaScriptApi::ajax(const id& json) {
  auto command = ParseCommand(json);
  auto params = Params(command);
  auto msgid = MessageID(command);
  auto text = params ? as<NSString>(params->objectForKey("url"_ns)) : nullptr;
  auto url = text ? NSURL::URLWithString(text) : nullptr;
  // Only the service's own addresses: a page must not make the app fetch
  // from anywhere else with the account's cookies.
  if (!url || !QVServerURL::sharedInstance()->isServerURL(url)) return notifyData_forMessageId(Result(1), msgid);
  auto request = HTTPRequest::requestWithURL(url);
  request->setRedirectRequestPolicyBlock([](const Ref<NSURLRequest>& next, NSInteger) {
    return next && QVServerURL::sharedInstance()->isServerURL(next->URL());
  });
  auto me = self();
  Weak<HTTPRequest> weakRequest = request;
  request->setCompletionBlock([me, msgid, weakRequest] {
    auto r = weakRequest.lock();
    auto body = r ? r->responseData() : nullptr;
    id parsed = body && body->length() ? NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr) : nullptr;
    if (parsed) me->notifyData_forMessageId(NSDictionary::of({{"result"_ns, Number(0)}, {"data"_ns, parsed}}), msgid);
    else me->notifyData_forMessageId(Result(1), msgid);
  });
  request->setFailedBlock([me, msgid] { me->notifyData_forMessageId(Result(1), msgid); });
  request->startAsynchronous();
}

