#include "Engine/Kernel/Text/Header/KernelEncoding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const char* text) {
  return std::vector<uint8_t>(text, text + std::strlen(text));
}

TEST(KernelEncoding, KnownBytesPerEncoding) {
  const struct {
    int32_t code;
    const wchar_t* text;
    std::vector<uint8_t> bytes;
  } kCases[] = {
      {KE_GB18030, L"\u4e2d", {0xD6, 0xD0}},
      {KE_GB18030, L"\U0001D11E", {0x94, 0x32, 0xBE, 0x34}},
      {KE_BIG5, L"\u4e2d", {0xA4, 0xA4}},
      {KE_SHIFT_JIS, L"\u65e5", {0x93, 0xFA}},
      {KE_UTF16LE, L"A\U0001D11E", {0x41, 0x00, 0x34, 0xD8, 0x1E, 0xDD}},
      {KE_UTF16BE, L"A\U0001D11E", {0x00, 0x41, 0xD8, 0x34, 0xDD, 0x1E}},
      {KE_UCS4LE, L"\u4e2d", {0x2D, 0x4E, 0x00, 0x00}},
      {KE_UTF8, L"\u4e2d", {0xE4, 0xB8, 0xAD}},
      {KE_SYSTEM, L"\u4e2d", {0xE4, 0xB8, 0xAD}},
      {KE_LATIN1, L"\u00e9", {0xE9}},
      // The code pages converted through ICU, and through iconv where ICU
      // has no converter.
      {KE_WINDOWS_1251, L"\u041f\u0440", {0xCF, 0xF0}},
      {KE_KOI8_R, L"\u041f\u0440", {0xF0, 0xD2}},
      {KE_WINDOWS_1253, L"\u03b1", {0xE1}},
      {KE_ISO_8859_8, L"\u05d0", {0xE0}},
      {KE_TIS_620, L"\u0e01", {0xA1}},
      {KE_WINDOWS_1258, L"a\u0301", {'a', 0xEC}},
      {KE_VISCII, L"\u1ea0", {0x80}},
      {KE_ISO_8859_16, L"\u0218", {0xAA}},
      {KE_EUC_JP, L"\u65e5", {0xC6, 0xFC}},
      {KE_UHC, L"\uac02", {0x81, 0x41}},
      {KE_EUC_TW, L"\u4e2d", {0xC4, 0xE3}},
      {KE_JOHAB, L"\uac00", {0x88, 0x61}},
  };
  for (const auto& c : kCases) {
    char* encoded = WideToEncoded(c.text, c.code);
    ASSERT_NE(encoded, nullptr) << "code " << c.code;
    ASSERT_EQ(EncodedByteLength(encoded, c.code), c.bytes.size()) << "code " << c.code;
    EXPECT_EQ(std::memcmp(encoded, c.bytes.data(), c.bytes.size()), 0) << "code " << c.code;
    std::free(encoded);

    std::vector<uint8_t> terminated = c.bytes;
    terminated.resize(c.bytes.size() + 4, 0);
    wchar_t* wide = EncodedToWide(terminated.data(), c.code);
    ASSERT_NE(wide, nullptr) << "code " << c.code;
    EXPECT_STREQ(wide, c.text) << "code " << c.code;
    std::free(wide);
  }
}

TEST(KernelEncoding, WholeConversionsFailOnUnconvertibleText) {
  EXPECT_EQ(WideToEncoded(L"a\u4e2d", KE_LATIN1), nullptr);
  EXPECT_EQ(WideToEncoded(L"\U0001D11E", KE_BIG5), nullptr);
  const wchar_t bad[] = {L'a', static_cast<wchar_t>(0xD800), 0};
  EXPECT_EQ(WideToEncoded(bad, KE_UTF8), nullptr);
  EXPECT_EQ(EncodedToWide("ab\xFF", KE_UTF8), nullptr);
  EXPECT_EQ(EncodedToWide("a\xE4\xB8", KE_UTF8), nullptr);  // cut off

  // Bad codes and null texts give empty strings, not null.
  for (char* empty :
       {WideToEncoded(L"abc", kKernelEncodingCount), WideToEncoded(L"abc", -1), WideToEncoded(nullptr, KE_UTF8)}) {
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    std::free(empty);
  }
  for (wchar_t* empty : {EncodedToWide("abc", kKernelEncodingCount), EncodedToWide(nullptr, KE_UTF8)}) {
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, L"");
    std::free(empty);
  }
}

// Results for the 16- and 32-bit targets must end in a whole zero unit, also
// for one-character texts.
TEST(KernelEncoding, WideToEncodedTerminatesWideTargets) {
  for (int32_t code : {KE_UTF16LE, KE_UTF16BE, KE_UCS4LE}) {
    char* one = WideToEncoded(L"\U0001D11E", code);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(EncodedByteLength(one, code), 4u) << "code " << code;
    std::free(one);
    char* none = WideToEncoded(L"", code);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(EncodedByteLength(none, code), 0u);
    std::free(none);
  }
}

