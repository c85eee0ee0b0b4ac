// Books opening from the coordinator over real books imported into the
// library, on the virtual clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/App/Header/QvReaderAppDelegate.h"
#include "Classes/Personal/Header/DiscoverManager.h"
#include "Classes/ReadingData/Header/SyncManager.h"
#include "Classes/Personal/Header/UserReadingStatViewController.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/NSCalendar.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/Net/Header/NSHTTPCookieStorage.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/Net/Header/Reachability.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Reader/Menus/Header/QVBottomMessageView.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ReadStatRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Header/SyncRoutes.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/Fiction/Header/FictionAutoPaySetting.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Personal/Header/UserReadingStats.h"
#include "Classes/Reader/Bars/Header/ReadingBottomBar.h"
#include "Classes/Reader/Bars/Header/ReadingViewTopView.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/TestSupport/Reader/Header/ElementBook.h"
#include "Classes/Reader/Menus/Header/ReadingHelpViews.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UITextField.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace fs = std::filesystem;

namespace {

constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

std::string corpus(const std::string& name) { return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/" + name; }

std::string localized(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr)->utf8(); }

std::string AlertMessage() {
  auto a = QVAlertViewController::currentAlert();
  return a && a->message() ? a->message()->utf8() : "";
}

void PressAlert(NSInteger button, const char* typed = nullptr) {
  auto a = QVAlertViewController::currentAlert();
  ASSERT_TRUE(a);
  if (typed) {
    auto field = a->subViews() ? as<UITextField>(a->subViews()->firstObject()) : nullptr;
    ASSERT_TRUE(field);
    field->setText(NSString::fromUTF8(typed));
  }
  QVAlertViewController::dismissWithClickedButtonIndex(button);
  TestKit::advance(1);
  TestKit::runUntilIdle();
}

class CoordinatorReadingTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    if (!fs::exists(kSerif)) GTEST_SKIP() << "fonts-dejavu-core is needed";
    if (!fs::exists(corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "no corpus";
    ASSERT_TRUE(reading_screen_test::startReadingDevice("coordinator-reading", SORVEL_APP_BUNDLE, SORVEL_BINARY_DIR, &root_,
                                                        &hub));
    engine_ = true;
    launch("iphone6plus");
  }
  // The app's window and coordinator on a device, the main screen shown.
  void launch(const char* profile) {
    if (m) m->animatedCloseBookWithCompletion(nullptr);
    m = nullptr;
    window = nullptr;
    TestKit::runUntilIdle();
    reading_screen_test::useDevice(profile);
    window = TestKit::makeKeyWindow();
    m = CoordinatingMediator::alloc()->init();
    window->setRootViewController(m->appRootViewController());
    m->requestViewChangeByTag(1);
    TestKit::advance(1.1);
    TestKit::runUntilIdle();
  }
  void TearDown() override {
    if (m) {
      m->animatedCloseBookWithCompletion(nullptr);
    }
    m = nullptr;
    window = nullptr;
    TestKit::runUntilIdle();
    if (engine_) {
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    std::error_code ec;
    fs::remove_all(root_, ec);
    UITestCase::TearDown();
  }
  Ref<BookInfo> import(const std::string& path) {
    return hub->bookManager()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(nsstr(path)), false);
  }
  static bool opens(const std::string& path, const Ref<NSString>& password = nullptr) {
    auto probe = ReadingViewDataSource::new_();
    bool ok = probe->loadBookWithID_path_password_position_error("probe"_ns, nsstr(path), password,
                                                                QVFlowPositionNone(), nullptr);
    probe->closeBook();
    return ok;
  }
  Ref<AccountManager> hub;
  Ref<UIWindow> window;
  Ref<CoordinatingMediator> m;
  fs::path root_;
  bool engine_ = false;
};

TEST_F(CoordinatorReadingTest, CorpusBooksOpenOnTheReadingScreen) {
  for (const char* file : {"epub/moby-dick.epub", "txt/en_utf-8.txt"}) {
    SCOPED_TRACE(file);
    if (!fs::exists(corpus(file))) continue;
    auto book = import(corpus(file));
    ASSERT_TRUE(book);
    m->requestViewChangeByTag_parameters(4, NSDictionary::of({{"book_id"_ns, book->bookID()}}));
    EXPECT_EQ(AlertMessage(), "");
    ASSERT_TRUE(m->readingScreen());
    EXPECT_TRUE(m->readingScreen()->bookId()->isEqualToString(book->bookID()));
    EXPECT_EQ(m->activeControllerType(), 4);
    EXPECT_EQ(m->lastActiveContrllerType(), 1);
    EXPECT_EQ(m->appRootViewController()->topViewController(), m->readingViewController());
    EXPECT_EQ(m->activeViewController(), m->readingViewController());
    // The store closes the book and shows its page.
    auto reader = m->readingScreen();
    m->requestViewChangeByTag(2);
    TestKit::advance(0.35);
    TestKit::runUntilIdle();
    EXPECT_FALSE(reader->bookId()) << "the screen let the book go";
    EXPECT_FALSE(m->readingViewController());
    EXPECT_EQ(m->activeControllerType(), 2);
    EXPECT_EQ(m->appRootViewController()->topViewController(), m->mainViewController());
    m->requestViewChangeByTag(1);
  }
}

// The reader's font offer reaches the coordinator a second later: the first
// time as the prompt, afterwards as the reader's own message bar.
TEST_F(CoordinatorReadingTest, ReaderOffersMissingFontsThroughTheCoordinator) {
  auto book = import(corpus("epub/moby-dick.epub"));
  ASSERT_TRUE(book);
  int downloads = 0;
  m->setFontDownloadHooks([] { return true; }, [&] { ++downloads; });
  Reachability::setSimulatedStatus(ReachableViaWiFi);
  auto s = hub->userSetting();
  s->setAutoDownloadFonts(false);
  s->setPromptAutoDownloadFontsOnce(false);
  m->requestViewChangeByTag_parameters(4, NSDictionary::of({{"book_id"_ns, book->bookID()}}));
  auto reader = m->readingScreen();
  ASSERT_TRUE(reader);
  TestKit::advance(2);
  TestKit::runUntilIdle();
  while (QVAlertViewController::currentAlert()) PressAlert(0);
  s->setPromptAutoDownloadFontsOnce(false);

  reader->delayPromoteDownloadFontIfNeed();
  TestKit::advance(0.9);
  EXPECT_EQ(AlertMessage(), "") << "not before a second";
  TestKit::advance(0.2);
  EXPECT_EQ(AlertMessage(), localized("STRING_DOWNLOAD_FONT_MASSAGE"));
  ASSERT_TRUE(QVAlertViewController::currentAlert());
  EXPECT_EQ(QVAlertViewController::currentAlert()->viewType(), 0) << "in the reader the prompt is not throttled";
  EXPECT_TRUE(s->promptAutoDownloadFontsOnce());
  PressAlert(0);
  EXPECT_EQ(downloads, 0) << "later downloads nothing";

  reader->delayPromoteDownloadFontIfNeed();
  TestKit::advance(1.1);
  EXPECT_EQ(AlertMessage(), "") << "asked once";
  auto bar = reader->bottomMessageView();
  ASSERT_TRUE(bar) << "the book names a font that is not there";
  EXPECT_TRUE(bar->messageLabel()->text()->isEqualToString(
      NSLocalizedString(NSString::fromUTF8("STRING_DO\u200b\u200bWNLOAD_FONT_BOTTOM_MESSAGE"), nullptr)));
}

// The file went away after import: the alert's button drops its record.
TEST_F(CoordinatorReadingTest, DeletedFileAlertRemovesTheRecord) {
  auto book = import(corpus("epub/moby-dick.epub"));
  ASSERT_TRUE(book);
  auto id = book->bookID();
  fs::remove(hub->bookDataFile(id)->utf8());
  int notices = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      kSorvelCCTRequestRemoveBook, nullptr, nullptr, [&](const Ref<NSNotification>&) { ++notices; });
  m->requestViewChangeByTag_parameters(4, NSDictionary::of({{"book_id"_ns, id}}));
  EXPECT_FALSE(m->readingViewController());
  EXPECT_EQ(m->activeControllerType(), 1);
  EXPECT_EQ(AlertMessage(), localized("STRING_READING_FILE_DELETED"));
  EXPECT_TRUE(hub->bookManager()->getBookInfoByBookID(id));
  PressAlert(0);
  EXPECT_FALSE(hub->bookManager()->getBookInfoByBookID(id));
  EXPECT_EQ(notices, 1);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

// A protected PDF asks for its password until the user's one opens it.
TEST_F(CoordinatorReadingTest, ProtectedPdfAsksForItsPassword) {
  auto path = corpus("pdf/qpdf-enc-R2,V1,U=view,O=master.pdf");
  if (!fs::exists(path)) GTEST_SKIP() << "no corpus";
  if (!opens(path, "view"_ns)) GTEST_SKIP() << "the bridge opens no protected PDF";
  auto book = import(path);
  ASSERT_TRUE(book);
  m->requestViewChangeByTag_parameters(4, NSDictionary::of({{"book_id"_ns, book->bookID()}}));
  EXPECT_EQ(AlertMessage(), localized("STRING_READING_NEED_READ_PASSWORD"));
  PressAlert(1, "wrong");
  EXPECT_FALSE(m->readingViewController());
  EXPECT_EQ(AlertMessage(), localized("STRING_READING_NEED_READ_PASSWORD"));
  PressAlert(1, "view");
  EXPECT_EQ(AlertMessage(), "");
  ASSERT_TRUE(m->readingScreen());
  EXPECT_EQ(m->activeControllerType(), 4);
  EXPECT_EQ(as<NSString>(m->openingBookContext()->objectForKey("password"_ns))->utf8(), "view");
}

}  // namespace

