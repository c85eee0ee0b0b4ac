// Time zones, calendars, date components and date formatters, on ICU.
// The system zone is the device profile's (SystemProfile); a formatter or
// calendar without a zone of its own uses the default zone.
#pragma once

#include <memory>
#include <mutex>

#include "Platform/Foundation/Header/NSLocale.h"

struct NSTimeZoneData;

class NSTimeZone : public NSObject {
  NS_CLASS(NSTimeZone, NSObject)
 public:
  static Ref<NSTimeZone> systemTimeZone();
  static Ref<NSTimeZone> localTimeZone() { return defaultTimeZone(); }
  // The system zone unless setDefaultTimeZone chose another.
  static Ref<NSTimeZone> defaultTimeZone();
  static void setDefaultTimeZone(const Ref<NSTimeZone>& zone);
  static void resetSystemTimeZone() {}
  // nil for a name the zone database does not know.
  static Ref<NSTimeZone> timeZoneWithName(const Ref<NSString>& name);
  static Ref<NSTimeZone> timeZoneWithAbbreviation(const Ref<NSString>& abbreviation);
  static Ref<NSTimeZone> timeZoneForSecondsFromGMT(NSInteger seconds);
  static Ref<NSArray> knownTimeZoneNames();

  Ref<NSString> name() const { return name_; }
  Ref<NSString> abbreviation() const;
  Ref<NSString> abbreviationForDate(const Ref<NSDate>& date) const;
  NSInteger secondsFromGMT() const;
  NSInteger secondsFromGMTForDate(const Ref<NSDate>& date) const;
  bool isDaylightSavingTime() const;
  bool isDaylightSavingTimeForDate(const Ref<NSDate>& date) const;
  NSTimeInterval daylightSavingTimeOffsetForDate(const Ref<NSDate>& date) const;
  bool isEqualToTimeZone(const Ref<NSTimeZone>& other) const;

  Ref<NSString> description() const override { return name_; }
  bool isEqual(const id& other) const override;
  NSUInteger hash() const override { return name_->hash(); }
  id copy() const override { return ref(); }
  ~NSTimeZone() override;

  // Internal to the kit.
  const NSTimeZoneData& data() const { return *data_; }
  void adoptZone(Ref<NSString> name, std::shared_ptr<NSTimeZoneData> data);

 private:
  Ref<NSString> name_;
  std::shared_ptr<NSTimeZoneData> data_;
};

using NSCalendarUnit = NSUInteger;
constexpr NSCalendarUnit NSCalendarUnitEra = 1UL << 1;
constexpr NSCalendarUnit NSCalendarUnitYear = 1UL << 2;
constexpr NSCalendarUnit NSCalendarUnitMonth = 1UL << 3;
constexpr NSCalendarUnit NSCalendarUnitDay = 1UL << 4;
constexpr NSCalendarUnit NSCalendarUnitHour = 1UL << 5;
constexpr NSCalendarUnit NSCalendarUnitMinute = 1UL << 6;
constexpr NSCalendarUnit NSCalendarUnitSecond = 1UL << 7;
constexpr NSCalendarUnit NSCalendarUnitWeekday = 1UL << 9;
constexpr NSCalendarUnit NSCalendarUnitWeekdayOrdinal = 1UL << 10;
constexpr NSCalendarUnit NSCalendarUnitQuarter = 1UL << 11;
constexpr NSCalendarUnit NSCalendarUnitWeekOfMonth = 1UL << 12;
constexpr NSCalendarUnit NSCalendarUnitWeekOfYear = 1UL << 13;
constexpr NSCalendarUnit NSCalendarUnitYearForWeekOfYear = 1UL << 14;
constexpr NSCalendarUnit NSCalendarUnitNanosecond = 1UL << 15;
constexpr NSCalendarUnit NSCalendarUnitTimeZone = 1UL << 21;
// The older names.
constexpr NSCalendarUnit NSEraCalendarUnit = NSCalendarUnitEra;
constexpr NSCalendarUnit NSYearCalendarUnit = NSCalendarUnitYear;
constexpr NSCalendarUnit NSMonthCalendarUnit = NSCalendarUnitMonth;
constexpr NSCalendarUnit NSDayCalendarUnit = NSCalendarUnitDay;
constexpr NSCalendarUnit NSHourCalendarUnit = NSCalendarUnitHour;
constexpr NSCalendarUnit NSMinuteCalendarUnit = NSCalendarUnitMinute;
constexpr NSCalendarUnit NSSecondCalendarUnit = NSCalendarUnitSecond;
constexpr NSCalendarUnit NSWeekdayCalendarUnit = NSCalendarUnitWeekday;
constexpr NSCalendarUnit NSWeekOfYearCalendarUnit = NSCalendarUnitWeekOfYear;
constexpr NSInteger NSDateComponentUndefined = NSIntegerMax;
using NSCalendarOptions = NSUInteger;
constexpr NSCalendarOptions NSCalendarWrapComponents = 1;

