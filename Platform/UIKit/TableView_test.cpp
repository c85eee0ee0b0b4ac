// Tables: reuse while scrolling, geometry of sections and headers,
// selection by touch, swipe to delete, and a data source that fails.
#include <cmath>

#include "Platform/TestKit/Header/TestKit.h"

using TestKit::UITestCase;

namespace {

class Rows : public NSObject, public UITableViewDataSource, public UITableViewDelegate {
  NS_CLASS(Rows, NSObject)
 public:
  using DS = UITableViewDataSource;
  using D = UITableViewDelegate;
  std::vector<std::vector<std::string>> sections{{}};
  std::vector<std::string> titles;
  std::vector<std::string> log;
  std::vector<std::pair<NSInteger, NSInteger>> asked;  // cellForRow calls
  bool answerNil = false;
  bool redirectToNil = false;
  NSInteger lockedRow = -1;  // not editable
  Ref<NSString> deleteTitle;

  Rows() {
    implements(&DS::numberOfSectionsInTableView, &DS::tableView_titleForHeaderInSection,
               &DS::tableView_canEditRowAtIndexPath, &DS::tableView_commitEditingStyle_forRowAtIndexPath,
               &D::tableView_willSelectRowAtIndexPath, &D::tableView_didSelectRowAtIndexPath,
               &D::tableView_didDeselectRowAtIndexPath, &D::tableView_titleForDeleteConfirmationButtonForRowAtIndexPath);
  }
  static std::string P(const Ref<NSIndexPath>& p) { return std::to_string(p->section()) + "." + std::to_string(p->row()); }
  NSInteger numberOfSectionsInTableView(const Ref<UITableView>&) override { return static_cast<NSInteger>(sections.size()); }
  NSInteger tableView_numberOfRowsInSection(const Ref<UITableView>&, NSInteger s) override {
    return static_cast<NSInteger>(sections[static_cast<size_t>(s)].size());
  }
  Ref<NSString> tableView_titleForHeaderInSection(const Ref<UITableView>&, NSInteger s) override {
    return static_cast<size_t>(s) < titles.size() ? NSString::stringWithUTF8String(titles[static_cast<size_t>(s)].c_str()) : nullptr;
  }
  Ref<UITableViewCell> tableView_cellForRowAtIndexPath(const Ref<UITableView>& t, const Ref<NSIndexPath>& p) override {
    asked.push_back({p->section(), p->row()});
    if (answerNil) return nullptr;
    auto cell = t->dequeueReusableCellWithIdentifier("row"_ns);
    if (!cell) cell = UITableViewCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleValue1, "row"_ns);
    const auto& text = sections[static_cast<size_t>(p->section())][static_cast<size_t>(p->row())];
    cell->textLabel()->setText(NSString::stringWithUTF8String(text.c_str()));
    return cell;
  }
  bool tableView_canEditRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>& p) override {
    return p->row() != lockedRow;
  }
  void tableView_commitEditingStyle_forRowAtIndexPath(const Ref<UITableView>& t, UITableViewCellEditingStyle style,
                                                      const Ref<NSIndexPath>& p) override {
    log.push_back("commit " + P(p) + (style == UITableViewCellEditingStyleDelete ? " delete" : " other"));
    auto& rows = sections[static_cast<size_t>(p->section())];
    rows.erase(rows.begin() + p->row());
    t->deleteRowsAtIndexPaths_withRowAnimation(NSArray::of({p}), UITableViewRowAnimationFade);
  }
  Ref<NSIndexPath> tableView_willSelectRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>& p) override {
    log.push_back("willSelect " + P(p));
    return redirectToNil ? nullptr : p;
  }
  void tableView_didSelectRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>& p) override {
    log.push_back("didSelect " + P(p));
  }
  void tableView_didDeselectRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>& p) override {
    log.push_back("didDeselect " + P(p));
  }
  Ref<NSString> tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(const Ref<UITableView>&,
                                                                           const Ref<NSIndexPath>&) override {
    return deleteTitle;
  }
  void fill(size_t section, size_t n) {
    if (sections.size() <= section) sections.resize(section + 1);
    for (size_t i = 0; i < n; ++i) sections[section].push_back("Row " + std::to_string(i));
  }
};

class TableViewTest : public UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    window = TestKit::makeKeyWindow();
    rows = Rows::new_();
  }
  Ref<UITableView> makeTable(UITableViewStyle style = UITableViewStylePlain) {
    table = UITableView::alloc()->initWithFrame_style(CGRectMake(0, 20, 375, 647), style);
    table->setDataSource(rows);
    table->setDelegate(rows);
    window->addSubview(table);
    TestKit::runUntilIdle();
    return table;
  }
  Ref<NSIndexPath> row(NSInteger r, NSInteger s = 0) { return NSIndexPath::indexPathForRow_inSection(r, s); }
  Ref<UIWindow> window;
  Ref<Rows> rows;
  Ref<UITableView> table;
};

