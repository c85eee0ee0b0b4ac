#include "Classes/Server/Header/HTTPRequest_QVExtend.h"

#include "Classes/BaseModule/Categories/Header/QVAccountHooks.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/Server/Header/QVServerSession.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/NSCharacterSet.h"
#include "Platform/Foundation/Header/NSDate.h"

namespace HTTPRequest_QVExtend {
namespace {

// Cookie values stay within cookie-octet (RFC 6265 4.1.1) and read back
// unambiguously: everything but the unreserved characters and "@" is escaped.
Ref<NSString> cookieValue(const Ref<NSString>& s) {
  static const Ref<NSCharacterSet> allowed = NSCharacterSet::characterSetWithCharactersInString(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~@"_ns);
  if (!s) return NSString::string();
  auto v = s->stringByAddingPercentEncodingWithAllowedCharacters(allowed);
  return v ? v : NSString::string();
}

void add(const Ref<NSMutableArray>& out, const Ref<NSURL>& url, const char* name,
         const Ref<NSString>& value) {
  auto c = NSHTTPCookie::cookieWithProperties(NSDictionary::of({
      {NSHTTPCookieName, NSString::fromUTF8(name)},
      {NSHTTPCookieValue, cookieValue(value)},
      {NSHTTPCookieOriginURL, url},
      {NSHTTPCookiePath, "/"_ns},
  }));
  if (c) out->addObject(c);
}

}  // namespace

Ref<NSArray> userInfoCookiesForURL(const Ref<NSURL>& url) {
  auto out = NSMutableArray::array();
  // The service's cookies belong to its origin: another host never sees the
  // session or the device pair.
  if (!QVServerURL::sharedInstance()->isServerURL(url)) return out;
  if (QVAccountHooks::isLoggedIn()) {
    add(out, url, "user_id", QVServerSession::userID());
    add(out, url, "token", QVServerSession::token());
  } else {
    auto ts = NSString::stringWithFormat("%.0f", NSDate::date()->timeIntervalSince1970());
    add(out, url, "en_ts", ts);
    add(out, url, "en_device_id", QVServerSession::encryptedDeviceID(ts));
  }
  add(out, url, "device_id", QVAccountHooks::deviceID());
  add(out, url, "app_id", QVAccountHooks::appID());
  add(out, url, "build", QVUtility::buildNumber());
  add(out, url, "short_version", QVUtility::shortVersion());
  return out;
}

void appendUserInfo(const Ref<HTTPRequest>& request) {
  if (!request || !request->url()) return;
  // A request decorated again carries the session as it is now.
  static const char* ours[] = {"user_id", "token", "en_ts", "en_device_id",
                               "device_id", "app_id", "build", "short_version"};
  auto list = request->requestCookies();
  for (NSUInteger i = list->count(); i-- > 0;) {
    auto k = as<NSHTTPCookie>(list->objectAtIndex(i));
    if (!k) continue;
    std::string name = k->name()->utf8();
    for (const char* o : ours)
      if (name == o) {
        list->removeObjectAtIndex(i);
        break;
      }
  }
  auto cookies = userInfoCookiesForURL(request->url());
  for (const id& o : *cookies) list->addObject(o);
}

}  // namespace HTTPRequest_QVExtend
