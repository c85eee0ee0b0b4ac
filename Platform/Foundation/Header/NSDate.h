// Points in time as seconds since 2001-01-01 00:00:00 UTC. "Now" is the main
// run loop's clock: virtual in tests (it moves only when the test advances
// it), the system's wall clock in the window.
#pragma once

#include "Platform/Foundation/Header/NSString.h"

// Seconds from 1970-01-01 to 2001-01-01.
constexpr NSTimeInterval NSTimeIntervalSince1970 = 978307200.0;

class NSDate : public NSObject {
  NS_CLASS(NSDate, NSObject)
 public:
  static Ref<NSDate> date();
  static Ref<NSDate> dateWithTimeIntervalSinceNow(NSTimeInterval seconds);
  static Ref<NSDate> dateWithTimeIntervalSince1970(NSTimeInterval seconds);
  static Ref<NSDate> dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds);
  static Ref<NSDate> dateWithTimeInterval_sinceDate(NSTimeInterval seconds,
                                                    const Ref<NSDate>& date);
  static Ref<NSDate> distantFuture();
  static Ref<NSDate> distantPast();
  // The class form of timeIntervalSinceReferenceDate (the instance form
  // has the same name).
  static NSTimeInterval timeIntervalSinceReferenceDateNow();

  Ref<NSDate> init();  // now
  Ref<NSDate> initWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds);
  Ref<NSDate> initWithTimeIntervalSince1970(NSTimeInterval seconds);
  Ref<NSDate> initWithTimeIntervalSinceNow(NSTimeInterval seconds);

  NSTimeInterval timeIntervalSinceReferenceDate() const { return t_; }
  NSTimeInterval timeIntervalSince1970() const { return t_ + NSTimeIntervalSince1970; }
  NSTimeInterval timeIntervalSinceNow() const;
  NSTimeInterval timeIntervalSinceDate(const Ref<NSDate>& other) const;
  Ref<NSDate> dateByAddingTimeInterval(NSTimeInterval seconds) const;
  NSComparisonResult compare(const Ref<NSDate>& other) const;
  Ref<NSDate> earlierDate(const Ref<NSDate>& other) const;
  Ref<NSDate> laterDate(const Ref<NSDate>& other) const;
  bool isEqualToDate(const Ref<NSDate>& other) const;

  // "2001-01-01 00:00:00 +0000".
  Ref<NSString> description() const override;
  bool isEqual(const id& other) const override;
  NSUInteger hash() const override;
  id copy() const override { return std::const_pointer_cast<NSDate>(self()); }
  static void registerMethods(NSMethodTable& t);

 private:
  NSTimeInterval t_ = 0;
};

// Seconds since 2001-01-01 on the clock.
double CFAbsoluteTimeGetCurrent();
