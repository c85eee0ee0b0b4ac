// A group opened over the shelf: its geometry, renaming, taps, borders and
// the selection it shows; and the group chooser.
#include "Classes/Bookshelf/ShelfScreenSupport_test.h"
#include "Classes/Bookshelf/ShelfItems.h"
#include "Classes/Bookshelf/Header/BookShelfSelectGroupViewController.h"
#include "Classes/BaseModule/Controls/Header/QVTextField.h"
#include "Platform/UIKit/Header/UIVisualEffectView.h"

using namespace shelf_screen_test;

namespace {

class GroupViewTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    hub->userSetting()->setBookShelfViewMode(0);
  }
  Ref<BookShelfGroupViewController> open(const Ref<BookGroup>& g) {
    const NSInteger i = shelf->shelfDataSource()->indexOfBookGroup(g);
    shelf->openGroupWithCell(cellAt(i));
    TestKit::advance(0.35);
    auto gv = shelf->groupViewController();
    if (gv) gv->collectionView()->layoutIfNeeded();
    return gv;
  }
  std::string hudOf(const Ref<UIView>& v) {
    auto h = QVProgressHUD::HUDForView(v);
    return h && UIView_QVExtend::qvIsShowingHUD(v) ? S(h->labelText()) : "";
  }
};

TEST_F(GroupViewTest, NameSitsAboveABandOfAboutTwoThirdsOfTheScreen) {
  TestKit::useProfile("iphone5");
  main->view()->setFrame(TestKit::makeKeyWindow()->bounds());
  window = TestKit::makeKeyWindow();
  window->addSubview(main->view());
  auto g = addGroup("novels");
  addBook("x", g->bookGroupID());
  makeShelf();
  auto gv = open(g);
  ASSERT_TRUE(gv);
  ASSERT_EQ(gv->view()->bounds().size.height, 568);
  EXPECT_EQ(gv->groupNameLabel()->frame(), CGRectMake(0, 88, 320, 40));
  EXPECT_EQ(gv->groupNameTextField()->frame(), gv->groupNameLabel()->frame());
  EXPECT_EQ(gv->collectionContainer()->frame(), CGRectMake(0, 128, 320, 352));
  EXPECT_EQ(gv->collectionView()->frame(), CGRectMake(0, 1, 320, 350));
  EXPECT_EQ(S(gv->groupNameLabel()->text()), "novels");
  // The shelf shows through a blur that fills the view, lowest of all.
  ASSERT_TRUE(as<UIVisualEffectView>(gv->backgroundBlurView()));
  EXPECT_EQ(gv->view()->subviews()->objectAtIndexAs<UIView>(0), gv->backgroundBlurView());
  EXPECT_FALSE(gv->addMoreButton());
  EXPECT_FALSE(gv->loginBarView());
}

