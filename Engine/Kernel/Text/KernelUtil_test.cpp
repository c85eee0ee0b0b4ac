#include "Engine/Kernel/Text/Header/KernelUtil.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string TempPath(const char* name) { return ::testing::TempDir() + "kernel_util_" + name; }

void WriteFile(const std::string& path, const std::string& content) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), f), content.size());
  std::fclose(f);
}

TEST(KernelUtilFiles, ReadWholeFilePadsWithZerosAndRefusesEmptyFiles) {
  const std::string path = TempPath("data.bin");
  WriteFile(path, std::string("ab\0cd", 5));
  uint8_t* data = nullptr;
  int64_t length = 0;
  ASSERT_TRUE(ReadWholeFile(path.c_str(), &data, &length));
  ASSERT_EQ(length, 5);
  EXPECT_EQ(std::memcmp(data, "ab\0cd", 5), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(data[5 + i], 0) << i;
  std::free(data);
  EXPECT_EQ(GetFileSize(path.c_str()), 5);
  EXPECT_TRUE(FileExists(path.c_str()));

  const std::string empty = TempPath("empty.bin");
  WriteFile(empty, "");
  data = nullptr;
  EXPECT_FALSE(ReadWholeFile(empty.c_str(), &data, &length));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(GetFileSize(empty.c_str()), 0);

  const std::string missing = TempPath("missing.bin");
  EXPECT_FALSE(ReadWholeFile(missing.c_str(), &data, &length));
  EXPECT_FALSE(ReadWholeFile(nullptr, &data, &length));
  EXPECT_FALSE(ReadWholeFile(path.c_str(), nullptr, &length));
  EXPECT_EQ(GetFileSize(missing.c_str()), -1);
  EXPECT_EQ(GetFileSize(nullptr), -1);
  EXPECT_FALSE(FileExists(missing.c_str()));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists(nullptr));
  EXPECT_TRUE(FileExists(::testing::TempDir().c_str()));  // directories count
  std::remove(path.c_str());
  std::remove(empty.c_str());
}

TEST(KernelUtilFiles, FileNameFromPath) {
  const struct {
    const wchar_t* path;
    const wchar_t* name;
  } kCases[] = {
      {L"a/b/c.txt", L"c.txt"},
      {L"name", L"name"},
      {L"dir/", L""},
      {L"/abs/\u4e2d\u6587.epub", L"\u4e2d\u6587.epub"},
  };
  for (const auto& c : kCases) {
    UnicodeString out(L"previous");
    EXPECT_EQ(GetFileNameFromPath(c.path, &out), 0);
    EXPECT_TRUE(out == c.name) << out.GetUtf8();
  }
  UnicodeString out;
  EXPECT_EQ(GetFileNameFromPath(nullptr, &out), 6);
  EXPECT_EQ(GetFileNameFromPath(L"a/b", nullptr), 6);
}

TEST(KernelUtilFiles, FileExtUpper) {
  wchar_t out[32] = L"untouched";
  GetFileExtUpper(UnicodeString(L"dir.v2/book.epub"), 32, out);
  EXPECT_STREQ(out, L"EPUB");
  GetFileExtUpper(UnicodeString(L"x.t\u00e9xt"), 32, out);
  EXPECT_STREQ(out, L"T\u00e9XT");  // only ASCII letters change

  wcscpy(out, L"untouched");
  GetFileExtUpper(UnicodeString(L"README"), 32, out);
  EXPECT_STREQ(out, L"untouched");
  GetFileExtUpper(UnicodeString(), 32, out);
  EXPECT_STREQ(out, L"untouched");

  GetFileExtUpper(UnicodeString(L"a.jpeg"), 3, out);  // bounded copy
  EXPECT_STREQ(out, L"JP");
}

TEST(KernelUtilFiles, ExecutableDirHoldsTheRunningProgram) {
  char dir[4096];
  GetExecutableDir(dir, sizeof(dir));
  const size_t len = std::strlen(dir);
  ASSERT_GT(len, 0u);
  EXPECT_EQ(dir[len - 1], '/');
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  EXPECT_EQ(std::strncmp(dir, exe, len), 0);
  EXPECT_EQ(std::strchr(exe + len, '/'), nullptr);

  char tiny[4] = "xyz";
  GetExecutableDir(tiny, sizeof(tiny));
  EXPECT_STREQ(tiny, "");
}

