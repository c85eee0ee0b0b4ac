#include <gtest/gtest.h>
#include <openjpeg.h>

#include <fstream>
#include <iterator>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Codecs/Filters/FilterTestUtil.h"

namespace {

using filters_test::Bytes;
using filters_test::Fixture;
using filters_test::ReadFile;

CodecParams ScaleParams(double scale, int32_t encodedLength = 0) {
  CodecParams p{};
  SetCodecParamInt(p, PARAM_JPX_ENCODED_LENGTH, encodedLength);
  SetCodecParamDouble(p, PARAM_DCT_SCALE, scale);
  return p;
}

struct Info {
  uint32_t size, kind, width, height;
};

// Init, then the output info; Init's result in *rc.
Info InitInfo(IQvDecode* d, BufferCursor* cursor, const CodecParams& p, int32_t* rc) {
  Info info{};
  *rc = d->Init(cursor, BufferRead, &p);
  if (*rc == CODEC_OK) d->GetOutputSize(0, &info);
  return info;
}

TEST(DctDecode, ScalesByEighths) {
  Bytes jpeg = ReadFile(Fixture("dct_400x300.jpg"));
  ASSERT_FALSE(jpeg.empty());
  struct Case {
    double scale;
    uint32_t width, height;
  } cases[] = {
      {0.25, 100, 75}, {0, 50, 38},   {0.125, 50, 38}, {0.5, 200, 150},
      {0.3, 150, 113}, {1, 400, 300}, {2, 400, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    std::unique_ptr<IQvDecode> d(CreateFilterDecoder(CODEC_DCT));
    BufferCursor cursor{jpeg.data(), 0, static_cast<uint32_t>(jpeg.size())};
    int32_t rc = 0;
    Info info = InitInfo(d.get(), &cursor, ScaleParams(c.scale), &rc);
    ASSERT_EQ(rc, CODEC_OK);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.size, c.width * c.height * 3);
    d->End();
    CodecParams p = ScaleParams(c.scale);
    EXPECT_EQ(filters_test::Decode(CODEC_DCT, jpeg, &p, 1000, 300).output.size(), info.size);
  }
}

TEST(DctDecode, PixelsFollowTheSource) {
  // The fixture is a gradient: red = x * 255 / 399, green = y * 255 / 299.
  Bytes jpeg = ReadFile(Fixture("dct_400x300.jpg"));
  CodecParams p = ScaleParams(1);
  Bytes rgb = filters_test::Decode(CODEC_DCT, jpeg, &p, 777).output;
  ASSERT_EQ(rgb.size(), 400u * 300 * 3);
  double error = 0;
  for (uint32_t y = 0; y < 300; ++y)
    for (uint32_t x = 0; x < 400; ++x) {
      const uint8_t* px = &rgb[(y * 400 + x) * 3];
      error += std::abs(px[0] - int(x * 255 / 399)) + std::abs(px[1] - int(y * 255 / 299)) +
               std::abs(px[2] - 128);
    }
  EXPECT_LT(error / (400.0 * 300 * 3), 4.0);

  // Reduced images show the same gradient: each output pixel stands for the
  // source pixels under it.
  struct Scaled {
    double scale;
    uint32_t width, height;
  } scaled[] = {{0.5, 200, 150}, {0.25, 100, 75}, {0.125, 50, 38}};
  for (const Scaled& c : scaled) {
    SCOPED_TRACE(c.scale);
    CodecParams sp = ScaleParams(c.scale);
    Bytes small = filters_test::Decode(CODEC_DCT, jpeg, &sp, 333).output;
    ASSERT_EQ(small.size(), size_t{c.width} * c.height * 3);
    double e = 0;
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t x = 0; x < c.width; ++x) {
        double sx = std::min(399.0, (x + 0.5) * 400 / c.width - 0.5);
        double sy = std::min(299.0, (y + 0.5) * 300 / c.height - 0.5);
        const uint8_t* px = &small[(size_t{y} * c.width + x) * 3];
        e += std::abs(px[0] - sx * 255 / 399) + std::abs(px[1] - sy * 255 / 299) +
             std::abs(px[2] - 128);
      }
    EXPECT_LT(e / (c.width * c.height * 3.0), 6.0);
  }
}

