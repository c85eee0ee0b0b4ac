#include "Classes/App/Header/CoordinatingMediator.h"

#include <gtest/gtest.h>

#include "Classes/Fiction/Header/QVFictionAutoPaySettingViewController.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Setting/Header/SettingViewController.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIViewController.h"
#include "Platform/UIKit/Header/UITextField.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

// A coordinator whose presenters and book opening are recorded.
class Recorder : public CoordinatingMediator {
  NS_CLASS(Recorder, CoordinatingMediator)
 public:
  std::vector<std::string> calls;
  // Each opening answers the next of these; nil screen = failure text.
  std::vector<std::pair<bool, std::string>> openings;
  std::vector<BookOpeningRequest> requests;
  void showSettingViewController() override { calls.push_back("settings"); }
  void showVkAccountLoginViewController() override { calls.push_back("vklogin"); }
  void showSignupViewController() override { calls.push_back("signup"); }
  void showAccountMigrateViewController() override { calls.push_back("migrate"); }
  void showAccountEditViewController(bool root) override { calls.push_back(root ? "edit:root" : "edit"); }
  void openBook_withAnimation(const Ref<NSDictionary>&, bool animated) override {
    calls.push_back(animated ? "open:animated" : "open");
  }
  Ref<UIViewController> makeReadingScreen(const BookOpeningRequest& r, Ref<NSString>* error) override {
    requests.push_back(r);
    if (openings.empty()) return nullptr;
    auto [ok, text] = openings.front();
    openings.erase(openings.begin());
    if (ok) return UIViewController::alloc()->init();
    *error = text.empty() ? nullptr : NSLocalizedString(NSString::fromUTF8(text), nullptr);
    return nullptr;
  }
};

// The alert on screen: its message, its buttons (cancel first).
std::string AlertMessage() {
  auto a = QVAlertViewController::currentAlert();
  return a && a->message() ? a->message()->utf8() : "";
}
size_t AlertButtons() {
  auto a = QVAlertViewController::currentAlert();
  if (!a) return 0;
  return (a->cancelButtonTitle() ? 1 : 0) + (a->otherButtons() ? a->otherButtons()->count() : 0);
}
// Types into the alert's field, if it has one, and presses a button.
void PressAlert(NSInteger button, const char* typed = nullptr) {
  auto a = QVAlertViewController::currentAlert();
  ASSERT_TRUE(a);
  if (typed) {
    ASSERT_TRUE(a->subViews() && a->subViews()->count());
    auto field = as<UITextField>(a->subViews()->firstObject());
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->isSecureTextEntry());
    field->setText(NSString::fromUTF8(typed));
  }
  QVAlertViewController::dismissWithClickedButtonIndex(button);
  TestKit::advance(1);
  TestKit::runUntilIdle();
}

class CoordinatorTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    TestKit::useProfile("iphone6plus");
    window = TestKit::makeKeyWindow();
    m = std::static_pointer_cast<Recorder>(Recorder::alloc()->init());
    window->setRootViewController(m->appRootViewController());
    TestKit::runUntilIdle();
  }
  // Leaves the splash for the main screen, on the shelf page.
  void PastSplash() {
    m->requestViewChangeByTag(1);
    TestKit::advance(1.1);
    TestKit::runUntilIdle();
    ASSERT_EQ(m->activeControllerType(), 1);
  }
  Ref<UIWindow> window;
  Ref<Recorder> m;
};

TEST_F(CoordinatorTest, StartsOnTheSplash) {
  EXPECT_EQ(m->activeControllerType(), 11);
  EXPECT_EQ(m->lastActiveContrllerType(), 0);
  EXPECT_FALSE(m->finishedStart());
  EXPECT_EQ(m->appRootViewController()->topViewController(), m->splashViewController());
  EXPECT_EQ(m->activeViewController(), m->splashViewController());
  EXPECT_EQ(m->defaultNavViewController(), m->appRootViewController());
  EXPECT_EQ(CoordinatingMediator::appInitQueue()->label(), "com.sorvel.initqueue");
}

