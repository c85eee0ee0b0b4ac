// Books opening from the coordinator over real books imported into the
// library, on the virtual clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Classes/Reader/ReadingScreen/Header/Tests/ReadingScreenTestDevice.h"
#include "Classes/Account/Header/AccountManager.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/Fiction/Header/FictionAutoPaySetting.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Personal/Header/UserReadingStats.h"
#include "Classes/Reader/Bars/Header/ReadingBottomBar.h"
#include "Classes/Reader/Bars/Header/ReadingViewTopView.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/Header/Tests/ElementBook.h"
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
