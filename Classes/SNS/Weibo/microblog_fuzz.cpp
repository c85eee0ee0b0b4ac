// The microblog's answers (statuses, users, counts), the callback URLs that
// reach the client and the texts with topic markers are outside input: any
// bytes go into each reader. Nothing crashes, and lengths and cuts keep
// their promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Classes/BaseModule/Categories/Header/NSString_QvWeiboExtend.h"
#include "Classes/SNS/Header/SinaWeibo.h"
#include "Classes/SNS/Header/WeiboStatus.h"
#include "Platform/Data/Header/NSJSONSerialization.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto body = NSData::dataWithBytes_length(data, size);
  if (id json = NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr)) {
    if (auto s = WeiboStatus::statusFromJsonObject(json)) check(WeiboStatus::statusFromJsonObject(json) == s);
    WeiboUser::userFromJsonObject(json);
    WeiboStatus::statusCountsFromJsonObject(json);
    for (bool counts : {false, true}) {
      auto list = WeiboStatus::statusListFromJsonObject_countsOnly(json, counts);
      for (const id& e : *list) check(static_cast<bool>(as<WeiboStatus>(e)));
      auto kept = NSMutableArray::array();
      auto added = NSMutableArray_WeiboStatus::mergeWithWeiboStatuses(kept, list);
      check(added->count() <= list->count());
    }
    if (auto d = as<NSDictionary>(json))
      for (const char* key : {"statuses", "comments"}) WeiboStatus::statusListFromJsonObject(d->objectForKey(NSString::fromUTF8(key)));
  }
  auto text = NSString::alloc()->initWithData_encoding(body, NSUTF8StringEncoding);
  if (!text) return 0;
  // A callback URL: its parameters, and a sign-on answer nobody asked for.
  for (const char* name : {"access_token", "uid", "code", "state", "user_cancelled", "expires_in"})
    SinaWeibo::getParamValueFromUrl_paramName(text, NSString::fromUTF8(name));
  if (auto url = NSURL::URLWithString(text)) {
    auto client = SinaWeibo::alloc();
    check(!client->handleOpenURL(url));
    check(client->authorizeCodeFromRedirectURL(url) == nullptr);
  }
  WeiboStatus::dateFromCreatedAt(text);
  check(static_cast<bool>(Weibo::encodeAsURIComponent(text)));
  // Topic texts and lengths.
  using namespace NSString_QvWeiboExtend;
  for (NSUInteger target : {1u, 4u, 128u, 256u}) check(static_cast<bool>(replaceSNSTopicString(text, target)));
  const int64_t length = weiboContentLength(text);
  for (int64_t cut : {int64_t{0}, int64_t{1}, length / 2, length}) {
    auto part = weiboSubstringToLength(text, cut);
    check(weiboContentLength(part) <= std::max<int64_t>(cut, 0));
  }
  const int64_t units = twitterContentLength(text);
  for (int64_t n : {int64_t{1}, units / 2, units}) {
    auto part = twitterSubStringToLength(text, n);
    check(twitterContentLength(part) <= n);
  }
  return 0;
}
