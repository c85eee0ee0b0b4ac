// Dragging covers on the shelf screen with a finger: combining, joining a
// group, leaving an opened group, and the order kept across a restart.
#include "Classes/Bookshelf/ShelfScreenSupport_test.h"
#include "Classes/Bookshelf/ShelfItems.h"
#include "Classes/Bookshelf/Header/BookCoverCellView.h"
#include "Classes/Bookshelf/Header/BookShelfSelectGroupViewController.h"

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace shelf_screen_test;
namespace fs = std::filesystem;

namespace {

class ShelfDragTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    hub->userSetting()->setBookShelfViewMode(0);
    // The main screen's one long press, sent to the layout in charge.
    forward = Forwarder::new_();
    press = std::static_pointer_cast<UILongPressGestureRecognizer>(
        UILongPressGestureRecognizer::alloc()->initWithTarget_action(forward, SEL("onLongPress:")));
    main->view()->addGestureRecognizer(press);
  }
  void TearDown() override {
    if (press) main->view()->removeGestureRecognizer(press);
    forward = nullptr;
    ScreenTest::TearDown();
  }
  void makeShelf() {
    ScreenTest::makeShelf();
    forward->shelf = shelf;
  }

  class Forwarder : public NSObject {
    NS_CLASS(Forwarder, NSObject)
   public:
    Weak<BookShelfViewController> shelf;
    void onLongPress(const Ref<UIGestureRecognizer>& g) {
      auto s = shelf.lock();
      if (auto l = s ? s->currentShelfLayout() : nullptr) l->handleLongPressGesture(g);
    }
    static void registerMethods(NSMethodTable& t) { t.add("onLongPress:", &Forwarder::onLongPress); }
  };

  CGPoint centerOfItem(NSInteger i, const Ref<UICollectionView>& grid = nullptr) {
    auto cv = grid ? grid : shelf->collectionView();
    cv->layoutIfNeeded();
    const CGRect f = cv->layoutAttributesForItemAtIndexPath(path(i))->frame();
    return cv->convertPoint_toView(CGPointMake(CGRectGetMidX(f), CGRectGetMidY(f)), nullptr);
  }
  void lift(TestKit::Hand& h, CGPoint at) {
    finger = at;
    h.down({at});
    TestKit::advance(0.55);
    TestKit::advance(0.35);
  }
  void moveTo(TestKit::Hand& h, CGPoint to, int steps = 6) {
    const CGPoint from = finger;
    for (int s = 1; s <= steps; ++s)
      h.moveTo({CGPointMake(from.x + (to.x - from.x) * s / steps, from.y + (to.y - from.y) * s / steps)});
    finger = to;
  }
  std::vector<std::string> groupTitles(const Ref<BookGroup>& g) {
    std::vector<std::string> out;
    for (const id& item : ShelfItems(shelf->shelfDataSource()->cellsArrayWithGroupId(g->bookGroupID())))
      if (auto b = as<BookInfo>(item)) out.push_back(S(b->title()));
    return out;
  }

  Ref<UILongPressGestureRecognizer> press;
  Ref<Forwarder> forward;
  CGPoint finger{};
};

TEST_F(ShelfDragTest, ABookDroppedOnABookMakesAGroupInTheTargetsPlace) {
  auto c = addBook("c");
  auto b = addBook("b");
  auto a = addBook("a");
  arrange({a, b, c});
  makeShelf();
  ASSERT_EQ(listed(), (std::vector<std::string>{"a", "b", "c"}));
  TestKit::Hand h;
  lift(h, centerOfItem(0));
  EXPECT_EQ(shelf->shelfState(), 1) << "a drag puts the shelf into editing";
  auto lifted = shelf->shelfLayout()->currentView();
  ASSERT_TRUE(lifted);
  // A book imported mid-drag waits for the drop.
  auto late = addBook("late");
  late->setSortedIndex(100);
  lib->updateBookInfo(late);
  TestKit::runUntilIdle();
  EXPECT_EQ(shelf->collectionView()->numberOfItemsInSection(0), 3);
  moveTo(h, centerOfItem(2));
  const size_t before = as<BookCoverCellView>(cellAt(2)->coverCell())->subviews()->count();
  TestKit::advance(0.35);
  ASSERT_TRUE(shelf->shelfLayout()->targetItemIndexPath());
  EXPECT_GT(as<BookCoverCellView>(cellAt(2)->coverCell())->subviews()->count(), before) << "combine highlight";
  h.up();
  TestKit::advance(0.7);
  auto lists = listed();
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0], "late");
  EXPECT_EQ(lists[1], "b");
  EXPECT_EQ(lists[2].front(), '[') << "the group takes the target's place";
  ASSERT_TRUE(a->bookGroupId() > 0);
  EXPECT_EQ(a->bookGroupId(), c->bookGroupId());
  auto group = lib->bookGroupById(a->bookGroupId());
  ASSERT_TRUE(group);
  EXPECT_EQ(groupTitles(group), (std::vector<std::string>{"a", "c"}));
  // 0.6 s after the drop the new group opens, its name ready to edit.
  TestKit::advance(0.6);
  TestKit::advance(0.35);
  auto gv = shelf->groupViewController();
  ASSERT_TRUE(gv);
  EXPECT_EQ(gv->bookGroup()->bookGroupID(), group->bookGroupID());
  EXPECT_TRUE(gv->isEditingGroupName());
  EXPECT_TRUE(gv->groupNameTextField()->isFirstResponder());
  EXPECT_EQ(S(gv->groupNameTextField()->text()), S(group->groupName()));
}

