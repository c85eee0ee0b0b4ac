#include <gtest/gtest.h>

#include "Classes/Bookshelf/Header/BookCoverCellView.h"
#include "Classes/Bookshelf/Header/GroupCellView.h"
#include "Classes/Bookshelf/ShelfSupport_test.h"

using namespace shelf_test;

namespace {

Ref<GroupCellView> BuildGroup(const Ref<BookGroup>& group, const Ref<NSArray>& children) {
  auto view = GroupCellView::alloc();
  const CGSize box = BookCoverCellView::coverBoxSize();
  view->initWithFrame(CGRectMake(0, 0, box.width + 8, box.height + 60));
  view->buildWithBookGroupInfo_andChildren(group, children);
  return view;
}

TEST_F(ShelfTest, GroupTilesShowTheirFirstFourBooks) {
  struct Case {
    const char* profile;
    CGFloat w, h, gx, gy;
  };
  for (const Case& p : {Case{"iphone6", 36, 48, 4, 8}, Case{"iphone6plus", 40, 53, 4, 8}, Case{"ipad", 54, 73, 8, 12}}) {
    TestKit::useProfile(p.profile);
    for (size_t count : {1u, 3u, 6u}) {
      SCOPED_TRACE(std::string(p.profile) + " " + std::to_string(count));
      auto group = addGroup("Group of " + std::to_string(count));
      auto children = NSMutableArray::array();
      for (size_t i = 0; i < count; ++i) {
        auto b = addBook("Book " + std::to_string(i + 1), group->bookGroupID());
        children->addObject(b);
        if (i == 0) children->addObject(BookGroup::new_());  // not a book: takes no place
      }
      auto view = BuildGroup(group, children);
      const auto& covers = view->smallCovers();
      ASSERT_EQ(covers.size(), std::min<size_t>(count, 4));
      const CGPoint places[] = {{0, 0}, {p.w + p.gx, 0}, {0, p.h + p.gy}, {p.w + p.gx, p.h + p.gy}};
      for (size_t i = 0; i < covers.size(); ++i) {
        EXPECT_EQ(covers[i]->frame(), CGRectMake(places[i].x, places[i].y, p.w, p.h));
        EXPECT_TRUE(covers[i]->image()) << i;
      }
      auto container = covers[0]->superview();
      const CGSize box = BookCoverCellView::coverBoxSize();
      EXPECT_EQ(container->frame().origin,
                CGPointMake((box.width - (2 * p.w + p.gx)) / 2, (box.height - (2 * p.h + p.gy)) / 2));
      EXPECT_EQ(view->groupBackgroundView()->frame(), CGRectMake(0, 0, box.width + 8, box.height + 8));
      // Rebuilt whole on reload: one composite at a time.
      view->reloadCover();
      NSUInteger composites = 0;
      for (auto all = view->coverView()->subviews(); const id& v : *all)
        if (v != view->numberOfChaptersView() && v != view->selectIcon()) ++composites;
      EXPECT_EQ(composites, 1u);
      EXPECT_EQ(view->coverView()->subviews()->lastObject(), view->numberOfChaptersView());
      Keep(view, "group-" + std::to_string(count));
    }
  }
}

TEST_F(ShelfTest, GroupTileDetails) {
  hub->userSetting()->setShowReadingProgress(true);
  auto group = addGroup("Serials");
  auto a = addBook("A", group->bookGroupID(), 5, "trial", 0x11);
  auto b = addBook("B", group->bookGroupID(), 5, "full", 0x11);
  a->setNumberOfNewChapters(60);
  b->setNumberOfNewChapters(50);
  b->setFormat(2);
  auto view = BuildGroup(group, NSArray::of({a, b}));
  EXPECT_EQ(S(view->numberOfChaptersView()->badgeValue()), "N");
  EXPECT_EQ(S(view->titleView()->titleAttrString()->string()), "Serials");
  EXPECT_NE(S(view->titleView()->subTitleAttrString()->string()).find("2"), std::string::npos);
  // Markers of the small covers.
  ASSERT_EQ(view->smallCovers().size(), 2u);
  EXPECT_EQ(view->smallCovers()[0]->subviews()->count(), 1u);  // sample
  EXPECT_EQ(view->smallCovers()[1]->subviews()->count(), 1u);  // PDF
  b->setNumberOfNewChapters(20);
  view->updateNumberOfNewChapterCount();
  EXPECT_EQ(S(view->numberOfChaptersView()->badgeValue()), "80");

  // A temporary entry: no cover, no badge, no books.
  auto fresh = BookGroup::new_();
  fresh->setBookGroupID(-1);
  fresh->setGroupName("New"_ns);
  view = BuildGroup(fresh, NSArray::of({a}));
  EXPECT_TRUE(view->smallCovers().empty());
  EXPECT_FALSE(view->books());
  EXPECT_TRUE(view->numberOfChaptersView()->container()->isHidden());
  EXPECT_NE(S(view->titleView()->subTitleAttrString()->string()).find("0"), std::string::npos);
  // Id 0 gets a cover but no badge.
  auto out = BookGroup::new_();
  view = BuildGroup(out, NSArray::of({a}));
  EXPECT_EQ(view->smallCovers().size(), 1u);
  EXPECT_TRUE(view->numberOfChaptersView()->container()->isHidden());

  // Selected: the tick's centre on the cover's top right corner; hover swells the tile.
  view = BuildGroup(group, NSArray::of({a, b}));
  view->setSelected(true);
  ASSERT_TRUE(view->selectIcon());
  EXPECT_EQ(view->selectIcon()->center(), CGPointMake(view->coverView()->frame().size.width, 0));
  view->allowCombineCells(true);
  EXPECT_EQ(view->groupBackgroundView()->transform().a, 1.1);
  TestKit::advance(0.3);
  Keep(view, "group-selected-highlighted");
  auto copy = view->getGroupCellView();
  EXPECT_TRUE(copy->isSelected());
  EXPECT_FALSE(copy->selectIcon()->isHidden());
  view->allowCombineCells(false);
  EXPECT_EQ(view->groupBackgroundView()->transform().a, 1);
  EXPECT_TRUE(view->groupBackgroundView()->superview());
  view->setSelected(false);
  EXPECT_TRUE(view->selectIcon()->isHidden());
}

}  // namespace
