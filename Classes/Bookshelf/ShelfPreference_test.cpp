// The add-more menu's rows, the shelf preferences panel and the mode chooser.
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Bookshelf/Header/BookShelfPreferenceViewController.h"
#include "Classes/Bookshelf/ShelfScreenSupport_test.h"

using namespace shelf_screen_test;

namespace {

class Chooser : public NSObject, public BookshelfModeViewControllerDelegate {
  NS_CLASS(Chooser, NSObject)
 public:
  int backs = 0, oks = 0;
  void bookshelfModeViewControllerDidBackClicked(const Ref<BookshelfModeViewController>&) override { ++backs; }
  void bookshelfModeViewControllerDidOKClicked(const Ref<BookshelfModeViewController>&) override { ++oks; }
};

class ShelfPreferenceTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    auto center = NSNotificationCenter::defaultCenter();
    modeToken = center->addObserverForName_object_queue_usingBlock(kBookShelfModeChanged, nullptr, nullptr,
                                                                   [this](const Ref<NSNotification>&) { ++modeNotes; });
    progressToken = center->addObserverForName_object_queue_usingBlock(
        kBookShelfShowReadingProgressChanged, nullptr, nullptr, [this](const Ref<NSNotification>&) { ++progressNotes; });
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(modeToken);
    NSNotificationCenter::defaultCenter()->removeObserver(progressToken);
    ScreenTest::TearDown();
  }
  Ref<BookShelfPreferenceViewController> panel() {
    auto p = BookShelfPreferenceViewController::new_();
    p->view()->setFrame(CGRectMake(0, 0, window->bounds().size.width, 300));
    p->viewDidLoad();
    return p;
  }
  int32_t mode() { return hub->userSetting()->bookShelfViewMode(); }
  id modeToken, progressToken;
  int modeNotes = 0, progressNotes = 0;
};

