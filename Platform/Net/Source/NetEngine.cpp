#include "Platform/Net/Header/NetEngine.h"

#include <curl/curl.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "Platform/Net/Header/NSHTTPCookieStorage.h"

namespace {

// Progress is posted when at least this much more has arrived.
constexpr uint64_t kProgressStep = 256 * 1024;
constexpr long kFileBufferBytes = 128 * 1024;
constexpr size_t kFileWriteBytes = 256 * 1024;
constexpr const char* kSystemAuthorities = "/etc/ssl/certs/ca-certificates.crt";

std::mutex gCAMutex;
// Never destroyed: the network thread may read it while the program exits.
std::string& gExtraCA = *new std::string;

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
  return s.substr(b);
}

Ref<NSError> urlError(NSInteger code, const std::string& why, const std::string& url) {
  auto info = NSMutableDictionary::dictionary();
  info->setObject_forKey(NSString::fromUTF8(why), NSLocalizedDescriptionKey);
  if (auto u = NSString::fromUTF8(url)) info->setObject_forKey(u, "NSErrorFailingURLStringKey"_ns);
  return NSError::errorWithDomain_code_userInfo(NSURLErrorDomain, code, info);
}

NSInteger codeForCurl(CURLcode rc) {
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT: return NSURLErrorTimedOut;
    case CURLE_COULDNT_RESOLVE_HOST: return NSURLErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT: return NSURLErrorCannotConnectToHost;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return NSURLErrorServerCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR: return NSURLErrorSecureConnectionFailed;
    case CURLE_BAD_CONTENT_ENCODING: return NSURLErrorCannotDecodeContentData;
    case CURLE_UNSUPPORTED_PROTOCOL: return NSURLErrorUnsupportedURL;
    case CURLE_URL_MALFORMAT: return NSURLErrorBadURL;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE: return NSURLErrorNetworkConnectionLost;
    case CURLE_WRITE_ERROR: return NSURLErrorCannotWriteToFile;
    default: return NSURLErrorUnknown;
  }
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::string NetHeaderValue(const std::vector<std::pair<std::string, std::string>>& headers,
                           std::string_view name) {
  std::string want = lower(std::string(name));
  for (auto it = headers.rbegin(); it != headers.rend(); ++it)
    if (lower(it->first) == want) return it->second;
  return {};
}

struct Transfer {
  NetEngine::Id id = 0;
  TransferSpec ask;
  NetEngine::Progress progress;
  std::function<void(TransferResult&&)> finish;  // on the network thread
  bool sync = false;
  bool clockTimed = false;    // a synchronous transfer timed on the run loop's clock
  uint64_t activity = 0;      // header and body callbacks so far

  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  std::string url, method, body;
  int redirects = 0;
  size_t headerBytes = 0;
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string memory;
  FILE* file = nullptr;
  std::unique_ptr<char[]> fileBuffer;  // outlives every stream on it
  bool fileDecided = false;
  uint64_t resumeFrom = 0;  // asked for
  uint64_t kept = 0;        // actually kept
  uint64_t received = 0;
  uint64_t lastPosted = 0;
  int64_t expected = -1;
  Ref<NSError> error;

  ~Transfer() {
    if (headerList) curl_slist_free_all(headerList);
    if (easy) curl_easy_cleanup(easy);
    if (file) std::fclose(file);
  }
};

struct NetEngine::Impl {
  CURLM* multi = nullptr;
  std::thread thread;
  std::thread::id threadId;
  std::mutex mutex;
  std::deque<std::function<void()>> commands;
  bool stopping = false;
  std::unordered_map<Id, std::unique_ptr<Transfer>> live;  // network thread only
  std::atomic<Id> next{1};

  mutable std::mutex activeMutex;
  std::set<Id> active;  // ids whose done has not run and that are not cancelled
  std::condition_variable pulse;
  uint64_t pulses = 0;

  void command(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(mutex);
    commands.push_back(std::move(fn));
    curl_multi_wakeup(multi);
  }

  // Drops the pool of idle connections (a fresh multi handle), when no
  // transfer is under way.
  void dropIdle() {
    if (!live.empty()) return;
    std::lock_guard<std::mutex> lock(mutex);
    curl_multi_cleanup(multi);
    multi = curl_multi_init();
  }

