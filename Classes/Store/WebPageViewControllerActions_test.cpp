// What the store page screen does for its page's bridge calls: the toolbar
// and title, messages, opening pages, books and serials, sharing, the
// shelf, downloads and purchases, and the purchase task's states.
#include "Classes/Store/Header/WebPageViewController.h"

#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Controls/Header/QVProgressHUD.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Purchase/Header/RecordingDownloadManager.h"
#include "Classes/Purchase/Header/RechargeManager.h"
#include "Classes/Purchase/Header/VelcoinConformViewController.h"
#include "Classes/Purchase/Header/VelcoinRechargeViewController.h"
#include "Classes/Store/Compose/Header/RecommendBooksViewController.h"
#include "Classes/Store/Compose/Header/WriteCommentViewController.h"
#include "Classes/Store/Header/MultiWebPageViewController.h"
#include "Classes/Store/Tests/StorePageFixture.h"
#include "Classes/TestSupport/Header/TestAlertQueue.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Service/Core/Header/SerialRoutes.h"

namespace {

// The front alert's title, message and cancel button.
std::string describe(const Ref<QVAlertViewController>& a) {
  return a ? S(a->alertTitle()) + "|" + S(a->message()) + "|" + S(a->cancelButtonTitle()) : "";
}

}  // namespace

class WebPageActionsTest : public StorePageTest {
 protected:
  void SetUp() override {
    StorePageTest::SetUp();
    lib = hub->bookManager();
    downloads = RecordingDownloadManager::new_();
    lib->setDownloadManager(downloads);
    log = test_support::TestAlertQueue::install();
    VelcoinPurchaseTask::clearStartedTasks();
    VelcoinPurchaseTask::setRecordOnly(true);
    SNSShareManager::defaultManager()->reset();
  }
  void TearDown() override {
    QVAlertViewController::installQueue({});
    VelcoinPurchaseTask::setRecordOnly(false);
    VelcoinPurchaseTask::clearStartedTasks();
    SNSShareManager::defaultManager()->reset();
    for (auto t : tokens) NSNotificationCenter::defaultCenter()->removeObserver(t);
    lib = nullptr;
    downloads = nullptr;
    StorePageTest::TearDown();
  }
  static std::string hud(const Ref<UIView>& view) {
    auto h = QVProgressHUD::HUDForView(view);
    if (!h || !UIView_QVExtend::qvIsShowingHUD(view)) return "";
    return h->labelText() && h->labelText()->length() ? S(h->labelText()) : "busy";
  }
  static std::string L(const char* key) { return S(NSLocalizedString(NSString::fromUTF8(key), nullptr)); }
  // The page's events of that name as the page heard them.
  static void listen(const Ref<WebPageViewController>& page, const std::string& event) {
    eval(page, "window.heard = window.heard || []; Qv.setListener('" + event + "'); handlers['" + event +
                   "'] = function(d) { heard.push('" + event + ":' + JSON.stringify(d)); };");
  }
  static std::string heard(const Ref<WebPageViewController>& page) {
    return eval(page, "(window.heard || []).join('|')");
  }
  Ref<BookInfo> addBook(const char* bookID, NSInteger status, const char* contentType) {
    auto book = BookInfo::alloc()->init();
    book->setBookID(NSString::fromUTF8(bookID));
    book->setTitle("A store book"_ns);
    book->setAuthor(""_ns);
    book->setEditor(""_ns);
    book->setBookURL(""_ns);
    book->setOwner(""_ns);
    book->setContentType(NSString::fromUTF8(contentType));
    book->setFormat(kBookFormatEPUB);
    book->setBookType(kBookTypeNormal);
    book->setDownloadStatus(status);
    book->setReadingProgress(-1);
    EXPECT_TRUE(lib->addStoreBookInfo(book));
    return book;
  }

  Ref<BookManager> lib;
  Ref<RecordingDownloadManager> downloads;
  Ref<test_support::TestAlertQueue> log;
  std::vector<id> tokens;
};

// ---------------------------------------------------------- the toolbar

