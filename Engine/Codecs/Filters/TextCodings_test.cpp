#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Engine/Codecs/Filters/FilterTestUtil.h"

namespace {

using filters_test::Bytes;
using filters_test::ToBytes;

struct CallCase {
  const char* what;
  int32_t type;
  bool encode;
  std::string input;
  uint32_t capacity;
  std::vector<std::string> calls;  // output of each Process call in turn
};

// Output of successive Process calls, so that split units and calls ended
// early by bad input show.
const CallCase kCallCases[] = {
    {"hex word", CODEC_ASCIIHEX, false, "48 65 6C 6c 6F>", 64, {"Hello", ""}},
    {"hex odd final digit", CODEC_ASCIIHEX, false, "414>", 64, {"A@"}},
    {"hex end of input", CODEC_ASCIIHEX, false, "41", 64, {"A", ""}},
    {"hex bad digit ends the data", CODEC_ASCIIHEX, false, "4G41", 64, {"", ""}},
    {"hex skips backspace and 0xB1",
     CODEC_ASCIIHEX,
     false,
     "4\b1\xB1"
     "42",
     64,
     {"AB"}},
    {"hex vertical tab is not a blank", CODEC_ASCIIHEX, false, "41\v42", 64, {"A", ""}},
    {"a85 group", CODEC_ASCII85, false, "FCfN8", 64, {"test"}},
    {"a85 z", CODEC_ASCII85, false, "z", 64, {std::string(4, '\0')}},
    {"a85 final partial group", CODEC_ASCII85, false, "FCb~>", 64, {"te", ""}},
    {"a85 lone digit dropped", CODEC_ASCII85, false, "F~>", 64, {"", ""}},
    {"a85 zz split by a short buffer",
     CODEC_ASCII85,
     false,
     "zz",
     5,
     {std::string(5, '\0'), std::string(3, '\0'), ""}},
    {"a85 stops at the end mark",
     CODEC_ASCII85,
     false,
     "s8W-!~>FCfN8",
     64,
     {"\xFF\xFF\xFF\xFF", ""}},
    {"a85 group above 32 bits", CODEC_ASCII85, false, "uuuuuFCfN8", 64, {"", ""}},
    {"a85 z inside a group", CODEC_ASCII85, false, "FCz", 64, {"", ""}},
    {"a85 tilde without > is ignored", CODEC_ASCII85, false, "FC~xfN8", 64, {"test"}},
    {"b64 one byte", CODEC_BASE64, false, "QQ==", 64, {"A", ""}},
    {"b64 two bytes", CODEC_BASE64, false, "QUI=", 64, {"AB", ""}},
    {"b64 three bytes", CODEC_BASE64, false, "YWJj", 64, {"abc", ""}},
    {"b64 final line break", CODEC_BASE64, false, "QUJD\n", 64, {"ABC", ""}},
    {"b64 bad group ends one call", CODEC_BASE64, false, "YWJj!!!!YWJj", 64, {"abc", "abc", ""}},
    {"b64 short final group dropped", CODEC_BASE64, false, "YWJjYW", 64, {"abc", ""}},
    {"b64 padding stops the input", CODEC_BASE64, false, "QQ==YWJj", 64, {"A", ""}},
    {"b64 encode one", CODEC_BASE64, true, "A", 64, {"QQ=="}},
    {"b64 encode two", CODEC_BASE64, true, "AB", 64, {"QUI="}},
    {"b64 encode three", CODEC_BASE64, true, "abc", 64, {"YWJj"}},
    {"b64 encode empty", CODEC_BASE64, true, "", 64, {""}},
    {"b64 encode split unit", CODEC_BASE64, true, "abcd", 3, {"YWJ", "jZA", "==", ""}},
    {"url decode", CODEC_URL, false, "%4a%4A", 64, {"JJ"}},
    {"url plus kept", CODEC_URL, false, "a+b", 64, {"a+b"}},
    {"url bad escape ends one call", CODEC_URL, false, "x%zzy", 64, {"x", "y"}},
    {"url encode", CODEC_URL, true, "a b~", 64, {"a%20b%7E"}},
    {"url encode keeps", CODEC_URL, true, "/?x=1&y=z", 64, {"/?x=1&y=z"}},
    {"url encode split escape", CODEC_URL, true, "\xC3", 2, {"%C", "3", ""}},
};

TEST(TextCodings, CallsProduceTheTable) {
  for (const CallCase& c : kCallCases) {
    SCOPED_TRACE(c.what);
    Bytes in = ToBytes(c.input);
    BufferCursor cursor{in.data(), 0, static_cast<uint32_t>(in.size())};
    std::unique_ptr<IQvEncode> enc(c.encode ? CreateFilterEncoder(c.type) : nullptr);
    std::unique_ptr<IQvDecode> dec(c.encode ? nullptr : CreateFilterDecoder(c.type));
    ASSERT_TRUE(enc || dec);
    auto init = [&] {
      return enc ? enc->Init(&cursor, BufferRead, nullptr)
                 : dec->Init(&cursor, BufferRead, nullptr);
    };
    auto process = [&](uint8_t* b, uint32_t n, uint32_t* got) {
      return enc ? enc->Process(b, n, got) : dec->Process(b, n, got);
    };
    ASSERT_EQ(init(), CODEC_OK);
    for (const std::string& want : c.calls) {
      std::vector<uint8_t> buf(c.capacity);
      uint32_t got = 99;
      ASSERT_EQ(process(buf.data(), c.capacity, &got), CODEC_OK);
      EXPECT_EQ(std::string(buf.begin(), buf.begin() + got), want);
    }
  }
}

TEST(TextCodings, OutputBounds) {
  struct Case {
    int32_t type;
    bool encode;
    uint32_t input;
    uint32_t size;
  } cases[] = {
      {CODEC_ASCIIHEX, false, 9, 4},
      {CODEC_ASCII85, false, 10, 50},
      {CODEC_BASE64, false, 8, 9},
      {CODEC_BASE64, true, 0, 4},
      {CODEC_BASE64, true, 7, 12},
      {CODEC_URL, false, 7, 7},
      {CODEC_URL, true, 7, 21},
      // Saturates instead of wrapping to a small size.
      {CODEC_ASCII85, false, 0x40000000, UINT32_MAX},
      {CODEC_URL, true, 0x60000000, UINT32_MAX},
  };
  Bytes none;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type * 10 + c.encode);
    BufferCursor cursor{none.data(), 0, 0};
    uint32_t info[4] = {};
    if (c.encode) {
      std::unique_ptr<IQvEncode> e(CreateFilterEncoder(c.type));
      EXPECT_EQ(e->GetOutputSize(c.input, info), CODEC_BADARG);  // not ready
      ASSERT_EQ(e->Init(&cursor, BufferRead, nullptr), CODEC_OK);
      EXPECT_EQ(e->GetOutputSize(c.input, info), CODEC_OK);
    } else {
      std::unique_ptr<IQvDecode> d(CreateFilterDecoder(c.type));
      EXPECT_EQ(d->GetOutputSize(c.input, info), CODEC_BADARG);
      ASSERT_EQ(d->Init(&cursor, BufferRead, nullptr), CODEC_OK);
      EXPECT_EQ(d->GetOutputSize(c.input, info), CODEC_OK);
    }
    EXPECT_EQ(info[0], c.size);
  }
}