  bool isActive(Id id) const {
    std::lock_guard<std::mutex> lock(activeMutex);
    return active.count(id) != 0;
  }
  bool retire(Id id) {
    std::lock_guard<std::mutex> lock(activeMutex);
    bool was = active.erase(id) != 0;
    ++pulses;
    pulse.notify_all();
    return was;
  }
  void postToMain(std::function<void()> fn) {
    RunLoop::main().post(std::move(fn));
    std::lock_guard<std::mutex> lock(activeMutex);
    ++pulses;
    pulse.notify_all();
  }

  void loop() {
    for (;;) {
      {
        // The commands and what they hold go before the wait below, not
        // when the next wake-up comes.
        std::deque<std::function<void()>> todo;
        {
          std::lock_guard<std::mutex> lock(mutex);
          if (stopping) break;
          todo.swap(commands);
        }
        for (auto& fn : todo) fn();
      }
      int running = 0;
      curl_multi_perform(multi, &running);
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        if (t) complete(t, msg->data.result);
      }
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (auto& [id, t] : live) curl_multi_remove_handle(multi, t->easy);
    live.clear();
  }

  // ---- transfer set-up (network thread)

  static size_t onHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t len = size * n;
    ++t->activity;
    t->headerBytes += len;
    if (t->headerBytes > kMaxHeaderBytes) {
      t->error = urlError(NSURLErrorBadServerResponse, "the answer's headers pass the cap", t->url);
      return 0;
    }
    std::string line(data, len);
    if (line.rfind("HTTP/", 0) == 0) {
      // A new answer (after 100 Continue or a redirect): start over.
      t->headers.clear();
      auto sp = line.find(' ');
      t->status = sp == std::string::npos ? 0 : std::atol(line.c_str() + sp + 1);
      return len;
    }
    auto colon = line.find(':');
    if (colon != std::string::npos)
      t->headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    return len;
  }

  static bool isRedirect(const Transfer* t) {
    return t->status >= 300 && t->status < 400 && t->status != 304 &&
           !NetHeaderValue(t->headers, "location").empty();
  }

  // The first body bytes decide whether a resumed file is appended to.
  static bool decideFile(Transfer* t) {
    t->fileDecided = true;
    if (t->ask.downloadPath.empty() || t->status >= 300) return true;
    bool append = false;
    if (t->resumeFrom > 0 && t->status == 206) {
      std::string range = NetHeaderValue(t->headers, "content-range");
      unsigned long long start = 0;
      append = std::sscanf(range.c_str(), "bytes %llu-", &start) == 1 && start == t->resumeFrom;
    }
    t->file = std::fopen(t->ask.downloadPath.c_str(), append ? "ab" : "wb");
    if (!t->file) {
      t->error = urlError(NSURLErrorCannotCreateFile, "cannot write the download file", t->url);
      return false;
    }
    // Bodies come in small pieces: gathering them makes a few large writes
    // instead of two system calls a piece.
    if (!t->fileBuffer) t->fileBuffer = std::make_unique<char[]>(kFileWriteBytes);
    std::setvbuf(t->file, t->fileBuffer.get(), _IOFBF, kFileWriteBytes);
    t->kept = append ? t->resumeFrom : 0;
    return true;
  }

  static size_t onBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t len = size * n;
    ++t->activity;
    if (isRedirect(t)) return len;  // the body of a redirect is not wanted
    if (!t->fileDecided && !decideFile(t)) return 0;
    t->received += len;
    if (t->file) {
      if (std::fwrite(data, 1, len, t->file) != len) {
        t->error = urlError(NSURLErrorCannotWriteToFile, "cannot write the download file", t->url);
        return 0;
      }
    } else {
      if (t->memory.size() + len > kMaxBodyBytesInMemory) {
        t->error = urlError(NSURLErrorDataLengthExceedsMaximum,
                            "the answer is larger than the in-memory cap", t->url);
        return 0;
      }
      t->memory.append(data, len);
    }
    return len;
  }

  static int onProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                        curl_off_t ulNow) {
    auto* t = static_cast<Transfer*>(user);
    if (!t->progress || isRedirect(t) || t->status >= 300) return 0;
    uint64_t now = t->kept + static_cast<uint64_t>(dlNow);
    uint64_t step = kProgressStep;
    if (dlTotal > 0) step = std::min<uint64_t>(step, static_cast<uint64_t>(dlTotal) / 100 + 1);
    if (now < t->lastPosted + step && !(ulTotal > 0 && ulNow == ulTotal && t->lastPosted == 0))
      return 0;
    t->lastPosted = now;
    TransferProgress p{now, dlTotal > 0 ? static_cast<int64_t>(t->kept + dlTotal) : -1,
                       static_cast<uint64_t>(ulNow), static_cast<uint64_t>(ulTotal)};
    t->expected = p.expected;
    engine()->postProgress(t->id, t->progress, p);
    return 0;
  }

  static Impl* engine() { return NetEngine::shared().impl_.get(); }

  void postProgress(Id id, const Progress& fn, TransferProgress p) {
    postToMain([this, id, fn, p] {
      if (isActive(id)) fn(p);
    });
  }

  // A test run sets SORVEL_NET_LOOPBACK_ONLY: names other than localhost
  // are looked up nowhere and fail at once, as on a machine without a
  // network, so a resolver that never answers cannot hold a test.
  static bool loopbackOnly() {
    static const bool on = [] {
      const char* v = std::getenv("SORVEL_NET_LOOPBACK_ONLY");
      return v && *v && std::string(v) != "0";
    }();
    return on;
  }

  bool configure(Transfer* t) {
    CURL* e = t->easy;
    curl_easy_reset(e);
    curl_easy_setopt(e, CURLOPT_PRIVATE, t);
    curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
    // Lookups go to a resolver on a closed loopback port.
    if (loopbackOnly()) curl_easy_setopt(e, CURLOPT_DOH_URL, "https://127.0.0.1:1/dns-query");
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, t->ask.keepAliveSeconds);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    std::string extra = NetEngine::extraCertificateAuthorities();
    if (!extra.empty()) {
      std::string pem = readFile(kSystemAuthorities) + "\n" + readFile(extra);
      curl_blob blob{pem.data(), pem.size(), CURL_BLOB_COPY};
      curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
    }
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, t);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    // Files take large bodies: bigger reads mean fewer receive and write calls.
    if (!t->ask.downloadPath.empty()) curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kFileBufferBytes);
    if (t->sync && !t->clockTimed && t->ask.syncTimeout > 0)
      curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(t->ask.syncTimeout * 1000));

    if (t->headerList) curl_slist_free_all(t->headerList);
    t->headerList = nullptr;
    bool haveCookie = false;
    for (const auto& [k, v] : t->ask.headers) {
      if (lower(k) == "cookie") haveCookie = true;
      // "Name:" would delete a header in curl; "Name;" sends it empty.
      std::string line = v.empty() ? k + ";" : k + ": " + v;
      t->headerList = curl_slist_append(t->headerList, line.c_str());
    }
    if (t->ask.handleCookies) {
      std::string c = NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookieHeaderFor(t->url);
      if (!c.empty() && !haveCookie)
        t->headerList = curl_slist_append(t->headerList, ("Cookie: " + c).c_str());
    }
    t->resumeFrom = 0;
    if (!t->ask.downloadPath.empty() && t->ask.resume) {
      std::error_code ec;
      FILE* f = std::fopen(t->ask.downloadPath.c_str(), "rb");
      if (f) {
        std::fseek(f, 0, SEEK_END);
        long size = std::ftell(f);
        std::fclose(f);
        if (size > 0) t->resumeFrom = static_cast<uint64_t>(size);
      }
      if (t->resumeFrom)
        t->headerList = curl_slist_append(
            t->headerList, ("Range: bytes=" + std::to_string(t->resumeFrom) + "-").c_str());
    }
    // No "Expect: 100-continue" round trip on uploads.
    t->headerList = curl_slist_append(t->headerList, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);

    if (t->method == "GET") {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (t->method == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
      if (t->method == "POST" || !t->body.empty()) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.data());
      }
      if (t->method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t->method.c_str());
    }
    t->status = 0;
    t->headers.clear();
    t->headerBytes = 0;
    t->memory.clear();
    t->fileDecided = false;
    if (t->file) std::fclose(t->file);
    t->file = nullptr;
    t->received = 0;
    return true;
  }

  void add(std::unique_ptr<Transfer> t) {
    t->easy = curl_easy_init();
    t->url = t->ask.url;
    t->method = t->ask.method.empty() ? "GET" : t->ask.method;
    t->body = t->ask.body;
    configure(t.get());
    Transfer* raw = t.get();
    live[t->id] = std::move(t);
    if (curl_multi_add_handle(multi, raw->easy) != CURLM_OK)
      fail(raw, urlError(NSURLErrorUnknown, "the transfer could not start", raw->url));
  }

  void remove(Id id) {
    auto it = live.find(id);
    if (it == live.end()) return;
    curl_multi_remove_handle(multi, it->second->easy);
    live.erase(it);
  }

  void fail(Transfer* t, Ref<NSError> error) {
    TransferResult r;
    r.url = t->url;
    r.error = std::move(error);
    auto finish = std::move(t->finish);
    remove(t->id);
    if (finish) finish(std::move(r));
  }

  // Resolves a Location against the current URL.
  static std::string resolve(const std::string& base, const std::string& location) {
    CURLU* u = curl_url();
    std::string out;
    if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
      char* s = nullptr;
      if (curl_url_get(u, CURLUPART_URL, &s, 0) == CURLUE_OK) out = s;
      curl_free(s);
    }
    curl_url_cleanup(u);
    return out;
  }

  static std::string hostOf(const std::string& url) {
    CURLU* u = curl_url();
    std::string host;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
      char* h = nullptr;
      if (curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK) host = lower(h);
      curl_free(h);
    }
    curl_url_cleanup(u);
    return host;
  }

  static Ref<NSError> refusedHop(const RedirectHop& hop) {
    return urlError(NSURLErrorCancelled, "the redirect to " + hop.host + " was refused", hop.url);
  }

  static bool becomesGet(const Transfer* t) {
    return t->status == 303 || ((t->status == 301 || t->status == 302) && t->method == "POST");
  }

  void follow(Transfer* t, const std::string& next) {
    if (becomesGet(t)) {
      t->method = "GET";
      t->body.clear();
    }
    t->url = next;
    curl_multi_remove_handle(multi, t->easy);
    configure(t);
    curl_multi_add_handle(multi, t->easy);
  }

  void complete(Transfer* t, CURLcode rc) {
    if (t->file) std::fflush(t->file);
    if (rc != CURLE_OK) {
      Ref<NSError> e = t->error;
      if (!e) e = urlError(codeForCurl(rc), curl_easy_strerror(rc), t->url);
      fail(t, e);
      return;
    }
    if (t->ask.handleCookies) {
      std::vector<std::string> lines;
      for (const auto& [k, v] : t->headers)
        if (lower(k) == "set-cookie") lines.push_back(v);
      NSHTTPCookieStorage::sharedHTTPCookieStorage()->takeSetCookieLines(lines, t->url);
    }
    if (isRedirect(t)) {
      std::string next = resolve(t->url, NetHeaderValue(t->headers, "location"));
      std::string scheme = lower(next.substr(0, next.find(':')));
      if (next.empty() || (scheme != "http" && scheme != "https")) {
        fail(t, urlError(NSURLErrorRedirectToNonExistentLocation,
                         "the redirect leads nowhere this client goes", t->url));
        return;
      }
      if (lower(t->url.substr(0, 6)) == "https:" && scheme == "http") {
        fail(t, urlError(NSURLErrorSecureConnectionFailed,
                         "a redirect from https to http is refused", t->url));
        return;
      }
      if (++t->redirects > kMaxRedirects) {
        fail(t, urlError(NSURLErrorHTTPTooManyRedirects, "too many redirects", t->url));
        return;
      }
      if (t->ask.redirectPolicy) {
        RedirectHop hop{next, hostOf(next), scheme, t->status, becomesGet(t) ? "GET" : t->method};
        if (t->sync) {
          if (t->ask.redirectPolicy(hop))
            follow(t, next);
          else
            fail(t, refusedHop(hop));
          return;
        }
        // The caller decides on main; the transfer waits off the multi handle.
        curl_multi_remove_handle(multi, t->easy);
        Id id = t->id;
        auto policy = t->ask.redirectPolicy;
        postToMain([this, id, policy, hop] {
          bool go = isActive(id) && policy(hop);
          command([this, id, go, hop] {
            auto it = live.find(id);
            if (it == live.end()) return;  // cancelled meanwhile
            if (go)
              follow(it->second.get(), hop.url);
            else
              fail(it->second.get(), refusedHop(hop));
          });
        });
        return;
      }
      follow(t, next);
      return;
    }
    TransferResult r;
    r.status = t->status;
    r.url = t->url;
    r.headers = std::move(t->headers);
    r.bytesReceived = t->received;
    r.resumedFrom = t->kept;
    if (t->file) {
      bool ok = std::fclose(t->file) == 0;
      t->file = nullptr;
      if (!ok) r.error = urlError(NSURLErrorCannotWriteToFile, "cannot write the download file", t->url);
    } else if (!t->ask.downloadPath.empty() && t->status < 300 && !t->fileDecided) {
      // An empty body still makes the file.
      if (FILE* f = std::fopen(t->ask.downloadPath.c_str(), "wb")) std::fclose(f);
    }
    r.body = std::move(t->memory);
    if (t->progress && !r.error && t->status < 300) {
      uint64_t total = t->kept + t->received;
      postProgress(t->id, t->progress, TransferProgress{total, static_cast<int64_t>(total), 0, 0});
    }
    auto finish = std::move(t->finish);
    remove(t->id);
    if (finish) finish(std::move(r));
  }
};

