#include "Classes/BaseModule/Header/QVViewController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/BaseModule/Categories/Localized.h"
#include "Classes/BaseModule/Controls/Header/QVNavViewController.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIViewController.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

class ScreenBaseTest : public TestKit::UITestCase {};

TEST_F(ScreenBaseTest, BackgroundViewIsMadeOnceBelowTheContent) {
  auto c = QVViewController::alloc()->init();
  ASSERT_TRUE(c);
  auto content = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 10, 10));
  c->view()->addSubview(content);
  auto bg = c->backgroundView();
  ASSERT_TRUE(bg);
  EXPECT_EQ(c->backgroundView(), bg);
  ASSERT_EQ(c->view()->subviewList().size(), 2u);
  EXPECT_EQ(c->view()->subviewList().front(), bg);
  EXPECT_EQ(bg->frame(), c->view()->bounds());
  EXPECT_EQ(bg->autoresizingMask(), UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

TEST_F(ScreenBaseTest, KeyboardRegistrationLastsForTheScreensLife) {
  auto center = NSNotificationCenter::defaultCenter();
  size_t before = center->observerCount();
  {
    auto c = QVViewController::alloc()->init();
    EXPECT_EQ(center->observerCount(), before + 1);
    EXPECT_EQ(c->moveHeight(), 0);
    center->postNotificationName_object(UIKeyboardWillChangeFrameNotification, nullptr);
  }
  EXPECT_EQ(center->observerCount(), before);
}

TEST_F(ScreenBaseTest, ModalingControllerIsWeak) {
  auto c = QVViewController::alloc()->init();
  {
    auto presenter = QVViewController::alloc()->init();
    c->setModalingController(presenter);
    EXPECT_EQ(c->modalingController(), presenter);
  }
  EXPECT_FALSE(c->modalingController());
}

// A screen that counts the main view's long presses it hears.
class PressScreen : public QVViewController {
  NS_CLASS(PressScreen, QVViewController)
 public:
  void pressed(const Ref<NSNotification>&) { ++presses; }
  void other(const Ref<NSNotification>&) { ++others; }
  static void registerMethods(NSMethodTable& t) {
    t.add("pressed:", &PressScreen::pressed);
    t.add("other:", &PressScreen::other);
  }
  int presses = 0, others = 0;
};

TEST_F(ScreenBaseTest, LongPressRegistrationIsReplacedAndRemoved) {
  auto center = NSNotificationCenter::defaultCenter();
  const size_t before = center->observerCount();
  auto press = [&] { center->postNotificationName_object("kSorvelMainViewLongPressed"_ns, nullptr); };
  {
    auto c = std::static_pointer_cast<PressScreen>(PressScreen::alloc()->init());
    c->attachLongPressRecognizer("pressed:");
    c->attachLongPressRecognizer("pressed:");
    press();
    EXPECT_EQ(c->presses, 1) << "attaching twice hears once";
    c->attachLongPressRecognizer("other:");
    press();
    EXPECT_EQ(c->presses, 1);
    EXPECT_EQ(c->others, 1) << "the later selector replaces the earlier";
    c->deattachLongPressRecognizer();
    press();
    EXPECT_EQ(c->others, 1);
    c->deattachLongPressRecognizer();
    c->attachLongPressRecognizer("pressed:");
  }
  EXPECT_EQ(center->observerCount(), before) << "a screen gone hears nothing";
  press();
}

TEST_F(ScreenBaseTest, AbsoluteParentIsTheViewUnderTheWindowsTopView) {
  auto window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, 320, 480));
  auto make = [](const Ref<UIView>& parent) {
    auto v = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 10, 10));
    if (parent) parent->addSubview(v);
    return v;
  };
  auto top = make(window), a = make(top), b = make(a), c = make(b);
  auto loose = make(nullptr), child = make(loose);
  struct Case {
    Ref<UIView> from, answer;
  } cases[] = {{c, a}, {b, a}, {a, a}, {top, top}, {loose, loose}, {child, child}, {nullptr, nullptr}};
  for (const auto& k : cases) EXPECT_EQ(QVViewController::getAbsoluteParent(k.from), k.answer);
}

