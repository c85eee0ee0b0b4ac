// The review composer, the book picker and the recommendation composer,
// presented as a store page would present them, against the local service
// with the corpus catalog.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/BaseModule/Controls/Header/QVProgressHUD.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Store/Compose/Header/RecommendBooksViewController.h"
#include "Classes/Store/Compose/Header/SelectBookViewController.h"
#include "Classes/Store/Compose/Header/WriteCommentViewController.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/Net/Header/NSHTTPCookieStorage.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIWindow.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/DiscoverRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Header/StoreBookRoutes.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kQueryPath = "/store/v0/lib/query";

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }
std::string L(const char* key) { return S(NSLocalizedString(NSString::fromUTF8(key), nullptr)); }
Ref<NSDictionary> Json(const std::string& text) {
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      NSData::dataWithBytes_length(text.data(), text.size()), 0, nullptr));
}
long long Num(const Ref<NSDictionary>& d, const char* key) {
  auto n = d ? as<NSNumber>(d->objectForKey(NSString::fromUTF8(key))) : nullptr;
  return n ? n->longLongValue() : -1;
}
std::string Str(const Ref<NSDictionary>& d, const char* key) {
  return d ? S(as<NSString>(d->objectForKey(NSString::fromUTF8(key)))) : "(no dict)";
}
bool HasCorpus() { return fs::exists(fs::path(SORVEL_CORPUS) / "epub" / "moby-dick.epub"); }

// The presenting screen: closes what it presented when told to, as the
// store page screen does.
class Host : public QVViewController,
             public WriteCommentViewControllerDelegate,
             public SelectBookViewControllerDelegate,
             public RecommendBooksViewControllerDelegate {
  NS_CLASS(Host, QVViewController)
 public:
  std::vector<std::string> events;
  Ref<NSDictionary> chosen, sent;
  void writeCommentViewControllerDidCancel(const Ref<WriteCommentViewController>&) override {
    events.push_back("cancel");
    dismissViewControllerAnimated_completion(true, nullptr);
  }
  void writeCommentViewControllerDidSend(const Ref<WriteCommentViewController>&) override {
    events.push_back("send");
    dismissViewControllerAnimated_completion(true, nullptr);
  }
  void selectBookViewControllerCancelButtonDidClick(const Ref<SelectBookViewController>&) override {
    events.push_back("picker cancel");
  }
  void selectBookViewController_didSelectBook(const Ref<SelectBookViewController>&, const Ref<NSDictionary>& b) override {
    events.push_back("picked");
    chosen = b;
  }
  void recommendBooksViewController_sendData(const Ref<RecommendBooksViewController>&, const Ref<NSDictionary>& d) override {
    events.push_back("recommend send");
    sent = d;
    dismissViewControllerAnimated_completion(true, nullptr);
  }
  void recommendBooksViewController_cancelWithData(const Ref<RecommendBooksViewController>&,
                                                   const Ref<NSDictionary>& d) override {
    events.push_back("recommend cancel");
    sent = d;
    dismissViewControllerAnimated_completion(true, nullptr);
  }
};

class ComposeTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    sandbox_.emplace("compose");
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    RunLoop::main().setVirtualWallTime(static_cast<double>(time(nullptr)));
    service = std::make_unique<ServiceFixture>();
    service->service().setSetting(AccountRoutes::kIterationsSetting, "1000");
    if (HasCorpus()) StoreBookRoutes::setCatalogFolder(service->service(), (fs::path(SORVEL_CORPUS) / "epub").string());
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service->baseURL()),
                                                             kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    AccountManager::resetSharedManager();
    AccountManager::sharedManager()->postInit();
  }
  void TearDown() override {
    settle();
    if (window) window->setRootViewController(nullptr);
    host = nullptr;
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
    TestKit::advance(0.5);
  }
  void present(const Ref<UIViewController>& screen) {
    window = TestKit::makeKeyWindow();
    host = Host::new_();
    window->setRootViewController(host);
    if (auto w = as<WriteCommentViewController>(screen)) w->setDelegate(Weak<WriteCommentViewControllerDelegate>(host));
    host->presentViewController_animated_completion(screen, true, nullptr);
    TestKit::advance(0.5);
    TestKit::runUntilIdle();
  }
  Ref<WriteCommentViewController> composer(const char* params, std::vector<Ref<NSMutableDictionary>>* answers) {
    auto c = WriteCommentViewController::alloc()->init();
    if (params) c->setParamDict(Json(params));
    c->setComplectionBlock([answers](const Ref<NSMutableDictionary>& d) { answers->push_back(d); });
    c->setDelegate(Weak<WriteCommentViewControllerDelegate>(host ? host : (host = Host::new_())));
    return c;
  }
  std::string hud(const Ref<UIViewController>& c) {
    auto h = QVProgressHUD::HUDForView(c->view());
    return h ? S(h->labelText()) : "(none)";
  }
  int requests(const std::string& path) {
    int n = 0;
    for (const auto& e : service->log()) n += e.path == path;
    return n;
  }
  std::string signIn() {
    auto r = HTTPFormRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(service->url("/account/v0/register"))));
    r->setRequestMethod("POST"_ns);
    r->addPostValue_forKey("critic@example.com"_ns, "email"_ns);
    r->addPostValue_forKey("a long password"_ns, "password"_ns);
    r->startSynchronous();
    bool done = false;
    AccountManager::sharedManager()->account()->loginWithEmail_password_block_failBlock(
        "critic@example.com"_ns, "a long password"_ns, [&] { done = true; }, [](const Ref<NSString>&) {});
    settle();
    EXPECT_TRUE(done);
    auto cookies = HTTPRequest_QVExtend::userInfoCookiesForURL(NSURL::URLWithString(NSString::fromUTF8(service->baseURL())));
    for (const id& c : *cookies)
      if (auto cookie = as<NSHTTPCookie>(c); cookie && S(cookie->name()) == "token") return S(cookie->value());
    return "";
  }
  // A GET as the page's ajax sends it: with the account's cookies.
  Ref<NSDictionary> pageGet(const std::string& pathAndQuery, int* status = nullptr, bool cookies = true) {
    auto r = HTTPRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(service->url(pathAndQuery))));
    r->setUseCookiePersistence(false);
    if (cookies) HTTPRequest_QVExtend::appendUserInfo(r);
    r->startSynchronous();
    if (status) *status = r->responseStatusCode();
    auto body = r->responseData();
    return body ? as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr)) : nullptr;
  }
  void search(const Ref<SelectBookViewController>& picker, const char* text) {
    picker->searchBar()->setText(NSString::fromUTF8(text));
    picker->searchBarSearchButtonClicked(picker->searchBar());
  }
  std::vector<std::string> titles(const Ref<SelectBookViewController>& picker) {
    std::vector<std::string> out;
    if (picker->books())
      for (const id& b : *picker->books()) out.push_back(Str(as<NSDictionary>(b), "title"));
    return out;
  }

  std::unique_ptr<ServiceFixture> service;
  Ref<UIWindow> window;
  Ref<Host> host;

 private:
  std::optional<test_support::TestSandbox> sandbox_;
};

// ------------------------------------------------------------- composer

