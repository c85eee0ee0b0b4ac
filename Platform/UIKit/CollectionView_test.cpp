// Collection views on the flow layout: a shelf's column rule across
// widths, a subclass's attributes, hit tests, selection gates, batch
// updates on the clock, reuse while scrolling and a grid snapshot.
#include <cmath>

#include "Platform/TestKit/Header/TestKit.h"

using TestKit::UITestCase;

namespace {

// A shelf grid: columns as many as fit, the spacing what is left spread
// over the gaps at the sides and between, one column fewer when that
// spacing is too tight; the dragged item shows dimmed.
class Shelf : public UICollectionViewFlowLayout {
  NS_CLASS(Shelf, UICollectionViewFlowLayout)
 public:
  CGSize item{98, 162};
  CGFloat minimumSpacing = 7;
  Ref<NSIndexPath> dimmed;
  void prepareLayout() override {
    UICollectionViewFlowLayout::prepareLayout();
    const float W = static_cast<float>(collectionView()->frame().size.width), w = static_cast<float>(item.width);
    int n = static_cast<int>(std::floor(W / w));
    int s = static_cast<int>(std::floor((W - w * n) / (n + 1))) - 1;
    if (s < minimumSpacing) s = static_cast<int>(std::floor((W - w * (n - 1)) / n)) - 1;
    setItemSize(item);
    setSectionInset(UIEdgeInsetsMake(s + 2, s, s, s));
    setMinimumLineSpacing(4);
  }
  Ref<NSArray> layoutAttributesForElementsInRect(CGRect rect) override {
    auto all = UICollectionViewFlowLayout::layoutAttributesForElementsInRect(rect);
    for (const id& o : *all)
      if (auto a = as<UICollectionViewLayoutAttributes>(o);
          a->representedElementCategory() == UICollectionElementCategoryCell && dimmed && a->indexPath()->isEqual(dimmed))
        a->setAlpha(0.3);
    return all;
  }
};

class Covers : public NSObject, public UICollectionViewDataSource, public UICollectionViewDelegate {
  NS_CLASS(Covers, NSObject)
 public:
  using D = UICollectionViewDelegate;
  std::vector<int> items;
  std::vector<std::string> log;
  int asked = 0;
  NSInteger refused = -1;
  Covers() {
    implements(&D::collectionView_shouldSelectItemAtIndexPath, &D::collectionView_didSelectItemAtIndexPath,
               &D::collectionView_didDeselectItemAtIndexPath);
    for (int i = 0; i < 40; ++i) items.push_back(i);
  }
  NSInteger collectionView_numberOfItemsInSection(const Ref<UICollectionView>&, NSInteger) override {
    return static_cast<NSInteger>(items.size());
  }
  Ref<UICollectionViewCell> collectionView_cellForItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                                  const Ref<NSIndexPath>& p) override {
    ++asked;
    auto cell = cv->dequeueReusableCellWithReuseIdentifier_forIndexPath("cover"_ns, p);
    const int n = items[static_cast<size_t>(p->item())];
    cell->setTag(n);
    cell->contentView()->setBackgroundColor(UIColor::colorWithHue_saturation_brightness_alpha((n % 9) / 9.0, 0.5, 0.9, 1));
    return cell;
  }
  bool collectionView_shouldSelectItemAtIndexPath(const Ref<UICollectionView>&, const Ref<NSIndexPath>& p) override {
    return p->item() != refused;
  }
  void collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>&, const Ref<NSIndexPath>& p) override {
    log.push_back("select " + std::to_string(p->item()));
  }
  void collectionView_didDeselectItemAtIndexPath(const Ref<UICollectionView>&, const Ref<NSIndexPath>& p) override {
    log.push_back("deselect " + std::to_string(p->item()));
  }
};