TEST(DctDecode, ComponentsAndProgressive) {
  struct Case {
    const char* file;
    double scale;
    uint32_t width, height, components;
  } cases[] = {
      {"dct_progressive.jpg", 1, 96, 64, 1},
      {"dct_progressive.jpg", 0.1, 12, 8, 1},
      {"dct_cmyk.jpg", 1, 16, 8, 4},  // CMYK as stored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Bytes jpeg = ReadFile(Fixture(c.file));
    CodecParams p = ScaleParams(c.scale);
    auto r = filters_test::Decode(CODEC_DCT, jpeg, &p, 100);
    EXPECT_EQ(r.output.size(), c.width * c.height * c.components);
  }
}

TEST(DctDecode, EndOfImageAndStates) {
  Bytes jpeg = ReadFile(Fixture("dct_cmyk.jpg"));
  const uint32_t size = 16 * 8 * 4;
  CodecParams p = ScaleParams(1);
  std::unique_ptr<IQvDecode> d(CreateFilterDecoder(CODEC_DCT));
  BufferCursor cursor{jpeg.data(), 0, static_cast<uint32_t>(jpeg.size())};
  std::vector<uint8_t> buf(size + 10);
  uint32_t n = 0;
  EXPECT_EQ(d->Process(buf.data(), 4, &n), CODEC_WRONGSTATE);
  EXPECT_EQ(d->Init(&cursor, BufferRead, nullptr), CODEC_BADARG);
  ASSERT_EQ(d->Init(&cursor, BufferRead, &p), CODEC_OK);
  EXPECT_EQ(d->Init(&cursor, BufferRead, &p), CODEC_WRONGSTATE);
  EXPECT_EQ(d->Process(buf.data(), 70, nullptr), CODEC_OK);  // ends inside a row
  EXPECT_EQ(d->Process(buf.data(), size - 70, &n), CODEC_OK);
  EXPECT_EQ(n, size - 70);
  EXPECT_EQ(d->Process(buf.data(), 10, &n), CODEC_FAIL);  // nothing left: ends itself
  EXPECT_EQ(d->Process(buf.data(), 10, &n), CODEC_WRONGSTATE);

  // A call that delivers the last bytes and then finds no rows returns 0.
  cursor.position = 0;
  ASSERT_EQ(d->Init(&cursor, BufferRead, &p), CODEC_OK);
  EXPECT_EQ(d->Process(buf.data(), size + 10, &n), CODEC_OK);
  EXPECT_EQ(n, size);
  EXPECT_EQ(d->Process(buf.data(), 10, &n), CODEC_WRONGSTATE);
}

TEST(DctDecode, TruncatedAndBadData) {
  Bytes jpeg = ReadFile(Fixture("dct_400x300.jpg"));
  Bytes half(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2));
  CodecParams p = ScaleParams(1);
  // The missing rows are filled in: a short file still yields the whole size.
  EXPECT_EQ(filters_test::Decode(CODEC_DCT, half, &p).output.size(), 400u * 300 * 3);
  Bytes junk = filters_test::ToBytes("not a jpeg at all");
  EXPECT_EQ(filters_test::Decode(CODEC_DCT, junk, &p).initResult, CODEC_FAIL);
}

// An embedded JBIG2 stream of one page (T.88 7.4.8) and its end.
Bytes Jbig2Page(uint32_t width, uint32_t height, bool black) {
  Bytes b{0, 0, 0, 0, 48, 0, 1, 0, 0, 0, 19};
  for (uint32_t v : {width, height, 0u, 0u})
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
  b.push_back(black ? 0x04 : 0x00);  // default pixel value
  b.insert(b.end(), {0, 0});
  b.insert(b.end(), {0, 0, 0, 1, 49, 0, 1, 0, 0, 0, 0});
  return b;
}

