// The in-app browser and the service's origin: a page from elsewhere may
// not post a form to the service; the service's own pages may.
#include <gtest/gtest.h>

#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Store/WebView/Header/QVWebViewController.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Net/Header/LocalHTTPServer.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : std::string("(nil)"); }

std::string FormPage(const std::string& action) {
  return "<p id='p'>page</p><form id='f' method='post' action='" + action +
         "'><input type='hidden' name='comment' value='x'><button id='go' type='submit'>Send</button></form>";
}

class BrowserForeignPostTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    // The service stand-in counts the posts that reach it.
    service.route("POST", "/sns/v0/feeds/top_comments/get", [this](const LocalHTTPRequest&, LocalHTTPResponse& r) {
      ++posts;
      r.contentType = "text/html; charset=utf-8";
      r.body = "<p id='p'>posted</p>";
    });
    service.route("GET", "/own", [this](const LocalHTTPRequest&, LocalHTTPResponse& r) {
      r.contentType = "text/html; charset=utf-8";
      r.body = FormPage(serviceRoot + "sns/v0/feeds/top_comments/get");
    });
    const int servicePort = service.start();
    ASSERT_GT(servicePort, 0);
    serviceRoot = "http://127.0.0.1:" + std::to_string(servicePort) + "/";
    elsewhere.route("GET", "/evil", [this](const LocalHTTPRequest&, LocalHTTPResponse& r) {
      r.contentType = "text/html; charset=utf-8";
      r.body = FormPage(serviceRoot + "sns/v0/feeds/top_comments/get");
    });
    const int elsewherePort = elsewhere.start();
    ASSERT_GT(elsewherePort, 0);
    elsewhereRoot = "http://127.0.0.1:" + std::to_string(elsewherePort) + "/";
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(serviceRoot), kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
  }
  void TearDown() override {
    if (root) root->dismissViewControllerAnimated_completion(false, nullptr);
    settle();
    if (window) window->setRootViewController(nullptr);
    service.stop();
    elsewhere.stop();
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    UITestCase::TearDown();
  }
  void settle() {
    for (int i = 0; i < 40; ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
      if (!web || !web->webView() || !web->webView()->isLoading()) break;
    }
    TestKit::advance(0.5);
    TestKit::runUntilIdle();
  }
  void present(const std::string& url) {
    web = QVWebViewController::alloc()->initWithUrl(NSString::fromUTF8(url));
    window = TestKit::makeKeyWindow();
    root = UIViewController::alloc()->init();
    window->setRootViewController(root);
    root->presentViewController_animated_completion(web, false, nullptr);
    settle();
  }
  std::string eval(const std::string& script) {
    return S(web->webView()->stringByEvaluatingJavaScriptFromString(NSString::fromUTF8(script)));
  }
  void tapSend() {
    const std::string r = eval(
        "(function(){var r=document.getElementById('go').getBoundingClientRect();"
        " return (r.left + r.width/2) + ',' + (r.top + r.height/2);})()");
    ASSERT_NE(r.find(','), std::string::npos) << r;
    const double x = std::stod(r.substr(0, r.find(','))), y = std::stod(r.substr(r.find(',') + 1));
    TestKit::tap(TestKit::pointIn(web->webView(), CGPointMake(x, y)));
    settle();
  }

  LocalHTTPServer service, elsewhere;
  std::string serviceRoot, elsewhereRoot;
  int posts = 0;
  Ref<UIWindow> window;
  Ref<UIViewController> root;
  Ref<QVWebViewController> web;
};

TEST_F(BrowserForeignPostTest, AForeignPagesFormPostToTheServiceIsRefused) {
  present(elsewhereRoot + "evil");
  ASSERT_EQ(eval("document.getElementById('p').textContent"), "page");
  // The reader's tap, and the page's own script.
  tapSend();
  eval("document.getElementById('f').submit()");
  settle();
  EXPECT_EQ(posts, 0);
  EXPECT_EQ(S(web->webView()->request()->URL()->absoluteString()), elsewhereRoot + "evil");
  EXPECT_EQ(eval("document.getElementById('p').textContent"), "page");
}

TEST_F(BrowserForeignPostTest, TheServicesOwnPageStillPostsToIt) {
  present(serviceRoot + "own");
  tapSend();
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(eval("document.getElementById('p').textContent"), "posted");
}

}  // namespace
