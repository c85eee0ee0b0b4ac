// Cookies: one store shared by the HTTP clients and the web views.
//
// A cookie set by an answer must name a domain that the answering host
// belongs to (else it is dropped); one without a Domain is host-only. A
// cookie the app makes for a URL is host-only unless it names a domain, and
// Secure when the URL is https. Expiry is read on the run loop's clock, so
// tests move it with the virtual clock. Secure cookies go only to https.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Foundation/Header/NSURL.h"

inline constexpr NSConstantString NSHTTPCookieName{"Name"};
inline constexpr NSConstantString NSHTTPCookieValue{"Value"};
inline constexpr NSConstantString NSHTTPCookieDomain{"Domain"};
inline constexpr NSConstantString NSHTTPCookiePath{"Path"};
inline constexpr NSConstantString NSHTTPCookieExpires{"Expires"};
inline constexpr NSConstantString NSHTTPCookieMaximumAge{"Max-Age"};
inline constexpr NSConstantString NSHTTPCookieSecure{"Secure"};
inline constexpr NSConstantString NSHTTPCookieOriginURL{"OriginURL"};
inline constexpr NSConstantString NSHTTPCookieDiscard{"Discard"};
// Kept through cookieWithProperties and properties, so a copy of an
// HttpOnly cookie stays out of scripts' reach.
inline constexpr NSConstantString NSHTTPCookieHTTPOnly{"HttpOnly"};
inline constexpr NSConstantString NSHTTPCookieManagerCookiesChangedNotification{
    "NSHTTPCookieManagerCookiesChangedNotification"};

// Caps: a cookie header line and the number of cookies kept.
constexpr size_t kMaxCookieBytes = 4096;
constexpr size_t kMaxCookiesPerDomain = 180;

class NSHTTPCookie : public NSObject {
  NS_CLASS(NSHTTPCookie, NSObject)
 public:
  // Name and Value, and Domain or OriginURL, are required; nil otherwise.
  static Ref<NSHTTPCookie> cookieWithProperties(const Ref<NSDictionary>& properties);
  // The cookies of Set-Cookie header values answered for url.
  static Ref<NSArray> cookiesWithSetCookieLines_forURL(const std::vector<std::string>& lines,
                                                       const Ref<NSURL>& url);
  // The "Cookie" request header for the cookies.
  static Ref<NSDictionary> requestHeaderFieldsWithCookies(const Ref<NSArray>& cookies);

  Ref<NSString> name() const { return name_; }
  Ref<NSString> value() const { return value_; }
  Ref<NSString> domain() const;  // a leading "." marks a domain cookie
  Ref<NSString> path() const { return NSString::fromUTF8(path_); }
  Ref<NSDate> expiresDate() const;  // nil for a session cookie
  bool isSecure() const { return secure_; }
  bool isHTTPOnly() const { return httpOnly_; }
  bool isSessionOnly() const { return expires_ < 0; }
  bool isHostOnly() const { return hostOnly_; }
  Ref<NSDictionary> properties() const;

  // For the store.
  bool matches(const std::string& host, const std::string& path, bool https) const;
  bool expiredAt(double wallTime) const { return expires_ >= 0 && expires_ <= wallTime; }
  const std::string& hostKey() const { return domain_; }
  const std::string& pathKey() const { return path_; }
  Ref<NSString> description() const override;

 private:
  static Ref<NSHTTPCookie> parse(const std::string& line, const std::string& host,
                                 const std::string& requestPath, bool https, double now);
  Ref<NSString> name_, value_;
  std::string domain_;  // lower case, without a leading dot
  std::string path_ = "/";
  double expires_ = -1;  // wall seconds since 1970; -1 for a session cookie
  bool secure_ = false, httpOnly_ = false, hostOnly_ = true;
};

using NSHTTPCookieAcceptPolicy = NSUInteger;
constexpr NSHTTPCookieAcceptPolicy NSHTTPCookieAcceptPolicyAlways = 0;
constexpr NSHTTPCookieAcceptPolicy NSHTTPCookieAcceptPolicyNever = 1;

class NSHTTPCookieStorage : public NSObject {
  NS_CLASS(NSHTTPCookieStorage, NSObject)
 public:
  static Ref<NSHTTPCookieStorage> sharedHTTPCookieStorage();

  Ref<NSArray> cookies();
  // The cookies to send to url, most specific path first.
  Ref<NSArray> cookiesForURL(const Ref<NSURL>& url);
  void setCookie(const Ref<NSHTTPCookie>& cookie);
  void deleteCookie(const Ref<NSHTTPCookie>& cookie);
  void setCookies_forURL_mainDocumentURL(const Ref<NSArray>& cookies, const Ref<NSURL>& url,
                                         const Ref<NSURL>& mainDocumentURL);
  void removeCookiesSinceDate(const Ref<NSDate>& date);
  void removeAll();
  NSHTTPCookieAcceptPolicy cookieAcceptPolicy() const { return policy_; }
  void setCookieAcceptPolicy(NSHTTPCookieAcceptPolicy p) { policy_ = p; }

  // For the transfer engine (any thread).
  std::string cookieHeaderFor(const std::string& url);
  void takeSetCookieLines(const std::vector<std::string>& lines, const std::string& url);

 private:
  void store(const Ref<NSHTTPCookie>& c, double now);
  void dropExpired(double now);
  std::mutex mutex_;
  std::vector<std::pair<Ref<NSHTTPCookie>, double>> cookies_;  // with creation time
  NSHTTPCookieAcceptPolicy policy_ = NSHTTPCookieAcceptPolicyAlways;
};
