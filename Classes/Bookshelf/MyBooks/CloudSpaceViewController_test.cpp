// The cloud space screen against the local service: the listing newest
// first, the search, the quota bar, deletion by long press and by Select
// all, a failed batch, and the signed-out and offline states.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Classes/BaseModule/Controls/Header/QVRefreshControls.h"
#include "Classes/Bookshelf/MyBooks/Tests/CloudSpaceTestCase.h"

namespace mybooks_test {
namespace {

class CloudSpaceTest : public CloudSpaceTestCase {
 protected:
  // The screen on its own, as the purchased page pushes it.
  Ref<CloudSpaceViewController> show(const std::string& profile = "iphone6plus") {
    auto screen = CloudSpaceViewController::alloc()->init();
    showOnNav(screen, profile);
    return screen;
  }
  Ref<UserOwnedBookViewCell> cellAt(const Ref<CloudSpaceViewController>& screen, NSInteger item) {
    auto cv = screen->mainCollectionView();
    cv->layoutIfNeeded();
    return as<UserOwnedBookViewCell>(cv->cellForItemAtIndexPath(NSIndexPath::indexPathForItem_inSection(item, 0)));
  }
  std::vector<std::string> seen;
  std::vector<id> observers;
  void observe() {
    auto center = NSNotificationCenter::defaultCenter();
    for (auto name : {"CloudShelfUploadChange"_ns, "CloudSpaceBookHasBeenRemoved"_ns})
      observers.push_back(center->addObserverForName_object_queue_usingBlock(
          name, nullptr, nullptr, [this](const Ref<NSNotification>& n) {
            std::string info;
            if (auto removed = as<NSArray>(n->userInfo()->objectForKey("removed_books"_ns)))
              for (const id& o : *removed) info += (info.empty() ? "" : ",") + S(as<NSString>(o));
            if (auto change = as<NSNumber>(n->userInfo()->objectForKey("TotalCountChange"_ns)))
              info = change->boolValue() ? "YES" : "NO";
            seen.push_back(S(n->name()) + " " + info);
          }));
  }
  void TearDown() override {
    for (const id& o : observers) NSNotificationCenter::defaultCenter()->removeObserver(o);
    CloudSpaceTestCase::TearDown();
  }
};

TEST_F(CloudSpaceTest, ListsNewestFirstAndSearchesTheNames) {
  passportSignIn();
  seed({"Novel.epub", "Moby Dick.epub", "poems.TXT"}, {1000, 3000, 2000});
  auto screen = show();
  EXPECT_EQ(names(screen->books()), (std::vector<std::string>{"Moby Dick.epub", "poems.TXT", "Novel.epub"}));
  EXPECT_EQ(screen->fetchStatus(), 1);
  EXPECT_EQ(screen->mainCollectionView()->numberOfItemsInSection(0), 3);
  EXPECT_EQ(S(screen->searchBar()->placeholder()),
            S(NSString::stringWithFormat(L("STRING_PERSONAL_SEARCH_CLOUD_BOOKS_WITH_COUNT"), box(3LL))));
  EXPECT_FALSE(screen->cloudSpaceToolbarView()->isHidden());

  struct Case {
    const char* typed;
    std::vector<std::string> shown;
    NSInteger status;
  } cases[] = {
      {"novel", {"Novel.epub"}, 1},                          // letter case aside
      {"EPUB", {"Moby Dick.epub", "Novel.epub"}, 1},         // the extension counts
      {" m o b y\n", {"Moby Dick.epub"}, 1},                 // blanks and breaks removed
      {"   ", {"Moby Dick.epub", "poems.TXT", "Novel.epub"}, 1},  // blanks only: no search
      {"kafka", {}, 2},
      {"", {"Moby Dick.epub", "poems.TXT", "Novel.epub"}, 1},
  };
  for (const auto& c : cases) {
    screen->searchBar()->setText(NSString::fromUTF8(c.typed));
    screen->searchBar_textDidChange(screen->searchBar(), NSString::fromUTF8(c.typed));
    EXPECT_EQ(names(screen->showBooks()), c.shown) << c.typed;
    EXPECT_EQ(screen->fetchStatus(), c.status) << c.typed;
  }
  // The empty texts follow the search.
  screen->searchBar_textDidChange(screen->searchBar(), "kafka"_ns);
  auto title = as<UILabel>(screen->mainCollectionView()->viewWithTag(UIScrollView_FetchDataViews::kResultTitleTag));
  ASSERT_TRUE(title);
  EXPECT_EQ(S(title->text()), L("STRING_FETCH_DATA_CLOUD_SEARCH_BOOKS_EMPTY_TITLE"));
  screen->searchBar_textDidChange(screen->searchBar(), ""_ns);

  // Offline, a search shows the network error, a refresh too.
  Reachability::setSimulatedStatus(NotReachable);
  screen->searchBar_textDidChange(screen->searchBar(), "novel"_ns);
  EXPECT_EQ(screen->fetchStatus(), 4);
  screen->refreshCloudBooks();
  run();
  EXPECT_EQ(screen->fetchStatus(), 4);
}

TEST_F(CloudSpaceTest, AnEmptySpaceAndNobodySignedIn) {
  passportSignIn();
  auto screen = show();
  EXPECT_EQ(screen->books()->count(), 0u);
  EXPECT_EQ(screen->fetchStatus(), 2);
  auto title = as<UILabel>(screen->mainCollectionView()->viewWithTag(UIScrollView_FetchDataViews::kResultTitleTag));
  ASSERT_TRUE(title);
  EXPECT_EQ(S(title->text()), L("STRING_FETCH_DATA_CLOUD_BOOKS_EMPTY_TITLE"));
  EXPECT_EQ(S(screen->searchBar()->placeholder()),
            S(NSString::stringWithFormat(L("STRING_PERSONAL_SEARCH_CLOUD_BOOKS_WITH_COUNT"), box(0LL))));
  // Select all on an empty list, then Delete: nothing to delete.
  screen->setIsEditMode(true);
  screen->setSelectAll(true);
  run();
  TestKit::tap(screen->btnDelete());
  EXPECT_EQ(hud(screen->view()), L("STRING_PERSONAL_CLOUD_DELETE_NONE_TIPS"));
  EXPECT_FALSE(queue->front());

  hub()->account()->logoutWithBlock([] {});
  settle();
  screen->refreshCloudBooks();
  run();
  EXPECT_EQ(screen->fetchStatus(), 5);
  EXPECT_TRUE(screen->cloudSpaceToolbarView()->isHidden());
  EXPECT_EQ(S(title->text()), L("STRING_BOOKSHELF_CLOUDSPACE_PLEASE_LOGIN"));
}

TEST_F(CloudSpaceTest, TheQuotaBarShowsTheUsedShare) {
  passportSignIn();
  // Three files of 333 bytes: 999 used.
  seed({"a.epub", "b.epub", "c.epub"}, {3, 2, 1}, 333);
  auto screen = show();
  struct Case {
    long long total;
    int percent;
    double share;
  } cases[] = {
      {249750, 0, 0.004},  // 0.4 %
      {199800, 1, 0.005},  // 0.5 %
      {1000, 99, 0.999},   // 99.9 %
      {999, 100, 1},       // nothing available
      {500, 100, 1},       // more stored than the quota: the service says 0 available
      {0, 0, 0},           // no total
  };
  const CGFloat track = screen->progressView()->bounds().size.width;
  for (const auto& c : cases) {
    ASSERT_TRUE(DrvRoutes::setQuota(service->service(), kPassportUser, c.total));
    screen->viewWillAppear(false);
    EXPECT_TRUE(screen->retrievingQuota()) << c.total;
    EXPECT_EQ(S(screen->cloudSpaceLabel()->text()), L("WEB_CLOUDSHELF_GETTING_QUOTA"));
    run();
    EXPECT_FALSE(screen->retrievingQuota());
    std::string text = S(screen->cloudSpaceLabel()->text());
    EXPECT_EQ(text.substr(text.rfind(' ') + 1), std::to_string(c.percent) + "%") << c.total;
    EXPECT_EQ(screen->progressForegroundView()->frame().size.width, std::trunc(c.share * track)) << c.total;
    screen->viewWillDisappear(false);
  }
  // A failed read: the failure text and an empty bar; the next appearance
  // tries again.
  service->injectFailure("/vkc/drv/v2/user/reader/ns/sorvel/quota", 500);
  screen->viewWillAppear(false);
  run();
  EXPECT_EQ(S(screen->cloudSpaceLabel()->text()), L("WEB_CLOUDSHELF_GETTING_QUOTA_FAILED"));
  EXPECT_EQ(screen->progressForegroundView()->frame().size.width, 0);
  EXPECT_FALSE(screen->quota());
  service->clearInjections();
}

TEST(CloudSpaceQuota, TheUsedShareStaysOnItsTrack) {
  struct Case {
    const char* what;
    Ref<NSDictionary> quota;
    double share;
    int percent;
  } cases[] = {
      {"half", NSDictionary::of({{"available"_ns, box(50LL)}, {"total"_ns, box(100LL)}}), 0.5, 50},
      // The mends: a bar neither negative nor longer than its track.
      {"more available than in all", NSDictionary::of({{"available"_ns, box(300LL)}, {"total"_ns, box(100LL)}}), 0, 0},
      {"less than nothing available", NSDictionary::of({{"available"_ns, box(-50LL)}, {"total"_ns, box(100LL)}}), 1, 100},
      {"a negative total", NSDictionary::of({{"available"_ns, box(50LL)}, {"total"_ns, box(-100LL)}}), 1, 100},
      {"no total", NSDictionary::of({{"available"_ns, box(50LL)}, {"total"_ns, box(0LL)}}), 0, 0},
      // Wrong types read as absent; decimal text is a count.
      {"texts", NSDictionary::of({{"available"_ns, "25"_ns}, {"total"_ns, "100"_ns}}), 0.75, 75},
      {"available a list", NSDictionary::of({{"available"_ns, NSArray::array()}, {"total"_ns, box(100LL)}}), 1, 100},
      {"total a flag", NSDictionary::of({{"available"_ns, box(1LL)}, {"total"_ns, box(true)}}), 0, 0},
      // A total past 64 bits is refused, not clamped into a nearly full bar.
      {"a total past 64 bits", NSDictionary::of({{"available"_ns, box(50LL)}, {"total"_ns, box(1e300)}}), 0, 0},
      {"a total text past 64 bits",
       NSDictionary::of({{"available"_ns, box(50LL)}, {"total"_ns, "99999999999999999999"_ns}}), 0, 0},
      {"nothing", nullptr, 0, 0},
  };
  for (const auto& c : cases) {
    const double share = CloudSpaceViewController::usedShareOfQuota(c.quota);
    EXPECT_NEAR(share, c.share, 1e-9) << c.what;
    EXPECT_EQ(CloudSpaceViewController::shownPercentOfShare(share), c.percent) << c.what;
  }
  struct Shown {
    double share;
    int percent;
  } shown[] = {{0.004, 0}, {0.00499, 0}, {0.005, 1}, {0.0099, 1}, {0.01, 1}, {0.999, 99}, {1, 100}};
  for (const auto& s : shown) EXPECT_EQ(CloudSpaceViewController::shownPercentOfShare(s.share), s.percent) << s.share;
}

TEST(CloudSpaceEntries, NewestFirstWithWrongTypesReadAsAbsent) {
  auto entry = [](const char* name, const id& time) {
    auto d = NSMutableDictionary::of({{"name"_ns, NSString::fromUTF8(name)}});
    if (time) d->setObject_forKey(time, "modify_time"_ns);
    return d;
  };
  auto sorted = CloudSpaceViewController::sortedByModifyTime(NSArray::of(
      {entry("old", box(1000LL)), entry("text time", "9999"_ns), "not an entry"_ns, entry("new", box(5000LL)),
       entry("no time", nullptr), entry("middle", box(3000.5))}));
  std::vector<std::string> got;
  for (const id& o : *sorted) got.push_back(S(as<NSString>(as<NSDictionary>(o)->objectForKey("name"_ns))));
  EXPECT_EQ(got, (std::vector<std::string>{"new", "middle", "old", "text time", "no time"}));
}

TEST_F(CloudSpaceTest, ALongPressDeletesOneFileAndTheLibraryIsTold) {
  passportSignIn();
  auto ids = seed({"Novel.epub", "Moby Dick.epub", "poems.txt"}, {1000, 3000, 2000});
  // A downloaded copy of Novel.epub on this device.
  auto local = BookInfo::alloc()->init();
  local->setBookID("local-novel"_ns);
  local->setTitle("Novel"_ns);
  local->setBookURL("Novel.epub"_ns);
  local->setAuthor(""_ns);
  local->setEditor(""_ns);
  local->setContentType(""_ns);  // side-loaded
  local->setCloudSpaceId(NSString::fromUTF8(ids[0]));
  local->setCloudStatus(0x01 | 0x02);
  local->setDownloadStatus(5);
  ASSERT_TRUE(library()->addStoreBookInfo(local));
  observe();
  auto screen = show();
  ASSERT_EQ(names(screen->books()), (std::vector<std::string>{"Moby Dick.epub", "poems.txt", "Novel.epub"}));

  auto cell = cellAt(screen, 2);
  ASSERT_TRUE(cell);
  TestKit::longPress(TestKit::centerOf(cell));
  ASSERT_TRUE(queue->front());
  EXPECT_EQ(S(queue->front()->message()),
            S(NSString::stringWithFormat(L("STRING_BOOKSHELF_DELETE_SELETED_ONE_BOOK"), "Novel"_ns)));
  press(0);  // keep: nothing changes
  EXPECT_TRUE(DrvRoutes::hasFile(service->service(), kPassportUser, ids[0]));
  TestKit::longPress(TestKit::centerOf(cell));
  ASSERT_TRUE(queue->front());
  QVAlertViewController::dismissWithClickedButtonIndex(1);
  EXPECT_TRUE(UIView_QVExtend::qvIsShowingHUD(screen->view())) << "busy while the storage is asked";
  run(0.5);
  EXPECT_FALSE(DrvRoutes::hasFile(service->service(), kPassportUser, ids[0])) << "gone from the file service";
  EXPECT_EQ(names(screen->books()), (std::vector<std::string>{"Moby Dick.epub", "poems.txt"}));
  EXPECT_EQ(hud(screen->view()), L("STRING_BOOKSHELF_DELETE_DONE"));
  EXPECT_EQ(seen, (std::vector<std::string>{"CloudShelfUploadChange YES", "CloudSpaceBookHasBeenRemoved " + ids[0]}));
  EXPECT_TRUE(local->notAutoUpload()) << "the downloaded copy is not uploaded again";
  EXPECT_EQ(local->uploadStatus(), 6) << "the library took it off the cloud space";
  EXPECT_EQ(local->cloudStatus() & 0x02, 0);
  EXPECT_TRUE(library()->getBookInfoByBookID("local-novel"_ns)) << "a downloaded copy stays";
  EXPECT_TRUE(QvAppURLProtocol::cloudBooksCacheIsStale());
  EXPECT_EQ(S(screen->searchBar()->placeholder()),
            S(NSString::stringWithFormat(L("STRING_PERSONAL_SEARCH_CLOUD_BOOKS_WITH_COUNT"), box(2LL))));

  // The other two by Select all: one batch of two ids.
  run(2);  // the done message goes
  seen.clear();
  service->service().clearLog();
  screen->setIsEditMode(true);
  run(0.5);
  screen->setSelectAll(true);
  TestKit::tap(screen->btnDelete());
  ASSERT_TRUE(queue->front());
  EXPECT_EQ(S(queue->front()->message()),
            S(NSString::stringWithFormat(L("STRING_BOOKSHELF_DELETE_SELETED_MORE_BOOK"), "Moby Dick"_ns, box(2LL))));
  press(1);
  run(0.5);
  int posts = 0;
  for (const auto& e : service->log()) posts += e.path.find("/ns/sorvel/delete") != std::string::npos;
  EXPECT_EQ(posts, 1);
  EXPECT_FALSE(DrvRoutes::hasFile(service->service(), kPassportUser, ids[1]));
  EXPECT_FALSE(DrvRoutes::hasFile(service->service(), kPassportUser, ids[2]));
  EXPECT_EQ(screen->books()->count(), 0u);
  EXPECT_EQ(screen->fetchStatus(), 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"CloudShelfUploadChange YES",
                                            "CloudSpaceBookHasBeenRemoved " + ids[1] + "," + ids[2]}));
}

