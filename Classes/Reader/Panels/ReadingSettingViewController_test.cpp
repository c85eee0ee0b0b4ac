// The reading settings screen and the screen-lock chooser: what they
// write, what they post, and how they look on a phone and an iPad.
#include <vector>

#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Controls/Header/QVNavViewController.h"
#include "Classes/Reader/Menus/Header/FlipTypeSelectViewController.h"
#include "Classes/Reader/Panels/Header/LockTimeViewController.h"
#include "Classes/Reader/Panels/Header/ReadingSettingViewController.h"
#include "Classes/Reader/Panels/Panels_test.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"

namespace {

std::string text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr)->utf8();
}
std::string minutes(int n) {
  return NSString::stringWithFormat(nsstr(text("STRING_SCREEN_LOCK_TIME_MINUTE").c_str()), n)->utf8();
}

class Closer : public NSObject, public ReadingSettingViewDelegate {
  NS_CLASS(Closer, NSObject)
 public:
  void readingSettingViewControllerCloseClick(const Ref<ReadingSettingViewController>& s) override {
    closed.push_back(s);
  }
  std::vector<Ref<ReadingSettingViewController>> closed;
};

// Every post of one name, with its object.
struct Posts {
  explicit Posts(const Ref<NSString>& name) {
    token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
        name, nullptr, nullptr, [this](const Ref<NSNotification>& n) { objects.push_back(n->object()); });
  }
  ~Posts() { NSNotificationCenter::defaultCenter()->removeObserver(token); }
  id token;
  std::vector<id> objects;
};

class SettingsScreenTest : public PanelsTest {
 protected:
  // The screen as the phone reader shows it: pushed on a navigation stack.
  Ref<ReadingSettingViewController> openOnPhone(bool flipRow = true) {
    screen = ReadingSettingViewController::alloc()->init();
    screen->setShouldSettingFLipType(flipRow);
    screen->setDelegate(std::static_pointer_cast<ReadingSettingViewDelegate>(closer));
    nav = UINavigationController::alloc()->initWithRootViewController(screen);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    TestKit::runUntilIdle();
    return screen;
  }
  // The iPad's 500 x 500 panel, centred.
  Ref<ReadingSettingViewController> openOnPad(bool flipRow = true) {
    screen = ReadingSettingViewController::alloc()->init();
    screen->setShouldSettingFLipType(flipRow);
    screen->setDelegate(std::static_pointer_cast<ReadingSettingViewDelegate>(closer));
    panel = QVNavViewController::alloc()->initWithRootController(screen);
    CGRect b = window->bounds();
    panel->view()->setFrame(CGRectMake((b.size.width - 500) / 2, (b.size.height - 500) / 2, 500, 500));
    window->addSubview(panel->view());
    screen->viewWillAppear(false);
    TestKit::runUntilIdle();
    return screen;
  }
  static void flip(const Ref<UISwitch>& s) {
    s->setOn(!s->isOn());
    s->sendActionsForControlEvents(UIControlEventValueChanged);
  }
  Ref<Closer> closer = Closer::new_();
  Ref<ReadingSettingViewController> screen;
  Ref<UINavigationController> nav;
  Ref<QVNavViewController> panel;
};

// ------------------------------------------------------------- switches

