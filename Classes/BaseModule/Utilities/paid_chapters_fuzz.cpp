// Paid-chapter texts come from the book service: parsing any text gives a
// sorted list of separate ranges, and formatting then parsing it gives the
// same text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Classes/BaseModule/Utilities/Header/QVStringUtilities.h"

namespace {

constexpr size_t kMaxInput = 64 * 1024;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  auto text = NSString::fromUTF8(std::string(reinterpret_cast<const char*>(data), size));
  if (!text) return 0;
  auto list = NSString_QVExtend::parsePaidChapterString(text);
  check(list != nullptr);
  uint64_t end = 0;
  bool first = true;
  for (const id& o : *list) {
    const NSRange r = as<NSValue>(o)->rangeValue();
    // Sorted, neither overlapping nor touching, and no last chapter wraps.
    check(r.location + r.length >= r.location);
    check(first || r.location > end + 1);
    end = r.location + r.length;
    first = false;
  }
  auto formatted = NSString_QVExtend::stringWithRangeListOfPaidChapters(list);
  auto again = NSString_QVExtend::stringWithRangeListOfPaidChapters(
      NSString_QVExtend::parsePaidChapterString(formatted));
  check(formatted->isEqualToString(again));
  return 0;
}
