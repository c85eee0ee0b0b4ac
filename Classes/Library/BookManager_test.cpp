#include <array>

#include "Classes/Library/LibraryTestUtil.h"
#include "Platform/Graphics/Header/CGColor.h"
#include "Platform/Graphics/Header/CGContext.h"
#include "Platform/Graphics/Header/CGImage.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"

using namespace library_test;

namespace {

class BookManagerTest : public LibraryTest {
 protected:
  // A side-loaded book imported from a text file.
  Ref<BookInfo> importText(const Ref<BookManager>& library, const std::string& name,
                           const std::string& body) {
    auto data = NSData::dataWithBytes_length(body.data(), body.size());
    return library->importExternalData_fileName(data, nsstr(name));
  }
  // A store book row of an account, stored as the store code would.
  Ref<BookInfo> addStoreBook(const std::string& bookID, const std::string& owner) {
    auto db = BookManagerDB::getDatabaseObject();
    auto b = BookInfo::alloc()->init();
    b->setBookID(nsstr(bookID));
    b->setOwner(nsstr(owner));
    b->setContentType("full"_ns);
    b->setTitle(nsstr("Store " + bookID));
    b->setFormat(kBookFormatEPUB);
    b->setDownloadStatus(kDownloadFinished);
    EXPECT_TRUE(db->executeUpdate(
        "insert into BookInfo (BookID,Owner,ContentType,Title,Format,DownloadStatus) values (?,?,?,?,?,?)"_ns,
        b->bookID(), b->owner(), b->contentType(), b->title(), 3, 5));
    return b;
  }
  std::vector<std::string> titles(const Ref<NSArray>& books) {
    std::vector<std::string> out;
    for (const id& o : *books) out.push_back(as<BookInfo>(o)->title()->utf8());
    return out;
  }
};

class QueueRecorder : public NSObject, public BookTransferQueue {
  NS_CLASS(QueueRecorder, NSObject)
 public:
  void cancelTransferWithBookInfo(const Ref<BookInfo>& b) override { cancelled.push_back(b); }
  std::vector<Ref<BookInfo>> cancelled;
};

}  // namespace

TEST_F(BookManagerTest, GroupsAreStoredAndComeBack) {
  auto library = BookManager::new_();
  auto a = library->createBookGroup("Novels"_ns);
  auto b = library->createBookGroup("Poems"_ns);
  ASSERT_TRUE(a && b);
  EXPECT_GT(a->bookGroupID(), 0);
  EXPECT_EQ(a->sortedIndex(), a->bookGroupID());
  EXPECT_EQ(library->bookGroups()->firstObject(), b) << "a new group stands first";
  EXPECT_EQ(library->bookGroupById(a->bookGroupID()), a);
  EXPECT_FALSE(library->bookGroupById(9999));
  EXPECT_TRUE(library->hasGroupName("novels"_ns));
  EXPECT_TRUE(library->hasGroupName("POEMS"_ns));
  EXPECT_FALSE(library->hasGroupName("Novel"_ns));

  a->setGroupName("Long novels"_ns);
  a->setSortedIndex(100);
  EXPECT_TRUE(library->updateBookGroup(a));
  auto ghost = BookGroup::new_();
  ghost->setBookGroupID(777);
  ghost->setGroupName("ghost"_ns);
  EXPECT_FALSE(library->updateBookGroup(ghost)) << "no row was written";
  EXPECT_FALSE(library->removeBookGroup(ghost));

  auto again = relaunch();
  ASSERT_EQ(again->bookGroups()->count(), 2u);
  auto first = again->bookGroups()->objectAtIndexAs<BookGroup>(0);
  EXPECT_EQ(first->bookGroupID(), a->bookGroupID());
  EXPECT_TRUE(first->groupName()->isEqualToString("Long novels"_ns));
  EXPECT_EQ(first->sortedIndex(), 100);
  EXPECT_EQ(again->bookGroups()->objectAtIndexAs<BookGroup>(1)->sortedIndex(), b->bookGroupID());

  // The shelf's order file wins over the rows.
  auto order = NSDictionary::of({{NSString::stringWithFormat("%lld", b->bookGroupID()), box(500)},
                                 {"junk"_ns, "x"_ns},
                                 {NSString::stringWithFormat("%lld", a->bookGroupID()), "12"_ns}});
  ASSERT_TRUE(order->writeToFile_atomically(host->groupSequencePath(), true));
  auto ordered = relaunch();
  auto top = ordered->bookGroups()->objectAtIndexAs<BookGroup>(0);
  EXPECT_EQ(top->bookGroupID(), b->bookGroupID());
  EXPECT_EQ(top->sortedIndex(), 500);
  EXPECT_EQ(ordered->bookGroups()->objectAtIndexAs<BookGroup>(1)->sortedIndex(), 100)
      << "an entry that is no number is not taken";
}