TEST_F(WebPageActionsTest, TheRightButtonFollowsThePage) {
  auto page = open("hs/market");
  auto right = page->rightButton();
  struct Case {
    const char* json;
    bool hidden;
    const char* title;  // nullptr: an image and no title
    const char* image;
  } cases[] = {
      {"{\"add\": true, \"text\": \"Edit\"}", false, "Edit", nullptr},
      {"{\"add\": false, \"text\": \"Edit\"}", true, nullptr, nullptr},
      {"{\"add\": true}", false, "Edit", nullptr},  // keeps its look
      {"{\"add\": true, \"text\": \"cart_add\"}", false, "", "v4_store_cart_add"},
      {"{\"add\": true, \"text\": \"CART_REMOVE\"}", false, "", "v4_store_cart_remove"},
      {"{\"add\": true, \"text\": \"Publish_Feed\"}", false, "", "v4_store_publish_feed"},
      {"{\"add\": true, \"text\": \"search\"}", false, "", "v4_toolbar_search"},
      {"{\"add\": true, \"text\": \"答疑\"}", false, "答疑", nullptr},
      {"{}", true, nullptr, nullptr},
      {"not json", true, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    page->javaScriptApi_button(page->jsApi(), NSString::fromUTF8(c.json));
    EXPECT_EQ(right->isHidden(), c.hidden) << c.json;
    if (c.hidden) continue;
    if (c.title) EXPECT_EQ(S(right->titleForState(UIControlStateNormal)), c.title) << c.json;
    if (c.image) {
      EXPECT_TRUE(right->imageForState(UIControlStateNormal)) << c.json;
      EXPECT_EQ(right->imageForState(UIControlStateNormal), UIImage::imageNamed(NSString::fromUTF8(c.image))) << c.json;
    }
  }
  page->javaScriptApi_button(page->jsApi(), "{\"add\": true, \"text\": \"答疑\"}"_ns);
  EXPECT_TRUE(right->titleColorForState(UIControlStateNormal)->isEqual(
      UIColor::colorWithRed_green_blue_alpha(49 / 255.0, 94 / 255.0, 158 / 255.0, 1)));

  // A tap: the page hears "button"; for SEARCH the shelf search opens.
  listen(page, "button");
  page->javaScriptApi_button(page->jsApi(), "{\"add\": true, \"text\": \"Edit\"}"_ns);
  page->onRightButtonClick(right);
  settle();
  EXPECT_EQ(heard(page), "button:undefined");
  auto search = QVViewController::alloc()->init();
  WebPageShellAnswers answers;
  answers.makeSearchScreen = [search]() -> Ref<UIViewController> { return search; };
  WebPageViewController::installShellAnswers(answers);
  page->javaScriptApi_button(page->jsApi(), "{\"add\": true, \"text\": \"Search\"}"_ns);
  page->onRightButtonClick(right);
  settle();
  EXPECT_EQ(top(), search);
  EXPECT_EQ(heard(page), "button:undefined") << "no second event";
}

TEST_F(WebPageActionsTest, TitleProgressAndToasts) {
  auto page = open("hs/market");
  page->javaScriptApi_setTitle(page->jsApi(), "全部图书"_ns);
  EXPECT_EQ(S(page->titleLabel()->text()), "全部图书");
  EXPECT_EQ(S(page->title()), "全部图书");
  page->javaScriptApi_showProgress(page->jsApi(), true);
  EXPECT_EQ(hud(page->view()), "busy");
  page->javaScriptApi_showProgress(page->jsApi(), false);
  TestKit::advance(1);
  EXPECT_EQ(hud(page->view()), "");
  page->javaScriptApi_pageLoading(page->jsApi(), true);
  EXPECT_EQ(hud(page->mainWebView()), "busy");  // the loading form
  page->javaScriptApi_pageLoading(page->jsApi(), false);
  TestKit::advance(1);
  EXPECT_EQ(hud(page->mainWebView()), "");
  // The toast shows on the top screen of the main screen's navigation.
  page->javaScriptApi_showToast(page->jsApi(), "已加入书架"_ns);
  EXPECT_EQ(hud(page->view()), "已加入书架");
  TestKit::advance(2);
  EXPECT_EQ(hud(page->view()), "");
  EXPECT_EQ(page->javaScriptApiGetWebView(page->jsApi()), page->mainWebView());
}

TEST_F(WebPageActionsTest, FinishingARequestTellsEveryPageAndGoesBack) {
  std::vector<std::string> posted;
  tokens.push_back(NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      NeedNotifyDataForAllWebPages, nullptr, nullptr, [&posted](const Ref<NSNotification>& n) {
        auto info = n->userInfo();
        auto data = info ? info->objectForKey("data"_ns) : nullptr;
        posted.push_back(S(as<NSString>(info->objectForKey("event"_ns))) + ":" +
                         (data ? S(as<NSDictionary>(data) ? as<NSDictionary>(data)->objectForKey("n"_ns)->description()
                                                          : "?"_ns)
                               : "-"));
      }));
  auto below = open("hs/market");
  listen(below, "wakeUp");
  auto page = open("hs/feed");
  page->javaScriptApi_requestFinish(page->jsApi(), "{\"n\": 7}"_ns);
  settle();
  EXPECT_EQ(posted, std::vector<std::string>{"wakeUp:7"});
  EXPECT_EQ(top(), below);
  EXPECT_NE(heard(below).find("wakeUp:{\"n\":7}"), std::string::npos) << heard(below);
  // Empty: nothing posted, the page still closes.
  auto again = open("hs/feed");
  again->javaScriptApi_requestFinish(again->jsApi(), ""_ns);
  settle();
  EXPECT_EQ(posted.size(), 1u);
  EXPECT_EQ(top(), below);
  below->javaScriptApiGoBack(below->jsApi());
  settle();
  EXPECT_EQ(top(), navigator);
}

// -------------------------------------------------------- opening pages

