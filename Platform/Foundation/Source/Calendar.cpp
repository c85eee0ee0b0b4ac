#include <unicode/basictz.h>
#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/ucal.h>

#include <cmath>

#include "Platform/Foundation/Header/NSCalendar.h"
#include "Platform/Foundation/Header/SystemProfile.h"

struct NSTimeZoneData {
  std::unique_ptr<icu::TimeZone> zone;
};

namespace {

Ref<NSString> fromIcu(const icu::UnicodeString& u) {
  return NSString::fromUTF16(std::u16string(u.getBuffer(), static_cast<size_t>(u.length())));
}

icu::UnicodeString toIcu(const Ref<NSString>& s) {
  if (!s) return {};
  return icu::UnicodeString(s->utf16().data(), static_cast<int32_t>(s->utf16().size()));
}

UDate toUDate(const Ref<NSDate>& d) {
  return (d ? d->timeIntervalSince1970() : 0) * 1000.0;
}

Ref<NSDate> fromUDate(UDate ms) { return NSDate::dateWithTimeIntervalSince1970(ms / 1000.0); }

std::mutex& defaultZoneMutex() {
  static std::mutex m;
  return m;
}
Ref<NSTimeZone>& defaultZone() {
  static Ref<NSTimeZone> z;
  return z;
}

icu::Locale icuLocale(const Ref<NSLocale>& locale) {
  std::string id = locale ? locale->localeIdentifier()->utf8() : SystemProfile::localeIdentifier();
  return icu::Locale::createCanonical(id.c_str());
}

}  // namespace

// --------------------------------------------------------------- time zone

NSTimeZone::~NSTimeZone() = default;

static Ref<NSTimeZone> makeZone(std::unique_ptr<icu::TimeZone> z) {
  icu::UnicodeString id;
  z->getID(id);
  auto data = std::make_shared<NSTimeZoneData>();
  data->zone = std::move(z);
  auto tz = NSTimeZone::alloc();
  tz->adoptZone(fromIcu(id), std::move(data));
  return tz;
}

void NSTimeZone::adoptZone(Ref<NSString> name, std::shared_ptr<NSTimeZoneData> data) {
  name_ = std::move(name);
  data_ = std::move(data);
}

Ref<NSTimeZone> NSTimeZone::systemTimeZone() {
  auto z = timeZoneWithName(NSString::fromUTF8(SystemProfile::timeZoneName()));
  return z ? z : timeZoneForSecondsFromGMT(0);
}

Ref<NSTimeZone> NSTimeZone::defaultTimeZone() {
  {
    std::lock_guard<std::mutex> lock(defaultZoneMutex());
    if (defaultZone()) return defaultZone();
  }
  return systemTimeZone();
}

void NSTimeZone::setDefaultTimeZone(const Ref<NSTimeZone>& zone) {
  std::lock_guard<std::mutex> lock(defaultZoneMutex());
  defaultZone() = zone;
}

Ref<NSTimeZone> NSTimeZone::timeZoneWithName(const Ref<NSString>& name) {
  if (!name || name->length() == 0) return nullptr;
  std::unique_ptr<icu::TimeZone> z(icu::TimeZone::createTimeZone(toIcu(name)));
  icu::UnicodeString id;
  z->getID(id);
  if (id == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) return nullptr;
  return makeZone(std::move(z));
}

Ref<NSTimeZone> NSTimeZone::timeZoneWithAbbreviation(const Ref<NSString>& abbreviation) {
  if (!abbreviation) return nullptr;
  // The common abbreviations, as the phone's table names them.
  static const std::pair<const char*, const char*> table[] = {
      {"UTC", "UTC"},         {"GMT", "GMT"},           {"CST", "America/Chicago"},
      {"EST", "America/New_York"}, {"EDT", "America/New_York"}, {"PST", "America/Los_Angeles"},
      {"PDT", "America/Los_Angeles"}, {"MST", "America/Denver"}, {"JST", "Asia/Tokyo"},
      {"HKT", "Asia/Hong_Kong"}, {"BST", "Europe/London"},  {"CET", "Europe/Paris"},
  };
  std::string a = abbreviation->utf8();
  for (const auto& [abbr, name] : table)
    if (a == abbr) return timeZoneWithName(NSString::fromUTF8(name));
  return nullptr;
}