TEST_F(SettingsScreenTest, SwitchesWriteAndSaveOnlyOnChange) {
  struct Row {
    const char* name;
    Ref<UISwitch> (*control)(const Ref<ReadingSettingViewController>&);
    bool (UserSettings::*get)() const;
    void (UserSettings::*set)(bool);
  };
  const Row rows[] = {
      {"tap left", [](auto& s) { return s->switchTapLeft(); }, &UserSettings::isLeftPageDown,
       &UserSettings::setIsLeftPageDown},
      {"auto digest", [](auto& s) { return s->switchAutoMakeDigest(); }, &UserSettings::autoMakeDigest,
       &UserSettings::setAutoMakeDigest},
      {"open last", [](auto& s) { return s->switchAutoOpen(); }, &UserSettings::openLastBook,
       &UserSettings::setOpenLastBook},
      {"chapter", [](auto& s) { return s->switchShowChapter(); }, &UserSettings::showChapterName,
       &UserSettings::setShowChapterName},
      {"battery", [](auto& s) { return s->switchShowBattery(); }, &UserSettings::showBatteryAndDate,
       &UserSettings::setShowBatteryAndDate},
  };
  openOnPhone();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto control = r.control(screen);
    bool before = ((*settings()).*r.get)();
    EXPECT_EQ(control->isOn(), before) << "the switch shows the stored value";
    flip(control);
    EXPECT_EQ(((*settings()).*r.get)(), !before);
    reloadSettings();
    EXPECT_EQ(((*settings()).*r.get)(), !before) << "saved";
    flip(control);
    reloadSettings();
    EXPECT_EQ(((*settings()).*r.get)(), before) << "saved again";

    // A value the switch already shows is not written: the unsaved change
    // made aside stays unsaved.
    ((*settings()).*r.set)(!before);
    control->setOn(!before);
    control->sendActionsForControlEvents(UIControlEventValueChanged);
    reloadSettings();
    EXPECT_EQ(((*settings()).*r.get)(), before);
  }
  // Coming back shows the stored values again; then a finger on a switch.
  screen->viewWillAppear(false);
  EXPECT_EQ(screen->switchTapLeft()->isOn(), settings()->isLeftPageDown());
  bool tapLeft = settings()->isLeftPageDown();
  TestKit::tap(screen->switchTapLeft());
  TestKit::runUntilIdle();
  EXPECT_EQ(settings()->isLeftPageDown(), !tapLeft);
}

// ------------------------------------------------------------ flip row

TEST_F(SettingsScreenTest, FixedPagesHaveNoFlipRow) {
  for (bool flipRow : {true, false}) {
    SCOPED_TRACE(flipRow);
    openOnPhone(flipRow);
    EXPECT_EQ(screen->flipView()->isHidden(), !flipRow);
    bool line = UIView_QVExtend::viewWithTag_recursively(screen->labelOperation(), UIView_QVExtend::kBottomLineTag,
                                                         false) != nullptr;
    EXPECT_EQ(line, flipRow) << "the heading's line";
    CGRect flipFrame = screen->flipView()->frame(), first = screen->firstView()->frame();
    EXPECT_EQ(flipFrame.size.height, 50);
    EXPECT_EQ(first.origin.y, flipRow ? flipFrame.origin.y + 50 : flipFrame.origin.y);
    EXPECT_EQ(screen->secondView()->frame().origin.y, first.origin.y + first.size.height);
    EXPECT_SNAPSHOT(window, flipRow ? "reading_setting_screen" : "reading_setting_screen_fixed_pages");
  }
}

// ---------------------------------------------------------- flip picker

TEST_F(SettingsScreenTest, FlipTypeFromThePicker) {
  openOnPhone();
  EXPECT_EQ(screen->labelFlipType()->text()->utf8(), "平移");
  TestKit::tap(screen->btnFlipType());
  TestKit::advance(1);
  auto picker = std::dynamic_pointer_cast<FlipTypeSelectViewController>(nav->topViewController());
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->currentType(), 0u);
  Posts posts(kReadingFlipTypeChanged);
  auto rows = picker->viewFlipTypes()->subviews();
  TestKit::tap(rows->objectAtIndexAs<UIView>(1));
  TestKit::runUntilIdle();
  EXPECT_EQ(screen->labelFlipType()->text()->utf8(), "仿真");
  ASSERT_EQ(posts.objects.size(), 1u);
  auto number = std::dynamic_pointer_cast<NSNumber>(posts.objects[0]);
  ASSERT_TRUE(number);
  EXPECT_EQ(number->integerValue(), 1);
  reloadSettings();
  EXPECT_EQ(settings()->flipOverType(), 1u);
  // The type it has: nothing posted, the choice still stored.
  TestKit::tap(rows->objectAtIndexAs<UIView>(1));
  TestKit::runUntilIdle();
  EXPECT_EQ(posts.objects.size(), 1u);
  EXPECT_EQ(settings()->flipOverType(), 1u);
  EXPECT_EQ(nav->topViewController(), picker) << "the picker stays until its back button";
  TestKit::tap(picker->backButton());
  TestKit::advance(1);
  EXPECT_EQ(nav->topViewController(), screen);
  EXPECT_EQ(screen->labelFlipType()->text()->utf8(), "仿真");
}