TEST_F(WebPageActionsTest, OpeningPagesUserPagesAndChapterLists) {
  auto page = open("hs/market");
  const size_t depth = nav->viewControllers()->count();
  page->javaScriptApi_open(page->jsApi(), "{\"url\": \"hs/user/12\"}"_ns);
  settle();
  EXPECT_EQ(nav->viewControllers()->count(), depth) << "a user page opens nothing";
  page->javaScriptApi_open(page->jsApi(), "{\"url\": \"/hs/fiction/book/9001/toc?from=store\"}"_ns);
  settle();
  auto list = as<ReadingFictionChapterViewController>(top());
  ASSERT_TRUE(list) << "the serial's chapter list";
  EXPECT_EQ(S(list->bookId()), "9001");
  list->onBackButtonClick(list->backButton());
  settle();
  EXPECT_EQ(top(), page);
  page->javaScriptApi_open(page->jsApi(), "{\"url\": \"../hs/channel/free\", \"title\": \"Free\"}"_ns);
  settle();
  auto opened = as<WebPageViewController>(top());
  ASSERT_TRUE(opened && opened != page);
  EXPECT_EQ(S(opened->title()), "Free");
  EXPECT_EQ(S(opened->url()), root() + "hs/channel/free");
  EXPECT_TRUE(opened->loaded());
  // Several pages at once: a multi-page screen at the given channel.
  opened->javaScriptApi_openMultiPages(
      opened->jsApi(),
      "{\"position\": 1, \"data\": [{\"url\": \"hs/channel/new\", \"title\": \"新书\"},"
      " {\"url\": \"hs/channel/free\", \"title\": \"免费\"}, {\"url\": \"hs/channel/all\", \"title\": \"全部\"}]}"_ns);
  settle();
  auto multi = as<MultiWebPageViewController>(top());
  ASSERT_TRUE(multi);
  EXPECT_EQ(multi->selectedIndex(), 1);
  EXPECT_EQ(S(as<WebPageViewController>(multi->webPageViews()->objectAtIndex(1))->url()), root() + "hs/channel/free");
  opened->javaScriptApi_openMultiPages(opened->jsApi(), "{\"position\": 0, \"data\": []}"_ns);
  settle();
  EXPECT_EQ(top(), multi) << "an empty list opens nothing";
}

// ---------------------------------------------------------------- books

TEST_F(WebPageActionsTest, ReadingABookOrASerial) {
  auto page = open("hs/market");
  std::vector<std::string> asked;
  WebPageShellAnswers answers;
  answers.requestViewChange = [&](int32_t tag, const Ref<NSDictionary>& p) {
    auto chapter = p->objectForKey("chapter_id"_ns);
    asked.push_back(std::to_string(tag) + ":" + S(as<NSString>(p->objectForKey("book_id"_ns))) +
                    (chapter ? ":" + S(as<NSNumber>(chapter)->stringValue()) : ""));
  };
  WebPageViewController::installShellAnswers(answers);
  page->javaScriptApi_readBook(page->jsApi(), "{\"params\": {\"bookUuid\": \"sorvel-t1\"}}"_ns);
  EXPECT_EQ(asked, std::vector<std::string>{"4:sorvel-t1"});
  asked.clear();

  // A serial the library lacks is added, then opened at the chapter.
  SerialRoutes::makeGeneratedSerial(service->service(), 7001, 5);
  page->javaScriptApi_readBook(page->jsApi(), "{\"params\": {\"fictionId\": \"7001\", \"chapterIndex\": 3}}"_ns);
  EXPECT_EQ(hud(page->view()), "busy");  // "STRING_OPENING"
  EXPECT_TRUE(asked.empty());
  settle();
  EXPECT_EQ(asked, std::vector<std::string>{"4:7001:3"});
  EXPECT_EQ(hud(page->view()), "");
  EXPECT_EQ(lib->getBookInfoByBookID("7001"_ns)->downloadStatus(), kDownloadFinished);
  asked.clear();
  // Now in the library: opened at once.
  page->javaScriptApi_readBook(page->jsApi(), "{\"params\": {\"fictionId\": \"7001\", \"chapterIndex\": 1}}"_ns);
  EXPECT_EQ(asked, std::vector<std::string>{"4:7001:1"});
  asked.clear();
  // A serial the store does not have: the indicator goes, nothing opens,
  // and the library is asked once.
  const int before = requestsTo("/store/v0/fiction/detail/7999");
  page->javaScriptApi_readBook(page->jsApi(), "{\"params\": {\"fictionId\": \"7999\"}}"_ns);
  settle();
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(hud(page->view()), "");
  EXPECT_EQ(requestsTo("/store/v0/fiction/detail/7999"), before + 1);
  page->javaScriptApi_readBook(page->jsApi(), "{}"_ns);
  page->javaScriptApi_readBook(page->jsApi(), "[1,2"_ns);
  EXPECT_TRUE(asked.empty());
}

