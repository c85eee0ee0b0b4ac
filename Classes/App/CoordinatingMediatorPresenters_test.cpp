// The coordinator's account panels, the account check, the app update
// offer, the font prompt and the night dimming, on the virtual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Account/Header/VkAccountViewControllers.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/App/Header/StoreBridgeShell.h"
#include "Classes/BaseModule/Controls/Header/QVNavViewController.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Views/Header/UIView_QVNightMode.h"
#include "Classes/Purchase/Header/RestoreVelcoinViewController.h"
#include "Classes/Purchase/Header/StorePurchaseTask.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Data/Header/SQLiteDatabase.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/Net/Header/Reachability.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"

namespace fs = std::filesystem;

namespace {

std::string L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr)->utf8(); }

std::string AlertMessage() {
  auto a = QVAlertViewController::currentAlert();
  return a && a->message() ? a->message()->utf8() : "";
}

void Dismiss(NSInteger button) {
  QVAlertViewController::dismissWithClickedButtonIndex(button);
  TestKit::advance(1);
  TestKit::runUntilIdle();
}

class PresenterTest : public TestKit::UITestCase {
 protected:
  void Start(const char* profile) {
    sandbox_.emplace("presenters");
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    AccountManager::resetSharedManager();
    AccountManager::sharedManager()->postInit();
    AccountManager::sharedManager()->userSetting()->setOpenLastBook(false);
    TestKit::useProfile(profile);
    Reachability::setSimulatedStatus(ReachableViaWiFi);
    window = TestKit::makeKeyWindow();
    m = CoordinatingMediator::alloc()->init();
    window->setRootViewController(m->appRootViewController());
    m->requestViewChangeByTag(1);
    TestKit::advance(1.1);
    TestKit::runUntilIdle();
  }
  void TearDown() override {
    while (QVAlertViewController::currentAlert()) Dismiss(0);
    m = nullptr;
    window = nullptr;
    TestKit::runUntilIdle();
    AccountManager::resetSharedManager();
    sandbox_.reset();
    UITestCase::TearDown();
  }
  Ref<UserSettings> S() { return AccountManager::sharedManager()->userSetting(); }
  std::optional<test_support::TestSandbox> sandbox_;
  Ref<UIWindow> window;
  Ref<CoordinatingMediator> m;
};

// On a tablet the panels are 500 x 600 centred in the screen in front, in
// either orientation; a second login changes nothing.
TEST_F(PresenterTest, TabletPanelsAreCentredAndTheLoginShowsOnce) {
  Start("ipad");
  for (auto orientation : {UIInterfaceOrientationPortrait, UIInterfaceOrientationLandscapeLeft}) {
    SCOPED_TRACE(orientation);
    UIApplication::sharedApplication()->setStatusBarOrientation(orientation);
    TestKit::runUntilIdle();
    struct Case {
      const char* name;
      int32_t tag;
    };
    for (const Case& c : {Case{"settings", 5}, Case{"login", 6}, Case{"signup", 8}, Case{"migration", 9}}) {
      SCOPED_TRACE(c.name);
      m->requestViewChangeByTag(c.tag);
      TestKit::runUntilIdle();
      auto main = m->mainViewController();
      auto panel = main->modalController();
      ASSERT_TRUE(panel);
      auto frame = panel->view()->convertRect_toView(panel->view()->bounds(), nullptr);
      auto active = m->activeViewController()->view();
      auto area = active->convertRect_toView(active->bounds(), nullptr);
      EXPECT_EQ(frame.size.width, 500);
      EXPECT_EQ(frame.size.height, 600);
      EXPECT_NEAR(CGRectGetMidX(frame), CGRectGetMidX(area), 1);
      EXPECT_NEAR(CGRectGetMidY(frame), CGRectGetMidY(area), 1);
      if (c.tag == 6) {
        auto login = as<VkAccountLoginViewController>(as<QVNavViewController>(panel)->rootViewController());
        ASSERT_TRUE(login);
        EXPECT_TRUE(login->isLogin());
        m->showVkAccountLoginViewController();
        EXPECT_EQ(main->modalController(), panel) << "the login shows once";
      }
      main->dismissQVModalControllerWithAnimated(false);
      TestKit::advance(1);
    }
  }
}

