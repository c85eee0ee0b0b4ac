// The add-more button, its hint and the menu's entries.
#include "Classes/Bookshelf/ShelfScreenSupport_test.h"

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"

using namespace shelf_screen_test;

namespace {
class ShelfAddMoreTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    hub->userSetting()->setBookShelfViewMode(0);
  }
  void useProfile(const char* name) {
    TestKit::useProfile(name);
    window = TestKit::makeKeyWindow();
    main->view()->setFrame(window->bounds());
    window->addSubview(main->view());
  }
  Ref<BookShelfAddMoreViewController> openMenu() {
    shelf->toggleAddMoreMenu();
    TestKit::advance(0.35);
    return shelf->addMoreViewController();
  }
};
}  // namespace

TEST_F(ShelfAddMoreTest, ButtonAndMenuFramesOnBothIdioms) {
  struct Case {
    const char* profile;
    CGFloat corner;  // the square's distance from the right and bottom edges
    CGFloat side;
  } cases[] = {{"iphone6plus", 70, 57}, {"ipad", 79, 61}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    useProfile(c.profile);
    makeShelf();
    const CGRect V = main->view()->bounds();
    const CGRect square = CGRectMake(V.size.width - c.corner, V.size.height - c.corner, c.side, c.side);
    const CGRect own = shelf->view()->bounds();
    EXPECT_EQ(shelf->bottomBar()->frame(),
              CGRectMake(own.size.width - c.corner, own.size.height - c.corner, c.side, c.side));
    EXPECT_EQ(shelf->addMoreButton()->frame(), CGRectMake(0, 0, c.side, c.side));
    auto menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(shelf->bottomBar()->superview(), main->view()) << "above the dimming, still tappable";
    EXPECT_EQ(main->view()->subviews()->lastObject(), shelf->bottomBar());
    EXPECT_EQ(shelf->bottomBar()->frame(), square);
    const CGRect panel = menu->containerView()->frame();
    if (QVLayoutBase::isPadIdiom()) {
      EXPECT_EQ(panel.size.width, 320);
      EXPECT_EQ(CGRectGetMaxX(panel), V.size.width - 20);
      EXPECT_EQ(CGRectGetMaxY(panel), V.size.height - 20);
    } else {
      EXPECT_EQ(panel.size.width, V.size.width);
      EXPECT_EQ(panel.origin.x, 0);
      EXPECT_EQ(CGRectGetMaxY(panel), V.size.height);
    }
    EXPECT_EQ(menu->containerView()->alpha(), 1);
    EXPECT_EQ(menu->postShows, 1);
    EXPECT_NE(shelf->addMoreButton()->transform().a, 1) << "the arrow turns while open";
    // The button closes it again.
    shelf->addMoreButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    TestKit::advance(0.35);
    EXPECT_FALSE(shelf->addMoreViewController());
    EXPECT_FALSE(menu->view()->superview());
    EXPECT_EQ(shelf->bottomBar()->superview(), shelf->view());
    EXPECT_EQ(shelf->bottomBar()->frame().origin.y, own.size.height - c.corner);
    EXPECT_EQ(shelf->addMoreButton()->transform().a, 1);
    shelf->view()->removeFromSuperview();
    shelf = nullptr;
  }
}

TEST_F(ShelfAddMoreTest, HintCyclesUntilTheFirstToggleAndIsStoredOnce) {
  hub->userSetting()->setHelpBookShelf(false);
  makeShelf();
  EXPECT_TRUE(shelf->addMoreButtonAnimation());
  ASSERT_TRUE(shelf->arrow1() && shelf->arrow2());
  EXPECT_FALSE(shelf->addMoreButton()->imageForState(UIControlStateNormal));
  TestKit::advance(2.5);
  EXPECT_TRUE(shelf->arrow1()) << "cycles go on";
  shelf->toggleAddMoreMenu();
  EXPECT_TRUE(hub->userSetting()->helpBookShelf());
  EXPECT_FALSE(shelf->addMoreButtonAnimation());
  TestKit::advance(1.1);
  EXPECT_FALSE(shelf->arrow1()) << "the running cycle ends the hint";
  EXPECT_TRUE(shelf->addMoreButton()->imageForState(UIControlStateNormal));
  // Shown once: the next appearance starts nothing.
  shelf->toggleAddMoreMenu();
  TestKit::advance(0.35);
  shelf->viewDidAppear(false);
  EXPECT_FALSE(shelf->addMoreButtonAnimation());
}

