#include "Engine/Kernel/Lang/Header/CharClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Engine/Kernel/Lang/Header/TextPieceList.h"

namespace table {
#include "Engine/Kernel/Lang/ChineseTable.inc"
}

namespace {

TEST(CharClassTest, Predicates) {
  struct Case {
    wchar_t c;
    bool cjkSymbol, asciiSymbol, wordChar, ideograph;
  } cases[] = {
      {L'!', false, true, false, false},
      {L'~', false, true, false, false},
      {L' ', false, true, false, false},
      {L'"', false, true, false, false},
      {L'@', false, false, false, false},  // not an ASCII symbol
      {L'-', false, false, false, false},
      {L'_', false, false, false, false},
      {L'a', false, false, false, false},
      {0x80, false, false, false, false},
      {0x81, false, false, true, false},
      {0xA9, false, false, false, false},
      {0xBF, false, false, false, false},
      {0xC0, false, false, true, false},
      {0xE9, false, false, true, false},
      {0x02C0, true, false, false, false},
      {0x2028, false, false, true, false},  // gap between symbol ranges
      {0x2044, false, false, true, false},
      {0x3000, true, false, false, false},
      {0x3030, true, false, false, false},
      {0x3038, false, false, true, false},
      {0xFF0C, true, false, false, false},
      {0xFF10, false, false, true, false},
      {0xFF20, true, false, false, false},
      {0x3400, false, false, true, true},
      {0x4DB5, false, false, true, true},
      {0x4DB6, false, false, true, false},
      {0x4E2D, false, false, true, true},
      {0x9FA5, false, false, true, true},
      {0x9FA6, false, false, true, false},
      {0x20000, false, false, true, false},
      {static_cast<wchar_t>(-1), false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "U+" << static_cast<uint32_t>(c.c));
    EXPECT_EQ(IsCJKSymbol(c.c), c.cjkSymbol);
    EXPECT_EQ(IsAsciiSymbol(c.c), c.asciiSymbol);
    EXPECT_EQ(IsNonAsciiWordChar(c.c), c.wordChar);
    EXPECT_EQ(IsCJKIdeograph(c.c), c.ideograph);
  }
  int asciiSymbols = 0;
  for (wchar_t c = 0; c < 256; ++c) asciiSymbols += IsAsciiSymbol(c);
  EXPECT_EQ(asciiSymbols, 30);
}

TEST(CharClassTest, FixedRows) {
  struct Row {
    wchar_t simplified, traditional;
  } rows[] = {
      {0x359E, 0x558E}, {0x4E48, 0x9EBC}, {0x5E7A, 0x4E48}, {0x9EBD, 0x9EBC},
      {0x9F99, 0x9F8D}, {0x9F9F, 0x9F9C}, {0x4E66, 0x66F8},
  };
  for (const Row& r : rows) {
    wchar_t out = 0;
    EXPECT_TRUE(SimplifiedToTraditional(r.simplified, &out));
    EXPECT_EQ(out, r.traditional);
  }
  wchar_t out = 0;
  EXPECT_TRUE(TraditionalToSimplified(0x9EBC, &out));
  EXPECT_EQ(out, 0x4E48);  // the first of its two rows
  EXPECT_TRUE(TraditionalToSimplified(0x4E48, &out));
  EXPECT_EQ(out, 0x5E7A);
  EXPECT_FALSE(SimplifiedToTraditional(L'A', &out));
  EXPECT_EQ(out, L'A');
  EXPECT_FALSE(TraditionalToSimplified(0x4E2D, &out));  // 中 has no other form
  EXPECT_EQ(out, 0x4E2D);
  EXPECT_FALSE(SimplifiedToTraditional(0x4E66, nullptr));
  EXPECT_FALSE(TraditionalToSimplified(0x66F8, nullptr));
}

TEST(CharClassTest, TableShape) {
  const uint32_t* s = table::kSimplifiedColumn;
  const uint32_t* t = table::kTraditionalColumn;
  const size_t n = table::kChineseTableSize;
  EXPECT_EQ(s[0], 0x359Eu);
  EXPECT_EQ(s[n - 1], 0x9F9Fu);
  EXPECT_TRUE(std::adjacent_find(s, s + n, std::greater_equal<uint32_t>()) == s + n);
  std::multiset<uint32_t> trad(t, t + n);
  std::set<uint32_t> simp(s, s + n);
  for (uint32_t v : std::set<uint32_t>(t, t + n)) {
    EXPECT_EQ(trad.count(v), v == 0x9EBC ? 2u : 1u) << std::hex << v;
    EXPECT_EQ(simp.count(v), v == 0x4E48 ? 1u : 0u) << std::hex << v;
  }
  for (size_t i = 0; i < n; ++i) {
    EXPECT_NE(s[i], t[i]);
    EXPECT_LE(t[i], 0xFFFFu);
  }
}

// Every unit converts as the table's rows say, the first row winning where a
// form appears twice; units outside both columns stay unchanged.
TEST(CharClassTest, EveryUnitMatchesTheTable) {
  std::map<uint32_t, uint32_t> toTraditional, toSimplified;
  for (size_t i = 0; i < table::kChineseTableSize; ++i) {
    toTraditional.emplace(table::kSimplifiedColumn[i], table::kTraditionalColumn[i]);
    toSimplified.emplace(table::kTraditionalColumn[i], table::kSimplifiedColumn[i]);
  }
  std::vector<uint32_t> units;
  for (uint32_t u = 0; u <= 0x10000; ++u) units.push_back(u);
  units.insert(units.end(), {0x1F600u, 0x10FFFFu, 0x110000u, 0xFFFFFFFFu});
  for (uint32_t u : units) {
    auto c = static_cast<wchar_t>(u);
    for (bool traditional : {true, false}) {
      const auto& map = traditional ? toTraditional : toSimplified;
      auto it = map.find(u);
      wchar_t out = 0;
      bool found =
          traditional ? SimplifiedToTraditional(c, &out) : TraditionalToSimplified(c, &out);
      ASSERT_EQ(found, it != map.end()) << std::hex << u << " " << traditional;
      ASSERT_EQ(static_cast<uint32_t>(out), found ? it->second : u) << std::hex << u;
    }
  }
}

// Converts a whole text character by character, as the engine does.
std::wstring Convert(const std::wstring& text, bool toTraditional) {
  std::wstring out;
  for (wchar_t c : text) {
    if (IsCJKIdeograph(c)) {
      toTraditional ? SimplifiedToTraditional(c, &c) : TraditionalToSimplified(c, &c);
    }
    out += c;
  }
  return out;
}

TEST(CharClassTest, ParagraphRoundTrip) {
  const std::wstring simplified =
      L"这本书写着：龙是中国人的图腾，乌龟代表长寿。什么时候我们一起去北京大学读书？"
      L"据说图书馆很大，还有很多东西可以学习。Latin text stays.";
  const std::wstring traditional =
      L"這本書寫著：龍是中國人的圖騰，烏龜代表長壽。什麼時候我們一起去北京大學讀書？"
      L"據說圖書館很大，還有很多東西可以學習。Latin text stays.";
  EXPECT_EQ(Convert(simplified, true), traditional);
  EXPECT_EQ(Convert(traditional, false), simplified);
}

TEST(TextPieceListTest, ConvertingAndPlainCopies) {
  const wchar_t text[] = {0x4E66, L'A', 0};
  TextPieceList converting(true);
  TextPieceList plain(false);
  converting.Append(TextPiece{text});
  plain.Append(TextPiece{text});
  EXPECT_EQ(std::wstring(converting.GetText()), (std::wstring{0x66F8, L'A'}));
  EXPECT_EQ(std::wstring(plain.GetText()), std::wstring(text));

  // A converting copy of the plain list converts; the source stays as it was.
  TextPieceList copy(plain, true);
  EXPECT_EQ(std::wstring(copy.GetText()), (std::wstring{0x66F8, L'A'}));
  EXPECT_EQ(std::wstring(plain.GetText()), std::wstring(text));
}

TEST(TextPieceListTest, JoinedTextFollowsAppends) {
  TextPieceList list(false);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetText(), nullptr);
  list.Append(TextPiece{L""});
  list.Append(TextPiece{nullptr});
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(list.GetText(), nullptr);

