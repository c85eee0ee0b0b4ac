#include "Classes/BaseModule/Header/QVViewController.h"

#include <gtest/gtest.h>

#include "Platform/TestKit/Header/TestKit.h"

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

}  // namespace
