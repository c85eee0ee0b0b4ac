#include <gtest/gtest.h>

#include "Classes/Bookshelf/Header/BookShelfEditTopBar.h"
#include "Classes/Bookshelf/ShelfSupport_test.h"
#include "Platform/UIKit/Header/UIControl.h"
#include "Platform/UIKit/Header/UIRender.h"

using namespace shelf_test;

namespace {

TEST_F(ShelfTest, CellsHostTheViewOfTheirItem) {
  auto g = addGroup("G");
  auto book = addBook("Book");
  auto serial = addBook("Serial");
  serial->setBookType(kBookTypeFiction);
  addBook("In G", g->bookGroupID());
  auto cell = BookShelfCollectionViewCell::alloc();
  cell->initWithFrame(CGRectMake(0, 0, 100, 150));
  cell->setDelegate(Weak<BookShelfCollectionViewCellDelegate>(shelf));
  struct Case {
    id item;
    uint64_t type;
    bool book;
  };
  for (const Case& c : {Case{book, 0, true}, Case{serial, 2, true}, Case{g, 1, false}}) {
    cell->prepareForReuse();
    cell->setCellData(c.item);
    EXPECT_EQ(cell->cellType(), c.type);
    EXPECT_EQ(cell->contentView()->subviews()->count(), 1u);
    EXPECT_EQ(cell->bookInfo() != nullptr, c.book);
    EXPECT_EQ(cell->groupInfo() != nullptr, !c.book);
    auto hosted = c.book ? cell->coverCell() : cell->groupCell();
    ASSERT_TRUE(hosted);
    EXPECT_EQ(hosted->superview(), cell->contentView());
    // A group tile is put at the cell's origin; a cover keeps its frame.
    EXPECT_EQ(hosted->frame().origin, c.book ? CGPointMake(5, 5) : CGPointZero);
    cell->setSelected(true);
    EXPECT_TRUE(hosted->isSelected());
    cell->setSelected(false);
    cell->allowCombineCells(true);
    EXPECT_TRUE(as<FakeContent>(hosted)->combine);
    cell->reloadCover();
    cell->updateStatus();
    EXPECT_EQ(as<FakeContent>(hosted)->reloads, 1);
    EXPECT_EQ(as<FakeContent>(hosted)->statusUpdates, 1);
  }
  // Nil keeps what the cell shows.
  cell->setCellData(nullptr);
  EXPECT_EQ(cell->cellType(), 1u);
  EXPECT_TRUE(cell->groupInfo());
  // A selected cell hands the flag to the next view it hosts.
  cell->prepareForReuse();
  cell->setSelected(true);
  cell->setCellData(book);
  EXPECT_TRUE(cell->coverCell()->isSelected());
  auto cover = as<FakeContent>(cell->coverCell());
  cell->prepareForReuse();
  EXPECT_EQ(cover->stops, 1);
  EXPECT_FALSE(cell->coverCell());
  EXPECT_EQ(cell->contentView()->subviews()->count(), 0u);
}

TEST_F(ShelfTest, CollectionViewCellsComeFromTheModel) {
  auto g = addGroup("G");
  auto a = addBook("A");
  addBook("In G", g->bookGroupID());
  source->loadBooks();
  shelf->state = kShelfStateEditing;
  source->selectBookInfo(as<BookInfo>(source->allCellData().at(g->bookGroupID())->firstObject()));
  source->selectBookInfo(a);
  shelf->view->reloadData();
  shelf->view->layoutIfNeeded();
  auto at = [&](const id& item) {
    return NSIndexPath::indexPathForItem_inSection(source->allCellData().at(0)->indexOfObjectIdenticalTo(item), 0);
  };
  auto bookCell = as<BookShelfCollectionViewCell>(shelf->view->cellForItemAtIndexPath(at(a)));
  ASSERT_TRUE(bookCell);
  EXPECT_EQ(bookCell->bookInfo(), a);
  auto fresh = as<BookShelfCollectionViewCell>(source->collectionView_cellForItemAtIndexPath(shelf->view, at(a)));
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh->isSelected());
  EXPECT_TRUE(fresh->coverCell()->isSelected());
  auto groupCell = as<BookShelfCollectionViewCell>(shelf->view->cellForItemAtIndexPath(at(g)));
  ASSERT_TRUE(groupCell);
  EXPECT_EQ(groupCell->cellType(), 1u);
  // A group is selected through the collection view, on the next pass of the run loop.
  EXPECT_EQ(shelf->view->indexPathsForSelectedItems()->count(), 0u);
  TestKit::runUntilIdle();
  auto selected = shelf->view->indexPathsForSelectedItems();
  ASSERT_EQ(selected->count(), 1u);
  EXPECT_EQ(as<NSIndexPath>(selected->firstObject())->item(), at(g)->item());
}

