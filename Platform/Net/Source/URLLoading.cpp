#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unordered_map>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/NSURLConnection.h"

namespace {

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string U(const Ref<NSString>& s) { return s ? s->utf8() : std::string(); }

}  // namespace

// ------------------------------------------------------------ request

Ref<NSURLRequest> NSURLRequest::requestWithURL(const Ref<NSURL>& url) {
  return alloc()->initWithURL(url);
}

Ref<NSURLRequest> NSURLRequest::requestWithURL_cachePolicy_timeoutInterval(
    const Ref<NSURL>& url, NSURLRequestCachePolicy policy, NSTimeInterval timeout) {
  auto r = alloc()->initWithURL(url);
  r->cachePolicy_ = policy;
  r->timeout_ = timeout;
  return r;
}

Ref<NSURLRequest> NSURLRequest::initWithURL(const Ref<NSURL>& url) {
  url_ = url;
  method_ = "GET"_ns;
  return self();
}

Ref<NSDictionary> NSURLRequest::allHTTPHeaderFields() const {
  auto d = NSMutableDictionary::dictionary();
  for (const auto& [k, v] : headers_) d->setObject_forKey(NSString::fromUTF8(v), NSString::fromUTF8(k));
  return d;
}

Ref<NSString> NSURLRequest::valueForHTTPHeaderField(const Ref<NSString>& field) const {
  std::string v = NetHeaderValue(headers_, U(field));
  return v.empty() && NetHeaderValue(headers_, U(field)).empty() ? nullptr : NSString::fromUTF8(v);
}

id NSURLRequest::copy() const {
  auto r = NSURLRequest::new_();
  r->url_ = url_;
  r->method_ = method_;
  r->headers_ = headers_;
  r->body_ = body_;
  r->cachePolicy_ = cachePolicy_;
  r->timeout_ = timeout_;
  r->handleCookies_ = handleCookies_;
  r->mainDocumentURL_ = mainDocumentURL_;
  r->redirectPolicy_ = redirectPolicy_;
  r->redirectRequestPolicy_ = redirectRequestPolicy_;
  return r;
}

id NSURLRequest::mutableCopy() const {
  auto r = NSMutableURLRequest::new_();
  r->url_ = url_;
  r->method_ = method_;
  r->headers_ = headers_;
  r->body_ = body_;
  r->cachePolicy_ = cachePolicy_;
  r->timeout_ = timeout_;
  r->handleCookies_ = handleCookies_;
  r->mainDocumentURL_ = mainDocumentURL_;
  r->redirectPolicy_ = redirectPolicy_;
  r->redirectRequestPolicy_ = redirectRequestPolicy_;
  return r;
}

TransferSpec NSURLRequest::transferSpec() const {
  TransferSpec s;
  s.method = method_ ? method_->utf8() : "GET";
  s.url = url_ ? url_->absoluteString()->utf8() : "";
  s.headers = headers_;
  if (body_) s.body.assign(static_cast<const char*>(body_->bytes()), body_->length());
  s.handleCookies = handleCookies_;
  s.syncTimeout = timeout_;
  s.redirectPolicy = NSURLRedirectPolicyForTransfer(redirectPolicy_, redirectRequestPolicy_, s);
  return s;
}

std::function<bool(const RedirectHop&)> NSURLRedirectPolicyForTransfer(NSURLRedirectPolicy policy) {
  return NSURLRedirectPolicyForTransfer(std::move(policy), nullptr, TransferSpec{});
}

