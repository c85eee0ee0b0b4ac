#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Engine/Kernel/Text/Header/KernelEncoding.h"

namespace {

struct Iter {
  Iter(std::vector<uint8_t> data, int32_t code) : bytes(std::move(data)) {
    it.reset(CreateCharIter(bytes.data(), static_cast<uint32_t>(bytes.size()), code));
  }
  // Byte offset of the iterator's position.
  size_t Offset() const { return static_cast<size_t>(it->Position() - bytes.data()); }

  std::vector<uint8_t> bytes;
  std::unique_ptr<CharIter> it;
};

TEST(CharIter, CreateAndByteOrderMarks) {
  EXPECT_EQ(CreateCharIter("abc", 3, KE_SYSTEM), nullptr);
  EXPECT_EQ(CreateCharIter("abc", 3, kKernelEncodingCount), nullptr);
  EXPECT_EQ(CreateCharIter("abc", 3, -1), nullptr);
  // A byte of an escape-sequence encoding means nothing without what came
  // before: no iterator.
  EXPECT_EQ(CreateCharIter("abc", 3, KE_ISO_2022_JP), nullptr);

  const struct {
    int32_t code;
    std::vector<uint8_t> bytes;
    size_t start;
  } kCases[] = {
      {KE_UTF8, {0xEF, 0xBB, 0xBF, 'a'}, 3},
      {KE_UTF8, {0xEF, 0xBB}, 0},  // too short for a mark
      {KE_UTF16LE, {0xFF, 0xFE, 'a', 0}, 2},
      {KE_UTF16LE, {0xFE, 0xFF, 'a', 0}, 2},  // either mark, whatever the code
      {KE_UTF16BE, {0xFF, 0xFE, 0, 'a'}, 2},
      {KE_UTF16BE, {0, 'a'}, 0},
      {KE_GB18030, {0xEF, 0xBB, 0xBF}, 0},
      {KE_LATIN1, {0xFF, 0xFE}, 0},
  };
  for (const auto& c : kCases) {
    Iter i(c.bytes, c.code);
    ASSERT_NE(i.it, nullptr);
    EXPECT_EQ(i.Offset(), c.start) << "code " << c.code;
  }
  Iter bom({0xEF, 0xBB, 0xBF, 'a'}, KE_UTF8);
  EXPECT_EQ(bom.it->Next(5, nullptr), 1u);
}

// Characters passed by Next(count) and where the position ends.
TEST(CharIter, NextPerEncoding) {
  const struct {
    const char* what;
    int32_t code;
    std::vector<uint8_t> bytes;
    uint32_t count;
    uint32_t passed;
    size_t offset;
  } kCases[] = {
      {"utf8 mixed",
       KE_UTF8,
       {'a', 0xC3, 0xA9, 0xE4, 0xB8, 0xAD, 0xF0, 0x9D, 0x84, 0x9E},
       9,
       4,
       10},
      {"utf8 cut-off lead", KE_UTF8, {0xE4, 0xB8}, 1, 0, 0},
      {"utf8 stray continuation", KE_UTF8, {0x80, 0xFF, 'a'}, 9, 3, 3},
      {"utf8 six-byte lead", KE_UTF8, {0xFC, 1, 2, 3, 4, 5, 'x'}, 9, 2, 7},
      {"utf8 count limit", KE_UTF8, {'a', 'b', 'c'}, 2, 2, 2},
      {"gb four-byte", KE_GB18030, {0x81, 0x30, 0x81, 0x30}, 1, 1, 4},
      {"gb two-byte", KE_GB18030, {0x81, 0x41}, 1, 1, 2},
      {"gb lone lead", KE_GB18030, {'a', 0x81}, 9, 2, 2},
      {"gb cut four-byte", KE_GB18030, {0x81, 0x30, 0x81}, 9, 0, 0},
      {"sjis lead at end", KE_SHIFT_JIS, {'a', 0x82}, 3, 1, 1},
      {"sjis pairs", KE_SHIFT_JIS, {0x93, 0xFA, 0xE0, 0x40, 0xA1}, 9, 3, 5},
      {"big5", KE_BIG5, {0xA4, 0xA4, 'a', 0xA4}, 9, 2, 3},
      {"utf16 surrogate pair", KE_UTF16LE, {0x34, 0xD8, 0x1E, 0xDD, 'a', 0, 'b'}, 9, 3, 6},
      {"ucs4", KE_UCS4LE, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0}, 9, 2, 8},
      {"latin1", KE_LATIN1, {'a', 0xE9, 'b'}, 2, 2, 2},
      {"code page", KE_WINDOWS_1251, {0xCF, 0xF0, 'a'}, 9, 3, 3},
      // SS2 kana, an SS3 JIS X 0212 triple, a JIS X 0208 pair.
      {"euc-jp", KE_EUC_JP, {0x8E, 0xB1, 0x8F, 0xB0, 0xA1, 0xC6, 0xFC, 'a'}, 9, 4, 8},
      {"euc-jp cut triple", KE_EUC_JP, {'a', 0x8F, 0xB0}, 9, 1, 1},
      {"euc-kr", KE_EUC_KR, {0xB0, 0xA1, 0x81, 'a'}, 9, 3, 4},
      {"uhc extended lead", KE_UHC, {0x81, 0x41, 0xB0, 0xA1}, 9, 2, 4},
      {"euc-tw plane", KE_EUC_TW, {0x8E, 0xA3, 0xBC, 0xE3, 0xC4, 0xA1}, 9, 2, 6},
      {"johab", KE_JOHAB, {0x88, 0x61, 0xD9, 0x31, 0x80, 'a'}, 9, 4, 6},
  };
  for (const auto& c : kCases) {
    Iter i(c.bytes, c.code);
    EXPECT_EQ(i.it->Next(c.count, nullptr), c.passed) << c.what;
    EXPECT_EQ(i.Offset(), c.offset) << c.what;
  }
}