TEST_F(ComposeTest, TheFormFollowsItsParameters) {
  const CGFloat h = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(44, 56, 58) + 20;
  struct Case {
    const char* params;  // nullptr: none given
    bool titleRow;
    const char* header;
    long long score;
  } cases[] = {
      {R"({"showTitle":false,"header":"Moby-Dick"})", false, "Moby-Dick", 0},
      {R"({"showTitle":true,"score":4,"title":"T","content":"C"})", true, "(nil)", 4},  // no header: no title
      {nullptr, true, "WEB_I_WANT_COMMENTS", 0},
      {R"({"showTitle":"no","score":9})", true, "(nil)", 0},      // a text flag counts as missing; 9 starts at 0
      {R"({"score":true,"header":7})", true, "(nil)", 0},          // wrong types
      {R"({"showTitle":0,"score":2.0})", false, "(nil)", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params ? c.params : "(none)");
    std::vector<Ref<NSMutableDictionary>> answers;
    auto w = composer(c.params, &answers);
    w->view()->setFrame(CGRectMake(0, 0, 375, 667));
    w->viewDidLoad();
    EXPECT_EQ(static_cast<bool>(w->titleView()), c.titleRow);
    EXPECT_EQ(static_cast<bool>(w->titleField()), c.titleRow);
    EXPECT_EQ(w->contentTextView()->frame().origin.y, c.titleRow ? 2 * h + 50 : 2 * h);
    EXPECT_EQ(S(w->titleLabel()->text()), std::string(c.header) == "WEB_I_WANT_COMMENTS" ? L(c.header) : c.header);
    EXPECT_EQ(w->scorecard()->score(), c.score);
    EXPECT_EQ(w->scorecard()->frame().size.width, 200);
  }
}

TEST_F(ComposeTest, SendNeedsARatingAndWithATitleRowAText) {
  std::vector<Ref<NSMutableDictionary>> answers;
  auto w = composer(R"({"book_id":"moby-dick","extra":[1,2]})", &answers);
  present(w);
  TestKit::tap(w->sendButton());
  EXPECT_EQ(hud(w), L("WEB_REVIEW_NO_RATE_TIP"));
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(host->events.empty());
  TestKit::advance(2);

  TestKit::tap(w->scorecard()->stars()[2]);
  EXPECT_EQ(w->scorecard()->score(), 3);
  TestKit::tap(w->sendButton());
  EXPECT_EQ(hud(w), L("WEB_REVIEW_NO_CONTENT_TIP"));
  EXPECT_TRUE(answers.empty());
  TestKit::advance(2);

  w->contentTextView()->becomeFirstResponder();
  TestKit::typeText(" ");  // white space counts as text
  TestKit::tap(w->sendButton());
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(host->events, (std::vector<std::string>{"send"}));
  EXPECT_EQ(Num(answers[0], "score"), 3);
  EXPECT_EQ(Str(answers[0], "content"), " ");
  EXPECT_EQ(Str(answers[0], "title"), "");
  EXPECT_EQ(Str(answers[0], "book_id"), "moby-dick") << "other members stay";
  EXPECT_TRUE(as<NSArray>(answers[0]->objectForKey("extra"_ns)));
  EXPECT_TRUE(as<NSNumber>(answers[0]->objectForKey("operation"_ns))->boolValue());
}

// The reader moves between the title and the text by tapping them, the
// first time while the keyboard still rises (the text view then follows
// it): each tap takes the typing to the field tapped.
TEST_F(ComposeTest, ATapOnTheOtherFieldTakesTheTyping) {
  std::vector<Ref<NSMutableDictionary>> answers;
  auto w = composer(R"({"book_id":"moby-dick","showTitle":true})", &answers);
  present(w);
  TestKit::tap(w->scorecard()->stars()[3]);
  TestKit::tap(w->titleField());
  TestKit::typeText("A title");
  // Near the text's top, where a reader starts writing.
  const CGRect text = w->contentTextView()->convertRect_toView(w->contentTextView()->bounds(), nullptr);
  TestKit::tap(CGPointMake(CGRectGetMidX(text), text.origin.y + 98));
  EXPECT_TRUE(w->contentTextView()->isFirstResponder());
  TestKit::typeText("The text");
  TestKit::advance(1);
  TestKit::tap(w->titleField());
  TestKit::typeText(" again");
  EXPECT_EQ(S(w->titleField()->text()), "A title again");
  EXPECT_EQ(S(w->contentTextView()->text()), "The text");
  TestKit::tap(w->sendButton());
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(Str(answers[0], "title"), "A title again");
  EXPECT_EQ(Str(answers[0], "content"), "The text");
}

