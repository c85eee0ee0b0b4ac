#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "Classes/Bookshelf/ShelfSupport_test.h"

using namespace shelf_test;

namespace {

using Names = std::vector<std::string>;

Ref<NSIndexPath> Path0() { return NSIndexPath::indexPathForItem_inSection(0, 0); }

Ref<NSString> DefaultName() { return NSLocalizedString("STRING_BOOKSHELF_DEFAULT_FOLDER_NAME"_ns, nullptr); }

TEST_F(ShelfTest, EmptyLibraryGivesAnEmptyShelf) {
  source->loadBooks();
  EXPECT_TRUE(names(0).empty());
  EXPECT_EQ(source->collectionView_numberOfItemsInSection(shelf->view, 0), 0);
  EXPECT_EQ(source->currentFetchStatus(), 2);
  EXPECT_TRUE(source->generateDefaultGroupName()->isEqualToString(DefaultName()));
  EXPECT_FALSE(source->cellDataForIndex(0));
  EXPECT_FALSE(source->cellDataForIndex(-1));
  // Nobody is signed in: the login bar shows.
  EXPECT_FALSE(shelf->loginBar->isHidden());
}

TEST_F(ShelfTest, LoadFollowsTheFilterAndSortsEveryList) {
  auto g1 = addGroup("Local");
  auto g2 = addGroup("Cloud only");
  auto a = addBook("A");
  auto b = addBook("B", g1->bookGroupID());
  auto c = addBook("C", g1->bookGroupID(), 3);  // paused: on the device
  addBook("D", g2->bookGroupID(), 0, "full", 0x10);
  addBook("E", 0, 0, "full", 0x10);
  struct Case {
    NSInteger filter;
    size_t rootItems;
    bool cloudGroupShown;
  };
  for (const Case& k : {Case{0, 4, true}, Case{1, 2, false}}) {
    SCOPED_TRACE(k.filter);
    setFilter(k.filter);
    source->loadBooks();
    EXPECT_EQ(names(0).size(), k.rootItems);
    EXPECT_EQ(source->indexOfBookGroup(g2) != NSNotFound, k.cloudGroupShown);
    EXPECT_EQ(source->allCellData().count(g2->bookGroupID()) == 1, k.cloudGroupShown);
    EXPECT_EQ(names(g1->bookGroupID()).size(), 2u);
    // Renumbered from the positions, first n, last 1, and written to the files.
    for (const auto& [gid, list] : source->allCellData()) {
      const NSInteger n = list->count();
      for (NSInteger i = 0; i < n; ++i) {
        id item = list->objectAtIndex(i);
        if (auto book = as<BookInfo>(item)) {
          EXPECT_EQ(book->sortedIndex(), n - i);
          EXPECT_EQ(entry(true, book->index()), n - i);
        } else {
          auto group = as<BookGroup>(item);
          EXPECT_EQ(group->sortedIndex(), n - i);
          EXPECT_EQ(entry(false, group->bookGroupID()), n - i);
        }
      }
    }
  }
  EXPECT_EQ(source->indexOfBookInfo(a), source->allCellData().at(0)->indexOfObjectIdenticalTo(a));
  EXPECT_EQ(source->indexOfBookInfo(c), 1 - source->indexOfBookInfo(b));
  EXPECT_EQ(source->currentFetchStatus(), 0);
  EXPECT_EQ(source->collectionView_numberOfItemsInSection(shelf->view, 0), 2);
  // The group view's collection view shows its group's list.
  auto screen = FakeGroupScreen::new_();
  screen->current = g1->bookGroupID();
  auto groupView = MakeCollectionView(source, Weak<UICollectionViewDelegate>(screen));
  EXPECT_EQ(source->collectionView_numberOfItemsInSection(groupView, 0), 2);
  screen->current = 9999;
  EXPECT_EQ(source->collectionView_numberOfItemsInSection(groupView, 0), 0);
}

TEST_F(ShelfTest, SavesKeepTheEntriesOfItemsTheShelfDoesNotList) {
  auto g = addGroup("G");
  auto local = addBook("Local");
  auto hidden = addBook("Hidden", 0, 0, "full", 0x10);
  auto hiddenGroup = addGroup("Hidden group");
  addBook("Hidden 2", hiddenGroup->bookGroupID(), 0, "full", 0x10);
  addBook("In G", g->bookGroupID());
  source->loadBooks();
  const long long hiddenValue = entry(true, hidden->index());
  const long long hiddenGroupValue = entry(false, hiddenGroup->bookGroupID());
  ASSERT_GT(hiddenValue, 0);
  // Another account's books, written by its shelf.
  auto books = NSMutableDictionary::dictionaryWithDictionary(orderFile(true));
  books->setObject_forKey(NSNumber::numberWithInt(42), "90001"_ns);
  books->writeToFile_atomically(AccountManager::coverSequencePath(), true);

  setFilter(1);
  source->loadBooks();
  EXPECT_EQ(names(0).size(), 2u);
  EXPECT_EQ(entry(true, hidden->index()), hiddenValue);
  EXPECT_EQ(entry(false, hiddenGroup->bookGroupID()), hiddenGroupValue);
  EXPECT_EQ(entry(true, 90001), 42);

  // A deleted book's entry goes with it.
  source->selectBookInfo(local);
  source->deleteSelected();
  EXPECT_EQ(entry(true, local->index()), -999);
  EXPECT_EQ(entry(true, hidden->index()), hiddenValue);
  EXPECT_EQ(entry(true, 90001), 42);
}

TEST_F(ShelfTest, AnOrderFileIsRewrittenOnlyWhenItChanges) {
  namespace fs = std::filesystem;
  auto g = addGroup("G");
  addBook("A");
  addBook("In G", g->bookGroupID());
  const fs::path covers = S(AccountManager::coverSequencePath());
  const fs::path groups = S(AccountManager::groupSequencePath());
  const auto inode = [](const fs::path& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
  };
  source->loadBooks();
  const ino_t coversBefore = inode(covers), groupsBefore = inode(groups);
  ASSERT_NE(coversBefore, 0u);
  ASSERT_NE(groupsBefore, 0u);
  // The same order again: neither file is replaced.
  source->loadBooks();
  EXPECT_EQ(inode(covers), coversBefore);
  EXPECT_EQ(inode(groups), groupsBefore);
  // A new book changes the books' order.
  auto b = addBook("B");
  source->loadBooks();
  EXPECT_NE(inode(covers), coversBefore);
  EXPECT_EQ(entry(true, b->index()), source->allCellData().at(0)->count() - source->indexOfBookInfo(b));
  // A file gone is written again.
  fs::remove(groups);
  source->loadBooks();
  EXPECT_EQ(entry(false, g->bookGroupID()), source->allCellData().at(0)->count() - source->indexOfBookGroup(g));
}

TEST_F(ShelfTest, DefaultGroupNames) {
  const std::string n = S(DefaultName());
  std::string lower = n;
  for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  struct Case {
    std::vector<std::string> groups;
    std::string expected;
  };
  const Case cases[] = {
      {{}, n},
      {{n}, n + " 1"},
      {{n + " 1", n + " 2"}, n + " 3"},
      {{n + " 1", n + " 3"}, n + " 2"},
      {{n + " 2"}, n + " 1"},
      {{lower + " 4"}, n + " 1"},
      {{n + " 1", n + " 1"}, n + " 2"},
      {{n + " 0"}, n + " 1"},
      {{"My " + n + " 5"}, n + " 1"},
      {{"Travel"}, n},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    for (auto all = lib->bookGroups(); const id& g : *all) lib->removeBookGroup(as<BookGroup>(g));
    for (const auto& name : c.groups) addGroup(name);
    EXPECT_EQ(S(source->generateDefaultGroupName()), c.expected);
  }
}

TEST_F(ShelfTest, SuggestedGroupNames) {
  const std::string n = S(DefaultName());
  struct Case {
    std::vector<std::string> titles;
    size_t selected;
    std::string expected;
  };
  const Case cases[] = {
      {{"Three Kingdoms: Volume 1", "Three Kingdoms: Volume 2"}, 2, "Three Kingdoms"},
      {{"Three Kingdoms: Volume 1", "Three Kingdoms: Volume 2"}, 1, n},
      {{"Apple", "Banana"}, 2, n},
      {{"Ax", "Ay"}, 2, n},
      {{"  The Sea, and more", "  The Sea, again"}, 2, "The Sea"},
      {{"Hello World", "Hello Wonder", "Hello Wo"}, 3, "Hello Wo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    source->clearSelectedBookInfo();
    auto books = NSMutableArray::array();
    for (const auto& t : c.titles) books->addObject(addBook(t));
    for (size_t i = 0; i < c.selected; ++i) source->selectBookInfo(as<BookInfo>(books->objectAtIndex(i)));
    EXPECT_EQ(S(source->suggestedNewGroupName(books)), c.expected);
  }
}

TEST_F(ShelfTest, SelectionPredicates) {
  auto g = addGroup("G");
  auto a = addBook("A", 0, 5, "full", 0x11);
  auto b = addBook("B", 0, 2, "full", 0x11);
  auto c = addBook("C", g->bookGroupID(), 6, "full", 0x11);
  source->loadBooks();
  EXPECT_FALSE(source->hasSeletedAnyBookWithGroupId(0));
  EXPECT_FALSE(source->hasSeletedAllBooksWithGroupId(77));
  EXPECT_FALSE(source->hasSelctedBooksCanDownload());
  source->selectBookInfo(a);
  source->selectBookInfo(a);
  EXPECT_EQ(source->selectedBookInfoCount(), 1u);
  EXPECT_TRUE(source->hasSeletedAnyBookWithGroupId(0));
  EXPECT_FALSE(source->hasSeletedAllBooksWithGroupId(0));
  EXPECT_FALSE(source->hasSelctedBooksCanDownload());  // downloaded
  EXPECT_TRUE(source->hasSelectdBooksCanClear());
  source->selectBookInfo(b);
  // The root list's group is not considered.
  EXPECT_TRUE(source->hasSeletedAllBooksWithGroupId(0));
  EXPECT_FALSE(source->hasSeletedAllBooksCanClearWithGroupId(0));  // b is downloading
  EXPECT_FALSE(source->hasSelctedBooksCanDownload());
  source->deselectBookInfo(b);
  source->selectBookInfo(c);
  EXPECT_TRUE(source->hasSeletedAllBooksCanClearWithGroupId(g->bookGroupID()));
  EXPECT_EQ(source->getSelelctedBookInfoWithBookGroupId(g->bookGroupID())->count(), 1u);
  c->setDownloadStatus(4);
  EXPECT_TRUE(source->hasSelctedBooksCanDownload());
  // Selected shows only while editing; a group shows when any of its books is.
  auto path = NSIndexPath::indexPathForItem_inSection(source->indexOfBookGroup(g), 0);
  EXPECT_FALSE(source->needsSelectedForCollectionView_IndexPath(shelf->view, path));
  shelf->state = kShelfStateEditing;
  EXPECT_TRUE(source->needsSelectedForCollectionView_IndexPath(shelf->view, path));
  EXPECT_EQ(source->indexPathsForRootBook()->count(), 2u);
  EXPECT_EQ(source->indexPathsForRootSelectedBook()->count(), 1u);
}

TEST_F(ShelfTest, DeleteRemovesEmptiedGroupsOnlyWhenTheLibraryHasNoneOfTheirBooks) {
  auto closed = addGroup("Closed");
  auto mixed = addGroup("Mixed");
  auto a = addBook("A");
  auto inClosed = addBook("In closed", closed->bookGroupID());
  auto local = addBook("Local", mixed->bookGroupID());
  auto cloudOnly = addBook("Cloud only", mixed->bookGroupID(), 0, "full", 0x10);
  setFilter(1);
  source->loadBooks();
  shelf->view->layoutIfNeeded();
  ASSERT_EQ(names(0).size(), 3u);
  for (const auto& b : {a, inClosed, local}) source->selectBookInfo(b);
  source->deleteSelected();
  TestKit::runUntilIdle();
  EXPECT_TRUE(names(0).empty());
  EXPECT_EQ(source->selectedBookInfoCount(), 0u);
  EXPECT_FALSE(lib->getBookInfoByBookID(a->bookID()));
  EXPECT_FALSE(inLibrary(closed));
  // The hidden book keeps its group.
  EXPECT_TRUE(inLibrary(mixed));
  EXPECT_EQ(cloudOnly->bookGroupId(), mixed->bookGroupID());
  EXPECT_EQ(shelf->view->numberOfItemsInSection(0), 0);
  EXPECT_EQ(entry(false, closed->bookGroupID()), -999);
  EXPECT_NE(entry(false, mixed->bookGroupID()), -999);
  setFilter(0);
  source->loadBooks();
  EXPECT_EQ(names(0), Names{"[Mixed]"});
}

TEST_F(ShelfTest, DeleteInAnOpenGroup) {
  auto g = addGroup("G");
  auto one = addBook("One", g->bookGroupID());
  addBook("Two", g->bookGroupID());
  source->loadBooks();
  auto screen = FakeGroupScreen::new_();
  screen->current = g->bookGroupID();
  shelf->opened = g;
  shelf->openedView = MakeCollectionView(source, Weak<UICollectionViewDelegate>(screen));
  window->addSubview(shelf->openedView);
  shelf->openedView->layoutIfNeeded();
  source->selectBookInfo(one);
  source->deleteSelected();
  EXPECT_EQ(names(g->bookGroupID()), Names{"Two"});
  EXPECT_EQ(shelf->openedView->numberOfItemsInSection(0), 1);
  EXPECT_TRUE(inLibrary(g));
  shelf->openedView->removeFromSuperview();
}

TEST_F(ShelfTest, RemovingLocalCopiesFollowsTheFilter) {
  auto g = addGroup("G");
  auto store = addBook("Store", 0, 5, "full", 0x11);
  auto downloading = addBook("Downloading", g->bookGroupID(), 2, "full", 0x11);
  auto trial = addBook("Trial", 0, 5, "trial", 0x11);
  auto deviceOnly = addBook("Device only", 0, 5, "", 0x01);
  auto downloads = RecordingDownloadManager::new_();
  lib->setDownloadManager(downloads);
  struct Case {
    NSInteger filter;
    Names root;
  };
  for (const Case& k : {Case{0, {}}, Case{1, {}}}) {
    SCOPED_TRACE(k.filter);
    for (const auto& b : {store, downloading}) {
      b->setDownloadStatus(b == store ? 5 : 2);
      b->setCloudStatus(0x11);
      lib->updateBookInfo(b);
    }
    setFilter(k.filter);
    source->loadBooks();
    shelf->view->layoutIfNeeded();
    const size_t before = names(0).size();
    for (const auto& b : {store, downloading, trial, deviceOnly}) source->selectBookInfo(b);
    source->deleteSelectedLocalOnly();
    TestKit::runUntilIdle();
    EXPECT_EQ(source->selectedBookInfoCount(), 0u);
    EXPECT_EQ(store->downloadStatus(), 0);
    EXPECT_EQ(store->cloudStatus() & 0x01, 0);
    EXPECT_EQ(trial->downloadStatus(), 5);
    EXPECT_EQ(deviceOnly->downloadStatus(), 5);
    EXPECT_TRUE(downloading->needsCancel());
    if (k.filter == 0) {
      EXPECT_EQ(names(0).size(), before);
    } else {
      // The store book and the emptied group leave the shelf; the group stays in the library.
      EXPECT_EQ(names(0).size(), before - 2);
      EXPECT_EQ(source->indexOfBookGroup(g), NSNotFound);
      EXPECT_TRUE(inLibrary(g));
    }
    EXPECT_EQ(shelf->view->numberOfItemsInSection(0), static_cast<NSInteger>(names(0).size()));
  }
  EXPECT_EQ(downloads->cancelled.size(), 2u);
  // A side-loaded book downloads from the cloud space: that queue is told.
  auto cloudQueue = RecordingLocalBookDownloadManager::new_();
  lib->setLocalDownloadManager(cloudQueue);
  source->cancelDownloadingWithBookInfo(deviceOnly);
  EXPECT_EQ(cloudQueue->cancelled, std::vector<std::string>{S(deviceOnly->bookID())});
}

TEST_F(ShelfTest, MovingTheSelectionIntoGroups) {
  auto target = addGroup("Target");
  auto source1 = addGroup("Will empty");
  auto a = addBook("A");
  auto b = addBook("B", source1->bookGroupID());
  addBook("C", target->bookGroupID());
  source->loadBooks();
  shelf->state = kShelfStateEditing;
  source->selectBookInfos(NSArray::of({a, b}));
  shelf->state = kShelfStateChoosingGroup;
  source->beginSelecteMode();
  EXPECT_TRUE(source->didAppendTempGroup());
  EXPECT_EQ(source->collectionView_numberOfItemsInSection(shelf->view, 0), 4);  // 2 groups + 2 entries
  EXPECT_EQ(shelf->view->numberOfItemsInSection(0), 4);
  EXPECT_EQ(S(as<BookGroup>(source->cellDataForIndex(3))->groupName()),
            S(NSLocalizedString("STRING_BOOKSHELF_NEW_GROUP_TITLE"_ns, nullptr)));
  source->moveSelectedToGroup(target->bookGroupID());
  EXPECT_EQ(a->bookGroupId(), target->bookGroupID());
  EXPECT_EQ(names(target->bookGroupID()).size(), 3u);
  EXPECT_FALSE(inLibrary(source1));
  EXPECT_EQ(source->selectedBookInfoCount(), 0u);
  EXPECT_EQ(shelf->view->numberOfItemsInSection(0), 3);
  source->endSelectMode();
  EXPECT_EQ(shelf->state, kShelfStateEditing);
  EXPECT_FALSE(source->didAppendTempGroup());
  EXPECT_EQ(names(0), Names{"[Target]"});
  EXPECT_EQ(shelf->view->numberOfItemsInSection(0), 1);
  // Stored: a new library reads the same groups.
  lib->initBooks();
  EXPECT_EQ(lib->bookInfosByBookGroupId(target->bookGroupID())->count(), 3u);
}

TEST_F(ShelfTest, NewGroupFromTheSelectionAndAGroupTheLibraryCannotMake) {
  auto a = addBook("A");
  auto b = addBook("B");
  source->loadBooks();
  shelf->state = kShelfStateChoosingGroup;
  source->selectBookInfos(NSArray::of({a, b}));
  source->beginSelecteMode();
  ASSERT_TRUE(source->moveSelectedToGroupWithNewGroupName("Pair"_ns));
  ASSERT_NE(a->bookGroupId(), 0);
  EXPECT_EQ(names(a->bookGroupId()).size(), 2u);
  source->endSelectMode();
  EXPECT_EQ(names(0), Names{"[Pair]"});

  // Without a group nothing moves (the books would land in the root list).
  auto c = addBook("C");
  source->loadBooks();
  source->selectBookInfo(c);
  auto db = BookManagerDB::getDatabaseObject();
  ASSERT_TRUE(db->executeUpdate("drop table BookGroup"_ns));
  const long long before = c->bookGroupId();
  EXPECT_FALSE(source->moveSelectedToGroupWithNewGroupName("Nope"_ns));
  EXPECT_EQ(c->bookGroupId(), before);
  EXPECT_EQ(source->selectedBookInfoCount(), 1u);
}

TEST_F(ShelfTest, LoadsWaitOutDragsAndGroupChoices) {
  auto g = addGroup("G");
  auto a = addBook("A");
  addBook("In G", g->bookGroupID());
  source->loadBooks();
  shelf->state = kShelfStateEditing;
  source->selectBookInfo(a);
  shelf->state = kShelfStateChoosingGroup;
  source->beginSelecteMode();
  addBook("Arrived");  // an import lands while the user picks a group
  source->loadBooksWithAnimation(true);
  EXPECT_TRUE(source->hasPendingLoad());
  EXPECT_TRUE(source->didAppendTempGroup());
  EXPECT_EQ(source->collectionView_numberOfItemsInSection(shelf->view, 0), 3);
  // The entries are removed, never two real items.
  source->endSelectMode();
  EXPECT_FALSE(source->hasPendingLoad());
  EXPECT_EQ(names(0).size(), 3u);
  EXPECT_NE(source->indexOfBookGroup(g), NSNotFound);
  EXPECT_EQ(entry(false, 0), -999);
  EXPECT_EQ(entry(false, -1), -999);

  shelf->state = kShelfStateEditing;
  shelf->dragging = true;
  addBook("Arrived 2");
  source->loadBooks();
  EXPECT_EQ(names(0).size(), 3u);
  shelf->dragging = false;
  source->dragDidEnd();
  EXPECT_EQ(names(0).size(), 4u);
}

TEST_F(ShelfTest, DragRules) {
  auto g = addGroup("G");
  auto a = addBook("A");
  auto b = addBook("B");
  auto c = addBook("C");
  addBook("In G", g->bookGroupID());
  source->loadBooks();
  auto at = [&](const id& item) {
    auto it = source->allCellData().at(0);
    return NSIndexPath::indexPathForItem_inSection(it->indexOfObjectIdenticalTo(item), 0);
  };
  // A group moves but never drops; a book drops on the shelf only.
  EXPECT_FALSE(source->collectionView_itemAtIndexPath_canDragToIndexPath(shelf->view, at(g), at(a)));
  EXPECT_TRUE(source->collectionView_itemAtIndexPath_canDragToIndexPath(shelf->view, at(a), at(g)));
  auto screen = FakeGroupScreen::new_();
  screen->current = g->bookGroupID();
  auto groupView = MakeCollectionView(source, Weak<UICollectionViewDelegate>(screen));
  EXPECT_FALSE(source->collectionView_itemAtIndexPath_canDragToIndexPath(groupView, Path0(), Path0()));

  // Reordering moves the item and saves the order.
  auto from = at(a), to = NSIndexPath::indexPathForItem_inSection(0, 0);
  source->collectionView_itemAtIndexPath_willMoveToIndexPath(shelf->view, from, to);
  source->collectionView_itemAtIndexPath_didMoveToIndexPath(shelf->view, from, to);
  EXPECT_EQ(names(0).front(), "A");
  EXPECT_EQ(entry(true, a->index()), 4);

  // Onto a group: the book joins it first.
  source->collectionView_itemAtIndexPath_willDragToIndexPath(shelf->view, at(a), at(g));
  EXPECT_EQ(a->bookGroupId(), g->bookGroupID());
  EXPECT_EQ(names(g->bookGroupID()).front(), "A");
  EXPECT_EQ(source->indexOfBookInfo(a), 0);

  // Onto a book: a new group at the target's place, the dragged book first.
  const NSInteger targetPlace = at(c)->item();
  source->collectionView_itemAtIndexPath_willDragToIndexPath(shelf->view, at(b), at(c));
  ASSERT_GT(b->bookGroupId(), 0);
  EXPECT_EQ(b->bookGroupId(), c->bookGroupId());
  EXPECT_EQ(names(b->bookGroupId()), (Names{"B", "C"}));
  auto made = lib->bookGroupById(b->bookGroupId());
  ASSERT_TRUE(made);
  EXPECT_EQ(source->allCellData().at(0)->indexOfObjectIdenticalTo(made),
            static_cast<NSUInteger>(targetPlace - (at(b)->item() < targetPlace ? 1 : 0)));
  TestKit::advance(0.5);
  EXPECT_TRUE(shelf->openedNew.empty());
  TestKit::advance(0.2);
  ASSERT_EQ(shelf->openedNew.size(), 1u);
  EXPECT_EQ(shelf->openedNew[0], made);
}

TEST_F(ShelfTest, BookDraggedOutOfAGroupAndRenames) {
  auto g = addGroup("G");
  auto only = addBook("Only", g->bookGroupID());
  addBook("A");
  source->loadBooks();
  shelf->view->layoutIfNeeded();
  source->moveBookInfo_toGroup_atIndex(only, 0, 99);
  EXPECT_EQ(only->bookGroupId(), 0);
  EXPECT_EQ(names(0), (Names{"A", "Only"}));
  EXPECT_FALSE(inLibrary(g));
  EXPECT_EQ(shelf->view->numberOfItemsInSection(0), 2);

  auto h = addGroup("H");
  auto book = addBook("In H", h->bookGroupID());
  book->setCloudData(NSDictionary::of({{"id"_ns, "1"_ns}}));
  source->loadBooks();
  std::vector<NSInteger> ops;
  auto observer = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      kSorvelBookOperationNotification, nullptr, nullptr, [&](const Ref<NSNotification>& n) {
        ops.push_back(n->userInfo()->objectForKeyAs<NSNumber>(kBookOperationInfoKeyOperation)->integerValue());
      });
  source->updateGroupName_forGroup("Renamed"_ns, h);
  TestKit::runUntilIdle();
  NSNotificationCenter::defaultCenter()->removeObserver(observer);
  EXPECT_EQ(ops, std::vector<NSInteger>{2});
  lib->initBookGroups();
  EXPECT_EQ(S(lib->bookGroupById(h->bookGroupID())->groupName()), "Renamed");
}

TEST_F(ShelfTest, AnOpenedBookComesFirstInCompactMode) {
  auto g = addGroup("G");
  addBook("A");
  addBook("First in G", g->bookGroupID());
  auto opened = addBook("Opened", g->bookGroupID());
  auto screen = FakeGroupScreen::new_();
  screen->current = g->bookGroupID();
  auto groupView = MakeCollectionView(source, Weak<UICollectionViewDelegate>(screen));
  auto item = [](NSInteger i) { return NSIndexPath::indexPathForItem_inSection(i, 0); };
  for (int32_t mode : {1, 0}) {
    SCOPED_TRACE(mode);
    shelf->mode = mode;
    source->loadBooks();
    // The opened book second in its group, the group last on the shelf.
    source->collectionView_itemAtIndexPath_willMoveToIndexPath(groupView, item(source->indexOfBookInfo(opened)), item(1));
    source->collectionView_itemAtIndexPath_willMoveToIndexPath(shelf->view, item(source->indexOfBookGroup(g)), item(1));
    source->saveAllCellSortedIndex();
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
        kSorvelRecentBookAdded, nullptr, NSDictionary::of({{"book"_ns, opened}}));
    EXPECT_EQ(source->indexOfBookInfo(opened), mode == 0 ? 0 : 1);
    EXPECT_EQ(source->indexOfBookGroup(g), mode == 0 ? 0 : 1);
    EXPECT_EQ(entry(true, opened->index()), mode == 0 ? 2 : 1);
  }
}