// Changes asked while the splash is up wait for its completion; the last
// one wins, and the fade lasts 0.5 s.
TEST_F(CoordinatorTest, SplashDefersTheLastChange) {
  m->requestViewChangeByTag_parameters(2, NSDictionary::of({{"bookid"_ns, "b1"_ns}}));
  m->requestViewChangeByTag(13);
  EXPECT_EQ(m->activeControllerType(), 11);
  TestKit::advance(0.9);
  EXPECT_EQ(m->appRootViewController()->topViewController(), m->splashViewController());
  TestKit::advance(0.2);
  TestKit::runUntilIdle();
  ASSERT_TRUE(m->mainViewController());
  EXPECT_EQ(m->appRootViewController()->topViewController(), m->mainViewController());
  EXPECT_EQ(m->activeControllerType(), 13);
  EXPECT_EQ(m->mainViewController()->selectedIndex(), 0);
  EXPECT_FALSE(m->mainViewController()->lastStorePage());
  EXPECT_FALSE(m->finishedStart());
  TestKit::advance(0.5);
  EXPECT_TRUE(m->finishedStart());
  // No second hand-off once started.
  bool ran = false;
  m->doWelcomeAndPerformAction_animationDuring([&] { ran = true; }, 0);
  EXPECT_FALSE(ran);
}

TEST_F(CoordinatorTest, TagTable) {
  PastSplash();
  struct Case {
    int32_t tag;
    Ref<NSDictionary> params;
    std::string call;  // "" = no presenter
    int32_t type;      // active type after
  };
  std::vector<Case> cases = {
      {5, nullptr, "settings", 1},
      {6, nullptr, "vklogin", 1},
      {7, nullptr, "vklogin", 1},
      {8, nullptr, "signup", 1},
      {9, nullptr, "migrate", 1},
      {10, nullptr, "edit:root", 1},
      {10, NSDictionary::of({{"x"_ns, "1"_ns}}), "edit", 1},
      {10, NSDictionary::of({{"is_rootpage"_ns, "0"_ns}}), "edit:root", 1},
      {11, nullptr, "", 1},
      {12, nullptr, "", 1},
      {0, nullptr, "", 1},
      {99, nullptr, "", 1},
      {-3, nullptr, "", 1},
      {13, nullptr, "", 13},
      {2, nullptr, "", 2},
      {1, nullptr, "", 1},
      {3, nullptr, "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    m->calls.clear();
    m->requestViewChangeByTag_parameters(c.tag, c.params);
    TestKit::runUntilIdle();
    EXPECT_EQ(m->calls.empty() ? "" : m->calls.back(), c.call);
    EXPECT_EQ(m->activeControllerType(), c.type);
    EXPECT_EQ(m->appRootViewController()->topViewController(), m->mainViewController());
  }
}

TEST_F(CoordinatorTest, StorePages) {
  PastSplash();
  auto main = m->mainViewController();
  auto api = QVServerURL::sharedInstance()->apiRoot();
  struct Case {
    Ref<NSDictionary> params;
    const char* page;  // nullptr = none shown
  };
  auto inStore = NSString::stringWithFormat("%@hs/x%%20y", api);
  std::vector<Case> cases = {
      {NSDictionary::of({{"bookid"_ns, "7"_ns}, {"fictionid"_ns, "9"_ns}}), "fiction:9"},
      {NSDictionary::of({{"bookid"_ns, "7"_ns}}), "book:7"},
      {NSDictionary::of({{"pageurl"_ns, inStore}}), nullptr},
      {NSDictionary::of({{"pageurl"_ns, "https://elsewhere.example/p"_ns}}), nullptr},
  };
  if (api) cases[2].page = "";  // checked below with the decoded text
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    m->requestViewChangeByTag(1);
    auto before = main->lastStorePage();
    m->requestViewChangeByTag_parameters(2, cases[i].params);
    EXPECT_EQ(main->selectedIndex(), 1);
    EXPECT_EQ(m->activeControllerType(), 2);
    auto page = main->lastStorePage();
    if (!cases[i].page) {
      EXPECT_EQ(page, before);
    } else if (i == 2) {
      EXPECT_EQ(page->utf8(), "url:" + api->utf8() + "hs/x y");
    } else {
      EXPECT_EQ(page->utf8(), cases[i].page);
    }
  }
  // A link off the service goes to the system, not the store's web view.
  auto opened = UIApplication::sharedApplication()->openedURLs();
  ASSERT_TRUE(opened && opened->count());
  EXPECT_EQ(as<NSURL>(opened->lastObject())->absoluteString()->utf8(), "https://elsewhere.example/p");
}