TEST_F(BookManagerTest, RemovingGroupsWithAndWithoutTheirBooks) {
  auto library = BookManager::new_();
  auto keep = library->createBookGroup("keep"_ns);
  auto drop = library->createBookGroup("drop"_ns);
  auto bare = library->createBookGroup("bare"_ns);
  auto k1 = importText(library, "k1.txt", "k1");
  auto k2 = importText(library, "k2.txt", "k2");
  auto d1 = importText(library, "d1.txt", "d1");
  auto loose = importText(library, "loose.txt", "loose");
  for (auto [b, g] : {std::pair{k1, keep}, {k2, keep}, {d1, drop}}) {
    b->setBookGroupId(g->bookGroupID());
    b->setSortedIndex(40);
  }
  ASSERT_TRUE(library->updateBookGroup_withDatabase(
      NSArray::of({k1, keep, k2, d1}), nullptr));  // groups among the items are passed over
  EXPECT_EQ(library->bookInfosByBookGroupId(keep->bookGroupID())->count(), 2u);

  EXPECT_TRUE(library->removeBookGroup(bare));
  EXPECT_FALSE(library->bookGroupById(bare->bookGroupID()));

  EXPECT_TRUE(library->removeBookGroup_andDeleteBooks(keep, false));
  EXPECT_EQ(k1->bookGroupId(), 0);
  EXPECT_EQ(k1->sortedIndex(), 0);
  EXPECT_TRUE(library->getBookInfoByBookID(k2->bookID()));

  EXPECT_TRUE(library->removeBookGroup_andDeleteBooks(drop, true));
  EXPECT_FALSE(library->getBookInfoByBookID(d1->bookID()));
  EXPECT_FALSE(exists(nsstr(documents() + "/d1.txt")));

  auto again = relaunch();
  EXPECT_EQ(again->bookGroups()->count(), 0u);
  ASSERT_EQ(again->allBookInfos()->count(), 3u);
  for (auto all = again->allBookInfos(); const id& o : *all) EXPECT_EQ(as<BookInfo>(o)->bookGroupId(), 0);
  EXPECT_TRUE(again->getBookInfoByBookID(loose->bookID()));
  EXPECT_FALSE(again->getBookInfoByBookID(d1->bookID()));
}

TEST_F(BookManagerTest, MovingOneBookByItsIndex) {
  auto library = BookManager::new_();
  auto g = library->createBookGroup("g"_ns);
  auto b = importText(library, "one.txt", "one");
  long long sort = b->sortedIndex();
  EXPECT_TRUE(library->updateBookGroupID_sortedIndex_byBookIndex_withDatabase(g->bookGroupID(), -1,
                                                                             b->index(), nullptr));
  EXPECT_EQ(b->bookGroupId(), g->bookGroupID());
  EXPECT_EQ(b->sortedIndex(), sort) << "a negative sort index leaves it";
  EXPECT_TRUE(library->updateBookGroupID_sortedIndex_byBookIndex_withDatabase(g->bookGroupID(), 9,
                                                                             b->index(), nullptr));
  EXPECT_FALSE(library->updateBookGroupID_sortedIndex_byBookIndex_withDatabase(1, 1, 4242, nullptr));
  auto again = relaunch();
  auto stored = again->getBookInfoByBookID(b->bookID());
  EXPECT_EQ(stored->bookGroupId(), g->bookGroupID());
  EXPECT_EQ(stored->sortedIndex(), 9);
}

TEST_F(BookManagerTest, HostileTextIsStoredVerbatim) {
  const char* texts[] = {
      "'); drop table BookInfo; --",
      "Robert'); DROP TABLE BookGroup;--",
      "\"quoted\" and 'single' and `back`",
      "% _ \\ ? :name @x $1",
      "混合 text \xF0\x9F\x93\x9A",
  };
  auto library = BookManager::new_();
  std::vector<Ref<BookGroup>> groups;
  std::vector<Ref<BookInfo>> books;
  for (const char* t : texts) {
    groups.push_back(library->createBookGroup(nsstr(t)));
    auto b = importText(library, std::string("f") + std::to_string(books.size()) + ".txt",
                        std::string("Title: ") + t + "\nAuthor: " + t + "\n");
    ASSERT_TRUE(b) << t;
    b->setCoverURL(nsstr(t));
    b->setEditor(nsstr(t));
    ASSERT_TRUE(library->updateBookInfo(b));
    books.push_back(b);
  }
  auto again = relaunch();
  ASSERT_TRUE(BookManagerDB::getDatabaseObject()->tableExists("BookInfo"_ns));
  ASSERT_TRUE(BookManagerDB::getDatabaseObject()->tableExists("BookGroup"_ns));
  for (size_t i = 0; i < std::size(texts); ++i) {
    auto t = nsstr(texts[i]);
    EXPECT_TRUE(again->bookGroupById(groups[i]->bookGroupID())->groupName()->isEqualToString(t));
    EXPECT_TRUE(again->hasGroupName(t));
    auto b = again->getBookInfoByBookID(books[i]->bookID());
    ASSERT_TRUE(b) << texts[i];
    EXPECT_TRUE(b->title()->isEqualToString(t)) << b->title()->utf8();
    EXPECT_TRUE(b->author()->isEqualToString(t));
    EXPECT_TRUE(b->editor()->isEqualToString(t));
    EXPECT_TRUE(b->coverURL()->isEqualToString(t));
    EXPECT_TRUE(b->matchKeyword(t));
  }
}

