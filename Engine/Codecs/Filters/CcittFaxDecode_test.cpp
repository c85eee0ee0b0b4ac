#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/Codecs/Filters/FilterTestUtil.h"

namespace {

using filters_test::Bits;
using filters_test::Bytes;

struct Fax {
  int k = 0;
  int columns = 1728;
  int rows = 0;
  bool endOfLine = false;
  bool byteAlign = false;
  bool endOfBlock = true;
  bool blackIs1 = false;
};

CodecParams FaxParams(const Fax& f) {
  CodecParams p{};
  SetCodecParamInt(p, PARAM_CCITT_K, f.k);
  SetCodecParamFlag(p, PARAM_CCITT_END_OF_LINE, f.endOfLine);
  SetCodecParamFlag(p, PARAM_CCITT_ENCODED_BYTE_ALIGN, f.byteAlign);
  SetCodecParamInt(p, PARAM_CCITT_COLUMNS, f.columns);
  SetCodecParamInt(p, PARAM_CCITT_ROWS, f.rows);
  SetCodecParamFlag(p, PARAM_CCITT_END_OF_BLOCK, f.endOfBlock);
  SetCodecParamFlag(p, PARAM_CCITT_BLACK_IS_1, f.blackIs1);
  return p;
}

// The pixel rows of a P4 bitmap (1 = black).
Bytes PbmPixels(const Bytes& pbm, int* width, int* height) {
  std::string head(pbm.begin(), pbm.begin() + std::min<size_t>(pbm.size(), 32));
  size_t consumed = 0;
  if (std::sscanf(head.c_str(), "P4 %d %d%zn", width, height, &consumed) != 2) return {};
  return Bytes(pbm.begin() + static_cast<long>(consumed) + 1, pbm.end());
}

TEST(CcittFaxDecode, TiffStripsDecodeToTheirBitmap) {
  int w = 0, h = 0;
  Bytes pixels = PbmPixels(filters_test::ReadFile(filters_test::Fixture("fax_source.pbm")), &w, &h);
  ASSERT_EQ(w, 2000);
  struct Case {
    const char* file;
    int k;
  } cases[] = {{"fax_g3_1d.bin", 0}, {"fax_g3_2d.bin", 1}, {"fax_g4.bin", -1}};
  for (const Case& c : cases) {
    Bytes coded = filters_test::ReadFile(filters_test::Fixture(c.file));
    ASSERT_FALSE(coded.empty()) << c.file;
    for (int rows : {h, 0}) {
      SCOPED_TRACE(std::string(c.file) + " rows " + std::to_string(rows));
      Fax f;
      f.k = c.k;
      f.columns = w;
      f.rows = rows;
      f.blackIs1 = true;
      CodecParams p = FaxParams(f);
      // A buffer smaller than a row: rows are delivered across calls, the
      // last one too.
      auto r = filters_test::Decode(CODEC_CCITT, coded, &p, 97, 200, rows + 1);
      EXPECT_EQ(r.output, pixels);
    }
  }
}

TEST(CcittFaxDecode, G4WithoutEndOfBlockKeepsItsLastRows) {
  // Eight all-white rows of one bit each (vertical mode 0): all of them sit
  // in the last bits of the data.
  Fax f;
  f.k = -1;
  f.columns = 16;
  f.rows = 8;
  f.endOfBlock = false;
  CodecParams p = FaxParams(f);
  auto r = filters_test::Decode(CODEC_CCITT, Bits("11111111"), &p);
  EXPECT_EQ(r.output, Bytes(16, 0xFF));

  Bytes g4 = filters_test::ReadFile(filters_test::Fixture("fax_g4.bin"));
  ASSERT_GT(g4.size(), 3u);
  g4.resize(g4.size() - 3);  // drop the EOFB
  f.columns = 2000;
  f.rows = 41;
  f.blackIs1 = true;
  p = FaxParams(f);
  int w = 0, h = 0;
  Bytes pixels = PbmPixels(filters_test::ReadFile(filters_test::Fixture("fax_source.pbm")), &w, &h);
  EXPECT_EQ(filters_test::Decode(CODEC_CCITT, g4, &p, 4096).output, pixels);
}

// Hand-coded streams. White 2 = 0111, black 8 = 000101, white 10 = 00111,
// white 15 = 110101, EOL = 000000000001, vertical 0 = 1.
TEST(CcittFaxDecode, CodedRows) {
  const std::string eol = "000000000001";
  struct Case {
    const char* what;
    Fax fax;
    std::string bits;
    Bytes output;
  } cases[] = {
      {"row of 10 is 2 bytes, padding 0", {0, 10, 1}, "00111", {0xFF, 0xC0}},
      {"white then black", {0, 10, 1}, "0111 000101", {0xC0, 0x00}},
      {"BlackIs1 inverts pixels only",
       {0, 10, 1, false, false, true, true},
       "0111 000101",
       {0x3F, 0xC0}},
      {"long row cut at Columns", {0, 10, 1}, "110101", {0xFF, 0xC0}},
      {"short row completed in its colour", {0, 10, 1}, "0111 0011 00000000", {0xC1, 0xC0}},
      {"three rows, no EOL looked for",
       {0, 10, 3, false, false, false},
       "00111 00111 00111" + eol,
       {0xFF, 0xC0, 0xFF, 0xC0, 0xFF, 0xC0}},
      {"K 4 with EOLs and tag bits",
       {4, 10, 2, true},
       eol + "1 0111000101" + eol + "0 11",
       {0xC0, 0x00, 0xC0, 0x00}},
      {"K 4 tag bits without EOLs", {4, 10, 2}, "0111000101 0 11", {0xC0, 0x00, 0xC0, 0x00}},
      {"G4 ends at EOFB", {-1, 10, 0}, "1 1" + eol + eol + "1 1 1", {0xFF, 0xC0, 0xFF, 0xC0}},
      {"G3 ends at RTC",
       {0, 10, 0},
       "00111" + eol + "00111" + eol + eol + eol + eol + eol + eol + "00111",
       {0xFF, 0xC0, 0xFF, 0xC0}},
      {"byte-aligned rows", {-1, 10, 2, false, true}, "1 0000000 1", {0xFF, 0xC0, 0xFF, 0xC0}},
      {"bad 2-D code ends the data", {-1, 10, 0}, "1 0000001 1", {0xFF, 0xC0}},
      // Black 000000001... is no code: with EOLs the decoder goes on at the
      // next one.
      {"damaged row skipped to the next EOL",
       {0, 10, 0, true},
       eol + "0111 000101" + eol + "0111 00000000111111 0101" + eol + "00111",
       {0xC0, 0x00, 0xC0, 0x00, 0xFF, 0xC0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CodecParams p = FaxParams(c.fax);
    EXPECT_EQ(filters_test::Decode(CODEC_CCITT, Bits(c.bits), &p, 4096).output, c.output);
  }
}

TEST(CcittFaxDecode, EndOfDataAndStates) {
  Fax f;
  f.k = -1;
  f.columns = 10;
  f.rows = 3;
  CodecParams p = FaxParams(f);
  Bytes in = Bits("1 1 000000000001 000000000001");
  BufferCursor cursor{in.data(), 0, static_cast<uint32_t>(in.size())};
  std::unique_ptr<IQvDecode> d(CreateFilterDecoder(CODEC_CCITT));
  uint8_t buf[16];
  uint32_t n = 0;
  EXPECT_EQ(d->Process(nullptr, 4, &n), CODEC_BADARG);
  EXPECT_EQ(d->Process(buf, 4, &n), CODEC_WRONGSTATE);
  ASSERT_EQ(d->Init(&cursor, BufferRead, &p), CODEC_OK);
  EXPECT_EQ(d->Init(&cursor, BufferRead, &p), CODEC_CCITT_REINIT);
  uint32_t info[4] = {};
  EXPECT_EQ(d->GetOutputSize(0, info), CODEC_OK);
  EXPECT_EQ(info[0], 6u);
  EXPECT_EQ(d->Process(buf, 16, &n), CODEC_OK);
  EXPECT_EQ(n, 4u);  // two rows, then the end of block
  EXPECT_EQ(d->Process(buf, 16, &n), CODEC_FAIL);
  EXPECT_EQ(n, 0u);
  d->End();
  EXPECT_EQ(d->Process(buf, 4, &n), CODEC_WRONGSTATE);

  f.columns = (1 << 18) + 1;  // beyond the widest row accepted
  p = FaxParams(f);
  cursor.position = 0;
  EXPECT_EQ(d->Init(&cursor, BufferRead, &p), CODEC_BADARG);
}

TEST(CcittFaxDecode, CorpusStreams) {
  if (!filters_test::HaveQpdf()) GTEST_SKIP() << "qpdf not installed";
  Bytes previous;
  for (int object = 6; object <= 11; ++object) {
    Bytes raw;
    std::string dict;
    if (!filters_test::CorpusStream("ccitt_EndOfBlock_false.pdf", object, &raw, &dict))
      GTEST_SKIP() << "corpus not available";
    SCOPED_TRACE(dict);
    Fax f;
    f.k = filters_test::DictValue(dict, "K", 0);
    f.columns = filters_test::DictValue(dict, "Columns", 1728);
    f.rows = filters_test::DictValue(dict, "Rows", 0);
    f.endOfBlock = filters_test::DictValue(dict, "EndOfBlock", 1) != 0;
    f.endOfLine = filters_test::DictValue(dict, "EndOfLine", 0) != 0;
    f.byteAlign = filters_test::DictValue(dict, "EncodedByteAlign", 0) != 0;
    f.blackIs1 = filters_test::DictValue(dict, "BlackIs1", 0) != 0;
    CodecParams p = FaxParams(f);
    auto r = filters_test::Decode(CODEC_CCITT, raw, &p, 50);
    EXPECT_EQ(r.output.size(), static_cast<size_t>(f.rows) * ((f.columns + 7) / 8));
    // Each picture comes with and without an end-of-block mark (objects
    // 6/7 with K -1, 8/9 with K 0, 10/11 with K 1).
    if (object % 2 == 1) {
      EXPECT_EQ(r.output, previous);
    }
    previous = r.output;
  }
}

}  // namespace
