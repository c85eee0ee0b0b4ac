// A page load's answer by its type: HTML and XHTML are documents, plain
// text is shown as text, and data (JSON, bytes) is refused, whatever markup
// it carries: none of them runs a script.
#include <gtest/gtest.h>

#include "Platform/Net/Header/LocalHTTPServer.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/Web/Header/UIWebView.h"

namespace {

class LoadRecorder : public NSObject, public UIWebViewDelegate {
  NS_CLASS(LoadRecorder, NSObject)
 public:
  LoadRecorder() {
    implements(&UIWebViewDelegate::webViewDidFinishLoad, &UIWebViewDelegate::webView_didFailLoadWithError);
  }
  std::vector<std::string> calls;
  void webViewDidFinishLoad(const Ref<UIWebView>&) override { calls.push_back("finish"); }
  void webView_didFailLoadWithError(const Ref<UIWebView>&, const Ref<NSError>& e) override {
    calls.push_back("fail " + std::to_string(e->code()));
  }
};

constexpr const char* kMarkup =
    "<script>window.ran = 1; document.title = 'ran';</script><b id=\"b\">bold & loud</b>\nsecond line";

class WebViewAnswersTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    TestKit::UITestCase::SetUp();
    auto serve = [](const char* type, std::string body) {
      return [type, body](const LocalHTTPRequest&, LocalHTTPResponse& out) {
        out.contentType = type;
        out.body = body;
      };
    };
    server_.route("GET", "/page", serve("text/html; charset=utf-8", "<p id=\"p\">the page</p>"));
    server_.route("GET", "/html", serve("text/html", kMarkup));
    server_.route("GET", "/xhtml", serve("application/xhtml+xml",
                                         std::string("<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>") + kMarkup +
                                             "</body></html>"));
    server_.route("GET", "/json", serve("application/json; charset=utf-8",
                                        std::string("{\"comment\":\"") + kMarkup + "\"}"));
    server_.route("GET", "/text", serve("text/plain; charset=utf-8", kMarkup));
    server_.route("GET", "/bytes", serve("application/octet-stream", kMarkup));
    server_.route("GET", "/picture", serve("image/svg+xml", std::string("<svg xmlns=\"http://www.w3.org/2000/svg\">") +
                                                               kMarkup + "</svg>"));
    port_ = server_.start();
    ASSERT_GT(port_, 0);
    window_ = TestKit::makeKeyWindow();
    view_ = UIWebView::alloc()->initWithFrame(CGRectMake(0, 0, 320, 200));
    window_->addSubview(view_);
    recorder_ = LoadRecorder::new_();
    view_->setDelegate(recorder_);
  }
  void TearDown() override {
    NetEngine::shared().waitUntilIdle();
    server_.stop();
    TestKit::UITestCase::TearDown();
  }
  // Loads the path and waits for the load to finish or fail.
  std::string load(const std::string& path) {
    recorder_->calls.clear();
    auto url = NSURL::URLWithString(NSString::fromUTF8("http://127.0.0.1:" + std::to_string(port_) + path));
    view_->loadRequest(NSURLRequest::requestWithURL(url));
    for (int i = 0; i < 200 && recorder_->calls.empty(); ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
    }
    return recorder_->calls.empty() ? "nothing" : recorder_->calls.back();
  }
  std::string eval(const std::string& js) {
    return view_->stringByEvaluatingJavaScriptFromString(NSString::fromUTF8(js))->utf8();
  }
  std::string path() { return view_->request() ? view_->request()->URL()->path()->utf8() : ""; }

  LocalHTTPServer server_;
  int port_ = 0;
  Ref<UIWindow> window_;
  Ref<UIWebView> view_;
  Ref<LoadRecorder> recorder_;
};

TEST_F(WebViewAnswersTest, OnlyPagesRunTheirScripts) {
  struct Case {
    const char* path;
    const char* outcome;  // "page", "text" or the failure
  } cases[] = {
      {"/html", "page"},
      {"/xhtml", "page"},
      {"/text", "text"},
      {"/json", "fail 100"},
      {"/bytes", "fail 100"},
      {"/picture", "fail 100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(load("/page"), "finish");
    const std::string outcome = c.outcome;
    EXPECT_EQ(load(c.path), outcome == "page" || outcome == "text" ? "finish" : outcome);
    if (outcome == "page") {
      EXPECT_EQ(eval("String(window.ran)"), "1");
      EXPECT_EQ(eval("document.getElementById('b').textContent"), "bold & loud");
      continue;
    }
    EXPECT_EQ(eval("typeof window.ran"), "undefined");
    EXPECT_EQ(eval("String(document.getElementById('b'))"), "null");
    if (outcome == "text") {
      EXPECT_EQ(path(), c.path);
      // Every character of the answer, markup included, is text of the page.
      EXPECT_EQ(eval("document.body.textContent"), kMarkup);
      EXPECT_EQ(eval("document.getElementsByTagName('script').length"), "0");
    } else {
      // Refused as a download is: the page shown before stays.
      EXPECT_EQ(path(), "/page");
      EXPECT_EQ(eval("document.getElementById('p').textContent"), "the page");
    }
  }
}

TEST_F(WebViewAnswersTest, PlainTextIsDrawnAsText) {
  ASSERT_EQ(load("/text"), "finish");
  EXPECT_SNAPSHOT(view_, "web_view_plain_text_answer");
}

}  // namespace