TEST_F(ScreenBaseTest, WebPageAnswersUseTheScreensOrTheMainNavigation) {
  auto screen = QVViewController::alloc()->init();
  auto page = QVViewController::alloc()->init();
  EXPECT_TRUE(screen->webPageShouldLoad(page));
  EXPECT_EQ(screen->currentStoreChannel()->utf8(), "personal");
  EXPECT_EQ(screen->currentStoreChannelName()->utf8(), "personal");
  EXPECT_FALSE(screen->currentNavationController()) << "no own and no main navigation";
  EXPECT_FALSE(screen->webPage_popViewControllerAnimated(page, false));

  // Not in a navigation stack: the main controller's is used.
  auto root = QVViewController::alloc()->init();
  auto nav = UINavigationController::alloc()->initWithRootViewController(root);
  QVViewController::setShellControllers(nullptr, [root] { return Ref<UIViewController>(root); });
  EXPECT_EQ(screen->currentNavationController(), nav);
  auto pushed = QVViewController::alloc()->init();
  screen->webPage_pushViewController_animated(page, pushed, false);
  EXPECT_EQ(screen->topViewControllerWithWebPage(page), pushed);
  EXPECT_EQ(screen->webPage_popViewControllerAnimated(page, false), pushed);
  EXPECT_EQ(screen->topViewControllerWithWebPage(page), root);

  // A web page shown as a modal child goes back through its presenter.
  root->view()->setFrame(CGRectMake(0, 0, 400, 600));
  root->modalController_withRect_roundRect_inView(page, CGRectMake(0, 0, 200, 300), false, root->view());
  ASSERT_EQ(root->modalController(), page);
  screen->webPage_onBackButtonClick(page, nullptr);
  TestKit::advance(1);
  EXPECT_FALSE(root->modalController());
  EXPECT_EQ(screen->topViewControllerWithWebPage(page), root) << "nothing popped";

  // Half: the top screen shows the wrapped page on its right side.
  auto shown = QVViewController::alloc()->init();
  screen->webPage_modalViewController_half_animated(page, shown, true, false);
  ASSERT_TRUE(root->modalController());
  EXPECT_TRUE(as<QVNavViewController>(root->modalController()));
  screen->webPage_dismissViewControllerWithAnimated_half(page, false, true);
  TestKit::advance(1);
  EXPECT_FALSE(root->modalController());

  // Whole: a side panel of this screen's view, 45 % in, from the bottom.
  screen->view()->setFrame(CGRectMake(0, 0, 414, 736));
  screen->webPage_modalViewController_half_animated(page, shown, false, false);
  ASSERT_TRUE(screen->modalController());
  TestKit::advance(1);
  EXPECT_EQ(screen->controllerPanel()->frame(), CGRectMake(186, 0, 228, 736));
  EXPECT_EQ(screen->modalController()->qvModalPresentStyle(), 2);
  EXPECT_FALSE(screen->canTapDismissModal());
  EXPECT_TRUE(screen->blackPanel()) << "the dimming panel is shown";
  screen->webPage_dismissViewControllerWithAnimated_half(page, false, false);
  TestKit::advance(1);
  EXPECT_FALSE(screen->modalController());
  QVViewController::setShellControllers(nullptr, nullptr);
}

TEST_F(ScreenBaseTest, NetworkAlertIsQueuedWithItsTexts) {
  NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  std::vector<Ref<QVAlertViewController>> shown;
  QVAlertViewController::installQueue({[&](const Ref<QVAlertViewController>& a) { shown.push_back(a); }, nullptr});
  QVViewController::alloc()->init()->showNetworkAlert();
  QVAlertViewController::installQueue({});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0]->message()->utf8(), "STRING_NETWORK_ALERT_MESSAGE");
  EXPECT_FALSE(shown[0]->message()->utf8().empty());
  EXPECT_EQ(shown[0]->cancelButtonTitle()->utf8(), qv_detail::Localized("STRING_OK"_ns)->utf8());
  EXPECT_NE(shown[0]->cancelButtonTitle()->utf8(), "STRING_OK");
}

}  // namespace
