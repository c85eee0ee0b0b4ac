// Books opening out of a shelf cover and closing back into it, on the
// virtual clock: when each step lands per orientation and device, the
// shelf's notifications and stored calls, the plain push and pop, the
// opening context, the reflow switch.
#include <gtest/gtest.h>

#include <filesystem>

#include "Classes/Account/Header/UserSettings.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Bookshelf/Header/BookShelfViewController.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Platform/Foundation/Header/NSInvocation.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace fs = std::filesystem;

namespace {

std::string corpus(const std::string& name) { return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/" + name; }

Ref<UIImage> CoverPicture() {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(80, 110), true, 1);
  UIColor::blueColor()->setFill();
  UIRectFill(CGRectMake(0, 0, 80, 110));
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

// The shelf's side: the stored calls of an opening context, recorded.
class ShelfRecorder : public NSObject {
  NS_CLASS(ShelfRecorder, NSObject)
 public:
  std::vector<std::string> calls;
  Ref<NSDictionary> lastCoverRequest;
  void preOpeningBook(const Ref<NSDictionary>&) { calls.push_back("pre"); }
  void hideCellAfterOpeningBook(const Ref<NSDictionary>&) { calls.push_back("post"); }
  Ref<NSDictionary> prepareDataForClosingBook(const Ref<NSDictionary>& request) {
    calls.push_back("cover");
    lastCoverRequest = request;
    return NSDictionary::of({{"imgCover"_ns, CoverPicture()}, {"coverRect"_ns, "{{30, 100}, {80, 110}}"_ns}});
  }
  static void registerMethods(NSMethodTable& t) {
    t.add("preOpeningBook:", &ShelfRecorder::preOpeningBook);
    t.add("hideCellAfterOpeningBook:", &ShelfRecorder::hideCellAfterOpeningBook);
    t.add("prepareDataForClosingBook:", &ShelfRecorder::prepareDataForClosingBook);
  }
  Ref<NSInvocation> call(const char* name) {
    auto sig = NSMethodSignatureForSelector(self(), SEL(name));
    auto inv = NSInvocation::invocationWithMethodSignature(sig);
    inv->setTarget(self());
    inv->setSelector(SEL(name));
    return inv;
  }
};

struct Profile {
  const char* name;
  bool landscape;
};

class BookAnimationTest : public TestKit::UITestCase, public ::testing::WithParamInterface<Profile> {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    if (!fs::exists(reading_screen_test::kSerif)) GTEST_SKIP() << "fonts-dejavu-core is needed";
    if (!fs::exists(corpus("epub/moby-dick.epub")) || !fs::exists(corpus("pdf/tracemonkey.pdf")))
      GTEST_SKIP() << "no corpus";
    ASSERT_TRUE(reading_screen_test::startReadingDevice("book-animation", SORVEL_APP_BUNDLE, SORVEL_BINARY_DIR, &root_,
                                                        &hub));
    engine_ = true;
    hub->userSetting()->setOpenLastBook(false);
    TestKit::useProfile(GetParam().name);
    window = TestKit::makeKeyWindow();
    m = CoordinatingMediator::alloc()->init();
    window->setRootViewController(m->appRootViewController());
    m->requestViewChangeByTag(1);
    TestKit::advance(1.1);
    TestKit::runUntilIdle();
    if (GetParam().landscape) UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientationLandscapeLeft);
    TestKit::runUntilIdle();
    shelf = ShelfRecorder::new_();
    auto center = NSNotificationCenter::defaultCenter();
    for (auto name : {kSorvelCCTRequestHideCell, kSorvelBookOpenAnimationComplete, kSorvelCCTHasClosedBook,
                      kSorvelCCTNoticeNonExistBook}) {
      std::string n = Ref<NSString>(name)->utf8();
      tokens_.push_back(center->addObserverForName_object_queue_usingBlock(
          name, nullptr, nullptr, [this, n](const Ref<NSNotification>& note) {
            events.push_back({n, TestKit::now() - start_});
            if (n == "kSorvelCCTRequestHideCell") hideCellInfo = note->userInfo();
          }));
    }
  }
  void TearDown() override {
    for (const auto& t : tokens_) NSNotificationCenter::defaultCenter()->removeObserver(t);
    if (m) m->animatedCloseBookWithCompletion(nullptr);
    TestKit::advance(3);
    m = nullptr;
    window = nullptr;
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
  Ref<BookInfo> Import(const std::string& name) {
    return hub->bookManager()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(nsstr(corpus(name))), false);
  }
  // A context as the shelf makes it for a cover cell.
  Ref<NSMutableDictionary> ShelfContext(const Ref<BookInfo>& book) {
    auto c = NSMutableDictionary::dictionary();
    c->setObject_forKey(book->bookID(), "book_id"_ns);
    c->setObject_forKey(CoverPicture(), "imgCover"_ns);
    c->setObject_forKey("{{30, 100}, {80, 110}}"_ns, "coverRect"_ns);
    c->setObject_forKey(NSNumber::numberWithBool(true), "opened_from_recent_books"_ns);
    c->setObject_forKey(shelf->call("preOpeningBook:"), "invoke_for_pre_opening"_ns);
    c->setObject_forKey(shelf->call("hideCellAfterOpeningBook:"), "invoke_for_post_opening"_ns);
    c->setObject_forKey(shelf->call("prepareDataForClosingBook:"), "invoke_for_cover"_ns);
    return c;
  }
  void Mark() {
    start_ = TestKit::now();
    events.clear();
  }
  // Runs the clock in small steps until the condition holds; the seconds
  // since Mark, or -1.
  double Until(std::function<bool()> done, double limit = 5) {
    for (double t = 0; t <= limit; t += 0.02) {
      if (done()) return TestKit::now() - start_;
      TestKit::advance(0.02);
    }
    return -1;
  }
  bool ReaderOnTop() {
    return m->readingViewController() && m->appRootViewController()->topViewController() == m->readingViewController();
  }
  // The reading screen holds its first page's picture while it is not yet
  // in the window.
  bool PageDrawnUnderAnimation() {
    auto reader = m->readingScreen();
    if (!reader || !reader->isViewLoaded() || reader->view()->window()) return false;
    std::function<bool(const Ref<UIView>&)> drawn = [&](const Ref<UIView>& v) {
      auto subs = v->subviews();
      if (std::string(v->className()->utf8()) == "ReadingPage")
        for (const id& s : *subs)
          if (auto image = as<UIImageView>(s); image && image->image()) return true;
      for (const id& s : *subs)
        if (drawn(as<UIView>(s))) return true;
      return false;
    };
    return drawn(reader->view());
  }
  bool Landscape() {
    auto b = m->appRootViewController()->view()->bounds();
    return b.size.width > b.size.height;
  }
  std::vector<std::string> EventNames() {
    std::vector<std::string> out;
    for (auto& e : events) out.push_back(e.first);
    return out;
  }
  double EventAt(const std::string& name) {
    for (auto& e : events)
      if (e.first == name) return e.second;
    return -1;
  }

