// Texts of the app's string tables: the main bundle's default table with an
// empty default, so a key without a text comes back as the key.
#pragma once

#include "Platform/Foundation/Header/NSBundle.h"

namespace qv_detail {

inline Ref<NSString> Localized(const Ref<NSString>& key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(key, NSString::string(), nullptr);
}

// The first of the main bundle's preferred localizations, or "".
inline Ref<NSString> FirstLocalization() {
  auto list = NSBundle::mainBundle()->preferredLocalizations();
  auto first = list ? as<NSString>(list->firstObject()) : nullptr;
  return first ? first : NSString::string();
}

// Forgets the kept answer of QVUtility::currentLocaleIsWesternLanguage, so
// a test can change the language.
void ResetWesternLanguageAnswer();

}  // namespace qv_detail
