// The notifications the shelf follows, and how a notice finds its cell.
#include "Classes/Bookshelf/ShelfScreenSupport_test.h"

#include <thread>

#include "Classes/Cloud/Header/LocalBookUploadManager.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"

using namespace shelf_screen_test;

namespace {
class ShelfEventsTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    hub->userSetting()->setBookShelfViewMode(0);
  }
  void post(const Ref<NSString>& name, const Ref<NSDictionary>& info = nullptr) {
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(name, nullptr, info);
  }
  // Status refreshes of the cover views, counted by their indicator work.
  static bool DownloadShown(const Ref<BookShelfCollectionViewCell>& c) {
    auto cover = as<BookCoverCellView>(c->coverCell());
    return cover && cover->downloadIndicator() && !cover->downloadIndicator()->isHidden();
  }
};
}  // namespace

TEST_F(ShelfEventsTest, NoticesReloadMarkOrReloadLater) {
  enum Effect { kDelayReload, kLazyMark, kLoadAtOnce };
  struct Case {
    const char* what;
    Ref<NSString> name;
    Effect effect;
  } cases[] = {
      {"library count", BookCountChangeNotification, kDelayReload},
      {"logout", kSorvelAccountLogoutFinishNotification, kDelayReload},
      {"login", kSorvelAccountLoginFinishNotification, kDelayReload},
      {"local books", LocalBookShelfUpdatedNotification, kDelayReload},
      {"removed by the coordinator", "kSorvelCCTRequestRemoveBook"_ns, kDelayReload},
      {"closing book gone", kSorvelCCTNoticeNonExistBook, kDelayReload},
      {"serial added", FictionBookAddedFinishNotification, kLazyMark},
      {"record changed while reading", kBookShelfNeedReloadData, kLazyMark},
      {"recent book", kSorvelRecentBookAdded, kLazyMark},
      {"cloud shelf", CloudBookShelfUpdatedNotification, kLoadAtOnce},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto source = CountingSource::new_();
    makeShelf(source);
    const int loads = source->loads;
    post(c.name);
    TestKit::runUntilIdle();
    switch (c.effect) {
      case kDelayReload:
        EXPECT_EQ(source->loads, loads);
        EXPECT_TRUE(shelf->reloadBookTimer());
        TestKit::advance(0.35);
        EXPECT_EQ(source->loads, loads + 1);
        break;
      case kLazyMark:
        EXPECT_EQ(shelf->lazyLoadOption(), 4u);
        TestKit::advance(0.35);
        EXPECT_EQ(source->loads, loads);
        shelf->viewWillAppear(false);
        TestKit::advance(0.35);
        EXPECT_EQ(source->loads, loads + 1);
        break;
      case kLoadAtOnce:
        EXPECT_EQ(source->loads, loads + 1);
        break;
    }
    shelf->view()->removeFromSuperview();
    shelf = nullptr;
  }
}

TEST_F(ShelfEventsTest, LibraryNoticeFromAnotherThreadReloadsOnMain) {
  auto source = CountingSource::new_();
  makeShelf(source);
  const int loads = source->loads;
  std::thread([] {
    NSNotificationCenter::defaultCenter()->postNotificationName_object(BookCountChangeNotification, nullptr);
    NSNotificationCenter::defaultCenter()->postNotificationName_object(kBookShelfNeedReloadData, nullptr);
  }).join();
  EXPECT_EQ(shelf->lazyLoadOption(), 1u) << "nothing touched off main";
  TestKit::runUntilIdle();
  EXPECT_EQ(shelf->lazyLoadOption(), 4u);
  TestKit::advance(0.35);
  EXPECT_EQ(source->loads, loads + 1);
}

TEST_F(ShelfEventsTest, PurchasedListChangesReloadOnceInFrontAndLaterBehind) {
  auto source = CountingSource::new_();
  makeShelf(source);
  int loads = source->loads;
  // In front: the first change reloads, the second finds the mark set.
  post(PurchasedBooksListChangeNotification);
  post(kCloudSpaceBookHasBeenRemoved);
  TestKit::advance(0.35);
  EXPECT_EQ(source->loads, loads + 1);
  // The store in front: the mark only; returning to the shelf reloads once.
  loads = source->loads;
  shelf->setLazyLoadOption(1);
  activeType = 2;
  post(PurchasedBooksListChangeNotification);
  TestKit::advance(0.35);
  EXPECT_EQ(source->loads, loads);
  EXPECT_EQ(shelf->lazyLoadOption(), 4u);
  activeType = 1;
  shelf->viewWillAppear(false);
  TestKit::advance(0.35);
  EXPECT_EQ(source->loads, loads + 1);
}