// ------------------------------------------------------ screen-lock time

TEST_F(SettingsScreenTest, ScreenLockTexts) {
  struct Case {
    NSInteger seconds;
    std::string want;
  };
  const Case cases[] = {{-1, text("STRING_SCREEN_LOCK_TIME_NEVER")}, {-5, text("STRING_SCREEN_LOCK_TIME_NEVER")},
                        {0, text("STRING_SCREEN_LOCK_TIME_SYSTEM")}, {240, minutes(4)},
                        {90, minutes(1)},                             {59, minutes(0)}};
  EXPECT_NE(text("STRING_SCREEN_LOCK_TIME_NEVER"), text("STRING_SCREEN_LOCK_TIME_SYSTEM"));
  openOnPhone();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(LockTimeViewController::timeStringFromSeconds(c.seconds)->utf8(), c.want);
    settings()->setScreenLockTime(static_cast<double>(c.seconds) + 0.7);
    screen->updateScreenLockTime();
    if (c.seconds != -1) continue;
    EXPECT_EQ(screen->labelScreenLockTime()->text()->utf8(), text("STRING_SCREEN_LOCK_TIME_SYSTEM"))
        << "-0.3 s is truncated to 0";
  }
  settings()->setScreenLockTime(240);
  screen->updateScreenLockTime();
  EXPECT_EQ(screen->labelScreenLockTime()->text()->utf8(), minutes(4));
  settings()->setScreenLockTime(-1);
  screen->updateScreenLockTime();
  EXPECT_EQ(screen->labelScreenLockTime()->text()->utf8(), text("STRING_SCREEN_LOCK_TIME_NEVER"));
}

