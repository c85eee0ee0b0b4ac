#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/App/Header/QvReaderAppRootController.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

class AlertQueueTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    root = std::static_pointer_cast<QvReaderAppRootController>(QvReaderAppRootController::alloc()->init());
    root->installAsAlertQueue();
    QvReaderAppRootController::setAlertSettings(nullptr, nullptr);
  }
  void TearDown() override {
    QvReaderAppRootController::setAlertSettings(nullptr, nullptr);
    // Leave the shared root as the queue for other tests.
    CoordinatingMediator::sharedInstance()->appRootViewController()->installAsAlertQueue();
    UITestCase::TearDown();
  }

  // Queues an alert whose blocks write "<name>:cancel" or "<name>:<index>".
  void Queue(const std::string& name, std::initializer_list<const char*> others = {"One", "Two"},
             int32_t viewType = 0) {
    auto list = NSMutableArray::array();
    for (const char* t : others) list->addObject(NSString::fromUTF8(t));
    auto* out = &log;
    QVAlertViewController::
        alertViewWithMessage_title_alertViewWidth_viewType_iconType_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_subViews_onDismiss_onCancel(
            NSString::fromUTF8(name), nullptr, 0, viewType, 0, "Cancel"_ns, list, nullptr, nullptr,
            [out, name](int32_t i) { out->push_back(name + ":" + std::to_string(i)); },
            [out, name] { out->push_back(name + ":cancel"); });
  }
  std::string Current() {
    auto alert = QVAlertViewController::currentAlert();
    return alert ? alert->message()->UTF8String() : "";
  }
  void Click(NSInteger tag) {
    auto alert = QVAlertViewController::currentAlert();
    ASSERT_TRUE(alert);
    for (NSUInteger i = 0; i < alert->view()->subviews()->count(); ++i)
      if (auto b = as<UIButton>(alert->view()->subviews()->objectAtIndex(i)); b && b->tag() == tag) {
        b->sendActionsForControlEvents(UIControlEventTouchUpInside);
        return;
      }
    FAIL() << "no button " << tag;
  }

  Ref<QvReaderAppRootController> root;
  std::vector<std::string> log;
};

TEST_F(AlertQueueTest, ShownOneAtATimeInOrderWithShiftedIndices) {
  Queue("a");
  Queue("b");
  Queue("a");  // the same text twice is shown twice
  EXPECT_EQ(Current(), "a");
  EXPECT_EQ(root->alertQueue()->count(), 3u);
  ASSERT_TRUE(root->alertWindow());
  EXPECT_EQ(root->alertWindow()->windowLevel(), UIWindowLevelStatusBar + 1);
  EXPECT_TRUE(root->alertWindow()->isKeyWindow());

  Click(2);
  Click(2);  // a second click while it fades out does nothing
  EXPECT_EQ(log, (std::vector<std::string>{"a:1"}));
  EXPECT_EQ(Current(), "a") << "b waits for the dismissal to finish";
  TestKit::advance(1);
  EXPECT_EQ(Current(), "b");
  Click(0);
  TestKit::advance(1);
  Click(1);
  TestKit::advance(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:cancel", "a:0"}));
  EXPECT_EQ(Current(), "");
  EXPECT_FALSE(root->alertWindow());
  EXPECT_EQ(root->alertQueue()->count(), 0u);
}

TEST_F(AlertQueueTest, DismissFromCodeAndAlertsQueuedFromABlock) {
  QVAlertViewController::dismissWithClickedButtonIndex(1);  // none shown: nothing
  EXPECT_TRUE(log.empty());

  auto* out = &log;
  QVAlertViewController::alertViewWithMessage_iconType_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
      "outer"_ns, 0, "Cancel"_ns, NSArray::arrayWithObject("Again"_ns),
      [out](int32_t i) {
        out->push_back("outer:" + std::to_string(i));
        QVAlertViewController::alertViewWithMessage_iconType_cancelButtonTitle("inner"_ns, 0, "OK"_ns);
      },
      nullptr);
  QVAlertViewController::dismissWithClickedButtonIndex(1);
  EXPECT_EQ(log, (std::vector<std::string>{"outer:0"}));
  EXPECT_EQ(Current(), "outer") << "the inner alert waits";
  TestKit::advance(1);
  EXPECT_EQ(Current(), "inner");
  QVAlertViewController::dismissWithClickedButtonIndex(0);  // nil cancel block: skipped
  TestKit::advance(1);
  EXPECT_EQ(Current(), "");
}

