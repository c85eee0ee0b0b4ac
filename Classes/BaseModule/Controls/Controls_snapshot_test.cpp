// Pictures of the rows, segments and refresh header as a user sees them,
// compared with the goldens on the 6 Plus and the iPad.
#include <gtest/gtest.h>

#include <string>

#include "Classes/BaseModule/Controls/Header/QVListRows.h"
#include "Classes/BaseModule/Controls/Header/QVRefreshControls.h"
#include "Classes/BaseModule/Controls/Header/QVSegmentedControl.h"
#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

class ControlsSnapshotTest : public TestKit::UITestCase, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    TestKit::useProfile(GetParam());
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    SystemProfile::setPreferredLanguages({"zh-Hans"});
    NSBundle::mainBundle()->flushLocalizedStrings();
    window = TestKit::makeKeyWindow();
  }
  void TearDown() override {
    QVReadingSettingsHooks::reset();
    UITestCase::TearDown();
  }
  CGFloat Width() const { return window->bounds().size.width; }
  Ref<UIView> Panel(CGFloat height, const Ref<UIColor>& ground) {
    auto panel = UIView::new_()->initWithFrame(CGRectMake(0, 0, Width(), height));
    panel->setBackgroundColor(ground);
    window->addSubview(panel);
    return panel;
  }
  static void Theme(uint32_t t) {
    QVReadingSettingsAnswers a;
    a.readingTheme = [t] { return t; };
    QVReadingSettingsHooks::install(a);
  }
  Ref<UIWindow> window;
};

TEST_P(ControlsSnapshotTest, SettingsRows) {
  auto panel = Panel(420, QVResourceObjects::shareObject()->settingBGGrayColor());
  CGFloat y = 15;
  auto row = [&](const char* title, bool icon, const char* sub, bool arrow, int up, int under) {
    auto b = QVCustomButton::alloc()->initWithFrame(CGRectMake(0, y, Width(), sub ? 64 : 50));
    b->setTitle_forState(NSString::fromUTF8(title), UIControlStateNormal);
    b->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    if (icon) b->setImage(QVResourceObjects::imageForName("v3_circle_with_margin"_ns));
    if (sub) b->setSubTitle(NSString::fromUTF8(sub));
    b->setShowRightArraw(arrow);
    b->setUpLineType(up);
    b->setUnderLineType(under);
    panel->addSubview(b);
    y += b->frame().size.height;
  };
  row("阅读设置", true, nullptr, true, 1, 2);
  row("字体管理", true, nullptr, true, 0, 2);
  row("云端同步", false, "上次同步：今天 12:00", true, 0, 1);
  y += 20;
  auto cell = [&](const char* title, const char* sub, bool on, int up, int under) {
    auto c = QVSwitchCell::alloc()->initWithFrame(CGRectMake(0, y, Width(), sub ? 64 : 50));
    c->setMainTitle(NSString::fromUTF8(title));
    if (sub) c->setSubTitle(NSString::fromUTF8(sub));
    c->setOn(on);
    c->setUpLineType(up);
    c->setUnderLineType(under);
    panel->addSubview(c);
    y += c->frame().size.height;
  };
  cell("夜间模式", nullptr, true, 1, 2);
  cell("仅在 Wi-Fi 下同步", "节省移动数据流量", false, 0, 2);
  cell("音量键翻页", nullptr, false, 0, 1);
  TestKit::runUntilIdle();
  EXPECT_SNAPSHOT(panel, "base_settings_rows");
}

// Styles 1, 4 and 5 on the day, night and a coloured theme.
TEST_P(ControlsSnapshotTest, Segments) {
  auto panel = Panel(3 * 3 * 44 + 20, UIColor::colorWithWhite_alpha(0.93, 1));
  Ref<NSArray> titles = NSArray::of({"小"_ns, "中"_ns, "大"_ns});
  CGFloat y = 10;
  for (uint32_t theme : {0u, 1u, 5u}) {
    Theme(theme);
    for (int32_t style : {1, 4, 5}) {
      auto c = QVSegmentedControl::alloc()->initWithFrame_andTitles_andSelectdIndex_andR_style(
          CGRectMake(15, y, Width() - 30, 34), titles, 1, 4, style);
      panel->addSubview(c);
      y += 44;
    }
  }
  TestKit::runUntilIdle();
  EXPECT_SNAPSHOT(panel, "base_segments");
}

// Idle, pulled and refreshing, each above a strip of list.
TEST_P(ControlsSnapshotTest, RefreshHeaderStates) {
  auto panel = Panel(3 * 64, UIColor::whiteColor());
  int n = 0;
  for (NSInteger state : {QVPullRefreshComponent::kIdle, QVPullRefreshComponent::kPulling,
                          QVPullRefreshComponent::kRefreshing}) {
    auto header = QVRefreshHeader::refreshHeaderWithRefreshBlock(nullptr);
    header->setFrame(CGRectMake(0, 64 * n++, Width(), 54));
    header->setState(QVPullRefreshComponent::kPulling);
    header->setState(state);
    panel->addSubview(header);
  }
  TestKit::runUntilIdle();
  EXPECT_SNAPSHOT(panel, "base_refresh_header");
}

INSTANTIATE_TEST_SUITE_P(Devices, ControlsSnapshotTest, ::testing::Values("iphone6plus", "ipad"));

}  // namespace