TEST_F(WebPageActionsTest, GettingABook) {
  auto page = open("hs/market");
  struct Case {
    const char* id;
    NSInteger status;  // -1: not in the library
    const char* contentType;
    bool answer;
    size_t queued;
  } library[] = {
      {"lib-a", kDownloadNotStarted, "full", true, 1}, {"lib-b", kDownloadPaused, "full", true, 1},
      {"lib-c", kDownloadFailed, "full", true, 1},     {"lib-d", kDownloadUpdatable, "full", true, 1},
      {"lib-e", kDownloadDownloading, "full", false, 0}, {"lib-f", kDownloadFinished, "full", false, 0},
  };
  for (const auto& c : library) {
    addBook(c.id, c.status, c.contentType);
    downloads->added.clear();
    int answered = 0;
    bool got = !c.answer;
    page->javaScriptApi_getBook_withCompletion(page->jsApi(), NSString::fromUTF8(c.id), [&](bool yes) {
      ++answered;
      got = yes;
    });
    EXPECT_EQ(answered, 1) << c.id;
    EXPECT_EQ(got, c.answer) << c.id;
    EXPECT_EQ(downloads->added.size(), c.queued) << c.id;
  }
  EXPECT_EQ(requestsTo("/store/v0/ios/book/lib-"), 0) << "nothing fetched for library books";

  // Store books: the free one buys the full book, the paid one its sample.
  struct Store {
    const char* id;
    const char* contentType;
    float price;
  } store[] = {{"sorvel-t1", "full", 0}, {"sorvel-t2", "trial", 1.2f}};
  for (const auto& c : store) {
    VelcoinPurchaseTask::clearStartedTasks();
    int answered = 0;
    bool got = false;
    page->javaScriptApi_getBook_withCompletion(page->jsApi(), NSString::fromUTF8(c.id), [&](bool yes) {
      ++answered;
      got = yes;
    });
    EXPECT_EQ(hud(page->view()), "busy");
    settle();
    auto started = VelcoinPurchaseTask::startedTasks();
    ASSERT_EQ(started.size(), 1u) << c.id;
    auto task = started[0];
    EXPECT_EQ(S(task->contentType()), c.contentType);
    EXPECT_EQ(task->price(), c.price);
    EXPECT_EQ(S(task->currency()), "CNY");
    EXPECT_EQ(S(task->channel()), "review_timeline");
    EXPECT_EQ(answered, 0);
    task->completePurchase();
    EXPECT_EQ(answered, 1);
    EXPECT_TRUE(got);
  }
  // A failed fetch: the message for a second, then no.
  int answered = 0;
  bool got = true;
  page->javaScriptApi_getBook_withCompletion(page->jsApi(), "no-such-book"_ns, [&](bool yes) {
    ++answered;
    got = yes;
  });
  settle();
  EXPECT_EQ(answered, 1);
  EXPECT_FALSE(got);
  EXPECT_EQ(hud(page->view()), L("FEEDS_GENERAL_ERR"));
  TestKit::advance(1.1);
  EXPECT_EQ(hud(page->view()), "");
  // An id that is no store id never reaches a request.
  page->javaScriptApi_getBook_withCompletion(page->jsApi(), "../x"_ns, [&](bool yes) {
    ++answered;
    got = yes;
  });
  EXPECT_EQ(answered, 2);
}

TEST_F(WebPageActionsTest, AnUnsupportedFormatAsksFirst) {
  auto page = open("hs/market");
  StoreBookRoutes::setBookAnswer(
      service->service(), "future",
      "{\"result\": 0, \"book\": {\"title\": \"Future\", \"price\": 0, \"revision\": \"1\", \"kernel\": \"99.0\"}}");
  struct Case {
    NSInteger button;  // 0 cancel, 1 upgrade, 2 continue
    bool answer;
    size_t tasks;
  } cases[] = {{0, false, 0}, {1, false, 0}, {2, true, 1}};
  for (const auto& c : cases) {
    VelcoinPurchaseTask::clearStartedTasks();
    log->alerts.clear();
    int answered = 0;
    bool got = false;
    page->javaScriptApi_getBook_withCompletion(page->jsApi(), "future"_ns, [&](bool yes) {
      ++answered;
      got = yes;
    });
    settle();
    ASSERT_EQ(log->alerts.size(), 1u);
    EXPECT_EQ(describe(log->front()), L("STRING_BOOK_STORE_UNSUPPORTED_FORMAT_TITLE") + "|" +
                                          L("STRING_BOOK_STORE_UNSUPPORTED_FORMAT_MSG") + "|" +
                                          L("STRING_CANCEL"));
    log->press(c.button);
    auto started = VelcoinPurchaseTask::startedTasks();
    EXPECT_EQ(started.size(), c.tasks) << c.button;
    for (auto& t : started) t->completePurchase();
    EXPECT_EQ(answered, 1) << c.button;
    EXPECT_EQ(got, c.answer) << c.button;
  }
}

