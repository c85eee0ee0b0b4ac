// The screens the side menu opens, reached by the reader's taps in the
// launched app: settings with its bar and its ways back, the account's
// sign-out from settings, the account screen from the avatar.
#include <gtest/gtest.h>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Account/Header/VkAccountViewControllers.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/App/Header/QvReaderAppDelegate.h"
#include "Classes/App/Header/QvReaderMainViewController.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Personal/Menu/Header/QVPersonalMenuViewController.h"
#include "Classes/Reader/ChildScreens/Header/WiFiTransferViewController.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Setting/Header/SettingViewController.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Net/Header/Reachability.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIPasteboard.h"
#include "Platform/UIKit/Header/UIResponder.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }
std::string L(const char* key) { return S(NSLocalizedString(NSString::fromUTF8(key), nullptr)); }

// Every label under a view that shows, with its text.
void Labels(const Ref<UIView>& v, std::vector<Ref<UILabel>>* out) {
  if (!v || v->isHidden() || v->alpha() <= 0) return;
  if (auto l = as<UILabel>(v)) out->push_back(l);
  auto subviews = v->subviews();
  for (const id& o : *subviews) Labels(as<UIView>(o), out);
}
Ref<UILabel> LabelWithText(const Ref<UIView>& root, const std::string& text) {
  std::vector<Ref<UILabel>> all;
  Labels(root, &all);
  for (auto& l : all)
    if (S(l->text()) == text) return l;
  return nullptr;
}

class SideMenuScreensTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    CoordinatingMediator::resetSharedInstance();
    AccountManager::resetSharedManager();
    QVServerURL::resetSharedInstance();
    UIPasteboard::resetAll();
    Reachability::setSimulatedStatus(ReachableViaWiFi);
  }
  void TearDown() override {
    TestKit::runUntilIdle();
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kLastAccountDefaultsKey);
    CoordinatingMediator::resetSharedInstance();
    AccountManager::resetSharedManager();
    UITestCase::TearDown();
  }
  void Launch(const char* profile) {
    TestKit::useProfile(profile);
    delegate = QvReaderAppDelegate::new_();
    ASSERT_TRUE(TestKit::launch(delegate));
    TestKit::runUntilIdle();
    TestKit::advance(1.6);
    TestKit::runUntilIdle();
    main = CoordinatingMediator::sharedInstance()->mainViewController();
    ASSERT_TRUE(main);
  }
  void Settle(double seconds = 1) {
    TestKit::runUntilIdle();
    TestKit::advance(seconds);
    TestKit::runUntilIdle();
  }
  // The menu button, then the menu's row with that title.
  void TapMenuRow(const std::string& title) {
    if (main->mainMenuHidden()) TestKit::tap(main->menuButton());
    Settle();
    ASSERT_FALSE(main->mainMenuHidden());
    auto list = main->menuViewController()->collectionView();
    list->layoutIfNeeded();
    auto label = LabelWithText(list, title);
    ASSERT_TRUE(label) << "no menu row " << title;
    TestKit::tap(TestKit::centerOf(label));
    Settle();
  }
  // The settings sheet shown over the app, if any.
  Ref<SettingViewController> Sheet() {
    std::function<Ref<SettingViewController>(const Ref<UIView>&)> find = [&](const Ref<UIView>& v) -> Ref<SettingViewController> {
      if (!v || v->isHidden()) return nullptr;
      if (auto c = as<SettingViewController>(v->nextResponder())) return c;
      auto subviews = v->subviews();
      for (const id& o : *subviews)
        if (auto c = find(as<UIView>(o))) return c;
      return nullptr;
    };
    auto windows = UIWindowVisibleWindows();
    for (const id& o : *windows)
      if (auto c = find(as<UIView>(o))) return c;
    return nullptr;
  }
  void SignIn(const std::string& user) {
    NSUserDefaults::standardUserDefaults()->setObject_forKey(
        NSDictionary::of({{"user"_ns, NSString::fromUTF8(user)}, {"anonymous"_ns, NSNumber::numberWithBool(false)}}),
        kLastAccountDefaultsKey);
    auto settings = AccountSettings::alloc()->initWithUserID_anonymous(NSString::fromUTF8(user), false);
    settings->setToken("token-1"_ns);
    settings->setUserNickname("Ishmael"_ns);
    settings->saveAccountInfo();
    AccountManager::sharedManager()->accountDidLogin();
    Settle();
  }
  Ref<QvReaderAppDelegate> delegate;
  Ref<QvReaderMainViewController> main;
};

