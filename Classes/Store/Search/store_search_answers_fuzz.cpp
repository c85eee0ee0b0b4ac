// The service's answers to the store search's hot words and hints are
// outside input: any bytes go into the reader. Nothing crashes, and what is
// kept is strings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Classes/Store/Search/Header/WebStoreSearchViewController.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto body = NSData::dataWithBytes_length(data, size);
  for (int status : {200, 404}) {
    if (auto words = WebStoreSearchViewController::wordsFromAnswer(status, body)) {
      check(status < 400);
      for (const id& w : *words) check(static_cast<bool>(as<NSString>(w)));
    }
  }
  return 0;
}