TEST_F(PresenterTest, PhonePanelsArePresentedModally) {
  Start("iphone6plus");
  m->requestViewChangeByTag(6);
  TestKit::advance(1);
  auto shown = as<QVNavViewController>(m->mainViewController()->presentedViewController());
  ASSERT_TRUE(shown);
  EXPECT_TRUE(as<VkAccountLoginViewController>(shown->rootViewController()));
  EXPECT_TRUE(m->isVkAccountLoginPresenting());
  m->showVkAccountLoginViewController();
  EXPECT_EQ(m->mainViewController()->presentedViewController(), shown);
}

// The pending top-ups as a root page: a centred sheet on a tablet, presented
// on a phone, without a navigation wrapper; its back closes it either way.
TEST_F(PresenterTest, ThePendingTopUpsShowAsARootPage) {
  auto entry = NSDictionary::of({{"iapItem"_ns, NSDictionary::of({{"velcoinNum"_ns, box(600)}, {"cnyNum"_ns, box(600)}})},
                                 {"receipt"_ns, NSDictionary::of({{"original-purchase-date-ms"_ns, "1767139200000"_ns}})}});
  for (const char* profile : {"ipad", "iphone6plus"}) {
    SCOPED_TRACE(profile);
    Start(profile);
    m->showRestoreVelcoinViewControllerWithReceipts(NSArray::of({entry}));
    TestKit::advance(1);
    auto main = m->mainViewController();
    const bool tablet = std::string(profile) == "ipad";
    auto screen = as<RestoreVelcoinViewController>(tablet ? Ref<UIViewController>(main->modalController())
                                                          : main->presentedViewController());
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->isRootPage());
    EXPECT_EQ(screen->receipts()->count(), 1u);
    if (tablet) {
      auto frame = screen->view()->convertRect_toView(screen->view()->bounds(), nullptr);
      EXPECT_EQ(frame.size.width, 500);
      EXPECT_EQ(frame.size.height, 600);
    }
    screen->onBackClick();
    TestKit::advance(1);
    EXPECT_FALSE(main->modalController());
    EXPECT_FALSE(main->presentedViewController());
    sandbox_.reset();
  }
}

// Signed out, a vote offers the service's own login, other operations the
// parent company's; the cancel block runs on cancel.
TEST_F(PresenterTest, AccountCheckOffersTheFittingLogin) {
  Start("iphone6plus");
  struct Case {
    const char* operation;
    const char* format;
  };
  for (const Case& c : {Case{"SOCIAL_VOTE_FEED", "SOCIAL_NEED_LOGIN"}, Case{"WEB_REVIEW_REPLY_TO", "SOCIAL_NEED_LOGIN"},
                        Case{"STRING_OK", "SOCIAL_NEED_LOGIN_WITH_VKACCOUNT"}}) {
    SCOPED_TRACE(c.operation);
    auto name = NSLocalizedString(NSString::fromUTF8(c.operation), nullptr);
    int cancelled = 0;
    EXPECT_FALSE(m->checkVkAccountWithOperationName_cancleBlock(name, [&] { ++cancelled; }));
    EXPECT_EQ(AlertMessage(), NSString::stringWithFormat(NSLocalizedString(NSString::fromUTF8(c.format), nullptr), name)->utf8());
    Dismiss(0);
    EXPECT_EQ(cancelled, 1);
  }
  EXPECT_TRUE(CoordinatingMediator::doesOperationSupportSorvelUser(NSLocalizedString("SOCIAL_VOTE_FEED"_ns, nullptr)));
  EXPECT_FALSE(CoordinatingMediator::doesOperationSupportSorvelUser("share"_ns));
  // The other button asks for the login (tag 7 for the parent company's).
  EXPECT_FALSE(m->checkVkAccountWithOperationName("share"_ns));
  Dismiss(1);
  EXPECT_TRUE(m->isVkAccountLoginPresenting());
}

