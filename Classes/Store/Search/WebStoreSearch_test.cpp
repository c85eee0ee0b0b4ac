// The store search screen against the local service with the corpus
// catalog: hot words and history, the hint poll and its popover, the
// result page and the searches handed to it, and what it has of a store
// page (toolbar, back button, error page).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Classes/Store/Search/Header/WebStoreSearchViewController.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Header/UIWindow.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Header/StoreBookRoutes.h"
#include "Service/Core/Header/StoreSearchRoutes.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kHintPath = "/store/v0/ios/query/hint";
constexpr const char* kHotPath = "/store/v0/ios/search/hot";

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }
std::string L(const char* key) { return S(NSLocalizedString(NSString::fromUTF8(key), nullptr)); }
Ref<NSIndexPath> Path(NSInteger row, NSInteger section = 0) { return NSIndexPath::indexPathForRow_inSection(row, section); }
bool HasCorpus() { return fs::exists(fs::path(SORVEL_CORPUS) / "epub" / "moby-dick.epub"); }
std::vector<std::string> Strings(const Ref<NSArray>& list) {
  std::vector<std::string> out;
  if (list)
    for (const id& o : *list) out.push_back(S(as<NSString>(o)));
  return out;
}

class StoreSearchTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    sandbox_.emplace("store-search");
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    RunLoop::main().setVirtualWallTime(static_cast<double>(time(nullptr)));
    service = std::make_unique<ServiceFixture>();
    if (HasCorpus()) StoreBookRoutes::setCatalogFolder(service->service(), (fs::path(SORVEL_CORPUS) / "epub").string());
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service->baseURL()),
                                                             kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    AccountManager::resetSharedManager();
    AccountManager::sharedManager()->postInit();
    QVJavaScriptApi::installPageRuntime();
    QvAppURLProtocol::registerGlobal();
  }
  void TearDown() override {
    settle();
    if (window) window->setRootViewController(nullptr);
    QvAppURLProtocol::unregisterGlobal();
    screen = nullptr;
    opener = nullptr;
    nav = nullptr;
    window = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    service.reset();
    QVServerURL::resetSharedInstance();
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kServerCustomURLKey);
    sandbox_.reset();
    UITestCase::TearDown();
  }
  void settle() {
    for (int i = 0; i < 6; ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
    }
  }
  // The screen shown as a store page pushed by the screen under it, its
  // navigator.
  void open() {
    window = TestKit::makeKeyWindow();
    opener = QVViewController::alloc()->init();
    nav = UINavigationController::alloc()->initWithRootViewController(opener);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    screen = WebStoreSearchViewController::alloc()->init();
    screen->setDelegate(Weak<NSObject>(opener));
    nav->pushViewController_animated(screen, false);
    TestKit::advance(0.5);
    settle();
  }
  // Text typed into the bar, then the poll's tick and its answer.
  void typeAndTick(const char* text) {
    if (!screen->searchBar()->isFirstResponder()) screen->searchBar()->becomeFirstResponder();
    TestKit::typeText(text);
    TestKit::advance(1.0);
    settle();
    TestKit::advance(0.5);
    settle();
  }
  void submit(const char* text) {
    screen->searchBar()->setText(NSString::fromUTF8(text));
    screen->searchBarSearchButtonClicked(screen->searchBar());
    settle();
    TestKit::advance(0.6);
    settle();
  }
  int requests(const std::string& p) {
    int n = 0;
    for (const auto& e : service->log()) n += e.path == p;
    return n;
  }
  int pageLoads() {
    int n = 0;
    for (const auto& e : service->log()) n += e.path.rfind("/hs/", 0) == 0 || e.path.rfind("/hd/", 0) == 0;
    return n;
  }
  Ref<HotSearchViewController> hintList() { return as<HotSearchViewController>(screen->popController()); }
  std::string page(const std::string& script) {
    return S(screen->mainWebView()->stringByEvaluatingJavaScriptFromString(NSString::fromUTF8(script)));
  }
  std::vector<std::string> history() { return Strings(screen->userSetting()->searchHistory()); }

  std::unique_ptr<ServiceFixture> service;
  Ref<UIWindow> window;
  Ref<UINavigationController> nav;
  Ref<QVViewController> opener;
  Ref<WebStoreSearchViewController> screen;

 private:
  std::optional<test_support::TestSandbox> sandbox_;
};