// A download notice redraws the visible row of its record and no other; a
// status-bar tap scrolls to the top unless the list is refreshing.
TEST_F(CloudSpaceTest, NoticesFindTheirRowAndTheStatusBarScrollsUp) {
  passportSignIn();
  std::vector<std::string> many;
  std::vector<long long> times;
  for (int i = 0; i < 20; ++i) {
    many.push_back("book" + std::to_string(i) + ".epub");
    times.push_back(2000 - i);
  }
  seed(many, times);
  auto screen = show();
  auto row = cellAt(screen, 0);
  ASSERT_TRUE(row);
  auto cloudID = as<NSString>(as<NSDictionary>(row->data())->objectForKey("cloud_id"_ns));
  auto record = library()->getBookInfoByCloudID(cloudID);
  if (!record) {
    auto b = BookInfo::alloc()->init();
    b->setBookID("local-book0"_ns);
    b->setTitle("book0"_ns);
    b->setAuthor(""_ns);
    b->setEditor(""_ns);
    b->setContentType(""_ns);
    b->setBookURL("book0.epub"_ns);
    b->setCloudId(cloudID);
    ASSERT_TRUE(library()->addStoreBookInfo(b));
    record = library()->getBookInfoByCloudID(cloudID);
  }
  ASSERT_TRUE(record);
  auto notice = [](const Ref<BookInfo>& b) {
    return NSNotification::notificationWithName_object_userInfo(
        "DownloadManagerDidStartDownloadNotification"_ns, nullptr,
        b ? NSDictionary::of({{"BookInfo"_ns, b}}) : NSDictionary::dictionary());
  };
  EXPECT_EQ(screen->cellForNotification(notice(record)), row);
  auto stranger = BookInfo::alloc()->init();
  EXPECT_FALSE(screen->cellForNotification(notice(stranger))) << "a record no visible row has";
  EXPECT_FALSE(screen->cellForNotification(notice(nullptr)));

  auto cv = screen->mainCollectionView();
  cv->setContentOffset(CGPointMake(0, 600));
  screen->viewWillAppear(false);
  auto header = as<QVPullRefreshComponent>(UIScrollView_FetchDataViews::refreshHeader(cv));
  ASSERT_TRUE(header);
  header->beginRefreshing();
  cv->setContentOffset(CGPointMake(0, 600));
  NSNotificationCenter::defaultCenter()->postNotificationName_object("StatusBarTappedNotification"_ns, nullptr);
  EXPECT_EQ(cv->contentOffset().y, 600) << "refreshing: nothing";
  run(1);
  ASSERT_FALSE(header->isRefreshing());
  cv->setContentOffset(CGPointMake(0, 600));
  NSNotificationCenter::defaultCenter()->postNotificationName_object("StatusBarTappedNotification"_ns, nullptr);
  run(0.5);
  EXPECT_EQ(cv->contentOffset().y, 0);
  screen->viewWillDisappear(false);
  cv->setContentOffset(CGPointMake(0, 600));
  NSNotificationCenter::defaultCenter()->postNotificationName_object("StatusBarTappedNotification"_ns, nullptr);
  run(0.5);
  EXPECT_EQ(cv->contentOffset().y, 600) << "not observed while the screen is away";
}

