// Reads arbitrary bytes as JSON and writes back what parsed.
#include <cstddef>
#include <cstdint>

#include "Platform/Data/Header/NSJSONSerialization.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto d = NSData::dataWithBytes_length(data, size);
  Ref<NSError> error;
  id o = NSJSONSerialization::JSONObjectWithData_options_error(
      d, size && (data[0] & 1) ? NSJSONReadingAllowFragments : 0, &error);
  if (o) NSJSONSerialization::dataWithJSONObject_options_error(o, NSJSONWritingFragmentsAllowed,
                                                               &error);
  return 0;
}