TEST_F(BookManagerTest, EveryStoredFieldComesBack) {
  auto library = BookManager::new_();
  auto b = importText(library, "all.txt", "all fields");
  b->setTitle("T"_ns);
  b->setAuthor("A"_ns);
  b->setEditor("E"_ns);
  b->setCoverURL(nullptr);
  b->setBookType(kBookTypeComic);
  b->setBookGroupId(7);
  b->setSortedIndex(1234567890123LL);
  b->setDownloadStatus(kDownloadUpdatable);
  b->setReadingProgress(42);
  b->setNumberOfNewChapters(3);
  b->setNotAutoUpload(true);
  b->setNotOnShelf(true);
  b->setVerticalWritingMode(true);
  b->setSupportDistrictByString("TW\nHK"_ns);
  ASSERT_TRUE(library->updateBookInfo(b));
  auto r = relaunch()->getBookInfoByBookID(b->bookID());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->index(), b->index());
  EXPECT_TRUE(r->title()->isEqualToString("T"_ns));
  EXPECT_TRUE(r->author()->isEqualToString("A"_ns));
  EXPECT_TRUE(r->editor()->isEqualToString("E"_ns));
  EXPECT_FALSE(r->coverURL()) << "no cover URL stays none";
  EXPECT_TRUE(r->bookURL()->isEqualToString("all.txt"_ns));
  EXPECT_EQ(r->format(), kBookFormatTXT);
  EXPECT_EQ(r->bookType(), kBookTypeComic);
  EXPECT_EQ(r->bookGroupId(), 7);
  EXPECT_EQ(r->sortedIndex(), 1234567890123LL);
  EXPECT_EQ(r->downloadStatus(), kDownloadUpdatable);
  EXPECT_EQ(r->cloudStatus() & kCloudStatusLocalCopy, kCloudStatusLocalCopy);
  EXPECT_EQ(r->readingProgress(), 42);
  EXPECT_EQ(r->numberOfNewChapters(), 3);
  EXPECT_TRUE(r->notAutoUpload());
  EXPECT_TRUE(r->notOnShelf());
  EXPECT_TRUE(r->isVerticalWritingMode());
  EXPECT_TRUE(r->supportDistrict("HK"_ns));
  EXPECT_FALSE(r->supportDistrict("CN"_ns));
  EXPECT_EQ(r->uploadStatus(), kUploadNoTask);
  EXPECT_TRUE(r->isLocalBook());

  auto stray = BookInfo::alloc()->init();
  EXPECT_FALSE(library->updateBookInfo(stray)) << "a record never stored has no row";
  EXPECT_FALSE(library->updateBookInfo(nullptr));
}

