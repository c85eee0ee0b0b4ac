// Two devices on one passport account share a shelf through the service.
#include "Classes/Cloud/CloudShelfSupport_test.h"

#include <filesystem>
#include <fstream>

using namespace cloud_test;

namespace {

class CloudShelfTwoDevicesTest : public CloudShelfTestCase {
 protected:
  // A has p1-p3 and s1 on its shelf and f1 from its cloud space, synced;
  // B is signed in and synced once.
  void shareShelf() {
    use("A");
    passportSignIn();
    ASSERT_EQ(fullSync(), (std::vector<int>{0, 1}));
    for (const char* id : {"p1", "p2", "p3"}) addPurchased(id);
    addPurchased("s1", true);
    shelf()->addCloudBookToShelf(f1CloudID());
    ASSERT_TRUE(record(f1CloudID())) << "f1 is in the cloud-space list the sync read";
    ASSERT_EQ(fullSync(), (std::vector<int>{0, 1}));
    use("B");
    passportSignIn();
    ASSERT_EQ(fullSync(), (std::vector<int>{0, 1}));
  }
};

TEST_F(CloudShelfTwoDevicesTest, AddedBooksReachTheOtherDeviceCloudOnly) {
  shareShelf();
  struct Want {
    const char* id;
    const char* title;
    NSInteger bits;
  } wants[] = {{"p1", "Book 1", kCloudStatusPurchased},
               {"p2", "Book 2", kCloudStatusPurchased},
               {"s1", "Serial 1", kCloudStatusPurchased}};
  for (const auto& w : wants) {
    auto b = book(w.id);
    ASSERT_TRUE(b) << w.id;
    EXPECT_EQ(S(b->title()), w.title);
    EXPECT_EQ(S(b->coverURL()), coverURL(w.id)) << "the list's cover";
    EXPECT_TRUE(b->cloudStatus() & kCloudStatusCloudShelf) << w.id;
    EXPECT_TRUE(b->cloudStatus() & w.bits) << w.id;
    EXPECT_TRUE(b->isCloudOnly()) << w.id;
  }
  EXPECT_TRUE(book("s1")->isFictionBook());
  auto f1 = book(("[Blox]" + f1Store_).c_str());
  ASSERT_TRUE(f1) << "the cloud file comes as a book to download";
  EXPECT_EQ(S(f1->title()), "f1");
  EXPECT_EQ(S(f1->cloudSpaceId()), f1Store_);
  EXPECT_TRUE(f1->isLocalBook());
  // Nothing more to push on either side.
  auto records = shelf()->books();
  for (const auto& [k, v] : *records) EXPECT_EQ(Num(as<NSDictionary>(v), "DirtyFlag") & 2, 0) << S(as<NSString>(k));
}

TEST_F(CloudShelfTwoDevicesTest, GroupDeleteReorderAndReadingTimeTravel) {
  shareShelf();
  // A: p1 into "Sea" (a push-only cycle), p2 read, then p1 and p3 reordered.
  use("A");
  auto sea = library()->createBookGroup("Sea"_ns);
  auto p1 = book("p1");
  p1->setBookGroupId(sea->bookGroupID());
  library()->updateBookInfo(p1);
  p1->recordOperation(2);
  TestKit::runUntilIdle();
  TestKit::advance(5);
  hub()->userSetting()->addRecentBook(book("p2"));
  TestKit::runUntilIdle();
  const long long readAt = CloudShelfManager::dateToTimeIntervalInMs(book("p2")->lastReadTime());
  markLog();
  ASSERT_EQ(pushOnly(), (std::vector<int>{0, 1}));
  EXPECT_EQ(Num(record("p1"), "DirtyFlag") & 2, 0);
  EXPECT_EQ(requests("GET", "/sync/shelf"), 0) << "a push-only cycle pulls nothing";

  use("B");
  long long bOrder1 = book("p1")->sortedIndex(), bOrder3 = book("p3")->sortedIndex();
  ASSERT_EQ(fullSync(), (std::vector<int>{0, 1}));
  EXPECT_EQ(groupOf(book("p1")), "Sea");
  ASSERT_TRUE(book("p2")->lastReadTime());
  EXPECT_EQ(CloudShelfManager::dateToTimeIntervalInMs(book("p2")->lastReadTime()), readAt) << "A's reading time";

  // B deletes p2 (after A read it); A hears of it and loses the book and
  // its history.
  TestKit::advance(5);
  auto p2 = book("p2");
  library()->removeBook(p2);
  p2->recordOperation(3);
  TestKit::runUntilIdle();
  ASSERT_EQ(pushOnly(), (std::vector<int>{0, 1}));

  use("A");
  auto p3 = book("p3");
  p3->setSortedIndex(book("p1")->sortedIndex() + 10);
  library()->updateBookInfo(p3);
  p3->recordOperation(2);
  book("p1")->recordOperation(2);
  TestKit::runUntilIdle();
  ASSERT_EQ(fullSync(), (std::vector<int>{0, 1}));
  EXPECT_FALSE(book("p2")) << "B's delete reached A";
  EXPECT_FALSE(shelf()->cloudReadingHistory()->objectForKey("p2"_ns));
  EXPECT_EQ(groupOf(book("p1")), "Sea");

  use("B");
  ASSERT_EQ(fullSync(), (std::vector<int>{0, 1}));
  EXPECT_EQ(groupOf(book("p1")), "Sea") << "a reorder keeps the groups";
  EXPECT_EQ(groupOf(book("p3")), "");
  EXPECT_EQ(book("p1")->sortedIndex(), bOrder1) << "and B's own order";
  EXPECT_EQ(book("p3")->sortedIndex(), bOrder3);
  EXPECT_FALSE(book("p2"));
}

TEST_F(CloudShelfTwoDevicesTest, OfflineConflictsGoToTheLaterChangeInBothPushOrders) {
  shareShelf();
  use("A");
  library()->createBookGroup("Sea"_ns);
  use("B");
  // p3: A regroups at +100 s, B deletes at +200 s; A pushes first.
  // s1: B deletes at +100 s, A regroups at +200 s; B pushes first.
  TestKit::advance(100);
  use("A");
  auto sea = as<BookGroup>(library()->bookGroups()->objectAtIndex(0));
  auto regroup = [&](const char* id) {
    auto b = book(id);
    b->setBookGroupId(sea->bookGroupID());
    library()->updateBookInfo(b);
    b->recordOperation(2);
    TestKit::runUntilIdle();
  };
  auto remove = [&](const char* id) {
    auto b = book(id);
    library()->removeBook(b);
    b->recordOperation(3);
    TestKit::runUntilIdle();
  };
  regroup("p3");
  use("B");
  remove("s1");
  TestKit::advance(100);
  remove("p3");
  use("A");
  regroup("s1");

  use("A");
  ASSERT_EQ(pushOnly(), (std::vector<int>{0, 1}));
  use("B");
  markLog();
  ASSERT_EQ(pushOnly(), (std::vector<int>{0, 1})) << "a stale base: one full sync, one status 0";
  EXPECT_EQ(requests("POST", "/sync/shelf"), 2) << "the refused push, then the sync's";
  EXPECT_GE(requests("GET", "/sync/shelf"), 1);
  EXPECT_FALSE(book("p3")) << "B's later delete holds";
  ASSERT_TRUE(book("s1")) << "A's later regroup brings s1 back";
  use("A");
  ASSERT_EQ(fullSync(), (std::vector<int>{0, 1}));
  EXPECT_FALSE(book("p3")) << "gone on both";
  EXPECT_EQ(groupOf(book("s1")), "Sea");
  use("B");
  ASSERT_EQ(fullSync(), (std::vector<int>{0, 1}));
  EXPECT_EQ(groupOf(book("s1")), "Sea") << "in A's group on both";
}

TEST_F(CloudShelfTwoDevicesTest, NextSyncStartsAtTheLastServerTimeAndAFailureStartsOver) {
  shareShelf();
  use("A");
  auto pull = shelf()->cloudPullRequest();
  long long t = Num(as<NSDictionary>(pull->objectForKey("0"_ns)), "t");
  EXPECT_GT(t, 0);
  EXPECT_EQ(Num(as<NSDictionary>(pull->objectForKey("0"_ns)), "count"), 50) << "reset for the next cycle at start";
  ASSERT_EQ(fullSync(), (std::vector<int>{0, 1}));
  EXPECT_EQ(shelf()->lastSyncStatus(), 0) << "nothing new was pulled";
  EXPECT_GE(Num(as<NSDictionary>(shelf()->cloudPullRequest()->objectForKey("0"_ns)), "t"), t);

  service_->injectFailure("/sync/history", 500);
  ASSERT_EQ(fullSync(), (std::vector<int>{0, 2}));
  auto file = NSDictionary::dictionaryWithContentsOfFile(AccountManager::cloudShelfPullConfigFile());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->count(), 0u) << "the pull state file is empty after a failure";
  EXPECT_EQ(NSDictionary::dictionaryWithContentsOfFile(AccountManager::cloudShelfPushConfigFile())->count(), 0u);
  for (const char* type : {"0", "1", "3"}) {
    auto state = as<NSDictionary>(shelf()->cloudPullRequest()->objectForKey(NSString::fromUTF8(type)));
    EXPECT_EQ(Num(state, "t"), 0) << type;
  }
}

