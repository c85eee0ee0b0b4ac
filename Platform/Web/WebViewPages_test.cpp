// The web view over pages a local server serves: scrolling, the back-forward
// list, forms, XMLHttpRequest, redirects asked, frames asked inside the
// script and taps on pictures.
#include <gtest/gtest.h>

#include <mutex>

#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/Net/Header/LocalHTTPServer.h"
#include "Platform/Net/Header/NSHTTPCookieStorage.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/Web/Header/UIWebView.h"

namespace {

std::string S(const Ref<NSString>& s) { return s ? s->UTF8String() : ""; }
Ref<NSString> NS(const std::string& s) { return NSString::stringWithUTF8String(s.c_str()); }

class Delegate : public NSObject, public UIWebViewDelegate, public UIScrollViewDelegate {
  NS_CLASS(Delegate, NSObject)
 public:
  Delegate() {
    implements(&UIWebViewDelegate::webView_shouldStartLoadWithRequest_navigationType,
               &UIWebViewDelegate::webViewDidFinishLoad, &UIWebViewDelegate::webView_didFailLoadWithError,
               &UIScrollViewDelegate::scrollViewDidScroll);
  }
  std::vector<std::string> asks;
  int finished = 0, failed = 0, scrolled = 0;
  double minOffset = 0;
  std::function<bool(const Ref<UIWebView>&, const std::string&)> answer;
  bool webView_shouldStartLoadWithRequest_navigationType(const Ref<UIWebView>& v, const Ref<NSURLRequest>& r,
                                                         UIWebViewNavigationType t) override {
    const std::string url = S(r->URL()->absoluteString());
    asks.push_back(std::to_string(t) + " " + url);
    return answer ? answer(v, url) : true;
  }
  void webViewDidFinishLoad(const Ref<UIWebView>&) override { ++finished; }
  std::vector<NSInteger> failCodes;
  void webView_didFailLoadWithError(const Ref<UIWebView>&, const Ref<NSError>& e) override {
    ++failed;
    failCodes.push_back(e ? e->code() : 0);
  }
  void scrollViewDidScroll(const Ref<UIScrollView>& sv) override {
    ++scrolled;
    minOffset = std::min(minOffset, sv->contentOffset().y);
  }
};

// A server whose requests are logged (method, path, body).
struct Served {
  LocalHTTPServer server;
  std::mutex lock;
  std::vector<std::string> log;
  int port = 0;
  Served() {
    server.setLogger([this](const LocalHTTPRequest& r, const LocalHTTPResponse&) {
      std::lock_guard<std::mutex> hold(lock);
      log.push_back(r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query) +
                    (r.body.empty() ? "" : " " + r.body));
    });
  }
  void page(const std::string& path, const std::string& html) {
    server.route("GET", path, [html](const LocalHTTPRequest&, LocalHTTPResponse& a) {
      a.contentType = "text/html; charset=utf-8";
      a.body = html;
    });
  }
  std::string start() {
    port = server.start();
    return "http://127.0.0.1:" + std::to_string(port);
  }
  std::vector<std::string> logged() {
    std::lock_guard<std::mutex> hold(lock);
    return log;
  }
};

class WebPagesTest : public TestKit::UITestCase {
 protected:
  Ref<UIWebView> Make(double w = 320, double h = 480) {
    window_ = TestKit::makeKeyWindow();
    auto v = UIWebView::alloc()->initWithFrame(CGRectMake(0, 0, w, h));
    window_->addSubview(v);
    delegate_ = Delegate::new_();
    v->setDelegate(delegate_);
    v->scrollView()->setDelegate(delegate_);
    return v;
  }
  std::string Eval(const Ref<UIWebView>& v, const std::string& js) {
    return S(v->stringByEvaluatingJavaScriptFromString(NS(js)));
  }
  // Runs the clock and the network until nothing is left to do.
  void Settle(const Ref<UIWebView>& v) {
    for (int i = 0; i < 200; ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
      if (!v->isLoading() && NetEngine::shared().activeCount() == 0) break;
    }
  }
  void Open(const Ref<UIWebView>& v, const std::string& url) {
    v->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(NS(url))));
    Settle(v);
  }
  CGPoint Center(const Ref<UIWebView>& v, const std::string& id) {
    const double x = std::stod(Eval(v, "var r = document.getElementById('" + id + "').getBoundingClientRect(); r.left + r.width / 2"));
    const double y = std::stod(Eval(v, "r.top + r.height / 2"));
    return TestKit::pointIn(v, CGPointMake(x, y));
  }
  Ref<UIWindow> window_;
  Ref<Delegate> delegate_;
};