TEST_F(BookManagerTest, LookupsByIdFileAndPosition) {
  auto library = BookManager::new_();
  auto a = importText(library, "a.txt", "aaa");
  auto b = importText(library, "b.txt", "bbb");
  ASSERT_TRUE(a && b);
  auto upper = a->bookID()->uppercaseString();
  EXPECT_EQ(library->getBookInfoByBookID(upper), a);
  EXPECT_EQ(library->getBookInfoByBookID(a->bookID()), a);
  EXPECT_FALSE(library->getBookInfoByBookID(""_ns));
  EXPECT_FALSE(library->getBookInfoByBookID(nullptr));
  EXPECT_FALSE(library->getBookInfoByBookID("zzz"_ns));
  EXPECT_EQ(library->getBookInfoByFileName("b.txt"_ns), b);
  EXPECT_FALSE(library->getBookInfoByFileName("B.TXT"_ns));
  EXPECT_EQ(library->getBookIndexByBookInfo(b), 0) << "the later import stands first";
  EXPECT_EQ(library->getBookIndexByBookInfo(a), 1);
  EXPECT_EQ(library->getBookIndexByBookInfo(BookInfo::alloc()->init()), -1);
  EXPECT_TRUE(library->isLocalBook(upper));
  EXPECT_FALSE(library->isLocalBook("nothing"_ns));

  // Store ids may come as numbers; ids in other scripts fold too.
  auto db = BookManagerDB::getDatabaseObject();
  ASSERT_TRUE(db->executeUpdate(
      "insert into BookInfo (BookID,Owner,ContentType,Title) values ('1203',?,'full','n')"_ns, ""));
  ASSERT_TRUE(db->executeUpdate(
      "insert into BookInfo (BookID,ContentType,Title) values ('ÄBC-Ω','','greek')"_ns));
  library->initBooks();
  EXPECT_TRUE(library->getBookInfoByBookID(box(1203)));
  EXPECT_FALSE(library->isLocalBook(box(1203)));
  EXPECT_TRUE(library->getBookInfoByBookID("äbc-ω"_ns));
  EXPECT_TRUE(library->getBookInfoByBookID("ÄBC-Ω"_ns));

  // A record whose id a caller changes is found by its new id once stored.
  auto moved = library->getBookInfoByFileName("a.txt"_ns);
  moved->setBookID("zRenamed"_ns);
  ASSERT_TRUE(library->updateBookInfo(moved));
  EXPECT_EQ(library->getBookInfoByBookID("ZRENAMED"_ns), moved);

  long long before = moved->readingProgress();
  moved->setReadingProgress(before + 10);
  EXPECT_TRUE(library->updateBookByIndex(library->getBookIndexByBookInfo(moved)));
  EXPECT_FALSE(library->updateBookByIndex(-1));
  EXPECT_FALSE(library->updateBookByIndex(1000));
  EXPECT_EQ(relaunch()->getBookInfoByBookID("zrenamed"_ns)->readingProgress(), before + 10);
}

TEST_F(BookManagerTest, ALibraryHoldsLocalBooksAndItsOwnersStoreBooks) {
  BookManagerDB::updateDatabase();
  addStoreBook("aa01", "ann@example.com");
  addStoreBook("bb02", "bob@example.com");
  host->user = "ann@example.com"_ns;
  auto ann = BookManager::new_();
  importText(ann, "local.txt", "local");
  EXPECT_TRUE(ann->getBookInfoByBookID("AA01"_ns));
  EXPECT_FALSE(ann->getBookInfoByBookID("bb02"_ns));
  host->user = "bob@example.com"_ns;
  auto bob = relaunch();
  EXPECT_TRUE(bob->getBookInfoByBookID("bb02"_ns));
  EXPECT_FALSE(bob->getBookInfoByBookID("aa01"_ns));
  EXPECT_TRUE(bob->getBookInfoByFileName("local.txt"_ns));
  host->user = ""_ns;
  EXPECT_EQ(relaunch()->allBookInfos()->count(), 1u);
}