Ref<NSTimeZone> NSTimeZone::timeZoneForSecondsFromGMT(NSInteger seconds) {
  long minutes = std::labs(seconds) / 60;
  char name[32];
  std::snprintf(name, sizeof name, "GMT%c%02ld%02ld", seconds < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  if (seconds == 0) std::snprintf(name, sizeof name, "GMT");
  auto z = std::make_unique<icu::SimpleTimeZone>(static_cast<int32_t>(seconds * 1000),
                                                 icu::UnicodeString(name));
  return makeZone(std::move(z));
}

Ref<NSArray> NSTimeZone::knownTimeZoneNames() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::StringEnumeration> e(
      icu::TimeZone::createTimeZoneIDEnumeration(UCAL_ZONE_TYPE_CANONICAL_LOCATION, nullptr, nullptr, status));
  auto out = NSMutableArray::array();
  if (U_FAILURE(status)) return out;
  while (const icu::UnicodeString* s = e->snext(status)) out->addObject(fromIcu(*s));
  return out;
}

NSInteger NSTimeZone::secondsFromGMTForDate(const Ref<NSDate>& date) const {
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  data_->zone->getOffset(toUDate(date), false, raw, dst, status);
  return (raw + dst) / 1000;
}

NSInteger NSTimeZone::secondsFromGMT() const { return secondsFromGMTForDate(NSDate::date()); }

bool NSTimeZone::isDaylightSavingTimeForDate(const Ref<NSDate>& date) const {
  return daylightSavingTimeOffsetForDate(date) != 0;
}

bool NSTimeZone::isDaylightSavingTime() const { return isDaylightSavingTimeForDate(NSDate::date()); }

NSTimeInterval NSTimeZone::daylightSavingTimeOffsetForDate(const Ref<NSDate>& date) const {
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  data_->zone->getOffset(toUDate(date), false, raw, dst, status);
  return dst / 1000.0;
}

Ref<NSString> NSTimeZone::abbreviationForDate(const Ref<NSDate>& date) const {
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat f(icu::UnicodeString(u"zzz"), icu::Locale("en_US"), status);
  if (U_FAILURE(status)) return name_;
  f.setTimeZone(*data_->zone);
  icu::UnicodeString out;
  f.format(toUDate(date), out);
  return fromIcu(out);
}

Ref<NSString> NSTimeZone::abbreviation() const { return abbreviationForDate(NSDate::date()); }

bool NSTimeZone::isEqualToTimeZone(const Ref<NSTimeZone>& other) const {
  return other && other->name_->isEqualToString(name_) && *other->data_->zone == *data_->zone;
}

bool NSTimeZone::isEqual(const id& other) const {
  auto z = std::dynamic_pointer_cast<NSTimeZone>(other);
  return z && isEqualToTimeZone(z);
}

// ---------------------------------------------------------------- calendar

namespace {

}  // namespace

static std::unique_ptr<icu::Calendar> makeCalendar(const Ref<NSString>& identifier,
                                                   const Ref<NSTimeZone>& zone,
                                                   const Ref<NSLocale>& locale,
                                                   NSUInteger firstWeekday, NSUInteger minDays) {
  icu::Locale loc = icuLocale(locale);
  std::string kind = identifier ? identifier->utf8() : "gregorian";
  if (kind == "iso8601") kind = "gregorian";
  UErrorCode status = U_ZERO_ERROR;
  loc.setKeywordValue("calendar", kind.c_str(), status);
  status = U_ZERO_ERROR;
  Ref<NSTimeZone> z = zone ? zone : NSTimeZone::defaultTimeZone();
  std::unique_ptr<icu::Calendar> cal(
      icu::Calendar::createInstance(z->data().zone->clone(), loc, status));
  if (U_FAILURE(status) || !cal) return nullptr;
  if (identifier && identifier->utf8() == "iso8601") {
    cal->setFirstDayOfWeek(UCAL_MONDAY);
    cal->setMinimalDaysInFirstWeek(4);
  }
  if (firstWeekday) cal->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(firstWeekday));
  if (minDays) cal->setMinimalDaysInFirstWeek(static_cast<uint8_t>(minDays));
  // Gregorian from the start, as the phone's calendar counts.
  if (auto* g = dynamic_cast<icu::GregorianCalendar*>(cal.get())) {
    UErrorCode s2 = U_ZERO_ERROR;
    g->setGregorianChange(-1e300, s2);
  }
  return cal;
}

Ref<NSCalendar> NSCalendar::currentCalendar() { return calendarWithIdentifier(NSCalendarIdentifierGregorian); }

Ref<NSCalendar> NSCalendar::calendarWithIdentifier(const Ref<NSString>& identifier) {
  return alloc()->initWithCalendarIdentifier(identifier);
}