TEST_F(ShelfDragTest, ABookDroppedOnAGroupJoinsItFirst) {
  auto g = addGroup("novels");
  addBook("old", g->bookGroupID());
  auto a = addBook("a");
  auto b = addBook("b");
  arrange({g, a, b});
  makeShelf();
  TestKit::Hand h;
  lift(h, centerOfItem(2));
  moveTo(h, centerOfItem(0));
  TestKit::advance(0.35);
  h.up();
  TestKit::advance(0.7);
  EXPECT_EQ(listed(), (std::vector<std::string>{"[novels]", "a"}));
  EXPECT_EQ(groupTitles(g), (std::vector<std::string>{"b", "old"}));
  EXPECT_EQ(b->bookGroupId(), g->bookGroupID());
  TestKit::advance(1.0);
  EXPECT_FALSE(shelf->groupViewController()) << "joining a group opens nothing";
}

TEST_F(ShelfDragTest, GroupsAndBooksInsideGroupsTakeNoDrops) {
  auto g = addGroup("g");
  auto in1 = addBook("in1", g->bookGroupID());
  auto in2 = addBook("in2", g->bookGroupID());
  auto a = addBook("a");
  arrange({g, a});
  in1->setSortedIndex(2);
  in2->setSortedIndex(1);
  lib->updateBookInfo(in1);
  lib->updateBookInfo(in2);
  makeShelf();
  {
    TestKit::Hand h;
    lift(h, centerOfItem(0));
    moveTo(h, centerOfItem(1));
    TestKit::advance(0.5);
    EXPECT_FALSE(shelf->shelfLayout()->targetItemIndexPath()) << "a group is never dropped";
    h.up();
    TestKit::advance(0.5);
  }
  shelf->endEditableStatus();
  TestKit::advance(0.35);
  shelf->openGroupWithCell(cellAt(0));
  TestKit::advance(0.35);
  auto gv = shelf->groupViewController();
  ASSERT_TRUE(gv);
  gv->collectionView()->layoutIfNeeded();
  EXPECT_EQ(shelf->currentShelfLayout(), gv->shelfLayout());
  TestKit::Hand h;
  lift(h, centerOfItem(0, gv->collectionView()));
  moveTo(h, centerOfItem(1, gv->collectionView()));
  TestKit::advance(0.5);
  EXPECT_FALSE(gv->shelfLayout()->targetItemIndexPath());
  h.up();
  TestKit::advance(0.5);
  EXPECT_EQ(in1->bookGroupId(), g->bookGroupID());
  EXPECT_EQ(in2->bookGroupId(), g->bookGroupID());
}

TEST_F(ShelfDragTest, DraggingOutOfAnOpenGroupHandsTheDragToTheShelf) {
  auto g = addGroup("g");
  auto in1 = addBook("in1", g->bookGroupID());
  addBook("in2", g->bookGroupID());
  auto a = addBook("a");
  arrange({g, a});
  makeShelf();
  shelf->openGroupWithCell(cellAt(0));
  TestKit::advance(0.35);
  auto gv = shelf->groupViewController();
  ASSERT_TRUE(gv);
  auto grid = gv->collectionView();
  grid->layoutIfNeeded();
  // Drag the first book 21 points above the band.
  const CGPoint top = grid->convertPoint_toView(CGPointMake(0, grid->contentOffset().y), nullptr);
  TestKit::Hand h;
  auto dragged = as<BookInfo>(shelf->shelfDataSource()->cellDataForIndex_andGroupId(0, g->bookGroupID()));
  ASSERT_TRUE(dragged);
  lift(h, centerOfItem(0, grid));
  EXPECT_TRUE(gv->topBorder()->isHidden() == false && gv->bottomBorder()->isHidden() == false)
      << "both borders show while dragging";
  moveTo(h, CGPointMake(finger.x, top.y - 21), 8);
  EXPECT_FALSE(shelf->groupViewController()) << "the group view closes";
  EXPECT_FALSE(gv->shelfLayout()->displayLink()) << "the group's grid stops scrolling";
  EXPECT_FALSE(gv->shelfLayout()->selectedItemIndexPath());
  EXPECT_EQ(dragged->bookGroupId(), 0);
  EXPECT_TRUE(shelf->shelfLayout()->currentView());
  EXPECT_EQ(shelf->currentShelfLayout(), shelf->shelfLayout());
  // The same finger goes on dragging on the shelf.
  moveTo(h, CGPointMake(finger.x + 5, finger.y + 30), 3);
  h.up();
  TestKit::advance(1.0);
  EXPECT_FALSE(shelf->shelfLayout()->currentView());
  auto lists = listed();
  EXPECT_EQ(std::count(lists.begin(), lists.end(), S(dragged->title())), 1);
  (void)in1;
}