TEST_F(BookManagerTest, ShelfOrderFromTheDatabaseAndTheOrderFile) {
  auto library = BookManager::new_();
  auto one = importText(library, "one.txt", "Title: one\n");
  auto two = importText(library, "two.txt", "Title: two\n");
  auto three = importText(library, "three.txt", "Title: three\n");
  EXPECT_EQ(titles(library->allBookInfos()), (std::vector<std::string>{"three", "two", "one"}));
  EXPECT_EQ(titles(relaunch()->allBookInfos()), (std::vector<std::string>{"three", "two", "one"}));
  auto order = NSDictionary::of({{NSString::stringWithFormat("%lld", one->index()), box(50)},
                                 {NSString::stringWithFormat("%lld", three->index()), box(-5)}});
  ASSERT_TRUE(order->writeToFile_atomically(host->coverSequencePath(), true));
  auto again = relaunch();
  EXPECT_EQ(titles(again->allBookInfos()), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(again->getBookInfoByBookID(one->bookID())->sortedIndex(), 50);
  auto four = importText(again, "four.txt", "Title: four\n");
  EXPECT_EQ(again->allBookInfos()->firstObject(), four);
  EXPECT_GT(four->sortedIndex(), 50);
}

TEST_F(BookManagerTest, RemoveBookTakesRowFilesAndFolders) {
  host->user = "reader@example.com"_ns;
  auto library = BookManager::new_();
  auto counts = NoteCounter::observing(BookCountChangeNotification);
  auto purchased = NoteCounter::observing(PurchasedBooksListChangeNotification);
  auto b = importText(library, "gone.txt", "gone");
  auto keep = importText(library, "kept.txt", "kept");
  auto data = host->bookDataDir(b->bookID());
  auto user = host->userBookConfigDir(b->bookID());
  writeFile(data->utf8() + "/LastReadConfig.plist", "x");
  writeFile(user->utf8() + "/ReadingData.xml", "x");
  ASSERT_TRUE(library->generateBookCoverWithBookInfo(b));
  size_t before = counts->count();

  ASSERT_TRUE(library->removeBook(b));
  EXPECT_FALSE(library->getBookInfoByBookID(b->bookID()));
  EXPECT_EQ(library->allBookInfos()->count(), 1u);
  EXPECT_FALSE(exists(nsstr(documents() + "/gone.txt")));
  EXPECT_FALSE(exists(data));
  EXPECT_FALSE(exists(user));
  EXPECT_TRUE(exists(nsstr(documents() + "/kept.txt")));
  EXPECT_EQ(counts->count(), before + 1);
  ASSERT_EQ(purchased->count(), 1u);
  EXPECT_EQ(purchased->last()->object(), library);
  EXPECT_TRUE(as<NSNumber>(purchased->last()->userInfo()->objectForKey(kCountChangeKey))->boolValue());
  EXPECT_EQ(host->recentRemoved.back(), b->bookID()->utf8());
  EXPECT_EQ(host->searchRemoved.back(), b->bookID()->utf8());
  EXPECT_EQ(host->removed.back(), b->bookID()->utf8());
  auto again = relaunch();
  EXPECT_EQ(again->allBookInfos()->count(), 1u);
  EXPECT_TRUE(again->getBookInfoByBookID(keep->bookID()));

  // The download queue removes without notices, in its own database use.
  auto quiet = again->getBookInfoByBookID(keep->bookID());
  size_t noticed = counts->count();
  auto db = BookManagerDB::getDatabaseObject();
  {
    NSSynchronized lock(db);
    EXPECT_TRUE(again->removeBook_withNotify_withDatabase(quiet, false, db));
  }
  EXPECT_EQ(counts->count(), noticed);
  EXPECT_EQ(purchased->count(), 1u);
}

TEST_F(BookManagerTest, RemoveBookStopsTransfersAndKeepsEverythingWhenTheRowStays) {
  auto library = BookManager::new_();
  auto store = QueueRecorder::new_();
  auto local = QueueRecorder::new_();
  auto upload = QueueRecorder::new_();
  library->setDownloadManager(store);
  library->setLocalDownloadManager(local);
  library->setLocalUploadManager(upload);

  auto b = importText(library, "busy.txt", "busy");
  b->setDownloadStatus(kDownloadDownloading);
  b->setUploadStatus(kUploadUploading);
  ASSERT_TRUE(library->removeBook(b));
  EXPECT_EQ(local->cancelled.size(), 1u) << "a side-loaded book downloads from the cloud space";
  EXPECT_EQ(store->cancelled.size(), 0u);
  EXPECT_EQ(upload->cancelled.size(), 1u);
  EXPECT_TRUE(b->needsCancel());

  // A store book never downloaded and never stored only leaves memory.
  auto cloud = BookInfo::alloc()->init();
  cloud->setBookID("ab12"_ns);
  cloud->setContentType("full"_ns);
  cloud->setDownloadStatus(kDownloadWaiting);
  auto temp = root_ / "partial.download";
  writeFile(temp.string(), "partial");
  struct TempHost : RecordingHost {
    std::string temp;
    Ref<NSArray> temporaryFilesForBook(const Ref<NSString>&) override {
      return NSArray::of({nsstr(temp)});
    }
  };
  auto th = std::make_shared<TempHost>();
  th->temp = temp.string();
  BookManager::setHost(th);
  EXPECT_TRUE(library->removeBook(cloud));
  EXPECT_EQ(store->cancelled.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(temp));
  BookManager::setHost(host);

  // When its row cannot be deleted, a book keeps its file.
  auto kept = importText(library, "kept.txt", "kept");
  BookManagerDB::closeDatabase();
  {
    auto raw = SQLiteDatabase::databaseWithPath(nsstr(dbPath()));
    ASSERT_TRUE(raw->open());
    ASSERT_TRUE(raw->setUserVersion(BookManagerDB::kSchemaVersion + 1));
  }
  ASSERT_TRUE(BookManagerDB::isReadOnly());
  EXPECT_FALSE(library->removeBook(kept));
  EXPECT_TRUE(exists(nsstr(documents() + "/kept.txt")));
  EXPECT_EQ(library->getBookInfoByBookID(kept->bookID()), kept);
}

TEST_F(BookManagerTest, DeleteLocalFileKeepsTheRecord) {
  host->user = "reader@example.com"_ns;
  auto library = BookManager::new_();
  auto b = importText(library, "local.txt", "local copy");
  auto data = host->bookDataDir(b->bookID());
  writeFile(data->utf8() + "/TOC.plist", "x");
  writeFile(host->userBookConfigDir(b->bookID())->utf8() + "/BookSetting.plist", "x");
  ASSERT_TRUE(library->deleteLocalFileWithBookInfo(b));
  EXPECT_EQ(b->downloadStatus(), kDownloadNotStarted);
  EXPECT_EQ(b->cloudStatus() & kCloudStatusLocalCopy, 0);
  EXPECT_FALSE(exists(nsstr(documents() + "/local.txt")));
  EXPECT_FALSE(exists(data));
  EXPECT_FALSE(exists(host->userBookConfigDir(b->bookID())));
  EXPECT_EQ(host->filesDeleted.back(), b->bookID()->utf8());
  EXPECT_EQ(library->getBookInfoByBookID(b->bookID()), b);
  auto stored = relaunch()->getBookInfoByBookID(b->bookID());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->downloadStatus(), kDownloadNotStarted);

  // A record the database does not hold stays downloaded, with its file.
  auto stray = BookInfo::alloc()->init();
  stray->setBookID("zstray"_ns);
  stray->setBookURL("stray.txt"_ns);
  stray->setDownloadStatus(kDownloadFinished);
  writeFile(documents() + "/stray.txt", "s");
  EXPECT_FALSE(library->deleteLocalFileWithBookInfo(stray));
  EXPECT_EQ(stray->downloadStatus(), kDownloadFinished);
  EXPECT_EQ(stray->cloudStatus(), kCloudStatusLocalCopy);
  EXPECT_TRUE(exists(nsstr(documents() + "/stray.txt")));
}

