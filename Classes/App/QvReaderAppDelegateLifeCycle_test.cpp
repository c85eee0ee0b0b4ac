// The application delegate after launch: background and foreground with
// their task, becoming active, memory warnings, user activities, pushes,
// quick actions, remote control, the status bar and the orientations.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "Classes/Dict/Header/CBDictManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/App/Header/PushManager.h"
#include "Classes/App/Header/QvReaderAppDelegate.h"
#include "Classes/App/Header/WebPageViewController.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Classes/EngineBridge/Header/QVEBookWrapper.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSData.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Media/Header/Analytics.h"
#include "Platform/Media/Header/CoreSpotlight.h"
#include "Platform/Net/Header/NSURLConnection.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Classes/Bookshelf/Header/BookShelfViewController.h"
#include "Classes/Fonts/Header/FontManager.h"
#include "Classes/Reader/ChildScreens/Header/WiFiTransferViewController.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace fs = std::filesystem;

namespace {

std::string corpus(const std::string& name) { return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/" + name; }

size_t Count(const std::vector<std::string>& log, const std::string& prefix) {
  return std::count_if(log.begin(), log.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}

// A book whose paginator copy, at one chapter, asks the app to end and lays
// the chapter out only once the app has begun to: the step is in the
// engine while the app stops it.
class HeldBook : public QVEBookWrapper {
  NS_CLASS(HeldBook, QVEBookWrapper)
 public:
  static constexpr int64_t kHeldChapter = 12;
  static inline std::mutex lock;
  static inline std::condition_variable changed;
  static inline bool ending = false;       // the app posted its will-terminate
  static inline std::atomic<bool> held{false}, ended{false};
  static inline std::atomic<int64_t> heldPages{-2};
  static inline std::atomic<int> stepsAfterEnd{0};
  static void reset() {
    ending = false;
    held = ended = false;
    heldPages = -2;
    stepsAfterEnd = 0;
  }
  int64_t breakBookIntoPages(int64_t chapter) override {
    if (ended.load()) ++stepsAfterEnd;
    if (chapter != kHeldChapter || NSThread::isMainThread() || held.exchange(true))
      return QVEBookWrapper::breakBookIntoPages(chapter);
    dispatch_async(dispatch_get_main_queue(), [] { UIApplication::sharedApplication()->terminate(); });
    {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [] { return ending; });
    }
    heldPages = QVEBookWrapper::breakBookIntoPages(chapter);
    return heldPages;
  }
};

class LifeCycleTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    engine_ = reading_screen_test::startReadingDevice("life-cycle", SORVEL_APP_BUNDLE, SORVEL_BINARY_DIR, &root_, &hub);
    PushManager::registerWithAccountManager();
    AccountManager::resetSharedManager();
    hub = AccountManager::sharedManager();
    hub->postInit();
    hub->userSetting()->setOpenLastBook(false);
    TestKit::useProfile("iphone6plus");
    Analytics::reset();
    NSUserDefaults::standardUserDefaults()->setObject_forKey("https://books.sorvel.test/"_ns, kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    QvReaderAppDelegate::clearLaunchLog();
    window = TestKit::makeKeyWindow();
    CoordinatingMediator::resetSharedInstance();
    m = CoordinatingMediator::sharedInstance();
    window->setRootViewController(m->appRootViewController());
    m->requestViewChangeByTag(1);
    TestKit::advance(1.1);
    TestKit::runUntilIdle();
    delegate = QvReaderAppDelegate::new_();
    app = UIApplication::sharedApplication();
    app->setDelegate(delegate);
  }
  void TearDown() override {
    if (app) app->setDelegate(nullptr);
    if (m) m->animatedCloseBookWithCompletion(nullptr);
    TestKit::advance(1);
    m = nullptr;
    window = nullptr;
    delegate = nullptr;
    CoordinatingMediator::resetSharedInstance();
    QVServerURL::resetSharedInstance();
    TestKit::runUntilIdle();
    if (engine_) DocKernelAdapter::destroy();
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    std::error_code ec;
    fs::remove_all(root_, ec);
    UITestCase::TearDown();
  }
  // Counts a notification while the test runs.
  int* Watch(const char* name) {
    auto count = std::make_shared<int>(0);
    counts_.push_back(count);
    tokens_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
        NSString::fromUTF8(name), nullptr, nullptr, [count](const Ref<NSNotification>&) { ++*count; }));
    return count.get();
  }
  Ref<BookInfo> Import(const std::string& name) {
    return hub->bookManager()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(nsstr(corpus(name))), false);
  }
  std::string StoreRequest() {
    auto page = m->mainViewController()->lastStorePage();
    return page ? page->utf8() : "";
  }
  ~LifeCycleTest() override {
    for (const auto& t : tokens_) NSNotificationCenter::defaultCenter()->removeObserver(t);
  }

  Ref<AccountManager> hub;
  Ref<UIWindow> window;
  Ref<CoordinatingMediator> m;
  Ref<QvReaderAppDelegate> delegate;
  Ref<UIApplication> app;
  fs::path root_;
  bool engine_ = false;
  std::vector<id> tokens_;
  std::vector<std::shared_ptr<int>> counts_;
};

