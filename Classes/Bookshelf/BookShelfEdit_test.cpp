// Edit mode, its bars and actions, and moving books into groups.
#include "Classes/Bookshelf/ShelfScreenSupport_test.h"

#include <filesystem>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Library/Header/AccountBookManagerHost.h"

using namespace shelf_screen_test;

namespace {
class ShelfEditTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    hub->userSetting()->setBookShelfViewMode(0);
  }
  // Edit mode entered the way the user enters it: a drag starts it.
  void beginDragAt(NSInteger item) {
    shelf->collectionView_layout_willBeginDraggingItemAtIndexPath(shelf->collectionView(), shelf->shelfLayout(),
                                                                 path(item));
    TestKit::runUntilIdle();
  }
  Ref<BookShelfGroupViewController> openGroupAt(NSInteger item) {
    shelf->openGroupWithCell(cellAt(item));
    TestKit::advance(0.35);
    auto g = shelf->groupViewController();
    if (g) g->collectionView()->layoutIfNeeded();
    return g;
  }
  bool fileExists(const Ref<BookInfo>& b) {
    // A side-loaded book's file is its file name under Documents.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_))
      if (e.path().filename() == S(b->bookURL()) && e.path().string().find("Documents") != std::string::npos)
        return true;
    return false;
  }
};
}  // namespace

TEST_F(ShelfEditTest, DragStartSelectsTheBookNotTheGroupAndEntersEditing) {
  auto loose = addBook("loose");
  auto g = addGroup("novels");
  addBook("in group", g->bookGroupID());
  arrange({g, loose});
  makeShelf();
  ASSERT_EQ(listed(), (std::vector<std::string>{"[novels]", "loose"}));
  beginDragAt(0);
  EXPECT_EQ(shelf->shelfState(), 1);
  EXPECT_EQ(shelf->shelfDataSource()->selectedBookInfoCount(), 0u) << "a group is never selected";
  EXPECT_EQ(scrollEnabled, (std::vector<bool>{false}));
  EXPECT_EQ(statusStyles, (std::vector<int32_t>{1}));
  beginDragAt(1);
  EXPECT_EQ(shelf->shelfDataSource()->selectedBookInfoCount(), 1u);
  EXPECT_TRUE(cellAt(1)->isSelected());
  auto tick = as<BookCoverCellView>(cellAt(1)->coverCell())->selectIcon();
  EXPECT_TRUE(tick && !tick->isHidden()) << "the tick shows with the selection";
  EXPECT_TRUE(shelf->topBar() && !shelf->topBar()->isHidden());
  EXPECT_EQ(S(shelf->topBar()->titleLabel()->text()),
            L("WEB_SELECTED_TOTAL_COUNT_PREFIX") + "1" + L("WEB_SELECTED_TOTAL_COUNT_POSTFIX"));
  TestKit::advance(0.35);
  const CGFloat H = main->view()->bounds().size.height;
  EXPECT_EQ(shelf->actionBar()->frame(), CGRectMake(0, H - 58, main->view()->bounds().size.width, 58));
  EXPECT_EQ(shelf->actionBar()->superview(), main->view());
  EXPECT_TRUE(shelf->addMoreButton()->isHidden()) << "hidden while the action bar shows";
  // Done ends editing: selection cleared, bars away, scrolling back on.
  shelf->bookShelfEditTopBarDidClickDoneButton(shelf->topBar());
  TestKit::advance(0.35);
  EXPECT_EQ(shelf->shelfState(), 0);
  EXPECT_EQ(shelf->shelfDataSource()->selectedBookInfoCount(), 0u);
  EXPECT_TRUE(shelf->actionBar()->isHidden());
  EXPECT_TRUE(shelf->topBar()->isHidden());
  EXPECT_FALSE(shelf->addMoreButton()->isHidden());
  EXPECT_EQ(scrollEnabled.back(), true);
  EXPECT_EQ(statusStyles.back(), -1);
  EXPECT_FALSE(cellAt(1)->isSelected());
  EXPECT_TRUE(tick->isHidden());
}

