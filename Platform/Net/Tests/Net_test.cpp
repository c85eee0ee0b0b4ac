#include <gtest/gtest.h>

#include <cstdlib>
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

// A request's own cookies stand in for stored ones of the same name, so
// a stale stored "token" never comes first; other stored cookies still go.
TEST_F(NetTest, ARequestsOwnCookiesReplaceStoredOnesOfTheirName) {
  auto store = NSHTTPCookieStorage::sharedHTTPCookieStorage();
  for (const char* line : {"token=; Path=/", "user_id=; Path=/", "sid=abc; Path=/"}) {
    auto made = NSHTTPCookie::cookiesWithSetCookieLines_forURL({line}, U(url("/")));
    ASSERT_TRUE(made && made->count()) << line;
    store->setCookie(made->objectAtIndexAs<NSHTTPCookie>(0));
  }
  auto r = HTTPRequest::requestWithURL(U(url("/headers")));
  auto own = [&](const char* name, const char* value) {
    auto made = NSHTTPCookie::cookiesWithSetCookieLines_forURL({std::string(name) + "=" + value}, U(url("/")));
    r->requestCookies()->addObject(made->objectAtIndex(0));
  };
  own("user_id", "reader");
  own("token", "fresh");
  r->startSynchronous();
  EXPECT_EQ(r->responseString()->utf8(), "cookie=user_id=reader; token=fresh; sid=abc\naccept=*/*");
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

// ctest runs every test with SORVEL_NET_LOOPBACK_ONLY: a name the machine
// would look up fails at once, whatever its resolver does; localhost and
// addresses still connect.
TEST_F(NetTest, OnlyTheMachineIsReachedInATestRun) {
  if (!std::getenv("SORVEL_NET_LOOPBACK_ONLY")) GTEST_SKIP() << "run by ctest";
  for (const char* host : {"http://books.sorvel.test/", "https://www.sorvel.example/store"}) {
    auto away = HTTPRequest::requestWithURL(U(host));
    away->startSynchronous();
    ASSERT_TRUE(away->error()) << host;
    EXPECT_EQ(away->error()->code(), NSURLErrorCannotFindHost) << host;
  }
  auto local = HTTPRequest::requestWithURL(U("http://localhost:" + std::to_string(port_) + "/headers"));
  local->startSynchronous();
  EXPECT_FALSE(local->error());
  EXPECT_EQ(local->responseStatusCode(), 200);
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

namespace {

class CountingConnectionDelegate : public NSObject, public NSURLConnectionDataDelegate {
  NS_CLASS(CountingConnectionDelegate, NSObject)
 public:
  void connection_didReceiveResponse(const Ref<NSURLConnection>&, const Ref<NSURLResponse>&) override {
    ++calls;
  }
  void connectionDidFinishLoading(const Ref<NSURLConnection>&) override { ++calls; }
  void connection_didFailWithError(const Ref<NSURLConnection>&, const Ref<NSError>&) override {
    ++calls;
  }
  int calls = 0;
};

}  // namespace

// A transfer cancelled while the server stalls mid-body ends there: its
// connection is closed by the time cancel returns, the next turn calls
// nothing, and no completion comes later, ten times over for each client.
TEST(NetCancel, CancelsMidBodyEndAtOnceAndCallNothing) {
  MidBodyStallServer server;
  ASSERT_GT(server.port(), 0);
  auto url = U(NetTestURL(server.port(), "/stall"));
  struct Client {
    const char* name;
    // Starts a transfer that bumps *calls on any completion; answers its cancel.
    std::function<std::function<void()>(int* calls)> start;
  };
  auto owner = NSObject::new_();
  const Client clients[] = {
      {"HTTPRequest",
       [&](int* calls) -> std::function<void()> {
         auto r = HTTPRequest::requestWithURL(url);
         r->setCompletionBlock([calls] { ++*calls; });
         r->setFailedBlock([calls] { ++*calls; });
         r->startAsynchronous();
         return [r] { r->cancel(); };
       }},
      {"NSURLConnection",
       [&](int* calls) -> std::function<void()> {
         auto delegate = CountingConnectionDelegate::new_();
         auto c = NSURLConnection::connectionWithRequest_delegate(NSURLRequest::requestWithURL(url),
                                                                  delegate);
         return [c, delegate, calls] {
           c->cancel();
           *calls += delegate->calls;
         };
       }},
      {"image download",
       [&](int* calls) -> std::function<void()> {
         ImageDownloadCache::sharedCache()->loadImageWithURL_forOwner_completion(
             url, owner.get(), [calls](const id&, const Ref<NSError>&, bool) { ++*calls; });
         return [&] { ImageDownloadCache::sharedCache()->cancelForOwner(owner.get()); };
       }},
  };
  int round = 0;
  for (const auto& client : clients) {
    for (int i = 0; i < 10; ++i) {
      SCOPED_TRACE(std::string(client.name) + " #" + std::to_string(i));
      int calls = 0;
      auto cancel = client.start(&calls);
      ASSERT_TRUE(server.waitForStalled(round + 1));  // headers and part of the body sent
      cancel();
      EXPECT_EQ(NetEngine::shared().activeCount(), 0u);
      ASSERT_TRUE(server.waitForClosed(round + 1));
      RunLoop::main().runOnce();  // the next turn
      EXPECT_EQ(calls, 0);
      RunLoop::main().advance(120);  // past every time-out
      EXPECT_EQ(calls, 0);
      ++round;
    }
  }
  EXPECT_EQ(ImageDownloadCache::sharedCache()->downloadsInFlight(), 0u);
}

// A synchronous request on a worker times out on the run loop's clock: the
// stalled server holds it until advance reaches its time-out, with no real
// wait of that length.
TEST_F(NetTest, SynchronousRequestsTimeOutOnTheClock) {
  struct Case {
    const char* name;
    std::function<NSInteger()> run;  // answers the error code
  };
  const Case cases[] = {
      {"HTTPRequest",
       [&] {
         auto r = HTTPRequest::requestWithURL(U(url("/hold")));
         r->setTimeOutSeconds(30);
         r->startSynchronous();
         return r->error() ? r->error()->code() : 0;
       }},
      {"NSURLConnection",
       [&] {
         auto req = NSMutableURLRequest::requestWithURL_cachePolicy_timeoutInterval(
             U(url("/hold")), NSURLRequestReloadIgnoringLocalCacheData, 30);
         Ref<NSError> error;
         NSURLConnection::sendSynchronousRequest_returningResponse_error(req, nullptr, &error);
         return error ? error->code() : 0;
       }},
  };
  auto realStart = std::chrono::steady_clock::now();
  int held = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<NSInteger> code{1};
    std::atomic<double> endedAt{-1};
    double start = RunLoop::main().now();
    dispatch_async(dispatch_get_global_queue(0, 0), [&] {
      code = c.run();
      endedAt = RunLoop::main().now();
    });
    ASSERT_TRUE(gate_.waitForHeld(++held));
    RunLoop::main().advance(29);
    EXPECT_EQ(code.load(), 1);
    RunLoop::main().advance(1);
    EXPECT_EQ(code.load(), NSURLErrorTimedOut);
    EXPECT_DOUBLE_EQ(endedAt.load() - start, 30);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(20));
  // A worker's synchronous request to a server that answers is still waited
  // for by runUntilIdle.
  std::atomic<int> status{0};
  dispatch_async(dispatch_get_global_queue(0, 0), [&] {
    auto r = HTTPRequest::requestWithURL(U(url("/text")));
    r->startSynchronous();
    status = r->responseStatusCode();
  });
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(status.load(), 200);
}

// Each hop is offered to the request's policy before it is followed; a
// refused one ends the request with an error, and the engine's caps hold.
TEST_F(NetTest, RedirectPolicySeesEachHopAndMayRefuseIt) {
  struct Hop {
    std::string host, scheme;
    NSInteger status;
  };
  struct Case {
    const char* name;
    std::string path;
    int refuseAt;  // 0: follow all
    bool sync;
    int hops;      // offered to the policy
    NSInteger error;
  };
  const Case cases[] = {
      {"followed", "/redirect/3", 0, false, 4, 0},
      {"refused at the second", "/redirect/3", 2, false, 2, NSURLErrorCancelled},
      {"refused, synchronous", "/redirect/3", 1, true, 1, NSURLErrorCancelled},
      {"the cap still holds", "/redirect/11", 0, true, 10, NSURLErrorHTTPTooManyRedirects},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Hop> hops;
    auto r = HTTPRequest::requestWithURL(U(url(c.path)));
    int refuseAt = c.refuseAt;
    r->setRedirectPolicyBlock([&hops, refuseAt](const Ref<NSString>& host, const Ref<NSString>& scheme,
                                                NSInteger status) {
      hops.push_back({host->utf8(), scheme->utf8(), status});
      return static_cast<int>(hops.size()) != refuseAt;
    });
    bool done = false;
    r->setCompletionBlock([&] { done = true; });
    r->setFailedBlock([&] { done = true; });
    if (c.sync) {
      r->startSynchronous();
    } else {
      r->startAsynchronous();
      ASSERT_TRUE(NetEngine::shared().waitUntilIdle());
    }
    EXPECT_TRUE(done);
    ASSERT_EQ(static_cast<int>(hops.size()), c.hops);
    for (const auto& h : hops) {
      EXPECT_EQ(h.host, "127.0.0.1");
      EXPECT_EQ(h.scheme, "http");
      EXPECT_EQ(h.status, 302);
    }
    EXPECT_EQ(r->error() ? r->error()->code() : 0, c.error);
    if (!c.error) {
      EXPECT_EQ(r->responseURL()->path()->utf8(), "/headers");
    }
  }
  // NSURLConnection's requests carry a policy too.
  auto req = NSMutableURLRequest::requestWithURL(U(url("/redirect/1")));
  int offered = 0;
  req->setRedirectPolicy([&](const Ref<NSString>&, const Ref<NSString>&, NSInteger) {
    ++offered;
    return false;
  });
  Ref<NSError> error;
  auto data = NSURLConnection::sendSynchronousRequest_returningResponse_error(req, nullptr, &error);
  EXPECT_FALSE(data);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), NSURLErrorCancelled);
  EXPECT_EQ(offered, 1);

  // The request form sees each next hop's full URL, in order, with the
  // first request's headers; NO at the second stops there.
  auto asked = NSMutableURLRequest::requestWithURL(U(url("/redirect/3")));
  asked->setValue_forHTTPHeaderField("yes"_ns, "X-Probe"_ns);
  std::vector<std::string> nexts;
  asked->setRedirectRequestPolicy([&](const Ref<NSURLRequest>& next, NSInteger status) {
    EXPECT_EQ(status, 302);
    EXPECT_EQ(next->HTTPMethod()->utf8(), "GET");
    auto probe = next->valueForHTTPHeaderField("X-Probe"_ns);
    EXPECT_EQ(probe ? probe->utf8() : "", "yes");
    nexts.push_back(next->URL()->absoluteString()->utf8());
    return nexts.size() < 2;
  });
  error = nullptr;
  EXPECT_FALSE(NSURLConnection::sendSynchronousRequest_returningResponse_error(asked, nullptr, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), NSURLErrorCancelled);
  EXPECT_EQ(nexts, (std::vector<std::string>{url("/redirect/2"), url("/redirect/1")}));
}

