#include "Classes/BaseModule/Header/QVViewController_QVToolBar.h"

#include <gtest/gtest.h>

#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

class ToolBarScreensTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
  void TearDown() override {
    QVViewController::setShellControllers(nullptr, nullptr);
    UITestCase::TearDown();
  }
  Ref<QVAdapterViewController> Adapter() {
    auto a = std::static_pointer_cast<QVAdapterViewController>(QVAdapterViewController::alloc()->init());
    a->view()->setFrame(UIScreen::mainScreen()->bounds());
    return a;
  }
};

TEST_F(ToolBarScreensTest, BarStyleDecidesTheStatusBar) {
  struct Case {
    int32_t style;
    UIStatusBarStyle status;
  } cases[] = {{16, UIStatusBarStyleLightContent}, {17, UIStatusBarStyleLightContent},
               {18, UIStatusBarStyleDefault},      {20, UIStatusBarStyleLightContent},
               {21, UIStatusBarStyleLightContent}, {3, UIStatusBarStyleDefault},
               {22, UIStatusBarStyleDefault}};
  for (const auto& c : cases) {
    auto a = Adapter();
    a->setToolBarStyle(c.style);
    EXPECT_EQ(a->preferredStatusBarStyle(), c.status) << c.style;
    EXPECT_EQ(a->allViews()->frame().origin.y, a->toolBar()->frame().size.height);
  }
}

TEST_F(ToolBarScreensTest, LayoutAndStyleFifteen) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    auto a = Adapter();
    const bool pad = std::string(profile) == "ipad";
    EXPECT_EQ(a->toolBar()->frame().size.height, pad ? 40 : 45);
    EXPECT_EQ(a->allViews()->frame().origin.y, pad ? 40 : 45);
    EXPECT_EQ(a->allViews()->backgroundColor().get(), QVResourceObjects::shareObject()->settingBGGrayColor().get());
    EXPECT_EQ(a->toolBar()->delegate().lock().get(), static_cast<QVCustomToolBarDelegate*>(a.get()));
    a->setToolBarStyle(15);
    EXPECT_EQ(a->toolBar()->backgroundColor().get(), a->allViews()->backgroundColor().get());
  }
}

TEST_F(ToolBarScreensTest, BackOnTheRootScreenClosesWhatIsInFront) {
  auto window = TestKit::makeKeyWindow();
  auto main = QVViewController::alloc()->init();
  window->setRootViewController(main);
  auto a = Adapter();
  auto nav = UINavigationController::alloc()->initWithRootViewController(a);
  main->view()->addSubview(nav->view());
  QVViewController::setShellControllers([a] { return Ref<UIViewController>(a); },
                                        [main] { return Ref<UIViewController>(main); });
  auto child = QVViewController::alloc()->init();
  a->modalController_withRect_roundRect_inView(child, CGRectMake(20, 100, 200, 200), true, a->view());
  auto popover = QVViewController::alloc()->init();
  main->popoverController_withSize_toRect_inView(popover, CGSizeMake(100, 80), CGRectMake(100, 300, 20, 20),
                                                 main->view());
  a->onBackClick();
  TestKit::advance(1);
  EXPECT_FALSE(a->modalController());
  EXPECT_TRUE(main->popController()) << "the main screen is left alone by the back button";
  a->onCloseClick();
  TestKit::advance(1);
  EXPECT_FALSE(main->popController());
  // Pushed screens just go back.
  auto second = Adapter();
  nav->pushViewController_animated(second, false);
  second->onBackClick();
  TestKit::advance(1);
  EXPECT_EQ(nav->topViewController(), a);
}

TEST_F(ToolBarScreensTest, AdapterPicture) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    auto window = TestKit::makeKeyWindow();
    auto a = Adapter();
    window->setRootViewController(a);
    a->toolBar()->setTitle("Coupons"_ns);
    auto label = UILabel::new_()->initWithFrame(CGRectMake(20, 20, 300, 30));
    label->setText("Nothing here yet"_ns);
    a->allViews()->addSubview(label);
    TestKit::advance(1);
    EXPECT_SNAPSHOT(window, "adapter_screen") << profile;
  }
}

}  // namespace
