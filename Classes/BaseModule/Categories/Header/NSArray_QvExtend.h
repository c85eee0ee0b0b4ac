// Null-safe copies of parsed JSON, readers of service dictionaries, and a
// setter that never leaves a key out.
#pragma once

#include "Platform/Foundation/Header/NSDictionary.h"

namespace NSArray_QvExtend {

// Collections nested deeper than this (far beyond any service answer) are
// kept as they are, so a hostile answer cannot exhaust the stack.
inline constexpr int kMaxNullDepth = 256;

// An immutable copy with every NSNull member "" and every array or
// dictionary member replaced the same way, at any depth up to the cap.
Ref<NSArray> arrayByReplacingNullsWithBlanks(const Ref<NSArray>& array);

}  // namespace NSArray_QvExtend

namespace NSDictionary_QvExtend {

// The same for the values of a dictionary (keys kept).
Ref<NSDictionary> dictionaryByReplacingNullsWithBlanks(const Ref<NSDictionary>& dictionary);
// The first non-empty text of "velchatNick", "aliasNick" and "nick", else
// userId.
Ref<NSString> vkAccountNick(const Ref<NSDictionary>& dictionary);
// "userId" as text, or "" when absent or null.
Ref<NSString> userId(const Ref<NSDictionary>& dictionary);
// The first present, non-empty value of "author", "authors" and "editor";
// else the value of "editors", whatever it is (nil when absent).
id authorOrEditor(const Ref<NSDictionary>& dictionary);

}  // namespace NSDictionary_QvExtend

namespace NSMutableDictionary_QvExtend {

// Sets the value, or "" for nil; a nil key does nothing.
void setObjectOrEmptyString_forKey(const Ref<NSMutableDictionary>& dictionary, const id& value, const id& key);

}  // namespace NSMutableDictionary_QvExtend
