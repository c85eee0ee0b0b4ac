// The store page screen against the local service's store pages: loading,
// cookies, opening pages and book details, the toolbar's buttons, refresh,
// failures and memory; snapshots of the pages as a reader sees them.
#include "Classes/Store/Header/WebPageViewController.h"

#include "Classes/BaseModule/Header/QVCustomMenuController.h"
#include "Classes/BaseModule/Views/Header/QVSearchBar.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Classes/Store/Tests/StorePageFixture.h"

namespace {

Ref<NSHTTPCookie> CookieNamed(const std::string& name) {
  auto all = NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookies();
  for (const id& o : *all)
    if (auto c = as<NSHTTPCookie>(o); c && c->name()->utf8() == name) return c;
  return nullptr;
}

}  // namespace

class WebPageTest : public StorePageTest {};

// ------------------------------------------------------------- the store

TEST_F(WebPageTest, TheStoreHomeShowsTheCatalogAndATappedBookPushesItsDetail) {
  auto page = open("hs/market");
  EXPECT_TRUE(page->loaded());
  EXPECT_FALSE(page->isShowErrorPage());
  EXPECT_EQ(eval(page, "typeof window.Qv"), "object");
  const std::string text = eval(page, "document.body.innerText || document.body.textContent");
  for (const char* title : {"The Lighthouse Keeper", "Notes on Rain", "A Short Atlas"})
    EXPECT_NE(text.find(title), std::string::npos) << title;
  EXPECT_NE(text.find("\xC2\xA5" "1.20"), std::string::npos) << "prices";
  tapElement(page, "book-sorvel-t2");
  auto detail = as<WebPageViewController>(top());
  ASSERT_TRUE(detail && detail != page) << "the tap pushed a page";
  EXPECT_EQ(S(detail->url()), root() + "hs/book/0?source=1&source_id=sorvel-t2");
  EXPECT_EQ(S(detail->title()), "Notes on Rain");
  EXPECT_TRUE(detail->loaded());
  EXPECT_EQ(eval(detail, "document.getElementById('title').textContent"), "Notes on Rain");
  EXPECT_EQ(eval(detail, "document.getElementById('state').textContent"), "还没有下载");
}

TEST_F(WebPageTest, PagesOfTheServiceAndTheirFailures) {
  struct Case {
    const char* path;
    bool errorPage;
    const char* contains;
  } cases[] = {
      {"hs/feed", false, "读者推荐"},
      {"hd/market", false, "全部图书"},
      {"hs/channel/free", false, "The Lighthouse Keeper"},
      {"hs/book/0?source=1&source_id=sorvel-t3", false, "A Short Atlas"},
      {"hs/book/0?source=1&source_id=nothing", false, "没有这本书"},
      {"http://127.0.0.1:1/hs/market", true, ""},  // nobody listens there
      {"file:///etc/passwd", true, ""},            // not a web page
  };
  for (const auto& c : cases) {
    auto page = open(c.path);
    EXPECT_EQ(page->isShowErrorPage(), c.errorPage) << c.path << " " << S(page->url());
    EXPECT_EQ(page->networkProblemView() != nullptr && !page->networkProblemView()->isHidden(), c.errorPage) << c.path;
    if (*c.contains)
      EXPECT_NE(eval(page, "document.body.textContent").find(c.contains), std::string::npos) << c.path;
    else
      EXPECT_EQ(eval(page, "document.body.textContent"), "") << c.path;
    nav->popToRootViewControllerAnimated(false);
  }
}