CodecParams Jbig2Params(uint32_t length, const Bytes* globals = nullptr) {
  CodecParams p{};
  SetCodecParamInt(p, PARAM_JBIG2_ENCODED_LENGTH, static_cast<int32_t>(length));
  if (globals != nullptr) {
    SetCodecParamInt(p, PARAM_JBIG2_GLOBALS_LENGTH, static_cast<int32_t>(globals->size()));
    SetCodecParamPointer(p, PARAM_JBIG2_GLOBALS, globals->data());
  }
  return p;
}

TEST(Jbig2Decode, PageBitsAreComplemented) {
  for (bool black : {true, false}) {
    SCOPED_TRACE(black);
    Bytes page = Jbig2Page(10, 2, black);
    CodecParams p = Jbig2Params(static_cast<uint32_t>(page.size()));
    std::unique_ptr<IQvDecode> d(CreateFilterDecoder(CODEC_JBIG2));
    BufferCursor cursor{page.data(), 0, static_cast<uint32_t>(page.size())};
    int32_t rc = 0;
    Info info = InitInfo(d.get(), &cursor, p, &rc);
    ASSERT_EQ(rc, CODEC_OK);
    EXPECT_EQ(info.size, 4u);  // stride 2, height 2
    uint8_t buf[8];
    uint32_t n = 0;
    EXPECT_EQ(d->Process(buf, 3, &n), CODEC_OK);
    EXPECT_EQ(d->Process(buf + 3, 8, &n), CODEC_OK);
    EXPECT_EQ(n, 1u);
    uint8_t want = black ? 0x00 : 0xFF;
    EXPECT_EQ(Bytes(buf, buf + 4), Bytes(4, want));
    EXPECT_EQ(d->Process(buf, 8, &n), CODEC_OK);  // after the end
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(d->Process(buf, 8, nullptr), CODEC_FAIL);
  }
}

TEST(Jbig2Decode, ArgumentsAndReads) {
  Bytes page = Jbig2Page(10, 2, true);
  // A source that delivers a few bytes at a time still gives the whole page.
  CodecParams p = Jbig2Params(static_cast<uint32_t>(page.size()));
  EXPECT_EQ(filters_test::Decode(CODEC_JBIG2, page, &p, 64, 3).output, Bytes(4, 0));
  // Globals that hold no page do not disturb it.
  Bytes globals{0, 0, 0, 9, 62, 0, 0, 0, 0, 0, 4, 0x20, 0, 0, 0};
  CodecParams g = Jbig2Params(static_cast<uint32_t>(page.size()), &globals);
  EXPECT_EQ(filters_test::Decode(CODEC_JBIG2, page, &g).output, Bytes(4, 0));

  std::unique_ptr<IQvDecode> d(CreateFilterDecoder(CODEC_JBIG2));
  BufferCursor cursor{page.data(), 0, static_cast<uint32_t>(page.size())};
  CodecParams nullGlobals = Jbig2Params(static_cast<uint32_t>(page.size()));
  SetCodecParamInt(nullGlobals, PARAM_JBIG2_GLOBALS_LENGTH, 10);
  EXPECT_EQ(d->Init(&cursor, BufferRead, &nullGlobals), CODEC_BADARG);
  EXPECT_EQ(d->Init(&cursor, BufferRead, nullptr), CODEC_BADARG);
  Bytes junk(40, 0x5A);
  CodecParams j = Jbig2Params(40);
  EXPECT_EQ(filters_test::Decode(CODEC_JBIG2, junk, &j).initResult, CODEC_FAIL);
}

// A 77-byte stream the decoding library once worked on for minutes: its
// work budget ends the decode with an error instead.
TEST(Jbig2Decode, WorkBudgetEndsARunawayStream) {
  std::ifstream in(std::string(SORVEL_TESTDATA) + "/jbig2/hang.jb2", std::ios::binary);
  ASSERT_TRUE(in.good());
  const Bytes input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(input.size(), 77u);
  // Its first two bytes were the filter harness's parameters: the stream is
  // a page and a text region told of billions of symbol instances.
  const Bytes data(input.begin() + 2, input.end());
  CodecParams p = Jbig2Params(static_cast<uint32_t>(data.size()));
  EXPECT_EQ(filters_test::Decode(CODEC_JBIG2, data, &p).initResult, CODEC_FAIL);
}

