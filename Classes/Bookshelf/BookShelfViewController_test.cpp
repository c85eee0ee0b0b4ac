// The shelf page: building, the coalesced reload, the strip and login bar
// placement, the night-mode button, lazy loading and the cloud-shelf calls.
#include "Classes/Bookshelf/ShelfScreenSupport_test.h"

#include "Classes/BaseModule/Categories/Header/UIScrollView_FetchDataViews.h"

using namespace shelf_screen_test;

namespace {
class ShelfScreenTest : public ScreenTest {};

Ref<UILabel> ResultLabel(const Ref<UIScrollView>& grid, NSInteger tag) {
  std::function<Ref<UILabel>(const Ref<UIView>&)> find = [&](const Ref<UIView>& v) -> Ref<UILabel> {
    auto subs = v->subviews();
    for (const id& s : *subs) {
      auto sub = as<UIView>(s);
      if (sub->tag() == tag) return as<UILabel>(sub);
      if (auto hit = find(sub)) return hit;
    }
    return nullptr;
  };
  return find(grid);
}
bool Shown(const Ref<UIView>& v) {
  for (auto p = v; p; p = p->superview())
    if (p->isHidden()) return false;
  return true;
}
}  // namespace

TEST_F(ShelfScreenTest, ThreeRequestsWithinTheWindowLoadOnce) {
  auto source = CountingSource::new_();
  makeShelf(source);
  const int before = source->loads;
  shelf->delayReloadBooks();
  TestKit::advance(0.1);
  shelf->delayReloadBooks();
  TestKit::advance(0.1);
  shelf->delayReloadBooks();
  EXPECT_EQ(source->loads, before);
  TestKit::advance(0.11);
  EXPECT_EQ(source->loads, before + 1);
  EXPECT_FALSE(shelf->reloadBookTimer());
  EXPECT_EQ(shelf->lazyLoadOption(), 1u);
  TestKit::advance(1);
  EXPECT_EQ(source->loads, before + 1);
}

TEST_F(ShelfScreenTest, StripLoginBarAndInsetsFollowModeStateAndAccount) {
  const CGFloat S = 160;  // the strip on the iPhone 6
  struct Case {
    const char* what;
    int32_t mode;
    bool logIn;
    NSInteger state;
    CGFloat top;
    bool strip;
    CGFloat loginY;
  } cases[] = {
      {"classic, signed out", 1, false, 0, 58 + S, true, S},
      {"compact, signed out", 0, false, 0, 58, false, 0},
      {"classic, choosing a group", 1, false, 2, 58, false, 0},
      {"classic, signed in", 1, true, 0, S, true, S},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.logIn && !hub->isLoggedIn()) logIn();
    hub->userSetting()->setBookShelfViewMode(c.mode);
    addBook("one");
    makeShelf();
    shelf->setShelfState(c.state);
    shelf->setRecentBooksViewHidden(!shelf->needsShowRecentBooks());
    EXPECT_EQ(shelf->baseEdgeIntsets().top, c.top);
    auto strip = shelf->existingRecentBooksViewController();
    EXPECT_EQ(strip && strip->view()->superview() != nullptr, c.strip);
    if (c.mode == 0) {
      EXPECT_FALSE(strip) << "made though never shown";
    }
    EXPECT_EQ(shelf->loginBarView()->frame().origin.y, c.loginY);
    EXPECT_EQ(shelf->loginBarView()->isHidden(), c.logIn);
    if (c.strip) {
      EXPECT_EQ(strip->view()->frame().size.height, S);
      EXPECT_TRUE(shelf->topBackgroundView()->backgroundColor()->isEqual(strip->view()->backgroundColor()));
    }
    shelf->view()->removeFromSuperview();
    shelf = nullptr;
  }
}

TEST_F(ShelfScreenTest, StripHeightOnTheSmallestPhone) {
  TestKit::useProfile("iphone5");
  hub->userSetting()->setBookShelfViewMode(1);
  makeShelf();
  EXPECT_EQ(shelf->baseEdgeIntsets().top, 58 + 150);
  EXPECT_EQ(shelf->loginBarView()->frame().origin.y, 150);
}

TEST_F(ShelfScreenTest, EmptyShelfShowsItsTwoHintsUntilBooksCome) {
  makeShelf();
  auto grid = shelf->collectionView();
  auto title = ResultLabel(grid, UIScrollView_FetchDataViews::kResultTitleTag);
  auto info = ResultLabel(grid, UIScrollView_FetchDataViews::kResultInfoTag);
  ASSERT_TRUE(title && info);
  EXPECT_EQ(S(title->text()), L("STRING_BOOKSHELF_EMPTY_HINT1"));
  EXPECT_EQ(S(info->text()), L("STRING_BOOKSHELF_EMPTY_HINT2"));
  EXPECT_TRUE(Shown(title));
  addBook("first");
  shelf->shelfDataSource()->loadBooks();
  EXPECT_FALSE(Shown(title));
}