TEST_F(CloudShelfTwoDevicesTest, ARestartKeepsRecordsFlagsAndFiles) {
  shareShelf();
  use("A");
  auto p1 = book("p1");
  p1->recordOperation(2);
  TestKit::runUntilIdle();
  ASSERT_EQ(Num(record("p1"), "DirtyFlag"), 3);
  auto index = Num(record("p1"), "Index");
  auto t = Num(as<NSDictionary>(shelf()->cloudPullRequest()->objectForKey("0"_ns)), "t");
  use("B");
  use("A");  // a new start of A's app
  EXPECT_FALSE(shelf()->synchronizedAtLeastOnce());
  ASSERT_TRUE(record("p1"));
  EXPECT_EQ(Num(record("p1"), "Index"), index);
  EXPECT_EQ(Num(record("p1"), "DirtyFlag"), 3) << "the push mark survives";
  EXPECT_EQ(Num(as<NSDictionary>(shelf()->cloudPullRequest()->objectForKey("0"_ns)), "t"), t);
  ASSERT_TRUE(record(f1CloudID()));
  EXPECT_TRUE(shelf()->getCachedCloudSpaceInfo(f1CloudID())) << "the cloud-space cache file";
  shelf()->attachWithLocalBooks();
  EXPECT_EQ(book("p1")->cloudData(), record("p1"));
  EXPECT_EQ(book(("[Blox]" + f1Store_).c_str())->cloudData(), record(f1CloudID()));
  ASSERT_EQ(fullSync(), (std::vector<int>{0, 1}));
  EXPECT_EQ(Num(record("p1"), "DirtyFlag"), 0);
}