TEST_F(ComposeTest, CancelAndShortFormsHandBackWhatIsThere) {
  {
    std::vector<Ref<NSMutableDictionary>> answers;
    auto w = composer(R"({"score":4,"title":"Whale","content":"Long"})", &answers);
    present(w);
    TestKit::tap(w->cancelButton());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(host->events, (std::vector<std::string>{"cancel"}));
    EXPECT_FALSE(as<NSNumber>(answers[0]->objectForKey("operation"_ns))->boolValue());
    EXPECT_EQ(Num(answers[0], "score"), 4);
    EXPECT_EQ(Str(answers[0], "title"), "Whale");
    TestKit::advance(1);
  }
  {
    // Without a title row an empty text may go.
    std::vector<Ref<NSMutableDictionary>> answers;
    auto w = composer(R"({"showTitle":false,"score":4})", &answers);
    present(w);
    TestKit::tap(w->sendButton());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(Str(answers[0], "title"), "");
    EXPECT_EQ(Str(answers[0], "content"), "");
    EXPECT_EQ(Num(answers[0], "score"), 4);
    TestKit::advance(1);
  }
  {
    // No parameters: the completion gets nothing.
    std::vector<Ref<NSMutableDictionary>> answers;
    auto w = composer(nullptr, &answers);
    present(w);
    TestKit::tap(w->cancelButton());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0]);
  }
}

TEST_F(ComposeTest, OnIPadTheTextEndsAtTheRisingKeyboard) {
  TestKit::useProfile("ipad");
  TestKit::rotate(UIDeviceOrientationLandscapeLeft);
  std::vector<Ref<NSMutableDictionary>> answers;
  auto w = composer(R"({"showTitle":false})", &answers);
  present(w);
  const CGFloat H = w->view()->bounds().size.height;
  ASSERT_LT(H, 800) << "landscape";
  EXPECT_EQ(w->contentTextView()->frame().origin.y + w->contentTextView()->frame().size.height, H);
  w->contentTextView()->becomeFirstResponder();
  TestKit::advance(0.5);
  const CGFloat bottom = w->contentTextView()->frame().origin.y + w->contentTextView()->frame().size.height;
  EXPECT_DOUBLE_EQ(bottom, H - TestKit::currentProfile().keyboardLandscape);
  w->contentTextView()->resignFirstResponder();
  TestKit::advance(0.5);
  EXPECT_DOUBLE_EQ(w->contentTextView()->frame().origin.y + w->contentTextView()->frame().size.height, H);
}