TEST(Jbig2Decode, CorpusStream) {
  if (!filters_test::HaveQpdf()) GTEST_SKIP() << "qpdf not installed";
  Bytes raw;
  std::string dict;
  if (!filters_test::CorpusStream("jbig2_symbol_offset.pdf", 6, &raw, &dict))
    GTEST_SKIP() << "corpus not available";
  CodecParams p = Jbig2Params(static_cast<uint32_t>(raw.size()));
  auto r = filters_test::Decode(CODEC_JBIG2, raw, &p);
  ASSERT_EQ(r.initResult, CODEC_OK);
  uint32_t width = filters_test::DictValue(dict, "Width", 0);
  uint32_t height = filters_test::DictValue(dict, "Height", 0);
  EXPECT_EQ(r.output.size(), (width + 7) / 8 * height);
  // Black text on white: mostly 1 bits, some 0 bits.
  size_t white = 0;
  for (uint8_t b : r.output) white += static_cast<size_t>(__builtin_popcount(b));
  EXPECT_GT(white, r.output.size() * 8 * 3 / 4);
  EXPECT_LT(white, r.output.size() * 8 * 15 / 16);
}

// The segments of an embedded JBIG2 stream (T.88 7.2), each with its type.
struct Jbig2Segment {
  int type;
  size_t pageAt;  // offset of the page association field
  Bytes bytes;
};
std::vector<Jbig2Segment> Jbig2Segments(const Bytes& d) {
  std::vector<Jbig2Segment> out;
  size_t p = 0;
  while (p + 6 <= d.size()) {
    uint32_t number = uint32_t(d[p]) << 24 | uint32_t(d[p + 1]) << 16 | d[p + 2] << 8 | d[p + 3];
    bool wide = d[p + 4] & 0x40;
    size_t refs = d[p + 5] >> 5;
    if (refs > 4) return {};
    size_t q = p + 6 + refs * (number <= 256 ? 1 : number <= 65536 ? 2 : 4);
    size_t pageAt = q - p;
    q += wide ? 4 : 1;
    if (q + 4 > d.size()) return {};
    size_t length = size_t(d[q]) << 24 | size_t(d[q + 1]) << 16 | d[q + 2] << 8 | d[q + 3];
    q += 4;
    if (q + length > d.size()) return {};
    out.push_back(
        {d[p + 4] & 63, pageAt, Bytes(d.begin() + long(p), d.begin() + long(q + length))});
    p = q + length;
  }
  return out;
}

// The same page with its symbol dictionary moved to JBIG2Globals decodes
// alike; without the globals its text has no symbols.
TEST(Jbig2Decode, SymbolsFromGlobals) {
  if (!filters_test::HaveQpdf()) GTEST_SKIP() << "qpdf not installed";
  Bytes raw;
  std::string dict;
  if (!filters_test::CorpusStream("jbig2_symbol_offset.pdf", 6, &raw, &dict))
    GTEST_SKIP() << "corpus not available";
  CodecParams whole = Jbig2Params(static_cast<uint32_t>(raw.size()));
  Bytes want = filters_test::Decode(CODEC_JBIG2, raw, &whole).output;
  ASSERT_FALSE(want.empty());

  Bytes globals, page;
  for (Jbig2Segment& s : Jbig2Segments(raw)) {
    if (s.type == 0) {        // symbol dictionary
      s.bytes[s.pageAt] = 0;  // global segments belong to no page
      globals.insert(globals.end(), s.bytes.begin(), s.bytes.end());
    } else {
      page.insert(page.end(), s.bytes.begin(), s.bytes.end());
    }
  }
  ASSERT_FALSE(globals.empty());
  ASSERT_FALSE(page.empty());
  CodecParams split = Jbig2Params(static_cast<uint32_t>(page.size()), &globals);
  auto r = filters_test::Decode(CODEC_JBIG2, page, &split, 100);
  ASSERT_EQ(r.initResult, CODEC_OK);
  EXPECT_EQ(r.output, want);

  CodecParams alone = Jbig2Params(static_cast<uint32_t>(page.size()));
  EXPECT_NE(filters_test::Decode(CODEC_JBIG2, page, &alone).output, want);
}

