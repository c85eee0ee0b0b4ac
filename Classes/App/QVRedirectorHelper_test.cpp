// Outside URLs through the router: store links, web links, the sharing
// callbacks, the development-only test commands, books handed over by other
// apps and content opened from WeChat.
#include "Classes/App/Header/QVRedirectorHelper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Classes/Account/Header/UserSettings.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/App/Header/WebPageViewController.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace fs = std::filesystem;

namespace {

std::string corpus(const std::string& name) { return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/" + name; }

std::string localized(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr)->utf8(); }

std::string AlertMessage() {
  auto a = QVAlertViewController::currentAlert();
  return a && a->message() ? a->message()->utf8() : "";
}

// A copy of the app bundle whose settings the test chooses.
fs::path MakeBundle(const std::string& name, bool testCommands) {
  fs::path dir = fs::temp_directory_path() / (name + "-bundle-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& entry : fs::directory_iterator(SORVEL_APP_BUNDLE))
    if (entry.is_directory()) fs::create_directory_symlink(entry.path(), dir / entry.path().filename());
  auto info = as<NSMutableDictionary>(
      NSDictionary::dictionaryWithContentsOfFile(nsstr(std::string(SORVEL_APP_BUNDLE) + "/Info.plist"))->mutableCopy());
  if (testCommands)
    info->setObject_forKey(NSNumber::numberWithBool(true), nsstr(QVRedirectorHelper::kTestCommandsSetting));
  else
    info->removeObjectForKey(nsstr(QVRedirectorHelper::kTestCommandsSetting));
  info->setObject_forKey("test123"_ns, nsstr(QVRedirectorHelper::kWeChatAppIdSetting));
  info->writeToFile_atomically(nsstr((dir / "Info.plist").string()), true);
  return dir;
}

class RouterTest : public TestKit::UITestCase {
 protected:
  void Start() {
    bundle_ = MakeBundle("router", true);
    plainBundle_ = MakeBundle("router-plain", false);
    engine_ = reading_screen_test::startReadingDevice("router", bundle_.c_str(), SORVEL_BINARY_DIR, &root_, &hub);
    TestKit::useProfile("iphone6plus");
    window = TestKit::makeKeyWindow();
    Fresh(true);
  }
  // A new coordinator over the main screen, the custom server and the bundle.
  void Fresh(bool testCommands) {
    NSBundle::setMainBundlePath(nsstr((testCommands ? bundle_ : plainBundle_).string()));
    NSUserDefaults::standardUserDefaults()->setObject_forKey("https://books.sorvel.test/"_ns, kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    // The main screen would reopen (or forget) a last book of its own.
    hub->userSetting()->setOpenLastBook(false);
    if (m) m->animatedCloseBookWithCompletion(nullptr);
    TestKit::advance(0.5);
    CoordinatingMediator::resetSharedInstance();
    m = CoordinatingMediator::sharedInstance();
    window->setRootViewController(m->appRootViewController());
    m->requestViewChangeByTag(1);
    TestKit::advance(1.1);
    TestKit::runUntilIdle();
  }
  void SetUp() override {
    UITestCase::SetUp();
    Start();
  }
  void TearDown() override {
    QVRedirectorHelper::setWeChatHandler(nullptr);
    QVRedirectorHelper::setSinaHandler(nullptr);
    QVRedirectorHelper::setExitStep(nullptr);
    if (m) m->animatedCloseBookWithCompletion(nullptr);
    TestKit::advance(1);
    TestKit::runUntilIdle();
    m = nullptr;
    window = nullptr;
    CoordinatingMediator::resetSharedInstance();
    QVServerURL::resetSharedInstance();
    if (engine_) DocKernelAdapter::destroy();
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    std::error_code ec;
    fs::remove_all(root_, ec);
    fs::remove_all(bundle_, ec);
    fs::remove_all(plainBundle_, ec);
    UITestCase::TearDown();
  }
  std::string StoreRequest() {
    auto page = m->mainViewController()->lastStorePage();
    return page ? page->utf8() : "";
  }
  // The links handed to the system since the last call.
  std::vector<std::string> OpenedOutside() {
    std::vector<std::string> out;
    auto list = UIApplication::sharedApplication()->openedURLs();
    NSUInteger from = seen_;
    seen_ = list ? list->count() : 0;
    for (NSUInteger i = from; list && i < list->count(); ++i)
      out.push_back(as<NSURL>(list->objectAtIndex(i))->absoluteString()->utf8());
    return out;
  }
  Ref<UserSettings> Settings() { return hub->userSetting(); }

  Ref<AccountManager> hub;
  Ref<UIWindow> window;
  Ref<CoordinatingMediator> m;
  fs::path root_, bundle_, plainBundle_;
  bool engine_ = false;
  NSUInteger seen_ = 0;
};

TEST_F(RouterTest, LinksReachTheStoreOrTheSystem) {
  struct Case {
    const char* url;
    bool asString;
    std::string store;    // what the store page was asked to show ("" nothing)
    std::string outside;  // the link handed to the system ("" none)
    double wait;          // when the store has it
    bool clearsLast;      // the last book is forgotten
  };
  const Case cases[] = {
      {"sorvel-reader://store/BOOK/123", false, "book:123", "", 1.0, true},
      {"sorvel-reader://store/book/77", false, "book:77", "", 1.0, true},
      {"SORVEL-READER://store/fiction/9", false, "fiction:9", "", 1.0, true},
      // Only the lower-case kind names a serial: the store's main page shows.
      {"sorvel-reader://store/Fiction/9", false, "", "", 1.0, true},
      {"sorvel-reader://store/list/5", false, "", "", 1.0, true},
      {"sorvel-reader://store/special/FREE", false, "url:https://books.sorvel.test/hs/channel/free", "",
       1.0, true},
      {"sorvel-reader://store/book", false, "", "", 1.0, false},
      // The host is compared exactly.
      {"sorvel-reader://STORE/book/1", false, "", "", 1.0, false},
      {"sorvel-reader%3A%2F%2Fstore%2Fbook%2F42", true, "book:42", "", 1.0, true},
      // The service's own pages open in the store at once; others go to the system.
      {"https://books.sorvel.test/page?id=3", false, "url:https://books.sorvel.test/page?id=3", "", 0, false},
      {"https://elsewhere.example/x", false, "", "https://elsewhere.example/x", 0, false},
      {"mailto:someone@example.com", false, "", "", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Fresh(true);
    OpenedOutside();
    Settings()->setLastBookId("old"_ns);
    Settings()->save();
    auto router = QVRedirectorHelper::sharedManager();
    bool answer = c.asString ? router->applicationAnalisisUrlWithURl(NSString::fromUTF8(c.url))
                             : router->applicationAnalisisUrlWithURl(NSURL::URLWithString(NSString::fromUTF8(c.url)));
    EXPECT_TRUE(answer);
    if (c.wait > 0) {
      TestKit::advance(c.wait - 0.1);
      TestKit::runUntilIdle();
      EXPECT_EQ(StoreRequest(), "") << "store links wait a second";
    }
    TestKit::advance(0.2);
    TestKit::runUntilIdle();
    EXPECT_EQ(StoreRequest(), c.store);
    auto outside = OpenedOutside();
    if (c.outside.empty())
      EXPECT_TRUE(outside.empty());
    else
      EXPECT_EQ(outside, std::vector<std::string>{c.outside});
    auto last = Settings()->lastBookId();
    EXPECT_EQ(!last || !last->length(), c.clearsLast);
  }
  EXPECT_FALSE(QVRedirectorHelper::sharedManager()->applicationAnalisisUrlWithURl(nullptr));
  EXPECT_FALSE(QVRedirectorHelper::sharedManager()->analysisScheme(""_ns));
}

TEST_F(RouterTest, SharingCallbacksGoToTheirSdks) {
  std::vector<std::string> wechat, sina;
  bool wechatAnswer = false;
  QVRedirectorHelper::setWeChatHandler([&](const Ref<NSURL>& url, const Ref<QVRedirectorHelper>& router) {
    wechat.push_back(url->absoluteString()->utf8());
    EXPECT_EQ(router, QVRedirectorHelper::sharedManager());
    return wechatAnswer;
  });
  QVRedirectorHelper::setSinaHandler([&](const Ref<NSURL>& url, int32_t type) {
    sina.push_back(url->absoluteString()->utf8() + " " + std::to_string(type));
  });
  auto router = QVRedirectorHelper::sharedManager();
  EXPECT_FALSE(router->analysisScheme("wxtest123://pay?x=1"_ns));
  wechatAnswer = true;
  EXPECT_TRUE(router->analysisScheme("wxtest123://oauth"_ns));
  EXPECT_TRUE(router->analysisScheme("sorvelreadersinacallback://response?code=9"_ns));
  EXPECT_EQ(wechat, (std::vector<std::string>{"wxtest123://pay?x=1", "wxtest123://oauth"}));
  EXPECT_EQ(sina, std::vector<std::string>{"sorvelreadersinacallback://response?code=9 1"});
}

// The test commands, with the development setting on and off.
TEST_F(RouterTest, TestCommandsRunOnlyInDevelopmentBundles) {
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "setting on" : "setting off");
    Fresh(on);
    std::vector<std::string> exits;
    QVRedirectorHelper::setExitStep([&](const Ref<NSString>& reason) { exits.push_back(reason->utf8()); });
    auto router = QVRedirectorHelper::sharedManager();
    EXPECT_EQ(QVServerURL::sharedInstance()->activeConfig(), QVServerURL::kCustom);
    EXPECT_TRUE(router->applicationAnalisisUrlWithURl(NSURL::URLWithString("sorvel-reader://test/config/ServerURL?config=2"_ns)));
    auto alert = QVAlertViewController::currentAlert();
    if (!on) {
      EXPECT_FALSE(alert);
      EXPECT_EQ(QVServerURL::sharedInstance()->activeConfig(), QVServerURL::kCustom);
      EXPECT_TRUE(router->applicationAnalisisUrlWithURl(NSURL::URLWithString("sorvel-reader://test/info/version"_ns)));
      EXPECT_FALSE(QVAlertViewController::currentAlert());
      continue;
    }
    EXPECT_EQ(QVServerURL::sharedInstance()->activeConfig(), QVServerURL::kStaging);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle()->utf8(), "设置已保存");
    EXPECT_TRUE(exits.empty());
    QVAlertViewController::dismissWithClickedButtonIndex(0);
    TestKit::advance(1);
    TestKit::runUntilIdle();
    EXPECT_EQ(exits, std::vector<std::string>{"Automatic exit after calling /config/serverurl"});
    // No "config": production.
    router->analysisScheme("sorvel-reader://test/config/serverurl"_ns);
    EXPECT_EQ(QVServerURL::sharedInstance()->activeConfig(), QVServerURL::kProduction);
    QVAlertViewController::dismissWithClickedButtonIndex(0);
    TestKit::advance(1);
    router->analysisScheme("sorvel-reader://test/config/iapsandbox"_ns);
    EXPECT_EQ(AlertMessage(), "这个选项已经没用了。");
    QVAlertViewController::dismissWithClickedButtonIndex(0);
    TestKit::advance(1);
    router->analysisScheme("sorvel-reader://test/info/version"_ns);
    EXPECT_EQ(QVAlertViewController::currentAlert()->alertTitle()->utf8(), "Version Info");
    EXPECT_EQ(AlertMessage().rfind("App Version: ", 0), 0u) << AlertMessage();
    EXPECT_NE(AlertMessage().find("Kernel Version: "), std::string::npos);
    QVAlertViewController::dismissWithClickedButtonIndex(0);
    TestKit::advance(1);
  }
}

// A book handed over in the hand-over folder is imported, opened and
// deleted; one anywhere else is imported and left where it was.
TEST_F(RouterTest, HandedOverBooksAreImportedAndOnlyInboxCopiesDeleted) {
  if (!engine_) GTEST_SKIP() << "no engines";
  if (!fs::exists(corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "no corpus";
  const fs::path inbox = fs::path(Sandbox::documentsDirectory()) / "Inbox";
  const fs::path elsewhere = root_ / "Shared" / "moby.epub";
  fs::create_directories(inbox);
  fs::create_directories(elsewhere.parent_path());
  for (const fs::path& file : {inbox / "moby-dick.epub", elsewhere}) {
    SCOPED_TRACE(file.string());
    fs::copy_file(corpus("epub/moby-dick.epub"), file, fs::copy_options::overwrite_existing);
    Settings()->setLastBookId("old"_ns);
    Settings()->save();
    EXPECT_TRUE(QVRedirectorHelper::sharedManager()->applicationAnalisisUrlWithURl(
        NSURL::fileURLWithPath(nsstr(file.string()))));
    TestKit::advance(1);
    TestKit::runUntilIdle();
    EXPECT_EQ(AlertMessage(), "");
    ASSERT_TRUE(m->readingScreen());
    EXPECT_EQ(m->activeControllerType(), 4);
    auto last = Settings()->lastBookId();
    EXPECT_TRUE(!last || !last->length() || last->isEqualToString(m->readingScreen()->bookId()));
    EXPECT_EQ(fs::exists(file), file == elsewhere);
  }
  // Not a book: the alert, and the hand-over copy still goes.
  const fs::path junk = inbox / "notes.xyz";
  std::ofstream(junk) << "not a book";
  QVRedirectorHelper::sharedManager()->applicationAnalisisUrlWithURl(NSURL::fileURLWithPath(nsstr(junk.string())));
  TestKit::advance(1);
  EXPECT_EQ(AlertMessage(), localized("STRING_IMPORT_OPEN_BOOK_FAIL"));
  EXPECT_FALSE(fs::exists(junk));
  // A path that climbs out of the hand-over folder is not deleted.
  const fs::path outside = root_ / "keep.epub";
  std::ofstream(outside) << "x";
  auto climbing = (inbox / ".." / ".." / ".." / ".." / "keep.epub").string();
  QVRedirectorHelper::sharedManager()->applicationAnalisisUrlWithURl(NSURL::fileURLWithPath(nsstr(climbing)));
  TestKit::advance(1);
  EXPECT_TRUE(fs::exists(outside));
}

Ref<ShowMessageFromWXReq> WeChatRequest(const std::string& json, const Ref<NSData>& data = nullptr) {
  auto object = WXAppExtendObject::new_();
  object->extInfo = nsstr(json);
  object->fileData = data;
  auto message = WXMediaMessage::new_();
  message->mediaObject = object;
  auto request = ShowMessageFromWXReq::new_();
  request->message = message;
  return request;
}

TEST_F(RouterTest, WeChatMessagesOpenABookOrItsStorePage) {
  auto router = QVRedirectorHelper::sharedManager();
  // Ignored: no extension object, no JSON, no "isLocalBook", a flag of the wrong type.
  for (const char* json : {"not json", "{\"bookId\":\"5\"}", "{\"isLocalBook\":\"yes\",\"bookId\":\"5\"}", "[1]"}) {
    Settings()->setLastBookId("old"_ns);
    Settings()->save();
    router->onReq(WeChatRequest(json));
    TestKit::advance(1.5);
    EXPECT_EQ(Settings()->lastBookId()->utf8(), "old") << json;
  }
  router->onReq(WXBaseReq::new_());
  router->onReq(nullptr);
  EXPECT_EQ(StoreRequest(), "");

  router->onReq(WeChatRequest("{\"isLocalBook\":false,\"bookId\":\"88\"}"));
  TestKit::advance(0.9);
  EXPECT_EQ(StoreRequest(), "");
  TestKit::advance(0.2);
  TestKit::runUntilIdle();
  EXPECT_EQ(StoreRequest(), "book:88");

  // A local book with data that is no book: the alert.
  router->onReq(WeChatRequest("{\"isLocalBook\":true,\"fileName\":\"../../x.xyz\"}", NSData::data()));
  TestKit::advance(0.1);
  EXPECT_EQ(AlertMessage(), localized("STRING_IMPORT_OPEN_BOOK_FAIL"));
  QVAlertViewController::dismissWithClickedButtonIndex(0);
  TestKit::advance(1);

  if (!engine_ || !fs::exists(corpus("epub/moby-dick.epub"))) return;
  auto data = NSData::dataWithContentsOfFile(nsstr(corpus("epub/moby-dick.epub")));
  // The name is cut to its last component: the file lands in Documents.
  router->onReq(WeChatRequest("{\"isLocalBook\":true,\"fileName\":\"../../../evil/moby.epub\"}", data));
  TestKit::advance(1);
  TestKit::runUntilIdle();
  EXPECT_EQ(AlertMessage(), "");
  ASSERT_TRUE(m->readingScreen());
  EXPECT_FALSE(fs::exists(root_ / "evil"));
  EXPECT_FALSE(fs::exists(fs::path(Sandbox::homeDirectory()) / "evil"));
}

}  // namespace