class CollectionViewTest : public UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    covers = Covers::new_();
  }
  void build(CGFloat width, CGSize item, CGFloat minimumSpacing) {
    window = TestKit::makeKeyWindow();
    layout = Shelf::new_();
    layout->item = item;
    layout->minimumSpacing = minimumSpacing;
    const CGFloat height = UIScreen::mainScreen()->bounds().size.height - 20;
    cv = UICollectionView::alloc()->initWithFrame_collectionViewLayout(CGRectMake(0, 20, width, height), layout);
    cv->registerClass_forCellWithReuseIdentifier<UICollectionViewCell>("cover"_ns);
    cv->setBackgroundColor(UIColor::whiteColor());
    cv->setDataSource(covers);
    cv->setDelegate(covers);
    window->addSubview(cv);
    TestKit::runUntilIdle();
  }
  Ref<NSIndexPath> item(NSInteger i) { return NSIndexPath::indexPathForItem_inSection(i, 0); }
  Ref<UIWindow> window;
  Ref<Covers> covers;
  Ref<Shelf> layout;
  Ref<UICollectionView> cv;
};

TEST_F(CollectionViewTest, ShelfColumnsAndSpacingAcrossWidths) {
  struct Case {
    const char* profile;
    CGSize item;
    CGFloat minimum;
    int columns;
    CGFloat spacing;
  } cases[] = {
      {"iphone5", {92, 154}, 7, 3, 10},
      {"iphone6", {98, 162}, 7, 3, 19},
      {"iphone6plus", {104, 176}, 7, 3, 24},
      {"ipad", {143, 238}, 15, 4, 38},
  };
  for (const auto& c : cases) {
    TestKit::reset();
    TestKit::useProfile(c.profile);
    build(UIScreen::mainScreen()->bounds().size.width, c.item, c.minimum);
    const CGFloat W = cv->bounds().size.width;
    // One row: the first items up to the first that wraps.
    int columns = 0;
    const CGFloat top = cv->layoutAttributesForItemAtIndexPath(item(0))->frame().origin.y;
    while (cv->layoutAttributesForItemAtIndexPath(item(columns))->frame().origin.y == top) ++columns;
    EXPECT_EQ(columns, c.columns) << c.profile;
    const CGRect first = cv->layoutAttributesForItemAtIndexPath(item(0))->frame();
    const CGRect last = cv->layoutAttributesForItemAtIndexPath(item(columns - 1))->frame();
    EXPECT_EQ(first.origin.x, c.spacing) << c.profile;
    EXPECT_NEAR(W - CGRectGetMaxX(last), c.spacing, 0.01) << c.profile;
    EXPECT_EQ(first.origin.y, c.spacing + 2) << c.profile;
    EXPECT_EQ(first.size.width, c.item.width) << c.profile;
    // The second row starts one line gap below the first.
    EXPECT_EQ(cv->layoutAttributesForItemAtIndexPath(item(columns))->frame().origin.y, CGRectGetMaxY(first) + 4) << c.profile;
  }
}

TEST_F(CollectionViewTest, SubclassAttributesApplyAndPointsFindItems) {
  build(375, {98, 162}, 7);
  layout->dimmed = item(1);
  layout->invalidateLayout();
  TestKit::runUntilIdle();
  EXPECT_NEAR(cv->cellForItemAtIndexPath(item(1))->alpha(), 0.3, 1e-6);
  EXPECT_EQ(cv->cellForItemAtIndexPath(item(0))->alpha(), 1);
  const CGRect f = cv->layoutAttributesForItemAtIndexPath(item(4))->frame();
  auto hit = cv->indexPathForItemAtPoint(CGPointMake(CGRectGetMidX(f), CGRectGetMidY(f)));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->item(), 4);
  EXPECT_FALSE(cv->indexPathForItemAtPoint(CGPointMake(5, 5))) << "the inset holds no item";
  EXPECT_FALSE(cv->indexPathForItemAtPoint(CGPointMake(CGRectGetMaxX(f) + 2, CGRectGetMidY(f)))) << "nor the gap";
}