TEST_F(CoordinatorTest, OpeningContextIsRead) {
  struct Case {
    Ref<NSDictionary> context;
    NSInteger note, chapter, paragraph, atom;
  };
  auto n = [](NSInteger v) -> id { return NSNumber::numberWithInteger(v); };
  std::vector<Case> cases = {
      {NSDictionary::of({{"book_id"_ns, "b"_ns}}), -1, -1, 0, 0},
      {NSDictionary::of({{"book_id"_ns, "b"_ns}, {"note_index"_ns, ""_ns}}), -1, -1, 0, 0},
      {NSDictionary::of({{"book_id"_ns, "b"_ns}, {"note_index"_ns, "3"_ns}}), 3, -1, 0, 0},
      {NSDictionary::of({{"book_id"_ns, "b"_ns}, {"flow_position"_ns, NSArray::of({n(2), n(5), n(7)})}}), -1, 2, 5, 7},
      {NSDictionary::of({{"book_id"_ns, "b"_ns}, {"flow_position"_ns, NSArray::of({n(2), n(5)})}}), -1, -1, 0, 0},
      {NSDictionary::of({{"book_id"_ns, "b"_ns}, {"flow_position"_ns, NSArray::of({n(2), "x"_ns, n(1)})}}), -1, -1, 0,
       0},
  };
  for (const auto& c : cases) {
    auto r = BookOpeningRequest::fromContext(c.context);
    EXPECT_EQ(r.noteIndex, c.note);
    EXPECT_EQ(r.chapter, c.chapter);
    EXPECT_EQ(r.paragraph, c.paragraph);
    EXPECT_EQ(r.atom, c.atom);
  }
}

// Reading asked while the splash is up: the hand-off runs first, so the
// recorded context keeps type 1 as where reading started.
TEST_F(CoordinatorTest, ReadingFromTheSplash) {
  m->openings = {{true, ""}};
  m->requestViewChangeByTag_parameters(4, NSDictionary::of({{"book_id"_ns, "b1"_ns}}));
  EXPECT_EQ(m->activeControllerType(), 4);
  EXPECT_EQ(m->lastActiveContrllerType(), 1);
  auto recorded = m->openingBookContext();
  ASSERT_TRUE(recorded);
  EXPECT_EQ(as<NSNumber>(recorded->objectForKey("last_controller_type"_ns))->integerValue(), 1);
  EXPECT_EQ(m->activeViewController(), m->readingViewController());
  EXPECT_EQ(m->calls, std::vector<std::string>{"open:animated"});
  // A second tag 4 while reading is ignored.
  m->requestViewChangeByTag_parameters(4, NSDictionary::of({{"book_id"_ns, "b2"_ns}}));
  EXPECT_EQ(m->requests.size(), 1u);
  // The store closes the book first; the page follows the plain pop.
  m->requestViewChangeByTag(2);
  EXPECT_FALSE(m->readingViewController());
  EXPECT_TRUE(m->openingBookContext());
  TestKit::advance(0.35);
  TestKit::runUntilIdle();
  EXPECT_FALSE(m->openingBookContext());
  EXPECT_EQ(m->activeControllerType(), 2);
}

TEST_F(CoordinatorTest, FailedOpenings) {
  PastSplash();
  struct Case {
    std::string error;  // key of the message text
    std::string message;
    size_t buttons;
  };
  std::vector<Case> cases = {
      {"", "STRING_READING_OPEN_BOOK_FAIL", 1},
      {"STRING_READING_FILE_DELETED", "STRING_READING_FILE_DELETED", 1},
      {"STRING_BOOK_STORE_UNSUPPORTED_FORMAT_MSG", "STRING_BOOK_STORE_UNSUPPORTED_FORMAT_MSG", 2},
      {"STRING_READING_NEED_READ_PASSWORD", "STRING_READING_NEED_READ_PASSWORD", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    m->openings = {{false, c.error}};
    auto context = NSDictionary::of({{"book_id"_ns, "b1"_ns}});
    m->requestViewChangeByTag_parameters(4, context);
    EXPECT_EQ(m->activeControllerType(), 1);
    EXPECT_EQ(m->openingBookContext(), context);
    EXPECT_EQ(AlertMessage(), NSLocalizedString(NSString::fromUTF8(c.message), nullptr)->utf8());
    EXPECT_EQ(AlertButtons(), c.buttons);
    PressAlert(0);
    EXPECT_FALSE(QVAlertViewController::currentAlert());
  }
  // The deleted file's notice goes out only on the button.
  int notices = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      kSorvelCCTRequestRemoveBook, nullptr, nullptr, [&](const Ref<NSNotification>&) { ++notices; });
  m->openings = {{false, "STRING_READING_FILE_DELETED"}};
  m->requestViewChangeByTag_parameters(4, NSDictionary::of({{"book_id"_ns, "gone"_ns}}));
  EXPECT_EQ(notices, 0);
  PressAlert(0);
  EXPECT_EQ(notices, 1);
  NSNotificationCenter::defaultCenter()->removeObserver(token);

  // Two failures at once: the second alert waits for the first.
  m->openings = {{false, ""}, {false, "STRING_READING_FILE_DELETED"}};
  m->requestViewChangeByTag_parameters(4, NSDictionary::of({{"book_id"_ns, "a"_ns}}));
  m->requestViewChangeByTag_parameters(4, NSDictionary::of({{"book_id"_ns, "b"_ns}}));
  EXPECT_EQ(AlertMessage(), NSLocalizedString("STRING_READING_OPEN_BOOK_FAIL"_ns, nullptr)->utf8());
  EXPECT_FALSE(m->appRootViewController()->shouldAutorotate());
  PressAlert(0);
  EXPECT_EQ(AlertMessage(), NSLocalizedString("STRING_READING_FILE_DELETED"_ns, nullptr)->utf8());
  PressAlert(0);
  EXPECT_TRUE(m->appRootViewController()->shouldAutorotate());
}

