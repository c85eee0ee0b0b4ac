// The personal menu against the local service: a row's data and the tag
// map, the header's states, the counters from the discovery notices and
// the owned books, every row and header tap signed out and in, the header
// refreshed from the passport profile, the user's card and the summary,
// and pictures of the menu signed in and out on both profiles.
#include "Classes/Personal/Menu/Header/QVPersonalMenuViewController.h"

#include <gtest/gtest.h>

#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/BaseModule/Categories/Header/UIImage_QVExtend.h"
#include "Classes/Bookshelf/Header/BookShelfAddMoreViewController.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Personal/BookList/Header/QVUserBookListViewController.h"
#include "Classes/Personal/Header/UserMessageBox.h"
#include "Classes/Personal/Header/UserReadedBooksViewController.h"
#include "Classes/Personal/Messages/Header/QVUserMessagesViewController.h"
#include "Classes/Purchase/Header/BillCenterViewController.h"
#include "Classes/SNS/Header/SocialManager.h"
#include "Classes/Store/Header/WebPageViewController.h"
#include "Classes/TestSupport/Personal/Header/PersonalServiceTestCase.h"
#include "Platform/UIKit/Header/UIWindow.h"
#include "Service/Core/Header/DiscoverRoutes.h"
#include "Service/Core/Header/MessageRoutes.h"
#include "Service/Core/Header/PurchaseRoutes.h"
#include "Service/Core/Header/SocialRoutes.h"
#include "Service/Core/Header/UserCardRoutes.h"