  Ref<AccountManager> hub;
  Ref<UIWindow> window;
  Ref<CoordinatingMediator> m;
  Ref<ShelfRecorder> shelf;
  std::vector<std::pair<std::string, double>> events;
  Ref<NSDictionary> hideCellInfo;
  fs::path root_;
  bool engine_ = false;
  double start_ = 0;
  std::vector<id> tokens_;
};

constexpr double kSlack = 0.05;

TEST_P(BookAnimationTest, CoverOpensAndClosesOnTime) {
  if (GetParam().landscape && !Landscape()) GTEST_SKIP() << "the shelf stays upright on this device";
  const bool tablet = std::string(GetParam().name) == "ipad";
  const auto t = CoordinatingMediator::bookAnimationTimings(Landscape(), tablet);
  struct Book {
    const char* file;
    bool flowed;
  };
  for (const Book& b : {Book{"epub/moby-dick.epub", true}, Book{"pdf/tracemonkey.pdf", false}}) {
    SCOPED_TRACE(b.file);
    auto book = Import(b.file);
    ASSERT_TRUE(book);
    shelf->calls.clear();
    const auto windowViews = window->subviews()->count();
    const auto navViews = m->appRootViewController()->view()->subviews()->count();
    int recentNotices = 0;
    auto recent = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
        kSorvelRecentBookAdded, nullptr, nullptr, [&](const Ref<NSNotification>&) { ++recentNotices; });
    Mark();
    m->requestViewChangeByTag_parameters(4, ShelfContext(book));
    EXPECT_EQ(shelf->calls, (std::vector<std::string>{"pre", "post"}));
    EXPECT_EQ(m->activeControllerType(), 4);
    // The first page is drawn while the animation runs (a phone held
    // sideways lays flowing text out once the screen is pushed and the
    // window turns upright); the recent books, which the shelf's strip
    // reloads on, wait for the push.
    if (tablet || !Landscape() || !b.flowed) {
      const double drawn = Until([&] { return PageDrawnUnderAnimation(); });
      EXPECT_GE(drawn, 0);
      EXPECT_LT(drawn, 0.1);
    } else {
      TestKit::advance(0.1);
    }
    EXPECT_EQ(recentNotices, 0);
    double pushed = Until([&] { return ReaderOnTop(); });
    NSNotificationCenter::defaultCenter()->removeObserver(recent);
    EXPECT_EQ(recentNotices, 1);
    // A spread turns for twice the half-duration, a single page for one.
    const double flips = Landscape() ? 2 : 1;
    double expectedPush = b.flowed ? flips * t.flowOpenHalf : t.fixedOpenZoom + 0.1 + 0.5;
    EXPECT_NEAR(pushed, expectedPush, kSlack + 0.02);
    Until([&] { return !events.empty(); });
    // No snapshot yet: the overlay fades out for half a second.
    EXPECT_NEAR(EventAt("kSorvelCCTRequestHideCell"), expectedPush + 0.5, kSlack + 0.02);
    TestKit::advance(0.1);
    if (b.flowed)
      EXPECT_EQ(EventNames(), (std::vector<std::string>{"kSorvelCCTRequestHideCell", "kSorvelBookOpenAnimationComplete"}));
    else
      EXPECT_EQ(EventNames(), std::vector<std::string>{"kSorvelCCTRequestHideCell"});
    ASSERT_TRUE(hideCellInfo);
    EXPECT_EQ(hideCellInfo->objectForKey("bookInfo"_ns) != nullptr, true);
    EXPECT_FALSE(as<NSNumber>(hideCellInfo->objectForKey("hidden"_ns))->boolValue());
    // Nothing of the animation is left over the screens.
    EXPECT_EQ(window->subviews()->count(), windowViews);

    // Closing: the shelf is asked where the cover is now, then told.
    shelf->calls.clear();
    Mark();
    bool completed = false;
    double completedAt = -1;
    m->animatedCloseBookWithCompletion([&] {
      completed = true;
      completedAt = TestKit::now() - start_;
    });
    EXPECT_FALSE(m->readingViewController()) << "released as the close begins";
    Until([&] { return completed; });
    ASSERT_TRUE(completed);
    double expectedClosed = b.flowed ? 0.2 + flips * t.flowCloseHalf : 0.2 + 0.5 + 0.1 + t.fixedCloseZoom;
    EXPECT_NEAR(EventAt("kSorvelCCTHasClosedBook"), b.flowed ? 0.2 : expectedClosed, kSlack + 0.02);
    EXPECT_NEAR(completedAt, expectedClosed + 0.2, kSlack + 0.02);
    EXPECT_EQ(shelf->calls, std::vector<std::string>{"cover"});
    ASSERT_TRUE(shelf->lastCoverRequest);
    EXPECT_TRUE(as<NSNumber>(shelf->lastCoverRequest->objectForKey("opened_from_recent_books"_ns))->boolValue());
    EXPECT_FALSE(m->openingBookContext()) << "an animated close clears the context";
    EXPECT_EQ(m->activeControllerType(), 1);
    EXPECT_EQ(m->appRootViewController()->topViewController(), m->mainViewController());
    EXPECT_EQ(m->appRootViewController()->view()->subviews()->count(), navViews) << "the close's container is gone";
    // The close kept a picture of the page for the next open.
    EXPECT_TRUE(fs::exists(AccountManager::bookLastScreenShotFile(book->bookID())->utf8()));

    // Reopened with a matching snapshot: the overlay goes when the flip ends.
    Mark();
    m->requestViewChangeByTag_parameters(4, ShelfContext(book));
    Until([&] { return !events.empty(); });
    EXPECT_NEAR(EventAt("kSorvelCCTRequestHideCell"), expectedPush, kSlack + 0.02);
    m->animatedCloseBookWithCompletion(nullptr);
    Until([&] { return !m->openingBookContext(); });
  }
}

