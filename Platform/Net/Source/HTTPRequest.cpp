#include "Platform/Net/Header/HTTPRequest.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

namespace {

std::string U(const Ref<NSString>& s) { return s ? s->utf8() : std::string(); }

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

NSStringEncoding encodingNamed(const std::string& name) {
  std::string n = lower(name);
  if (n == "utf-8" || n == "utf8") return NSUTF8StringEncoding;
  if (n == "iso-8859-1" || n == "latin1") return NSISOLatin1StringEncoding;
  if (n == "us-ascii" || n == "ascii") return NSASCIIStringEncoding;
  if (n == "utf-16") return NSUTF16StringEncoding;
  return 0;
}

bool clean(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }

}  // namespace

// ------------------------------------------------------------ request

Ref<HTTPRequest> HTTPRequest::requestWithURL(const Ref<NSURL>& url) { return alloc()->initWithURL(url); }

Ref<HTTPRequest> HTTPRequest::initWithURL(const Ref<NSURL>& url) {
  url_ = url;
  return self();
}

HTTPRequest::~HTTPRequest() {
  if (transfer_) NetEngine::shared().cancel(transfer_);
  if (timer_) RunLoop::main().cancel(timer_);
}

void HTTPRequest::addRequestHeader_value(const Ref<NSString>& header, const Ref<NSString>& value) {
  std::string h = U(header), v = U(value);
  if (h.empty() || !clean(h) || !clean(v) || h.find(':') != std::string::npos) {
    ProgrammingFaults::report("HTTP request", "a header with a line break or colon in its name");
    return;
  }
  for (auto& kv : headers_)
    if (lower(kv.first) == lower(h)) {
      kv.second = v;
      return;
    }
  headers_.emplace_back(h, v);
}

Ref<NSDictionary> HTTPRequest::requestHeaders() const {
  auto d = NSMutableDictionary::dictionary();
  for (const auto& [k, v] : headers_) d->setObject_forKey(NSString::fromUTF8(v), NSString::fromUTF8(k));
  return d;
}

void HTTPRequest::appendPostData(const Ref<NSData>& data) {
  auto body = NSMutableData::data();
  if (postBody_) body->appendData(postBody_);
  if (data) body->appendData(data);
  postBody_ = body;
}

Ref<NSMutableArray> HTTPRequest::requestCookies() {
  if (!requestCookies_) requestCookies_ = NSMutableArray::array();
  return requestCookies_;
}

TransferSpec HTTPRequest::transferSpec() {
  TransferSpec s;
  s.url = url_ ? url_->absoluteString()->utf8() : "";
  s.headers = headers_;
  if (!contentType_.empty() && NetHeaderValue(headers_, "content-type").empty())
    s.headers.emplace_back("Content-Type", contentType_);
  if (postBody_) s.body.assign(static_cast<const char*>(postBody_->bytes()), postBody_->length());
  std::string m = method_ ? method_->utf8() : (postBody_ && postBody_->length() ? "POST" : "GET");
  s.method = m;
  s.handleCookies = useCookies_;
  if (requestCookies_ && requestCookies_->count()) {
    // The request's own cookies stand in for stored ones of the same name:
    // a server reading the first of two "token"s would take the stale one.
    std::string c;
    std::set<std::string> own;
    for (const auto& o : *requestCookies_)
      if (auto k = as<NSHTTPCookie>(o)) {
        if (!c.empty()) c += "; ";
        c += k->name()->utf8() + "=" + k->value()->utf8();
        own.insert(k->name()->utf8());
      }
    if (useCookies_) {
      const std::string stored = NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookieHeaderFor(s.url);
      size_t at = 0;
      while (at < stored.size()) {
        size_t end = stored.find(';', at);
        if (end == std::string::npos) end = stored.size();
        std::string pair = stored.substr(at, end - at);
        at = end + 1;
        while (!pair.empty() && pair.front() == ' ') pair.erase(0, 1);
        if (pair.empty() || own.count(pair.substr(0, pair.find('=')))) continue;
        c += "; " + pair;
      }
    }
    if (clean(c)) s.headers.emplace_back("Cookie", c);
  }
  if (cachePolicy_ == NSURLRequestReloadIgnoringLocalCacheData)
    s.headers.emplace_back("Cache-Control", "no-cache");
  s.keepAliveSeconds = persistent_ ? static_cast<long>(keepAlive_) : 0;
  if (!persistent_) s.headers.emplace_back("Connection", "close");
  if (destination_) {
    s.downloadPath = temporary_ ? temporary_->utf8() : destination_->utf8();
    s.resume = resume_ && temporary_;
  }
  s.syncTimeout = timeout_;
  s.redirectPolicy = NSURLRedirectPolicyForTransfer(redirectPolicy_, redirectRequestPolicy_, s);
  return s;
}