TEST_F(CloudSpaceTest, SelectAllDeletesEveryShownFileTheIPadFillerIncluded) {
  passportSignIn();
  auto ids = seed({"a.epub", "b.epub", "c.epub"}, {1000, 3000, 2000});
  observe();
  auto screen = show("ipad");
  ASSERT_EQ(screen->mainCollectionView()->numberOfItemsInSection(0), 4) << "three files and a blank filler";
  screen->setIsEditMode(true);
  run(0.5);
  EXPECT_FALSE(screen->btnDelete()->isHidden());
  EXPECT_TRUE(screen->mainCollectionView()->allowsMultipleSelection());
  screen->setSelectAll(true);
  EXPECT_EQ(screen->mainCollectionView()->indexPathsForSelectedItems()->count(), 4u);
  EXPECT_TRUE(screen->btnDelete()->isEnabled());
  // The filler is no entry: leaving it out still selects every file, leaving
  // a file out does not, though as many items stay selected.
  auto cv = screen->mainCollectionView();
  auto filler = NSIndexPath::indexPathForItem_inSection(3, 0), file = NSIndexPath::indexPathForItem_inSection(0, 0);
  cv->deselectItemAtIndexPath_animated(filler, false);
  screen->collectionView_didDeselectItemAtIndexPath(cv, filler);
  EXPECT_TRUE(screen->selectAll());
  cv->selectItemAtIndexPath_animated_scrollPosition(filler, false, UICollectionViewScrollPositionNone);
  cv->deselectItemAtIndexPath_animated(file, false);
  screen->collectionView_didDeselectItemAtIndexPath(cv, file);
  EXPECT_FALSE(screen->selectAll());
  screen->setSelectAll(false);
  screen->setSelectAll(true);
  TestKit::tap(screen->btnDelete());
  ASSERT_TRUE(queue->front());
  EXPECT_EQ(S(queue->front()->message()),
            S(NSString::stringWithFormat(L("STRING_BOOKSHELF_DELETE_SELETED_MORE_BOOK"), "b"_ns, box(3LL))));
  press(1);
  run(0.5);
  for (const auto& id : ids) EXPECT_FALSE(DrvRoutes::hasFile(service->service(), kPassportUser, id));
  EXPECT_EQ(screen->books()->count(), 0u);
  EXPECT_EQ(screen->fetchStatus(), 2);
  EXPECT_FALSE(screen->btnDelete()->isEnabled());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].rfind("CloudSpaceBookHasBeenRemoved ", 0), 0u);
}

