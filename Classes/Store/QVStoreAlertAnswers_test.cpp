// The alert with a store page against the local service: the page's
// bridge, only on the service's own origin; its commands and answers;
// getting a store book on every road.
#include "Classes/Store/Header/QVStoreAlertAnswers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Controls/Header/QVProgressHUD.h"
#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Purchase/Header/RecordingDownloadManager.h"
#include "Classes/Purchase/Header/StorePurchaseTask.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Classes/Store/Header/QVJavaScriptApi.h"
#include "Classes/TestSupport/Header/TestAlertQueue.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Header/StoreBookRoutes.h"

namespace {

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }
std::string L(const char* key) { return S(NSLocalizedString(NSString::fromUTF8(key), nullptr)); }

// The page keeps the envelopes it is handed, as "msgid:code:data".
constexpr const char* kPage =
    "<html><body style=\"margin:0;background:#ffffff\">"
    "<div style=\"padding:12px;font-size:17px;color:#333333\">Today's pick</div>"
    "<div style=\"padding:0 12px;font-size:14px;color:#666666\">Moby-Dick, or The Whale. "
    "A sailor's tale of the sea and of one captain's hunt.</div>"
    "<script src=\"/__sorvel_appapi/_hybrid_api.js\"></script>"
    "<script>window.answers = [];"
    "window['com.sorvel.fiction.handleMessage'] = function(m) {"
    "  answers.push(m.msgid + ':' + m.code + ':' + JSON.stringify(m.data)); };"
    "</script></body></html>";

using Queue = test_support::TestAlertQueue;

class WebAlertTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    BookManagerDB::closeDatabase();
    sandbox_.emplace("web-alert");
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    QVReadingSettingsHooks::reset();
    AccountManager::resetSharedManager();
    BookManager::registerWithAccountManager();
    hub = AccountManager::sharedManager();
    hub->postInit();
    lib = hub->bookManager();
    ASSERT_TRUE(lib);
    downloads = RecordingDownloadManager::new_();
    lib->setDownloadManager(downloads);

    service = std::make_unique<ServiceFixture>();
    ASSERT_TRUE(service->running());
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service->baseURL()),
                                                             kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    StoreBookRoutes::setPage(service->service(), "pick", kPage);

    queue = Queue::install();
    QVStoreAlertAnswers::install();
    QvAppURLProtocol::registerGlobal();
    // The web answers' side only: the purchases are held for the tests.
    VelcoinPurchaseTask::setRecordOnly(true);
    VelcoinPurchaseTask::clearStartedTasks();
    window = TestKit::makeKeyWindow();
  }
  void TearDown() override {
    settle();
    for (auto& a : queue->alerts)
      if (a->isViewLoaded()) a->view()->removeFromSuperview();
    queue = nullptr;
    window = nullptr;
    QVAlertViewController::installQueue({});
    QVAlertViewController::installWebAnswers({});
    QvAppURLProtocol::unregisterGlobal();
    VelcoinPurchaseTask::clearStartedTasks();
    VelcoinPurchaseTask::setRecordOnly(false);
    service.reset();
    QVServerURL::resetSharedInstance();
    downloads = nullptr;
    lib = nullptr;
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    sandbox_.reset();
    UITestCase::TearDown();
  }

  void settle() {
    for (int i = 0; i < 8; ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
    }
  }
  std::string pageURL(const std::string& host = "127.0.0.1") {
    std::string base = service->baseURL();
    const auto at = base.find("127.0.0.1");
    base.replace(at, 9, host);
    return base + "/store/v0/page/pick";
  }
  // The web alert as the bridge's page opens it, shown and loaded.
  Ref<QVAlertViewController> openWebAlert(const std::string& url, NSInteger width = 300, NSInteger height = 180) {
    QVAlertViewController::
        alertViewWithUrl_webViewWidth_webViewHeight_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_onDismiss_onCancel(
            NSString::fromUTF8(url), width, height, "Close"_ns, NSArray::of({"Buy"_ns}), NSIndexSet::indexSetWithIndex(1),
            nullptr, nullptr);
    auto alert = queue->front();
    if (!alert) return nullptr;
    show(alert);
    return alert;
  }
  void show(const Ref<QVAlertViewController>& alert) {
    auto view = alert->view();
    view->setFrame(CGRectMake(20, 100, view->bounds().size.width, view->bounds().size.height));
    window->addSubview(view);
    settle();
  }
  std::string eval(const Ref<QVAlertViewController>& alert, const std::string& script) {
    return S(alert->webView()->stringByEvaluatingJavaScriptFromString(NSString::fromUTF8(script)));
  }
  std::string answers(const Ref<QVAlertViewController>& alert) { return eval(alert, "answers.join('|')"); }
  int bookRequests() {
    int n = 0;
    for (const auto& e : service->log()) n += e.path.rfind("/store/v0/ios/book/", 0) == 0;
    return n;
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
  std::string hud(const Ref<UIView>& view) {
    auto h = QVProgressHUD::HUDForView(view);
    if (!h || !UIView_QVExtend::qvIsShowingHUD(view)) return "";
    // The busy form shows the loading picture, not its text.
    return h->labelText() && h->labelText()->length() ? S(h->labelText()) : "busy";
  }

  std::optional<test_support::TestSandbox> sandbox_;
  Ref<AccountManager> hub;
  Ref<BookManager> lib;
  Ref<RecordingDownloadManager> downloads;
  std::unique_ptr<ServiceFixture> service;
  Ref<Queue> queue;
  Ref<UIWindow> window;
};

