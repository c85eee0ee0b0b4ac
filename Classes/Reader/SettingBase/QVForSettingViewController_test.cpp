#include "Classes/Reader/SettingBase/Header/QVForSettingViewController.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

// Counts the taps its action hears.
class TapCounter : public NSObject {
  NS_CLASS(TapCounter, NSObject)
 public:
  int fired = 0;
  void onTap(const id&) { ++fired; }
  static void registerMethods(NSMethodTable& t) { t.add("onTap:", &TapCounter::onTap); }
};

class SettingBaseTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    MailRecorder::reset();
    Start("iphone6plus");
  }
  void TearDown() override {
    screen = nullptr;
    window = nullptr;
    MailRecorder::reset();
    UITestCase::TearDown();
  }
  void Start(const char* profile) {
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    screen = std::static_pointer_cast<QVForSettingViewController>(QVForSettingViewController::alloc()->init());
    window->setRootViewController(screen);
    screen->view()->setFrame(window->bounds());
    TestKit::runUntilIdle();
  }
  Ref<UIWindow> window;
  Ref<QVForSettingViewController> screen;
};

TEST_F(SettingBaseTest, RemovePostfixOnlyForBookExtensions) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Story.EPUB", "Story"},  // case does not matter
      {"a.b.txt", "a.b"},       // only the last extension goes
      {"scan.Pdf", "scan"},
      {"old.mobi", "old"},
      {"notes.doc", "notes.doc"},  // not a book
      {"README", "README"},
      {"epub", "epub"},  // no dot at all
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QVForSettingViewController::removePostfix(NSString::fromUTF8(c.in))->utf8(), c.out) << c.in;
  }
}

TEST_F(SettingBaseTest, ShareTextAppendsThePartsPresent) {
  auto share = [](const char* name, const char* url, const char* author, const char* abstract) {
    auto ns = [](const char* s) { return s ? NSString::fromUTF8(s) : Ref<NSString>(); };
    return QVForSettingViewController::constructBookShareTextForWeixin_withBookUrl_withAuthor_withAbstract(
        ns(name), ns(url), ns(author), ns(abstract));
  };
  auto head = NSString::stringWithFormat(
                  NSBundle::mainBundle()->localizedStringForKey_value_table("STRING_WEIXIN_SHARE_LOCAL_BOOK"_ns, ""_ns,
                                                                           nullptr),
                  "Moby Dick"_ns)
                  ->utf8();
  EXPECT_EQ(share("Moby Dick", "http://x/1", "Melville", nullptr)->utf8(), head + " Melville http://x/1");
  EXPECT_EQ(share("Moby Dick", "http://x/1", "Melville", "A whale.")->utf8(), head + " Melville A whale. http://x/1");
  EXPECT_EQ(share("Moby Dick", nullptr, "", nullptr)->utf8(), head);
  EXPECT_FALSE(share(nullptr, "http://x/1", "Melville", "A whale."));
  EXPECT_FALSE(share("", "http://x/1", "Melville", nullptr));
}

TEST_F(SettingBaseTest, IndicatorsAreBuiltHiddenAtTheirPlaces) {
  auto c = screen->centerIndicatorView();
  auto b = screen->bottomIndicatorView();
  ASSERT_TRUE(c && b);
  // 414 x 736 points.
  EXPECT_EQ(c->frame(), CGRectMake(117, 343, 180, 40));
  EXPECT_EQ(b->frame(), CGRectMake(117, 656, 180, 40));
  EXPECT_EQ(c->autoresizingMask(), UIViewAutoresizing(1 | 4 | 8 | 32));
  EXPECT_EQ(b->autoresizingMask(), UIViewAutoresizing(1 | 4 | 8));
  EXPECT_EQ(c->alpha(), 0);
  EXPECT_EQ(b->alpha(), 0);

  screen->showIndicatorWithString("Saved"_ns);
  auto shown = [](const Ref<UIView>& v) { return v->layer()->presentationLayer()->opacity(); };
  TestKit::advance(0.6);
  EXPECT_EQ(shown(c), 1);
  TestKit::advance(0.8);
  EXPECT_EQ(shown(c), 1);  // held until 1.5 s after the start
  TestKit::advance(0.7);
  EXPECT_EQ(shown(c), 0);
  EXPECT_EQ(c->alpha(), 0);

  screen->showBottomIndicatorWithString("Loading"_ns);
  TestKit::advance(5);
  EXPECT_EQ(shown(b), 1);
  EXPECT_EQ(b->alpha(), 1);
  screen->hideBottomIndicator();
  EXPECT_EQ(b->alpha(), 0);

  // A later subview does not bury the tips.
  screen->view()->addSubview(UIView::alloc()->initWithFrame(screen->view()->bounds()));
  screen->viewWillAppear(false);
  auto subs = screen->view()->subviews();
  EXPECT_TRUE(subs->containsObject(c) && subs->containsObject(b));
  EXPECT_TRUE(subs->lastObject() == c || subs->lastObject() == b);
}

