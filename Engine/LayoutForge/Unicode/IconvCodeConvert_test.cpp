#include "Engine/LayoutForge/Unicode/Header/IconvCodeConvert.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Bytes(const wchar_t* text, int32_t type) {
  std::unique_ptr<char[]> out(IconvCodeConvert::WideToMultiByte(text, type));
  return out ? std::string(out.get()) : std::string("<null>");
}

std::wstring Wide(const char* text, int32_t type) {
  std::unique_ptr<wchar_t[]> out(IconvCodeConvert::MultiByteToWide(text, type));
  return out ? std::wstring(out.get()) : std::wstring(L"<null>");
}

TEST(IconvCodeConvertTest, WideToMultiByte) {
  EXPECT_EQ("\xD6\xD0\xCE\xC4", Bytes(L"中文", LG_CODECONVERT_GBK));
  EXPECT_EQ("\xA4\xA4\xA4\xE5", Bytes(L"中文", LG_CODECONVERT_BIG5));
  EXPECT_EQ("中文", Bytes(L"中文", LG_CODECONVERT_DEFAULT));
  EXPECT_EQ("中文", Bytes(L"中文", 7));  // an unknown type is the default
  EXPECT_EQ("", Bytes(L"", LG_CODECONVERT_UTF8));
  EXPECT_EQ(nullptr, IconvCodeConvert::WideToMultiByte(nullptr, LG_CODECONVERT_UTF8));
  // Not in GBK, and not a character at all.
  EXPECT_EQ("<null>", Bytes(L"\U0001F600", LG_CODECONVERT_GBK));
  const wchar_t bad[] = {L'a', static_cast<wchar_t>(0x110000), 0};
  const wchar_t surrogate[] = {L'a', static_cast<wchar_t>(0xD800), 0};
  EXPECT_EQ("<null>", Bytes(surrogate, LG_CODECONVERT_DEFAULT));
  EXPECT_EQ("<null>", Bytes(bad, LG_CODECONVERT_UTF8));
  // Ten four-byte characters are more than the first buffer holds.
  std::wstring smp(10, L'\U00020000');
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += "\xF0\xA0\x80\x80";
  EXPECT_EQ(expected, Bytes(smp.c_str(), LG_CODECONVERT_UTF8));
  // The failures above left no state behind.
  EXPECT_EQ("\xD6\xD0", Bytes(L"中", LG_CODECONVERT_GBK));
}

TEST(IconvCodeConvertTest, MultiByteToWide) {
  EXPECT_EQ(L"abc", Wide("abc", LG_CODECONVERT_DEFAULT));
  EXPECT_EQ(L"abc", Wide("abc", 7));
  EXPECT_EQ(L"中文", Wide("\xD6\xD0\xCE\xC4", LG_CODECONVERT_GBK));
  EXPECT_EQ(L"中文", Wide("\xA4\xA4\xA4\xE5", LG_CODECONVERT_BIG5));
  EXPECT_EQ(L"\U00020000x", Wide("\xF0\xA0\x80\x80x", LG_CODECONVERT_UTF8));
  EXPECT_EQ(L"", Wide("", LG_CODECONVERT_UTF8));
  EXPECT_EQ(nullptr, IconvCodeConvert::MultiByteToWide(nullptr, LG_CODECONVERT_UTF8));
  EXPECT_EQ(L"<null>", Wide("ab\xC3\x28", LG_CODECONVERT_UTF8));
  EXPECT_EQ(L"<null>", Wide("ab\xE4\xB8", LG_CODECONVERT_DEFAULT));  // cut short
  EXPECT_EQ(L"ok", Wide("ok", LG_CODECONVERT_UTF8));
}

TEST(IconvCodeConvertTest, ConvertSlots) {
  char text[] = "x";
  char* in = text;
  size_t inLeft = 1;
  char buffer[8];
  char* out = buffer;
  size_t outLeft = sizeof buffer;
  for (int32_t slot : {10, -1, 1000}) {
    EXPECT_EQ(static_cast<size_t>(-1), IconvCodeConvert::Convert(slot, &in, &inLeft, &out, &outLeft));
    EXPECT_EQ(text, in);
    EXPECT_EQ(1u, inLeft);
    EXPECT_EQ(buffer, out);
    EXPECT_EQ(sizeof buffer, outLeft);
  }
  // UTF-8 to UTF-8 passes the bytes through.
  EXPECT_EQ(0u, IconvCodeConvert::Convert(8, &in, &inLeft, &out, &outLeft));
  EXPECT_EQ(0u, inLeft);
  EXPECT_EQ(1, out - buffer);
  EXPECT_EQ('x', buffer[0]);
}

TEST(IconvCodeConvertTest, ThreadsConvertAtOnce) {
  constexpr int kThreads = 8;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      const int32_t type = t % 4;
      const bool cjk = type == LG_CODECONVERT_GBK || type == LG_CODECONVERT_BIG5;
      std::wstring text = cjk ? L"中文字" : L"abc\u00E9\U00020000";
      text += static_cast<wchar_t>(L'0' + t);
      for (int i = 0; i < 300; ++i) {
        std::unique_ptr<char[]> bytes(IconvCodeConvert::WideToMultiByte(text.c_str(), type));
        std::unique_ptr<wchar_t[]> back(
            bytes ? IconvCodeConvert::MultiByteToWide(bytes.get(), type) : nullptr);
        if (!back || text != back.get()) ++failures[t];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(std::vector<int>(kThreads, 0), failures);
}

}  // namespace
