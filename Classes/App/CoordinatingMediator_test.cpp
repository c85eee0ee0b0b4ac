#include "Classes/App/Header/CoordinatingMediator.h"

#include <gtest/gtest.h>

#include "Platform/TestKit/Header/TestKit.h"

namespace {

class ShellTest : public TestKit::UITestCase {};

TEST_F(ShellTest, KnowsOfNoScreenButTheRootYet) {
  auto m = CoordinatingMediator::sharedInstance();
  ASSERT_TRUE(m);
  EXPECT_EQ(m, CoordinatingMediator::sharedInstance());
  EXPECT_EQ(m->activeControllerType(), 0);
  EXPECT_FALSE(m->activeViewController());
  EXPECT_FALSE(m->mainViewController());
  auto root = std::static_pointer_cast<QvReaderAppRootController>(QvReaderAppRootController::alloc()->init());
  EXPECT_FALSE(root->currentAlertViewController());
}

}  // namespace