TEST_F(CollectionViewTest, SelectionGatesAndMultipleSelection) {
  build(375, {98, 162}, 7);
  covers->refused = 2;
  auto tapItem = [&](NSInteger i) {
    const CGRect f = cv->layoutAttributesForItemAtIndexPath(item(i))->frame();
    TestKit::tap(TestKit::pointIn(cv, CGPointMake(CGRectGetMidX(f), CGRectGetMidY(f))));
  };
  tapItem(0);
  tapItem(2);
  tapItem(1);
  EXPECT_EQ(covers->log, (std::vector<std::string>{"select 0", "deselect 0", "select 1"}));
  EXPECT_TRUE(cv->cellForItemAtIndexPath(item(1))->isSelected());
  covers->log.clear();
  cv->setAllowsMultipleSelection(true);
  tapItem(3);
  tapItem(1);
  EXPECT_EQ(covers->log, (std::vector<std::string>{"select 3", "deselect 1"}));
  EXPECT_EQ(cv->indexPathsForSelectedItems()->count(), 1u);
}

TEST_F(CollectionViewTest, BatchDeleteAndReloadCompleteAfterTheirAnimation) {
  build(375, {98, 162}, 7);
  auto third = cv->cellForItemAtIndexPath(item(3));
  const CGRect thirdFrame = third->frame();
  bool done = false;
  const int askedBefore = covers->asked;
  cv->performBatchUpdates_completion(
      [&] {
        covers->items.erase(covers->items.begin());
        covers->items[4] = 100;  // was item 5, now item 4: reloaded below
        cv->deleteItemsAtIndexPaths(NSArray::of({item(0)}));
        cv->reloadItemsAtIndexPaths(NSArray::of({item(5)}));
      },
      [&](bool finished) { done = finished; });
  EXPECT_FALSE(done);
  EXPECT_EQ(cv->numberOfItemsInSection(0), 39);
  // The cell of old item 3 stays and is on its way to item 2's place.
  EXPECT_EQ(cv->cellForItemAtIndexPath(item(2)), third);
  TestKit::advance(0.15);
  EXPECT_FALSE(done);
  const CGRect midway = third->layer()->presentationLayer()->frame();
  EXPECT_NE(midway.origin.x, thirdFrame.origin.x);
  TestKit::advance(0.2);
  EXPECT_TRUE(done);
  EXPECT_EQ(third->frame(), cv->layoutAttributesForItemAtIndexPath(item(2))->frame());
  EXPECT_EQ(cv->cellForItemAtIndexPath(item(4))->tag(), 100);
  EXPECT_GT(covers->asked, askedBefore);

  // Counts the updates do not explain: a fault, and a full reload.
  expectFaults(1, [&] {
    covers->items.push_back(7);
    covers->items.push_back(8);
    cv->performBatchUpdates_completion([&] { cv->insertItemsAtIndexPaths(NSArray::of({item(0)})); }, nullptr);
  });
  EXPECT_EQ(cv->numberOfItemsInSection(0), 41);
}

TEST_F(CollectionViewTest, ScrollingReusesCells) {
  covers->items.clear();
  for (int i = 0; i < 600; ++i) covers->items.push_back(i);
  build(375, {98, 162}, 7);
  const size_t visible = cv->visibleCells()->count();
  for (int i = 0; i < 8; ++i) {
    TestKit::drag({200, 600}, {200, 100}, 0.1);
    TestKit::advance(0.3);
  }
  TestKit::advance(10);
  EXPECT_GT(cv->contentOffset().y, 3000);
  EXPECT_LE(cv->cellsMade(), visible + 6);  // a row more at most
  auto cells = cv->visibleCells();
  for (const id& o : *cells) {
    auto cell = std::static_pointer_cast<UICollectionViewCell>(o);
    EXPECT_EQ(cell->tag(), cv->indexPathForCell(cell)->item());
  }
}