TEST_F(GroupViewTest, RenamingRefusesDuplicatesAndRestoresEmptyNames) {
  auto g = addGroup("Novels");
  addGroup("Poems");
  addBook("x", g->bookGroupID());
  makeShelf();
  auto gv = open(g);
  ASSERT_TRUE(gv);
  TestKit::tap(gv->groupNameLabel());
  TestKit::advance(0.35);
  ASSERT_TRUE(gv->isEditingGroupName());
  EXPECT_TRUE(gv->groupNameTextField()->isFirstResponder());
  EXPECT_TRUE(gv->groupNameLabel()->isHidden());
  struct Case {
    const char* typed;
    const char* hud;  // empty: accepted or restored
    bool stillEditing;
    const char* name;
  } cases[] = {
      {"poems", "STRING_BOOKSHELF_DEFAULT_DUPLICATED_FOLDER", true, "Novels"},
      {"NOVELS", "STRING_BOOKSHELF_DEFAULT_DUPLICATED_FOLDER", true, "Novels"},
      {"   ", "", false, "Novels"},
      {"  Fiction  ", "", false, "Fiction"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    if (!gv->isEditingGroupName()) {
      gv->setEditState(true);
      TestKit::advance(0.35);
    }
    gv->groupNameTextField()->setText(NSString::fromUTF8(c.typed));
    EXPECT_FALSE(gv->textFieldShouldReturn(gv->groupNameTextField()));
    TestKit::advance(0.35);
    EXPECT_EQ(hudOf(gv->view()), *c.hud ? L(c.hud) : "");
    EXPECT_EQ(gv->isEditingGroupName(), c.stillEditing);
    EXPECT_EQ(S(lib->bookGroupById(g->bookGroupID())->groupName()), c.name);
    if (!c.stillEditing) {
      EXPECT_EQ(S(gv->groupNameLabel()->text()), c.name);
    }
    if (std::string(c.typed) == "   ") {
      EXPECT_EQ(S(gv->groupNameTextField()->text()), c.name);
    }
    TestKit::advance(3.1);
    EXPECT_EQ(hudOf(gv->view()), "") << "the notice goes after 3 s";
  }
  EXPECT_EQ(S(gv->groupNameLabel()->text()), "Fiction");
  // The tile on the shelf shows the new name once the group closes.
  gv->closeGroupWithAnimation_andCompletion(true, nullptr);
  TestKit::advance(0.35);
  EXPECT_EQ(listed().front(), "[Fiction]");
}

TEST_F(GroupViewTest, TapsInsideTheBandKeepItOpenAndOutsideCloseIt) {
  auto g = addGroup("g");
  addBook("x", g->bookGroupID());
  makeShelf();
  auto gv = open(g);
  ASSERT_TRUE(gv);
  const CGRect band = gv->collectionContainer()->frame();
  // Below the only cover, inside the band.
  TestKit::tap(gv->view()->convertPoint_toView(CGPointMake(band.size.width - 10, CGRectGetMaxY(band) - 10), nullptr));
  TestKit::advance(0.5);
  EXPECT_EQ(shelf->groupViewController(), gv);
  // While renaming, a tap outside (at the top: the keyboard covers what lies
  // below the band, the name field what lies just above) saves instead of
  // closing.
  gv->setEditState(true);
  TestKit::advance(0.35);
  gv->groupNameTextField()->setText("h"_ns);
  TestKit::tap(gv->view()->convertPoint_toView(CGPointMake(10, 40), nullptr));
  TestKit::advance(0.5);
  EXPECT_EQ(shelf->groupViewController(), gv);
  EXPECT_FALSE(gv->isEditingGroupName());
  EXPECT_EQ(S(g->groupName()), "h");
  TestKit::tap(gv->view()->convertPoint_toView(CGPointMake(10, CGRectGetMaxY(band) + 20), nullptr));
  TestKit::advance(0.5);
  EXPECT_FALSE(shelf->groupViewController());
  EXPECT_FALSE(gv->view()->superview());
}

TEST_F(GroupViewTest, BordersShowOnlyWhereThereIsMoreToScroll) {
  auto g = addGroup("g");
  for (int i = 0; i < 24; ++i) addBook("b" + std::to_string(i), g->bookGroupID());
  makeShelf();
  auto gv = open(g);
  ASSERT_TRUE(gv);
  auto grid = gv->collectionView();
  ASSERT_GT(grid->contentSize().height, grid->bounds().size.height);
  EXPECT_TRUE(gv->topBorder()->isHidden());
  EXPECT_FALSE(gv->bottomBorder()->isHidden());
  grid->setContentOffset(CGPointMake(0, 40));
  EXPECT_FALSE(gv->topBorder()->isHidden());
  EXPECT_FALSE(gv->bottomBorder()->isHidden());
  grid->setContentOffset(CGPointMake(0, grid->contentSize().height - grid->bounds().size.height));
  EXPECT_FALSE(gv->topBorder()->isHidden());
  EXPECT_TRUE(gv->bottomBorder()->isHidden());
  const auto gray = gv->topBorder()->backgroundColor();
  CGFloat r = 0, gg = 0, b = 0, a = 0;
  ASSERT_TRUE(gray->getRed_green_blue_alpha(&r, &gg, &b, &a));
  EXPECT_NEAR(r, 229 / 255.0, 1e-6);
  EXPECT_EQ(gv->topBorder()->frame().size.height, 1);
}

TEST_F(GroupViewTest, BooksChosenOnTheShelfShowChosenATenthOfASecondLater) {
  auto g = addGroup("g");
  auto a = addBook("a", g->bookGroupID());
  auto b = addBook("b", g->bookGroupID());
  arrange({a, b});
  makeShelf();
  shelf->beginEditableStatus();
  shelf->shelfDataSource()->selectBookInfo(b);
  shelf->openGroupWithCell(cellAt(0));
  auto gv = shelf->groupViewController();
  ASSERT_TRUE(gv);
  EXPECT_EQ(gv->shelfState(), 1);
  TestKit::advance(0.05);
  const NSInteger at = shelf->shelfDataSource()->indexOfBookInfo(b);
  auto selected = [&] {
    std::vector<NSInteger> out;
    for (const id& p : ShelfItems(gv->collectionView()->indexPathsForSelectedItems())) out.push_back(as<NSIndexPath>(p)->item());
    return out;
  };
  EXPECT_TRUE(selected().empty());
  TestKit::advance(0.1);
  EXPECT_EQ(selected(), (std::vector<NSInteger>{at}));
  // All of the group chosen: the shared select-all shows it.
  shelf->shelfDataSource()->selectBookInfo(a);
  gv->updateSelectBookCount();
  EXPECT_TRUE(shelf->topBar()->selectAllButton()->isSelected());
  shelf->shelfDataSource()->deselectBookInfo(a);
  gv->updateSelectBookCount();
  EXPECT_FALSE(shelf->topBar()->selectAllButton()->isSelected());
}

// ------------------------------------------------------------- chooser

class Chosen : public NSObject, public BookShelfSelectGroupViewControllerDelegate {
  NS_CLASS(Chosen, NSObject)
 public:
  std::vector<long long> ids;
  int cancels = 0;
  void bookShelfSelectGroupViewController_didSelectGroup(const Ref<BookShelfSelectGroupViewController>&, long long id) override {
    ids.push_back(id);
  }
  void bookShelfSelectGroupViewControllerDidClickCancelButton(const Ref<BookShelfSelectGroupViewController>&) override {
    ++cancels;
  }
  Ref<NSString> suggestedNewGroupNameForBookShelfSelectGroupViewController(const Ref<BookShelfSelectGroupViewController>&) override {
    return "Suggested"_ns;
  }
};

class ChooserTest : public GroupViewTest {
 protected:
  Ref<BookShelfSelectGroupViewController> makeChooser() {
    chosen = Chosen::new_();
    auto c = BookShelfSelectGroupViewController::new_();
    c->setDelegate(Weak<BookShelfSelectGroupViewControllerDelegate>(chosen));
    c->view()->setFrame(window->bounds());
    window->addSubview(c->view());
    c->view()->layoutIfNeeded();
    return c;
  }
  std::vector<std::string> rows(const Ref<BookShelfSelectGroupViewController>& c) {
    std::vector<std::string> out;
    auto tv = c->groupTableView();
    for (NSInteger i = 0; i < c->tableView_numberOfRowsInSection(tv, 0); ++i) {
      auto cell = c->tableView_cellForRowAtIndexPath(tv, NSIndexPath::indexPathForRow_inSection(i, 0));
      out.push_back(S(cell->textLabel()->text()) + " " + S(cell->detailTextLabel()->text()));
    }
    return out;
  }
  Ref<Chosen> chosen;
};

std::string Count(int n) { return S(NSString::stringWithFormat(NSLocalizedString("STRING_BOOKSHELF_LIST_GROUP_BOOKS_NUM"_ns, nullptr), n)); }

TEST_F(ChooserTest, RowsListNoGroupFirstThenGroupsByNameWithCounts) {
  {
    auto c = makeChooser();
    addBook("x");
    EXPECT_EQ(rows(c), (std::vector<std::string>{L("STRING_BOOKSEHLF_LIST_UNGROUPED") + " " + Count(0)}))
        << "rows are built once, when the screen loads";
    c->view()->removeFromSuperview();
  }
  auto zeta = addGroup("zeta");
  auto alpha = addGroup("Alpha");
  addBook("y");
  addBook("z1", zeta->bookGroupID());
  addBook("z2", zeta->bookGroupID());
  addBook("lost", 987654);
  auto c = makeChooser();
  EXPECT_EQ(rows(c), (std::vector<std::string>{L("STRING_BOOKSEHLF_LIST_UNGROUPED") + " " + Count(2), "Alpha " + Count(0),
                                               "zeta " + Count(2)}));
  c->tableView_didSelectRowAtIndexPath(c->groupTableView(), NSIndexPath::indexPathForRow_inSection(2, 0));
  c->tableView_didSelectRowAtIndexPath(c->groupTableView(), NSIndexPath::indexPathForRow_inSection(0, 0));
  EXPECT_EQ(chosen->ids, (std::vector<long long>{zeta->bookGroupID(), 0}));
  c->onBackButtonClick(nullptr);
  EXPECT_EQ(chosen->cancels, 1);
  (void)alpha;
  // Bar geometry of the phone.
  EXPECT_EQ(c->toolbarView()->frame().size.height, 64);
  EXPECT_EQ(c->backButton()->frame(), CGRectMake(0, 23, 38, 38));
  EXPECT_EQ(c->createGroupButton()->frame().origin.y, window->bounds().size.height - 58);
}

TEST_F(ChooserTest, CreatingAGroupTrimsAndRefusesDuplicatesAndEmptyNames) {
  addGroup("Poems");
  struct Case {
    const char* typed;
    bool made;
    const char* hud;
  } cases[] = {
      {"  New  ", true, ""},
      {"poems", false, "STRING_BOOKSHELF_DEFAULT_DUPLICATED_FOLDER"},
      {" \n ", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    auto chooser = makeChooser();
    const size_t groups = lib->bookGroups()->count();
    chooser->onCreateGroupButtonClick(nullptr);
    ASSERT_TRUE(chooser->nameField());
    EXPECT_EQ(S(chooser->nameField()->text()), "Suggested");
    ASSERT_TRUE(queue->front());
    EXPECT_EQ(queue->front()->subViews()->objectAtIndexAs<UIView>(0), chooser->nameField());
    chooser->nameField()->setText(NSString::fromUTF8(c.typed));
    press(1);
    EXPECT_EQ(lib->bookGroups()->count(), groups + (c.made ? 1 : 0));
    EXPECT_EQ(chosen->ids.size(), c.made ? 1u : 0u);
    EXPECT_EQ(hudOf(chooser->view()), *c.hud ? L(c.hud) : "");
    if (c.made) {
      auto g = lib->bookGroupById(chosen->ids[0]);
      ASSERT_TRUE(g);
      EXPECT_EQ(S(g->groupName()), "New");
    }
    TestKit::advance(3.1);
    chooser->view()->removeFromSuperview();
  }
}

TEST_F(ChooserTest, DoneOnAnEmptyFieldKeepsTheAlert) {
  auto chooser = makeChooser();
  chooser->onCreateGroupButtonClick(nullptr);
  auto field = chooser->nameField();
  field->setText(""_ns);
  EXPECT_FALSE(chooser->textFieldShouldReturn(field));
  EXPECT_TRUE(queue->front());
  field->setText("Made"_ns);
  EXPECT_TRUE(chooser->textFieldShouldReturn(field));
  TestKit::runUntilIdle();
  EXPECT_FALSE(queue->front());
  ASSERT_EQ(chosen->ids.size(), 1u);
  EXPECT_EQ(S(lib->bookGroupById(chosen->ids[0])->groupName()), "Made");
}

}  // namespace
