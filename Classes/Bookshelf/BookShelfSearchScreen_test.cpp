// The shelf search screen against the local service: hot words, hints,
// history, the store page, the results' hint area.
#include <algorithm>

#include "Classes/Bookshelf/Header/BookShelfSearchViewController.h"
#include "Classes/Bookshelf/ShelfItems.h"
#include "Classes/Bookshelf/ShelfScreenSupport_test.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVBookFileProbe.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Header/StoreSearchRoutes.h"

using namespace shelf_screen_test;
namespace fs = std::filesystem;

namespace {

constexpr const char* kHintPath = "/store/v0/ios/query/hint";
constexpr const char* kHotPath = "/store/v0/ios/search/hot";

class SearchScreenTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    service = std::make_unique<ServiceFixture>();
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service->baseURL()),
                                                             kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    selectedIndex = 2;
    auto a = BookShelfViewController::shell();
    a.makeStoreSearchPage = [this](const Weak<NSObject>&) -> Ref<UIViewController> {
      ++pagesMade;
      return QVViewController::new_();
    };
    a.loadStorePage = [this](const Ref<UIViewController>&, const Ref<NSString>& url) { loads.push_back(S(url)); };
    a.notifyStorePageSearch = [this](const Ref<UIViewController>&, const Ref<NSString>& t) {
      notified.push_back(S(t));
    };
    a.reloadMainShelf = [this] { ++mainReloads; };
    BookShelfViewController::installShell(std::move(a));
  }
  void TearDown() override {
    settleNet();
    if (search && search->isViewLoaded()) search->view()->removeFromSuperview();
    search = nullptr;
    nav = nullptr;
    service.reset();
    QVServerURL::resetSharedInstance();
    ScreenTest::TearDown();
  }
  void settleNet() {
    for (int i = 0; i < 6; ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
    }
  }
  void open() {
    search = BookShelfSearchViewController::new_();
    search->view()->setFrame(window->bounds());
    window->addSubview(search->view());
    search->viewWillAppear(false);
    search->viewDidAppear(false);
    TestKit::advance(0.35);
    settleNet();
  }
  // Replaces the field's text as an edit.
  void edit(const std::string& text) {
    search->searchBar()->setText(NSString::fromUTF8(text));
    search->searchBar_textDidChange(search->searchBar(), NSString::fromUTF8(text));
  }
  int requests(const char* p) {
    int n = 0;
    for (const auto& e : service->log()) n += e.path == p;
    return n;
  }
  std::vector<std::string> hints() {
    std::vector<std::string> out;
    auto w = search->queryCompletionDataSource()->queryCompletionWords();
    if (w)
      for (const id& x : *w) out.push_back(S(as<NSString>(x)));
    return out;
  }
  std::vector<std::string> results() {
    std::vector<std::string> out;
    for (const id& item : ShelfItems(search->searchDataSource()->cellsArrayWithGroupId(0)))
      if (auto b = as<BookInfo>(item)) out.push_back(S(b->title()));
    return out;
  }
  std::vector<std::string> historyList() {
    std::vector<std::string> out;
    auto list = hub->userSetting()->searchHistory();
    for (const id& x : *list) out.push_back(S(as<NSString>(x)));
    return out;
  }

  std::unique_ptr<ServiceFixture> service;
  Ref<BookShelfSearchViewController> search;
  Ref<UINavigationController> nav;
  int pagesMade = 0, mainReloads = 0;
  std::vector<std::string> loads, notified;
};