inline constexpr NSConstantString NSCalendarIdentifierGregorian{"gregorian"};
inline constexpr NSConstantString NSCalendarIdentifierChinese{"chinese"};
inline constexpr NSConstantString NSCalendarIdentifierISO8601{"iso8601"};

class NSCalendar;

class NSDateComponents : public NSObject {
  NS_CLASS(NSDateComponents, NSObject)
 public:
  NSInteger era() const { return era_; }
  NSInteger year() const { return year_; }
  NSInteger month() const { return month_; }
  NSInteger day() const { return day_; }
  NSInteger hour() const { return hour_; }
  NSInteger minute() const { return minute_; }
  NSInteger second() const { return second_; }
  NSInteger nanosecond() const { return nanosecond_; }
  NSInteger weekday() const { return weekday_; }
  NSInteger weekdayOrdinal() const { return weekdayOrdinal_; }
  NSInteger quarter() const { return quarter_; }
  NSInteger weekOfMonth() const { return weekOfMonth_; }
  NSInteger weekOfYear() const { return weekOfYear_; }
  NSInteger yearForWeekOfYear() const { return yearForWeekOfYear_; }
  void setEra(NSInteger v) { era_ = v; }
  void setYear(NSInteger v) { year_ = v; }
  void setMonth(NSInteger v) { month_ = v; }
  void setDay(NSInteger v) { day_ = v; }
  void setHour(NSInteger v) { hour_ = v; }
  void setMinute(NSInteger v) { minute_ = v; }
  void setSecond(NSInteger v) { second_ = v; }
  void setNanosecond(NSInteger v) { nanosecond_ = v; }
  void setWeekday(NSInteger v) { weekday_ = v; }
  void setWeekdayOrdinal(NSInteger v) { weekdayOrdinal_ = v; }
  void setQuarter(NSInteger v) { quarter_ = v; }
  void setWeekOfMonth(NSInteger v) { weekOfMonth_ = v; }
  void setWeekOfYear(NSInteger v) { weekOfYear_ = v; }
  void setYearForWeekOfYear(NSInteger v) { yearForWeekOfYear_ = v; }
  Ref<NSTimeZone> timeZone() const { return timeZone_; }
  void setTimeZone(const Ref<NSTimeZone>& z) { timeZone_ = z; }
  Ref<NSCalendar> calendar() const { return calendar_; }
  void setCalendar(const Ref<NSCalendar>& c) { calendar_ = c; }
  // The date the components name in their calendar (or the current one).
  Ref<NSDate> date() const;
  id copy() const override;

 private:
  NSInteger era_ = NSDateComponentUndefined, year_ = NSDateComponentUndefined,
            month_ = NSDateComponentUndefined, day_ = NSDateComponentUndefined,
            hour_ = NSDateComponentUndefined, minute_ = NSDateComponentUndefined,
            second_ = NSDateComponentUndefined, nanosecond_ = NSDateComponentUndefined,
            weekday_ = NSDateComponentUndefined, weekdayOrdinal_ = NSDateComponentUndefined,
            quarter_ = NSDateComponentUndefined, weekOfMonth_ = NSDateComponentUndefined,
            weekOfYear_ = NSDateComponentUndefined, yearForWeekOfYear_ = NSDateComponentUndefined;
  Ref<NSTimeZone> timeZone_;
  Ref<NSCalendar> calendar_;
};

class NSCalendar : public NSObject {
  NS_CLASS(NSCalendar, NSObject)
 public:
  static Ref<NSCalendar> currentCalendar();
  static Ref<NSCalendar> autoupdatingCurrentCalendar() { return currentCalendar(); }
  static Ref<NSCalendar> calendarWithIdentifier(const Ref<NSString>& identifier);
  Ref<NSCalendar> initWithCalendarIdentifier(const Ref<NSString>& identifier);

  Ref<NSString> calendarIdentifier() const { return identifier_; }
  Ref<NSTimeZone> timeZone() const;
  void setTimeZone(const Ref<NSTimeZone>& zone);
  Ref<NSLocale> locale() const;
  void setLocale(const Ref<NSLocale>& locale);
  NSUInteger firstWeekday() const;
  void setFirstWeekday(NSUInteger weekday);
  NSUInteger minimumDaysInFirstWeek() const;
  void setMinimumDaysInFirstWeek(NSUInteger days);