void HTTPRequest::startAsynchronous() {
  if (executing_ || finished_) return;
  buildPostBody();
  executing_ = true;
  keepAliveSelf_ = self();  // a running request lives until it ends
  if (started_) started_();
  attempt();
}

void HTTPRequest::attempt() {
  auto me = self();
  transfer_ = NetEngine::shared().start(
      transferSpec(),
      [me](const TransferProgress& p) {
        me->received_ = p.received;
        if (p.expected > 0) me->progress_ = static_cast<double>(p.received) / p.expected;
        if (me->progressBlock_) me->progressBlock_(p.received, p.expected);
      },
      [me](TransferResult&& r) { me->onDone(std::move(r)); });
  timer_ = RunLoop::main().schedule(timeout_ > 0 ? timeout_ : 60, [me] { me->onTimeout(); });
}

void HTTPRequest::onTimeout() {
  timer_ = 0;
  if (!executing_) return;
  NetEngine::shared().cancel(transfer_);
  transfer_ = 0;
  if (retryCount_ < retries_) {
    ++retryCount_;
    attempt();
    return;
  }
  fail(NSError::errorWithDomain_code_description(NSURLErrorDomain, NSURLErrorTimedOut,
                                                 "the request timed out"_ns));
}

void HTTPRequest::onDone(TransferResult&& r) {
  transfer_ = 0;
  if (timer_) RunLoop::main().cancel(timer_);
  timer_ = 0;
  finishWith(std::move(r));
}

void HTTPRequest::finishWith(TransferResult&& r) {
  if (r.error) {
    fail(r.error);
    return;
  }
  status_ = r.status;
  auto response = NSHTTPURLResponse::fromTransfer(r);
  responseHeaders_ = response->allHeaderFields();
  responseURL_ = response->URL();
  encodingName_ = response->textEncodingName();
  std::vector<std::string> lines;
  for (const auto& [k, v] : r.headers)
    if (lower(k) == "set-cookie") lines.push_back(v);
  responseCookies_ = NSHTTPCookie::cookiesWithSetCookieLines_forURL(lines, responseURL_);
  responseData_ = NSData::dataWithBytes_length(r.body.data(), r.body.size());
  if (r.status >= 400) {
    fail(NSURLConnection::statusError(r.status, responseURL_));
    return;
  }
  if (destination_ && temporary_) {
    std::error_code ec;
    std::filesystem::remove(destination_->utf8(), ec);
    std::filesystem::rename(temporary_->utf8(), destination_->utf8(), ec);
    if (ec) {
      fail(NSError::errorWithDomain_code_description(NSURLErrorDomain, NSURLErrorCannotWriteToFile,
                                                     "cannot move the download into place"_ns));
      return;
    }
  }
  progress_ = 1;
  executing_ = false;
  finished_ = true;
  auto keep = std::move(keepAliveSelf_);
  if (completion_) completion_();
}

void HTTPRequest::fail(const Ref<NSError>& e) {
  error_ = e;
  executing_ = false;
  finished_ = true;
  auto keep = std::move(keepAliveSelf_);
  if (failed_) failed_();
}

void HTTPRequest::startSynchronous() {
  if (executing_ || finished_) return;
  buildPostBody();
  sync_ = true;
  executing_ = true;
  if (started_) started_();
  for (;;) {
    TransferResult r = NetEngine::shared().runSynchronously(transferSpec());
    if (r.error && r.error->code() == NSURLErrorTimedOut && retryCount_ < retries_) {
      ++retryCount_;
      continue;
    }
    finishWith(std::move(r));
    return;
  }
}

void HTTPRequest::cancel() {
  if (finished_ || cancelled_) return;
  cancelled_ = true;
  if (transfer_) NetEngine::shared().cancel(transfer_);
  if (timer_) RunLoop::main().cancel(timer_);
  transfer_ = 0;
  timer_ = 0;
  executing_ = false;
  error_ = NSError::errorWithDomain_code_description(NSURLErrorDomain, NSURLErrorCancelled,
                                                     "the request was cancelled"_ns);
  keepAliveSelf_.reset();
}

void HTTPRequest::clearDelegatesAndCancel() {
  redirectPolicy_ = nullptr;
  redirectRequestPolicy_ = nullptr;
  completion_ = nullptr;
  failed_ = nullptr;
  progressBlock_ = nullptr;
  cancel();
}

Ref<NSString> HTTPRequest::responseStatusMessage() const {
  return status_ ? NSString::fromUTF8("HTTP/1.1 " + std::to_string(status_) + " " +
                                      NSHTTPURLResponse::localizedStringForStatusCode(status_)->utf8())
                 : nullptr;
}

