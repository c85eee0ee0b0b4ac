// The rating control: taps by the user post the change, code does not.
#include "Classes/BaseModule/Scorecard/Header/QVScorecard.h"

#include <gtest/gtest.h>

#include <vector>

#include "Platform/TestKit/Header/TestKit.h"

namespace {

class ScorecardTest : public TestKit::UITestCase {};

TEST_F(ScorecardTest, TapsSetTheScoreAndPostOldAndNew) {
  auto window = TestKit::makeKeyWindow();
  auto card = QVScorecard::alloc()->initWithFrame(CGRectMake(20, 100, 200, 64));
  card->setStarSize(CGSizeMake(28, 28));
  card->setup();
  window->addSubview(card);
  ASSERT_EQ(card->stars().size(), 5u);
  // Holders 1.5 stars wide, trunc((200 - 28) / 4 - 28) = 15 apart, in a
  // strip one star tall in the middle.
  EXPECT_EQ(card->stars()[0]->frame().size.width, 42);
  EXPECT_EQ(card->stars()[4]->frame().origin.x, 4 * 43);
  EXPECT_EQ(card->starsView()->frame().origin.y, 18);
  std::vector<std::pair<long long, long long>> posted;
  auto center = NSNotificationCenter::defaultCenter();
  auto token = center->addObserverForName_object_queue_usingBlock(
      QVScorecardValueChangedNotification, card, nullptr, [&](const Ref<NSNotification>& n) {
        auto info = n->userInfo();
        posted.emplace_back(as<NSNumber>(info->objectForKey("newValue"_ns))->longLongValue(),
                            as<NSNumber>(info->objectForKey("oldValue"_ns))->longLongValue());
      });
  auto lit = [&] {
    int n = 0;
    for (const auto& h : card->stars()) n += !h->viewWithTag(QVScorecard::kLitStarTag)->isHidden();
    return n;
  };
  card->setScore(3);
  EXPECT_EQ(lit(), 3);
  card->setScore(0);
  EXPECT_EQ(lit(), 0);
  EXPECT_TRUE(posted.empty()) << "code posts nothing";
  TestKit::tap(card->stars()[3]);
  TestKit::tap(card->stars()[3]);  // the same again: no change, no notice
  EXPECT_EQ(lit(), 4);
  // A drag from the first star to the third posts each new value once.
  for (double x : {10.0, 30.0, 50.0, 70.0, 95.0}) card->touchAt(CGPointMake(x, 14));
  EXPECT_EQ(card->score(), 3);
  EXPECT_EQ(lit(), 3);
  EXPECT_EQ(posted, (std::vector<std::pair<long long, long long>>{{4, 0}, {1, 4}, {2, 1}, {3, 2}}));
  // Disabled, taps and drags change nothing; outside the strip too.
  card->setEnable(false);
  card->touchAt(CGPointMake(10, 14));
  card->setEnable(true);
  card->touchAt(CGPointMake(10, 40));
  EXPECT_EQ(card->score(), 3);
  EXPECT_EQ(posted.size(), 4u);
  center->removeObserver(token);
}

}  // namespace