TEST_F(ComposeTest, AReviewReachesTheServiceOnlyWithThePagesKey) {
  if (!HasCorpus()) GTEST_SKIP() << "no corpus";
  const std::string token = signIn();
  ASSERT_FALSE(token.empty());
  const std::string key = DiscoverRoutes::reviewFormKey(service->service(), token);
  // What moby-dick's page hands the bridge's "publishComment".
  const std::string params = R"({"book_id":"moby-dick","header":"Moby-Dick","showTitle":true,"key":")" + key + "\"}";
  std::vector<Ref<NSMutableDictionary>> answers;
  auto w = composer(params.c_str(), &answers);
  present(w);
  TestKit::tap(w->scorecard()->stars()[3]);
  w->titleField()->becomeFirstResponder();
  TestKit::typeText("A whale of a book");
  w->contentTextView()->becomeFirstResponder();
  TestKit::typeText("Call me Ishmael & more?");
  TestKit::tap(w->sendButton());
  ASSERT_EQ(answers.size(), 1u);
  auto a = answers[0];
  EXPECT_EQ(Num(a, "score"), 4);

  // The page posts what came back, by its ajax, with its key.
  auto esc = [](const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
      if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
        out += static_cast<char>(c);
      } else {
        char b[4];
        snprintf(b, sizeof b, "%%%02X", c);
        out += b;
      }
    }
    return out;
  };
  const std::string review = "/store/v0/review/add?book_id=moby-dick&score=" + std::to_string(Num(a, "score")) +
                             "&title=" + esc(Str(a, "title")) + "&content=" + esc(Str(a, "content"));
  // An image on a "localhost" page asks the same address with the cookies
  // but without the key: refused.
  int status = 0;
  EXPECT_EQ(Num(pageGet(review, &status), "result"), 1);
  EXPECT_EQ(status, 403);
  EXPECT_EQ(Num(pageGet(review + "&key=" + Str(a, "key"), &status), "result"), 0);
  EXPECT_EQ(status, 200);
  auto list = pageGet("/store/v0/review/list?book_id=moby-dick", nullptr, false);
  auto items = list ? as<NSArray>(list->objectForKey("items"_ns)) : nullptr;
  ASSERT_TRUE(items && items->count() == 1);
  auto shown = as<NSDictionary>(items->objectAtIndex(0));
  EXPECT_EQ(Str(shown, "content"), "Call me Ishmael & more?");
  EXPECT_EQ(Str(shown, "title"), "A whale of a book");
  EXPECT_EQ(Num(shown, "score"), 4);
}

// --------------------------------------------------------------- picker

TEST_F(ComposeTest, ThePickerQueriesOnceAndHandsBackTheChosenRecord) {
  if (!HasCorpus()) GTEST_SKIP() << "no corpus";
  auto picker = SelectBookViewController::alloc()->init();
  present(picker);
  picker->setDelegate(Weak<SelectBookViewControllerDelegate>(host));
  search(picker, "   ");
  settle();
  EXPECT_EQ(requests(kQueryPath), 0) << "spaces only: nothing sent";
  EXPECT_FALSE(picker->books());

  search(picker, " mo by ");  // white space removed: "moby"
  settle();
  EXPECT_EQ(requests(kQueryPath), 1);
  EXPECT_EQ(titles(picker).size(), 2u) << "both moby-dick books";
  for (const auto& t : titles(picker)) EXPECT_NE(t.find("Moby"), std::string::npos) << t;
  EXPECT_EQ(picker->collectionView_numberOfItemsInSection(picker->mainCollectionView(), 0), 2);
  picker->mainCollectionView()->layoutIfNeeded();
  auto cell = as<SelectBookCell>(picker->collectionView_cellForItemAtIndexPath(
      picker->mainCollectionView(), NSIndexPath::indexPathForItem_inSection(0, 0)));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->cellBorder(), 4) << "phones: a bottom line only";
  EXPECT_NE(S(cell->authorLabel()->text()).find("Melville"), std::string::npos);
  picker->collectionView_didSelectItemAtIndexPath(picker->mainCollectionView(),
                                                  NSIndexPath::indexPathForItem_inSection(1, 0));
  EXPECT_EQ(host->events, (std::vector<std::string>{"picked"}));
  EXPECT_EQ(Str(host->chosen, "title"), titles(picker)[1]);
  TestKit::tap(picker->backButton());
  EXPECT_EQ(host->events.back(), "picker cancel");
}

