#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Codecs/Flate/Header/FlateCodecs.h"
#include "Engine/Codecs/Flate/Header/Predictor.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/TestSupport/ZlibBytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pack(const Bytes& plain, int windowBits) {
  return sorvel_test::ZlibDeflate(plain, windowBits, 6);
}

Bytes Unpack(const Bytes& packed) {
  z_stream s{};
  inflateInit2(&s, -15);
  Bytes out(1 << 20);
  s.next_in = const_cast<uint8_t*>(packed.data());
  s.avail_in = static_cast<uInt>(packed.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  inflateEnd(&s);
  return out;
}

Bytes Sample(size_t n) {
  Bytes out(n);
  uint32_t x = 99;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    // Mostly letters with some repetition, so deflate finds matches.
    out[i] = static_cast<uint8_t>('a' + ((x >> 24) % ((i / 1000) % 5 + 2)));
  }
  return out;
}

// Drains a codec in pieces of `piece` bytes with a count; answers the
// output and the last result.
template <typename Codec>
Bytes Drain(Codec* codec, uint32_t piece, int32_t* lastRc) {
  Bytes out;
  std::vector<uint8_t> buf(piece);
  for (;;) {
    uint32_t got = 0;
    *lastRc = codec->Process(buf.data(), piece, &got);
    out.insert(out.end(), buf.begin(), buf.begin() + got);
    if (*lastRc != 0 || got < piece) return out;
  }
}

TEST(ZipDecodeTest, InflatesInAnyPieceSize) {
  Bytes plain = Sample(70000);
  Bytes packed = Pack(plain, -15);
  for (uint32_t piece : {1u, 7u, 8192u, 100000u}) {
    SCOPED_TRACE(piece);
    std::unique_ptr<IQvDecode> d(CreateFlateDecoder(1));
    ASSERT_NE(d, nullptr);
    BufferCursor cur{packed.data(), 0, static_cast<uint32_t>(packed.size())};
    ASSERT_EQ(d->Init(&cur, BufferRead, nullptr), 0);
    int32_t rc = -1;
    EXPECT_EQ(Drain(d.get(), piece, &rc), plain);
    EXPECT_EQ(rc, 0);
    // After the stream end every call answers 0 with nothing.
    uint8_t b;
    uint32_t got = 9;
    EXPECT_EQ(d->Process(&b, 1, &got), 0);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(d->Process(&b, 1, nullptr), 1);  // without a count: not filled
  }
}

