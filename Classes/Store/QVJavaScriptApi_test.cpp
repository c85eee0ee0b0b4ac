// The store pages' bridge end to end: a page served by the local service
// loads the page runtime, calls the app through "easy-js:" frames and hears
// answers and events; calls from anywhere else reach nothing.
#include "Classes/Store/Header/QVJavaScriptApi.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <deque>
#include <set>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Purchase/Header/RechargeManager.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Classes/Store/Header/QVLocalStorage.h"
#include "Classes/Store/Header/QVWebView.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Service/Core/Header/CurrencyRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Header/StoreBookRoutes.h"

namespace {

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }

// Keeps the envelopes it is handed as "msgid:type:code:data", and every
// frame source the runtime made.
constexpr const char* kPage =
    "<html><body><p>Store</p>"
    "<script src=\"/__sorvel_appapi/_hybrid_api.js\"></script>"
    "<script>window.got = []; window.frames_ = [];"
    "window['com.sorvel.fiction.handleMessage'] = function(m) {"
    "  got.push(m.msgid + ':' + m.type + ':' + m.code + ':' + JSON.stringify(m.data)); };"
    "var append = document.documentElement.appendChild;"
    "</script></body></html>";

// The host screen: records what the bridge asks of it.
class Host : public NSObject, public QVJavaScriptApiDelegate, public UIWebViewDelegate {
  NS_CLASS(Host, NSObject)
 public:
  Ref<UIWebView> web;
  std::vector<std::string> calls;
  UIInterfaceOrientation orientation = UIInterfaceOrientationPortrait;
  bool addAnswer = true;
  AnswerBlock recharge;
  void note(const std::string& s) { calls.push_back(s); }
  std::string T(const Ref<NSString>& s) { return s ? s->utf8() : "nil"; }

  UIInterfaceOrientation interfaceOrientation() override { return orientation; }
  void javaScriptApiGoBack(const Api&) override { note("goBack"); }
  void javaScriptApi_showToast(const Api&, const Ref<NSString>& t) override { note("toast " + T(t)); }
  void javaScriptApi_requestFinish(const Api&, const Ref<NSString>& t) override { note("finish " + T(t)); }
  void javaScriptApi_setTitle(const Api&, const Ref<NSString>& t) override { note("title " + T(t)); }
  void javaScriptApi_open(const Api&, const Ref<NSString>& t) override { note("open " + T(t)); }
  void javaScriptApi_openMultiPages(const Api&, const Ref<NSString>& t) override { note("multi " + T(t)); }
  void javaScriptApi_showProgress(const Api&, bool b) override { note(b ? "progress on" : "progress off"); }
  void javaScriptApi_pageLoading(const Api&, bool b) override { note(b ? "loading yes" : "loading no"); }
  void javaScriptApi_button(const Api&, const Ref<NSString>& t) override { note("button " + T(t)); }
  void javaScriptApi_dropdownButton(const Api&, const Ref<NSString>& t) override { note("dropdown " + T(t)); }
  void javaScriptApi_shareSNS(const Api&, const Ref<NSString>& t) override { note("sns " + T(t)); }
  void javaScriptApi_share(const Api&, const Ref<NSString>& t) override { note("share " + T(t)); }
  void javaScriptApi_readBook(const Api&, const Ref<NSString>& t) override { note("read " + T(t)); }
  void javaScriptApi_recharge_withCompletion(const Api&, NSInteger amount, AnswerBlock c) override {
    note("recharge " + std::to_string(amount));
    recharge = std::move(c);
  }
  void javaScriptApi_getBook_withCompletion(const Api&, const Ref<NSString>& b, std::function<void(bool)> c) override {
    note("get " + T(b));
    c(b && b->isEqualToString("B1"_ns));
  }
  bool javaScriptApi_addBookToShelf(const Api&, const Ref<NSString>&) override {
    note("shelve");
    return addAnswer;
  }
  void javaScriptApi_openInputView_withCompletion(const Api&, const Ref<NSString>&, AnswerBlock c) override {
    note("input");
    c(NSDictionary::of({{"text"_ns, "hi"_ns}}));
  }
  void javaScriptApi_requestInputVisible(const Api&, const Ref<NSString>& t) override { note("bar " + T(t)); }
  void javaScriptApi_beginEditFeed(const Api&, const Ref<NSString>& t) override { note("begin " + T(t)); }
  void javaScriptApi_endEditFeed(const Api&, const Ref<NSString>& t) override { note("end " + T(t)); }
  void javaScriptApi_retryEditFeed(const Api&, const Ref<NSString>& t) override { note("retry " + T(t)); }
  void javaScriptApi_publishComment_withCompletion(const Api&, const Ref<NSString>&, AnswerBlock c) override {
    note("publish");
    c(nullptr);
  }
  void javaScriptApi_enableScroll(const Api&, bool b) override { note(b ? "scroll on" : "scroll off"); }
  void javaScriptApi_enableDownPull(const Api&, bool b) override { note(b ? "pull on" : "pull off"); }
  Ref<UIWebView> javaScriptApiGetWebView(const Api&) override { return web; }
};

// A registered object of a test's own: records what reaches it.
class Probe : public NSObject, public EasyJSJavascriptInterface {
  NS_CLASS(Probe, NSObject)
 public:
  std::vector<std::string> got;
  static void registerMethods(NSMethodTable& t) {
    t.add("echo:", &Probe::echo);
    t.add("take:", &Probe::take);
    t.add("none", &Probe::none);
  }
  bool easyJSShouldCall(const Ref<UIWebView>&, SEL, const std::vector<id>&) override { return true; }
  id echo(const id& s) {
    got.push_back("echo " + S(as<NSString>(s)));
    return s;
  }
  void take(const id& f) {
    auto cb = as<EasyJSCallback>(f);
    got.push_back(cb ? "callback " + S(cb->funcID()) : "not a callback");
    if (cb) cb->executeWithParams({"a:b \"c\" 100%"_ns});
  }
  void none() { got.push_back("none"); }
};

class BridgeTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    static int serial = 0;
    root_ = std::filesystem::temp_directory_path() /
            ("js-bridge-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    BookManagerDB::closeDatabase();
    Sandbox::setRoot(root_.string());
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    QVReadingSettingsHooks::reset();
    AccountManager::resetSharedManager();
    BookManager::registerWithAccountManager();
    hub = AccountManager::sharedManager();
    hub->postInit();
    lib = hub->bookManager();
    service = std::make_unique<ServiceFixture>();
    ASSERT_TRUE(service->running());
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service->baseURL()),
                                                             kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    StoreBookRoutes::setPage(service->service(), "bridge", kPage);
    QVJavaScriptApi::installPageRuntime();
    QVJavaScriptApi::installAnswers({});
    QvAppURLProtocol::registerGlobal();
    QVJavaScriptApi::setExpectedChapterCount(0);
    window = TestKit::makeKeyWindow();
  }
  void TearDown() override {
    settle();
    for (auto& p : pages) p.web->removeFromSuperview();
    pages.clear();
    window = nullptr;
    QvAppURLProtocol::unregisterGlobal();
    QVJavaScriptApi::installAnswers({});
    EasyJSAppLinks::installTabChange(nullptr);
    service.reset();
    QVServerURL::resetSharedInstance();
    lib = nullptr;
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    UITestCase::TearDown();
  }
  void settle() {
    for (int i = 0; i < 8; ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
    }
  }
  std::string url(const std::string& path, const std::string& host = "127.0.0.1") {
    std::string base = service->baseURL();
    base.replace(base.find("127.0.0.1"), 9, host);
    return base + path;
  }
  struct Page {
    Ref<EasyJSWebView> web;
    Ref<Host> host;
    Ref<QVJavaScriptApi> api;
  };
  // A page in a bridge web view, hosted and loaded.
  Page& open(const std::string& address) {
    Page p;
    p.web = EasyJSWebView::alloc()->initWithFrame(CGRectMake(0, 0, 320, 400));
    p.host = Host::new_();
    p.host->web = p.web;
    p.web->setDelegate(Weak<UIWebViewDelegate>(std::static_pointer_cast<UIWebViewDelegate>(p.host)));
    p.api = QVJavaScriptApi::alloc()->init();
    p.api->setDelegate(Weak<QVJavaScriptApiDelegate>(std::static_pointer_cast<QVJavaScriptApiDelegate>(p.host)));
    p.web->addJavascriptInterfaces_WithName(p.api, kQVJavaScriptApiPageName);
    window->addSubview(p.web);
    p.web->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(address))));
    settle();
    pages.push_back(p);
    return pages.back();
  }
  Page& store() { return open(url("/store/v0/page/bridge")); }
  static std::string eval(const Page& p, const std::string& script) {
    return S(p.web->stringByEvaluatingJavaScriptFromString(NSString::fromUTF8(script)));
  }
  static std::string got(const Page& p) { return eval(p, "got.join('|')"); }
  static std::string calls(const Page& p) {
    std::string all;
    for (auto& c : p.host->calls) all += (all.empty() ? "" : "|") + c;
    return all;
  }
  // A registered reader signed in, with both session tokens held.
  void signIn(const char* email = "reader@example.com") {
    auto r = HTTPFormRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(service->url("/account/v0/register"))));
    r->setRequestMethod("POST"_ns);
    r->addPostValue_forKey(NSString::fromUTF8(email), "email"_ns);
    r->addPostValue_forKey("secret-words"_ns, "password"_ns);
    r->startSynchronous();
    bool done = false;
    hub->account()->loginWithEmail_password_block_failBlock(NSString::fromUTF8(email), "secret-words"_ns,
                                                            [&] { done = true; }, [&](const Ref<NSString>&) {});
    settle();
    ASSERT_TRUE(done);
    ASSERT_TRUE(hub->isLoggedIn());
    lib = hub->bookManager();
    auto settings = hub->accountSetting();
    ASSERT_TRUE(settings);
    if (!settings->vkPassToken()) settings->setVkPassToken("pass-token"_ns);
    ASSERT_TRUE(settings->token() && settings->token()->length());
  }
  int requestsTo(const std::string& prefix) {
    int n = 0;
    for (const auto& e : service->log()) n += e.path.rfind(prefix, 0) == 0;
    return n;
  }

  std::filesystem::path root_;
  Ref<AccountManager> hub;
  Ref<BookManager> lib;
  std::unique_ptr<ServiceFixture> service;
  Ref<UIWindow> window;
  std::deque<Page> pages;
};

// ------------------------------------------------------------------ wire

TEST_F(BridgeTest, ThePageRuntimeSpeaksTheWireForm) {
  auto& p = store();
  ASSERT_EQ(eval(p, "typeof window.Qv + typeof EasyJS"), "objectobject");
  EXPECT_EQ(eval(p, "typeof Qv.lsSetItem + typeof Qv.queryBook + typeof Qv.clearListeners"),
            "functionfunctionundefined");
  // The frame sources the runtime makes.
  eval(p, "document.documentElement.appendChild = function(f) {"
          " frames_.push(f.getAttribute('src')); return append.call(this, f); };");
  eval(p, "Qv.lsGetItem('k'); Qv.getClientInfo(); Qv.lsSetItem('a:b', '%', 'false')");
  EXPECT_EQ(eval(p, "frames_.join(' ')"),
            "easy-js:Qv:lsGetItem%3A:s%3Ak easy-js:Qv:getClientInfo "
            "easy-js:Qv:ls%3ASet%3AItem%3A:s%3Aa%253Ab%3As%3A%2525%3As%3Afalse");
}

TEST_F(BridgeTest, ReturnedTextsComeBackWhole) {
  auto& p = store();
  const std::vector<std::string> values = {
      "a:b:c",                       // the wire's separator
      "say \\\"hi\\\" 'there'",     // both quotes
      "100% %41 %zz",                // percent signs, a fake escape
      "\xE8\x8D\x89\xE6\x9E\x95",    // 草枕
      "line\\u2028sep\\u2029end",    // the script-breaking separators
      "</script><b>x</b>;x();",      // markup and script text
  };
  for (const auto& v : values) {
    eval(p, "Qv.lsSetItem('k', \"" + v + "\", 'false')");
    EXPECT_EQ(eval(p, "Qv.lsGetItem('k') === \"" + v + "\""), "true") << v;
  }
  EXPECT_EQ(eval(p, "Qv.lsGetItem('never written')"), "{}");
  EXPECT_EQ(eval(p, "typeof Qv.isVelui() + ':' + Qv.isVelui()"), "number:0");
  EXPECT_EQ(eval(p, "typeof Qv.goBack()"), "undefined");
}

