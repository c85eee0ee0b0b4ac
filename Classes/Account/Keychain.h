// The account module's keychain items: generic passwords by service and
// account name, as text.
#pragma once

#include "Platform/Foundation/Header/Foundation.h"

namespace AccountKeychain {

inline constexpr const char* kTokenService = "com.sorvel.reader.token";
inline constexpr const char* kPassTokenService = "com.sorvel.reader.passtoken";
inline constexpr const char* kDeviceService = "com.sorvel.reader.deviceid";

// nil when there is no item (or it is no UTF-8 text).
Ref<NSString> read(const char* service, const Ref<NSString>& account);
// Adds or replaces the item; nil or empty text deletes it.
bool write(const char* service, const Ref<NSString>& account, const Ref<NSString>& value);
void remove(const char* service, const Ref<NSString>& account);

}  // namespace AccountKeychain