TEST_F(WebPageActionsTest, PuttingBooksOnTheShelf) {
  auto page = open("hs/market");
  int posted = 0;
  tokens.push_back(NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      BookCountChangeNotification, nullptr, nullptr, [&posted](const Ref<NSNotification>&) { ++posted; }));
  struct Case {
    const char* json;
    bool answer;
    const char* contentType;
  } cases[] = {
      {"{\"source\": 1, \"source_id\": \"sorvel-t1\", \"title\": \"The Lighthouse Keeper\", \"authors\": \"S\","
       " \"cover\": \"c.png\", \"revision\": \"2\", \"trial\": \"t.epub\", \"price\": 0}",
       true, "full"},
      {"{\"source\": 1, \"source_id\": \"sorvel-t2\", \"title\": \"Notes on Rain\", \"price\": 120}", true, "trial"},
      {"{\"source\": 3, \"source_id\": \"sorvel-t3\"}", false, nullptr},
      {"{\"source\": 1, \"source_id\": \"../../x\"}", false, nullptr},
      {"{\"source\": 2, \"source_id\": \"7100\"}", false, nullptr},  // a serial the service lacks
      {"nonsense", false, nullptr},
  };
  for (const auto& c : cases) {
    const int before = posted;
    EXPECT_EQ(page->javaScriptApi_addBookToShelf(page->jsApi(), NSString::fromUTF8(c.json)), c.answer) << c.json;
    // The library announces the insert too.
    EXPECT_EQ(posted > before, c.answer) << c.json;
  }
  for (const auto& c : cases) {
    if (!c.contentType) continue;
    auto model = QVModelMapper::modelOfClass<AddBookToShelfModel>(NSString::fromUTF8(c.json));
    auto record = lib->getBookInfoByBookID(model->source_id());
    ASSERT_TRUE(record) << c.json;
    EXPECT_EQ(S(record->contentType()), c.contentType);
    EXPECT_FALSE(record->notOnShelf());
    EXPECT_EQ(record->downloadStatus(), kDownloadNotStarted);
  }
  auto first = lib->getBookInfoByBookID("sorvel-t1"_ns);
  EXPECT_EQ(S(first->coverURL()), "c.png");
  EXPECT_EQ(S(first->bookURL()), "t.epub");
  EXPECT_EQ(S(first->revision()), "2");
  // A serial the library holds goes back on the shelf.
  SerialRoutes::makeGeneratedSerial(service->service(), 7101, 3);
  bool added = false;
  lib->addFiction_withCompletion("7101"_ns, [&added](bool ok) { added = ok; });
  settle();
  ASSERT_TRUE(added);
  auto serial = lib->getBookInfoByBookID("7101"_ns);
  serial->setNotOnShelf(true);
  lib->updateBookInfo(serial);
  EXPECT_TRUE(page->javaScriptApi_addBookToShelf(page->jsApi(), "{\"source\": 2, \"source_id\": \"7101\"}"_ns));
  EXPECT_FALSE(lib->getBookInfoByBookID("7101"_ns)->notOnShelf());
}

// The detail page's shelf button handing a serial: the library adds it
// there and then, and the page shows the answer.
TEST_F(WebPageActionsTest, TheShelfButtonAddsASerial) {
  auto& core = service->service();
  SerialRoutes::makeGeneratedSerial(core, 7200, 3);
  SerialRoutes::setDetail(core, "7201", "{\"result\": 1, \"msg\": \"withdrawn\"}", 1);
  SerialRoutes::makeGeneratedSerial(core, 7202, 3);
  service->injectFailure("/store/v0/fiction/detail/7202", 500);
  auto page = open("hs/book/0?source=1&source_id=sorvel-t1");
  ASSERT_TRUE(page->loaded());
  const std::string added = eval(page, "texts.added"), failed = eval(page, "texts.failed");
  ASSERT_NE(added, failed);
  int posted = 0;
  tokens.push_back(NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      BookCountChangeNotification, nullptr, nullptr, [&posted](const Ref<NSNotification>&) { ++posted; }));
  auto recordsOf = [this](const std::string& bookID) {
    int n = 0;
    auto all = lib->allBookInfos();
    for (const id& o : *all) n += S(as<BookInfo>(o)->bookID()) == bookID;
    return n;
  };
  struct Case {
    const char* serial;
    bool added;
  } cases[] = {
      {"7200", true},
      {"7200", true},   // a second tap: still one record
      {"7201", false},  // refused by the service
      {"7202", false},  // the service fails
      {"7299", false},  // unknown there
  };
  for (const auto& c : cases) {
    const int before = posted;
    eval(page, std::string("book = {source: 2, source_id: '") + c.serial + "'};");
    tapElement(page, "shelf");
    EXPECT_EQ(hud(page->view()), c.added ? added : failed) << c.serial;
    EXPECT_EQ(posted > before, c.added) << c.serial;
    EXPECT_EQ(recordsOf(c.serial), c.added ? 1 : 0) << c.serial;
    TestKit::advance(1.5);  // the toast goes
    EXPECT_EQ(hud(page->view()), "") << c.serial;
  }
  auto serial = lib->getBookInfoByBookID("7200"_ns);
  ASSERT_TRUE(serial);
  EXPECT_TRUE(serial->isFictionBook());
  EXPECT_FALSE(serial->notOnShelf());
  EXPECT_EQ(S(serial->title()), "Serial 7200");
  EXPECT_EQ(serial->downloadStatus(), 5);
}

// -------------------------------------------------------------- sharing

