#include "Engine/Epub/Base/Header/QVEUtil.h"

#include <gtest/gtest.h>

TEST(QVEUtilHashName, Cases) {
  struct Case { const char* text; bool ignoreCase; uint64_t want; };
  const Case cases[] = {
      {"ab", false, 97u * 31u + 98u},
      {"AB", true, 97u * 31u + 98u},   // folded to "ab"
      {"AB", false, 65u * 31u + 66u},
      {nullptr, true, 0},
      {"", false, 0},
      // A byte from 0x80 adds its sign-extended value taken as unsigned 32-bit.
      {"\x80", false, 0xFFFFFF80u},
      {"\xC3\x89", true, 0xFFFFFFC3ull * 31u + 0xFFFFFF89u},  // not folded
  };
  for (const Case& c : cases)
    EXPECT_EQ(QVEUtil::HashName(c.text, c.ignoreCase), c.want) << (c.text ? c.text : "(null)");
}

TEST(QVEUtilHexDigitValue, Cases) {
  const struct { int ch; int want; } cases[] = {
      {'0', 0}, {'9', 9}, {'A', 10}, {'f', 15}, {'g', 0}, {'G', 0}, {-1, 0}, {0x1F600, 0}};
  for (auto c : cases) EXPECT_EQ(QVEUtil::HexDigitValue(c.ch), c.want) << c.ch;
}
