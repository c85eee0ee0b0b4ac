#include "Classes/Store/Header/QVJavaScriptApi.h"

#include <cmath>
#include <mutex>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Purchase/Header/RechargeManager.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Classes/Store/Header/QVLocalStorage.h"
#include "Classes/Store/Header/WebModel.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSIndexSet.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIDevice.h"

#include <sys/utsname.h>

namespace {

constexpr double kAnswerDelay = 0.05;

// The page's commands, each with the arguments it must be given (all are
// strings): the one list the dispatch checks and the page runtime defines.
#define QV_PAGE_COMMANDS(X)                                 \
  X("log:", log, 1)                                         \
  X("isNetworkConnected", isNetworkConnected, 0)            \
  X("isWifiConnected", isWifiConnected, 0)                  \
  X("getServerConfig", getServerConfig, 0)                  \
  X("isSandBox", isSandBox, 0)                              \
  X("isVelui", isVelui, 0)                                  \
  X("getPagePaddingBottom", getPagePaddingBottom, 0)        \
  X("getScreenOrientation", getScreenOrientation, 0)        \
  X("goBack", goBack, 0)                                    \
  X("showToast:", showToast, 1)                             \
  X("requestFinish:", requestFinish, 1)                     \
  X("setTitle:", setTitle, 1)                               \
  X("open:", open, 1)                                       \
  X("openMultiPages:", openMultiPages, 1)                   \
  X("button:", button, 1)                                   \
  X("dropdownButton:", dropdownButton, 1)                   \
  X("shareSNS:", shareSNS, 1)                               \
  X("share:", share, 1)                                     \
  X("requestInputVisible:", requestInputVisible, 1)         \
  X("beginEditFeed:", beginEditFeed, 1)                     \
  X("endEditFeed:", endEditFeed, 1)                         \
  X("retryEditFeed:", retryEditFeed, 1)                     \
  X("showProgress:", showProgress, 1)                       \
  X("pageLoading:", pageLoading, 1)                         \
  X("takeOverTouchEvents:", takeOverTouchEvents, 1)         \
  X("setOverScrollEnabled:", setOverScrollEnabled, 1)       \
  X("openBrowser:", openBrowser, 1)                         \
  X("requestBarVisible:", requestBarVisible, 1)             \
  X("floatingMenu:", floatingMenu, 1)                       \
  X("openInputView:", openInputView, 1)                     \
  X("publishComment:", publishComment, 1)                   \
  X("alert:", alert, 1)                                     \
  X("confirm:", confirm, 1)                                 \
  X("showMenu:", showMenu, 1)                               \
  X("setListener:", setListener, 1)                         \
  X("removeListener:", removeListener, 1)                   \
  X("ls:Set:Item:", ls_Set_Item, 2)                         \
  X("lsGetItem:", lsGetItem, 1)                             \
  X("lsRemoveItem:", lsRemoveItem, 1)                       \
  X("getClientInfo", getClientInfo, 0)                      \
  X("isLogin", isLogin, 0)                                  \
  X("setUserType:", setUserType, 1)                         \
  X("login:", login, 1)                                     \
  X("ajax:", ajax, 1)                                       \
  X("queryBook:", queryBook, 1)                             \
  X("readBook:", readBook, 1)                               \
  X("downloadBook:", downloadBook, 1)                       \
  X("addBookToBookshelf:", addBookToBookshelf, 1)           \
  X("updatePurchasedInfo:", updatePurchasedInfo, 1)         \
  X("getFictionPurchasedStatus:", getFictionPurchasedStatus, 1) \
  X("pay:", pay, 1)                                         \
  X("balance:", balance, 1)                                 \
  X("recharge:", recharge, 1)                               \
  X("querySerialDetail:", querySerialDetail, 1)             \
  X("downloadSerialChapters:", downloadSerialChapters, 1)   \
  X("updateChapterInfo:", updateChapterInfo, 1)

std::mutex gAnswersMutex;
QVJavaScriptApiAnswers& Answers() {
  static auto* a = new QVJavaScriptApiAnswers;
  return *a;
}
QVJavaScriptApiAnswers CurrentAnswers() {
  std::lock_guard<std::mutex> hold(gAnswersMutex);
  return Answers();
}

NSInteger gExpectedChapters = 0;

Ref<NSString> Text(const id& v) { return QVModelMapper::textOf(v); }

NSInteger IntegerOf(const id& v) {
  int64_t n = 0;
  return QVModelMapper::integerOf(v, &n) && n > -1000000000LL && n < 1000000000LL ? static_cast<NSInteger>(n) : 0;
}

Ref<NSDictionary> ParseCommand(const id& json) { return QVModelMapper::objectFromJSON(as<NSString>(json)); }

Ref<NSDictionary> Params(const Ref<NSDictionary>& command) {
  return command ? as<NSDictionary>(command->objectForKey("params"_ns)) : nullptr;
}

Ref<NSString> MessageID(const Ref<NSDictionary>& command) {
  return command ? Text(command->objectForKey("msgid"_ns)) : nullptr;
}

Ref<NSDictionary> Result(NSInteger key) { return NSDictionary::of({{"result"_ns, NSNumber::numberWithLong(key)}}); }

id Number(NSInteger n) { return NSNumber::numberWithLong(n); }

// A whole number is written without a fraction.
id Percent(double v) {
  if (v == std::floor(v)) return NSNumber::numberWithLongLong(static_cast<long long>(v));
  return NSNumber::numberWithDouble(v);
}

Ref<NSString> JSONText(const id& object) {
  auto data = NSJSONSerialization::dataWithJSONObject_options_error(object, NSJSONWritingSortedKeys, nullptr);
  return data ? NSString::alloc()->initWithData_encoding(data, NSUTF8StringEncoding) : nullptr;
}

// JSON with every character past ASCII written as \u escapes: the script
// it goes into holds nothing a page's text could end early (U+2028 ends a
// string literal in older engines).
std::string AsciiJSON(const Ref<NSData>& json) {
  static const char* hex = "0123456789abcdef";
  const std::string in(static_cast<const char*>(json->bytes()), json->length());
  std::string out;
  out.reserve(in.size());
  auto unit = [&](uint32_t u) {
    out += "\\u";
    out += hex[(u >> 12) & 15];
    out += hex[(u >> 8) & 15];
    out += hex[(u >> 4) & 15];
    out += hex[u & 15];
  };
  for (size_t i = 0; i < in.size();) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    uint32_t cp = c & (len == 4 ? 0x07 : len == 3 ? 0x0F : 0x1F);
    for (size_t k = 1; k < len && i + k < in.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3F);
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

bool IsServicePage(const Ref<UIWebView>& web) {
  auto request = web ? web->request() : nullptr;
  return request && QVServerURL::sharedInstance()->isServerURL(request->URL());
}

Ref<BookManager> Library() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->bookManager() : nullptr;
}

// An id from a page before it reaches the library, a folder or a URL.
Ref<NSString> PageID(const id& v) {
  auto s = Text(v);
  return BookManager::isPlainStoreID(s) ? s : nullptr;
}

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

// ---------------------------------------------------------------- setup

Ref<QVJavaScriptApi> QVJavaScriptApi::init() {
  NSObject::init();
  auto center = NSNotificationCenter::defaultCenter();
  center->addObserver_selector_name_object(self(), "orientationChanged:", UIDeviceOrientationDidChangeNotification,
                                           nullptr);
  center->addObserver_selector_name_object(self(), "notifyAllWebPages:", NeedNotifyDataForAllWebPages, nullptr);
  center->addObserver_selector_name_object(self(), "chapterDownloadFailed:",
                                           FictionChapterDidFailedDownloadNotification, nullptr);
  return self();
}

QVJavaScriptApi::~QVJavaScriptApi() {
  delegate_.reset();
}

void QVJavaScriptApi::registerMethods(NSMethodTable& t) {
#define QV_ADD(sel, fn, required) t.add(sel, &QVJavaScriptApi::fn);
  QV_PAGE_COMMANDS(QV_ADD)
#undef QV_ADD
  t.add("orientationChanged:", &QVJavaScriptApi::orientationChanged);
  t.add("notifyAllWebPages:", &QVJavaScriptApi::notifyAllWebPages);
  t.add("chapterDownloadFailed:", &QVJavaScriptApi::chapterDownloadFailed);
}

const std::vector<QVJavaScriptApi::Command>& QVJavaScriptApi::commands() {
  static const std::vector<Command> list = {
#define QV_ENTRY(sel, fn, required) {sel, required},
      QV_PAGE_COMMANDS(QV_ENTRY)
#undef QV_ENTRY
  };
  return list;
}

void QVJavaScriptApi::installAnswers(QVJavaScriptApiAnswers answers) {
  std::lock_guard<std::mutex> hold(gAnswersMutex);
  Answers() = std::move(answers);
}

std::string QVJavaScriptApi::pageRuntime() {
  std::string selectors;
  for (const auto& c : commands()) {
    if (!selectors.empty()) selectors += ",";
    selectors += "\"";
    selectors += c.selector;
    selectors += "\"";
  }
  return R"JS((function() {
if (window.EasyJS) return;
window.EasyJS = {
  __callbacks: {},
  retValue: undefined,
  invokeCallback: function(cbID, removeAfterExecute) {
    var args = Array.prototype.slice.call(arguments, 2);
    for (var i = 0; i < args.length; i++) args[i] = decodeURIComponent(args[i]);
    var cb = EasyJS.__callbacks[cbID];
    if (removeAfterExecute) EasyJS.__callbacks[cbID] = undefined;
    return cb ? cb.apply(null, args) : undefined;
  },
  call: function(obj, functionName, args) {
    var formatted = [];
    for (var i = 0; i < args.length; i++) {
      if (typeof args[i] == "function") {
        var cbID = "__cb" + (+new Date);
        EasyJS.__callbacks[cbID] = args[i];
        formatted.push("f", cbID);
      } else {
        formatted.push("s", encodeURIComponent(args[i]));
      }
    }
    var argStr = args.length > 0 ? ":" + encodeURIComponent(formatted.join(":")) : "";
    var frame = document.createElement("IFRAME");
    frame.setAttribute("src", "easy-js:" + obj + ":" + encodeURIComponent(functionName) + argStr);
    document.documentElement.appendChild(frame);
    frame.parentNode.removeChild(frame);
    var ret = EasyJS.retValue;
    EasyJS.retValue = undefined;
    if (typeof ret == "string") return decodeURIComponent(ret);
    if (ret || ret === 0) return ret;
    return undefined;
  },
  inject: function(obj, methods) {
    window[obj] = {};
    var target = window[obj];
    for (var i = 0; i < methods.length; i++) {
      (function(selector) {
        target[selector.replace(/:/g, "")] = function() {
          return EasyJS.call(obj, selector, Array.prototype.slice.call(arguments));
        };
      })(methods[i]);
    }
  }
};
EasyJS.inject("Qv", [)JS" +
         selectors + R"JS(]);
})();
)JS";
}

