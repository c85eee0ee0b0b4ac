#include "Classes/Store/WebView/Header/QVWebViewController.h"

#include <gtest/gtest.h>

#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Net/Header/LocalHTTPServer.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : std::string(); }

class Closer : public UIViewController, public QVWebViewControllerDelegate {
  NS_CLASS(Closer, UIViewController)
 public:
  std::vector<std::pair<id, bool>> calls;
  void disimissQVWebViewController_animated_completion(const id& web, bool animated,
                                                        std::function<void()> completion) override {
    calls.emplace_back(web, animated);
    dismissViewControllerAnimated_completion(animated, std::move(completion));
  }
};

class WebViewScreenTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
  // The screen presented full screen over a root screen of a key window.
  Ref<QVWebViewController> present(const Ref<QVWebViewController>& web) {
    window = TestKit::makeKeyWindow();
    root = Closer::new_();
    window->setRootViewController(root);
    web->setDelegate(Weak<QVWebViewControllerDelegate>(root));
    root->presentViewController_animated_completion(web, true, nullptr);
    TestKit::advance(0.5);
    TestKit::runUntilIdle();
    return web;
  }
  Ref<UIWindow> window;
  Ref<Closer> root;
};

TEST_F(WebViewScreenTest, LoadsTheAddressAndClosesThroughItsDelegate) {
  LocalHTTPServer server;
  int hits = 0;
  server.route("GET", "/whale", [&](const LocalHTTPRequest&, LocalHTTPResponse& a) {
    ++hits;
    a.contentType = "text/html; charset=utf-8";
    a.body = "<title>The Whale</title><p id='p'>Call me Ishmael.</p>";
  });
  const int port = server.start();
  ASSERT_GT(port, 0);
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/whale";
  auto web = QVWebViewController::alloc()->initWithUrl(NSURL::URLWithString(nsstr(address)));
  web->view();
  EXPECT_EQ(S(web->titleLabel()->text()), "127.0.0.1") << "the host names the page until it loads";
  present(web);
  EXPECT_EQ(root->presentedViewController(), web);
  for (int i = 0; i < 100 && web->webView()->isLoading(); ++i) {
    NetEngine::shared().waitUntilIdle();
    TestKit::runUntilIdle();
  }
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(S(web->webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('p').textContent"_ns)),
            "Call me Ishmael.");
  EXPECT_EQ(S(web->titleLabel()->text()), "The Whale");
  // Full screen under its bar.
  EXPECT_TRUE(CGRectEqualToRect(web->view()->frame(), window->bounds()));
  EXPECT_GE(web->webView()->frame().origin.y, 64);
  EXPECT_EQ(CGRectGetMaxY(web->webView()->frame()), CGRectGetMaxY(web->view()->bounds()));

  TestKit::tap(web->closeButton());
  ASSERT_EQ(root->calls.size(), 1u);
  EXPECT_EQ(root->calls[0].first, web);
  EXPECT_TRUE(root->calls[0].second);
  TestKit::advance(0.5);
  EXPECT_FALSE(root->presentedViewController());
}

TEST_F(WebViewScreenTest, ShowsALocalHtmlText) {
  auto web = present(QVWebViewController::alloc()->initWithLocalHtml(
      "<title>Note</title><p id='p'>A note of the book, with <a href='http://example.org/'>a link</a>.</p>"_ns));
  EXPECT_FALSE(web->url());
  EXPECT_EQ(S(web->webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('p').textContent"_ns)),
            "A note of the book, with a link.");
  EXPECT_EQ(S(web->webView()->stringByEvaluatingJavaScriptFromString("document.title"_ns)), "Note");
  EXPECT_EQ(S(web->titleLabel()->text()), "Note");
  // No delegate: the button does nothing rather than fail.
  web->setDelegate(Weak<QVWebViewControllerDelegate>());
  TestKit::tap(web->closeButton());
  EXPECT_TRUE(root->calls.empty());
  EXPECT_EQ(root->presentedViewController(), web);
}

TEST_F(WebViewScreenTest, Snapshots) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    auto web = present(QVWebViewController::alloc()->initWithLocalHtml(
        "<title>Etymology</title><body style='font-size:18px;margin:16px'>"
        "<h2>Etymology</h2><p>(Supplied by a late consumptive usher to a grammar school.)</p>"
        "<p>The pale Usher&mdash;threadbare in coat, heart, body, and brain; I see him now.</p></body>"_ns));
    EXPECT_SNAPSHOT(window, "web_view_screen");
    root->dismissViewControllerAnimated_completion(false, nullptr);
    TestKit::runUntilIdle();
  }
}

}  // namespace
