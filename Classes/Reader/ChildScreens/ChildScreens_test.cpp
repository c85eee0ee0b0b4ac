#include "Classes/Reader/ChildScreens/Header/ChildScreens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIButton.h"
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

void collect(const Ref<UIView>& v, std::vector<Ref<UIView>>& out) {
  if (!v) return;
  out.push_back(v);
  for (const auto& sub : v->subviewList()) collect(sub, out);
}

Ref<UIButton> buttonTitled(const Ref<UIView>& root, const std::string& title) {
  std::vector<Ref<UIView>> all;
  collect(root, all);
  for (const auto& v : all)
    if (auto b = as<UIButton>(v); b && b->currentTitle() && b->currentTitle()->utf8() == title) return b;
  return nullptr;
}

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

TEST_F(ChildScreensTest, ExportChoiceAnswersEachButton) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    opener->calls.clear();
    auto panel = ExportNotesViewController::alloc()->init();
    panel->setDelegate(std::static_pointer_cast<ExportNotesViewControllerDelegate>(opener));
    const CGSize size = panel->view()->bounds().size;
    EXPECT_EQ(size.width, 280);
    EXPECT_EQ(size.height, 144);
    TestKit::useProfile(profile);
    CGRect b = TestKit::makeKeyWindow()->bounds();
    show(profile, panel, CGRectMake((b.size.width - size.width) / 2, b.size.height - size.height, size.width, size.height));
    EXPECT_SNAPSHOT(window, "child_export_notes");
    press(buttonTitled(panel->view(), L("STRING_READING_EXPORT_DIGEST_TO_MAIL")));
    press(buttonTitled(panel->view(), L("STRING_READING_EXPORT_DIGEST_TO_EVERNOTE")));
    press(buttonTitled(panel->view(), L("STRING_CANCEL")));
    EXPECT_EQ(opener->calls, (std::vector<std::string>{"mail", "note service", "cancel"}));
  }
}

}  // namespace