namespace {

using namespace personal_test;
namespace Cell = NSMutableDictionary_QVPersonalMenuCell;
using Menu = QVPersonalMenuViewController;

// The notes summary lives above the menu; the test's stands in for it.
class NotesStandIn : public QVViewController {
  NS_CLASS(NotesStandIn, QVViewController)
};

Ref<NSNumber> N(long long v) { return NSNumber::numberWithLongLong(v); }

TEST(PersonalMenuItems, DataTagsAndCells) {
  auto image = UIImage_QVExtend::imageWithColor_size_radius(UIColor::redColor(), CGSizeMake(20, 20), 0);
  auto item = Cell::dictionaryWithImage_title_count_tag(image, "Notes"_ns, 3, 17);
  EXPECT_EQ(Cell::cellImage(item), image);
  EXPECT_EQ(S(Cell::cellTitle(item)), "Notes");
  EXPECT_EQ(Cell::cellCount(item), 3);
  EXPECT_EQ(Cell::cellTag(item), 17);
  Cell::setCellCount(item, 9);
  EXPECT_EQ(Cell::cellCount(item), 9);
  // Values of the wrong kind read as absent.
  item->setObject_forKey("7"_ns, "menu_cell_count"_ns);
  item->setObject_forKey(NSNumber::numberWithBool(true), "menu_cell_tag"_ns);
  item->setObject_forKey(N(1), "menu_cell_title"_ns);
  item->setObject_forKey("x"_ns, "menu_cell_image"_ns);
  EXPECT_EQ(Cell::cellCount(item), 0);
  EXPECT_EQ(Cell::cellTag(item), 0);
  EXPECT_FALSE(Cell::cellTitle(item));
  EXPECT_FALSE(Cell::cellImage(item));
  EXPECT_EQ(Cell::cellCount(nullptr), 0);

  // Each tag maps back to its place: section tag / 16, row tag % 16.
  const struct {
    NSInteger tag, section, row;
  } places[] = {{0, 0, 0}, {2, 0, 2}, {16, 1, 0}, {17, 1, 1}, {33, 2, 1}, {48, 3, 0}};
  for (const auto& p : places) {
    auto path = Menu::indexPathFromMenuCellTag(p.tag);
    EXPECT_EQ(path->section(), p.section) << p.tag;
    EXPECT_EQ(path->item(), p.row) << p.tag;
  }

  // The counter: hidden for 0 (and for what is no count), decimals else.
  TestKit::useProfile("iphone6plus");
  auto cell = QVPersonalMenuViewCell::alloc()->initWithFrame(CGRectMake(0, 0, 351, 60));
  const struct {
    NSInteger count;
    bool hidden;
    const char* text;
  } counts[] = {{0, true, "(nil)"}, {5, false, "5"}, {1234, false, "1234"}, {-3, true, "(nil)"}};
  for (const auto& c : counts) {
    cell->updateCount(c.count);
    EXPECT_EQ(cell->labelCount()->isHidden(), c.hidden) << c.count;
    EXPECT_EQ(S(cell->labelCount()->text()), c.text) << c.count;
  }
  cell->updateUnderLine(true);
  EXPECT_TRUE(cell->underLineShown());
  cell->updateUnderLine(false);
  EXPECT_FALSE(cell->underLineShown());
}

TEST(PersonalMenuHeader, StatesBadgeAndSignature) {
  TestKit::useProfile("iphone6plus");
  auto info = QVPersonalInfoView::alloc()->initWithFrame(CGRectMake(0, 0, 351, QVPersonalInfoView::headerHeight()));
  EXPECT_EQ(QVPersonalInfoView::headerHeight(), 186);
  EXPECT_FALSE(info->noLoginViews()->isHidden()) << "signed out at first";
  EXPECT_TRUE(info->loginViews()->isHidden());
  EXPECT_TRUE(info->btnMessage()->isHidden());

  // The badge: signed in and a count other than 0, nothing else.
  const struct {
    bool signedIn;
    int64_t count;
    bool badge;
  } badges[] = {{true, 3, true}, {true, 0, false}, {false, 3, false}, {true, -1, true}};
  for (const auto& b : badges) {
    info->updateLoginStatus(b.signedIn);
    info->updateMessageUnreadCount(b.count);
    EXPECT_EQ(info->badgeMessage()->isHidden(), !b.badge) << b.signedIn << " " << b.count;
    EXPECT_EQ(info->btnMessage()->isHidden(), !b.signedIn);
    EXPECT_EQ(info->loginViews()->isHidden(), !b.signedIn);
    EXPECT_EQ(info->noLoginViews()->isHidden(), b.signedIn);
  }
  // Signing in again shows the badge the count kept.
  info->updateMessageUnreadCount(4);
  info->updateLoginStatus(false);
  EXPECT_TRUE(info->badgeMessage()->isHidden());
  info->updateLoginStatus(true);
  EXPECT_FALSE(info->badgeMessage()->isHidden());

  const std::string byDefault = S(NSLocalizedString("STRING_ACCOUNT_SIGNATURE_DEFAULT"_ns, nullptr));
  const struct {
    Ref<NSString> signature;
    std::string shown;
  } signatures[] = {{"Reads at night"_ns, "Reads at night"}, {""_ns, byDefault}, {nullptr, "(nil)"}};
  for (const auto& s : signatures) {
    info->updateUserSignature(s.signature);
    EXPECT_EQ(S(info->labelSignature()->text()), s.shown);
  }
  info->updateUserNickName("Ann"_ns);
  info->updateUserSignature("x"_ns);
  info->updateLoginStatus(false);
  EXPECT_EQ(S(info->btnNick()->titleForState(UIControlStateNormal)), "");
  EXPECT_EQ(S(info->labelSignature()->text()), "") << "signed out, name and signature go";
}

class PersonalMenuTest : public PersonalServiceTestCase {
 protected:
  void SetUp() override {
    PersonalServiceTestCase::SetUp();
    UserMessageBox::registerWithAccountManager();
    BookManager::registerWithAccountManager();
    SocialManager::registerWithAccountManager();
    saved_ = Menu::shell();
    Menu::Shell shell;
    shell.requestViewChangeByTag = [this](NSInteger tag) { requested.push_back(tag); };
    shell.mainViewController = [this]() -> Ref<QVViewController> { return home; };
    shell.makeUserBooksViewController = []() -> Ref<UIViewController> { return QVUserBooksViewController::alloc()->init(); };
    shell.makeNoteSummaryViewController = []() -> Ref<UIViewController> { return NotesStandIn::alloc()->init(); };
    Menu::installShell(shell);
  }
  void TearDown() override {
    menu = nullptr;
    home = nullptr;
    nav = nullptr;
    window = nullptr;
    Menu::installShell(saved_);
    PersonalServiceTestCase::TearDown();
  }
  // The menu as the main screen holds it: a child of the screen at the
  // bottom of the navigation, as wide as the main screen makes it.
  void show(const std::string& profile) {
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    home = QVViewController::alloc()->init();
    nav = UINavigationController::alloc()->initWithRootViewController(home);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    menu = Menu::alloc()->init();
    home->addChildViewController(menu);
    const CGSize screen = window->bounds().size;
    const CGFloat width = profile == "ipad" ? 450 : std::round(std::min(screen.width, screen.height) * 0.85);
    menu->view()->setFrame(CGRectMake(0, 0, width, screen.height));
    home->view()->addSubview(menu->view());
    wait();
  }
  void wait() {
    for (int i = 0; i < 6; ++i) {
      settle();
      advance(0.3);
    }
    if (window) window->layoutIfNeeded();
  }
  void select(NSInteger tag) {
    menu->collectionView_didSelectItemAtIndexPath(menu->collectionView(), Menu::indexPathFromMenuCellTag(tag));
    wait();
  }
  Ref<UIViewController> top() const { return nav->topViewController(); }
  void back() {
    while (nav->viewControllers()->count() > 1) nav->popViewControllerAnimated(false);
    wait();
  }
  NSInteger count(NSInteger tag) {
    return Cell::cellCount(as<NSDictionary>(menu->dictItem()->objectForKey(N(tag))));
  }
  // The counter the row shows on screen.
  std::string shownCount(NSInteger tag) {
    auto cell = as<QVPersonalMenuViewCell>(menu->collectionView()->cellForItemAtIndexPath(Menu::indexPathFromMenuCellTag(tag)));
    if (!cell) return "(no cell)";
    return cell->labelCount()->isHidden() ? "" : S(cell->labelCount()->text());
  }
  std::string signInPassport(const std::string& name) {
    AccountRoutes::addPassportUser(service->service(), name, kPassword);
    bool done = false;
    hub()->account()->loginWithPassport_password_block_failBlock(NSString::fromUTF8(name), NSString::fromUTF8(kPassword),
                                                                 [&] { done = true; }, [](const Ref<NSString>&) {});
    settle();
    EXPECT_TRUE(done);
    return name;
  }
  void addBoughtBook(const std::string& id) {
    auto book = BookInfo::alloc()->init();
    book->setBookID(NSString::fromUTF8(id));
    book->setTitle("A Bought Book"_ns);
    auto lib = hub()->bookManager();
    lib->addStoreBookInfo(book);
    lib->addPurchasedBookToList_sendNotification(lib->getBookInfoByBookID(NSString::fromUTF8(id)), true);
  }