std::function<bool(const RedirectHop&)> NSURLRedirectPolicyForTransfer(NSURLRedirectPolicy policy,
                                                                       NSURLRedirectRequestPolicy requestPolicy,
                                                                       const TransferSpec& first) {
  if (!policy && !requestPolicy) return nullptr;
  // Only what the next request is made of is kept, not the policy itself.
  auto headers = first.headers;
  auto body = first.body;
  auto method = first.method;
  return [policy = std::move(policy), requestPolicy = std::move(requestPolicy), headers, body,
          method](const RedirectHop& hop) {
    if (policy && !policy(NSString::fromUTF8(hop.host), NSString::fromUTF8(hop.scheme), hop.status)) return false;
    if (!requestPolicy) return true;
    auto url = NSURL::URLWithString(NSString::fromUTF8(hop.url));
    if (!url) return false;
    auto next = NSMutableURLRequest::requestWithURL(url);
    const std::string m = hop.method.empty() ? method : hop.method;
    next->setHTTPMethod(NSString::fromUTF8(m));
    for (const auto& [k, v] : headers) next->addValue_forHTTPHeaderField(NSString::fromUTF8(v), NSString::fromUTF8(k));
    if (m == method && !body.empty()) next->setHTTPBody(NSData::dataWithBytes_length(body.data(), body.size()));
    return requestPolicy(next, hop.status);
  };
}

Ref<NSMutableURLRequest> NSMutableURLRequest::requestWithURL(const Ref<NSURL>& url) {
  auto r = NSMutableURLRequest::new_();
  r->url_ = url;
  r->method_ = "GET"_ns;
  return r;
}

Ref<NSMutableURLRequest> NSMutableURLRequest::requestWithURL_cachePolicy_timeoutInterval(
    const Ref<NSURL>& url, NSURLRequestCachePolicy policy, NSTimeInterval timeout) {
  auto r = requestWithURL(url);
  r->cachePolicy_ = policy;
  r->timeout_ = timeout;
  return r;
}

void NSMutableURLRequest::setValue_forHTTPHeaderField(const Ref<NSString>& value,
                                                      const Ref<NSString>& field) {
  std::string f = U(field);
  if (f.empty()) return;
  // Header text with line breaks would start a header of its own.
  std::string v = U(value);
  if (v.find_first_of("\r\n") != std::string::npos || f.find_first_of("\r\n:") != std::string::npos) {
    ProgrammingFaults::report("URL request", "a header field or value holds a line break");
    return;
  }
  std::string lf = lower(f);
  headers_.erase(std::remove_if(headers_.begin(), headers_.end(),
                                [&](const auto& h) { return lower(h.first) == lf; }),
                 headers_.end());
  if (value) headers_.emplace_back(f, v);
}

void NSMutableURLRequest::addValue_forHTTPHeaderField(const Ref<NSString>& value,
                                                      const Ref<NSString>& field) {
  std::string f = U(field), v = U(value);
  if (f.empty() || !value) return;
  if (v.find_first_of("\r\n") != std::string::npos || f.find_first_of("\r\n:") != std::string::npos) {
    ProgrammingFaults::report("URL request", "a header field or value holds a line break");
    return;
  }
  for (auto& h : headers_)
    if (lower(h.first) == lower(f)) {
      h.second += "," + v;
      return;
    }
  headers_.emplace_back(f, v);
}

void NSMutableURLRequest::setAllHTTPHeaderFields(const Ref<NSDictionary>& fields) {
  headers_.clear();
  if (!fields) return;
  fields->enumerateKeysAndObjectsUsingBlock([this](const id& k, const id& v, bool*) {
    setValue_forHTTPHeaderField(as<NSString>(v), as<NSString>(k));
  });
}

// ------------------------------------------------------------ responses

Ref<NSURLResponse> NSURLResponse::initWithURL_MIMEType_expectedContentLength_textEncodingName(
    const Ref<NSURL>& url, const Ref<NSString>& mime, long long length,
    const Ref<NSString>& encoding) {
  url_ = url;
  mime_ = mime;
  length_ = length;
  encoding_ = encoding;
  return self();
}

Ref<NSString> NSURLResponse::suggestedFilename() const {
  auto last = url_ ? url_->lastPathComponent() : nullptr;
  return last && last->length() && !last->isEqualToString("/"_ns) ? last : "Unknown"_ns;
}

