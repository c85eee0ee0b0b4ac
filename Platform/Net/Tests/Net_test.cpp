#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/Net/Header/ImageDownloadCache.h"
#include "Platform/Net/Header/Reachability.h"
#include "Platform/Net/Tests/NetTestServer.h"

namespace fs = std::filesystem;

namespace {

Ref<NSURL> U(const std::string& s) { return NSURL::URLWithString(NSString::fromUTF8(s)); }

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NSHTTPCookieStorage::sharedHTTPCookieStorage()->removeAll();
    server_.route("POST", "/echo", [](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
      out.body = r.header("content-type") + "\n" + r.body;
      for (const auto& f : r.files)
        out.body += "[" + f.name + "|" + f.fileName + "|" + f.contentType + "|" + f.content + "]";
    });
    server_.route("GET", "/headers", [](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
      out.body = "cookie=" + r.header("cookie") + "\naccept=" + r.header("accept");
    });
    server_.route("GET", "/set-cookie", [](const LocalHTTPRequest&, LocalHTTPResponse& out) {
      out.headers.emplace_back("Set-Cookie", "sid=abc; Path=/; Max-Age=100");
      out.headers.emplace_back("Set-Cookie", "planted=1; Domain=example.org");
      out.body = "ok";
    });
    server_.route("GET", R"(/redirect/(\d+))", [this](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
      int n = std::stoi(r.matches[0]);
      out.status = 302;
      out.setHeader("Location", n > 0 ? "/redirect/" + std::to_string(n - 1) : "/headers");
      out.headers.emplace_back("Set-Cookie", "hop=" + std::to_string(n) + "; Path=/");
    });
    server_.route("GET", "/port", [](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
      out.body = std::to_string(r.remotePort);
    });
    server_.route("GET", "/text", [](const LocalHTTPRequest&, LocalHTTPResponse& out) {
      out.body = std::string(200000, 'a');
      out.contentType = "text/plain; charset=utf-8";
    });
    server_.route("GET", "/gbk", [](const LocalHTTPRequest&, LocalHTTPResponse& out) {
      out.body = "caf\xe9";
      out.contentType = "text/plain; charset=iso-8859-1";
    });
    server_.route("GET", "/missing", [](const LocalHTTPRequest&, LocalHTTPResponse& out) {
      out.status = 404;
      out.body = "no such book";
    });
    server_.route("GET", "/hold", [this](const LocalHTTPRequest&, LocalHTTPResponse& out) {
      ++held_;
      gate_.wait();
      out.body = "late";
    });
    server_.route("GET", "/file", [this](const LocalHTTPRequest&, LocalHTTPResponse& out) {
      out.filePath = file_.string();
      out.contentType = "application/octet-stream";
    });
    server_.route("GET", "/file-no-range", [this](const LocalHTTPRequest&, LocalHTTPResponse& out) {
      std::ifstream in(file_, std::ios::binary);
      out.body.assign(std::istreambuf_iterator<char>(in), {});
      out.contentType = "application/octet-stream";
      out.allowRanges = false;
    });
    port_ = server_.start();
    ASSERT_GT(port_, 0);
    dir_ = fs::temp_directory_path() /
           ("net_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    file_ = dir_ / "book.bin";
    std::ofstream out(file_, std::ios::binary);
    for (int i = 0; i < 300000; ++i) out.put(static_cast<char>(i * 7));
  }
  void TearDown() override {
    gate_.open();
    NetEngine::shared().waitUntilIdle();
    server_.stop();
    fs::remove_all(dir_);
  }
  std::string url(const std::string& path) const { return NetTestURL(port_, path); }
  static std::string str(const Ref<NSData>& d) {
    return d ? std::string(static_cast<const char*>(d->bytes()), d->length()) : "<nil>";
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  LocalHTTPServer server_;
  int port_ = 0;
  Gate gate_;
  std::atomic<int> held_{0};
  fs::path dir_, file_;
};

TEST_F(NetTest, FormFieldsKeepTheirOrderAndEscapes) {
  auto r = HTTPFormRequest::requestWithURL(U(url("/echo")));
  r->setPostValue_forKey("1"_ns, "z"_ns);
  r->addPostValue_forKey("a b&c=d/\xe4\xb9\xa6+"_ns, "a"_ns);
  r->setPostValue_forKey("2"_ns, "z"_ns);  // replaces, moves to the end
  r->addPostValue_forKey(box(7), "n"_ns);
  bool done = false;
  r->setCompletionBlock([&] { done = true; });
  r->startAsynchronous();
  ASSERT_TRUE(NetEngine::shared().waitUntilIdle());
  ASSERT_TRUE(done) << r->error()->localizedDescription()->utf8();
  EXPECT_EQ(r->responseString()->utf8(),
            "application/x-www-form-urlencoded; charset=utf-8\n"
            "a=a%20b%26c%3Dd%2F%E4%B9%A6%2B&z=2&n=7");
}

TEST_F(NetTest, MultipartCarriesFieldsAndFiles) {
  auto r = HTTPFormRequest::requestWithURL(U(url("/echo")));
  r->addPostValue_forKey("Title \"One\""_ns, "book\"name"_ns);
  uint8_t bytes[] = {0, 1, 2, '\r', '\n', 255};
  r->addData_withFileName_andContentType_forKey(NSData::dataWithBytes_length(bytes, sizeof bytes),
                                                "cover.png"_ns, "image/png"_ns, "cover"_ns);
  r->startSynchronous();
  ASSERT_EQ(r->responseStatusCode(), 200);
  std::string body = str(r->responseData());
  auto nl = body.find('\n');
  std::string type = body.substr(0, nl);
  ASSERT_EQ(type.rfind("multipart/form-data; charset=utf-8; boundary=", 0), 0u) << type;
  std::string parts = body.substr(nl + 1);
  // The server read the parts back: the field, then the file with its name and type.
  EXPECT_NE(parts.find("[book%22name|||Title \"One\"]"), std::string::npos) << parts;
  EXPECT_NE(parts.find("[cover|cover.png|image/png|" +
                       std::string(reinterpret_cast<char*>(bytes), sizeof bytes) + "]"),
            std::string::npos);
}

TEST_F(NetTest, CookiesComeBackAndForeignDomainsAreDropped) {
  auto store = NSHTTPCookieStorage::sharedHTTPCookieStorage();
  HTTPRequest::requestWithURL(U(url("/set-cookie")))->startSynchronous();
  auto all = store->cookies();
  ASSERT_EQ(all->count(), 1u);  // planted=1 for example.org is refused
  auto sid = all->objectAtIndexAs<NSHTTPCookie>(0);
  EXPECT_TRUE(sid->isHostOnly());
  auto r = HTTPRequest::requestWithURL(U(url("/headers")));
  r->startSynchronous();
  EXPECT_EQ(r->responseString()->utf8(), "cookie=sid=abc\naccept=*/*");
  // Expiry follows the run loop's clock.
  RunLoop::main().advance(101);
  auto later = HTTPRequest::requestWithURL(U(url("/headers")));
  later->startSynchronous();
  EXPECT_EQ(later->responseString()->utf8(), "cookie=\naccept=*/*");
}

TEST(Cookies, ParsingRules) {
  auto http = NSURL::URLWithString("http://www.shop.example.com/a/b/page"_ns);
  auto https = NSURL::URLWithString("https://www.shop.example.com/a/page"_ns);
  struct Case {
    const char* line;
    bool overHttps;
    bool kept;
    const char* domain;  // as NSHTTPCookie::domain answers
    const char* path;
  };
  const Case cases[] = {
      {"a=1", false, true, "www.shop.example.com", "/a/b"},            // host-only, default path
      {"a=1; Domain=example.com", false, true, ".example.com", "/a/b"},
      {"a=1; Domain=.shop.example.com; Path=/", false, true, ".shop.example.com", "/"},
      {"a=1; Domain=other.com", false, false, "", ""},                 // not this host's domain
      {"a=1; Domain=ample.com", false, false, "", ""},                 // a suffix, not a domain
      {"a=1; Domain=com", false, false, "", ""},                       // a bare top level
      {"a=1; Secure", false, false, "", ""},                           // Secure from http
      {"a=1; Secure", true, true, "www.shop.example.com", "/a"},
      {"=1", false, false, "", ""},
      {"novalue", false, false, "", ""},
  };
  for (const auto& c : cases) {
    auto list = NSHTTPCookie::cookiesWithSetCookieLines_forURL({c.line}, c.overHttps ? https : http);
    ASSERT_EQ(list->count(), c.kept ? 1u : 0u) << c.line;
    if (!c.kept) continue;
    auto k = list->objectAtIndexAs<NSHTTPCookie>(0);
    EXPECT_EQ(k->domain()->utf8(), c.domain) << c.line;
    EXPECT_EQ(k->path()->utf8(), c.path) << c.line;
  }
  // Cookies the app makes: host-only unless a domain is named, Secure for https.
  auto made = NSHTTPCookie::cookieWithProperties(NSDictionary::of(
      {{NSHTTPCookieName, "token"_ns}, {NSHTTPCookieValue, "t"_ns},
       {NSHTTPCookieOriginURL, "https://api.example.com/x"_ns}}));
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->isHostOnly());
  EXPECT_TRUE(made->isSecure());
  auto store = NSHTTPCookieStorage::new_();
  store->setCookie(made);
  EXPECT_EQ(store->cookieHeaderFor("https://api.example.com/y"), "token=t");
  EXPECT_EQ(store->cookieHeaderFor("http://api.example.com/y"), "");
  EXPECT_EQ(store->cookieHeaderFor("https://sub.api.example.com/y"), "");
  auto named = NSHTTPCookie::cookieWithProperties(NSDictionary::of(
      {{NSHTTPCookieName, "d"_ns}, {NSHTTPCookieValue, "1"_ns}, {NSHTTPCookieDomain, ".example.com"_ns},
       {NSHTTPCookieMaximumAge, box(10)}}));
  store->setCookie(named);
  EXPECT_EQ(store->cookieHeaderFor("http://sub.example.com/"), "d=1");
  RunLoop::main().advance(11);
  EXPECT_EQ(store->cookieHeaderFor("http://sub.example.com/"), "");
}