TEST(ZipDecodeTest, DamagedInput) {
  Bytes plain = Sample(50000);
  Bytes packed = Pack(plain, -15);
  struct Case {
    const char* what;
    Bytes data;
  } cases[] = {
      {"cut in the middle", Bytes(packed.begin(), packed.begin() + packed.size() / 2)},
      {"reserved block type", Bytes{0x07, 0x00, 0x00}},
      {"empty", Bytes{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<IQvDecode> d(CreateFlateDecoder(2));
    BufferCursor cur{c.data.data(), 0, static_cast<uint32_t>(c.data.size())};
    ASSERT_EQ(d->Init(&cur, BufferRead, nullptr), 0);
    int32_t rc = 0;
    Bytes got = Drain(d.get(), 4096, &rc);
    EXPECT_EQ(rc, 1);
    // What came out is a true prefix of the plaintext.
    ASSERT_LE(got.size(), plain.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin()));
    if (std::string(c.what) == "cut in the middle") {
      EXPECT_GT(got.size(), 1000u);
    }
  }
}

// zlib's own inflate (window bits as zlib takes them) over all of `packed`
// with sync flushes: the bytes it makes before it stops, and 1 unless it
// reached the stream's end (damage, or input that ran out: the buffer's read
// procedure answers 1 at its end).
Bytes InflatePrefix(const Bytes& packed, int windowBits, int32_t* rc) {
  z_stream s{};
  inflateInit2(&s, windowBits);
  Bytes out(1 << 20);
  s.next_in = const_cast<uint8_t*>(packed.data());
  s.avail_in = static_cast<uInt>(packed.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  const int z = inflate(&s, Z_SYNC_FLUSH);
  *rc = z == Z_STREAM_END ? 0 : 1;
  out.resize(s.total_out);
  inflateEnd(&s);
  return out;
}

// The first call inflates a whole entry at once when its output fits; any
// other piece size and any damage give what zlib in pieces gives.
TEST(ZipDecodeTest, WholeEntryAndPiecesGiveZlibsBytes) {
  const Bytes plain = Sample(300000);
  const Bytes packed = Pack(plain, -15);
  Bytes damaged = packed;
  damaged[packed.size() / 2] ^= 0xFF;
  Bytes trailing = packed;
  trailing.insert(trailing.end(), {'P', 'K', 7, 8, 0, 0});
  struct Case {
    const char* what;
    Bytes data;
  } cases[] = {
      {"intact", packed},
      {"bytes after the stream", trailing},
      {"cut in the middle", Bytes(packed.begin(), packed.begin() + packed.size() / 2)},
      {"damaged in the middle", damaged},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t expectedRc = -1;
    const Bytes expected = InflatePrefix(c.data, -15, &expectedRc);
    // Pieces smaller than the input, one holding the output exactly, and
    // one larger than it.
    for (uint32_t piece : {1u, 5000u, 300000u, 4u << 20}) {
      std::unique_ptr<IQvDecode> d(CreateFlateDecoder(1));
      BufferCursor cur{c.data.data(), 0, static_cast<uint32_t>(c.data.size())};
      ASSERT_EQ(d->Init(&cur, BufferRead, nullptr), 0);
      int32_t rc = -1;
      EXPECT_EQ(Drain(d.get(), piece, &rc), expected) << "piece " << piece;
      EXPECT_EQ(rc, expectedRc) << "piece " << piece;
    }
    // A whole entry read without a count succeeds only when filled.
    std::unique_ptr<IQvDecode> d(CreateFlateDecoder(1));
    BufferCursor cur{c.data.data(), 0, static_cast<uint32_t>(c.data.size())};
    ASSERT_EQ(d->Init(&cur, BufferRead, nullptr), 0);
    Bytes all(plain.size());
    const bool full = expected.size() >= all.size();
    EXPECT_EQ(d->Process(all.data(), static_cast<uint32_t>(all.size()), nullptr), full ? 0 : 1);
    if (full) {
      EXPECT_TRUE(std::equal(all.begin(), all.end(), expected.begin()));
    }
  }
}

// A first call whose output does not fit reads the source again from where
// it stood, so checkpoints saved later are true places.
TEST(ZipDecodeTest, CheckpointAfterAFirstCallThatDidNotFit) {
  const Bytes plain = Sample(300000);
  const Bytes packed = Pack(plain, -15);
  std::unique_ptr<IQvStream> src(CreateMemoryStream(
      packed.data(), static_cast<int64_t>(packed.size()), static_cast<int64_t>(packed.size())));
  ASSERT_EQ(src->Open(3), 0);
  std::unique_ptr<IQvDecode> d(CreateFlateDecoder(2));
  auto* cp = dynamic_cast<ICodecCheckpoints*>(d.get());
  ASSERT_EQ(d->Init(src.get(), StreamRead, nullptr), 0);
  ASSERT_TRUE(cp->SetSourceHooks(SourceTell, SourceSeek));
  Bytes buf(200000);
  uint32_t got = 0;
  ASSERT_EQ(d->Process(buf.data(), 200000, &got), 0);
  ASSERT_EQ(got, 200000u);
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), plain.begin()));
  CodecCheckpoint* c = cp->SaveCheckpoint();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(d->Process(buf.data(), 50000, &got), 0);
  ASSERT_TRUE(cp->RestoreCheckpoint(c));
  ASSERT_EQ(d->Process(buf.data(), 100000, &got), 0);
  ASSERT_EQ(got, 100000u);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 100000, plain.begin() + 200000));
  cp->FreeCheckpoint(&c);
}

