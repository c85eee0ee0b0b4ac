#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Engine/LayoutForge/Formula/Header/Formula.h"

namespace {

TEST(FormulaSymbolTable, LookupReadsTheWholeRunOfLetters) {
  const FormulaSymbolTable& table = FormulaSymbolTable::Instance();
  struct Case {
    const wchar_t* text;  // just after the backslash
    bool found;
    size_t length;
    uint32_t code;
  } cases[] = {
      {L"alpha", true, 5, 0x03B1},
      {L"alpha2", true, 5, 0x03B1},
      {L"alphax", false, 0, 0},
      {L"Alpha", false, 0, 0},
      {L"cdot", true, 4, 0x22C5},
      {L"centerdot", true, 9, 0x22C5},
      {L"implies", true, 7, 0x21D2},
      {L"epsilon", true, 7, 0x220A},
      {L"hbar", true, 4, 0x045B},
      {L"Diamond", true, 7, 0x25C7},
      {L"texttrademark}", true, 13, 0x2122},
      {L"notin x", true, 5, 0x2209},
      {L"to", false, 0, 0},
      {L"le", false, 0, 0},
      {L"ne", false, 0, 0},
      {L"", false, 0, 0},
      {L"1", false, 0, 0},
      {L"sin", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::wstring(c.text).size());
    size_t length = 0;
    uint32_t code = 0;
    ASSERT_EQ(table.Lookup(c.text, &length, &code), c.found);
    if (c.found) {
      EXPECT_EQ(length, c.length);
      EXPECT_EQ(code, c.code);
    }
  }
  EXPECT_EQ(table.WordCount(), 412u);
}

TEST(FormulaSymbolTable, SpacingBelongsToTheCodePoint) {
  const FormulaSymbolTable& table = FormulaSymbolTable::Instance();
  for (uint32_t c :
       std::initializer_list<uint32_t>{U'+', U'=', U'*', U'-', U'/', U':', U'<', U'>', 0x22C5u,
                                       0x21D2u, 0x2191u, 0x21D5u, 0x21CCu, 0x2264u, 0x22C8u}) {
    EXPECT_TRUE(table.IsSpaced(c)) << c;
  }
  for (uint32_t c : std::initializer_list<uint32_t>{U',', U';', U'a', 0x03B1u, 0x2211u, 0x2216u}) {
    EXPECT_FALSE(table.IsSpaced(c)) << c;
  }
}

TEST(FormulaSymbolTable, OneTableAcrossThreads) {
  std::vector<const FormulaSymbolTable*> seen(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &FormulaSymbolTable::Instance(); });
  }
  for (auto& t : threads) t.join();
  for (const auto* t : seen) EXPECT_EQ(t, &FormulaSymbolTable::Instance());
}

}  // namespace
