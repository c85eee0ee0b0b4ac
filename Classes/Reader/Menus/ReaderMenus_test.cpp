// The reader's message bar, pickers and help overlays on the virtual
// clock, with the account's settings in a fresh sandbox.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Reader/Menus/Header/FlipTypeSelectViewController.h"
#include "Classes/Reader/Menus/Header/QVBottomMessageView.h"
#include "Classes/Reader/Menus/Header/ReadingHelpViews.h"
#include "Classes/Reader/Menus/Header/ReadingMoreThemeViewController.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace fs = std::filesystem;

namespace {

class ReaderMenusTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    sandbox_.emplace("reader-menus");
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    AccountManager::resetSharedManager();
    hub = AccountManager::sharedManager();
    hub->postInit();
    use("iphone6plus");
  }
  void TearDown() override {
    TestKit::runUntilIdle();
    window = nullptr;
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    sandbox_.reset();
    UITestCase::TearDown();
  }
  void use(const char* profile) {
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    window->setBackgroundColor(UIColor::colorWithWhite_alpha(0.85, 1));
  }
  Ref<UserSettings> settings() { return hub->userSetting(); }
  Ref<AccountManager> hub;
  Ref<UIWindow> window;
  std::optional<test_support::TestSandbox> sandbox_;
};

// ------------------------------------------------------------ message bar

TEST_F(ReaderMenusTest, MessageBarActions) {
  CGRect b = window->bounds();
  auto bar = QVBottomMessageView::alloc()->initWithFrame(CGRectMake(0, b.size.height - 50, b.size.width, 50));
  window->addSubview(bar);
  int taps = 0, presses = 0;
  TestKit::tap(CGPointMake(40, b.size.height - 25));
  EXPECT_EQ(taps, 0) << "no action yet: nothing";
  bar->setMessage_onTap("Fonts are missing"_ns, [&] { ++taps; });
  EXPECT_TRUE(bar->btnOK()->isHidden());
  EXPECT_FALSE(bar->arrowImageView()->isHidden());
  TestKit::tap(CGPointMake(40, b.size.height - 25));
  TestKit::advance(0.5);
  EXPECT_EQ(taps, 1);

  // Button mode keeps the older tap action.
  bar->setMessage_buttonTitle_onButton("Download the fonts?"_ns, "OK"_ns, [&] { ++presses; });
  EXPECT_FALSE(bar->btnOK()->isHidden());
  EXPECT_TRUE(bar->arrowImageView()->isHidden());
  EXPECT_EQ(bar->messageLabel()->text()->utf8(), "Download the fonts?");
  TestKit::tap(CGPointMake(40, b.size.height - 25));
  TestKit::advance(0.5);
  EXPECT_EQ(taps, 2);
  bar->btnOK()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(presses, 1);
  CGRect ok = bar->btnOK()->frame();
  EXPECT_TRUE(CGRectEqualToRect(ok, CGRectMake(b.size.width - 61, 10, 46, 30)));
  EXPECT_TRUE(CGRectEqualToRect(bar->messageLabel()->frame(), CGRectMake(8, 0, b.size.width - 16, 50)));
}

TEST_F(ReaderMenusTest, MessageBarButtonFontByDevice) {
  for (auto [profile, size] : {std::pair{"iphone6plus", 14.0}, std::pair{"ipad", 12.0}, std::pair{"iphone6", 12.0}}) {
    SCOPED_TRACE(profile);
    use(profile);
    auto bar = QVBottomMessageView::alloc()->initWithFrame(CGRectMake(0, 0, 320, 50));
    EXPECT_EQ(bar->btnOK()->titleLabel()->font()->pointSize(), size);
  }
}

// ---------------------------------------------------------- flip picker

TEST_F(ReaderMenusTest, FlipTypePicker) {
  struct Case {
    const char* profile;
    NSUInteger current;
    double backY;
  };
  for (const auto& c : {Case{"iphone6plus", 1, 32}, Case{"ipad", 2, 13}, Case{"iphone6plus", 7, 32}}) {
    SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.current));
    use(c.profile);
    auto picker = std::static_pointer_cast<FlipTypeSelectViewController>(FlipTypeSelectViewController::alloc()->init());
    picker->setCurrentType(c.current);
    window->addSubview(picker->view());
    EXPECT_EQ(picker->backButton()->frame().origin.y, c.backY);
    auto rows = picker->viewFlipTypes()->subviews();
    ASSERT_EQ(rows->count(), 3u);
    for (NSUInteger i = 0; i < 3; ++i) {
      auto row = rows->objectAtIndexAs<UIButton>(i);
      EXPECT_EQ(row->isSelected(), i == c.current) << i;
      EXPECT_EQ(row->frame().origin.y, 50.0 * i);
    }
    // Without a callback a tap only moves the mark.
    rows->objectAtIndexAs<UIButton>(0)->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(picker->currentType(), 0u);
    std::vector<NSUInteger> heard;
    picker->setCallBack([&](NSUInteger t) { heard.push_back(t); });
    rows->objectAtIndexAs<UIButton>(2)->sendActionsForControlEvents(UIControlEventTouchUpInside);
    rows->objectAtIndexAs<UIButton>(2)->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(heard, (std::vector<NSUInteger>{2, 2})) << "the chosen row again reports again";
    int selected = 0;
    for (NSUInteger i = 0; i < 3; ++i) selected += rows->objectAtIndexAs<UIButton>(i)->isSelected();
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(rows->objectAtIndexAs<UIButton>(2)->isSelected());
    EXPECT_SNAPSHOT(picker->view(), "reading_flip_type_picker");
    picker->view()->removeFromSuperview();
  }
}

