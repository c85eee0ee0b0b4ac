#include "Platform/Net/Header/NSHTTPCookieStorage.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
    --e;
  return std::string(s.substr(b, e - b));
}

bool isIPAddress(const std::string& host) {
  if (host.find(':') != std::string::npos) return true;
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || c == '.';
  });
}

// RFC 6265 5.1.3.
bool domainMatches(const std::string& host, const std::string& domain) {
  if (host == domain) return true;
  if (isIPAddress(host) || host.size() <= domain.size()) return false;
  return host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
         host[host.size() - domain.size() - 1] == '.';
}

// RFC 6265 5.1.4.
bool pathMatches(const std::string& requestPath, const std::string& cookiePath) {
  if (requestPath == cookiePath) return true;
  if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0) return false;
  return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

std::string defaultPath(const std::string& requestPath) {
  if (requestPath.empty() || requestPath[0] != '/') return "/";
  auto slash = requestPath.rfind('/');
  return slash == 0 ? "/" : requestPath.substr(0, slash);
}

struct URLParts {
  std::string scheme, host, path;
};

URLParts partsOf(const std::string& url) {
  URLParts p;
  CURLU* u = curl_url();
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* s = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &s, 0) == CURLUE_OK) p.scheme = lower(s);
    curl_free(s);
    s = nullptr;
    if (curl_url_get(u, CURLUPART_HOST, &s, 0) == CURLUE_OK) p.host = lower(s);
    curl_free(s);
    s = nullptr;
    if (curl_url_get(u, CURLUPART_PATH, &s, 0) == CURLUE_OK) p.path = s;
    curl_free(s);
  }
  curl_url_cleanup(u);
  if (!p.host.empty() && p.host.front() == '[' && p.host.back() == ']')
    p.host = p.host.substr(1, p.host.size() - 2);
  if (p.path.empty()) p.path = "/";
  return p;
}

double clockWallTime() { return RunLoop::main().wallTime(); }

}  // namespace

// ------------------------------------------------------------ cookie

Ref<NSHTTPCookie> NSHTTPCookie::cookieWithProperties(const Ref<NSDictionary>& p) {
  if (!p) return nullptr;
  auto name = p->objectForKeyAs<NSString>(NSHTTPCookieName);
  auto value = p->objectForKeyAs<NSString>(NSHTTPCookieValue);
  if (!name || !value || name->length() == 0) return nullptr;
  auto c = NSHTTPCookie::new_();
  c->name_ = name;
  c->value_ = value;
  Ref<NSURL> origin;
  if (auto o = p->objectForKey(NSHTTPCookieOriginURL)) {
    origin = as<NSURL>(o);
    if (!origin) origin = NSURL::URLWithString(as<NSString>(o));
  }
  auto d = p->objectForKeyAs<NSString>(NSHTTPCookieDomain);
  // The domain of the origin, without a dot, is host-only (how properties
  // describe a host-only cookie).
  if (d && origin && origin->host() && lower(d->utf8()) == lower(origin->host()->utf8())) d = nullptr;
  if (d && d->length()) {
    std::string dom = lower(d->utf8());
    // Only a named domain reaches subdomains ("example.com" or ".example.com").
    c->hostOnly_ = false;
    if (!dom.empty() && dom[0] == '.') dom.erase(0, 1);
    c->domain_ = dom;
  } else if (origin && origin->host()) {
    c->domain_ = lower(origin->host()->utf8());
    c->hostOnly_ = true;
  } else {
    return nullptr;
  }
  if (auto path = p->objectForKeyAs<NSString>(NSHTTPCookiePath); path && path->length())
    c->path_ = path->utf8();
  if (auto e = p->objectForKeyAs<NSDate>(NSHTTPCookieExpires)) c->expires_ = e->timeIntervalSince1970();
  if (auto age = p->objectForKey(NSHTTPCookieMaximumAge)) {
    double a = as<NSNumber>(age) ? as<NSNumber>(age)->doubleValue()
                                 : (as<NSString>(age) ? std::atof(as<NSString>(age)->UTF8String()) : 0);
    c->expires_ = clockWallTime() + a;
  }
  if (auto s = p->objectForKey(NSHTTPCookieSecure)) {
    auto n = as<NSNumber>(s);
    auto t = as<NSString>(s);
    c->secure_ = n ? n->boolValue() : (t ? lower(t->utf8()) != "false" && t->utf8() != "0" : true);
  }
  if (auto h = p->objectForKey(NSHTTPCookieHTTPOnly)) {
    auto n = as<NSNumber>(h);
    auto t = as<NSString>(h);
    c->httpOnly_ = n ? n->boolValue() : (t ? lower(t->utf8()) != "false" && t->utf8() != "0" : true);
  }
  // A cookie made for an https address stays on https.
  if (origin && origin->scheme() && lower(origin->scheme()->utf8()) == "https") c->secure_ = true;
  return c;
}