TEST_F(ShelfEventsTest, DownloadNoticesFindTheBooksCellOrItsGroup) {
  auto loose = addBook("loose", 0, 0);
  auto g = addGroup("g");
  auto inside = addBook("inside", g->bookGroupID(), 0);
  arrange({g, loose});
  makeShelf();
  ASSERT_EQ(listed(), (std::vector<std::string>{"[g]", "loose"}));
  auto note = [](const Ref<BookInfo>& b) {
    return NSNotification::notificationWithName_object_userInfo("x"_ns, nullptr, NSDictionary::of({{"BookInfo"_ns, b}}));
  };
  EXPECT_EQ(shelf->cellForNotification(note(loose)), cellAt(1));
  EXPECT_EQ(shelf->cellForNotification(note(inside)), cellAt(0)) << "a group shows its books' progress";
  // Matching is by identity: another record with the same id is not the cell's.
  auto copy = BookInfo::new_();
  copy->setBookID(loose->bookID());
  EXPECT_FALSE(shelf->cellForNotification(note(copy)));
  EXPECT_FALSE(shelf->cellForNotification(nullptr));

  const Ref<NSString> names[] = {DownloadManagerWillAddDownloadToQueueNotification, DownloadManagerDidStartDownloadNotification, DownloadManagerDidReceiveBytesNotification, DownloadManagerDidFinishDownloadNotification,
                                 DownloadManagerDidFailedDownloadNotification};
  for (const auto& name : names) {
    SCOPED_TRACE(S(name));
    loose->setDownloadStatus(2);
    post(name, NSDictionary::of({{"BookInfo"_ns, loose}}));
    EXPECT_TRUE(DownloadShown(cellAt(1)));
    loose->setDownloadStatus(5);
    post(name, NSDictionary::of({{"BookInfo"_ns, loose}}));
    EXPECT_FALSE(DownloadShown(cellAt(1)));
  }
}

TEST_F(ShelfEventsTest, UploadedFileSetsTheStatusOfTheBookWithThatName) {
  auto book = addBook("up", 0, 5, 0x01, "up.txt");
  makeShelf();
  ASSERT_EQ(shelf->cellForFileName("up.txt"_ns), cellAt(0));
  EXPECT_FALSE(shelf->cellForFileName("UP.TXT"_ns));
  post(kCloudShelfUploadedFile, NSDictionary::of({{"name"_ns, "up.txt"_ns}, {"status"_ns, box(1)}}));
  EXPECT_EQ(book->uploadStatus(), 1);
  // A file the library does not know changes nothing.
  post(kCloudShelfUploadedFile, NSDictionary::of({{"name"_ns, "other.txt"_ns}, {"status"_ns, box(3)}}));
  EXPECT_EQ(book->uploadStatus(), 1);
}

TEST_F(ShelfEventsTest, LoginSyncsOnlyWhileTheShelfPageShows) {
  logIn();
  makeShelf();
  auto cloud = hub->cloudShelfManager();
  TestKit::advance(3.5);
  const int syncs = cloud->syncs;
  selectedIndex = 1;
  post(kSorvelAccountLoginFinishNotification);
  TestKit::advance(3.5);
  EXPECT_EQ(cloud->syncs, syncs);
  selectedIndex = 2;
  post(kSorvelAccountLoginFinishNotification);
  TestKit::advance(3.5);
  EXPECT_EQ(cloud->syncs, syncs + 1);
  cloud->synchronized = true;
  post(kSorvelAccountLoginFinishNotification);
  TestKit::advance(3.5);
  EXPECT_EQ(cloud->syncs, syncs + 1) << "synchronised once already";
  // The app becoming active syncs 3 s later; resigning pushes.
  post(kApplicationDidBecomeActive);
  TestKit::advance(3.5);
  EXPECT_EQ(cloud->syncs, syncs + 2);
}

