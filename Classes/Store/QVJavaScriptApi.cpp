// The page's bridge object "Qv": its commands and the runtime that defines
// them, the dispatch's checks, the answers and events it sends back to the
// page. The commands themselves are in QVJavaScriptApi<Section>.cpp.
#include "Classes/Store/Header/QVJavaScriptApi.h"

#include <mutex>

#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Classes/Store/QVJavaScriptApiSupport.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/UIKit/Header/UIDevice.h"

using namespace qv_javascript_api;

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

}  // namespace

QVJavaScriptApiAnswers qv_javascript_api::CurrentAnswers() {
  std::lock_guard<std::mutex> hold(gAnswersMutex);
  return Answers();
}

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

// ---------------------------------------------------------------- answers

void QVJavaScriptApi::notifyData_forMessageId(const Ref<NSDictionary>& data, const Ref<NSString>& msgid) {
  if (!data) return;
  auto message = as<NSString>(data->objectForKey("message"_ns));
  notifyData_type_code_message_forMessageId(data, "callback"_ns, IntegerOrZero(data->objectForKey("result"_ns)), message,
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