std::string TallPage() {
  std::string html = "<html><body style='margin:0'>";
  for (int i = 0; i < 60; ++i)
    html += "<p id='p" + std::to_string(i) + "' style='margin:0;height:40px;font-size:16px" +
            (i == 17 ? ";background-color:#ffd54f;border:2px solid #1565c0" : "") + "'>Paragraph " +
            std::to_string(i) + "</p>";
  return html + "</body></html>";
}

TEST_F(WebPagesTest, ScrollsByDragAndByScriptThroughItsScrollView) {
  Served s;
  s.page("/tall", TallPage());
  const std::string base = s.start();
  auto v = Make();
  Open(v, base + "/tall");
  auto sv = v->scrollView();
  ASSERT_TRUE(sv);
  EXPECT_EQ(sv->superview(), v);
  EXPECT_NEAR(sv->contentSize().height, 2400, 30);
  EXPECT_EQ(sv->contentSize().width, 320);

  // A script's scroll moves the scroll view and its delegate hears it.
  const int before = delegate_->scrolled;
  EXPECT_EQ(Eval(v, "window.scrollTo(0, 600); window.scrollY"), "600");
  EXPECT_EQ(sv->contentOffset().y, 600);
  EXPECT_GT(delegate_->scrolled, before);
  EXPECT_EQ(Eval(v, "document.body.scrollTop"), "600");
  TestKit::runUntilIdle();
  EXPECT_SNAPSHOT(window_, "web_scrolled");
  // Past the end the offset stops at the last screen.
  Eval(v, "window.scrollTo(0, 100000)");
  EXPECT_NEAR(sv->contentOffset().y, sv->contentSize().height - 480, 0.5);
  Eval(v, "window.scrollTo(0, 0)");

  // A drag moves the page; what scripts see is the scroll view's offset.
  TestKit::drag(TestKit::pointIn(v, CGPointMake(160, 400)), TestKit::pointIn(v, CGPointMake(160, 150)), 0.5);
  TestKit::advance(5);
  EXPECT_GT(sv->contentOffset().y, 150);
  EXPECT_EQ(Eval(v, "String(window.scrollY)"), std::to_string(static_cast<int>(sv->contentOffset().y)));
  const double y = std::stod(Eval(v, "document.getElementById('p10').getBoundingClientRect().top"));
  EXPECT_NEAR(y, 400 - sv->contentOffset().y, 1);

  // Bounces per axis: with them off a drag past the top never leaves it.
  Eval(v, "window.scrollTo(0, 0)");
  sv->setBounces(false);
  delegate_->minOffset = 0;
  TestKit::drag(TestKit::pointIn(v, CGPointMake(160, 100)), TestKit::pointIn(v, CGPointMake(160, 300)), 0.4);
  TestKit::advance(5);
  EXPECT_EQ(delegate_->minOffset, 0);
  sv->setBounces(true);
  TestKit::drag(TestKit::pointIn(v, CGPointMake(160, 100)), TestKit::pointIn(v, CGPointMake(160, 300)), 0.4);
  EXPECT_LT(delegate_->minOffset, 0);
  TestKit::advance(5);
  EXPECT_EQ(sv->contentOffset().y, 0);
  EXPECT_EQ(Eval(v, "window.scrollY"), "0");
  EXPECT_FALSE(sv->alwaysBounceHorizontal());

  // A page that prevents its touch moves is not dragged.
  Eval(v, "document.addEventListener('touchmove', function (e) { e.preventDefault(); });");
  TestKit::drag(TestKit::pointIn(v, CGPointMake(160, 400)), TestKit::pointIn(v, CGPointMake(160, 150)), 0.5);
  TestKit::advance(5);
  EXPECT_EQ(sv->contentOffset().y, 0);
}