TEST(ZipDecodeTest, StateRules) {
  std::unique_ptr<IQvDecode> d(CreateFlateDecoder(1));
  uint8_t b[4];
  uint32_t got = 0;
  CodecOutputInfo info{};
  EXPECT_EQ(d->Process(b, 4, &got), 7);
  EXPECT_EQ(d->GetOutputSize(10, &info), 5);
  BufferCursor cur{b, 0, 0};
  EXPECT_EQ(d->Init(nullptr, BufferRead, nullptr), 5);
  EXPECT_EQ(d->Init(&cur, nullptr, nullptr), 5);
  ASSERT_EQ(d->Init(&cur, BufferRead, nullptr), 0);
  EXPECT_EQ(d->Init(&cur, BufferRead, nullptr), 7);
  EXPECT_EQ(d->Process(nullptr, 4, &got), 5);
  EXPECT_EQ(d->Process(b, 0, &got), 0);
  info.size = 77;
  EXPECT_EQ(d->GetOutputSize(10, &info), 0);
  EXPECT_EQ(info.size, 0u);
  EXPECT_EQ(d->GetOutputSize(10, nullptr), 5);
  EXPECT_EQ(d->End(), 0);
  EXPECT_EQ(d->Process(b, 4, &got), 7);
  EXPECT_EQ(d->Init(&cur, BufferRead, nullptr), 0);  // usable again after End
}

// Checkpoints need a stream source: the hooks tell and seek it.
TEST(ZipDecodeTest, CheckpointRestoresTheExactContinuation) {
  Bytes plain = Sample(300000);
  Bytes packed = Pack(plain, -15);
  std::unique_ptr<IQvStream> src(CreateMemoryStream(
      packed.data(), static_cast<int64_t>(packed.size()), static_cast<int64_t>(packed.size())));
  ASSERT_NE(src, nullptr);
  ASSERT_EQ(src->Open(3), 0);
  std::unique_ptr<IQvDecode> d(CreateFlateDecoder(2));
  auto* cp = dynamic_cast<ICodecCheckpoints*>(d.get());
  ASSERT_NE(cp, nullptr);
  ASSERT_EQ(d->Init(src.get(), StreamRead, nullptr), 0);
  EXPECT_EQ(cp->SaveCheckpoint(), nullptr);  // no hooks yet
  EXPECT_FALSE(cp->SetSourceHooks(nullptr, SourceSeek));
  EXPECT_FALSE(cp->SetSourceHooks(SourceTell, nullptr));
  ASSERT_TRUE(cp->SetSourceHooks(SourceTell, SourceSeek));
  EXPECT_FALSE(cp->RestoreCheckpoint(nullptr));

  // Save at offsets that leave unconsumed input in the decoder's buffer.
  const uint32_t cuts[] = {0, 1, 12345, 100000, 299999};
  std::vector<CodecCheckpoint*> saved;
  Bytes buf(300000);
  uint32_t at = 0;
  for (uint32_t cut : cuts) {
    uint32_t got = 0;
    ASSERT_EQ(d->Process(buf.data(), cut - at, &got), 0);
    ASSERT_EQ(got, cut - at);
    at = cut;
    CodecCheckpoint* c = cp->SaveCheckpoint();
    ASSERT_NE(c, nullptr);
    saved.push_back(c);
  }
  // Restore in a scrambled order, twice each: the output after a restore is
  // the plaintext from that offset.
  for (int round = 0; round < 2; ++round) {
    for (size_t i : {3u, 0u, 4u, 1u, 2u}) {
      SCOPED_TRACE(cuts[i]);
      ASSERT_TRUE(cp->RestoreCheckpoint(saved[i]));
      uint32_t want = std::min<uint32_t>(5000, 300000 - cuts[i]);
      uint32_t got = 0;
      ASSERT_EQ(d->Process(buf.data(), want, &got), 0);
      ASSERT_EQ(got, want);
      EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + want, plain.begin() + cuts[i]));
    }
  }
  for (auto& c : saved) {
    cp->FreeCheckpoint(&c);
    EXPECT_EQ(c, nullptr);
  }
  cp->FreeCheckpoint(nullptr);
}

