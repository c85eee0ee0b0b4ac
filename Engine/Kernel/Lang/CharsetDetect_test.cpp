#include "Engine/Kernel/Lang/Header/CharsetDetect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/KernelEncoding.h"

namespace {

// A memory stream over `bytes`, optionally claiming it cannot seek.
class TestStream final : public IQvStream {
 public:
  TestStream(std::string bytes, bool seekable) : bytes_(std::move(bytes)), seekable_(seekable) {
    inner_.reset(CreateMemoryStream(bytes_.data(), static_cast<int64_t>(bytes_.size()),
                                    static_cast<int64_t>(bytes_.size())));
    if (inner_ != nullptr) inner_->Open(QV_STATE_READ);
  }
  int32_t GetKind() override { return inner_->GetKind(); }
  IQvStream* Clone() override { return nullptr; }
  int32_t Reserved4() override { return 0; }
  int32_t Open(int32_t mode) override { return inner_->Open(mode); }
  int32_t Close() override { return inner_->Close(); }
  int32_t GetState() override { return inner_->GetState(); }
  int32_t GetImageInfo(CodecOutputInfo* info) override { return inner_->GetImageInfo(info); }
  int64_t Tell() override { return inner_->Tell(); }
  int64_t GetSize() override { return inner_->GetSize(); }
  bool IsEOF() override { return inner_->IsEOF(); }
  int32_t Seek(int64_t offset, int32_t origin) override {
    ++seeks_;
    return inner_->Seek(offset, origin);
  }
  bool CanSeek() override { return seekable_; }
  int32_t Rewind() override { return inner_->Rewind(); }
  int32_t SkipByte() override { return inner_->SkipByte(); }
  int32_t Read(void* buffer, int64_t length, int64_t* count) override {
    ++reads_;
    return inner_->Read(buffer, length, count);
  }
  int32_t ReadByte() override { return inner_->ReadByte(); }
  int32_t PeekByte() override { return inner_->PeekByte(); }
  int32_t ReadAll(uint8_t** data, int64_t* length) override {
    return inner_->ReadAll(data, length);
  }
  int32_t Write(const void* data, int64_t length) override { return inner_->Write(data, length); }
  int32_t WriteByte(uint8_t byte) override { return inner_->WriteByte(byte); }
  int32_t Reserved22() override { return 0; }
  int32_t Reserved23() override { return 0; }

  int reads_ = 0;
  int seeks_ = 0;

