#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/Net/Header/LocalHTTPServer.h"
#include "Platform/Net/Header/NSHTTPCookieStorage.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/Web/Header/UIWebView.h"
#include "Engine/Epub/Base/Header/QVEFontEngine.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Kernel/Archive/Header/IQvArchive.h"

namespace {

// Every delegate call, with the navigation type and address of a request.
class Recorder : public NSObject, public UIWebViewDelegate {
  NS_CLASS(Recorder, NSObject)
 public:
  Recorder() {
    implements(&UIWebViewDelegate::webView_shouldStartLoadWithRequest_navigationType,
               &UIWebViewDelegate::webViewDidStartLoad, &UIWebViewDelegate::webViewDidFinishLoad,
               &UIWebViewDelegate::webView_didFailLoadWithError);
  }
  std::vector<std::string> calls;
  std::function<bool(const std::string&)> allow = [](const std::string&) { return true; };
  bool webView_shouldStartLoadWithRequest_navigationType(const Ref<UIWebView>&, const Ref<NSURLRequest>& r,
                                                         UIWebViewNavigationType t) override {
    const std::string url = r->URL()->absoluteString()->UTF8String();
    calls.push_back("should " + std::to_string(t) + " " + url);
    return allow(url);
  }
  void webViewDidStartLoad(const Ref<UIWebView>&) override { calls.push_back("start"); }
  void webViewDidFinishLoad(const Ref<UIWebView>&) override { calls.push_back("finish"); }
  void webView_didFailLoadWithError(const Ref<UIWebView>&, const Ref<NSError>& e) override {
    calls.push_back("fail " + std::to_string(e->code()));
  }
};

// A native object a page may call through window.Qv.
class Api : public NSObject {
  NS_CLASS(Api, NSObject)
 public:
  std::vector<std::string> got;
  Ref<NSString> echo(const Ref<NSString>& s) {
    got.push_back(s ? s->UTF8String() : "nil");
    return s;
  }
  long add_to(const Ref<NSNumber>& a, const Ref<NSNumber>& b) { return a->integerValue() + b->integerValue(); }
  static void registerMethods(NSMethodTable& t) {
    t.add("echo:", &Api::echo);
    t.add("add:to:", &Api::add_to);
  }
};

class WebViewTest : public TestKit::UITestCase {
 protected:
  Ref<UIWebView> Make(double w = 320, double h = 480) {
    window_ = TestKit::makeKeyWindow();
    auto v = UIWebView::alloc()->initWithFrame(CGRectMake(0, 100, w, h));
    window_->addSubview(v);
    recorder_ = Recorder::new_();
    v->setDelegate(recorder_);
    return v;
  }
  std::string Eval(const Ref<UIWebView>& v, const std::string& js) {
    return v->stringByEvaluatingJavaScriptFromString(NSString::stringWithUTF8String(js.c_str()))->UTF8String();
  }
  void Load(const Ref<UIWebView>& v, const std::string& html, const Ref<NSURL>& base = nullptr) {
    v->loadHTMLString_baseURL(NSString::stringWithUTF8String(html.c_str()), base);
    TestKit::runUntilIdle();
  }
  Ref<UIWindow> window_;
  Ref<Recorder> recorder_;
};

TEST_F(WebViewTest, DelegateOrderForALoadALinkAndALocationChange) {
  auto v = Make();
  Load(v, "<body><a id='go' href='next.html' style='display:block;height:40px'>next</a></body>",
       NSURL::URLWithString("http://127.0.0.1:9/dir/"_ns));
  EXPECT_EQ(recorder_->calls, (std::vector<std::string>{"should 5 http://127.0.0.1:9/dir/", "start", "finish"}));
  recorder_->calls.clear();
  recorder_->allow = [](const std::string&) { return false; };
  EXPECT_EQ(Eval(v, "location = 'other.html?x=1'; 'asked'"), "asked");
  TestKit::runUntilIdle();
  EXPECT_EQ(recorder_->calls, std::vector<std::string>{"should 5 http://127.0.0.1:9/dir/other.html?x=1"});
  // A frame's source is asked about too, and refused pages stay as they are.
  recorder_->calls.clear();
  Eval(v, "var f = document.createElement('iframe'); f.src = 'easy-js:cmd'; document.body.appendChild(f);");
  TestKit::runUntilIdle();
  EXPECT_EQ(recorder_->calls, std::vector<std::string>{"should 5 easy-js:cmd"});
  EXPECT_EQ(Eval(v, "document.getElementById('go').textContent"), "next");
  // A scheme the view does not load fails without starting anything.
  recorder_->allow = [](const std::string&) { return true; };
  recorder_->calls.clear();
  v->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString("tel:123"_ns)));
  EXPECT_EQ(recorder_->calls, (std::vector<std::string>{"should 5 tel:123", "fail 101"}));
}