TEST(CharIter, LineBreakFlag) {
  const struct {
    int32_t code;
    std::vector<uint8_t> withBreak;
    std::vector<uint8_t> without;
  } kCases[] = {
      {KE_UTF8, {'a', '\n', 'b'}, {'a', 'b', 'c'}},
      {KE_UTF16LE, {'a', 0, '\r', 0}, {'a', 0, 'b', 0}},
      {KE_UTF16BE, {0, 'a', 0, '\n'}, {0, 'a', '\n', 0}},  // 0x0A00 is no break
      {KE_UCS4LE, {'\n', 0, 0, 0}, {'a', 0, 0, 0}},
  };
  for (const auto& c : kCases) {
    bool flag = false;
    Iter yes(c.withBreak, c.code);
    EXPECT_GT(yes.it->Next(9, &flag), 0u);
    EXPECT_TRUE(flag) << "code " << c.code;
    flag = true;
    Iter no(c.without, c.code);
    EXPECT_GT(no.it->Next(9, &flag), 0u);
    EXPECT_FALSE(flag) << "code " << c.code;
  }
  Iter first({'\n', 'a'}, KE_UTF8);
  EXPECT_TRUE(first.it->IsLineBreak());
  first.it->Next(1, nullptr);
  EXPECT_FALSE(first.it->IsLineBreak());
}

TEST(CharIter, AdvanceBytes) {
  const struct {
    const char* what;
    int32_t code;
    std::vector<uint8_t> bytes;
    uint32_t n;
    uint32_t passed;
    size_t offset;
  } kCases[] = {
      {"utf8 within", KE_UTF8, {'a', 0xE4, 0xB8, 0xAD}, 3, 1, 1},
      {"utf8 exact", KE_UTF8, {'a', 0xE4, 0xB8, 0xAD}, 4, 2, 4},
      {"utf8 beyond end", KE_UTF8, {'a', 0xE4, 0xB8, 0xAD}, 99, 2, 4},
      {"utf8 first crosses", KE_UTF8, {0xE4, 0xB8, 0xAD}, 2, 0, 0},
      {"utf8 zero", KE_UTF8, {'a'}, 0, 0, 0},
      {"gb", KE_GB18030, {0xD6, 0xD0, 0x81, 0x30, 0x81, 0x30, 'a'}, 6, 2, 6},
      {"sjis", KE_SHIFT_JIS, {0x93, 0xFA, 'a', 0x93, 0xFA}, 4, 2, 3},
      {"big5", KE_BIG5, {0xA4, 0xA4, 0xA4, 0xA4}, 3, 1, 2},
      {"utf16 odd", KE_UTF16LE, {'a', 0, 'b', 0, 'c', 0}, 5, 2, 4},
      {"utf16 end", KE_UTF16BE, {0, 'a', 0}, 8, 1, 2},
      {"ucs4", KE_UCS4LE, {1, 0, 0, 0, 2, 0, 0, 0}, 7, 1, 4},
      {"ucs4 end", KE_UCS4LE, {1, 0, 0, 0, 2, 0}, 99, 1, 4},
      {"latin1", KE_LATIN1, {'a', 'b', 'c'}, 5, 3, 3},
  };
  for (const auto& c : kCases) {
    Iter i(c.bytes, c.code);
    EXPECT_EQ(i.it->AdvanceBytes(c.n), c.passed) << c.what;
    EXPECT_EQ(i.Offset(), c.offset) << c.what;
  }
}