TEST_F(PresenterTest, AppUpdateOffer) {
  Start("iphone6plus");
  EXPECT_FALSE(m->hasAppUpdate());
  m->showAppUpdateMessage();
  EXPECT_EQ(AlertMessage(), "") << "no data: an empty message";
  EXPECT_TRUE(QVAlertViewController::currentAlert());
  Dismiss(0);
  m->setAppUpdateDict(NSDictionary::of({{"update"_ns, NSNumber::numberWithBool(true)},
                                        {"version"_ns, "9.1"_ns},
                                        {"update_log"_ns, "Faster pages"_ns},
                                        {"path"_ns, "https://apps.example/sorvel"_ns}}));
  EXPECT_TRUE(m->hasAppUpdate());
  EXPECT_EQ(m->appUpdateVersion()->utf8(), "9.1");
  m->showAppUpdateMessage();
  EXPECT_EQ(AlertMessage(), "Faster pages");
  Dismiss(1);
  auto opened = UIApplication::sharedApplication()->openedURLs();
  ASSERT_TRUE(opened && opened->count());
  EXPECT_EQ(as<NSURL>(opened->lastObject())->absoluteString()->utf8(), "https://apps.example/sorvel");
  m->setAppUpdateDict(NSDictionary::of({{"update"_ns, NSNumber::numberWithBool(false)}, {"version"_ns, "9.2"_ns}}));
  EXPECT_FALSE(m->hasAppUpdate());
}

// On Wi-Fi with fonts missing the prompt shows once outside the reader;
// never on a cellular network; its download button turns auto-download on.
TEST_F(PresenterTest, FontPromptShowsOnceOnWiFi) {
  Start("iphone6plus");
  int downloads = 0;
  bool missing = true;
  m->promoteDownloadFontIfNeed();
  EXPECT_EQ(AlertMessage(), "") << "no font service: no prompt";
  m->setFontDownloadHooks([&] { return missing; }, [&] { ++downloads; });
  Reachability::setSimulatedStatus(ReachableViaWWAN);
  m->promoteDownloadFontIfNeed();
  EXPECT_EQ(AlertMessage(), "");
  Reachability::setSimulatedStatus(ReachableViaWiFi);
  m->promoteDownloadFontIfNeed();
  EXPECT_EQ(AlertMessage(), L("STRING_DOWNLOAD_FONT_MASSAGE"));
  EXPECT_EQ(QVAlertViewController::currentAlert()->viewType(), 1);
  // The download button turns auto-download on and fetches them all.
  Dismiss(1);
  EXPECT_TRUE(S()->promptAutoDownloadFontsOnce());
  EXPECT_TRUE(S()->autoDownloadFonts());
  EXPECT_EQ(downloads, 1);
  S()->setPromptAutoDownloadFontsOnce(false);
  m->promoteDownloadFontIfNeed();
  EXPECT_EQ(AlertMessage(), "") << "auto-download on: nothing to ask";
  // Outside the reader the prompt never comes back after the first time.
  S()->setAutoDownloadFonts(false);
  S()->setPromptAutoDownloadFontsOnce(true);
  m->promoteDownloadFontIfNeed();
  EXPECT_EQ(AlertMessage(), "");
  (void)missing;
}