TEST_F(SearchScreenTest, AnswersAreReadOnlyAsStringItemsOfAResultZero) {
  struct Case {
    const char* body;
    bool words;
    std::vector<std::string> items;
  } cases[] = {
      {R"({"result":0,"items":["a","b"]})", true, {"a", "b"}},
      {R"({"result":0,"items":["a",1,null,{"x":1},"c"]})", true, {"a", "c"}},
      {R"({"result":0,"items":[]})", true, {}},
      {R"({"result":1,"items":["a"]})", false, {}},
      {R"({"result":"0","items":["a"]})", false, {}},
      {R"({"items":["a"]})", false, {}},
      {R"({"result":0,"items":"a"})", false, {}},
      {R"(["a"])", false, {}},
      {"not json", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto words = BookShelfSearchViewController::wordsFromAnswer(NSData::dataWithBytes_length(c.body, strlen(c.body)));
    ASSERT_EQ(static_cast<bool>(words), c.words);
    if (!words) continue;
    std::vector<std::string> got;
    for (const id& w : *words) got.push_back(S(as<NSString>(w)));
    EXPECT_EQ(got, c.items);
  }
  EXPECT_EQ(S(BookShelfSearchViewController::percentEncoded("a&b c/漱"_ns)), "a%26b%20c%2F%E6%BC%B1");
}

TEST_F(SearchScreenTest, StartsWithHotWordsAndHistoryOverEmptyResults) {
  StoreSearchRoutes::setHotWords(service->service(), {"whale", "sea"});
  open();
  EXPECT_EQ(requests(kHotPath), 1);
  ASSERT_TRUE(search->hotWords());
  EXPECT_EQ(search->hotWords()->count(), 2u);
  EXPECT_FALSE(search->emptySearchView()->isHidden());
  EXPECT_EQ(search->extraInfoView()->frame().size.height, 30);
  EXPECT_FALSE(search->moreResultButton()->isHidden());
  auto tv = search->hotAndHistoryTableView();
  ASSERT_TRUE(tv);
  // Without history: one section of hot words.
  EXPECT_EQ(search->numberOfSectionsInTableView(tv), 1);
  EXPECT_EQ(S(search->tableView_titleForHeaderInSection(tv, 0)), L("STRING_SEARCH_HOT_SEARCH_HINTS"));
  EXPECT_EQ(search->tableView_editingStyleForRowAtIndexPath(tv, path(0)), UITableViewCellEditingStyleNone);
  hub->userSetting()->addSearchKeyword("moby"_ns);
  tv->reloadData();
  EXPECT_EQ(search->numberOfSectionsInTableView(tv), 2);
  EXPECT_EQ(S(search->tableView_titleForHeaderInSection(tv, 0)), L("STRING_SEARCH_HISTORY"));
  EXPECT_EQ(search->tableView_numberOfRowsInSection(tv, 1), 2);
  EXPECT_EQ(search->tableView_editingStyleForRowAtIndexPath(tv, path(0)), UITableViewCellEditingStyleDelete);
  // Deleting the last entry returns the table to one section.
  tv->layoutIfNeeded();
  search->tableView_commitEditingStyle_forRowAtIndexPath(tv, UITableViewCellEditingStyleDelete, path(0));
  EXPECT_TRUE(historyList().empty());
  EXPECT_EQ(search->numberOfSectionsInTableView(tv), 1);
}

TEST_F(SearchScreenTest, AFailedHotWordRequestLeavesThemAbsent) {
  service->injectFailure(kHotPath, 500);
  open();
  EXPECT_EQ(requests(kHotPath), 1);
  EXPECT_FALSE(search->hotWords());
  EXPECT_EQ(search->tableView_numberOfRowsInSection(search->hotAndHistoryTableView(), 0), 0);
}

TEST_F(SearchScreenTest, HintsAreAskedOnceASecondAndStaleOrFailedAnswersAreDropped) {
  StoreSearchRoutes::setStoreTitles(service->service(), {"ab one", "abc two", "xyz"});
  open();
  search->searchBar()->becomeFirstResponder();
  TestKit::typeText("a");
  TestKit::typeText("b");
  TestKit::typeText("c");
  EXPECT_TRUE(search->emptySearchView()->isHidden());
  ASSERT_TRUE(search->timer());
  EXPECT_EQ(requests(kHintPath), 0) << "nothing before the first tick";
  TestKit::advance(1.0);
  settleNet();
  EXPECT_EQ(requests(kHintPath), 1) << "three keystrokes, one request";
  EXPECT_EQ(hints(), (std::vector<std::string>{"abc two"}));
  TestKit::advance(2.0);
  settleNet();
  EXPECT_EQ(requests(kHintPath), 1) << "the same text is not asked again";
  EXPECT_FALSE(search->queryCompletionTableView()->isHidden());
  EXPECT_EQ(search->queryCompletionTableView()->frame().size.height, 44);

  // An answer for "ab" that arrives after "abc" was typed is dropped.
  edit("ab");
  service->injectDelay(kHintPath, 0.4);
  TestKit::advance(1.0);
  EXPECT_EQ(S(search->queryKeyword()), "ab");
  edit("abc");
  settleNet();
  EXPECT_EQ(requests(kHintPath), 2);
  EXPECT_EQ(hints(), (std::vector<std::string>{"abc two"})) << "the stale answer changed nothing";

  // A failure keeps the words there are.
  service->injectDelay(kHintPath, 0);
  service->injectFailure(kHintPath, 500);
  edit("x");
  TestKit::advance(1.0);
  settleNet();
  EXPECT_EQ(requests(kHintPath), 3);
  EXPECT_EQ(hints(), (std::vector<std::string>{"abc two"}));
  // Clearing the text asks nothing and shows the panel again.
  edit("");
  TestKit::advance(1.0);
  settleNet();
  EXPECT_EQ(requests(kHintPath), 3);
  EXPECT_FALSE(search->emptySearchView()->isHidden());
}

TEST_F(SearchScreenTest, TheStoreSearchTrimsRecordsAndLoadsOnceThenNotifies) {
  open();
  edit("   ");
  search->searchBarSearchButtonClicked(search->searchBar());
  EXPECT_EQ(pagesMade, 0) << "blanks only: nothing";
  edit("  a&b ");
  search->searchBarSearchButtonClicked(search->searchBar());
  ASSERT_TRUE(search->searchPageViewController());
  EXPECT_EQ(search->searchPageViewController()->view()->superview(), search->view());
  EXPECT_EQ(search->view()->subviews()->lastObject(), search->searchPageViewController()->view());
  EXPECT_TRUE(search->emptySearchView()->isHidden());
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0], service->baseURL() + "/hs/search/a%26b");
  EXPECT_TRUE(search->hasContent());
  EXPECT_EQ(historyList(), (std::vector<std::string>{"a&b"}));
  EXPECT_EQ(S(search->searchBar()->text()), "  a&b ") << "the field follows half a second later";
  TestKit::advance(0.5);
  EXPECT_EQ(S(search->searchBar()->text()), "a&b");
  EXPECT_EQ(results().size(), 0u);
  // An edit takes the page off the screen; the page object stays.
  edit("whale");
  EXPECT_FALSE(search->searchPageViewController()->view()->superview());
  // A second search goes to the loaded page.
  search->searchWithWebPageForSearchText("whale"_ns);
  EXPECT_EQ(loads.size(), 1u);
  EXPECT_EQ(notified, (std::vector<std::string>{"whale"}));
  EXPECT_EQ(pagesMade, 1);
  // Six entries at most, newest first, no duplicates.
  for (const char* w : {"1", "2", "3", "4", "5", "a&b"}) search->searchWithWebPageForSearchText(NSString::fromUTF8(w));
  EXPECT_EQ(historyList(), (std::vector<std::string>{"a&b", "5", "4", "3", "2", "1"}));
  // A history row searches its text and goes first.
  auto tv = search->hotAndHistoryTableView();
  tv->reloadData();
  tv->layoutIfNeeded();
  search->tableView_didSelectRowAtIndexPath(tv, NSIndexPath::indexPathForRow_inSection(3, 0));
  EXPECT_EQ(historyList().front(), "3");
  EXPECT_EQ(notified.back(), "3");
}