// The footnote page: a held touch navigates to __longpress_X_Y__ after a
// second, a move restarts the wait, and the container's size is the
// layout's.
TEST_F(WebViewTest, FootnotePageLongPressAndSize) {
  auto v = Make(260, 50);
  const std::string page =
      "<!DOCTYPE html><html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">"
      "<style>body { margin:0px; padding:0px;font-size:16px;word-break:break-all; text-align:justify;}"
      "a { color:#00f; text-decoration: underline; }#container { float:left }</style></head><body>"
      "<div id='container'>A footnote with <a href=\"http://example.com/x\">http://example.com/x</a> in it, long "
      "enough to take more than one line of the popup.</div><script type=\"text/javascript\">"
      "var container = document.getElementById('container');var pressTimer;"
      "container.addEventListener('touchend', function() { clearTimeout(pressTimer); return false; });"
      "container.addEventListener('touchmove', function(event) { clearTimeout(pressTimer);"
      " if (event.targetTouches.length > 1) return; var touch = event.targetTouches[0];"
      " var x = touch.pageX; var y = touch.pageY;"
      " pressTimer = window.setTimeout(function() { location='__longpress_' + x + '_' + y + '__'},1000); return false; });"
      "container.addEventListener('touchstart', function(event) { if (event.targetTouches.length > 1) return;"
      " var touch = event.targetTouches[0]; var x = touch.pageX; var y = touch.pageY;"
      " pressTimer = window.setTimeout(function() { location='__longpress_' + x + '_' + y + '__'},1000); return false; });"
      "function getContainerWith() { return container.clientWidth; }</script></body></html>";
  Load(v, page);
  ASSERT_EQ(recorder_->calls.back(), "finish");
  const int w = std::stoi(Eval(v, "container.clientWidth"));
  const int h = std::stoi(Eval(v, "container.clientHeight"));
  EXPECT_GT(w, 100);
  EXPECT_LE(w, 260);
  EXPECT_GT(h, 30);  // more than one line
  EXPECT_EQ(Eval(v, "getContainerWith()"), std::to_string(w));
  EXPECT_NEAR(std::stod(Eval(v, "document.body.scrollHeight")), h, 2);
  recorder_->calls.clear();
  // The app answers no to the press's address, as it handles it itself.
  recorder_->allow = [](const std::string& url) { return url.find("__longpress_") == std::string::npos; };
  TestKit::Hand hand;
  hand.down({TestKit::pointIn(v, CGPointMake(30, 12))});
  TestKit::advance(0.5);
  hand.moveTo({TestKit::pointIn(v, CGPointMake(40, 14))});
  TestKit::advance(0.9);
  EXPECT_TRUE(recorder_->calls.empty());  // the move restarted the second
  TestKit::advance(0.2);
  ASSERT_EQ(recorder_->calls.size(), 1u);
  EXPECT_NE(recorder_->calls[0].find("__longpress_40_14__"), std::string::npos) << recorder_->calls[0];
  hand.up();
  recorder_->calls.clear();
  TestKit::longPress(TestKit::pointIn(v, CGPointMake(20, 10)), 0.5);  // lifted before the second
  TestKit::advance(2);
  EXPECT_TRUE(recorder_->calls.empty());
}