TEST_F(ShelfEditTest, FirstThirdShowsWhatTheSelectionAllows) {
  struct Case {
    const char* what;
    NSInteger status, cloud;
    const char* shown;
    bool enabled;
  } cases[] = {
      {"not downloaded", 0, 0x01, "download", true},
      {"downloaded, on the cloud shelf", 5, 0x11, "clear", true},
      {"downloaded, nothing to do", 5, 0x01, "download", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    addBook("x", 0, c.status, c.cloud);
    makeShelf();
    beginDragAt(0);
    auto shown = [&](const Ref<UIButton>& b) { return !b->isHidden(); };
    int visible = shown(shelf->downloadButton()) + shown(shelf->uploadButton()) + shown(shelf->clearButton());
    EXPECT_EQ(visible, 1);
    auto button = std::string(c.shown) == "download" ? shelf->downloadButton() : shelf->clearButton();
    EXPECT_TRUE(shown(button));
    EXPECT_EQ(button->isEnabled(), c.enabled);
    EXPECT_TRUE(shelf->groupButton()->isEnabled());
    EXPECT_TRUE(shelf->deleteButton()->isEnabled());
    EXPECT_EQ(shelf->groupButton()->frame().origin.x, std::round(main->view()->bounds().size.width / 3));
    shelf->endEditableStatus();
    TestKit::advance(0.35);
    shelf->view()->removeFromSuperview();
    if (shelf->actionBar()) shelf->actionBar()->removeFromSuperview();
    if (shelf->topBar()) shelf->topBar()->removeFromSuperview();
    shelf = nullptr;
    lib->removeBook(lib->allBookInfos()->objectAtIndexAs<BookInfo>(0));
  }
}

TEST_F(ShelfEditTest, SelectAllTogglesEveryBookOfTheShelf) {
  auto b = addBook("b");
  auto a = addBook("a");
  auto g = addGroup("g");
  addBook("in g", g->bookGroupID());
  arrange({g, a, b});
  makeShelf();
  beginDragAt(1);
  shelf->bookShelfEditTopBarDidClickSelectAllButton(shelf->topBar());
  EXPECT_EQ(shelf->shelfDataSource()->selectedBookInfoCount(), 2u) << "top-level books only";
  EXPECT_TRUE(shelf->topBar()->selectAllButton()->isSelected());
  EXPECT_TRUE(cellAt(2)->isSelected());
  EXPECT_FALSE(cellAt(0)->isSelected());
  shelf->bookShelfEditTopBarDidClickSelectAllButton(shelf->topBar());
  EXPECT_EQ(shelf->shelfDataSource()->selectedBookInfoCount(), 0u);
  EXPECT_FALSE(shelf->topBar()->selectAllButton()->isSelected());
  EXPECT_FALSE(cellAt(1)->isSelected());
}

TEST_F(ShelfEditTest, ActionsWithNothingSelectedShowAHudForOneAndAHalfSeconds) {
  addBook("a");
  makeShelf();
  shelf->beginEditableStatus();
  struct Case {
    const char* what;
    void (BookShelfViewController::*action)(const id&);
    const char* key;
  } cases[] = {
      {"delete", &BookShelfViewController::onDeleteButtonClick, "STRING_BOOKSHELF_NEEDS_SELECT_BOOKS_FOR_DELETING"},
      {"clear", &BookShelfViewController::onClearButtonClick, "STRING_BOOKSHELF_NEEDS_SELECT_BOOKS_FOR_CLEANNING"},
      {"move", &BookShelfViewController::onGroupButtonClick, "STRING_BOOKSHELF_NEEDS_SELECT_BOOKS_FOR_REMOVING"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ((*shelf).*c.action)(nullptr);
    EXPECT_EQ(hud(), L(c.key));
    EXPECT_FALSE(queue->front()) << "nothing to confirm";
    TestKit::advance(1.45);
    EXPECT_EQ(hud(), L(c.key));
    TestKit::advance(1);
    EXPECT_EQ(hud(), "");
    EXPECT_EQ(shelf->shelfState(), 1);
  }
}

TEST_F(ShelfEditTest, DeleteAsksFirstAndThenRemovesRowsFilesAndCells) {
  addBook("c");
  auto b = addBook("b");
  auto a = addBook("a");
  a->setCloudData(NSDictionary::of({{"id"_ns, "1"_ns}}));
  b->setCloudData(NSDictionary::of({{"id"_ns, "2"_ns}}));
  makeShelf();
  beginDragAt(0);
  tapItem(1);
  ASSERT_EQ(shelf->shelfDataSource()->selectedBookInfoCount(), 2u);
  shelf->onDeleteButtonClick(nullptr);
  ASSERT_TRUE(queue->front());
  EXPECT_EQ(S(queue->front()->message()), S(NSString::stringWithFormat(
                                               NSLocalizedString("STRING_BOOKSHELF_DELETE_SELETED_BOOKS"_ns, nullptr), 2)));
  press(0);
  EXPECT_EQ(listed(), (std::vector<std::string>{"a", "b", "c"})) << "cancel keeps all";
  EXPECT_EQ(shelf->shelfState(), 1);

  std::vector<long long> operations;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      kSorvelBookOperationNotification, nullptr, nullptr, [&](const Ref<NSNotification>& n) {
        operations.push_back(n->userInfo()->objectForKeyAs<NSNumber>(kBookOperationInfoKeyOperation)->longLongValue());
      });
  EXPECT_TRUE(fileExists(a));
  shelf->onDeleteButtonClick(nullptr);
  press(1);
  TestKit::advance(0.5);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  EXPECT_EQ(listed(), (std::vector<std::string>{"c"}));
  EXPECT_FALSE(lib->getBookInfoByBookID(a->bookID()));
  EXPECT_FALSE(lib->getBookInfoByBookID(b->bookID()));
  EXPECT_FALSE(fileExists(a));
  EXPECT_EQ(operations, (std::vector<long long>{3, 3}));
  EXPECT_EQ(shelf->shelfState(), 0);
}

TEST_F(ShelfEditTest, ClearAsksFirstAndRemovesOnlyTheFiles) {
  auto a = addBook("a", 0, 5, 0x11);
  makeShelf();
  beginDragAt(0);
  shelf->onClearButtonClick(nullptr);
  press(0);
  EXPECT_TRUE(fileExists(a));
  shelf->onClearButtonClick(nullptr);
  press(1);
  TestKit::advance(0.5);
  EXPECT_EQ(listed(), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(lib->getBookInfoByBookID(a->bookID()));
  EXPECT_FALSE(fileExists(a));
  EXPECT_EQ(shelf->shelfState(), 0);
}

TEST_F(ShelfEditTest, DeletingAllOfAnOpenGroupClosesItFirst) {
  auto loose = addBook("loose");
  auto g = addGroup("g");
  auto g2 = addBook("g2", g->bookGroupID());
  auto g1 = addBook("g1", g->bookGroupID());
  arrange({g, loose});
  arrange({g1, g2});
  makeShelf();
  shelf->beginEditableStatus();
  auto group = openGroupAt(0);
  ASSERT_TRUE(group);
  EXPECT_EQ(listed(group->collectionView()), (std::vector<std::string>{"g1", "g2"}));
  for (auto books = lib->bookInfosByBookGroupId(g->bookGroupID()); const id& b : *books)
    shelf->shelfDataSource()->selectBookInfo(as<BookInfo>(b));
  shelf->onDeleteButtonClick(nullptr);
  press(1);
  EXPECT_TRUE(shelf->groupViewController()) << "closing animates first";
  TestKit::advance(0.5);
  EXPECT_FALSE(shelf->groupViewController());
  EXPECT_FALSE(group->view()->superview());
  EXPECT_EQ(listed(), (std::vector<std::string>{"loose"}));
  EXPECT_EQ(shelf->shelfState(), 0);
}

TEST_F(ShelfEditTest, DownloadQueuesWhatIsNotThereAndEndsEditing) {
  addBook("done", 0, 5);
  auto side = addBook("side", 0, 4);
  auto store = addBook("store", 0, 0, 0x04);
  store->setContentType("book"_ns);
  lib->updateBookInfo(store);
  makeShelf();
  beginDragAt(0);
  tapItem(1);
  tapItem(2);
  shelf->onDownloadButtonClick(nullptr);
  ASSERT_EQ(this->store->added.size(), 1u);
  EXPECT_EQ(this->store->added[0], store);
  EXPECT_EQ(cloudDownloads->resumed, (std::vector<std::string>{S(side->bookID())}));
  EXPECT_EQ(shelf->shelfState(), 0);
}

// ------------------------------------------------------- group choosing

TEST_F(ShelfEditTest, MoveFromAnOpenGroupClosesItAndChoosesOnTheShelfLater) {
  auto loose = addBook("loose");
  auto g = addGroup("g");
  addBook("g1", g->bookGroupID());
  arrange({g, loose});
  makeShelf();
  shelf->beginEditableStatus();
  openGroupAt(0);
  shelf->shelfDataSource()->selectBookInfo(lib->bookInfosByBookGroupId(g->bookGroupID())->objectAtIndexAs<BookInfo>(0));
  shelf->onGroupButtonClick(nullptr);
  TestKit::advance(0.31);
  EXPECT_FALSE(shelf->groupViewController());
  EXPECT_EQ(shelf->shelfState(), 1);
  TestKit::advance(0.15);
  EXPECT_EQ(shelf->shelfState(), 1) << "not before 0.2 s";
  TestKit::advance(0.1);
  EXPECT_EQ(shelf->shelfState(), 2);
  TestKit::advance(0.35);
  EXPECT_TRUE(shelf->actionBar()->isHidden());
  EXPECT_FALSE(shelf->topBar()->cancelButton()->isHidden());
  EXPECT_TRUE(shelf->topBar()->doneButton()->isHidden());
  // Cancel goes back to editing with the bars as they were.
  shelf->bookShelfEditTopBarDidClickCancelButton(shelf->topBar());
  TestKit::advance(0.35);
  EXPECT_EQ(shelf->shelfState(), 1);
  EXPECT_TRUE(shelf->topBar()->cancelButton()->isHidden());
  EXPECT_FALSE(shelf->actionBar()->isHidden());
}

TEST_F(ShelfEditTest, MovingIntoAGroupEndsEditing) {
  auto a = addBook("a");
  auto g = addGroup("g");
  addBook("g1", g->bookGroupID());
  arrange({g, a});
  makeShelf();
  ASSERT_EQ(listed(), (std::vector<std::string>{"[g]", "a"}));
  beginDragAt(1);
  shelf->onGroupButtonClick(nullptr);
  ASSERT_EQ(shelf->shelfState(), 2);
  tapItem(0);
  TestKit::advance(0.7);
  EXPECT_EQ(a->bookGroupId(), g->bookGroupID());
  EXPECT_EQ(shelf->shelfState(), 0);
  EXPECT_EQ(listed(), (std::vector<std::string>{"[g]"}));
}

TEST_F(ShelfEditTest, NewGroupNamesEmptyDuplicateAndDoneKey) {
  auto a = addBook("a");
  auto novels = addGroup("Novels");
  addBook("n1", novels->bookGroupID());
  arrange({novels, a});
  makeShelf();
  ASSERT_EQ(listed(), (std::vector<std::string>{"[Novels]", "a"}));
  beginDragAt(1);
  shelf->onGroupButtonClick(nullptr);
  ASSERT_EQ(shelf->shelfState(), 2);
  auto newGroupItem = [&]() -> NSInteger {
    for (NSInteger i = 0; i < shelf->collectionView()->numberOfItemsInSection(0); ++i)
      if (auto c = cellAt(i); c && c->groupInfo() && c->groupInfo()->bookGroupID() < 0) return i;
    return -1;
  };
  struct Case {
    const char* what;
    const char* name;
    bool moved;
    const char* hud;
  } cases[] = {
      {"empty", "   ", false, ""},
      {"same name, other case", "novels", false, "STRING_BOOKSHELF_DEFAULT_DUPLICATED_FOLDER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const NSInteger item = newGroupItem();
    ASSERT_GE(item, 0);
    tapItem(item);
    auto field = shelf->groupNameField();
    ASSERT_TRUE(field && queue->front());
    EXPECT_EQ(S(field->text()), S(shelf->shelfDataSource()->suggestedNewGroupName()));
    field->setText(NSString::fromUTF8(c.name));
    press(1);
    EXPECT_EQ(shelf->shelfState(), 2) << "the choice stays open";
    EXPECT_EQ(a->bookGroupId(), 0);
    EXPECT_EQ(hud(), c.hud[0] ? L(c.hud) : "");
    if (c.hud[0]) {
      TestKit::advance(2.9);
      EXPECT_EQ(hud(), L(c.hud));
      TestKit::advance(1);
      EXPECT_EQ(hud(), "");
    }
  }
  // The Done key confirms a typed name.
  tapItem(newGroupItem());
  auto field = shelf->groupNameField();
  field->setText(""_ns);
  EXPECT_FALSE(shelf->textFieldShouldReturn(field));
  field->setText("Poems"_ns);
  EXPECT_TRUE(shelf->textFieldShouldReturn(field));
  TestKit::advance(0.7);
  EXPECT_FALSE(queue->front());
  EXPECT_EQ(shelf->shelfState(), 0);
  EXPECT_GT(a->bookGroupId(), 0);
  EXPECT_EQ(S(lib->bookGroupById(a->bookGroupId())->groupName()), "Poems");
}

TEST_F(ShelfEditTest, DraggingOutOfAGroupContinuesWhereTheBookLands) {
  // The only book of a group goes out: the emptied group leaves the shelf
  // before the drop, and the drag must go on at the book's new place.
  auto b = addBook("b");
  auto g = addGroup("g");
  auto only = addBook("only", g->bookGroupID());
  auto a = addBook("a");
  arrange({a, g, b});
  makeShelf();
  ASSERT_EQ(listed(), (std::vector<std::string>{"a", "[g]", "b"}));
  shelf->beginEditableStatus();
  auto group = openGroupAt(1);
  ASSERT_TRUE(group);
  auto dragged = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 100, 150));
  group->collectionView()->superview()->addSubview(dragged);
  group->shelfLayout()->setSelectedItemIndexPath(path(0));
  group->shelfLayout()->setCurrentView(dragged);
  struct Drop {
    const char* what;
    CGPoint onShelf;  // in the shelf grid's content
  };
  // Onto the last item: the book goes in at b's place.
  auto bFrame = shelf->collectionView()->layoutAttributesForItemAtIndexPath(path(2))->frame();
  const CGPoint target = CGPointMake(CGRectGetMidX(bFrame), CGRectGetMidY(bFrame));
  const CGFloat toolbarH = toolbar->frame().size.height;
  dragged->setCenter(group->collectionView()->superview()->convertPoint_fromView(
      CGPointMake(target.x, target.y + toolbarH), main->view()));
  shelf->dragItemOutsideGroup();
  EXPECT_FALSE(shelf->groupViewController());
  EXPECT_EQ(only->bookGroupId(), 0);
  const NSInteger at = shelf->shelfDataSource()->indexOfBookInfo(only);
  ASSERT_TRUE(shelf->shelfLayout()->selectedItemIndexPath());
  EXPECT_EQ(shelf->shelfLayout()->selectedItemIndexPath()->item(), at);
  EXPECT_EQ(shelf->shelfLayout()->currentView(), dragged);
  EXPECT_EQ(dragged->superview(), shelf->view());
  EXPECT_FALSE(group->shelfLayout()->currentView());
  TestKit::advance(0.35);
  EXPECT_FALSE(group->view()->superview());
  shelf->shelfLayout()->setSelectedItemIndexPath(nullptr);
  shelf->shelfLayout()->setCurrentView(nullptr);
  shelf->collectionView()->layoutIfNeeded();
  EXPECT_EQ(S(cellAt(at)->bookInfo()->title()), "only");
}

TEST_F(ShelfEditTest, DraggingOutOntoEmptySpaceLandsNearTheLastItemOrFirst) {
  auto a = addBook("a");
  auto g = addGroup("g");
  auto out = addBook("g2", g->bookGroupID());
  auto g1 = addBook("g1", g->bookGroupID());
  arrange({g, a});
  arrange({g1, out});
  makeShelf();
  shelf->beginEditableStatus();
  auto group = openGroupAt(0);
  auto dragged = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 100, 150));
  group->collectionView()->superview()->addSubview(dragged);
  group->shelfLayout()->setSelectedItemIndexPath(path(1));
  group->shelfLayout()->setCurrentView(dragged);
  // Far below every item: nothing there, nor one width left: the first place.
  dragged->setCenter(group->collectionView()->superview()->convertPoint_fromView(CGPointMake(40, 600), main->view()));
  shelf->dragItemOutsideGroup();
  EXPECT_EQ(out->bookGroupId(), 0);
  EXPECT_EQ(shelf->shelfDataSource()->indexOfBookInfo(out), 0);
  EXPECT_EQ(shelf->shelfLayout()->selectedItemIndexPath()->item(), 0);
  // With no group open, or no drag, nothing happens.
  shelf->shelfLayout()->setCurrentView(nullptr);
  shelf->dragItemOutsideGroup();
  EXPECT_FALSE(shelf->shelfLayout()->currentView());
}

