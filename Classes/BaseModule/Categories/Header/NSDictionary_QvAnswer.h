// The one reader of the service's answer fields. It is lenient about form
// (a JSON number or a text of one, as the service sends either) and strict
// about range: a number that does not fit the type it is read into is
// refused, never clamped or cast, and the caller treats the whole answer as
// an error.
#pragma once

#include <climits>

#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSString.h"

namespace NSDictionary_QvAnswer {

enum class Field {
  Absent,   // no such key, or a value that is neither a number nor a text
  Read,     // *out holds the value
  Refused,  // a number out of range, or a text that holds none
};

// A whole number in [lo, hi]: a JSON number (a fraction is dropped, a
// boolean reads 0 or 1) or a text that starts with one after blanks
// ("12", " -3", "7 coins"). *out is left alone unless the field is read.
Field wholeNumberOf(const id& value, long long* out, long long lo = LLONG_MIN,
                    long long hi = LLONG_MAX);
Field wholeNumberOf(const Ref<NSDictionary>& d, const char* key, long long* out,
                    long long lo = LLONG_MIN, long long hi = LLONG_MAX);
Field wholeNumberOf(const Ref<NSDictionary>& d, const Ref<NSString>& key, long long* out,
                    long long lo = LLONG_MIN, long long hi = LLONG_MAX);
// The same for fields that the peer or file always writes as JSON
// numbers, where a text or a boolean is absent.
Field strictWholeNumberOf(const id& value, long long* out, long long lo = LLONG_MIN,
                          long long hi = LLONG_MAX);
Field strictWholeNumberOf(const Ref<NSDictionary>& d, const char* key, long long* out,
                          long long lo = LLONG_MIN, long long hi = LLONG_MAX);
Field strictWholeNumberOf(const Ref<NSDictionary>& d, const Ref<NSString>& key, long long* out,
                          long long lo = LLONG_MIN, long long hi = LLONG_MAX);
// The same as a test (true when read), and with a fallback for a field
// that is absent or refused.
bool hasWholeNumber(const id& value, long long* out);
bool hasWholeNumber(const Ref<NSDictionary>& d, const char* key, long long* out);
long long wholeNumberOr(const Ref<NSDictionary>& d, const char* key, long long fallback);
long long wholeNumberOr(const Ref<NSDictionary>& d, const Ref<NSString>& key, long long fallback);

// A finite real: a JSON number or a text that starts with one.
Field realOf(const id& value, double* out);
Field realOf(const Ref<NSDictionary>& d, const char* key, double* out);
// The same as a test (true when read) and with a fallback for the rest.
bool hasReal(const id& value, double* out);
bool hasReal(const Ref<NSDictionary>& d, const char* key, double* out);
double realOr(const Ref<NSDictionary>& d, const char* key, double fallback);

// A text field: a text as it is, a number as its decimal text ("42",
// "1.5"); nil for booleans (no text), null, containers and absent keys.
Ref<NSString> textOf(const id& value);
Ref<NSString> textOf(const Ref<NSDictionary>& d, const char* key);
Ref<NSString> textOf(const Ref<NSDictionary>& d, const Ref<NSString>& key);

// The "result" code of an answer: 0 for success, the service's code
// otherwise, kNoResult when there is none (no answer, no "result", an
// empty text, a fraction, a boolean) or it is refused.
inline constexpr long long kNoResult = -1;
long long resultOf(const Ref<NSDictionary>& answer);

// An id as text: a text as it is, a whole JSON number as its digits; nil
// for booleans, fractions, numbers past 64 bits and other values.
Ref<NSString> idTextOf(const id& value);
Ref<NSString> idTextOf(const Ref<NSDictionary>& d, const char* key);

}  // namespace NSDictionary_QvAnswer