TEST_F(WebPagesTest, BackAndForwardOverThreePages) {
  Served s;
  for (const char* name : {"a", "b", "c"})
    s.page(std::string("/") + name, std::string("<p id='name'>") + name + "</p>");
  const std::string base = s.start();
  auto v = Make();
  EXPECT_FALSE(v->canGoBack());
  Open(v, base + "/a");
  Eval(v, "location = 'b'");
  Settle(v);
  Eval(v, "location.href = '/c'");
  Settle(v);
  ASSERT_EQ(Eval(v, "document.getElementById('name').textContent"), "c");
  EXPECT_TRUE(v->canGoBack());
  EXPECT_FALSE(v->canGoForward());
  EXPECT_EQ(Eval(v, "history.length"), "3");

  delegate_->asks.clear();
  v->goBack();
  Settle(v);
  EXPECT_EQ(delegate_->asks, std::vector<std::string>{"2 " + base + "/b"});
  EXPECT_EQ(Eval(v, "document.getElementById('name').textContent"), "b");
  v->goBack();
  Settle(v);
  EXPECT_EQ(Eval(v, "document.getElementById('name').textContent"), "a");
  EXPECT_FALSE(v->canGoBack());
  EXPECT_TRUE(v->canGoForward());
  v->goBack();  // nothing before the first page: nothing is asked
  EXPECT_EQ(delegate_->asks.size(), 2u);

  // A step the delegate refuses keeps the page and the place in the list.
  delegate_->answer = [](const Ref<UIWebView>&, const std::string&) { return false; };
  v->goForward();
  Settle(v);
  EXPECT_EQ(Eval(v, "document.getElementById('name').textContent"), "a");
  delegate_->answer = nullptr;
  Eval(v, "history.forward()");
  Settle(v);
  EXPECT_EQ(Eval(v, "document.getElementById('name').textContent"), "b");
  v->goForward();
  Settle(v);
  EXPECT_EQ(Eval(v, "document.getElementById('name').textContent"), "c");
  EXPECT_EQ(delegate_->asks.back(), "2 " + base + "/c");

  // A new load from the middle drops the pages ahead of it.
  v->goBack();
  Settle(v);
  Eval(v, "location = '/a'");
  Settle(v);
  EXPECT_FALSE(v->canGoForward());
  EXPECT_TRUE(v->canGoBack());
  // Every load reached the server.
  size_t gets = 0;
  for (auto& line : s.logged()) gets += line.rfind("GET /", 0) == 0;
  EXPECT_EQ(gets, 9u);  // a b c, b a, b c, b a
}

const char* kLoginPage =
    "<html><body style='margin:8px;font-family:sans-serif;font-size:15px'>"
    "<form id='f' action='/session' method='post'>"
    "<p>User <input id='user' name='user' placeholder='name'></p>"
    "<p>Password <input id='pw' type='password' name='password'></p>"
    "<input type='hidden' name='from' value='reader app'>"
    "<p><input id='keep' type='checkbox' name='keep' value='yes'> Keep me signed in</p>"
    "<p><input id='r1' type='radio' name='plan' value='free' checked> Free "
    "<input id='r2' type='radio' name='plan' value='paid'> Paid</p>"
    "<p><select name='lang'><option value='en'>English</option><option value='fr' selected>French</option></select></p>"
    "<p><textarea id='note' name='note' rows='2'>hello</textarea></p>"
    "<p><input id='go' type='submit' name='action' value='Sign in'></p>"
    "</form></body></html>";

