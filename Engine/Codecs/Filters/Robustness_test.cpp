#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Engine/Codecs/Filters/FilterLimits.h"
#include "Engine/Codecs/Filters/FilterTestUtil.h"

namespace {

using filters_test::Bytes;
using filters_test::Fixture;
using filters_test::ReadFile;

Bytes Jbig2Page(uint32_t width, uint32_t height) {
  Bytes b{0, 0, 0, 0, 48, 0, 1, 0, 0, 0, 19};
  for (uint32_t v : {width, height, 0u, 0u})
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
  b.insert(b.end(), {0x04, 0, 0});
  b.insert(b.end(), {0, 0, 0, 1, 49, 0, 1, 0, 0, 0, 0});
  return b;
}

struct Sample {
  const char* what;
  int32_t type;
  Bytes data;
  CodecParams params;
};

CodecParams Params(std::initializer_list<std::pair<uint32_t, int32_t>> ints) {
  CodecParams p{};
  for (auto [offset, value] : ints) SetCodecParamInt(p, offset, value);
  return p;
}

std::vector<Sample> Samples() {
  CodecParams lzw = Params({{PARAM_PREDICTOR, 1},
                            {PARAM_COLORS, 1},
                            {PARAM_BITS_PER_COMPONENT, 8},
                            {PARAM_COLUMNS, 1},
                            {PARAM_EARLY_CHANGE, 1}});
  CodecParams lzwTiff = lzw;
  SetCodecParamInt(lzwTiff, PARAM_PREDICTOR, 2);
  SetCodecParamInt(lzwTiff, PARAM_COLUMNS, 61);
  auto fax = [](int k, bool eob) {
    CodecParams p = Params({{PARAM_CCITT_K, k}, {PARAM_CCITT_COLUMNS, 2000}});
    SetCodecParamFlag(p, PARAM_CCITT_END_OF_BLOCK, eob);
    return p;
  };
  CodecParams faxRows = fax(-1, false);
  SetCodecParamInt(faxRows, PARAM_CCITT_ROWS, 41);
  CodecParams scale{};
  SetCodecParamDouble(scale, PARAM_DCT_SCALE, 0.5);
  CodecParams none{};
  std::vector<Sample> samples = {
      {"lzw", CODEC_LZW, ReadFile(Fixture("lzw_tiff.bin")), lzw},
      {"lzw predictor rows", CODEC_LZW, ReadFile(Fixture("lzw_tiff.bin")), lzwTiff},
      {"runlength", CODEC_RUNLENGTH, {2, 1, 2, 3, 250, 9, 0, 7, 129, 1, 128}, none},
      {"g4", CODEC_CCITT, ReadFile(Fixture("fax_g4.bin")), fax(-1, true)},
      {"g4 rows", CODEC_CCITT, ReadFile(Fixture("fax_g4.bin")), faxRows},
      {"g3 1-D", CODEC_CCITT, ReadFile(Fixture("fax_g3_1d.bin")), fax(0, true)},
      {"g3 2-D", CODEC_CCITT, ReadFile(Fixture("fax_g3_2d.bin")), fax(1, true)},
      {"dct", CODEC_DCT, ReadFile(Fixture("dct_400x300.jpg")), scale},
      {"dct progressive", CODEC_DCT, ReadFile(Fixture("dct_progressive.jpg")), scale},
      {"jbig2", CODEC_JBIG2, Jbig2Page(40, 9), none},
      {"jpx file", CODEC_JPX, ReadFile(Fixture("jpx_gray.jp2")), scale},
      {"jpx codestream", CODEC_JPX, ReadFile(Fixture("jpx_rgb.j2k")), scale},
      {"hex", CODEC_ASCIIHEX, filters_test::ToBytes("48 65 6c 6C 6f 0a>"), none},
      {"a85", CODEC_ASCII85, filters_test::ToBytes("FCfN8z\nFCb~>"), none},
      {"base64", CODEC_BASE64, filters_test::ToBytes("QUJDRA==YWJj"), none},
      {"url", CODEC_URL, filters_test::ToBytes("a%20b%7e%zz+c"), none},
  };
  // A real JBIG2 page with a symbol dictionary and a text region reaches far
  // more of the library than the synthetic page.
  Bytes jbig2;
  std::string dict;
  if (filters_test::HaveQpdf() &&
      filters_test::CorpusStream("jbig2_symbol_offset.pdf", 6, &jbig2, &dict) && !jbig2.empty()) {
    samples.push_back({"jbig2 text region", CODEC_JBIG2, jbig2, none});
  }
  return samples;
}

// The whole-image decoders are told the length of what they are given.
CodecParams WithLength(const Sample& s, size_t size) {
  CodecParams p = s.params;
  if (s.type == CODEC_JBIG2) SetCodecParamInt(p, PARAM_JBIG2_ENCODED_LENGTH, int32_t(size));
  if (s.type == CODEC_JPX) SetCodecParamInt(p, PARAM_JPX_ENCODED_LENGTH, int32_t(size));
  return p;
}

// Truncated and bit-flipped inputs end in a result code, never a crash, a
// hang or a read out of bounds (the sanitizers watch).
TEST(FilterRobustness, TruncatedAndFlippedInputs) {
  for (const Sample& s : Samples()) {
    SCOPED_TRACE(s.what);
    ASSERT_FALSE(s.data.empty());
    CodecParams whole = WithLength(s, s.data.size());
    auto good = filters_test::Decode(s.type, s.data, &whole);
    EXPECT_EQ(good.initResult, CODEC_OK);
    EXPECT_FALSE(good.output.empty());

    for (size_t cut :
         {size_t{0}, size_t{1}, s.data.size() / 3, s.data.size() / 2, s.data.size() - 1}) {
      Bytes part(s.data.begin(), s.data.begin() + static_cast<long>(cut));
      CodecParams p = WithLength(s, part.size());
      auto r = filters_test::Decode(s.type, part, &p, 333, 50);
      EXPECT_LE(r.output.size(), good.output.size() + 4096) << "cut " << cut;
    }
    std::mt19937 rng(static_cast<uint32_t>(s.type) * 77 + static_cast<uint32_t>(s.data.size()));
    for (int round = 0; round < 40; ++round) {
      Bytes bad = s.data;
      int flips = round < 30 ? 1 : 8;
      for (int i = 0; i < flips; ++i)
        bad[rng() % bad.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
      CodecParams p = WithLength(s, bad.size());
      filters_test::Decode(s.type, bad, &p, 4096);
    }
  }
}

class LowLimit : public ::testing::Test {
 protected:
  void SetUp() override { SetDecodedLimitForTesting(16384); }
  void TearDown() override { SetDecodedLimitForTesting(0); }
};

// Streams that expand far beyond the cap stop at it with result 8.
TEST_F(LowLimit, StreamingDecodersStopAtTheCap) {
  Bytes runs;
  for (int i = 0; i < 400; ++i) runs.insert(runs.end(), {129, 0});
  CodecParams g4 = Params({{PARAM_CCITT_K, -1}, {PARAM_CCITT_COLUMNS, 8000}});
  SetCodecParamFlag(g4, PARAM_CCITT_END_OF_BLOCK, true);
  std::string hex;
  for (int i = 0; i < 20000; ++i) hex += "00";
  CodecParams none{};
  struct Case {
    const char* what;
    int32_t type;
    Bytes data;
    const CodecParams* params;
  } cases[] = {
      {"runlength", CODEC_RUNLENGTH, runs, &none},
      {"all-white fax rows of one bit", CODEC_CCITT, Bytes(200, 0xFF), &g4},
      {"hex", CODEC_ASCIIHEX, filters_test::ToBytes(hex), &none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = filters_test::Decode(c.type, c.data, c.params, 1000);
    EXPECT_EQ(r.output.size(), 16384u);
    EXPECT_EQ(r.lastResult, CODEC_NOMEM);
  }
}

TEST_F(LowLimit, WholeImageDecodersRefuseBigImages) {
  CodecParams dct{};
  SetCodecParamDouble(dct, PARAM_DCT_SCALE, 1);
  EXPECT_EQ(filters_test::Decode(CODEC_DCT, ReadFile(Fixture("dct_400x300.jpg")), &dct).initResult,
            CODEC_NOMEM);
  Bytes page = Jbig2Page(2000, 2000);
  CodecParams jbig2 = Params({{PARAM_JBIG2_ENCODED_LENGTH, int32_t(page.size())}});
  EXPECT_EQ(filters_test::Decode(CODEC_JBIG2, page, &jbig2).initResult, CODEC_FAIL);
  SetDecodedLimitForTesting(4096);
  Bytes jp2 = ReadFile(Fixture("jpx_gray.jp2"));
  CodecParams jpx = Params({{PARAM_JPX_ENCODED_LENGTH, int32_t(jp2.size())}});
  SetCodecParamDouble(jpx, PARAM_DCT_SCALE, 1);
  EXPECT_EQ(filters_test::Decode(CODEC_JPX, jp2, &jpx).initResult, CODEC_NOMEM);
}

}  // namespace