TEST_F(SettingBaseTest, FeedbackSubjectNamesVersionAndDevice) {
  // A bundle of version 4.2.1 without string tables, on an iPhone7,2 with 9.3.
  test_support::TestFolder root("setting-subject");
  NSPropertyListSerialization::writePropertyList_toFile(
      NSDictionary::of({{"CFBundleShortVersionString"_ns, "4.2.1"_ns}}),
      nsstr(root.file("Info.plist")), nullptr);
  NSBundle::setMainBundlePath(nsstr(root.path().string()));
  TestKit::useProfile("iphone6");
  EXPECT_EQ(QVForSettingViewController::feedbackMailSubject()->utf8(),
            "STRING_SORVEL_GENERAL_EDITION for iOS 4.2.1 (iPhone7,2, iPhone OS 9.3)");
  NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
}

TEST_F(SettingBaseTest, FeedbackUsesTheComposerWhenMailCanBeSent) {
  MailRecorder::setCanSendMail(true);
  screen->settingViewControllerFeedbackClick(nullptr);
  auto composer = MailRecorder::last();
  ASSERT_TRUE(composer);
  EXPECT_TRUE(std::dynamic_pointer_cast<QVMailComposeViewController>(composer));
  EXPECT_EQ(composer->subject()->utf8(), QVForSettingViewController::feedbackMailSubject()->utf8());
  ASSERT_EQ(composer->toRecipients()->count(), 1u);
  EXPECT_EQ(as<NSString>(composer->toRecipients()->objectAtIndex(0))->utf8(),
            QVForSettingViewController::feedbackAddress()->utf8());
  EXPECT_EQ(composer->messageBody()->utf8(), "\n");
  EXPECT_FALSE(composer->isHTML());
  EXPECT_EQ(screen->mailComposer(), composer);
  ASSERT_TRUE(MailRecorder::finishLast(MFMailComposeResultCancelled));
  EXPECT_FALSE(screen->mailComposer());
  EXPECT_FALSE(composer->mailComposeDelegate().lock());
  auto opened = UIApplication::sharedApplication()->openedURLs();
  EXPECT_TRUE(!opened || opened->count() == 0);
}

TEST_F(SettingBaseTest, FeedbackWithoutMailOpensAnEscapedMailto) {
  MailRecorder::setCanSendMail(false);
  screen->settingViewControllerFeedbackClick(nullptr);
  EXPECT_TRUE(MailRecorder::composers().empty());
  auto opened = UIApplication::sharedApplication()->openedURLs();
  ASSERT_EQ(opened->count(), 1u);
  auto url = as<NSURL>(opened->objectAtIndex(0))->absoluteString()->utf8();
  EXPECT_EQ(url.rfind("mailto:", 0), 0u) << url;
  // The address's "@", the subject's blanks, brackets and commas, and the
  // body's line feed are escaped, so only our two fields are in the query.
  EXPECT_NE(url.find("%40"), std::string::npos) << url;
  EXPECT_NE(url.find("%20for%20iOS%20"), std::string::npos) << url;
  EXPECT_NE(url.find("%28"), std::string::npos) << url;
  EXPECT_NE(url.find("%2C%20"), std::string::npos) << url;
  EXPECT_NE(url.find("&body=%0A"), std::string::npos) << url;
  EXPECT_EQ(url.find(' '), std::string::npos) << url;
  EXPECT_EQ(std::count(url.begin(), url.end(), '&'), 1) << url;
  EXPECT_EQ(std::count(url.begin(), url.end(), '?'), 1) << url;
}