// The order of the shelf and its groups, as stored.
std::string Stored(const Ref<BookManager>& lib) {
  std::ostringstream out;
  std::vector<std::pair<long long, std::string>> rows;
  for (const id& item : ShelfItems(lib->allBookInfos()))
    if (auto b = as<BookInfo>(item)) rows.push_back({b->sortedIndex(), S(b->title()) + "@" + std::to_string(b->bookGroupId())});
  std::sort(rows.begin(), rows.end());
  for (auto& [i, s] : rows) out << i << ":" << s << " ";
  for (const id& item : ShelfItems(lib->bookGroups()))
    if (auto g = as<BookGroup>(item)) out << "[" << g->bookGroupID() << " " << S(g->groupName()) << "]";
  return out.str();
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(ShelfDragTest, OrderMadeByDragsSurvivesARestart) {
  const fs::path corpus = fs::path(SORVEL_SOURCE_DIR) / ".." / "shared" / "corpus";
  if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus";
  std::vector<fs::path> files;
  for (const char* kind : {"epub", "txt"})
    if (fs::exists(corpus / kind))
      for (const auto& e : fs::directory_iterator(corpus / kind))
        if (e.path().extension() == std::string(".") + kind) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  if (files.size() > 6) files.resize(6);
  if (files.size() < 5) GTEST_SKIP() << "too few corpus books";
  for (const auto& f : files)
    ASSERT_TRUE(lib->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(NSString::fromUTF8(f.string())), false));
  auto g = addGroup("kept");
  auto inside = addBook("inside", g->bookGroupID());
  makeShelf();
  const auto first = listed();
  // Three live reorders, each a cover of the first row to the margin
  // right of the row's last one.
  for (int i = 0; i < 3; ++i) {
    auto cv = shelf->collectionView();
    cv->layoutIfNeeded();
    const CGRect last = cv->layoutAttributesForItemAtIndexPath(path(2))->frame();
    TestKit::Hand h;
    lift(h, centerOfItem(i == 1 ? 1 : 0));
    moveTo(h, cv->convertPoint_toView(CGPointMake(CGRectGetMaxX(last) + 12, CGRectGetMidY(last)), nullptr));
    TestKit::advance(0.4);
    h.up();
    TestKit::advance(0.6);
    shelf->endEditableStatus();
    TestKit::advance(0.35);
  }
  EXPECT_NE(listed(), first);
  // Into the group: the book at 1 onto the group's tile.
  NSInteger groupAt = shelf->shelfDataSource()->indexOfBookGroup(g);
  ASSERT_GE(groupAt, 0);
  NSInteger from = groupAt == 1 ? 2 : 1;
  auto moved = as<BookInfo>(shelf->shelfDataSource()->cellDataForIndex_andGroupId(from, 0));
  ASSERT_TRUE(moved);
  {
    TestKit::Hand h;
    lift(h, centerOfItem(from));
    moveTo(h, centerOfItem(groupAt));
    TestKit::advance(0.35);
    h.up();
    TestKit::advance(1.0);
  }
  EXPECT_EQ(moved->bookGroupId(), g->bookGroupID());
  shelf->endEditableStatus();
  TestKit::advance(0.35);
  // And one out of it.
  groupAt = shelf->shelfDataSource()->indexOfBookGroup(g);
  shelf->openGroupWithCell(cellAt(groupAt));
  TestKit::advance(0.35);
  auto gv = shelf->groupViewController();
  ASSERT_TRUE(gv);
  auto grid = gv->collectionView();
  grid->layoutIfNeeded();
  {
    TestKit::Hand h;
    lift(h, centerOfItem(0, grid));
    const CGPoint top = grid->convertPoint_toView(CGPointMake(0, grid->contentOffset().y), nullptr);
    moveTo(h, CGPointMake(finger.x, top.y - 30), 8);
    h.up();
    TestKit::advance(1.0);
  }
  shelf->endEditableStatus();
  TestKit::advance(0.35);
  const auto before = listed();
  const auto stored = Stored(lib);
  const auto covers = FileText(S(AccountManager::coverSequencePath()));
  const auto groups = FileText(S(AccountManager::groupSequencePath()));
  ASSERT_FALSE(covers.empty());
  // A new hub and library on the same sandbox.
  shelf->view()->removeFromSuperview();
  shelf = nullptr;
  lib = nullptr;
  AccountManager::resetSharedManager();
  BookManagerDB::closeDatabase();
  BookManager::registerWithAccountManager();
  CloudShelfRecorder::registerWithAccountManager();
  hub = AccountManager::sharedManager();
  hub->postInit();
  hub->userSetting()->setBookShelfViewMode(0);
  wireLibrary();
  makeShelf();
  EXPECT_EQ(listed(), before);
  EXPECT_EQ(Stored(lib), stored);
  EXPECT_EQ(FileText(S(AccountManager::coverSequencePath())), covers);
  EXPECT_EQ(FileText(S(AccountManager::groupSequencePath())), groups);
  (void)inside;
}