TEST_F(StoreSearchTest, AnswersAndAddresses) {
  struct Case {
    int status;
    const char* body;
    bool words;
    std::vector<std::string> items;
  } cases[] = {
      {200, R"({"result":0,"items":["a","b"]})", true, {"a", "b"}},
      {200, R"({"result":0,"items":["a",1,null,{"x":1},"c"]})", true, {"a", "c"}},
      {200, R"({"result":1,"items":["a"]})", false, {}},
      {200, R"({"result":"0","items":["a"]})", false, {}},
      {200, R"({"items":["a"]})", false, {}},
      {200, R"({"result":0,"items":"a"})", false, {}},
      {500, R"({"result":0,"items":["a"]})", false, {}},
      {200, "not json", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto words = WebStoreSearchViewController::wordsFromAnswer(c.status, NSData::dataWithBytes_length(c.body, strlen(c.body)));
    ASSERT_EQ(static_cast<bool>(words), c.words);
    if (words) {
      EXPECT_EQ(Strings(words), c.items);
    }
  }
  // Nothing a keyword holds can add a field, a fragment or a segment.
  EXPECT_EQ(S(WebStoreSearchViewController::percentEncoded("a&s=x#y/?+ 漱"_ns)), "a%26s%3Dx%23y%2F%3F%2B%20%E6%BC%B1");
  EXPECT_EQ(S(WebStoreSearchViewController::resultPageURL("a b"_ns)), service->url("/hs/store/search/a%20b"));
}

TEST_F(StoreSearchTest, HintsThenResultsThenSearchesHandedToThePage) {
  if (!HasCorpus()) GTEST_SKIP() << "no corpus";
  open();
  EXPECT_EQ(requests(kHotPath), 1);
  EXPECT_FALSE(screen->emptySearchView()->isHidden());
  typeAndTick("mo");
  EXPECT_EQ(requests(kHintPath), 1);
  EXPECT_EQ(StoreSearchRoutes::hintQueries(service->service()), (std::vector<std::string>{"b=1&f=1&s=mo"}));
  ASSERT_TRUE(screen->isShowingHotWords());
  auto hints = Strings(hintList()->hotWords());
  ASSERT_FALSE(hints.empty());
  EXPECT_EQ(hints[0], "Moby-Dick");
  // The list's own row is chosen: the timer stops, the page loads.
  hintList()->tableView_didSelectRowAtIndexPath(hintList()->tableView(), Path(0));
  settle();
  TestKit::advance(0.6);
  settle();
  EXPECT_FALSE(screen->isShowingHotWords());
  EXPECT_FALSE(screen->timer());
  EXPECT_TRUE(screen->emptySearchView()->isHidden());
  EXPECT_TRUE(screen->hasContent());
  EXPECT_EQ(requests("/hs/store/search/Moby-Dick"), 1);
  EXPECT_EQ(page("document.querySelectorAll('.book').length"), "2");
  EXPECT_EQ(page("document.querySelector('.title').textContent"), "Moby-Dick");
  EXPECT_EQ(S(screen->searchBar()->text()), "Moby-Dick");
  EXPECT_EQ(history(), (std::vector<std::string>{"Moby-Dick"}));

  // The next search goes to the page, which draws it itself.
  const int loads = pageLoads();
  auto bridge = screen->jsApi();
  submit("草枕");
  EXPECT_EQ(screen->jsApi(), bridge) << "the same page and its bridge";
  EXPECT_EQ(pageLoads(), loads);
  EXPECT_EQ(requests("/store/v0/ios/search"), 1);
  EXPECT_EQ(page("window.shownKeyword"), "草枕");
  EXPECT_EQ(page("document.querySelectorAll('.book').length"), "1");

  // After a failed load the next search loads the page again, its keyword
  // whole.
  screen->webView_didFailLoadWithError(screen->mainWebView(), nullptr);
  EXPECT_FALSE(screen->hasContent());
  submit("a&s=x#y");
  EXPECT_EQ(pageLoads(), loads + 1);
  EXPECT_EQ(requests("/hs/store/search/a&s=x#y"), 1);
  EXPECT_EQ(page("window.shownKeyword"), "a&s=x#y");
  EXPECT_EQ(history(), (std::vector<std::string>{"a&s=x#y", "草枕", "Moby-Dick"}));
}

TEST_F(StoreSearchTest, AFailedLoadIsTheStorePagesAndTheNextSearchLoadsAgain) {
  struct Case {
    const char* what;
    NSInteger code;
    bool errorPage;
  } cases[] = {
      {"cancelled", -999, false},
      {"refused", -1004, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    service->service().clearLog();
    open();
    submit("whale");
    ASSERT_TRUE(screen->hasContent());
    EXPECT_TRUE(screen->loaded());
    auto first = screen->jsApi();
    screen->webView_didFailLoadWithError(screen->mainWebView(),
                                         NSError::errorWithDomain_code_userInfo("NSURLErrorDomain"_ns, c.code, nullptr));
    settle();
    EXPECT_FALSE(screen->hasContent());
    EXPECT_EQ(screen->isShowErrorPage(), c.errorPage);
    EXPECT_EQ(screen->networkProblemView() && !screen->networkProblemView()->isHidden(), c.errorPage);

    // The next search loads the page anew, with a bridge of its own.
    submit("sea");
    EXPECT_TRUE(screen->hasContent());
    EXPECT_EQ(requests("/hs/store/search/whale"), 1);
    EXPECT_EQ(requests("/hs/store/search/sea"), 1);
    EXPECT_FALSE(screen->isShowErrorPage());
    EXPECT_TRUE(screen->loaded());
    EXPECT_NE(screen->jsApi(), first);
    EXPECT_EQ(page("window.shownKeyword"), "sea");
    // And the one after goes to it as an event.
    const int loads = pageLoads();
    submit("ship");
    EXPECT_EQ(pageLoads(), loads);
    EXPECT_EQ(page("window.shownKeyword"), "ship");
    window->setRootViewController(nullptr);
    settle();
  }
}

TEST_F(StoreSearchTest, TheToolbarAndBackButtonAreTheStorePages) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    open();
    const CGFloat W = screen->view()->bounds().size.width;
    const bool pad = std::string(profile) == "ipad";
    auto bar = screen->toolbarView();
    EXPECT_EQ(bar->frame(), CGRectMake(0, 0, W, 20 + screen->barHeight()));
    EXPECT_EQ(screen->searchBar()->superview(), bar);
    EXPECT_EQ(screen->backButton()->superview(), bar);
    EXPECT_TRUE(screen->titleLabel()->isHidden()) << "the bar stands in its place";
    // The bar right of the back button, 27 down.
    const CGRect back = screen->backButton()->frame();
    const CGFloat width = pad ? 200 : W - back.size.width - 2 * back.origin.x - 15;
    EXPECT_EQ(screen->searchBar()->frame(), CGRectMake(W - width - 15, 27, width, 30));
    // The panel lies over the page's web view, in its container.
    auto container = screen->webViewContainer();
    EXPECT_EQ(screen->emptySearchView()->superview(), container);
    EXPECT_EQ(screen->mainWebView()->superview(), container);
    EXPECT_EQ(screen->emptySearchView()->frame(), container->bounds());
    EXPECT_EQ(container->subviews()->lastObject(), screen->emptySearchView());
    // The page's tap recogniser, which the search answers.
    ASSERT_TRUE(screen->tapGesture());
    EXPECT_EQ(screen->tapGesture()->view(), screen->view());

    // Back: the result page first, when it listens; else the navigator.
    submit("whale");
    page("Qv.setListener('backPressed')");
    TestKit::tap(screen->backButton());
    settle();
    EXPECT_EQ(nav->topViewController(), screen) << "the page took it";
    page("Qv.removeListener('backPressed')");
    TestKit::tap(screen->backButton());
    settle();
    TestKit::advance(1.0);
    settle();
    EXPECT_EQ(nav->topViewController(), opener);
    EXPECT_FALSE(screen->timer()) << "gone, the poll stops";
    window->setRootViewController(nullptr);
    settle();
  }
}

