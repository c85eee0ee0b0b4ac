#include "Classes/SNS/Header/NSString_SNS.h"

#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSCalendar.h"

namespace {
Ref<NSString> text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}
}  // namespace

namespace NSString_SNS {

Ref<NSString> weiboDateString(const Ref<NSDate>& date) {
  auto now = NSDate::date();
  if (!date) return text("STRING_LESSTHAN_1MIN");
  double ago = now->timeIntervalSinceReferenceDate() - date->timeIntervalSinceReferenceDate();
  if (ago < 60) return text("STRING_LESSTHAN_1MIN");
  if (ago < 3600) return NSString::stringWithFormat("%d%@", static_cast<int>(ago / 60), text("STRING_MINS_AGO"));
  auto calendar = NSCalendar::calendarWithIdentifier(NSCalendarIdentifierGregorian);
  calendar->setTimeZone(NSTimeZone::defaultTimeZone());
  NSCalendarUnit units = NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay | NSCalendarUnitHour |
                         NSCalendarUnitMinute;
  auto d = calendar->components_fromDate(units, date);
  auto n = calendar->components_fromDate(units, now);
  Ref<NSString> day;
  if (d->year() == n->year() && d->month() == n->month() && d->day() == n->day())
    day = text("STRING_TODAY");
  else if (d->year() == n->year())
    day = NSString::stringWithFormat("%02d-%02d", static_cast<int>(d->month()), static_cast<int>(d->day()));
  else
    day = NSString::stringWithFormat("%d-%02d-%02d", static_cast<int>(d->year()), static_cast<int>(d->month()),
                                     static_cast<int>(d->day()));
  return NSString::stringWithFormat("%@ %02d:%02d", day, static_cast<int>(d->hour()), static_cast<int>(d->minute()));
}

}  // namespace NSString_SNS