TEST(CharIter, SeekToByteNeverMoves) {
  Iter i({'a', 0xE4, 0xB8, 0xAD, 'b'}, KE_UTF8);
  const uint8_t* base = i.bytes.data();
  EXPECT_TRUE(i.it->SeekToByte(base + 1));
  EXPECT_FALSE(i.it->SeekToByte(base + 2));  // inside the 3-byte character
  EXPECT_TRUE(i.it->SeekToByte(base + 4));
  EXPECT_TRUE(i.it->SeekToByte(base));
  EXPECT_FALSE(i.it->SeekToByte(base + 5));  // the end itself
  EXPECT_EQ(i.Offset(), 0u);
  i.it->Next(2, nullptr);
  EXPECT_FALSE(i.it->SeekToByte(base + 1));  // behind the position
  EXPECT_TRUE(i.it->SeekToByte(base + 4));
  EXPECT_EQ(i.Offset(), 4u);

  Iter wide({1, 0, 0, 0, 2, 0, 0, 0}, KE_UCS4LE);
  EXPECT_TRUE(wide.it->SeekToByte(wide.bytes.data() + 4));
  EXPECT_FALSE(wide.it->SeekToByte(wide.bytes.data() + 6));
}

TEST(CharIter, IsSpace) {
  const struct {
    const char* what;
    int32_t code;
    std::vector<uint8_t> bytes;
    bool space;
  } kCases[] = {
      {"utf8 tab", KE_UTF8, {'\t'}, true},
      {"utf8 ideographic", KE_UTF8, {0xE3, 0x80, 0x80}, true},
      {"utf8 cut ideographic", KE_UTF8, {0xE3, 0x80}, false},
      {"utf8 nbsp", KE_UTF8, {0xC2, 0xA0}, false},
      {"gb", KE_GB18030, {0xA1, 0xA1}, true},
      {"gb letter", KE_GB18030, {0xA1, 0xA2}, false},
      {"sjis", KE_SHIFT_JIS, {0x81, 0x40}, true},
      {"big5", KE_BIG5, {0xA1, 0x40}, true},
      {"big5 vt", KE_BIG5, {0x0B}, true},
      {"utf16le nbsp", KE_UTF16LE, {0xA0, 0x00}, true},
      {"utf16be ideographic", KE_UTF16BE, {0x30, 0x00}, true},
      {"utf16le thin space", KE_UTF16LE, {0x09, 0x20}, true},
      {"utf16le 0x200E", KE_UTF16LE, {0x0E, 0x20}, false},
      {"utf16be letter", KE_UTF16BE, {0x00, 'a'}, false},
      {"ucs4 nbsp", KE_UCS4LE, {0xA0, 0, 0, 0}, true},
      {"ucs4 cut", KE_UCS4LE, {0x20, 0, 0}, false},
      {"latin1 nbsp", KE_LATIN1, {0xA0}, false},
      {"latin1 space", KE_LATIN1, {' '}, true},
  };
  for (const auto& c : kCases) {
    Iter i(c.bytes, c.code);
    EXPECT_EQ(i.it->IsSpace(), c.space) << c.what;
  }
}

