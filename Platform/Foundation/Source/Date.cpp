#include <cmath>
#include <ctime>

#include "Platform/Foundation/Header/NSDate.h"
#include "Platform/Foundation/Header/RunLoop.h"

static double nowSinceReference() { return RunLoop::main().wallTime() - NSTimeIntervalSince1970; }

double CFAbsoluteTimeGetCurrent() { return nowSinceReference(); }

Ref<NSDate> NSDate::date() { return alloc()->init(); }
Ref<NSDate> NSDate::dateWithTimeIntervalSinceNow(NSTimeInterval s) {
  return alloc()->initWithTimeIntervalSinceNow(s);
}
Ref<NSDate> NSDate::dateWithTimeIntervalSince1970(NSTimeInterval s) {
  return alloc()->initWithTimeIntervalSince1970(s);
}
Ref<NSDate> NSDate::dateWithTimeIntervalSinceReferenceDate(NSTimeInterval s) {
  return alloc()->initWithTimeIntervalSinceReferenceDate(s);
}
Ref<NSDate> NSDate::dateWithTimeInterval_sinceDate(NSTimeInterval s, const Ref<NSDate>& date) {
  return alloc()->initWithTimeIntervalSinceReferenceDate((date ? date->t_ : 0) + s);
}
Ref<NSDate> NSDate::distantFuture() { return dateWithTimeIntervalSinceReferenceDate(63113904000.0); }
Ref<NSDate> NSDate::distantPast() { return dateWithTimeIntervalSinceReferenceDate(-63114076800.0); }
NSTimeInterval NSDate::timeIntervalSinceReferenceDateNow() { return nowSinceReference(); }

Ref<NSDate> NSDate::init() {
  t_ = nowSinceReference();
  return self();
}
Ref<NSDate> NSDate::initWithTimeIntervalSinceReferenceDate(NSTimeInterval s) {
  t_ = s;
  return self();
}
Ref<NSDate> NSDate::initWithTimeIntervalSince1970(NSTimeInterval s) {
  t_ = s - NSTimeIntervalSince1970;
  return self();
}
Ref<NSDate> NSDate::initWithTimeIntervalSinceNow(NSTimeInterval s) {
  t_ = nowSinceReference() + s;
  return self();
}

NSTimeInterval NSDate::timeIntervalSinceNow() const { return t_ - nowSinceReference(); }
NSTimeInterval NSDate::timeIntervalSinceDate(const Ref<NSDate>& other) const {
  return other ? t_ - other->t_ : t_;
}
Ref<NSDate> NSDate::dateByAddingTimeInterval(NSTimeInterval s) const {
  return dateWithTimeIntervalSinceReferenceDate(t_ + s);
}
NSComparisonResult NSDate::compare(const Ref<NSDate>& other) const {
  double o = other ? other->t_ : 0;
  return t_ < o ? NSOrderedAscending : t_ > o ? NSOrderedDescending : NSOrderedSame;
}
Ref<NSDate> NSDate::earlierDate(const Ref<NSDate>& other) const {
  auto me = ref();
  return other && other->t_ < t_ ? other : me;
}
Ref<NSDate> NSDate::laterDate(const Ref<NSDate>& other) const {
  auto me = ref();
  return other && other->t_ > t_ ? other : me;
}
bool NSDate::isEqualToDate(const Ref<NSDate>& other) const { return other && other->t_ == t_; }

Ref<NSString> NSDate::description() const {
  time_t secs = static_cast<time_t>(std::floor(t_ + NSTimeIntervalSince1970));
  struct tm tm {};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
  return NSString::stringWithUTF8String(buf);
}

bool NSDate::isEqual(const id& other) const {
  auto* d = dynamic_cast<const NSDate*>(other.get());
  return d && d->t_ == t_;
}

NSUInteger NSDate::hash() const { return std::hash<double>()(t_); }

void NSDate::registerMethods(NSMethodTable& t) {
  t.add("compare:", &NSDate::compare);
  t.add("timeIntervalSince1970", &NSDate::timeIntervalSince1970);
}