// The scripts the app's web-view category runs.
TEST_F(WebViewTest, CategoryScripts) {
  auto v = Make();
  Load(v, "<html><head><title>t</title><script>function qvIsWebContentEmpty() {"
          " return document.body.innerHTML.replace(/\\s/g,'') === ''; }</script></head>"
          "<body><input id='f'><p style='height:900px'>tall</p></body></html>");
  EXPECT_EQ(Eval(v, "qvIsWebContentEmpty()"), "false");
  Eval(v, "document.body.style.background='#ff0000'");
  EXPECT_EQ(Eval(v, "document.body.getAttribute('style')"), "background: #ff0000");
  EXPECT_EQ(Eval(v, "document.getElementById('f').focus(); document.activeElement.id"), "f");
  Eval(v, "document.activeElement.blur()");
  EXPECT_EQ(Eval(v, "document.activeElement === document.body"), "true");
  Eval(v, "document.body.innerHTML='';document.head.innerHTML='';");
  // The function outlives the head's script element that defined it.
  EXPECT_EQ(Eval(v, "qvIsWebContentEmpty()"), "true");
  EXPECT_EQ(Eval(v, "document.body.childNodes.length + document.head.childNodes.length"), "0");
  EXPECT_EQ(Eval(v, "syntax error here ("), "");
  EXPECT_EQ(Eval(v, "1 + 1"), "2");
}

TEST_F(WebViewTest, NativeObjectsAreReachedOnlyThroughTheirMembers) {
  auto v = Make();
  auto api = Api::new_();
  v->addScriptObject_name(api, "Qv"_ns);
  Load(v, "<body>x</body>");
  EXPECT_EQ(Eval(v, "typeof window.Qv"), "object");
  EXPECT_EQ(Eval(v, "typeof window.Qv.echo"), "function");
  EXPECT_EQ(Eval(v, "typeof window.Qv.exit"), "undefined");
  EXPECT_EQ(Eval(v, "typeof window.Qv.dealloc"), "undefined");
  EXPECT_EQ(Eval(v, "Qv.echo('hi')"), "hi");
  EXPECT_EQ(Eval(v, "Qv.add_to(2, 40)"), "42");
  EXPECT_EQ(Eval(v, "Qv.echo({a: 1})"), "{\"a\":1}");
  Eval(v, "window.Qv.log = function() { return 'own'; }");
  EXPECT_EQ(Eval(v, "Qv.log()"), "own");
  EXPECT_EQ(api->got, (std::vector<std::string>{"hi", "{\"a\":1}"}));
  EXPECT_EQ(Eval(v, "typeof window.Other"), "undefined");
}

// A load starts from a clean page whatever happened to the view before it:
// globals set, a timer pending, a native object added, a size changed.
TEST_F(WebViewTest, ALoadStartsFromACleanPage) {
  auto v = Make(320, 480);
  Eval(v, "window.left = 'x'; window.fired = 0; setTimeout(function () { window.fired = 1; }, 0);");
  Load(v, "<body>a</body>");
  EXPECT_EQ(Eval(v, "typeof window.left"), "undefined");
  EXPECT_EQ(Eval(v, "String(window.fired)"), "undefined");

  auto w = Make(320, 480);
  EXPECT_EQ(Eval(w, "typeof window.Qv"), "undefined");
  w->addScriptObject_name(Api::new_(), "Qv"_ns);
  w->setFrame(CGRectMake(0, 100, 414, 600));
  Load(w, "<body>b</body>");
  EXPECT_EQ(Eval(w, "typeof window.Qv"), "object");
  EXPECT_EQ(Eval(w, "screen.width + 'x' + screen.height"), "414x600");

  auto u = Make(320, 480);
  u->setFrame(CGRectMake(0, 100, 375, 667));
  Load(u, "<body>c</body>");
  EXPECT_EQ(Eval(u, "screen.width + 'x' + screen.height + ' ' + document.body.textContent"), "375x667 c");
}

