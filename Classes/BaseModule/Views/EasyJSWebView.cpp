#include "Classes/BaseModule/Views/Header/EasyJSWebView.h"

#include <cmath>
#include <mutex>

namespace {

constexpr const char kCallScheme[] = "easy-js:";
constexpr const char kAppScheme[] = "sorvel-reader://";

std::mutex gLinksMutex;
std::function<void(NSInteger)>& TabChange() {
  static auto* f = new std::function<void(NSInteger)>;
  return *f;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Well-formed UTF-8 only: no overlong forms, surrogates or values past
// U+10FFFF (RFC 3629 section 4).
bool IsUTF8(const std::string& s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
    else return false;
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

// Percent-decoding that refuses a broken escape or bytes that are not UTF-8.
bool Unescape(const std::string& in, std::string* out) {
  out->clear();
  out->reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out->push_back(in[i]);
      continue;
    }
    if (i + 2 >= in.size()) return false;
    const int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return IsUTF8(*out);
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}

}  // namespace

// ------------------------------------------------------------ app links

void EasyJSAppLinks::installTabChange(std::function<void(NSInteger)> requestViewChangeByTag) {
  std::lock_guard<std::mutex> hold(gLinksMutex);
  TabChange() = std::move(requestViewChangeByTag);
}

// ------------------------------------------------------------- callback

Ref<EasyJSCallback> EasyJSCallback::initWithWebView_funcID(const Ref<UIWebView>& webView, const Ref<NSString>& funcID) {
  NSObject::init();
  webView_ = webView;
  funcID_ = funcID;
  return self();
}

Ref<NSString> EasyJSCallback::scriptWithParams(const std::vector<Ref<NSString>>& params) const {
  std::string script = "EasyJS.invokeCallback(";
  script += EasyJSWebViewProxyDelegate::jsonLiteral(funcID_ ? funcID_->utf8() : "");
  script += removeAfterExecute_ ? ", true" : ", false";
  for (const auto& p : params) {
    script += ", ";
    script += EasyJSWebViewProxyDelegate::quotedEscape(p ? p->utf8() : "");
  }
  script += ");";
  return NSString::fromUTF8(script);
}

Ref<NSString> EasyJSCallback::executeWithParams(const std::vector<Ref<NSString>>& params) {
  auto web = webView_.lock();
  if (!web) return nullptr;
  return web->stringByEvaluatingJavaScriptFromString(scriptWithParams(params));
}

// ---------------------------------------------------------------- proxy

Ref<EasyJSWebViewProxyDelegate> EasyJSWebViewProxyDelegate::init() {
  NSObject::init();
  implements(&UIWebViewDelegate::webView_shouldStartLoadWithRequest_navigationType,
             &UIWebViewDelegate::webViewDidStartLoad, &UIWebViewDelegate::webViewDidFinishLoad,
             &UIWebViewDelegate::webView_didFailLoadWithError);
  return self();
}

void EasyJSWebViewProxyDelegate::addJavascriptInterfaces_WithName(const id& object, const Ref<NSString>& name) {
  if (!name) return;
  if (!javascriptInterfaces_) javascriptInterfaces_ = NSMutableDictionary::dictionary();
  if (object) javascriptInterfaces_->setObject_forKey(object, name);
  else javascriptInterfaces_->removeObjectForKey(name);
}

std::string EasyJSWebViewProxyDelegate::quotedEscape(const std::string& utf8) {
  // Everything but letters, digits and "-_.~" is escaped: the page's
  // decodeURIComponent gives the text back, and the literal holds no quote,
  // backslash or line separator.
  static const char* hex = "0123456789ABCDEF";
  std::string out = "\"";
  out.reserve(utf8.size() * 3 + 2);
  for (unsigned char c : utf8) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  out.push_back('"');
  return out;
}

std::string EasyJSWebViewProxyDelegate::jsonLiteral(const std::string& utf8) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  auto unit = [&](uint32_t u) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 15];
  };
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
      else if (c < 0x20 || c == 0x7F) unit(c);
      else out += static_cast<char>(c);
      ++i;
      continue;
    }
    const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    uint32_t cp = c & (len == 4 ? 0x07 : len == 3 ? 0x0F : 0x1F);
    for (size_t k = 1; k < len && i + k < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  out += '"';
  return out;
}

std::string EasyJSWebViewProxyDelegate::returnScript(const std::any& value) {
  std::string v = "null";
  if (const auto* o = std::any_cast<id>(&value)) {
    const id& object = *o;
    if (auto s = as<NSString>(object)) {
      v = quotedEscape(s->utf8());
    } else if (auto num = as<NSNumber>(object)) {
      if (std::isfinite(num->doubleValue())) v = num->stringValue()->utf8();
    } else if (object) {
      if (auto text = object->description()) v = quotedEscape(text->utf8());
    }
  } else if (const auto* b = std::any_cast<bool>(&value)) {
    v = *b ? "1" : "0";
  } else if (double d = 0; (std::any_cast<double>(&value) || std::any_cast<float>(&value)) &&
                           ns_detail::anyToReal(value, &d)) {
    if (std::isfinite(d)) v = NSNumber::numberWithDouble(d)->stringValue()->utf8();
  } else if (long long n = 0; ns_detail::anyToInteger(value, &n)) {
    v = std::to_string(n);
  }
  return "EasyJS.retValue=" + v + ";";
}