TEST_F(ComposeTest, StaleOddAndLongAnswersAreHandledAsAnswers) {
  auto picker = SelectBookViewController::alloc()->init();
  present(picker);
  // A query answered after the text changed is dropped.
  service->injectDelay(kQueryPath, 0.3);
  search(picker, "sorvel");
  picker->searchBar()->setText("rain"_ns);
  settle();
  EXPECT_EQ(requests(kQueryPath), 1);
  EXPECT_FALSE(picker->books());
  service->service().clearInjections();
  search(picker, "rain");
  settle();
  EXPECT_EQ(titles(picker), (std::vector<std::string>{"Notes on Rain"}));

  const std::string prefix = std::string(DiscoverRoutes::kAnswerSettingPrefix) + "query";
  std::string many = "200|{\"result\":0,\"items\":[";
  for (int i = 0; i < 60; ++i) many += (i ? "," : "") + std::string("{\"title\":\"B") + std::to_string(i) + "\"}";
  many += "]}";
  struct Case {
    std::string answer;
    int books;  // -1: the list stays as it was
  } cases[] = {
      {many, 50},                                                      // at most 50
      {"200|{\"result\":1,\"items\":[{\"title\":\"x\"}]}", -1},
      {"500|{\"result\":0,\"items\":[]}", -1},
      {"200|{\"result\":\"0\",\"items\":[]}", -1},                    // a text result is none
      {"200|{\"items\":[]}", -1},
      {"200|not json", -1},
      {"200|{\"result\":0}", 0},                                       // no items empties it
      {"200|{\"result\":0,\"items\":[1,\"x\",{\"title\":3,\"role\":\"r\"},{\"title\":\"ok\"}]}", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.substr(0, 60));
    search(picker, "rain");  // a known list first
    settle();
    const size_t before = picker->books() ? picker->books()->count() : 0;
    service->service().setSetting(prefix, c.answer);
    search(picker, "rain");
    settle();
    service->service().setSetting(prefix, "");
    EXPECT_EQ(picker->books()->count(), c.books < 0 ? before : static_cast<size_t>(c.books));
  }
  // The record of wrong types reads as missing, not as a crash.
  service->service().setSetting(prefix, "200|{\"result\":0,\"items\":[{\"title\":3,\"role\":[[\"A\",\"B\"],[\"C\",\"D\"],[1]],"
                                        "\"cover\":\"file:///etc/passwd\"}]}");
  search(picker, "rain");
  settle();
  ASSERT_EQ(picker->books()->count(), 1u);
  auto record = as<NSDictionary>(picker->books()->objectAtIndex(0));
  EXPECT_FALSE(record->objectForKey("title"_ns));
  EXPECT_FALSE(record->objectForKey("cover"_ns)) << "only http(s) covers";
  EXPECT_EQ(S(SelectBookCell::authorLineOf(record)), "A:B C:D ");
}

TEST_F(ComposeTest, OnIPadTwoColumnsAreSplitByALine) {
  TestKit::useProfile("ipad");
  auto picker = SelectBookViewController::alloc()->init();
  present(picker);
  search(picker, "sorvel service");
  settle();
  ASSERT_EQ(picker->books()->count(), 3u);
  auto cv = picker->mainCollectionView();
  cv->layoutIfNeeded();
  std::vector<NSInteger> borders;
  for (int i = 0; i < 3; ++i)
    borders.push_back(as<SelectBookCell>(picker->collectionView_cellForItemAtIndexPath(
                                             cv, NSIndexPath::indexPathForItem_inSection(i, 0)))
                          ->cellBorder());
  EXPECT_EQ(borders, (std::vector<NSInteger>{12, 4, 12}));
  auto layout = as<SelectBookLayout>(cv->collectionViewLayout());
  EXPECT_EQ(layout->itemSize().width, std::floor(cv->bounds().size.width / 2));
  EXPECT_EQ(layout->itemSize().height, 110);
}

// -------------------------------------------------------- recommendation

