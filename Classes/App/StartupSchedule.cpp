#include "Classes/App/Header/StartupSchedule.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Foundation/Header/NSValue.h"

namespace StartupSchedule {

id replacingNulls(const id& value, int depth) {
  if (!value || as<NSNull>(value)) return ""_ns;
  if (auto a = as<NSArray>(value)) {
    if (depth >= kMaxDepth) return ""_ns;
    auto out = NSMutableArray::array();
    for (NSUInteger i = 0; i < a->count(); ++i) out->addObject(replacingNulls(a->objectAtIndex(i), depth + 1));
    return out;
  }
  if (auto d = as<NSDictionary>(value)) {
    if (depth >= kMaxDepth) return ""_ns;
    auto out = NSMutableDictionary::dictionary();
    d->enumerateKeysAndObjectsUsingBlock([&](const id& k, const id& v, bool*) {
      out->setObject_forKey(replacingNulls(v, depth + 1), k);
    });
    return out;
  }
  return value;
}

Ref<NSMutableDictionary> scheduleFromAnswer(const Ref<NSData>& body, const Ref<NSDictionary>& previous) {
  if (!body || body->length() == 0 || body->length() > kMaxAnswerBytes) return nullptr;
  auto answer = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
  if (!answer) return nullptr;
  auto result = answer->objectForKey("result"_ns);
  NSInteger code = -1;
  if (auto n = as<NSNumber>(result))
    code = n->integerValue();
  else if (auto s = as<NSString>(result))
    code = s->length() ? s->integerValue() : -1;
  if (code != 0) return nullptr;
  auto content = as<NSArray>(replacingNulls(answer->objectForKey("content"_ns)));
  if (!content) return nullptr;
  if (content->count() > kMaxRecords) {
    auto kept = NSMutableArray::array();
    for (NSUInteger i = 0; i < kMaxRecords; ++i) kept->addObject(content->objectAtIndex(i));
    content = kept;
  }
  auto schedule = NSMutableDictionary::dictionary();
  schedule->setObject_forKey(content, "Content"_ns);
  if (auto local = localImageDict(previous); local && previous && previous->objectForKey("LocalFile"_ns))
    schedule->setObject_forKey(local, "LocalFile"_ns);
  return schedule;
}

Ref<NSArray> allImageInfo(const Ref<NSDictionary>& schedule) {
  auto a = schedule ? as<NSArray>(schedule->objectForKey("Content"_ns)) : nullptr;
  return a ? a : NSArray::array();
}

Ref<NSDictionary> localImageDict(const Ref<NSDictionary>& schedule) {
  auto d = schedule ? as<NSDictionary>(schedule->objectForKey("LocalFile"_ns)) : nullptr;
  if (!d) return NSDictionary::dictionary();
  // Only text to text: a file name is the one thing a path is made from.
  auto clean = NSMutableDictionary::dictionary();
  d->enumerateKeysAndObjectsUsingBlock([&](const id& k, const id& v, bool*) {
    if (as<NSString>(k) && as<NSString>(v)) clean->setObject_forKey(v, k);
  });
  return clean;
}

Ref<NSDictionary> welcomeImageInfo(const Ref<NSDictionary>& schedule) {
  auto all = allImageInfo(schedule);
  return all->count() ? as<NSDictionary>(all->objectAtIndex(0)) : nullptr;
}

bool numberOf(const Ref<NSDictionary>& record, const char* key, double* out) {
  // The schedule's dates are JSON numbers: a text is none.
  const id value = record ? record->objectForKey(NSString::fromUTF8(key)) : nullptr;
  return as<NSNumber>(value) && NSDictionary_QvAnswer::realOf(value, out) == NSDictionary_QvAnswer::Field::Read;
}

Ref<NSString> picURL(const Ref<NSDictionary>& record) {
  auto s = record ? as<NSString>(record->objectForKey("startup_pic"_ns)) : nullptr;
  return s && s->length() ? s : nullptr;
}

bool hasAction(const Ref<NSDictionary>& record) {
  auto s = record ? as<NSString>(record->objectForKey("action"_ns)) : nullptr;
  return s && s->length();
}

Ref<NSArray> sortedUnexpired(const Ref<NSDictionary>& schedule, double now) {
  auto all = allImageInfo(schedule);
  auto valid = NSMutableArray::array();
  for (NSUInteger i = 0; i < all->count(); ++i) {
    auto r = as<NSDictionary>(all->objectAtIndex(i));
    double expire = 0;
    if (r && numberOf(r, "expire_date", &expire) && now < expire) valid->addObject(r);
  }
  auto effective = [](const id& r) {
    double e = 0;
    numberOf(as<NSDictionary>(r), "effective_date", &e);
    return e;
  };
  // Stable, so records of one date keep the service's order.
  return valid->sortedArrayWithOptions_usingComparator(NSSortStable, [&](const id& a, const id& b) {
    double x = effective(a), y = effective(b);
    return x < y ? NSOrderedAscending : x > y ? NSOrderedDescending : NSOrderedSame;
  });
}

Ref<NSArray> showable(const Ref<NSDictionary>& schedule, double now) {
  auto local = localImageDict(schedule);
  auto valid = sortedUnexpired(schedule, now);
  auto out = NSMutableArray::array();
  for (NSUInteger i = 0; i < valid->count(); ++i) {
    auto r = as<NSDictionary>(valid->objectAtIndex(i));
    double effective = 0;
    auto url = picURL(r);
    if (numberOf(r, "effective_date", &effective) && effective <= now && url && local->objectForKey(url))
      out->addObject(r);
  }
  return out;
}

Ref<NSDictionary> pick(const Ref<NSDictionary>& schedule, double now) {
  auto list = showable(schedule, now);
  if (!list->count()) return nullptr;
  return as<NSDictionary>(list->objectAtIndex(NSRandom::arc4random() % list->count()));
}

Delay welcomeDelay(bool hasImage, const Ref<NSDictionary>& welcome, bool dynamicShown, bool staticShown) {
  Delay d;
  if (!hasImage) return d;
  if (!hasAction(welcome)) {
    if (staticShown) return d;
    return Delay{3, "kFirstDisplayStatics"};
  }
  if (dynamicShown) return Delay{3, nullptr};
  double timeout = 0;
  NSInteger seconds = 0;
  // Whole seconds; nothing below one second is a delay.
  if (numberOf(welcome, "timeout", &timeout) && std::fabs(timeout) < 1e9) seconds = static_cast<NSInteger>(timeout);
  return Delay{seconds > 0 ? static_cast<double>(seconds) : 3, "kFirstDisplayDynamic"};
}

CGRect tapArea(const Ref<NSDictionary>& welcome, double screenWidth) {
  auto t = welcome ? as<NSArray>(welcome->objectForKey("trigger"_ns)) : nullptr;
  if (!t || t->count() <= 3) return CGRectZero;
  float v[4];
  for (NSUInteger i = 0; i < 4; ++i) {
    auto n = as<NSNumber>(t->objectAtIndex(i));
    if (!n || !std::isfinite(n->floatValue())) return CGRectZero;
    v[i] = n->floatValue();
  }
  CGRect r = CGRectMake(v[0] * screenWidth, v[1] * screenWidth, v[2] * screenWidth, v[3] * screenWidth);
  // Fractions too big for a screen give no area rather than an endless one.
  for (double x : {r.origin.x, r.origin.y, r.size.width, r.size.height})
    if (!std::isfinite(x) || std::fabs(x) > 1e6) return CGRectZero;
  return r;
}

}  // namespace StartupSchedule