TEST_F(WebPageTest, ACancelledLoadLeavesThePageAsItWas) {
  auto page = open("hs/market");
  auto cancelled = NSError::errorWithDomain_code_userInfo("NSURLErrorDomain"_ns, -999, nullptr);
  page->webView_didFailLoadWithError(page->mainWebView(), cancelled);
  EXPECT_FALSE(page->isShowErrorPage());
  page->showConnectionErrorPage();
  settle();
  page->webView_didFailLoadWithError(page->mainWebView(), cancelled);
  EXPECT_TRUE(page->isShowErrorPage()) << "-999 neither shows nor clears the error page";
  page->webView_didFailLoadWithError(page->mainWebView(),
                                     NSError::errorWithDomain_code_userInfo("NSURLErrorDomain"_ns, -1004, nullptr));
  EXPECT_TRUE(page->isShowErrorPage());
  EXPECT_FALSE(page->loaded());
  // A retry from the error page loads the page again.
  page->rynRefreshTableHeaderDidTriggerRefresh(page->refreshHeaderView());
  settle();
  EXPECT_FALSE(page->isShowErrorPage());
  EXPECT_TRUE(page->loaded());
}

// --------------------------------------------------------------- cookies

TEST_F(WebPageTest, TheAccountCookiesAreHostOnlyAndTheTokenIsOutOfScriptsReach) {
  signIn("a b@example.com", "t k", "Lin Wei");
  // Another site's cookie that merely contains the service's host stays.
  auto other = NSHTTPCookie::cookiesWithSetCookieLines_forURL({"keep=1; Path=/"},
                                                              NSURL::URLWithString("http://127.0.0.10/"_ns));
  ASSERT_EQ(other->count(), 1u);
  NSHTTPCookieStorage::sharedHTTPCookieStorage()->setCookie(as<NSHTTPCookie>(other->lastObject()));

  auto page = open("hs/market");
  struct Case {
    const char* name;
    const char* value;
  } cases[] = {
      {"user_id", "a%2520b%2540example.com"},  // encoded twice
      {"token", "t%20k"},                      // once
      {"user_name", "Lin%2520Wei"},
      {"user_icon", ""},
      {"is_western", "false"},
  };
  for (const auto& c : cases) {
    auto cookie = CookieNamed(c.name);
    ASSERT_TRUE(cookie) << c.name;
    EXPECT_EQ(S(cookie->value()), c.value) << c.name;
    EXPECT_TRUE(cookie->isHostOnly()) << c.name;
    EXPECT_EQ(S(cookie->domain()), "127.0.0.1") << c.name;
    EXPECT_TRUE(cookie->isSessionOnly()) << c.name;
  }
  for (const char* name : {"device_id", "app_id", "build"}) EXPECT_TRUE(CookieNamed(name)) << name;
  EXPECT_TRUE(CookieNamed("token")->isHTTPOnly());
  EXPECT_TRUE(CookieNamed("keep")) << "a domain that only contains the service's is not the service's";
  const std::string seen = eval(page, "document.cookie");
  EXPECT_EQ(seen.find("token"), std::string::npos) << seen;
  EXPECT_NE(seen.find("user_name=Lin%2520Wei"), std::string::npos) << seen;
  // The service read them: the greeting names the reader, the personal
  // part opens with the token.
  EXPECT_EQ(eval(page, "document.getElementById('hello').textContent"), "你好，Lin Wei");
  EXPECT_EQ(eval(page, "document.getElementById('personal') ? 'yes' : 'no'"), "yes");
}

TEST_F(WebPageTest, PagesElsewhereGetNoCookiesAndNoBridge) {
  signIn("reader@example.com", "secret");
  std::string local = service->baseURL();
  local.replace(local.find("127.0.0.1"), 9, "localhost");
  auto page = open(local + "/hs/market");
  EXPECT_TRUE(page->loaded());
  EXPECT_EQ(NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookies()->count(), 0u);
  EXPECT_EQ(eval(page, "document.cookie"), "");
  EXPECT_NE(eval(page, "typeof window.Qv"), "object");
  EXPECT_EQ(eval(page, "document.getElementById('personal') ? 'yes' : 'no'"), "no");
  // Signed out, the store page still gets the eight, with empty user values.
  auto hub2 = AccountManager::sharedManager();
  hub2->accountWillLogout();
  NSUserDefaults::standardUserDefaults()->removeObjectForKey(kLastAccountDefaultsKey);
  hub2->accountDidLogout();
  page->setSorvelCookieForUrl(NSURL::URLWithString(NSString::fromUTF8(root() + "hs/market")));
  EXPECT_EQ(NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookies()->count(), 8u);
  EXPECT_EQ(S(CookieNamed("user_id")->value()), "");
  EXPECT_EQ(S(CookieNamed("token")->value()), "");
}