// Background while reading keeps the book and its picture; on the shelf
// neither changes. Two entries leave one task; its expiry suspends the
// four logged transfer services and the font downloads; the foreground
// resumes them.
TEST_F(LifeCycleTest, BackgroundAndForeground) {
  if (!engine_ || !fs::exists(corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "no engines or corpus";
  auto book = Import("epub/moby-dick.epub");
  ASSERT_TRUE(book);
  auto settings = hub->userSetting();
  int* entered = Watch("sorvel_notify_application_did_enter_background");
  int* resigned = Watch("sorvel_notify_application_will_resign_active");
  delegate->applicationWillResignActive(app);
  EXPECT_EQ(*resigned, 1);
  struct Case {
    const char* name;
    bool reading;
  };
  for (const Case& c : {Case{"on the shelf", false}, Case{"while reading", true}}) {
    SCOPED_TRACE(c.name);
    settings->setOpenLastBook(true);
    settings->setLastBookId("kept"_ns);
    settings->save();
    if (c.reading) {
      m->requestViewChangeByTag_parameters(4, NSDictionary::of({{"book_id"_ns, book->bookID()}}));
      TestKit::advance(1);
      ASSERT_TRUE(m->readingScreen());
    }
    QvReaderAppDelegate::clearLaunchLog();
    const int enteredBefore = *entered;
    TestKit::enterBackground();
    EXPECT_EQ(*entered, enteredBefore + 1);
    const bool pictured = fs::exists(AccountManager::bookLastReadConfigFile(book->bookID())->utf8());
    EXPECT_EQ(pictured, c.reading);
    EXPECT_EQ(settings->lastBookId()->utf8(), c.reading ? book->bookID()->utf8() : "kept");
    EXPECT_EQ(Count(QvReaderAppDelegate::launchLog(), "background:commit-reading-data"), c.reading ? 1u : 0u);
    // A second entry ends the first task before it begins another.
    delegate->applicationDidEnterBackground(app);
    EXPECT_EQ(app->runningBackgroundTasks(), 1u);
    EXPECT_NE(delegate->backgroundTask(), UIBackgroundTaskInvalid);
    if (!c.reading) {
      TestKit::advance(181);
      auto log = QvReaderAppDelegate::launchLog();
      EXPECT_EQ(Count(log, "background:suspend:"), 1u);
      EXPECT_TRUE(app_fonts::FontManager::sharedManager()->isSuspended());
      EXPECT_TRUE(CBDictManager::defaultDictManager()->isSuspended());
      EXPECT_EQ(delegate->backgroundTask(), UIBackgroundTaskInvalid);
      EXPECT_EQ(app->runningBackgroundTasks(), 0u);
    }
    TestKit::enterForeground();
    EXPECT_EQ(delegate->backgroundTask(), UIBackgroundTaskInvalid);
    EXPECT_EQ(app->runningBackgroundTasks(), 0u);
    EXPECT_EQ(Count(QvReaderAppDelegate::launchLog(), "foreground:resume:"), 1u);
    EXPECT_FALSE(app_fonts::FontManager::sharedManager()->isSuspended());
    EXPECT_FALSE(CBDictManager::defaultDictManager()->isSuspended());
  }
}

// The Wi-Fi panel over the shelf stops its server in the background and
// listens again, on the network picked, in the foreground.
TEST_F(LifeCycleTest, BackgroundStopsTheWiFiTransfer) {
  NSUserDefaults::standardUserDefaults()->setInteger_forKey(0, kWiFiTransferBookPortKey);
  WiFiTransferViewController::setInterfacesForTesting({{"lo", "127.0.0.1"}});
  auto shelf = as<BookShelfViewController>(m->activeViewController());
  ASSERT_TRUE(shelf);
  EXPECT_FALSE(m->wifiTransferViewController());
  shelf->toggleAddMoreMenu();
  TestKit::advance(0.35);
  shelf->addMoreControllerDidClickWifiTransferButton();
  TestKit::advance(0.5);
  auto wifi = m->wifiTransferViewController();
  ASSERT_TRUE(wifi);
  ASSERT_TRUE(wifi->startOnInterface(0));
  TestKit::enterBackground();
  EXPECT_FALSE(wifi->isRunning());
  TestKit::enterForeground();
  ASSERT_TRUE(wifi->isRunning());
  EXPECT_EQ(wifi->server()->address(), "127.0.0.1");
  wifi->onQuit(nullptr);
  TestKit::advance(0.5);
  EXPECT_FALSE(wifi->isRunning());
  EXPECT_FALSE(m->wifiTransferViewController()) << "quit closes the panel";
  WiFiTransferViewController::clearInterfacesForTesting();
  NSUserDefaults::standardUserDefaults()->removeObjectForKey(kWiFiTransferBookPortKey);
}

// The app ends while the paginator lays out a chapter of moby-dick: the
// engines stop only after that step, no step runs after them, every book
// is closed and the page-info file, when written, is whole.
TEST_F(LifeCycleTest, EndingWhilePaginatingStopsTheEngineWorkFirst) {
  if (!engine_ || !fs::exists(corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "no engines or corpus";
  HeldBook::reset();
  DocKernelAdapter::setBookWrapperMakers({nullptr, nullptr, [](IQVEBook* book, bool fiction) -> Ref<QVBookWrapper> {
                                            return HeldBook::alloc()->initWithHandle_isFictionBook(book, fiction);
                                          }});
  auto book = Import("epub/moby-dick.epub");
  ASSERT_TRUE(book);
  tokens_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      "sorvel_notify_application_will_terminate"_ns, nullptr, nullptr, [](const Ref<NSNotification>&) {
        {
          std::lock_guard<std::mutex> hold(HeldBook::lock);
          HeldBook::ending = true;
        }
        HeldBook::changed.notify_all();
      }));
  m->requestViewChangeByTag_parameters(4, NSDictionary::of({{"book_id"_ns, book->bookID()}}));
  // The held step ends the app from inside the open's background work.
  TestKit::advance(1);
  HeldBook::ended = true;
  ASSERT_TRUE(HeldBook::held.load()) << "the paginator never reached the held chapter";
  EXPECT_GT(HeldBook::heldPages.load(), 0) << "the held chapter was laid out after the engines stopped";
  EXPECT_EQ(DocKernelAdapter::openBookCount(), 0u);
  // The reader's book answers as a closed one; nothing lays out any more.
  ASSERT_TRUE(m->readingScreen());
  TestKit::advance(2);
  EXPECT_EQ(HeldBook::stepsAfterEnd.load(), 0);
  EXPECT_FALSE(QVEngineWork());
  auto file = AccountManager::bookPageInfoFile(book->bookID());
  if (auto data = NSData::dataWithContentsOfFile(file)) {
    auto json = NSJSONSerialization::JSONObjectWithData_options_error(data, 0, nullptr);
    EXPECT_TRUE(as<NSDictionary>(json)) << file->utf8() << " is not whole";
  }
  DocKernelAdapter::setBookWrapperMakers({});
}

TEST_F(LifeCycleTest, BecomingActiveWaitsForTheLaunchWork) {
  std::atomic<bool> launched{false};
  bool seenLaunched = false;
  tokens_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      "sorvel_notify_application_did_become_active"_ns, nullptr, nullptr,
      [&](const Ref<NSNotification>&) { seenLaunched = launched.load(); }));
  dispatch_async(CoordinatingMediator::appInitQueue(), [&] { launched = true; });
  delegate->applicationDidBecomeActive(app);
  EXPECT_TRUE(seenLaunched);
}

