// Reading the share payload's plain keys for the two share pictures.
#pragma once

#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSString.h"
#include "Platform/Foundation/Header/NSValue.h"

namespace share_values {

// A text under the key; a number reads as its decimal text; nil else.
inline Ref<NSString> Text(const Ref<NSDictionary>& d, const char* key) {
  if (!d) return nullptr;
  auto v = d->objectForKey(NSString::fromUTF8(key));
  if (auto s = std::dynamic_pointer_cast<NSString>(v)) return s;
  if (auto n = std::dynamic_pointer_cast<NSNumber>(v)) return n->stringValue();
  return nullptr;
}

// "share_type" as a number, 0 when absent.
inline NSUInteger ShareType(const Ref<NSDictionary>& d) {
  auto n = d ? d->objectForKeyAs<NSNumber>("share_type"_ns) : nullptr;
  return n ? n->unsignedIntegerValue() : 0;
}

// The digest is a record that answers "content" and "notes" by name, or a
// dictionary with those keys.
inline Ref<NSString> DigestValue(const id& digest, const char* key) {
  if (!digest) return nullptr;
  if (auto d = std::dynamic_pointer_cast<NSDictionary>(digest)) return Text(d, key);
  if (!digest->respondsToSelector(key)) return nullptr;
  return std::dynamic_pointer_cast<NSString>(digest->performSelector(key));
}
inline Ref<NSString> DigestContent(const id& digest) { return DigestValue(digest, "content"); }
inline Ref<NSString> DigestNotes(const id& digest) { return DigestValue(digest, "notes"); }

}  // namespace share_values