// ----------------------------------------------------------- navigation

TEST_F(WebPageTest, RelativeAddressesResolveAgainstThePageWithoutItsQuery) {
  auto page = open("hs/channel/all?page=2");
  struct Case {
    const char* text;
    std::string expected;
  } cases[] = {
      {"detail?id=3#top", root() + "hs/channel/detail?id=3#top"},
      {"../book/0?source=1&source_id=x", root() + "hs/book/0?source=1&source_id=x"},
      {"http://example.org/a b", "http://example.org/a%20b"},
      {"https://example.org/x#y", "https://example.org/x#y"},
  };
  for (const auto& c : cases) EXPECT_EQ(S(page->resolvedURL(NSString::fromUTF8(c.text))->absoluteString()), c.expected) << c.text;
  // Without a page the text goes under the site root.
  auto fresh = WebPageViewController::alloc()->init();
  EXPECT_EQ(S(fresh->resolvedURL("hs/feed"_ns)->absoluteString()), root() + "hs/feed");
  // Opening pushes through the navigator, or presents half-screen.
  auto opened = page->navigateNewPage_withTitle("detail?id=3#top"_ns, "Three"_ns);
  EXPECT_EQ(top(), opened);
  EXPECT_EQ(S(opened->title()), "Three");
  EXPECT_EQ(opened->delegate(), page->delegate());
}

TEST_F(WebPageTest, BookDetailsStackUpInOrderWithTheirIdsEncoded) {
  auto page = open("hs/market");
  auto books = NSArray::of({NSDictionary::of({{"book_id"_ns, "sorvel-t1"_ns}}),
                            NSDictionary::of({{"book_id"_ns, "a b/c"_ns}, {"is_fiction"_ns, NSNumber::numberWithBool(true)}}),
                            NSDictionary::of({{"book_id"_ns, NSNumber::numberWithInt(42)}})});
  auto last = page->showBookDetailWithBookInfos(books);
  settle();
  ASSERT_EQ(nav->viewControllers()->count(), 5u);
  const std::string want[] = {"hs/book/0?source=1&source_id=sorvel-t1", "hs/book/0?source=2&source_id=a%20b%2Fc",
                              "hs/book/0?source=1&source_id=42"};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(S(as<WebPageViewController>(nav->viewControllers()->objectAtIndex(2 + i))->url()), root() + want[i]);
  EXPECT_EQ(last, top());
  EXPECT_EQ(page->showBookDetailWithBookInfos(NSArray::array()), page) << "nothing opened";
}

TEST_F(WebPageTest, PadDetailsUseThePadPages) {
  TestKit::useProfile("ipad");
  auto page = open("hd/market");
  page->showBookDetailWithBookInfos(NSArray::of({NSDictionary::of({{"book_id"_ns, "sorvel-t1"_ns}})}));
  settle();
  EXPECT_EQ(S(as<WebPageViewController>(top())->url()), root() + "hd/book/0?source=1&source_id=sorvel-t1");
  EXPECT_TRUE(as<WebPageViewController>(top())->loaded());
}

TEST_F(WebPageTest, UrlPatterns) {
  auto page = WebPageViewController::alloc()->init();
  struct Case {
    const char* text;
    bool user, toc;
  } cases[] = {
      {"http://x/hs/user/12", true, false},         {"HS/USER/7?x", true, false},
      {"hs/user/abc", false, false},                {"", false, false},
      {"/hs/fiction/book/9/toc?from=1", false, true}, {"hd/fiction/book/9/toc?", false, true},
      {"hs/fiction/book/9/toc", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page->matchUserInfoUrl(NSString::fromUTF8(c.text)), c.user) << c.text;
    EXPECT_EQ(page->matchFictionDetailUrl(NSString::fromUTF8(c.text)), c.toc) << c.text;
  }
  EXPECT_FALSE(page->matchUserInfoUrl(nullptr));
}