TEST_F(StoreSearchTest, PullingThePanelsTableDoesNotRefreshThePage) {
  open();
  submit("whale");
  submit("");
  ASSERT_FALSE(screen->emptySearchView()->isHidden());
  const int loads = pageLoads();
  // The table shares the page's scroll delegate: its pull is not the page's.
  auto table = screen->hotAndHistoryTableView();
  table->setContentOffset(CGPointMake(0, -100));
  screen->scrollViewDidEndDragging_willDecelerate(table, false);
  settle();
  EXPECT_EQ(pageLoads(), loads);
  EXPECT_EQ(table->contentInset().top, 0);
  // The page's own pull reloads it.
  auto scroll = screen->mainWebView()->scrollView();
  scroll->setContentOffset(CGPointMake(0, -100));
  screen->scrollViewDidEndDragging_willDecelerate(scroll, false);
  settle();
  TestKit::advance(1.0);
  settle();
  EXPECT_EQ(pageLoads(), loads + 1);
}

TEST_F(StoreSearchTest, HintPollAsksOncePerNormalizedTextAndDropsStaleAnswers) {
  StoreSearchRoutes::setStoreTitles(service->service(), {"ab one", "abc two"});
  open();
  typeAndTick("a b");
  EXPECT_EQ(StoreSearchRoutes::hintQueries(service->service()), (std::vector<std::string>{"b=1&f=1&s=ab"}));
  EXPECT_EQ(Strings(screen->queryCompletionWords()), (std::vector<std::string>{"ab one", "abc two"}));
  EXPECT_TRUE(screen->isShowingHotWords());
  // A space more: the same keyword, no request; the edit hid the hints.
  typeAndTick(" ");
  EXPECT_EQ(requests(kHintPath), 1);
  EXPECT_FALSE(screen->isShowingHotWords());

  // An answer for "abc" that comes once the text is "abcd" is dropped.
  service->injectDelay(kHintPath, 0.3);
  TestKit::typeText("c");
  TestKit::advance(1.0);
  screen->searchBar()->setText("abcd"_ns);
  settle();
  EXPECT_EQ(requests(kHintPath), 2);
  EXPECT_EQ(Strings(screen->queryCompletionWords()), (std::vector<std::string>{"ab one", "abc two"}));
  EXPECT_FALSE(screen->isShowingHotWords());
  service->service().clearInjections();
  TestKit::advance(1.0);
  settle();
  EXPECT_EQ(requests(kHintPath), 3);
  EXPECT_EQ(StoreSearchRoutes::hintQueries(service->service()).back(), "b=1&f=1&s=abcd");
  EXPECT_TRUE(screen->queryCompletionWords()->count() == 0) << "no title holds abcd";
  EXPECT_FALSE(screen->isShowingHotWords());

  // Cleared: the next tick forgets the hints and asks nothing.
  screen->searchBar()->setText(""_ns);
  TestKit::advance(1.0);
  settle();
  EXPECT_FALSE(screen->queryCompletionWords());
  EXPECT_EQ(requests(kHintPath), 3);

  // Leaving the screen stops the poll.
  screen->viewDidDisappear(false);
  EXPECT_FALSE(screen->timer());
}

