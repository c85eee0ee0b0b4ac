// The options panel's rows by mode, its font size steps, style and theme
// choices and the Chinese switch, with the account's settings in a fresh
// sandbox.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Views/Header/UIView_QVNightMode.h"
#include "Classes/Reader/Options/Header/ReadingOptionsViewController.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace fs = std::filesystem;

namespace {

class Screen : public NSObject, public FontSettingViewControllerDelegate {
  NS_CLASS(Screen, NSObject)
 public:
  std::vector<std::string> heard;
  void didClickedCustomFont(bool e) override { heard.push_back(std::string("font ") + (e ? "1" : "0")); }
  void didChangeCHTSetting(bool s) override { heard.push_back(std::string("cht ") + (s ? "1" : "0")); }
  void didChangeReadingTheme_fromTheme(int32_t t, int32_t f) override {
    heard.push_back("theme " + std::to_string(t) + " from " + std::to_string(f));
  }
  void didClickedCustomStyle() override { heard.push_back("custom style"); }
  void didClickMoreTheme() override { heard.push_back("more themes"); }
};

class Listener : public NSObject {
  NS_CLASS(Listener, NSObject)
 public:
  int fonts = 0, styles = 0;
  static void registerMethods(NSMethodTable& t) {
    t.add("font:", &Listener::font);
    t.add("style:", &Listener::style);
  }
  void font(const id&) { ++fonts; }
  void style(const id&) { ++styles; }
};

class ReadingOptionsTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    sandbox_.emplace("reading-options");
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    AccountManager::resetSharedManager();
    hub = AccountManager::sharedManager();
    hub->postInit();
    TestKit::useProfile("iphone6plus");
    window = TestKit::makeKeyWindow();
    screen = Screen::new_();
    listener = Listener::new_();
    auto c = NSNotificationCenter::defaultCenter();
    c->addObserver_selector_name_object(listener, "font:", kFontSizeChangeNotification, nullptr);
    c->addObserver_selector_name_object(listener, "style:", kReadingStyleChangeNotification, nullptr);
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(listener);
    panel = nullptr;
    TestKit::runUntilIdle();
    window = nullptr;
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    sandbox_.reset();
    UITestCase::TearDown();
  }
  Ref<ReadingOptionsViewController> open(bool reflow = true, bool comic = false, bool cht = true) {
    panel = std::static_pointer_cast<ReadingOptionsViewController>(ReadingOptionsViewController::alloc()->init());
    panel->setIsReflowMode(reflow);
    panel->setEnableSwitchComicAnim(comic);
    panel->setEnableSwitchCHT(cht);
    panel->setEnableCustomFont(true);
    panel->setDelegate(Weak<FontSettingViewControllerDelegate>(screen));
    panel->view();
    return panel;
  }
  Ref<UserSettings> settings() { return hub->userSetting(); }
  Ref<AccountManager> hub;
  Ref<UIWindow> window;
  Ref<Screen> screen;
  Ref<Listener> listener;
  Ref<ReadingOptionsViewController> panel;
  std::optional<test_support::TestSandbox> sandbox_;
};

TEST_F(ReadingOptionsTest, FontSizeStepsByLevel) {
  const double scale = 3;  // iPhone 6 Plus
  struct Case {
    double stored;
    bool bigger;
    double expected;  // 0: unchanged
    bool smallerOn, biggerOn;
  };
  const Case cases[] = {
      {23 * scale, true, 25 * scale, true, true},   // level 5 to 6
      {35 * scale, true, 0, true, false},           // level 11: nothing bigger
      {200, true, 0, true, false},                  // above the top counts as it
      {200, false, 33 * scale, true, true},         // and steps down to level 10
      {14 * scale, false, 0, false, true},          // level 0: nothing smaller
      {66.09, true, 23 * scale, true, true},        // within 0.1 above level 4 (66)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    settings()->setFontSize(c.stored);
    open();
    int before = listener->fonts;
    panel->increaseFontSize(c.bigger);
    EXPECT_EQ(settings()->fontSize(), c.expected ? c.expected : c.stored);
    EXPECT_EQ(listener->fonts - before, c.expected ? 1 : 0);
    EXPECT_EQ(panel->fontSizeZoomOutButton()->isEnabled(), c.smallerOn);
    EXPECT_EQ(panel->fontSizeZoomInButton()->isEnabled(), c.biggerOn);
  }
  // The button opened at level 11 is disabled from the start.
  settings()->setFontSize(35 * scale);
  open();
  EXPECT_FALSE(panel->fontSizeZoomInButton()->isEnabled());
}