TEST_F(NetTest, RedirectsAreFollowedWithTheirCookiesUpToTen) {
  auto r = HTTPRequest::requestWithURL(U(url("/redirect/3")));
  r->startSynchronous();
  EXPECT_EQ(r->responseStatusCode(), 200);
  EXPECT_EQ(r->responseURL()->path()->utf8(), "/headers");
  // Each hop's cookie reached the next hop; the last one set wins.
  EXPECT_EQ(r->responseString()->utf8(), "cookie=hop=0\naccept=*/*");
  auto far = HTTPRequest::requestWithURL(U(url("/redirect/11")));
  far->startSynchronous();
  ASSERT_TRUE(far->error());
  EXPECT_EQ(far->error()->code(), NSURLErrorHTTPTooManyRedirects);
}

// Synchronous requests of one thread share its connections; other threads
// have their own, and closing idle connections reaches every thread's.
TEST_F(NetTest, SynchronousRequestsKeepTheirThreadsConnection) {
  auto port = [&] {
    auto r = HTTPRequest::requestWithURL(U(url("/port")));
    r->startSynchronous();
    EXPECT_EQ(r->responseStatusCode(), 200);
    return r->responseString()->utf8();
  };
  const std::string first = port();
  EXPECT_EQ(port(), first);
  std::string other;
  std::thread([&] { other = port(); }).join();
  EXPECT_NE(other, first);
  EXPECT_EQ(port(), first);
  NetEngine::shared().closeIdleConnections();
  EXPECT_NE(port(), first);
}

