// The tips a hide of purchases ends with, from the counts the rows' hide
// reports: how many books and serials went and how many did not.
#pragma once

#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSString.h"
#include "Platform/Foundation/Header/NSValue.h"

namespace my_books {

struct HideTips {
  Ref<NSString> text;
  NSInteger hidden = 0;  // books and serials hidden
};

inline HideTips HideTipsOf(const Ref<NSDictionary>& result) {
  auto count = [&](const char* key) -> NSInteger {
    auto n = result ? as<NSNumber>(result->objectForKey(NSString::fromUTF8(key))) : nullptr;
    return n ? n->integerValue() : 0;
  };
  auto tips = [](const char* key, NSInteger done, NSInteger all) {
    return NSString::stringWithFormat(NSLocalizedString(NSString::fromUTF8(key), nullptr), static_cast<long>(done),
                                      static_cast<long>(all - done));
  };
  const NSInteger publishAll = count("publish_all_count"), publish = count("publish_count");
  const NSInteger fictionAll = count("fiction_all_count"), fiction = count("fiction_count");
  auto message = NSMutableString::string();
  if (publishAll > 0) message->appendString(tips("STRING_PURCHASED_HIDE_PUBLISH_TIPS", publish, publishAll));
  if (fictionAll > 0) {
    if (message->length()) message->appendString("\n"_ns);
    message->appendString(tips("STRING_PURCHASED_HIDE_FICTION_TIPS", fiction, fictionAll));
  }
  return {NSString::stringWithString(message), publish + fiction};
}

}  // namespace my_books