TEST_F(ShelfEditTest, GroupMadeByADropOpensInItsEditState) {
  auto a = addBook("a");
  auto g = addGroup("g");
  addBook("g1", g->bookGroupID());
  arrange({g, a});
  makeShelf();
  shelf->openGroupWithNewGroup(g);
  TestKit::advance(0.35);
  auto group = shelf->groupViewController();
  ASSERT_TRUE(group);
  EXPECT_EQ(group->currentGroupId(), g->bookGroupID());
  EXPECT_TRUE(group->editState());
  EXPECT_EQ(group->view()->superview(), main->view());
  // A tap outside closes it.
  shelf->groupViewControllerDidTapOutside(group);
  TestKit::advance(0.35);
  EXPECT_FALSE(shelf->groupViewController());
  EXPECT_FALSE(group->view()->superview());
  // A group no longer on the shelf opens nothing.
  auto gone = BookGroup::new_();
  shelf->openGroupWithNewGroup(gone);
  EXPECT_FALSE(shelf->groupViewController());
}

TEST_F(ShelfEditTest, DroppedBookIsSelectedAgainAfterTheDrag) {
  auto a = addBook("a");
  auto b = addBook("b");
  arrange({a, b});
  makeShelf();
  beginDragAt(0);
  shelf->collectionView()->deselectItemAtIndexPath_animated(path(1), false);
  shelf->collectionView_layout_didEndDraggingItemAtIndexPath(shelf->collectionView(), shelf->shelfLayout(), path(1));
  EXPECT_FALSE(cellAt(1)->isSelected()) << "on the next turn of the run loop";
  TestKit::runUntilIdle();
  EXPECT_TRUE(cellAt(1)->isSelected());
  // Hovering over a book shows that a drop would combine.
  shelf->collectionView_layout_itemAtIndexPath_dragEnterToIndexPath(shelf->collectionView(), shelf->shelfLayout(),
                                                                   path(0), path(1));
  auto cover = as<BookCoverCellView>(cellAt(1)->coverCell());
  ASSERT_TRUE(cover);
  ASSERT_TRUE(cover->groupBackgroundView());
  EXPECT_TRUE(cover->groupBackgroundView()->superview());
  shelf->collectionView_layout_itemAtIndexPath_dragExitToIndexPath(shelf->collectionView(), shelf->shelfLayout(),
                                                                  path(0), path(1));
  TestKit::advance(0.3);
  EXPECT_FALSE(cover->groupBackgroundView());
}