namespace {

// A synchronous transfer runs on its caller's thread, on a connection pool of
// that thread: handing it to the network thread and waiting for the answer
// cost two thread switches a request. A pool is used under its mutex, so
// closeIdleConnections can drop any thread's idle connections.
struct SyncPoolBase {
  std::mutex mutex;
  virtual void dropIdle() = 0;

 protected:
  ~SyncPoolBase() = default;
};
std::mutex gSyncPoolsMutex;
std::set<SyncPoolBase*> gSyncPools;

}  // namespace

NetEngine& NetEngine::shared() {
  static NetEngine* engine = new NetEngine();  // lives as long as the process
  return *engine;
}

NetEngine::NetEngine() : impl_(std::make_unique<Impl>()) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  impl_->multi = curl_multi_init();
  impl_->thread = std::thread([this] { impl_->loop(); });
  impl_->threadId = impl_->thread.get_id();
  impl_->thread.detach();
}

NetEngine::~NetEngine() = default;

NetEngine::Id NetEngine::start(TransferSpec wanted, Progress progress, Done done) {
  Impl* impl = impl_.get();
  Id id = impl->next++;
  {
    std::lock_guard<std::mutex> lock(impl->activeMutex);
    impl->active.insert(id);
  }
  auto t = std::make_unique<Transfer>();
  t->id = id;
  t->ask = std::move(wanted);
  t->progress = std::move(progress);
  auto doneFn = std::make_shared<Done>(std::move(done));
  t->finish = [impl, id, doneFn](TransferResult&& r) {
    auto shared = std::make_shared<TransferResult>(std::move(r));
    impl->postToMain([impl, id, doneFn, shared] {
      if (!impl->retire(id)) return;  // cancelled
      if (*doneFn) (*doneFn)(std::move(*shared));
    });
  };
  auto* raw = t.release();
  impl->command([impl, raw] { impl->add(std::unique_ptr<Transfer>(raw)); });
  return id;
}