TEST(JpxDecode, KindsAndSamples) {
  struct Case {
    const char* file;
    uint32_t kind, width, height, components;
  } cases[] = {
      {"jpx_gray.jp2", 1, 128, 96, 1},
      {"jpx_rgb.j2k", 0, 64, 48, 3},  // a codestream names no colour space
      {"jpx_gray16.jp2", 1, 32, 16, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Bytes data = ReadFile(Fixture(c.file));
    ASSERT_FALSE(data.empty());
    std::unique_ptr<IQvDecode> d(CreateFilterDecoder(CODEC_JPX));
    BufferCursor cursor{data.data(), 0, static_cast<uint32_t>(data.size())};
    int32_t rc = 0;
    Info info = InitInfo(d.get(), &cursor, ScaleParams(1, static_cast<int32_t>(data.size())), &rc);
    ASSERT_EQ(rc, CODEC_OK);
    EXPECT_EQ(info.kind, c.kind);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.size, c.width * c.height * c.components);
  }
  // 16-bit samples deliver their high byte.
  Bytes data = ReadFile(Fixture("jpx_gray16.jp2"));
  CodecParams p = ScaleParams(1, static_cast<int32_t>(data.size()));
  Bytes grey = filters_test::Decode(CODEC_JPX, data, &p).output;
  ASSERT_EQ(grey.size(), 32u * 16);
  for (uint32_t y : {0u, 7u, 15u})
    for (uint32_t x : {0u, 13u, 31u})
      EXPECT_NEAR(grey[y * 32 + x], (x * 2000 + y * 10) >> 8, 1) << x << "," << y;
  // Eight-bit samples are stored as they are.
  data = ReadFile(Fixture("jpx_gray.jp2"));
  p = ScaleParams(1, static_cast<int32_t>(data.size()));
  grey = filters_test::Decode(CODEC_JPX, data, &p).output;
  ASSERT_EQ(grey.size(), 128u * 96);
  EXPECT_NEAR(grey[10 * 128 + 20], (20 + 10 * 2) & 0xFF, 2);
}

TEST(JpxDecode, ReductionLevels) {
  Bytes data = ReadFile(Fixture("jpx_gray.jp2"));
  struct Case {
    double scale;
    uint32_t width, height;
  } cases[] = {
      {0.3, 64, 48},
      {0.2, 32, 24},
      {0.5, 128, 96},
      {1, 128, 96},
      {0.001, 128, 96},
      {0, 128, 96},
      // More levels than the image has: reduced as far as it goes.
      {0.003, 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    std::unique_ptr<IQvDecode> d(CreateFilterDecoder(CODEC_JPX));
    BufferCursor cursor{data.data(), 0, static_cast<uint32_t>(data.size())};
    int32_t rc = 0;
    Info info =
        InitInfo(d.get(), &cursor, ScaleParams(c.scale, static_cast<int32_t>(data.size())), &rc);
    ASSERT_EQ(rc, CODEC_OK);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
  }

  // A reduced image is the full one seen from afar: close to the averages
  // of the blocks of full-size pixels under each of its pixels.
  CodecParams full = ScaleParams(1, static_cast<int32_t>(data.size()));
  Bytes big = filters_test::Decode(CODEC_JPX, data, &full).output;
  ASSERT_EQ(big.size(), 128u * 96);
  for (int level : {1, 2}) {
    SCOPED_TRACE(level);
    CodecParams p = ScaleParams(level == 1 ? 0.3 : 0.2, static_cast<int32_t>(data.size()));
    Bytes small = filters_test::Decode(CODEC_JPX, data, &p).output;
    uint32_t w = 128 >> level, h = 96 >> level, f = 1u << level;
    ASSERT_EQ(small.size(), size_t{w} * h);
    double error = 0;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        double sum = 0;
        for (uint32_t dy = 0; dy < f; ++dy)
          for (uint32_t dx = 0; dx < f; ++dx) sum += big[(y * f + dy) * 128 + x * f + dx];
        error += std::abs(small[y * w + x] - sum / (f * f));
      }
    EXPECT_LT(error / (w * h), 12.0);
  }
}

