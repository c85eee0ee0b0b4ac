#include "Engine/Kernel/Lang/Header/CharClass.h"

#include <algorithm>
#include <array>
#include <bit>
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

// Both columns hold BMP units only, so a column's set of units is a 64K-bit
// map, and a unit's rank among the set bits is its row in the column sorted
// ascending: two loads and a popcount per character, mapped or not.
constexpr uint32_t kUnitSpace = 0x10000;

struct UnitIndex {
  std::array<uint64_t, kUnitSpace / 64> bits{};
  std::array<uint16_t, kUnitSpace / 64> ranks{};     // set bits before each word
  std::array<uint16_t, kChineseTableSize> values{};  // the other column, by rank

  // Row of `unit` in the sorted set, or -1 when it has none.
  int32_t Find(uint32_t unit) const {
    if (unit >= kUnitSpace) return -1;
    uint64_t word = bits[unit / 64];
    uint64_t bit = uint64_t{1} << (unit % 64);
    if ((word & bit) == 0) return -1;
    return ranks[unit / 64] + std::popcount(word & (bit - 1));
  }
};

// Indexes `keys` (row i maps keys[i] to others[i]); where a key appears in
// several rows the first wins.
constexpr UnitIndex MakeIndex(const uint32_t* keys, const uint32_t* others) {
  UnitIndex x;
  std::array<uint64_t, kChineseTableSize> order{};
  for (size_t i = 0; i < kChineseTableSize; ++i) {
    if (keys[i] >= kUnitSpace || others[i] >= kUnitSpace) throw "table unit beyond the BMP";
    order[i] = (uint64_t{keys[i]} << 32) | i;
  }
  std::sort(order.begin(), order.end());
  size_t count = 0;
  for (size_t i = 0; i < kChineseTableSize; ++i) {
    uint32_t key = static_cast<uint32_t>(order[i] >> 32);
    if (i > 0 && key == static_cast<uint32_t>(order[i - 1] >> 32)) continue;
    x.bits[key / 64] |= uint64_t{1} << (key % 64);
    x.values[count++] = static_cast<uint16_t>(others[order[i] & 0xFFFFFFFFu]);
  }
  uint32_t before = 0;
  for (size_t w = 0; w < x.bits.size(); ++w) {
    x.ranks[w] = static_cast<uint16_t>(before);
    before += static_cast<uint32_t>(std::popcount(x.bits[w]));
  }
  return x;
}

constexpr UnitIndex kBySimplified = MakeIndex(kSimplifiedColumn, kTraditionalColumn);
constexpr UnitIndex kByTraditional = MakeIndex(kTraditionalColumn, kSimplifiedColumn);

bool Lookup(const UnitIndex& index, wchar_t c, wchar_t* out) {
  if (out == nullptr) return false;
  *out = c;
  int32_t row = index.Find(Unit(c));
  if (row < 0) return false;
  *out = static_cast<wchar_t>(index.values[static_cast<size_t>(row)]);
  return true;
}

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

bool SimplifiedToTraditional(wchar_t c, wchar_t* out) { return Lookup(kBySimplified, c, out); }

bool TraditionalToSimplified(wchar_t c, wchar_t* out) { return Lookup(kByTraditional, c, out); }
