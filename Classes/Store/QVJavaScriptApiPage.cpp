// The bridge's page commands: the environment a page asks about, the host
// screen's operations, the dialogs that answer later, and the local storage.
#include "Classes/Store/Header/QVJavaScriptApi.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Store/Header/QVLocalStorage.h"
#include "Classes/Store/QVJavaScriptApiSupport.h"
#include "Platform/Foundation/Header/NSIndexSet.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/UIKit/Header/UIApplication.h"

using namespace qv_javascript_api;

namespace {

NSInteger DefaultAlertWidth() {
  const auto o = UIApplication::sharedApplication()->statusBarOrientation();
  const bool landscape = o == UIInterfaceOrientationLandscapeLeft || o == UIInterfaceOrientationLandscapeRight;
  const float base = landscape ? QVLayoutBase::getViewHeightOfIPhone() : QVLayoutBase::getViewWidthOfIPhone();
  return static_cast<NSInteger>(QVLayoutBase::getValuebyIPhone_iPad(base, 320));
}

Ref<NSString> Localized(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }

Ref<NSString> NonEmpty(const id& v) {
  auto s = as<NSString>(v);
  return s && s->length() ? s : nullptr;
}

}  // namespace

// ----------------------------------------------------------- environment

void QVJavaScriptApi::log(const id&) {}

id QVJavaScriptApi::isNetworkConnected() { return Number(QVUtility::isConnectToNetwork() ? 1 : 0); }
id QVJavaScriptApi::isWifiConnected() { return Number(QVUtility::isConnectToWiFiNetwork() ? 1 : 0); }

id QVJavaScriptApi::getServerConfig() {
  const NSInteger config = NSUserDefaults::standardUserDefaults()->integerForKey(kServerURLConfigKey);
  switch (config) {
    case QVServerURL::kInternalTest: return Number(3);
    case QVServerURL::kStaging: return Number(2);
    default: return Number(1);
  }
}

id QVJavaScriptApi::isSandBox() {
  auto hub = AccountManager::sharedManager();
  auto settings = hub ? hub->userSetting() : nullptr;
  return Number(settings && settings->rechargeEnvironment() == 1 ? 1 : 0);
}

id QVJavaScriptApi::isVelui() { return Number(0); }

id QVJavaScriptApi::getPagePaddingBottom() {
  return Number(static_cast<NSInteger>(QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(48, 60, 60)));
}

id QVJavaScriptApi::getScreenOrientation() {
  auto host = delegate();
  const NSInteger o = host ? host->interfaceOrientation() : 1;
  return Number(o == 3 || o == 4 ? 0 : 1);
}

// -------------------------------------------------------- host interface

#define QV_HOST_TEXT(command, operation)                         \
  void QVJavaScriptApi::command(const id& text) {                \
    if (auto host = delegate()) host->operation(self(), as<NSString>(text)); \
  }
QV_HOST_TEXT(showToast, javaScriptApi_showToast)
QV_HOST_TEXT(requestFinish, javaScriptApi_requestFinish)
QV_HOST_TEXT(setTitle, javaScriptApi_setTitle)
QV_HOST_TEXT(open, javaScriptApi_open)
QV_HOST_TEXT(openMultiPages, javaScriptApi_openMultiPages)
QV_HOST_TEXT(button, javaScriptApi_button)
QV_HOST_TEXT(dropdownButton, javaScriptApi_dropdownButton)
QV_HOST_TEXT(shareSNS, javaScriptApi_shareSNS)
QV_HOST_TEXT(share, javaScriptApi_share)
QV_HOST_TEXT(requestInputVisible, javaScriptApi_requestInputVisible)
QV_HOST_TEXT(beginEditFeed, javaScriptApi_beginEditFeed)
QV_HOST_TEXT(endEditFeed, javaScriptApi_endEditFeed)
QV_HOST_TEXT(retryEditFeed, javaScriptApi_retryEditFeed)
#undef QV_HOST_TEXT

void QVJavaScriptApi::goBack() {
  if (auto host = delegate()) host->javaScriptApiGoBack(self());
}