  std::wstring ab = L"ab";
  list.Append(TextPiece{ab.c_str()});
  ab = L"xx";  // the list keeps its own copy
  list.Append(TextPiece{L"cd"});
  EXPECT_EQ(list.GetCount(), 2u);
  const wchar_t* joined = list.GetText();
  EXPECT_EQ(std::wstring(joined), L"abcd");
  EXPECT_EQ(list.GetText(), joined);  // cached
  list.Append(TextPiece{L"ef"});
  EXPECT_EQ(std::wstring(list.GetText()), L"abcdef");
}

TEST(TextPieceListTest, AssignmentAndClear) {
  TextPieceList three(false);
  for (const wchar_t* t : {L"a", L"b", L"c"}) three.Append(TextPiece{t});
  TextPieceList target(true);
  target = three;
  EXPECT_EQ(std::wstring(target.GetText()), L"abc");
  TextPieceList& same = target;
  target = same;  // self-assignment keeps the pieces
  EXPECT_EQ(target.GetCount(), 3u);

  TextPieceList empty(false);
  three = empty;
  EXPECT_TRUE(three.IsEmpty());
  EXPECT_EQ(three.GetText(), nullptr);

  target.Clear();
  EXPECT_TRUE(target.IsEmpty());
  target.Append(TextPiece{L"z"});
  EXPECT_EQ(std::wstring(target.GetText()), L"z");
}

}  // namespace