// Turning the device on the reading screen: a phone keeps flowing text
// upright (the window, the bars and the page), and so does a help overlay;
// fixed pages and the comic frame view turn and are laid out again, a
// tablet turns to its spread.
TEST_F(CoordinatorReadingTest, TurningTheDeviceOnTheReadingScreen) {
  const std::string comic = (root_ / "elements.epub").string();
  ASSERT_TRUE(element_book::writeBook(comic, 1, 2));
  struct Case {
    const char* profile;
    std::string file;
    bool comicView, help, turns, spread;
  };
  const Case cases[] = {
      {"iphone6plus", corpus("epub/moby-dick.epub"), false, false, false, false},
      {"iphone6plus", corpus("pdf/tracemonkey.pdf"), false, false, true, false},
      {"iphone6plus", corpus("pdf/tracemonkey.pdf"), false, true, false, false},
      {"iphone6plus", comic, true, false, true, false},
      {"ipad", corpus("epub/moby-dick.epub"), false, false, true, true},
  };
  std::string profile = "iphone6plus";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " " + c.file);
    if (!fs::exists(c.file)) continue;
    if (profile != c.profile) launch(c.profile);
    profile = c.profile;
    auto book = import(c.file);
    ASSERT_TRUE(book);
    m->requestViewChangeByTag_parameters(4, NSDictionary::of({{"book_id"_ns, book->bookID()}}));
    TestKit::advance(1);
    TestKit::runUntilIdle();
    auto reader = m->readingScreen();
    ASSERT_TRUE(reader);
    if (c.comicView) {
      reader->openComicViewForFrameIndex_boundaryOnPage(0, CGRectMake(0, 0, 100, 100));
      TestKit::advance(1);
      ASSERT_TRUE(reader->curComicView());
    }
    // A help overlay holds the screen upright.
    if (c.help) {
      reader->showReadingHelp();
      TestKit::advance(1);
      ASSERT_TRUE(HelpManager::isHelpViewInView(reader->view()));
    }
    const CGSize upright = window->bounds().size;
    ASSERT_LT(upright.width, upright.height);
    TestKit::rotate(UIDeviceOrientationLandscapeLeft);
    TestKit::advance(1);
    TestKit::runUntilIdle();
    const CGFloat wide = c.turns ? upright.height : upright.width;
    const CGFloat high = c.turns ? upright.width : upright.height;
    EXPECT_EQ(window->bounds().size.width, wide);
    EXPECT_EQ(reader->view()->bounds().size.width, wide);
    EXPECT_EQ(reader->readingView()->frame().size.width, wide);
    EXPECT_EQ(reader->readingView()->frame().size.height, high);
    EXPECT_EQ(reader->topReadingToolBar()->frame().size.width, wide);
    EXPECT_EQ(reader->bottomReadingToolBar()->frame().size.width, wide);
    EXPECT_EQ(CGRectGetMaxY(reader->bottomReadingToolBar()->frame()), high);
    EXPECT_EQ(reader->curDeviceOrientation(), c.turns ? UIDeviceOrientationLandscapeLeft : UIDeviceOrientationPortrait);
    EXPECT_EQ(reader->readingView()->pageViewDoubleColumn(), c.spread);
    if (c.comicView) reader->closeComicViewAnimated_withCompletion(false, nullptr);
    m->animatedCloseBookWithCompletion(nullptr);
    TestKit::advance(1);
    TestKit::rotate(UIDeviceOrientationPortrait);
    TestKit::runUntilIdle();
  }
}

