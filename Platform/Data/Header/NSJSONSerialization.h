// JSON to and from Foundation objects (dictionaries, arrays, strings,
// numbers, booleans and NSNull). Reading goes through simdjson's DOM, the
// objects built straight from it; writing is the kit's own (keys sorted).
//
// Reading is strict RFC 8259 (no comments, no trailing commas, no leading
// zeros or bare control characters, nothing after the value; a leading
// byte-order mark is skipped), at most kJSONMaxDepth deep and kJSONMaxBytes
// long; the whole text must be UTF-8 and escapes must pair their surrogates.
// Integers past 64 bits are read as doubles. Every failure answers nil with
// an error, never throws.
#pragma once

#include "Platform/Foundation/Header/Foundation.h"

using NSJSONReadingOptions = NSUInteger;
constexpr NSJSONReadingOptions NSJSONReadingMutableContainers = 1 << 0;
constexpr NSJSONReadingOptions NSJSONReadingMutableLeaves = 1 << 1;
constexpr NSJSONReadingOptions NSJSONReadingAllowFragments = 1 << 2;

using NSJSONWritingOptions = NSUInteger;
constexpr NSJSONWritingOptions NSJSONWritingPrettyPrinted = 1 << 0;
constexpr NSJSONWritingOptions NSJSONWritingSortedKeys = 1 << 1;
constexpr NSJSONWritingOptions NSJSONWritingFragmentsAllowed = 1 << 2;

// Nesting past this is refused: deeper documents are attacks, not data.
constexpr int kJSONMaxDepth = 256;
// The cap of an answer body held in memory.
constexpr size_t kJSONMaxBytes = size_t{256} << 20;

class NSJSONSerialization : public NSObject {
  NS_CLASS(NSJSONSerialization, NSObject)
 public:
  static id JSONObjectWithData_options_error(const Ref<NSData>& data,
                                             NSJSONReadingOptions options, Ref<NSError>* error);
  static Ref<NSData> dataWithJSONObject_options_error(const id& object,
                                                      NSJSONWritingOptions options,
                                                      Ref<NSError>* error);
  // A dictionary or array (or any value with fragments allowed) whose keys
  // are strings and whose numbers are finite.
  static bool isValidJSONObject(const id& object);
};
