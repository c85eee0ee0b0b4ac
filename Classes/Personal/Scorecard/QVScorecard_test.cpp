// The rating control: taps by the user post the change, code does not.
#include "Classes/Personal/Scorecard/Header/QVScorecard.h"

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
  EXPECT_EQ(card->stars()[0]->frame().size.width, 28);
  EXPECT_EQ(card->stars()[4]->frame().origin.x, 166) << "spread over the width";
  std::vector<std::pair<long long, long long>> posted;
  auto center = NSNotificationCenter::defaultCenter();
  auto token = center->addObserverForName_object_queue_usingBlock(
      QVScorecardValueChangedNotification, card, nullptr, [&](const Ref<NSNotification>& n) {
        auto info = n->userInfo();
        posted.emplace_back(as<NSNumber>(info->objectForKey("newValue"_ns))->longLongValue(),
                            as<NSNumber>(info->objectForKey("oldValue"_ns))->longLongValue());
      });
  card->setScore(9);
  EXPECT_EQ(card->score(), 5) << "clamped";
  card->setScore(-1);
  EXPECT_EQ(card->score(), 0);
  EXPECT_TRUE(posted.empty()) << "code posts nothing";
  TestKit::tap(card->stars()[3]);
  TestKit::tap(card->stars()[3]);  // the same again: no change, no notice
  TestKit::tap(card->stars()[0]);
  TestKit::tap(card->stars()[0]);  // the only lit star clears the rating
  EXPECT_EQ(card->score(), 0);
  EXPECT_EQ(posted, (std::vector<std::pair<long long, long long>>{{4, 0}, {1, 4}, {0, 1}}));
  center->removeObserver(token);
}

}  // namespace
