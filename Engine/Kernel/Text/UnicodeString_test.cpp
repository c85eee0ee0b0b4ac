#include "Engine/Kernel/Text/Header/UnicodeString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>

#include "Engine/Kernel/Text/Header/KernelEncoding.h"

namespace {

TEST(UnicodeString, EmptyString) {
  UnicodeString s;
  EXPECT_EQ(s.GetLength(), 0u);
  ASSERT_NE(s.GetUtf8(), nullptr);
  EXPECT_STREQ(s.GetUtf8(), "");
  EXPECT_STREQ(s.GetSysString(), "");
  EXPECT_STREQ(s.GetBuffer(), L"");
  EXPECT_TRUE(s == UnicodeString());
  EXPECT_TRUE(s == L"");
  EXPECT_FALSE(s == static_cast<const wchar_t*>(nullptr));
  EXPECT_TRUE(UnicodeString(static_cast<const wchar_t*>(nullptr)) == s);
  EXPECT_TRUE(UnicodeString(L"abc", 0) == s);
  EXPECT_TRUE(UnicodeString(nullptr, 3) == s);
}

// Assigning null empties the string, as constructing from null does.
TEST(UnicodeString, NullAssignmentEmpties) {
  UnicodeString s(L"abc");
  EXPECT_STREQ(s.GetUtf8(), "abc");
  s = static_cast<const wchar_t*>(nullptr);
  EXPECT_EQ(s.GetLength(), 0u);
  EXPECT_STREQ(s.GetBuffer(), L"");
  EXPECT_STREQ(s.GetUtf8(), "");
  UnicodeString fresh;
  fresh = static_cast<const wchar_t*>(nullptr);
  EXPECT_TRUE(fresh == s);
  s = L"de";
  EXPECT_STREQ(s.GetBuffer(), L"de");
}

TEST(UnicodeString, EmbeddedZeroUnits) {
  const wchar_t units[] = {L'a', 0, L'b'};
  UnicodeString withZero(units, 3);
  EXPECT_EQ(withZero.GetLength(), 3u);
  UnicodeString copy(withZero);  // the copy constructor keeps every unit
  EXPECT_EQ(copy.GetLength(), 3u);
  EXPECT_EQ(copy.GetBuffer()[2], L'b');
  EXPECT_EQ(copy.GetBuffer()[3], L'\0');
  UnicodeString assigned;
  assigned = withZero;  // assignment stops at the first zero unit
  EXPECT_EQ(assigned.GetLength(), 1u);
  EXPECT_FALSE(assigned == withZero);
  EXPECT_FALSE(withZero == assigned);
  EXPECT_TRUE(withZero == copy);
}

TEST(UnicodeString, AppendAndGrow) {
  UnicodeString s(L"x");
  s += static_cast<const wchar_t*>(nullptr);
  s += L'\0';
  EXPECT_TRUE(s == L"x");
  s += L'\u4e2d';  // leaves the inline buffer
  EXPECT_EQ(s.GetLength(), 2u);
  EXPECT_TRUE(s == L"x\u4e2d");
  s += L"\U0001D11E tail";
  EXPECT_TRUE(s == L"x\u4e2d\U0001D11E tail");
  EXPECT_STREQ(s.GetUtf8(), "x\xE4\xB8\xAD\xF0\x9D\x84\x9E tail");

  UnicodeString joined = s + L"!";
  EXPECT_TRUE(joined == L"x\u4e2d\U0001D11E tail!");
  EXPECT_TRUE(s == L"x\u4e2d\U0001D11E tail");

  // The appended or assigned text may be the string's own buffer.
  UnicodeString self(L"abc");
  self += self.GetBuffer();
  EXPECT_TRUE(self == L"abcabc");
  for (int i = 0; i < 4; ++i) self += self.GetBuffer();
  EXPECT_EQ(self.GetLength(), 96u);
  self = self.GetBuffer() + 93;
  EXPECT_TRUE(self == L"abc");

  std::wstring longText(500, L'\u6587');
  UnicodeString big(longText.c_str());
  big = L"y";
  big.Clear();
  EXPECT_EQ(big.GetLength(), 0u);
  EXPECT_STREQ(big.GetUtf8(), "");
  big.Clear();
  big = longText.c_str();
  EXPECT_EQ(big.GetLength(), 500u);
}

TEST(UnicodeString, Utf8CacheFollowsChanges) {
  UnicodeString s(L"\u65e5\u672c");
  EXPECT_STREQ(s.GetUtf8(), "\xE6\x97\xA5\xE6\x9C\xAC");
  s = L"abc";
  EXPECT_STREQ(s.GetUtf8(), "abc");
  s += L'd';
  EXPECT_STREQ(s.GetSysString(), "abcd");
  s.Clear();
  EXPECT_STREQ(s.GetUtf8(), "");
  ASSERT_TRUE(s.SetUtf8("\xC3\xA9t\xC3\xA9"));
  EXPECT_TRUE(s == L"\u00e9t\u00e9");
  EXPECT_STREQ(s.GetUtf8(), "\xC3\xA9t\xC3\xA9");
}

TEST(UnicodeString, Utf8FormStopsAtNonScalarUnits) {
  const struct {
    wchar_t bad;
    const char* what;
  } kCases[] = {
      {static_cast<wchar_t>(0xD800), "surrogate"},
      {static_cast<wchar_t>(0x110000), "beyond U+10FFFF"},
  };
  for (const auto& c : kCases) {
    const wchar_t units[] = {L'a', L'b', c.bad, L'c'};
    UnicodeString s(units, 4);
    EXPECT_STREQ(s.GetUtf8(), "ab") << c.what;
    EXPECT_STREQ(s.GetUtf8(), "ab") << c.what;  // stays stale, converts again
    s = L"ok";
    EXPECT_STREQ(s.GetUtf8(), "ok");
  }
}

// The built-in UTF-8 form must match what iconv makes of valid text.
TEST(UnicodeString, Utf8FormMatchesIconv) {
  std::wstring text;
  for (uint32_t cp = 1; cp <= 0x10FFFF; cp += 97) {
    if (cp < 0xD800 || cp > 0xDFFF) text += static_cast<wchar_t>(cp);
  }
  text += L"\u007f\u0080\u07ff\u0800\uffff\U00010000\U0010FFFF";
  UnicodeString s(text.c_str());
  char* expected = WideToEncoded(text.c_str(), KE_UTF8);
  ASSERT_NE(expected, nullptr);
  EXPECT_STREQ(s.GetUtf8(), expected);
  std::free(expected);
}

TEST(UnicodeString, SetEncodedText) {
  UnicodeString s;
  EXPECT_FALSE(
      s.SetUtf8("ab\xFF"
                "cd",
                5));
  EXPECT_TRUE(s == L"ab");

  // Code 4 with length 0 reads up to the first 16-bit zero.
  const uint8_t le[] = {'h', 0, 'i', 0, 0, 0, 'x', 0};
  EXPECT_TRUE(s.SetEncodedText(le, KE_UTF16LE, 0));
  EXPECT_TRUE(s == L"hi");
  EXPECT_FALSE(s.SetEncodedText(le, KE_UTF16LE, 3));  // odd: the whole units only
  EXPECT_TRUE(s == L"h");

  const uint8_t gb[] = {0xD6, 0xD0, 0xCE, 0xC4, 0};  // "中文"
  UnicodeString fromGb(gb, KE_GB18030, 0);
  EXPECT_TRUE(fromGb == L"\u4e2d\u6587");

  EXPECT_FALSE(s.SetEncodedText("abc", 9, 3));
  EXPECT_EQ(s.GetLength(), 0u);
  EXPECT_FALSE(s.SetEncodedText("abc", -1, 3));
  EXPECT_EQ(s.GetLength(), 0u);
  EXPECT_FALSE(s.SetEncodedText(nullptr, KE_UTF8, 3));
  EXPECT_TRUE(s.SetUtf8(""));
  EXPECT_EQ(s.GetLength(), 0u);
  // A sequence cut off at the end converts what came before it.
  EXPECT_FALSE(s.SetUtf8("a\xE4\xB8", 3));
  EXPECT_TRUE(s == L"a");

  // Plain ASCII, zero bytes within the given length included, reads the
  // same in UTF-8 and Latin-1 as any other text.
  for (int32_t code : {KE_UTF8, KE_LATIN1}) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(s.SetEncodedText("a\0b", code, 3));
    ASSERT_EQ(s.GetLength(), 3u);
    EXPECT_EQ(s.GetBuffer()[1], L'\0');
    EXPECT_EQ(s.GetBuffer()[2], L'b');
    const std::string longer(300, 'x');  // past the inline store
    ASSERT_TRUE(s.SetEncodedText(longer.c_str(), code, 0));
    EXPECT_TRUE(s == std::wstring(300, L'x').c_str());
  }
  EXPECT_TRUE(s.SetUtf8("caf\xC3\xA9"));
  EXPECT_TRUE(s == L"caf\u00e9");
  EXPECT_TRUE(s.SetEncodedText("caf\xE9", KE_LATIN1, 0));
  EXPECT_TRUE(s == L"caf\u00e9");
}