TEST_F(WebAlertTest, ThePageOnTheServiceGetsTheBridgeAndTouchesOnceLoaded) {
  TestKit::useProfile("iphone6plus");
  QVAlertViewController::
      alertViewWithUrl_webViewWidth_webViewHeight_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_onDismiss_onCancel(
          NSString::fromUTF8(pageURL()), 300, 180, "Close"_ns, NSArray::of({"Buy"_ns}), nullptr, nullptr, nullptr);
  auto alert = queue->front();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->alertViewWidth(), 300);
  EXPECT_EQ(alert->iconType(), 0);
  EXPECT_FALSE(alert->alertTitle());
  EXPECT_FALSE(alert->message());
  auto view = alert->view();
  auto web = alert->webView();
  ASSERT_TRUE(web);
  EXPECT_EQ(web->superview(), view);
  EXPECT_TRUE(CGRectEqualToRect(web->frame(), CGRectMake(0, 8, 300, 180)));
  EXPECT_FALSE(web->isUserInteractionEnabled());
  EXPECT_DOUBLE_EQ(web->request()->timeoutInterval(), 100);
  // Buttons below the page: the running position is the page's height + 16.
  EXPECT_DOUBLE_EQ(alert->cancelButton()->frame().origin.y, 196);
  EXPECT_DOUBLE_EQ(view->bounds().size.height, 240);
  ASSERT_TRUE(alert->jsApi());
  EXPECT_TRUE(as<QVJavaScriptApi>(alert->jsApi())->answersPage());

  show(alert);
  EXPECT_TRUE(web->isUserInteractionEnabled());
  EXPECT_EQ(eval(alert, "typeof window.Qv"), "object");
  EXPECT_EQ(eval(alert, "typeof Qv.downloadBook + ',' + typeof Qv.alert + ',' + typeof Qv.showMenu"),
            "function,function,function");
  EXPECT_EQ(eval(alert, "typeof Qv.openBrowser + ',' + typeof Qv.getWebView"), "function,undefined");
  // The bridge's log is silenced at load start.
  EXPECT_EQ(eval(alert, "typeof Qv.log + ':' + Qv.log('x')"), "function:undefined");
}

TEST_F(WebAlertTest, TheOtherCommandsDoNothingInAnAlert) {
  auto alert = openWebAlert(pageURL());
  ASSERT_TRUE(alert);
  auto view = alert->view();
  alert->javaScriptApi_pageLoading(nullptr, true);
  EXPECT_EQ(hud(view), "busy");
  alert->javaScriptApi_pageLoading(nullptr, false);
  TestKit::advance(1);
  EXPECT_EQ(hud(view), "");
  EXPECT_EQ(alert->javaScriptApiGetWebView(nullptr), alert->webView());
  EXPECT_FALSE(alert->javaScriptApi_addBookToShelf(nullptr, "{}"_ns));
  int called = 0;
  auto count = [&](const Ref<NSDictionary>&) { ++called; };
  alert->javaScriptApi_recharge_withCompletion(nullptr, 600, count);
  alert->javaScriptApi_openInputView_withCompletion(nullptr, "{}"_ns, count);
  alert->javaScriptApi_publishComment_withCompletion(nullptr, "{}"_ns, count);
  alert->javaScriptApi_showProgress(nullptr, true);
  alert->javaScriptApi_open(nullptr, "{\"url\":\"http://example.com/\"}"_ns);
  settle();
  EXPECT_EQ(called, 0);
  EXPECT_EQ(hud(view), "");
  EXPECT_EQ(queue->alerts.size(), 1u);
}