TEST_F(BookManagerTest, StoredFileNamesCannotReachOutOfDocuments) {
  auto library = BookManager::new_();
  auto outside = root_ / "outside.txt";
  writeFile(outside.string(), "precious");
  auto db = BookManagerDB::getDatabaseObject();
  for (std::string name : {std::string("../../outside.txt"), outside.string()}) {
    ASSERT_TRUE(db->executeUpdate(
        "insert into BookInfo (BookID,BookURL,ContentType,DownloadStatus,Format) values (?,?,'',5,1)"_ns,
        nsstr("zbad" + std::to_string(name.size())), nsstr(name)));
  }
  library->initBooks();
  ASSERT_EQ(library->allBookInfos()->count(), 2u);
  auto books = as<NSArray>(library->allBookInfos()->copy());
  for (const id& o : *books) library->removeBook(as<BookInfo>(o));
  library->rescanDocumentsDir();
  EXPECT_EQ(readFile(outside.string()), "precious");
}

TEST_F(BookManagerTest, CloudSpaceRemovalUpdatesAndForgetsBooks) {
  auto library = BookManager::new_();
  auto shelfNotes = NoteCounter::observing(LocalBookShelfUpdatedNotification);
  auto downloaded = importText(library, "down.txt", "downloaded");
  downloaded->setCloudSpaceId("f1"_ns);
  downloaded->setCloudStatus(kCloudStatusLocalCopy | kCloudStatusCloudSpace | kCloudStatusCloudShelf);
  downloaded->setUploadStatus(kUploadFinished);
  // A cloud-space book never downloaded, with a row.
  auto remote = importText(library, "remote.txt", "remote");
  remote->setDownloadStatus(kDownloadNotStarted);
  remote->setCloudStatus(kCloudStatusCloudSpace);
  remote->setCloudSpaceId("f2"_ns);
  ASSERT_TRUE(library->updateBookInfo(remote));
  auto untouched = importText(library, "other.txt", "other");
  untouched->setCloudSpaceId("f3"_ns);
  untouched->setCloudStatus(kCloudStatusLocalCopy | kCloudStatusCloudSpace);

  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      CloudSpaceBookHasBeenRemoved, nullptr,
      NSDictionary::of({{kRemovedBooksKey, NSArray::of({"f1"_ns, "f2"_ns, "f9"_ns})}}));
  EXPECT_EQ(remote->uploadStatus(), kUploadNoTask) << "handled later, on the main queue";
  RunLoop::main().runUntilIdle();

  EXPECT_EQ(downloaded->uploadStatus(), kUploadNoTask);
  EXPECT_EQ(downloaded->cloudStatus(), kCloudStatusLocalCopy);
  EXPECT_EQ(library->getBookInfoByBookID(downloaded->bookID()), downloaded);
  EXPECT_FALSE(library->getBookInfoByBookID(remote->bookID()));
  EXPECT_EQ(untouched->cloudStatus(), kCloudStatusLocalCopy | kCloudStatusCloudSpace);
  EXPECT_EQ(shelfNotes->count(), 1u);
  ASSERT_EQ(host->operated.size(), 1u);
  EXPECT_EQ(host->operated[0].first, std::vector<std::string>{downloaded->bookID()->utf8()});
  EXPECT_EQ(host->operated[0].second, 4);
  EXPECT_FALSE(relaunch()->getBookInfoByBookID(remote->bookID()));

  // Nothing to do: no notice.
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      CloudSpaceBookHasBeenRemoved, nullptr, NSDictionary::of({{kRemovedBooksKey, "f1"_ns}}));
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(shelfNotes->count(), 1u);
}

