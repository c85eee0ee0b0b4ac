// The battery's drawing, the closing book's frames and the last page's
// two faces.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Reader/View/Header/ReaderWidgets.h"
#include "Classes/Reader/View/Header/ReadingLastPage.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace fs = std::filesystem;

namespace {

class Buyer : public NSObject {
  NS_CLASS(Buyer, NSObject)
 public:
  int taps = 0;
  static void registerMethods(NSMethodTable& t) { t.add("buy:", &Buyer::buy); }
  void buy(const id&) { ++taps; }
};

class ReaderWidgetsTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    sandbox_.emplace("reader-widgets");
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    AccountManager::resetSharedManager();
    hub = AccountManager::sharedManager();
    hub->postInit();
    TestKit::useProfile("iphone6plus");
  }
  void TearDown() override {
    TestKit::runUntilIdle();
    UIImageSetNamedImageFolders({});
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    sandbox_.reset();
    UITestCase::TearDown();
  }
  // The logo, drawn for the test into a picture folder searched first.
  void addLogo() {
    const fs::path folder = sandbox_->path() / "pictures";
    fs::create_directories(folder);
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(96, 96), false, 1);
    auto c = UIGraphicsGetCurrentContext();
    CGContextSetFillColorWithColor(c, UIColor::colorWithRed_green_blue_alpha(1, 101 / 255.0, 24 / 255.0, 1)->CGColor());
    CGContextFillRect(c, CGRectMake(8, 8, 80, 80));
    auto logo = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    UIImagePNGRepresentation(logo)->writeToFile_atomically(nsstr((folder / "about_logo.png").string()), true);
    const std::string bundle = SORVEL_APP_BUNDLE;
    UIImageSetNamedImageFolders({folder.string(), bundle + "/Images", bundle});
  }
  // The view drawn at scale 1 on white.
  static Ref<UIImage> draw(const Ref<UIView>& v) {
    CGSize s = v->bounds().size;
    UIGraphicsBeginImageContextWithOptions(s, true, 1);
    auto c = UIGraphicsGetCurrentContext();
    CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
    CGContextFillRect(c, CGRectMake(0, 0, s.width, s.height));
    v->drawRect(v->bounds());
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
  }
  Ref<AccountManager> hub;
  std::optional<test_support::TestSandbox> sandbox_;
};

TEST_F(ReaderWidgetsTest, BatteryChargeOutlineAndUnknownState) {
  auto battery = QVBatteryView::alloc()->initWithFrame(CGRectMake(0, 0, 25, 10));
  auto black = UIColor::blackColor();
  struct Case {
    double level;
    bool nearTerminal, farEnd;  // charge drawn just right of the terminal, and at the far end
  };
  for (const auto& c : {Case{1.4, true, true}, Case{0, false, false}, Case{0.3, false, true}}) {
    SCOPED_TRACE(c.level);
    battery->updateBatteryWithLevel_state_color_alpha(c.level, 1, black, 1);
    EXPECT_LE(battery->level(), 1);
    auto image = draw(battery);
    // The outline is there at every level.
    EXPECT_LT(TestKit::pixelAt(image, 12, 0).r, 128);
    EXPECT_EQ(TestKit::pixelAt(image, 6, 5).r < 250, c.nearTerminal);
    EXPECT_EQ(TestKit::pixelAt(image, 21, 5).r < 250, c.farEnd);
  }
  // An unknown state changes nothing, not even the colour.
  battery->updateBatteryWithLevel_state_color_alpha(0.9, 0, UIColor::redColor(), 0.2);
  EXPECT_EQ(battery->level(), 0.3);
  EXPECT_EQ(battery->viewColor(), black);
  EXPECT_EQ(battery->alpha(), 1);
}