TEST(UnicodeString, SetDouble) {
  const struct {
    double value;
    const wchar_t* text;
  } kCases[] = {
      {1.5, L"1.500000"}, {-0.25, L"-0.250000"}, {0, L"0.000000"}, {1e6, L"1000000.000000"}};
  for (const auto& c : kCases) {
    UnicodeString s;
    EXPECT_TRUE(s.SetDouble(c.value));
    EXPECT_TRUE(s == c.text) << s.GetUtf8();
  }
}

TEST(UnicodeString, OrderKeysMaps) {
  EXPECT_TRUE(UnicodeString(L"a") < UnicodeString(L"b"));
  EXPECT_FALSE(UnicodeString(L"b") < UnicodeString(L"a"));
  EXPECT_TRUE(UnicodeString(L"ab") < UnicodeString(L"abc"));
  EXPECT_TRUE(UnicodeString(L"Z") < UnicodeString(L"a"));  // code-unit order
  EXPECT_TRUE(UnicodeString(L"\uffff") < UnicodeString(L"\U00010000"));
  UnicodeString same(L"x");
  EXPECT_FALSE(same < same);

  std::map<UnicodeString, int> map;
  map[UnicodeString(L"OEBPS/ch2.xhtml")] = 2;
  map[UnicodeString(L"OEBPS/ch1.xhtml")] = 1;
  map[UnicodeString(L"OEBPS/ch1.xhtml")] = 3;
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.begin()->second, 3);
}