TEST_F(BookManagerTest, PurchasedListsAsStored) {
  host->user = "buyer@example.com"_ns;
  auto path = BookManager::new_()->purchasedListPath();
  ASSERT_TRUE(path);
  auto file = NSDictionary::of({
      {"books"_ns, NSArray::of({NSDictionary::of({{"book_id"_ns, "AB12"_ns}, {"title"_ns, "Bought"_ns}}),
                                NSDictionary::of({{"book_id"_ns, box(777)}}), "junk"_ns})},
      {"fictions"_ns,
       NSArray::of({NSDictionary::of({{"fiction_id"_ns, "F1"_ns}, {"paid"_ns, "1-5,8,10-12"_ns},
                                      {"rangeListOfPaid"_ns, NSArray::of({box(1)})}}),
                    NSDictionary::of({{"fiction_id"_ns, "F2"_ns}, {"entire"_ns, box(true)}})})},
      {"hidden_books"_ns, NSArray::of({"ab12"_ns})},
      {"hidden_fictions"_ns, NSArray::of({"F2"_ns})},
  });
  NSFileManager::defaultManager()->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
      path->stringByDeletingLastPathComponent(), true, nullptr, nullptr);
  ASSERT_TRUE(file->writeToFile_atomically(path, true));
  auto library = relaunch();
  EXPECT_EQ(library->getPurchasedBooks()->count(), 2u);
  EXPECT_TRUE(library->isPurchasedBook("ab12"_ns));
  EXPECT_TRUE(library->isPurchasedBook(box(777)));
  EXPECT_FALSE(library->isPurchasedBook("zz"_ns));
  EXPECT_FALSE(library->isPurchasedBook(nullptr));
  EXPECT_TRUE(library->getPurchasedInfoForBookID("AB12"_ns)->objectForKey("title"_ns));
  EXPECT_TRUE(library->isHiddenPurchasedBook("AB12"_ns));
  EXPECT_FALSE(library->isHiddenPurchasedBook(nullptr));
  EXPECT_TRUE(library->isHiddenPurchasedFictionBook("f2"_ns));
  EXPECT_FALSE(library->isHiddenPurchasedFictionBook("F1"_ns));
  EXPECT_FALSE(library->isUpdatingPurchasedBooks());
  EXPECT_FALSE(library->isUpdatingPurchasedFictionBooks());

  auto fictions = library->getPurchasedFictionBooks();
  ASSERT_EQ(fictions->count(), 2u);
  EXPECT_FALSE(as<NSDictionary>(fictions->firstObject())->objectForKey("rangeListOfPaid"_ns));
  EXPECT_TRUE(library->getPurchasedFictionInfoForFictionID("F1"_ns)->objectForKey("rangeListOfPaid"_ns))
      << "the stored record keeps it";
  struct Case {
    const char* chapter;
    const char* fiction;
    bool paid;
  } chapters[] = {
      {nullptr, "F1", true}, {"1", "F1", true}, {"5", "F1", true}, {"6", "F1", false},
      {"8", "F1", true},     {"11", "F1", true}, {"13", "F1", false}, {"0", "F1", false},
      {"99", "F2", true},    {nullptr, "F3", false}, {"1", "F3", false},
  };
  for (const auto& c : chapters)
    EXPECT_EQ(library->isPurchasedChapter_withBookId(c.chapter ? id(nsstr(c.chapter)) : nullptr,
                                                     nsstr(c.fiction)),
              c.paid)
        << (c.chapter ? c.chapter : "nil") << " of " << c.fiction;
  EXPECT_TRUE(library->isPurchasedChapter_withBookId(box(3), "F1"_ns));

  library->clearPurchasedBooksList();
  EXPECT_EQ(library->getPurchasedBooks()->count(), 0u);
  EXPECT_FALSE(library->isPurchasedChapter_withBookId(nullptr, "F2"_ns));

  // A file that is no list, and no account at all, give empty lists.
  writeFile(path->utf8(), "<plist><array><dict><key>");
  EXPECT_EQ(relaunch()->getPurchasedBooks()->count(), 0u);
  host->user = ""_ns;
  auto none = relaunch();
  EXPECT_FALSE(none->purchasedListPath());
  EXPECT_EQ(none->getPurchasedFictionBooks()->count(), 0u);
}

