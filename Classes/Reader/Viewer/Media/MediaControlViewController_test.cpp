#include "Classes/Reader/Viewer/Media/Header/MediaControlViewController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Foundation/Header/NSBundle.h"
#include "Classes/Reader/Viewer/Media/MediaFixtures_test.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

class Reader : public NSObject, public MediaControlViewControllerDelegate {
  NS_CLASS(Reader, NSObject)
 public:
  bool sync = false, enable = true;
  int32_t state = 0;
  std::vector<std::string> calls;
  void mediaControlTogglePlay() override { calls.push_back("toggle"); }
  void mediaControlSyncPageToMedia() override { calls.push_back("show page"); }
  void mediaControlToggleSyncPage() override {
    sync = !sync;
    calls.push_back("follow");
  }
  bool mediaControlIsSyncPage() override { return sync; }
  bool mediaControlShouldEnablePlay() override { return enable; }
  int32_t mediaControlGetPlayState() override { return state; }
};

std::string Title(const Ref<UIButton>& b) {
  auto t = b->titleForState(UIControlStateNormal);
  return t ? t->utf8() : "";
}

std::string Text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr)->utf8();
}

class MediaControlTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    TestKit::UITestCase::SetUp();
    media_test::UseAppBundle();
  }
  Ref<MediaControlViewController> panel(const Ref<Reader>& reader) {
    auto p = MediaControlViewController::new_();
    p->setDelegate(Weak<MediaControlViewControllerDelegate>(reader));
    p->view();
    return p;
  }
};

TEST_F(MediaControlTest, LayoutPerDevice) {
  struct Case {
    const char* profile;
    double width, font;
  } cases[] = {{"iphone6plus", 414, 16}, {"iphone6", 375, 14}, {"ipad", 320, 14}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    TestKit::useProfile(c.profile);
    auto reader = Reader::new_();
    auto p = panel(reader);
    EXPECT_EQ(p->view()->bounds().size.width, c.width);
    EXPECT_EQ(p->view()->bounds().size.height, 166);
    EXPECT_TRUE(CGRectEqualToRect(p->container()->frame(), CGRectMake(0, 0, c.width, 166)));
    EXPECT_TRUE(CGRectEqualToRect(p->btnTogglePlay()->frame(), CGRectMake(10, 10, c.width - 20, 40)));
    EXPECT_TRUE(CGRectEqualToRect(p->btnSyncPage()->frame(), CGRectMake(10, 60, c.width - 20, 40)));
    EXPECT_TRUE(CGRectEqualToRect(p->btnToggleSync()->frame(), CGRectMake(10, 110, c.width - 20, 46)));
    // At the row's right end, centred in it.
    EXPECT_TRUE(CGRectEqualToRect(p->switchToggleSync()->frame(), CGRectMake(10 + c.width - 20 - 51, 117, 51, 31)));
    EXPECT_EQ(p->btnTogglePlay()->titleLabel()->font()->pointSize(), c.font);
    EXPECT_FALSE(p->btnToggleSync()->isUserInteractionEnabled());
    media_test::WritePicture(p->view(), "media_control_panel");
  }
}

TEST_F(MediaControlTest, TitlesFollowThePlayer) {
  auto reader = Reader::new_();
  auto p = panel(reader);
  const std::string play = Title(p->btnTogglePlay());
  EXPECT_FALSE(play.empty());
  EXPECT_EQ(play, Text("STRING_MEDIA_SETTING_BTN_PLAY"));
  struct Step {
    int32_t state;
    const char* key;
  } steps[] = {{1, "STRING_MEDIA_SETTING_BTN_PAUSE"}, {2, "STRING_MEDIA_SETTING_BTN_RESUME"},
               {7, "STRING_MEDIA_SETTING_BTN_RESUME"}, {0, "STRING_MEDIA_SETTING_BTN_PLAY"}};
  for (const auto& s : steps) {
    reader->state = s.state;
    p->onPlayStateChanged();
    EXPECT_EQ(Title(p->btnTogglePlay()), Text(s.key)) << s.state;
  }
}

// The show-page button is off while the page follows the sound, and
// otherwise only while the reader's media button shows.
TEST_F(MediaControlTest, ShowPageButtonAndSwitch) {
  struct Case {
    bool sync, enable, shown;
  } cases[] = {{true, true, false}, {true, false, false}, {false, true, true}, {false, false, false}};
  for (const auto& c : cases) {
    auto reader = Reader::new_();
    reader->sync = c.sync;
    reader->enable = c.enable;
    auto p = panel(reader);
    EXPECT_EQ(p->btnSyncPage()->isEnabled(), c.shown) << c.sync << c.enable;
    EXPECT_EQ(p->btnTogglePlay()->isEnabled(), c.enable);
    EXPECT_EQ(p->switchToggleSync()->isOn(), c.sync);
  }
  auto reader = Reader::new_();
  auto p = panel(reader);
  auto window = TestKit::makeKeyWindow();
  window->addSubview(p->view());
  TestKit::tap(p->btnTogglePlay());
  TestKit::tap(p->btnSyncPage());
  p->switchToggleSync()->setOn(true);
  p->switchToggleSync()->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_EQ(reader->calls, (std::vector<std::string>{"toggle", "show page", "follow"}));
  EXPECT_FALSE(p->btnSyncPage()->isEnabled());
  EXPECT_TRUE(p->supportsNightTheme());
}

}  // namespace
