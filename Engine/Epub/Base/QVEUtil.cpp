#include "Engine/Epub/Base/Header/QVEUtil.h"

namespace QVEUtil {

uint64_t HashName(const char* text, bool ignoreCase) {
  uint64_t h = 0;
  if (!text) return 0;
  for (const char* p = text; *p; ++p) {
    int c = static_cast<signed char>(*p);
    if (ignoreCase && c >= 'A' && c <= 'Z') c += 'a' - 'A';
    h = h * 31u + static_cast<uint32_t>(static_cast<int32_t>(c));
  }
  return h;
}

int32_t HexDigitValue(int ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return 0;
}

}  // namespace QVEUtil