void QVJavaScriptApi::installPageRuntime() {
  QvAppURLProtocol::registerRoute("_hybrid_api.js"_ns, [](const Ref<NSURLRequest>&, const Ref<NSDictionary>&) {
    QvAppURLProtocol::Answer a;
    a.mimeType = "application/javascript"_ns;
    a.text = false;
    const std::string text = pageRuntime();
    a.data = NSData::dataWithBytes_length(text.data(), text.size());
    return a;
  });
}

bool QVJavaScriptApi::easyJSShouldCall(const Ref<UIWebView>& webView, SEL sel, const std::vector<id>& arguments) {
  if (!IsServicePage(webView)) return false;
  const Command* found = nullptr;
  for (const auto& c : commands())
    if (SEL(c.selector) == sel) found = &c;
  if (!found) return false;
  if (static_cast<int>(arguments.size()) < found->required || static_cast<int>(arguments.size()) > sel.arity())
    return false;
  for (const auto& a : arguments)
    if (!as<NSString>(a)) return false;
  return true;
}

bool QVJavaScriptApi::answersPage() const {
  auto host = delegate();
  return host && IsServicePage(host->javaScriptApiGetWebView(ref()));
}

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
  NSInteger width = params ? IntegerOf(params->objectForKey("width"_ns)) : 0;
  NSInteger height = params ? IntegerOf(params->objectForKey("height"_ns)) : 0;
  if (width < 1) width = base;
  if (height < 1) height = static_cast<NSInteger>(static_cast<double>(base) * 0.618);
  auto buttons = params ? as<NSArray>(params->objectForKey("buttons"_ns)) : nullptr;
  Ref<NSString> cancel;
  auto others = NSMutableArray::array();
  if (buttons && buttons->count() > 0) {
    cancel = Text(buttons->objectAtIndex(0));
    for (NSUInteger i = 1; i < buttons->count(); ++i)
      if (auto t = Text(buttons->objectAtIndex(i))) others->addObject(t);
  } else {
    cancel = Localized("STRING_CANCEL");
  }
  id highlightValue = params ? params->objectForKey("highlight"_ns) : nullptr;
  auto highlight = highlightValue && !isKind<NSNull>(highlightValue)
                       ? NSIndexSet::indexSetWithIndex(static_cast<NSUInteger>(std::max<NSInteger>(0, IntegerOf(highlightValue))))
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
  auto message = params ? Text(params->objectForKey("prompt"_ns)) : nullptr;
  auto title = params ? Text(params->objectForKey("title"_ns)) : nullptr;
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
      if (auto t = Text(item)) titles->addObject(t);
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
  const NSInteger t = IntegerOf(type);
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