TEST_F(SearchScreenTest, ScrollingTakesTheKeyboardAway) {
  open();
  search->searchBar()->becomeFirstResponder();
  ASSERT_TRUE(search->searchBar()->isFirstResponder());
  search->webPageDidScroll(nullptr);
  EXPECT_FALSE(search->searchBar()->isFirstResponder());
  search->searchBar()->becomeFirstResponder();
  search->scrollViewDidScroll(search->collectionView());
  EXPECT_FALSE(search->searchBar()->isFirstResponder());
}

TEST_F(SearchScreenTest, ResultsInOneRowThenAllAndTheHintAreaAfterThem) {
  StoreSearchRoutes::setStoreTitles(service->service(), {"match a", "match b"});
  for (int i = 0; i < 5; ++i) addBook("match " + std::to_string(i));
  open();
  edit("match");
  EXPECT_EQ(results().size(), 3u);
  EXPECT_FALSE(search->moreResultButton()->isHidden());
  TestKit::advance(1.0);
  settleNet();
  ASSERT_EQ(hints().size(), 2u);
  EXPECT_EQ(search->queryCompletionTableView()->frame(), CGRectMake(0, 30, search->extraInfoView()->frame().size.width, 88));
  EXPECT_EQ(search->extraInfoView()->frame().size.height, 118);
  EXPECT_EQ(search->baseEdgeIntsets().bottom, 118);
  search->collectionView()->layoutIfNeeded();
  const CGFloat bottom = search->collectionView()->contentSize().height;
  EXPECT_EQ(CGRectGetMaxY(search->extraInfoView()->frame()), bottom) << "after the last row";
  search->onMoreResultButtonClick(nullptr);
  EXPECT_EQ(results().size(), 5u);
  EXPECT_TRUE(search->moreResultButton()->isHidden());
  EXPECT_EQ(search->queryCompletionTableView()->frame().origin.y, 0) << "the list moves up";
  EXPECT_EQ(search->extraInfoView()->frame().size.height, 88);
  // A hint tap searches its word trimmed.
  auto hintTable = search->queryCompletionTableView();
  hintTable->layoutIfNeeded();
  search->queryCompletionDataSource()->tableView_didSelectRowAtIndexPath(hintTable, path(1));
  EXPECT_EQ(historyList().front(), "match b");
  EXPECT_EQ(search->queryCompletionDataSource()->tableView_editingStyleForRowAtIndexPath(hintTable, path(0)),
            UITableViewCellEditingStyleNone);
  // Clearing turns the one-row mode back on.
  edit("");
  EXPECT_TRUE(search->searchDataSource()->oneLineOnlyBooks());
  EXPECT_TRUE(results().empty());
  // Opened from another page the screen lists nothing.
  selectedIndex = 1;
  edit("match");
  EXPECT_TRUE(results().empty());
}