TEST(KernelEncoding, IconvConvertCounts) {
  const char* in =
      "a\xE4\xB8\xAD"
      "b";
  size_t inCount = 5;
  uint32_t out[8] = {};
  size_t outCount = sizeof(out);
  EXPECT_EQ(IconvConvert(KE_UTF8, KE_UCS4LE, in, &inCount, out, &outCount), 0u);
  EXPECT_EQ(inCount, 5u);
  EXPECT_EQ(outCount, 12u);
  EXPECT_EQ(out[1], 0x4E2Du);

  // Stopping early: the counts say how far it got.
  inCount = 4;
  outCount = sizeof(out);
  EXPECT_EQ(IconvConvert(KE_UTF8, KE_UCS4LE,
                         "ab\xFF"
                         "c",
                         &inCount, out, &outCount),
            static_cast<size_t>(-1));
  EXPECT_EQ(inCount, 2u);
  EXPECT_EQ(outCount, 8u);

  // Bad arguments leave the counts alone.
  const size_t kError = static_cast<size_t>(-1);
  inCount = 3;
  outCount = 16;
  EXPECT_EQ(IconvConvert(kKernelEncodingCount, KE_UTF8, "abc", &inCount, out, &outCount), kError);
  EXPECT_EQ(IconvConvert(KE_UTF8, -2, "abc", &inCount, out, &outCount), kError);
  EXPECT_EQ(IconvConvert(KE_UTF8, KE_UTF8, nullptr, &inCount, out, &outCount), kError);
  EXPECT_EQ(IconvConvert(KE_UTF8, KE_UTF8, "abc", &inCount, nullptr, &outCount), kError);
  EXPECT_EQ(IconvConvert(KE_UTF8, KE_UTF8, "abc", nullptr, out, &outCount), kError);
  EXPECT_EQ(inCount, 3u);
  EXPECT_EQ(outCount, 16u);
}

TEST(KernelEncoding, RetryReplacesBadCharacters) {
  // 0x81 0x20 is no GB18030 character; it lies well before the end.
  std::vector<uint8_t> in = {'a', 0x81, 0x20, 'b', 'c', 'd', 'e'};
  size_t inCount = in.size();
  std::vector<wchar_t> out(in.size() + 1);
  size_t outCount = in.size() * 4;
  ConvertEncodingRetry(KE_GB18030, KE_UCS4LE, in.data(), &inCount, out.data(), &outCount);
  EXPECT_EQ(inCount, 7u);
  ASSERT_EQ(outCount, 28u);
  EXPECT_EQ(std::wstring(out.data(), 7), L"a? bcde");
  EXPECT_EQ(in[1], '?');

  // The same bad character within the last 4 bytes is left alone.
  std::vector<uint8_t> shortIn = {'a', 0x81, 0x20, 'b'};
  inCount = shortIn.size();
  outCount = 16;
  ConvertEncodingRetry(KE_GB18030, KE_UCS4LE, shortIn.data(), &inCount, out.data(), &outCount);
  EXPECT_EQ(inCount, 1u);
  EXPECT_EQ(outCount, 4u);
  EXPECT_EQ(shortIn[1], 0x81);

  // A lead byte cut off by the end stops the conversion without replacement.
  std::vector<uint8_t> cut = {'a', 'b', 'c', 'd', 'e', 0x81};
  inCount = cut.size();
  outCount = 24;
  ConvertEncodingRetry(KE_GB18030, KE_UCS4LE, cut.data(), &inCount, out.data(), &outCount);
  EXPECT_EQ(inCount, 5u);
  EXPECT_EQ(outCount, 20u);
  EXPECT_EQ(cut[5], 0x81);
}

TEST(KernelEncoding, RetryWritesTheMarkInTheSourceEncoding) {
  const struct {
    int32_t code;
    std::vector<uint8_t> in;
    std::vector<uint8_t> replaced;
  } kCases[] = {
      // Lone low surrogate, little- and big-endian.
      {KE_UTF16LE, {0x00, 0xDC, 'b', 0, 'c', 0}, {0x3F, 0x00, 'b', 0, 'c', 0}},
      {KE_UTF16BE, {0xDC, 0x00, 0, 'b', 0, 'c'}, {0x00, 0x3F, 0, 'b', 0, 'c'}},
      // A unit beyond 31 bits.
      {KE_UCS4LE,
       {0, 0, 0, 0x80, 'b', 0, 0, 0, 'c', 0, 0, 0},
       {0x3F, 0, 0, 0, 'b', 0, 0, 0, 'c', 0, 0, 0}},
      // UTF-8: only the first byte of a bad sequence, the rest on later passes.
      {KE_UTF8, {0xFF, 0xFE, 'a', 'b', 'c', 'd', 'e', 'f', 'g'}, Bytes("??abcdefg")},
  };
  for (const auto& c : kCases) {
    std::vector<uint8_t> in = c.in;
    size_t inCount = in.size();
    std::vector<uint8_t> out(in.size() * 4 + 4);
    size_t outCount = out.size();
    ConvertEncodingRetry(c.code, KE_UTF8, in.data(), &inCount, out.data(), &outCount);
    EXPECT_EQ(inCount, in.size()) << "code " << c.code;
    EXPECT_EQ(in, c.replaced) << "code " << c.code;
  }
}