// A page without scripts starts its script engine only when something first
// needs it: a tap's default action, the app's evaluation, a listener added
// later; each finds the page as loaded.
TEST_F(WebViewTest, APageWithoutScriptsStartsThemWhenFirstNeeded) {
  auto v = Make(320, 480);
  Load(v, "<body style='margin:0'><input id='c' type='checkbox'><p id='p'>text</p></body>");
  ASSERT_EQ(recorder_->calls.back(), "finish");
  TestKit::tap(TestKit::pointIn(v, CGPointMake(8, 8)));  // the checkbox, before any script ran
  TestKit::runUntilIdle();
  EXPECT_EQ(Eval(v, "document.readyState + ' ' + document.getElementById('c').checked + ' ' + "
                    "document.getElementById('p').textContent"),
            "complete true text");
  Eval(v, "window.taps = 0; document.body.addEventListener('click', function () { window.taps++; });");
  TestKit::tap(TestKit::pointIn(v, CGPointMake(100, 30)));
  TestKit::runUntilIdle();
  EXPECT_EQ(Eval(v, "String(window.taps)"), "1");
}

// A touch whose node a script replaces while the finger is down (a search
// answer arriving, a handler rebuilding the list) ends without reaching the
// freed node: no handler runs on it and no tap is made; the new row takes
// the next tap.
TEST_F(WebViewTest, ATouchOutlivesTheNodeAScriptReplaced) {
  struct Case {
    const char* name;
    const char* during;  // run while the finger is down
    const char* next;    // what the next tap there reaches
  };
  const Case cases[] = {
      {"answer during the touch",
       "document.getElementById('list').innerHTML = \"<div id='fresh' style='height:60px'>new</div>\";",
       "end fresh|click fresh"},
      {"row removed", "var r = document.getElementById('row'); r.parentNode.removeChild(r);", "end |click "},
      {"page rewritten",
       "document.body.innerHTML = \"<div id='list'><div id='fresh' style='height:60px'>new</div></div>\";",
       "end fresh|click fresh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = Make(320, 480);
    Load(v, "<head><script>window.seen = [];"
            "document.addEventListener('touchend', function (e) { seen.push('end ' + e.target.id); });"
            "document.addEventListener('click', function (e) { seen.push('click ' + e.target.id); });"
            "</script></head><body style='margin:0'><div id='list'><div id='row' style='height:60px'>old</div></div>"
            "</body>");
    const CGPoint at = TestKit::pointIn(v, CGPointMake(40, 20));
    {
      TestKit::Hand hand(window_);
      hand.down({at});
      Eval(v, c.during);
      TestKit::runUntilIdle();
      hand.up(0.05);
    }
    TestKit::runUntilIdle();
    EXPECT_EQ(Eval(v, "seen.join('|')"), "") << "the replaced row's touch reaches nothing";
    TestKit::tap(at);
    TestKit::runUntilIdle();
    EXPECT_EQ(Eval(v, "seen.join('|')"), c.next);
  }
}

// A handler of the touch's start that rebuilds the list under the finger.
TEST_F(WebViewTest, ATouchStartHandlerReplacingItsTarget) {
  auto v = Make(320, 480);
  Load(v, "<body style='margin:0'><div id='list'><div id='row' style='height:60px'>old</div></div><script>"
          "window.seen = [];"
          "document.getElementById('list').addEventListener('touchstart', function () {"
          "  document.getElementById('list').innerHTML = \"<div id='row' style='height:60px'>new</div>\"; });"
          "document.addEventListener('touchend', function (e) { seen.push('end ' + e.target.textContent); });"
          "</script></body>");
  TestKit::tap(TestKit::pointIn(v, CGPointMake(40, 20)));
  TestKit::runUntilIdle();
  EXPECT_EQ(Eval(v, "seen.join('|')"), "");
  EXPECT_EQ(Eval(v, "document.getElementById('row').textContent"), "new");
}

TEST_F(WebViewTest, EndlessLoopsAndMemoryHogsStopInBudget) {
  auto v = Make();
  Load(v, "<body><p id='p'>still here</p></body>");
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(Eval(v, "for (;;) { try { while (true) {} } catch (e) {} }"), "");
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(s, 5.0);
  EXPECT_EQ(Eval(v, "var big = []; for (;;) big.push(new Array(100000).join('x'));"), "");
  // A built-in's own loop stops in budget too: a join over 20 million holes.
  const auto t1 = std::chrono::steady_clock::now();
  EXPECT_EQ(Eval(v, "var holes = []; for (;;) holes.push(new Array(2e7).join('x'));"), "");
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count(), 5.0);
  Eval(v, "holes = null;");
  EXPECT_EQ(Eval(v, "big = null; var n = 0; for (;;) document.body.appendChild(document.createElement('b'));"), "");
  EXPECT_EQ(Eval(v, "document.getElementById('p').textContent"), "still here");
  EXPECT_EQ(Eval(v, "var a = []; for (var i = 0; i < 1000; i++) a.push(i); a.length"), "1000");
  // A timer that never ends stops too, and the page goes on.
  Eval(v, "setTimeout(function () { for (;;) {} }, 10); setTimeout(function () { document.title = 'x'; window.done = 1; }, 20);");
  TestKit::advance(0.05);
  EXPECT_EQ(Eval(v, "window.done"), "1");
  // Too deep a nesting is refused.
  EXPECT_EQ(Eval(v, "var e = document.body; try { for (var i = 0; i < 300; i++) { var c = document.createElement('div');"
                    " e.appendChild(c); e = c; } } catch (x) { 'refused at ' + i }"),
            "refused at 254");
}