bool EasyJSWebViewProxyDelegate::dispatchCall(const Ref<UIWebView>& webView, const std::string& url) {
  if (url.size() > kMaxCallURLBytes) return false;
  const auto parts = Split(url, ':');
  // easy-js : object : selector [: arguments]
  if (parts.size() < 3 || parts.size() > 4) return false;
  std::string selector;
  if (!Unescape(parts[2], &selector) || selector.empty()) return false;
  id object = javascriptInterfaces_ ? javascriptInterfaces_->objectForKey(NSString::fromUTF8(parts[1])) : nullptr;
  auto* iface = object ? dynamic_cast<EasyJSJavascriptInterface*>(object.get()) : nullptr;
  if (!iface) return false;
  const SEL sel(selector);
  const NSMethod* method = object->objectClass()->findMethod(sel);
  if (!method || method->arity != static_cast<size_t>(sel.arity())) return false;

  std::vector<id> arguments;
  if (parts.size() == 4) {
    std::string items;
    if (!Unescape(parts[3], &items)) return false;
    const auto list = Split(items, ':');
    if (list.size() % 2) return false;  // a type without its value
    for (size_t k = 0; k < list.size(); k += 2) {
      const std::string& kind = list[k];
      if (kind == "f") {
        arguments.push_back(EasyJSCallback::alloc()->initWithWebView_funcID(webView, NSString::fromUTF8(list[k + 1])));
      } else if (kind == "s") {
        std::string value;
        if (!Unescape(list[k + 1], &value)) return false;
        arguments.push_back(NSString::fromUTF8(value));
      } else {
        return false;
      }
    }
  }
  if (arguments.size() > method->arity) return false;
  if (!iface->easyJSShouldCall(webView, sel, arguments)) return false;
  std::vector<std::any> args;
  args.reserve(arguments.size());
  for (auto& a : arguments) args.emplace_back(a);
  // The object and the arguments live until the call has returned.
  id keep = object;
  std::any result = method->call(*keep, args);
  if (!method->returnsVoid && webView)
    webView->stringByEvaluatingJavaScriptFromString(NSString::fromUTF8(returnScript(result)));
  return true;
}

bool EasyJSWebViewProxyDelegate::webView_shouldStartLoadWithRequest_navigationType(const Ref<UIWebView>& webView,
                                                                                  const Ref<NSURLRequest>& request,
                                                                                  UIWebViewNavigationType type) {
  auto url = request && request->URL() ? request->URL()->absoluteString() : nullptr;
  const std::string text = url ? url->utf8() : "";
  if (text.rfind(kCallScheme, 0) == 0) {
    dispatchCall(webView, text);
    return false;
  }
  if (text.rfind(kAppScheme, 0) == 0) {
    NSInteger tag = 0;
    if (text.rfind("sorvel-reader://discovery", 0) == 0) tag = EasyJSAppLinks::kTagDiscovery;
    else if (text.rfind("sorvel-reader://store", 0) == 0) tag = EasyJSAppLinks::kTagBookStore;
    else if (text.rfind("sorvel-reader://bookshelf", 0) == 0) tag = EasyJSAppLinks::kTagBookShelf;
    if (tag) {
      std::function<void(NSInteger)> change;
      {
        std::lock_guard<std::mutex> hold(gLinksMutex);
        change = TabChange();
      }
      if (change) change(tag);
    }
    return false;
  }
  auto real = realDelegate_.lock();
  if (!real || !real->respondsTo(&UIWebViewDelegate::webView_shouldStartLoadWithRequest_navigationType)) return true;
  return real->webView_shouldStartLoadWithRequest_navigationType(webView, request, type);
}

void EasyJSWebViewProxyDelegate::webViewDidStartLoad(const Ref<UIWebView>& webView) {
  sendOptional(realDelegate_.lock(), &UIWebViewDelegate::webViewDidStartLoad, webView);
}

void EasyJSWebViewProxyDelegate::webViewDidFinishLoad(const Ref<UIWebView>& webView) {
  sendOptional(realDelegate_.lock(), &UIWebViewDelegate::webViewDidFinishLoad, webView);
}

void EasyJSWebViewProxyDelegate::webView_didFailLoadWithError(const Ref<UIWebView>& webView, const Ref<NSError>& error) {
  sendOptional(realDelegate_.lock(), &UIWebViewDelegate::webView_didFailLoadWithError, webView, error);
}

// ------------------------------------------------------------- web view

Ref<EasyJSWebView> EasyJSWebView::initWithFrame(CGRect frame) {
  UIWebView::initWithFrame(frame);
  proxy_ = EasyJSWebViewProxyDelegate::new_();
  UIWebView::setDelegate(Weak<UIWebViewDelegate>(std::static_pointer_cast<UIWebViewDelegate>(proxy_)));
  return self();
}

void EasyJSWebView::setDelegate(const Weak<UIWebViewDelegate>& d) {
  if (!proxy_) return UIWebView::setDelegate(d);
  proxy_->setRealDelegate(d);
}

Weak<UIWebViewDelegate> EasyJSWebView::realDelegate() const {
  return proxy_ ? proxy_->realDelegate() : UIWebView::delegate();
}

void EasyJSWebView::addJavascriptInterfaces_WithName(const id& object, const Ref<NSString>& name) {
  if (proxy_) proxy_->addJavascriptInterfaces_WithName(object, name);
}