// ------------------------------------------------------------ uploading

namespace {
// The library's host once the cloud-space listing has been read for a
// passport account: the user's own side-loaded books may go up.
class UploadingHost : public AccountBookManagerHost {
  NS_CLASS(UploadingHost, AccountBookManagerHost)
 public:
  bool isCloudSpaceCacheFilled() override { return true; }
  bool isVkAccount() override { return true; }
};
}  // namespace

TEST_F(ShelfEditTest, UploadQueuesTheOwnBooksThatMayGoUpAndEndsEditing) {
  BookManager::setHost(UploadingHost::alloc()->initWithAccountManager(hub));
  auto own = addBook("own", 0, 5, 0x01);
  own->setNotAutoUpload(true);
  lib->updateBookInfo(own);
  auto spaced = addBook("already in the cloud space", 0, 5, 0x01 | kCloudStatusCloudSpace);
  makeShelf();
  beginDragAt(0);
  tapItem(1);
  // Downloaded, nothing to fetch, one may go up: the first third offers it.
  ASSERT_EQ(shelf->shelfDataSource()->selectedBookInfoCount(), 2u);
  EXPECT_FALSE(shelf->uploadButton()->isHidden());
  EXPECT_TRUE(shelf->uploadButton()->isEnabled());
  EXPECT_TRUE(shelf->downloadButton()->isHidden());
  EXPECT_TRUE(shelf->clearButton()->isHidden());
  shelf->onUploadButtonClick(nullptr);
  ASSERT_EQ(uploads->queued.size(), 1u);
  EXPECT_EQ(uploads->queued[0].bookID, S(own->bookID()));
  EXPECT_FALSE(uploads->queued[0].paused);
  EXPECT_FALSE(lib->getBookInfoByBookID(own->bookID())->notAutoUpload()) << "asked for: uploads on its own again";
  EXPECT_EQ(shelf->shelfState(), 0);
  (void)spaced;
}
