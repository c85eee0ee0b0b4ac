#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "Classes/BaseModule/Categories/Header/QVAccountHooks.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerSession.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Classes/Server/Header/VelkanPassport.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Net/Header/NSURLConnection.h"

namespace {

std::string text(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }

// A fresh device with a bundle whose Info.plist names the three roots.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = sandbox_.emplace("sorvel-server", "Device").path();
    std::filesystem::create_directories(dir_ / "Bundle");
    auto info = NSDictionary::of({
        {"CFBundleShortVersionString"_ns, "2.0"_ns},
        {"CFBundleVersion"_ns, "77"_ns},
        {kServerRootsInfoKey, NSArray::of({"https://www.sorvel.test"_ns, "http://test.sorvel.test:8080/"_ns,
                                           "https://staging.sorvel.test/v2/"_ns})},
        {kServerPathsInfoKey, NSDictionary::of({{"startImage"_ns, "hs/v0/startimage"_ns},
                                                {"storeChannel"_ns, "hs/channel/"_ns}})},
    });
    NSPropertyListSerialization::writePropertyList_toFile(
        info, NSString::fromUTF8((dir_ / "Bundle" / "Info.plist").string()), nullptr);
    NSBundle::setMainBundlePath(NSString::fromUTF8((dir_ / "Bundle").string()));
    QVServerURL::resetSharedInstance();
  }
  void TearDown() override {
    QVAccountHooks::reset();
    QVServerSession::reset();
    QvAppURLProtocol::unregisterGlobal();
    QVServerURL::resetSharedInstance();
    sandbox_.reset();
  }
  std::filesystem::path dir_;
  std::optional<test_support::TestSandbox> sandbox_;
};

TEST_F(ServerTest, Environments) {
  struct Case {
    NSInteger config;
    const char* custom;
    const char* apiRoot;  // nullptr: no table
    const char* serviceRoot;
  } cases[] = {
      {0, nullptr, "https://www.sorvel.test/", "https://www.sorvel.test"},
      {1, nullptr, "http://test.sorvel.test:8080/", "http://test.sorvel.test:8080"},
      {2, nullptr, "https://staging.sorvel.test/v2/", "https://staging.sorvel.test/v2"},
      {3, "http://127.0.0.1:4321", "http://127.0.0.1:4321/", "http://127.0.0.1:4321"},
      {3, "ftp://files.sorvel.test/", nullptr, nullptr},
      {3, "http://user@evil.test/", nullptr, nullptr},
      {3, "https://x.test/?a=1", nullptr, nullptr},
      {3, "", nullptr, nullptr},
      {9, nullptr, "https://www.sorvel.test/", "https://www.sorvel.test"},  // unknown: production
  };
  for (const auto& c : cases) {
    if (c.custom)
      NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(c.custom), kServerCustomURLKey);
    auto t = QVServerURL::sharedInstance();
    t->setActiveConfig(c.config);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey(kServerURLConfigKey), c.config);
    if (!c.apiRoot) {
      EXPECT_FALSE(t->apiRoot()) << c.custom;
      EXPECT_FALSE(t->storeServer()) << c.custom;
      EXPECT_FALSE(t->accountLogin()) << c.custom;
      continue;
    }
    std::string api = c.apiRoot, service = c.serviceRoot;
    EXPECT_EQ(text(t->apiRoot()), api);
    EXPECT_EQ(text(t->storeServer()), api + "store/v0/");
    EXPECT_EQ(text(t->exchangeBookId()), api + "store/v0/lib/exchange_id");
    EXPECT_EQ(text(t->storeHotSearch()), api + "store/v0/ios/search/hot");
    EXPECT_EQ(text(t->storeQueryHint()), api + "store/v0/ios/query/hint");
    EXPECT_EQ(text(t->storeTab()), api + "hs/v0/ios/tabs");
    EXPECT_EQ(text(t->storeTabForPad()), api + "hs/v0/velpad/tabs");
    EXPECT_EQ(text(t->discoveryBookQuery()), api + "store/v0/lib/query");
    EXPECT_EQ(text(t->startImageAPI()), api + "hs/v0/startimage");
    EXPECT_EQ(text(t->socialPrefix()), service + "/sns/v0/friends/");
    EXPECT_EQ(text(t->pushServerPerfix()), service + "/push/v0");
    EXPECT_EQ(text(t->reportBug()), service + "/sync/report_bug/book");
    EXPECT_EQ(text(t->progressServerSorvel()), service + "/sync/sorvel/progress_j");
    EXPECT_EQ(text(t->progressServerLocal()), service + "/sync/local/progress_j");
    EXPECT_EQ(text(t->readingDataServerSorvel()), service + "/sync/sorvel/note");
    EXPECT_EQ(text(t->readingDataServerLocal()), service + "/sync/local/note");
    EXPECT_EQ(text(t->readingNoteSummaryServerSorvel()), service + "/sync/sorvel/note_summary");
    EXPECT_EQ(text(t->readingNoteSummaryServerLocal()), service + "/sync/local/note_summary");
    EXPECT_EQ(text(t->accountRegister()), api + "account/v0/register");
    EXPECT_EQ(text(t->accountToken()), api + "account/v0/token");
    EXPECT_EQ(text(t->storeCreateOrder()), api + "store/v0/order/create");
    EXPECT_EQ(text(t->storeVerifyIAP()), api + "store/v0/payment/iap_verify");
    EXPECT_EQ(text(t->rechargeWithIOS6Receipt()), api + "store/v0/payment/iap/recharge6");
    EXPECT_EQ(text(t->rechargeBillCheck()), api + "store/v0/payment/iap/bill_check");
    EXPECT_EQ(text(t->logAPI()), service + "/v0/collect");
    EXPECT_EQ(t->isOnlineServer(), c.config != QVServerURL::kInternalTest && c.config != QVServerURL::kCustom)
        << c.config;
    // A name cannot leave the channel's path.
    EXPECT_EQ(text(t->storeChannelURLWithName("free/../a?b=c 书"_ns)),
              api + "hs/channel/free%2F..%2Fa%3Fb%3Dc%20%E4%B9%A6");
    EXPECT_FALSE(t->storeChannelURLWithName(""_ns));
    // The store pages' settings: the site root, its host, the share site.
    EXPECT_EQ(text(t->homepagePrefix()), api);
    EXPECT_EQ(text(t->serviceDomain()), text(NSURL::URLWithString(NSString::fromUTF8(api))->host()));
    EXPECT_EQ(text(t->publicSite()), api);
  }
  // The choice holds from the next start.
  NSUserDefaults::standardUserDefaults()->setObject_forKey("https://mine.test"_ns, kServerCustomURLKey);
  QVServerURL::sharedInstance()->setActiveConfig(3);
  QVServerURL::resetSharedInstance();
  EXPECT_EQ(QVServerURL::sharedInstance()->activeConfig(), 3);
  EXPECT_EQ(text(QVServerURL::sharedInstance()->apiRoot()), "https://mine.test/");
}

