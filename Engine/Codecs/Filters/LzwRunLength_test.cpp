#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Engine/Codecs/Filters/FilterLimits.h"
#include "Engine/Codecs/Filters/FilterTestUtil.h"

namespace {

using filters_test::Bytes;

// Packs LZW codes most significant bit first at the widths a decoder with
// this EarlyChange expects.
Bytes PackCodes(const std::vector<int>& codes, int earlyChange) {
  Bytes out;
  uint32_t acc = 0;
  int bits = 0;
  int width = 9, next = 0, sinceClear = 0;
  for (int code : codes) {
    if (width <= 11 && next == (1 << width) - earlyChange) ++width;
    acc = acc << width | static_cast<uint32_t>(code);
    bits += width;
    while (bits >= 8) {
      out.push_back(static_cast<uint8_t>(acc >> (bits - 8)));
      bits -= 8;
    }
    acc &= (1u << bits) - 1;
    if (code == 256) {
      width = 9, next = 258, sinceClear = 0;
    } else if (++sinceClear > 1 && next < 4096) {
      ++next;
    }
  }
  if (bits > 0) out.push_back(static_cast<uint8_t>(acc << (8 - bits)));
  return out;
}

// Plain LZW: clear first, clear again before the table fills, end code last.
std::vector<int> LzwCodes(const Bytes& data) {
  std::vector<int> codes{256};
  std::map<std::pair<int, uint8_t>, int> table;
  int next = 258;
  int w = -1;
  for (uint8_t c : data) {
    if (w < 0) {
      w = c;
      continue;
    }
    auto it = table.find({w, c});
    if (it != table.end()) {
      w = it->second;
      continue;
    }
    codes.push_back(w);
    table[{w, c}] = next++;
    w = c;
    if (next == 4093) {
      codes.push_back(w);
      codes.push_back(256);
      table.clear();
      next = 258;
      w = -1;
    }
  }
  if (w >= 0) codes.push_back(w);
  codes.push_back(257);
  return codes;
}

CodecParams LzwParams(int earlyChange, int predictor = 1, int colors = 1, int columns = 1) {
  CodecParams p{};
  SetCodecParamInt(p, PARAM_PREDICTOR, predictor);
  SetCodecParamInt(p, PARAM_COLORS, colors);
  SetCodecParamInt(p, PARAM_BITS_PER_COMPONENT, 8);
  SetCodecParamInt(p, PARAM_COLUMNS, columns);
  SetCodecParamInt(p, PARAM_EARLY_CHANGE, earlyChange);
  return p;
}

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(LzwDecode, TiffStripDecodes) {
  Bytes coded = filters_test::ReadFile(filters_test::Fixture("lzw_tiff.bin"));
  Bytes source = filters_test::ReadFile(filters_test::Fixture("lzw_source.raw"));
  ASSERT_FALSE(coded.empty());
  CodecParams p = LzwParams(1);
  auto r = filters_test::Decode(CODEC_LZW, coded, &p, 97, 13);
  EXPECT_EQ(r.output, source);
}

TEST(LzwDecode, RoundTripsWithBothEarlyChanges) {
  std::mt19937 rng(3);
  Bytes data(60000);
  // Repetitive enough to build long strings and pass several table resets.
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : "abcabd"[i % 6]);
  for (int ec : {0, 1}) {
    SCOPED_TRACE(ec);
    Bytes coded = PackCodes(LzwCodes(data), ec);
    CodecParams p = LzwParams(ec);
    auto r = filters_test::Decode(CODEC_LZW, coded, &p, 1000, 777, 5);
    EXPECT_EQ(r.output, data);
    // The other EarlyChange reads the widths wrongly and must not match.
    CodecParams other = LzwParams(1 - ec);
    EXPECT_NE(filters_test::Decode(CODEC_LZW, coded, &other).output, data);
  }
}