TEST_F(CloudSpaceTest, AFailedBatchKeepsTheList) {
  passportSignIn();
  std::vector<std::string> many;
  std::vector<long long> times;
  for (int i = 0; i < 12; ++i) {
    many.push_back("book" + std::to_string(i) + ".epub");
    times.push_back(1000 + i);
  }
  auto ids = seed(many, times);
  observe();
  auto screen = show();
  ASSERT_EQ(screen->books()->count(), 12u);
  screen->setIsEditMode(true);
  run(0.5);
  screen->setSelectAll(true);
  // Twelve go in two requests; the first fails, so none follows it.
  service->service().injectFailures("/vkc/drv/v2/user/reader/ns/sorvel/delete", 503, 1);
  service->service().clearLog();
  int posts = 0;
  TestKit::tap(screen->btnDelete());
  press(1);
  run(0.5);
  for (const auto& e : service->log()) posts += e.path.find("/ns/sorvel/delete") != std::string::npos;
  EXPECT_EQ(posts, 1) << "the first request failed: none after it";
  EXPECT_EQ(screen->books()->count(), 12u) << "the list is kept";
  EXPECT_EQ(hud(screen->view()), L("STRING_BOOKSHELF_DELETE_FAIL"));
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(QvAppURLProtocol::cloudBooksCacheIsStale());
  for (const auto& id : ids) EXPECT_TRUE(DrvRoutes::hasFile(service->service(), kPassportUser, id));
}