TEST_F(CollectionViewTest, GridSnapshots) {
  for (auto [profile, size, minimum] : {std::tuple{"iphone6plus", CGSize{104, 176}, 7.0}, std::tuple{"ipad", CGSize{143, 238}, 15.0}}) {
    TestKit::reset();
    TestKit::useProfile(profile);
    build(UIScreen::mainScreen()->bounds().size.width, size, minimum);
    cv->selectItemAtIndexPath_animated_scrollPosition(item(1), false, UICollectionViewScrollPositionNone);
    EXPECT_SNAPSHOT(window, "collection_grid");
  }
}

}  // namespace

// A store's book row: a horizontal flow of 40 covers, one line tall, that
// scrolls sideways and reuses its cells; a taller view stacks two a column.
TEST_F(CollectionViewTest, HorizontalRowOfCovers) {
  struct Case {
    CGFloat height;
    CGRect first, second, last;
    CGSize content;
  };
  const Case cases[] = {
      // One cover a column: 10 + 40 x 90 + 39 x 10 + 10 wide.
      {150, CGRectMake(10, 10, 90, 130), CGRectMake(110, 10, 90, 130), CGRectMake(3910, 10, 90, 130), {4010, 150}},
      // Two a column, spread down the height; 20 columns.
      {300, CGRectMake(10, 10, 90, 130), CGRectMake(10, 160, 90, 130), CGRectMake(1910, 160, 90, 130), {2010, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    TestKit::reset();
    TestKit::useProfile("iphone6");
    auto window = TestKit::makeKeyWindow();
    auto flow = UICollectionViewFlowLayout::new_();
    flow->setScrollDirection(UICollectionViewScrollDirectionHorizontal);
    flow->setItemSize({90, 130});
    flow->setSectionInset(UIEdgeInsetsMake(10, 10, 10, 10));
    flow->setMinimumLineSpacing(10);
    flow->setMinimumInteritemSpacing(10);
    auto row = UICollectionView::alloc()->initWithFrame_collectionViewLayout(CGRectMake(0, 100, 375, c.height), flow);
    row->registerClass_forCellWithReuseIdentifier<UICollectionViewCell>("cover"_ns);
    row->setBackgroundColor(UIColor::whiteColor());
    row->setDataSource(covers);
    row->setDelegate(covers);
    window->addSubview(row);
    TestKit::runUntilIdle();
    EXPECT_EQ(row->contentSize(), c.content);
    EXPECT_EQ(flow->layoutAttributesForItemAtIndexPath(item(0))->frame(), c.first);
    EXPECT_EQ(flow->layoutAttributesForItemAtIndexPath(item(1))->frame(), c.second);
    EXPECT_EQ(flow->layoutAttributesForItemAtIndexPath(item(39))->frame(), c.last);
    const size_t shown = row->visibleCells()->count();
    EXPECT_LT(shown, 40u);
    if (c.height == 150) {
      EXPECT_SNAPSHOT(row, "platform_horizontal_row");
    }
    // A finger drags the row to the left; cells that leave come back for new covers.
    for (int i = 0; i < 6; ++i) {
      TestKit::drag({300, 100 + c.height / 2}, {40, 100 + c.height / 2}, 0.1);
      TestKit::advance(0.3);
    }
    TestKit::advance(10);
    EXPECT_GT(row->contentOffset().x, 1000);
    EXPECT_EQ(row->contentOffset().y, 0);
    EXPECT_LE(row->cellsMade(), shown + 4);
    auto cells = row->visibleCells();
    for (const id& o : *cells) {
      auto cell = std::static_pointer_cast<UICollectionViewCell>(o);
      EXPECT_EQ(cell->tag(), row->indexPathForCell(cell)->item());
      EXPECT_TRUE(CGRectIntersectsRect(cell->frame(), row->bounds()));
    }
  }
}