Ref<NSCalendar> NSCalendar::initWithCalendarIdentifier(const Ref<NSString>& identifier) {
  if (!identifier) return nullptr;
  std::string k = identifier->utf8();
  if (k != "gregorian" && k != "iso8601" && k != "chinese" && k != "buddhist" && k != "japanese")
    return nullptr;
  identifier_ = identifier;
  return self();
}

#define LOCKED std::lock_guard<std::mutex> lock(mutex_)

Ref<NSTimeZone> NSCalendar::timeZone() const {
  LOCKED;
  return timeZone_ ? timeZone_ : NSTimeZone::defaultTimeZone();
}
void NSCalendar::setTimeZone(const Ref<NSTimeZone>& zone) {
  LOCKED;
  timeZone_ = zone;
}
Ref<NSLocale> NSCalendar::locale() const {
  LOCKED;
  return locale_ ? locale_ : NSLocale::currentLocale();
}
void NSCalendar::setLocale(const Ref<NSLocale>& locale) {
  LOCKED;
  locale_ = locale;
}
NSUInteger NSCalendar::firstWeekday() const {
  auto cal = makeCalendar(identifier_, timeZone(), locale(), firstWeekday_, minimumDays_);
  return cal ? static_cast<NSUInteger>(cal->getFirstDayOfWeek()) : 1;
}
void NSCalendar::setFirstWeekday(NSUInteger weekday) {
  LOCKED;
  firstWeekday_ = weekday >= 1 && weekday <= 7 ? weekday : 0;
}
NSUInteger NSCalendar::minimumDaysInFirstWeek() const {
  auto cal = makeCalendar(identifier_, timeZone(), locale(), firstWeekday_, minimumDays_);
  return cal ? cal->getMinimalDaysInFirstWeek() : 1;
}
void NSCalendar::setMinimumDaysInFirstWeek(NSUInteger days) {
  LOCKED;
  minimumDays_ = days >= 1 && days <= 7 ? days : 0;
}

Ref<NSDateComponents> NSCalendar::components_fromDate(NSCalendarUnit units,
                                                      const Ref<NSDate>& date) const {
  auto c = NSDateComponents::alloc();
  auto cal = makeCalendar(identifier_, timeZone(), locale(), firstWeekday_, minimumDays_);
  if (!cal || !date) return c;
  UErrorCode s = U_ZERO_ERROR;
  cal->setTime(toUDate(date), s);
  auto get = [&](UCalendarDateFields f) { return static_cast<NSInteger>(cal->get(f, s)); };
  if (units & NSCalendarUnitEra) c->setEra(get(UCAL_ERA));
  if (units & NSCalendarUnitYear) c->setYear(get(UCAL_YEAR));
  if (units & NSCalendarUnitMonth) c->setMonth(get(UCAL_MONTH) + 1);
  if (units & NSCalendarUnitDay) c->setDay(get(UCAL_DATE));
  if (units & NSCalendarUnitHour) c->setHour(get(UCAL_HOUR_OF_DAY));
  if (units & NSCalendarUnitMinute) c->setMinute(get(UCAL_MINUTE));
  if (units & NSCalendarUnitSecond) c->setSecond(get(UCAL_SECOND));
  if (units & NSCalendarUnitNanosecond) {
    double secs = date->timeIntervalSince1970();
    c->setNanosecond(static_cast<NSInteger>(std::llround((secs - std::floor(secs)) * 1e9)));
  }
  if (units & NSCalendarUnitWeekday) c->setWeekday(get(UCAL_DAY_OF_WEEK));
  if (units & NSCalendarUnitWeekdayOrdinal) c->setWeekdayOrdinal(get(UCAL_DAY_OF_WEEK_IN_MONTH));
  if (units & NSCalendarUnitQuarter) c->setQuarter(get(UCAL_MONTH) / 3 + 1);
  if (units & NSCalendarUnitWeekOfMonth) c->setWeekOfMonth(get(UCAL_WEEK_OF_MONTH));
  if (units & NSCalendarUnitWeekOfYear) c->setWeekOfYear(get(UCAL_WEEK_OF_YEAR));
  if (units & NSCalendarUnitYearForWeekOfYear) c->setYearForWeekOfYear(get(UCAL_YEAR_WOY));
  if (units & NSCalendarUnitTimeZone) c->setTimeZone(timeZone());
  c->setCalendar(ref());
  return c;
}