TEST_F(SettingsScreenTest, ChooserRowsByDevice) {
  struct Case {
    const char* profile;
    std::vector<NSInteger> seconds;
    NSInteger stored;
  };
  const Case cases[] = {{"iphone6plus", {120, 240, 360, 480, -1}, 240}, {"ipad", {120, 300, 600, 900, -1}, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    use(c.profile);
    auto chooser = std::static_pointer_cast<LockTimeViewController>(LockTimeViewController::alloc()->init());
    chooser->view()->setFrame(window->bounds());
    window->addSubview(chooser->view());
    auto rows = chooser->viewGroupTimes()->subviews();
    ASSERT_EQ(rows->count(), c.seconds.size());
    for (size_t i = 0; i < c.seconds.size(); ++i) {
      auto row = rows->objectAtIndexAs<UIButton>(i);
      EXPECT_EQ(row->tag(), c.seconds[i]);
      EXPECT_EQ(row->frame().origin.y, 50.0 * i);
      std::string want = c.seconds[i] < 0 ? text("STRING_SCREEN_LOCK_TIME_NEVER") : minutes(int(c.seconds[i] / 60));
      EXPECT_EQ(row->titleForState(UIControlStateNormal)->utf8(), want);
      EXPECT_EQ(row->isSelected(), c.seconds[i] == c.stored) << i;
    }
    EXPECT_SNAPSHOT(chooser->view(), "reading_screen_lock_chooser");

    // A tap stores, saves and posts, the chosen row again too.
    Posts posts(kGlobalScreenLockTimeChange);
    for (int round = 0; round < 2; ++round) {
      TestKit::tap(rows->objectAtIndexAs<UIView>(4));
      TestKit::runUntilIdle();
    }
    ASSERT_EQ(posts.objects.size(), 2u);
    EXPECT_EQ(posts.objects[0], chooser);
    int selected = 0;
    for (size_t i = 0; i < c.seconds.size(); ++i) selected += rows->objectAtIndexAs<UIButton>(i)->isSelected();
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(rows->objectAtIndexAs<UIButton>(4)->isSelected());
    reloadSettings();
    EXPECT_EQ(settings()->screenLockTime(), -1);
    chooser->view()->removeFromSuperview();
  }
}

TEST_F(SettingsScreenTest, ChosenTimeShowsOnReturn) {
  openOnPhone();
  EXPECT_EQ(screen->labelScreenLockTime()->text()->utf8(), minutes(4));
  TestKit::tap(screen->btnScreenLock());
  TestKit::advance(1);
  auto chooser = std::dynamic_pointer_cast<LockTimeViewController>(nav->topViewController());
  ASSERT_TRUE(chooser);
  TestKit::tap(chooser->viewGroupTimes()->subviews()->objectAtIndexAs<UIView>(3));
  TestKit::runUntilIdle();
  EXPECT_EQ(screen->labelScreenLockTime()->text()->utf8(), minutes(8)) << "told by the notification";
  TestKit::tap(chooser->backButton());
  TestKit::advance(1);
  EXPECT_EQ(nav->topViewController(), screen);
  EXPECT_EQ(screen->labelScreenLockTime()->text()->utf8(), minutes(8));
}

// ---------------------------------------------------------- by device

TEST_F(SettingsScreenTest, ToolbarAndTextsByDevice) {
  struct Case {
    const char* profile;
    const char* chapterKey;
    double buttonY, titleY, barHeight;
    bool closeTitle;
  };
  const Case cases[] = {
      {"iphone6plus", "STRING_READING_SETTING_LABLE_SHOWCHAPTERNAME_IPHONE", 32, 20, 76, false},
      {"iphone6", "STRING_READING_SETTING_LABLE_SHOWCHAPTERNAME_IPHONE", 26, 20, 64, false},
      {"ipad", "STRING_READING_SETTING_LABLE_SHOWCHAPTERNAME_IPAD", 13, 0, 58, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    use(c.profile);
    bool pad = std::string(c.profile) == "ipad";
    if (pad)
      openOnPad();
    else
      openOnPhone();
    EXPECT_EQ(screen->labelShowChapter()->text()->utf8(), text(c.chapterKey));
    EXPECT_EQ(screen->closeButton()->frame().origin.y, c.buttonY);
    EXPECT_TRUE(CGRectEqualToRect(screen->closeButton()->frame(), CGRectMake(0, c.buttonY, 70, 32)));
    double W = screen->view()->bounds().size.width;
    EXPECT_TRUE(CGRectEqualToRect(screen->titleLabel()->frame(), CGRectMake(70, c.titleY, W - 140, c.barHeight - c.titleY)));
    EXPECT_EQ(screen->toolbar()->frame().size.height, c.barHeight);
    auto title = screen->closeButton()->titleForState(UIControlStateNormal);
    EXPECT_EQ(title && title->length() > 0, c.closeTitle) << "a close button on iPad, a back arrow on phones";
    closer->closed.clear();
    TestKit::tap(screen->closeButton());
    TestKit::runUntilIdle();
    ASSERT_EQ(closer->closed.size(), 1u);
    EXPECT_EQ(closer->closed[0], screen);
    if (pad) {
      EXPECT_SNAPSHOT(window, "reading_setting_panel");
    }
    if (panel) panel->view()->removeFromSuperview();
    panel = nullptr;
  }
}

}  // namespace