Ref<NSHTTPURLResponse> NSHTTPURLResponse::initWithURL_statusCode_HTTPVersion_headerFields(
    const Ref<NSURL>& url, NSInteger status, const Ref<NSString>&, const Ref<NSDictionary>& headers) {
  url_ = url;
  status_ = status;
  headers_ = headers ? headers : NSDictionary::dictionary();
  std::string type;
  std::string len;
  headers_->enumerateKeysAndObjectsUsingBlock([&](const id& k, const id& v, bool*) {
    std::string key = lower(U(as<NSString>(k)));
    if (key == "content-type") type = U(as<NSString>(v));
    if (key == "content-length") len = U(as<NSString>(v));
  });
  auto semi = type.find(';');
  mime_ = NSString::fromUTF8(lower(semi == std::string::npos ? type : type.substr(0, semi)));
  if (mime_ && mime_->length() == 0) mime_ = nullptr;
  auto cs = lower(type).find("charset=");
  if (cs != std::string::npos) {
    std::string enc = type.substr(cs + 8);
    enc = enc.substr(0, enc.find(';'));
    enc.erase(std::remove(enc.begin(), enc.end(), '"'), enc.end());
    encoding_ = NSString::fromUTF8(lower(enc));
  }
  length_ = len.empty() ? -1 : std::atoll(len.c_str());
  return self();
}

Ref<NSHTTPURLResponse> NSHTTPURLResponse::fromTransfer(const TransferResult& r) {
  auto headers = NSMutableDictionary::dictionary();
  for (const auto& [k, v] : r.headers) {
    auto key = NSString::fromUTF8(k);
    auto value = NSString::fromUTF8(v);
    if (!key || !value) continue;  // not UTF-8: left out
    if (auto old = headers->objectForKeyAs<NSString>(key))
      value = NSString::fromUTF8(old->utf8() + ", " + v);
    headers->setObject_forKey(value, key);
  }
  return NSHTTPURLResponse::alloc()->initWithURL_statusCode_HTTPVersion_headerFields(
      NSURL::URLWithString(NSString::fromUTF8(r.url)), r.status, "HTTP/1.1"_ns, headers);
}

Ref<NSString> NSHTTPURLResponse::valueForHTTPHeaderField(const Ref<NSString>& field) const {
  std::string want = lower(U(field));
  Ref<NSString> out;
  headers_->enumerateKeysAndObjectsUsingBlock([&](const id& k, const id& v, bool* stop) {
    if (lower(U(as<NSString>(k))) == want) {
      out = as<NSString>(v);
      *stop = true;
    }
  });
  return out;
}

Ref<NSString> NSHTTPURLResponse::localizedStringForStatusCode(NSInteger status) {
  switch (status) {
    case 200: return "no error"_ns;
    case 206: return "partial content"_ns;
    case 301: return "moved permanently"_ns;
    case 302: return "found"_ns;
    case 304: return "not modified"_ns;
    case 400: return "bad request"_ns;
    case 401: return "unauthorized"_ns;
    case 403: return "forbidden"_ns;
    case 404: return "not found"_ns;
    case 500: return "internal server error"_ns;
    case 503: return "service unavailable"_ns;
    default:
      return status >= 500 ? "server error"_ns : status >= 400 ? "client error"_ns : "success"_ns;
  }
}

// ------------------------------------------------------------ cache

Ref<NSCachedURLResponse> NSCachedURLResponse::initWithResponse_data(const Ref<NSURLResponse>& response,
                                                                    const Ref<NSData>& data) {
  response_ = response;
  data_ = data ? data : NSData::data();
  storedAt = RunLoop::main().wallTime();
  return self();
}