// Closing the night mode from the shelf brings back the last day theme and
// lifts the window's dimming.
TEST_F(PresenterTest, NightModeFollowsTheTheme) {
  Start("iphone6plus");
  auto s = S();
  const uint32_t day = s->readingTheme();
  s->setReadingTheme(1);
  s->save();
  if (!s->isNightTheme()) GTEST_SKIP() << "theme 1 is no night theme here";
  m->updateNightModeViews();
  TestKit::runUntilIdle();
  auto before = window->subviews()->count();
  NSNotificationCenter::defaultCenter()->postNotificationName_object("kSwitchNightModeClicked"_ns, nullptr);
  TestKit::advance(1);
  EXPECT_FALSE(s->isNightTheme());
  EXPECT_EQ(s->readingTheme(), s->lastDayReadingTheme());
  (void)day;
  EXPECT_LE(window->subviews()->count(), before);
}

}  // namespace

// The login's answer comes once: YES from a sign-in, NO when the screen
// closes without one or cannot be shown.
TEST_F(PresenterTest, TheLoginAnswersOnce) {
  Start("iphone6plus");
  std::vector<int> answers;
  m->showVkAccountLoginViewControllerWithCompletion([&](bool yes) { answers.push_back(yes); });
  TestKit::advance(1);
  auto shown = as<QVNavViewController>(m->mainViewController()->presentedViewController());
  ASSERT_TRUE(shown);
  m->showVkAccountLoginViewControllerWithCompletion([&](bool yes) { answers.push_back(yes ? 10 : 20); });
  EXPECT_EQ(answers, std::vector<int>{20}) << "a second login is refused at once";
  auto login = as<VkAccountLoginViewController>(shown->rootViewController());
  ASSERT_TRUE(login);
  login->completionBlock()();
  login->completionBlock()();
  EXPECT_EQ(answers, (std::vector<int>{20, 1}));
  login = nullptr;
  shown = nullptr;
  m->mainViewController()->dismissViewControllerAnimated_completion(false, nullptr);
  TestKit::advance(1);
  TestKit::runUntilIdle();
  EXPECT_EQ(answers, (std::vector<int>{20, 1})) << "no second answer when the screen goes";

  std::vector<int> closed;
  m->showVkAccountLoginViewControllerWithCompletion([&](bool yes) { closed.push_back(yes); });
  TestKit::advance(1);
  m->mainViewController()->dismissViewControllerAnimated_completion(false, nullptr);
  TestKit::advance(1);
  TestKit::runUntilIdle();
  EXPECT_EQ(closed, std::vector<int>{0}) << "closed without signing in";
}

TEST(StoreBridgeShell, PageUserTypes) {
  struct Case {
    int32_t classify, fiction;
    NSInteger page;
  } cases[] = {{0, 0, 0}, {0, 2, 0}, {1, 0, 1}, {3, 1, 1}, {2, 0, 2}, {2, 1, 3}, {2, 2, 4}, {2, 7, 4}};
  for (const auto& c : cases)
    EXPECT_EQ(StoreBridgeShell::pageUserType(c.classify, c.fiction), c.page) << c.classify << "," << c.fiction;
}

// A store book bought by nobody signed in asks to sign in first; the
// prompt's buttons open the login and the sign-up panels of the shell.
TEST_F(PresenterTest, TheStoresSignInPromptOpensTheLoginAndTheSignup) {
  Start("iphone6plus");
  // The shell's hooks reach the shared coordinator.
  m = nullptr;
  CoordinatingMediator::resetSharedInstance();
  m = CoordinatingMediator::sharedInstance();
  window->setRootViewController(m->appRootViewController());
  m->requestViewChangeByTag(1);
  TestKit::advance(1.1);
  struct Case {
    const char* name;
    NSInteger button;
    bool login;
  };
  for (const Case& c : {Case{"existing account", 1, true}, Case{"sign up", 2, false}}) {
    SCOPED_TRACE(c.name);
    auto task = StorePurchaseTask::alloc()->initWithBookID_revision_contentType_title_coverURL_bookURL(
        "moby-dick"_ns, "1"_ns, "epub"_ns, "Moby-Dick"_ns, ""_ns, ""_ns);
    task->purchase();
    TestKit::runUntilIdle();
    ASSERT_EQ(AlertMessage(), L("STRING_BOOK_STORE_LOGIN_TO_DOWNLOAD"));
    Dismiss(c.button);
    auto main = m->mainViewController();
    // A phone presents the panel over the main screen.
    auto panel = main ? as<QVNavViewController>(main->presentedViewController()) : nullptr;
    ASSERT_TRUE(panel) << "no panel shown";
    auto form = as<VkAccountLoginViewController>(panel->rootViewController());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->isLogin(), c.login);
    main->dismissViewControllerAnimated_completion(false, nullptr);
    TestKit::advance(1);
  }
  CoordinatingMediator::resetSharedInstance();
}

