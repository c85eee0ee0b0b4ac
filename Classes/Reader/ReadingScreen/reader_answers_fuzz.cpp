// What the store answers the reading screen's comment lookups: any body
// gives either no id or a plain token, and never crashes the parsers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  if (auto id = ReadingViewController::exchangeIdFromAnswer(body)) {
    const std::string s = id->utf8();
    if (s.empty()) std::abort();
    for (unsigned char c : s)
      if (!(std::isalnum(c) || c == '-' || c == '_')) std::abort();
  }
  (void)ReadingViewController::commentTotalFromAnswer(body);
  return 0;
}
