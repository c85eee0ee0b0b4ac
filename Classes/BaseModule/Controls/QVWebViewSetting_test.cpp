#include "Classes/BaseModule/Controls/Header/QVWebViewSetting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Classes/BaseModule/Categories/Localized.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

class WebViewSettingTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
};

class Browser : public NSObject, public QVWebViewSettingDelegate {
  NS_CLASS(Browser, NSObject)
 public:
  Browser() {
    implements(&QVWebViewSettingDelegate::webViewSettingCopyClick,
               &QVWebViewSettingDelegate::webViewSettingMailLinkClick,
               &QVWebViewSettingDelegate::webViewSettingSafariClick);
  }
  void webViewSettingCopyClick() override { log.push_back("copy"); }
  void webViewSettingMailLinkClick() override { log.push_back("mail"); }
  void webViewSettingSafariClick() override { log.push_back("browser"); }
  std::vector<std::string> log;
};

// Answers none of the three.
class Bystander : public NSObject, public QVWebViewSettingDelegate {
  NS_CLASS(Bystander, NSObject)
};

TEST_F(WebViewSettingTest, ThreeButtonsInAPanel) {
  for (const char* profile : {"iphone6", "iphone6plus"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    auto panel = QVWebViewSetting::new_();
    auto root = panel->view();
    EXPECT_EQ(root->frame(), CGRectMake(0, 0, 200, 160));
    bool catcher = false;
    for (const auto& v : root->subviewList())
      catcher |= v->frame() == CGRectMake(-10, -10, 220, 180) && v->isUserInteractionEnabled();
    EXPECT_TRUE(catcher) << "taps just outside the buttons stay with the panel";
    EXPECT_TRUE(panel->backgroundView()->backgroundColor()->isEqual(
        UIColor::colorWithRed_green_blue_alpha(68 / 255.0, 68 / 255.0, 68 / 255.0, 1)));
    const Ref<UIButton> buttons[] = {panel->linkCopyButton(), panel->mailLinkButton(), panel->safariButton()};
    const char* titles[] = {"STRING_WEBVIEW_COPY_URL", "STRING_WEBVIEW_MAIL_URL", "STRING_WEBVIEW_VIEW_IN_SAFARI"};
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(buttons[i]);
      EXPECT_EQ(buttons[i]->frame(), CGRectMake(0, 50.0 * i, 180, 40));
      EXPECT_EQ(buttons[i]->superview()->frame(), CGRectMake(10, 10, 180, 120));
      EXPECT_EQ(buttons[i]->titleForState(UIControlStateNormal)->utf8(),
                qv_detail::Localized(NSString::fromUTF8(titles[i]))->utf8());
      EXPECT_NE(buttons[i]->titleForState(UIControlStateNormal)->utf8(), titles[i]) << "the table has the text";
      EXPECT_DOUBLE_EQ(buttons[i]->titleLabel()->font()->pointSize(),
                       std::string(profile) == "iphone6plus" ? 16 : 14);
    }
  }
}

TEST_F(WebViewSettingTest, TapsGoToTheDelegateWhileItLives) {
  auto panel = QVWebViewSetting::new_();
  panel->view();
  auto tapAll = [&] {
    panel->linkCopyButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    panel->mailLinkButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    panel->safariButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  };
  tapAll();  // no delegate yet
  auto browser = Browser::new_();
  panel->setDelegate(browser);
  tapAll();
  EXPECT_EQ(browser->log, (std::vector<std::string>{"copy", "mail", "browser"}));
  auto bystander = Bystander::new_();
  panel->setDelegate(bystander);
  tapAll();
  {
    auto gone = Browser::new_();
    panel->setDelegate(gone);
  }
  tapAll();  // its browser is gone
  EXPECT_FALSE(panel->delegate().lock());
  EXPECT_EQ(browser->log.size(), 3u);
}

TEST_F(WebViewSettingTest, Pictures) {
  const std::string dir = std::string(SORVEL_BINARY_DIR) + "/snapshots/base";
  std::filesystem::create_directories(dir);
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    auto host = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 240, 200));
    host->setBackgroundColor(UIColor::colorWithWhite_alpha(0.9, 1));
    auto panel = QVWebViewSetting::new_();
    auto root = panel->view();
    root->setCenter(CGPointMake(120, 100));
    host->addSubview(root);
    TestKit::runUntilIdle();
    auto image = renderView(host, UIScreen::mainScreen()->scale());
    ASSERT_TRUE(image);
    UIImagePNGRepresentation(image)->writeToFile_atomically(
        NSString::fromUTF8((dir + "/web-action-panel-" + profile + ".png").c_str()), true);
  }
}

}  // namespace