namespace {
std::mutex gCacheMutex;
Ref<NSURLCache> gSharedCache;

std::string cacheKey(const Ref<NSURLRequest>& r) {
  return r && r->URL() ? r->URL()->absoluteString()->utf8() : "";
}

// Seconds the answer may be reused, by its Cache-Control; -1 when it says
// nothing, 0 when it may not be reused without asking.
double freshFor(const Ref<NSURLResponse>& response) {
  auto http = as<NSHTTPURLResponse>(response);
  if (!http) return -1;
  std::string cc = lower(U(http->valueForHTTPHeaderField("Cache-Control"_ns)));
  if (cc.find("no-cache") != std::string::npos || cc.find("no-store") != std::string::npos) return 0;
  auto at = cc.find("max-age=");
  if (at == std::string::npos) return -1;
  return std::atof(cc.c_str() + at + 8);
}
}  // namespace

Ref<NSURLCache> NSURLCache::sharedURLCache() {
  std::lock_guard<std::mutex> lock(gCacheMutex);
  if (!gSharedCache)
    gSharedCache = NSURLCache::alloc()->initWithMemoryCapacity_diskCapacity_diskPath(
        4 * 1024 * 1024, 20 * 1024 * 1024,
        NSString::fromUTF8(Sandbox::cachesDirectory() + "/URLCache"));
  return gSharedCache;
}

void NSURLCache::setSharedURLCache(const Ref<NSURLCache>& cache) {
  std::lock_guard<std::mutex> lock(gCacheMutex);
  gSharedCache = cache;
}

Ref<NSURLCache> NSURLCache::initWithMemoryCapacity_diskCapacity_diskPath(NSUInteger memory,
                                                                         NSUInteger disk,
                                                                         const Ref<NSString>& path) {
  memoryCapacity_ = memory;
  diskCapacity_ = disk;
  diskPath_ = U(path);
  return self();
}

NSUInteger NSURLCache::memoryCapacity() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return memoryCapacity_;
}

void NSURLCache::setMemoryCapacity(NSUInteger bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  memoryCapacity_ = bytes;
  trimMemory();
}

NSUInteger NSURLCache::diskCapacity() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return diskCapacity_;
}

void NSURLCache::setDiskCapacity(NSUInteger bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  diskCapacity_ = bytes;
}

NSUInteger NSURLCache::currentMemoryUsage() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return memoryUsage_;
}

NSUInteger NSURLCache::currentDiskUsage() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (diskPath_.empty()) return 0;
  std::error_code ec;
  NSUInteger total = 0;
  for (const auto& e : std::filesystem::directory_iterator(diskPath_, ec))
    if (e.is_regular_file(ec)) total += e.file_size(ec);
  return total;
}

void NSURLCache::trimMemory() {
  while (memoryUsage_ > memoryCapacity_ && !memory_.empty()) {
    memoryUsage_ -= memory_.front().second->data()->length();
    memory_.erase(memory_.begin());
  }
}

std::string NSURLCache::fileFor(const std::string& key) const {
  // The file name is a hash of the URL, never the URL's own text.
  char name[32];
  std::snprintf(name, sizeof name, "%016zx", std::hash<std::string>()(key));
  return diskPath_ + "/" + name;
}

Ref<NSCachedURLResponse> NSURLCache::cachedResponseForRequest(const Ref<NSURLRequest>& request) {
  std::string key = cacheKey(request);
  if (key.empty()) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = memory_.begin(); it != memory_.end(); ++it)
    if (it->first == key) {
      auto hit = it->second;
      memory_.erase(it);
      memory_.emplace_back(key, hit);  // most recently used last
      return hit;
    }
  if (diskPath_.empty() || diskCapacity_ == 0) return nullptr;
  // Disk entries: a small JSON head line, then the body.
  std::ifstream in(fileFor(key), std::ios::binary);
  if (!in) return nullptr;
  std::string head;
  std::getline(in, head);
  auto meta = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      NSData::dataWithBytes_length(head.data(), head.size()), 0, nullptr));
  if (!meta || U(meta->objectForKeyAs<NSString>("url"_ns)) != key) return nullptr;
  std::string body((std::istreambuf_iterator<char>(in)), {});
  auto response = NSHTTPURLResponse::alloc()->initWithURL_statusCode_HTTPVersion_headerFields(
      request->URL(), meta->objectForKeyAs<NSNumber>("status"_ns)->integerValue(), "HTTP/1.1"_ns,
      meta->objectForKeyAs<NSDictionary>("headers"_ns));
  auto cached = NSCachedURLResponse::alloc()->initWithResponse_data(
      response, NSData::dataWithBytes_length(body.data(), body.size()));
  cached->storedAt = meta->objectForKeyAs<NSNumber>("stored"_ns)->doubleValue();
  return cached;
}