TEST_F(NetTest, GzipIsDecodedAndCharsetsRespected) {
  Ref<NSURLResponse> response;
  Ref<NSError> error;
  auto req = NSMutableURLRequest::requestWithURL(U(url("/text")));
  auto data = NSURLConnection::sendSynchronousRequest_returningResponse_error(req, &response, &error);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->length(), 200000u);
  // Compressed on the wire (gzip or brotli, as the server prefers), plain here.
  auto coding = as<NSHTTPURLResponse>(response)->valueForHTTPHeaderField("content-encoding"_ns);
  ASSERT_TRUE(coding);
  EXPECT_TRUE(coding->utf8() == "gzip" || coding->utf8() == "br") << coding->utf8();
  auto latin = HTTPRequest::requestWithURL(U(url("/gbk")));
  latin->setDefaultResponseEncoding(NSUTF8StringEncoding);
  latin->startSynchronous();
  EXPECT_EQ(latin->responseString()->utf8(), "caf\xc3\xa9");
}

TEST_F(NetTest, StalledAnswersTimeOutOnTheClockAndRetry) {
  auto r = HTTPRequest::requestWithURL(U(url("/hold")));
  r->setTimeOutSeconds(30);
  r->setNumberOfTimesToRetryOnTimeout(2);
  bool failed = false, done = false;
  r->setFailedBlock([&] { failed = true; });
  r->setCompletionBlock([&] { done = true; });
  r->startAsynchronous();
  ASSERT_TRUE(gate_.waitForHeld(1));
  RunLoop::main().advance(29);
  EXPECT_FALSE(failed);
  RunLoop::main().advance(1);  // first try times out: retry 1
  ASSERT_TRUE(gate_.waitForHeld(2));
  RunLoop::main().advance(30);  // retry 2
  ASSERT_TRUE(gate_.waitForHeld(3));
  EXPECT_FALSE(failed);
  RunLoop::main().advance(30);
  EXPECT_TRUE(failed);
  EXPECT_FALSE(done);
  EXPECT_EQ(r->retryCount(), 2);
  EXPECT_EQ(r->error()->code(), NSURLErrorTimedOut);
  EXPECT_EQ(held_, 3);
}

