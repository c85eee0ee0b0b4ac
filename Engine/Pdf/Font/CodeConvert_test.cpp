// Code pages, the CID tables and the legacy code maps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/CodeConvert.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"

namespace {

// Points the resource directory at the build's resources for the tests that
// read the shipped tables, and back to what it was afterwards.
class ResourceDirScope {
 public:
  explicit ResourceDirScope(const std::string& dir) : saved_(GetPdfResourceRoot()) { Set(dir); }
  ~ResourceDirScope() { Set(saved_); }
  static void Set(const std::string& dir) {
    UnicodeString text;
    text.SetUtf8(dir.c_str());
    SetPdfResourceDir(text);
  }

 private:
  std::string saved_;
};

struct Converter {
  Converter() : convert(CreateCodeConvert()) {}
  ~Converter() { DestroyCodeConvert(convert); }
  ICodeConvert* operator->() { return convert; }
  ICodeConvert* convert;
};

uint16_t ToUnicode(ICodeConvert* c, int32_t page, int32_t code) {
  uint16_t out = 0xEEEE;
  EXPECT_EQ(c->CharToUnicode(page, code, &out), 2);
  return out;
}

}  // namespace

TEST(CodeConvert, CharToUnicodeAndBack) {
  Converter c;
  ASSERT_NE(c.convert, nullptr);
  struct Case {
    int32_t page, code;
    uint16_t unicode;
  };
  const Case cases[] = {
      {936, 0xA1B0, 0x554A},  // bytes B0 A1: 啊
      {950, 0x41, 0x41},
      {936, 0x80, 0x20AC},    // GB18030 rejects the byte: Windows-1252
      {936, 0x81, 0x81},      // a hole of Windows-1252 maps to itself
      {950, 0xA4A4, 0x4E2D},  // bytes A4 A4: 中
      {0, 0x41, 0x41},
      {932, 0x41C3, 0x0},     // read as UTF-8, C3 41 is no character
  };
  for (const Case& k : cases)
    EXPECT_EQ(ToUnicode(c.convert, k.page, k.code), k.unicode) << k.page << " " << k.code;
  uint16_t out = 0;
  EXPECT_EQ(c->UnicodeToChar(936, 0x554A, &out), 2);
  EXPECT_EQ(out, 0xA1B0);
  EXPECT_EQ(c->UnicodeToChar(936, 'A', &out), 1);
  EXPECT_EQ(out, 'A');
  EXPECT_EQ(c->UnicodeToChar(936, 0, &out), 0);
  EXPECT_EQ(c->UnicodeToChar(950, 0x554A + 0x100000, &out), 0);
}

TEST(CodeConvert, StringSlots) {
  Converter c;
  int32_t codes[8] = {};
  EXPECT_EQ(c->MultiByteToUnicodeArray(936, "A\xB0\xA1" "B", codes, 8), 3);
  EXPECT_EQ(codes[0], 'A');
  EXPECT_EQ(codes[1], 0x554A);
  EXPECT_EQ(codes[2], 'B');
  EXPECT_EQ(c->MultiByteToUnicodeArray(936, "A\xB0\xA1" "B", nullptr, 0), 3);
  EXPECT_EQ(c->MultiByteToUnicodeArray(936, "A\xB0\xA1" "B", codes, 1), 1);
  EXPECT_EQ(c->MultiByteToUnicodeArray(936, nullptr, codes, 8), -1);
  EXPECT_EQ(c->MultiByteToUnicodeArray(936, "A", codes, -1), -1);
  uint8_t utf16[8] = {};
  EXPECT_EQ(c->MultiByteToUtf16Bytes(936, "\xB0\xA1" "A", utf16, 8), 4);
  EXPECT_EQ(utf16[0], 0x4A);
  EXPECT_EQ(utf16[1], 0x55);
  EXPECT_EQ(c->MultiByteToUtf16Bytes(936, "\xB0\xA1" "A", nullptr, 0), 4);
  char* text = nullptr;
  const uint32_t units[] = {'A', 0x554A, 'B'};
  EXPECT_EQ(c->UnicodeToMultiByte(936, units, 3, &text), 4);
  EXPECT_STREQ(text, "A\xB0\xA1" "B");
  std::free(text);
  const uint8_t le[] = {0x4A, 0x55, 'Z', 0, 7};  // a last odd byte is ignored
  EXPECT_EQ(c->Utf16ToMultiByte(936, le, 5, &text), 3);
  EXPECT_STREQ(text, "\xB0\xA1" "Z");
  std::free(text);
  EXPECT_EQ(c->Utf16ToMultiByte(936, le, -2, &text), 0);
  EXPECT_STREQ(text, "");
  std::free(text);
}

