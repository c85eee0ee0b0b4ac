// The about screen's layout on three devices, and pictures of what this
// part of the shell shows, compared with goldens on the 6 Plus and the
// iPad: the about screen, a book flipping open from its cover, a fixed-page
// book zooming back into its cover, a push alert, the settings panel.
#include <gtest/gtest.h>

#include <filesystem>

#include "Classes/Account/Header/UserSettings.h"
#include "Classes/App/Header/AppAboutViewController.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/App/Header/PushManager.h"
#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Platform/Foundation/Header/NSInvocation.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace fs = std::filesystem;

namespace {

std::string corpus(const std::string& name) { return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/" + name; }

// The shelf's answer at close: where the cover sits.
class CoverShelf : public NSObject {
  NS_CLASS(CoverShelf, NSObject)
 public:
  Ref<NSDictionary> prepareDataForClosingBook(const Ref<NSDictionary>&) {
    return NSDictionary::of({{"imgCover"_ns, UIImage::imageNamed("bookcover_default"_ns)},
                             {"coverRect"_ns, NSStringFromCGRect(CGRectMake(30, 120, 84, 112))}});
  }
  static void registerMethods(NSMethodTable& t) {
    t.add("prepareDataForClosingBook:", &CoverShelf::prepareDataForClosingBook);
  }
};

class ShellPictureTest : public TestKit::UITestCase {
 protected:
  void Start(const char* profile) {
    engine_ = reading_screen_test::startReadingDevice("shell-pictures", SORVEL_APP_BUNDLE, SORVEL_BINARY_DIR, &root_,
                                                      &hub);
    hub->userSetting()->setOpenLastBook(false);
    TestKit::useProfile(profile);
    SystemProfile::setPreferredLanguages({"zh-Hans"});
    NSBundle::mainBundle()->flushLocalizedStrings();
    window = TestKit::makeKeyWindow();
  }
  void TearDown() override {
    if (m) m->animatedCloseBookWithCompletion(nullptr);
    TestKit::advance(3);
    m = nullptr;
    window = nullptr;
    TestKit::runUntilIdle();
    if (engine_) DocKernelAdapter::destroy();
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    std::error_code ec;
    fs::remove_all(root_, ec);
    UITestCase::TearDown();
  }
  Ref<AppAboutViewController> ShowAbout() {
    auto about = std::static_pointer_cast<AppAboutViewController>(AppAboutViewController::alloc()->init());
    auto nav = UINavigationController::alloc()->initWithRootViewController(about);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    TestKit::runUntilIdle();
    return about;
  }
  void ShowShelf() {
    CoordinatingMediator::resetSharedInstance();
    m = CoordinatingMediator::sharedInstance();
    window->setRootViewController(m->appRootViewController());
    m->requestViewChangeByTag(1);
    TestKit::advance(1.1);
    TestKit::runUntilIdle();
  }
  Ref<NSDictionary> CoverContext(const Ref<BookInfo>& book, CGRect cover) {
    auto image = UIImage::imageNamed("bookcover_default"_ns);
    shelf_ = CoverShelf::new_();
    auto call = NSInvocation::invocationWithMethodSignature(
        NSMethodSignatureForSelector(shelf_, SEL("prepareDataForClosingBook:")));
    call->setTarget(shelf_);
    call->setSelector(SEL("prepareDataForClosingBook:"));
    return NSDictionary::of({{"book_id"_ns, book->bookID()},
                             {"imgCover"_ns, image},
                             {"coverRect"_ns, NSStringFromCGRect(cover)},
                             {"invoke_for_cover"_ns, call}});
  }
  Ref<AccountManager> hub;
  Ref<UIWindow> window;
  Ref<CoordinatingMediator> m;
  Ref<CoverShelf> shelf_;
  fs::path root_;
  bool engine_ = false;
};

class AboutLayoutTest : public ShellPictureTest, public ::testing::WithParamInterface<const char*> {};

// Bar height, status offset and the back button's place per device; the
// blocks keep their places when the screen turns.
TEST_P(AboutLayoutTest, BarAndBlocksFitTheDevice) {
  Start(GetParam());
  const std::string profile = GetParam();
  struct Expect {
    double bar, buttonY;
  };
  const Expect e = profile == "ipad" ? Expect{58, 13} : profile == "iphone6plus" ? Expect{20 + 56, 32} : Expect{20 + 44, 26};
  auto about = ShowAbout();
  const CGRect bounds = about->view()->bounds();
  EXPECT_EQ(about->topBar()->frame().size.height, e.bar);
  EXPECT_EQ(about->backButton()->frame().origin.y, e.buttonY);
  EXPECT_EQ(about->titleLabel()->frame().origin.x, 70);
  EXPECT_EQ(CGRectGetMaxX(about->titleLabel()->frame()), bounds.size.width - 70);
  EXPECT_EQ(CGRectGetMaxY(about->footer()->frame()), bounds.size.height - 17);
  const CGRect block = about->centerBlock()->frame();
  EXPECT_NEAR(CGRectGetMidY(block), bounds.size.height / 2, 1);
  auto version = as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString"_ns));
  auto line = about->versionLabel()->attributedText();
  ASSERT_TRUE(line);
  EXPECT_NE(line->string()->rangeOfString(version).location, NSNotFound);
  // Each line of text is at least as tall as its font's line, so none is cut.
  std::vector<Ref<UILabel>> lines{about->versionLabel()};
  auto footerViews = about->footer()->subviews();
  for (auto& v : *footerViews)
    if (auto label = as<UILabel>(v)) lines.push_back(label);
  ASSERT_EQ(lines.size(), 3u);
  for (auto& label : lines) {
    // Characters without a font of their own take the label's.
    double tallest = 0;
    auto styled = label->attributedText();
    for (NSUInteger i = 0; styled && i < styled->length(); ++i) {
      auto font = as<UIFont>(styled->attribute_atIndex_effectiveRange(NSFontAttributeName, i, nullptr));
      tallest = std::max(tallest, (font ? font : label->font())->lineHeight());
    }
    if (!styled || !styled->length()) tallest = label->font()->lineHeight();
    EXPECT_GE(label->frame().size.height, tallest) << label->text()->utf8();
  }
  UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientationLandscapeLeft);
  TestKit::runUntilIdle();
  const CGRect turned = about->view()->bounds();
  if (turned.size.width > turned.size.height) {
    EXPECT_NEAR(CGRectGetMidY(about->centerBlock()->frame()), turned.size.height / 2, 1);
    EXPECT_EQ(CGRectGetMaxY(about->footer()->frame()), turned.size.height - 17);
  }
  // Back pops the screen.
  auto nav = about->navigationController();
  nav->pushViewController_animated(AppAboutViewController::alloc()->init(), false);
  auto top = as<AppAboutViewController>(nav->topViewController());
  TestKit::runUntilIdle();
  top->backButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  TestKit::advance(1);
  EXPECT_EQ(nav->topViewController(), about);
}

INSTANTIATE_TEST_SUITE_P(Devices, AboutLayoutTest, ::testing::Values("iphone6", "iphone6plus", "ipad"));

class ShellSnapshotTest : public ShellPictureTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ShellSnapshotTest, AboutScreen) {
  Start(GetParam());
  ShowAbout();
  EXPECT_SNAPSHOT(window, "app_about");
}

