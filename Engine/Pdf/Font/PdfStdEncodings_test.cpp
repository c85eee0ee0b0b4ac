#include "Engine/Pdf/Header/PdfStdEncodings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Pdf/Font/FontTablesTestUtil.h"
#include "Engine/Pdf/Header/FontEncodingCache.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"

namespace {

int CountNames(const char* const* table) {
  int n = 0;
  for (int c = 0; c < 256; ++c) n += table[c] != nullptr;
  return n;
}

std::string NameAt(int32_t encoding, int code) {
  const char* name = GetBuiltinEncoding(encoding)[code];
  return name != nullptr ? name : "(none)";
}

TEST(PdfBuiltinEncodings, NameCountsAndNoControlCodes) {
  const int expected[7] = {208, 165, 224, 149, 165, 188, 188};
  for (int32_t i = 0; i < 7; ++i) {
    const char* const* table = GetBuiltinEncoding(i);
    EXPECT_EQ(CountNames(table), expected[i]) << "encoding " << i;
    for (int c = 0; c < 32; ++c) EXPECT_EQ(table[c], nullptr) << i << " code " << c;
  }
  EXPECT_EQ(GetBuiltinEncoding(9), GetBuiltinEncoding(kMacRomanEncoding));
  EXPECT_EQ(GetBuiltinEncoding(-1), GetBuiltinEncoding(kMacRomanEncoding));
}

TEST(PdfBuiltinEncodings, NamesOfCodes) {
  struct Case {
    int32_t encoding;
    int code;
    const char* name;
  } cases[] = {
      {kWinAnsiEncoding, 0x81, "bullet"},     {kWinAnsiEncoding, 0x7F, "bullet"},
      {kWinAnsiEncoding, 0x9D, "bullet"},     {kWinAnsiEncoding, 0xA0, "space"},
      {kWinAnsiEncoding, 0xAD, "hyphen"},     {kWinAnsiEncoding, 0x80, "Euro"},
      {kWinAnsiEncoding, 0x27, "quotesingle"}, {kWinAnsiEncoding, 0x8A, "Scaron"},
      {kMacRomanEncoding, 0xCA, "space"},     {kMacRomanEncoding, 0xDB, "currency"},
      {kMacRomanEncoding, 0xF0, "(none)"},    {kMacRomanEncoding, 0xAD, "(none)"},
      {kMacRomanEncoding, 0x80, "Adieresis"}, {kStandardEncoding, 0x27, "quoteright"},
      {kStandardEncoding, 0x60, "quoteleft"}, {kStandardEncoding, 0xE1, "AE"},
      {kStandardEncoding, 0x80, "(none)"},    {kMacExpertEncoding, 0x61, "Asmall"},
      {kMacExpertEncoding, 0xFB, "Ringsmall"}, {kType1ExpertEncoding, 0xFF, "Ydieresissmall"},
      {kType1ExpertEncoding, 0x30, "zerooldstyle"}, {kSymbolEncoding, 0x61, "alpha"},
      {kSymbolEncoding, 0xF0, "(none)"},      {kSymbolEncoding, 0xA0, "(none)"},
      {kZapfDingbatsEncoding, 0x21, "a1"},    {kZapfDingbatsEncoding, 0x80, "(none)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NameAt(c.encoding, c.code), c.name) << c.encoding << " 0x" << std::hex << c.code;
}

TEST(PdfBase14Fonts, TableAndSubstitutes) {
  const Base14FontInfo* fonts = GetBase14FontTable();
  EXPECT_STREQ(fonts[0].name, "Courier");
  EXPECT_STREQ(fonts[8].name, "Symbol");
  EXPECT_EQ(fonts[8].encoding, kSymbolEncoding);
  EXPECT_STREQ(fonts[13].name, "ZapfDingbats");
  EXPECT_EQ(fonts[13].encoding, kZapfDingbatsEncoding);
  EXPECT_EQ(fonts[4].ascent, 729);
  EXPECT_EQ(fonts[4].bbox[2], 1001);
  EXPECT_EQ(fonts[12].descent, -217);
  const char* substitutes[12] = {
      "Courier",   "Courier-Oblique",   "Courier-Bold",   "Courier-BoldOblique",
      "Helvetica", "Helvetica-Oblique", "Helvetica-Bold", "Helvetica-BoldOblique",
      "Times-Roman", "Times-Italic",    "Times-Bold",     "Times-BoldItalic"};
  for (int i = 0; i < 12; ++i) EXPECT_STREQ(GetSubstituteFontTable()[i]->name, substitutes[i]);
}

TEST(PdfBase14Fonts, WidthsExistWhileTheCacheDoes) {
  fonttest::ShippedResources resources;
  FontEncodingCache* cache = FontEncodingCache::Instance(PdfEncodingMutex());
  ASSERT_NE(cache, nullptr);
  ASSERT_TRUE(cache->Ready());
  const Base14FontInfo* fonts = GetBase14FontTable();
  struct Case {
    int font;
    const char* name;
    int width;  // -1: not in the table
  } cases[] = {
      {4, "comma", 278},   {4, "plusminus", 584}, {4, "onehalf", 834}, {4, "brokenbar", 260},
      {4, "quoteleft", 222}, {4, "space", 278},   {4, "Asmall", -1},   {4, "", -1},
      {0, "A", 600},       {3, "bullet", 600},    {12, "space", 250},  {8, "alpha", 631},
      {13, "a1", 974},     {13, "A", -1},
  };
  for (const Case& c : cases) {
    uint16_t width = 0;
    bool found = LookupGlyphWidth(fonts[c.font].widths, c.name, &width);
    EXPECT_EQ(found, c.width >= 0) << fonts[c.font].name << " " << c.name;
    if (found) {
      EXPECT_EQ(width, c.width) << fonts[c.font].name << " " << c.name;
    }
  }
  for (int f = 0; f < 4; ++f) {
    for (const GlyphWidthItem& item : fonts[f].widths->items) EXPECT_EQ(item.width, 600);
  }
  QVP_ReleaseEncodingCaches(PdfEncodingMutex());
  EXPECT_EQ(fonts[4].widths, nullptr);
  uint16_t width = 0;
  EXPECT_FALSE(LookupGlyphWidth(fonts[4].widths, "comma", &width));
}

TEST(PdfGlyphList, ValuesOfNames) {
  fonttest::ShippedResources resources;
  FontEncodingCache* cache = FontEncodingCache::Instance(PdfEncodingMutex());
  ASSERT_TRUE(cache->Ready());
  struct Case {
    const char* name;
    int32_t value;
  } cases[] = {
      {"A", 0x41},            {"Euro", 0x20AC},       {"fi", 0xFB01},
      {"afii10017", 0x410},   {"minus", 0x2212},      {"bullet", 0x2022},
      {"Acute", 0xF6C9},      {"bracelefttp", 0xF8F1}, {"space", 0x20},
      {"hyphen", 0x2D},       {"macron", 0xAF},       {"mu", 0xB5},
      {"periodcentered", 0xB7}, {"fraction", 0x2044}, {"Tcommaaccent", 0x162},
      {"Scommaaccent", 0x218}, {"Delta", 0x2206},     {"Omega", 0x2126},
      {"AEsmall", 0xC6},      {"Asmall", 0x41},       {"Acutesmall", 0xF6C9},
      {"zerooldstyle", 0x30}, {"centoldstyle", 0xA2}, {"Brevesmall", 0xF6F4},
      {"Cedillasmall", 0xF7B8}, {"Circumflexsmall", 0xF6F6}, {"Dotaccentsmall", 0xF6F7},
      {"Ogoneksmall", 0xF6FB}, {"Ringsmall", 0xF6FC}, {"Tildesmall", 0xF6FE},
      {"nosuchglyph", 0},     {"", 0},                {"a", 0x61},
  };
  for (const Case& c : cases) EXPECT_EQ(cache->GlyphNameToUnicode(c.name), c.value) << c.name;
  EXPECT_GT(cache->GlyphList().Count(), 1041);
}

TEST(PdfGlyphNameTable, GrowsBeforeTheInsertThatWouldPassHalf) {
  GlyphNameTable table;
  ASSERT_TRUE(table.Create());
  EXPECT_EQ(table.SlotCount(), 31);
  std::vector<std::string> names;
  for (int i = 0; i < 16; ++i) names.push_back("g" + std::to_string(i));
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(table.Insert(names[i].c_str(), i));
  EXPECT_EQ(table.SlotCount(), 31);
  ASSERT_TRUE(table.Insert(names[15].c_str(), 15));
  EXPECT_EQ(table.SlotCount(), 63);
  for (int i = 0; i < 16; ++i) {
    int32_t value = -1;
    ASSERT_TRUE(table.Find(names[i].c_str(), &value));
    EXPECT_EQ(value, i);
  }
  ASSERT_TRUE(table.Insert("g3", 99));
  int32_t value = 0;
  EXPECT_TRUE(table.Find("g3", &value));
  EXPECT_EQ(value, 99);
  EXPECT_EQ(table.Count(), 16);
  EXPECT_FALSE(table.Find("g16", &value));
}

TEST(PdfFontEncodingCache, OneInstanceAcrossThreadsAndANewOneAfterRelease) {
  fonttest::ShippedResources resources;
  std::vector<FontEncodingCache*> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&seen, i] { seen[i] = FontEncodingCache::Instance(PdfEncodingMutex()); });
  for (auto& t : threads) t.join();
  for (FontEncodingCache* c : seen) EXPECT_EQ(c, seen[0]);
  QVP_ReleaseEncodingCaches(PdfEncodingMutex());
  QVP_ReleaseEncodingCaches(PdfEncodingMutex());  // nothing left to free
  FontEncodingCache* again = FontEncodingCache::Instance(PdfEncodingMutex());
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->Ready());
  EXPECT_NE(GetBase14FontTable()[0].widths, nullptr);
}

}  // namespace
