// A store page's serial commands as the shell answers them: the store's
// detail with prices and chapter states, chapter downloads into the
// serial's folder that the page's polls complete, and the detail refresh.
#include "Classes/App/StoreBridgeSerials.h"

#include <gtest/gtest.h>

#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/App/Header/StoreBridgeShell.h"
#include "Classes/BaseModule/Views/Header/EasyJSWebView.h"
#include "Classes/EngineBridge/Header/FictionDetailInfo.h"
#include "Classes/TestSupport/Fiction/Header/SerialTestDevice.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Classes/Store/Header/QVJavaScriptApi.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Service/Core/Header/StoreBookRoutes.h"

namespace {

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }
Ref<NSString> ns(const std::string& s) { return NSString::fromUTF8(s); }

// Keeps every envelope; "data" of a detail is JSON text.
constexpr const char* kPage =
    "<html><body><script src=\"/__sorvel_appapi/_hybrid_api.js\"></script>"
    "<script>window.got = [];"
    "window['com.sorvel.fiction.handleMessage'] = function(m) { got.push(m); };"
    "</script></body></html>";

// A store page's host that asks nothing of the test.
class Host : public NSObject, public QVJavaScriptApiDelegate, public UIWebViewDelegate {
  NS_CLASS(Host, NSObject)
 public:
  Ref<UIWebView> web;
  UIInterfaceOrientation interfaceOrientation() override { return UIInterfaceOrientationPortrait; }
  void javaScriptApiGoBack(const Api&) override {}
  void javaScriptApi_showToast(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_requestFinish(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_setTitle(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_open(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_openMultiPages(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_showProgress(const Api&, bool) override {}
  void javaScriptApi_pageLoading(const Api&, bool) override {}
  void javaScriptApi_button(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_dropdownButton(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_shareSNS(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_share(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_readBook(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_recharge_withCompletion(const Api&, NSInteger, AnswerBlock c) override { c(nullptr); }
  void javaScriptApi_getBook_withCompletion(const Api&, const Ref<NSString>&, std::function<void(bool)> c) override {
    c(false);
  }
  bool javaScriptApi_addBookToShelf(const Api&, const Ref<NSString>&) override { return false; }
  void javaScriptApi_openInputView_withCompletion(const Api&, const Ref<NSString>&, AnswerBlock c) override { c(nullptr); }
  void javaScriptApi_requestInputVisible(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_beginEditFeed(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_endEditFeed(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_retryEditFeed(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_publishComment_withCompletion(const Api&, const Ref<NSString>&, AnswerBlock c) override {
    c(nullptr);
  }
  void javaScriptApi_enableScroll(const Api&, bool) override {}
  void javaScriptApi_enableDownPull(const Api&, bool) override {}
  Ref<UIWebView> javaScriptApiGetWebView(const Api&) override { return web; }
};

// The shell's answers as the app installs them at launch, and a store page
// with its bridge.
class StoreBridgeSerialsTest : public SerialTestDevice {
 protected:
  void SetUp() override {
    SerialTestDevice::SetUp();
    lib = hub->bookManager();
    StoreBookRoutes::setPage(service->service(), "bridge", kPage);
    QVJavaScriptApi::installPageRuntime();
    QvAppURLProtocol::registerGlobal();
    QVJavaScriptApi::setExpectedChapterCount(0);
    StoreBridgeShell::install(Weak<CoordinatingMediator>());
    window = TestKit::makeKeyWindow();
    web = EasyJSWebView::alloc()->initWithFrame(CGRectMake(0, 0, 320, 400));
    host = Host::new_();
    host->web = web;
    web->setDelegate(Weak<UIWebViewDelegate>(std::static_pointer_cast<UIWebViewDelegate>(host)));
    api = QVJavaScriptApi::alloc()->init();
    api->setDelegate(Weak<QVJavaScriptApiDelegate>(std::static_pointer_cast<QVJavaScriptApiDelegate>(host)));
    web->addJavascriptInterfaces_WithName(api, kQVJavaScriptApiPageName);
    window->addSubview(web);
    web->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(ns(service->url("/store/v0/page/bridge")))));
    settle();
    ASSERT_EQ(eval("typeof Qv.querySerialDetail"), "function");
  }
  void TearDown() override {
    settle();
    web->removeFromSuperview();
    web = nullptr;
    api = nullptr;
    host = nullptr;
    window = nullptr;
    QvAppURLProtocol::unregisterGlobal();
    QVJavaScriptApi::installAnswers({});
    EasyJSAppLinks::installTabChange(nullptr);
    QVJavaScriptApi::setExpectedChapterCount(0);
    lib = nullptr;
    SerialTestDevice::TearDown();
  }
  std::string eval(const std::string& script) {
    return S(web->stringByEvaluatingJavaScriptFromString(ns(script)));
  }
  // The answers' texts since the last call, in order.
  std::string answers() {
    settle();
    TestKit::advance(0.06);
    const std::string all = eval(
        "got.map(function(m) { return m.msgid + ':' + m.code + ':' +"
        " (typeof m.data === 'string' ? m.data : JSON.stringify(m.data)); }).join('|')");
    eval("got = []");
    return all;
  }
  std::string querySerialDetail(const std::string& serial) {
    eval("Qv.querySerialDetail(JSON.stringify({msgid: 'q', params: {bookUuid: '" + serial + "'}}))");
    return answers();
  }

  Ref<BookManager> lib;
  Ref<UIWindow> window;
  Ref<EasyJSWebView> web;
  Ref<Host> host;
  Ref<QVJavaScriptApi> api;
};

TEST_F(StoreBridgeSerialsTest, SerialDetailTellsPricesAndChapterStates) {
  // "701" free; "702" free now but 30 before: shown at 30 and to be bought;
  // "703" bought and on the device; "704" on the device, not bought.
  SerialRoutes::setDetail(service->service(), "S7",
                          R"({"result":0,"item":{"title":"Serial","price":100,"special":12.7,"toc":[)"
                          R"({"chapter_id":"701","title":"One","price":0,"old_price":0},)"
                          R"({"chapter_id":"702","title":"Two","price":0,"old_price":30},)"
                          R"({"chapter_id":"703","title":"Three","price":15,"old_price":15},)"
                          R"({"chapter_id":"704","price":15,"old_price":20}]}})",
                          1);
  lib->addPurchasedChapters_withBookId(NSArray::of({ns("703")}), ns("S7"));
  write(folder("S7") + "/703", SerialRoutes::chapterFile("<p>3</p>"));
  write(folder("S7") + "/704", SerialRoutes::chapterFile("<p>4</p>"));
  EXPECT_EQ(querySerialDetail("S7"),
            "q:undefined:{\"bookUuid\":\"S7\",\"chapters\":["
            "{\"id\":\"701\",\"price\":0,\"state\":1,\"title\":\"One\"},"
            "{\"id\":\"702\",\"price\":30,\"state\":0,\"title\":\"Two\"},"
            "{\"id\":\"703\",\"price\":15,\"state\":3,\"title\":\"Three\"},"
            "{\"id\":\"704\",\"price\":20,\"state\":2,\"title\":\"\"}],"
            "\"price\":\"100\",\"special\":12}");
  // Asked again: the states are read anew, the store's detail is not.
  lib->addPurchasedChapters_withBookId(NSArray::of({ns("702")}), ns("S7"));
  const std::string again = querySerialDetail("S7");
  EXPECT_NE(again.find("{\"id\":\"702\",\"price\":30,\"state\":1,"), std::string::npos) << again;
  EXPECT_EQ(requests("/store/v0/fiction/detail/S7"), 1);

  // A serial the store does not know, and one without a special price.
  EXPECT_EQ(querySerialDetail("S8"), "q:1:{\"result\":1}");
  SerialRoutes::makeGeneratedSerial(service->service(), 42, 2);
  EXPECT_EQ(querySerialDetail("42"),
            "q:undefined:{\"bookUuid\":\"42\",\"chapters\":["
            "{\"id\":\"42001\",\"price\":0,\"state\":1,\"title\":\"Chapter 1\"},"
            "{\"id\":\"42002\",\"price\":15,\"state\":0,\"title\":\"Chapter 2\"}],\"price\":\"100\"}");
  // Back to the first serial: fetched again.
  querySerialDetail("S7");
  EXPECT_EQ(requests("/store/v0/fiction/detail/S7"), 2);
}

TEST_F(StoreBridgeSerialsTest, DownloadedChaptersCompleteThePagesPolls) {
  SerialRoutes::makeGeneratedSerial(service->service(), 77, 4);
  own("77", {"77002", "77003", "77004"});
  int finished = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      kReadingDownloadFictionChaptersFinished, nullptr, nullptr, [&](const Ref<NSNotification>&) { ++finished; });
  // Not in the library yet: added first, then the chapters are fetched;
  // "77999" has no file at the store and counts as failed.
  eval("Qv.downloadSerialChapters(JSON.stringify({bookUuid: '77', chapters: ['77002', '77003', '77999']}))");
  EXPECT_EQ(QVJavaScriptApi::expectedChapterCount(), 3);
  settle();
  TestKit::advance(0.1);
  settle();
  auto book = lib->getBookInfoByBookID(ns("77"));
  ASSERT_TRUE(book);
  EXPECT_TRUE(book->isFictionBook());
  // The chapter files as the store delivered them.
  EXPECT_EQ(read(folder("77") + "/77002").substr(0, 4), "QVZA");
  EXPECT_EQ(read(folder("77") + "/77003").substr(0, 4), "QVZA");
  EXPECT_TRUE(std::filesystem::exists(folder("77") + "/77002"));
  EXPECT_TRUE(std::filesystem::exists(folder("77") + "/77003"));
  EXPECT_FALSE(std::filesystem::exists(folder("77") + "/77001"));
  EXPECT_EQ(requests("/store/v0/fiction/file/77/77002"), 1);
  EXPECT_EQ(requests("/store/v0/fiction/file/77/77001"), 0);
  // The page's poll finds every chapter in or failed: done, once.
  EXPECT_EQ(eval("Qv.queryBook('77')"), "{\"shelf\":{\"bookState\":\"NORMAL\",\"bookType\":\"SERIAL\"}}");
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(QVJavaScriptApi::expectedChapterCount(), 0);
  eval("Qv.queryBook('77')");
  EXPECT_EQ(finished, 1);

  // Chapters already on the device are not fetched again; the download of
  // the rest is followed until it is in.
  eval("Qv.downloadSerialChapters(JSON.stringify({bookUuid: '77', chapters: ['77002', '77004']}))");
  EXPECT_EQ(eval("Qv.queryBook('77')"),
            "{\"download\":{\"progress\":50,\"state\":\"RUNNING\"},\"shelf\":{\"bookState\":\"PULLING\",\"bookType\":\"SERIAL\"}}");
  settle();
  TestKit::advance(0.1);
  settle();
  EXPECT_TRUE(std::filesystem::exists(folder("77") + "/77004"));
  EXPECT_EQ(requests("/store/v0/fiction/file/77/77002"), 1);
  EXPECT_EQ(eval("Qv.queryBook('77')"), "{\"shelf\":{\"bookState\":\"NORMAL\",\"bookType\":\"SERIAL\"}}");
  EXPECT_EQ(finished, 2);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(StoreBridgeSerialsTest, UpdateChapterInfoAnswersOnceTheDetailIsRefreshed) {
  SerialRoutes::makeGeneratedSerial(service->service(), 55, 2);
  bool added = false;
  lib->addFiction_withCompletion(ns("55"), [&](bool ok) { added = ok; });
  settle();
  ASSERT_TRUE(added);
  SerialRoutes::addChapters(service->service(), 55, 3);
  int updated = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      FictionBookDetailInfoUpdatedNotification, nullptr, nullptr, [&](const Ref<NSNotification>&) { ++updated; });
  eval("Qv.updateChapterInfo(JSON.stringify({msgid: 'u', params: {bookUuid: '55'}}))");
  EXPECT_EQ(answers(), "u:0:{\"operation\":0,\"result\":0}");
  EXPECT_EQ(updated, 1);
  EXPECT_EQ(FictionDetailInfo::alloc()->initWithBookID(ns("55"))->chapterCount(), 5);
  // A serial the library does not hold, and one the store refuses: still
  // answered.
  service->injectFailure("/store/v0/fiction/detail/55", 503);
  eval("Qv.updateChapterInfo(JSON.stringify({msgid: 'v', params: {bookUuid: '55'}}));"
       "Qv.updateChapterInfo(JSON.stringify({msgid: 'w', params: {bookUuid: 'NOPE'}}))");
  EXPECT_EQ(answers(), "w:0:{\"operation\":0,\"result\":0}|v:0:{\"operation\":0,\"result\":0}");
  EXPECT_EQ(updated, 1);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

}  // namespace