TEST_F(WebPageActionsTest, SharingAStoreBookAndAPage) {
  auto page = open("hs/market");
  StoreBookRoutes::setBookAnswer(service->service(), "shared",
                                 "{\"result\": 0, \"book\": {\"title\": \"Shared\", \"authors\": \"A\", \"cover\":"
                                 " \"http://x/c.png\", \"rights\": \"Pub\", \"content\": \"C\", \"summary\": \"S\","
                                 " \"sid\": \"s-42\"}}");
  page->javaScriptApi_shareSNS(page->jsApi(), "shared"_ns);
  settle();
  auto share = SNSShareManager::defaultManager();
  ASSERT_EQ(share->requests().size(), 1u);
  auto payload = share->requests()[0].payload;
  EXPECT_EQ(share->requests()[0].over.lock(), page);
  EXPECT_EQ(S(as<NSString>(payload->objectForKey("book_url"_ns))),
            S(QVServerURL::sharedInstance()->publicSite()) + "book/s-42");
  EXPECT_EQ(S(as<NSString>(payload->objectForKey("description"_ns))), "S");
  EXPECT_EQ(S(as<NSString>(payload->objectForKey("book_author"_ns))), "A");
  EXPECT_EQ(S(as<NSString>(payload->objectForKey(kSNSShareKeyBookTitle))), "Shared");
  page->javaScriptApi_shareSNS(page->jsApi(), "no-such-book"_ns);  // a failed fetch shares nothing
  settle();
  EXPECT_EQ(share->requests().size(), 1u);
  page->javaScriptApi_share(page->jsApi(),
                            "{\"params\": {\"platform\": \"weibo\", \"url\": \"http://x/p\", \"title\": \"T\"}}"_ns);
  ASSERT_EQ(share->requests().size(), 2u);
  auto params = as<NSDictionary>(share->requests()[1].payload->objectForKey("share_model"_ns));
  ASSERT_TRUE(params);
  EXPECT_EQ(S(as<NSString>(params->objectForKey("url"_ns))), "http://x/p");
  EXPECT_EQ(page->currentViewControllerForSNSShare(), page);
  EXPECT_EQ(page->currentViewForSNSShare(), page->view());
}

// ------------------------------------------------------------ scrolling

TEST_F(WebPageActionsTest, ScrollingAndPullDownSwitches) {
  auto page = open("hs/market");
  std::vector<bool> main;
  WebPageShellAnswers answers;
  answers.enableMainScroll = [&main](bool on) { main.push_back(on); };
  WebPageViewController::installShellAnswers(answers);
  auto scroll = page->mainWebView()->scrollView();
  page->javaScriptApi_enableScroll(page->jsApi(), false);
  EXPECT_FALSE(scroll->isScrollEnabled());
  page->javaScriptApi_enableScroll(page->jsApi(), true);
  EXPECT_TRUE(scroll->isScrollEnabled());
  EXPECT_EQ(main, (std::vector<bool>{false, true}));
  ASSERT_EQ(page->refreshHeaderView()->superview(), scroll);
  page->javaScriptApi_enableDownPull(page->jsApi(), false);
  EXPECT_FALSE(page->enableDownPull());
  EXPECT_FALSE(page->refreshHeaderView()->superview());
  EXPECT_FALSE(scroll->bounces());
  page->javaScriptApi_enableDownPull(page->jsApi(), true);
  EXPECT_EQ(page->refreshHeaderView()->superview(), scroll);
  EXPECT_TRUE(scroll->bounces());
}

// --------------------------------------------------------- the currency

TEST_F(WebPageActionsTest, ATopUpRunsOneAtATime) {
  auto page = open("hs/market");
  std::vector<std::string> answers;
  auto record = [&answers](const Ref<NSDictionary>& d) {
    answers.push_back(d ? S(as<NSNumber>(d->objectForKey("result"_ns))->stringValue()) + "/" +
                              S(as<NSNumber>(d->objectForKey("balance"_ns))->stringValue())
                        : "nil");
  };
  page->javaScriptApi_recharge_withCompletion(page->jsApi(), 600, record);
  auto task = page->purchaseItem();
  ASSERT_TRUE(task);
  EXPECT_EQ(task->rechargeValue(), 600);
  EXPECT_EQ(VelcoinPurchaseTask::startedTasks().size(), 1u);
  page->javaScriptApi_recharge_withCompletion(page->jsApi(), 300, record);
  EXPECT_EQ(answers, std::vector<std::string>{"nil"}) << "a second top-up is answered at once";
  EXPECT_EQ(VelcoinPurchaseTask::startedTasks().size(), 1u);
  task->setBalance(1600);
  task->completePurchase();
  EXPECT_EQ(answers, (std::vector<std::string>{"nil", "0/1600"}));
  page->storePurchaseTask_stateChange(task, StorePurchaseStateFinished);
  EXPECT_FALSE(page->purchaseItem());
  // Cancelled, the page gets no result.
  page->javaScriptApi_recharge_withCompletion(page->jsApi(), 600, record);
  page->purchaseItem()->cancelPurchase();
  EXPECT_EQ(answers.back(), "nil");
}

