// A text of the app's string tables by its key, named so that it is not
// taken for a reader of answer fields.
#pragma once

#include "Platform/Foundation/Header/NSBundle.h"

namespace NSBundle_QvLocalized {

// The main bundle's Localizable text for the key; the key itself when the
// tables have none.
inline Ref<NSString> Localized(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }

}  // namespace NSBundle_QvLocalized
