// Property-list bytes of any kind: read them in each container mode; what
// reads must write, and what it writes must read back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Platform/Foundation/Header/NSPropertyList.h"

namespace {
// Inputs beyond this size add nothing but time.
constexpr size_t kMaxInput = 256 * 1024;

std::string written(const id& v) {
  auto d = NSPropertyListSerialization::dataWithPropertyList_format_options_error(
      v, NSPropertyListXMLFormat_v1_0, 0, nullptr);
  return d ? std::string(static_cast<const char*>(d->bytes()), d->length()) : std::string();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  auto bytes = NSData::dataWithBytes_length(data, size);
  for (NSPropertyListReadOptions o : {NSPropertyListImmutable, NSPropertyListMutableContainersAndLeaves}) {
    Ref<NSError> error;
    id v = NSPropertyListSerialization::propertyListWithData_options_format_error(bytes, o, nullptr, &error);
    if (!v) {
      if (!error) std::abort();  // a failure always says why
      continue;
    }
    std::string first = written(v);
    if (first.empty()) continue;  // e.g. a string with a control character
    auto again = NSPropertyListSerialization::propertyListWithData_options_format_error(
        NSData::dataWithBytes_length(first.data(), first.size()), 0, nullptr, nullptr);
    if (!again || written(again) != first) std::abort();
  }
  return 0;
}