// ----------------------------------------------------------------- books

namespace {

Ref<NSMutableDictionary> DownloadObject(const Ref<BookInfo>& book) {
  const NSInteger s = book->downloadStatus();
  const double fraction = book->totalBytes() > 0 ? static_cast<double>(book->loadedBytes()) / book->totalBytes() : 0;
  auto progress = Percent(fraction * 100);
  const char* state = nullptr;
  if (s == 1 || s == 2) state = "RUNNING";
  else if (s == 3 || s == 7) state = "PAUSED";
  else if (s == 4) state = "FAILED";
  else if (s == 5 || s == 6) return NSMutableDictionary::dictionaryWithDictionary(
      NSDictionary::of({{"state"_ns, "OK"_ns}, {"progress"_ns, "100"_ns}}));
  if (!state) return nullptr;
  return NSMutableDictionary::dictionaryWithDictionary(
      NSDictionary::of({{"state"_ns, NSString::fromUTF8(state)}, {"progress"_ns, progress}}));
}

}  // namespace

id QVJavaScriptApi::queryBook(const id& bookIDValue) {
  auto result = NSMutableDictionary::dictionary();
  auto bookID = PageID(bookIDValue);
  auto lib = Library();
  if (!bookID || !lib) return JSONText(result);
  auto book = lib->getBookInfoByBookID(bookID);
  // Chapters of the serial download this page follows: complete, still
  // under way (with its progress), or none.
  auto serialStep = [this](Ref<NSMutableDictionary> download, const Ref<BookInfo>& record) -> Ref<NSMutableDictionary> {
    auto ids = chapterIDs();
    const NSInteger n = static_cast<NSInteger>(ids->count());
    // Nothing is under way: a poll changes nothing.
    if (n == 0 && gExpectedChapters <= 0) return nullptr;
    auto answers = CurrentAnswers();
    NSInteger f = nDownloadFailCount_;
    for (const id& c : *ids)
      if (answers.chapterFileExist && answers.chapterFileExist(bookID_, as<NSString>(c))) ++f;
    if (f < n) {
      if (!download) download = NSMutableDictionary::dictionary();
      download->setObject_forKey("RUNNING"_ns, "state"_ns);
      download->setObject_forKey(Percent(static_cast<double>(f) * 100 / n), "progress"_ns);
      return download;
    }
    if (f == n) {
      gExpectedChapters = 0;
      auto list = NSArray::arrayWithArray(ids);
      NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
          kReadingDownloadFictionChaptersFinished, nullptr, NSDictionary::of({{"chapterIDs"_ns, list}}));
      if (record) {
        record->setNotOnShelf(false);
        if (auto l = Library()) l->updateBookInfo(record);
      }
      ids->removeAllObjects();
    }
    return nullptr;
  };
  if (book) {
    const NSInteger s = book->downloadStatus();
    auto download = DownloadObject(book);
    if (book->isFictionBook()) download = serialStep(download, book);
    if (download) result->setObject_forKey(download, "download"_ns);
    auto shelf = NSMutableDictionary::dictionary();
    const char* state = (s == 1 || s == 2) ? "PULLING" : (s == 5 || s == 6) ? "NORMAL" : "CLOUDONLY";
    if (book->isFictionBook() && gExpectedChapters > 0) state = "PULLING";
    shelf->setObject_forKey(NSString::fromUTF8(state), "bookState"_ns);
    const char* type = book->isTrialBook() || book->isRecommendedBook() ? "TRIAL"
                       : book->isFictionBook()                          ? "SERIAL"
                                                                        : "NORMAL";
    shelf->setObject_forKey(NSString::fromUTF8(type), "bookType"_ns);
    result->setObject_forKey(shelf, "shelf"_ns);
  } else if (gExpectedChapters > 0) {
    if (auto download = serialStep(nullptr, nullptr)) result->setObject_forKey(download, "download"_ns);
    result->setObject_forKey(NSDictionary::of({{"bookState"_ns, gExpectedChapters > 0 ? "PULLING"_ns : "NORMAL"_ns},
                                               {"bookType"_ns, "SERIAL"_ns}}),
                             "shelf"_ns);
  }
  if (auto purchase = lib->getPurchasedInfoForBookID(bookID)) {
    auto purchased = NSMutableDictionary::dictionary();
    if (auto revision = Text(purchase->objectForKey("revision"_ns))) purchased->setObject_forKey(revision, "revision"_ns);
    int64_t time = 0;
    QVModelMapper::integerOf(purchase->objectForKey("time"_ns), &time);
    purchased->setObject_forKey(NSNumber::numberWithLongLong(time * 1000), "date"_ns);
    result->setObject_forKey(purchased, "purchased"_ns);
  }
  return JSONText(result);
}