Ref<NSHTTPCookie> NSHTTPCookie::parse(const std::string& line, const std::string& host,
                                      const std::string& requestPath, bool https, double now) {
  if (line.size() > kMaxCookieBytes) return nullptr;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= line.size()) {
    size_t semi = line.find(';', start);
    if (semi == std::string::npos) semi = line.size();
    parts.push_back(line.substr(start, semi - start));
    start = semi + 1;
  }
  auto eq = parts[0].find('=');
  if (eq == std::string::npos) return nullptr;
  std::string name = trim(std::string_view(parts[0]).substr(0, eq));
  std::string value = trim(std::string_view(parts[0]).substr(eq + 1));
  if (name.empty()) return nullptr;
  auto n = NSString::fromUTF8(name);
  auto v = NSString::fromUTF8(value);
  if (!n || !v) return nullptr;
  auto c = NSHTTPCookie::new_();
  c->name_ = n;
  c->value_ = v;
  c->domain_ = host;
  c->hostOnly_ = true;
  c->path_ = defaultPath(requestPath);
  bool haveMaxAge = false;
  for (size_t i = 1; i < parts.size(); ++i) {
    auto aeq = parts[i].find('=');
    std::string key = lower(trim(std::string_view(parts[i]).substr(0, aeq)));
    std::string val = aeq == std::string::npos ? "" : trim(std::string_view(parts[i]).substr(aeq + 1));
    if (key == "domain" && !val.empty()) {
      std::string dom = lower(val);
      if (dom[0] == '.') dom.erase(0, 1);
      // A Domain the host is not in would plant cookies for other sites.
      if (dom.empty() || !domainMatches(host, dom)) return nullptr;
      if (dom.find('.') == std::string::npos && dom != host) return nullptr;
      c->domain_ = dom;
      c->hostOnly_ = false;
    } else if (key == "path" && !val.empty() && val[0] == '/') {
      c->path_ = val;
    } else if (key == "max-age") {
      char* end = nullptr;
      double age = std::strtod(val.c_str(), &end);
      if (end != val.c_str()) {
        c->expires_ = age <= 0 ? 0 : now + age;
        haveMaxAge = true;
      }
    } else if (key == "expires" && !haveMaxAge) {
      time_t t = curl_getdate(val.c_str(), nullptr);
      if (t != -1) c->expires_ = static_cast<double>(t);
    } else if (key == "secure") {
      c->secure_ = true;
    } else if (key == "httponly") {
      c->httpOnly_ = true;
    }
  }
  if (c->secure_ && !https) return nullptr;  // only a secure origin sets Secure
  return c;
}

Ref<NSArray> NSHTTPCookie::cookiesWithSetCookieLines_forURL(const std::vector<std::string>& lines,
                                                            const Ref<NSURL>& url) {
  auto out = NSMutableArray::array();
  if (!url) return out;
  URLParts p = partsOf(url->absoluteString()->utf8());
  double now = clockWallTime();
  for (const auto& l : lines)
    if (auto c = parse(l, p.host, p.path, p.scheme == "https", now)) out->addObject(c);
  return out;
}