TEST_F(WebAlertTest, APageWithoutTheBridgeKeepsItsOwnLog) {
  StoreBookRoutes::setPage(service->service(), "own",
                           "<body><script>window.Qv = {log: function() { return 'own'; }};</script></body>");
  std::string url = pageURL("localhost");
  url.replace(url.rfind("pick"), 4, "own");
  auto alert = openWebAlert(url);
  ASSERT_TRUE(alert);
  EXPECT_FALSE(alert->jsApi());
  EXPECT_EQ(eval(alert, "Qv.log()"), "own");
}

TEST_F(WebAlertTest, APageThatFailsToLoadStaysUntouchableAndItsButtonsWork) {
  int cancelled = 0;
  QVAlertViewController::
      alertViewWithUrl_webViewWidth_webViewHeight_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_onDismiss_onCancel(
          "http://127.0.0.1:1/nothing"_ns, 300, 120, "Close"_ns, nullptr, nullptr, nullptr, [&] { ++cancelled; });
  auto alert = queue->front();
  ASSERT_TRUE(alert);
  show(alert);
  EXPECT_FALSE(alert->webView()->isUserInteractionEnabled());
  QVAlertViewController::dismissWithClickedButtonIndex(0);
  EXPECT_EQ(cancelled, 1);
}

TEST_F(WebAlertTest, NoAddressGivesADefaultWidthAlertOfButtonsOnly) {
  TestKit::useProfile("iphone6plus");
  QVAlertViewController::
      alertViewWithUrl_webViewWidth_webViewHeight_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_onDismiss_onCancel(
          nullptr, 0, 0, "Cancel"_ns, NSArray::of({"One"_ns, "Two"_ns}), nullptr, nullptr, nullptr);
  auto alert = queue->front();
  ASSERT_TRUE(alert);
  auto view = alert->view();
  EXPECT_FALSE(alert->webView());
  EXPECT_FALSE(alert->jsApi());
  EXPECT_DOUBLE_EQ(view->bounds().size.width, 414);
  // Two buttons in a column and cancel under them.
  EXPECT_DOUBLE_EQ(view->bounds().size.height, 45 * 2 + 44);
}

TEST_F(WebAlertTest, APageOffTheServiceGetsNoBridgeAndItsCallsDoNothing) {
  addBook("B3", kDownloadPaused, "trial");
  auto alert = openWebAlert(pageURL("localhost"));
  ASSERT_TRUE(alert);
  ASSERT_TRUE(alert->webView()->isUserInteractionEnabled()) << "the page under localhost did not load";
  EXPECT_FALSE(alert->jsApi());
  EXPECT_EQ(eval(alert, "typeof window.Qv"), "undefined");
  eval(alert, "Qv.downloadBook('{\"msgid\":\"m1\",\"params\":{\"bookUuid\":\"B3\"}}')");
  eval(alert, "Qv.showMenu('{\"msgid\":\"m2\",\"params\":{\"items\":[\"a\"]}}')");
  TestKit::advance(0.2);
  settle();
  EXPECT_TRUE(downloads->added.empty());
  EXPECT_EQ(queue->alerts.size(), 1u);
  EXPECT_EQ(answers(alert), "");
}

TEST_F(WebAlertTest, ABridgeLeftOnAPageThatWentElsewhereAnswersNothing) {
  addBook("B3", kDownloadPaused, "trial");
  auto alert = openWebAlert(pageURL());
  ASSERT_TRUE(alert && alert->jsApi());
  eval(alert, "location = '" + pageURL("localhost") + "'");
  settle();
  ASSERT_NE(S(alert->webView()->request()->URL()->host()), "127.0.0.1");
  EXPECT_FALSE(as<QVJavaScriptApi>(alert->jsApi())->answersPage());
  eval(alert, "Qv.downloadBook('{\"msgid\":\"m1\",\"params\":{\"bookUuid\":\"B3\"}}')");
  eval(alert, "Qv.alert('{\"msgid\":\"m2\",\"params\":{\"url\":\"http://example.com/\"}}')");
  TestKit::advance(0.2);
  settle();
  EXPECT_TRUE(downloads->added.empty());
  EXPECT_EQ(queue->alerts.size(), 1u);
}