TEST_F(BridgeTest, CallbackHandlesRunThePageFunctionOnce) {
  auto& p = store();
  auto probe = Probe::new_();
  p.web->addJavascriptInterfaces_WithName(probe, "P"_ns);
  eval(p, "window.seen = []; EasyJS.inject('P', ['take:', 'echo:', 'none']);");
  eval(p, "P.take(function(x) { seen.push(x); })");
  ASSERT_EQ(probe->got.size(), 1u);
  EXPECT_EQ(probe->got[0].rfind("callback __cb", 0), 0u);
  EXPECT_EQ(eval(p, "seen.join('|')"), "a:b \"c\" 100%");
  EXPECT_EQ(eval(p, "P.echo('x') + P.none()"), "xundefined");
  // An id made to break out of its string stays one argument of one call.
  eval(p, "window.hit = 0; window.x = function() { hit++; };"
          "EasyJS.__callbacks['\");x();(\"'] = function(v) { seen.push('odd ' + v); };");
  auto odd = EasyJSCallback::alloc()->initWithWebView_funcID(p.web, "\");x();(\""_ns);
  odd->executeWithParams({"v"_ns});
  EXPECT_EQ(eval(p, "hit + ':' + seen.join('|')"), "0:a:b \"c\" 100%|odd v");
  EXPECT_EQ(S(odd->scriptWithParams({})), "EasyJS.invokeCallback(\"\\\");x();(\\\"\", true);");
}

// Hand-made URLs: each is refused before anything is called or evaluated.
TEST_F(BridgeTest, MalformedCallsReachNothing) {
  auto& p = store();
  auto probe = Probe::new_();
  p.web->addJavascriptInterfaces_WithName(probe, "P"_ns);
  auto proxy = p.web->proxyDelegate();
  struct Case {
    const char* why;
    std::string url;
  } cases[] = {
      {"unknown object", "easy-js:Nope:echo%3A:s%3Ax"},
      {"unknown selector", "easy-js:P:missing%3A:s%3Ax"},
      {"host-only selector of the bridge", "easy-js:Qv:clearListeners"},
      {"selector named without its colon", "easy-js:P:echo:s%3Ax"},
      {"too many pairs", "easy-js:P:echo%3A:s%3Ax%3As%3Ay"},
      {"a type without its value", "easy-js:P:echo%3A:s"},
      {"an unknown type", "easy-js:P:echo%3A:n%3A1"},
      {"a broken escape", "easy-js:P:echo%3A:s%3A%2"},
      {"a broken inner escape", "easy-js:P:echo%3A:s%3A%25zz"},
      {"bytes that are not UTF-8", "easy-js:P:echo%3A:s%3A%25FF"},
      {"an extra part", "easy-js:P:echo%3A:s%3Ax:more"},
      {"a callback for a string of the bridge", "easy-js:Qv:lsGetItem%3A:f%3A__cb1"},
      {"too few arguments for the bridge", "easy-js:Qv:lsGetItem"},
      {"ls:Set:Item: without its value", "easy-js:Qv:ls%3ASet%3AItem%3A:s%3Ak"},
      {"a URL over 1 MiB", "easy-js:P:echo%3A:s%3A" + std::string(1 << 20, 'a')},
  };
  for (const auto& c : cases) {
    eval(p, "EasyJS.retValue = 'untouched'");
    // (An address the URL parser refuses never becomes a call at all.)
    if (auto u = NSURL::URLWithString(NSString::fromUTF8(c.url)))
      EXPECT_FALSE(proxy->webView_shouldStartLoadWithRequest_navigationType(p.web, NSURLRequest::requestWithURL(u),
                                                                            UIWebViewNavigationTypeOther))
          << c.why;
    EXPECT_FALSE(proxy->dispatchCall(p.web, c.url)) << c.why;
    EXPECT_EQ(eval(p, "EasyJS.retValue"), "untouched") << c.why;
  }
  EXPECT_TRUE(probe->got.empty());
  EXPECT_TRUE(p.host->calls.empty());
  // The flag of ls:Set:Item: may be left out: it writes at once.
  EXPECT_TRUE(proxy->dispatchCall(p.web, "easy-js:Qv:ls%3ASet%3AItem%3A:s%3Ak%3As%3Av"));
  EXPECT_EQ(S(QVLocalStorage::defaultStorage()->valueForKey("k"_ns)), "v");
}

TEST_F(BridgeTest, AppLinksSwitchTabsAndOtherLinksGoToTheDelegate) {
  auto& p = store();
  std::vector<NSInteger> tags;
  EasyJSAppLinks::installTabChange([&](NSInteger t) { tags.push_back(t); });
  auto proxy = p.web->proxyDelegate();
  auto ask = [&](const char* u) {
    return proxy->webView_shouldStartLoadWithRequest_navigationType(
        p.web, NSURLRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(u))), UIWebViewNavigationTypeLinkClicked);
  };
  EXPECT_FALSE(ask("sorvel-reader://storefront"));
  EXPECT_FALSE(ask("sorvel-reader://discovery/x"));
  EXPECT_FALSE(ask("sorvel-reader://bookshelf"));
  EXPECT_FALSE(ask("sorvel-reader://book/1"));
  EXPECT_EQ(tags, (std::vector<NSInteger>{2, 13, 1}));
  EXPECT_TRUE(ask("http://127.0.0.1/other"));
  EXPECT_EQ(p.web->realDelegate().lock(), std::static_pointer_cast<UIWebViewDelegate>(p.host));
}

// ------------------------------------------------------- answers, events