TEST_F(ShelfScreenTest, NightButtonShowsOnlyUnderTheNightThemeAndLeavesIt) {
  makeShelf();
  EXPECT_FALSE(shelf->nightModeButton()) << "built before it was needed";
  hub->userSetting()->setReadingTheme(1);
  shelf->viewWillAppear(false);
  auto button = shelf->nightModeButton();
  ASSERT_TRUE(button);
  EXPECT_FALSE(button->isHidden());
  EXPECT_EQ(button->frame(), CGRectMake(13, shelf->view()->bounds().size.height - 70, 57, 57));
  int posts = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      kCloseNightModeClicked, nullptr, nullptr, [&](const Ref<NSNotification>&) { ++posts; });
  TestKit::tap(button);
  EXPECT_EQ(posts, 1);
  TestKit::advance(0.35);
  EXPECT_TRUE(button->isHidden());
  EXPECT_EQ(button->alpha(), 1);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  hub->userSetting()->setReadingTheme(0);
  shelf->viewWillAppear(false);
  EXPECT_TRUE(button->isHidden());
}

TEST_F(ShelfScreenTest, AppearingWithOptionTwoRefreshesCellsWithoutLoading) {
  auto book = addBook("one", 0, 2);
  auto source = CountingSource::new_();
  makeShelf(source);
  const int loads = source->loads;
  auto cover = as<BookCoverCellView>(cellAt(0)->coverCell());
  ASSERT_TRUE(cover);
  ASSERT_TRUE(cover->downloadIndicator());
  EXPECT_FALSE(cover->downloadIndicator()->isHidden());
  book->setDownloadStatus(5);
  shelf->setLazyLoadOption(2);
  shelf->viewWillAppear(false);
  TestKit::advance(0.5);
  EXPECT_EQ(source->loads, loads);
  EXPECT_EQ(shelf->lazyLoadOption(), 1u);
  EXPECT_TRUE(!cover->downloadIndicator() || cover->downloadIndicator()->isHidden());
}

TEST_F(ShelfScreenTest, CloudSyncWaitsThreeSecondsAndANewRequestReplacesThePending) {
  logIn();
  makeShelf();
  auto cloud = CloudShelfRecorder::of(hub);
  ASSERT_TRUE(cloud);
  TestKit::advance(3.1);
  const int first = cloud->syncs;
  EXPECT_EQ(first, 1) << "appearing before any sync asks for one";
  shelf->syncWithCloudInBackground();
  TestKit::advance(2);
  shelf->syncWithCloudInBackground();
  TestKit::advance(2);
  EXPECT_EQ(cloud->syncs, first);
  TestKit::advance(1.1);
  EXPECT_EQ(cloud->syncs, first + 1);
  // The cloud shelf syncs only while the shelf is in its normal state.
  EXPECT_TRUE(cloud->canSyncWithCloudNow());
  shelf->setShelfState(1);
  EXPECT_FALSE(cloud->canSyncWithCloudNow());
}

TEST_F(ShelfScreenTest, SignedOutShelfNeverSyncsAndPushNeedsTheShelfInFront) {
  makeShelf();
  auto cloud = CloudShelfRecorder::of(hub);
  shelf->syncWithCloudInBackground();
  shelf->pushClouShelfInBackground();
  TestKit::advance(4);
  EXPECT_EQ(cloud->syncs, 0);
  EXPECT_EQ(cloud->pushes, 0);
  logIn();
  cloud = CloudShelfRecorder::of(hub);
  activeType = 2;
  shelf->pushClouShelfInBackground();
  TestKit::runUntilIdle();
  EXPECT_EQ(cloud->pushes, 0);
  activeType = 1;
  shelf->pushClouShelfInBackground();
  TestKit::runUntilIdle();
  EXPECT_EQ(cloud->pushes, 1);
}

TEST_F(ShelfScreenTest, LoginButtonAsksForTheLoginScreen) {
  makeShelf();
  shelf->loginButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].tag, 6);
}

TEST_F(ShelfScreenTest, GridIsLaidInCoverSizedColumns) {
  struct Case {
    const char* profile;
    CGFloat width, height, spacing;
  } cases[] = {{"iphone6plus", 104, 194, 24}, {"ipad", 143, 261, 38}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    TestKit::useProfile(c.profile);
    main->view()->setFrame(TestKit::makeKeyWindow()->bounds());
    logIn();
    hub->userSetting()->setBookShelfViewMode(0);
    for (int i = 0; i < 3; ++i) addBook("b" + std::to_string(i));
    makeShelf();
    auto attrs = shelf->collectionView()->layoutAttributesForItemAtIndexPath(path(0));
    ASSERT_TRUE(attrs);
    EXPECT_EQ(attrs->frame().size.width, c.width);
    EXPECT_EQ(attrs->frame().size.height, c.height);
    EXPECT_EQ(attrs->frame().origin.x, c.spacing);
    shelf->view()->removeFromSuperview();
    shelf = nullptr;
  }
}