NSInteger NSCalendar::component_fromDate(NSCalendarUnit unit, const Ref<NSDate>& date) const {
  auto c = components_fromDate(unit, date);
  switch (unit) {
    case NSCalendarUnitEra: return c->era();
    case NSCalendarUnitYear: return c->year();
    case NSCalendarUnitMonth: return c->month();
    case NSCalendarUnitDay: return c->day();
    case NSCalendarUnitHour: return c->hour();
    case NSCalendarUnitMinute: return c->minute();
    case NSCalendarUnitSecond: return c->second();
    case NSCalendarUnitNanosecond: return c->nanosecond();
    case NSCalendarUnitWeekday: return c->weekday();
    case NSCalendarUnitWeekdayOrdinal: return c->weekdayOrdinal();
    case NSCalendarUnitQuarter: return c->quarter();
    case NSCalendarUnitWeekOfMonth: return c->weekOfMonth();
    case NSCalendarUnitWeekOfYear: return c->weekOfYear();
    case NSCalendarUnitYearForWeekOfYear: return c->yearForWeekOfYear();
    default: return NSDateComponentUndefined;
  }
}

Ref<NSDate> NSCalendar::dateFromComponents(const Ref<NSDateComponents>& c) const {
  if (!c) return nullptr;
  Ref<NSTimeZone> zone = c->timeZone() ? c->timeZone() : timeZone();
  auto cal = makeCalendar(identifier_, zone, locale(), firstWeekday_, minimumDays_);
  if (!cal) return nullptr;
  cal->clear();
  cal->setLenient(true);
  auto def = [](NSInteger v, NSInteger fallback) { return v == NSDateComponentUndefined ? fallback : v; };
  if (c->era() != NSDateComponentUndefined) cal->set(UCAL_ERA, static_cast<int32_t>(c->era()));
  if (c->yearForWeekOfYear() != NSDateComponentUndefined && c->weekOfYear() != NSDateComponentUndefined) {
    cal->set(UCAL_YEAR_WOY, static_cast<int32_t>(c->yearForWeekOfYear()));
    cal->set(UCAL_WEEK_OF_YEAR, static_cast<int32_t>(c->weekOfYear()));
    cal->set(UCAL_DAY_OF_WEEK, static_cast<int32_t>(def(c->weekday(), cal->getFirstDayOfWeek())));
  } else {
    cal->set(UCAL_YEAR, static_cast<int32_t>(def(c->year(), 1)));
    cal->set(UCAL_MONTH, static_cast<int32_t>(def(c->month(), 1) - 1));
    if (c->weekday() != NSDateComponentUndefined && c->weekdayOrdinal() != NSDateComponentUndefined &&
        c->day() == NSDateComponentUndefined) {
      cal->set(UCAL_DAY_OF_WEEK, static_cast<int32_t>(c->weekday()));
      cal->set(UCAL_DAY_OF_WEEK_IN_MONTH, static_cast<int32_t>(c->weekdayOrdinal()));
    } else {
      cal->set(UCAL_DATE, static_cast<int32_t>(def(c->day(), 1)));
    }
  }
  cal->set(UCAL_HOUR_OF_DAY, static_cast<int32_t>(def(c->hour(), 0)));
  cal->set(UCAL_MINUTE, static_cast<int32_t>(def(c->minute(), 0)));
  cal->set(UCAL_SECOND, static_cast<int32_t>(def(c->second(), 0)));
  UErrorCode s = U_ZERO_ERROR;
  UDate ms = cal->getTime(s);
  if (U_FAILURE(s)) return nullptr;
  double secs = ms / 1000.0;
  if (c->nanosecond() != NSDateComponentUndefined) secs += static_cast<double>(c->nanosecond()) / 1e9;
  return NSDate::dateWithTimeIntervalSince1970(secs);
}

