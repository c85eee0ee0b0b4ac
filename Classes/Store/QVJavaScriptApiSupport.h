// Inside the page bridge: what its QVJavaScriptApi*.cpp files share (the
// shell's answers, a command's parts, the values and answers sent back).
#pragma once

#include "Classes/Store/Header/QVJavaScriptApi.h"
#include "Classes/Store/Header/WebModel.h"
#include "Platform/Data/Header/NSJSONSerialization.h"

namespace qv_javascript_api {

// What the shell installed, copied under its lock.
QVJavaScriptApiAnswers CurrentAnswers();

// A whole number within a billion either way (an NSInteger on every
// device); 0 for anything else. A bridge answer without "result" is a
// success: its code reads 0.
inline NSInteger IntegerOrZero(const id& v) {
  int64_t n = 0;
  return QVModelMapper::integerOf(v, &n) && n > -1000000000LL && n < 1000000000LL ? static_cast<NSInteger>(n) : 0;
}

inline Ref<NSDictionary> ParseCommand(const id& json) { return QVModelMapper::objectFromJSON(as<NSString>(json)); }

inline Ref<NSDictionary> Params(const Ref<NSDictionary>& command) {
  return command ? as<NSDictionary>(command->objectForKey("params"_ns)) : nullptr;
}

inline Ref<NSString> MessageID(const Ref<NSDictionary>& command) {
  return command ? QVModelMapper::textOf(command->objectForKey("msgid"_ns)) : nullptr;
}

inline Ref<NSDictionary> Result(NSInteger key) {
  return NSDictionary::of({{"result"_ns, NSNumber::numberWithLong(key)}});
}

inline id Number(NSInteger n) { return NSNumber::numberWithLong(n); }

inline Ref<NSString> JSONText(const id& object) {
  auto data = NSJSONSerialization::dataWithJSONObject_options_error(object, NSJSONWritingSortedKeys, nullptr);
  return data ? NSString::alloc()->initWithData_encoding(data, NSUTF8StringEncoding) : nullptr;
}

}  // namespace qv_javascript_api