TEST_F(WebPagesTest, ALoginFormPostsItsFieldsAndShowsTheAnswer) {
  Served s;
  s.page("/login", kLoginPage);
  std::string posted, type;
  s.server.route("POST", "/session", [&](const LocalHTTPRequest& r, LocalHTTPResponse& a) {
    posted = r.body;
    type = r.header("content-type");
    a.contentType = "text/html; charset=utf-8";
    a.body = "<p id='hello'>Welcome, " + r.param("user") + "</p>";
  });
  const std::string base = s.start();
  auto v = Make();
  Open(v, base + "/login");

  // Typing goes through a native field over the control.
  TestKit::tap(Center(v, "user"));
  TestKit::runUntilIdle();
  TestKit::typeText("ann");
  EXPECT_EQ(Eval(v, "document.getElementById('user').value"), "ann");
  TestKit::tap(Center(v, "pw"));
  TestKit::runUntilIdle();
  TestKit::typeText("s3 cr&t");
  EXPECT_EQ(Eval(v, "document.getElementById('pw').value"), "s3 cr&t");
  TestKit::tap(Center(v, "keep"));
  TestKit::tap(Center(v, "r2"));
  TestKit::runUntilIdle();
  EXPECT_EQ(Eval(v, "var $ = function (id) { return document.getElementById(id); };"
                    "[$('keep').checked, $('r1').checked, $('r2').checked].join()"), "true,false,true");
  TestKit::tap(Center(v, "note"));
  TestKit::runUntilIdle();
  TestKit::typeText(" there");
  EXPECT_EQ(Eval(v, "$('note').value"), "hello there");
  // Focus back in the password field for the picture and for Enter.
  TestKit::tap(Center(v, "pw"));
  TestKit::runUntilIdle();
  EXPECT_SNAPSHOT(window_, "web_form");

  delegate_->asks.clear();
  TestKit::typeText("\n");  // Enter submits, as the submit button would
  Settle(v);
  EXPECT_EQ(delegate_->asks, std::vector<std::string>{"1 " + base + "/session"});
  EXPECT_EQ(type, "application/x-www-form-urlencoded");
  EXPECT_EQ(posted,
            "user=ann&password=s3+cr%26t&from=reader+app&keep=yes&plan=paid&lang=fr&note=hello+there&action=Sign+in");
  EXPECT_EQ(Eval(v, "document.getElementById('hello').textContent"), "Welcome, ann");
}

TEST_F(WebPagesTest, FormsSubmitByButtonAndByScript) {
  Served s;
  s.page("/search",
         "<form id='f' action='/find?old=1#top'><input name='q' value='sea &amp; sky'>"
         "<button id='b' name='how' value='quick'>Go</button></form>"
         "<form id='g' action='/find' method='post'><input name='q' value='x'>"
         "<input id='s' type='submit'></form>"
         "<script>document.getElementById('g').addEventListener('submit', function (e) { e.preventDefault(); });</script>");
  s.page("/find", "<p id='r'>found</p>");
  s.server.route("POST", "/find", [](const LocalHTTPRequest&, LocalHTTPResponse& a) {
    a.contentType = "text/html";
    a.body = "<p id='r'>posted</p>";
  });
  const std::string base = s.start();
  auto v = Make();
  Open(v, base + "/search");
  // A button's click submits its form by GET, the query replaced.
  Eval(v, "document.getElementById('b').click()");
  Settle(v);
  EXPECT_EQ(delegate_->asks.back(), "1 " + base + "/find?q=sea+%26+sky&how=quick");
  EXPECT_EQ(Eval(v, "document.getElementById('r').textContent"), "found");
  v->goBack();
  Settle(v);
  // A submit handler that answers false keeps the page; form.submit() does
  // not ask the handler.
  delegate_->asks.clear();
  TestKit::tap(Center(v, "s"));
  Settle(v);
  EXPECT_TRUE(delegate_->asks.empty());
  Eval(v, "document.getElementById('g').submit()");
  Settle(v);
  EXPECT_EQ(delegate_->asks, std::vector<std::string>{"1 " + base + "/find"});
  // The delegate may refuse a submission: nothing is posted.
  v->goBack();
  Settle(v);
  delegate_->answer = [](const Ref<UIWebView>&, const std::string& u) { return u.find("/find") == std::string::npos; };
  Eval(v, "document.getElementById('g').submit()");
  Settle(v);
  size_t posts = 0;
  for (auto& line : s.logged()) posts += line.rfind("POST /find", 0) == 0;
  EXPECT_EQ(posts, 1u);
  EXPECT_TRUE(Eval(v, "document.getElementById('g') ? 'kept' : ''") == "kept");
}

