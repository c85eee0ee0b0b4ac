// Reads arbitrary bytes as JSON through the reader and through the earlier
// one (JsonCpp), and writes back what parsed. Whatever the reader accepts,
// the earlier one accepts with the same objects (compared by their written
// form, which keeps integers and doubles apart); the earlier one also took
// some text that is not JSON (leading zeros, bare control characters,
// unpaired surrogates, a trailing NUL), which the reader refuses.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Data/Tests/JsonCppReference/JsonCppReference.h"

namespace {
std::string written(const id& o) {
  Ref<NSError> error;
  auto d = NSJSONSerialization::dataWithJSONObject_options_error(o, NSJSONWritingFragmentsAllowed,
                                                                 &error);
  return d ? std::string(static_cast<const char*>(d->bytes()), d->length()) : "<unwritable>";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto d = NSData::dataWithBytes_length(data, size);
  NSJSONReadingOptions options = size && (data[0] & 1) ? NSJSONReadingAllowFragments : 0;
  Ref<NSError> error;
  id o = NSJSONSerialization::JSONObjectWithData_options_error(d, options, &error);
  if (!o) return 0;
  std::string ours = written(o);
  Ref<NSError> refError;
  id ref = json_reference::JSONObjectWithData_options_error(d, options, &refError);
  std::string theirs = ref ? written(ref) : "<refused>";
  if (ours != theirs || !ref || !o->isEqual(ref)) {
    std::fprintf(stderr, "the two JSON readers differ:\n  new: %.200s\n  old: %.200s\n",
                 ours.c_str(), theirs.c_str());
    std::abort();
  }
  return 0;
}
