#include "Platform/Foundation/Tests/FaultWatch.h"

namespace {

class DatesTest : public FoundationTest {
 protected:
  void TearDown() override {
    NSTimeZone::setDefaultTimeZone(nullptr);
    SystemProfile::setTimeZoneName("UTC");
    SystemProfile::setLocaleIdentifier("en_US");
    FoundationTest::TearDown();
  }
  static Ref<NSDate> utc(const char* iso) {
    auto f = NSDateFormatter::new_();
    f->setDateFormat("yyyy-MM-dd'T'HH:mm:ss"_ns);
    f->setTimeZone(NSTimeZone::timeZoneWithName("UTC"_ns));
    return f->dateFromString(nsstr(iso));
  }
};

// The reading-data file's format: no zone designator, written and read in
// the device's zone.
TEST_F(DatesTest, ReadingDataDatesInTwoZonesAcrossADaylightSavingChange) {
  struct Case {
    const char* zone;
    const char* instantUtc;
    const char* local;
    const char* readBackUtc;  // what the local text reads back as
  } cases[] = {
      // New York leaves daylight saving at 2015-11-01 06:00 UTC (02:00 EDT):
      // 01:00-02:00 happens twice, and the text without a zone reads back as
      // the second (standard time), one hour later.
      {"America/New_York", "2015-11-01T05:30:00", "2015-11-01T01:30:00", "2015-11-01T06:30:00"},
      {"America/New_York", "2015-11-01T06:30:00", "2015-11-01T01:30:00", "2015-11-01T06:30:00"},
      {"America/New_York", "2015-11-01T07:30:00", "2015-11-01T02:30:00", "2015-11-01T07:30:00"},
      // It enters daylight saving at 2015-03-08 07:00 UTC.
      {"America/New_York", "2015-03-08T06:59:59", "2015-03-08T01:59:59", "2015-03-08T06:59:59"},
      {"America/New_York", "2015-03-08T07:00:00", "2015-03-08T03:00:00", "2015-03-08T07:00:00"},
      // Shanghai keeps +8 all year.
      {"Asia/Shanghai", "2015-11-01T05:30:00", "2015-11-01T13:30:00", "2015-11-01T05:30:00"},
      {"Asia/Shanghai", "2015-03-08T07:00:00", "2015-03-08T15:00:00", "2015-03-08T07:00:00"},
  };
  for (const auto& c : cases) {
    SystemProfile::setTimeZoneName(c.zone);
    auto f = NSDateFormatter::new_();
    f->setDateFormat("yyyy'-'MM'-'dd'T'HH':'mm':'ss"_ns);
    auto instant = utc(c.instantUtc);
    ASSERT_TRUE(instant) << c.instantUtc;
    EXPECT_EQ(f->stringFromDate(instant)->utf8(), c.local) << c.zone << " " << c.instantUtc;
    auto back = f->dateFromString(nsstr(c.local));
    ASSERT_TRUE(back) << c.local;
    EXPECT_TRUE(back->isEqualToDate(utc(c.readBackUtc)))
        << c.zone << " " << c.local << " read back as " << back->description()->utf8();
  }
  // The hour that does not exist in New York is refused.
  SystemProfile::setTimeZoneName("America/New_York");
  auto f = NSDateFormatter::new_();
  f->setDateFormat("yyyy'-'MM'-'dd'T'HH':'mm':'ss"_ns);
  EXPECT_FALSE(f->dateFromString("2015-03-08T02:30:00"_ns));
  EXPECT_FALSE(f->dateFromString("2015-03-08T02:30:00Z"_ns));  // trailing text
  EXPECT_FALSE(f->dateFromString("garbage"_ns));
}

TEST_F(DatesTest, TimeZones) {
  auto ny = NSTimeZone::timeZoneWithName("America/New_York"_ns);
  ASSERT_TRUE(ny);
  EXPECT_FALSE(NSTimeZone::timeZoneWithName("Mars/Olympus"_ns));
  auto summer = utc("2015-07-01T12:00:00"), winter = utc("2015-01-01T12:00:00");
  EXPECT_EQ(ny->secondsFromGMTForDate(summer), -4 * 3600);
  EXPECT_EQ(ny->secondsFromGMTForDate(winter), -5 * 3600);
  EXPECT_TRUE(ny->isDaylightSavingTimeForDate(summer));
  EXPECT_EQ(ny->abbreviationForDate(winter)->utf8(), "EST");
  auto fixed = NSTimeZone::timeZoneForSecondsFromGMT(8 * 3600);
  EXPECT_EQ(fixed->secondsFromGMTForDate(summer), 8 * 3600);
  SystemProfile::setTimeZoneName("Asia/Shanghai");
  EXPECT_EQ(NSTimeZone::systemTimeZone()->name()->utf8(), "Asia/Shanghai");
  NSTimeZone::setDefaultTimeZone(ny);
  EXPECT_EQ(NSTimeZone::defaultTimeZone()->name()->utf8(), "America/New_York");
}

TEST_F(DatesTest, CalendarComponentsAndArithmetic) {
  auto cal = NSCalendar::calendarWithIdentifier(NSCalendarIdentifierGregorian);
  cal->setTimeZone(NSTimeZone::timeZoneWithName("America/New_York"_ns));
  auto d = utc("2015-10-31T05:30:00");  // 01:30 EDT, a Saturday
  auto c = cal->components_fromDate(NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay |
                                        NSCalendarUnitHour | NSCalendarUnitMinute | NSCalendarUnitWeekday,
                                    d);
  EXPECT_EQ(c->year(), 2015);
  EXPECT_EQ(c->month(), 10);
  EXPECT_EQ(c->day(), 31);
  EXPECT_EQ(c->hour(), 1);
  EXPECT_EQ(c->minute(), 30);
  EXPECT_EQ(c->weekday(), 7);
  EXPECT_TRUE(cal->dateFromComponents(c)->isEqualToDate(d));
  // A day later is the same wall time; two days on crosses the change:
  // 49 hours.
  auto next = cal->dateByAddingUnit_value_toDate_options(NSCalendarUnitDay, 2, d, 0);
  EXPECT_DOUBLE_EQ(next->timeIntervalSinceDate(d), 49 * 3600);
  auto start = cal->startOfDayForDate(d);
  EXPECT_EQ(cal->component_fromDate(NSCalendarUnitHour, start), 0);
  auto diff = cal->components_fromDate_toDate_options(NSCalendarUnitDay | NSCalendarUnitHour,
                                                      utc("2015-01-01T00:00:00"), utc("2015-03-02T05:00:00"), 0);
  EXPECT_EQ(diff->day(), 60);
  EXPECT_EQ(diff->hour(), 5);
  EXPECT_EQ(cal->rangeOfUnit_inUnit_forDate(NSCalendarUnitDay, NSCalendarUnitMonth, utc("2016-02-10T12:00:00")),
            NSMakeRange(1, 29));
  EXPECT_TRUE(cal->isDate_inSameDayAsDate(d, next) == false);
  RunLoop::main().setVirtualWallTime(1433145600);  // 2015-06-01 08:00 UTC
  auto today = NSCalendar::currentCalendar();
  EXPECT_TRUE(today->isDateInToday(NSDate::date()));
  EXPECT_TRUE(today->isDateInYesterday(NSDate::dateWithTimeIntervalSinceNow(-86400)));
}

TEST_F(DatesTest, StylesFollowTheLocale) {
  auto d = utc("2015-06-01T08:00:00");
  auto f = NSDateFormatter::new_();
  f->setTimeZone(NSTimeZone::timeZoneWithName("UTC"_ns));
  f->setDateStyle(NSDateFormatterMediumStyle);
  f->setLocale(NSLocale::localeWithLocaleIdentifier("en_US"_ns));
  EXPECT_EQ(f->stringFromDate(d)->utf8(), "Jun 1, 2015");
  f->setLocale(NSLocale::localeWithLocaleIdentifier("zh_CN"_ns));
  EXPECT_EQ(f->stringFromDate(d)->utf8(), "2015年6月1日");
  EXPECT_EQ(d->description()->utf8(), "2015-06-01 08:00:00 +0000");
}

}  // namespace