TEST_F(ServerTest, ThePublicSiteIsASetting) {
  auto info = NSMutableDictionary::dictionaryWithDictionary(NSBundle::mainBundle()->infoDictionary());
  info->setObject_forKey("https://read.sorvel.test"_ns, "SorvelPublicSite"_ns);
  NSPropertyListSerialization::writePropertyList_toFile(
      info, NSString::fromUTF8((dir_ / "Bundle" / "Info.plist").string()), nullptr);
  NSBundle::setMainBundlePath(NSString::fromUTF8((dir_ / "Bundle").string()));
  auto t = QVServerURL::sharedInstance();
  t->setActiveConfig(0);
  EXPECT_EQ(text(t->publicSite()), "https://read.sorvel.test/");
  NSUserDefaults::standardUserDefaults()->setObject_forKey("http://WWW.Mine.Test:8080/"_ns, kServerCustomURLKey);
  t->setActiveConfig(3);
  EXPECT_EQ(text(t->serviceDomain()), "www.mine.test");
}

TEST_F(ServerTest, OriginsOfTheEnvironment) {
  auto t = QVServerURL::sharedInstance();
  t->setActiveConfig(0);
  struct Case {
    const char* url;
    bool same;
  } cases[] = {
      {"https://www.sorvel.test/a/b", true},
      {"HTTPS://WWW.Sorvel.Test:443/x", true},
      {"http://www.sorvel.test/a", false},  // another scheme
      {"https://www.sorvel.test:444/a", false},
      {"https://www.sorvel.test.evil.test/a", false},
      {"https://evil.test/?u=https://www.sorvel.test/", false},
      {"https://user@www.sorvel.test/", false},
      {"file:///etc/passwd", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(t->isServerURL(NSURL::URLWithString(NSString::fromUTF8(c.url))), c.same) << c.url;
}

TEST_F(ServerTest, UserInfoCookies) {
  QVServerURL::sharedInstance()->setActiveConfig(0);
  bool signedIn = false;
  QVAccountAnswers a;
  a.isLoggedIn = [&signedIn] { return signedIn; };
  a.deviceID = [] { return "D003-ABC"_ns; };
  a.appID = [] { return "QvReader.iPhone"_ns; };
  QVAccountHooks::install(a);
  QVServerSessionAnswers s;
  s.userID = [] { return "a b;c@x.org"_ns; };
  s.token = [] { return "t0k"_ns; };
  s.encryptedDeviceID = [](const Ref<NSString>& ts) { return NSString::stringWithFormat("sig-%@", ts); };
  QVServerSession::install(s);
  RunLoop::main().setVirtualWallTime(1700000000.4);

  auto cookiesOf = [](const Ref<HTTPRequest>& r) {
    std::map<std::string, Ref<NSHTTPCookie>> out;
    for (const id& o : *r->requestCookies()) {
      auto c = as<NSHTTPCookie>(o);
      out[c->name()->utf8()] = c;
    }
    return out;
  };
  auto r = HTTPRequest::requestWithURL(NSURL::URLWithString("https://www.sorvel.test/store/v0/x"_ns));
  HTTPRequest_QVExtend::appendUserInfo(r);
  auto anonymous = cookiesOf(r);
  ASSERT_EQ(anonymous.size(), 6u);
  EXPECT_EQ(anonymous["en_ts"]->value()->utf8(), "1700000000");
  EXPECT_EQ(anonymous["en_device_id"]->value()->utf8(), "sig-1700000000");
  EXPECT_EQ(anonymous["device_id"]->value()->utf8(), "D003-ABC");
  EXPECT_EQ(anonymous["build"]->value()->utf8(), "77");
  EXPECT_EQ(anonymous["short_version"]->value()->utf8(), "2.0");
  EXPECT_FALSE(anonymous.count("token"));
  for (const auto& [name, c] : anonymous) {
    EXPECT_TRUE(c->isHostOnly()) << name;
    EXPECT_TRUE(c->isSecure()) << name;  // https
    EXPECT_EQ(c->domain()->utf8(), "www.sorvel.test") << name;
  }

  // Signed in: the session takes the device pair's place; decorating again
  // replaces, never adds.
  signedIn = true;
  HTTPRequest_QVExtend::appendUserInfo(r);
  HTTPRequest_QVExtend::appendUserInfo(r);
  auto session = cookiesOf(r);
  EXPECT_EQ(r->requestCookies()->count(), 6u);
  EXPECT_FALSE(session.count("en_ts"));
  EXPECT_EQ(session["user_id"]->value()->utf8(), "a%20b%3Bc@x.org");
  EXPECT_EQ(session["token"]->value()->utf8(), "t0k");
  // Only the environment's origin gets them.
  for (const char* other : {"https://cdn.example.com/book.epub", "http://www.sorvel.test/store/v0/x",
                            "https://www.sorvel.test.evil.test/"}) {
    auto foreign = HTTPRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(other)));
    HTTPRequest_QVExtend::appendUserInfo(foreign);
    EXPECT_EQ(foreign->requestCookies()->count(), 0u) << other;
  }
  auto none = HTTPRequest::requestWithURL(nullptr);
  HTTPRequest_QVExtend::appendUserInfo(none);
  EXPECT_EQ(none->requestCookies()->count(), 0u);
  QVServerURL::sharedInstance()->setActiveConfig(1);
  auto plain = HTTPRequest::requestWithURL(NSURL::URLWithString("http://test.sorvel.test:8080/a"_ns));
  HTTPRequest_QVExtend::appendUserInfo(plain);
  EXPECT_FALSE(cookiesOf(plain)["token"]->isSecure());
}