// A wrong password asks again; the right one opens the book; cancel ends it.
TEST_F(CoordinatorTest, PasswordAskedUntilItOpens) {
  PastSplash();
  m->openings = {{false, "STRING_READING_NEED_READ_PASSWORD"},
                 {false, "STRING_READING_NEED_READ_PASSWORD"},
                 {true, ""}};
  m->requestViewChangeByTag_parameters(4, NSDictionary::of({{"book_id"_ns, "pdf"_ns}}));
  auto alert = QVAlertViewController::currentAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->alertViewWidth(), 260);
  auto field = as<UITextField>(alert->subViews()->firstObject());
  ASSERT_TRUE(field);
  EXPECT_TRUE(field->isFirstResponder());
  PressAlert(1, "master");
  EXPECT_FALSE(field->isFirstResponder());
  ASSERT_TRUE(QVAlertViewController::currentAlert());
  EXPECT_EQ(m->requests.back().password->utf8(), "master");
  PressAlert(1, "view");
  EXPECT_FALSE(QVAlertViewController::currentAlert());
  EXPECT_EQ(m->requests.back().password->utf8(), "view");
  EXPECT_EQ(m->activeControllerType(), 4);

  m->requestViewChangeByTag(1);
  m->openings = {{false, "STRING_READING_NEED_READ_PASSWORD"}};
  m->requestViewChangeByTag_parameters(4, NSDictionary::of({{"book_id"_ns, "pdf"_ns}}));
  auto asked = m->requests.size();
  PressAlert(0, "ignored");
  EXPECT_FALSE(QVAlertViewController::currentAlert());
  EXPECT_EQ(m->requests.size(), asked);
  EXPECT_EQ(m->activeControllerType(), 1);
}

TEST_F(CoordinatorTest, MainPagesSetTheActiveType) {
  PastSplash();
  auto main = m->mainViewController();
  auto shared = m;
  for (auto [index, type] : std::vector<std::pair<NSInteger, int32_t>>{{0, 13}, {1, 2}, {2, 1}}) {
    main->setSelectedIndex(index);
    EXPECT_EQ(shared->activeControllerType(), type);
  }
}

// Phones turn only on the reading screen; the iPad always turns.
TEST_F(CoordinatorTest, RootOrientations) {
  auto root = m->appRootViewController();
  EXPECT_EQ(root->supportedInterfaceOrientations(), 2u);
  EXPECT_TRUE(root->shouldAutorotate());
  m->openings = {{true, ""}};
  m->requestViewChangeByTag_parameters(4, NSDictionary::of({{"book_id"_ns, "b1"_ns}}));
  EXPECT_EQ(root->supportedInterfaceOrientations(), 26u);
  TestKit::useProfile("ipad");
  m->setActiveControllerType(1);
  EXPECT_EQ(root->supportedInterfaceOrientations(), 30u);
}

}  // namespace

// The settings screen's rows reach the screens of modules above it through
// the makers the coordinator installs.
TEST_F(CoordinatorTest, SettingsRowsOpenTheAppsScreens) {
  auto settings = SettingViewController::new_();
  auto nav = UINavigationController::alloc()->initWithRootViewController(settings);
  window->setRootViewController(nav);
  TestKit::runUntilIdle();
  struct Case {
    const char* row;
    std::function<Ref<UIButton>()> button;
    std::function<bool(const Ref<UIViewController>&)> pushed;
  };
  const Case cases[] = {
      {"automatic payment", [&] { return settings->autoPayRow(); },
       [](const Ref<UIViewController>& c) { return bool(as<QVFictionAutoPaySettingViewController>(c)); }},
      {"about", [&] { return settings->aboutRow(); },
       [](const Ref<UIViewController>& c) { return bool(c) && !as<SettingViewController>(c); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    TestKit::tap(c.button());
    TestKit::advance(0.5);
    TestKit::runUntilIdle();
    EXPECT_TRUE(c.pushed(nav->topViewController()));
    nav->popViewControllerAnimated(false);
    TestKit::runUntilIdle();
    EXPECT_EQ(nav->topViewController(), settings);
  }
}