TEST_F(SettingBaseTest, HelpResetsEveryHelpFlag) {
  test_support::TestSandbox sandbox("setting-base");
  AccountManager::resetSharedManager();
  auto settings = AccountManager::sharedManager()->userSetting();
  ASSERT_TRUE(settings);
  settings->setHelpReading(true);
  settings->setHelpBookShelf(true);
  settings->setHelpComicDoubleClick(true);
  settings->setHelpReadingFingerDown(true);
  settings->setHelpReadingFingerUp(true);
  settings->setHelpReadingTwoFingersRight(true);
  settings->setHelpReadingTwoFingersUpAndDown(true);
  screen->settingViewControllerHelpClick(nullptr);
  EXPECT_FALSE(settings->helpReading());
  EXPECT_FALSE(settings->helpBookShelf());
  EXPECT_FALSE(settings->helpComicDoubleClick());
  EXPECT_FALSE(settings->helpReadingFingerDown());
  EXPECT_FALSE(settings->helpReadingFingerUp());
  EXPECT_FALSE(settings->helpReadingTwoFingersRight());
  EXPECT_FALSE(settings->helpReadingTwoFingersUpAndDown());
  // Saved: a fresh read of the file says the same.
  auto again = UserSettings::alloc()->initWithAccountManager(AccountManager::sharedManager());
  EXPECT_FALSE(again->helpReading());
  EXPECT_FALSE(again->helpBookShelf());
  settings = nullptr;
  again = nullptr;
  AccountManager::resetSharedManager();
}

TEST_F(SettingBaseTest, TapOutsideADismissablePanelClosesItAndIsNeverTaken) {
  auto child = QVViewController::alloc()->init();
  screen->modalController_withRect_roundRect_inView_canTapDismissModal(child, CGRectMake(40, 100, 300, 200), true,
                                                                       screen->view(), true);
  TestKit::runUntilIdle();
  ASSERT_EQ(screen->modalController(), child);
  // A tap recognizer of the screen's view with the screen as its delegate,
  // and a counter of what still reaches the view below.
  auto recognizer = UITapGestureRecognizer::alloc()->initWithTarget_action(nullptr, SEL());
  recognizer->setDelegate(Weak<UIGestureRecognizerDelegate>(screen));
  screen->view()->addGestureRecognizer(recognizer);
  auto below = UIButton::buttonWithType(UIButtonTypeCustom);
  below->setFrame(CGRectMake(0, 0, 40, 40));
  screen->view()->insertSubview_atIndex(below, 0);
  auto counter = TapCounter::new_();
  below->addTarget_action_forControlEvents(counter, "onTap:", UIControlEventTouchUpInside);
  // Inside the panel: stays open.
  TestKit::tap(TestKit::pointIn(child->view(), CGPointMake(150, 100)));
  TestKit::advance(0.5);
  EXPECT_EQ(screen->modalController(), child);
  // Outside, on the button below: the panel closes and the button still fires.
  TestKit::tap(TestKit::centerOf(below));
  TestKit::advance(0.5);
  EXPECT_FALSE(screen->modalController());
  EXPECT_EQ(counter->fired, 1);
  EXPECT_EQ(recognizer->state(), UIGestureRecognizerStatePossible);
}

TEST_F(SettingBaseTest, ClearAllDismissesTheTopScreensPanel) {
  auto nav = UINavigationController::alloc()->initWithRootViewController(screen);
  window->setRootViewController(nav);
  auto top = QVViewController::alloc()->init();
  nav->pushViewController_animated(top, false);
  TestKit::runUntilIdle();
  auto child = QVViewController::alloc()->init();
  top->modalController_withRect_roundRect_inView(child, CGRectMake(40, 100, 300, 200), true, top->view());
  TestKit::runUntilIdle();
  ASSERT_EQ(top->modalController(), child);
  screen->settingViewControllerAccountLogoutFinish(nullptr);
  TestKit::advance(1);
  EXPECT_FALSE(top->modalController());
}

// Hears the login answers the form's end leads to.
class LoginHearer : public QVForSettingViewController {
  NS_CLASS(LoginHearer, QVForSettingViewController)
 public:
  int logins = 0;
  void settingViewControllerAccountLoginFinish(const Ref<UIViewController>& sheet) override {
    ++logins;
    QVForSettingViewController::settingViewControllerAccountLoginFinish(sheet);
  }
};

TEST_F(SettingBaseTest, AClosedSignInFormGoesWithoutALogin) {
  auto hearer = std::static_pointer_cast<LoginHearer>(LoginHearer::alloc()->init());
  window->setRootViewController(hearer);
  hearer->view()->setFrame(window->bounds());
  TestKit::runUntilIdle();
  auto form = std::static_pointer_cast<VkAccountLoginViewController>(VkAccountLoginViewController::alloc()->init());
  form->setDelegate(hearer);
  auto nav = UINavigationController::alloc()->initWithRootViewController(form);
  hearer->presentViewController_animated_completion(nav, false, nullptr);
  TestKit::runUntilIdle();
  ASSERT_TRUE(hearer->presentedViewController());
  // Nobody signed in: the form is taken away and no login is handled.
  hearer->accountViewControllerDidFinish(form);
  TestKit::advance(1);
  EXPECT_FALSE(hearer->presentedViewController());
  EXPECT_EQ(hearer->logins, 0);
}

}  // namespace
