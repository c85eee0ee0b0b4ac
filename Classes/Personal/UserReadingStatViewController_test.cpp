// The statistics screen, its chart and the read-books summary cell: the
// figures' rules, the chart's geometry, and pictures of the page with a
// week's history and with none on the 6 Plus and the iPad.
#include "Classes/Personal/Header/UserReadingStatViewController.h"

#include <gtest/gtest.h>

#include "Classes/Personal/Header/UserReadingStats.h"
#include "Classes/SNS/Header/SNSShareFlow.h"
#include "Classes/TestSupport/Personal/Header/PersonalServiceTestCase.h"
#include "Platform/Media/Header/WXApi.h"
#include "Platform/Net/Header/Reachability.h"
#include "Platform/UIKit/Header/UIWindow.h"
#include "Service/Core/Header/ReadStatRoutes.h"
#include "Service/Core/Header/SyncRoutes.h"

namespace {

using namespace personal_test;

std::string Text(const Ref<UILabel>& label) {
  auto a = label->attributedText();
  if (a) return S(a->string());
  return label->text() ? S(label->text()) : "";
}

TEST(ReadingStatFigures, AveragesAndRatioTextsFollowTheirCuts) {
  struct {
    NSInteger seconds, days, value;
    const char* unit;
  } cases[] = {{60, 1, 60, "STRING_PERSONAL_READSTATS_SECOND"},   {61, 1, 1, "STRING_PERSONAL_READSTATS_MINUTE"},
               {3659, 1, 60, "STRING_PERSONAL_READSTATS_MINUTE"}, {3660, 1, 1, "STRING_PERSONAL_READSTATS_HOUR"},
               {7320, 2, 1, "STRING_PERSONAL_READSTATS_HOUR"},    {5000, 0, 0, "STRING_PERSONAL_READSTATS_SECOND"}};
  for (const auto& c : cases) {
    auto [value, unit] = UserReadingStatViewController::averagePerDay(c.seconds, c.days);
    EXPECT_EQ(value, c.value) << c.seconds << "/" << c.days;
    EXPECT_STREQ(unit, c.unit) << c.seconds << "/" << c.days;
  }
  EXPECT_EQ(S(UserReadedStatCell::percentText(9950)), "99.50%");
  EXPECT_EQ(S(UserReadedStatCell::percentText(9900)), "99%");
  EXPECT_EQ(S(UserReadedStatCell::percentText(9901)), "99.01%");
}

TEST(ReadingStatChart, CurvesDotsAndFlatLines) {
  const CGSize size = CGSizeMake(300, 120);
  std::vector<double> day(25, 0);
  for (int i = 0; i < 25; ++i) day[i] = (i * 37) % 11;
  auto plot = ReadingStatLineGraphView::plotFor(day, 10, size, {6, 12, 18});
  EXPECT_EQ(plot.curves, 22);
  EXPECT_EQ(plot.dotted, (std::vector<NSInteger>{6, 12, 18}));
  // The largest value reaches 90 % of the span above base - 10.
  auto points = ReadingStatLineGraphView::pointsFor({0, 10}, 10, size);
  EXPECT_EQ(points[0].y, 80);
  EXPECT_EQ(points[1].y, std::round(90 - (80.0 / (10 + 10.0 / 9) * 10 + 10)));
  EXPECT_EQ(points[1].x, 300);
  // Flat data is one straight line at base - 10, without dots.
  auto flat = ReadingStatLineGraphView::plotFor(std::vector<double>(25, 0), 0, size, {6, 12, 18});
  EXPECT_EQ(flat.curves, 0);
  EXPECT_TRUE(flat.dotted.empty());
  for (const auto& p : ReadingStatLineGraphView::pointsFor(std::vector<double>(25, 0), 0, size)) EXPECT_EQ(p.y, 80);
  // Fewer than 4 values: straight lines only.
  EXPECT_EQ(ReadingStatLineGraphView::plotFor({1, 5, 3}, 5, size, {1}).curves, 0);
}

class StatScreenTest : public PersonalServiceTestCase {
 protected:
  void show(const std::string& profile, bool week, bool others = true) {
    TestKit::useProfile(profile);
    const std::string user = signIn();
    if (week) {
      // Seven days read at 20:00 and 07:00 local, four books, one finished,
      // and (unless alone) two other readers for the ranking.
      const long long h0 = UserReadingStats::hourNumber(kStart);
      for (int d = 0; d < 7; ++d) {
        ReadStatRoutes::addUserTime(service->service(), user, static_cast<long long>(kStart), h0 + d * 24 + 12, 1800 + d * 60);
        ReadStatRoutes::addUserTime(service->service(), user, static_cast<long long>(kStart), h0 + d * 24 + 13, 900);
        ReadStatRoutes::addUserTime(service->service(), user, static_cast<long long>(kStart), h0 + d * 24 + 23, 1200);
      }
      if (others) {
        ReadStatRoutes::addUserTime(service->service(), "other1", static_cast<long long>(kStart), h0, 60);
        ReadStatRoutes::addUserTime(service->service(), "other2", static_cast<long long>(kStart), h0, 120);
      }
      for (const char* b : {"B1", "B2", "B3", "B4"}) {
        SyncRoutes::StoredProgress stored;
        stored.item = "{}";
        stored.percent = std::string(b) == "B1" ? "10000" : "5000";
        SyncRoutes::putProgress(service->service(), user, b, stored);
      }
      setClock(kStart + 7 * 86400 + 3600);
    }
    window = TestKit::makeKeyWindow();
    screen = UserReadingStatViewController::alloc()->init();
    auto nav = UINavigationController::alloc()->initWithRootViewController(screen);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    hub()->readingStats()->checkCommitData();
    for (int i = 0; i < 40 && screen->rebuilds() < 2; ++i) {
      settle();
      TestKit::advance(0.1);
    }
    TestKit::advance(1.5);  // the chart's line has grown
  }
  Ref<UIWindow> window;
  Ref<UserReadingStatViewController> screen;
};

TEST_F(StatScreenTest, AWeekOnThe6Plus) {
  show("iphone6plus", true);
  ASSERT_GE(screen->rebuilds(), 1);
  auto stats = screen->dictReadingStat();
  EXPECT_EQ(as<NSNumber>(stats->objectForKey("totalReadingBooks"_ns))->intValue(), 4);
  EXPECT_EQ(as<NSNumber>(stats->objectForKey("totalDays"_ns))->intValue(), 7);
  EXPECT_NE(Text(screen->scrollView()->labelInterval()).find("20:00 - 22:00"), std::string::npos)
      << Text(screen->scrollView()->labelInterval());
  // Above both others, half of its own place: (2 + 1/2) of 3.
  EXPECT_NE(Text(screen->scrollView()->labelPercent()).find("83%"), std::string::npos)
      << Text(screen->scrollView()->labelPercent());
  EXPECT_EQ(screen->scrollView()->lineGraph()->arrLayers().size(), 3u);
  EXPECT_SNAPSHOT(window, "personal_stats_week");

  // The share hands the text and the page's picture on, without the button.
  screen->scrollView()->onShareClicked(nullptr);
  auto& requests = SNSShareManager::defaultManager()->requests();
  ASSERT_FALSE(requests.empty());
  auto payload = requests.back().payload;
  EXPECT_EQ(NSDictionary_SNSExtend::shareType(payload), SNSShareTypeReadingStat);
  EXPECT_TRUE(NSDictionary_SNSExtend::imageToShare(payload));
  EXPECT_FALSE(screen->scrollView()->btnShare()->isHidden());

  // Through the chooser to a WeChat chat, as a picture.
  WeChatRecorder::reset();
  Reachability::setSimulatedStatus(ReachableViaWiFi);
  TestKit::advance(1);
  auto chooser = as<SNSSelectViewController>(screen->modalController());
  ASSERT_TRUE(chooser);
  ASSERT_TRUE(chooser->weixinSessionButton());
  TestKit::tap(chooser->weixinSessionButton());
  TestKit::advance(1);
  settle();
  auto sent = WeChatRecorder::last();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->scene, 0);
  auto picture = sent->message ? as<WXImageObject>(sent->message->mediaObject) : nullptr;
  ASSERT_TRUE(picture);
  EXPECT_TRUE(UIImage::imageWithData(picture->imageData));
  TestKit::advance(1.3);
  EXPECT_EQ(SNSShareManager::defaultManager()->sharePayload()->count(), 0u) << "emptied after the post";
  Reachability::setSimulatedStatus(-1);
  WeChatRecorder::reset();
  SNSShareManager::defaultManager()->reset();
}

TEST_F(StatScreenTest, AWeekOnTheIPad) {
  show("ipad", true);
  EXPECT_SNAPSHOT(window, "personal_stats_week");
}

TEST_F(StatScreenTest, ALoneReaderWhoReadHasARanking) {
  show("iphone6plus", true, false);
  ASSERT_GE(screen->rebuilds(), 1);
  EXPECT_EQ(Text(screen->scrollView()->labelPercent()), "你的阅读时间超过了 50% 的读者");
}

TEST_F(StatScreenTest, NoneYet) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    show(profile, false);
    auto page = screen->scrollView();
    EXPECT_EQ(Text(page->labelInterval()), "") << "no reading: the interval stays empty";
    EXPECT_EQ(Text(page->labelPercent()), "还没有阅读记录");
    EXPECT_TRUE(page->lineGraph()->arrLayers().empty() || page->lineGraph()->arrLayers().size() == 3u);
    EXPECT_SNAPSHOT(window, "personal_stats_none");
    AccountManager::resetSharedManager();
  }
}

}  // namespace