TEST_F(WebAlertTest, DownloadBookAnswersThePageAfterAMoment) {
  addBook("B3", kDownloadPaused, "trial");
  addBook("B5", kDownloadFinished, "full");
  auto alert = openWebAlert(pageURL());
  ASSERT_TRUE(alert && alert->jsApi());
  eval(alert, "Qv.downloadBook('{\"msgid\":\"m1\",\"params\":{\"bookUuid\":\"B3\"}}')");
  eval(alert, "Qv.downloadBook('{\"msgid\":12,\"params\":{\"bookUuid\":\"B5\"}}')");
  ASSERT_EQ(downloads->added.size(), 1u);
  EXPECT_EQ(S(downloads->added[0]->bookID()), "B3");
  EXPECT_EQ(answers(alert), "") << "answers come 0.05 s later, never within the call";
  TestKit::advance(0.06);
  EXPECT_EQ(answers(alert), "m1:0:{\"result\":0}|12:1:{\"result\":1}");
}

TEST_F(WebAlertTest, AlertAndMenuCommandsAnswerTheTappedButton) {
  TestKit::useProfile("iphone6plus");
  auto alert = openWebAlert(pageURL());
  ASSERT_TRUE(alert && alert->jsApi());
  // A page in an alert: the first button is cancel; "Later" is the third.
  eval(alert, "Qv.alert(JSON.stringify({msgid: 'a1', params: {url: '" + pageURL() +
                  "', width: 280, height: 150, buttons: ['Close', 'Buy', 'Later'], highlight: 1}}))");
  ASSERT_EQ(queue->alerts.size(), 2u);
  auto inner = queue->alerts[1];
  EXPECT_EQ(S(inner->urlString()), pageURL());
  EXPECT_EQ(inner->alertViewWidth(), 280);
  EXPECT_EQ(inner->webViewHeight(), 150);
  EXPECT_EQ(S(inner->cancelButtonTitle()), "Close");
  ASSERT_EQ(inner->otherButtons()->count(), 2u);
  EXPECT_TRUE(inner->highlightButtonIndexSet()->containsIndex(1));
  // No size: the default width and 0.618 of it; no buttons: a lone cancel.
  eval(alert, "Qv.alert(JSON.stringify({msgid: 'a2', params: {url: '" + pageURL() + "'}}))");
  eval(alert, "Qv.alert('not json')");
  eval(alert, "Qv.showMenu(JSON.stringify({msgid: 'm1', params: {items: ['Red', 'Green', 'Blue']}}))");
  eval(alert, "Qv.showMenu(JSON.stringify({msgid: 'm2', params: {items: ['Only']}}))");
  ASSERT_EQ(queue->alerts.size(), 6u);
  EXPECT_EQ(queue->alerts[2]->alertViewWidth(), 414);
  EXPECT_EQ(queue->alerts[2]->webViewHeight(), 255);
  EXPECT_EQ(S(queue->alerts[2]->cancelButtonTitle()), L("STRING_CANCEL"));
  EXPECT_FALSE(queue->alerts[2]->otherButtons());
  EXPECT_FALSE(queue->alerts[3]->urlString());
  auto menu = queue->alerts[4];
  EXPECT_FALSE(menu->urlString());
  EXPECT_EQ(menu->alertViewWidth(), 0);
  EXPECT_EQ(S(menu->cancelButtonTitle()), L("STRING_CANCEL"));
  EXPECT_EQ(menu->otherButtons()->count(), 3u);

}

// The bridge answers through the page alert that stays up.
TEST_F(WebAlertTest, AnswersReachThePageOfTheAlertStillShown) {
  auto alert = openWebAlert(pageURL());
  ASSERT_TRUE(alert && alert->jsApi());
  eval(alert, "Qv.alert(JSON.stringify({msgid: 'a1', params: {buttons: ['Close', 'Buy', 'Later']}}))");
  eval(alert, "Qv.showMenu(JSON.stringify({msgid: 'm1', params: {items: ['Red', 'Green', 'Blue']}}))");
  eval(alert, "Qv.showMenu(JSON.stringify({msgid: 'm2', params: {items: ['Only']}}))");
  ASSERT_EQ(queue->alerts.size(), 4u);
  // Answer the later alerts while the page's alert stays first.
  auto press = [&](size_t k, NSInteger index) {
    auto a = queue->alerts[k];
    queue->alerts.erase(queue->alerts.begin() + static_cast<long>(k));
    if (index == 0) a->cancelBlock()();
    else a->dismissBlock()(static_cast<int32_t>(index - 1));
  };
  press(1, 2);  // "Later"
  press(1, 3);  // "Blue"
  press(1, 0);
  TestKit::advance(0.06);
  EXPECT_EQ(answers(alert), "a1:2:{\"result\":2}|m1:0:{\"index\":2}|m2:1:{\"result\":1}");
}