// A session the service has ended: the requests that meet it bring up one
// login with the expiry message, and signing in there carries on.
TEST_F(PresenterTest, AnExpiredSessionAsksForTheLoginOnceAndSigningInCarriesOn) {
  ServiceFixture service;
  ASSERT_TRUE(service.running());
  service.service().setSetting(AccountRoutes::kIterationsSetting, "1000");
  // The shared coordinator, which signing in reaches, made first: the
  // hooks are the one made last.
  CoordinatingMediator::sharedInstance();
  Start("iphone6plus");
  NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service.baseURL()), kServerCustomURLKey);
  QVServerURL::resetSharedInstance();
  QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
  ASSERT_TRUE(m->mainViewController());
  auto settle = [] {
    for (int i = 0; i < 6; ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::advance(0.1);
      TestKit::runUntilIdle();
    }
  };
  auto hub = AccountManager::sharedManager();
  bool made = false;
  hub->account()->registerWithEmail_password_block_failBlock("reader@example.com"_ns, "a long password"_ns,
                                                             [&] { made = true; }, [](const Ref<NSString>&) {});
  settle();
  ASSERT_TRUE(made);
  ASSERT_TRUE(hub->isLoggedIn());
  ASSERT_FALSE(m->isVkAccountLoginPresenting());

  AccountRoutes::expireSessions(service.service());
  int ok = 0, failed = 0;
  for (int i = 0; i < 2; ++i) hub->account()->checkTokenWithBlock_failBlock([&] { ++ok; }, [&] { ++failed; });
  settle();
  TestKit::advance(1);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(failed, 2) << "each request ends as refused";
  ASSERT_TRUE(m->isVkAccountLoginPresenting());
  auto shown = as<QVNavViewController>(m->mainViewController()->presentedViewController());
  ASSERT_TRUE(shown);
  EXPECT_FALSE(shown->presentedViewController()) << "one login only";
  auto login = as<VkAccountLoginViewController>(shown->rootViewController());
  ASSERT_TRUE(login);
  EXPECT_TRUE(login->isLogin());
  ASSERT_TRUE(login->messageLabel()->text());
  EXPECT_EQ(login->messageLabel()->text()->utf8(), L("TOKEN_EXPIRED_VKACCOUNT_ALERT"));
  EXPECT_SNAPSHOT(window, "app_session_expired_login");

  login->emailField()->setText("reader@example.com"_ns);
  login->passwordField()->setText("a long password"_ns);
  login->submit();
  settle();
  TestKit::advance(1);
  TestKit::runUntilIdle();
  EXPECT_FALSE(m->isVkAccountLoginPresenting()) << "the login closes once signed in";
  EXPECT_TRUE(hub->isLoggedIn());
  hub->account()->checkTokenWithBlock_failBlock([&] { ++ok; }, [&] { ++failed; });
  settle();
  EXPECT_EQ(ok, 1) << "the new session holds";
  EXPECT_EQ(failed, 2);
  EXPECT_FALSE(m->isVkAccountLoginPresenting());

  login = nullptr;
  shown = nullptr;
  NSUserDefaults::standardUserDefaults()->removeObjectForKey(kServerCustomURLKey);
  QVServerURL::resetSharedInstance();
  CoordinatingMediator::resetSharedInstance();
}