TEST_F(ShelfPreferenceTest, TheMenuRowsAndItsToggle) {
  hub->userSetting()->setBookShelfStatusFilter(0);
  struct Case {
    const char* profile;
    CGFloat radius;
  } cases[] = {{"iphone6plus", 0}, {"ipad", 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    TestKit::useProfile(c.profile);
    auto menu = BookShelfAddMoreViewController::new_();
    menu->view()->setFrame(TestKit::makeKeyWindow()->bounds());
    menu->viewDidLoad();
    const CGRect panel = menu->containerView()->frame();
    EXPECT_EQ(panel.size.height, 232);
    EXPECT_EQ(CGRectGetMaxY(panel), menu->view()->bounds().size.height);
    EXPECT_EQ(menu->containerView()->layer()->cornerRadius(), c.radius);
    const auto rows = menu->entries();
    for (size_t i = 0; i < rows.size(); ++i)
      EXPECT_EQ(rows[i]->frame(), CGRectMake(16, 58 * i, panel.size.width - 32, 58)) << i;
    menu->preShowAnimation();
    EXPECT_EQ(rows[0]->autoresizingMask(), UIViewAutoresizingNone);
    menu->postShowAnimation();
    EXPECT_EQ(rows[0]->autoresizingMask(), UIViewAutoresizingFlexibleWidth);
    // Twice returns the filter and title; each flip is stored at once.
    auto toggle = menu->showLocalBooksOnlyButton();
    EXPECT_EQ(S(toggle->currentTitle()), L("STRING_BOOKSHELF_MENU_LOCAL_ONLY"));
    menu->onShowLocalBooksOnlyButtonClick(nullptr);
    EXPECT_EQ(hub->userSetting()->bookShelfStatusFilter(), 1);
    EXPECT_EQ(S(toggle->currentTitle()), L("STRING_BOOKSHELF_MENU_SHOW_ALL_BOOKS"));
    menu->onShowLocalBooksOnlyButtonClick(nullptr);
    EXPECT_EQ(hub->userSetting()->bookShelfStatusFilter(), 0);
    EXPECT_EQ(S(toggle->currentTitle()), L("STRING_BOOKSHELF_MENU_LOCAL_ONLY"));
  }
}

TEST_F(ShelfPreferenceTest, ThePanelStoresAndAnnouncesEachRealChange) {
  TestKit::useProfile("iphone6plus");
  window = TestKit::makeKeyWindow();
  hub->userSetting()->setBookShelfViewMode(0);
  hub->userSetting()->setShowReadingProgress(false);
  auto p = panel();
  const CGFloat W = window->bounds().size.width, g = std::round((W - 282) / 3);
  EXPECT_EQ(p->compactButton()->frame().origin.x, g);
  EXPECT_EQ(p->classicButton()->frame().origin.x, 2 * g + 141);
  EXPECT_TRUE(p->compactButton()->isSelected());
  EXPECT_FALSE(p->classicButton()->isSelected());
  const CGRect row = p->progressSwitch()->superview()->frame();
  EXPECT_EQ(row.size.width, W - 2 * g);
  EXPECT_EQ(p->view()->frame().size.height, CGRectGetMaxY(row) + 7.5);
  p->onCompactButtonClick(nullptr);
  EXPECT_EQ(modeNotes, 0) << "already selected";
  p->onClassicButtonClick(nullptr);
  EXPECT_EQ(mode(), 1);
  p->onCompactButtonClick(nullptr);
  EXPECT_EQ(modeNotes, 2);
  EXPECT_EQ(mode(), 0);
  EXPECT_TRUE(p->compactButton()->isSelected());
  p->progressSwitch()->setOn(true);
  p->onSwitchShowReadingProgressChanged(p->progressSwitch());
  p->onSwitchShowReadingProgressChanged(p->progressSwitch());
  EXPECT_EQ(progressNotes, 1) << "an unchanged value posts nothing";
  EXPECT_TRUE(hub->userSetting()->showReadingProgress());
}

TEST_F(ShelfPreferenceTest, TheChooserStoresOnlyOnOk) {
  hub->userSetting()->setBookShelfViewMode(0);
  auto answers = Chooser::new_();
  auto make = [&] {
    auto c = BookshelfModeViewController::new_();
    c->setDelegate(Weak<BookshelfModeViewControllerDelegate>(answers));
    c->view()->setFrame(window->bounds());
    c->viewDidLoad();
    return c;
  };
  auto c = make();
  ASSERT_EQ(c->arrCells()->count(), 2u);
  auto compact = c->arrCells()->objectAtIndexAs<BookshelfModeCell>(0);
  auto classic = c->arrCells()->objectAtIndexAs<BookshelfModeCell>(1);
  EXPECT_TRUE(compact->selected());
  EXPECT_FALSE(compact->bgView()->isHidden());
  EXPECT_EQ(S(classic->labelTitle()->text()), L("STRING_SETTINGVIEW_BASIC_BOOKSHELF_CLASSIC"));
  classic->onTapGesture(nullptr);
  EXPECT_TRUE(classic->selected());
  EXPECT_FALSE(compact->selected());
  EXPECT_TRUE(compact->bgView()->isHidden());
  c->onCancelClicked(nullptr);
  EXPECT_EQ(answers->backs, 1);
  EXPECT_EQ(mode(), 0);
  EXPECT_EQ(modeNotes, 0);
  // OK with the stored mode: nothing posted, the delegate still told.
  c = make();
  c->onBtnOKClicked(nullptr);
  EXPECT_EQ(answers->oks, 1);
  EXPECT_EQ(modeNotes, 0);
  c->arrCells()->objectAtIndexAs<BookshelfModeCell>(1)->onTapGesture(nullptr);
  c->onBtnOKClicked(nullptr);
  EXPECT_EQ(mode(), 1);
  EXPECT_EQ(modeNotes, 1);
  EXPECT_EQ(answers->oks, 2);
}

TEST_F(ShelfPreferenceTest, TheShelfFollowsThePanel) {
  TestKit::useProfile("iphone4");
  window = TestKit::makeKeyWindow();
  main->view()->setFrame(window->bounds());
  window->addSubview(main->view());
  hub->userSetting()->setBookShelfViewMode(0);
  hub->userSetting()->setShowReadingProgress(false);
  addBook("one");
  makeShelf();
  auto strip = [&] {
    auto s = shelf->existingRecentBooksViewController();
    return s && s->isViewLoaded() && s->view()->superview() && !s->view()->isHidden();
  };
  EXPECT_FALSE(strip()) << "compact";
  auto itemHeight = [&] {
    shelf->collectionView()->layoutIfNeeded();
    return shelf->collectionView()->layoutAttributesForItemAtIndexPath(path(0))->frame().size.height;
  };
  EXPECT_EQ(itemHeight(), 154);
  auto p = panel();
  p->onClassicButtonClick(nullptr);
  settle();
  EXPECT_TRUE(strip()) << "classic";
  p->progressSwitch()->setOn(true);
  p->onSwitchShowReadingProgressChanged(p->progressSwitch());
  settle();
  EXPECT_EQ(itemHeight(), 169);
  p->onCompactButtonClick(nullptr);
  settle();
  EXPECT_FALSE(strip());
}

}  // namespace