// ---------------------------------------------------------- theme picker

class ThemeReader : public NSObject, public ReadingMoreThemeViewControllerDelegate {
  NS_CLASS(ThemeReader, NSObject)
 public:
  bool refuse = false;
  std::vector<std::pair<int32_t, int32_t>> heard;
  Weak<UserSettings> settings;
  void readingMoreThemeViewController_didChangeReadingTheme_fromTheme(const Ref<ReadingMoreThemeViewController>&,
                                                                      int32_t theme, int32_t from) override {
    heard.push_back({theme, from});
    if (!refuse)
      if (auto s = settings.lock()) s->setReadingTheme(theme);
  }
};

std::vector<int64_t> marks(const Ref<ReadingMoreThemeViewController>& page) {
  return {page->segThemes1()->selectIndex(), page->segThemes2()->selectIndex(), page->segThemes3()->selectIndex()};
}

TEST_F(ReaderMenusTest, ThemePickerMarksMirrorTheSetting) {
  auto reader = ThemeReader::new_();
  reader->settings = settings();
  auto open = [&] {
    auto page = std::static_pointer_cast<ReadingMoreThemeViewController>(ReadingMoreThemeViewController::alloc()->init());
    page->setDelegate(std::static_pointer_cast<ReadingMoreThemeViewControllerDelegate>(reader));
    window->addSubview(page->view());
    return page;
  };
  struct Case {
    uint32_t theme;
    std::vector<int64_t> marked;
  };
  for (const auto& c : {Case{1, {-1, -1, -1}}, Case{10, {-1, -1, -1}}, Case{0, {0, -1, -1}}, Case{12, {-1, 3, -1}},
                        Case{18, {-1, -1, 5}}}) {
    SCOPED_TRACE(c.theme);
    settings()->setReadingTheme(c.theme);
    auto page = open();
    EXPECT_EQ(marks(page), c.marked);
    page->view()->removeFromSuperview();
  }
  settings()->setReadingTheme(7);
  auto page = open();
  EXPECT_EQ(page->view()->frame().size.height, 3 * 52 + 30);
  auto swatch = [&](const Ref<QVSegmentedControl>& row, NSUInteger i) {
    row->buttons()->objectAtIndexAs<UIButton>(i)->sendActionsForControlEvents(UIControlEventTouchUpInside);
  };
  swatch(page->segThemes3(), 2);
  EXPECT_EQ(reader->heard.back(), (std::pair<int32_t, int32_t>{16, 7}));
  EXPECT_EQ(marks(page), (std::vector<int64_t>{-1, -1, 2}));
  size_t before = reader->heard.size();
  swatch(page->segThemes3(), 2);
  EXPECT_EQ(reader->heard.size(), before) << "the swatch in use does nothing";
  reader->refuse = true;
  swatch(page->segThemes2(), 0);
  EXPECT_EQ(reader->heard.back(), (std::pair<int32_t, int32_t>{4, 16}));
  EXPECT_EQ(marks(page), (std::vector<int64_t>{-1, -1, 2})) << "a refused change moves the mark back";
  EXPECT_SNAPSHOT(page->view(), "reading_more_theme_picker");
}

// -------------------------------------------------------------- helps

// Counts the gestures that reach the view under an overlay.
class Counter : public NSObject {
  NS_CLASS(Counter, NSObject)
 public:
  int* n = nullptr;
  static void registerMethods(NSMethodTable& t) { t.add("hit:", &Counter::hit); }
  void hit(const id&) { ++*n; }
};

