#include "Engine/Codecs/Factory/Header/Codec.h"

#include <gtest/gtest.h>

#include <memory>

#include "Engine/Codecs/Factory/CodecTestUtil.h"

using codec_test::Bytes;

namespace {

TEST(CodecFactoryTest, TypeCodes) {
  // Types whose answer does not depend on families still being written.
  struct Case {
    int32_t type;
    bool encoder, decoder;
  } cases[] = {
      {0, false, false},  {1, true, true},      {2, false, true},   {3, false, true},
      {23, false, false}, {24, false, false},   {28, false, false}, {29, false, false},
      {-1, false, false}, {1000, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    std::unique_ptr<IQvEncode> e(CreateEncoder(c.type));
    std::unique_ptr<IQvDecode> d(CreateDecoder(c.type));
    if (c.type < 23) {
      EXPECT_EQ(e != nullptr, c.encoder);  // hashes 23-28 make encoders
    }
    EXPECT_EQ(d != nullptr, c.decoder);
  }
  for (int32_t type : {0, 1, 2, 3, 18, 19, 23, 29}) {
    EXPECT_EQ(CreateCipherDecoder(type), nullptr) << type;
  }
}

TEST(OneShotTest, DeflateRoundTrip) {
  Bytes plain = codec_test::TextLike(50000);
  Bytes packed(60000);
  uint32_t count = static_cast<uint32_t>(packed.size());
  ASSERT_EQ(EncodeBuffer(1, nullptr, plain.data(), static_cast<uint32_t>(plain.size()),
                         packed.data(), &count),
            0);
  packed.resize(count);
  EXPECT_LT(count, plain.size());
  Bytes back(plain.size());
  count = static_cast<uint32_t>(back.size());
  ASSERT_EQ(DecodeBuffer(2, nullptr, packed.data(), static_cast<uint32_t>(packed.size()),
                         back.data(), &count),
            0);
  EXPECT_EQ(count, plain.size());
  EXPECT_EQ(back, plain);

  // One Process call: what does not fit is dropped.
  Bytes small(100);
  count = 100;
  ASSERT_EQ(DecodeBuffer(1, nullptr, packed.data(), static_cast<uint32_t>(packed.size()),
                         small.data(), &count),
            0);
  EXPECT_EQ(count, 100u);
  EXPECT_TRUE(std::equal(small.begin(), small.end(), plain.begin()));
}

TEST(OneShotTest, Errors) {
  uint8_t data[4] = {1, 2, 3, 4};
  uint8_t out[16] = {};
  struct Case {
    const char* what;
    int32_t type;
    const void* data;
    void* out;
    bool count;
    int32_t rc;
  } cases[] = {
      {"unknown type", 29, data, out, true, 1},
      {"type 0", 0, data, out, true, 1},
      {"null out buffer", 1, data, nullptr, true, 5},
      {"null data", 1, nullptr, out, true, 5},
      {"null count", 1, data, out, false, 5},
      {"Flate needs parameters", 3, data, out, true, 5},
      {"damaged deflate data", 2, data, out, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t count = sizeof(out);
    EXPECT_EQ(DecodeBuffer(c.type, nullptr, c.data, 4, c.out, c.count ? &count : nullptr), c.rc);
    if (c.rc == 1 && c.type != 2) {
      EXPECT_EQ(out[0], 0);  // nothing written
    }
  }
  uint32_t count = sizeof(out);
  EXPECT_EQ(EncodeBuffer(2, nullptr, data, 4, out, &count), 1);  // no encoder for type 2
}

TEST(GetEncodedSizeTest, Table) {
  uint8_t rsaKey[24] = {};
  rsaKey[16] = 128;  // modulus length field, little-endian 32-bit
  struct Case {
    int32_t type;
    const void* key;
    uint32_t input;
    uint32_t size;
    int32_t rc;
  } cases[] = {
      {10, nullptr, 9, 4, 0},
      {11, nullptr, 8, 40, 0},
      {12, nullptr, 8, 6, 0},
      {13, nullptr, 8, 8, 0},
      {14, nullptr, 33, 33, 0},
      {20, nullptr, 5, 5, 0},
      {21, rsaKey, 5, 128, 0},
      {22, nullptr, 5, 0, 1},
      {3, nullptr, 100, 0, 1},
      {18, nullptr, 100, 0, 1},
      {10, nullptr, 1, 0, 1},
      {11, nullptr, 0x40000000u, 0, 1},  // 5 GiB does not fit: no wrapped size
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    uint32_t size = 77;
    EXPECT_EQ(GetEncodedSize(c.type, c.key, c.input, &size), c.rc);
    EXPECT_EQ(size, c.size);
  }
  EXPECT_EQ(GetEncodedSize(10, nullptr, 4, nullptr), 5);
}

}  // namespace