void QVJavaScriptApi::readBook(const id& json) {
  auto model = QVModelMapper::modelOfClass<WebModel>(as<NSString>(json));
  if (auto host = delegate()) host->javaScriptApi_readBook(self(), as<NSString>(json));
  notifyData_forMessageId(Result(1), model ? model->msgid() : nullptr);
}

void QVJavaScriptApi::downloadBook(const id& json) {
  auto host = delegate();
  auto model = QVModelMapper::modelOfClass<DownloadBookModel>(as<NSString>(json));
  auto msgid = model ? model->msgid() : nullptr;
  auto bookID = model ? model->bookUuid() : nullptr;
  if (!host || !BookManager::isPlainStoreID(bookID)) return notifyData_forMessageId(Result(1), msgid);
  Weak<QVJavaScriptApi> weak = self();
  auto answered = std::make_shared<bool>(false);
  host->javaScriptApi_getBook_withCompletion(self(), bookID, [weak, msgid, answered](bool obtained) {
    if (*answered) return;
    *answered = true;
    if (auto me = weak.lock()) me->notifyData_forMessageId(Result(obtained ? 0 : 1), msgid);
  });
}

id QVJavaScriptApi::addBookToBookshelf(const id& json) {
  auto host = delegate();
  if (!host) return Number(0);
  auto model = QVModelMapper::modelOfClass<AddBookToShelfModel>(as<NSString>(json));
  if (!model || !BookManager::isPlainStoreID(model->source_id())) return Number(0);
  auto me = self();
  host->javaScriptApi_showProgress(me, true);
  const bool added = host->javaScriptApi_addBookToShelf(me, as<NSString>(json));
  host->javaScriptApi_showProgress(me, false);
  return Number(added ? 1 : 0);
}