TEST(ZipDecodeTest, RestoreFailsWhenTheSourceCannotSeek) {
  Bytes packed = Pack(Sample(1000), -15);
  std::unique_ptr<IQvStream> src(CreateMemoryStream(
      packed.data(), static_cast<int64_t>(packed.size()), static_cast<int64_t>(packed.size())));
  ASSERT_EQ(src->Open(3), 0);
  std::unique_ptr<IQvDecode> d(CreateFlateDecoder(2));
  auto* cp = dynamic_cast<ICodecCheckpoints*>(d.get());
  ASSERT_EQ(d->Init(src.get(), StreamRead, nullptr), 0);
  ASSERT_TRUE(cp->SetSourceHooks(SourceTell, [](void*, int64_t) { return false; }));
  CodecCheckpoint* c = cp->SaveCheckpoint();
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(cp->RestoreCheckpoint(c));
  cp->FreeCheckpoint(&c);
}

TEST(SourceHooksTest, TellAndSeek) {
  uint8_t data[10] = {};
  std::unique_ptr<IQvStream> s(CreateMemoryStream(data, 10, 10));
  int64_t pos = -5;
  EXPECT_FALSE(SourceTell(nullptr, &pos));
  EXPECT_FALSE(SourceSeek(nullptr, 0));
  ASSERT_EQ(s->Open(3), 0);
  EXPECT_TRUE(SourceSeek(s.get(), 10));
  EXPECT_FALSE(SourceSeek(s.get(), 11));  // beyond the size
  EXPECT_TRUE(SourceTell(s.get(), &pos));
  EXPECT_EQ(pos, 10);
}

TEST(ZipEncodeTest, RoundTripsThroughZlib) {
  for (size_t n : {0u, 1u, 100000u}) {
    SCOPED_TRACE(n);
    Bytes plain = Sample(n);
    std::unique_ptr<IQvEncode> e(CreateFlateEncoder(1));
    ASSERT_NE(e, nullptr);
    BufferCursor cur{plain.data(), 0, static_cast<uint32_t>(plain.size())};
    ASSERT_EQ(e->Init(&cur, BufferRead, nullptr), 0);
    uint32_t bound = 0;
    ASSERT_EQ(e->GetOutputSize(static_cast<uint32_t>(n), &bound), 0);
    EXPECT_GE(bound, n);
    int32_t rc = -1;
    Bytes packed = Drain(e.get(), 333, &rc);  // small pieces: output spans calls
    EXPECT_EQ(rc, 0);
    EXPECT_LE(packed.size(), bound);
    EXPECT_EQ(Unpack(packed), plain);
    uint8_t b;
    uint32_t got = 5;
    EXPECT_EQ(e->Process(&b, 1, &got), 0);  // finished: nothing more
    EXPECT_EQ(got, 0u);
  }
}

TEST(ZipEncodeTest, StateRules) {
  std::unique_ptr<IQvEncode> e(CreateFlateEncoder(1));
  uint8_t b[4];
  uint32_t got = 0;
  EXPECT_EQ(e->Process(b, 4, &got), 7);
  EXPECT_EQ(e->GetOutputSize(4, &got), 5);
  BufferCursor cur{b, 0, 0};
  ASSERT_EQ(e->Init(&cur, BufferRead, nullptr), 0);
  EXPECT_EQ(e->Init(&cur, BufferRead, nullptr), 7);
  EXPECT_EQ(e->GetOutputSize(4, nullptr), 5);
  e->End();
  EXPECT_EQ(e->Process(b, 4, &got), 7);
  EXPECT_EQ(CreateFlateEncoder(2), nullptr);
  EXPECT_EQ(CreateFlateEncoder(3), nullptr);
  EXPECT_EQ(CreateFlateDecoder(4), nullptr);
}