void QVJavaScriptApi::showProgress(const id& json) {
  auto command = ParseCommand(json);
  auto params = Params(command);
  double show = 0;
  const bool yes = params && QVModelMapper::realOf(params->objectForKey("show"_ns), &show) && show != 0;
  if (auto host = delegate()) host->javaScriptApi_showProgress(self(), yes);
}

void QVJavaScriptApi::pageLoading(const id& text) {
  auto s = as<NSString>(text);
  if (auto host = delegate()) host->javaScriptApi_pageLoading(self(), s && s->isEqualToString("true"_ns));
}

void QVJavaScriptApi::takeOverTouchEvents(const id& text) {
  auto s = as<NSString>(text);
  const bool takeOver = s && s->lowercaseString()->isEqualToString("true"_ns);
  if (auto host = delegate()) host->javaScriptApi_enableScroll(self(), !takeOver);
}

void QVJavaScriptApi::setOverScrollEnabled(const id& text) {
  auto s = as<NSString>(text);
  if (auto host = delegate()) host->javaScriptApi_enableDownPull(self(), !(s && s->isEqualToString("false"_ns)));
}

void QVJavaScriptApi::openBrowser(const id& text) {
  auto url = NSURL::URLWithString(as<NSString>(text));
  auto scheme = url && url->scheme() ? url->scheme()->lowercaseString()->utf8() : "";
  auto answers = CurrentAnswers();
  if (scheme == "http" || scheme == "https") {
    if (!url->host() || url->host()->length() == 0) return;
    if (answers.openURL) answers.openURL(url);
    else UIApplication::sharedApplication()->openURL(url);
  } else if (scheme == "sorvel-reader") {
    if (answers.routeAppURL) answers.routeAppURL(url);
  }
}

// --------------------------------------------------------- later answers

void QVJavaScriptApi::openInputView(const id& json) {
  auto host = delegate();
  if (!host) return;
  auto model = QVModelMapper::modelOfClass<WebModel>(as<NSString>(json));
  auto msgid = model ? model->msgid() : nullptr;
  auto me = self();
  host->javaScriptApi_openInputView_withCompletion(me, as<NSString>(json), [me, msgid](const Ref<NSDictionary>& d) {
    me->notifyData_forMessageId(d, msgid);
  });
}

void QVJavaScriptApi::publishComment(const id& json) {
  auto host = delegate();
  if (!host) return;
  auto msgid = MessageID(ParseCommand(json));
  auto me = self();
  host->javaScriptApi_publishComment_withCompletion(me, as<NSString>(json), [me, msgid](const Ref<NSDictionary>& d) {
    me->notifyData_forMessageId(d ? d : Result(1), msgid);
  });
}

void QVJavaScriptApi::alert(const id& json) {
  auto command = ParseCommand(json);
  auto params = Params(command);
  auto msgid = MessageID(command);
  auto url = params ? as<NSString>(params->objectForKey("url"_ns)) : nullptr;
  const NSInteger base = DefaultAlertWidth();
  NSInteger width = params ? IntegerOrZero(params->objectForKey("width"_ns)) : 0;
  NSInteger height = params ? IntegerOrZero(params->objectForKey("height"_ns)) : 0;
  if (width < 1) width = base;
  if (height < 1) height = static_cast<NSInteger>(static_cast<double>(base) * 0.618);
  auto buttons = params ? as<NSArray>(params->objectForKey("buttons"_ns)) : nullptr;
  Ref<NSString> cancel;
  auto others = NSMutableArray::array();
  if (buttons && buttons->count() > 0) {
    cancel = QVModelMapper::textOf(buttons->objectAtIndex(0));
    for (NSUInteger i = 1; i < buttons->count(); ++i)
      if (auto t = QVModelMapper::textOf(buttons->objectAtIndex(i))) others->addObject(t);
  } else {
    cancel = Localized("STRING_CANCEL");
  }
  id highlightValue = params ? params->objectForKey("highlight"_ns) : nullptr;
  auto highlight = highlightValue && !isKind<NSNull>(highlightValue)
                       ? NSIndexSet::indexSetWithIndex(static_cast<NSUInteger>(std::max<NSInteger>(0, IntegerOrZero(highlightValue))))
                       : nullptr;
  Weak<QVJavaScriptApi> weak = self();
  QVAlertViewController::
      alertViewWithUrl_webViewWidth_webViewHeight_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_onDismiss_onCancel(
          url, width, height, cancel, others->count() ? others : nullptr, highlight,
          [weak, msgid](int32_t j) {
            if (auto me = weak.lock()) me->notifyData_forMessageId(Result(j + 1), msgid);
          },
          [weak, msgid] {
            if (auto me = weak.lock()) me->notifyData_forMessageId(Result(0), msgid);
          });
}