void QVJavaScriptApi::updatePurchasedInfo(const id& json) {
  auto model = QVModelMapper::modelOfClass<UpdatePurchasedInfo>(as<NSString>(json));
  auto msgid = model ? model->msgid() : nullptr;
  auto lib = Library();
  if (!model || !lib) return notifyData_forMessageId(Result(1), msgid);
  auto me = self();
  // A serial's purchase: the list refreshed, whatever the outcome.
  if (model->fictionId())
    return lib->asynUpdatePurchaseFictionList([me, msgid](bool) { me->notifyData_forMessageId(Result(0), msgid); });
  auto bookID = model->bookUuid();
  lib->asynUpdatePurchaseList([me, msgid, bookID](bool refreshed) {
    auto l = Library();
    const bool bought = refreshed && l && BookManager::isPlainStoreID(bookID) && l->isPurchasedBook(bookID);
    me->notifyData_forMessageId(Result(bought ? 0 : 1), msgid);
  });
}

id QVJavaScriptApi::getFictionPurchasedStatus(const id& serialIDValue) {
  auto status = NSMutableDictionary::dictionary();
  status->setObject_forKey(Number(0), "code"_ns);
  auto serialID = PageID(serialIDValue);
  auto lib = Library();
  if (auto record = serialID && lib ? lib->getPurchasedFictionInfoForFictionID(serialID) : nullptr) {
    if (id entire = record->objectForKey("entire"_ns)) status->setObject_forKey(entire, "entire"_ns);
    if (id paid = record->objectForKey("paid"_ns)) status->setObject_forKey(paid, "paid"_ns);
  }
  return JSONText(status);
}