Ref<NSDateComponents> NSCalendar::components_fromDate_toDate_options(NSCalendarUnit units,
                                                                    const Ref<NSDate>& from,
                                                                    const Ref<NSDate>& to,
                                                                    NSCalendarOptions) const {
  auto c = NSDateComponents::alloc();
  auto cal = makeCalendar(identifier_, timeZone(), locale(), firstWeekday_, minimumDays_);
  if (!cal || !from || !to) return c;
  UErrorCode s = U_ZERO_ERROR;
  cal->setTime(toUDate(from), s);
  UDate target = toUDate(to);
  // Largest unit first: each difference moves the calendar on.
  const std::pair<NSCalendarUnit, UCalendarDateFields> order[] = {
      {NSCalendarUnitEra, UCAL_ERA},       {NSCalendarUnitYear, UCAL_YEAR},
      {NSCalendarUnitMonth, UCAL_MONTH},   {NSCalendarUnitWeekOfYear, UCAL_WEEK_OF_YEAR},
      {NSCalendarUnitDay, UCAL_DATE},      {NSCalendarUnitHour, UCAL_HOUR_OF_DAY},
      {NSCalendarUnitMinute, UCAL_MINUTE}, {NSCalendarUnitSecond, UCAL_SECOND}};
  for (const auto& [unit, field] : order) {
    if (!(units & unit)) continue;
    NSInteger d = cal->fieldDifference(target, field, s);
    switch (unit) {
      case NSCalendarUnitEra: c->setEra(d); break;
      case NSCalendarUnitYear: c->setYear(d); break;
      case NSCalendarUnitMonth: c->setMonth(d); break;
      case NSCalendarUnitWeekOfYear: c->setWeekOfYear(d); break;
      case NSCalendarUnitDay: c->setDay(d); break;
      case NSCalendarUnitHour: c->setHour(d); break;
      case NSCalendarUnitMinute: c->setMinute(d); break;
      case NSCalendarUnitSecond: c->setSecond(d); break;
      default: break;
    }
  }
  if (units & NSCalendarUnitNanosecond) {
    UDate at = cal->getTime(s);
    c->setNanosecond(static_cast<NSInteger>(std::llround((target - at) * 1e6)));
  }
  return c;
}

Ref<NSDate> NSCalendar::dateByAddingComponents_toDate_options(const Ref<NSDateComponents>& c,
                                                              const Ref<NSDate>& date,
                                                              NSCalendarOptions options) const {
  if (!c || !date) return nullptr;
  auto cal = makeCalendar(identifier_, timeZone(), locale(), firstWeekday_, minimumDays_);
  if (!cal) return nullptr;
  UErrorCode s = U_ZERO_ERROR;
  cal->setTime(toUDate(date), s);
  auto apply = [&](NSInteger v, UCalendarDateFields f) {
    if (v == NSDateComponentUndefined || v == 0) return;
    if (options & NSCalendarWrapComponents)
      cal->roll(f, static_cast<int32_t>(v), s);
    else
      cal->add(f, static_cast<int32_t>(v), s);
  };
  apply(c->era(), UCAL_ERA);
  apply(c->year(), UCAL_YEAR);
  apply(c->month(), UCAL_MONTH);
  apply(c->weekOfYear(), UCAL_WEEK_OF_YEAR);
  apply(c->day(), UCAL_DATE);
  apply(c->hour(), UCAL_HOUR_OF_DAY);
  apply(c->minute(), UCAL_MINUTE);
  apply(c->second(), UCAL_SECOND);
  double secs = cal->getTime(s) / 1000.0;
  // Sub-second parts of the date survive the whole-unit arithmetic.
  double frac = date->timeIntervalSince1970() - std::floor(date->timeIntervalSince1970());
  secs = std::floor(secs) + frac;
  if (c->nanosecond() != NSDateComponentUndefined) secs += static_cast<double>(c->nanosecond()) / 1e9;
  return U_FAILURE(s) ? nullptr : NSDate::dateWithTimeIntervalSince1970(secs);
}

Ref<NSDate> NSCalendar::dateByAddingUnit_value_toDate_options(NSCalendarUnit unit, NSInteger value,
                                                              const Ref<NSDate>& date,
                                                              NSCalendarOptions options) const {
  auto c = NSDateComponents::alloc();
  switch (unit) {
    case NSCalendarUnitEra: c->setEra(value); break;
    case NSCalendarUnitYear: c->setYear(value); break;
    case NSCalendarUnitMonth: c->setMonth(value); break;
    case NSCalendarUnitWeekOfYear: c->setWeekOfYear(value); break;
    case NSCalendarUnitDay: c->setDay(value); break;
    case NSCalendarUnitHour: c->setHour(value); break;
    case NSCalendarUnitMinute: c->setMinute(value); break;
    case NSCalendarUnitSecond: c->setSecond(value); break;
    case NSCalendarUnitNanosecond: c->setNanosecond(value); break;
    default: return nullptr;
  }
  return dateByAddingComponents_toDate_options(c, date, options);
}

Ref<NSDate> NSCalendar::dateBySettingHour_minute_second_ofDate_options(NSInteger hour,
                                                                       NSInteger minute,
                                                                       NSInteger second,
                                                                       const Ref<NSDate>& date,
                                                                       NSCalendarOptions) const {
  auto c = components_fromDate(NSCalendarUnitEra | NSCalendarUnitYear | NSCalendarUnitMonth |
                                   NSCalendarUnitDay,
                               date);
  c->setHour(hour);
  c->setMinute(minute);
  c->setSecond(second);
  return dateFromComponents(c);
}