TEST(CodeConvert, Utf16AndUtf32) {
  Converter c;
  int32_t points[4] = {};
  const uint32_t pair[] = {0xD83D, 0xDE00, 0};
  EXPECT_EQ(c->Utf16ToUtf32(pair, 4, points), 1);
  EXPECT_EQ(points[0], 0x1F600);
  const uint32_t broken[] = {0xD83D, 0x41, 0};
  EXPECT_EQ(c->Utf16ToUtf32(broken, 4, points), -1);
  uint32_t units[4] = {};
  const int32_t smile[] = {0x1F600, 0};
  EXPECT_EQ(c->Utf32ToUtf16(smile, 2, units), 2);
  EXPECT_EQ(units[0], 0xD83Du);
  EXPECT_EQ(units[1], 0xDE00u);
  const int32_t surrogate[] = {0xD800, 0};
  EXPECT_EQ(c->Utf32ToUtf16(surrogate, 1, units), -1);
  const int32_t tooBig[] = {0x110000};
  EXPECT_EQ(c->Utf32ToUtf16(tooBig, 1, nullptr), -1);
  UnicodeString s;
  const int32_t mixed[] = {'a', 0x1F600, 0};
  EXPECT_EQ(c->Utf32ToUtf16String(mixed, 3, &s), 3);
  EXPECT_EQ(s.GetLength(), 3u);
  EXPECT_EQ(c->Utf16StringToUtf32(s.GetBuffer(), 3, points), 2);
  EXPECT_EQ(points[1], 0x1F600);
}

TEST(CodeConvert, ByteClassesEUNamesAndFullWidth) {
  Converter c;
  EXPECT_TRUE(c->IsGBDoubleByte(0xB0A1));
  EXPECT_TRUE(c->IsGBDoubleByte(0x41A1));
  EXPECT_FALSE(c->IsGBDoubleByte(0x4141));
  EXPECT_TRUE(c->IsBig5DoubleByte(0xA440));
  EXPECT_TRUE(c->IsBig5DoubleByte(0x3040));
  EXPECT_FALSE(c->IsBig5DoubleByte(0xFA30));
  EXPECT_TRUE(c->IsReady());
  for (const char* name : {"EU-BZ", "eu-bz", "Eu-Fx", "EU-HX"}) EXPECT_TRUE(IsEUCMapName(name));
  for (const char* name : {"EU-B", "EU-BZX", "UniGB-UCS2-H", ""}) EXPECT_FALSE(IsEUCMapName(name));
  EXPECT_FALSE(IsEUCMapName(nullptr));
  const std::pair<int32_t, int32_t> fullWidth[] = {
      {0xA3C1, 0x41}, {0xA3A4, 0}, {0xA1A1, 0x20}, {0xA1AB, 0x7E}, {0xA1E7, 0x24},
      {0xAAB1, 0x2E}, {0xAAB2, 0x2D}, {0xA3A1, 0x21}, {0xA3FD, 0x7D}, {0xA3A0, 0}, {0xA3FE, 0}};
  for (auto [code, ascii] : fullWidth) EXPECT_EQ(FullWidthGBToAscii(code), ascii) << code;
}