CodecParams FlateParams(int32_t predictor, int32_t colors, int32_t bits, int32_t columns) {
  CodecParams p{};
  SetCodecParamInt(p, PARAM_PREDICTOR, predictor);
  SetCodecParamInt(p, PARAM_COLORS, colors);
  SetCodecParamInt(p, PARAM_BITS_PER_COMPONENT, bits);
  SetCodecParamInt(p, PARAM_COLUMNS, columns);
  SetCodecParamInt(p, PARAM_EARLY_CHANGE, 1);
  return p;
}

// Runs FlateDecode over zlib data of `raw` in pieces; answers the output.
Bytes RunFlate(const CodecParams& p, const Bytes& raw, uint32_t piece, int32_t* rc) {
  Bytes packed = Pack(raw, 15);
  std::unique_ptr<IQvDecode> d(CreateFlateDecoder(3));
  BufferCursor cur{packed.data(), 0, static_cast<uint32_t>(packed.size())};
  *rc = d->Init(&cur, BufferRead, &p);
  if (*rc != 0) return {};
  return Drain(d.get(), piece, rc);
}

struct PredictorCase {
  const char* what;
  int32_t predictor, colors, bits, columns;
  Bytes raw;       // the rows as stored, before compression
  Bytes expected;  // decoded samples
};

const PredictorCase kPredictorCases[] = {
    {"PNG rows with tags 0-4, Columns 4: 5-byte rows, tags removed",
     12,
     1,
     8,
     4,
     {0, 0x10, 0x20, 0x30, 0x40,   // None
      1, 0x01, 0x01, 0x01, 0xFF,   // Sub, wrapping modulo 256
      2, 0x01, 0x02, 0x03, 0x04,   // Up
      3, 0x10, 0x10, 0x10, 0x10,   // Average, rounding down
      4, 0x01, 0x02, 0x03, 0x04},  // Paeth
     {0x10, 0x20, 0x30, 0x40, 0x01, 0x02, 0x03, 0x02, 0x02, 0x04,
      0x06, 0x06, 0x11, 0x1A, 0x20, 0x23, 0x12, 0x1C, 0x23, 0x27}},
    {"Predictor 10 reads each row's own tag as 12 does",
     10,
     1,
     8,
     2,
     {2, 0x05, 0x06, 1, 0x01, 0x01},
     {0x05, 0x06, 0x01, 0x02}},
    {"Paeth tie of left and upper-left picks left",
     15,
     1,
     8,
     2,
     {0, 0x0A, 0x05, 4, 0x0A, 0x03},
     {0x0A, 0x05, 0x14, 0x17}},
    {"Paeth tie of up and upper-left picks up",
     15,
     1,
     8,
     2,
     {0, 0x0A, 0x14, 4, 0xFB, 0x01},
     {0x0A, 0x14, 0x05, 0x15}},
    {"RGB Sub adds the byte one pixel back",
     12,
     3,
     8,
     2,
     {1, 1, 2, 3, 1, 1, 1},
     {1, 2, 3, 2, 3, 4}},
    {"1-bit samples: 9 columns make 2 data bytes, bpp 1",
     12,
     1,
     1,
     9,
     {1, 0x0F, 0x01},
     {0x0F, 0x10}},
    {"a tag of 5 ends the output at the previous row",
     12,
     1,
     8,
     2,
     {0, 7, 8, 5, 1, 1, 0, 9, 9},
     {7, 8}},
    {"a partial last row is dropped", 12, 1, 8, 2, {0, 7, 8, 0, 1}, {7, 8}},
    {"TIFF 8-bit adds the sample to the left",
     2,
     1,
     8,
     4,
     {0x01, 0x01, 0x01, 0xFF, 0x05, 0x00, 0x00, 0x00},
     {0x01, 0x02, 0x03, 0x02, 0x05, 0x05, 0x05, 0x05}},
    {"TIFF RGB adds the sample one pixel back",
     2,
     3,
     8,
     2,
     {0x10, 0x20, 0x30, 0x01, 0x02, 0x03},
     {0x10, 0x20, 0x30, 0x11, 0x22, 0x33}},
    {"TIFF 16-bit carries into the high byte",
     2,
     1,
     16,
     2,
     {0x00, 0xFF, 0x00, 0x01},
     {0x00, 0xFF, 0x01, 0x00}},
    {"TIFF 4-bit is not undone: no output", 2, 1, 4, 2, {0x12, 0x34}, {}},
    {"an unknown predictor is no predictor", 7, 1, 8, 2, {1, 2, 3}, {1, 2, 3}},
};