Ref<NSString> HTTPRequest::responseString() const {
  if (!responseData_) return nullptr;
  NSStringEncoding e = encodingName_ ? encodingNamed(encodingName_->utf8()) : 0;
  if (!e) e = defaultEncoding_;
  return NSString::alloc()->initWithData_encoding(responseData_, e);
}

// ------------------------------------------------------------ form request

Ref<HTTPFormRequest> HTTPFormRequest::requestWithURL(const Ref<NSURL>& url) {
  auto r = HTTPFormRequest::new_();
  r->initWithURL(url);
  return r;
}

std::string HTTPFormRequest::encodeField(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

void HTTPFormRequest::addPostValue_forKey(const id& value, const Ref<NSString>& key) {
  if (!key) return;
  std::string v = value ? (as<NSString>(value) ? as<NSString>(value)->utf8() : value->description()->utf8())
                        : std::string();
  fields_.emplace_back(key->utf8(), v);
}

void HTTPFormRequest::setPostValue_forKey(const id& value, const Ref<NSString>& key) {
  if (!key) return;
  std::string k = key->utf8();
  for (auto it = fields_.begin(); it != fields_.end();)
    it = it->first == k ? fields_.erase(it) : it + 1;
  addPostValue_forKey(value, key);
}

void HTTPFormRequest::addData_withFileName_andContentType_forKey(const Ref<NSData>& data,
                                                                 const Ref<NSString>& fileName,
                                                                 const Ref<NSString>& contentType,
                                                                 const Ref<NSString>& key) {
  if (!key) return;
  files_.push_back(File{key->utf8(), fileName ? fileName->utf8() : "file",
                        contentType ? contentType->utf8() : "application/octet-stream",
                        data ? data : NSData::data(), {}});
}

void HTTPFormRequest::setData_forKey(const Ref<NSData>& data, const Ref<NSString>& key) {
  addData_withFileName_andContentType_forKey(data, nullptr, nullptr, key);
}

void HTTPFormRequest::addFile_withFileName_andContentType_forKey(const Ref<NSString>& path,
                                                                 const Ref<NSString>& fileName,
                                                                 const Ref<NSString>& contentType,
                                                                 const Ref<NSString>& key) {
  if (!key || !path) return;
  std::string name = fileName ? fileName->utf8() : std::filesystem::path(path->utf8()).filename().string();
  files_.push_back(File{key->utf8(), name,
                        contentType ? contentType->utf8() : "application/octet-stream", nullptr,
                        path->utf8()});
}

void HTTPFormRequest::setFile_forKey(const Ref<NSString>& path, const Ref<NSString>& key) {
  addFile_withFileName_andContentType_forKey(path, nullptr, nullptr, key);
}

void HTTPFormRequest::buildPostBody() {
  if (fields_.empty() && files_.empty()) return;
  if (!requestMethod()) setRequestMethod("POST"_ns);
  if (files_.empty() && !multipart_) {
    std::string body;
    for (const auto& [k, v] : fields_) {
      if (!body.empty()) body += '&';
      body += encodeField(k) + "=" + encodeField(v);
    }
    setContentType("application/x-www-form-urlencoded; charset=utf-8");
    setPostBody(NSData::dataWithBytes_length(body.data(), body.size()));
    return;
  }
  std::random_device rd;
  std::string boundary = "----SorvelFormBoundary" + std::to_string(rd()) + std::to_string(rd());
  // Names in the part headers are quoted; quotes and line breaks in them
  // would break the part, so they are escaped.
  auto quote = [](const std::string& s) {
    std::string out;
    for (char c : s) {
      if (c == '"') out += "%22";
      else if (c == '\r') out += "%0D";
      else if (c == '\n') out += "%0A";
      else out += c;
    }
    return out;
  };
  std::string body;
  for (const auto& [k, v] : fields_) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + quote(k) + "\"\r\n\r\n";
    body += v + "\r\n";
  }
  for (const auto& f : files_) {
    std::string bytes;
    if (f.data) {
      bytes.assign(static_cast<const char*>(f.data->bytes()), f.data->length());
    } else {
      std::ifstream in(f.path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + quote(f.key) +
            "\"; filename=\"" + quote(f.fileName) + "\"\r\nContent-Type: " +
            (clean(f.contentType) ? f.contentType : "application/octet-stream") + "\r\n\r\n";
    body += bytes + "\r\n";
  }
  body += "--" + boundary + "--\r\n";
  setContentType("multipart/form-data; charset=utf-8; boundary=" + boundary);
  setPostBody(NSData::dataWithBytes_length(body.data(), body.size()));
}