TEST_F(StoreSearchTest, HintRowsFollowTheDeviceAndItsShapeAndTurningHidesThem) {
  std::vector<std::string> titles;
  for (int i = 0; i < 20; ++i) titles.push_back("x" + std::to_string(i));
  StoreSearchRoutes::setStoreTitles(service->service(), titles);
  struct Case {
    const char* profile;
    CGSize view;
    CGFloat height;
  } cases[] = {
      {"iphone6plus", CGSizeMake(320, 480), 3 * 44},
      {"iphone6plus", CGSizeMake(414, 736), 5 * 44},
      {"ipad", CGSizeMake(768, 1024), 13 * 44},
      {"ipad", CGSizeMake(1024, 768), 5 * 44},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.view.height));
    TestKit::useProfile(c.profile);
    open();
    typeAndTick("x");
    ASSERT_EQ(screen->queryCompletionWords()->count(), 20u);
    screen->view()->setFrame(CGRectMake(0, 0, c.view.width, c.view.height));
    screen->showHotSearch();
    TestKit::advance(0.5);
    ASSERT_TRUE(hintList());
    EXPECT_EQ(hintList()->view()->frame().size.height, c.height);
    EXPECT_EQ(hintList()->view()->frame().size.width, screen->searchBar()->frame().size.width);
    // Turning hides them; turned with an empty bar, the held hints show again.
    screen->willRotateToInterfaceOrientation_duration(UIInterfaceOrientationPortrait, 0);
    TestKit::advance(0.5);
    EXPECT_FALSE(screen->isShowingHotWords());
    screen->searchBar()->setText(""_ns);
    screen->didRotateFromInterfaceOrientation(UIInterfaceOrientationPortrait);
    TestKit::advance(0.5);
    EXPECT_TRUE(screen->isShowingHotWords());
    // A touch elsewhere on the screen (just below the hints, above the
    // keyboard, which takes the touches on it) hides the hints.
    const CGRect hints = hintList()->view()->convertRect_toView(hintList()->view()->bounds(), nullptr);
    TestKit::tap(CGPointMake(c.view.width / 2, CGRectGetMaxY(hints) + 5), 1, window);
    TestKit::advance(0.5);
    EXPECT_FALSE(screen->isShowingHotWords());
    screen->searchBar()->resignFirstResponder();
    window->setRootViewController(nullptr);
    settle();
  }
}

