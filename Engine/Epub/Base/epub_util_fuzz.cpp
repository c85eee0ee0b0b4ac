// Drives the value parsers of outside text: the first byte picks the parser,
// the rest is the text (for ResolveHref: base, a NUL, then the href).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      const size_t nul = text.find('\0');
      const std::string base = text.substr(0, nul);
      const std::string href = nul == std::string::npos ? std::string() : text.substr(nul + 1);
      UnicodeString b, h, out;
      if (b.SetUtf8(base.c_str()) && h.SetUtf8(href.c_str())) QVEPathUtil::ResolveHref(b, h, &out);
      break;
    }
    case 1: {
      QV_BOX box = QVEUtil::ParseBox(text.c_str());
      (void)box;
      break;
    }
    default: {
      int32_t type = 0;
      uint64_t length = 0;
      std::free(QVEUtil::DecodeDataUri(text.c_str(), &type, &length));
      break;
    }
  }
  return 0;
}