Ref<NSDictionary> NSHTTPCookie::requestHeaderFieldsWithCookies(const Ref<NSArray>& cookies) {
  std::string header;
  if (cookies)
    for (const auto& o : *cookies)
      if (auto c = as<NSHTTPCookie>(o)) {
        if (!header.empty()) header += "; ";
        header += c->name_->utf8() + "=" + c->value_->utf8();
      }
  if (header.empty()) return NSDictionary::dictionary();
  return NSDictionary::of({{"Cookie"_ns, NSString::fromUTF8(header)}});
}

Ref<NSString> NSHTTPCookie::domain() const {
  return NSString::fromUTF8(hostOnly_ ? domain_ : "." + domain_);
}

Ref<NSDate> NSHTTPCookie::expiresDate() const {
  return expires_ < 0 ? nullptr : NSDate::dateWithTimeIntervalSince1970(expires_);
}

Ref<NSDictionary> NSHTTPCookie::properties() const {
  auto d = NSMutableDictionary::dictionary();
  d->setObject_forKey(name_, NSHTTPCookieName);
  d->setObject_forKey(value_, NSHTTPCookieValue);
  d->setObject_forKey(domain(), NSHTTPCookieDomain);
  d->setObject_forKey(path(), NSHTTPCookiePath);
  if (auto e = expiresDate()) d->setObject_forKey(e, NSHTTPCookieExpires);
  if (secure_) d->setObject_forKey("TRUE"_ns, NSHTTPCookieSecure);
  if (httpOnly_) d->setObject_forKey("TRUE"_ns, NSHTTPCookieHTTPOnly);
  // A named Domain reaches subdomains: a host-only cookie names its origin
  // as well, so cookieWithProperties makes it host-only again.
  if (hostOnly_)
    d->setObject_forKey(NSString::fromUTF8((secure_ ? "https://" : "http://") + domain_ + "/"),
                        NSHTTPCookieOriginURL);
  return d;
}

bool NSHTTPCookie::matches(const std::string& host, const std::string& path, bool https) const {
  if (secure_ && !https) return false;
  if (hostOnly_ ? host != domain_ : !domainMatches(host, domain_)) return false;
  return pathMatches(path, path_);
}

Ref<NSString> NSHTTPCookie::description() const {
  return NSString::fromUTF8("<NSHTTPCookie " + name_->utf8() + "=" + value_->utf8() + "; domain=" +
                            domain()->utf8() + "; path=" + path_ + (secure_ ? "; secure" : "") + ">");
}

// ------------------------------------------------------------ storage

Ref<NSHTTPCookieStorage> NSHTTPCookieStorage::sharedHTTPCookieStorage() {
  // Lives as long as the process, as the network thread that reads it does:
  // a transfer set up while the program exits must not find it destroyed.
  static auto* shared = new Ref<NSHTTPCookieStorage>(NSHTTPCookieStorage::new_());
  return *shared;
}

void NSHTTPCookieStorage::dropExpired(double now) {
  cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                [now](const auto& e) { return e.first->expiredAt(now); }),
                 cookies_.end());
}

void NSHTTPCookieStorage::store(const Ref<NSHTTPCookie>& c, double now) {
  auto same = [&](const auto& e) {
    return e.first->hostKey() == c->hostKey() && e.first->pathKey() == c->pathKey() &&
           e.first->name()->isEqualToString(c->name()) && e.first->isHostOnly() == c->isHostOnly();
  };
  double created = now;
  auto it = std::find_if(cookies_.begin(), cookies_.end(), same);
  if (it != cookies_.end()) {
    created = it->second;
    cookies_.erase(it);
  }
  // A cookie that is already expired only deletes its namesake.
  if (c->expiredAt(now)) return;
  size_t inDomain = std::count_if(cookies_.begin(), cookies_.end(),
                                  [&](const auto& e) { return e.first->hostKey() == c->hostKey(); });
  if (inDomain >= kMaxCookiesPerDomain) {
    auto oldest = std::find_if(cookies_.begin(), cookies_.end(),
                               [&](const auto& e) { return e.first->hostKey() == c->hostKey(); });
    cookies_.erase(oldest);
  }
  cookies_.emplace_back(c, created);
}