TEST_F(StoreSearchTest, HotWordsHistoryAndTheSearchKey) {
  StoreSearchRoutes::setHotWords(service->service(), {"whale", "sea"});
  open();
  auto tv = screen->hotAndHistoryTableView();
  ASSERT_TRUE(tv);
  EXPECT_FALSE(screen->hotTableView());
  // Without history: one section of hot words, none deletable.
  EXPECT_EQ(screen->numberOfSectionsInTableView(tv), 1);
  EXPECT_EQ(screen->tableView_numberOfRowsInSection(tv, 0), 2);
  EXPECT_EQ(S(screen->tableView_titleForHeaderInSection(tv, 0)), L("STRING_SEARCH_HOT_SEARCH_HINTS"));
  EXPECT_EQ(screen->tableView_editingStyleForRowAtIndexPath(tv, Path(0)), UITableViewCellEditingStyleNone);

  // A hot word searches; seven keywords keep the newest six.
  tv->layoutIfNeeded();
  screen->tableView_didSelectRowAtIndexPath(tv, Path(1));
  EXPECT_EQ(history(), (std::vector<std::string>{"sea"}));
  for (const char* k : {"k1", "k2", "k3", "k4", "k5", "k6"}) submit(k);
  EXPECT_EQ(history(), (std::vector<std::string>{"k6", "k5", "k4", "k3", "k2", "k1"}));
  submit("k3");
  EXPECT_EQ(history(), (std::vector<std::string>{"k3", "k6", "k5", "k4", "k2", "k1"}));

  // Only spaces: the keyboard closes and nothing is searched.
  screen->searchBar()->becomeFirstResponder();
  submit("   ");
  EXPECT_FALSE(screen->searchBar()->isFirstResponder());
  EXPECT_EQ(history().size(), 6u);
  EXPECT_EQ(history()[0], "k3");

  // An empty bar shows the panel again with the history first.
  submit("");
  EXPECT_FALSE(screen->emptySearchView()->isHidden());
  EXPECT_EQ(screen->numberOfSectionsInTableView(tv), 2);
  EXPECT_EQ(S(screen->tableView_titleForHeaderInSection(tv, 0)), L("STRING_SEARCH_HISTORY"));
  EXPECT_EQ(screen->tableView_numberOfRowsInSection(tv, 0), 6);
  EXPECT_EQ(screen->tableView_numberOfRowsInSection(tv, 1), 2);
  EXPECT_EQ(screen->tableView_editingStyleForRowAtIndexPath(tv, Path(0, 1)), UITableViewCellEditingStyleNone);
  tv->layoutIfNeeded();
  screen->tableView_commitEditingStyle_forRowAtIndexPath(tv, UITableViewCellEditingStyleDelete, Path(0));
  EXPECT_EQ(history(), (std::vector<std::string>{"k6", "k5", "k4", "k2", "k1"}));
  screen->tableView_commitEditingStyle_forRowAtIndexPath(tv, UITableViewCellEditingStyleDelete, Path(0, 1));
  EXPECT_EQ(history().size(), 5u) << "hot words are not deleted";
}