  std::vector<NSInteger> requested;
  Ref<UIWindow> window;
  Ref<QVViewController> home;
  Ref<UINavigationController> nav;
  Ref<Menu> menu;

 private:
  Menu::Shell saved_;
};

// Without a user: the rows that need one ask for sign-in (6), the currency
// account, the owned books and the settings open; the avatar and the
// message button ask for sign-in (7), the sign-in button for 6.
TEST_F(PersonalMenuTest, SignedOutTapsAskForSignIn) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    show(profile);
    EXPECT_FALSE(menu->personalInfoView()->noLoginViews()->isHidden());
    EXPECT_TRUE(menu->personalInfoView()->btnMessage()->isHidden());
    EXPECT_EQ(menu->collectionView()->contentInset().top, QVPersonalInfoView::headerHeight());
    EXPECT_SNAPSHOT(menu->view(), "personal_menu_signed_out");

    const struct {
      NSInteger tag;
      NSInteger request;  // -1: a screen is pushed
      const char* screen;
    } rows[] = {{Menu::kTagWish, 6, ""},          {Menu::kTagReaded, 6, ""},
                {Menu::kTagOwned, -1, "QVUserBooksViewController"},
                {Menu::kTagBookList, 6, ""},      {Menu::kTagNotes, 6, ""},
                {Menu::kTagVelcoin, -1, "BillCenterViewController"},
                {Menu::kTagCart, 6, ""},          {Menu::kTagSetting, 5, ""}};
    for (const auto& r : rows) {
      SCOPED_TRACE(r.tag);
      requested.clear();
      select(r.tag);
      if (r.request >= 0) {
        EXPECT_EQ(requested, std::vector<NSInteger>{r.request});
        EXPECT_EQ(top(), home);
      } else {
        EXPECT_TRUE(requested.empty());
        EXPECT_EQ(S(top()->className()), r.screen);
      }
      back();
    }
    const struct {
      Ref<UIButton> button;
      NSInteger request;
    } taps[] = {{menu->personalInfoView()->userIcon(), 7},
                {menu->personalInfoView()->btnNick(), 7},
                {menu->personalInfoView()->btnLogin(), 6},
                {menu->personalInfoView()->btnMessage(), 7}};
    for (const auto& t : taps) {
      requested.clear();
      t.button->sendActionsForControlEvents(UIControlEventTouchUpInside);
      wait();
      EXPECT_EQ(requested, std::vector<NSInteger>{t.request});
      EXPECT_EQ(top(), home);
    }
    menu = nullptr;
  }
}