// Through ICU as through iconv: the counts stop before a bad character, the
// retry overwrites its first byte, a cut-off character at the end is left.
TEST(KernelEncoding, IcuConversionsStopAtBadCharacters) {
  // An EUC-JP lead byte 0xA1 before an ASCII letter is no character.
  std::vector<uint8_t> in = {'a', 0xC6, 0xFC, 0xA1, 'b', 'c', 'd', 'e'};
  uint32_t out[16];
  size_t inCount = in.size(), outCount = sizeof out;
  EXPECT_EQ(IconvConvert(KE_EUC_JP, KE_UCS4LE, in.data(), &inCount, out, &outCount),
            static_cast<size_t>(-1));
  EXPECT_EQ(inCount, 3u);
  EXPECT_EQ(outCount, 8u);
  inCount = in.size();
  outCount = sizeof out;
  ConvertEncodingRetry(KE_EUC_JP, KE_UCS4LE, in.data(), &inCount, out, &outCount);
  EXPECT_EQ(in, (std::vector<uint8_t>{'a', 0xC6, 0xFC, '?', 'b', 'c', 'd', 'e'}));
  EXPECT_EQ(inCount, in.size());
  EXPECT_EQ(outCount, 7 * sizeof(uint32_t));
  EXPECT_EQ(out[1], 0x65E5u);

  std::vector<uint8_t> cut = {'a', 0xC6, 0xFC, 0xC6};  // EUC-JP pair cut off
  inCount = cut.size();
  outCount = sizeof out;
  ConvertEncodingRetry(KE_EUC_JP, KE_UCS4LE, cut.data(), &inCount, out, &outCount);
  EXPECT_EQ(inCount, 3u);
  EXPECT_EQ(outCount, 8u);
  EXPECT_EQ(cut[3], 0xC6);

  // A character the target lacks stops at its source offset.
  const wchar_t text[] = L"ab\u4e2d";
  inCount = 3 * sizeof(wchar_t);
  uint8_t narrow[8];
  outCount = sizeof narrow;
  EXPECT_EQ(IconvConvert(KE_UCS4LE, KE_WINDOWS_1252, text, &inCount, narrow, &outCount),
            static_cast<size_t>(-1));
  EXPECT_EQ(inCount, 2 * sizeof(wchar_t));
  EXPECT_EQ(outCount, 2u);
}

TEST(KernelEncoding, WholeTextToUtf8) {
  const struct {
    int32_t code;
    std::string in;
    std::string utf8;
  } kCases[] = {
      // The shift state carries across the whole text; a bad byte becomes
      // U+FFFD and the rest still converts.
      {KE_ISO_2022_JP, "\x1b$BF|\x1b(Ba\x80" "b\x1b$BF|", "\u65e5a\ufffd" "b\u65e5"},
      {KE_ISO_2022_KR, "\x1b$)C\x0e\x30\x21\x0fz", "\uac00z"},
      {KE_HZ_GB_2312, "~{VP~}x", "\u4e2dx"},
      {KE_JOHAB, "\x88\x61\xff!", "\uac00\ufffd!"},
      {KE_WINDOWS_1251, "\xcf\xf0", "\u041f\u0440"},
      // Windows-1258's tone marks are composed: e + acute, o-horn + dot below.
      {KE_WINDOWS_1258, "Vi\xea\xf2t Nam, \xf5\xf2 \xf5", "Vi\u1ec7t Nam, \u1ee3 \u01a1"},
      {KE_ISO_2022_JP, "", ""},
  };
  for (const auto& c : kCases) {
    size_t length = 99;
    char* utf8 = ConvertWholeToUtf8(c.code, c.in.data(), c.in.size(), &length);
    ASSERT_NE(utf8, nullptr) << c.code;
    EXPECT_EQ(std::string(utf8, length), c.utf8) << c.code;
    std::free(utf8);
  }
  EXPECT_EQ(ConvertWholeToUtf8(kKernelEncodingCount, "a", 1, nullptr), nullptr);
}