class TopBarDelegate : public NSObject, public BookShelfEditTopBarDelegate {
  NS_CLASS(TopBarDelegate, NSObject)
 public:
  std::vector<std::string> calls;
  void bookShelfEditTopBarDidClickCancelButton(const Ref<BookShelfEditTopBar>&) override { calls.push_back("cancel"); }
  void bookShelfEditTopBarDidClickDoneButton(const Ref<BookShelfEditTopBar>&) override { calls.push_back("done"); }
  void bookShelfEditTopBarDidClickSelectAllButton(const Ref<BookShelfEditTopBar>&) override {
    calls.push_back("all");
  }
};

TEST_F(ShelfTest, EditTopBar) {
  struct Case {
    const char* profile;
    CGFloat width, height, margin;
  };
  for (const Case& c : {Case{"iphone6", 375, 64, 7}, Case{"iphone6plus", 414, 64, 7}, Case{"ipad", 768, 75, 13}}) {
    SCOPED_TRACE(c.profile);
    TestKit::useProfile(c.profile);
    auto bar = BookShelfEditTopBar::alloc();
    bar->initWithFrame(CGRectMake(0, 0, c.width, c.height));
    bar->initialize();
    auto delegate = TopBarDelegate::new_();
    bar->setDelegate(Weak<BookShelfEditTopBarDelegate>(delegate));
    EXPECT_EQ(bar->cancelButton()->frame(), CGRectMake(c.margin, c.margin + 20, 60, 30));
    EXPECT_EQ(bar->doneButton()->frame(), bar->cancelButton()->frame());
    EXPECT_EQ(bar->selectAllButton()->frame(), CGRectMake(c.width - c.margin - 60, c.margin + 20, 60, 30));
    EXPECT_EQ(bar->titleLabel()->frame(), CGRectMake(c.margin + 60, c.margin + 20, c.width - 2 * (c.margin + 60), 30));
    EXPECT_TRUE(bar->cancelButton()->isHidden());
    EXPECT_FALSE(bar->doneButton()->isHidden());
    EXPECT_EQ(bar->titleLabel()->font()->pointSize(), std::string(c.profile) == "ipad" ? 18 : 16);
    EXPECT_EQ(bar->titleLabel()->textAlignment(), NSTextAlignmentCenter);
    // The owner switches to the deselect-all title by selecting the button.
    auto all = bar->selectAllButton();
    const auto normal = S(all->titleForState(UIControlStateNormal));
    all->setSelected(true);
    EXPECT_EQ(S(all->currentTitle()), S(NSLocalizedString("STRING_BOOKSHELF_DESELECT_ALL"_ns, nullptr)));
    EXPECT_NE(S(all->currentTitle()), normal);
    for (const auto& b : {bar->cancelButton(), bar->doneButton(), all}) b->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"cancel", "done", "all"}));
    // The buttons keep their sides when the bar widens.
    bar->setFrame(CGRectMake(0, 0, c.width + 100, c.height));
    bar->layoutIfNeeded();
    EXPECT_EQ(all->frame().origin.x, c.width + 100 - c.margin - 60);
    EXPECT_EQ(bar->doneButton()->frame().origin.x, c.margin);
    EXPECT_TRUE(TestKit::pixelAt(renderView(bar, 1), 2, 2).near(114, 173, 216));
    bar->titleLabel()->setText("3 selected"_ns);
    Keep(bar, "edit-top-bar");
  }
}

}  // namespace
