// Outside input of the router and the push manager: URLs (as text, with
// and without percent decoding), push payloads and WeChat extension info.
// The first byte picks the kind; the rest is the input. Checks what the
// readers promise about their answers, not only that nothing crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Classes/App/Header/PushManager.h"
#include "Classes/App/Header/QVRedirectorHelper.h"
#include "Platform/Data/Header/NSJSONSerialization.h"

namespace {

constexpr size_t kMaxInput = 64 * 1024;

void check(bool ok) {
  if (!ok) std::abort();
}

bool isText(const id& v) { return as<NSString>(v) != nullptr; }

void route(const Ref<NSString>& text, bool decode) {
  auto r = QVRedirectorHelper::routeForURL(text, decode);
  check((r.kind == QVURLRoute::kNone) == (r.url == nullptr));
  if (r.kind == QVURLRoute::kTestCommand) check(r.path != nullptr && r.params != nullptr);
  if (r.kind == QVURLRoute::kStore && r.params && r.params->count()) {
    check(isText(r.params->objectForKey("channel"_ns)));
    int targets = 0;
    for (const char* key : {"bookid", "fictionid", "listid"})
      if (auto v = r.params->objectForKey(NSString::fromUTF8(key))) check(isText(v)), ++targets;
    check(targets <= 1);
  }
  if (r.kind == QVURLRoute::kWeb) {
    auto s = r.url->absoluteString();
    check(s->hasPrefix("http://"_ns) || s->hasPrefix("https://"_ns));
  }
}

void payload(const Ref<NSData>& data) {
  auto d = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(data, 0, nullptr));
  if (!d) return;
  auto params = PushManager::pageParametersForPayload(d);
  auto message = PushManager::messageOfPayload(d);
  if (message) check(isText(message));
  if (!params) return;
  check(isText(params->objectForKey("channel"_ns)));
  check(as<NSNumber>(params->objectForKey("push"_ns)) != nullptr);
  int targets = 0;
  for (const char* key : {"bookid", "fictionid", "pageurl"})
    if (auto v = params->objectForKey(NSString::fromUTF8(key))) check(isText(v)), ++targets;
  check(targets <= 1);
}

void weChat(const Ref<NSString>& text) {
  auto c = QVRedirectorHelper::weChatContentFromExtInfo(text);
  if (!c.valid) {
    check(!c.fileName && !c.bookId);
    return;
  }
  if (auto name = c.fileName) {
    check(name->length() > 0);
    check(name->rangeOfString("/"_ns).location == NSNotFound);
    check(!name->isEqualToString("."_ns) && !name->isEqualToString(".."_ns));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  auto rest = NSData::dataWithBytes_length(data + 1, size - 1);
  auto text = NSString::alloc()->initWithData_encoding(rest, NSUTF8StringEncoding);
  switch (data[0] % 4) {
    case 0:
      if (text) route(text, true);
      break;
    case 1:
      if (text) route(text, false);
      break;
    case 2:
      payload(rest);
      break;
    default:
      if (text) weChat(text);
      break;
  }
  return 0;
}