void NSURLCache::storeCachedResponse_forRequest(const Ref<NSCachedURLResponse>& cached,
                                                const Ref<NSURLRequest>& request) {
  std::string key = cacheKey(request);
  if (key.empty() || !cached) return;
  std::lock_guard<std::mutex> lock(mutex_);
  NSUInteger size = cached->data()->length();
  for (auto it = memory_.begin(); it != memory_.end(); ++it)
    if (it->first == key) {
      memoryUsage_ -= it->second->data()->length();
      memory_.erase(it);
      break;
    }
  // An answer bigger than a twentieth of the memory is kept on disk only.
  if (memoryCapacity_ > 0 && size <= memoryCapacity_ / 20 + 1) {
    memory_.emplace_back(key, cached);
    memoryUsage_ += size;
    trimMemory();
  }
  if (diskPath_.empty() || diskCapacity_ == 0 || size > diskCapacity_ / 20) return;
  auto http = as<NSHTTPURLResponse>(cached->response());
  auto meta = NSDictionary::of({{"url"_ns, NSString::fromUTF8(key)},
                                {"status"_ns, box(http ? static_cast<long long>(http->statusCode()) : 200LL)},
                                {"headers"_ns, http ? http->allHeaderFields() : NSDictionary::dictionary()},
                                {"stored"_ns, box(cached->storedAt)}});
  auto head = NSJSONSerialization::dataWithJSONObject_options_error(meta, 0, nullptr);
  if (!head) return;
  std::error_code ec;
  std::filesystem::create_directories(diskPath_, ec);
  std::string file = fileFor(key), tmp = file + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(head->bytes()), head->length());
    out.put('\n');
    out.write(static_cast<const char*>(cached->data()->bytes()), size);
    if (!out) return;
  }
  std::filesystem::rename(tmp, file, ec);
}

void NSURLCache::removeCachedResponseForRequest(const Ref<NSURLRequest>& request) {
  std::string key = cacheKey(request);
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = memory_.begin(); it != memory_.end(); ++it)
    if (it->first == key) {
      memoryUsage_ -= it->second->data()->length();
      memory_.erase(it);
      break;
    }
  if (!diskPath_.empty()) {
    std::error_code ec;
    std::filesystem::remove(fileFor(key), ec);
  }
}

void NSURLCache::removeAllCachedResponses() {
  std::lock_guard<std::mutex> lock(mutex_);
  memory_.clear();
  memoryUsage_ = 0;
  if (!diskPath_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(diskPath_, ec);
  }
}

// ------------------------------------------------------------ protocols

namespace {
struct ProtocolEntry {
  NSURLProtocol::CanInit canInit;
  NSURLProtocol::Make make;
  Class cls;
};
std::mutex gProtocolMutex;
std::vector<ProtocolEntry> gProtocols;  // last registered first
}  // namespace

void NSURLProtocol::registerFactory(CanInit canInit, Make make, Class cls) {
  std::lock_guard<std::mutex> lock(gProtocolMutex);
  gProtocols.insert(gProtocols.begin(), ProtocolEntry{canInit, make, cls});
}

void NSURLProtocol::unregisterFactory(Class cls) {
  std::lock_guard<std::mutex> lock(gProtocolMutex);
  gProtocols.erase(std::remove_if(gProtocols.begin(), gProtocols.end(),
                                  [cls](const ProtocolEntry& e) { return e.cls == cls; }),
                   gProtocols.end());
}

