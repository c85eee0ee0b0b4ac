// The shelf search's model and its results grid, on a plain host screen.
#include "Classes/Bookshelf/ShelfScreenSupport_test.h"
#include "Classes/Bookshelf/ShelfItems.h"
#include "Classes/Bookshelf/Header/BookShelfSearchDataSource.h"
#include "Classes/Bookshelf/Header/BookShelfSearchLayout.h"

using namespace shelf_screen_test;

namespace {

// A results screen: a grid over the search model, a search field.
class Results : public UIViewController,
                public BookShelfDataSourceOwner,
                public UICollectionViewDelegateFlowLayout,
                public BookShelfSearchLayoutDelegate {
  NS_CLASS(Results, UIViewController)
 public:
  Ref<UICollectionView> grid;
  Ref<BookShelfSearchLayout> layout;
  Ref<BookShelfSearchDataSource> source;
  Ref<UISearchBar> bar;
  NSInteger state = 0;

  void build(const Ref<UIView>& host) {
    view()->setFrame(host->bounds());
    host->addSubview(view());
    bar = UISearchBar::alloc()->initWithFrame(CGRectMake(0, 20, view()->bounds().size.width, 44));
    view()->addSubview(bar);
    layout = BookShelfSearchLayout::new_();
    grid = UICollectionView::alloc()->initWithFrame_collectionViewLayout(
        CGRectMake(0, 64, view()->bounds().size.width, view()->bounds().size.height - 64), layout);
    grid->registerClass_forCellWithReuseIdentifier<BookShelfCollectionViewCell>(BookShelfDataSource::kCellIdentifier);
    source = BookShelfSearchDataSource::new_();
    source->setBookShlefController(Weak<BookShelfDataSourceOwner>(self()));
    grid->setDataSource(Weak<UICollectionViewDataSource>(source));
    grid->setDelegate(Weak<UIScrollViewDelegate>(self()));
    view()->addSubview(grid);
    source->setOneLineOnlyBooks(true);
  }
  NSInteger shelfState() override { return state; }
  void setShelfState(NSInteger s) override { state = s; }
  Ref<UICollectionView> collectionView() override { return grid; }
  Ref<BookGroup> openedGroup() override { return nullptr; }
  Ref<UICollectionView> openedGroupCollectionView() override { return nullptr; }
  Ref<UIView> loginBarView() override { return nullptr; }
  void openGroupWithNewGroup(const Ref<BookGroup>&) override {}
  int32_t shelfMode() override { return 0; }
  Ref<BookShelfCellContentView> bookContentForCell(const Ref<BookShelfCollectionViewCell>&) override {
    return std::static_pointer_cast<BookShelfCellContentView>(BookShelfCellContentView::alloc()->initWithFrame(CGRectZero));
  }
  Ref<BookShelfCellContentView> groupContentForCell(const Ref<BookShelfCollectionViewCell>&) override {
    return std::static_pointer_cast<BookShelfCellContentView>(BookShelfCellContentView::alloc()->initWithFrame(CGRectZero));
  }
  UIEdgeInsets baseEdgeIntsets() override { return UIEdgeInsetsMake(0, 0, 0, 0); }
  Ref<UISearchBar> searchBar() override { return bar; }
  void bookShelfSelectGroupViewController_didSelectGroup(const Ref<BookShelfSelectGroupViewController>&, long long) override {}
  void bookShelfSelectGroupViewControllerDidClickCancelButton(const Ref<BookShelfSelectGroupViewController>&) override {}
};

class SearchTest : public ScreenTest {
 protected:
  void makeResults() {
    results = Results::new_();
    results->build(main->view());
    TestKit::runUntilIdle();
  }
  void TearDown() override {
    if (results) results->view()->removeFromSuperview();
    results = nullptr;
    ScreenTest::TearDown();
  }
  std::vector<std::string> found() {
    std::vector<std::string> out;
    for (const id& item : ShelfItems(results->source->cellsArrayWithGroupId(0)))
      if (auto b = as<BookInfo>(item)) out.push_back(S(b->title()));
    return out;
  }
  Ref<Results> results;
};

TEST_F(SearchTest, ListsMatchingBooksInShelfOrder) {
  makeResults();
  results->source->setOneLineOnlyBooks(false);
  auto a = addBook("the ab story");
  auto b = addBook("a b apart");
  auto c = addBook("ABC in capitals");
  auto d = addBook("nothing");
  d->setAuthor("Abbot"_ns);
  lib->updateBookInfo(d);
  arrange({c, a, b, d});
  struct Case {
    const char* query;
    std::vector<std::string> titles;
  } cases[] = {
      {"ab", {"ABC in capitals", "the ab story", "nothing"}},
      {"abc", {"ABC in capitals"}},
      {"", {}},
      {"zzz", {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.query);
    results->source->search(NSString::fromUTF8(k.query));
    EXPECT_EQ(found(), k.titles);
    EXPECT_EQ(results->grid->numberOfItemsInSection(0), static_cast<NSInteger>(k.titles.size()));
    EXPECT_FALSE(results->source->hasMoreBooks());
  }
  // The first search loads even with an empty text.
  auto fresh = BookShelfSearchDataSource::new_();
  fresh->setBookShlefController(Weak<BookShelfDataSourceOwner>(results));
  EXPECT_FALSE(fresh->allCellData().count(0));
  fresh->search(""_ns);
  ASSERT_TRUE(fresh->searchText());
  EXPECT_EQ(fresh->searchText()->length(), 0u);
  EXPECT_TRUE(fresh->allCellData().count(0)) << "the empty search still loaded";
}

TEST_F(SearchTest, OneRowModeCutsToARowAndTheFilterHidesCloudOnlyBooks) {
  makeResults();
  for (int i = 0; i < 5; ++i) addBook("match " + std::to_string(i));
  auto cloud = addBook("match cloud", 0, 0);
  results->source->search("match"_ns);
  EXPECT_EQ(found().size(), 3u) << "one row on a phone";
  EXPECT_TRUE(results->source->hasMoreBooks());
  results->source->setOneLineOnlyBooks(false);
  EXPECT_EQ(found().size(), 6u);
  EXPECT_FALSE(results->source->hasMoreBooks());
  hub->userSetting()->setBookShelfStatusFilter(1);
  results->source->loadBooks();
  auto titles = found();
  EXPECT_EQ(titles.size(), 5u);
  EXPECT_EQ(std::count(titles.begin(), titles.end(), S(cloud->title())), 0);
  // Opened from another page of the main screen, nothing is listed.
  selectedIndex = 1;
  results->source->loadBooks();
  EXPECT_TRUE(found().empty());
}

TEST_F(SearchTest, MovingIntoAGroupKeepsTheListAndDropsAnEmptiedGroup) {
  makeResults();
  auto g = addGroup("solo");
  auto other = addGroup("other");
  auto book = addBook("only one", g->bookGroupID());
  results->source->search("only"_ns);
  ASSERT_EQ(found().size(), 1u);
  results->source->moveBookInfo_toGroup_atIndex(book, g->bookGroupID(), 5);
  EXPECT_TRUE(lib->bookGroupById(g->bookGroupID())) << "into its own group changes nothing";
  results->source->moveBookInfo_toGroup_atIndex(book, other->bookGroupID(), 0);
  EXPECT_EQ(book->bookGroupId(), other->bookGroupID());
  EXPECT_FALSE(lib->bookGroupById(g->bookGroupID())) << "its last book left";
  EXPECT_EQ(found().size(), 1u);
  EXPECT_EQ(lib->getBookInfoByBookID(book->bookID())->bookGroupId(), other->bookGroupID());
}

TEST_F(SearchTest, ALongPressOffersDeleteAfterAConfirmationOrAMove) {
  TestKit::useProfile("iphone4");
  window = TestKit::makeKeyWindow();
  main->view()->setFrame(window->bounds());
  window->addSubview(main->view());
  auto keep = addBook("keep me");
  auto gone = addBook("remove me");
  arrange({gone, keep});
  makeResults();
  results->source->search("me"_ns);
  ASSERT_EQ(found(), (std::vector<std::string>{"remove me", "keep me"}));
  results->grid->layoutIfNeeded();
  const CGRect f = results->grid->layoutAttributesForItemAtIndexPath(path(0))->frame();
  const CGPoint at = results->grid->convertPoint_toView(CGPointMake(CGRectGetMidX(f), CGRectGetMidY(f)), nullptr);
  auto pressIt = [&] {
    TestKit::Hand h;
    h.down({at});
    TestKit::advance(0.6);
    h.moveTo({CGPointMake(at.x + 30, at.y)});
    h.up();
    TestKit::runUntilIdle();
  };
  results->bar->becomeFirstResponder();
  ASSERT_TRUE(results->bar->isFirstResponder());
  pressIt();
  EXPECT_FALSE(results->bar->isFirstResponder()) << "the keyboard goes first";
  ASSERT_TRUE(queue->front());
  EXPECT_EQ(queue->front()->alertViewWidth(), 320);
  EXPECT_EQ(queue->alerts.size(), 1u) << "moves of the press open nothing more";
  EXPECT_EQ(S(queue->front()->otherButtons()->objectAtIndexAs<NSString>(0)), L("STRING_DELETE"));
  // Delete, then keep: nothing goes.
  press(1);
  ASSERT_TRUE(queue->front());
  EXPECT_EQ(S(queue->front()->message()), L("STRING_BOOKSHELF_DELETE_SELETED_BOOK"));
  EXPECT_EQ(queue->front()->alertViewWidth(), 320);
  press(0);
  EXPECT_EQ(found().size(), 2u);
  EXPECT_TRUE(lib->getBookInfoByBookID(gone->bookID()));
  // Delete, then confirm.
  pressIt();
  press(1);
  press(1);
  EXPECT_EQ(found(), (std::vector<std::string>{"keep me"}));
  EXPECT_FALSE(lib->getBookInfoByBookID(gone->bookID()));
  // Move: the chooser for the pressed book, over the main screen.
  pressIt();
  press(2);
  auto chooser = as<BookShelfSelectGroupViewController>(main->presentedViewController());
  ASSERT_TRUE(chooser);
  EXPECT_EQ(chooser->bookInfo(), keep);
  EXPECT_EQ(chooser->delegate(), std::dynamic_pointer_cast<BookShelfSelectGroupViewControllerDelegate>(results));
}

}  // namespace