TEST_F(ComposeTest, ARecommendationGetsItsBookThroughThePicker) {
  if (!HasCorpus()) GTEST_SKIP() << "no corpus";
  auto r = RecommendBooksViewController::alloc()->initWithContent(Json(R"({"text":"Read these","feed":7})"));
  present(r);
  r->setDelegate(Weak<RecommendBooksViewControllerDelegate>(host));
  TestKit::tap(r->sendButton());
  EXPECT_EQ(hud(r), L("STRING_RECOMMEND_NO_BOOK_TIP"));
  EXPECT_TRUE(host->events.empty());
  TestKit::advance(2);

  TestKit::tap(r->addBookButton());
  TestKit::advance(0.5);
  auto picker = r->picker();
  ASSERT_TRUE(picker);
  EXPECT_EQ(r->presentedViewController(), picker);
  search(picker, "moby");
  settle();
  EXPECT_EQ(requests(kQueryPath), 1);
  ASSERT_EQ(titles(picker).size(), 2u);
  picker->collectionView_didSelectItemAtIndexPath(picker->mainCollectionView(),
                                                  NSIndexPath::indexPathForItem_inSection(0, 0));
  settle();
  EXPECT_FALSE(r->presentedViewController());
  ASSERT_EQ(r->books()->count(), 1u);
  EXPECT_EQ(r->bookRows().size(), 1u);
  // The same book again is kept once.
  r->addRecommendBook(as<NSDictionary>(r->books()->objectAtIndex(0)));
  EXPECT_EQ(r->books()->count(), 1u);

  TestKit::tap(r->sendButton());
  EXPECT_EQ(host->events, (std::vector<std::string>{"recommend send"}));
  EXPECT_EQ(Str(host->sent, "text"), "Read these");
  EXPECT_EQ(Num(host->sent, "feed"), 7);
  auto books = as<NSArray>(host->sent->objectForKey("books"_ns));
  ASSERT_TRUE(books && books->count() == 1);
  EXPECT_NE(Str(as<NSDictionary>(books->objectAtIndex(0)), "title").find("Moby"), std::string::npos);
}

// An empty composer shows both hints: the title's and the text's.
TEST_F(ComposeTest, AnEmptyComposerDrawsTheTitleHint) {
  std::vector<Ref<NSMutableDictionary>> answers;
  auto w = composer(R"({"header":"Moby-Dick"})", &answers);
  present(w);
  ASSERT_TRUE(w->titleField());
  EXPECT_EQ(w->titleField()->attributedPlaceholder()->string()->utf8(), "标题（选填）");
  auto image = renderView(w->titleField(), 1);
  ASSERT_TRUE(image);
  int ink = 0;
  const int width = static_cast<int>(image->size().width), height = static_cast<int>(image->size().height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) ink += !TestKit::pixelAt(image, x, y).near(255, 255, 255, 255, 40);
  EXPECT_GT(ink, 40) << "the title hint is drawn";
  auto hint = w->contentTextView();
  hint->setPlaceHoledrAlignment(NSTextAlignmentCenter);
  EXPECT_EQ(hint->placeholderLabel()->textAlignment(), NSTextAlignmentCenter);
  EXPECT_SNAPSHOT(window, "store_review_composer_empty");
}

// ------------------------------------------------------------ snapshots

TEST_F(ComposeTest, Snapshots) {
  if (!HasCorpus()) GTEST_SKIP() << "no corpus";
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    std::vector<Ref<NSMutableDictionary>> answers;
    auto w = composer(R"({"header":"Moby-Dick","score":4,"title":"A whale of a book","content":"Call me Ishmael."})",
                      &answers);
    present(w);
    EXPECT_SNAPSHOT(window, "store_review_composer");
    w = composer(R"({"header":"Moby-Dick","showTitle":false})", &answers);
    present(w);
    EXPECT_SNAPSHOT(window, "store_review_composer_no_title");

    auto picker = SelectBookViewController::alloc()->init();
    present(picker);
    search(picker, "moby");
    settle();
    picker->mainCollectionView()->layoutIfNeeded();
    settle();
    EXPECT_SNAPSHOT(window, "store_book_picker");

    auto r = RecommendBooksViewController::alloc()->initWithContent(Json(R"({"text":"A sea story worth its length."})"));
    present(r);
    r->addRecommendBook(as<NSDictionary>(picker->books()->objectAtIndex(0)));
    settle();
    EXPECT_SNAPSHOT(window, "store_recommend_books");
  }
}

}  // namespace