TEST_F(ShelfEventsTest, ModeChangeScrollsToTopAndPlacesTheStripAtOnce) {
  for (int i = 0; i < 12; ++i) addBook("b" + std::to_string(i));
  makeShelf();
  shelf->collectionView()->setContentOffset(CGPointMake(0, 200));
  hub->userSetting()->setBookShelfViewMode(1);
  post(kBookShelfModeChanged);
  EXPECT_EQ(shelf->collectionView()->contentOffset(), CGPointZero);
  auto strip = shelf->existingRecentBooksViewController();
  ASSERT_TRUE(strip);
  EXPECT_TRUE(strip->view()->superview());
  hub->userSetting()->setBookShelfViewMode(0);
  post(kBookShelfModeChanged);
  EXPECT_FALSE(strip->view()->superview());
}

TEST_F(ShelfEventsTest, HideCellAndClosedBookShowTheCoverAgain) {
  auto a = addBook("a");
  auto b = addBook("b");
  arrange({a, b});
  makeShelf();
  post(kSorvelCCTRequestHideCell, NSDictionary::of({{"bookInfo"_ns, b}, {"hidden"_ns, box(true)}}));
  EXPECT_TRUE(cellAt(1)->coverCell()->isHidden());
  EXPECT_FALSE(cellAt(0)->coverCell()->isHidden());
  post(kSorvelCCTHasClosedBook, NSDictionary::of({{"book_id"_ns, b->bookID()}, {"opened_from_recent_books"_ns, box(false)}}));
  EXPECT_FALSE(cellAt(1)->coverCell()->isHidden());
}

TEST_F(ShelfEventsTest, ClosingABookOfTheStripShowsItsFirstCellAgain) {
  hub->userSetting()->setBookShelfViewMode(1);
  auto a = addBook("a");
  hub->userSetting()->addRecentBook(a);
  makeShelf();
  auto strip = shelf->existingRecentBooksViewController();
  ASSERT_TRUE(strip && strip->cells()->count() == 1);
  auto first = strip->cells()->objectAtIndexAs<UIView>(0);
  first->setHidden(true);
  const int shadows = strip->shadowRegenerations();
  post(kSorvelCCTHasClosedBook, NSDictionary::of({{"book_id"_ns, a->bookID()}, {"opened_from_recent_books"_ns, box(true)}}));
  EXPECT_FALSE(first->isHidden());
  EXPECT_EQ(strip->shadowRegenerations(), shadows + 1);
  // Not hidden: the strip reloads instead.
  const int loads = strip->loads();
  post(kSorvelCCTHasClosedBook, NSDictionary::of({{"book_id"_ns, a->bookID()}, {"opened_from_recent_books"_ns, box(true)}}));
  EXPECT_EQ(strip->loads(), loads + 1);
}

TEST_F(ShelfEventsTest, RemovedBookClosesAnOpenGroupAtOnce) {
  auto loose = addBook("loose");
  auto g = addGroup("g");
  addBook("g1", g->bookGroupID());
  arrange({g, loose});
  makeShelf();
  shelf->openGroupWithCell(cellAt(0));
  TestKit::advance(0.35);
  ASSERT_TRUE(shelf->groupViewController());
  auto group = shelf->groupViewController();
  post("kSorvelCCTRequestRemoveBook"_ns);
  TestKit::runUntilIdle();
  EXPECT_FALSE(shelf->groupViewController());
  EXPECT_FALSE(group->view()->superview());
}

TEST_F(ShelfEventsTest, OpenAnimationDoneAndProgressSettingReloadTheGrids) {
  addBook("a");
  makeShelf();
  auto before = cellAt(0)->coverCell();
  post(kSorvelBookOpenAnimationComplete);
  shelf->collectionView()->layoutIfNeeded();
  EXPECT_NE(cellAt(0)->coverCell(), before) << "the grid reloaded its data";
  before = cellAt(0)->coverCell();
  post(kBookShelfShowReadingProgressChanged);
  shelf->collectionView()->layoutIfNeeded();
  EXPECT_NE(cellAt(0)->coverCell(), before);
}