void QVJavaScriptApi::confirm(const id& json) {
  auto command = ParseCommand(json);
  auto params = Params(command);
  auto msgid = MessageID(command);
  auto message = params ? QVModelMapper::textOf(params->objectForKey("prompt"_ns)) : nullptr;
  auto title = params ? QVModelMapper::textOf(params->objectForKey("title"_ns)) : nullptr;
  auto cancel = params ? NonEmpty(params->objectForKey("cancel"_ns)) : nullptr;
  auto ok = command ? NonEmpty(command->objectForKey("confirm"_ns)) : nullptr;
  Weak<QVJavaScriptApi> weak = self();
  QVAlertViewController::
      alertViewWithMessage_title_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_subViews_onDismiss_onCancel(
          message, title, DefaultAlertWidth(), 0, cancel ? cancel : Localized("STRING_CANCEL"),
          NSArray::of({ok ? ok : Localized("STRING_OK")}), nullptr, nullptr,
          [weak, msgid](int32_t) {
            if (auto me = weak.lock())
              me->notifyData_forMessageId(NSDictionary::of({{"result"_ns, Number(1)}, {"operation"_ns, Number(1)}}), msgid);
          },
          [weak, msgid] {
            if (auto me = weak.lock())
              me->notifyData_forMessageId(NSDictionary::of({{"result"_ns, Number(0)}, {"operation"_ns, Number(0)}}), msgid);
          });
}

void QVJavaScriptApi::showMenu(const id& json) {
  auto command = ParseCommand(json);
  auto params = Params(command);
  auto msgid = MessageID(command);
  auto items = params ? as<NSArray>(params->objectForKey("items"_ns)) : nullptr;
  auto titles = NSMutableArray::array();
  if (items)
    for (const id& item : *items)
      if (auto t = QVModelMapper::textOf(item)) titles->addObject(t);
  Weak<QVJavaScriptApi> weak = self();
  QVAlertViewController::
      alertViewWithUrl_webViewWidth_webViewHeight_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_onDismiss_onCancel(
          nullptr, 0, 0, Localized("STRING_CANCEL"), titles->count() ? titles : nullptr, nullptr,
          [weak, msgid](int32_t i) {
            if (auto me = weak.lock()) me->notifyData_forMessageId(NSDictionary::of({{"index"_ns, Number(i)}}), msgid);
          },
          [weak, msgid] {
            if (auto me = weak.lock()) me->notifyData_forMessageId(Result(1), msgid);
          });
}

// --------------------------------------------------------------- storage

void QVJavaScriptApi::ls_Set_Item(const id& key, const id& value, const id& write) {
  auto flag = as<NSString>(write);
  QVLocalStorage::defaultStorage()->setValue_forKey_andWriteFileNow(as<NSString>(value), as<NSString>(key),
                                                                    !(flag && flag->isEqualToString("false"_ns)));
}

id QVJavaScriptApi::lsGetItem(const id& key) {
  auto v = QVLocalStorage::defaultStorage()->valueForKey(as<NSString>(key));
  return v && v->length() ? v : "{}"_ns;
}

void QVJavaScriptApi::lsRemoveItem(const id& key) {
  QVLocalStorage::defaultStorage()->removeValueForKey(as<NSString>(key));
}