  Ref<NSDateComponents> components_fromDate(NSCalendarUnit units, const Ref<NSDate>& date) const;
  NSInteger component_fromDate(NSCalendarUnit unit, const Ref<NSDate>& date) const;
  Ref<NSDate> dateFromComponents(const Ref<NSDateComponents>& components) const;
  Ref<NSDateComponents> components_fromDate_toDate_options(NSCalendarUnit units,
                                                          const Ref<NSDate>& from,
                                                          const Ref<NSDate>& to,
                                                          NSCalendarOptions options) const;
  Ref<NSDate> dateByAddingComponents_toDate_options(const Ref<NSDateComponents>& components,
                                                    const Ref<NSDate>& date,
                                                    NSCalendarOptions options) const;
  Ref<NSDate> dateByAddingUnit_value_toDate_options(NSCalendarUnit unit, NSInteger value,
                                                    const Ref<NSDate>& date,
                                                    NSCalendarOptions options) const;
  Ref<NSDate> dateBySettingHour_minute_second_ofDate_options(NSInteger hour, NSInteger minute,
                                                             NSInteger second,
                                                             const Ref<NSDate>& date,
                                                             NSCalendarOptions options) const;
  Ref<NSDate> startOfDayForDate(const Ref<NSDate>& date) const;
  bool isDate_inSameDayAsDate(const Ref<NSDate>& a, const Ref<NSDate>& b) const;
  bool isDateInToday(const Ref<NSDate>& date) const;
  bool isDateInYesterday(const Ref<NSDate>& date) const;
  bool isDateInTomorrow(const Ref<NSDate>& date) const;
  bool isDateInWeekend(const Ref<NSDate>& date) const;
  NSUInteger ordinalityOfUnit_inUnit_forDate(NSCalendarUnit smaller, NSCalendarUnit larger,
                                             const Ref<NSDate>& date) const;
  NSRange rangeOfUnit_inUnit_forDate(NSCalendarUnit smaller, NSCalendarUnit larger,
                                     const Ref<NSDate>& date) const;
  id copy() const override;

 private:
  mutable std::mutex mutex_;
  Ref<NSString> identifier_;
  Ref<NSTimeZone> timeZone_;  // nil: the default zone
  Ref<NSLocale> locale_;      // nil: the current locale
  NSUInteger firstWeekday_ = 0;  // 0: the locale's
  NSUInteger minimumDays_ = 0;
};

enum NSDateFormatterStyle : NSUInteger {
  NSDateFormatterNoStyle = 0,
  NSDateFormatterShortStyle = 1,
  NSDateFormatterMediumStyle = 2,
  NSDateFormatterLongStyle = 3,
  NSDateFormatterFullStyle = 4,
};

struct NSDateFormatterData;

class NSDateFormatter : public NSObject {
  NS_CLASS(NSDateFormatter, NSObject)
 public:
  NSDateFormatter();
  Ref<NSDateFormatter> init() { return self(); }
  // ICU date patterns ("yyyy'-'MM'-'dd'T'HH':'mm':'ss"), the same syntax the
  // phone uses.
  Ref<NSString> dateFormat() const;
  void setDateFormat(const Ref<NSString>& format);
  NSDateFormatterStyle dateStyle() const;
  void setDateStyle(NSDateFormatterStyle style);
  NSDateFormatterStyle timeStyle() const;
  void setTimeStyle(NSDateFormatterStyle style);
  Ref<NSLocale> locale() const;
  void setLocale(const Ref<NSLocale>& locale);
  Ref<NSTimeZone> timeZone() const;
  void setTimeZone(const Ref<NSTimeZone>& zone);
  bool isLenient() const;
  void setLenient(bool lenient);

  Ref<NSString> stringFromDate(const Ref<NSDate>& date) const;
  // nil for text that does not match the format.
  Ref<NSDate> dateFromString(const Ref<NSString>& text) const;
  static Ref<NSString> localizedStringFromDate_dateStyle_timeStyle(const Ref<NSDate>& date,
                                                                   NSDateFormatterStyle dateStyle,
                                                                   NSDateFormatterStyle timeStyle);
  static Ref<NSString> dateFormatFromTemplate_options_locale(const Ref<NSString>& tmpl,
                                                             NSUInteger options,
                                                             const Ref<NSLocale>& locale);
  ~NSDateFormatter() override;

 private:
  void dropFormat();
  NSDateFormatterData& prepared() const;  // callers hold mutex_
  mutable std::mutex mutex_;
  Ref<NSString> format_;
  NSDateFormatterStyle dateStyle_ = NSDateFormatterNoStyle;
  NSDateFormatterStyle timeStyle_ = NSDateFormatterNoStyle;
  Ref<NSLocale> locale_;
  Ref<NSTimeZone> timeZone_;
  bool lenient_ = false;
  mutable std::unique_ptr<NSDateFormatterData> data_;
};