TEST_F(TableViewTest, ThousandRowsScrollWithFewCells) {
  rows->fill(0, 1000);
  makeTable();
  const size_t visible = table->visibleCells()->count();
  EXPECT_EQ(visible, 15u);  // 647 / 44, the last one in part
  // Only the rows that show, and the next one, were asked for.
  EXPECT_LE(rows->asked.size(), visible + 1);
  for (int i = 0; i < 12; ++i) {
    TestKit::drag({200, 600}, {200, 100}, 0.1);
    TestKit::advance(0.3);
  }
  TestKit::advance(10);
  EXPECT_GT(table->contentOffset().y, 5000);
  EXPECT_LE(table->cellsMade(), visible + 2);
  // Every visible cell shows its own row.
  auto cells = table->visibleCells();
  for (const id& o : *cells) {
    auto cell = std::static_pointer_cast<UITableViewCell>(o);
    auto p = table->indexPathForCell(cell);
    ASSERT_TRUE(p);
    EXPECT_EQ(cell->textLabel()->text()->utf8(), "Row " + std::to_string(p->row()));
    EXPECT_EQ(cell->frame().origin.y, 44.0 * p->row());
  }
}

TEST_F(TableViewTest, SectionsHeadersAndPointsMapToRows) {
  rows->fill(0, 3);
  rows->fill(1, 30);
  rows->titles = {"First", "Second"};
  makeTable();
  EXPECT_EQ(table->numberOfSections(), 2);
  EXPECT_EQ(table->rectForHeaderInSection(0).size.height, 22);
  EXPECT_EQ(table->rectForRowAtIndexPath(row(0, 1)).origin.y, 22 + 3 * 44 + 22);
  EXPECT_EQ(table->contentSize().height, 22 * 2 + 33 * 44);
  struct Case {
    CGFloat y;
    NSInteger section, row;  // -1: none
  } cases[] = {{10, -1, -1}, {22, 0, 0}, {22 + 43.9, 0, 0}, {22 + 44, 0, 1}, {22 + 3 * 44 + 5, -1, -1}, {22 + 3 * 44 + 22, 1, 0},
               {22 * 2 + 33 * 44 + 1, -1, -1}};
  for (const auto& c : cases) {
    auto p = table->indexPathForRowAtPoint(CGPointMake(100, c.y));
    if (c.section < 0) {
      EXPECT_FALSE(p) << c.y;
    } else {
      ASSERT_TRUE(p) << c.y;
      EXPECT_EQ(p->section(), c.section) << c.y;
      EXPECT_EQ(p->row(), c.row) << c.y;
    }
  }
  // The second section's header floats at the top while its rows scroll
  // under it, and the first one's is gone.
  table->setContentOffset(CGPointMake(0, 600));
  auto header = table->headerViewForSection(1);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->frame().origin.y, 600);
  EXPECT_FALSE(table->headerViewForSection(0));
  auto hv = as<UITableViewHeaderFooterView>(header);
  ASSERT_TRUE(hv);
  EXPECT_EQ(hv->textLabel()->text()->utf8(), "Second");
}

TEST_F(TableViewTest, TapSelectsInTheDelegatesOrderAndDragDoesNot) {
  rows->fill(0, 40);
  makeTable();
  TestKit::tap(TestKit::pointIn(table, CGPointMake(100, 44 * 2 + 10)));
  TestKit::tap(TestKit::pointIn(table, CGPointMake(100, 44 * 5 + 10)));
  EXPECT_EQ(rows->log, (std::vector<std::string>{"willSelect 0.2", "didSelect 0.2", "willSelect 0.5", "didDeselect 0.2",
                                                 "didSelect 0.5"}));
  EXPECT_TRUE(table->indexPathForSelectedRow()->isEqual(row(5)));
  EXPECT_TRUE(table->cellForRowAtIndexPath(row(5))->isSelected());
  EXPECT_FALSE(table->cellForRowAtIndexPath(row(2))->isSelected());

  // A drag that scrolls selects nothing.
  rows->log.clear();
  TestKit::drag(TestKit::pointIn(table, CGPointMake(100, 400)), TestKit::pointIn(table, CGPointMake(100, 200)), 0.3);
  TestKit::advance(6);
  EXPECT_TRUE(rows->log.empty());
  auto cells = table->visibleCells();
  for (const id& o : *cells) EXPECT_FALSE(std::static_pointer_cast<UITableViewCell>(o)->isHighlighted());

  // willSelect answering nil keeps the old selection.
  rows->redirectToNil = true;
  table->setContentOffset(CGPointZero);
  TestKit::tap(TestKit::pointIn(table, CGPointMake(100, 10)));
  EXPECT_EQ(rows->log, (std::vector<std::string>{"willSelect 0.0"}));
  EXPECT_TRUE(table->indexPathForSelectedRow()->isEqual(row(5)));
}