 private:
  std::string bytes_;
  bool seekable_;
  std::unique_ptr<IQvStream> inner_;
};

int32_t Detect(const std::string& bytes) {
  TestStream s(bytes, true);
  return DetectStreamEncoding(&s);
}

std::string Repeat(const std::string& unit, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

// 中文 in a few encodings, repeated so that the detector has enough to go on.
const std::string kChineseUtf8 = Repeat("\xE4\xB8\xAD\xE6\x96\x87\xE7\x9A\x84\xE4\xB9\xA6", 40);

TEST(CharsetDetectTest, ByteOrderMarksAndEmptyInput) {
  struct Case {
    const char* what;
    std::string bytes;
    int32_t expected;
  } cases[] = {
      {"empty stream", "", KE_GB18030},
      {"UTF-8 mark",
       "\xEF\xBB\xBF"
       "abc",
       KE_UTF8},
      {"UTF-16LE mark",
       std::string("\xFF\xFE"
                   "a\0b\0",
                   6),
       KE_UTF16LE},
      {"UTF-16BE mark", std::string("\xFE\xFF\0a\0b", 6), KE_UTF16BE},
      {"UTF-32LE mark is no UTF-16", std::string("\xFF\xFE\0\0a\0\0\0", 8), KE_UCS4LE},
      {"UTF-32BE mark", std::string("\0\0\xFE\xFF\0\0\0a", 8), KE_UCS4BE},
      {"UTF-16LE without a mark", Repeat(std::string("a\0", 2), 20), KE_UTF16LE},
      {"UTF-16BE without a mark", Repeat(std::string("\0a", 2), 20), KE_UTF16BE},
      {"UTF-8 text", kChineseUtf8, KE_UTF8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Detect(c.bytes), c.expected) << c.what;
  }
}

TEST(CharsetDetectTest, PureAsciiIsReadToTheEnd) {
  std::string ascii = Repeat("plain ASCII text, nothing else. ", 200);  // 6400 bytes
  TestStream s(ascii, false);
  EXPECT_EQ(DetectStreamEncoding(&s), KE_GB18030);
  EXPECT_EQ(s.Tell(), static_cast<int64_t>(ascii.size()));
  EXPECT_EQ(s.seeks_, 0);
}

TEST(CharsetDetectTest, NonAsciiAfterLongAsciiPrefixIsStillSeen) {
  // The first chunks hold only ASCII; the library must not stay on that.
  std::string text = Repeat("A header line in ASCII only.\n", 100) + kChineseUtf8;
  EXPECT_EQ(Detect(text), KE_UTF8);
}

TEST(CharsetDetectTest, StreamPosition) {
  std::string text = Repeat("ascii ", 10) + "\xEF\xBB\xBF" + kChineseUtf8;
  {
    TestStream s(text, true);
    ASSERT_EQ(s.Seek(60, 0), QV_STREAM_OK);  // just at the mark
    EXPECT_EQ(DetectStreamEncoding(&s), KE_UTF8);
    EXPECT_EQ(s.Tell(), 60);
  }
  {
    TestStream s(text, false);
    EXPECT_EQ(DetectStreamEncoding(&s), KE_UTF8);
    EXPECT_EQ(s.Tell(), static_cast<int64_t>(std::min<size_t>(text.size(), 1024)));
  }
  EXPECT_EQ(DetectStreamEncoding(nullptr), KE_GB18030);
}

TEST(CharsetDetectTest, DetectionStopsAtTheFirstReport) {
  std::string text = kChineseUtf8 + Repeat("x", 10000);
  TestStream s(text, true);
  EXPECT_EQ(DetectStreamEncoding(&s), KE_UTF8);
  EXPECT_EQ(s.reads_, 1);
}

TEST(CharsetDetectTest, CharsetNames) {
  struct Case {
    const char* name;
    int32_t code;
  } cases[] = {
      {"UTF-8", 7},     {"utf-8", 7},     {"UTF-16LE", 4},   {"UTF-16BE", 5},
      {"gb18030", 1},   {"GB18030", 1},   {"Big5", 2},       {"BIG5", 2},
      {"Shift_JIS", 3}, {"SHIFT_JIS", 3}, {"ISO-8859-1", 8}, {"WINDOWS-1252", 12},
      {"EUC-JP", 44},   {"UHC", 46},      {"koi8-r", 38},    {"MAC-CYRILLIC", 40},
      {"ISO-2022-JP", 49}, {"UTF-16", 1}, {"GEORGIAN-PS", 1}, {"", 1}, {nullptr, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MapCharsetName(c.name), c.code) << (c.name ? c.name : "(null)");
  }
}

std::vector<std::string> g_warnings;
void KeepWarning(const char* message) { g_warnings.emplace_back(message); }

TEST(CharsetDetectTest, CharsetsNothingConvertsFallBackWithAWarning) {
  g_warnings.clear();
  SetCharsetWarningSink(&KeepWarning);
  EXPECT_EQ(CodeOfNamedCharset("WINDOWS-1251"), KE_WINDOWS_1251);
  EXPECT_EQ(CodeOfNamedCharset("VISCII"), KE_VISCII);  // through iconv
  EXPECT_TRUE(g_warnings.empty());
  // A name newer detector libraries give, for which there is no code here.
  EXPECT_EQ(CodeOfNamedCharset("GEORGIAN-PS"), KE_GB18030);
  EXPECT_EQ(CodeOfNamedCharset(nullptr), KE_GB18030);
  SetCharsetWarningSink(nullptr);
  ASSERT_EQ(g_warnings.size(), 2u);
  EXPECT_NE(g_warnings[0].find("GEORGIAN-PS"), std::string::npos);
}

// The Chinese, Japanese and Korean verdict stands; a single-byte one goes to
// the pass with every language's probers, which reads a larger sample.
TEST(CharsetDetectTest, FullPassForSingleByteText) {
  // "Привет, мир! " in Windows-1251, enough of it for the statistics.
  const std::string cyrillic = Repeat("\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0! \xd7\xf2\xee "
                                      "\xed\xee\xe2\xee\xe3\xee? ", 300);
  TestStream s(cyrillic, false);
  EXPECT_EQ(DetectStreamEncoding(&s), KE_WINDOWS_1251);
  EXPECT_GT(s.reads_, 1);  // read on past the first chunk for the sample
  EXPECT_EQ(Detect(kChineseUtf8), KE_UTF8);
  // GB18030 Chinese is judged by the first pass alone.
  const std::string gb = Repeat("\xd6\xd0\xce\xc4\xb5\xc4\xca\xe9", 60);
  TestStream g(gb, true);
  EXPECT_EQ(DetectStreamEncoding(&g), KE_GB18030);
  EXPECT_EQ(g.reads_, 1);
  // Four Chinese characters are too few for the full pass's statistics; a
  // single-byte verdict on them does not overrule GB18030.
  EXPECT_EQ(Detect("\xc0\xcf\xb6\xc9\xb4\xac\xc3\xbf"), KE_GB18030);
  // A short Western text keeps its code page: its accented letters stand alone.
  const int32_t french = Detect("Un caf\xe9 pr\xe8s de la mairie.");
  EXPECT_TRUE(french == KE_LATIN1 || french == KE_WINDOWS_1252) << french;
}

// The code pages told by the bytes where look-alikes differ keep off text of
// the look-alikes: Windows-1252 with curly quotes, dashes and an ellipsis
// (letters in IBM865), Latin-1 with fractions and an acute accent used as
// an apostrophe (Latin-9's Œ œ Ÿ Ž), and the same words with euros.
TEST(CharsetDetectTest, LettersThatDifferDecideBetweenLookAlikes) {
  EXPECT_EQ(Detect(Repeat("Wait\x85 \x93Yes\x94 \x96 it\x92s here. The boat is old and slow.\n",
                          32)),
            KE_WINDOWS_1252);
  const std::string recipe =
      Repeat("Mezcle 1\xbd tazas de az\xfa" "car con \xbc de leche; it\xb4s caf\xe9 time. ", 40);
  const int32_t fractions = Detect(recipe);
  EXPECT_TRUE(fractions == KE_WINDOWS_1252 || fractions == KE_LATIN1) << fractions;
  EXPECT_EQ(Detect(Repeat("El caf\xe9 cuesta 2 \xa4 y el t\xe9 3\xa4, se\xf1or. ", 40)),
            KE_ISO_8859_15);
}

TEST(CharsetDetectTest, SmallConversions) {
  EXPECT_EQ(GetWindowsCharset(0), 0);
  EXPECT_EQ(GetWindowsCharset(1), 134);
  EXPECT_EQ(GetWindowsCharset(2), 136);
  EXPECT_EQ(GetWindowsCharset(3), 0);
  EXPECT_EQ(GetWindowsCharset(-1), 0);
  EXPECT_EQ(ToLigareFontMode(0), 0);
  EXPECT_EQ(ToLigareFontMode(5), 5);
  EXPECT_EQ(ToLigareFontMode(6), 0);
  EXPECT_EQ(ToLigareFontMode(-1), 0);
  constexpr QV_BOX q(1, 2, 3, 4);
  constexpr LG_BOX l(5, 6, 7, 8);
  EXPECT_EQ(q.x0 + q.y0 * 10 + q.x1 * 100 + q.y1 * 1000, 4321);
  EXPECT_EQ(l.X0 + l.Y0 * 10 + l.X1 * 100 + l.Y1 * 1000, 8765);
}

// Expected code for each corpus file, from the encoding in its name
// (language_encoding[.ext]); pure ASCII reads as GB18030.
int32_t ExpectedForCorpusName(std::string name) {
  name = name.substr(name.find('_') + 1);
  for (const char* ext : {".txt", ".smi"}) {
    if (name.size() > 4 && name.ends_with(ext)) name.resize(name.size() - 4);
  }
  std::erase(name, '.');
  const int32_t code = FindEncodingByName(name.c_str());
  return code >= 0 ? code : KE_GB18030;
}

TEST(CharsetDetectTest, CorpusFiles) {
  std::filesystem::path dir = std::filesystem::path(SORVEL_CORPUS) / "txt";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string name = entry.path().filename().string();
    EXPECT_EQ(Detect(bytes), ExpectedForCorpusName(name)) << name;
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