Ref<NSArray> NSHTTPCookieStorage::cookies() {
  std::lock_guard<std::mutex> lock(mutex_);
  dropExpired(clockWallTime());
  auto out = NSMutableArray::array();
  for (const auto& e : cookies_) out->addObject(e.first);
  return out;
}

Ref<NSArray> NSHTTPCookieStorage::cookiesForURL(const Ref<NSURL>& url) {
  auto out = NSMutableArray::array();
  if (!url) return out;
  URLParts p = partsOf(url->absoluteString()->utf8());
  std::lock_guard<std::mutex> lock(mutex_);
  dropExpired(clockWallTime());
  std::vector<std::pair<Ref<NSHTTPCookie>, double>> hits;
  for (const auto& e : cookies_)
    if (e.first->matches(p.host, p.path, p.scheme == "https")) hits.push_back(e);
  // RFC 6265 5.4: longer paths first, then earlier creation.
  std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
    if (a.first->pathKey().size() != b.first->pathKey().size())
      return a.first->pathKey().size() > b.first->pathKey().size();
    return a.second < b.second;
  });
  for (const auto& h : hits) out->addObject(h.first);
  return out;
}

void NSHTTPCookieStorage::setCookie(const Ref<NSHTTPCookie>& cookie) {
  if (!cookie || policy_ == NSHTTPCookieAcceptPolicyNever) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    store(cookie, clockWallTime());
  }
}

void NSHTTPCookieStorage::deleteCookie(const Ref<NSHTTPCookie>& cookie) {
  if (!cookie) return;
  std::lock_guard<std::mutex> lock(mutex_);
  cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                [&](const auto& e) { return e.first == cookie; }),
                 cookies_.end());
}

void NSHTTPCookieStorage::setCookies_forURL_mainDocumentURL(const Ref<NSArray>& cookies,
                                                            const Ref<NSURL>&, const Ref<NSURL>&) {
  if (!cookies) return;
  for (const auto& o : *cookies) setCookie(as<NSHTTPCookie>(o));
}

void NSHTTPCookieStorage::removeCookiesSinceDate(const Ref<NSDate>& date) {
  if (!date) return;
  double since = date->timeIntervalSince1970();
  std::lock_guard<std::mutex> lock(mutex_);
  cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                [since](const auto& e) { return e.second >= since; }),
                 cookies_.end());
}

void NSHTTPCookieStorage::removeAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  cookies_.clear();
}

std::string NSHTTPCookieStorage::cookieHeaderFor(const std::string& url) {
  auto u = NSURL::URLWithString(NSString::fromUTF8(url));
  auto list = cookiesForURL(u);
  std::string header;
  for (const auto& o : *list) {
    auto c = as<NSHTTPCookie>(o);
    if (!header.empty()) header += "; ";
    header += c->name()->utf8() + "=" + c->value()->utf8();
  }
  return header;
}

void NSHTTPCookieStorage::takeSetCookieLines(const std::vector<std::string>& lines,
                                             const std::string& url) {
  if (lines.empty() || policy_ == NSHTTPCookieAcceptPolicyNever) return;
  auto u = NSURL::URLWithString(NSString::fromUTF8(url));
  auto list = NSHTTPCookie::cookiesWithSetCookieLines_forURL(lines, u);
  std::lock_guard<std::mutex> lock(mutex_);
  double now = clockWallTime();
  for (const auto& o : *list) store(as<NSHTTPCookie>(o), now);
}
