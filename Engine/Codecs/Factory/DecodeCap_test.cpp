// The decoded-output cap against deflate bombs, through the decoders and the
// decode streams.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Engine/Codecs/Factory/CodecTestUtil.h"
#include "Engine/Codecs/Factory/Header/Codec.h"

using codec_test::Bytes;

namespace {

constexpr uint64_t kBombSize = 320ull << 20;

// 320 MiB of zeros in the zlib wrapper (about 330 KB), deflated from a small
// buffer of zeros so that the plain bytes are never held.
const Bytes& ZlibBomb() {
  static const Bytes* bomb = [] {
    auto* out = new Bytes;
    std::vector<uint8_t> zeros(1 << 20);
    uint8_t piece[65536];
    z_stream s{};
    deflateInit2(&s, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY);
    for (uint64_t fed = 0; fed <= kBombSize;) {
      bool last = fed == kBombSize;
      s.next_in = zeros.data();
      s.avail_in = last ? 0 : static_cast<uInt>(zeros.size());
      fed += last ? 1 : zeros.size();
      int rc = Z_OK;
      do {
        s.next_out = piece;
        s.avail_out = sizeof(piece);
        rc = deflate(&s, last ? Z_FINISH : Z_NO_FLUSH);
        out->insert(out->end(), piece, piece + (sizeof(piece) - s.avail_out));
      } while (s.avail_out == 0 || (last && rc != Z_STREAM_END));
    }
    deflateEnd(&s);
    return out;
  }();
  return *bomb;
}

// The same deflate data without the 2-byte zlib header and Adler-32 trailer.
const Bytes& RawBomb() {
  static const Bytes* raw = new Bytes(ZlibBomb().begin() + 2, ZlibBomb().end() - 4);
  return *raw;
}

CodecParams FlateParams(int32_t predictor, int32_t columns) {
  CodecParams p{};
  SetCodecParamInt(p, PARAM_PREDICTOR, predictor);
  SetCodecParamInt(p, PARAM_COLORS, 1);
  SetCodecParamInt(p, PARAM_BITS_PER_COMPONENT, 8);
  SetCodecParamInt(p, PARAM_COLUMNS, columns);
  return p;
}

IQvStream* OverBytes(const Bytes& data) {
  auto size = static_cast<int64_t>(data.size());
  return CreateMemoryStream(data.data(), size, size);
}

struct BombCase {
  const char* what;
  int32_t type;
  const Bytes& (*data)();
  int32_t predictor;
};

const BombCase kBombCases[] = {
    {"raw deflate, type 1", CODEC_ZIP, RawBomb, 1},
    {"raw deflate, type 2", CODEC_ZIP_CHUNKED, RawBomb, 1},
    {"zlib, no predictor", CODEC_FLATE, ZlibBomb, 1},
    {"zlib, PNG predictor 12", CODEC_FLATE, ZlibBomb, 12},
};

TEST(DecodeCapTest, DeflateBombStopsAtTheCap) {
  std::vector<uint8_t> out(1 << 20);
  for (const BombCase& c : kBombCases) {
    SCOPED_TRACE(c.what);
    const Bytes& data = c.data();
    BufferCursor cursor{data.data(), 0, static_cast<uint32_t>(data.size())};
    std::unique_ptr<IQvDecode> d(CreateDecoder(c.type));
    ASSERT_NE(d, nullptr);
    CodecParams p = FlateParams(c.predictor, 1023);
    ASSERT_EQ(d->Init(&cursor, BufferRead, &p), CODEC_OK);
    uint64_t total = 0;
    int32_t rc = CODEC_OK;
    uint32_t got = 0;
    // Odd-sized calls, so that the cap falls inside one.
    while (total <= kBombSize) {
      rc = d->Process(out.data(), 1000003, &got);
      total += got;
      if (rc != CODEC_OK || got == 0) break;
    }
    EXPECT_EQ(rc, CODEC_NOMEM);
    EXPECT_EQ(total, kMaxDecodedBytes);
    // Past the cap nothing more comes out, with or without a count.
    EXPECT_EQ(d->Process(out.data(), 16, &got), CODEC_NOMEM);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(d->Process(out.data(), 16, nullptr), CODEC_NOMEM);
    d->End();
  }
}

TEST(DecodeCapTest, DecodeStreamReadFailsAtTheCap) {
  std::vector<uint8_t> out(1 << 20);
  for (int32_t predictor : {1, 12}) {
    SCOPED_TRACE(predictor);
    CodecParams p = FlateParams(predictor, 1023);
    std::unique_ptr<IQvStream> s(CreateDecodeStream(CODEC_FLATE, OverBytes(ZlibBomb()), &p, 0));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->Open(QV_STATE_READ), QV_STREAM_OK);
    int64_t total = 0;
    int32_t rc = QV_STREAM_OK;
    while (total <= static_cast<int64_t>(kBombSize)) {
      int64_t got = 0;
      rc = s->Read(out.data(), static_cast<int64_t>(out.size()), &got);
      if (rc != QV_STREAM_OK || got == 0) break;
      total += got;
    }
    EXPECT_EQ(rc, QV_STREAM_NOMEM);
    EXPECT_LE(total, static_cast<int64_t>(kMaxDecodedBytes));
    EXPECT_EQ(s->Tell(), total);
  }
}