void NetEngine::closeIdleConnections() {
  {
    std::lock_guard<std::mutex> lock(gSyncPoolsMutex);
    for (SyncPoolBase* pool : gSyncPools) {
      std::lock_guard<std::mutex> use(pool->mutex);
      pool->dropIdle();
    }
  }
  Impl* impl = impl_.get();
  auto done = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  auto flag = std::make_shared<bool>(false);
  impl->command([impl, done, flag] {
    impl->dropIdle();
    std::lock_guard<std::mutex> lock(done->first);
    *flag = true;
    done->second.notify_all();
  });
  std::unique_lock<std::mutex> lock(done->first);
  done->second.wait_for(lock, std::chrono::seconds(10), [&] { return *flag; });
}

void NetEngine::cancel(Id id) {
  Impl* impl = impl_.get();
  if (!impl->retire(id)) return;  // finished or cancelled already
  if (std::this_thread::get_id() == impl->threadId) {
    // From a transfer's teardown (a block's last reference): later, not
    // inside the table being changed.
    impl->command([impl, id] { impl->remove(id); });
    return;
  }
  // The network thread drops the handle (closing its connection) at once;
  // waiting for it means a cancelled transfer reads nothing more, even from
  // a server that stalls mid-body.
  auto done = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  auto flag = std::make_shared<bool>(false);
  impl->command([impl, id, done, flag] {
    impl->remove(id);
    std::lock_guard<std::mutex> lock(done->first);
    *flag = true;
    done->second.notify_all();
  });
  std::unique_lock<std::mutex> lock(done->first);
  done->second.wait_for(lock, std::chrono::seconds(10), [&] { return *flag; });
}

