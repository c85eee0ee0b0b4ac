// The bytes as a receipt the payment area checks, signed and unsigned:
// nothing may crash whatever they hold.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Service/Core/Header/PurchaseRoutes.h"

namespace {
// A key of the right kind that signed none of the inputs.
constexpr const char* kKey =
    "-----BEGIN PUBLIC KEY-----\n"
    "MCowBQYDK2VwAyEAGb9ECWmEzf6FQbrBZ9w7lshQhqowtrbLDFw4rXAxZuE=\n"
    "-----END PUBLIC KEY-----\n";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  PurchaseRoutes::checkedReceiptBody(text, kKey);
  PurchaseRoutes::accountToken(text);
  return 0;
}