TEST_F(WebPageActionsTest, PurchaseStates) {
  auto page = open("hs/market");
  std::vector<std::string> panels;
  WebPageShellAnswers answers;
  answers.showVelcoinConform = [&panels](const Ref<VelcoinPurchaseTask>&, const Ref<WebPageViewController>&) {
    panels.push_back("confirm");
  };
  answers.showRecharge = [&panels](const Ref<VelcoinPurchaseTask>&, const Ref<WebPageViewController>&) {
    panels.push_back("recharge");
  };
  WebPageViewController::installShellAnswers(answers);
  // The busy indicator shows its picture, not the key's text.
  struct Case {
    int32_t state;
    bool indicator;
    bool cleanUp;
    const char* alert;  // the alert's message key, "" none
    const char* panel;
  } cases[] = {
      {0, true, false, "", ""},   {1, true, false, "", ""},
      {2, true, false, "", ""},   {3, true, false, "", ""},
      {4, false, true, "", ""},   {5, false, true, "", ""},
      {6, true, false, "", ""},   {7, false, true, "STRING_PURCHASE_STATE_RESTORE_NOMORE", ""},
      {10, true, false, "", ""},  {14, true, false, "", ""},  // ignored: the indicator stays
      {8, false, true, "STRING_PURCHASE_STATE_RESTORE_FAIL", ""},
      {10, true, false, "", ""},  {9, false, false, "", "confirm"},
      {10, true, false, "", ""},  {11, false, false, "ACCOUNT_ERROR_MSG_WRONG_PWD", ""},
      {13, false, true, "无法验证购买凭据，请到阅豆中心尝试找回。", ""},
  };
  for (const auto& c : cases) {
    if (!page->purchaseItem()) page->javaScriptApi_recharge_withCompletion(page->jsApi(), 600, nullptr);
    auto task = page->purchaseItem();
    ASSERT_TRUE(task);
    log->alerts.clear();
    panels.clear();
    page->storePurchaseTask_stateChange(task, c.state);
    TestKit::advance(1);
    EXPECT_EQ(hud(page->view()), c.indicator ? "busy" : "") << c.state;
    EXPECT_EQ(page->purchaseItem() == nullptr, c.cleanUp) << c.state;
    if (*c.alert) {
      ASSERT_EQ(log->alerts.size(), 1u) << c.state;
      const std::string message = c.alert[0] >= 'A' && c.alert[0] <= 'Z' ? L(c.alert) : c.alert;
      EXPECT_EQ(S(log->alerts[0]->message()), message) << c.state;
    } else {
      EXPECT_TRUE(log->alerts.empty()) << c.state;
    }
    EXPECT_EQ(panels.empty() ? "" : panels[0], c.panel) << c.state;
    if (c.state == 13) EXPECT_EQ(S(log->alerts[0]->alertTitle()), "验证购买失败");
    if (c.state == 11) {
      // Its button brings the confirmation back.
      log->press(0);
      EXPECT_EQ(panels, std::vector<std::string>{"confirm"});
    }
  }
}

TEST_F(WebPageActionsTest, TheBalanceTooLowOpensTheTopUpWithTheBalance) {
  RechargeManager::registerWithAccountManager();
  AccountManager::resetSharedManager();
  BookManager::registerWithAccountManager();
  RechargeManager::registerWithAccountManager();
  hub = AccountManager::sharedManager();
  hub->postInit();
  signIn("reader@example.com", "tok");
  auto page = open("hs/market");
  Ref<VelcoinPurchaseTask> shown;
  WebPageShellAnswers answers;
  answers.showRecharge = [&shown](const Ref<VelcoinPurchaseTask>& t, const Ref<WebPageViewController>&) { shown = t; };
  WebPageViewController::installShellAnswers(answers);
  page->javaScriptApi_recharge_withCompletion(page->jsApi(), 600, nullptr);
  auto task = page->purchaseItem();
  page->storePurchaseTask_stateChange(task, StorePurchaseStateBalanceTooLow);
  settle();
  ASSERT_TRUE(hub->rechargeManager());
  EXPECT_EQ(shown, task);
  EXPECT_EQ(hud(page->view()), "");
  // The panels' blocks: cancel the order, or pass the chosen tier on.
  page->rechargeChoseItem(task, NSDictionary::of({{"productId"_ns, "tier-6"_ns}}));
  EXPECT_EQ(S(task->iapProductID()), "tier-6");
  // The confirmation's panel goes first; the task hears the answer after.
  auto panel = QVViewController::alloc()->init();
  page->modalController_withRect_roundRect_inView(panel, CGRectMake(0, 300, page->view()->bounds().size.width, 300),
                                                  false, page->view());
  TestKit::advance(1);
  page->velcoinConformConfirmed(task);
  EXPECT_FALSE(task->userConfirmed());
  settle();
  TestKit::advance(1);
  settle();
  EXPECT_TRUE(task->userConfirmed());
  page->velcoinConformCancelled(task);
  EXPECT_TRUE(task->cancelTimerArmed());
}