// --------------------------------------------------------------- toolbar

TEST_F(WebPageTest, BackGoesToThePageFirstWhenItListens) {
  open("hs/market");
  auto page = open("hs/feed");
  ASSERT_EQ(top(), page);
  eval(page, "Qv.setListener('backPressed')");
  page->onBackButtonClick(page->backButton());
  settle();
  EXPECT_EQ(top(), page) << "the page took it";
  eval(page, "Qv.removeListener('backPressed')");
  page->onBackButtonClick(page->backButton());
  settle();
  EXPECT_NE(top(), page);
}

TEST_F(WebPageTest, TheDropDownMenuTellsThePageWhichItemWasChosen) {
  auto page = open("hs/market");
  eval(page, "window.got = []; Qv.setListener('dropdownButton');"
             "handlers['dropdownButton'] = function(d) { got.push(JSON.stringify(d)); };");
  EXPECT_TRUE(page->dropDownButton()->isHidden());
  page->javaScriptApi_dropdownButton(page->jsApi(), "{\"items\": []}"_ns);
  EXPECT_TRUE(page->dropDownButton()->isHidden());
  page->javaScriptApi_dropdownButton(page->jsApi(), "{\"items\": [\"Newest\", \"Cheapest\", 3]}"_ns);
  EXPECT_FALSE(page->dropDownButton()->isHidden());
  EXPECT_EQ(page->dropdownItems()->count(), 2u);
  page->onDropDownButtonClick(page->dropDownButton());
  auto menu = as<QVDropdownMenuController>(page->popController());
  ASSERT_TRUE(menu);
  EXPECT_FALSE(page->mainWebView()->isUserInteractionEnabled());
  menu->clickedAction()(1, "Cheapest"_ns);
  settle();
  EXPECT_EQ(eval(page, "got.join('|')"), "1");
  EXPECT_TRUE(page->mainWebView()->isUserInteractionEnabled());
  EXPECT_FALSE(page->popController());
}

TEST_F(WebPageTest, PullingDownClearsTheListenersAndReloads) {
  auto page = open("hs/market");
  eval(page, "Qv.setListener('backPressed'); window.marker = 1;");
  ASSERT_EQ(page->jsApi()->eventRegister()->count(), 1u);
  const int before = requestsTo("/hs/market");
  page->rynRefreshTableHeaderDidTriggerRefresh(page->refreshHeaderView());
  settle();
  EXPECT_EQ(page->jsApi()->eventRegister()->count(), 0u);
  EXPECT_EQ(requestsTo("/hs/market"), before + 1);
  EXPECT_EQ(eval(page, "typeof window.marker"), "undefined");
  EXPECT_TRUE(page->mainWebView()->isUserInteractionEnabled());
}

TEST_F(WebPageTest, AMemoryWarningUnloadsOnlyAPageCoveredInItsNavigation) {
  auto lower = open("hs/market");
  auto upper = open("hs/feed");
  upper->didReceiveMemoryWarning();
  EXPECT_FALSE(upper->isBlankPage()) << "the top screen";
  lower->didReceiveMemoryWarning();
  EXPECT_TRUE(lower->isBlankPage());
  auto alone = WebPageViewController::alloc()->initWithURL(NSString::fromUTF8(root() + "hs/feed"));
  alone->view();
  alone->didReceiveMemoryWarning();
  EXPECT_FALSE(alone->isBlankPage()) << "outside any navigation";
  // Shown again, the blank page loads.
  nav->popViewControllerAnimated(false);
  settle();
  lower->viewWillAppear(false);
  settle();
  EXPECT_FALSE(lower->isBlankPage());
  EXPECT_NE(eval(lower, "document.body.textContent").find("全部图书"), std::string::npos);
}