Ref<NSURLProtocol> NSURLProtocol::protocolForRequest(const Ref<NSURLRequest>& request,
                                                     const Ref<NSURLProtocolClient>& client) {
  std::vector<ProtocolEntry> list;
  {
    std::lock_guard<std::mutex> lock(gProtocolMutex);
    list = gProtocols;
  }
  for (const auto& e : list)
    if (e.canInit(request)) {
      auto p = e.make();
      p->request_ = request;
      p->client_ = client;
      return p;
    }
  return nullptr;
}

namespace {
std::mutex gPropMutex;
std::unordered_map<const NSURLRequest*, std::unordered_map<std::string, id>> gProps;
}  // namespace

id NSURLProtocol::propertyForKey_inRequest(const Ref<NSString>& key, const Ref<NSURLRequest>& request) {
  std::lock_guard<std::mutex> lock(gPropMutex);
  auto it = gProps.find(request.get());
  if (it == gProps.end()) return nullptr;
  auto p = it->second.find(U(key));
  return p == it->second.end() ? nullptr : p->second;
}

void NSURLProtocol::setProperty_forKey_inRequest(const id& value, const Ref<NSString>& key,
                                                 const Ref<NSMutableURLRequest>& request) {
  std::lock_guard<std::mutex> lock(gPropMutex);
  gProps[request.get()][U(key)] = value;
}

// ------------------------------------------------------------ loading

namespace {

// Collects what a protocol answers and hands it over once it finishes.
class ProtocolCollector : public NSObject, public NSURLProtocolClient {
  NS_CLASS(ProtocolCollector, NSObject)
 public:
  NSURLConnection::Completion handler;
  Ref<NSURLResponse> response;
  Ref<NSMutableData> data = NSMutableData::data();
  Ref<NSURLProtocol> protocol;
  bool done = false;
  void URLProtocol_didReceiveResponse(const Ref<NSURLProtocol>&, const Ref<NSURLResponse>& r) override {
    response = r;
  }
  void URLProtocol_didLoadData(const Ref<NSURLProtocol>&, const Ref<NSData>& d) override {
    if (d) data->appendData(d);
  }
  void URLProtocolDidFinishLoading(const Ref<NSURLProtocol>&) override { finish(nullptr); }
  void URLProtocol_didFailWithError(const Ref<NSURLProtocol>&, const Ref<NSError>& e) override {
    finish(e ? e : NSError::errorWithDomain_code_description(NSURLErrorDomain, NSURLErrorUnknown,
                                                             "the protocol failed"_ns));
  }
  void finish(const Ref<NSError>& error) {
    if (done) return;
    done = true;
    auto me = std::static_pointer_cast<ProtocolCollector>(shared_from_this());
    RunLoop::main().post([me, error] {
      auto h = std::move(me->handler);
      me->protocol.reset();
      if (!h) return;
      h(me->response, error ? nullptr : Ref<NSData>(me->data), error);
    });
  }
};

struct Load {
  NetEngine::Id transfer = 0;
  RunLoop::Token timer = 0;
  Ref<ProtocolCollector> collector;
};
std::mutex gLoadMutex;
std::unordered_map<uint64_t, Load> gLoads;
uint64_t gNextLoad = 1;

bool mayUseCache(const Ref<NSURLRequest>& r) {
  auto m = r->HTTPMethod();
  return (!m || m->isEqualToString("GET"_ns)) &&
         r->cachePolicy() != NSURLRequestReloadIgnoringLocalCacheData;
}

Ref<NSCachedURLResponse> usableCached(const Ref<NSURLRequest>& r) {
  if (!mayUseCache(r)) return nullptr;
  auto cached = NSURLCache::sharedURLCache()->cachedResponseForRequest(r);
  if (!cached) return nullptr;
  if (r->cachePolicy() == NSURLRequestReturnCacheDataElseLoad ||
      r->cachePolicy() == NSURLRequestReturnCacheDataDontLoad)
    return cached;
  double fresh = freshFor(cached->response());
  return fresh > 0 && RunLoop::main().wallTime() - cached->storedAt < fresh ? cached : nullptr;
}

void maybeStore(const Ref<NSURLRequest>& r, const Ref<NSHTTPURLResponse>& response,
                const Ref<NSData>& data) {
  if (!mayUseCache(r) || response->statusCode() != 200) return;
  std::string cc = lower(U(response->valueForHTTPHeaderField("Cache-Control"_ns)));
  if (cc.find("no-store") != std::string::npos) return;
  NSURLCache::sharedURLCache()->storeCachedResponse_forRequest(
      NSCachedURLResponse::alloc()->initWithResponse_data(response, data), r);
}

}  // namespace