// A tapped hot word is searched without the spaces around it, and a blank
// one searches and keeps nothing, as on the shelf's search.
TEST_F(StoreSearchTest, TappedHotWordsAreSearchedTrimmed) {
  StoreSearchRoutes::setHotWords(service->service(), {"  whale ", "   "});
  open();
  auto tv = screen->hotAndHistoryTableView();
  ASSERT_TRUE(tv);
  tv->layoutIfNeeded();
  auto tapRow = [&](NSInteger row) {
    auto cell = tv->cellForRowAtIndexPath(Path(row));
    ASSERT_TRUE(cell) << row;
    TestKit::tap(cell);
    settle();
    TestKit::advance(0.6);
    settle();
  };
  tapRow(1);
  EXPECT_TRUE(history().empty());
  EXPECT_FALSE(screen->hasContent());
  EXPECT_EQ(pageLoads(), 0);
  tapRow(0);
  EXPECT_EQ(history(), (std::vector<std::string>{"whale"}));
  EXPECT_TRUE(screen->hasContent());
  EXPECT_EQ(S(screen->searchBar()->text()), "whale");
}

TEST_F(StoreSearchTest, TabletPanelHalvesAndItsEmptyHistoryRow) {
  TestKit::useProfile("ipad");
  StoreSearchRoutes::setHotWords(service->service(), {"whale"});
  open();
  auto hot = screen->hotTableView(), past = screen->historyTableView();
  ASSERT_TRUE(hot && past);
  EXPECT_FALSE(screen->hotAndHistoryTableView());
  EXPECT_EQ(hot->frame().size.width, screen->emptySearchView()->bounds().size.width / 2);
  EXPECT_EQ(past->frame().origin.x, hot->frame().size.width);
  EXPECT_EQ(screen->searchBar()->frame().size.width, 200);
  EXPECT_EQ(screen->tableView_numberOfRowsInSection(past, 0), 1);
  past->layoutIfNeeded();
  auto cell = past->cellForRowAtIndexPath(Path(0));
  ASSERT_TRUE(cell);
  EXPECT_EQ(S(cell->reuseIdentifier()), "NoSearchHistoryCellIdentifier");
  EXPECT_EQ(S(cell->textLabel()->text()), L("STRING_NO_SEARCH_HISTORY"));
  EXPECT_EQ(screen->tableView_editingStyleForRowAtIndexPath(past, Path(0)), UITableViewCellEditingStyleNone);
  screen->tableView_didSelectRowAtIndexPath(past, Path(0));
  EXPECT_FALSE(screen->hasContent());
  EXPECT_TRUE(history().empty());
  screen->tableView_commitEditingStyle_forRowAtIndexPath(past, UITableViewCellEditingStyleDelete, Path(0));
  EXPECT_TRUE(history().empty());
  submit("whale");
  submit("");
  EXPECT_EQ(screen->tableView_numberOfRowsInSection(past, 0), 1);
  past->layoutIfNeeded();
  EXPECT_EQ(S(past->cellForRowAtIndexPath(Path(0))->textLabel()->text()), "whale");
  EXPECT_EQ(screen->tableView_editingStyleForRowAtIndexPath(past, Path(0)), UITableViewCellEditingStyleDelete);
}