TEST_F(NetTest, DownloadsResumeWith206AndRestartOn200) {
  std::string whole = read(file_);
  struct Case {
    const char* path;
    size_t kept;  // bytes already in the temporary file
  };
  const Case cases[] = {{"/file", 100000}, {"/file-no-range", 100000}, {"/file", 0}};
  for (const auto& c : cases) {
    auto tmp = dir_ / "part.download";
    auto dest = dir_ / "done.bin";
    fs::remove(dest);
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out << whole.substr(0, c.kept);
    }
    auto r = HTTPRequest::requestWithURL(U(url(c.path)));
    r->setDownloadDestinationPath(NSString::fromUTF8(dest.string()));
    r->setTemporaryFileDownloadPath(NSString::fromUTF8(tmp.string()));
    r->setAllowResumeForFileDownloads(true);
    std::vector<std::pair<uint64_t, int64_t>> progress;
    r->setDownloadProgressBlock([&](uint64_t got, int64_t total) { progress.emplace_back(got, total); });
    bool done = false;
    r->setCompletionBlock([&] { done = true; });
    r->startAsynchronous();
    ASSERT_TRUE(NetEngine::shared().waitUntilIdle());
    ASSERT_TRUE(done) << c.path;
    EXPECT_EQ(r->responseStatusCode(), c.kept && std::string(c.path) == "/file" ? 206 : 200);
    EXPECT_EQ(read(dest) == whole, true) << c.path << " kept " << c.kept;
    EXPECT_FALSE(fs::exists(tmp));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, whole.size());
    EXPECT_EQ(progress.back().second, static_cast<int64_t>(whole.size()));
    EXPECT_DOUBLE_EQ(r->downloadProgress(), 1.0);
  }
}