TEST_F(TableViewTest, SwipeLeftShowsTheDeleteButtonAndItsTapCommits) {
  rows->fill(0, 10);
  rows->lockedRow = 1;
  rows->deleteTitle = "Remove"_ns;
  makeTable();
  auto swipeRow = [&](NSInteger r) {
    TestKit::swipe(TestKit::pointIn(table, CGPointMake(300, 44 * r + 20)), UISwipeGestureRecognizerDirectionLeft);
    TestKit::advance(0.5);
  };
  swipeRow(1);  // cannot be edited
  EXPECT_FALSE(table->cellForRowAtIndexPath(row(1))->showingDeleteConfirmation());
  table->deselectRowAtIndexPath_animated(row(1), false);
  rows->log.clear();

  swipeRow(3);
  auto cell = table->cellForRowAtIndexPath(row(3));
  ASSERT_TRUE(cell->showingDeleteConfirmation());
  auto button = cell->deleteConfirmationButton();
  EXPECT_EQ(button->currentTitle()->utf8(), "Remove");
  EXPECT_EQ(table->contentOffset().y, 0) << "a sideways swipe does not scroll";

  // A tap elsewhere puts it away without selecting.
  TestKit::tap(TestKit::pointIn(table, CGPointMake(100, 44 * 6 + 20)));
  EXPECT_FALSE(cell->showingDeleteConfirmation());
  EXPECT_TRUE(rows->log.empty());

  swipeRow(3);
  cell = table->cellForRowAtIndexPath(row(3));
  ASSERT_TRUE(cell->showingDeleteConfirmation());
  TestKit::tap(TestKit::centerOf(cell->deleteConfirmationButton()));
  TestKit::advance(1);
  EXPECT_EQ(rows->log, (std::vector<std::string>{"commit 0.3 delete"}));
  EXPECT_EQ(table->numberOfRowsInSection(0), 9);
  EXPECT_EQ(table->cellForRowAtIndexPath(row(3))->textLabel()->text()->utf8(), "Row 4");
}

TEST_F(TableViewTest, DataSourceWithoutACellIsAFaultAndAnEmptyRow) {
  rows->fill(0, 3);
  rows->answerNil = true;
  expectFaults(3, [&] { makeTable(); });
  EXPECT_EQ(table->visibleCells()->count(), 3u);
  // Deleting rows the data source still has is a fault too.
  rows->answerNil = false;
  expectFaults(1, [&] { table->deleteRowsAtIndexPaths_withRowAnimation(NSArray::of({row(0)}), UITableViewRowAnimationNone); });
}

TEST_F(TableViewTest, CellStylesPlaceTheirLabels) {
  struct Case {
    UITableViewCellStyle style;
    bool detailRight, detailBelow;
  } cases[] = {
      {UITableViewCellStyleValue1, true, false},
      {UITableViewCellStyleValue2, false, false},
      {UITableViewCellStyleSubtitle, false, true},
  };
  for (const auto& c : cases) {
    auto cell = UITableViewCell::alloc()->initWithStyle_reuseIdentifier(c.style, nullptr);
    cell->setFrame(CGRectMake(0, 0, 375, 60));
    cell->textLabel()->setText("Title"_ns);
    cell->detailTextLabel()->setText("Detail"_ns);
    cell->layoutIfNeeded();
    const CGRect t = cell->textLabel()->frame(), d = cell->detailTextLabel()->frame();
    if (c.detailRight) {
      EXPECT_NEAR(CGRectGetMaxX(d), 375 - 15, 0.5) << c.style;
    }
    if (c.detailBelow) EXPECT_GE(d.origin.y, CGRectGetMaxY(t) - 0.01) << c.style;
    else EXPECT_GE(d.origin.x, CGRectGetMaxX(t) - 0.01) << c.style;
  }
  auto plain = UITableViewCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault, nullptr);
  EXPECT_FALSE(plain->detailTextLabel());
  // The accessory takes the right edge and narrows the content.
  plain->setFrame(CGRectMake(0, 0, 375, 44));
  plain->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
  plain->layoutIfNeeded();
  EXPECT_LT(plain->contentView()->frame().size.width, 375 - 20);
}

TEST_F(TableViewTest, GalleryAtTwoDevices) {
  rows->fill(0, 6);
  rows->fill(1, 20);
  rows->titles = {"Recent", "All books"};
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::reset();
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    rows->asked.clear();
    const CGSize screen = UIScreen::mainScreen()->bounds().size;
    table = UITableView::alloc()->initWithFrame_style(CGRectMake(0, 20, screen.width, screen.height - 20), UITableViewStylePlain);
    table->setDataSource(rows);
    table->setDelegate(rows);
    window->addSubview(table);
    TestKit::runUntilIdle();
    table->selectRowAtIndexPath_animated_scrollPosition(row(2), false, UITableViewScrollPositionNone);
    table->cellForRowAtIndexPath(row(1))->setAccessoryType(UITableViewCellAccessoryCheckmark);
    table->cellForRowAtIndexPath(row(3))->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    EXPECT_SNAPSHOT(window, "table");
  }
}

}  // namespace