TEST_F(WebPagesTest, XMLHttpRequestReachesOnlyThePagesOrigin) {
  Served s, other;
  s.page("/app", "<p>app</p>");
  s.server.route("POST", "/api", [](const LocalHTTPRequest& r, LocalHTTPResponse& a) {
    a.contentType = "application/json";
    a.setHeader("X-Answer", "42");
    a.body = "{\"got\":\"" + r.body + "\",\"cookie\":\"" + r.header("cookie") + "\",\"mine\":\"" +
             r.header("x-mine") + "\"}";
  });
  s.server.route("GET", "/missing", [](const LocalHTTPRequest&, LocalHTTPResponse& a) {
    a.status = 404;
    a.body = "no";
  });
  other.page("/api", "secret");
  const std::string base = s.start();
  const std::string elsewhere = other.start();
  auto cookie = NSHTTPCookie::cookieWithProperties(NSDictionary::of(
      {{"Name"_ns, "sid"_ns}, {"Value"_ns, "xyz"_ns}, {"Domain"_ns, "127.0.0.1"_ns}, {"Path"_ns, "/"_ns}}));
  NSHTTPCookieStorage::sharedHTTPCookieStorage()->setCookie(cookie);
  auto v = Make();
  Open(v, base + "/app");
  Eval(v,
       "var log = [];"
       "var x = new XMLHttpRequest();"
       "x.onreadystatechange = function () { log.push('state' + x.readyState); };"
       "x.onload = function () { log.push('load ' + x.status + ' ' + x.getResponseHeader('x-answer')); };"
       "x.open('POST', '/api'); x.setRequestHeader('X-Mine', 'm'); x.setRequestHeader('Cookie', 'forged=1');"
       "x.send('hi'); log.push('sent');");
  EXPECT_EQ(Eval(v, "log.join()"), "state1,sent");  // never answered inside send
  Settle(v);
  EXPECT_EQ(Eval(v, "log.join()"), "state1,sent,state2,state3,state4,load 200 42");
  EXPECT_EQ(Eval(v, "var j = JSON.parse(x.responseText); [j.got, j.cookie, j.mine].join('|')"), "hi|sid=xyz|m");
  // An HTTP error is an answer.
  Eval(v, "var y = new XMLHttpRequest(); y.onload = function () { log.push('missing ' + y.status + ' ' + y.responseText); };"
          "y.open('GET', '/missing'); y.send();");
  Settle(v);
  EXPECT_EQ(Eval(v, "log[log.length - 1]"), "missing 404 no");

  // Another port is another origin: it fails with status 0 and nothing is sent.
  for (const std::string& target : {elsewhere + "/api", std::string("https://127.0.0.1:") + std::to_string(s.port) + "/api",
                                    std::string("file:///etc/passwd")}) {
    Eval(v, "log = []; var z = new XMLHttpRequest();"
            "z.onerror = function () { log.push('error ' + z.status + ' ' + z.readyState); };"
            "z.onload = function () { log.push('load'); };"
            "z.open('GET', '" + target + "'); z.send(); log.push('sent');");
    Settle(v);
    EXPECT_EQ(Eval(v, "log.join()"), "sent,error 0 4") << target;
  }
  EXPECT_TRUE(other.logged().empty());
  // An aborted request answers nothing further.
  Eval(v, "log = []; var a = new XMLHttpRequest(); a.onload = function () { log.push('load'); };"
          "a.onabort = function () { log.push('abort ' + a.readyState); }; a.open('POST', '/api'); a.send('x'); a.abort();");
  Settle(v);
  EXPECT_EQ(Eval(v, "log.join()"), "abort 4");
  // Synchronous requests are refused.
  EXPECT_EQ(Eval(v, "try { var w = new XMLHttpRequest(); w.open('GET', '/api', false); 'opened' } catch (e) { 'refused' }"),
            "refused");
  // A load of another page drops the answers of the old one.
  Eval(v, "var late = new XMLHttpRequest(); late.onload = function () { window.bad = 1; }; late.open('POST', '/api'); late.send('x');");
  Open(v, base + "/app");
  EXPECT_EQ(Eval(v, "typeof window.bad"), "undefined");
  NSHTTPCookieStorage::sharedHTTPCookieStorage()->deleteCookie(cookie);
}