TEST_F(NetTest, CancelSilencesAndFailuresReport) {
  auto held = HTTPRequest::requestWithURL(U(url("/hold")));
  bool any = false;
  held->setCompletionBlock([&] { any = true; });
  held->setFailedBlock([&] { any = true; });
  held->startAsynchronous();
  ASSERT_TRUE(gate_.waitForHeld(1));
  held->cancel();
  gate_.open();
  ASSERT_TRUE(NetEngine::shared().waitUntilIdle());
  RunLoop::main().advance(120);
  EXPECT_FALSE(any);
  EXPECT_TRUE(held->isCancelled());

  auto missing = HTTPRequest::requestWithURL(U(url("/missing")));
  bool failed = false;
  missing->setFailedBlock([&] { failed = true; });
  missing->startAsynchronous();
  ASSERT_TRUE(NetEngine::shared().waitUntilIdle());
  EXPECT_TRUE(failed);
  EXPECT_EQ(missing->responseStatusCode(), 404);
  EXPECT_EQ(missing->error()->code(), 404);
  EXPECT_EQ(missing->responseString()->utf8(), "no such book");

  LocalHTTPServer closed;
  int dead = closed.start();
  closed.stop();
  auto refused = HTTPRequest::requestWithURL(U(NetTestURL(dead, "/")));
  refused->startSynchronous();
  ASSERT_TRUE(refused->error());
  EXPECT_EQ(refused->error()->code(), NSURLErrorCannotConnectToHost);
}

TEST_F(NetTest, CompletionsRunOnMainAfterTheirProgress) {
  std::vector<std::string> events;
  std::vector<Ref<HTTPRequest>> requests;
  for (int i = 0; i < 12; ++i) {
    auto r = HTTPRequest::requestWithURL(U(url(i % 2 ? "/text" : "/file")));
    std::string tag = std::to_string(i);
    r->setDownloadProgressBlock([&events, tag](uint64_t, int64_t) {
      EXPECT_TRUE(NSThread::isMainThread());
      events.push_back("p" + tag);
    });
    r->setCompletionBlock([&events, tag] {
      EXPECT_TRUE(NSThread::isMainThread());
      events.push_back("c" + tag);
    });
    r->startAsynchronous();
    requests.push_back(r);
  }
  ASSERT_TRUE(NetEngine::shared().waitUntilIdle());
  for (int i = 0; i < 12; ++i) {
    std::string tag = std::to_string(i);
    auto c = std::find(events.begin(), events.end(), "c" + tag);
    ASSERT_NE(c, events.end()) << tag;
    EXPECT_EQ(std::find(c, events.end(), "p" + tag), events.end()) << "progress after completion " << tag;
  }
}

TEST_F(NetTest, URLCacheObeysItsMemoryCapacity) {
  auto cache = NSURLCache::alloc()->initWithMemoryCapacity_diskCapacity_diskPath(4194304, 0, nullptr);
  NSURLCache::setSharedURLCache(cache);
  auto req = NSURLRequest::requestWithURL(U(url("/text")));
  Ref<NSError> error;
  NSURLConnection::sendSynchronousRequest_returningResponse_error(req, nullptr, &error);
  EXPECT_GT(cache->currentMemoryUsage(), 0u);
  EXPECT_TRUE(cache->cachedResponseForRequest(req));
  // What a memory warning does: capacity 0 empties it, then it comes back.
  cache->setMemoryCapacity(0);
  EXPECT_EQ(cache->currentMemoryUsage(), 0u);
  EXPECT_FALSE(cache->cachedResponseForRequest(req));
  cache->setMemoryCapacity(4194304);
  EXPECT_EQ(cache->memoryCapacity(), 4194304u);
  NSURLConnection::sendSynchronousRequest_returningResponse_error(req, nullptr, &error);
  EXPECT_TRUE(cache->cachedResponseForRequest(req));
  NSURLCache::setSharedURLCache(nullptr);
}

class BookProtocol : public NSURLProtocol {
  NS_CLASS(BookProtocol, NSURLProtocol)
 public:
  static bool canInitWithRequest(const Ref<NSURLRequest>& r) {
    return r->URL() && r->URL()->path()->hasPrefix("/__sorvel_appapi/"_ns);
  }
  void startLoading() override {
    auto response = NSHTTPURLResponse::alloc()->initWithURL_statusCode_HTTPVersion_headerFields(
        request()->URL(), 200, "HTTP/1.1"_ns,
        NSDictionary::of({{"Content-Type"_ns, "application/json"_ns}}));
    client()->URLProtocol_didReceiveResponse(self(), response);
    client()->URLProtocol_didLoadData(self(), NSData::dataWithBytes_length("{\"ok\":1}", 8));
    client()->URLProtocolDidFinishLoading(self());
  }
};