Ref<NSError> NSURLConnection::statusError(NSInteger status, const Ref<NSURL>& url) {
  auto info = NSMutableDictionary::dictionary();
  info->setObject_forKey(NSHTTPURLResponse::localizedStringForStatusCode(status),
                         NSLocalizedDescriptionKey);
  if (url) info->setObject_forKey(url, "NSErrorFailingURLKey"_ns);
  return NSError::errorWithDomain_code_userInfo(HTTPStatusErrorDomain, status, info);
}

uint64_t NSURLConnection::load(const Ref<NSURLRequest>& request, Completion handler) {
  uint64_t token;
  {
    std::lock_guard<std::mutex> lock(gLoadMutex);
    token = gNextLoad++;
  }
  auto finish = [token, handler](const Ref<NSURLResponse>& r, const Ref<NSData>& d,
                                 const Ref<NSError>& e) {
    {
      std::lock_guard<std::mutex> lock(gLoadMutex);
      auto it = gLoads.find(token);
      if (it == gLoads.end()) return;  // cancelled
      if (it->second.timer) RunLoop::main().cancel(it->second.timer);
      gLoads.erase(it);
    }
    if (handler) handler(r, d, e);
  };
  {
    std::lock_guard<std::mutex> lock(gLoadMutex);
    gLoads[token] = Load{};
  }
  if (!request || !request->URL()) {
    RunLoop::main().post([finish] {
      finish(nullptr, nullptr,
             NSError::errorWithDomain_code_description(NSURLErrorDomain, NSURLErrorBadURL,
                                                       "no URL"_ns));
    });
    return token;
  }
  auto collector = ProtocolCollector::new_();
  collector->handler = finish;
  if (auto p = NSURLProtocol::protocolForRequest(request, collector)) {
    collector->protocol = p;
    {
      std::lock_guard<std::mutex> lock(gLoadMutex);
      gLoads[token].collector = collector;
    }
    RunLoop::main().post([p] { p->startLoading(); });
    return token;
  }
  if (auto cached = usableCached(request)) {
    RunLoop::main().post([finish, cached] { finish(cached->response(), cached->data(), nullptr); });
    return token;
  }
  if (request->cachePolicy() == NSURLRequestReturnCacheDataDontLoad) {
    RunLoop::main().post([finish] {
      finish(nullptr, nullptr,
             NSError::errorWithDomain_code_description(NSURLErrorDomain, NSURLErrorResourceUnavailable,
                                                       "not in the cache"_ns));
    });
    return token;
  }
  Ref<NSURLRequest> req = request;
  auto id = NetEngine::shared().start(request->transferSpec(), nullptr,
                                      [finish, req](TransferResult&& r) {
                                        if (r.error) {
                                          finish(nullptr, nullptr, r.error);
                                          return;
                                        }
                                        auto response = NSHTTPURLResponse::fromTransfer(r);
                                        auto data = NSData::dataWithBytes_length(r.body.data(), r.body.size());
                                        maybeStore(req, response, data);
                                        Ref<NSError> e;
                                        if (r.status >= 400) e = statusError(r.status, response->URL());
                                        finish(response, data, e);
                                      });
  double timeout = request->timeoutInterval() > 0 ? request->timeoutInterval() : 60;
  auto timer = RunLoop::main().schedule(timeout, [token, id, finish, req] {
    NetEngine::shared().cancel(id);
    {
      std::lock_guard<std::mutex> lock(gLoadMutex);
      auto it = gLoads.find(token);
      if (it != gLoads.end()) it->second.timer = 0;
    }
    finish(nullptr, nullptr,
           NSError::errorWithDomain_code_description(NSURLErrorDomain, NSURLErrorTimedOut,
                                                     "the request timed out"_ns));
  });
  std::lock_guard<std::mutex> lock(gLoadMutex);
  auto it = gLoads.find(token);
  if (it != gLoads.end()) {
    it->second.transfer = id;
    it->second.timer = timer;
  } else {
    RunLoop::main().cancel(timer);
  }
  return token;
}

