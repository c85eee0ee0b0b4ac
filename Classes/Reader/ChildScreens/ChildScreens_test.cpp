#include "Classes/Reader/ChildScreens/Header/ChildScreens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

// Every answer a child screen gives its opener, in order.
class Opener : public NSObject,
               public DictSelectViewControllerDelegate,
               public QVReferenceLibraryViewControllerDelegate,
               public ExportNotesViewControllerDelegate {
  NS_CLASS(Opener, NSObject)
 public:
  std::vector<std::string> calls;
  id lastSender;
  void backButtonClicked(const id& sender) override {
    calls.push_back("back");
    lastSender = sender;
  }
  void closeButtonClicked(const id& sender) override {
    calls.push_back("close");
    lastSender = sender;
  }
  void disimissQVReferenceLibraryViewController_animated_completion(const id& page, bool animated,
                                                                   std::function<void()>) override {
    calls.push_back(animated ? "dismiss animated" : "dismiss");
    lastSender = page;
  }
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

std::vector<std::string> labelTexts(const Ref<UIView>& root) {
  std::vector<Ref<UIView>> all;
  collect(root, all);
  std::vector<std::string> out;
  for (const auto& v : all)
    if (auto l = as<UILabel>(v); l && l->text()) out.push_back(l->text()->utf8());
  return out;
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

TEST_F(ChildScreensTest, DictionaryChooserGoesBackOnPhonesAndClosesOnTablets) {
  struct Case {
    const char* profile;
    CGRect frame;
    const char* button;
    const char* absent;
    const char* answer;
  } cases[] = {
      {"iphone6plus", CGRectMake(0, 0, 414, 736), "STRING_BACK", "STRING_CLOSE", "back"},
      {"ipad", CGRectMake(134, 262, 500, 500), "STRING_CLOSE", "STRING_BACK", "close"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    opener->calls.clear();
    auto chooser = std::static_pointer_cast<DictSelectViewController>(DictSelectViewController::alloc()->init());
    chooser->setDelegate(std::static_pointer_cast<DictSelectViewControllerDelegate>(opener));
    show(c.profile, chooser, c.frame);
    auto texts = labelTexts(chooser->view());
    EXPECT_NE(std::find(texts.begin(), texts.end(), L("STRING_DICT_SELECT_TITLE")), texts.end()) << "titled";
    EXPECT_NE(std::find(texts.begin(), texts.end(), L("STRING_DICT_SELECT_NONE")), texts.end());
    EXPECT_FALSE(buttonTitled(chooser->view(), L(c.absent)));
    EXPECT_SNAPSHOT(window, "child_dict_chooser");
    press(buttonTitled(chooser->view(), L(c.button)));
    EXPECT_EQ(opener->calls, std::vector<std::string>{c.answer});
    // A chooser whose opener has gone does nothing.
    chooser->setDelegate(Weak<DictSelectViewControllerDelegate>());
    press(buttonTitled(chooser->view(), L(c.button)));
    EXPECT_EQ(opener->calls.size(), 1u);
  }
}

TEST_F(ChildScreensTest, SystemDictionaryNamesItsTermAndAsksToBeClosed) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    opener->calls.clear();
    auto page = std::static_pointer_cast<QVReferenceLibraryViewController>(
        QVReferenceLibraryViewController::alloc()->initWithTerm("leviathan"_ns));
    page->setDelegate(std::static_pointer_cast<QVReferenceLibraryViewControllerDelegate>(opener));
    TestKit::useProfile(profile);
    show(profile, page, TestKit::makeKeyWindow()->bounds());
    auto texts = labelTexts(page->view());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "leviathan"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), L("STRING_DICT_NO_RESULT")), texts.end());
    EXPECT_SNAPSHOT(window, "child_system_dictionary");
    press(buttonTitled(page->view(), L("STRING_CLOSE")));
    EXPECT_EQ(opener->calls, std::vector<std::string>{"dismiss animated"});
    EXPECT_EQ(opener->lastSender, page) << "the page names itself";
  }
  // No term at all is an empty one.
  auto blank = std::static_pointer_cast<QVReferenceLibraryViewController>(
      QVReferenceLibraryViewController::alloc()->initWithTerm(nullptr));
  ASSERT_TRUE(blank->term());
  EXPECT_EQ(blank->term()->utf8(), "");
}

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
