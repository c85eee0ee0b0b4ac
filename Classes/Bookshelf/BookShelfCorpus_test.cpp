// The shelf over the real books, and its pictures for a person to look at.
#include "Classes/Bookshelf/ShelfScreenSupport_test.h"

#include <algorithm>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"

using namespace shelf_screen_test;
namespace fs = std::filesystem;

namespace {
std::string Corpus() { return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus"; }

class ShelfCorpusTest : public ScreenTest {};

// Writes the main screen's picture under snapshots/shelf/<profile>/.
void Snap(const Ref<UIView>& view, const std::string& name) {
  auto dir = fs::path(SORVEL_SNAPSHOT_DIR) / "shelf" / TestKit::currentProfile().name;
  fs::create_directories(dir);
  view->layoutIfNeeded();
  auto png = UIImagePNGRepresentation(renderView(view, TestKit::currentProfile().scale));
  ASSERT_TRUE(png);
  png->writeToFile_atomically(NSString::fromUTF8((dir / (name + ".png")).string()), true);
}
}  // namespace

TEST_F(ShelfCorpusTest, EveryCorpusBookIsListedInShelfOrder) {
  if (!fs::exists(Corpus())) GTEST_SKIP() << "no corpus";
  std::vector<fs::path> files;
  for (const char* kind : {"epub", "pdf", "txt"})
    for (const auto& e : fs::directory_iterator(fs::path(Corpus()) / kind))
      if (e.path().extension() == std::string(".") + kind) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  std::vector<Ref<BookInfo>> books;
  for (const auto& f : files) {
    auto b = lib->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(NSString::fromUTF8(f.string())), false);
    ASSERT_TRUE(b) << f;
    books.push_back(b);
  }
  books[0]->setReadingProgress(42);
  lib->updateBookInfo(books[0]);
  hub->userSetting()->setBookShelfViewMode(0);
  makeShelf();
  auto grid = shelf->collectionView();
  ASSERT_EQ(grid->numberOfItemsInSection(0), static_cast<NSInteger>(books.size()));
  // Shelf order: the order the library keeps, highest sort index first.
  std::vector<Ref<BookInfo>> expected = books;
  std::stable_sort(expected.begin(), expected.end(),
                   [](const Ref<BookInfo>& a, const Ref<BookInfo>& b) { return a->sortedIndex() > b->sortedIndex(); });
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(S(expected[i]->bookURL()));
    grid->scrollToItemAtIndexPath_atScrollPosition_animated(path(static_cast<NSInteger>(i)),
                                                            UICollectionViewScrollPositionCenteredVertically, false);
    grid->layoutIfNeeded();
    auto cell = cellAt(static_cast<NSInteger>(i));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->bookInfo(), expected[i]);
    auto cover = as<BookCoverCellView>(cell->coverCell());
    ASSERT_TRUE(cover);
    EXPECT_EQ(S(cover->titleView()->titleAttrString()->string()), S(expected[i]->title()));
    EXPECT_TRUE(cover->coverView()->image()) << "a cover, drawn when the book has none";
    const bool pdf = expected[i]->format() == kBookFormatPDF;
    EXPECT_EQ(S(cover->rightBottomMarkerName()) == "bookcover_pdf", pdf);
    if (hub->userSetting()->showReadingProgress()) {
      const std::string progress = S(cover->titleView()->subTitleAttrString()->string());
      if (expected[i] == books[0]) EXPECT_NE(progress.find("42"), std::string::npos);
      else EXPECT_EQ(progress, L("STRING_BOOKSHELF_UNREAD"));
    }
  }
}

TEST_F(ShelfCorpusTest, Snapshots) {
  auto place = [&] {
    window = TestKit::makeKeyWindow();
    main->view()->setFrame(window->bounds());
    toolbar->setFrame(CGRectMake(0, 0, window->bounds().size.width, 64));
    toolbar->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(28 / 255.0, 49 / 255.0, 73 / 255.0, 1));
    window->addSubview(main->view());
  };
  // The empty shelf on both, before any book is added.
  if (lib->allBookInfos()->count() == 0) {
    for (const char* profile : {"iphone6plus", "ipad"}) {
      SCOPED_TRACE(profile);
      TestKit::useProfile(profile);
      place();
      hub->userSetting()->setHelpBookShelf(true);
      hub->userSetting()->setBookShelfViewMode(0);
      makeShelf();
      Snap(main->view(), "empty");
      shelf->view()->removeFromSuperview();
      shelf = nullptr;
    }
  }
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    place();
    const bool shelfHasBooks = lib->allBookInfos()->count() > 0;
    hub->userSetting()->setHelpBookShelf(true);
    hub->userSetting()->setBookShelfViewMode(0);
    if (!shelfHasBooks) {
      auto g = addGroup("Classics");
      for (int i = 0; i < 3; ++i) addBook("Grouped book " + std::to_string(i + 1), g->bookGroupID());
      const char* titles[] = {"Moby-Dick; or, The Whale", "The Waste Land", "草枕", "Page blanche", "Tracemonkey",
                              "Children's literature", "A very long title that needs two lines and more"};
      NSInteger status = 0;
      for (const char* t : titles) addBook(t, 0, (status++ % 3 == 0) ? 0 : 5);
      hub->userSetting()->addRecentBook(lib->allBookInfos()->objectAtIndexAs<BookInfo>(4));
      hub->userSetting()->addRecentBook(lib->allBookInfos()->objectAtIndexAs<BookInfo>(5));
    }
    makeShelf();
    Snap(main->view(), "compact");
    shelf->view()->removeFromSuperview();
    shelf = nullptr;

    hub->userSetting()->setBookShelfViewMode(1);
    makeShelf();
    Snap(main->view(), "classic");

    // Editing with both bars.
    shelf->collectionView_layout_willBeginDraggingItemAtIndexPath(shelf->collectionView(), shelf->shelfLayout(),
                                                                 path(2));
    TestKit::advance(0.4);
    Snap(main->view(), "editing");

    // Choosing the group, then the new-group alert's own view.
    shelf->onGroupButtonClick(nullptr);
    TestKit::advance(0.4);
    Snap(main->view(), "group-choosing");
    for (NSInteger i = 0; i < shelf->collectionView()->numberOfItemsInSection(0); ++i)
      if (auto c = cellAt(i); c && c->groupInfo() && c->groupInfo()->bookGroupID() < 0) tapItem(i);
    if (auto alert = queue->front()) {
      auto v = alert->view();
      v->setFrame(main->view()->bounds());
      main->view()->addSubview(v);
      Snap(main->view(), "new-group-alert");
      v->removeFromSuperview();
      press(0);
    }
    shelf->bookShelfEditTopBarDidClickCancelButton(shelf->topBar());
    TestKit::advance(0.4);
    shelf->bookShelfEditTopBarDidClickDoneButton(shelf->topBar());
    TestKit::advance(0.4);

    // The add-more menu.
    shelf->toggleAddMoreMenu();
    TestKit::advance(0.4);
    Snap(main->view(), "menu-open");
    shelf->toggleAddMoreMenu();
    TestKit::advance(0.4);
    if (shelf->actionBar()) shelf->actionBar()->removeFromSuperview();
    if (shelf->topBar()) shelf->topBar()->removeFromSuperview();
    shelf->view()->removeFromSuperview();
    shelf = nullptr;
    EXPECT_TRUE(fs::exists(fs::path(SORVEL_SNAPSHOT_DIR) / "shelf" / profile / "classic.png"));
  }
}
