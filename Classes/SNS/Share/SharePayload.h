// The share screens' reading and writing of the payload's keys.
#pragma once

#include "Classes/BaseModule/Categories/Header/NSBundle_QvLocalized.h"
#include "Classes/SNS/Header/SNSShareManager.h"
#include "Classes/SNS/Header/SNSShareViewManager.h"
#include "Classes/SNS/Header/NSDictionary_SNSExtend.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/Header/UIImage.h"

namespace SharePayload {

using NSBundle_QvLocalized::Localized;

inline NSUInteger number(const Ref<NSDictionary>& d, const char* key) {
  auto n = d ? as<NSNumber>(d->objectForKey(nsstr(key))) : nullptr;
  return n ? static_cast<NSUInteger>(n->unsignedLongLongValue()) : 0;
}
inline Ref<NSString> text(const Ref<NSDictionary>& d, const char* key) {
  return d ? as<NSString>(d->objectForKey(nsstr(key))) : nullptr;
}
inline bool empty(const Ref<NSString>& s) { return !s || s->length() == 0; }
inline void put(const Ref<NSMutableDictionary>& d, const char* key, const id& value) {
  if (!d) return;
  if (value)
    d->setObject_forKey(value, nsstr(key));
  else
    d->removeObjectForKey(nsstr(key));
}

inline NSUInteger shareType(const Ref<NSDictionary>& d) { return number(d, "share_type"); }
inline NSUInteger snsType(const Ref<NSDictionary>& d) { return number(d, "sns_type"); }
inline id digest(const Ref<NSDictionary>& d) { return d ? d->objectForKey("digest_model"_ns) : nullptr; }
inline Ref<UIImage> image(const Ref<NSDictionary>& d) {
  return d ? as<UIImage>(d->objectForKey("image_to_share"_ns)) : nullptr;
}
inline Ref<NSString> digestNotes(const Ref<NSDictionary>& d) {
  auto item = digest(d);
  auto& hook = SNSShareViewHooks::shared().digestNotes;
  if (!item) return nullptr;
  return hook ? hook(item) : NSDictionary_SNSExtend::digestNotesToShare(d);
}

inline void checkOrUpdateStringToShare(const Ref<NSMutableDictionary>& d) {
  NSMutableDictionary_SNSExtend::checkOrUpdateStringToShare(d);
}

inline constexpr NSUInteger kShareTypeDigest = 1;
inline constexpr NSUInteger kShareTypeBook = 3;

}  // namespace SharePayload