TEST_F(WebAlertTest, GettingALibraryBook) {
  struct Case {
    const char* name;
    NSInteger status;
    const char* contentType;
    bool answer;
    bool queued;
  };
  const Case cases[] = {
      {"downloaded: nothing to do", kDownloadFinished, "full", false, false},
      {"update available, full copy", kDownloadUpdatable, "full", false, false},
      {"sample, paused", kDownloadPaused, "trial", true, true},
      {"sample, not started", kDownloadNotStarted, "trial", true, true},
      {"sample, failed", kDownloadFailed, "trial", true, true},
      {"sample, downloading", kDownloadDownloading, "trial", false, false},
  };
  auto alert = openWebAlert(pageURL());
  ASSERT_TRUE(alert);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "L" + std::to_string(n++);
    addBook(id.c_str(), c.status, c.contentType);
    downloads->added.clear();
    std::vector<bool> got;
    alert->javaScriptApi_getBook_withCompletion(nullptr, NSString::fromUTF8(id), [&](bool b) { got.push_back(b); });
    // At once: no request, no indicator.
    EXPECT_EQ(got, std::vector<bool>{c.answer});
    EXPECT_EQ(downloads->added.size(), c.queued ? 1u : 0u);
    EXPECT_EQ(hud(alert->view()), "");
    settle();
    EXPECT_EQ(got.size(), 1u);
  }
  EXPECT_EQ(bookRequests(), 0);
}

TEST_F(WebAlertTest, GettingAStoreBookBuysIt) {
  struct Case {
    const char* name;
    const char* answer;
    bool complete;  // else the purchase is cancelled
    const char* contentType;
    const char* bookURL;
    double price;
  };
  const Case cases[] = {
      {"free and not bought: the full book",
       R"({"result":0,"book":{"price":0,"revision":"7","title":"Free","cover":"c.png","epub":"E","trial":"T","kernel":"2.0","district":"CN"}})",
       true, "full", "E", 0},
      {"priced: the sample, the new price",
       R"({"result":0,"book":{"price":"3.0","new_price":1.5,"revision":"7","title":"Paid","epub":"E","trial":"T","district":"CN"}})",
       false, "trial", "T", 1.5},
      {"no book record: empty values, free", R"({"result":0})", true, "full", "(nil)", 0},
      {"book of the wrong type", R"({"result":0,"book":["x"]})", false, "full", "(nil)", 0},
  };
  auto alert = openWebAlert(pageURL());
  ASSERT_TRUE(alert);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "S" + std::to_string(n++);
    StoreBookRoutes::setBookAnswer(service->service(), id, c.answer);
    std::vector<bool> got;
    alert->javaScriptApi_getBook_withCompletion(nullptr, NSString::fromUTF8(id), [&](bool b) { got.push_back(b); });
    EXPECT_EQ(hud(alert->view()), "busy");
    settle();
    EXPECT_EQ(hud(alert->view()), "");
    auto tasks = VelcoinPurchaseTask::startedTasks();
    ASSERT_EQ(tasks.size(), 1u);
    auto task = tasks[0];
    EXPECT_EQ(S(task->bookID()), id);
    EXPECT_EQ(S(task->contentType()), c.contentType);
    EXPECT_EQ(S(task->bookURL()), c.bookURL);
    EXPECT_DOUBLE_EQ(task->price(), c.price);
    EXPECT_EQ(S(task->currency()), "CNY");
    EXPECT_EQ(S(task->channel()), "review_timeline");
    EXPECT_TRUE(got.empty());
    if (c.complete) task->completePurchase();
    else task->cancelPurchase();
    task->completePurchase();
    EXPECT_EQ(got, std::vector<bool>{c.complete});
  }
  EXPECT_EQ(bookRequests(), 4);
}