TEST(KernelUtilStrings, SafeStrCopy) {
  char buf[8];
  EXPECT_EQ(SafeStrCopy(buf, "abcdef", 4), 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(SafeStrCopy(buf, "abcdef", 1), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(SafeStrCopy(buf, "ab", 8), 2);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(SafeStrCopy(buf, "ab", 0), -1);
  EXPECT_EQ(SafeStrCopy(nullptr, "ab", 8), -1);
  EXPECT_EQ(SafeStrCopy(buf, nullptr, 8), -1);

  wchar_t wbuf[4];
  EXPECT_EQ(SafeWcsCopy(wbuf, L"\u4e2d\u6587xyz", 4), 3);
  EXPECT_STREQ(wbuf, L"\u4e2d\u6587x");
  EXPECT_EQ(SafeWcsCopy(wbuf, L"abc", 1), 0);
  EXPECT_STREQ(wbuf, L"");
  wbuf[0] = L'k';
  EXPECT_EQ(SafeWcsCopy(wbuf, L"abc", 0), 0);  // no room, nothing written
  EXPECT_EQ(wbuf[0], L'k');
}

TEST(KernelUtilStrings, SafeStrCat) {
  const struct {
    const char* start;
    size_t capacity;
    const char* src;
    size_t srcLength;
    int64_t result;
    const char* end;
  } kCases[] = {
      {"ab", 8, "cd", 0, 2, "abcd"},    // whole source
      {"ab", 8, "cdef", 2, 2, "abcd"},  // bounded by the given length
      {"ab", 8, "cd", 5, 2, "abcd"},    // stops at the source's NUL
      {"ab", 5, "cdef", 0, 2, "abcd"},  // bounded by the capacity
      {"abcd", 5, "e", 0, -1, "abcd"},  // already full
      {"", 1, "e", 0, -1, ""},          // no room at all
      {"", 4, "", 0, 0, ""},            // nothing to append
  };
  for (const auto& c : kCases) {
    char buf[16];
    std::strcpy(buf, c.start);
    EXPECT_EQ(SafeStrCat(buf, c.capacity, c.src, c.srcLength), c.result) << c.start << "+" << c.src;
    EXPECT_STREQ(buf, c.end);
  }
  char buf[4] = "ab";
  EXPECT_EQ(SafeStrCat(buf, 0, "c", 0), -1);
  EXPECT_EQ(SafeStrCat(nullptr, 4, "c", 0), -1);
  EXPECT_EQ(SafeStrCat(buf, 4, nullptr, 0), -1);

  wchar_t wbuf[6] = L"\u4e2d";
  EXPECT_EQ(SafeWcsCat(wbuf, 6, L"\u6587abcdef", 0), 4);
  EXPECT_STREQ(wbuf, L"\u4e2d\u6587abc");
  EXPECT_EQ(SafeWcsCat(wbuf, 6, L"x", 0), -1);
}

TEST(KernelUtilStrings, CaseMappingAndComparison) {
  char narrow[] = "AbZ\xC3\x89";
  StrToLowerAscii(narrow);
  EXPECT_STREQ(narrow, "abz\xC3\x89");
  wchar_t wide[] = L"aBz\u00e9\u4e2d";
  WcsToUpperAscii(wide);
  EXPECT_STREQ(wide, L"ABZ\u00e9\u4e2d");
  WcsToLowerAscii(wide);
  EXPECT_STREQ(wide, L"abz\u00e9\u4e2d");
  StrToLowerAscii(nullptr);
  WcsToUpperAscii(nullptr);
  WcsToLowerAscii(nullptr);

  EXPECT_EQ(WcsCaseCompare(L"Hello", L"hELLO"), 0);
  EXPECT_LT(WcsCaseCompare(L"abc", L"ABD"), 0);
  EXPECT_GT(WcsCaseCompare(L"abcd", L"ABC"), 0);
  EXPECT_EQ(WcsCaseCompare(L"ab", L"abc"), -'c');
  EXPECT_EQ(WcsCaseCompare(nullptr, L"x"), 0);
  EXPECT_EQ(WcsCaseCompare(L"x", nullptr), 0);
  EXPECT_NE(WcsCaseCompare(L"\u4e2d", L"\u6587"), 0);
  EXPECT_EQ(WcsNCaseCompare(L"EPUBx", L"epuby", 4), 0);
  EXPECT_NE(WcsNCaseCompare(L"EPUBx", L"epuby", 5), 0);
  EXPECT_EQ(WcsNCaseCompare(L"a", L"b", 0), 0);

  EXPECT_TRUE(IsWcsEmpty(nullptr));
  EXPECT_TRUE(IsWcsEmpty(L""));
  EXPECT_FALSE(IsWcsEmpty(L" "));
}

TEST(KernelUtilNumbers, FastF2A) {
  const struct {
    double value;
    uint32_t digits;
    size_t size;
    const char* text;
  } kCases[] = {
      {3.14159, 2, 32, "3.14"},
      {2.5, 2, 32, "2.5"},
      {0.05, 3, 32, "0.05"},
      {2.5, 0, 32, "3"},  // rounded half up
      {-1.25, 1, 32, "-1.3"},
      {100, 2, 32, "100"},
      {0, 4, 32, "0"},
      {-0.001, 2, 32, "-0"},  // the sign is written before rounding
      {0.333333333, 3, 32, "0.333"},
      {1.23456789, 9, 32, "1.234568"},  // at most 6 digits
      {3.14, 2, 4, ""},                 // needs 5 bytes
      {3.14, 2, 5, "3.14"},
      {-3.14, 2, 5, ""},
      {-1, 0, 2, ""},
      {1e20, 0, 32, ""},  // beyond 64 bits
  };
  for (const auto& c : kCases) {
    char buf[32];
    std::memset(buf, 'x', sizeof(buf));
    FastF2A(c.value, buf, c.size, c.digits);
    EXPECT_STREQ(buf, c.text) << c.value << " digits " << c.digits << " size " << c.size;
  }
  FastF2A(1.0, nullptr, 8, 2);
}

void ExpectMatrix(const QV_MATRIX& m, float a, float b, float c, float d, float e, float f) {
  EXPECT_NEAR(m.a, a, 1e-5);
  EXPECT_NEAR(m.b, b, 1e-5);
  EXPECT_NEAR(m.c, c, 1e-5);
  EXPECT_NEAR(m.d, d, 1e-5);
  EXPECT_NEAR(m.e, e, 1e-5);
  EXPECT_NEAR(m.f, f, 1e-5);
}

TEST(KernelUtilNumbers, AffineMatrices) {
  QV_MATRIX m;
  MakeAffineMatrix(&m, 2, 0, 0, 3, 5, 6);
  ExpectMatrix(m, 2, 0, 0, 3, 5, 6);
  MakeAffineMatrix(&m, 1, kPi / 2, 0, 1, 0, 0);  // quarter turn
  ExpectMatrix(m, 0, 1, -1, 0, 0, 0);
  MakeAffineMatrix(&m, 1, 0, kPi / 4, 1, 0, 0);  // 45 degree shear
  ExpectMatrix(m, 1, 0, 1, 1, 0, 0);
  MakeAffineMatrix(nullptr, 1, 0, 0, 1, 0, 0);

  const QV_MATRIX move = {1, 0, 0, 1, 1, 0};
  const QV_MATRIX scale = {2, 0, 0, 2, 0, 0};
  ExpectMatrix(MultiplyAffineMatrix(&move, &scale), 2, 0, 0, 2, 2, 0);
  ExpectMatrix(MultiplyAffineMatrix(&scale, &move), 2, 0, 0, 2, 1, 0);

  const QV_MATRIX m2 = {2, 0, 0, 2, 10, 20};
  QV_MATRIX inv;
  ASSERT_TRUE(InvertAffineMatrix(&m2, &inv));
  ExpectMatrix(inv, 0.5f, 0, 0, 0.5f, -5, -10);
  const QV_MATRIX skew = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(InvertAffineMatrix(&skew, &inv));
  ExpectMatrix(MultiplyAffineMatrix(&skew, &inv), 1, 0, 0, 1, 0, 0);
  inv = skew;
  ASSERT_TRUE(InvertAffineMatrix(&inv, &inv));  // in place
  ExpectMatrix(MultiplyAffineMatrix(&skew, &inv), 1, 0, 0, 1, 0, 0);

  const QV_MATRIX singular = {1, 2, 2, 4, 0, 0};
  EXPECT_FALSE(InvertAffineMatrix(&singular, &inv));
  EXPECT_FALSE(InvertAffineMatrix(&m2, nullptr));
}

TEST(KernelUtilLanguages, TagsAndVersion) {
  const struct {
    const char* tag;
    int32_t id;
  } kCases[] = {
      {"de", 1},      {"EN", 2},      {"it", 3},    {"ja", 4},    {"Ko", 5}, {"ru", 6}, {"zh", 7},
      {"zh-hans", 8}, {"ZH-hant", 9}, {"zh-TW", 0}, {"en-US", 0}, {"", 0},   {"z", 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(LanguageTagToId(c.tag), c.id) << c.tag;
  EXPECT_EQ(LanguageTagToId(nullptr), 0);
  EXPECT_STREQ(GetKernelVersion(), "1.0.6.5547");
  const uint8_t kColor[8] = {255, 255, 255, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(g_qvPageColorKey, kColor, 8), 0);
}

}  // namespace