TEST_F(SearchScreenTest, OnATabletHintsFillTwoColumnsAndPanelsSplit) {
  TestKit::useProfile("ipad");
  window = TestKit::makeKeyWindow();
  StoreSearchRoutes::setStoreTitles(service->service(), {"wa", "wb", "wc"});
  StoreSearchRoutes::setHotWords(service->service(), {"hot"});
  hub->userSetting()->addSearchKeyword("old"_ns);
  open();
  ASSERT_TRUE(search->hotTableView() && search->historyTableView());
  EXPECT_FALSE(search->hotAndHistoryTableView());
  EXPECT_EQ(search->hotTableView()->frame().size.width, std::round(window->bounds().size.width / 2));
  EXPECT_EQ(search->tableView_numberOfRowsInSection(search->historyTableView(), 0), 1);
  EXPECT_EQ(search->tableView_numberOfRowsInSection(search->hotTableView(), 0), 1);
  EXPECT_EQ(search->tableView_editingStyleForRowAtIndexPath(search->hotTableView(), path(0)),
            UITableViewCellEditingStyleNone);
  edit("w");
  TestKit::advance(1.0);
  settleNet();
  auto grid = search->queryCompletionCollectionView();
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->frame().size.height, 88) << "three words, two rows";
  grid->layoutIfNeeded();
  EXPECT_EQ(grid->numberOfItemsInSection(0), 3);
  auto cell = as<QueryCompletionCell>(grid->cellForItemAtIndexPath(path(2)));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->frame().size.width, grid->bounds().size.width / 2);
  EXPECT_EQ(S(cell->textLabel()->text()), "wc");
  search->queryCompletionDataSource()->collectionView_didSelectItemAtIndexPath(grid, path(2));
  EXPECT_EQ(loads.size(), 1u);
  EXPECT_NE(loads[0].find("/hd/search/wc"), std::string::npos);
}