TEST(FlateDecodeTest, Predictors) {
  for (const auto& c : kPredictorCases) {
    SCOPED_TRACE(c.what);
    CodecParams p = FlateParams(c.predictor, c.colors, c.bits, c.columns);
    for (uint32_t piece : {1u, 3u, 4096u}) {
      int32_t rc = -1;
      EXPECT_EQ(RunFlate(p, c.raw, piece, &rc), c.expected) << "piece " << piece;
      EXPECT_EQ(rc, 0);
    }
  }
}

TEST(FlateDecodeTest, WithoutCountAShortOutputFails) {
  CodecParams p = FlateParams(12, 1, 8, 2);
  Bytes packed = Pack({0, 7, 8, 5, 1, 1}, 15);
  std::unique_ptr<IQvDecode> d(CreateFlateDecoder(3));
  BufferCursor cur{packed.data(), 0, static_cast<uint32_t>(packed.size())};
  ASSERT_EQ(d->Init(&cur, BufferRead, &p), 0);
  uint8_t out[2];
  EXPECT_EQ(d->Process(out, 2, nullptr), 0);
  EXPECT_EQ(d->Process(out, 2, nullptr), 1);
}

TEST(FlateDecodeTest, PlainZlibAndDamage) {
  Bytes plain = Sample(40000);
  CodecParams p = FlateParams(1, 1, 8, 1);
  int32_t rc = -1;
  Bytes packed = Pack(plain, 15);
  std::unique_ptr<IQvDecode> d(CreateFlateDecoder(3));
  BufferCursor cur{packed.data(), 0, static_cast<uint32_t>(packed.size())};
  ASSERT_EQ(d->Init(&cur, BufferRead, &p), 0);
  EXPECT_EQ(Drain(d.get(), 1000, &rc), plain);
  EXPECT_EQ(rc, 0);

  // Raw deflate is not zlib data.
  Bytes raw = Pack(plain, -15);
  std::unique_ptr<IQvDecode> d2(CreateFlateDecoder(3));
  BufferCursor cur2{raw.data(), 0, static_cast<uint32_t>(raw.size())};
  ASSERT_EQ(d2->Init(&cur2, BufferRead, &p), 0);
  EXPECT_TRUE(Drain(d2.get(), 1000, &rc).empty());
  EXPECT_EQ(rc, 1);
}