TEST_F(LifeCycleTest, MemoryWarningEmptiesTheCacheForASecond) {
  NSURLCache::setSharedURLCache(NSURLCache::alloc()->initWithMemoryCapacity_diskCapacity_diskPath(4194304, 0, nullptr));
  TestKit::memoryWarning();
  EXPECT_EQ(NSURLCache::sharedURLCache()->memoryCapacity(), 0u);
  TestKit::advance(0.9);
  EXPECT_EQ(NSURLCache::sharedURLCache()->memoryCapacity(), 0u);
  TestKit::advance(0.2);
  EXPECT_EQ(NSURLCache::sharedURLCache()->memoryCapacity(), 4194304u);
}

TEST_F(LifeCycleTest, UserActivities) {
  struct Case {
    const char* name;
    Ref<NSString> type;
    const char* page;  // web page URL
    std::string store, outside;
  };
  const Case cases[] = {
      {"own host with a page", NSUserActivityTypeBrowsingWeb,
       "https://books.sorvel.test/share?from=x&url=https://books.sorvel.test/b/5", "url:https://books.sorvel.test/b/5",
       ""},
      {"own host without a page", NSUserActivityTypeBrowsingWeb, "https://books.sorvel.test/share?from=x", "", ""},
      // The page named must be the service's own too.
      {"own host naming another site", NSUserActivityTypeBrowsingWeb,
       "https://books.sorvel.test/share?url=https://evil.example/x", "", "https://evil.example/x"},
      {"another host", NSUserActivityTypeBrowsingWeb, "https://elsewhere.example/a?url=b", "",
       "https://elsewhere.example/a?url=b"},
      {"another kind", "com.sorvel.other"_ns, "https://elsewhere.example/a", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CoordinatingMediator::resetSharedInstance();
    m = CoordinatingMediator::sharedInstance();
    window->setRootViewController(m->appRootViewController());
    m->requestViewChangeByTag(1);
    TestKit::advance(1.1);
    auto before = app->openedURLs() ? app->openedURLs()->count() : 0;
    auto activity = NSUserActivity::alloc()->initWithActivityType(c.type);
    activity->setWebpageURL(NSURL::URLWithString(NSString::fromUTF8(c.page)));
    EXPECT_TRUE(TestKit::userActivity(activity));
    TestKit::runUntilIdle();
    EXPECT_EQ(StoreRequest(), c.store);
    auto opened = app->openedURLs();
    auto after = opened ? opened->count() : 0;
    if (c.outside.empty()) {
      EXPECT_EQ(after, before);
    } else {
      ASSERT_EQ(after, before + 1);
      EXPECT_EQ(as<NSURL>(opened->lastObject())->absoluteString()->utf8(), c.outside);
    }
  }
  // A search result opens its book; while another is read it is ignored.
  if (!engine_ || !fs::exists(corpus("epub/moby-dick.epub")) || !fs::exists(corpus("txt/en_utf-8.txt"))) return;
  auto moby = Import("epub/moby-dick.epub");
  auto text = Import("txt/en_utf-8.txt");
  ASSERT_TRUE(moby && text);
  for (const auto& id : {moby->bookID(), text->bookID()}) {
    auto found = NSUserActivity::alloc()->initWithActivityType("com.apple.corespotlightitem"_ns);
    found->setUserInfo(NSDictionary::of({{kCSSearchableItemActivityIdentifier, id}}));
    EXPECT_TRUE(delegate->application_continueUserActivity_restorationHandler(app, found, nullptr));
    TestKit::advance(1);
  }
  ASSERT_TRUE(m->readingScreen());
  EXPECT_EQ(m->readingScreen()->bookId()->utf8(), moby->bookID()->utf8());
}

// The same push delivered twice is handled once; one without an id always.
TEST_F(LifeCycleTest, PushesAreHandledOnceById) {
  ASSERT_TRUE(hub->pushManager());
  auto payload = NSDictionary::of({{"aps"_ns, NSDictionary::of({{"alert"_ns, "Hi"_ns}})}, {"_id_"_ns, "p1"_ns}});
  auto anonymous = NSDictionary::of({{"aps"_ns, NSDictionary::of({{"alert"_ns, "Hi"_ns}})}});
  for (int i = 0; i < 2; ++i) {
    delegate->application_didReceiveRemoteNotification_applicationState(app, payload, 1);
    delegate->application_didReceiveRemoteNotification_applicationState(app, anonymous, 1);
  }
  EXPECT_EQ(Analytics::eventsNamed("V4_DID_RECEIVE_NOTIF"_ns).size(), 3u);
  // Without a state, the application's own is passed on.
  delegate->application_didReceiveRemoteNotification(app, NSDictionary::of({{"_id_"_ns, "p2"_ns}}));
  auto events = Analytics::eventsNamed("V4_DID_RECEIVE_NOTIF"_ns);
  ASSERT_EQ(events.size(), 4u);
  // A device token reaches the push manager as text.
  const uint8_t bytes[] = {0xde, 0xad, 0xbe, 0xef};
  delegate->application_didRegisterForRemoteNotificationsWithDeviceToken(app, NSData::dataWithBytes_length(bytes, 4));
  EXPECT_EQ(hub->pushManager()->currentDeviceToken()->utf8(), "deadbeef");
}

TEST_F(LifeCycleTest, QuickActionsRemoteControlStatusBarAndOrientations) {
  struct Action {
    const char* type;
    int32_t screen;
  };
  for (const Action& a : {Action{"AppShortcutItemTypeBookStore", 2}, Action{"AppShortcutItemTypeDiscovery", 13},
                          Action{"AppShortcutItemTypeBookShelf", 1}, Action{"Unknown", 1},
                          Action{"AppShortcutItemTypeLastReading", 1}}) {
    SCOPED_TRACE(a.type);
    bool answered = false;
    auto item = UIApplicationShortcutItem::alloc()->initWithType_localizedTitle_localizedSubtitle_icon_userInfo(
        NSString::fromUTF8(a.type), ""_ns, ""_ns, nullptr, nullptr);
    delegate->application_performActionForShortcutItem_completionHandler(app, item, [&](bool ok) { answered = ok; });
    TestKit::advance(0.5);
    EXPECT_TRUE(answered);
    EXPECT_EQ(m->activeControllerType(), a.screen);
  }

  int subtype = -1;
  tokens_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      "MediaPlayerRemoveControlEvent"_ns, nullptr, nullptr, [&](const Ref<NSNotification>& n) {
        subtype = as<NSNumber>(n->userInfo()->objectForKey("MediaPlayerRemoveControlEvent"_ns))->intValue();
      }));
  delegate->remoteControlReceivedWithEvent(UIEvent::eventWithType_subtype(UIEventTypeRemoteControl,
                                                                          UIEventSubtypeRemoteControlPause));
  EXPECT_EQ(subtype, UIEventSubtypeRemoteControlPause);
  subtype = -1;
  delegate->remoteControlReceivedWithEvent(UIEvent::eventWithType_subtype(UIEventTypeMotion, UIEventSubtypeNone));
  EXPECT_EQ(subtype, -1);

  int* tapped = Watch("StatusBarTappedNotification");
  delegate->statusBarTouchedAction();
  EXPECT_EQ(*tapped, 1);

  // Phones all but upside down once started; while an alert is up only the current one.
  EXPECT_EQ(delegate->application_supportedInterfaceOrientationsForWindow(app, window), 26u);
  QVAlertViewController::alertViewWithMessage_iconType_cancelButtonTitle("x"_ns, 0, "OK"_ns);
  TestKit::runUntilIdle();
  EXPECT_EQ(delegate->application_supportedInterfaceOrientationsForWindow(app, window),
            1u << static_cast<unsigned>(app->statusBarOrientation()));
  QVAlertViewController::dismissWithClickedButtonIndex(0);
  TestKit::advance(1);
  TestKit::useProfile("ipad");
  EXPECT_EQ(delegate->application_supportedInterfaceOrientationsForWindow(app, window), 30u);
}

}  // namespace
