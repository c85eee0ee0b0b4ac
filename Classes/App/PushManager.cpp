#include "Classes/App/Header/PushManager.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Media/Header/Analytics.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }

Ref<NSString> stringIn(const Ref<NSDictionary>& d, const char* key) {
  return d ? as<NSString>(d->objectForKey(NSString::fromUTF8(key))) : nullptr;
}

bool nonEmpty(const Ref<NSString>& s) { return s && s->length() > 0; }

// The page a payload names: its channel, else "recommend" when it names a
// book, a serial or a page.
Ref<NSString> channelOf(const Ref<NSDictionary>& payload) {
  if (auto channel = stringIn(payload, "channel")) return channel;
  if (stringIn(payload, "bid") || stringIn(payload, "fid") || stringIn(payload, "url")) return "recommend"_ns;
  return nullptr;
}

Ref<UserSettings> settingsOf(const Ref<AccountManager>& hub) { return hub ? hub->userSetting() : nullptr; }

}  // namespace

void PushManager::registerWithAccountManager() {
  AccountManager::registerMaker<AccountManagerSlot::pushManager, PushManager>(
      [](const Ref<AccountManager>& hub) { return PushManager::alloc()->initWithAccountManager(hub); });
}

void PushManager::registerMethods(NSMethodTable& t) {
  t.add("didChangeUser", &PushManager::didChangeUser);
  t.add("releaseBind", &PushManager::releaseBind);
}

Ref<PushManager> PushManager::initWithAccountManager(const Ref<AccountManager>& hub) {
  NSObject::init();
  accountManager_ = hub;
  if (auto s = settingsOf(hub)) currentDeviceToken_ = s->vkpushRegId();
  return self();
}

Ref<NSString> PushManager::tokenText(const Ref<NSData>& token) {
  if (!token) return ""_ns;
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  const auto* bytes = static_cast<const uint8_t*>(token->bytes());
  for (NSUInteger i = 0; i < token->length(); ++i) {
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 15]);
  }
  return nsstr(out);
}

void PushManager::send(const char* path, const Ref<NSString>& token, std::function<void(const Ref<NSData>&)> done) {
  auto root = QVServerURL::sharedInstance()->pushServerPerfix();
  auto url = root ? NSURL::URLWithString(root->stringByAppendingString(NSString::fromUTF8(path))) : nullptr;
  if (!url) {
    if (done) done(nullptr);
    return;
  }
  auto request = HTTPFormRequest::requestWithURL(url);
  request->setRequestMethod("POST"_ns);
  request->addPostValue_forKey(token, "token"_ns);
  request->setDefaultResponseEncoding(NSUTF8StringEncoding);
  HTTPRequest_QVExtend::appendUserInfo(request);
  Weak<HTTPRequest> weak = request;
  request->setCompletionBlock([weak, done] {
    auto r = weak.lock();
    if (done) done(r ? r->responseData() : nullptr);
  });
  request->setFailedBlock([done] {
    if (done) done(nullptr);
  });
  request->startAsynchronous();
}

void PushManager::didRegisterForRemoteNotificationsWithDeviceToken(const Ref<NSData>& token) {
  currentDeviceToken_ = tokenText(token);
  auto s = settingsOf(AccountManager::sharedManager());
  if (s && s->enablePush()) send("/token/add", currentDeviceToken_, nullptr);
}

void PushManager::didRegisterForVkPushWithRegId(const Ref<NSString>& regId) {
  currentDeviceToken_ = regId;
  auto s = settingsOf(accountManager_.lock());
  if (!s) return;
  auto stored = s->vkpushRegId();
  if (!regId || !stored || regId->caseInsensitiveCompare(stored) != NSOrderedSame) {
    s->setVkpushRegId(regId);
    s->save();
  }
  if (s->enablePush() && nonEmpty(regId)) send("/token/add", regId, nullptr);
}

void PushManager::didChangeUser() {
  if (nonEmpty(currentDeviceToken_)) didRegisterForVkPushWithRegId(currentDeviceToken_);
}

void PushManager::acceptPush_successdBlock_failedBlock(bool accept, std::function<void()> success,
                                                       std::function<void(const Ref<NSString>&)> failure) {
  if (!nonEmpty(currentDeviceToken_)) {
    if (success) success();
    return;
  }
  send(accept ? "/token/add" : "/refuse", currentDeviceToken_, [success, failure](const Ref<NSData>& reply) {
    auto answer = reply ? as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(reply, 0, nullptr))
                        : nullptr;
    auto result = answer ? as<NSNumber>(answer->objectForKey("result"_ns)) : nullptr;
    if (result && result->doubleValue() == 0) {
      if (success) success();
    } else if (failure) {
      failure(L("STRING_PUSH_SERVER_ERROR"));
    }
  });
}