// A search that finds nothing says so for its word and offers the hints'
// words; a tap on one searches it.
TEST_F(StoreSearchTest, ASearchThatFindsNothingSaysSoAndOffersTheHints) {
  TestKit::useProfile("iphone6plus");
  StoreSearchRoutes::setStoreTitles(service->service(), {"Sea Songs"});
  open();
  // Typed, its hint shown, then the search key.
  typeAndTick("songs");
  screen->searchBarSearchButtonClicked(screen->searchBar());
  settle();
  TestKit::advance(0.6);
  settle();
  EXPECT_EQ(page("document.getElementById('none').textContent"), "没有找到与\u201csongs\u201d相关的书。");
  EXPECT_EQ(page("document.getElementById('hints').textContent"), "试试：Sea Songs");
  for (int i = 0; i < 3; ++i) {
    TestKit::advance(0.5);
    settle();
  }
  EXPECT_FALSE(screen->isShowingHotWords()) << "the search was made: no hint panel over its page";
  EXPECT_SNAPSHOT(window, "store_search_nothing_found");
  const std::string at = page("(function(){var r=document.querySelector('.hint').getBoundingClientRect();"
                              " return (r.left + r.width/2) + ',' + (r.top + r.height/2);})()");
  const double x = std::stod(at.substr(0, at.find(','))), y = std::stod(at.substr(at.find(',') + 1));
  TestKit::tap(TestKit::pointIn(screen->mainWebView(), CGPointMake(x, y)));
  settle();
  EXPECT_EQ(requests("/store/v0/ios/search"), 1) << "the hint's word searched";
  EXPECT_EQ(page("window.shownKeyword"), "Sea Songs");
  EXPECT_EQ(page("document.getElementById('none').textContent"), "没有找到与\u201cSea Songs\u201d相关的书。");
}

// Words of scripts whose faces stand taller than the bar's font, typed by
// keys into the store's search bar, show in it.
TEST_F(StoreSearchTest, TypedWordsOfTallScriptsShowInTheBar) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    open();
    auto field = screen->searchBar()->textField();
    for (const char* word : {"पर्व", "มาตรฐาน"}) {
      SCOPED_TRACE(word);
      screen->searchBar()->setText(""_ns);
      typeAndTick(word);
      EXPECT_EQ(S(screen->searchBar()->text()), word);
      // Dark ink from the text's start to the caret after it.
      const double scale = UIScreen::mainScreen()->scale();
      auto img = renderView(field, scale);
      const CGRect text = field->textRectForBounds(field->bounds());
      const CGFloat caret = field->caretRectForPosition(field->selectedRange().location).origin.x;
      int ink = 0;
      for (int y = static_cast<int>(text.origin.y * scale); y < static_cast<int>(CGRectGetMaxY(text) * scale); ++y)
        for (int x = static_cast<int>(text.origin.x * scale); x < static_cast<int>((caret - 1) * scale); ++x)
          if (const TestKit::Pixel p = TestKit::pixelAt(img, x, y); p.a > 128 && p.r < 110 && p.g < 110 && p.b < 110)
            ++ink;
      EXPECT_GT(ink, 30) << "the word shows";
    }
    screen->searchBar()->resignFirstResponder();
    window->setRootViewController(nullptr);
    settle();
  }
}