// The chunked entry stream reads the bomb chunk by chunk up to the cap.
TEST(DecodeCapTest, ChunkedEntryReadFailsAtTheCap) {
  std::unique_ptr<IQvStream> s(
      CreateDecodeStream(CODEC_ZIP_CHUNKED, OverBytes(RawBomb()), nullptr, kBombSize));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Open(QV_STATE_READ), QV_STREAM_OK);
  std::vector<uint8_t> out(4 << 20);
  int64_t total = 0;
  int32_t rc = QV_STREAM_OK;
  while (total < static_cast<int64_t>(kBombSize)) {
    int64_t got = 0;
    rc = s->Read(out.data(), static_cast<int64_t>(out.size()), &got);
    if (rc != QV_STREAM_OK) break;
    total += got;
  }
  EXPECT_EQ(rc, QV_STREAM_NOMEM);
  EXPECT_EQ(total, static_cast<int64_t>(kMaxDecodedBytes));
}

// ReadAll of a stream the cap stops answers 8 and hands out nothing, never
// the part before the cap as if it were all; under the cap the whole comes
// out, and a damaged stream still gives what came before the damage.
TEST(DecodeCapTest, ReadAllAnswersTheCap) {
  const Bytes plain(1 << 20, 'z');
  const Bytes zlib = codec_test::Deflate(plain, 15);
  const Bytes raw = codec_test::Deflate(plain, -15);
  struct Case {
    const char* what;
    int32_t type;
    const Bytes& data;
    uint32_t declared;  // 0: the stream learns the size by decoding
  } cases[] = {
      {"zlib, size unknown", CODEC_FLATE, zlib, 0},
      {"zlib, size declared", CODEC_FLATE, zlib, 1 << 20},
      {"raw deflate, whole", CODEC_ZIP, raw, 1 << 20},
      {"raw deflate, chunked", CODEC_ZIP_CHUNKED, raw, 1 << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint64_t limit : {uint64_t{65536}, uint64_t{2} << 20}) {
      SetDecodedLimitForTesting(limit);
      CodecParams p = FlateParams(1, 1);
      std::unique_ptr<IQvStream> s(CreateDecodeStream(c.type, OverBytes(c.data), &p, c.declared));
      ASSERT_NE(s, nullptr);
      uint8_t* all = reinterpret_cast<uint8_t*>(1);
      int64_t length = -1;
      const int32_t rc = s->ReadAll(&all, &length);
      if (limit < plain.size()) {
        EXPECT_EQ(rc, QV_STREAM_NOMEM);
        EXPECT_EQ(all, nullptr);
        EXPECT_EQ(length, 0);
      } else {
        ASSERT_EQ(rc, QV_STREAM_OK);
        ASSERT_EQ(length, static_cast<int64_t>(plain.size()));
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), all));
        EXPECT_EQ(all[length], 0);
      }
      std::free(all == reinterpret_cast<uint8_t*>(1) ? nullptr : all);
    }
  }
  SetDecodedLimitForTesting(0);

  Bytes cut(zlib.begin(), zlib.begin() + static_cast<std::ptrdiff_t>(zlib.size() / 2));
  CodecParams p = FlateParams(1, 1);
  std::unique_ptr<IQvStream> damaged(CreateDecodeStream(CODEC_FLATE, OverBytes(cut), &p, 0));
  uint8_t* part = nullptr;
  int64_t length = 0;
  EXPECT_EQ(damaged->ReadAll(&part, &length), QV_STREAM_OK);
  EXPECT_GT(length, 0);
  EXPECT_LT(length, static_cast<int64_t>(plain.size()));
  std::free(part);
}

// The same at the real cap: 320 MiB of zeros read whole is refused.
TEST(DecodeCapTest, ReadAllOfABombAnswersTheCap) {
  CodecParams p = FlateParams(1, 1);
  std::unique_ptr<IQvStream> s(CreateDecodeStream(CODEC_FLATE, OverBytes(ZlibBomb()), &p, 0));
  ASSERT_NE(s, nullptr);
  uint8_t* all = nullptr;
  int64_t length = 0;
  EXPECT_EQ(s->ReadAll(&all, &length), QV_STREAM_NOMEM);
  EXPECT_EQ(all, nullptr);
  EXPECT_EQ(length, 0);
}

}  // namespace