TEST_F(CloudShelfTwoDevicesTest, SigningOutTakesTheCloudOffThisDevice) {
  shareShelf();
  use("B");
  ASSERT_TRUE(book("p1"));
  ASSERT_TRUE(QvAppURLProtocol::getCachedCloudBookInfo(f1CloudID()) || shelf()->getCachedCloudSpaceInfo(f1CloudID()));
  auto shelfBefore = shelf();
  int done = 0;
  hub()->account()->logoutWithBlock([&done] { ++done; });
  settle();
  ASSERT_EQ(done, 1);
  EXPECT_EQ(shelf(), shelfBefore) << "the manager is kept and reset";
  EXPECT_EQ(shelf()->books()->count(), 0u);
  EXPECT_FALSE(book("p1")) << "cloud-only books go";
  EXPECT_EQ(library()->bookGroups()->count(), 0u) << "and the groups left empty";
  EXPECT_FALSE(QvAppURLProtocol::getCachedCloudBookInfo(f1CloudID())) << "the next account reads nothing of this one";
  EXPECT_EQ(NSDictionary::dictionaryWithContentsOfFile(AccountManager::cloudShelfPushConfigFile())->count(), 0u);
  EXPECT_FALSE(shelf()->synchronizedAtLeastOnce());
}

TEST_F(CloudShelfTwoDevicesTest, ABookThePurchasedListsDoNotKnowYetWaits) {
  shareShelf();
  // A buys p4 and puts it on the shelf; B's purchased list lags behind.
  use("A");
  addPurchased("p4");
  ASSERT_EQ(fullSync(), (std::vector<int>{0, 1}));
  use("B");
  ASSERT_EQ(fullSync(), (std::vector<int>{0, 1}));
  EXPECT_FALSE(book("p4"));
  ASSERT_TRUE(record("p4"));
  EXPECT_EQ(Num(record("p4"), "LastOperation"), 1) << "not taken off the shelf everywhere";
  // The list catches up: the next sync brings the book.
  ASSERT_TRUE(PurchaseRoutes::addPurchase(service_->service(), kPassportUser, PurchaseRoutes::Kind::book,
                                          "{\"book_id\":\"p4\",\"time\":2000,\"title\":\"Book 4\"}"));
  ASSERT_EQ(fullSync(), (std::vector<int>{0, 1}));
  ASSERT_TRUE(book("p4"));
  EXPECT_EQ(S(book("p4")->title()), "Book 4");
  use("A");
  ASSERT_EQ(fullSync(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(book("p4")) << "A keeps it";
}

}  // namespace

namespace {

// A book side-loaded on A and uploaded from it is the cloud file of its name:
// the listing links the copy to the file, the sync records it for the shelf,
// and B gets it to download. A book bought later reaches B with the file
// address and author of the purchased list's entry.
TEST_F(CloudShelfTwoDevicesTest, AnUploadedSideLoadedBookAndABoughtBookReachTheOtherDevice) {
  auto& core = service_->service();
  ASSERT_TRUE(PurchaseRoutes::addPurchase(
      core, kPassportUser, PurchaseRoutes::Kind::book,
      R"({"book_id":"p4","time":1020,"title":"Book 4","author":"Ann Author","epub":")" +
          service_->url("/store/v0/file/p4") + "\"}"));
  use("A");
  passportSignIn();
  auto mine = BookInfo::alloc()->init();
  mine->setBookID("mine-1"_ns);
  mine->setTitle("Mine"_ns);
  mine->setAuthor(""_ns);
  mine->setEditor(""_ns);
  mine->setBookURL("mine.epub"_ns);
  mine->setContentType(""_ns);
  mine->setOwner(""_ns);
  mine->setDownloadStatus(kDownloadFinished);
  ASSERT_TRUE(library()->insertBooks(NSArray::of({mine})));
  const auto path = std::filesystem::path(S(AccountManager::localBookDataFileForName("mine.epub"_ns)));
  std::filesystem::create_directories(path.parent_path());
  { std::ofstream(path, std::ios::binary) << std::string(2048, 'm'); }
  // Another device's file of the same name but another size is not this one.
  ASSERT_FALSE(DrvRoutes::addBookFile(core, kPassportUser, "mine.epub", kF1Sha1, 100).empty());
  addPurchased("p4");
  // The upload's file, as the block storage leaves it in the Books folder.
  const std::string sha1 = "89abcdef0123456789abcdef0123456789abcdef";
  const std::string store = DrvRoutes::addBookFile(core, kPassportUser, "mine.epub", sha1, 2048);
  ASSERT_FALSE(store.empty());
  ASSERT_EQ(fullSync(), (std::vector<int>{0, 1}));
  auto linked = book("mine-1");
  ASSERT_TRUE(linked);
  EXPECT_TRUE(linked->cloudStatus() & kCloudStatusCloudSpace);
  EXPECT_EQ(S(linked->cloudSpaceId()), store);
  auto cloudID = VelkanPassport::constructCloudId_withSHA1("mine.epub"_ns, NSString::fromUTF8(sha1));
  auto rec = record(cloudID);
  ASSERT_TRUE(rec) << "the uploaded book has a cloud shelf record";
  EXPECT_EQ(Num(rec, "LastOperation"), 1);

  use("B");
  passportSignIn();
  ASSERT_EQ(fullSync(), (std::vector<int>{0, 1}));
  auto copy = book(("[Blox]" + store).c_str());
  ASSERT_TRUE(copy) << "the upload is on B's shelf to download";
  EXPECT_TRUE(copy->isCloudOnly());
  auto bought = book("p4");
  ASSERT_TRUE(bought);
  EXPECT_EQ(S(bought->bookURL()), service_->url("/store/v0/file/p4"));
  EXPECT_EQ(S(bought->author()), "Ann Author");
}

}  // namespace