TEST_F(WebAlertTest, ABookOfANewerFormatAsksToUpdateFirst) {
  struct Case {
    const char* name;
    NSInteger button;  // 0 cancel, 1 update, 2 download anyway
    bool purchase;
    bool opened;
  };
  const Case cases[] = {
      {"cancel", 0, false, false},
      {"update the app", 1, false, true},
      {"download anyway", 2, true, false},
  };
  auto alert = openWebAlert(pageURL());
  ASSERT_TRUE(alert);
  StoreBookRoutes::setBookAnswer(service->service(), "K1",
                                 R"({"result":0,"book":{"price":2,"revision":"1","epub":"E","trial":"T","kernel":"2.7.0"}})");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto before = UIApplication::sharedApplication()->openedURLs();
    const NSUInteger openedBefore = before ? before->count() : 0;
    std::vector<bool> got;
    alert->javaScriptApi_getBook_withCompletion(nullptr, "K1"_ns, [&](bool b) { got.push_back(b); });
    settle();
    ASSERT_EQ(queue->alerts.size(), 2u);
    auto ask = queue->alerts[1];
    EXPECT_EQ(S(ask->alertTitle()), L("STRING_BOOK_STORE_UNSUPPORTED_FORMAT_TITLE"));
    EXPECT_EQ(S(ask->message()), L("STRING_BOOK_STORE_UNSUPPORTED_FORMAT_MSG"));
    EXPECT_EQ(S(ask->cancelButtonTitle()), L("STRING_CANCEL"));
    ASSERT_EQ(ask->otherButtons()->count(), 2u);
    EXPECT_EQ(S(as<NSString>(ask->otherButtons()->objectAtIndex(0))), L("STRING_BOOK_STORE_UPGRADE_APP"));
    EXPECT_EQ(S(as<NSString>(ask->otherButtons()->objectAtIndex(1))), L("STRING_BOOK_STORE_CONTINUE_DOWNLOAD"));
    EXPECT_TRUE(VelcoinPurchaseTask::startedTasks().empty());
    queue->alerts.pop_back();
    if (c.button == 0) ask->cancelBlock()();
    else ask->dismissBlock()(static_cast<int32_t>(c.button - 1));
    auto opened = UIApplication::sharedApplication()->openedURLs();
    EXPECT_EQ(opened ? opened->count() : 0, openedBefore + (c.opened ? 1 : 0));
    if (c.opened && opened) {
      EXPECT_EQ(S(as<NSURL>(opened->lastObject())->absoluteString()), S(QVUtility::appITunesUrl()));
    }
    auto tasks = VelcoinPurchaseTask::startedTasks();
    EXPECT_EQ(tasks.size(), c.purchase ? 1u : 0u);
    if (c.purchase) {
      EXPECT_TRUE(got.empty());
      tasks[0]->completePurchase();
      EXPECT_EQ(S(tasks[0]->contentType()), "trial");
    }
    EXPECT_EQ(got, std::vector<bool>{c.purchase});
  }
}

TEST_F(WebAlertTest, AFailingStoreAnswersNoAndSaysSo) {
  struct Case {
    const char* name;
    const char* bookID;
    const char* answer;  // nil: the service fails the request
  };
  const Case cases[] = {
      {"the service fails", "F0", nullptr},
      {"a result other than 0", "F1", R"({"result":3,"book":{"price":0}})"},
      {"no such book", "F2", ""},
      {"not JSON", "F3", "<html>busy</html>"},
      {"an id that is no store id", "../x", ""},
  };
  service->injectFailure("/store/v0/ios/book/F0", 500);
  auto alert = openWebAlert(pageURL());
  ASSERT_TRUE(alert);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.answer && *c.answer) StoreBookRoutes::setBookAnswer(service->service(), c.bookID, c.answer);
    std::vector<bool> got;
    alert->javaScriptApi_getBook_withCompletion(nullptr, NSString::fromUTF8(c.bookID), [&](bool b) { got.push_back(b); });
    EXPECT_TRUE(got.empty());
    settle();
    EXPECT_EQ(got, std::vector<bool>{false});
    EXPECT_EQ(hud(alert->view()), L("FEEDS_GENERAL_ERR"));
    TestKit::advance(1.5);
    EXPECT_EQ(hud(alert->view()), "");
    EXPECT_TRUE(VelcoinPurchaseTask::startedTasks().empty());
  }
}

TEST_F(WebAlertTest, Snapshots) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    auto alert = openWebAlert(pageURL(), 300, 140);
    ASSERT_TRUE(alert);
    auto view = alert->view();
    view->setFrame(view->bounds());
    view->layoutIfNeeded();
    EXPECT_SNAPSHOT(view, "web_alert");
    view->removeFromSuperview();
    queue->alerts.clear();
  }
}

}  // namespace