// ---------------------------------------------------------- purchase

void QVJavaScriptApi::pay(const id& json) {
  auto model = QVModelMapper::modelOfClass<WebModel>(as<NSString>(json));
  notifyData_forMessageId(Result(1), model ? model->msgid() : nullptr);
}

namespace {

// The balance record as a page reads it: its entries and their total.
Ref<NSDictionary> BalanceAnswer(const Ref<RechargeModel>& record) {
  auto entries = NSMutableArray::array();
  for (const auto& v : record->data) {
    auto entry = NSMutableDictionary::dictionary();
    entry->setObject_forKey(NSNumber::numberWithLongLong(v->total), "total"_ns);
    entry->setObject_forKey(NSNumber::numberWithLongLong(v->expire_time), "expire_time"_ns);
    entry->setObject_forKey(NSNumber::numberWithLongLong(v->type), "type"_ns);
    entry->setObject_forKey(NSNumber::numberWithLongLong(v->used), "used"_ns);
    if (v->user_id) entry->setObject_forKey(v->user_id, "user_id"_ns);
    entries->addObject(entry);
  }
  return NSDictionary::of({{"data"_ns, entries}, {"balance"_ns, NSNumber::numberWithLongLong(record->allBalance())}});
}

}  // namespace

void QVJavaScriptApi::balance(const id& json) {
  auto model = QVModelMapper::modelOfClass<WebModel>(as<NSString>(json));
  auto msgid = model ? model->msgid() : nullptr;
  auto hub = AccountManager::sharedManager();
  auto recharge = hub ? hub->rechargeManager() : nullptr;
  if (!recharge) return notifyData_forMessageId(Result(0), msgid);
  // The read blocks on the network; only the main thread touches the bridge.
  Weak<QVJavaScriptApi> weak = self();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weak, recharge, msgid] {
    auto record = recharge->syncBalance();
    dispatch_async(dispatch_get_main_queue(), [weak, record, msgid] {
      auto me = weak.lock();
      if (!me) return;
      // Without entries there is no balance to tell.
      if (!record || record->data.empty()) return me->notifyData_forMessageId(Result(0), msgid);
      me->notifyData_forMessageId(BalanceAnswer(record), msgid);
    });
  });
}

void QVJavaScriptApi::recharge(const id& json) {
  auto host = delegate();
  auto model = QVModelMapper::modelOfClass<WebRechargeModel>(as<NSString>(json));
  if (!host || !model) return;
  auto msgid = model->msgid();
  Weak<QVJavaScriptApi> weak = self();
  host->javaScriptApi_recharge_withCompletion(self(), static_cast<NSInteger>(model->value()),
                                              [weak, msgid](const Ref<NSDictionary>& answer) {
                                                auto me = weak.lock();
                                                if (!me) return;
                                                if (auto h = me->delegate()) h->javaScriptApi_showProgress(me, true);
                                                me->notifyData_forMessageId(answer ? answer : Result(2), msgid);
                                              });
}

// ---------------------------------------------------------------- serials

Ref<NSMutableArray> QVJavaScriptApi::chapterIDs() {
  if (!chapterIDs_) chapterIDs_ = NSMutableArray::array();
  return chapterIDs_;
}

NSInteger QVJavaScriptApi::expectedChapterCount() { return gExpectedChapters; }
void QVJavaScriptApi::setExpectedChapterCount(NSInteger n) { gExpectedChapters = n; }

void QVJavaScriptApi::querySerialDetail(const id& json) {
  auto command = ParseCommand(json);
  auto params = Params(command);
  auto msgid = MessageID(command);
  auto serialID = params ? PageID(params->objectForKey("bookUuid"_ns)) : nullptr;
  auto answers = CurrentAnswers();
  if (!serialID || !answers.serialDetail) return notifyData_forMessageId(Result(1), msgid);
  const bool refetch = !bookID_ || !bookID_->isEqualToString(serialID);
  bookID_ = serialID;
  auto detail = answers.serialDetail(serialID, refetch);
  if (!detail) return notifyData_forMessageId(Result(1), msgid);
  auto object = NSMutableDictionary::dictionaryWithDictionary(detail);
  object->setObject_forKey(serialID, "bookUuid"_ns);
  notifySimpleData_forMessageId(JSONText(object), msgid);
}

