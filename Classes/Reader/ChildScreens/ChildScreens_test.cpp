#include "Classes/Reader/ChildScreens/Header/ChildScreens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Classes/BaseModule/Views/Header/QVBackgroundView.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

// Every answer a child screen gives its opener, in order.
class Opener : public NSObject, public ExportNotesViewControllerDelegate {
  NS_CLASS(Opener, NSObject)
 public:
  std::vector<std::string> calls;
  void exportNotesViewControllerDidSelectEmail() override { calls.push_back("mail"); }
  void exportNotesViewControllerDidSelectEvernote() override { calls.push_back("note service"); }
  void exportNotesViewControllerDidCancel() override { calls.push_back("cancel"); }
};

// The texts are the bundle's, in the device's language.
std::string L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr)->utf8(); }



class ChildScreensTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    opener = Opener::new_();
  }
  void TearDown() override {
    TestKit::runUntilIdle();
    window = nullptr;
    opener = nullptr;
    UITestCase::TearDown();
  }
  // The screen's view in a grey window at the given frame, as its opener places it.
  void show(const char* profile, const Ref<UIViewController>& screen, CGRect frame) {
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    window->setBackgroundColor(UIColor::colorWithWhite_alpha(0.6, 1));
    screen->view()->setFrame(frame);
    window->addSubview(screen->view());
    TestKit::runUntilIdle();
  }
  // Taps the button through the window, as a finger would.
  void press(const Ref<UIButton>& b) {
    ASSERT_TRUE(b);
    TestKit::tap(b);
    TestKit::runUntilIdle();
  }
  Ref<Opener> opener;
  Ref<UIWindow> window;
};

std::vector<Ref<UIView>> ofKind(const Ref<UIView>& root, bool buttons) {
  std::vector<Ref<UIView>> all, out;
  for (const auto& sub : root->subviewList()) all.push_back(sub);
  for (const auto& v : all)
    if ((as<UIButton>(v) != nullptr) == buttons && (buttons || as<UILabel>(v))) out.push_back(v);
  return out;
}

TEST_F(ChildScreensTest, ExportChoiceLaysOutItsThreeChoicesAndAnswersEach) {
  struct Case {
    const char* profile;
    bool pop;
    const char* golden;
    CGFloat w, b, t;
  } cases[] = {
      {"iphone6plus", false, "share_export_sheet", 414, (414 - 96) / 3.0, 16},
      {"iphone6plus", true, "share_export_pop", 414, (414 - 96) / 3.0, 16},
      {"ipad", true, "share_export_pop", 320, (320 - 96) / 3.0, 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + (c.pop ? " pop" : " sheet"));
    TestKit::useProfile(c.profile);
    opener->calls.clear();
    auto panel = ExportNotesViewController::alloc()->init();
    panel->setDelegate(std::static_pointer_cast<ExportNotesViewControllerDelegate>(opener));
    panel->setIsPopStyle(c.pop);
    const CGSize size = panel->view()->bounds().size;
    EXPECT_EQ(size.width, c.w);
    EXPECT_EQ(size.height, 188);
    auto root = panel->view();
    auto buttons = ofKind(root, true);
    auto labels = ofKind(root, false);
    ASSERT_EQ(buttons.size(), 3u);
    ASSERT_EQ(labels.size(), 3u);
    const CGFloat b = c.b;
    const CGRect frames[] = {CGRectMake(b, 48, 48, 48), CGRectMake(2 * b + 48, 48, 48, 48), CGRectMake(15, 128, c.w - 30, 46)};
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(CGRectEqualToRect(buttons[i]->frame(), frames[i])) << i;
    const CGRect labelFrames[] = {CGRectMake(0, 12, c.w, c.t), CGRectMake(b - 2, 101, 52, 13), CGRectMake(2 * b + 46, 101, 52, 13)};
    const char* texts[] = {"STRING_READING_EXPORT_DIGEST", "STRING_EMAIL", "STRING_EVERNOTE"};
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(CGRectEqualToRect(labels[i]->frame(), labelFrames[i])) << i;
      EXPECT_EQ(as<UILabel>(labels[i])->text()->utf8(), L(texts[i]));
    }
    EXPECT_EQ(as<UIButton>(buttons[2])->currentTitle()->utf8(), L("STRING_CANCEL"));
    // Only the phone's sheet has the shadow above it; the rest is rounded.
    bool shadow = false;
    for (const auto& v : root->subviewList()) shadow = shadow || v->frame().origin.y < 0;
    EXPECT_EQ(shadow, !c.pop);
    EXPECT_EQ(panel->backgroundView()->layer()->cornerRadius(), c.pop ? 6 : 0);

    CGRect bounds = TestKit::makeKeyWindow()->bounds();
    const double f = c.pop ? 0.4 : 1;
    show(c.profile, panel,
         CGRectMake(std::trunc((bounds.size.width - size.width) / 2), std::trunc(f * (bounds.size.height - size.height)),
                    size.width, size.height));
    EXPECT_SNAPSHOT(window, c.golden);
    for (const auto& button : buttons) press(as<UIButton>(button));
    EXPECT_EQ(opener->calls, (std::vector<std::string>{"mail", "note service", "cancel"}));
  }
}

}  // namespace
