// The service's startup-picture answers: each input is an answer body read
// into a schedule, then asked what shows, for how long and where a tap
// lands, at a few moments. Checks what the schedule promises, not only that
// nothing crashes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Classes/App/Header/StartupSchedule.h"
#include "Platform/Foundation/Header/NSValue.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool noNulls(const id& v, int depth = 0) {
  if (as<NSNull>(v)) return false;
  if (depth > StartupSchedule::kMaxDepth + 1) return false;
  if (auto a = as<NSArray>(v)) {
    for (NSUInteger i = 0; i < a->count(); ++i)
      if (!noNulls(a->objectAtIndex(i), depth + 1)) return false;
  } else if (auto d = as<NSDictionary>(v)) {
    bool ok = true;
    d->enumerateKeysAndObjectsUsingBlock([&](const id&, const id& x, bool* stop) {
      if (!noNulls(x, depth + 1)) ok = false, *stop = true;
    });
    return ok;
  }
  return true;
}

double effective(const id& r) {
  double e = 0;
  StartupSchedule::numberOf(as<NSDictionary>(r), "effective_date", &e);
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > StartupSchedule::kMaxAnswerBytes + 16) return 0;
  auto local = NSMutableDictionary::dictionary();
  for (int i = 0; i < 4; ++i)
    local->setObject_forKey(NSString::stringWithFormat("%d.jpg", i), NSString::stringWithFormat("http://h/%d", i));
  auto previous = NSDictionary::of({{"LocalFile"_ns, local}});
  auto schedule = StartupSchedule::scheduleFromAnswer(NSData::dataWithBytes_length(data, size), previous);
  if (!schedule) return 0;
  auto all = StartupSchedule::allImageInfo(schedule);
  check(all->count() <= StartupSchedule::kMaxRecords);
  check(noNulls(all));
  check(StartupSchedule::localImageDict(schedule)->count() == 4);

  for (double now : {0.0, 1.5e9, 4e9}) {
    auto valid = StartupSchedule::sortedUnexpired(schedule, now);
    check(valid->count() <= all->count());
    for (NSUInteger i = 0; i < valid->count(); ++i) {
      double expire = 0;
      check(StartupSchedule::numberOf(as<NSDictionary>(valid->objectAtIndex(i)), "expire_date", &expire));
      check(now < expire);
      if (i) check(effective(valid->objectAtIndex(i - 1)) <= effective(valid->objectAtIndex(i)));
    }
    auto shown = StartupSchedule::showable(schedule, now);
    check(shown->count() <= valid->count());
    for (NSUInteger i = 0; i < shown->count(); ++i) {
      auto r = as<NSDictionary>(shown->objectAtIndex(i));
      check(effective(r) <= now);
      check(StartupSchedule::localImageDict(schedule)->objectForKey(StartupSchedule::picURL(r)) != nullptr);
    }
    auto picked = StartupSchedule::pick(schedule, now);
    check(!picked == !shown->count());
    if (picked) check(shown->containsObject(picked));
  }

  auto welcome = StartupSchedule::welcomeImageInfo(schedule);
  for (int flags = 0; flags < 8; ++flags) {
    auto d = StartupSchedule::welcomeDelay(flags & 1, welcome, flags & 2, flags & 4);
    check(std::isfinite(d.seconds) && d.seconds >= 1 && d.seconds == std::floor(d.seconds));
    if (!(flags & 1)) check(d.seconds == 1 && !d.setsKey);
  }
  for (double width : {320.0, 414.0, 1024.0}) {
    auto r = StartupSchedule::tapArea(welcome, width);
    for (double x : {r.origin.x, r.origin.y, r.size.width, r.size.height}) check(std::isfinite(x) && std::fabs(x) <= 1e6);
  }
  return 0;
}