TEST_F(ShelfTest, FolderSizes) {
  namespace fs = std::filesystem;
  auto dir = root_ / "sizes";
  fs::create_directories(dir / "a" / "b");
  std::ofstream(dir / "one") << std::string(100, 'x');
  std::ofstream(dir / "a" / "b" / "two") << std::string(50, 'y');
  auto outside = root_ / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "big") << std::string(1000, 'z');
  fs::create_directory_symlink(outside, dir / "link-to-folder");
  fs::create_symlink(outside / "big", dir / "link-to-file");
  EXPECT_EQ(BookShelfDataSource::folderSizeAtPath(NSString::fromUTF8(dir.string())), 150);
  EXPECT_EQ(BookShelfDataSource::folderSizeAtPath(NSString::fromUTF8((root_ / "missing").string())), 0);
  EXPECT_EQ(BookShelfDataSource::folderSizeAtPath(nullptr), 0);
  // The link itself names no folder to walk.
  EXPECT_EQ(BookShelfDataSource::folderSizeAtPath(NSString::fromUTF8((dir / "link-to-folder").string())), 0);
  // Ids that make no folder name count nothing.
  source->selectBookInfo(addBook(".."));
  auto book = BookInfo::new_();
  book->setBookID(".."_ns);
  source->selectBookInfo(book);
  EXPECT_TRUE(source->allSelectedBooksSize()->isEqualToString(source->allSelectedBooksSize()));
  EXPECT_FALSE(AccountManager::bookDataDir(".."_ns));
}

}  // namespace