// Signed in: every row opens its screen, the web rows their site pages
// ("hd" on iPad); the avatar the account edit view, the message button the
// message centre.
TEST_F(PersonalMenuTest, SignedInRowsOpenTheirScreens) {
  signIn();
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    show(profile);
    EXPECT_TRUE(menu->personalInfoView()->noLoginViews()->isHidden());
    const std::string site = std::string(profile) == "ipad" ? "hd" : "hs";
    const struct {
      NSInteger tag;
      const char* screen;
      std::string page;
    } rows[] = {{Menu::kTagWish, "WebPageViewController", site + "/user/wish"},
                {Menu::kTagReaded, "UserReadedBooksViewController", ""},
                {Menu::kTagOwned, "QVUserBooksViewController", ""},
                {Menu::kTagBookList, "QVUserBookListViewController", ""},
                {Menu::kTagNotes, "NotesStandIn", ""},
                {Menu::kTagVelcoin, "BillCenterViewController", ""},
                {Menu::kTagCart, "WebPageViewController", site + "/user/cart"}};
    for (const auto& r : rows) {
      SCOPED_TRACE(r.tag);
      requested.clear();
      select(r.tag);
      EXPECT_TRUE(requested.empty());
      ASSERT_NE(top(), home);
      EXPECT_EQ(S(top()->className()), r.screen);
      if (!r.page.empty()) {
        auto page = as<WebPageViewController>(top());
        ASSERT_TRUE(page);
        const std::string url = S(page->url());
        EXPECT_EQ(url, service->baseURL() + "/" + r.page) << url;
      }
      back();
    }
    requested.clear();
    select(Menu::kTagSetting);
    EXPECT_EQ(requested, std::vector<NSInteger>{5});
    requested.clear();
    menu->personalInfoView()->userIcon()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(requested, std::vector<NSInteger>{10});
    menu->personalInfoView()->btnMessage()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    wait();
    EXPECT_EQ(S(top()->className()), "QVUserMessagesViewController");
    back();
    // Out of range places have no item.
    EXPECT_FALSE(menu->arrItemBySection(4));
    EXPECT_FALSE(menu->arrItemBySection(-1));
    EXPECT_FALSE(menu->dictItemByIndexPath(NSIndexPath::indexPathForItem_inSection(2, 1)));
    menu = nullptr;
  }
}