// Each encoding with the texts it can hold; every text must survive the trip
// wide -> encoded bytes -> UnicodeString -> UTF-8.
TEST(UnicodeString, RoundTripsEveryEncoding) {
  const wchar_t* kSimplified = L"\u7b80\u4f53\u4e2d\u6587\uff0c\u6c49\u5b57";
  const wchar_t* kTraditional = L"\u7e41\u9ad4\u4e2d\u6587";
  const wchar_t* kJapanese = L"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8";
  const wchar_t* kNonBmp = L"\U0001D11E\U00020000\U0001F600";
  const wchar_t* kLatin = L"Caf\u00e9 na\u00efve \u00fc";
  const wchar_t* kAscii = L"plain text 123";
  const struct {
    int32_t code;
    std::initializer_list<const wchar_t*> texts;
  } kCases[] = {
      {KE_SYSTEM, {kSimplified, kTraditional, kJapanese, kNonBmp, kLatin}},
      {KE_GB18030, {kSimplified, kTraditional, kJapanese, kNonBmp, kLatin}},
      {KE_BIG5, {kTraditional, kAscii}},
      {KE_SHIFT_JIS, {kJapanese, kAscii}},
      {KE_UTF16LE, {kSimplified, kTraditional, kJapanese, kNonBmp, kLatin}},
      {KE_UTF16BE, {kSimplified, kTraditional, kJapanese, kNonBmp, kLatin}},
      {KE_UCS4LE, {kSimplified, kTraditional, kJapanese, kNonBmp, kLatin}},
      {KE_UTF8, {kSimplified, kTraditional, kJapanese, kNonBmp, kLatin}},
      {KE_LATIN1, {kLatin, kAscii}},
  };
  for (const auto& c : kCases) {
    for (const wchar_t* text : c.texts) {
      char* bytes = WideToEncoded(text, c.code);
      ASSERT_NE(bytes, nullptr) << "code " << c.code;
      const size_t length = EncodedByteLength(bytes, c.code);
      EXPECT_GT(length, 0u);
      UnicodeString s;
      EXPECT_TRUE(s.SetEncodedText(bytes, c.code, length)) << "code " << c.code;
      EXPECT_TRUE(s == text) << "code " << c.code << ": " << s.GetUtf8();
      UnicodeString measured(bytes, c.code, 0);
      EXPECT_TRUE(measured == text) << "code " << c.code;
      UnicodeString viaUtf8;
      EXPECT_TRUE(viaUtf8.SetUtf8(s.GetUtf8()));
      EXPECT_TRUE(viaUtf8 == text) << "code " << c.code;
      std::free(bytes);
    }
  }
}

// The 16-bit codes carry characters outside the basic plane as surrogate
// pairs (a UCS-2 converter would refuse them).
TEST(UnicodeString, Utf16SurrogatePairs) {
  const uint8_t le[] = {0x34, 0xD8, 0x1E, 0xDD};
  const uint8_t be[] = {0xD8, 0x34, 0xDD, 0x1E};
  UnicodeString s;
  ASSERT_TRUE(s.SetEncodedText(le, KE_UTF16LE, sizeof(le)));
  EXPECT_TRUE(s == L"\U0001D11E");
  ASSERT_TRUE(s.SetEncodedText(be, KE_UTF16BE, sizeof(be)));
  EXPECT_TRUE(s == L"\U0001D11E");
  EXPECT_STREQ(s.GetUtf8(), "\xF0\x9D\x84\x9E");
  // A lone high surrogate at the end is a cut-off character.
  EXPECT_FALSE(s.SetEncodedText(le, KE_UTF16LE, 2));
  EXPECT_EQ(s.GetLength(), 0u);
}

}  // namespace
