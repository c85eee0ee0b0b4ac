// Weibo lengths: an ASCII character (code 128 or less) counts one half,
// every other character one.
#pragma once

#include <cstdint>

#include "Platform/Foundation/Header/NSString.h"

namespace NSString_QvWeiboExtend {

// The longest prefix whose length, halves rounded up, is at most length;
// the whole text when it fits. nil stays nil.
Ref<NSString> weiboSubstringToLength(const Ref<NSString>& s, int64_t length);

}  // namespace NSString_QvWeiboExtend
