// The store page screen and the service's origin: a page from elsewhere may
// not post a form to the service with the reader's cookies; the service's
// own pages may.
#include "Classes/Store/Header/WebPageViewController.h"

#include "Classes/Store/Tests/StorePageFixture.h"

namespace {

std::string FormPage(const std::string& action) {
  return "<p id='p'>page</p><form id='f' method='post' action='" + action +
         "'><input type='hidden' name='note' value='x'><button id='go' type='submit'>Send</button></form>";
}

}  // namespace

class WebPageForeignPostTest : public StorePageTest {
 protected:
  void SetUp() override {
    StorePageTest::SetUp();
    elsewhere.route("GET", "/evil", [this](const LocalHTTPRequest&, LocalHTTPResponse& r) {
      r.contentType = "text/html; charset=utf-8";
      r.body = FormPage(root() + "sns/v0/feeds/top_comments/get");
    });
    const int port = elsewhere.start();
    ASSERT_GT(port, 0);
    elsewhereRoot = "http://127.0.0.1:" + std::to_string(port) + "/";
  }
  void TearDown() override {
    elsewhere.stop();
    StorePageTest::TearDown();
  }
  LocalHTTPServer elsewhere;
  std::string elsewhereRoot;
};

TEST_F(WebPageForeignPostTest, AForeignPagesFormPostToTheServiceIsRefused) {
  signIn("reader@example.com", "secret");
  auto page = open(elsewhereRoot + "evil");
  ASSERT_EQ(eval(page, "document.getElementById('p').textContent"), "page");
  tapElement(page, "go");
  eval(page, "document.getElementById('f').submit()");
  settle();
  EXPECT_EQ(requestsTo("/sns/v0/feeds/top_comments/get"), 0);
  EXPECT_EQ(S(page->mainWebView()->request()->URL()->absoluteString()), elsewhereRoot + "evil");
  // The service's own page posts as before.
  page->mainWebView()->loadHTMLString_baseURL(NSString::fromUTF8(FormPage(root() + "sns/v0/feeds/top_comments/get")),
                                              NSURL::URLWithString(NSString::fromUTF8(root() + "hs/market")));
  settle();
  tapElement(page, "go");
  EXPECT_EQ(requestsTo("/sns/v0/feeds/top_comments/get"), 1);
}