void QVJavaScriptApi::downloadSerialChapters(const id& json) {
  auto command = ParseCommand(json);
  auto serialID = command ? PageID(command->objectForKey("bookUuid"_ns)) : nullptr;
  auto list = command ? as<NSArray>(command->objectForKey("chapters"_ns)) : nullptr;
  auto lib = Library();
  if (!serialID || !list || !lib) return;
  auto ids = chapterIDs();
  ids->removeAllObjects();
  nDownloadFailCount_ = 0;
  for (const id& c : *list)
    if (auto chapter = PageID(c)) ids->addObject(chapter);
  bookID_ = serialID;
  gExpectedChapters = static_cast<NSInteger>(ids->count());
  Weak<QVJavaScriptApi> weak = self();
  auto download = [weak, serialID] {
    auto me = weak.lock();
    auto answers = CurrentAnswers();
    if (me && answers.downloadChapters) answers.downloadChapters(serialID, NSArray::arrayWithArray(me->chapterIDs()));
  };
  if (lib->isLocalBook(serialID)) {
    if (ids->count()) download();
    return;
  }
  lib->addFiction_withCompletion(serialID, [download](bool) { download(); });
}

void QVJavaScriptApi::updateChapterInfo(const id& json) {
  auto command = ParseCommand(json);
  auto params = Params(command);
  auto msgid = MessageID(command);
  auto serialID = params ? PageID(params->objectForKey("bookUuid"_ns)) : nullptr;
  Weak<QVJavaScriptApi> weak = self();
  auto answer = [weak, msgid] {
    if (auto me = weak.lock())
      me->notifyData_forMessageId(NSDictionary::of({{"result"_ns, Number(0)}, {"operation"_ns, Number(0)}}), msgid);
  };
  auto answers = CurrentAnswers();
  if (serialID && answers.refreshSerial) return answers.refreshSerial(serialID, answer);
  answer();
}

// ---------------------------------------------------------------- answers

void QVJavaScriptApi::notifyData_forMessageId(const Ref<NSDictionary>& data, const Ref<NSString>& msgid) {
  if (!data) return;
  auto message = as<NSString>(data->objectForKey("message"_ns));
  notifyData_type_code_message_forMessageId(data, "callback"_ns, IntegerOf(data->objectForKey("result"_ns)), message,
                                            msgid);
}

namespace {

void Deliver(const Ref<UIWebView>& web, const Ref<NSDictionary>& envelope) {
  auto json = NSJSONSerialization::dataWithJSONObject_options_error(envelope, NSJSONWritingSortedKeys, nullptr);
  if (!web || !json) return;
  const std::string script = "window['com.sorvel.fiction.handleMessage'](" + AsciiJSON(json) + ")";
  Weak<UIWebView> weak = web;
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(kAnswerDelay * NSEC_PER_SEC)),
                 dispatch_get_main_queue(), [weak, script] {
                   // A page that went elsewhere meanwhile hears nothing.
                   auto v = weak.lock();
                   if (v && IsServicePage(v)) v->stringByEvaluatingJavaScriptFromString(NSString::fromUTF8(script));
                 });
}

}  // namespace

void QVJavaScriptApi::notifySimpleData_forMessageId(const id& data, const Ref<NSString>& msgid) {
  if (!msgid) return;
  auto host = delegate();
  auto web = host ? host->javaScriptApiGetWebView(self()) : nullptr;
  auto envelope = NSMutableDictionary::dictionary();
  envelope->setObject_forKey(msgid, "msgid"_ns);
  envelope->setObject_forKey("callback"_ns, "type"_ns);
  if (data) envelope->setObject_forKey(data, "data"_ns);
  Deliver(web, envelope);
}