// The store bridge's transport: a frame's source set in a loop, each one
// answered from the delegate by a script evaluated inside that ask.
TEST_F(WebPagesTest, FrameSourcesAreAnsweredInsideTheScript) {
  Served s;
  s.page("/store", "<body><p>store</p></body>");
  const std::string base = s.start();
  auto v = Make();
  Open(v, base + "/store");
  std::vector<std::string> inner;
  delegate_->answer = [&](const Ref<UIWebView>& web, const std::string& url) {
    if (url.rfind("bridge:", 0) != 0) return true;
    const std::string n = url.substr(url.rfind('/') + 1);
    inner.push_back(S(web->stringByEvaluatingJavaScriptFromString(
        NS("window.answer = 'r' + " + n + "; window.seen.length"))));
    return false;
  };
  delegate_->asks.clear();
  const std::string out = Eval(v,
                               "window.seen = []; var f = document.createElement('iframe');"
                               "document.body.appendChild(f);"
                               "for (var i = 0; i < 1000; i++) { f.src = 'bridge://call/' + i; seen.push(window.answer); }"
                               "var ok = true; for (i = 0; i < 1000; i++) if (seen[i] !== 'r' + i) ok = false;"
                               "ok + ' ' + seen.length");
  EXPECT_EQ(out, "true 1000");
  ASSERT_EQ(inner.size(), 1000u);
  EXPECT_EQ(inner[0], "0");
  EXPECT_EQ(inner[999], "999");
  ASSERT_EQ(delegate_->asks.size(), 1000u);
  EXPECT_EQ(delegate_->asks[7], "5 bridge://call/7");
  // An appended frame is asked as it is appended; a load the delegate
  // starts from inside waits for the script to end.
  delegate_->answer = [&](const Ref<UIWebView>& web, const std::string& url) {
    if (url.rfind("bridge:", 0) != 0) return true;
    if (url.find("/go") != std::string::npos) {
      web->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(NS(base + "/store"))));
      web->stringByEvaluatingJavaScriptFromString("window.answer = 'inside'"_ns);
    }
    return false;
  };
  EXPECT_EQ(Eval(v, "var g = document.createElement('iframe'); g.src = 'bridge://go'; document.body.appendChild(g);"
                    "window.answer + ' ' + document.body.firstChild.textContent"),
            "inside store");
  Settle(v);
  EXPECT_EQ(Eval(v, "typeof window.seen"), "undefined");  // the load ran after

  // An answer that sets a source again is asked inside too, a few levels
  // deep; deeper asks come on the next turn.
  int depth = 0, deepest = 0;
  delegate_->answer = [&](const Ref<UIWebView>& web, const std::string& url) {
    if (url.rfind("bridge:", 0) != 0) return true;
    ++depth;
    deepest = std::max(deepest, depth);
    web->stringByEvaluatingJavaScriptFromString("window.n = (window.n || 0) + 1; if (n < 12) g.src = 'bridge://again/' + n"_ns);
    --depth;
    return false;
  };
  EXPECT_EQ(Eval(v, "var g = document.createElement('iframe'); document.body.appendChild(g); g.src = 'bridge://x'; window.n"),
            "8");
  EXPECT_EQ(deepest, 8);
  TestKit::runUntilIdle();
  EXPECT_EQ(Eval(v, "window.n"), "12");  // the ninth on the next turn, the rest inside it
}

}  // namespace

namespace {

// /go/a -> /go/b?token=abc -> /done, each a 302.
void RedirectChain(Served& s) {
  s.server.route("GET", "/go/a", [](const LocalHTTPRequest&, LocalHTTPResponse& a) {
    a.status = 302;
    a.setHeader("Location", "/go/b?token=abc");
  });
  s.server.route("GET", "/go/b", [](const LocalHTTPRequest&, LocalHTTPResponse& a) {
    a.status = 302;
    a.setHeader("Location", "/done");
  });
  s.page("/done", "<p id='name'>done</p>");
  s.page("/tall", TallPage());
}

}  // namespace