// ------------------------------------------------------- reading statistics

// The same device signed in at the local service (port 0) in UTC+8: what
// the reading screen counts reaches the service and the statistics screen.
class CoordinatorReadingStatsTest : public CoordinatorReadingTest {
 protected:
  // Monday 2026-06-01 00:00 UTC, 08:00 local.
  static constexpr double kStart = 1780272000;

  void SetUp() override {
    // The reading-progress sync and the personal counters, as the app has them.
    SyncManager::registerWithAccountManager();
    DiscoverManager::registerWithAccountManager();
    CoordinatorReadingTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    zone_ = NSTimeZone::defaultTimeZone();
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(8 * 3600));
    service = std::make_unique<ServiceFixture>();
    service->service().setSetting(AccountRoutes::kIterationsSetting, "1000");
    service->service().setSetting(SyncRoutes::kCsrfMultiplierSetting, "31");
    setClock(kStart);
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service->baseURL()),
                                                             kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    readCounts_ = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
        Ref<NSString>(DiscoverUserReadedCountChangedNotification), nullptr, nullptr, [this](const Ref<NSNotification>& n) {
          auto count = n->userInfo() ? as<NSNumber>(n->userInfo()->objectForKey("count"_ns)) : nullptr;
          readCounts.push_back(count ? count->longLongValue() : -1);
        });
  }
  void TearDown() override {
    if (readCounts_) NSNotificationCenter::defaultCenter()->removeObserver(readCounts_);
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kServerCustomURLKey);
    CoordinatorReadingTest::TearDown();
    service.reset();
    QVServerURL::resetSharedInstance();
    if (zone_) NSTimeZone::setDefaultTimeZone(zone_);
  }
  // The device's and the service's clocks together.
  void setClock(double t) {
    RunLoop::main().setVirtualWallTime(t);
    service->service().setSetting(ReadStatRoutes::kClockSetting, std::to_string(static_cast<long long>(t)));
  }
  double clock() const { return NSDate::date()->timeIntervalSince1970(); }
  void advance(double seconds) {
    TestKit::advance(seconds);
    service->service().setSetting(ReadStatRoutes::kClockSetting, std::to_string(static_cast<long long>(clock())));
  }
  void settle() {
    for (int i = 0; i < 6; ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
    }
  }
  // Registers and signs in; answers the user id the service knows.
  std::string signIn() {
    auto r = HTTPFormRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(service->url("/account/v0/register"))));
    r->setRequestMethod("POST"_ns);
    r->addPostValue_forKey("reader@example.com"_ns, "email"_ns);
    r->addPostValue_forKey("a long password"_ns, "password"_ns);
    r->startSynchronous();
    hub->account()->loginWithEmail_password_block_failBlock("reader@example.com"_ns, "a long password"_ns, [] {},
                                                            [](const Ref<NSString>&) {});
    settle();
    EXPECT_TRUE(hub->isLoggedIn());
    auto cookies = HTTPRequest_QVExtend::userInfoCookiesForURL(NSURL::URLWithString(NSString::fromUTF8(service->baseURL())));
    for (const id& c : *cookies)
      if (auto cookie = as<NSHTTPCookie>(c); cookie && cookie->name()->utf8() == "user_id") return cookie->value()->utf8();
    return "";
  }
  // The app ends and starts again on the same device, the book closed.
  void relaunch() {
    m->animatedCloseBookWithCompletion(nullptr);
    m = nullptr;
    window = nullptr;
    TestKit::advance(1);
    settle();
    EXPECT_TRUE(DocKernelAdapter::destroy());
    hub = nullptr;
    ASSERT_TRUE(reading_screen_test::startReadingDeviceAt(root_, SORVEL_APP_BUNDLE, SORVEL_BINARY_DIR, &hub));
    launch("iphone6plus");
    // The launch's own trigger, as the shell fires it.
    hub->readingStats()->checkCommitDataIfNeeded();
    settle();
  }

  std::unique_ptr<ServiceFixture> service;
  std::vector<long long> readCounts;

 private:
  Ref<NSTimeZone> zone_;
  id readCounts_;
};