// The counters: the wish list and read books from the discovery notices,
// the owned books from the library's purchased lists; a favourites notice
// (type 1) changes nothing.
TEST_F(PersonalMenuTest, CountersFollowNoticesAndOwnedBooks) {
  const std::string user = signIn();
  DiscoverRoutes::setCount(service->service(), user, "fav0", 7);
  DiscoverRoutes::setCount(service->service(), user, "fav1", 99);
  addBoughtBook("B1");
  addBoughtBook("B2");
  show("iphone6plus");
  EXPECT_EQ(count(Menu::kTagOwned), 2) << "read when the sections were built";
  EXPECT_EQ(shownCount(Menu::kTagOwned), "2");

  // Each showing asks the discovery counters again.
  menu->updateAccountInfo();
  wait();
  EXPECT_EQ(count(Menu::kTagWish), 7);
  EXPECT_EQ(shownCount(Menu::kTagWish), "7");

  auto center = NSNotificationCenter::defaultCenter();
  const struct {
    const NSConstantString* name;
    Ref<NSDictionary> info;
    NSInteger wish, readed;
  } notices[] = {
      {&DiscoverUserFavCountChangedNotification, NSDictionary::of({{"type"_ns, N(1)}, {"count"_ns, N(50)}}), 7, 0},
      {&DiscoverUserFavCountChangedNotification, NSDictionary::of({{"type"_ns, N(0)}, {"count"_ns, N(12)}}), 12, 0},
      {&DiscoverUserFavCountChangedNotification, NSDictionary::of({{"count"_ns, N(30)}}), 12, 0},
      {&DiscoverUserReadedCountChangedNotification, NSDictionary::of({{"count"_ns, N(4)}}), 12, 4},
      {&DiscoverUserReadedCountChangedNotification, NSDictionary::of({{"count"_ns, "5"_ns}}), 12, 0},
      {&DiscoverUserFavCountChangedNotification, NSDictionary::of({{"type"_ns, N(0)}, {"count"_ns, N(0)}}), 0, 0},
  };
  for (const auto& n : notices) {
    SCOPED_TRACE(S(n.info->description()));
    center->postNotificationName_object_userInfo(Ref<NSString>(*n.name), nullptr, n.info);
    window->layoutIfNeeded();
    EXPECT_EQ(count(Menu::kTagWish), n.wish);
    EXPECT_EQ(count(Menu::kTagReaded), n.readed);
    EXPECT_EQ(shownCount(Menu::kTagWish), n.wish ? std::to_string(n.wish) : "");
  }
  // A third bought book: the owned row counts again.
  addBoughtBook("B3");
  wait();
  EXPECT_EQ(hub()->userBookCount(), 3);
  EXPECT_EQ(count(Menu::kTagOwned), 3);
  EXPECT_EQ(shownCount(Menu::kTagOwned), "3");
  // A bought serial counts too.
  ASSERT_TRUE(PurchaseRoutes::addPurchase(service->service(), user, PurchaseRoutes::Kind::fiction,
                                          "{\"fiction_id\":\"F1\",\"time\":1780272000,\"title\":\"A serial\",\"cover\":null}"));
  hub()->bookManager()->asynUpdatePurchaseFictionList(nullptr);
  wait();
  EXPECT_EQ(hub()->userBookCount(), 4);
  EXPECT_EQ(shownCount(Menu::kTagOwned), "4");
}

// The header: the message badge from the box, the profile of a passport
// account on each showing, the user's card, the signature from the
// summary; a logout signs the header out.
TEST_F(PersonalMenuTest, HeaderFromProfileCardAndSummary) {
  const std::string user = signInPassport("reader42");
  AccountRoutes::setPassportProfile(service->service(), user, "Ann Reader", "");
  SocialRoutes::setIntro(service->service(), user, "Reads at night");
  SocialRoutes::setAuthInfo(service->service(), user, "Verified reviewer");
  DiscoverRoutes::setCount(service->service(), user, "fav0", 7);
  addBoughtBook("B1");
  addBoughtBook("B2");
  for (int i = 0; i < 3; ++i)
    MessageRoutes::post(service->service(), user, 13, NSDictionary::of({{"message"_ns, "Your voucher is ready."_ns}}));
  show("iphone6plus");
  auto info = menu->personalInfoView();
  EXPECT_TRUE(info->noLoginViews()->isHidden());
  EXPECT_EQ(S(info->labelSignature()->text()), "Verified reviewer") << "auth_info before intro";

  // The box's count reaches the badge.
  hub()->messageBox()->resetMessageBox();
  advance(0.01);
  hub()->messageBox()->checkNewMessageIfNeeded();
  wait();
  EXPECT_EQ(info->unreadedMessageCount(), 3);
  EXPECT_FALSE(info->badgeMessage()->isHidden());

  // Showing the menu asks for the profile: its name becomes the nickname.
  const int before = requests("/account/v0/passport/profile");
  menu->updateAccountInfo();
  wait();
  EXPECT_EQ(requests("/account/v0/passport/profile"), before + 1);
  EXPECT_EQ(S(hub()->accountSetting()->userNickname()), "Ann Reader");
  EXPECT_EQ(S(info->btnNick()->titleForState(UIControlStateNormal)), "Ann Reader");

  // The user's card wins over the stored name; a card without an avatar
  // clears the stored one.
  hub()->accountSetting()->setUserIconUrl("http://127.0.0.1:9/old.png"_ns);
  UserCardRoutes::addCard(service->service(), user, "Ann R.", "");
  menu->updatePersonalInfo();
  wait();
  EXPECT_EQ(S(hub()->accountSetting()->userNickname()), "Ann R.");
  EXPECT_FALSE(hub()->accountSetting()->userIconUrl());
  EXPECT_EQ(S(info->btnNick()->titleForState(UIControlStateNormal)), "Ann R.");
  EXPECT_SNAPSHOT(menu->view(), "personal_menu_signed_in");

  // The summary's texts, by case.
  const std::string byDefault = S(NSLocalizedString("STRING_ACCOUNT_SIGNATURE_DEFAULT"_ns, nullptr));
  const struct {
    Ref<NSDictionary> summary;
    std::string shown;
  } summaries[] = {
      {NSDictionary::of({{"auth_info"_ns, "A"_ns}, {"intro"_ns, "I"_ns}}), "A"},
      {NSDictionary::of({{"auth_info"_ns, ""_ns}, {"intro"_ns, "I"_ns}}), "I"},
      {NSDictionary::of({{"auth_info"_ns, ""_ns}, {"intro"_ns, ""_ns}}), byDefault},
      {NSDictionary::of({{"auth_info"_ns, N(3)}, {"intro"_ns, "I"_ns}}), "I"},
      {NSDictionary::dictionary(), "(nil)"},
  };
  for (const auto& s : summaries) {
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(Ref<NSString>(kMySummaryUpdatedNotification),
                                                                                nullptr, s.summary);
    wait();
    EXPECT_EQ(S(info->labelSignature()->text()), s.shown) << S(s.summary->description());
  }

  // A logout signs the header out; the badge stays hidden.
  hub()->account()->logoutWithBlock(nullptr);
  wait();
  EXPECT_FALSE(info->noLoginViews()->isHidden());
  EXPECT_TRUE(info->btnMessage()->isHidden());
  EXPECT_TRUE(info->badgeMessage()->isHidden());
  EXPECT_EQ(S(info->btnNick()->titleForState(UIControlStateNormal)), "");
}

