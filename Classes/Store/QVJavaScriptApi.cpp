#include "Classes/Store/Header/QVJavaScriptApi.h"

#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSIndexSet.h"

namespace {

constexpr double kAnswerDelay = 0.05;

Ref<NSDictionary> ParseCommand(const id& json) {
  auto text = as<NSString>(json);
  if (!text) return nullptr;
  auto data = text->dataUsingEncoding(NSUTF8StringEncoding);
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(data, 0, nullptr));
}

// A text, or a number's digits (pages send ids both ways).
Ref<NSString> TextOf(const id& v) {
  if (auto s = as<NSString>(v)) return s;
  if (auto n = as<NSNumber>(v)) return n->stringValue();
  return nullptr;
}

NSInteger IntegerOf(const id& v) {
  if (auto n = as<NSNumber>(v)) {
    const double d = n->doubleValue();
    return d >= -1e9 && d <= 1e9 ? static_cast<NSInteger>(d) : 0;
  }
  if (auto s = as<NSString>(v)) return s->integerValue();
  return 0;
}

Ref<NSDictionary> Params(const Ref<NSDictionary>& command) {
  return command ? as<NSDictionary>(command->objectForKey("params"_ns)) : nullptr;
}

Ref<NSString> MessageID(const Ref<NSDictionary>& command) {
  return command ? TextOf(command->objectForKey("msgid"_ns)) : nullptr;
}

Ref<NSDictionary> Result(NSInteger key) { return NSDictionary::of({{"result"_ns, NSNumber::numberWithLong(key)}}); }

// JSON is a script expression except for the two line separators, which
// end a string literal in ES5.
std::string ScriptSafe(const Ref<NSData>& json) {
  std::string in(static_cast<const char*>(json->bytes()), json->length()), out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (i + 2 < in.size() && in[i] == '\xE2' && in[i + 1] == '\x80' && (in[i + 2] == '\xA8' || in[i + 2] == '\xA9')) {
      out += in[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    out += in[i];
  }
  return out;
}

}  // namespace

Ref<QVJavaScriptApi> QVJavaScriptApi::init() {
  NSObject::init();
  return self();
}

QVJavaScriptApi::~QVJavaScriptApi() { delegate_.reset(); }

void QVJavaScriptApi::registerMethods(NSMethodTable& t) {
  t.add("alert:", &QVJavaScriptApi::alert);
  t.add("showMenu:", &QVJavaScriptApi::showMenu);
  t.add("downloadBook:", &QVJavaScriptApi::downloadBook);
}

bool QVJavaScriptApi::answersPage() const {
  auto host = delegate();
  if (!host) return false;
  auto web = host->javaScriptApiGetWebView(std::const_pointer_cast<QVJavaScriptApi>(self()));
  auto request = web ? web->request() : nullptr;
  return request && QVServerURL::sharedInstance()->isServerURL(request->URL());
}

// ------------------------------------------------------------- commands