// Settings opened from the menu has its title and a back button, and the
// back button, Escape and a swipe from the left edge each leave it.
TEST_F(SideMenuScreensTest, SettingsHasItsBarAndEveryWayBack) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    for (const char* way : {"back button", "escape", "edge swipe"}) {
      SCOPED_TRACE(std::string(profile) + " " + way);
      const bool pad = std::string(profile) == "ipad";
      if (pad && std::string(way) == "edge swipe") continue;  // a panel in the middle of the screen
      SetUp();
      Launch(profile);
      TapMenuRow(L("STRING_PERSONAL_SETTING"));
      auto sheet = Sheet();
      ASSERT_TRUE(sheet) << "settings is shown";
      auto title = LabelWithText(sheet->view(), L("STRING_SETTINGVIEW_TITLE"));
      ASSERT_TRUE(title) << "the bar has its title";
      const CGRect inWindow = title->convertRect_toView(title->bounds(), nullptr);
      EXPECT_GE(inWindow.origin.y, pad ? 0 : 20) << "below the status bar";
      ASSERT_TRUE(sheet->backButton());
      EXPECT_TRUE(sheet->backButton()->window());
      if (std::string(way) == "back button") {
        TestKit::tap(sheet->backButton());
      } else if (std::string(way) == "escape") {
        EXPECT_TRUE(TestKit::pressKey(UIKeyInputEscape));
      } else {
        const CGPoint from = TestKit::pointIn(sheet->view(), CGPointMake(2, 300));
        TestKit::drag(from, CGPointMake(from.x + 200, from.y), 0.3);
      }
      Settle();
      EXPECT_FALSE(Sheet()) << "settings is gone";
      TearDown();
    }
  }
}

// A signed-in reader sees the account in settings and signs out there,
// confirming it: the shelf, the menu's header and settings are a signed-out
// reader's after it, and the next reader to sign in starts with nothing of
// the first one's.
TEST_F(SideMenuScreensTest, SettingsSignsTheReaderOutAfterConfirming) {
  Launch("iphone6plus");
  SignIn("first@example.com");
  auto lib = AccountManager::sharedManager()->bookManager();
  ASSERT_TRUE(lib);
  auto book = BookInfo::new_();
  book->setBookID("OWNED1"_ns);
  book->setTitle("Owned"_ns);
  book->setEditor(""_ns);
  book->setContentType("full"_ns);
  book->setFormat(kBookFormatEPUB);
  book->setOwner("first@example.com"_ns);
  ASSERT_TRUE(lib->insertBooks(NSArray::of({book})));
  ASSERT_EQ(lib->allBookInfos()->count(), 1u);

  TapMenuRow(L("STRING_PERSONAL_SETTING"));
  auto sheet = Sheet();
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(sheet->accountRow()) << "the account is shown";
  EXPECT_TRUE(LabelWithText(sheet->accountRow(), "Ishmael"));
  ASSERT_TRUE(sheet->logoutRow());
  EXPECT_SNAPSHOT(sheet->view()->window(), "settings_signed_in");

  // Cancel keeps the reader signed in.
  TestKit::tap(sheet->logoutRow());
  Settle();
  auto alert = QVAlertViewController::currentAlert();
  ASSERT_TRUE(alert) << "the sign-out asks first";
  EXPECT_EQ(S(alert->message()), L("STRING_SETTINGVIEW_LOGOUT_CONFIRM"));
  auto cancel = LabelWithText(alert->view(), L("STRING_CANCEL"));
  ASSERT_TRUE(cancel);
  TestKit::tap(TestKit::centerOf(cancel));
  Settle();
  EXPECT_TRUE(AccountManager::sharedManager()->isLoggedIn());
  ASSERT_TRUE(Sheet());

  TestKit::tap(sheet->logoutRow());
  Settle();
  alert = QVAlertViewController::currentAlert();
  ASSERT_TRUE(alert);
  std::vector<Ref<UILabel>> labels;
  Labels(alert->view(), &labels);
  Ref<UILabel> confirm;
  for (auto& l : labels)
    if (S(l->text()) == L("STRING_SETTINGVIEW_LOGOUT")) confirm = l;  // the button, after the title
  ASSERT_TRUE(confirm);
  TestKit::tap(TestKit::centerOf(confirm));
  Settle(2);
  auto hub = AccountManager::sharedManager();
  EXPECT_FALSE(hub->isLoggedIn());
  EXPECT_FALSE(Sheet()) << "settings closed after the sign-out";
  ASSERT_TRUE(hub->bookManager());
  EXPECT_EQ(hub->bookManager()->allBookInfos()->count(), 0u) << "the shelf is the signed-out reader's";
  EXPECT_TRUE(main->menuViewController()->personalInfoView()->loginViews()->isHidden());
  EXPECT_FALSE(main->presentedViewController());
  TapMenuRow(L("STRING_PERSONAL_SETTING"));
  ASSERT_TRUE(Sheet());
  EXPECT_FALSE(Sheet()->accountRow()) << "no account to show";
  TestKit::tap(Sheet()->backButton());
  Settle();

  SignIn("second@example.com");
  EXPECT_EQ(hub->bookManager()->allBookInfos()->count(), 0u) << "the next reader starts clean";
}