// The iPad's signed-in picture, and the profile asked for passport accounts
// only; a new account's sign-up is announced after its login.
// Asked before its view has loaded, the menu builds one list.
TEST_F(PersonalMenuTest, OneListWhenAskedBeforeTheView) {
  TestKit::useProfile("iphone6plus");
  auto early = Menu::alloc()->init();
  early->updateAccountInfo();
  auto list = early->collectionView();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->superview(), early->view());
  NSInteger lists = 0;
  auto subviews = early->view()->subviews();
  for (const id& v : *subviews) lists += as<UICollectionView>(v) != nullptr;
  EXPECT_EQ(lists, 1);
  settle();
}

TEST_F(PersonalMenuTest, ProfileOnlyForPassportAccountsAndSignupNotice) {
  int signups = 0, logins = 0;
  auto center = NSNotificationCenter::defaultCenter();
  auto a = center->addObserverForName_object_queue_usingBlock(Ref<NSString>(kSorvelAccountSignupFinishNotification), nullptr,
                                                              nullptr, [&](const Ref<NSNotification>&) { ++signups; });
  auto b = center->addObserverForName_object_queue_usingBlock(Ref<NSString>(kSorvelAccountLoginFinishNotification), nullptr,
                                                              nullptr, [&](const Ref<NSNotification>&) { ++logins; });
  show("ipad");
  bool done = false;
  hub()->account()->registerWithEmail_password_block_failBlock("new@example.com"_ns, NSString::fromUTF8(kPassword),
                                                               [&] { done = true; }, [](const Ref<NSString>&) {});
  wait();
  EXPECT_TRUE(done);
  EXPECT_EQ(signups, 1);
  EXPECT_EQ(logins, 1);
  EXPECT_TRUE(menu->personalInfoView()->noLoginViews()->isHidden()) << "the header signed in";
  menu->updateAccountInfo();
  wait();
  EXPECT_EQ(requests("/account/v0/passport/profile"), 0) << "an e-mail account has no passport profile";

  hub()->account()->logoutWithBlock(nullptr);
  const std::string user = signInPassport("reader43");
  EXPECT_EQ(signups, 1) << "a login is no sign-up";
  AccountRoutes::setPassportProfile(service->service(), user, "Ben Page", "");
  SocialRoutes::setIntro(service->service(), user, "");
  DiscoverRoutes::setCount(service->service(), user, "fav0", 2);
  menu->updateAccountInfo();
  wait();
  EXPECT_EQ(requests("/account/v0/passport/profile"), 1);
  EXPECT_EQ(S(menu->personalInfoView()->btnNick()->titleForState(UIControlStateNormal)), "Ben Page");
  EXPECT_SNAPSHOT(menu->view(), "personal_menu_signed_in");
  center->removeObserver(a);
  center->removeObserver(b);
}

}  // namespace