TEST_F(BridgeTest, AnswersArriveAfterFiftyMilliseconds) {
  auto& p = store();
  eval(p, "Qv.downloadBook(JSON.stringify({msgid: 'd1', params: {bookUuid: 'B1'}}));"
          "Qv.downloadBook(JSON.stringify({msgid: 12, params: {bookUuid: 'B2'}}));"
          "Qv.downloadBook(JSON.stringify({params: {bookUuid: 'B1'}}));"
          "Qv.downloadBook(JSON.stringify({msgid: 'd3', params: {bookUuid: '../x'}}));");
  EXPECT_EQ(got(p), "");
  TestKit::advance(0.049);
  EXPECT_EQ(got(p), "");
  TestKit::advance(0.002);
  // No "msgid": dropped; an id off the store-id rule never reaches the host.
  EXPECT_EQ(got(p), "d1:callback:0:{\"result\":0}|12:callback:1:{\"result\":1}|d3:callback:1:{\"result\":1}");
  EXPECT_EQ(calls(p), "get B1|get B2|get B1");
}

TEST_F(BridgeTest, EnvelopesCarryCodeMessageAndData) {
  auto& p = store();
  struct Case {
    Ref<NSDictionary> data;
    const char* want;
  } cases[] = {
      {NSDictionary::of({{"result"_ns, NSNumber::numberWithInt(2)}}), "m:callback:2:{\"result\":2}"},
      {NSDictionary::of({{"x"_ns, "\xE8\x8D\x89\xE2\x80\xA8"_ns}}), "m:callback:0:{\"x\":\"\xE8\x8D\x89\\u2028\"}"},
  };
  for (const auto& c : cases) {
    eval(p, "got = []");
    p.api->notifyData_forMessageId(c.data, "m"_ns);
    TestKit::advance(0.06);
    EXPECT_EQ(got(p), c.want);
  }
  eval(p, "got = []; window['com.sorvel.fiction.handleMessage'] = function(m) {"
          " got.push(JSON.stringify(m)); };");
  p.api->notifyData_forMessageId(nullptr, "none"_ns);
  p.api->notifySimpleData_forMessageId("{\"a\":1}"_ns, "s"_ns);
  p.api->notifyData_forMessageId(NSDictionary::of({{"result"_ns, NSNumber::numberWithInt(1)}, {"message"_ns, "no"_ns}}),
                                 "r"_ns);
  TestKit::advance(0.06);
  // A simple answer has no code and no message.
  EXPECT_EQ(got(p), "{\"data\":\"{\\\"a\\\":1}\",\"msgid\":\"s\",\"type\":\"callback\"}|"
                    "{\"code\":1,\"data\":{\"message\":\"no\",\"result\":1},\"message\":\"no\",\"msgid\":\"r\","
                    "\"type\":\"callback\"}");
}

TEST_F(BridgeTest, EventsReachOnlyPagesThatListen) {
  auto& a = store();
  auto& b = store();
  eval(a, "Qv.setListener('backPressed'); Qv.setListener('backPressed'); Qv.removeListener('backPressed');"
          "Qv.setListener('wakeUp'); Qv.setListener('screenChanged'); Qv.setListener('news')");
  EXPECT_FALSE(a.api->notifyBackPressed(nullptr)) << "registered twice, removed once";
  EXPECT_FALSE(b.api->notifyBackPressed(nullptr));
  a.api->notifyWakeUp(nullptr);
  b.api->notifyWakeUp(nullptr);
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      NeedNotifyDataForAllWebPages, nullptr, NSDictionary::of({{"event"_ns, "news"_ns}, {"data"_ns, "hello"_ns}}));
  // Portrait, upside down, portrait: three times 1; two landscape-lefts once.
  for (auto o : {UIDeviceOrientationPortraitUpsideDown, UIDeviceOrientationPortrait, UIDeviceOrientationFaceUp,
                 UIDeviceOrientationLandscapeLeft, UIDeviceOrientationLandscapeLeft}) {
    UIDevice::currentDevice()->setOrientation(o);
    NSNotificationCenter::defaultCenter()->postNotificationName_object(UIDeviceOrientationDidChangeNotification, nullptr);
  }
  TestKit::advance(0.06);
  EXPECT_EQ(got(a), "wakeUp:event:0:undefined|news:event:0:\"hello\"|screenChanged:event:0:1|"
                    "screenChanged:event:0:1|screenChanged:event:0:0");
  EXPECT_EQ(got(b), "");
  a.api->clearListeners();
  a.api->notifyWakeUp(nullptr);
  TestKit::advance(0.06);
  EXPECT_EQ(got(a).find("wakeUp", 5), std::string::npos);
}

// --------------------------------------------------------------- origins

TEST_F(BridgeTest, AForeignPageGetsNoRuntimeAndItsCallsReachNothing) {
  auto& p = open(url("/store/v0/page/bridge", "localhost"));
  EXPECT_EQ(eval(p, "typeof window.Qv"), "undefined");
  // Its own path is its own host's 404; the service's address refuses it.
  EXPECT_EQ(requestsTo("/__sorvel_appapi/_hybrid_api.js"), 1);
  auto answer = NSURLConnection::sendSynchronousRequest_returningResponse_error(
      NSURLRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(url("/__sorvel_appapi/_hybrid_api.js")))),
      nullptr, nullptr);
  EXPECT_TRUE(answer);
  // Hand-made calls: nothing called, nothing fetched, nothing answered.
  auto proxy = p.web->proxyDelegate();
  EXPECT_FALSE(proxy->dispatchCall(p.web, "easy-js:Qv:goBack"));
  EXPECT_FALSE(proxy->dispatchCall(
      p.web, "easy-js:Qv:ajax%3A:s%3A" + std::string("%257B%2522msgid%2522%253A%2522a%2522%257D")));
  EXPECT_FALSE(proxy->dispatchCall(p.web, "easy-js:Qv:lsGetItem%3A:s%3Ak"));
  settle();
  TestKit::advance(0.06);
  EXPECT_TRUE(p.host->calls.empty());
  EXPECT_EQ(requestsTo("/store/v0/ios/book/"), 0);
}

