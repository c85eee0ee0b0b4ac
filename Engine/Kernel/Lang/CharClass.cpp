#include "Engine/Kernel/Lang/Header/CharClass.h"

#include <algorithm>
#include <cstdint>

namespace {

#include "Engine/Kernel/Lang/ChineseTable.inc"

struct Range {
  uint32_t first;
  uint32_t last;
};

constexpr Range kCJKSymbols[] = {
    {0x02C0, 0x02FF}, {0x2010, 0x2027}, {0x2030, 0x2043}, {0x207A, 0x207E},
    {0x208A, 0x208E}, {0x2200, 0x22F2}, {0x2300, 0x237A}, {0x23BE, 0x23CC},
    {0x2500, 0x2595}, {0x25A0, 0x25EF}, {0x3000, 0x3029}, {0x302E, 0x3037},
    {0xFE10, 0xFE19}, {0xFE30, 0xFE6B}, {0xFF01, 0xFF0F}, {0xFF1A, 0xFF20},
};

constexpr char kAsciiSymbols[] = "!`#$%^&*()+={}[];:'\"|\\,<>.?/ ~";
static_assert(sizeof(kAsciiSymbols) - 1 == 30);

uint32_t Unit(wchar_t c) { return static_cast<uint32_t>(c); }

}  // namespace

bool IsCJKSymbol(wchar_t c) {
  uint32_t u = Unit(c);
  for (const Range& r : kCJKSymbols) {
    if (u < r.first) return false;  // ranges are ascending
    if (u <= r.last) return true;
  }
  return false;
}

bool IsAsciiSymbol(wchar_t c) {
  uint32_t u = Unit(c);
  if (u == 0 || u >= 128) return false;
  for (const char* p = kAsciiSymbols; *p != '\0'; ++p) {
    if (static_cast<uint32_t>(*p) == u) return true;
  }
  return false;
}

bool IsNonAsciiWordChar(wchar_t c) {
  uint32_t u = Unit(c);
  if (u <= 128) return false;
  if (u >= 0xA0 && u <= 0xBF) return false;
  return !IsCJKSymbol(c);
}

bool IsCJKIdeograph(wchar_t c) {
  uint32_t u = Unit(c);
  return (u >= 0x4E00 && u <= 0x9FA5) || (u >= 0x3400 && u <= 0x4DB5);
}

bool SimplifiedToTraditional(wchar_t c, wchar_t* out) {
  if (out == nullptr) return false;
  *out = c;
  // The simplified column is ascending without duplicates, so the binary
  // search finds the first (and only) matching row.
  const uint32_t* end = kSimplifiedColumn + kChineseTableSize;
  const uint32_t* it = std::lower_bound(kSimplifiedColumn, end, Unit(c));
  if (it == end || *it != Unit(c)) return false;
  *out = static_cast<wchar_t>(kTraditionalColumn[it - kSimplifiedColumn]);
  return true;
}

bool TraditionalToSimplified(wchar_t c, wchar_t* out) {
  if (out == nullptr) return false;
  *out = c;
  for (size_t i = 0; i < kChineseTableSize; ++i) {
    if (kTraditionalColumn[i] == Unit(c)) {
      *out = static_cast<wchar_t>(kSimplifiedColumn[i]);
      return true;
    }
  }
  return false;
}