TEST(CodeConvert, CidTablesLoadFromTheResourceDirectory) {
  ResourceDirScope none("");
  Converter c;
  // No resource directory: empty tables, so 0; a later call retries.
  EXPECT_EQ(ToUnicode(c.convert, kCodePageGB1Cid, 940), 0);
  ResourceDirScope::Set(SORVEL_BINARY_DIR);
  if (!std::filesystem::exists(std::string(SORVEL_BINARY_DIR) +
                               "/Resource/CodeConvert/GB1-CIDToUnicode.dat"))
    GTEST_SKIP() << "poppler-data was not installed when the build was configured";
  EXPECT_EQ(ToUnicode(c.convert, kCodePageGB1Cid, 940), 0x554A);
  EXPECT_EQ(ToUnicode(c.convert, kCodePageGB1Cid, 1), 0x20);
  EXPECT_EQ(ToUnicode(c.convert, kCodePageGB1Cid, 1 << 20), 0);
  EXPECT_EQ(ToUnicode(c.convert, kCodePageCNS1Cid, 595), 0x4E00);
  EXPECT_EQ(ToUnicode(c.convert, kCodePageCNS1Cid, 14000), 0);  // U+200CC does not fit
}

TEST(CodeMap, ReadsRecordsAndBisects) {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("pdf_codemap_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "Resource/CodeConvert");
  {
    std::ofstream(dir / "Resource/CodeConvert/One.dat", std::ios::binary) << "A1B2,0041,\r\n";
    std::ofstream many(dir / "Resource/CodeConvert/Many.dat", std::ios::binary);
    // Out of order on purpose, and one short digit field.
    many << "0300,0003,\r\n0100,0001,\r\n0200,2,   \r\n0400,FFFFF\r\n";
  }
  ResourceDirScope scope(dir.string());
  CodeMap one("One.dat");
  EXPECT_EQ(one.Map(0xA1B2), 0x41);
  EXPECT_EQ(one.Map(0xA1B3), 0);
  CodeMap many("Many.dat");
  EXPECT_EQ(many.Map(0x100), 1);
  EXPECT_EQ(many.Map(0x200), 2);
  EXPECT_EQ(many.Map(0x300), 3);
  EXPECT_EQ(many.Map(0x400), 0xFFFF);
  EXPECT_EQ(many.Map(0x250), 0);
  CodeMap missing("Missing.dat");
  EXPECT_EQ(missing.Map(0x100), 0);
  // The EU table is not shipped: every code gives 0.
  EUCodeToGBK eu;
  EXPECT_EQ(eu.Map(0x2121), 0);
  std::filesystem::remove_all(dir);
}

TEST(CodeMap, SharedInstancesMadeOnceAcrossThreads) {
  std::mutex& mutex = PdfEncodingMutex();
  {
    std::lock_guard<std::mutex> lock(mutex);
    ReleaseCodePageCaches();
  }
  constexpr int kThreads = 8;
  std::vector<ICodeConvert*> converters(kThreads);
  std::vector<EUCodeToGBK*> maps(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      converters[i] = SharedCodeConvert();
      maps[i] = EUCodeToGBK::Instance(mutex);
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_NE(converters[i], nullptr);
    EXPECT_EQ(converters[i], converters[0]);
    EXPECT_NE(maps[i], nullptr);
    EXPECT_EQ(maps[i], maps[0]);
  }
  // No "EUtoGBK.dat" ships: the map answers 0.
  EXPECT_EQ(maps[0]->Map(0x20AC), 0);
  std::lock_guard<std::mutex> lock(mutex);
  ReleaseCodePageCaches();
}

TEST(CodeMap, SharedInstancesComeAndGo) {
  std::mutex& mutex = PdfEncodingMutex();
  PDFDocEncoding* doc = PDFDocEncoding::Instance(mutex);
  EXPECT_EQ(doc, PDFDocEncoding::Instance(mutex));
  EXPECT_NE(EUCodeToGBK::Instance(mutex), nullptr);
  EXPECT_NE(SharedCodeConvert(), nullptr);
  {
    std::lock_guard<std::mutex> lock(mutex);
    ReleaseCodePageCaches();
  }
  EXPECT_NE(PDFDocEncoding::Instance(mutex), nullptr);
  std::lock_guard<std::mutex> lock(mutex);
  ReleaseCodePageCaches();
}