// A week of reading Moby-Dick on the reading screen, every evening at 20:00
// local and on some mornings at 07:10, the app relaunched mid-week: each
// finished hour reaches the service once, with the seconds the screen
// counted, never the running one; the history peaks at the local hours read
// and counts the days from the first upload.
TEST_F(CoordinatorReadingStatsTest, AWeekOnTheReadingScreenReachesTheServiceAndTheChart) {
  const std::string user = signIn();
  ASSERT_FALSE(user.empty());
  auto book = import(corpus("epub/moby-dick.epub"));
  ASSERT_TRUE(book);
  const Ref<NSString> bookID = book->bookID();
  std::map<long long, double> counted;  // hour number -> seconds the screen counted
  int turned = 0;

  auto session = [&](double at, int minutes) {
    setClock(at);
    m->requestViewChangeByTag_parameters(4, NSDictionary::of({{"book_id"_ns, bookID}}));
    TestKit::advance(1);
    settle();
    auto reader = m->readingScreen();
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->readingStatsTimer());
    auto stats = hub->readingStats();
    const long long pages = stats->newReadPages();
    const CGSize s = window->bounds().size;
    for (int i = 0; i < minutes; ++i) {
      const double before = stats->readTime();
      advance(60);
      counted[UserReadingStats::hourNumber(clock())] += stats->readTime() - before;
      if (i % 5 == 0) {
        const ReadingIndex was = reader->readingView()->curReadingIndex();
        TestKit::tap(CGPointMake(s.width * 0.75, s.height / 2));
        advance(1);
        EXPECT_FALSE(ReadingIndexEqual(reader->readingView()->curReadingIndex(), was)) << "no page turned";
        ++turned;
      }
    }
    EXPECT_EQ(stats->newReadPages() - pages, (minutes + 4) / 5);
    m->animatedCloseBookWithCompletion(nullptr);
    TestKit::advance(1);
    settle();
    // The hour running at the close stays on the device.
    EXPECT_EQ(ReadStatRoutes::hourSeconds(service->service(), user, UserReadingStats::hourNumber(clock())), 0);
  };

  for (int day = 0; day < 7; ++day) {
    SCOPED_TRACE(day);
    const double midnight = kStart + day * 86400;  // 08:00 local
    session(midnight + 12 * 3600 + 10, 40);        // 20:00:10 local
    if (HasFatalFailure()) return;
    if (day == 3) {
      // Back within the hour, past the half hour, and the app relaunched:
      // the finished hour 21:00 was sent by no one before.
      session(midnight + 13 * 3600 + 1510, 10);
      if (HasFatalFailure()) return;
      const long long finished = UserReadingStats::hourNumber(clock()) - 1;
      EXPECT_EQ(ReadStatRoutes::hourSeconds(service->service(), user, finished), 0);
      relaunch();
      if (HasFatalFailure()) return;
      EXPECT_EQ(ReadStatRoutes::hourSeconds(service->service(), user, finished), counted[finished])
          << "the relaunch sends the hour left in the file";
    }
    if (day % 2 == 1) session(midnight + 23 * 3600 + 610, 20);  // 07:10:10 local, the next day
    if (HasFatalFailure()) return;
  }
  double total = 0;
  for (const auto& [hour, seconds] : counted) total += seconds;
  EXPECT_EQ(total, 60.0 * (7 * 40 + 3 * 20 + 10)) << "a minute on the screen is 60 s counted";

  // Day 7, then the statistics screen with the history it asks for.
  setClock(kStart + 7 * 86400 + 3600);
  const long long running = UserReadingStats::hourNumber(clock());
  auto screen = UserReadingStatViewController::alloc()->init();
  m->appRootViewController()->pushViewController_animated(screen, false);
  for (int i = 0; i < 40 && screen->rebuilds() < 2; ++i) {
    settle();
    advance(0.1);
  }
  ASSERT_GE(screen->rebuilds(), 1);
  double sent = 0;
  for (const auto& [hour, seconds] : counted) {
    ASSERT_LT(hour, running);
    EXPECT_EQ(ReadStatRoutes::hourSeconds(service->service(), user, hour), seconds) << "hour " << hour;
    sent += seconds;
  }
  auto figures = screen->dictReadingStat();
  ASSERT_TRUE(figures);
  EXPECT_EQ(as<NSNumber>(figures->objectForKey("totalReadingSeconds"_ns))->doubleValue(), sent);
  auto hours = as<NSArray>(figures->objectForKey("timeDistribution"_ns));
  ASSERT_TRUE(hours);
  ASSERT_EQ(hours->count(), 24u);
  auto at = [&](int i) { return as<NSNumber>(hours->objectAtIndex(i))->doubleValue(); };
  int peak = 0;
  for (int i = 1; i < 24; ++i)
    if (at(i) > at(peak)) peak = i;
  EXPECT_EQ(peak, 20) << "the evenings, local time";
  EXPECT_GT(at(7), 0) << "the mornings";
  for (int i : {0, 3, 12, 15}) EXPECT_EQ(at(i), 0) << i;
  EXPECT_NE(screen->scrollView()->labelInterval()->text()->utf8().find("20:00"), std::string::npos)
      << screen->scrollView()->labelInterval()->text()->utf8();
  EXPECT_EQ(as<NSNumber>(figures->objectForKey("totalDays"_ns))->intValue(), 6);
  // The book's progress went up with the reading: the read-books count
  // follows the history.
  EXPECT_EQ(as<NSNumber>(figures->objectForKey("totalReadingBooks"_ns))->intValue(), 1);
  ASSERT_FALSE(readCounts.empty());
  EXPECT_EQ(readCounts.back(), 1);
  EXPECT_EQ(hub->discoverManager()->readedCount(), 1);
  setClock(clock() + 86400);
  EXPECT_EQ(hub->readingStats()->totalDays(), 7);
  EXPECT_GT(turned, 0);
}