TEST_F(BridgeTest, ThePageRuntimeIsRefusedToForeignPagesByTheService) {
  // The runtime at the service's own address, named by a page elsewhere.
  StoreBookRoutes::setPage(service->service(), "foreign",
                           "<html><body><script src=\"" + url("/__sorvel_appapi/_hybrid_api.js") +
                               "\"></script><script>window.got = [];</script></body></html>");
  auto& p = open(url("/store/v0/page/foreign", "localhost"));
  EXPECT_EQ(eval(p, "typeof window.Qv + typeof window.EasyJS"), "undefinedundefined");
  EXPECT_EQ(requestsTo("/__sorvel_appapi/"), 0) << "answered in the app, with 403";
  // The same load as the page made it: refused by the page check; the
  // service's own pages get the runtime.
  auto status = [&](const std::string& page) {
    auto req = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(url("/__sorvel_appapi/_hybrid_api.js"))));
    req->setMainDocumentURL(NSURL::URLWithString(NSString::fromUTF8(page)));
    NSInteger code = 0;
    std::string body;
    NSURLConnection::load(req, [&](const Ref<NSURLResponse>& r, const Ref<NSData>& d, const Ref<NSError>&) {
      auto http = as<NSHTTPURLResponse>(r);
      code = http ? http->statusCode() : 0;
      if (d) body.assign(static_cast<const char*>(d->bytes()), d->length());
    });
    settle();
    return std::to_string(code) + (body.find("EasyJS.inject(\"Qv\"") != std::string::npos ? " runtime" : "");
  };
  EXPECT_EQ(status(url("/store/v0/page/foreign", "localhost")), "403");
  EXPECT_EQ(status(url("/store/v0/page/bridge")), "200 runtime");
}

// -------------------------------------------------------------- commands

TEST_F(BridgeTest, EnvironmentCommands) {
  auto& p = store();
  struct Config {
    NSInteger stored, page;
  } configs[] = {{0, 1}, {1, 3}, {2, 2}, {3, 1}};
  for (auto c : configs) {
    NSUserDefaults::standardUserDefaults()->setInteger_forKey(c.stored, kServerURLConfigKey);
    EXPECT_EQ(eval(p, "Qv.getServerConfig()"), std::to_string(c.page)) << c.stored;
  }
  NSUserDefaults::standardUserDefaults()->setInteger_forKey(QVServerURL::kCustom, kServerURLConfigKey);
  EXPECT_EQ(eval(p, "Qv.isSandBox()"), "0");
  hub->userSetting()->setRechargeEnvironment(1);
  EXPECT_EQ(eval(p, "Qv.isSandBox()"), "1");
  EXPECT_EQ(eval(p, "Qv.getPagePaddingBottom()"), "48");
  EXPECT_EQ(eval(p, "Qv.getScreenOrientation()"), "1");
  p.host->orientation = UIInterfaceOrientationLandscapeLeft;
  EXPECT_EQ(eval(p, "Qv.getScreenOrientation()"), "0");
  EXPECT_EQ(eval(p, "typeof Qv.log('x') + Qv.isLogin()"), "undefined0");
}

TEST_F(BridgeTest, HostCommandsPassTheirArgumentOn) {
  auto& p = store();
  eval(p, "Qv.goBack(); Qv.showToast('t'); Qv.requestFinish(''); Qv.setTitle('T'); Qv.open('{}');"
          "Qv.openMultiPages('{}'); Qv.button('b'); Qv.dropdownButton('d'); Qv.shareSNS('s'); Qv.share('sh');"
          "Qv.requestInputVisible('i'); Qv.beginEditFeed('1'); Qv.endEditFeed('2'); Qv.retryEditFeed('3');"
          "Qv.showProgress('{\"params\":{\"show\":true}}'); Qv.showProgress('not json');"
          "Qv.pageLoading('true'); Qv.pageLoading('TRUE');"
          "Qv.takeOverTouchEvents('TRUE'); Qv.takeOverTouchEvents('no');"
          "Qv.setOverScrollEnabled('false'); Qv.setOverScrollEnabled('0');"
          "Qv.requestBarVisible('x'); Qv.floatingMenu('x');");
  EXPECT_EQ(calls(p),
            "goBack|toast t|finish |title T|open {}|multi {}|button b|dropdown d|sns s|share sh|bar i|begin 1|end 2|"
            "retry 3|progress on|progress off|loading yes|loading no|scroll off|scroll on|pull off|pull on");
}

TEST_F(BridgeTest, OpenBrowserOpensOnlyWebAndAppAddresses) {
  auto& p = store();
  std::vector<std::string> opened, routed;
  QVJavaScriptApiAnswers answers;
  answers.openURL = [&](const Ref<NSURL>& u) { opened.push_back(S(u->absoluteString())); };
  answers.routeAppURL = [&](const Ref<NSURL>& u) { routed.push_back(S(u->absoluteString())); };
  QVJavaScriptApi::installAnswers(answers);
  eval(p, "Qv.openBrowser('https://example.com/a'); Qv.openBrowser('sorvel-reader://store');"
          "Qv.openBrowser('file:///etc/passwd'); Qv.openBrowser('javascript:alert(1)'); Qv.openBrowser('not a url');");
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/a"});
  EXPECT_EQ(routed, std::vector<std::string>{"sorvel-reader://store"});
}

TEST_F(BridgeTest, LaterAnswersOfTheHost) {
  auto& p = store();
  eval(p, "Qv.openInputView('{\"msgid\":\"i\"}'); Qv.publishComment('{\"msgid\":\"c\"}');"
          "Qv.readBook('{\"msgid\":\"r\",\"params\":{\"bookUuid\":\"B1\"}}'); Qv.pay('{\"msgid\":\"p\"}');"
          "Qv.balance('{\"msgid\":\"b\"}'); Qv.recharge('{\"msgid\":\"t\",\"params\":{\"value\":\"600\"}}');"
          "Qv.updateChapterInfo('{\"msgid\":\"u\",\"params\":{\"bookUuid\":\"S1\"}}');"
          "Qv.querySerialDetail('{\"msgid\":\"q\",\"params\":{\"bookUuid\":\"S1\"}}');");
  ASSERT_TRUE(p.host->recharge);
  p.host->recharge(nullptr);
  TestKit::advance(0.06);
  EXPECT_EQ(got(p), "i:callback:0:{\"text\":\"hi\"}|c:callback:1:{\"result\":1}|r:callback:1:{\"result\":1}|"
                    "p:callback:1:{\"result\":1}|b:callback:0:{\"result\":0}|u:callback:0:{\"operation\":0,"
                    "\"result\":0}|q:callback:1:{\"result\":1}|t:callback:2:{\"result\":2}");
  EXPECT_EQ(calls(p), "input|publish|read {\"msgid\":\"r\",\"params\":{\"bookUuid\":\"B1\"}}|recharge 600|progress on");
}