// Without the shell's own panels the page shows the currency's panels.
TEST_F(WebPageActionsTest, TheCurrencyPanelsAnswerTheTask) {
  auto page = open("hs/market");
  page->javaScriptApi_recharge_withCompletion(page->jsApi(), 600, nullptr);
  auto task = page->purchaseItem();
  ASSERT_TRUE(task);
  page->storePurchaseTask_stateChange(task, StorePurchaseStateConfirmPay);
  TestKit::advance(1);
  auto confirm = as<VelcoinConformViewController>(page->modalController());
  ASSERT_TRUE(confirm) << "the confirmation panel";
  EXPECT_EQ(confirm->velcoinPurchaseTask(), task);
  const CGRect bounds = page->view()->bounds();
  const CGRect frame = confirm->view()->convertRect_toView(confirm->view()->bounds(), page->view());
  EXPECT_EQ(frame.size.width, bounds.size.width) << "across the phone's width";
  EXPECT_EQ(frame.origin.y + frame.size.height, bounds.size.height) << "at the bottom";
  confirm->onConformButtonClick(confirm->conformButton());
  EXPECT_FALSE(task->userConfirmed()) << "only once the panel is down";
  settle();
  TestKit::advance(1);
  settle();
  EXPECT_FALSE(page->modalController());
  EXPECT_TRUE(task->userConfirmed());

  page->showRechargeController(task);
  TestKit::advance(1);
  auto topUp = as<VelcoinRechargeViewController>(page->modalController());
  ASSERT_TRUE(topUp) << "the top-up panel";
  EXPECT_FALSE(topUp->needShowBalance());
  topUp->onCancelButtonClick(topUp->cancelButton());
  EXPECT_TRUE(task->cancelTimerArmed()) << "the order is cancelled";
  TestKit::advance(1);
  EXPECT_FALSE(page->modalController());
  EXPECT_FALSE(page->purchaseItem()) << "the cancelled task is let go";
}

// ----------------------------------------------- composers and the feed

TEST_F(WebPageActionsTest, TheComposersAnswerThePage) {
  // The feed inside the main screen, as the app shows it.
  auto page = WebPageViewController::alloc()->initWithURL(NSString::fromUTF8(root() + "hs/feed"));
  page->setDelegate(Weak<NSObject>(navigator));
  navigator->addChildViewController(page);
  navigator->view()->addSubview(page->view());
  page->loadPage();
  settle();
  listen(page, "feedCommit");
  // The recommendation composer over the main screen, with the page's content.
  page->javaScriptApi_beginEditFeed(page->jsApi(), "{\"text\": \"Worth a read\"}"_ns);
  settle();
  auto feed = as<RecommendBooksViewController>(navigator->presentedViewController());
  ASSERT_TRUE(feed) << "the recommendation composer";
  EXPECT_EQ(S(feed->contentTextView()->text()), "Worth a read");
  page->recommendBooksViewController_sendData(feed, NSDictionary::of({{"id"_ns, "f1"_ns}}));
  settle();
  EXPECT_EQ(heard(page), "feedCommit:{\"id\":\"f1\"}");
  EXPECT_TRUE(navigator->presentedViewController()) << "sending leaves closing to the page";
  page->javaScriptApi_retryEditFeed(page->jsApi(), "{}"_ns);
  TestKit::tap(feed->cancelButton());
  settle();
  EXPECT_NE(heard(page).find("feedCommit:"), std::string::npos);
  EXPECT_FALSE(navigator->presentedViewController()) << "cancel closes the composer";

  // The review composer over this screen: its answer is the page's.
  std::vector<std::string> answers;
  auto record = [&answers](const Ref<NSDictionary>& d) {
    answers.push_back(d ? S(as<NSString>(d->objectForKey("book_id"_ns))) + "/" +
                              S(as<NSNumber>(d->objectForKey("operation"_ns))->stringValue())
                        : "nil");
  };
  page->javaScriptApi_publishComment_withCompletion(
      page->jsApi(), "{\"params\": {\"book_id\": \"sorvel-t2\", \"showTitle\": false}}"_ns, record);
  settle();
  auto review = as<WriteCommentViewController>(page->presentedViewController());
  ASSERT_TRUE(review) << "the review composer";
  TestKit::tap(review->cancelButton());
  settle();
  EXPECT_EQ(answers, (std::vector<std::string>{"sorvel-t2/0"}));
  EXPECT_FALSE(page->presentedViewController()) << "the composer closes";
  // No "params": the composer answers with nothing.
  page->javaScriptApi_publishComment_withCompletion(page->jsApi(), "{}"_ns, record);
  settle();
  review = as<WriteCommentViewController>(page->presentedViewController());
  ASSERT_TRUE(review);
  TestKit::tap(review->cancelButton());
  settle();
  EXPECT_EQ(answers.back(), "nil");
  // A page that cannot present answers with nothing at once.
  auto pushed = open("hs/market");  // pushed over the main screen
  page->javaScriptApi_publishComment_withCompletion(page->jsApi(), "{\"params\": {}}"_ns, record);
  EXPECT_EQ(answers.back(), "nil");
  EXPECT_EQ(answers.size(), 3u);
  // A page pushed over the main screen shows the recommendation itself.
  pushed->javaScriptApi_beginEditFeed(pushed->jsApi(), "{}"_ns);
  settle();
  EXPECT_TRUE(as<RecommendBooksViewController>(pushed->presentedViewController()));
  pushed->javaScriptApi_endEditFeed(pushed->jsApi(), "{}"_ns);
  settle();
  EXPECT_FALSE(pushed->presentedViewController());
}