struct Loaded {
  NSInteger status = 0;
  std::string body, type;
  bool network = false;
};

Loaded load(const std::string& url, const std::string& page = "") {
  auto req = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(url)));
  if (!page.empty()) req->setMainDocumentURL(NSURL::URLWithString(NSString::fromUTF8(page)));
  Loaded out;
  out.network = !QvAppURLProtocol::canInitWithRequest(req);
  if (out.network) return out;
  bool done = false;
  NSURLConnection::load(req, [&](const Ref<NSURLResponse>& r, const Ref<NSData>& d, const Ref<NSError>&) {
    done = true;
    auto http = as<NSHTTPURLResponse>(r);
    out.status = http ? http->statusCode() : 0;
    if (http) out.type = text(http->valueForHTTPHeaderField("Content-Type"_ns));
    if (d) out.body.assign(static_cast<const char*>(d->bytes()), d->length());
  });
  RunLoop::main().runUntilIdle();
  EXPECT_TRUE(done) << url;
  return out;
}

TEST_F(ServerTest, AppAPIAnswersOnItsOwnOriginOnly) {
  QVServerURL::sharedInstance()->setActiveConfig(0);
  QvAppURLProtocol::registerGlobal();
  QvAppURLProtocol::registerRoute("echo"_ns, [](const Ref<NSURLRequest>&, const Ref<NSDictionary>& q) {
    QvAppURLProtocol::Answer a;
    auto name = as<NSString>(q->objectForKey("name"_ns));
    a.data = NSString::stringWithFormat("{\"name\":\"%@\"}", name ? name : ""_ns)->dataUsingEncoding(NSUTF8StringEncoding);
    return a;
  });
  QvAppURLProtocol::registerRoute("raw"_ns, [](const Ref<NSURLRequest>&, const Ref<NSDictionary>&) {
    QvAppURLProtocol::Answer a;
    a.mimeType = "application/octet-stream"_ns;
    a.text = false;
    a.data = NSData::dataWithBytes_length("\xff\xfe", 2);
    return a;
  });
  QvAppURLProtocol::registerRoute("latin1"_ns, [](const Ref<NSURLRequest>&, const Ref<NSDictionary>&) {
    QvAppURLProtocol::Answer a;
    a.data = NSData::dataWithBytes_length("\xe9t\xe9", 3);
    return a;
  });
  const std::string api = "https://www.sorvel.test/__sorvel_appapi/";
  auto echo = load(api + "echo?name=%E4%B9%A6");
  EXPECT_EQ(echo.status, 200);
  EXPECT_EQ(echo.body, "{\"name\":\"书\"}");
  EXPECT_EQ(echo.type, "application/json; charset=utf-8");
  auto raw = load(api + "raw");
  EXPECT_EQ(raw.body, "\xff\xfe");
  EXPECT_EQ(raw.type, "application/octet-stream");
  EXPECT_EQ(load(api + "latin1").status, 500);  // text that is no UTF-8
  EXPECT_EQ(load(api + "missing").status, 404);
  EXPECT_EQ(load(api + "echo", "https://evil.test/page.html").status, 403);
  EXPECT_EQ(load(api + "echo", "https://www.sorvel.test/store/page.html").status, 200);
  // Elsewhere the network answers, as for any other URL.
  EXPECT_TRUE(load("https://evil.test/__sorvel_appapi/echo").network);
  EXPECT_TRUE(load("http://www.sorvel.test/__sorvel_appapi/echo").network);
  EXPECT_TRUE(load("https://www.sorvel.test/store/__sorvel_appapi/echo").network);
  QvAppURLProtocol::registerRoute("echo"_ns, nullptr);
  EXPECT_EQ(load(api + "echo").status, 404);
  QvAppURLProtocol::registerRoute("raw"_ns, nullptr);
  QvAppURLProtocol::registerRoute("latin1"_ns, nullptr);
}