TEST_F(BookManagerTest, NotificationsAndSerials) {
  auto library = BookManager::new_();
  auto purchased = NoteCounter::observing(PurchasedBooksListChangeNotification);
  library->notifyPurchasedBookListChangeWithCount(false);
  ASSERT_EQ(purchased->count(), 1u);
  EXPECT_FALSE(as<NSNumber>(purchased->last()->userInfo()->objectForKey(kCountChangeKey))->boolValue());

  auto counts = NoteCounter::observing(BookCountChangeNotification);
  auto b = importText(library, "n.txt", "n");
  EXPECT_EQ(counts->count(), 1u);
  EXPECT_FALSE(counts->last()->object());
  // An import answered by a record it has adds nothing and tells nothing.
  EXPECT_EQ(importText(library, "same.txt", "n"), b);
  EXPECT_EQ(counts->count(), 1u);

  // Imports may run on a queue; the notice then comes from that thread.
  auto q = dispatch_queue_create("com.sorvel.test.import", DISPATCH_QUEUE_SERIAL);
  Ref<BookInfo> fromQueue;
  dispatch_sync(q, [&] { fromQueue = importText(library, "q.txt", "queued"); });
  EXPECT_TRUE(fromQueue);
  EXPECT_EQ(counts->count(), 2u);

  bool answered = false, result = true;
  library->addFiction_withCompletion("f100"_ns, [&](bool ok) {
    answered = true;
    result = ok;
  });
  RunLoop::main().runUntilIdle();
  EXPECT_TRUE(answered);
  EXPECT_FALSE(result);
  auto added = NoteCounter::observing(FictionBookAddedFinishNotification);
  EXPECT_EQ(added->count(), 0u);
}

// One pixel of an image (x, y from the top left), as RGBA.
std::array<uint8_t, 4> pixelOf(const Ref<UIImage>& image, size_t x, size_t y) {
  CGImageRef cg = image->CGImage();
  size_t w = CGImageGetWidth(cg), h = CGImageGetHeight(cg);
  std::vector<uint8_t> bytes(w * h * 4);
  auto c = CGBitmapContextCreate(bytes.data(), w, h, 8, w * 4, CGColorSpaceCreateDeviceRGB(),
                                 kCGImageAlphaPremultipliedLast);
  CGContextDrawImage(c, CGRectMake(0, 0, w, h), cg);
  const uint8_t* p = bytes.data() + (y * w + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST_F(BookManagerTest, CoversOfTheFileOrDrawn) {
  NSBundle::setMainBundlePath(nsstr(SORVEL_APP_BUNDLE));
  auto library = BookManager::new_();
  auto b = importText(library, "cover.txt", "Title: A cover title that is long enough to wrap\n");
  UIGraphicsSetMainScreenScale(2);
  ASSERT_TRUE(library->generateBookCoverWithBookInfo(b));
  auto image = UIImage::imageWithContentsOfFile(host->bookCoverFile(b->bookID()));
  ASSERT_TRUE(image);
  EXPECT_EQ(CGImageGetWidth(image->CGImage()), 168u);
  EXPECT_EQ(CGImageGetHeight(image->CGImage()), 224u);
  // Under the title, the bundle's plain-text cover: its light format band.
  auto band = pixelOf(image, 60, 191);
  EXPECT_GT(band[0], 220);
  EXPECT_GT(band[1], 220);
  EXPECT_GT(band[2], 220);
  std::filesystem::create_directories(SORVEL_BINARY_DIR "/snapshots/library");
  NSData::dataWithContentsOfFile(host->bookCoverFile(b->bookID()))
      ->writeToFile_atomically(nsstr(SORVEL_BINARY_DIR "/snapshots/library/drawn-cover.png"), true);

  // The book's own picture, filling a tablet cover.
  host->pad = true;
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(30, 60), true, 1);
  UIColor::redColor()->setFill();
  UIRectFill(CGRectMake(0, 0, 30, 60));
  probe->cover = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  ASSERT_TRUE(library->generateBookCoverWithBookInfo(b));
  auto own = UIImage::imageWithContentsOfFile(host->bookCoverFile(b->bookID()));
  ASSERT_TRUE(own);
  EXPECT_EQ(CGImageGetWidth(own->CGImage()), 270u);
  EXPECT_EQ(CGImageGetHeight(own->CGImage()), 360u);
  auto png = NSData::dataWithContentsOfFile(host->bookCoverFile(b->bookID()));
  png->writeToFile_atomically(nsstr(SORVEL_BINARY_DIR "/snapshots/library/own-cover.png"), true);

  auto noID = BookInfo::alloc()->init();
  EXPECT_FALSE(library->generateBookCoverWithBookInfo(noID));
  noID->setBookID(""_ns);
  EXPECT_FALSE(library->generateBookCoverWithBookInfo(noID));
  UIGraphicsSetMainScreenScale(1);
}