TEST_F(ReadingOptionsTest, StylesPostUnlessCustomAndTheOwnStyleIsOptional) {
  settings()->setReadingStyle(4);
  open();
  EXPECT_EQ(panel->segSwitchStyle()->selectIndex(), -1);
  EXPECT_TRUE(panel->btnCustomStyle()->isSelected());
  panel->segSwitchStyle()->setSelectIndex(3);
  EXPECT_EQ(settings()->readingStyle(), 0);
  EXPECT_EQ(listener->styles, 1);
  EXPECT_FALSE(panel->btnCustomStyle()->isSelected());
  panel->segSwitchStyle()->setSelectIndex(0);
  EXPECT_EQ(settings()->readingStyle(), 2);
  EXPECT_EQ(listener->styles, 2);
  panel->btnCustomStyle()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  panel->didChangeReadingStyle(4);
  EXPECT_EQ(listener->styles, 2) << "the custom style is never announced";
  EXPECT_EQ(settings()->readingStyle(), 4);
  EXPECT_EQ(screen->heard.back(), "custom style");

  settings()->setReadingStyle(0);
  panel = nullptr;
  panel = std::static_pointer_cast<ReadingOptionsViewController>(ReadingOptionsViewController::alloc()->init());
  panel->setIsReflowMode(true);
  panel->setEnableOriginStyle(false);
  panel->view();
  EXPECT_EQ(panel->segSwitchStyle()->buttons()->count(), 3u);
  EXPECT_EQ(panel->segSwitchStyle()->selectIndex(), -1);
}

TEST_F(ReadingOptionsTest, ChineseSwitchOnlyWhereTheBookAllowsIt) {
  settings()->setConvertCHT(false);
  open(true, false, false);
  panel->chtButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_FALSE(settings()->convertCHT());
  EXPECT_FALSE(panel->chtButton()->isSelected());
  EXPECT_EQ(screen->heard.back(), "cht 0");
  open(true, false, true);
  panel->chtButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_TRUE(settings()->convertCHT());
  EXPECT_TRUE(panel->chtButton()->isSelected());
  EXPECT_EQ(screen->heard.back(), "cht 1");
  panel->fontButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(screen->heard.back(), "font 1");
}

TEST_F(ReadingOptionsTest, RowsByModeAndThemesByNight) {
  // Fixed pages: only the comic row.
  settings()->setComicSwitchAnim(true);
  open(false, true);
  EXPECT_FALSE(panel->fontSizeZoomInButton());
  EXPECT_FALSE(panel->segSwitchStyle());
  EXPECT_FALSE(panel->segSwitchTheme());
  ASSERT_TRUE(panel->switchComicAnim());
  EXPECT_TRUE(panel->switchComicAnim()->isOn());
  panel->switchComicAnim()->setOn(false);
  panel->switchComicAnim()->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_FALSE(settings()->comicSwitchAnim());
  const double rowH = panel->outerContainer()->frame().size.height;
  EXPECT_EQ(panel->view()->frame().size.height, 20 + rowH + 40);

  settings()->setReadingTheme(14);
  open();
  EXPECT_EQ(panel->segSwitchTheme()->selectIndex(), 1);
  EXPECT_FALSE(panel->btnMoreTheme()->isSelected());
  panel->segSwitchTheme()->setSelectIndex(3);
  EXPECT_EQ(screen->heard.back(), "theme 18 from 14");
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      kSwitchNightModeClicked, nullptr, NSDictionary::of({{"nightmode"_ns, box(true)}}));
  EXPECT_EQ(panel->segSwitchTheme()->selectIndex(), -1) << "no background shows selected at night";
  EXPECT_FALSE(panel->btnMoreTheme()->isSelected());

  settings()->setReadingTheme(5);
  open();
  EXPECT_EQ(panel->segSwitchTheme()->selectIndex(), -1);
  EXPECT_TRUE(panel->btnMoreTheme()->isSelected());
}

}  // namespace