TEST(AppURLProtocol, ApplicationHandledURLs) {
  struct Case {
    const char* url;
    bool handled;
  } cases[] = {
      {"https://itunes.apple.com/app/id1", true},  {"http://APPS.apple.com/x", true},
      {"https://www.sorvel.test/", false},         {"file:///tmp/a.epub", false},
      {"about:blank", false},                      {"mailto:a@b.c", true},
      {"tel:123", true},                           {"sorvel-reader://book?id=1", true},
      {"HTTPS://example.com", false},              {"itms-apps://itunes.apple.com/app", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QvAppURLProtocol::isApplicationHandledURL(NSURL::URLWithString(NSString::fromUTF8(c.url))), c.handled)
        << c.url;
  EXPECT_FALSE(QvAppURLProtocol::isApplicationHandledURL(nullptr));
}

TEST(AppURLProtocol, ListsOfLaterModulesAreEmpty) {
  EXPECT_EQ(QvAppURLProtocol::getJsonForAllNoteSummary()->count(), 0u);
  EXPECT_EQ(QvAppURLProtocol::getJsonForReadingNotes("b1"_ns)->count(), 0u);
  EXPECT_EQ(QvAppURLProtocol::getJsonForCloudShelfBooks(nullptr)->count(), 0u);
  EXPECT_FALSE(QvAppURLProtocol::syncUpdateBooksOnCloudSpace());
  QvAppURLProtocol::clearCloudBooksCache();
  EXPECT_TRUE(QvAppURLProtocol::cloudBooksCacheIsStale());
  auto passport = VelkanPassport::defaultPassport();
  EXPECT_EQ(passport, VelkanPassport::defaultPassport());
  passport->setCloudRootId("root-1"_ns);
  passport->clearCloudRootId();
  EXPECT_FALSE(passport->cloudRootId());
}

}  // namespace