// Signed out, both refreshes fail: a serial's purchase is still answered 0.
TEST_F(BridgeTest, UpdatePurchasedInfoAnswersAfterTheRefresh) {
  auto& p = store();
  eval(p, "Qv.updatePurchasedInfo(JSON.stringify({msgid: 'f', params: {fictionId: ''}}));"
          "Qv.updatePurchasedInfo(JSON.stringify({msgid: 'b', params: {book: {bookUuid: 'B1'}}}));"
          "Qv.updatePurchasedInfo('not json');");
  settle();
  TestKit::advance(0.06);
  EXPECT_EQ(got(p), "f:callback:0:{\"result\":0}|b:callback:1:{\"result\":1}");
}

TEST_F(BridgeTest, AddBookToShelfShowsProgressAroundTheHost) {
  auto& p = store();
  EXPECT_EQ(eval(p, "Qv.addBookToBookshelf('{\"source\":1,\"source_id\":\"B1\"}')"), "1");
  p.host->addAnswer = false;
  EXPECT_EQ(eval(p, "Qv.addBookToBookshelf('{\"source\":1,\"source_id\":\"B1\"}')"), "0");
  EXPECT_EQ(eval(p, "Qv.addBookToBookshelf('{\"source\":1,\"source_id\":\"../x\"}')"), "0");
  EXPECT_EQ(calls(p), "progress on|shelve|progress off|progress on|shelve|progress off");
}

TEST_F(BridgeTest, ClientInfoNeverCarriesTheTokens) {
  auto& p = store();
  auto info = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      NSString::fromUTF8(eval(p, "Qv.getClientInfo()"))->dataUsingEncoding(NSUTF8StringEncoding), 0, nullptr));
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->objectForKey("en_ts"_ns));
  EXPECT_TRUE(info->objectForKey("en_device_id"_ns));
  EXPECT_FALSE(info->objectForKey("user_id"_ns));
  EXPECT_FALSE(info->objectForKey("token"_ns));
  EXPECT_FALSE(info->objectForKey("serviceToken"_ns));
  EXPECT_EQ(S(as<NSString>(info->objectForKey("phone"_ns))), "iPhone");
  EXPECT_EQ(as<NSNumber>(info->objectForKey("user_type"_ns))->integerValue(), 0);
  // Not signed in and no login screen: the failure answer.
  eval(p, "Qv.login('{\"msgid\":\"l\"}')");
  TestKit::advance(0.06);
  EXPECT_EQ(got(p), "l:callback:1:{\"result\":1}");

  // Signed in, with both tokens held: the user, still no token, in the
  // returned text and in login's answer alike.
  signIn();
  auto settings = hub->accountSetting();
  const std::string token = S(settings->token()), pass = S(settings->vkPassToken());
  const std::string text = eval(p, "Qv.getClientInfo()");
  auto signedIn = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      NSString::fromUTF8(text)->dataUsingEncoding(NSUTF8StringEncoding), 0, nullptr));
  ASSERT_TRUE(signedIn) << text;
  EXPECT_EQ(S(as<NSString>(signedIn->objectForKey("user_id"_ns))), "reader@example.com");
  EXPECT_FALSE(signedIn->objectForKey("token"_ns));
  EXPECT_FALSE(signedIn->objectForKey("serviceToken"_ns));
  EXPECT_FALSE(signedIn->objectForKey("en_ts"_ns));
  EXPECT_EQ(text.find(token), std::string::npos);
  EXPECT_EQ(text.find(pass), std::string::npos);
  eval(p, "got = []; Qv.login('{\"msgid\":\"in\"}')");
  TestKit::advance(0.06);
  const std::string answer = got(p);
  EXPECT_EQ(answer.rfind("in:callback:0:{", 0), 0u) << answer;
  EXPECT_NE(answer.find("\"user_id\":\"reader@example.com\""), std::string::npos) << answer;
  EXPECT_EQ(answer.find("token"), std::string::npos) << answer;
  EXPECT_EQ(answer.find("serviceToken"), std::string::npos) << answer;
  EXPECT_EQ(answer.find(token), std::string::npos);
  EXPECT_EQ(answer.find(pass), std::string::npos);
}

// The balance is read from the account's wallet on the service.
TEST_F(BridgeTest, BalanceTellsTheWallet) {
  RechargeManager::registerWithAccountManager();
  auto& p = store();
  auto ask = [&](const char* msgid) {
    eval(p, "got = []; Qv.balance('{\"msgid\":\"" + std::string(msgid) + "\"}')");
    settle();
    TestKit::advance(0.06);
    return got(p);
  };
  signIn();
  ASSERT_TRUE(hub->rechargeManager());
  CurrencyRoutes::addToWallet(service->service(), "user:reader@example.com", 2, 1250);
  EXPECT_EQ(ask("b"), "b:callback:0:{\"balance\":1250,\"data\":[{\"expire_time\":0,\"total\":1250,"
                      "\"type\":1,\"used\":0}]}");
  EXPECT_GE(requestsTo("/store/v0/payment/ios/assets"), 1);
  // No balance to be had: the answer of an account without one.
  service->injectFailure("/store/v0/payment/ios/assets", 503);
  EXPECT_EQ(ask("f"), "f:callback:0:{\"result\":0}");
  service->service().clearInjections();
}

TEST_F(BridgeTest, SetUserTypeMapsOntoTheUserGuide) {
  auto& p = store();
  std::vector<std::pair<int, int>> set;
  QVJavaScriptApiAnswers answers;
  answers.setUserType = [&](int32_t a, int32_t b) { set.emplace_back(a, b); };
  QVJavaScriptApi::installAnswers(answers);
  eval(p, "Qv.setUserType('5'); Qv.setUserType('0'); Qv.setUserType('1'); Qv.setUserType('2');"
          "Qv.setUserType('3'); Qv.setUserType('4'); Qv.setUserType('x')");
  EXPECT_EQ(set, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {2, 1}, {2, 2}}));
}