// HttpOnly survives properties both ways; the other cookie rules hold for
// cookies made from properties too.
TEST(Cookies, HttpOnlyThroughPropertiesAndTheRulesOfTheStore) {
  auto site = NSURL::URLWithString("https://shop.example.com/store/page"_ns);
  auto set = NSHTTPCookie::cookiesWithSetCookieLines_forURL({"sid=1; Path=/; HttpOnly; Secure"}, site);
  ASSERT_EQ(set->count(), 1u);
  auto original = set->objectAtIndexAs<NSHTTPCookie>(0);
  ASSERT_TRUE(original->isHTTPOnly());
  auto props = original->properties();
  EXPECT_TRUE(props->objectForKey(NSHTTPCookieHTTPOnly));
  auto copy = NSHTTPCookie::cookieWithProperties(props);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->isHTTPOnly());
  EXPECT_TRUE(copy->isSecure());
  EXPECT_EQ(copy->domain()->utf8(), "shop.example.com");

  struct Flag {
    id value;  // nil: absent
    bool httpOnly;
  };
  const Flag flags[] = {{"TRUE"_ns, true}, {box(true), true}, {"FALSE"_ns, false},
                        {box(false), false}, {nullptr, false}};
  for (const auto& f : flags) {
    auto p = NSMutableDictionary::dictionary();
    p->setObject_forKey("n"_ns, NSHTTPCookieName);
    p->setObject_forKey("v"_ns, NSHTTPCookieValue);
    p->setObject_forKey("example.com"_ns, NSHTTPCookieDomain);
    if (f.value) p->setObject_forKey(f.value, NSHTTPCookieHTTPOnly);
    auto c = NSHTTPCookie::cookieWithProperties(p);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->isHTTPOnly(), f.httpOnly) << (f.value ? f.value->description()->utf8() : "absent");
    EXPECT_EQ(c->properties()->objectForKey(NSHTTPCookieHTTPOnly) != nullptr, f.httpOnly);
  }

  // Where a stored cookie goes: Secure only to https, a domain cookie to its
  // subdomains and not to look-alikes, an IP host's cookie only to that host.
  auto store = NSHTTPCookieStorage::new_();
  store->setCookie(copy);
  auto ipCookies = NSHTTPCookie::cookiesWithSetCookieLines_forURL(
      {"ip=1", "wide=1; Domain=0.0.1"}, NSURL::URLWithString("http://127.0.0.1:8080/"_ns));
  ASSERT_EQ(ipCookies->count(), 1u);  // an IP host names no domain
  store->setCookie(ipCookies->objectAtIndexAs<NSHTTPCookie>(0));
  auto domainWide = NSHTTPCookie::cookiesWithSetCookieLines_forURL({"d=1; Domain=example.com; Path=/"}, site);
  store->setCookie(domainWide->objectAtIndexAs<NSHTTPCookie>(0));
  struct Where {
    const char* url;
    const char* header;
  };
  const Where wheres[] = {
      {"https://shop.example.com/", "sid=1; d=1"},
      {"http://shop.example.com/", "d=1"},  // Secure stays on https
      {"https://a.shop.example.com/", "d=1"},  // host-only stays on its host
      {"https://notexample.com/", ""},
      {"https://example.com.evil.net/", ""},
      {"http://127.0.0.1/x", "ip=1"},
      {"http://10.0.0.1/x", ""},
  };
  for (const auto& w : wheres) EXPECT_EQ(store->cookieHeaderFor(w.url), w.header) << w.url;
}