TEST(KernelEncoding, NamesOfTheCodes) {
  for (int32_t code = 1; code < kKernelEncodingCount; ++code) {
    const char* name = GetEncodingName(code);
    ASSERT_NE(name, nullptr) << code;
    EXPECT_EQ(FindEncodingByName(name), code) << name;
    EXPECT_TRUE(IsEncodingAvailable(code)) << name;
  }
  EXPECT_EQ(FindEncodingByName("utf-8"), KE_UTF8);
  EXPECT_EQ(FindEncodingByName("cp1251"), KE_WINDOWS_1251);
  EXPECT_EQ(FindEncodingByName("x-mac-cyrillic"), KE_MAC_CYRILLIC);
  EXPECT_EQ(FindEncodingByName("UTF-16"), -1);
  EXPECT_EQ(FindEncodingByName(""), -1);
  EXPECT_EQ(FindEncodingByName(nullptr), -1);
  EXPECT_EQ(GetEncodingName(kKernelEncodingCount), nullptr);
  EXPECT_TRUE(IsStatefulEncoding(KE_ISO_2022_KR));
  EXPECT_FALSE(IsStatefulEncoding(KE_EUC_KR));
  EXPECT_TRUE(IsDecodedWhole(KE_HZ_GB_2312));
  EXPECT_TRUE(IsDecodedWhole(KE_WINDOWS_1258));
  EXPECT_FALSE(IsDecodedWhole(KE_WINDOWS_1252));
}

// Running out of output room is no bad character; the retry must give up
// instead of replacing the same place forever.
TEST(KernelEncoding, RetryStopsWhenTheOutputIsFull) {
  std::vector<uint8_t> in = Bytes("abcdefghijklmnop");
  size_t inCount = in.size();
  uint32_t out[4];
  size_t outCount = sizeof(out);
  ConvertEncodingRetry(KE_UTF8, KE_UCS4LE, in.data(), &inCount, out, &outCount);
  EXPECT_EQ(inCount, 4u);
  EXPECT_EQ(outCount, 16u);
  EXPECT_EQ(in, Bytes("abcdefghijklmnop"));

  size_t badCount = 3;
  EXPECT_EQ(ConvertEncodingRetry(kKernelEncodingCount, KE_UTF8, in.data(), &badCount, out, &outCount),
            static_cast<size_t>(-1));
  EXPECT_EQ(badCount, 3u);
}

TEST(KernelEncoding, LengthsAndWidths) {
  const uint8_t le[] = {'a', 0, 0, 'b', 0, 0};
  EXPECT_EQ(EncodedByteLength(le, KE_UTF16LE), 4u);  // the zero unit is 16-bit aligned
  EXPECT_EQ(EncodedByteLength(le, KE_UTF8), 1u);
  const uint32_t ucs4[] = {0x4E2D, 0x100, 0};
  EXPECT_EQ(EncodedByteLength(ucs4, KE_UCS4LE), 8u);
  EXPECT_EQ(EncodedByteLength(nullptr, KE_UTF8), 0u);

  EXPECT_EQ(EncodedCharCount(9, KE_UTF16BE), 4u);
  EXPECT_EQ(EncodedCharCount(9, KE_UCS4LE), 2u);
  EXPECT_EQ(EncodedCharCount(9, KE_GB18030), 9u);

  const int32_t kMax[] = {6, 4, 2, 6, 2, 2, 4, 6, 1, 4};
  for (int32_t code = 0; code < 10; ++code) EXPECT_EQ(GetMaxCharBytes(code), kMax[code]) << code;
  EXPECT_EQ(GetMaxCharBytes(KE_WINDOWS_1251), 1);
  EXPECT_EQ(GetMaxCharBytes(KE_EUC_JP), 3);
  EXPECT_EQ(GetMaxCharBytes(KE_EUC_TW), 4);
  EXPECT_EQ(GetMaxCharBytes(kKernelEncodingCount), 6);
  EXPECT_EQ(GetMaxCharBytes(-1), 6);
}

// Converters are pooled; threads converting at once must not share one.
TEST(KernelEncoding, ConcurrentConversions) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 300;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      const wchar_t* text = (t % 2) != 0 ? L"\u4e2d\u6587\U0001D11E" : L"\u65e5\u672c\u8a9e";
      const int32_t code = (t % 3 == 0) ? KE_GB18030 : KE_UTF16BE;
      for (int i = 0; i < kRounds; ++i) {
        char* bytes = WideToEncoded(text, code);
        wchar_t* back = bytes != nullptr ? EncodedToWide(bytes, code) : nullptr;
        if (back == nullptr || std::wcscmp(back, text) != 0) ++failures[t];
        std::free(back);
        std::free(bytes);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