TEST(JpxDecode, ImageWithOneLevelIgnoresReduction) {
  // The library keeps a refused reduction factor; decoding must not run with
  // it (it read out of bounds).
  Bytes data = ReadFile(Fixture("jpx_one_level.jp2"));
  ASSERT_FALSE(data.empty());
  for (double scale : {0.25, 0.01}) {
    CodecParams p = ScaleParams(scale, static_cast<int32_t>(data.size()));
    EXPECT_EQ(filters_test::Decode(CODEC_JPX, data, &p).output.size(), 32u * 16);
  }
}

// A lossless codestream of a w x h image (one sample plane a component)
// in the progression order given, made by the library's encoder.
Bytes EncodeJ2k(uint32_t w, uint32_t h, const std::vector<Bytes>& planes, OPJ_PROG_ORDER order,
                bool tiled) {
  std::vector<opj_image_cmptparm_t> params(planes.size());
  for (opj_image_cmptparm_t& c : params) {
    c = {};
    c.dx = c.dy = 1;
    c.w = w;
    c.h = h;
    c.prec = 8;
    c.sgnd = 0;
  }
  opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(planes.size()), params.data(),
                                        planes.size() == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
  image->x1 = w;
  image->y1 = h;
  for (size_t c = 0; c < planes.size(); ++c)
    for (uint32_t i = 0; i < w * h; ++i) image->comps[c].data[i] = planes[c][i];
  opj_cparameters_t cp;
  opj_set_default_encoder_parameters(&cp);
  cp.prog_order = order;
  cp.numresolution = 4;
  cp.tcp_numlayers = 1;
  cp.tcp_rates[0] = 0;
  cp.cp_disto_alloc = 1;
  if (tiled) {
    // Tiles of 32 pixels and precincts of 16, in tile parts by resolution.
    cp.tile_size_on = OPJ_TRUE;
    cp.cp_tdx = cp.cp_tdy = 32;
    cp.csty |= 0x01;
    cp.res_spec = 1;
    cp.prcw_init[0] = cp.prch_init[0] = 16;
    cp.tp_on = 1;
    cp.tp_flag = 'R';
  }
  opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
  opj_setup_encoder(codec, &cp, image);
  Bytes out;
  opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
  opj_stream_set_user_data(stream, &out, nullptr);
  opj_stream_set_write_function(stream, [](void* buf, OPJ_SIZE_T n, void* user) -> OPJ_SIZE_T {
    auto* o = static_cast<Bytes*>(user);
    o->insert(o->end(), static_cast<uint8_t*>(buf), static_cast<uint8_t*>(buf) + n);
    return n;
  });
  opj_stream_set_skip_function(stream, [](OPJ_OFF_T n, void* user) -> OPJ_OFF_T {
    auto* o = static_cast<Bytes*>(user);
    o->resize(o->size() + static_cast<size_t>(n));
    return n;
  });
  opj_stream_set_seek_function(stream, [](OPJ_OFF_T at, void* user) -> OPJ_BOOL {
    auto* o = static_cast<Bytes*>(user);
    if (static_cast<size_t>(at) > o->size()) o->resize(static_cast<size_t>(at));
    return OPJ_TRUE;
  });
  const bool ok = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                  opj_end_compress(codec, stream);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  return ok ? out : Bytes();
}