TEST(LzwDecode, CodeSequences) {
  struct Case {
    const char* what;
    std::vector<int> codes;
    std::string output;
  } cases[] = {
      {"no clear first", {65, 66, 257}, ""},
      {"first code after clear adds no entry", {256, 65, 66, 258, 257}, "ABAB"},
      {"code equal to the next entry", {256, 65, 258, 257}, "AAA"},
      {"code above the next entry ends", {256, 65, 300, 66}, "A"},
      {"clear resets the table", {256, 65, 66, 256, 67, 68, 258, 257}, "ABCDCD"},
      {"end code ends", {256, 65, 257, 66}, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CodecParams p = LzwParams(1);
    EXPECT_EQ(AsString(filters_test::Decode(CODEC_LZW, PackCodes(c.codes, 1), &p).output),
              c.output);
  }
}

TEST(LzwDecode, FullTableStopsGrowing) {
  // Literal codes only, far past 4096 entries without a clear: every code
  // still decodes and nothing is written past the table.
  std::vector<int> codes{256};
  std::string want;
  for (int i = 0; i < 6000; ++i) {
    codes.push_back('a' + i % 26);
    want += static_cast<char>('a' + i % 26);
  }
  codes.push_back(257);
  CodecParams p = LzwParams(1);
  EXPECT_EQ(AsString(filters_test::Decode(CODEC_LZW, PackCodes(codes, 1), &p).output), want);
}

// Each code one byte longer than the last, then the longest string again and
// again: far more output than input, stopped by the decoded-size cap.
TEST(LzwDecode, ExpansionStopsAtTheOutputCap) {
  struct Limit {
    Limit() { SetDecodedLimitForTesting(16384); }
    ~Limit() { SetDecodedLimitForTesting(0); }
  } limit;
  std::vector<int> codes{256, 65};
  for (int c = 258; c < 4096; ++c) codes.push_back(c);
  codes.insert(codes.end(), 40, 4095);
  codes.push_back(257);
  Bytes coded = PackCodes(codes, 1);
  for (int predictor : {1, 2}) {
    SCOPED_TRACE(predictor);
    CodecParams p = LzwParams(1, predictor, 1, 100);
    auto r = filters_test::Decode(CODEC_LZW, coded, &p, 3000);
    EXPECT_EQ(r.output.size(), 16384u);
    EXPECT_EQ(r.lastResult, CODEC_NOMEM);
  }
}

TEST(LzwDecode, PngPredictorRows) {
  // Two rows of 3 bytes with the Up filter: the second adds the first.
  Bytes filtered{2, 1, 2, 3, 2, 10, 10, 10};
  CodecParams p = LzwParams(1, 12, 1, 3);
  auto r = filters_test::Decode(CODEC_LZW, PackCodes(LzwCodes(filtered), 1), &p, 2);
  EXPECT_EQ(r.output, (Bytes{1, 2, 3, 11, 12, 13}));
}

TEST(LzwDecode, StatesAndArguments) {
  std::unique_ptr<IQvDecode> d(CreateFilterDecoder(CODEC_LZW));
  Bytes in = PackCodes({256, 65, 257}, 1);
  BufferCursor cursor{in.data(), 0, static_cast<uint32_t>(in.size())};
  CodecParams p = LzwParams(1);
  uint8_t buf[4];
  uint32_t n = 0;
  uint32_t info[4] = {};
  EXPECT_EQ(d->Process(buf, 4, &n), CODEC_WRONGSTATE);
  EXPECT_EQ(d->GetOutputSize(10, info), CODEC_BADARG);
  EXPECT_EQ(d->Init(&cursor, BufferRead, nullptr), CODEC_BADARG);
  ASSERT_EQ(d->Init(&cursor, BufferRead, &p), CODEC_OK);
  EXPECT_EQ(d->Init(&cursor, BufferRead, &p), CODEC_WRONGSTATE);
  EXPECT_EQ(d->GetOutputSize(10, info), CODEC_OK);
  EXPECT_EQ(info[0], 0u);
  EXPECT_EQ(d->Process(nullptr, 4, &n), CODEC_BADARG);
  EXPECT_EQ(d->Process(buf, 4, nullptr), CODEC_FAIL);  // short without a count
  d->End();
  EXPECT_EQ(d->Process(buf, 4, &n), CODEC_WRONGSTATE);
}

TEST(RunLengthDecode, Runs) {
  struct Case {
    const char* what;
    Bytes input;
    Bytes output;
  } cases[] = {
      {"repeat of two", {255, 0x41, 128}, {0x41, 0x41}},
      {"literal of one", {0, 0x42, 128}, {0x42}},
      {"longest repeat", {129, 7}, Bytes(128, 7)},
      {"literal then repeat", {2, 1, 2, 3, 254, 9, 128}, {1, 2, 3, 9, 9, 9}},
      {"data after the end mark is ignored", {0, 1, 128, 0, 2}, {1}},
      {"truncated literal", {4, 1, 2}, {1, 2}},
      {"repeat without its byte", {200}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(filters_test::Decode(CODEC_RUNLENGTH, c.input, nullptr, 3).output, c.output);
  }
}

TEST(RunLengthDecode, EndsItselfAndContinuesRuns) {
  std::unique_ptr<IQvDecode> d(CreateFilterDecoder(CODEC_RUNLENGTH));
  Bytes in{252, 0x41, 128};  // five 0x41, then the end
  BufferCursor cursor{in.data(), 0, 3};
  ASSERT_EQ(d->Init(&cursor, BufferRead, nullptr), CODEC_OK);
  uint32_t info[4] = {};
  EXPECT_EQ(d->GetOutputSize(10, info), CODEC_OK);
  EXPECT_EQ(info[0], 640u);
  uint8_t buf[8];
  uint32_t n = 0;
  EXPECT_EQ(d->Process(buf, 3, &n), CODEC_OK);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(d->Process(buf, 8, &n), CODEC_OK);  // the rest of the run, then the end
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(d->Process(buf, 8, &n), CODEC_WRONGSTATE);
}

}  // namespace