// Searches typed into the bar one after another, each ended with Return:
// every answer is displayed without a render asking for it, a touch on a
// row that the next answer replaces makes no tap, and the new row opens its
// book.
TEST_F(StoreSearchTest, SearchesInARowAreDrawnAndTheirResultTakesATap) {
  if (!HasCorpus()) GTEST_SKIP() << "no corpus";
  open();
  auto search = [&](const char* text, bool wait) {
    screen->searchBar()->setText(""_ns);
    if (!screen->searchBar()->isFirstResponder()) screen->searchBar()->becomeFirstResponder();
    TestKit::typeText(text);
    TestKit::typeText("\n");
    if (!wait) return;
    settle();
    TestKit::advance(0.6);
    settle();
  };
  auto picture = [&] {
    auto png = UIImagePNGRepresentation(renderView(screen->mainWebView(), TestKit::currentProfile().scale));
    return png ? std::string(static_cast<const char*>(png->bytes()), png->length()) : std::string();
  };
  search("zzz", true);
  ASSERT_EQ(page("window.shownKeyword"), "zzz");
  const std::string none = picture();
  auto layer = screen->mainWebView()->contentView()->layer();
  const id before = layer->contents();
  search("moby", true);
  EXPECT_NE(layer->contents(), before) << "the page is displayed again without a render asking";
  ASSERT_EQ(page("window.shownKeyword"), "moby");
  ASSERT_NE(page("document.querySelectorAll('.book').length"), "0");
  TestKit::advance(1.0 / 30);
  EXPECT_NE(picture(), none) << "the second answer is drawn";

  // The finger goes down on the row, the answer of a search sent just
  // before replaces the list, the finger lifts.
  screen->searchBar()->resignFirstResponder();
  settle();
  auto rowPoint = [&] {
    const std::string at = page("(function(){var r=document.querySelector('.book').getBoundingClientRect();"
                                " return (r.left + r.width/2) + ',' + (r.top + r.height/2);})()");
    const double x = std::stod(at.substr(0, at.find(','))), y = std::stod(at.substr(at.find(',') + 1));
    return TestKit::pointIn(screen->mainWebView(), CGPointMake(x, y));
  };
  const CGPoint row = rowPoint();
  {
    TestKit::Hand hand(window);
    hand.down({row});
    page("document.querySelector('.book').setAttribute('data-old', '1')");
    search("moby", true);
    ASSERT_EQ(page("String(document.querySelector('.book').getAttribute('data-old'))"), "null")
        << "the list was replaced under the finger";
    hand.up(0.05);
  }
  settle();
  TestKit::advance(0.6);
  settle();
  EXPECT_EQ(nav->topViewController(), screen) << "the replaced row's touch makes no tap";
  TestKit::tap(rowPoint());
  settle();
  TestKit::advance(0.6);
  settle();
  EXPECT_NE(nav->topViewController(), screen) << "the result opened its book";
}

// Searches sent without a pause whose answers come back out of order: the
// page shows the last keyword asked, never an older one answered late.
TEST_F(StoreSearchTest, AnAnswerThatComesLateNeverReplacesTheLastSearch) {
  if (!HasCorpus()) GTEST_SKIP() << "no corpus";
  open();
  auto search = [&](const char* text) {
    screen->searchBar()->setText(""_ns);
    if (!screen->searchBar()->isFirstResponder()) screen->searchBar()->becomeFirstResponder();
    TestKit::typeText(text);
    TestKit::typeText("\n");
  };
  search("zzz");
  settle();
  TestKit::advance(0.6);
  settle();
  ASSERT_EQ(page("window.shownKeyword"), "zzz");
  // The next search's answer is held back; the one after it is not.
  service->injectDelay("/store/v0/ios/search", 0.4, 1);
  search("qqzzxynotabook");
  search("moby");
  settle();
  TestKit::advance(0.6);
  settle();
  TestKit::advance(0.6);
  settle();
  EXPECT_EQ(requests("/store/v0/ios/search"), 2);
  EXPECT_EQ(page("window.shownKeyword"), "moby");
  EXPECT_NE(page("document.getElementById('head').textContent").find("moby"), std::string::npos);
  EXPECT_NE(page("document.querySelectorAll('.book').length"), "0");
}

TEST_F(StoreSearchTest, Snapshots) {
  if (!HasCorpus()) GTEST_SKIP() << "no corpus";
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    StoreSearchRoutes::setHotWords(service->service(), {"Moby-Dick", "草枕", "Melville", "漱石"});
    open();
    screen->userSetting()->addSearchKeyword("whale"_ns);
    screen->userSetting()->addSearchKeyword("sea stories"_ns);
    screen->searchBarSearchButtonClicked(screen->searchBar());
    settle();
    TestKit::advance(0.5);
    EXPECT_SNAPSHOT(window, "store_search_panel");
    typeAndTick("mo");
    TestKit::advance(0.5);
    EXPECT_SNAPSHOT(window, "store_search_hints");
    hintList()->tableView_didSelectRowAtIndexPath(hintList()->tableView(), Path(0));
    screen->searchBar()->resignFirstResponder();
    settle();
    TestKit::advance(1.0);
    settle();
    EXPECT_SNAPSHOT(window, "store_search_results");
    screen->userSetting()->removeSearchKeyword("whale"_ns);
    screen->userSetting()->removeSearchKeyword("sea stories"_ns);
    screen->userSetting()->removeSearchKeyword("Moby-Dick"_ns);
    window->setRootViewController(nullptr);
    settle();
  }
}

}  // namespace
