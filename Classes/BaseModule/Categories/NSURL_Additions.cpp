#include "Classes/BaseModule/Categories/Header/NSURL_Additions.h"

#include "Platform/Foundation/Header/NSCharacterSet.h"

namespace NSURL_Additions {

Ref<NSDictionary> parseURLQueryString(const Ref<NSString>& query) {
  if (!query || query->length() > kMaxQueryCharacters) return NSDictionary::dictionary();
  auto out = NSMutableDictionary::dictionary();
  auto pieces = query->componentsSeparatedByString("&"_ns);
  for (const id& p : *pieces) {
    auto parts = as<NSString>(p)->componentsSeparatedByString("="_ns);
    if (parts->count() != 2) continue;
    auto name = parts->objectAtIndexAs<NSString>(0);
    auto value = parts->objectAtIndexAs<NSString>(1)->stringByRemovingPercentEncoding();
    if (name && value) out->setObject_forKey(value, name);
  }
  return as<NSDictionary>(out->copy());
}

Ref<NSURL> smartURLForString(const Ref<NSString>& text) {
  if (!text) return nullptr;
  auto trimmed = text->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceCharacterSet());
  if (!trimmed->length()) return nullptr;
  const NSRange sep = trimmed->rangeOfString("://"_ns);
  if (sep.location == static_cast<NSUInteger>(NSNotFound))
    return NSURL::URLWithString(NSString::stringWithFormat("http://%@", trimmed));
  auto scheme = trimmed->substringToIndex(sep.location);
  if (scheme->caseInsensitiveCompare("http"_ns) == NSOrderedSame ||
      scheme->caseInsensitiveCompare("https"_ns) == NSOrderedSame)
    return NSURL::URLWithString(trimmed);
  return nullptr;
}

}  // namespace NSURL_Additions