TEST_F(WebViewTest, FilesOnlyInsideTheBaseFolder) {
  const auto root = std::filesystem::temp_directory_path() / ("sorvel-web-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "site");
  std::ofstream(root / "site" / "style.css") << "p { color: red }";
  std::ofstream(root / "secret.txt") << "secret";
  std::ofstream(root / "site" / "page.html") << "<link rel='stylesheet' href='style.css'><p>page</p>";
  auto v = Make();
  v->loadRequest(NSURLRequest::requestWithURL(
      NSURL::fileURLWithPath(NSString::stringWithUTF8String((root / "site" / "page.html").c_str()))));
  TestKit::runUntilIdle();
  EXPECT_EQ(recorder_->calls.back(), "finish");
  EXPECT_EQ(Eval(v, "document.querySelector('p').textContent"), "page");
  recorder_->calls.clear();
  Eval(v, "location = '../secret.txt'");
  TestKit::runUntilIdle();
  ASSERT_FALSE(recorder_->calls.empty());
  EXPECT_EQ(recorder_->calls.back(), "fail 102");
  recorder_->calls.clear();
  Load(v, "<p>string</p>", NSURL::fileURLWithPath(NSString::stringWithUTF8String((root / "site").c_str())));
  Eval(v, "location = 'file:///etc/passwd'");
  TestKit::runUntilIdle();
  EXPECT_EQ(recorder_->calls.back(), "fail 102");
  std::filesystem::remove_all(root);
}

TEST_F(WebViewTest, CookiesAreSentWithTheLoads) {
  LocalHTTPServer server;
  std::string cookieSeen;
  server.route("GET", "/page", [&](const LocalHTTPRequest& r, LocalHTTPResponse& a) {
    cookieSeen = r.header("cookie");
    a.contentType = "text/html; charset=utf-8";
    a.setHeader("Set-Cookie", "fresh=1; Path=/");
    a.body = "<p id='p'>served</p>";
  });
  const int port = server.start();
  ASSERT_GT(port, 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  auto url = NSURL::URLWithString(NSString::stringWithUTF8String((base + "/page").c_str()));
  auto cookie = NSHTTPCookie::cookieWithProperties(NSDictionary::of(
      {{"Name"_ns, "sid"_ns}, {"Value"_ns, "abc"_ns}, {"Domain"_ns, "127.0.0.1"_ns}, {"Path"_ns, "/"_ns}}));
  ASSERT_TRUE(cookie);
  NSHTTPCookieStorage::sharedHTTPCookieStorage()->setCookie(cookie);
  auto v = Make();
  v->loadRequest(NSURLRequest::requestWithURL(url));
  for (int i = 0; i < 100 && (recorder_->calls.empty() || recorder_->calls.back() == "start"); ++i) {
    NetEngine::shared().waitUntilIdle();
    TestKit::runUntilIdle();
  }
  EXPECT_EQ(recorder_->calls.back(), "finish");
  EXPECT_NE(cookieSeen.find("sid=abc"), std::string::npos) << cookieSeen;
  EXPECT_EQ(Eval(v, "document.getElementById('p').textContent"), "served");
  EXPECT_NE(Eval(v, "document.cookie").find("fresh=1"), std::string::npos);
  NSHTTPCookieStorage::sharedHTTPCookieStorage()->deleteCookie(cookie);
  server.stop();
}

// Ink of a drawn view: how many dark pixels, and the first and last rows
// that hold one.
struct Ink {
  int pixels = 0, top = -1, bottom = -1;
};
Ink InkOf(const Ref<UIImage>& image, int w, int h) {
  Ink ink;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (TestKit::pixelAt(image, x, y).r < 128) {
        ++ink.pixels;
        if (ink.top < 0) ink.top = y;
        ink.bottom = y;
      }
  return ink;
}

// A word with ruby draws its base as the plain word does and its reading
// above it: with text after it, and as the paragraph's last piece. The
// page's faces lack the reading's characters, so they come from an
// installed face as the paragraph's own text does.
TEST_F(WebViewTest, RubyDrawsItsBaseAndItsReading) {
  struct Case {
    const char* ruby;
    const char* plain;
    const char* name;
  };
  const Case cases[] = {
      {"<ruby>漢字<rt>かんじ</rt></ruby>です", "漢字です", "web_ruby"},
      {"<ruby>漢字<rt>かんじ</rt></ruby>", "漢字", "web_ruby_last"},
  };
  const std::string head = "<body style='margin:0;font-size:32px'><p style='margin:0'>";
  const auto out = std::filesystem::path(SORVEL_TESTKIT_BUILD) / "snapshots-out";
  std::filesystem::create_directories(out);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = Make(200, 120);
    Load(v, head + c.plain + "</p></body>");
    const Ink plain = InkOf(renderView(v, 1), 200, 120);
    Load(v, head + c.ruby + "</p></body>");
    auto image = renderView(v, 1);
    ASSERT_TRUE(image);
    const Ink ruby = InkOf(image, 200, 120);
    UIImagePNGRepresentation(image)->writeToFile_atomically(
        NSString::stringWithUTF8String((out / (std::string(c.name) + ".png")).c_str()), true);
    ASSERT_GT(plain.pixels, 100);
    // The base has the plain text's ink; the reading adds some, in rows
    // above it.
    EXPECT_GT(ruby.pixels, plain.pixels * 11 / 10);
    EXPECT_GT(ruby.bottom - ruby.top, (plain.bottom - plain.top) * 13 / 10);
  }
}

// The reader owns the engine's book style and default faces: a page laid
// out and drawn leaves them as they were, and is still laid out by its own
// CSS (the body's top margin, which only book style keeps).
TEST_F(WebViewTest, PagesLeaveTheReadersEngineSettingsAlone) {
  QVE_Initialize(L"");
  const wchar_t* sans = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(sans)) GTEST_SKIP() << "no DejaVu Sans";
  ASSERT_EQ(QVE_RegisterFont(L"Reader Face", sans), 1);
  for (uint32_t charset : {0u, 128u, 130u, 134u, 136u}) QVE_SetDefaultFont(L"Reader Face", charset);
  QVE_SetBackupFont(L"Reader Face");
  QVE_SetUseBookStyle(false);
  const auto faces = [] {
    IQVFontEngineLite* fe = QVEFontEngine::Get();
    std::wstring all = fe->GetDefaultFont() ? fe->GetDefaultFont() : L"-";
    for (uint32_t charset : {0u, 128u, 130u, 134u, 136u}) {
      const wchar_t* f = fe->GetFontForCharset(charset);
      all += L"|" + std::wstring(f ? f : L"-");
    }
    return all;
  };
  const std::wstring before = faces();

  auto v = Make(200, 120);
  Load(v, "<body style='margin:50px 0 0 0;font-size:24px'><p style='margin:0'>Page 頁</p></body>");
  auto image = renderView(v, 1);
  ASSERT_TRUE(image);
  const Ink ink = InkOf(image, 200, 120);
  EXPECT_GT(ink.pixels, 50);
  EXPECT_GE(ink.top, 45);

  EXPECT_FALSE(QVE_GetUseBookStyle());
  EXPECT_EQ(faces(), before);
  QVE_Destroy();
}

