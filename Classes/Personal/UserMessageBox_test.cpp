#include "Classes/Personal/Header/UserMessageBox.h"

#include "Classes/Account/Header/Tests/HubTest.h"

namespace {

class MessageBoxTest : public hub_test::HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    UserMessageBox::registerWithAccountManager();
  }
};

TEST_F(MessageBoxTest, AsksAtMostOnceAMinuteWhileSignedIn) {
  Start(true);
  auto box = hub->messageBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->requestCount(), 1) << "made, it checks at once";
  box->checkNewMessageIfNeeded();
  TestKit::advance(59);
  box->checkNewMessageIfNeeded();
  EXPECT_EQ(box->requestCount(), 1) << "two calls within a minute send one request";
  TestKit::advance(1.5);
  box->checkNewMessageIfNeeded();
  EXPECT_EQ(box->requestCount(), 2);
  // A reset asks again at the next call after now.
  box->resetMessageBox();
  EXPECT_EQ(box->unreadMessageCount(), 0);
  TestKit::advance(0.01);
  box->checkNewMessageIfNeeded();
  EXPECT_EQ(box->requestCount(), 3);
}

TEST_F(MessageBoxTest, SignedOutNothingIsAskedButTheClockMoves) {
  Start(false);
  auto box = hub->messageBox();
  ASSERT_TRUE(box);
  const double next = box->nextUpdateTime();
  EXPECT_GT(next, 0) << "the next check lies a minute ahead even signed out";
  TestKit::advance(120);
  box->checkNewMessageIfNeeded();
  box->checkNewMessage();
  EXPECT_EQ(box->requestCount(), 0);
  EXPECT_NEAR(box->nextUpdateTime() - next, 120, 1e-6);
}

}  // namespace