// Openers without a cover push and pop plainly; the context stays after a
// close without a completion.
TEST_P(BookAnimationTest, PlainPushAndPop) {
  auto book = Import("epub/moby-dick.epub");
  ASSERT_TRUE(book);
  struct Case {
    const char* name;
    Ref<NSDictionary> context;
  };
  const Case cases[] = {
      {"only the book", NSDictionary::of({{"book_id"_ns, book->bookID()}})},
      {"no cover", NSDictionary::of({{"book_id"_ns, book->bookID()},
                                     {"opened_from_no_cover"_ns, NSNumber::numberWithBool(true)},
                                     {"coverRect"_ns, "{{1, 1}, {5, 5}}"_ns}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Mark();
    m->requestViewChangeByTag_parameters(4, c.context);
    EXPECT_TRUE(ReaderOnTop()) << "pushed at once";
    TestKit::advance(1);
    EXPECT_TRUE(events.empty()) << "no cover notifications";
    m->animatedCloseBookWithCompletion(nullptr);
    EXPECT_FALSE(m->readingViewController());
    EXPECT_EQ(m->activeControllerType(), 1);
    TestKit::advance(1);
    EXPECT_TRUE(m->openingBookContext()) << "no completion: the context stays";
    EXPECT_TRUE(events.empty());
    // With a completion it is cleared after the pause.
    m->requestViewChangeByTag_parameters(4, c.context);
    bool done = false;
    Mark();
    m->animatedCloseBookWithCompletion([&] { done = true; });
    double at = Until([&] { return done; });
    EXPECT_NEAR(at, 0.3, kSlack);
    EXPECT_FALSE(m->openingBookContext());
  }
}

// The book left the library while open: a plain close and the shelf is told.
TEST_P(BookAnimationTest, ABookGoneFromTheLibraryClosesPlainly) {
  auto book = Import("epub/moby-dick.epub");
  ASSERT_TRUE(book);
  m->requestViewChangeByTag_parameters(4, ShelfContext(book));
  TestKit::advance(3);
  ASSERT_TRUE(ReaderOnTop());
  hub->bookManager()->removeBook(book);
  Mark();
  shelf->calls.clear();
  m->animatedCloseBookWithCompletion(nullptr);
  EXPECT_EQ(EventNames(), std::vector<std::string>{"kSorvelCCTNoticeNonExistBook"});
  EXPECT_TRUE(shelf->calls.empty());
  EXPECT_EQ(m->appRootViewController()->topViewController(), m->mainViewController());
}

// The reflow switch twice (first from the reader's own reflow button): back
// to fixed pages with zoom and offset reset; a book that no longer opens
// leaves the shelf with an alert.
TEST_P(BookAnimationTest, ReflowSwitchTwiceAndAFailedReopen) {
  auto book = Import("pdf/tracemonkey.pdf");
  ASSERT_TRUE(book);
  m->requestViewChangeByTag_parameters(4, NSDictionary::of({{"book_id"_ns, book->bookID()}}));
  ASSERT_TRUE(ReaderOnTop());
  auto setting = BookSetting::alloc()->initWithBookID(book->bookID());
  setting->setLastZoomFactor(2.5);
  setting->save();
  m->saveLastReadingConfig_modifyDate_screenshot(false, hub->bookFileModifyDate(book->bookID()), CoverPicture());
  const auto navViews = m->appRootViewController()->view()->subviews()->count();
  for (int expectedMode : {1, 2}) {
    SCOPED_TRACE(expectedMode);
    auto before = m->readingViewController();
    if (expectedMode == 1)
      std::dynamic_pointer_cast<ReadingViewController>(before)->onToggleReflowClicked();
    else
      m->animatedToggleReflowMode_password(book, nullptr);
    TestKit::advance(0.45);
    EXPECT_EQ(m->readingViewController(), before) << "the overlay fades in first";
    TestKit::advance(0.1);
    EXPECT_NE(m->readingViewController(), before);
    EXPECT_TRUE(ReaderOnTop());
    EXPECT_EQ(m->activeControllerType(), 4);
    EXPECT_FALSE(fs::exists(AccountManager::bookLastReadConfigFile(book->bookID())->utf8()));
    TestKit::advance(0.6);
    EXPECT_EQ(m->appRootViewController()->view()->subviews()->count(), navViews) << "the overlay is gone";
    EXPECT_EQ(BookSetting::alloc()->initWithBookID(book->bookID())->readingMode(), expectedMode);
  }
  EXPECT_EQ(BookSetting::alloc()->initWithBookID(book->bookID())->lastZoomFactor(), 1);
  // Not while no book is open.
  m->animatedCloseBookWithCompletion(nullptr);
  TestKit::advance(1);
  m->animatedToggleReflowMode_password(book, nullptr);
  TestKit::advance(1);
  EXPECT_EQ(m->activeControllerType(), 1);

  // The file goes while the book is open: the reopen fails.
  m->requestViewChangeByTag_parameters(4, NSDictionary::of({{"book_id"_ns, book->bookID()}}));
  ASSERT_TRUE(ReaderOnTop());
  fs::remove(hub->bookDataFile(book->bookID())->utf8());
  m->animatedToggleReflowMode_password(book, nullptr);
  TestKit::advance(1.2);
  EXPECT_FALSE(m->readingViewController());
  EXPECT_EQ(m->activeControllerType(), 1);
  auto alert = QVAlertViewController::currentAlert();
  ASSERT_TRUE(alert);
  EXPECT_TRUE(alert->message() && alert->message()->length());
}

INSTANTIATE_TEST_SUITE_P(Devices, BookAnimationTest,
                         ::testing::Values(Profile{"iphone6plus", false}, Profile{"iphone6plus", true},
                                           Profile{"ipad", false}, Profile{"ipad", true}),
                         [](const auto& info) {
                           return std::string(info.param.name == std::string("ipad") ? "ipad" : "iphone6plus") +
                                  (info.param.landscape ? "_landscape" : "_portrait");
                         });

}  // namespace