TEST_F(ShelfAddMoreTest, LeavingTheShelfEndsTheHint) {
  hub->userSetting()->setHelpBookShelf(false);
  makeShelf();
  ASSERT_TRUE(shelf->addMoreButtonAnimation());
  shelf->viewWillDisappear(false);
  shelf->viewDidDisappear(false);
  EXPECT_TRUE(hub->userSetting()->helpBookShelf());
  TestKit::advance(1.1);
  EXPECT_FALSE(shelf->arrow1());
}

TEST_F(ShelfAddMoreTest, EveryEntryClosesTheMenuFirst) {
  auto downloaded = addBook("here", 0, 5);
  auto away = addBook("away", 0, 0);
  arrange({downloaded, away});
  makeShelf();
  ASSERT_EQ(listed().size(), 2u);
  struct Case {
    const char* what;
    size_t entry;
  } cases[] = {{"purchased", 0}, {"downloaded only", 1}, {"wifi", 2}, {"settings", 3}, {"dimmed area", 4}};
  int wifiMade = 0;
  BookShelfViewController::setWiFiTransferMaker([&]() -> Ref<QVViewController> {
    ++wifiMade;
    auto v = QVViewController::new_();
    v->view()->setFrame(CGRectMake(0, 0, 300, 400));
    return v;
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto menu = openMenu();
    ASSERT_TRUE(menu);
    if (c.entry < 4)
      menu->entries()[c.entry]->sendActionsForControlEvents(UIControlEventTouchUpInside);
    else
      EXPECT_FALSE(menu->gestureRecognizer_shouldReceiveTouch(menu->tapGesture(), nullptr));
    TestKit::advance(0.35);
    EXPECT_FALSE(shelf->addMoreViewController());
    switch (c.entry) {
      case 1:
        EXPECT_EQ(hub->userSetting()->bookShelfStatusFilter(), 1);
        EXPECT_EQ(listed(), (std::vector<std::string>{"here"}));
        break;
      case 0:
        ASSERT_EQ(pushed.size(), 1u);
        EXPECT_TRUE(as<QVUserBooksViewController>(pushed[0]));
        break;
      case 2:
        EXPECT_EQ(wifiMade, 1);
        ASSERT_TRUE(main->modalController());
        EXPECT_EQ(main->modalController()->view()->frame().size.height, 400);
        main->dismissQVModalControllerAnimated(false);
        break;
      case 3:
        EXPECT_TRUE(as<BookShelfPreferenceViewController>(main->modalController()));
        main->dismissQVModalControllerAnimated(false);
        break;
      default:
        break;
    }
    TestKit::advance(0.5);
  }
  // The filter flips back.
  auto menu = openMenu();
  EXPECT_TRUE(menu->showLocalBooksOnlyButton()->isSelected()) << "built from the saved filter";
  EXPECT_EQ(S(menu->showLocalBooksOnlyButton()->currentTitle()), L("STRING_BOOKSHELF_MENU_SHOW_ALL_BOOKS"));
  menu->showLocalBooksOnlyButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  TestKit::advance(0.35);
  EXPECT_EQ(hub->userSetting()->bookShelfStatusFilter(), 0);
  EXPECT_EQ(listed().size(), 2u);
}

TEST_F(ShelfAddMoreTest, WifiOnIPadIsAPanelWiderThanTheTransferView) {
  useProfile("ipad");
  makeShelf();
  BookShelfViewController::setWiFiTransferMaker([]() -> Ref<QVViewController> {
    auto v = QVViewController::new_();
    v->view()->setFrame(CGRectMake(0, 0, 400, 300));
    return v;
  });
  shelf->toggleAddMoreMenu();
  TestKit::advance(0.35);
  shelf->addMoreControllerDidClickWifiTransferButton();
  TestKit::advance(0.5);
  ASSERT_TRUE(main->modalController());
  auto panel = main->controllerPanel();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->frame().size.width, 520);
  EXPECT_EQ(panel->frame().size.height, 300);
  main->dismissQVModalControllerAnimated(false);
}