// Every progression order decodes whole, at full size and reduced.
TEST(JpxDecode, EveryProgressionOrder) {
  const uint32_t w = 64, h = 48;
  std::vector<Bytes> planes(3, Bytes(w * h));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      planes[0][y * w + x] = static_cast<uint8_t>(4 * x);
      planes[1][y * w + x] = static_cast<uint8_t>(5 * y);
      planes[2][y * w + x] = static_cast<uint8_t>((x / 8 + y / 8) % 2 ? 255 : 0);
    }
  for (const bool tiled : {false, true})
  for (OPJ_PROG_ORDER order : {OPJ_LRCP, OPJ_RLCP, OPJ_RPCL, OPJ_PCRL, OPJ_CPRL}) {
    SCOPED_TRACE(std::to_string(order) + (tiled ? " tiled" : ""));
    const Bytes data = EncodeJ2k(w, h, planes, order, tiled);
    ASSERT_FALSE(data.empty());
    CodecParams full = ScaleParams(1, static_cast<int32_t>(data.size()));
    const Bytes pixels = filters_test::Decode(CODEC_JPX, data, &full).output;
    ASSERT_EQ(pixels.size(), size_t{w} * h * 3);
    for (uint32_t i = 0; i < w * h; ++i)
      for (uint32_t c = 0; c < 3; ++c) ASSERT_EQ(pixels[i * 3 + c], planes[c][i]) << i;
    CodecParams quarter = ScaleParams(0.2, static_cast<int32_t>(data.size()));
    const Bytes small = filters_test::Decode(CODEC_JPX, data, &quarter).output;
    ASSERT_EQ(small.size(), size_t{w / 4} * (h / 4) * 3);
    // The reduced red ramp still rises across the image.
    EXPECT_LT(small[0], small[(w / 4 - 1) * 3]);
  }
}

TEST(JpxDecode, ArgumentsAndBadData) {
  Bytes data = ReadFile(Fixture("jpx_rgb.j2k"));
  std::unique_ptr<IQvDecode> d(CreateFilterDecoder(CODEC_JPX));
  BufferCursor cursor{data.data(), 0, static_cast<uint32_t>(data.size())};
  CodecParams p = ScaleParams(1, static_cast<int32_t>(data.size()));
  uint8_t buf[4];
  uint32_t n = 0;
  EXPECT_EQ(d->Process(buf, 4, &n), CODEC_WRONGSTATE);
  EXPECT_EQ(d->Init(&cursor, BufferRead, nullptr), CODEC_BADARG);
  ASSERT_EQ(d->Init(&cursor, BufferRead, &p), CODEC_OK);
  EXPECT_EQ(d->Init(&cursor, BufferRead, &p), CODEC_WRONGSTATE);
  d->End();
  // Read a few bytes at a time.
  EXPECT_EQ(filters_test::Decode(CODEC_JPX, data, &p, 100, 7).output.size(), 64u * 48 * 3);
  Bytes junk(64, 0x11);
  CodecParams j = ScaleParams(1, 64);
  EXPECT_EQ(filters_test::Decode(CODEC_JPX, junk, &j).initResult, CODEC_FAIL);
  CodecParams none = ScaleParams(1, 0);
  EXPECT_EQ(filters_test::Decode(CODEC_JPX, data, &none).initResult, CODEC_FAIL);
}

TEST(JpxDecode, CorpusStream) {
  if (!filters_test::HaveQpdf()) GTEST_SKIP() << "qpdf not installed";
  Bytes raw;
  std::string dict;
  if (!filters_test::CorpusStream("bug_jpx.pdf", 15, &raw, &dict))
    GTEST_SKIP() << "corpus not available";
  CodecParams p = ScaleParams(1, static_cast<int32_t>(raw.size()));
  auto r = filters_test::Decode(CODEC_JPX, raw, &p);
  ASSERT_EQ(r.initResult, CODEC_OK);
  EXPECT_EQ(r.output.size(), static_cast<size_t>(filters_test::DictValue(dict, "Width", 0)) *
                                 filters_test::DictValue(dict, "Height", 0));
}

}  // namespace