// The menu's avatar of a signed-in reader opens the account screen: its
// title and back button show (the screen had been all white, with no way
// back), and the back button leaves it.
TEST_F(SideMenuScreensTest, TheAvatarOpensTheAccountScreenWithItsTitleAndBack) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    SetUp();
    Launch(profile);
    SignIn("first@example.com");
    if (main->mainMenuHidden()) TestKit::tap(main->menuButton());
    Settle();
    auto header = main->menuViewController()->personalInfoView();
    ASSERT_TRUE(header);
    TestKit::tap(header->userIcon());
    Settle();
    Ref<UILabel> title;
    auto windows = UIWindowVisibleWindows();
    for (const id& o : *windows)
      if (!title) title = LabelWithText(as<UIView>(o), L("ACCOUNT_EDIT_TITLE"));
    ASSERT_TRUE(title) << "the account screen's title is drawn";
    const CGRect inWindow = title->convertRect_toView(title->bounds(), nullptr);
    EXPECT_GE(inWindow.origin.y, std::string(profile) == "ipad" ? 0 : 20) << "below the status bar";
    auto editor = as<VkAccountEditViewController>(title->superview()->superview()->nextResponder());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(LabelWithText(editor->view(), "Ishmael  first@example.com"));
    if (std::string(profile) == "iphone6plus") EXPECT_SNAPSHOT(editor->view()->window(), "account_screen");
    ASSERT_TRUE(editor->backButton() && editor->backButton()->window());
    TestKit::tap(editor->backButton());
    Settle();
    EXPECT_FALSE(editor->view()->window()) << "back leaves the account screen";
    TearDown();
  }
}

// Settings' Wi-Fi row opens the transfer screen full screen on a phone: its
// title starts under the status bar.
TEST_F(SideMenuScreensTest, TheWiFiTransferTitleClearsTheStatusBar) {
  WiFiTransferViewController::setInterfacesForTesting({{"wlan0", "192.0.2.10"}});
  Launch("iphone6plus");
  TapMenuRow(L("STRING_PERSONAL_SETTING"));
  auto sheet = Sheet();
  ASSERT_TRUE(sheet && sheet->wifiRow());
  TestKit::tap(sheet->wifiRow());
  Settle();
  auto nav = sheet->navigationController();
  ASSERT_TRUE(nav);
  auto wifi = as<WiFiTransferViewController>(nav->topViewController());
  ASSERT_TRUE(wifi);
  wifi->view()->layoutIfNeeded();
  auto title = LabelWithText(wifi->view(), L("STRING_WIFI_TRANSFER_BOOKS_TITLE"));
  ASSERT_TRUE(title);
  EXPECT_GE(title->convertRect_toView(title->bounds(), nullptr).origin.y, 20) << "below the status bar";
  wifi->onQuit(nullptr);
  Settle();
  WiFiTransferViewController::clearInterfacesForTesting();
}

}  // namespace