// Going to the background while reading sends the place at once (the app
// may be ended there); coming back asks the service for another device's.
TEST_F(CoordinatorReadingStatsTest, BackgroundWhileReadingSendsThePlaceAndForegroundAsksAgain) {
  ASSERT_FALSE(signIn().empty());
  auto book = import(corpus("epub/moby-dick.epub"));
  ASSERT_TRUE(book);
  // The app's delegate finds the screens through the shared coordinator.
  m->animatedCloseBookWithCompletion(nullptr);
  CoordinatingMediator::resetSharedInstance();
  m = CoordinatingMediator::sharedInstance();
  window->setRootViewController(m->appRootViewController());
  m->requestViewChangeByTag(1);
  TestKit::advance(1.1);
  auto delegate = QvReaderAppDelegate::new_();
  auto app = UIApplication::sharedApplication();
  app->setDelegate(delegate);
  struct Unset {
    Ref<UIApplication> app;
    ~Unset() {
      app->setDelegate(nullptr);
      CoordinatingMediator::resetSharedInstance();
    }
  } unset{app};
  m->requestViewChangeByTag_parameters(4, NSDictionary::of({{"book_id"_ns, book->bookID()}}));
  TestKit::advance(1);
  settle();
  ASSERT_TRUE(m->readingScreen());
  const CGSize s = window->bounds().size;
  TestKit::tap(CGPointMake(s.width * 0.75, s.height / 2));
  advance(1);
  settle();
  auto count = [&](const std::string& method, const std::string& tail) {
    int n = 0;
    for (const auto& e : service->service().log())
      if (e.method == method && e.path.size() >= tail.size() &&
          e.path.compare(e.path.size() - tail.size(), tail.size(), tail) == 0)
        ++n;
    return n;
  };
  const int uploads = count("POST", "/sync/progress/upload");
  const int downloads = count("GET", "/progress_j");
  TestKit::enterBackground();
  settle();
  EXPECT_EQ(count("POST", "/sync/progress/upload"), uploads + 1);
  TestKit::enterForeground();
  settle();
  EXPECT_GT(count("GET", "/progress_j"), downloads);
  // On the shelf neither happens.
  m->animatedCloseBookWithCompletion(nullptr);
  TestKit::advance(1);
  settle();
  const int closed = count("POST", "/sync/progress/upload");
  TestKit::enterBackground();
  settle();
  TestKit::enterForeground();
  settle();
  EXPECT_EQ(count("POST", "/sync/progress/upload"), closed);
}