TEST(FlateDecodeTest, WholeStreamAndPiecesGiveZlibsBytes) {
  const Bytes plain = Sample(300000);
  const Bytes packed = Pack(plain, 15);
  auto with = [&](size_t at, uint8_t value) {
    Bytes b = packed;
    b[at] ^= value;
    return b;
  };
  Bytes trailing = packed;
  trailing.insert(trailing.end(), {'e', 'n', 'd', 's', 't', 'r', 'e', 'a', 'm'});
  struct Case {
    const char* what;
    Bytes data;
  } cases[] = {
      {"intact", packed},
      {"bytes after the stream", trailing},
      {"cut in the middle", Bytes(packed.begin(), packed.begin() + packed.size() / 2)},
      {"cut before the checksum", Bytes(packed.begin(), packed.end() - 4)},
      {"checksum wrong", with(packed.size() - 1, 0x55)},
      {"damaged in the middle", with(packed.size() / 2, 0xFF)},
      {"empty", {}},
  };
  const CodecParams p = FlateParams(1, 1, 8, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t expectedRc = -1;
    const Bytes expected = InflatePrefix(c.data, 15, &expectedRc);
    // Small pieces, pieces that fit the output in the decoder's own buffer,
    // and one piece that takes all of it straight away.
    for (uint32_t piece : {1u, 5000u, 4u << 20}) {
      std::unique_ptr<IQvDecode> d(CreateFlateDecoder(3));
      BufferCursor cur{c.data.data(), 0, static_cast<uint32_t>(c.data.size())};
      ASSERT_EQ(d->Init(&cur, BufferRead, &p), 0);
      int32_t rc = -1;
      EXPECT_EQ(Drain(d.get(), piece, &rc), expected) << "piece " << piece;
      EXPECT_EQ(rc, expectedRc) << "piece " << piece;
    }
  }
}

TEST(FlateDecodeTest, InitRules) {
  uint8_t b[1] = {};
  BufferCursor cur{b, 0, 1};
  struct Case {
    const char* what;
    CodecParams params;
    int32_t rc;
  } cases[] = {
      {"Columns 0 gives no row", FlateParams(12, 1, 8, 0), 5},
      {"negative Colors", FlateParams(2, -1, 8, 4), 5},
      {"a row beyond the cap", FlateParams(12, 4, 16, 0x7FFFFFFF), 5},
      {"Columns 0 without a predictor is fine", FlateParams(1, 1, 8, 0), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<IQvDecode> d(CreateFlateDecoder(3));
    EXPECT_EQ(d->Init(&cur, BufferRead, &c.params), c.rc);
    uint32_t got = 0;
    if (c.rc != 0) {
      EXPECT_EQ(d->Process(b, 1, &got), 7);  // left not initialised
    }
  }
  std::unique_ptr<IQvDecode> d(CreateFlateDecoder(3));
  EXPECT_EQ(d->Init(&cur, BufferRead, nullptr), 5);
  CodecParams p = FlateParams(12, 1, 8, 4);
  ASSERT_EQ(d->Init(&cur, BufferRead, &p), 0);
  EXPECT_EQ(d->Init(&cur, BufferRead, &p), 7);
  uint32_t got = 9;
  EXPECT_EQ(d->Process(b, 0, &got), 0);
  EXPECT_EQ(got, 0u);
  d->End();
  EXPECT_EQ(d->Process(b, 1, &got), 7);
}

TEST(PredictorTest, RowLengths) {
  struct Case {
    PredictorParams p;
    uint32_t row;
    uint32_t bpp;
  } cases[] = {
      {{12, 1, 8, 4}, 5, 1}, {{2, 1, 8, 4}, 4, 1},  {{12, 3, 16, 10}, 61, 6},
      {{12, 1, 1, 9}, 3, 1}, {{12, 1, 8, 0}, 0, 1}, {{12, 4096, 64, 0x7FFFFFFF}, 0, 32768},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PredictorRowLength(c.p), c.row) << c.p.colors << "x" << c.p.bitsPerComponent;
    EXPECT_EQ(PredictorBytesPerPixel(c.p), c.bpp);
  }
  uint8_t row[2] = {5, 1};
  EXPECT_EQ(UndoPredictor({1, 1, 8, 1}, row, nullptr, 1), 1);  // nothing to undo
}

}  // namespace