TEST_F(SearchScreenTest, HintTapsAreTrimmedAndEmptyOnesIgnored) {
  StoreSearchRoutes::setStoreTitles(service->service(), {"  padded  ", "", "b"});
  open();
  auto hints = search->queryCompletionDataSource();
  hints->setQueryCompletionWords(NSArray::of({"  padded  "_ns, ""_ns}));
  search->refreshQueryCompletion();
  auto table = search->queryCompletionTableView();
  table->layoutIfNeeded();
  hints->tableView_didSelectRowAtIndexPath(table, path(1));
  EXPECT_EQ(pagesMade, 0) << "an empty hint searches nothing";
  hints->tableView_didSelectRowAtIndexPath(table, path(0));
  EXPECT_EQ(historyList(), (std::vector<std::string>{"padded"}));
  // No words: no rows, and the list is hidden.
  hints->setQueryCompletionWords(NSArray::array());
  search->refreshQueryCompletion();
  EXPECT_EQ(hints->tableView_numberOfRowsInSection(table, 0), 0);
  EXPECT_TRUE(table->isHidden());
}

TEST_F(SearchScreenTest, ATabletRowGrowsFromFourToSixWhenTurned) {
  TestKit::useProfile("ipad");
  window = TestKit::makeKeyWindow();
  for (int i = 0; i < 8; ++i) addBook("turn " + std::to_string(i));
  open();
  edit("turn");
  EXPECT_EQ(results().size(), 4u);
  // Five hints make three rows of the grid.
  search->queryCompletionDataSource()->setQueryCompletionWords(
      NSArray::of({"a"_ns, "b"_ns, "c"_ns, "d"_ns, "e"_ns}));
  search->refreshQueryCompletion();
  EXPECT_EQ(search->queryCompletionCollectionView()->frame().size.height, 132);
  TestKit::rotate(UIDeviceOrientationLandscapeLeft);
  search->didRotateFromInterfaceOrientation(UIInterfaceOrientationPortrait);
  EXPECT_EQ(results().size(), 6u);
  TestKit::rotate(UIDeviceOrientationPortrait);
}

TEST_F(SearchScreenTest, TheChooserMovesOnlyIntoAnotherGroupAndCancelPops) {
  auto g = addGroup("g");
  auto book = addBook("lonely", g->bookGroupID());
  nav = UINavigationController::alloc()->initWithRootViewController(main);
  nav->view()->setFrame(window->bounds());
  window->addSubview(nav->view());
  search = BookShelfSearchViewController::new_();
  nav->pushViewController_animated(search, false);
  TestKit::advance(0.5);
  settleNet();
  auto chooser = BookShelfSelectGroupViewController::new_();
  chooser->setBookInfo(book);
  search->bookShelfSelectGroupViewController_didSelectGroup(chooser, g->bookGroupID());
  EXPECT_EQ(mainReloads, 0) << "the same group only closes";
  search->bookShelfSelectGroupViewController_didSelectGroup(chooser, 0);
  EXPECT_EQ(mainReloads, 1);
  EXPECT_EQ(book->bookGroupId(), 0);
  EXPECT_FALSE(lib->bookGroupById(g->bookGroupID()));
  // Opening a found book hands over only its id.
  auto context = search->prepareForOpeningBook_andBookInfo(nullptr, book);
  EXPECT_EQ(context->count(), 1u);
  EXPECT_EQ(context->objectForKey("book_id"_ns), book->bookID());
  search->onCancelButtonClick(nullptr);
  TestKit::advance(0.5);
  EXPECT_EQ(nav->topViewController(), main);
  Weak<BookShelfSearchViewController> weak = search;
  search = nullptr;
  TestKit::runUntilIdle();
  EXPECT_FALSE(weak.lock()) << "the timer holds no screen";
}

