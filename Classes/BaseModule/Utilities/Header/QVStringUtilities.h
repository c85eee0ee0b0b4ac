// String operations other modules share (NSString_QVExtend): a test for
// Chinese ideographs, search text without white space, the common prefix
// of two strings, and the text form of a serial book's paid chapters
// ("1-5,8,10-12"). Strings are UTF-16 code units; a nil string reads as
// empty. Any thread.
#pragma once

#include "Platform/Foundation/Header/Foundation.h"

namespace NSString_QVExtend {

// A code unit in U+3400-U+4DBF or U+4E00-U+9FBF; surrogates never count.
bool stringContainsChinese(const Ref<NSString>& s);
// Every white-space and line-break character removed.
Ref<NSString> normalizedSearchText(const Ref<NSString>& s);
// Compared unit by unit; empty when either is empty or the first units differ.
Ref<NSString> longestCommonPrefixWithString(const Ref<NSString>& s, const Ref<NSString>& other);

// A paid-chapter text read as sorted ranges (NSValue of NSRange: location
// the first chapter, length the further chapters), merged where they
// overlap or touch. Items that are not a plain number or "a-b" with b >= a
// are skipped, and so is a number past 2^63 - 1.
Ref<NSMutableArray> parsePaidChapterString(const Ref<NSString>& s);
// The text form of the ranges in their own order: "n" for a single
// chapter, "first-last" otherwise, joined by ",".
Ref<NSString> stringWithRangeListOfPaidChapters(const Ref<NSArray>& ranges);

}  // namespace NSString_QVExtend
