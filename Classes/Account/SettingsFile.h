// Settings files are outside data (a restored backup, another version, a
// damaged disk): what cannot be read, or a value of the wrong kind, gives
// the default, and nothing read is trusted further than its kind and size.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/Foundation.h"

namespace SettingsFile {

// A settings file is a few kilobytes; anything far larger is not one.
constexpr NSUInteger kMaxFileBytes = 4u << 20;
// No setting is a text longer than this.
constexpr NSUInteger kMaxTextLength = 4096;

// The file's dictionary; empty for a missing, oversized or unreadable file
// or one that holds no dictionary.
Ref<NSDictionary> read(const Ref<NSString>& path);
// Writes the dictionary (creating the folder); false when it cannot.
bool write(const Ref<NSString>& path, const Ref<NSDictionary>& values);

// Typed values: the default for a missing key, another kind, a text past
// the cap, or a number that is not finite.
Ref<NSString> text(const Ref<NSDictionary>& d, const Ref<NSString>& key);
bool flag(const Ref<NSDictionary>& d, const Ref<NSString>& key, bool fallback);
NSInteger integer(const Ref<NSDictionary>& d, const Ref<NSString>& key, NSInteger fallback);
double real(const Ref<NSDictionary>& d, const Ref<NSString>& key, double fallback);
// An array of what the test accepts, in order, at most `limit` of them.
Ref<NSArray> array(const Ref<NSDictionary>& d, const Ref<NSString>& key,
                   const std::function<bool(const id&)>& accept, NSUInteger limit);

}  // namespace SettingsFile