TEST_F(ReaderMenusTest, TapZoneHelpSwallowsGesturesUntilTapped) {
  auto host = UIView::alloc()->initWithFrame(window->bounds());
  window->addSubview(host);
  int below = 0;
  auto counter = Counter::new_();
  counter->n = &below;
  host->addGestureRecognizer(UIPanGestureRecognizer::alloc()->initWithTarget_action(counter, SEL("hit:")));
  host->addGestureRecognizer(UITapGestureRecognizer::alloc()->initWithTarget_action(counter, SEL("hit:")));
  int closed = 0;
  HelpManager::showReadingHelpForView_isReflow_onClose(host, true, [&] { ++closed; });
  TestKit::advance(0.5);
  auto help = std::dynamic_pointer_cast<BaseReadingHelpView>(host->subviews()->lastObject());
  ASSERT_TRUE(help);
  EXPECT_EQ(help->alpha(), 1);
  CGSize s = help->bounds().size;
  // Right box placed as if the right zone were 30 % wide.
  double left = std::round(0.3 * s.width);
  double B = 70;
  EXPECT_EQ(help->zoneBoxes()[2]->frame().origin.x, std::round(0.3 * s.width) + std::round(0.4 * s.width) +
                                                         std::round((left - B) / 2));
  TestKit::drag(CGPointMake(100, 300), CGPointMake(250, 300));
  TestKit::twoFingerTap(CGPointMake(200, 300));
  TestKit::advance(1);
  EXPECT_EQ(below, 0) << "drags and presses stay on the overlay";
  EXPECT_EQ(closed, 0);
  EXPECT_FALSE(settings()->helpReading());
  TestKit::tap(CGPointMake(200, 300));
  TestKit::advance(1);
  EXPECT_EQ(below, 0);
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(settings()->helpReading());
  EXPECT_EQ(help->superview(), nullptr) << "faded out and gone";
}

TEST_F(ReaderMenusTest, GestureHelpNudgesThreeTimesAndRetires) {
  auto host = UIView::alloc()->initWithFrame(window->bounds());
  window->addSubview(host);
  HelpManager::showReadingGestureHelpWithType_forView(ReadingGestureTwoFingersUpAndDown, host);
  auto help = std::dynamic_pointer_cast<ReadingGestureHelpView>(host->viewWithTag(kReadingGestureHelpTag + 1));
  ASSERT_TRUE(help);
  EXPECT_TRUE(HelpManager::hasOtherReadingHelpForView(host));
  HelpManager::showReadingGestureHelpWithType_forView(ReadingGestureFingerDown, host);
  EXPECT_FALSE(host->viewWithTag(kReadingGestureHelpTag + 2)) << "one gesture help at a time";
  CGRect home = help->frame();  // where the fade-in takes it
  TestKit::advance(0.4);  // faded in; the first nudge starts
  EXPECT_EQ(help->step(), 1);
  TestKit::advance(0.05);
  EXPECT_LT(help->frame().origin.y, home.origin.y) << "type 1 goes up first";
  TestKit::advance(0.4);
  EXPECT_TRUE(CGRectEqualToRect(help->frame(), home)) << "back home after the nudge";
  TestKit::advance(1.6);  // 2 s
  EXPECT_EQ(help->step(), 2);
  EXPECT_FALSE(settings()->helpReadingTwoFingersUpAndDown());
  TestKit::advance(2);  // 4 s: the third nudge retires it
  EXPECT_EQ(help->step(), 3);
  EXPECT_TRUE(settings()->helpReadingTwoFingersUpAndDown());
  TestKit::advance(1.5);
  EXPECT_EQ(help->superview(), nullptr);
  TestKit::advance(4);
  EXPECT_EQ(help->step(), 3) << "retired: the timer stopped";
  HelpManager::showReadingGestureHelpWithType_forView(ReadingGestureTwoFingersUpAndDown, host);
  EXPECT_FALSE(host->viewWithTag(kReadingGestureHelpTag + 1)) << "seen: it does not come back";
}

TEST_F(ReaderMenusTest, GestureHelpOfAnUnknownType) {
  auto help = ReadingGestureHelpView::alloc()->initWithFrame_andGestureType(CGRectMake(0, 0, 300, 64), 9);
  EXPECT_FALSE(help->imageView());
  EXPECT_EQ(help->textLabel()->frame().origin.x, 16);
  window->addSubview(help);
  help->startAnimation();
  CGRect home = help->frame();
  TestKit::advance(0.05);
  EXPECT_TRUE(CGRectEqualToRect(help->frame(), home)) << "does not nudge";
  help->stopAnimation();
}

TEST_F(ReaderMenusTest, HelpAndMessageSnapshots) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    use(profile);
    auto host = UIView::alloc()->initWithFrame(window->bounds());
    host->setBackgroundColor(UIColor::whiteColor());
    window->addSubview(host);
    settings()->setHelpReading(false);
    HelpManager::showReadingHelpForView_isReflow_onClose(host, true, nullptr);
    TestKit::advance(0.5);
    EXPECT_SNAPSHOT(host, "reading_tap_zone_help");
    host->removeFromSuperview();
    auto panel = ReadingGestureHelpView::alloc()->initWithFrame_andGestureType(CGRectMake(0, 0, 300, 64), 0);
    window->addSubview(panel);
    EXPECT_SNAPSHOT(panel, "reading_gesture_help");
    panel->removeFromSuperview();
    CGRect b = window->bounds();
    auto bar = QVBottomMessageView::alloc()->initWithFrame(CGRectMake(0, b.size.height - 50, b.size.width, 50));
    bar->setMessage_buttonTitle_onButton("This book uses fonts that are not on the device."_ns, "OK"_ns, nullptr);
    window->addSubview(bar);
    EXPECT_SNAPSHOT(bar, "reading_bottom_message_bar");
    bar->removeFromSuperview();
  }
}

}  // namespace