void QVJavaScriptApi::alert(const id& json) {
  if (!answersPage()) return;
  auto command = ParseCommand(json);
  auto params = Params(command);
  auto msgid = MessageID(command);
  auto url = params ? as<NSString>(params->objectForKey("url"_ns)) : nullptr;
  const NSInteger base = QVAlertViewController::defaultAlertWidth();
  NSInteger width = params ? IntegerOf(params->objectForKey("width"_ns)) : 0;
  NSInteger height = params ? IntegerOf(params->objectForKey("height"_ns)) : 0;
  if (width < 1) width = base;
  if (height < 1) height = static_cast<NSInteger>(static_cast<double>(base) * 0.618);
  auto buttons = params ? as<NSArray>(params->objectForKey("buttons"_ns)) : nullptr;
  Ref<NSString> cancel;
  auto others = NSMutableArray::array();
  if (buttons && buttons->count() > 0) {
    cancel = TextOf(buttons->objectAtIndex(0));
    for (NSUInteger i = 1; i < buttons->count(); ++i)
      if (auto t = TextOf(buttons->objectAtIndex(i))) others->addObject(t);
  } else {
    cancel = NSLocalizedString("STRING_CANCEL"_ns, nullptr);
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

void QVJavaScriptApi::showMenu(const id& json) {
  if (!answersPage()) return;
  auto command = ParseCommand(json);
  auto params = Params(command);
  auto msgid = MessageID(command);
  auto items = params ? as<NSArray>(params->objectForKey("items"_ns)) : nullptr;
  auto titles = NSMutableArray::array();
  if (items)
    for (const id& item : *items)
      if (auto t = TextOf(item)) titles->addObject(t);
  Weak<QVJavaScriptApi> weak = self();
  QVAlertViewController::
      alertViewWithUrl_webViewWidth_webViewHeight_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_onDismiss_onCancel(
          nullptr, 0, 0, NSLocalizedString("STRING_CANCEL"_ns, nullptr), titles->count() ? titles : nullptr, nullptr,
          [weak, msgid](int32_t i) {
            if (auto me = weak.lock())
              me->notifyData_forMessageId(NSDictionary::of({{"index"_ns, NSNumber::numberWithInt(i)}}), msgid);
          },
          [weak, msgid] {
            if (auto me = weak.lock()) me->notifyData_forMessageId(Result(1), msgid);
          });
}

void QVJavaScriptApi::downloadBook(const id& json) {
  if (!answersPage()) return;
  auto host = delegate();
  auto command = ParseCommand(json);
  auto params = Params(command);
  auto msgid = MessageID(command);
  auto bookID = params ? TextOf(params->objectForKey("bookUuid"_ns)) : nullptr;
  Weak<QVJavaScriptApi> weak = self();
  auto answered = std::make_shared<bool>(false);
  host->javaScriptApi_getBook_withCompletion(self(), bookID, [weak, msgid, answered](bool obtained) {
    if (*answered) return;
    *answered = true;
    if (auto me = weak.lock()) me->notifyData_forMessageId(Result(obtained ? 0 : 1), msgid);
  });
}

// -------------------------------------------------------------- answers

void QVJavaScriptApi::notifyData_forMessageId(const Ref<NSDictionary>& data, const Ref<NSString>& msgid) {
  if (!data) return;
  auto message = as<NSString>(data->objectForKey("message"_ns));
  notifyData_type_code_message_forMessageId(data, "callback"_ns, IntegerOf(data->objectForKey("result"_ns)), message,
                                            msgid);
}

void QVJavaScriptApi::notifyData_type_code_message_forMessageId(const id& data, const Ref<NSString>& type,
                                                                 NSInteger code, const Ref<NSString>& message,
                                                                 const Ref<NSString>& msgid) {
  auto host = delegate();
  Ref<UIWebView> web = host ? host->javaScriptApiGetWebView(self()) : nullptr;
  auto envelope = NSMutableDictionary::dictionary();
  if (msgid) envelope->setObject_forKey(msgid, "msgid"_ns);
  envelope->setObject_forKey(type ? type : "callback"_ns, "type"_ns);
  envelope->setObject_forKey(NSNumber::numberWithLong(code), "code"_ns);
  if (message) envelope->setObject_forKey(message, "message"_ns);
  if (data) envelope->setObject_forKey(data, "data"_ns);
  auto json = NSJSONSerialization::dataWithJSONObject_options_error(envelope, NSJSONWritingSortedKeys, nullptr);
  if (!web || !json) return;
  const std::string script = "window['com.sorvel.fiction.handleMessage'](" + ScriptSafe(json) + ")";
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(kAnswerDelay * NSEC_PER_SEC)), dispatch_get_main_queue(), [web, script] {
    web->stringByEvaluatingJavaScriptFromString(NSString::fromUTF8(script));
  });
}

void QVJavaScriptApi::notifyData_forEvent(const id& data, const Ref<NSString>& event) {
  notifyData_type_code_message_forMessageId(data, "event"_ns, 0, ""_ns, event);
}

void QVJavaScriptApi::setListener(const Ref<NSString>& event) {
  if (event) listeners_.insert(event->utf8());
}

void QVJavaScriptApi::removeListener(const Ref<NSString>& event) {
  if (event) listeners_.erase(event->utf8());
}

void QVJavaScriptApi::notifySearch(const Ref<NSString>& text) {
  if (listeners_.count("search")) notifyData_forEvent(text, "search"_ns);
}