// Writes the window's picture under snapshots/shelf/<profile>/, for a
// person to look at.
void Picture(const Ref<UIView>& view, const std::string& name) {
  auto dir = fs::path(SORVEL_SNAPSHOT_DIR) / "shelf" / TestKit::currentProfile().name;
  fs::create_directories(dir);
  view->layoutIfNeeded();
  auto png = UIImagePNGRepresentation(renderView(view, TestKit::currentProfile().scale));
  ASSERT_TRUE(png);
  png->writeToFile_atomically(NSString::fromUTF8((dir / (name + ".png")).string()), true);
}

TEST_F(ShelfDragTest, Pictures) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    main->view()->removeFromSuperview();
    main->view()->setFrame(window->bounds());
    toolbar->setFrame(CGRectMake(0, 0, window->bounds().size.width, 64));
    toolbar->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(28 / 255.0, 49 / 255.0, 73 / 255.0, 1));
    window->addSubview(main->view());
    if (lib->allBookInfos()->count() == 0) {
      auto g = addGroup("Classics");
      for (int i = 0; i < 14; ++i) addBook("Grouped book " + std::to_string(i + 1), g->bookGroupID());
      for (const char* t : {"Moby-Dick", "The Waste Land", "Page blanche", "Tracemonkey", "Children's literature", "草枕"})
        addBook(t);
    }
    makeShelf();
    // Mid-drag: the cover lifted at 1.1 over its faint placeholder, then
    // resting on another cover that shows it will combine.
    {
      TestKit::Hand h;
      lift(h, centerOfItem(1));
      moveTo(h, CGPointMake(finger.x + 30, finger.y + 20), 3);
      Picture(window, "drag-lifted");
      moveTo(h, centerOfItem(3));
      TestKit::advance(0.35);
      TestKit::advance(0.3);
      Picture(window, "drag-combine");
      h.cancel();
      TestKit::advance(1.0);
    }
    shelf->endEditableStatus();
    TestKit::advance(0.35);
    // The group view: browsing, renaming, editing.
    const NSInteger at = shelf->shelfDataSource()->indexOfBookGroup(as<BookGroup>(lib->bookGroups()->objectAtIndex(0)));
    shelf->openGroupWithCell(cellAt(at));
    TestKit::advance(0.35);
    auto gv = shelf->groupViewController();
    ASSERT_TRUE(gv);
    Picture(window, "group-browsing");
    gv->setEditState(true);
    TestKit::advance(0.35);
    Picture(window, "group-renaming");
    gv->saveGroupName();
    TestKit::advance(0.35);
    {
      TestKit::Hand h;
      lift(h, centerOfItem(0, gv->collectionView()));
      h.up();
      TestKit::advance(1.0);
    }
    Picture(window, "group-editing");
    shelf->closeOpenGroup(false, nullptr);
    shelf->endEditableStatus();
    TestKit::advance(0.35);
    if (shelf->actionBar()) shelf->actionBar()->removeFromSuperview();
    if (shelf->topBar()) shelf->topBar()->removeFromSuperview();
    shelf->view()->removeFromSuperview();
    shelf = nullptr;
    // The group chooser.
    auto chooser = BookShelfSelectGroupViewController::new_();
    chooser->view()->setFrame(window->bounds());
    window->addSubview(chooser->view());
    Picture(window, "chooser");
    chooser->view()->removeFromSuperview();
    EXPECT_TRUE(fs::exists(fs::path(SORVEL_SNAPSHOT_DIR) / "shelf" / profile / "drag-combine.png"));
  }
}

}  // namespace