Ref<NSDate> NSCalendar::startOfDayForDate(const Ref<NSDate>& date) const {
  auto cal = makeCalendar(identifier_, timeZone(), locale(), firstWeekday_, minimumDays_);
  if (!cal || !date) return nullptr;
  UErrorCode s = U_ZERO_ERROR;
  cal->setTime(toUDate(date), s);
  cal->set(UCAL_HOUR_OF_DAY, 0);
  cal->set(UCAL_MINUTE, 0);
  cal->set(UCAL_SECOND, 0);
  cal->set(UCAL_MILLISECOND, 0);
  return fromUDate(cal->getTime(s));
}

bool NSCalendar::isDate_inSameDayAsDate(const Ref<NSDate>& a, const Ref<NSDate>& b) const {
  if (!a || !b) return false;
  NSCalendarUnit u = NSCalendarUnitEra | NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay;
  auto ca = components_fromDate(u, a), cb = components_fromDate(u, b);
  return ca->era() == cb->era() && ca->year() == cb->year() && ca->month() == cb->month() &&
         ca->day() == cb->day();
}

bool NSCalendar::isDateInToday(const Ref<NSDate>& date) const {
  return isDate_inSameDayAsDate(date, NSDate::date());
}
bool NSCalendar::isDateInYesterday(const Ref<NSDate>& date) const {
  return isDate_inSameDayAsDate(
      date, dateByAddingUnit_value_toDate_options(NSCalendarUnitDay, -1, NSDate::date(), 0));
}
bool NSCalendar::isDateInTomorrow(const Ref<NSDate>& date) const {
  return isDate_inSameDayAsDate(
      date, dateByAddingUnit_value_toDate_options(NSCalendarUnitDay, 1, NSDate::date(), 0));
}
bool NSCalendar::isDateInWeekend(const Ref<NSDate>& date) const {
  auto cal = makeCalendar(identifier_, timeZone(), locale(), firstWeekday_, minimumDays_);
  if (!cal || !date) return false;
  UErrorCode s = U_ZERO_ERROR;
  return cal->isWeekend(toUDate(date), s);
}

NSUInteger NSCalendar::ordinalityOfUnit_inUnit_forDate(NSCalendarUnit smaller,
                                                       NSCalendarUnit larger,
                                                       const Ref<NSDate>& date) const {
  auto cal = makeCalendar(identifier_, timeZone(), locale(), firstWeekday_, minimumDays_);
  if (!cal || !date) return static_cast<NSUInteger>(NSNotFound);
  UErrorCode s = U_ZERO_ERROR;
  cal->setTime(toUDate(date), s);
  auto get = [&](UCalendarDateFields f) { return static_cast<NSUInteger>(cal->get(f, s)); };
  if (smaller == NSCalendarUnitDay && larger == NSCalendarUnitMonth) return get(UCAL_DATE);
  if (smaller == NSCalendarUnitDay && larger == NSCalendarUnitYear) return get(UCAL_DAY_OF_YEAR);
  if (smaller == NSCalendarUnitMonth && larger == NSCalendarUnitYear) return get(UCAL_MONTH) + 1;
  if (smaller == NSCalendarUnitHour && larger == NSCalendarUnitDay) return get(UCAL_HOUR_OF_DAY) + 1;
  if (smaller == NSCalendarUnitWeekOfYear && larger == NSCalendarUnitYear) return get(UCAL_WEEK_OF_YEAR);
  if (smaller == NSCalendarUnitWeekOfMonth && larger == NSCalendarUnitMonth) return get(UCAL_WEEK_OF_MONTH);
  if (smaller == NSCalendarUnitWeekday &&
      (larger == NSCalendarUnitWeekOfYear || larger == NSCalendarUnitWeekOfMonth)) {
    int first = cal->getFirstDayOfWeek();
    return static_cast<NSUInteger>((static_cast<int>(get(UCAL_DAY_OF_WEEK)) - first + 7) % 7 + 1);
  }
  return static_cast<NSUInteger>(NSNotFound);
}