// A book's entry copied out into a folder, as the app unpacks one; false
// when the book or the entry is not there.
bool Unpack(const std::string& book, const std::string& entry, const std::filesystem::path& folder) {
  std::unique_ptr<IQvArchive> zip(CreateArchiveFromPath(0, book.c_str()));
  if (!zip) return false;
  const int32_t i = zip->FindEntry(entry.c_str(), 0);
  if (i < 0) return false;
  uint8_t* bytes = zip->ReadEntry(i);
  if (!bytes) return false;
  const auto out = folder / entry;
  std::filesystem::create_directories(out.parent_path());
  std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(bytes), zip->GetEntrySize(i));
  std::free(bytes);
  return true;
}

// Chapters of real books in a view filling the screen of a phone and of a
// tablet: the page is laid out as one flow, taller than the screen, and the
// first screen is drawn with text on it (the pictures go to the build's
// snapshots-out folder for a look).
TEST_F(WebViewTest, CorpusChaptersDrawAtPhoneAndTabletSizes) {
  struct Case {
    const char* book;
    const char* chapter;
    const char* style;
    const char* name;
  };
  const Case cases[] = {
      {"moby-dick.epub", "OPS/chapter_001.xhtml", "OPS/css/stylesheet.css", "moby-dick-1"},
      {"kusamakura-japanese-vertical-writing.epub", "OPS/xhtml/一.xhtml", "", "kusamakura-1"},
  };
  const std::string corpus = std::string(SORVEL_CORPUS) + "/epub/";
  const auto root = std::filesystem::temp_directory_path() / ("sorvel-web-books-" + std::to_string(::getpid()));
  int shown = 0;
  for (const Case& c : cases) {
    const auto folder = root / c.name;
    if (!Unpack(corpus + c.book, c.chapter, folder)) continue;
    if (*c.style) Unpack(corpus + c.book, c.style, folder);
    for (const char* profile : {"iphone6plus", "ipad"}) {
      SCOPED_TRACE(std::string(c.name) + " " + profile);
      TestKit::useProfile(profile);
      const CGSize screen = TestKit::currentProfile().screen;
      window_ = TestKit::makeKeyWindow();
      auto v = UIWebView::alloc()->initWithFrame(CGRectMake(0, 0, screen.width, screen.height));
      window_->addSubview(v);
      recorder_ = Recorder::new_();
      v->setDelegate(recorder_);
      v->loadRequest(NSURLRequest::requestWithURL(
          NSURL::fileURLWithPath(NSString::stringWithUTF8String((folder / c.chapter).c_str()))));
      TestKit::runUntilIdle();
      ASSERT_FALSE(recorder_->calls.empty());
      EXPECT_EQ(recorder_->calls.back(), "finish");
      EXPECT_EQ(v->contentSize().width, screen.width);
      EXPECT_GT(v->contentSize().height, screen.height * 2);
      EXPECT_EQ(Eval(v, "document.body.scrollHeight"), std::to_string(static_cast<int>(v->contentSize().height)));
      auto image = renderView(v, TestKit::currentProfile().scale);
      ASSERT_TRUE(image);
      const double scale = TestKit::currentProfile().scale;
      int dark = 0;
      for (int y = 0; y < static_cast<int>(screen.height * scale); y += 3)
        for (int x = 0; x < static_cast<int>(screen.width * scale); x += 3)
          if (TestKit::pixelAt(image, x, y).r < 128) ++dark;
      EXPECT_GT(dark, 500);
      const auto out = std::filesystem::path(SORVEL_TESTKIT_BUILD) / "snapshots-out" / profile;
      std::filesystem::create_directories(out);
      UIImagePNGRepresentation(image)->writeToFile_atomically(
          NSString::stringWithUTF8String((out / (std::string(c.name) + ".png")).c_str()), true);
      ++shown;
    }
  }
  std::filesystem::remove_all(root);
  if (shown == 0) GTEST_SKIP() << "no books in " << corpus;
}

}  // namespace