void QVJavaScriptApi::notifyData_type_code_message_forMessageId(const id& data, const Ref<NSString>& type,
                                                                 NSInteger code, const Ref<NSString>& message,
                                                                 const Ref<NSString>& msgid) {
  // An answer the page cannot match to its call is dropped.
  if (!msgid) return;
  auto host = delegate();
  auto web = host ? host->javaScriptApiGetWebView(self()) : nullptr;
  auto envelope = NSMutableDictionary::dictionary();
  envelope->setObject_forKey(msgid, "msgid"_ns);
  envelope->setObject_forKey(type ? type : "callback"_ns, "type"_ns);
  envelope->setObject_forKey(Number(code), "code"_ns);
  if (message) envelope->setObject_forKey(message, "message"_ns);
  if (data) envelope->setObject_forKey(data, "data"_ns);
  Deliver(web, envelope);
}

void QVJavaScriptApi::notifyData_forEvent(const id& data, const Ref<NSString>& event) {
  notifyData_type_code_message_forMessageId(data, "event"_ns, 0, ""_ns, event);
}

// ----------------------------------------------------------------- events

void QVJavaScriptApi::setListener(const id& event) {
  auto name = as<NSString>(event);
  if (!name) return;
  if (!eventRegister_) eventRegister_ = NSMutableDictionary::dictionary();
  eventRegister_->setObject_forKey(NSNumber::numberWithBool(true), name);
}

void QVJavaScriptApi::removeListener(const id& event) {
  if (auto name = as<NSString>(event); name && eventRegister_) eventRegister_->removeObjectForKey(name);
}

void QVJavaScriptApi::clearListeners() {
  if (eventRegister_) eventRegister_->removeAllObjects();
}

bool QVJavaScriptApi::sendEvent(const char* name, const id& data) {
  auto event = NSString::fromUTF8(name);
  auto on = eventRegister_ ? as<NSNumber>(eventRegister_->objectForKey(event)) : nullptr;
  if (!on || !on->boolValue()) return false;
  notifyData_forEvent(data, event);
  return true;
}

bool QVJavaScriptApi::notifyBackPressed(const id& data) { return sendEvent("backPressed", data); }
void QVJavaScriptApi::notifyWakeUp(const id& data) { sendEvent("wakeUp", data); }
void QVJavaScriptApi::notifyDisapear(const id& data) { sendEvent("disapear", data); }
void QVJavaScriptApi::notifyFeedFresh(const id& data) { sendEvent("feedFresh", data); }
bool QVJavaScriptApi::notifyButtonPressed(const id& data) { return sendEvent("button", data); }
bool QVJavaScriptApi::notifyDropdownButtonPressed(const id& data) { return sendEvent("dropdownButton", data); }
void QVJavaScriptApi::notifyScreenChanged(const id& data) { sendEvent("screenChanged", data); }
void QVJavaScriptApi::notifySearch(const id& text) { sendEvent("search", text); }
void QVJavaScriptApi::notifyFeedCommit(const id& data) { sendEvent("feedCommit", data); }
void QVJavaScriptApi::notifyInput(const id& data) { sendEvent("input", data); }

void QVJavaScriptApi::orientationChanged(const Ref<NSNotification>&) {
  const NSInteger o = UIDevice::currentDevice()->orientation();
  NSInteger portrait;
  if (o == UIDeviceOrientationLandscapeLeft || o == UIDeviceOrientationLandscapeRight) portrait = 0;
  else if (o == UIDeviceOrientationPortrait || o == UIDeviceOrientationPortraitUpsideDown) portrait = 1;
  else return;
  if (o == lastOrientation_) return;
  lastOrientation_ = o;
  notifyScreenChanged(Number(portrait));
}

void QVJavaScriptApi::notifyAllWebPages(const Ref<NSNotification>& note) {
  auto info = note ? note->userInfo() : nullptr;
  auto event = info ? as<NSString>(info->objectForKey("event"_ns)) : nullptr;
  if (!event) return;
  sendEvent(event->UTF8String(), info->objectForKey("data"_ns));
}

void QVJavaScriptApi::chapterDownloadFailed(const Ref<NSNotification>&) {
  // Chapter downloads fail on the serial queue's thread; the count is read
  // by the page's polls on the main thread.
  if (NSThread::isMainThread()) {
    ++nDownloadFailCount_;
    return;
  }
  Weak<QVJavaScriptApi> weak = ref();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (auto me = weak.lock()) ++me->nDownloadFailCount_;
  });
}
