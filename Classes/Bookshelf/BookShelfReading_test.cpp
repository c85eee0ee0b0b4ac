// A downloaded book tapped on the main screen's shelf page opens on the
// reading screen through the coordinator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/Bookshelf/Header/BookCoverCellView.h"
#include "Classes/Bookshelf/Header/BookShelfViewController.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/Fiction/Header/FictionAutoPaySetting.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Personal/Header/UserReadingStats.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace fs = std::filesystem;

namespace {
constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
std::string Corpus(const std::string& name) { return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/" + name; }

class ShelfReadingTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    if (!fs::exists(kSerif)) GTEST_SKIP() << "fonts-dejavu-core is needed";
    if (!fs::exists(Corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "no corpus";
    ASSERT_TRUE(reading_screen_test::startReadingDevice("shelf-reading", SORVEL_APP_BUNDLE, SORVEL_BINARY_DIR, &root_,
                                                        &hub));
    engine_ = true;
    TestKit::useProfile("iphone6plus");
    hub->userSetting()->setBookShelfViewMode(0);
    hub->userSetting()->setHelpBookShelf(true);
    window = TestKit::makeKeyWindow();
    CoordinatingMediator::resetSharedInstance();
    m = CoordinatingMediator::sharedInstance();
    window->setRootViewController(m->appRootViewController());
    m->requestViewChangeByTag(1);
    TestKit::advance(1.1);
    TestKit::runUntilIdle();
  }
  void TearDown() override {
    if (m) {
      if (auto r = m->readingScreen()) {
        r->prepareCloseBook();
        r->onClose();
      }
      m->animatedCloseBookWithCompletion(nullptr);
    }
    m = nullptr;
    window = nullptr;
    TestKit::runUntilIdle();
    CoordinatingMediator::resetSharedInstance();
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
  Ref<AccountManager> hub;
  Ref<UIWindow> window;
  Ref<CoordinatingMediator> m;
  fs::path root_;
  bool engine_ = false;
};
}  // namespace

TEST_F(ShelfReadingTest, DownloadedMobyDickTappedOpensTheReadingScreen) {
  auto book = hub->bookManager()->importExternalFile_excludeFromBackup(
      NSURL::fileURLWithPath(nsstr(Corpus("epub/moby-dick.epub"))), false);
  ASSERT_TRUE(book);
  book->setDownloadStatus(5);
  auto main = m->mainViewController();
  ASSERT_TRUE(main);
  auto shelf = as<BookShelfViewController>(main->bookShelfViewController());
  ASSERT_TRUE(shelf) << "the main screen's shelf page";
  main->switchToBookShelf();
  TestKit::advance(0.5);
  shelf->shelfDataSource()->loadBooks();
  window->layoutIfNeeded();
  shelf->collectionView()->layoutIfNeeded();
  auto grid = shelf->collectionView();
  ASSERT_EQ(grid->numberOfItemsInSection(0), 1);
  auto cell = as<BookShelfCollectionViewCell>(grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem_inSection(0, 0)));
  ASSERT_TRUE(cell);
  auto cover = as<BookCoverCellView>(cell->coverCell());
  ASSERT_TRUE(cover);
  const CGRect expected =
      cover->coverView()->convertRect_toView(cover->coverView()->bounds(), m->defaultNavViewController()->view());

  int hideNotices = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      kSorvelCCTRequestHideCell, nullptr, nullptr, [&](const Ref<NSNotification>&) { ++hideNotices; });
  EXPECT_FALSE(grid->collectionDelegate().lock()->collectionView_shouldSelectItemAtIndexPath(
      grid, NSIndexPath::indexPathForItem_inSection(0, 0)));
  TestKit::runUntilIdle();
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  ASSERT_TRUE(m->readingScreen()) << "#98's reading screen";
  EXPECT_TRUE(m->readingScreen()->bookId()->isEqualToString(book->bookID()));
  EXPECT_EQ(m->activeControllerType(), 4);
  auto context = m->openingBookContext();
  ASSERT_TRUE(context);
  EXPECT_EQ(as<NSString>(context->objectForKey("book_id"_ns))->utf8(), book->bookID()->utf8());
  const CGRect rect = CGRectFromString(as<NSString>(context->objectForKey("coverRect"_ns)));
  EXPECT_EQ(rect, expected);
  EXPECT_EQ(rect.size, CGSizeMake(96, 128));
  auto image = as<UIImage>(context->objectForKey("imgCover"_ns));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), CGSizeMake(96, 128));
  EXPECT_EQ(hideNotices, 0) << "the zoom is not built: nothing to hide";
}