void NSURLConnection::cancelLoad(uint64_t token) {
  Load load;
  {
    std::lock_guard<std::mutex> lock(gLoadMutex);
    auto it = gLoads.find(token);
    if (it == gLoads.end()) return;
    load = it->second;
    gLoads.erase(it);
  }
  if (load.transfer) NetEngine::shared().cancel(load.transfer);
  if (load.timer) RunLoop::main().cancel(load.timer);
  if (load.collector && load.collector->protocol) {
    load.collector->handler = nullptr;
    load.collector->protocol->stopLoading();
    load.collector->protocol.reset();
  }
}

void NSURLConnection::sendAsynchronousRequest_queue_completionHandler(const Ref<NSURLRequest>& request,
                                                                      const id&, Completion handler) {
  load(request, std::move(handler));
}

Ref<NSData> NSURLConnection::sendSynchronousRequest_returningResponse_error(
    const Ref<NSURLRequest>& request, Ref<NSURLResponse>* response, Ref<NSError>* error) {
  if (response) *response = nullptr;
  if (!request || !request->URL()) {
    NSSetError(error, NSError::errorWithDomain_code_description(NSURLErrorDomain, NSURLErrorBadURL,
                                                                "no URL"_ns));
    return nullptr;
  }
  if (auto cached = usableCached(request)) {
    if (response) *response = cached->response();
    return cached->data();
  }
  TransferResult r = NetEngine::shared().runSynchronously(request->transferSpec());
  if (r.error) {
    NSSetError(error, r.error);
    return nullptr;
  }
  auto http = NSHTTPURLResponse::fromTransfer(r);
  if (response) *response = http;
  auto data = NSData::dataWithBytes_length(r.body.data(), r.body.size());
  maybeStore(request, http, data);
  if (r.status >= 400) NSSetError(error, statusError(r.status, http->URL()));
  return data;
}

Ref<NSURLConnection> NSURLConnection::connectionWithRequest_delegate(
    const Ref<NSURLRequest>& request, const Weak<NSURLConnectionDataDelegate>& delegate) {
  return alloc()->initWithRequest_delegate_startImmediately(request, delegate, true);
}

Ref<NSURLConnection> NSURLConnection::initWithRequest_delegate_startImmediately(
    const Ref<NSURLRequest>& request, const Weak<NSURLConnectionDataDelegate>& delegate,
    bool startImmediately) {
  request_ = request;
  delegate_ = delegate;
  if (startImmediately) start();
  return self();
}

void NSURLConnection::start() {
  if (token_) return;
  keepAlive_ = self();  // a running connection keeps itself, as the system's does
  auto me = self();
  token_ = load(request_, [me](const Ref<NSURLResponse>& r, const Ref<NSData>& d, const Ref<NSError>& e) {
    auto delegate = me->delegate_.lock();
    auto keep = std::move(me->keepAlive_);
    if (!delegate) return;
    if (r) delegate->connection_didReceiveResponse(me, r);
    if (e && !r) {
      delegate->connection_didFailWithError(me, e);
      return;
    }
    if (d && d->length()) delegate->connection_didReceiveData(me, d);
    if (e)
      delegate->connection_didFailWithError(me, e);
    else
      delegate->connectionDidFinishLoading(me);
  });
}

void NSURLConnection::cancel() {
  if (token_) cancelLoad(token_);
  keepAlive_.reset();
}