TEST_F(SearchScreenTest, CaseIsFoldedBeyondAscii) {
  addBook("L'école des femmes");
  addBook("Große Straße");
  addBook("ΟΔΥΣΣΕΙΑ");
  auto plain = addBook("Plain");
  plain->setEditor("Ed Itor"_ns);
  lib->updateBookInfo(plain);
  open();
  search->searchDataSource()->setOneLineOnlyBooks(false);
  struct Case {
    const char* query;
    std::vector<std::string> titles;
  } cases[] = {
      {"ÉCOLE", {"L'école des femmes"}}, {"strasse", {"Große Straße"}}, {"οδυσσεια", {"ΟΔΥΣΣΕΙΑ"}},
      {"itor", {"Plain"}},               {"ecole", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    edit(c.query);
    EXPECT_EQ(results(), c.titles);
  }
}

TEST_F(SearchScreenTest, TheShelfsNoticesLeaveTheSearchAsItIs) {
  addBook("whale one");
  open();
  edit("whale");
  ASSERT_EQ(results().size(), 1u);
  auto center = NSNotificationCenter::defaultCenter();
  for (int32_t mode : {1, 0, 1}) {
    hub->userSetting()->setBookShelfViewMode(mode);
    center->postNotificationName_object_userInfo(kBookShelfModeChanged, nullptr, nullptr);
  }
  for (const Ref<NSString>& name : std::vector<Ref<NSString>>{
           kBookShelfShowReadingProgressChanged, kBookShelfNeedReloadData, kSorvelAccountLoginFinishNotification,
           kSorvelAccountLogoutFinishNotification, kSorvelBookOpenAnimationComplete, kApplicationDidBecomeActive})
    center->postNotificationName_object_userInfo(name, nullptr, nullptr);
  TestKit::advance(1);
  settleNet();
  EXPECT_FALSE(search->existingRecentBooksViewController()) << "no strip on the search";
  EXPECT_FALSE(search->nightModeButton());
  EXPECT_EQ(results().size(), 1u);
}

TEST_F(SearchScreenTest, DeletingTheLastBookOfAGroupRemovesTheGroup) {
  auto solo = addGroup("solo");
  auto pair = addGroup("pair");
  auto a = addBook("gone a", solo->bookGroupID());
  auto b = addBook("gone b", pair->bookGroupID());
  addBook("stays", pair->bookGroupID());
  open();
  edit("gone");
  ASSERT_EQ(results().size(), 2u);
  auto source = search->searchDataSource();
  source->selectBookInfo(a);
  source->selectBookInfo(b);
  source->deleteSelected();
  EXPECT_TRUE(results().empty());
  EXPECT_FALSE(lib->bookGroupById(solo->bookGroupID())) << "emptied";
  EXPECT_TRUE(lib->bookGroupById(pair->bookGroupID())) << "still holds a book";
  EXPECT_TRUE(lib->createBookGroup("solo"_ns)) << "the name is free again";
}

TEST_F(SearchScreenTest, CorpusBooksAreFoundByTitleAndAuthor) {
  const fs::path corpus = fs::path(SORVEL_SOURCE_DIR) / ".." / "shared" / "corpus" / "epub";
  if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus";
  // Titles and authors come from the books themselves, read by the engines
  // (started here: an earlier test of the run may have stopped them).
  ASSERT_TRUE(DocKernelAdapter::initialize(nsstr(SORVEL_BINARY_DIR)));
  BookManager::setBookFileProbe(QVBookFileProbe::new_());
  struct ProbeReset {
    ~ProbeReset() {
      BookManager::setBookFileProbe(nullptr);
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
  } reset;
  for (const char* name : {"moby-dick.epub", "moby-dick-mo.epub", "kusamakura-japanese-vertical-writing.epub"}) {
    auto b = lib->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(NSString::fromUTF8((corpus / name).string())),
                                                       false);
    ASSERT_TRUE(b) << name;
  }
  for (const auto& e : fs::directory_iterator(corpus))
    if (e.path().filename().string().rfind("moby", 0) != 0 && e.path().filename().string().rfind("kusa", 0) != 0)
      lib->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(NSString::fromUTF8(e.path().string())), false);
  open();
  search->searchDataSource()->setOneLineOnlyBooks(false);
  auto files = [&] {
    std::vector<std::string> out;
    for (const id& item : ShelfItems(search->searchDataSource()->cellsArrayWithGroupId(0)))
      if (auto b = as<BookInfo>(item)) out.push_back(fs::path(S(b->bookURL())).filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  struct Case {
    const char* query;
    std::vector<std::string> files;
  } cases[] = {
      {"moby", {"moby-dick-mo.epub", "moby-dick.epub"}},
      {"MELVILLE", {"moby-dick-mo.epub", "moby-dick.epub"}},
      {"漱石", {"kusamakura-japanese-vertical-writing.epub"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    edit(c.query);
    auto got = files();
    for (const auto& want : c.files) EXPECT_NE(std::find(got.begin(), got.end(), want), got.end()) << want;
  }
  // The local-only filter hides a book that is only on the cloud shelf.
  edit("moby");
  Ref<BookInfo> mo;
  for (const id& item : ShelfItems(search->searchDataSource()->cellsArrayWithGroupId(0)))
    if (auto b = as<BookInfo>(item); b && fs::path(S(b->bookURL())).filename() == "moby-dick-mo.epub") mo = b;
  ASSERT_TRUE(mo);
  mo->setDownloadStatus(0);
  lib->updateBookInfo(mo);
  hub->userSetting()->setBookShelfStatusFilter(1);
  search->searchDataSource()->loadBooks();
  EXPECT_EQ(files(), (std::vector<std::string>{"moby-dick.epub"}));
}

}  // namespace

#include "Classes/Bookshelf/Header/BookShelfPreferenceViewController.h"
#include "Classes/Bookshelf/UserGuide/Header/UserGuideBooksViewController.h"
#include "Platform/Foundation/Header/NSPropertyList.h"

namespace {

class StripHostForSnapshots : public NSObject, public RecentBooksViewControllerDelegate {
  NS_CLASS(StripHostForSnapshots, NSObject)
 public:
  std::vector<Ref<BookInfo>> books;
  Ref<NSArray> recentBookInfosForRecentBooksViewController(const Ref<RecentBooksViewController>&) override {
    auto list = NSMutableArray::array();
    for (const auto& b : books) list->addObject(b);
    return list;
  }
  void recentBooksViewController_didClickCell_withBookInfo(const Ref<RecentBooksViewController>&,
                                                           const Ref<RecentBookCoverView>&, const Ref<BookInfo>&) override {}
  void recentBooksViewController_didLongPressCell_withBookInfo(const Ref<RecentBooksViewController>&,
                                                               const Ref<RecentBookCoverView>&,
                                                               const Ref<BookInfo>&) override {}
};

// Writes a view's picture under snapshots/shelf/<profile>/.
void Snap(const Ref<UIView>& view, const std::string& name) {
  auto dir = fs::path(SORVEL_SNAPSHOT_DIR) / "shelf" / TestKit::currentProfile().name;
  fs::create_directories(dir);
  view->layoutIfNeeded();
  auto png = UIImagePNGRepresentation(renderView(view, TestKit::currentProfile().scale));
  ASSERT_TRUE(png);
  png->writeToFile_atomically(NSString::fromUTF8((dir / (name + ".png")).string()), true);
}

TEST_F(SearchScreenTest, Snapshots) {
  StoreSearchRoutes::setHotWords(service->service(), {"Moby-Dick", "Kusamakura", "Whale songs", "三体"});
  StoreSearchRoutes::setStoreTitles(service->service(), {"The whale", "Whale songs", "White whale notes"});
  std::vector<Ref<BookInfo>> books;
  for (const char* t : {"Whale tales", "The whale road", "Whales of the north", "A whale's year", "Ocean notes"})
    books.push_back(addBook(t));
  hub->userSetting()->addSearchKeyword("melville"_ns);
  hub->userSetting()->addSearchKeyword("漱石"_ns);
  auto fiction = NSMutableDictionary::dictionary(), publish = NSMutableDictionary::dictionary();
  const char* serials[] = {"The river town", "Night market", "Cloud sword", "Letters home", "Tea house"};
  const char* titles[] = {"Moby-Dick", "Kusamakura", "War and Peace", "Le Grand Meaulnes", "Pride and Prejudice"};
  for (int i = 0; i < 5; ++i) {
    const auto key = NSString::fromUTF8(std::to_string(i + 1));
    fiction->setObject_forKey(NSDictionary::of({{"show_title"_ns, NSString::fromUTF8(serials[i])}}), key);
    publish->setObject_forKey(NSDictionary::of({{"show_title"_ns, NSString::fromUTF8(titles[i])}}), key);
  }
  fs::create_directories(S(AccountManager::globalUserDataDir()));
  NSPropertyListSerialization::writePropertyList_toFile(NSDictionary::of({{"publish"_ns, publish}, {"fiction"_ns, fiction}}),
                                                        AccountManager::userGuideCacheDataDir(), nullptr);
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    open();
    Snap(search->view(), "search-hot-and-history");
    edit("whale");
    TestKit::advance(1.0);
    settleNet();
    search->view()->layoutIfNeeded();
    search->collectionView()->layoutIfNeeded();
    Snap(search->view(), "search-results-with-hints");
    search->view()->removeFromSuperview();
    search = nullptr;

    auto host = StripHostForSnapshots::new_();
    for (size_t n : {0u, 1u, 4u}) {
      host->books.assign(books.begin(), books.begin() + static_cast<long>(n));
      auto strip = RecentBooksViewController::new_();
      strip->setDelegate(Weak<RecentBooksViewControllerDelegate>(host));
      strip->view()->setFrame(CGRectMake(0, 0, window->bounds().size.width, TestKit::currentProfile().name == std::string("ipad") ? 230 : 170));
      window->addSubview(strip->view());
      strip->loadData();
      Snap(strip->view(), "strip-" + std::to_string(n));
      strip->view()->removeFromSuperview();
    }

    auto menu = BookShelfAddMoreViewController::new_();
    menu->view()->setFrame(window->bounds());
    window->addSubview(menu->view());
    Snap(menu->view(), "menu");
    menu->view()->removeFromSuperview();

    auto prefs = BookShelfPreferenceViewController::new_();
    prefs->view()->setFrame(CGRectMake(0, 0, QVLayoutBase::isPadIdiom() ? 500 : window->bounds().size.width, 300));
    prefs->viewDidLoad();
    window->addSubview(prefs->view());
    Snap(prefs->view(), "preferences");
    prefs->view()->removeFromSuperview();

    auto chooser = BookshelfModeViewController::new_();
    chooser->view()->setFrame(window->bounds());
    chooser->viewDidLoad();
    window->addSubview(chooser->view());
    Snap(chooser->view(), "mode-chooser");
    chooser->view()->removeFromSuperview();

    auto guide = UserGuideBooksViewController::new_();
    guide->view()->setFrame(window->bounds());
    window->addSubview(guide->view());
    Snap(guide->view(), "guide");
    guide->userGuideCellDidClicked(guide->arrCells()->objectAtIndexAs<UserGuideCell>(0));
    Snap(guide->view(), "guide-chosen");
    guide->view()->removeFromSuperview();
  }
}

}  // namespace