TEST_F(ReaderWidgetsTest, CloseAnimationFramesAndProgress) {
  const auto& frames = BookAnimationView::images();
  ASSERT_EQ(frames.size(), 48u) << "p0001..p0048 in the bundle";
  EXPECT_EQ(BookAnimationView::frameIndexForProgress(50), 24) << "p0025";
  EXPECT_EQ(BookAnimationView::frameIndexForProgress(100), 47);
  EXPECT_EQ(BookAnimationView::frameIndexForProgress(0), 0);
  auto v = std::static_pointer_cast<BookAnimationView>(BookAnimationView::alloc()->initWithFrame(CGRectMake(0, 0, 60, 40)));
  struct Case {
    int64_t set, stored, redraws;
  };
  // -5 is stored as 0, which it already is: no redraw.
  for (const auto& c : {Case{-5, 0, 0}, Case{250, 100, 1}, Case{100, 100, 1}, Case{50, 50, 2}}) {
    v->setProgress(c.set);
    EXPECT_EQ(v->progress(), c.stored) << c.set;
    EXPECT_EQ(v->redraws(), c.redraws) << c.set;
  }
  // The frame drawn is p0025's.
  auto drawn = draw(v);
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(60, 40), true, 1);
  auto c = UIGraphicsGetCurrentContext();
  CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
  CGContextFillRect(c, CGRectMake(0, 0, 60, 40));
  frames[24]->drawInRect(CGRectMake(0, 0, 60, 40));
  auto expected = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  for (int x : {10, 28, 31, 45})
    EXPECT_TRUE(TestKit::pixelAt(drawn, x, 20).near(TestKit::pixelAt(expected, x, 20).r,
                                                    TestKit::pixelAt(expected, x, 20).g,
                                                    TestKit::pixelAt(expected, x, 20).b))
        << x;
}

TEST_F(ReaderWidgetsTest, LastPageOfACompleteAndASampleBook) {
  addLogo();
  auto window = TestKit::makeKeyWindow();
  for (const char* profile : {"ipad", "iphone6plus"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    CGRect b = window->bounds();
    auto full = ReadingLastPage::alloc()->initWithFrame_isFullVersion(b, true);
    ASSERT_TRUE(full->logoView());
    ASSERT_TRUE(full->logoView()->image()) << "about_logo";
    EXPECT_FALSE(full->upgradeView());
    CGRect logo = full->logoView()->frame();
    EXPECT_EQ(logo.origin.y + logo.size.height, std::trunc(b.size.height / 2));
    EXPECT_EQ(logo.origin.x, std::trunc((b.size.width - logo.size.width) / 2));
    window->addSubview(full);
    EXPECT_SNAPSHOT(full, "reading_last_page_complete");
    full->removeFromSuperview();

    auto sample = ReadingLastPage::alloc()->initWithFrame_isFullVersion(b, false);
    ASSERT_TRUE(sample->upgradeView());
    EXPECT_FALSE(sample->logoView());
    EXPECT_TRUE(CGPointEqualToPoint(sample->upgradeView()->center(),
                                    CGPointMake(std::trunc(b.size.width / 2), std::trunc(b.size.height / 2))));
    auto up = sample->upgradeView();
    EXPECT_EQ(up->labelContinue()->text()->utf8(),
              NSBundle::mainBundle()->localizedStringForKey_value_table("STRING_LASTPAGE_CONTINUE"_ns, ""_ns, nullptr)->utf8());
    auto buyer = Buyer::new_();
    sample->addUpgradeFullTarget_action(buyer, SEL("buy:"));
    window->addSubview(sample);
    TestKit::tap(sample->upgradeButton());
    TestKit::runUntilIdle();
    EXPECT_EQ(buyer->taps, 1);
    EXPECT_SNAPSHOT(sample, "reading_last_page_sample");
    sample->removeFromSuperview();
  }
}

TEST_F(ReaderWidgetsTest, DeepThemesLightenTheBuyPrompt) {
  hub->userSetting()->setReadingTheme(1);
  ASSERT_TRUE(hub->userSetting()->isDeepColorTheme());
  auto up = LastPageUpgradeView::loadFromInterface();
  CGFloat w = 0, a = 0;
  up->labelContinue()->textColor()->getWhite_alpha(&w, &a);
  EXPECT_NEAR(w, 1, 1e-6);
  EXPECT_NEAR(a, 0.8, 1e-6);
  auto battery = QVBatteryView::alloc()->initWithFrame(CGRectMake(0, 0, 25, 10));
  EXPECT_EQ(battery->viewColor(), QVResourceObjects::shareObject()->textColor_Night());
}

}  // namespace
