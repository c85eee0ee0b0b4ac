#include "Classes/Personal/Header/NSDictionary_ReadingStat.h"

#include <cmath>
#include <limits>

#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/Foundation/Header/NSValue.h"

namespace NSDictionary_ReadingStat {
namespace {

// A record's list is a day's hours; a longer one is no record of ours.
constexpr NSUInteger kMaxHours = 1024;

NSInteger IntegerOf(const id& o) {
  auto n = as<NSNumber>(o);
  if (!n || n->isBool()) return 0;
  const double v = n->doubleValue();
  if (!std::isfinite(v)) return 0;
  if (v >= 9.0e18) return std::numeric_limits<NSInteger>::max();
  if (v <= -9.0e18) return std::numeric_limits<NSInteger>::min();
  return n->isReal() ? static_cast<NSInteger>(v) : static_cast<NSInteger>(n->longLongValue());
}

NSInteger Member(const Ref<NSDictionary>& r, const char* key) {
  return r ? IntegerOf(r->objectForKey(NSString::fromUTF8(key))) : 0;
}

}  // namespace

NSInteger totalReadingBooks(const Ref<NSDictionary>& r) { return Member(r, "totalReadingBooks"); }
NSInteger totalReadingSeconds(const Ref<NSDictionary>& r) { return Member(r, "totalReadingSeconds"); }
NSInteger totalCompletedBooks(const Ref<NSDictionary>& r) { return Member(r, "totalCompletedBooks"); }
NSInteger rankingRatio(const Ref<NSDictionary>& r) { return Member(r, "rankingRatio"); }
NSInteger totalDays(const Ref<NSDictionary>& r) { return Member(r, "totalDays"); }
id rankingRatioString(const Ref<NSDictionary>& r) { return r ? r->objectForKey("rankingRatioString"_ns) : nullptr; }

NSInteger totalHours(const Ref<NSDictionary>& r) {
  const float hours = static_cast<float>(static_cast<double>(totalReadingSeconds(r)) / 3600.0);
  return static_cast<NSInteger>(std::lround(hours));
}

Ref<NSDictionary> timeDistribution(const Ref<NSDictionary>& r) {
  auto list = NSMutableArray::array();
  auto given = r ? as<NSArray>(r->objectForKey("timeDistribution"_ns)) : nullptr;
  if (given)
    for (NSUInteger i = 0; i < given->count() && i < kMaxHours; ++i)
      list->addObject(NSNumber::numberWithLongLong(IntegerOf(given->objectAtIndex(i))));
  // Hour 0 again after the last hour, so 23 and 0 make a pair.
  if (list->count() > 0) list->addObject(list->objectAtIndex(0));
  long long prev = 0, best = 0, maxTime = 0;
  NSUInteger bestIndex = 0;
  for (NSUInteger i = 0; i < list->count(); ++i) {
    const long long v = as<NSNumber>(list->objectAtIndex(i))->longLongValue();
    // Saturating: a hostile record must not overflow the sum.
    const long long pair = (v > 0 && prev > std::numeric_limits<long long>::max() - v) ? std::numeric_limits<long long>::max()
                           : (v < 0 && prev < std::numeric_limits<long long>::min() - v) ? std::numeric_limits<long long>::min()
                                                                                         : v + prev;
    if (pair > best) {
      best = pair;
      bestIndex = i;
    }
    if (v > maxTime) maxTime = v;
    prev = v;
  }
  auto interval = NSString::stringWithFormat("%d:00 - %d:00", static_cast<int>((bestIndex + 23) % 24),
                                             static_cast<int>((bestIndex + 1) % 24));
  return NSDictionary::of({{"interval"_ns, interval},
                           {"distribution"_ns, list},
                           {"maxTime"_ns, NSNumber::numberWithLongLong(maxTime)}});
}

}  // namespace NSDictionary_ReadingStat
