// Interface texts of the catalog panel, by key from the main bundle's table.
#pragma once

#include "Platform/Foundation/Header/NSBundle.h"

inline Ref<NSString> CatalogText(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(NSString::stringWithUTF8String(key), ""_ns, nullptr);
}