TEST_F(BridgeTest, AjaxFetchesOnlyTheServicesJSON) {
  auto& p = store();
  service->service().route("GET", "/test/away", [this](const LocalHTTPRequest&, LocalHTTPResponse& out) {
    out.status = 302;
    out.setHeader("Location", url("/store/v0/ios/book/B1", "localhost"));
  });
  StoreBookRoutes::setBookAnswer(service->service(), "B1", "{\"result\":0,\"book\":{\"title\":\"T\"}}");
  auto call = [&](const std::string& msgid, const std::string& target) {
    eval(p, "Qv.ajax(JSON.stringify({msgid: '" + msgid + "', params: {url: '" + target + "'}}))");
  };
  call("json", url("/store/v0/ios/book/B1"));
  call("html", url("/store/v0/page/bridge"));
  call("foreign", url("/store/v0/ios/book/B1", "localhost"));
  call("away", url("/test/away"));
  call("script", "javascript:1");
  eval(p, "Qv.ajax('{\"msgid\":\"none\"}')");
  settle();
  TestKit::advance(0.06);
  settle();
  TestKit::advance(0.06);
  const std::string all = got(p);
  for (const char* want : {"json:callback:0:{\"data\":{\"book\":{\"title\":\"T\"},\"result\":0},\"result\":0}",
                           "html:callback:1:{\"result\":1}", "foreign:callback:1:{\"result\":1}",
                           "away:callback:1:{\"result\":1}", "script:callback:1:{\"result\":1}",
                           "none:callback:1:{\"result\":1}"})
    EXPECT_NE(all.find(want), std::string::npos) << want << " in " << all;
  // The service answers "localhost" too: one fetch of the book is the
  // allowed one, the foreign address and the refused hop sent nothing.
  EXPECT_EQ(requestsTo("/store/v0/ios/book/B1"), 1);
  EXPECT_EQ(requestsTo("/test/away"), 1);
}