TransferResult NetEngine::runSynchronously(TransferSpec wanted) {
  struct SyncPool final : SyncPoolBase {
    std::unique_ptr<Impl> impl;
    SyncPool() {
      std::lock_guard<std::mutex> lock(gSyncPoolsMutex);
      gSyncPools.insert(this);
    }
    ~SyncPool() {
      {
        std::lock_guard<std::mutex> lock(gSyncPoolsMutex);
        gSyncPools.erase(this);
      }
      if (impl) curl_multi_cleanup(impl->multi);
    }
    void dropIdle() override {
      if (impl) impl->dropIdle();
    }
  };
  thread_local SyncPool pool;
  std::lock_guard<std::mutex> use(pool.mutex);
  if (!pool.impl) {
    pool.impl = std::make_unique<Impl>();
    pool.impl->multi = curl_multi_init();
  }
  Impl* impl = pool.impl.get();
  bool done = false;
  TransferResult result;
  auto t = std::make_unique<Transfer>();
  t->id = impl_->next++;
  t->sync = true;
  t->ask = std::move(wanted);
  t->finish = [&](TransferResult&& r) {
    result = std::move(r);
    done = true;
  };
  // The time-out counts the main loop's clock: a waiter there wakes this
  // loop when advance reaches it. The thread's queue work stays counted
  // while the server answers, and parks once it has been silent a moment,
  // so advance can move the clock past a stalled server.
  RunLoop& loop = RunLoop::main();
  std::shared_ptr<RunLoop::ClockWaiter> clock;
  if (t->ask.syncTimeout > 0) {
    clock = std::make_shared<RunLoop::ClockWaiter>();
    clock->deadline = loop.now() + t->ask.syncTimeout;
    clock->holdsWork = true;
    CURLM* multi = impl->multi;
    clock->wake = [multi] { curl_multi_wakeup(multi); };
    if (!loop.addClockWaiter(clock)) clock.reset();  // real time: curl times it
  }
  t->clockTimed = clock != nullptr;
  Transfer* raw = t.get();
  impl->add(std::move(t));
  constexpr auto kSilence = std::chrono::seconds(1);
  auto lastActive = std::chrono::steady_clock::now();
  uint64_t seen = 0;
  bool parked = false;
  while (!done) {
    int running = 0;
    curl_multi_perform(impl->multi, &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(impl->multi, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* x = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &x);
      if (x) impl->complete(x, msg->data.result);
    }
    if (done) break;
    if (clock) {
      if (clock->fired.load()) {
        impl->fail(raw, urlError(NSURLErrorTimedOut, "the request timed out", raw->url));
        break;
      }
      auto now = std::chrono::steady_clock::now();
      if (raw->activity != seen) {
        seen = raw->activity;
        lastActive = now;
        if (parked) loop.parkClockWaiter(clock, parked = false);
      } else if (!parked && now - lastActive >= kSilence) {
        loop.parkClockWaiter(clock, parked = true);
      }
    }
    curl_multi_poll(impl->multi, nullptr, 0, clock ? 50 : 1000, nullptr);
  }
  if (clock && !loop.removeClockWaiter(clock)) {
    std::lock_guard<std::mutex> g(clock->m);  // a wake under way ends first
    clock->wake = nullptr;
  }
  return result;
}

size_t NetEngine::activeCount() const {
  std::lock_guard<std::mutex> lock(impl_->activeMutex);
  return impl_->active.size();
}

bool NetEngine::waitUntilIdle(double wallSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
  for (;;) {
    uint64_t seen;
    {
      std::lock_guard<std::mutex> lock(impl_->activeMutex);
      seen = impl_->pulses;
    }
    RunLoop::main().runUntilIdle();
    std::unique_lock<std::mutex> lock(impl_->activeMutex);
    if (impl_->active.empty() && impl_->pulses == seen) return true;
    if (impl_->pulses == seen &&
        !impl_->pulse.wait_until(lock, deadline, [&] { return impl_->pulses != seen; }))
      return false;
  }
}

void NetEngine::setExtraCertificateAuthorities(const std::string& pemFile) {
  std::lock_guard<std::mutex> lock(gCAMutex);
  gExtraCA = pemFile;
}

std::string NetEngine::extraCertificateAuthorities() {
  std::lock_guard<std::mutex> lock(gCAMutex);
  return gExtraCA;
}
