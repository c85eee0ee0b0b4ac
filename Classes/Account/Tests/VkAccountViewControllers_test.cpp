// The account screens against the test's service: the form signs up and
// in, shows what failed and keeps no password; snapshots of the sign-in
// form on a large phone and a tablet.
#include <gtest/gtest.h>

#include "Classes/Account/Header/VkAccountViewControllers.h"
#include "Classes/Account/Tests/AccountTestSupport.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"

namespace {

using account_test::AccountTestCase;

// The text a key has in the profile's language; the key when it has none.
std::string localized(const char* key) {
  auto t = NSLocalizedString(NSString::fromUTF8(key), nullptr)->utf8();
  EXPECT_NE(t, key) << "no text for " << key;
  return t;
}

class Presenter : public NSObject, public VkAccountViewControllerDelegate {
  NS_CLASS(Presenter, NSObject)
 public:
  int finished = 0;
  void accountViewControllerDidFinish(const Ref<UIViewController>&) override { ++finished; }
};

class AccountScreensTest : public AccountTestCase {
 protected:
  void SetUp() override {
    AccountTestCase::SetUp();
    // The app's string tables beside the test's Info.plist.
    for (const auto& e : std::filesystem::directory_iterator(SORVEL_APP_BUNDLE))
      if (e.path().extension() == ".lproj")
        std::filesystem::copy(e.path(), dir_ / "Bundle" / e.path().filename(),
                              std::filesystem::copy_options::recursive);
    NSBundle::setMainBundlePath(NSString::fromUTF8((dir_ / "Bundle").string()));
    service_ = std::make_unique<ServiceFixture>();
    service_->service().setSetting(AccountRoutes::kIterationsSetting, "1000");
    service_->service().setSetting(AccountRoutes::kDeviceKeySetting, account_test::kDeviceKey);
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service_->baseURL()),
                                                             kServerCustomURLKey);
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    AccountManager::sharedManager()->postInit();
  }
  void TearDown() override {
    NetEngine::shared().waitUntilIdle();
    service_.reset();
    AccountTestCase::TearDown();
  }
  // The screen in a navigation controller at the root of a new window.
  Ref<VkAccountLoginViewController> show(bool isLogin, int* completed) {
    auto screen = VkAccountLoginViewController::new_();
    screen->setIsLogin(isLogin);
    screen->setIsRootPage(true);
    screen->setDelegate(presenter_);
    screen->setCompletionBlock([completed] { ++*completed; });
    window_ = TestKit::makeKeyWindow();
    window_->setRootViewController(UINavigationController::alloc()->initWithRootViewController(screen));
    TestKit::runUntilIdle();
    return screen;
  }
  void send(const Ref<VkAccountLoginViewController>& screen, const char* email, const char* password) {
    screen->emailField()->setText(NSString::fromUTF8(email));
    screen->passwordField()->setText(NSString::fromUTF8(password));
    TestKit::tap(screen->submitButton());
    NetEngine::shared().waitUntilIdle();
    TestKit::runUntilIdle();
  }
  std::unique_ptr<ServiceFixture> service_;
  Ref<Presenter> presenter_ = Presenter::new_();
  Ref<UIWindow> window_;
};

TEST_F(AccountScreensTest, FormSignsUpAndIn) {
  int completed = 0;
  auto signUp = show(false, &completed);
  EXPECT_EQ(signUp->title()->utf8(), localized("ACCOUNT_REGISTER_TITLE"));
  EXPECT_TRUE(signUp->passwordField()->isSecureTextEntry());
  send(signUp, "reader@example.com", "correct horse");
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(presenter_->finished, 1);
  EXPECT_TRUE(AccountManager::sharedManager()->isLoggedIn());
  EXPECT_EQ(signUp->passwordField()->text() ? signUp->passwordField()->text()->length() : 0u, 0u);

  int done = 0;
  AccountManager::sharedManager()->account()->logoutWithBlock([&done] { ++done; });
  NetEngine::shared().waitUntilIdle();
  TestKit::runUntilIdle();
  ASSERT_EQ(done, 1);

  // Sign in: the last address is filled in; a failure shows its text and
  // lets the user try again.
  completed = 0;
  auto signIn = show(true, &completed);
  EXPECT_EQ(signIn->title()->utf8(), localized("ACCOUNT_LOGIN_TITLE"));
  EXPECT_EQ(signIn->emailField()->text()->utf8(), "reader@example.com");
  struct Case {
    const char* password;
    const char* message;  // its key
  } cases[] = {
      {"wrong horse", "ACCOUNT_ERROR_MSG_WRONG_PWD"},
      {"", "ACCOUNT_ERROR_MSG_INVALID_INPUT"},
  };
  for (const auto& c : cases) {
    send(signIn, "reader@example.com", c.password);
    EXPECT_EQ(completed, 0) << c.password;
    EXPECT_FALSE(AccountManager::sharedManager()->isLoggedIn()) << c.password;
    EXPECT_EQ(signIn->messageLabel()->text()->utf8(), localized(c.message));
    EXPECT_TRUE(signIn->submitButton()->isEnabled());
  }
  send(signIn, "reader@example.com", "correct horse");
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(presenter_->finished, 2);
  EXPECT_TRUE(AccountManager::sharedManager()->isLoggedIn());
  EXPECT_FALSE(signIn->messageLabel()->text() && signIn->messageLabel()->text()->length());
}

// A name without "@" signs in the passport account of that name, which has
// the cloud space; a wrong password there fails like an e-mail's.
TEST_F(AccountScreensTest, FormSignsPassportAccountsIn) {
  ASSERT_TRUE(AccountRoutes::addPassportUser(service_->service(), "reader", "correct horse"));
  int completed = 0;
  auto signIn = show(true, &completed);
  send(signIn, "reader", "wrong horse");
  EXPECT_EQ(completed, 0);
  EXPECT_FALSE(AccountManager::sharedManager()->isLoggedIn());
  EXPECT_EQ(signIn->messageLabel()->text()->utf8(), localized("ACCOUNT_ERROR_MSG_WRONG_PWD"));
  send(signIn, "reader", "correct horse");
  EXPECT_EQ(completed, 1);
  ASSERT_TRUE(AccountManager::sharedManager()->isLoggedIn());
  EXPECT_TRUE(AccountManager::sharedManager()->accountSetting()->isVkAccount());
}

TEST_F(AccountScreensTest, MigrationAndEditorAreTitled) {
  auto migrate = VkAccountMigrateViewController::new_();
  auto edit = VkAccountEditViewController::new_();
  edit->setIsRootPage(true);
  migrate->setDelegate(presenter_);
  migrate->view();
  edit->view();
  EXPECT_EQ(migrate->title()->utf8(), localized("ACCOUNT_MIGRATE_TITLE"));
  EXPECT_EQ(edit->title()->utf8(), localized("ACCOUNT_EDIT_TITLE"));
  EXPECT_TRUE(edit->isRootPage());
  EXPECT_EQ(migrate->delegate().lock(), presenter_);
}

TEST_F(AccountScreensTest, SignInSnapshots) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::reset();
    TestKit::useProfile(profile);
    int completed = 0;
    auto screen = show(true, &completed);
    screen->emailField()->setText("reader@example.com"_ns);
    send(screen, "reader@example.com", "wrong horse");
    EXPECT_SNAPSHOT(window_, "account_sign_in") << profile;
  }
}

}  // namespace