TEST_F(WebPageTest, TheContentNeverScrollsSideways) {
  auto page = open("hs/market");
  auto scroll = page->mainWebView()->scrollView();
  scroll->setContentSize(CGSizeMake(scroll->bounds().size.width * 3, 900));
  EXPECT_EQ(scroll->contentSize().width, scroll->bounds().size.width);
  EXPECT_EQ(scroll->contentSize().height, 900);
}

TEST_F(WebPageTest, ToolbarFrames) {
  struct Case {
    const char* profile;
    bool pop;
    CGRect toolbar, back, right, title;
  } cases[] = {
      {"iphone6", false, {0, 0, 375, 64}, {0, 23, 38, 38}, {315, 23, 60, 38}, {38, 23, 277, 38}},
      {"iphone6plus", false, {0, 0, 414, 76}, {0, 29, 38, 38}, {354, 29, 60, 38}, {38, 29, 316, 38}},
      {"ipad", false, {0, 0, 768, 78}, {0, 20, 58, 58}, {692, 20, 76, 58}, {58, 20, 634, 58}},
      {"iphone6", true, {0, 0, 375, 64}, {0, 26, 70, 32}, {305, 26, 70, 32}, {70, 20, 235, 44}},
      {"ipad", true, {0, 0, 768, 58}, {0, 13, 70, 32}, {698, 13, 70, 32}, {70, 0, 628, 58}},
  };
  for (const auto& c : cases) {
    TestKit::useProfile(c.profile);
    auto page = WebPageViewController::alloc()->init();
    page->setIsPop(c.pop);
    page->view();
    auto same = [](CGRect a, CGRect b) { return CGRectEqualToRect(a, b); };
    EXPECT_TRUE(same(page->toolbarView()->frame(), c.toolbar)) << c.profile << c.pop;
    EXPECT_TRUE(same(page->backButton()->frame(), c.back)) << c.profile << c.pop;
    EXPECT_TRUE(same(page->rightButton()->frame(), c.right)) << c.profile << c.pop;
    EXPECT_TRUE(same(page->titleLabel()->frame(), c.title)) << c.profile << c.pop;
  }
}

// ------------------------------------------------------------- snapshots

class WebPageSnapshotTest : public StorePageTest {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
  }
  void startOn(const char* profile) {
    TestKit::useProfile(profile);
    start();
    const std::string corpus = CorpusDir();
    if (!corpus.empty()) StoreBookRoutes::setCatalogFolder(service->service(), corpus);
  }
  // A channel root page filling the screen, as the main screen shows it.
  Ref<WebPageViewController> show(const std::string& path, bool root = false) {
    auto page = open(path, false);
    page->setIsChannelRootPage(root);
    settle();
    settle();
    return page;
  }
};

TEST_F(WebPageSnapshotTest, StorePages) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    startOn(profile);
    if (CorpusDir().empty()) GTEST_SKIP() << "no corpus";
    const bool pad = std::string(profile) == "ipad";
    auto home = show(pad ? "hd/market" : "hs/market");
    EXPECT_SNAPSHOT(window, "store_home");
    auto detail = show(std::string(pad ? "hd" : "hs") + "/book/0?source=1&source_id=moby-dick");
    EXPECT_TRUE(detail->loaded());
    eval(detail, "Qv.setTitle('Moby-Dick')");
    EXPECT_SNAPSHOT(window, "store_detail");
    auto failed = show("http://127.0.0.1:1/hs/market");
    EXPECT_TRUE(failed->isShowErrorPage());
    EXPECT_SNAPSHOT(window, "store_error");
    nav->popViewControllerAnimated(false);
    settle();
    auto feed = show(pad ? "hd/feed" : "hs/feed");
    feed->javaScriptApi_dropdownButton(feed->jsApi(), "{\"items\": [\"Newest\", \"Most read\", \"Free\"]}"_ns);
    feed->onDropDownButtonClick(feed->dropDownButton());
    settle();
    EXPECT_SNAPSHOT(window, "store_dropdown");
    stop();
  }
}
