// The "how long ago" text against a fixed clock, in two time zones.
#include "Classes/SNS/Header/NSString_SNS.h"

#include <gtest/gtest.h>

#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSCalendar.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

class WeiboDateTest : public TestKit::UITestCase {
 protected:
  void TearDown() override {
    NSTimeZone::setDefaultTimeZone(nullptr);
    UITestCase::TearDown();
  }
};

// The date at a wall time in a zone.
Ref<NSDate> at(const char* zone, int y, int mo, int d, int h, int mi, int s = 0) {
  auto cal = NSCalendar::calendarWithIdentifier(NSCalendarIdentifierGregorian);
  cal->setTimeZone(NSTimeZone::timeZoneWithName(nsstr(zone)));
  auto c = NSDateComponents::new_();
  c->setYear(y);
  c->setMonth(mo);
  c->setDay(d);
  c->setHour(h);
  c->setMinute(mi);
  c->setSecond(s);
  return cal->dateFromComponents(c);
}

TEST_F(WeiboDateTest, HowLongAgoInTwoZones) {
  // Keys stand for their texts (no string table here).
  NSBundle::setMainBundlePath("/nonexistent"_ns);
  struct Case {
    const char* name;
    double before;  // seconds before now
    const char* shanghai;
    const char* newYork;
  };
  for (const auto& c : {Case{"future", -30, "STRING_LESSTHAN_1MIN", "STRING_LESSTHAN_1MIN"},
                        Case{"59 s", 59, "STRING_LESSTHAN_1MIN", "STRING_LESSTHAN_1MIN"},
                        Case{"60 s", 60, "1STRING_MINS_AGO", "1STRING_MINS_AGO"},
                        Case{"3599 s", 3599, "59STRING_MINS_AGO", "59STRING_MINS_AGO"},
                        Case{"3 h", 3 * 3600, "STRING_TODAY 07:30", "STRING_TODAY 19:30"},
                        Case{"12 h", 12 * 3600, "03-14 22:30", "STRING_TODAY 10:30"},
                        Case{"this year", 40 * 86400, "02-03 10:30", "02-02 21:30"},
                        Case{"older", 400 * 86400.0, "2025-02-08 10:30", "2025-02-07 21:30"}}) {
    SCOPED_TRACE(c.name);
    for (auto [zone, want] : {std::pair{"Asia/Shanghai", c.shanghai}, std::pair{"America/New_York", c.newYork}}) {
      SCOPED_TRACE(zone);
      NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(nsstr(zone)));
      // Now is 2026-03-15 10:30 in Shanghai (02:30 UTC), 22:30 the day
      // before in New York (summer time).
      RunLoop::main().setVirtualWallTime(at("Asia/Shanghai", 2026, 3, 15, 10, 30)->timeIntervalSince1970());
      auto date = NSDate::dateWithTimeIntervalSinceNow(-c.before);
      EXPECT_EQ(NSString_SNS::weiboDateString(date)->utf8(), want);
    }
  }
}

}  // namespace