TEST(TextCodings, StatesAndArguments) {
  Bytes in = ToBytes("QUJD");
  BufferCursor cursor{in.data(), 0, 4};
  for (int32_t type : {CODEC_ASCIIHEX, CODEC_ASCII85, CODEC_BASE64, CODEC_URL}) {
    std::unique_ptr<IQvDecode> d(CreateFilterDecoder(type));
    uint8_t buf[8];
    uint32_t n = 0;
    EXPECT_EQ(d->Process(buf, 8, &n), CODEC_WRONGSTATE);
    EXPECT_EQ(d->Init(nullptr, BufferRead, nullptr), CODEC_BADARG);
    EXPECT_EQ(d->Init(&cursor, nullptr, nullptr), CODEC_BADARG);
    ASSERT_EQ(d->Init(&cursor, BufferRead, nullptr), CODEC_OK);
    EXPECT_EQ(d->Init(&cursor, BufferRead, nullptr), CODEC_WRONGSTATE);
    EXPECT_EQ(d->Process(nullptr, 8, &n), CODEC_BADARG);
    EXPECT_EQ(d->Process(buf, 0, &n), CODEC_OK);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(d->End(), CODEC_OK);
    EXPECT_EQ(d->Process(buf, 8, &n), CODEC_WRONGSTATE);
    cursor.position = 0;
    EXPECT_EQ(d->Init(&cursor, BufferRead, nullptr), CODEC_OK);  // again after End
  }
  // Without a count pointer a short call fails.
  std::unique_ptr<IQvDecode> d(CreateFilterDecoder(CODEC_BASE64));
  cursor.position = 0;
  ASSERT_EQ(d->Init(&cursor, BufferRead, nullptr), CODEC_OK);
  uint8_t buf[4];
  EXPECT_EQ(d->Process(buf, 4, nullptr), CODEC_FAIL);
}

// Encoding then decoding any bytes gives them back, however the input and
// output are split.
TEST(TextCodings, RoundTripsWithArbitrarySplits) {
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    Bytes data(std::uniform_int_distribution<size_t>(0, 3000)(rng));
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
    uint32_t maxChunk = std::uniform_int_distribution<uint32_t>(1, 40)(rng);
    uint32_t out = std::uniform_int_distribution<uint32_t>(1, 37)(rng);
    SCOPED_TRACE(round);

    auto b64 = filters_test::Encode(CODEC_BASE64, data, out, maxChunk, round);
    ASSERT_EQ(b64.initResult, CODEC_OK);
    EXPECT_EQ(b64.output.size(), (data.size() + 2) / 3 * 4);
    auto back = filters_test::Decode(CODEC_BASE64, b64.output, nullptr, out + 3, maxChunk, round);
    EXPECT_EQ(back.output, data);

    auto url = filters_test::Encode(CODEC_URL, data, out, maxChunk, round);
    auto urlBack = filters_test::Decode(CODEC_URL, url.output, nullptr, out, maxChunk, round);
    EXPECT_EQ(urlBack.output, data);

    // ASCII85 has no encoder here; build the text the standard way, with
    // line breaks and the z shorthand.
    std::string a85;
    for (size_t i = 0; i < data.size(); i += 4) {
      size_t n = std::min<size_t>(4, data.size() - i);
      uint64_t v = 0;
      for (size_t j = 0; j < 4; ++j) v = v << 8 | (j < n ? data[i + j] : 0);
      if (n == 4 && v == 0) {
        a85 += 'z';
        continue;
      }
      char digits[5];
      for (int j = 4; j >= 0; --j, v /= 85) digits[j] = static_cast<char>('!' + v % 85);
      a85.append(digits, n + 1);
      if (i % 64 == 60) a85 += "\r\n";
    }
    a85 += "~>";
    auto a = filters_test::Decode(CODEC_ASCII85, ToBytes(a85), nullptr, out, maxChunk, round);
    EXPECT_EQ(a.output, data);
  }
}

}  // namespace