TEST_F(BridgeTest, QueryBookTellsTheBooksState) {
  auto& p = store();
  auto add = [&](const char* bookID, NSInteger status, NSInteger type, const char* content) {
    auto book = BookInfo::alloc()->init();
    book->setBookID(NSString::fromUTF8(bookID));
    book->setTitle("A"_ns);
    book->setAuthor(""_ns);
    book->setEditor(""_ns);
    book->setBookURL(""_ns);
    book->setOwner(""_ns);
    book->setContentType(NSString::fromUTF8(content));
    book->setFormat(kBookFormatEPUB);
    book->setBookType(type);
    book->setDownloadStatus(status);
    book->setLoadedBytes(25);
    book->setTotalBytes(100);
    EXPECT_TRUE(lib->addStoreBookInfo(book));
  };
  add("B5", 5, kBookTypeNormal, "full");
  add("B0", 0, kBookTypeNormal, "full");
  add("B2", 2, kBookTypeNormal, "trial");
  add("B3", 3, kBookTypeNormal, "full");
  struct Case {
    const char* id;
    const char* want;
  } cases[] = {
      {"B5", "{\"download\":{\"progress\":\"100\",\"state\":\"OK\"},\"shelf\":{\"bookState\":\"NORMAL\",\"bookType\":\"NORMAL\"}}"},
      {"B0", "{\"shelf\":{\"bookState\":\"CLOUDONLY\",\"bookType\":\"NORMAL\"}}"},
      {"B2", "{\"download\":{\"progress\":25,\"state\":\"RUNNING\"},\"shelf\":{\"bookState\":\"PULLING\",\"bookType\":\"TRIAL\"}}"},
      {"B3", "{\"download\":{\"progress\":25,\"state\":\"PAUSED\"},\"shelf\":{\"bookState\":\"CLOUDONLY\",\"bookType\":\"NORMAL\"}}"},
      {"none", "{}"},
      {"../x", "{}"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(p, std::string("Qv.queryBook('") + c.id + "')"), c.want) << c.id;
}

TEST_F(BridgeTest, QueryBookTellsThePurchaseInMilliseconds) {
  signIn();
  // The purchased list as a refresh kept it, read by the account's next library.
  auto list = NSDictionary::of(
      {{"books"_ns, NSArray::of({NSDictionary::of({{"book_id"_ns, "B7"_ns}, {"revision"_ns, "3"_ns}, {"time"_ns, box(1700000000LL)}}),
                                 // Seconds no 64-bit count of milliseconds holds.
                                 NSDictionary::of({{"book_id"_ns, "B8"_ns}, {"time"_ns, box(10000000000000000LL)}}),
                                 NSDictionary::of({{"book_id"_ns, "B9"_ns}, {"time"_ns, box(-10000000000000000LL)}})})}});
  ASSERT_TRUE(NSPropertyListSerialization::writePropertyList_toFile(list, lib->purchasedListPath(), nullptr));
  hub->accountDidLogin();
  lib = hub->bookManager();
  auto& p = store();
  EXPECT_EQ(eval(p, "Qv.queryBook('B7')"), "{\"purchased\":{\"date\":1700000000000,\"revision\":\"3\"}}");
  EXPECT_EQ(eval(p, "Qv.queryBook('B8')"), "{\"purchased\":{\"date\":0}}");
  EXPECT_EQ(eval(p, "Qv.queryBook('B9')"), "{\"purchased\":{\"date\":0}}");
}

TEST_F(BridgeTest, SerialPollsCompleteTheDownloadOnce) {
  auto& p = store();
  auto book = BookInfo::alloc()->init();
  book->setBookID("S1"_ns);
  book->setTitle("Serial"_ns);
  book->setAuthor(""_ns);
  book->setEditor(""_ns);
  book->setBookURL(""_ns);
  book->setOwner(""_ns);
  book->setContentType("full"_ns);
  book->setFormat(kBookFormatEPUB);
  book->setBookType(kBookTypeFiction);
  book->setDownloadStatus(5);
  book->setNotOnShelf(true);
  ASSERT_TRUE(lib->addStoreBookInfo(book));
  std::set<std::string> present;
  std::vector<std::string> downloads;
  QVJavaScriptApiAnswers answers;
  answers.chapterFileExist = [&](const Ref<NSString>&, const Ref<NSString>& c) { return present.count(S(c)) > 0; };
  answers.downloadChapters = [&](const Ref<NSString>& s, const Ref<NSArray>& ids) {
    downloads.push_back(S(s) + ":" + std::to_string(ids->count()));
  };
  QVJavaScriptApi::installAnswers(answers);
  int finished = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      kReadingDownloadFictionChaptersFinished, nullptr, nullptr, [&](const Ref<NSNotification>&) { ++finished; });
  // Idle polls of a serial change nothing.
  EXPECT_EQ(eval(p, "Qv.queryBook('S1')"), "{\"shelf\":{\"bookState\":\"NORMAL\",\"bookType\":\"SERIAL\"}}");
  EXPECT_EQ(finished, 0);
  EXPECT_TRUE(lib->getBookInfoByBookID("S1"_ns)->notOnShelf());
  eval(p, "Qv.downloadSerialChapters(JSON.stringify({bookUuid: 'S1', chapters: ['c1','c2','c3','c4','c5','../x']}))");
  // Adding the serial fetches its detail first; the chapters go once it is in.
  settle();
  EXPECT_EQ(downloads, std::vector<std::string>{"S1:5"});
  present = {"c1", "c2"};
  NSNotificationCenter::defaultCenter()->postNotificationName_object(FictionChapterDidFailedDownloadNotification, nullptr);
  EXPECT_EQ(eval(p, "Qv.queryBook('S1')"),
            "{\"download\":{\"progress\":60,\"state\":\"RUNNING\"},\"shelf\":{\"bookState\":\"PULLING\",\"bookType\":\"SERIAL\"}}");
  present = {"c1", "c2", "c3", "c4"};
  EXPECT_EQ(eval(p, "Qv.queryBook('S1')"), "{\"shelf\":{\"bookState\":\"NORMAL\",\"bookType\":\"SERIAL\"}}");
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(lib->getBookInfoByBookID("S1"_ns)->notOnShelf());
  eval(p, "Qv.queryBook('S1')");
  EXPECT_EQ(finished, 1);
  // "chapters" under "params" starts nothing.
  eval(p, "Qv.downloadSerialChapters(JSON.stringify({bookUuid: 'S1', params: {chapters: ['c9']}}))");
  settle();
  EXPECT_EQ(downloads.size(), 1u);
  QVJavaScriptApi::installAnswers({});
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(BridgeTest, AlertConfirmAndMenuAnswerTheTappedButton) {
  auto& p = store();
  std::vector<Ref<QVAlertViewController>> shown;
  QVAlertViewController::installQueue({[&](const Ref<QVAlertViewController>& a) { shown.push_back(a); },
                                       [&]() -> Ref<QVAlertViewController> { return nullptr; }});
  eval(p, "Qv.confirm(JSON.stringify({msgid: 'c1', confirm: 'Yes', params: {title: 'T', prompt: 'P'}}));"
          "Qv.confirm(JSON.stringify({msgid: 'c2', params: {confirm: 'inner'}}));"
          "Qv.showMenu(JSON.stringify({msgid: 'm', params: {items: ['a', 'b', 'c']}}));"
          "Qv.alert(JSON.stringify({msgid: 'a', params: {buttons: ['x', 'y', 'z']}}));");
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(S(shown[0]->otherButtons()->objectAtIndex(0)->description()), "Yes");
  EXPECT_EQ(S(shown[1]->otherButtons()->objectAtIndex(0)->description()),
            S(NSLocalizedString("STRING_OK"_ns, nullptr)));
  shown[0]->dismissBlock()(0);
  shown[1]->cancelBlock()();
  shown[2]->dismissBlock()(2);
  shown[3]->dismissBlock()(1);
  TestKit::advance(0.06);
  EXPECT_EQ(got(p), "c1:callback:1:{\"operation\":1,\"result\":1}|c2:callback:0:{\"operation\":0,\"result\":0}|"
                    "m:callback:0:{\"index\":2}|a:callback:2:{\"result\":2}");
  QVAlertViewController::installQueue({});
}

class ScrollRecorder : public NSObject, public QVWebViewDelegate {
  NS_CLASS(ScrollRecorder, NSObject)
 public:
  std::set<std::string> seen;
  Ref<ScrollRecorder> init() {
    NSObject::init();
    implements(&QVWebViewDelegate::qvWebView_willBeginDragging, &QVWebViewDelegate::qvWebView_didScroll,
               &QVWebViewDelegate::qvWebView_didEndDragging_willDecelerate);
    return self();
  }
  void qvWebView_willBeginDragging(const Ref<QVWebView>&, const Ref<UIScrollView>&) override { seen.insert("begin"); }
  void qvWebView_didScroll(const Ref<QVWebView>&, const Ref<UIScrollView>&) override { seen.insert("scroll"); }
  void qvWebView_didEndDragging_willDecelerate(const Ref<QVWebView>&, const Ref<UIScrollView>&, bool) override {
    seen.insert("end");
  }
};

TEST_F(BridgeTest, TheStoreWebViewTellsItsDelegateHowItScrollsAndKeepsItsInset) {
  auto web = QVWebView::alloc()->initWithFrame(CGRectMake(0, 0, 320, 400));
  auto recorder = ScrollRecorder::new_();
  web->setQvDelegate(recorder);
  web->setQvTopInset(64);
  EXPECT_EQ(dynamic_cast<QVTopInsetView*>(web.get())->qvTopInset(), 64);
  window->addSubview(web);
  std::string tall = "<html><body>";
  for (int i = 0; i < 80; ++i) tall += "<p>Line " + std::to_string(i) + "</p>";
  web->loadHTMLString_baseURL(NSString::fromUTF8(tall + "</body></html>"), nullptr);
  settle();
  TestKit::drag(TestKit::pointIn(web, CGPointMake(160, 300)), TestKit::pointIn(web, CGPointMake(160, 100)));
  TestKit::advance(1);
  EXPECT_EQ(recorder->seen, (std::set<std::string>{"begin", "end", "scroll"}));
  web->removeFromSuperview();
}

}  // namespace