TEST_F(CloudSpaceTest, ADeletionWithoutIdsLeavesNoHUDWaiting) {
  passportSignIn();
  auto screen = show();
  screen->deleteSelectedCloudBooks(NSArray::of({NSDictionary::of({{"name"_ns, "stray.epub"_ns}})}));
  ASSERT_TRUE(queue->front());
  press(1);
  EXPECT_EQ(hud(screen->view()), L("STRING_PERSONAL_CLOUD_DELETE_NONE_TIPS"));
  run(2);
  EXPECT_EQ(hud(screen->view()), "") << "the tip times out; no progress HUD is left";
}

// A row's button downloads the file under the library's rule for names:
// a name that would leave Documents is not queued, a taken one is asked.
TEST_F(CloudSpaceTest, RowsDownloadUnderTheLibrarysRuleForNames) {
  passportSignIn();
  auto ids = seed({"Novel.epub", "../x.epub", "Taken.txt"}, {3000, 2000, 1000});
  auto taken = BookInfo::alloc()->init();
  taken->setBookID("local-taken"_ns);
  taken->setTitle("Taken"_ns);
  taken->setAuthor(""_ns);
  taken->setEditor(""_ns);
  taken->setContentType(""_ns);
  taken->setBookURL("Taken.txt"_ns);
  taken->setDownloadStatus(5);
  ASSERT_TRUE(library()->addStoreBookInfo(taken));
  auto takenPath = S(AccountManager::localBookDataFileForName("Taken.txt"_ns));
  std::filesystem::create_directories(std::filesystem::path(takenPath).parent_path());
  { std::ofstream(takenPath) << "a copy on this device"; }
  auto screen = show();
  ASSERT_EQ(names(screen->books()), (std::vector<std::string>{"Novel.epub", "../x.epub", "Taken.txt"}));
  struct Case {
    NSInteger row;
    bool queued;  // a download is queued
    bool asked;   // the same-name question comes up
  } cases[] = {{0, true, false}, {1, false, false}, {2, false, true}};
  for (const auto& c : cases) {
    auto cell = cellAt(screen, c.row);
    ASSERT_TRUE(cell) << c.row;
    ASSERT_FALSE(cell->actionButton()->isHidden()) << c.row;
    const auto before = CloudSpaceQueues::downloads()->downloadTaskCount();
    TestKit::tap(cell->actionButton());
    TestKit::runUntilIdle();
    EXPECT_EQ(CloudSpaceQueues::downloads()->downloadTaskCount(), before + (c.queued ? 1 : 0)) << c.row;
    EXPECT_EQ(static_cast<bool>(queue->front()), c.asked) << c.row;
    if (c.asked) {
      EXPECT_EQ(S(queue->front()->message()), L("STRING_CLOUD_BOOK_REPLACE_MESSAGE"));
      press(0);  // keep the copy
    }
    run(0.5);
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(S(AccountManager::localBookDataFileForName("Novel.epub"_ns)))
                                           .parent_path()
                                           .parent_path() /
                                       "x.epub"))
      << "nothing written outside Documents";
  std::string kept;
  std::getline(std::ifstream(takenPath), kept);
  EXPECT_EQ(kept, "a copy on this device");
}

}  // namespace
}  // namespace mybooks_test