NSRange NSCalendar::rangeOfUnit_inUnit_forDate(NSCalendarUnit smaller, NSCalendarUnit larger,
                                               const Ref<NSDate>& date) const {
  NSRange none{static_cast<NSUInteger>(NSNotFound), 0};
  auto cal = makeCalendar(identifier_, timeZone(), locale(), firstWeekday_, minimumDays_);
  if (!cal || !date) return none;
  UErrorCode s = U_ZERO_ERROR;
  cal->setTime(toUDate(date), s);
  auto range = [&](UCalendarDateFields f, int offset) {
    NSUInteger lo = static_cast<NSUInteger>(cal->getActualMinimum(f, s) + offset);
    NSUInteger hi = static_cast<NSUInteger>(cal->getActualMaximum(f, s) + offset);
    return NSMakeRange(lo, hi - lo + 1);
  };
  if (smaller == NSCalendarUnitDay && larger == NSCalendarUnitMonth) return range(UCAL_DATE, 0);
  if (smaller == NSCalendarUnitDay && larger == NSCalendarUnitYear) return range(UCAL_DAY_OF_YEAR, 0);
  if (smaller == NSCalendarUnitMonth && larger == NSCalendarUnitYear) return range(UCAL_MONTH, 1);
  if (smaller == NSCalendarUnitHour && larger == NSCalendarUnitDay) return NSMakeRange(0, 24);
  if (smaller == NSCalendarUnitMinute && larger == NSCalendarUnitHour) return NSMakeRange(0, 60);
  if (smaller == NSCalendarUnitWeekday) return NSMakeRange(1, 7);
  if (smaller == NSCalendarUnitWeekOfYear && larger == NSCalendarUnitYear) return range(UCAL_WEEK_OF_YEAR, 0);
  if (smaller == NSCalendarUnitWeekOfMonth && larger == NSCalendarUnitMonth) return range(UCAL_WEEK_OF_MONTH, 0);
  return none;
}

id NSCalendar::copy() const {
  auto c = NSCalendar::alloc()->initWithCalendarIdentifier(identifier_);
  LOCKED;
  c->timeZone_ = timeZone_;
  c->locale_ = locale_;
  c->firstWeekday_ = firstWeekday_;
  c->minimumDays_ = minimumDays_;
  return c;
}

Ref<NSDate> NSDateComponents::date() const {
  auto cal = calendar_ ? calendar_ : NSCalendar::currentCalendar();
  return cal->dateFromComponents(ref());
}

id NSDateComponents::copy() const {
  auto c = NSDateComponents::alloc();
  c->era_ = era_;
  c->year_ = year_;
  c->month_ = month_;
  c->day_ = day_;
  c->hour_ = hour_;
  c->minute_ = minute_;
  c->second_ = second_;
  c->nanosecond_ = nanosecond_;
  c->weekday_ = weekday_;
  c->weekdayOrdinal_ = weekdayOrdinal_;
  c->quarter_ = quarter_;
  c->weekOfMonth_ = weekOfMonth_;
  c->weekOfYear_ = weekOfYear_;
  c->yearForWeekOfYear_ = yearForWeekOfYear_;
  c->timeZone_ = timeZone_;
  c->calendar_ = calendar_;
  return c;
}

// --------------------------------------------------------------- formatter

struct NSDateFormatterData {
  std::unique_ptr<icu::DateFormat> format;
  std::string localeId;
  std::string zoneName;
};

NSDateFormatter::NSDateFormatter() = default;
NSDateFormatter::~NSDateFormatter() = default;

void NSDateFormatter::dropFormat() { data_.reset(); }

NSDateFormatterData& NSDateFormatter::prepared() const {
  Ref<NSLocale> locale = locale_ ? locale_ : NSLocale::currentLocale();
  Ref<NSTimeZone> zone = timeZone_ ? timeZone_ : NSTimeZone::defaultTimeZone();
  std::string localeId = locale->localeIdentifier()->utf8();
  std::string zoneName = zone->name()->utf8();
  if (data_ && data_->format && data_->localeId == localeId && data_->zoneName == zoneName)
    return *data_;
  data_ = std::make_unique<NSDateFormatterData>();
  data_->localeId = localeId;
  data_->zoneName = zoneName;
  icu::Locale loc = icu::Locale::createCanonical(localeId.c_str());
  UErrorCode s = U_ZERO_ERROR;
  if (format_) {
    data_->format = std::make_unique<icu::SimpleDateFormat>(toIcu(format_), loc, s);
  } else {
    auto style = [](NSDateFormatterStyle st) {
      switch (st) {
        case NSDateFormatterShortStyle: return icu::DateFormat::kShort;
        case NSDateFormatterMediumStyle: return icu::DateFormat::kMedium;
        case NSDateFormatterLongStyle: return icu::DateFormat::kLong;
        case NSDateFormatterFullStyle: return icu::DateFormat::kFull;
        default: return icu::DateFormat::kNone;
      }
    };
    data_->format.reset(icu::DateFormat::createDateTimeInstance(style(dateStyle_), style(timeStyle_), loc));
  }
  if (U_FAILURE(s) || !data_->format) {
    data_->format.reset();
    return *data_;
  }
  data_->format->setTimeZone(*zone->data().zone);
  data_->format->setLenient(lenient_);
  if (auto* g = dynamic_cast<icu::GregorianCalendar*>(const_cast<icu::Calendar*>(data_->format->getCalendar()))) {
    UErrorCode s2 = U_ZERO_ERROR;
    g->setGregorianChange(-1e300, s2);
  }
  return *data_;
}