TEST_P(ShellSnapshotTest, PushAlert) {
  Start(GetParam());
  ShowShelf();
  auto push = PushManager::alloc()->initWithAccountManager(hub);
  push->didReceiveRemoteNotification_applicationState(
      NSDictionary::of({{"aps"_ns, NSDictionary::of({{"alert"_ns, NSDictionary::of({{"body"_ns, "《白鲸》新译本上架了"_ns}})}})},
                        {"title"_ns, "新书"_ns},
                        {"yes_btn"_ns, "去看看"_ns},
                        {"bid"_ns, "42"_ns}}),
      0);
  TestKit::advance(1);
  EXPECT_SNAPSHOT(window, "app_push_alert");
}

TEST_P(ShellSnapshotTest, SettingsPanel) {
  Start(GetParam());
  ShowShelf();
  m->requestViewChangeByTag(5);
  TestKit::advance(1);
  EXPECT_SNAPSHOT(window, "app_settings_panel");
}

TEST_P(ShellSnapshotTest, FlowedBookMidFlip) {
  Start(GetParam());
  if (!engine_ || !fs::exists(corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "no engines or corpus";
  auto book =
      hub->bookManager()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(nsstr(corpus("epub/moby-dick.epub"))), false);
  ASSERT_TRUE(book);
  ShowShelf();
  m->requestViewChangeByTag_parameters(4, CoverContext(book, CGRectMake(30, 120, 84, 112)));
  const double half = CoordinatingMediator::bookAnimationTimings(false, false).flowOpenHalf;
  TestKit::advance(half * 0.5);
  EXPECT_SNAPSHOT(window, "app_open_flip_moby_dick");
}

TEST_P(ShellSnapshotTest, FixedBookMidZoomClosing) {
  Start(GetParam());
  if (!engine_ || !fs::exists(corpus("pdf/tracemonkey.pdf"))) GTEST_SKIP() << "no engines or corpus";
  auto book =
      hub->bookManager()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(nsstr(corpus("pdf/tracemonkey.pdf"))), false);
  ASSERT_TRUE(book);
  ShowShelf();
  m->requestViewChangeByTag_parameters(4, CoverContext(book, CGRectMake(30, 120, 84, 112)));
  TestKit::advance(3);
  m->animatedCloseBookWithCompletion(nullptr);
  // Past the slide and the pause, half-way into the zoom onto the cover.
  const bool tablet = std::string(GetParam()) == "ipad";
  TestKit::advance(0.2 + 0.5 + 0.1 + CoordinatingMediator::bookAnimationTimings(false, tablet).fixedCloseZoom / 2);
  EXPECT_SNAPSHOT(window, "app_close_zoom_tracemonkey");
}

INSTANTIATE_TEST_SUITE_P(Devices, ShellSnapshotTest, ::testing::Values("iphone6plus", "ipad"));

}  // namespace