void PushManager::releaseBind() {
  auto hub = accountManager_.lock();
  if (hub && hub->isLoggedIn() && nonEmpty(currentDeviceToken_)) send("/device/release", currentDeviceToken_, nullptr);
}

void PushManager::didReceiveRemoteNotification_applicationState(const Ref<NSDictionary>& payload, NSInteger state) {
  dispatch_sync(CoordinatingMediator::appInitQueue(), [] {});
  const char* stateName = state == 0   ? "UIApplicationStateActive"
                          : state == 1 ? "UIApplicationStateInactive"
                          : state == 2 ? "UIApplicationStateBackground"
                                       : "UIApplicationStateUnkown";
  Analytics::event_attributes("V4_DID_RECEIVE_NOTIF"_ns,
                              NSDictionary::of({{"state"_ns, NSString::fromUTF8(stateName)}}));
  auto message = messageOfPayload(payload);
  auto title = stringIn(payload, "title");
  auto yes = stringIn(payload, "yes_btn");
  if (!yes) yes = L("STRING_OK");
  auto no = stringIn(payload, "no_btn");
  if (!no) no = L("STRING_CANCEL");
  auto channel = channelOf(payload);
  auto copy = payload ? as<NSMutableDictionary>(payload->mutableCopy()) : NSMutableDictionary::dictionary();
  copy->setObject_forKey(NSNumber::numberWithBool(true), "push"_ns);
  Weak<PushManager> weak = self();
  if (state == 0) {
    if (channel) {
      auto size = UIScreen::mainScreen()->bounds().size;
      float phone = static_cast<float>(std::min(size.width, size.height));
      auto width = static_cast<NSInteger>(QVLayoutBase::getValuebyIPhone_iPad(phone, 320));
      QVAlertViewController::alertViewWithMessage_title_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_subViews_onDismiss_onCancel(
          message, title, width, 0, no, NSArray::of({yes}), nullptr, nullptr,
          [weak, copy](int32_t) {
            if (auto me = weak.lock()) me->showPage(copy);
          },
          nullptr);
    } else {
      QVAlertViewController::alertViewWithMessage_iconType_cancelButtonTitle(message, 0, yes);
    }
  } else if (channel) {
    NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
        self(),
        [weak, copy] {
          if (auto me = weak.lock()) me->showPage(copy);
        },
        3.0);
  }
  UIApplication::sharedApplication()->setApplicationIconBadgeNumber(0);
}

void PushManager::refreshPurchasedBooks() {
  auto hub = accountManager_.lock();
  auto books = hub ? hub->bookManager() : nullptr;
  if (books && books->respondsToSelector("updatePurchasedBooksList")) books->performSelector("updatePurchasedBooksList");
}

Ref<NSDictionary> PushManager::pageParametersForPayload(const Ref<NSDictionary>& payload) {
  auto channel = channelOf(payload);
  if (!channel) return nullptr;
  auto params = NSMutableDictionary::dictionary();
  params->setObject_forKey(channel, "channel"_ns);
  if (auto bid = stringIn(payload, "bid"))
    params->setObject_forKey(bid, "bookid"_ns);
  else if (auto fid = stringIn(payload, "fid"))
    params->setObject_forKey(fid, "fictionid"_ns);
  else if (auto url = stringIn(payload, "url"))
    params->setObject_forKey(url, "pageurl"_ns);
  auto push = payload ? as<NSNumber>(payload->objectForKey("push"_ns)) : nullptr;
  params->setObject_forKey(NSNumber::numberWithBool(push && push->boolValue()), "push"_ns);
  return params;
}

Ref<NSString> PushManager::messageOfPayload(const Ref<NSDictionary>& payload) {
  auto aps = payload ? as<NSDictionary>(payload->objectForKey("aps"_ns)) : nullptr;
  if (!aps) return nullptr;
  auto alert = aps->objectForKey("alert"_ns);
  if (auto d = as<NSDictionary>(alert)) return as<NSString>(d->objectForKey("body"_ns));
  return as<NSString>(alert);
}

void PushManager::showPage(const Ref<NSDictionary>& payload) {
  auto params = pageParametersForPayload(payload);
  if (!params) return;
  auto channel = as<NSString>(params->objectForKey("channel"_ns));
  if (channel->caseInsensitiveCompare("personal"_ns) == NSOrderedSame) refreshPurchasedBooks();
  CoordinatingMediator::sharedInstance()->requestViewChangeByTag_parameters(2, params);
}