TEST_F(WebPagesTest, RedirectsOfThePageAreAskedAndFollowedInOrder) {
  Served s;
  RedirectChain(s);
  const std::string base = s.start();
  struct Case {
    const char* path;
    std::vector<std::string> hops;  // asked after the load itself
  };
  const Case cases[] = {
      {"/done", {}},
      {"/go/b", {"/done"}},
      {"/go/a", {"/go/b?token=abc", "/done"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto v = Make();
    Open(v, base + "/tall");
    delegate_->asks.clear();
    delegate_->finished = 0;
    s.log.clear();
    Open(v, base + c.path);
    std::vector<std::string> asks{"5 " + base + c.path}, logged{std::string("GET ") + c.path};
    for (const auto& h : c.hops) {
      asks.push_back("5 " + base + h);
      logged.push_back("GET " + h.substr(0, h.find('?')));  // the log has no query
    }
    EXPECT_EQ(delegate_->asks, asks);
    EXPECT_EQ(s.logged(), logged);
    EXPECT_EQ(delegate_->finished, 1);
    EXPECT_EQ(delegate_->failed, 0);
    EXPECT_EQ(Eval(v, "document.getElementById('name').textContent"), "done");
    EXPECT_EQ(Eval(v, "location.pathname"), "/done");
    EXPECT_EQ(S(v->request()->URL()->absoluteString()), base + "/done");
  }
}

// NO to a redirect stops the load where it is: the hop gets no request and
// the page shown before stays, laid out and scrolled as it was.
TEST_F(WebPagesTest, ARefusedRedirectKeepsThePageShown) {
  Served s;
  RedirectChain(s);
  const std::string base = s.start();
  struct Case {
    const char* refused;
    std::vector<std::string> logged;
  };
  const Case cases[] = {
      {"/go/b?token=abc", {"GET /go/a"}},
      {"/done", {"GET /go/a", "GET /go/b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused);
    auto v = Make();
    Open(v, base + "/tall");
    v->setContentOffset(CGPointMake(0, 200));
    TestKit::runUntilIdle();
    const CGSize size = v->contentSize();
    ASSERT_GT(size.height, 1000);
    delegate_->asks.clear();
    delegate_->finished = 0;
    delegate_->failCodes.clear();
    s.log.clear();
    std::vector<std::string> seen;
    const std::string refused = base + c.refused;
    delegate_->answer = [&](const Ref<UIWebView>&, const std::string& url) {
      seen.push_back(url);
      return url != refused;
    };
    Open(v, base + "/go/a");
    delegate_->answer = nullptr;
    EXPECT_EQ(seen.back(), refused);
    EXPECT_EQ(s.logged(), c.logged);
    EXPECT_EQ(delegate_->finished, 0);
    EXPECT_EQ(delegate_->failCodes, std::vector<NSInteger>{NSURLErrorCancelled});
    EXPECT_FALSE(v->isLoading());
    // The page before, as it was.
    EXPECT_EQ(Eval(v, "document.getElementById('p17').textContent"), "Paragraph 17");
    EXPECT_EQ(Eval(v, "location.pathname"), "/tall");
    EXPECT_EQ(S(v->request()->URL()->path()), "/tall");
    EXPECT_EQ(v->contentSize().height, size.height);
    EXPECT_EQ(v->contentOffset().y, 200);
    EXPECT_FALSE(v->canGoBack());
    // It still works: a link of it loads.
    Eval(v, "location = '/done'");
    Settle(v);
    EXPECT_EQ(Eval(v, "document.getElementById('name').textContent"), "done");
    EXPECT_TRUE(v->canGoBack());
  }
}

// A tap on a picture is a tap on what holds it: the link around it is
// followed and the click bubbles from the picture to its ancestors, in the
// flow and in a table cell (where a store page puts its covers).
TEST_F(WebPagesTest, ATapOnAPictureReachesTheLinkAndHandlersAroundIt) {
  Served s;
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(8, 8), true, 1);
  UIRectFill(CGRectMake(0, 0, 8, 8));
  auto png = UIImagePNGRepresentation(UIGraphicsEndImageContextTakingImage());
  ASSERT_TRUE(png);
  const std::string bytes(static_cast<const char*>(png->bytes()), png->length());
  s.server.route("GET", "/cover.png", [bytes](const LocalHTTPRequest&, LocalHTTPResponse& a) {
    a.contentType = "image/png";
    a.body = bytes;
  });
  const std::string pic = " src='cover.png' style='width:80px;height:100px'>";
  s.page("/", "<html><body style='margin:0'>"
              "<a id='link' href='/book/1'><img id='linked'" + pic + "</a>"
              "<div id='card' style='margin-top:12px'><img id='carded'" + pic + "</div>"
              "<table style='width:100%;margin-top:12px'><tr><td id='cell' data-book='7'><img id='celled'" + pic +
              "<div>Title</div></td></tr></table>"
              "<p id='text'>Nothing here</p>"
              "<a href='/book/2'><img id='alone' src='cover.png' style='display:block;width:80px;height:100px'></a>"
              "<script>var hits = [];"
              "document.getElementById('card').onclick = function (e) { hits.push('card:' + e.target.id); };"
              "document.getElementById('cell').addEventListener('click', function (e) {"
              "  hits.push('cell:' + e.target.id + ':' + this.getAttribute('data-book')); });"
              "document.body.addEventListener('click', function (e) { hits.push('body:' + e.target.id); });"
              "</script></body></html>");
  const std::string base = s.start();
  auto v = Make();
  delegate_->answer = [](const Ref<UIWebView>&, const std::string& url) { return url.find("/book/") == std::string::npos; };
  Open(v, base + "/");
  // Each picture has the box it is drawn in.
  for (const char* id : {"linked", "carded", "celled", "alone"})
    EXPECT_EQ(Eval(v, std::string("var r = document.getElementById('") + id + "').getBoundingClientRect();"
                      "Math.round(r.width) + 'x' + Math.round(r.height)"), "80x100") << id;

  struct Case {
    const char* tapped;
    std::vector<std::string> hits;
    std::vector<std::string> asks;
  };
  const Case cases[] = {
      {"linked", {"body:linked"}, {"0 " + base + "/book/1"}},
      {"carded", {"card:carded", "body:carded"}, {}},
      {"celled", {"cell:celled:7", "body:celled"}, {}},
      {"text", {"body:text"}, {}},
      {"alone", {"body:alone"}, {"0 " + base + "/book/2"}},
  };
  for (const Case& c : cases) {
    delegate_->asks.clear();
    Eval(v, "hits = []");
    TestKit::tap(Center(v, c.tapped));
    Settle(v);
    std::vector<std::string> hits;
    const std::string got = Eval(v, "hits.join('|')");
    for (size_t at = 0; !got.empty() && at <= got.size();) {
      const size_t bar = std::min(got.find('|', at), got.size());
      hits.push_back(got.substr(at, bar - at));
      at = bar + 1;
    }
    EXPECT_EQ(hits, c.hits) << c.tapped;
    EXPECT_EQ(delegate_->asks, c.asks) << c.tapped;
  }
}

// A store list row takes a tap anywhere in it, as in a browser: on a cell's
// empty part past its words, and on the row as a whole.
TEST_F(WebPagesTest, ATapOnAnEmptyPartOfATableRowReachesTheRow) {
  Served s;
  s.page("/", "<html><body style='margin:0'>"
              "<table style='width:100%;border-collapse:collapse'><tr id='row' data-book='9'>"
              "<td id='side' width='64'><div id='mark' style='height:60px'>x</div></td><td id='words'>Title</td></tr></table>"
              "<script>var hits = [];"
              "document.getElementById('row').addEventListener('click', function (e) {"
              "  hits.push(e.target.id + ':' + this.getAttribute('data-book')); });"
              "</script></body></html>");
  const std::string base = s.start();
  auto v = Make();
  Open(v, base + "/");
  EXPECT_EQ(Eval(v, "var r = document.getElementById('row').getBoundingClientRect(); Math.round(r.height) >= 60"), "true");
  struct Case {
    const char* what;
    std::string xInRow;  // script for an x inside the row, in page points
    const char* hit;
  };
  const Case cases[] = {
      {"the first cell's block", "document.getElementById('side').getBoundingClientRect().left + 10", "mark:9"},
      {"below the words", "document.getElementById('words').getBoundingClientRect().left + 5", "words:9"},
      {"past the words", "document.getElementById('words').getBoundingClientRect().right - 10", "words:9"},
  };
  for (const Case& c : cases) {
    Eval(v, "hits = []");
    const double x = std::stod(Eval(v, c.xInRow));
    const double y = std::stod(Eval(v, "var r = document.getElementById('row').getBoundingClientRect(); r.top + r.height - 5"));
    TestKit::tap(TestKit::pointIn(v, CGPointMake(x, y)));
    Settle(v);
    EXPECT_EQ(Eval(v, "hits.join('|')"), c.hit) << c.what;
  }
}