TEST(CharIter, AtTheEndNothingMoves) {
  for (int32_t code = 1; code <= 8; ++code) {
    Iter i({}, code);
    ASSERT_NE(i.it, nullptr);
    bool flag = true;
    EXPECT_EQ(i.it->Next(3, &flag), 0u) << code;
    EXPECT_EQ(i.it->AdvanceBytes(3), 0u) << code;
    EXPECT_FALSE(i.it->IsSpace()) << code;
    EXPECT_FALSE(i.it->IsLineBreak()) << code;
    EXPECT_FALSE(i.it->SeekToByte(i.it->Position())) << code;
  }
}

// The text engine reuses one iterator over a refilled buffer.
TEST(CharIter, RangeCanBeReset) {
  std::vector<uint8_t> buffer = {'a', 'b', 0xE4, 0xB8, 0xAD};
  std::unique_ptr<CharIter> it(CreateCharIter(buffer.data(), 2, KE_UTF8));
  EXPECT_EQ(it->Next(9, nullptr), 2u);
  it->SetRange(buffer.data() + 2, buffer.data() + buffer.size());
  EXPECT_EQ(it->Next(9, nullptr), 1u);
  EXPECT_EQ(it->Position(), it->End());
}

}  // namespace

namespace {

// Random bytes through every iterator: positions stay inside the range and
// the moves agree with each other (ASan watches the reads).
TEST(CharIter, RandomBytesKeepInvariants) {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bytes(1 + round % 23);
    for (auto& b : bytes) b = (round % 3 == 0) ? static_cast<uint8_t>(0x80 | next()) : next();
    const uint8_t* end = bytes.data() + bytes.size();
    for (int32_t code = 1; code <= 8; ++code) {
      const auto length = static_cast<uint32_t>(bytes.size());
      std::unique_ptr<CharIter> walker(CreateCharIter(bytes.data(), length, code));
      std::unique_ptr<CharIter> stepper(CreateCharIter(bytes.data(), length, code));
      const uint8_t* start = walker->Position();
      // Every boundary reached one character at a time is a seek target.
      uint32_t chars = 0;
      while (walker->Position() < end) {
        const uint8_t* before = walker->Position();
        EXPECT_TRUE(stepper->SeekToByte(before)) << "code " << code;
        walker->IsSpace();
        walker->IsLineBreak();
        bool flag = false;
        if (walker->Next(1, &flag) == 0) break;
        ASSERT_GT(walker->Position(), before);
        ASSERT_LE(walker->Position(), end);
        ++chars;
      }
      EXPECT_EQ(stepper->Position(), start);
      // Advancing over the bytes walked passes the same characters.
      const auto walked = static_cast<uint32_t>(walker->Position() - start);
      EXPECT_EQ(stepper->AdvanceBytes(walked), chars) << "code " << code;
      EXPECT_EQ(stepper->Position(), walker->Position()) << "code " << code;
    }
  }
}

// Many characters at once (the ASCII runs are passed a word at a time) land
// where as many single steps land, for every count.
TEST(CharIter, BulkStepsMatchSingleSteps) {
  uint32_t seed = 777;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  for (int round = 0; round < 200; ++round) {
    // Mostly ASCII with a few high bytes, so runs of every length occur.
    std::vector<uint8_t> bytes(1 + round % 61);
    for (auto& b : bytes) {
      const uint8_t r = next();
      b = r % 7 == 0 ? static_cast<uint8_t>(0x80 | next()) : static_cast<uint8_t>(r & 0x7F);
    }
    const auto length = static_cast<uint32_t>(bytes.size());
    for (int32_t code = 1; code <= 8; ++code) {
      std::unique_ptr<CharIter> single(CreateCharIter(bytes.data(), length, code));
      std::vector<const uint8_t*> stops{single->Position()};
      while (single->Next(1, nullptr) == 1) stops.push_back(single->Position());
      for (uint32_t count = 0; count <= stops.size(); ++count) {
        std::unique_ptr<CharIter> bulk(CreateCharIter(bytes.data(), length, code));
        const uint32_t want = std::min<uint32_t>(count, static_cast<uint32_t>(stops.size() - 1));
        ASSERT_EQ(bulk->Next(count, nullptr), want) << "code " << code << " count " << count;
        ASSERT_EQ(bulk->Position(), stops[want]) << "code " << code << " count " << count;
      }
    }
  }
}

}  // namespace