TEST_F(NetTest, ProtocolsInterceptTheirRequests) {
  NSURLProtocol::registerClass<BookProtocol>();
  std::string got, other;
  NSURLConnection::sendAsynchronousRequest_queue_completionHandler(
      NSURLRequest::requestWithURL(U(url("/__sorvel_appapi/user"))), nullptr,
      [&](const Ref<NSURLResponse>& r, const Ref<NSData>& d, const Ref<NSError>&) {
        got = r->MIMEType()->utf8() + " " + str(d);
      });
  NSURLConnection::sendAsynchronousRequest_queue_completionHandler(
      NSURLRequest::requestWithURL(U(url("/missing"))), nullptr,
      [&](const Ref<NSURLResponse>&, const Ref<NSData>& d, const Ref<NSError>& e) {
        other = str(d) + " " + std::to_string(e ? e->code() : 0);
      });
  ASSERT_TRUE(NetEngine::shared().waitUntilIdle());
  RunLoop::main().runUntilIdle();
  NSURLProtocol::unregisterClass<BookProtocol>();
  EXPECT_EQ(got, "application/json {\"ok\":1}");
  EXPECT_EQ(other, "no such book 404");
}

TEST_F(NetTest, ImagesArriveAfterThePlaceholderAndReusedOwnersCancel) {
  auto cache = ImageDownloadCache::new_();
  auto cellA = NSObject::new_();
  auto cellB = NSObject::new_();
  std::vector<std::string> seen;
  cache->loadImageWithURL_forOwner_completion(U(url("/file")), cellA.get(),
                                              [&](const id& img, const Ref<NSError>&, bool) {
                                                seen.push_back("A" + std::to_string(as<NSData>(img)->length()));
                                              });
  // The cell is reused for another book before the first cover arrives.
  cache->loadImageWithURL_forOwner_completion(U(url("/text")), cellA.get(),
                                              [&](const id& img, const Ref<NSError>&, bool) {
                                                seen.push_back("A'" + std::to_string(as<NSData>(img)->length()));
                                              });
  cache->loadImageWithURL_forOwner_completion(U(url("/text")), cellB.get(),
                                              [&](const id&, const Ref<NSError>&, bool fromCache) {
                                                seen.push_back(fromCache ? "Bcache" : "B");
                                              });
  EXPECT_TRUE(seen.empty());  // nothing yet: the views show their placeholders
  EXPECT_EQ(cache->downloadsInFlight(), 1u);  // the first download stopped, the second shared
  ASSERT_TRUE(NetEngine::shared().waitUntilIdle());
  EXPECT_EQ(seen, (std::vector<std::string>{"A'200000", "B"}));
  bool hit = false;
  cache->loadImageWithURL_forOwner_completion(U(url("/text")), cellB.get(),
                                              [&](const id&, const Ref<NSError>&, bool fromCache) { hit = fromCache; });
  EXPECT_TRUE(hit);  // from memory, at once
  cache->clearMemory();
  EXPECT_EQ(cache->totalCost(), 0u);
}

TEST(Reachability, StatusChangesPostANotification) {
  Reachability::setSimulatedStatus(ReachableViaWiFi);
  auto r = Reachability::reachabilityForInternetConnection();
  EXPECT_EQ(r->currentReachabilityStatus(), ReachableViaWiFi);
  r->startNotifier();
  int posts = 0;
  auto observer = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      kReachabilityChangedNotification, r, nullptr, [&](const Ref<NSNotification>&) { ++posts; });
  Reachability::setSimulatedStatus(NotReachable);
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(posts, 1);
  EXPECT_FALSE(r->isReachable());
  Reachability::setSimulatedStatus(NotReachable);
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(posts, 1);
  NSNotificationCenter::defaultCenter()->removeObserver(observer);
  r->stopNotifier();
  Reachability::setSimulatedStatus(-1);
}

}  // namespace
