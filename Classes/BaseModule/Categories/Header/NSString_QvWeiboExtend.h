// Weibo lengths: an ASCII character (code 128 or less) counts one half,
// every other character one. Also the Twitter lengths (UTF-16 units) and
// the topic markers a shared quotation carries until it is sent.
#pragma once

#include <cstdint>

#include "Platform/Foundation/Header/NSString.h"

namespace NSString_QvWeiboExtend {

// The longest prefix whose length, halves rounded up, is at most length;
// the whole text when it fits. nil stays nil.
Ref<NSString> weiboSubstringToLength(const Ref<NSString>& s, int64_t length);
// Units up to U+0080 count one half, the rest one, halves rounded up.
int64_t weiboContentLength(const Ref<NSString>& s);

// UTF-16 units.
int64_t twitterContentLength(const Ref<NSString>& s);
// The first n units, one fewer where the n-th would split a surrogate
// pair; n past the end gives the whole text.
Ref<NSString> twitterSubStringToLength(const Ref<NSString>& s, int64_t n);

// "{[{" + text + "]}]".
Ref<NSString> generateSNSTopicString(const Ref<NSString>& s);
// Every marked topic (one or more non-blank characters) in the target's
// form: "#T#" for the microblog, Facebook, the chat targets (share target
// bits 1, 2, 8, 16, 32, 64), "#T " for Twitter (4), gone for the own feed
// (128); any other target leaves the text as it is.
Ref<NSMutableString> replaceSNSTopicString(const Ref<NSString>& s, NSUInteger snsType);

}  // namespace NSString_QvWeiboExtend
