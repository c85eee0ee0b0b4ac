#include "Engine/LayoutForge/Unicode/Header/LineBreak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/LayoutForge/Unicode/Header/LigareEnviroment.h"

namespace {

std::vector<int> Breaks(const std::u32string& text, const char* language) {
  std::vector<char> actions(text.size(), char(-1));
  set_linebreaks(reinterpret_cast<const uint32_t*>(text.data()), text.size(), language,
                 actions.data());
  return std::vector<int>(actions.begin(), actions.end());
}

int32_t ClassIn(uint32_t c, const char* language) {
  int32_t count = 0;
  const LG_LB_RANGE* table = get_lb_tailoring(language, &count);
  return get_char_lb_class_default(c, table, count);
}

using V = std::vector<int>;

TEST(LineBreakTest, BreakActions) {
  struct Case {
    const char* what;
    std::u32string text;
    const char* language;
    V expected;
  };
  const Case cases[] = {
      {"words", U"ab cd", nullptr, {2, 2, 1, 2, 0}},
      {"one character", U"a", "en", {0}},
      {"line feed", U"a\nb c", nullptr, {2, 0, 2, 1, 0}},
      {"CR LF is one break", U"a\r\nb", nullptr, {2, 2, 0, 0}},
      {"lone CR", U"a\rb", nullptr, {2, 0, 0}},
      {"space opening the text glues", U" a", nullptr, {2, 0}},
      {"space opening a later line follows a space", U"x\n a", nullptr, {2, 0, 1, 0}},
      {"U+201C is CL in German", U"a\u201Cb", "de", {2, 1, 0}},
      {"U+201C is OP in English", U"a\u201Cb", "en", {2, 2, 0}},
      {"U+2039 is CL in German", U"a\u2039b", "de", {2, 1, 0}},
      {"U+2039 is OP in Spanish", U"a\u2039b", "es", {2, 2, 0}},
      {"U+2039 is OP in French", U"a\u2039b", "fr-CA", {2, 2, 0}},
      {"U+00B7 is ID in Japanese", U"a\u00B7b", "ja", {1, 1, 0}},
      {"U+00B7 is AL in English", U"a\u00B7b", "en", {2, 2, 0}},
      {"U+00B7 is AL without a language", U"a\u00B7b", nullptr, {2, 2, 0}},
      {"mark after a letter joins it", U"a\u0301b", nullptr, {2, 2, 0}},
      {"mark after a space may start a line", U"a \u0301b", nullptr, {2, 1, 2, 0}},
      {"mark after a space acts as AL", U"a \u0301\u4E2D", nullptr, {2, 1, 1, 0}},
      {"mark after an opening joins it", U"(\u0301a", nullptr, {2, 2, 0}},
      {"ideographs", U"\u4E2D\u6587\u3002", "zh", {1, 2, 0}},
      {"private use above U+FFFF is AL", U"a\U000F0000b", nullptr, {2, 2, 0}},
      {"after an ideograph", U"\u4E2D\U000F0000", nullptr, {1, 0}},
      {"ideograph above U+FFFF", U"a\U00020000b", nullptr, {1, 1, 0}},
      {"out of range code points are AL", U"\u4E2D" + std::u32string(1, char32_t(0x110000)),
       nullptr, {1, 0}},
      {"contingent break first", U"\uFFFCa", nullptr, {1, 0}},
      {"contingent break after a line", U"\n\uFFFC\uFFFCa", nullptr, {0, 1, 1, 0}},
      {"NUL ends the text", std::u32string(U"ab\0cd", 5), nullptr, {2, 0, 3, 3, 3}},
      {"zero width space", U"a\u200Bb", nullptr, {2, 1, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, Breaks(c.text, c.language)) << c.what;
}

TEST(LineBreakTest, LineFeedRestartsTheClasses) {
  for (const std::u32string tail : {U"  a b", U"\u0301a", U"\u3002x", U"\u201Cq", U"\n\n", U"12 %"}) {
    const V alone = Breaks(tail, "en");
    V after = Breaks(U"x\n" + tail, "en");
    ASSERT_EQ(alone.size() + 2, after.size());
    EXPECT_EQ(2, after[0]);
    EXPECT_EQ(0, after[1]);
    EXPECT_EQ(alone, V(after.begin() + 2, after.end()));
  }
}

TEST(LineBreakTest, WritesNothingForEmptyText) {
  char actions[4] = {9, 9, 9, 9};
  const uint32_t empty[] = {0, 'a', 'b', 'c'};
  set_linebreaks(empty, 4, "en", actions);
  set_linebreaks(empty + 1, 0, "en", actions);
  set_linebreaks(nullptr, 4, "en", actions);
  set_linebreaks(empty + 1, 3, "en", nullptr);
  EXPECT_EQ(std::string(4, 9), std::string(actions, 4));
}

TEST(LineBreakTest, Tailorings) {
  struct Case {
    const char* language;
    int32_t count;
  };
  for (const Case c : {Case{"en", 4}, Case{"de", 7}, Case{"es", 8}, Case{"fr", 8},
                       Case{"ru", 4}, Case{"zh", 5}, Case{"zh-Hant", 5}, Case{"ja", 0},
                       Case{"e", 0}, Case{"", 0}, Case{nullptr, 0}}) {
    int32_t count = -1;
    const LG_LB_RANGE* table = get_lb_tailoring(c.language, &count);
    EXPECT_EQ(c.count, count) << (c.language ? c.language : "null");
    EXPECT_EQ(c.count != 0, table != nullptr);
    if (table) {
      EXPECT_EQ(0u, table[count - 1].first);
      EXPECT_EQ(LGLB_UNDEFINED, table[count - 1].cls);
    }
  }
  EXPECT_EQ(LGLB_CL, ClassIn(0x201C, "de"));
  EXPECT_EQ(LGLB_OP, ClassIn(0x201C, "en"));
  EXPECT_EQ(LGLB_QU, ClassIn(0x2019, "de"));  // not tailored there
  EXPECT_EQ(LGLB_CL, ClassIn(0x2039, "de"));
  EXPECT_EQ(LGLB_OP, ClassIn(0x2039, "es"));
  EXPECT_EQ(LGLB_OP, ClassIn(0x2039, "fr"));
  EXPECT_EQ(LGLB_OP, ClassIn(0x00AB, "ru"));
  EXPECT_EQ(LGLB_CL, ClassIn(0x2019, "zh"));
  EXPECT_EQ(LGLB_QU, ClassIn(0x2019, nullptr));
  EXPECT_EQ(LGLB_CM, ClassIn(0, "en"));  // the closing entry never answers
}

TEST(LineBreakTest, Classes) {
  struct Case {
    uint32_t c;
    int32_t cls;
  };
  const Case cases[] = {
      {0x2E31, LGLB_BA}, {0x20B8, LGLB_PR}, {0x20B9, LGLB_XX}, {0x2E32, LGLB_XX},
      {0x00B7, LGLB_AI}, {0xFEFF, LGLB_WJ}, {0xD800, LGLB_SG}, {0xDFFF, LGLB_SG},
      {0x3041, LGLB_NS}, {0x30FC, LGLB_NS}, {0xE000, LGLB_XX}, {0x0378, LGLB_XX},
      {0x05D0, LGLB_AL}, {0x0E01, LGLB_SA}, {0x000A, LGLB_LF}, {0x0020, LGLB_SP},
      {0x9FCB, LGLB_ID}, {0x9FCC, LGLB_XX}, {0xAC00, LGLB_H2}, {0xAC01, LGLB_H3},
      {0x200D, LGLB_CM}, {0x0041, LGLB_AL}, {0x0031, LGLB_NU}, {0xFFFC, LGLB_CB},
      // above U+FFFF
      {0x10000, LGLB_AL}, {0x1D400, LGLB_AL}, {0x20000, LGLB_ID}, {0x2B734, LGLB_ID},
      {0x2B740, LGLB_XX}, {0x1F1E6, LGLB_XX}, {0xE0001, LGLB_CM}, {0xE0100, LGLB_CM},
      {0xF0000, LGLB_XX}, {0x10FFFF, LGLB_XX}, {0x110000, LGLB_XX}, {0xFFFFFFFF, LGLB_XX},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.cls, get_char_lb_class_default(c.c, nullptr, 0)) << std::hex << c.c;
}

TEST(LineBreakTest, PropertyFlags) {
  std::vector<uint32_t> tailored;
  for (uint32_t c = 0; c < 0x10000; ++c) {
    const uint32_t p = LG_CHAR_PROPS[c];
    if (p & LGCP_LANG_TAILORED) tailored.push_back(c);
    EXPECT_NE(LGLB_UNDEFINED, LGCP_CLASS(p)) << std::hex << c;
    EXPECT_EQ(0u, p & 0xFE00F800u) << std::hex << c;
  }
  EXPECT_EQ((std::vector<uint32_t>{0x00AB, 0x00BB, 0x2018, 0x2019, 0x201C, 0x201D, 0x2039, 0x203A}),
            tailored);
  for (uint32_t c : tailored) EXPECT_EQ(LGLB_QU, LGCP_CLASS(LG_CHAR_PROPS[c]));

  struct Case {
    uint32_t c;
    uint32_t flags;  // all of bits 0 to 10
  };
  const Case cases[] = {
      {0x0041, LGCP_LATIN_LETTER | LGCP_NON_BLANK},
      {0x0037, LGCP_DIGIT | LGCP_NON_BLANK},
      {0x002F, LGCP_SLASH | LGCP_NON_BLANK},
      {0x00DF, LGCP_GERMAN_LETTER | LGCP_NON_BLANK},
      {0x0000, LGCP_NON_BLANK},
      {0x0020, 0},
      {0x3000, LGCP_EAST_ASIAN},
      {0x000D, 0},
      {0x9FBB, LGCP_EAST_ASIAN | LGCP_IDEOGRAPH | LGCP_NON_BLANK},
      {0x9FBC, LGCP_EAST_ASIAN | LGCP_NON_BLANK},
      {0x00B7, LGCP_NO_LINE_START | LGCP_NO_LINE_END | LGCP_NON_BLANK},
      {0xFF08, LGCP_EAST_ASIAN | LGCP_CJK_PUNCT | LGCP_NO_LINE_END | LGCP_OPENING | LGCP_NON_BLANK},
      {0xFEFF, LGCP_CJK_PUNCT | LGCP_NON_BLANK},
      {0x0410, LGCP_EAST_ASIAN | LGCP_NON_BLANK},
      {0xE000, LGCP_EAST_ASIAN | LGCP_NON_BLANK},
      {0xFFFD, LGCP_EAST_ASIAN | LGCP_NON_BLANK},
  };
  for (const Case& c : cases) EXPECT_EQ(c.flags, LG_CHAR_PROPS[c.c] & 0x7FF) << std::hex << c.c;
}

// The kinsoku bits of the property table and the environment's sets are the
// same characters.
TEST(LineBreakTest, KinsokuBitsMatchTheEnvironment) {
  const CLigareEnviroment env;
  struct Case {
    uint32_t bit;
    const UnicodeString& set;
    size_t size;
  };
  for (const Case& c : {Case{LGCP_NO_LINE_START, env.LineStartForbidden(), 63},
                        Case{LGCP_NO_LINE_END, env.LineEndForbidden(), 27},
                        Case{LGCP_CJK_PUNCT, env.CompressiblePunctuation(), 18}}) {
    std::vector<uint32_t> fromBits;
    for (uint32_t ch = 0; ch < 0x10000; ++ch)
      if (LG_CHAR_PROPS[ch] & c.bit) fromBits.push_back(ch);
    std::vector<uint32_t> fromSet(c.set.GetBuffer(), c.set.GetBuffer() + c.set.GetLength());
    std::sort(fromSet.begin(), fromSet.end());
    EXPECT_EQ(c.size, fromBits.size()) << c.bit;
    EXPECT_EQ(fromSet, fromBits) << c.bit;
  }
}

// The committed table is what the generator makes of the installed data.
TEST(LineBreakTest, TableMatchesTheGenerator) {
  const std::string data = "/usr/share/unicode";
  if (!std::filesystem::exists(data + "/LineBreak.txt") ||
      !std::filesystem::exists(data + "/DerivedAge.txt"))
    GTEST_SKIP() << "unicode-data is not installed";
  const std::string dir = SORVEL_SOURCE_DIR "/Engine/LayoutForge/Unicode";
  const std::string command = "python3 " + dir + "/gen_linebreak_table.py " + data;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(nullptr, pipe);
  std::string generated;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) generated.append(buf, n);
  ASSERT_EQ(0, pclose(pipe)) << command;
  std::ifstream in(dir + "/LineBreakTable.inc", std::ios::binary);
  std::stringstream committed;
  committed << in.rdbuf();
  EXPECT_TRUE(generated == committed.str())
      << "LineBreakTable.inc is stale: regenerate it with gen_linebreak_table.py";
}

}  // namespace
