// A page's "easy-js:" URLs are outside input: any bytes become one bridge
// call or none. A call that goes through names a selector the object lists
// with arguments that are well-formed text, and the value left in the page
// is ASCII with no quote of its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Classes/Store/Header/QVJavaScriptApi.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool IsUTF8(const std::string& s) {
  auto text = NSString::fromUTF8(s);
  return text && text->utf8() == s;
}

class Probe : public NSObject, public EasyJSJavascriptInterface {
  NS_CLASS(Probe, NSObject)
 public:
  int calls = 0;
  static void registerMethods(NSMethodTable& t) {
    t.add("zero", &Probe::zero);
    t.add("one:", &Probe::one);
    t.add("two:and:", &Probe::two);
    t.add("three:and:and:", &Probe::three);
  }
  bool easyJSShouldCall(const Ref<UIWebView>&, SEL, const std::vector<id>& args) override {
    for (const auto& a : args)
      if (auto s = as<NSString>(a)) check(IsUTF8(s->utf8()));
    return true;
  }
  id zero() {
    ++calls;
    return nullptr;
  }
  id one(const id& a) {
    ++calls;
    if (auto f = as<EasyJSCallback>(a)) f->executeWithParams({"x\"\xE2\x80\xA8"_ns});
    return a;
  }
  void two(const id&, const id&) { ++calls; }
  id three(const id&, const id&, const id& c) {
    ++calls;
    return c;
  }
};

void CheckReturn(const std::string& script) {
  check(script.rfind("EasyJS.retValue=", 0) == 0 && script.back() == ';');
  const std::string value = script.substr(16, script.size() - 17);
  if (value.front() != '"') return;
  check(value.size() >= 2 && value.back() == '"');
  for (size_t i = 1; i + 1 < value.size(); ++i) {
    const unsigned char c = value[i];
    check(std::isalnum(c) || c == '%' || c == '-' || c == '_' || c == '.' || c == '~');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Ref<EasyJSWebView> web = EasyJSWebView::alloc()->initWithFrame(CGRectMake(0, 0, 100, 100));
  static Ref<Probe> probe = [] {
    auto p = Probe::new_();
    web->addJavascriptInterfaces_WithName(p, "P"_ns);
    // Off the service's origin: every command of the bridge is refused.
    web->addJavascriptInterfaces_WithName(QVJavaScriptApi::alloc()->init(), "Qv"_ns);
    web->loadHTMLString_baseURL("<html><body></body></html>"_ns, nullptr);
    return p;
  }();
  const std::string url = "easy-js:" + std::string(reinterpret_cast<const char*>(data), size);
  const int before = probe->calls;
  const bool called = web->proxyDelegate()->dispatchCall(web, url);
  check(probe->calls - before == (called ? 1 : 0));
  if (url.rfind("easy-js:Qv:", 0) == 0) check(!called);
  // The value step on the input read as a string.
  CheckReturn(EasyJSWebViewProxyDelegate::returnScript(std::any(id(NSString::fromUTF8(url)))));
  const std::string literal = EasyJSWebViewProxyDelegate::jsonLiteral(std::string(reinterpret_cast<const char*>(data), size));
  for (unsigned char c : literal) check(c >= 0x20 && c < 0x7F);
  return 0;
}
