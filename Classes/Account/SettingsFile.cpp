#include "Classes/Account/SettingsFile.h"

#include <cmath>

#include "Platform/Foundation/Header/NSFileManager.h"
#include "Platform/Foundation/Header/NSPropertyList.h"

namespace SettingsFile {

Ref<NSDictionary> read(const Ref<NSString>& path) {
  if (!path) return NSDictionary::dictionary();
  auto fm = NSFileManager::defaultManager();
  auto attributes = fm->attributesOfItemAtPath_error(path, nullptr);
  auto size = attributes ? as<NSNumber>(attributes->objectForKey(NSFileSize)) : nullptr;
  if (!size || size->unsignedLongLongValue() > kMaxFileBytes) return NSDictionary::dictionary();
  auto plist = as<NSDictionary>(NSPropertyListSerialization::propertyListWithContentsOfFile(path, nullptr));
  return plist ? plist : NSDictionary::dictionary();
}

bool write(const Ref<NSString>& path, const Ref<NSDictionary>& values) {
  if (!path || !values) return false;
  NSFileManager::defaultManager()->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
      path->stringByDeletingLastPathComponent(), true, nullptr, nullptr);
  return NSPropertyListSerialization::writePropertyList_toFile(values, path, nullptr);
}

Ref<NSString> text(const Ref<NSDictionary>& d, const Ref<NSString>& key) {
  auto s = d ? as<NSString>(d->objectForKey(key)) : nullptr;
  return s && s->length() <= kMaxTextLength ? s : nullptr;
}

namespace {
Ref<NSNumber> number(const Ref<NSDictionary>& d, const Ref<NSString>& key) {
  auto n = d ? as<NSNumber>(d->objectForKey(key)) : nullptr;
  return n && std::isfinite(n->doubleValue()) ? n : nullptr;
}
}  // namespace

bool flag(const Ref<NSDictionary>& d, const Ref<NSString>& key, bool fallback) {
  auto n = number(d, key);
  return n ? n->boolValue() : fallback;
}

NSInteger integer(const Ref<NSDictionary>& d, const Ref<NSString>& key, NSInteger fallback) {
  auto n = number(d, key);
  if (!n) return fallback;
  double v = n->doubleValue();
  // Beyond the range of an integer the number means nothing.
  if (v < -9.0e18 || v > 9.0e18) return fallback;
  return n->integerValue();
}

double real(const Ref<NSDictionary>& d, const Ref<NSString>& key, double fallback) {
  auto n = number(d, key);
  return n ? n->doubleValue() : fallback;
}

Ref<NSArray> array(const Ref<NSDictionary>& d, const Ref<NSString>& key,
                   const std::function<bool(const id&)>& accept, NSUInteger limit) {
  auto out = NSMutableArray::array();
  auto a = d ? as<NSArray>(d->objectForKey(key)) : nullptr;
  if (!a) return out;
  for (const id& o : *a) {
    if (out->count() >= limit) break;
    if (o && accept(o)) out->addObject(o);
  }
  return out;
}

}  // namespace SettingsFile