TEST_F(AlertQueueTest, FontPromptsAreThrottled) {
  Queue("font", {"Download"}, 1);
  Queue("font", {"Download"}, 1);
  EXPECT_EQ(Current(), "font");
  Click(1);
  TestKit::advance(1);
  EXPECT_EQ(Current(), "") << "the second prompt within 900 s is dropped";
  EXPECT_EQ(log, (std::vector<std::string>{"font:0"})) << "its blocks never run";

  RunLoop::main().setVirtualWallTime(NSDate::date()->timeIntervalSince1970() + 901);
  Queue("font", {"Download"}, 1);
  EXPECT_EQ(Current(), "font") << "let through again after 900 s";
  Click(0);
  TestKit::advance(1);

  QvReaderAppRootController::setAlertSettings([] { return true; }, nullptr);
  RunLoop::main().setVirtualWallTime(NSDate::date()->timeIntervalSince1970() + 2000);
  Queue("font", {"Download"}, 1);
  Queue("after");
  EXPECT_EQ(Current(), "after") << "fonts download by themselves: the prompt is dropped, the next shown";
}

TEST_F(AlertQueueTest, QueuedFromAThreadMainWaitsOn) {
  // Main waits for the thread: a synchronous hop to main would never return.
  std::thread worker([] {
    QVAlertViewController::alertViewWithMessage_iconType_cancelButtonTitle("from a worker"_ns, 0, "OK"_ns);
  });
  worker.join();
  EXPECT_EQ(Current(), "") << "shown on the main queue later";
  TestKit::advance(0.1);
  EXPECT_EQ(Current(), "from a worker");
}

TEST_F(AlertQueueTest, PlacedAtTheBottomOnPhonesAndAboveTheMiddleOnTablets) {
  struct Case {
    const char* profile;
    NSInteger width;
    bool bottom;
  };
  const Case cases[] = {{"iphone6plus", 0, true}, {"iphone4", 0, true}, {"iphone4", 280, false}, {"ipad", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.width));
    TestKit::useProfile(c.profile);
    root->installAsAlertQueue();
    QVAlertViewController::alertViewWithMessage_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_subViews_onDismiss_onCancel(
        "Placed"_ns, c.width, 0, "OK"_ns, nullptr, nullptr, nullptr, nullptr);
    auto alert = QVAlertViewController::currentAlert();
    ASSERT_TRUE(alert);
    TestKit::advance(1);
    const CGSize screen = UIScreen::mainScreen()->bounds().size;
    const CGSize size = alert->view()->bounds().size;
    const CGRect panel = alert->view()->superview()->frame();
    const CGFloat free = screen.height - size.height;
    EXPECT_EQ(panel.origin.x, std::trunc((screen.width - size.width) * 0.5));
    EXPECT_EQ(panel.origin.y, c.bottom ? free : std::round(0.4 * free));
    EXPECT_EQ(alert->qvModalPresentStyle(), c.bottom ? kQVModalPresentSlide : kQVModalPresentAlert);
    QVAlertViewController::dismissWithClickedButtonIndex(0);
    TestKit::advance(1);
    EXPECT_FALSE(QVAlertViewController::currentAlert());
  }
}

TEST_F(AlertQueueTest, TheCoordinatorAnswersOneRoot) {
  auto m = CoordinatingMediator::sharedInstance();
  ASSERT_TRUE(m->appRootViewController());
  EXPECT_EQ(m->appRootViewController(), m->appRootViewController());
}

}  // namespace