TEST_F(ShelfReadingTest, TheBookReadStandsFirstOnTheStripAndReopensFromIt) {
  hub->userSetting()->setBookShelfViewMode(1);
  auto book = hub->bookManager()->importExternalFile_excludeFromBackup(
      NSURL::fileURLWithPath(nsstr(Corpus("epub/moby-dick.epub"))), false);
  ASSERT_TRUE(book);
  book->setDownloadStatus(5);
  auto other = hub->bookManager()->importExternalFile_excludeFromBackup(
      NSURL::fileURLWithPath(nsstr(Corpus("txt/en_utf-8.txt"))), false);
  ASSERT_TRUE(other);
  hub->userSetting()->addRecentBook(other);
  auto main = m->mainViewController();
  auto shelf = as<BookShelfViewController>(main->bookShelfViewController());
  ASSERT_TRUE(shelf);
  main->switchToBookShelf();
  TestKit::advance(0.5);
  // Classic mode, as the preferences panel sets it.
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(kBookShelfModeChanged, nullptr, nullptr);
  shelf->shelfDataSource()->loadBooks();
  window->layoutIfNeeded();
  auto grid = shelf->collectionView();
  grid->layoutIfNeeded();
  const NSInteger item = shelf->shelfDataSource()->indexOfBookInfo(book);
  ASSERT_GE(item, 0);
  EXPECT_FALSE(grid->collectionDelegate().lock()->collectionView_shouldSelectItemAtIndexPath(
      grid, NSIndexPath::indexPathForItem_inSection(item, 0)));
  TestKit::runUntilIdle();
  auto r = m->readingScreen();
  ASSERT_TRUE(r);
  r->view();
  TestKit::advance(0.5);
  r->prepareCloseBook();
  r->onClose();
  m->animatedCloseBookWithCompletion(nullptr);
  TestKit::advance(1.5);
  TestKit::runUntilIdle();

  auto strip = shelf->existingRecentBooksViewController();
  ASSERT_TRUE(strip);
  strip->loadData();
  ASSERT_EQ(strip->cells()->count(), 2u);
  auto first = strip->cells()->objectAtIndexAs<RecentBookCoverView>(0);
  EXPECT_TRUE(first->bookInfo()->bookID()->isEqualToString(book->bookID())) << "the book read is the newest";
  EXPECT_NEAR(first->transform().a, 1.15, 1e-9);
  EXPECT_EQ(strip->shadowView()->subviews()->count(), 1u);

  // Reopened from the strip: its cover hides while the book is open.
  const int shadows = strip->shadowRegenerations();
  shelf->recentBooksViewController_didClickCell_withBookInfo(strip, first, first->bookInfo());
  TestKit::runUntilIdle();
  ASSERT_TRUE(m->readingScreen());
  if (auto context = m->openingBookContext()) {
    EXPECT_TRUE(as<NSNumber>(context->objectForKey("opened_from_recent_books"_ns))->boolValue());
  }
  shelf->preOpeningRecentBook(m->openingBookContext());
  EXPECT_TRUE(first->isHidden());
  EXPECT_EQ(strip->shadowView()->subviews()->count(), 0u) << "a hidden cover casts and takes no shadow";
  m->readingScreen()->prepareCloseBook();
  m->readingScreen()->onClose();
  m->animatedCloseBookWithCompletion(nullptr);
  TestKit::advance(1.5);
  TestKit::runUntilIdle();
  auto shown = strip->cells()->objectAtIndexAs<RecentBookCoverView>(0);
  EXPECT_FALSE(shown->isHidden());
  EXPECT_GT(strip->shadowRegenerations(), shadows);
  EXPECT_EQ(strip->shadowView()->subviews()->count(), 1u) << "shadows rebuilt";
}
