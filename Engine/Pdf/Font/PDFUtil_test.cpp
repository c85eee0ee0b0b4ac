// PDF text strings, guessed byte encodings and the small shared helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <string>

#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFUtil.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"

namespace {

std::wstring Decode(const std::string& bytes) {
  UnicodeString out;
  DecodePDFTextString(reinterpret_cast<const uint8_t*>(bytes.data()), &out,
                      static_cast<int32_t>(bytes.size()));
  return out.GetBuffer() != nullptr ? std::wstring(out.GetBuffer()) : std::wstring();
}

class PDFTextStringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UnicodeString dir;
    dir.SetUtf8(SORVEL_BINARY_DIR);
    SetPdfResourceDir(dir);
  }
};

}  // namespace

TEST_F(PDFTextStringTest, DecodesUtf16AndPDFDocEncoding) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    std::wstring text;
  };
  const Case cases[] = {
      {"\xFE\xFF\x00" "A\x00" "B"s, L"AB"},
      {"\xFF\xFE" "A\x00"s, L"A"},                         // little-endian after FF FE
      {"\xFE\xFF\xD8\x3D\xDE\x00"s, L"\U0001F600"},        // a surrogate pair joins
      {"\xFE\xFF\xD8\x3D\x00" "A"s, L"\uFFFD" L"A"},       // a lone one is U+FFFD
      {"\xFE\xFF\xDE\x00"s, L"\uFFFD"},
      {"\xFE\xFF\x00" "A\x00\x00\x00" "B"s, L"A"},         // ends at a zero character
      {"\xFE\xFF\x00" "A\x42"s, L"A\u4200"},               // odd last byte: low byte 0
      {"Plain text"s, L"Plain text"},
      {"\x80\x95\xA0\xE9\x18"s, L"\u2022\u0141\u20AC\u00E9\u02D8"},  // PDFDocEncoding
      {std::string("\xB0\xA1\x01", 3), L"\u554A\u0001"},  // 0x01 undefined: code page 936
      {""s, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.text) << c.bytes;
}

TEST_F(PDFTextStringTest, OLStringTextIsUtf8) {
  OLString s(nullptr, 0, 0, 0, "\xFE\xFF\x4E\x2D", 4);
  EXPECT_STREQ(s.GetText(), "\xE4\xB8\xAD");
  EXPECT_EQ(s.GetText(), s.GetText());  // kept after the first call
}

TEST(PDFUtil, DecodeBytesToWideTriesTheUsualEncodings) {
  wchar_t* gb = DecodeBytesToWide("\xB0\xA1", 0);  // not UTF-8, but GB18030
  ASSERT_NE(gb, nullptr);
  EXPECT_EQ(std::wstring(gb), L"\u554A");
  std::free(gb);
  wchar_t* utf8 = DecodeBytesToWide("\xE4\xB8\xAD", 1);
  ASSERT_NE(utf8, nullptr);
  std::free(utf8);
  EXPECT_EQ(DecodeBytesToWide("", 0), nullptr);
  EXPECT_EQ(DecodeBytesToWide(nullptr, 0), nullptr);
}

TEST(PDFUtil, SmallHelpers) {
  EXPECT_EQ(ChineseVariantFromLang("ZH-cn"), 1);
  EXPECT_EQ(ChineseVariantFromLang("zh-HK"), 2);
  EXPECT_EQ(ChineseVariantFromLang("zh-tw"), 2);
  EXPECT_EQ(ChineseVariantFromLang("zh"), 0);
  EXPECT_EQ(ChineseVariantFromLang(nullptr), 0);
  EXPECT_TRUE(IsAllWhitespace(L"\u3000 "));
  EXPECT_FALSE(IsAllWhitespace(L"\u200E"));
  EXPECT_TRUE(IsAllWhitespace(nullptr));
  EXPECT_TRUE(IsAllWhitespace(L""));
  EXPECT_TRUE(ContainsCJKIdeograph(L"ab\u4E2D"));
  EXPECT_TRUE(ContainsCJKIdeograph(L"\U00020001"));
  EXPECT_FALSE(ContainsCJKIdeograph(L"abc\u3000"));
  EXPECT_FALSE(ContainsCJKIdeograph(nullptr));
  EXPECT_EQ(RgbToGray16(255, 255, 255), 255);
  EXPECT_EQ(RgbToGray16(0, 0, 0), 0);
  EXPECT_EQ(RgbToGray(255, 255, 255), 255);
  EXPECT_EQ(RgbToGray(255, 0, 0), 27);
  EXPECT_EQ(ParseDecimal("2024xx", 4), 2024);
  char* copy = StrDup("abc");
  EXPECT_STREQ(copy, "abc");
  std::free(copy);
  EXPECT_EQ(StrDup(nullptr), nullptr);
  EXPECT_EQ(WcsDup(L""), nullptr);
  wchar_t* wide = WcsDup(L"xy");
  EXPECT_EQ(std::wstring(wide), L"xy");
  std::free(wide);
  int32_t a[4] = {255, 0, 100, 255};
  const int32_t b[4] = {128, 255, 255, 0};
  MultiplyColorKeepAlpha(a, b);
  EXPECT_EQ(a[0], 128);
  EXPECT_EQ(a[1], 255);
  EXPECT_EQ(a[2], 155);
  EXPECT_EQ(a[3], 0);
  int32_t c[4] = {7, 0, 255, 10};
  InvertColorSetAlpha(c, 1.00005);
  EXPECT_EQ(c[0], 7);
  EXPECT_EQ(c[1], 255);
  InvertColorSetAlpha(c, 0.5);
  EXPECT_EQ(c[0], 127);
  EXPECT_NE(GetCurrentThreadId(), 0u);
}

TEST(PDFUtil, DictionaryAccessors) {
  OLDict dict;
  dict.Set(pdfname::F, new OLName(pdfname::FlateDecode));
  dict.Set(pdfname::K, new OLBoolean(true));
  dict.Set(pdfname::N, new OLInteger(1));
  OLObject* filter = GetDictEntryEither(&dict, pdfname::Filter, pdfname::F);
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->GetType(), OL_NAME);
  EXPECT_EQ(GetDictEntryEither(&dict, pdfname::A, pdfname::B), nullptr);
  bool flag = false;
  EXPECT_TRUE(GetDictBool(&dict, pdfname::K, &flag));
  EXPECT_TRUE(flag);
  flag = false;
  EXPECT_FALSE(GetDictBool(&dict, pdfname::N, &flag));
  EXPECT_FALSE(GetDictBool(&dict, pdfname::A, &flag));
  EXPECT_FALSE(GetDictBool(&dict, pdfname::K, nullptr));
  EXPECT_FALSE(flag);
}