Ref<NSString> NSDateFormatter::dateFormat() const {
  LOCKED;
  if (format_) return format_;
  auto& d = prepared();
  if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(d.format.get())) {
    icu::UnicodeString p;
    simple->toPattern(p);
    return fromIcu(p);
  }
  return NSString::string();
}
void NSDateFormatter::setDateFormat(const Ref<NSString>& format) {
  LOCKED;
  format_ = format;
  dropFormat();
}
NSDateFormatterStyle NSDateFormatter::dateStyle() const {
  LOCKED;
  return dateStyle_;
}
void NSDateFormatter::setDateStyle(NSDateFormatterStyle style) {
  LOCKED;
  dateStyle_ = style;
  format_ = nullptr;
  dropFormat();
}
NSDateFormatterStyle NSDateFormatter::timeStyle() const {
  LOCKED;
  return timeStyle_;
}
void NSDateFormatter::setTimeStyle(NSDateFormatterStyle style) {
  LOCKED;
  timeStyle_ = style;
  format_ = nullptr;
  dropFormat();
}
Ref<NSLocale> NSDateFormatter::locale() const {
  LOCKED;
  return locale_ ? locale_ : NSLocale::currentLocale();
}
void NSDateFormatter::setLocale(const Ref<NSLocale>& locale) {
  LOCKED;
  locale_ = locale;
  dropFormat();
}
Ref<NSTimeZone> NSDateFormatter::timeZone() const {
  LOCKED;
  return timeZone_ ? timeZone_ : NSTimeZone::defaultTimeZone();
}
void NSDateFormatter::setTimeZone(const Ref<NSTimeZone>& zone) {
  LOCKED;
  timeZone_ = zone;
  dropFormat();
}
bool NSDateFormatter::isLenient() const {
  LOCKED;
  return lenient_;
}
void NSDateFormatter::setLenient(bool lenient) {
  LOCKED;
  lenient_ = lenient;
  dropFormat();
}

Ref<NSString> NSDateFormatter::stringFromDate(const Ref<NSDate>& date) const {
  if (!date) return nullptr;
  LOCKED;
  auto& d = prepared();
  if (!d.format) return nullptr;
  icu::UnicodeString out;
  d.format->format(toUDate(date), out);
  return fromIcu(out);
}

Ref<NSDate> NSDateFormatter::dateFromString(const Ref<NSString>& text) const {
  if (!text) return nullptr;
  LOCKED;
  auto& d = prepared();
  if (!d.format) return nullptr;
  icu::UnicodeString in = toIcu(text);
  icu::ParsePosition pos(0);
  UDate ms = d.format->parse(in, pos);
  if (pos.getErrorIndex() >= 0 || pos.getIndex() != in.length()) return nullptr;
  return fromUDate(ms);
}

Ref<NSString> NSDateFormatter::localizedStringFromDate_dateStyle_timeStyle(
    const Ref<NSDate>& date, NSDateFormatterStyle dateStyle, NSDateFormatterStyle timeStyle) {
  auto f = NSDateFormatter::new_();
  f->setDateStyle(dateStyle);
  f->setTimeStyle(timeStyle);
  return f->stringFromDate(date);
}

Ref<NSString> NSDateFormatter::dateFormatFromTemplate_options_locale(const Ref<NSString>& tmpl,
                                                                     NSUInteger,
                                                                     const Ref<NSLocale>& locale) {
  if (!tmpl) return nullptr;
  UErrorCode s = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> g(
      icu::DateTimePatternGenerator::createInstance(icuLocale(locale), s));
  if (U_FAILURE(s)) return nullptr;
  icu::UnicodeString p = g->getBestPattern(toIcu(tmpl), s);
  if (U_FAILURE(s)) return nullptr;
  return fromIcu(p);
}
