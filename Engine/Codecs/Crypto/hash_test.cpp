// Digest filters: RFC 1321 and FIPS 180-4 vectors with random input splits,
// block-boundary lengths against OpenSSL, and the filters' states.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

#include "Engine/Codecs/Crypto/CryptoTestSupport.h"
#include "Engine/Codecs/Crypto/Header/CryptoCodecs.h"

namespace {

Bytes Digest(int32_t type, const Bytes& input, uint32_t seed) {
  std::unique_ptr<IQvEncode> h(CreateCryptoEncoder(type));
  ChunkSource src(input, seed);
  if (h->Init(&src, ChunkSource::Read, nullptr) != 0) return {};
  Bytes out(64);
  uint32_t n = 0;
  if (h->Process(out.data(), 64, &n) != 0) return {};
  out.resize(n);
  return out;
}

struct HashVector {
  int32_t type;
  const char* message;  // "*a" is a million 'a'
  const char* digest;
};

constexpr const char* k448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
constexpr const char* k896 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnop"
    "qrsmnopqrstnopqrstu";

const HashVector kVectors[] = {
    // RFC 1321 appendix A.5.
    {CODEC_MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
    {CODEC_MD5, "a", "0cc175b9c0f1b6a831c399e269772661"},
    {CODEC_MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {CODEC_MD5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {CODEC_MD5, "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {CODEC_MD5, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {CODEC_MD5,
     "1234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "0",
     "57edf4a22be3c955ac49da2e2107b67a"},
    // FIPS 180-4 examples.
    {CODEC_SHA1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {CODEC_SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {CODEC_SHA1, k448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {CODEC_SHA1, "*a", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {CODEC_SHA224, "", "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f"},
    {CODEC_SHA224, "abc", "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
    {CODEC_SHA224, k448, "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525"},
    {CODEC_SHA256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {CODEC_SHA256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {CODEC_SHA256, k448, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {CODEC_SHA256, "*a", "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {CODEC_SHA384, "",
     "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b"
     "9"
     "5b"},
    {CODEC_SHA384, "abc",
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c82"
     "5"
     "a7"},
    {CODEC_SHA384, k896,
     "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746"
     "0"
     "39"},
    {CODEC_SHA512, "",
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877ee"
     "c"
     "2f63b931bd47417a81a538327af927da3e"},
    {CODEC_SHA512, "abc",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3fee"
     "b"
     "bd454d4423643ce80e2a9ac94fa54ca49f"},
    {CODEC_SHA512, k896,
     "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b54"
     "3"
     "3ac7d329eeb6dd26545e96e55b874be909"},
    {CODEC_SHA512, "*a",
     "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c"
     "3"
     "1beb009c5c2c49aa2e4eadb217ad8cc09b"},
};

TEST(HashFilters, StandardVectorsWithArbitrarySplits) {
  for (const HashVector& v : kVectors) {
    SCOPED_TRACE(std::string(v.message).substr(0, 20));
    SCOPED_TRACE(v.type);
    Bytes input = std::string(v.message) == "*a" ? Bytes(1000000, 'a') : Text(v.message);
    for (uint32_t seed : {0u, 1u, 2u}) EXPECT_EQ(ToHex(Digest(v.type, input, seed)), v.digest);
  }
}

TEST(HashFilters, PaddingAcrossBlockBoundariesMatchesOpenSsl) {
  for (int32_t type = CODEC_MD5; type <= CODEC_SHA512; ++type) {
    bool wide = type >= CODEC_SHA384;
    for (size_t length : wide ? std::vector<size_t>{111, 112, 127, 128, 129, 255, 256, 257}
                              : std::vector<size_t>{55, 56, 63, 64, 65, 119, 120, 128}) {
      SCOPED_TRACE(testing::Message() << type << " / " << length);
      Bytes input(length);
      for (size_t i = 0; i < length; ++i) input[i] = static_cast<uint8_t>(i * 31 + 7);
      unsigned char md[EVP_MAX_MD_SIZE];
      unsigned int mdLength = 0;
      ASSERT_EQ(EVP_Digest(input.data(), input.size(), md, &mdLength, OpenSslDigest(type), nullptr),
                1);
      Bytes expect(md, md + mdLength);
      EXPECT_EQ(ToHex(Digest(type, input, 0)), ToHex(expect));
      EXPECT_EQ(ToHex(Digest(type, input, 9)), ToHex(expect));  // pieces of random size
    }
  }
}

TEST(HashFilters, OneDigestPerFilterAndErrorCodes) {
  Bytes data = Text("abc");
  uint8_t out[64];
  uint32_t n = 0;

  // Too small a buffer is refused before any input is read.
  for (auto [type, capacity] : {std::pair{CODEC_MD5, 15u}, std::pair{CODEC_SHA256, 31u}}) {
    std::unique_ptr<IQvEncode> h(CreateCryptoEncoder(type));
    ChunkSource src(data, 0);
    ASSERT_EQ(h->Init(&src, ChunkSource::Read, nullptr), 0);
    EXPECT_EQ(h->Process(out, capacity, &n), 5);
    EXPECT_EQ(src.reads, 0u);
    EXPECT_EQ(h->Process(nullptr, 64, &n), 5);
  }

  std::unique_ptr<IQvEncode> md5(CreateCryptoEncoder(CODEC_MD5));
  ChunkSource src(data, 0);
  EXPECT_EQ(md5->Process(out, 64, &n), 7);
  EXPECT_EQ(md5->Init(nullptr, ChunkSource::Read, nullptr), 5);
  ASSERT_EQ(md5->Init(&src, ChunkSource::Read, nullptr), 0);
  EXPECT_EQ(md5->Init(&src, ChunkSource::Read, nullptr), 7);
  ASSERT_EQ(md5->Process(out, 64, &n), 0);
  EXPECT_EQ(n, 16u);
  EXPECT_EQ(md5->Process(out, 64, &n), 5);  // spent
  EXPECT_EQ(md5->Init(&src, ChunkSource::Read, nullptr), 7);

  std::unique_ptr<IQvEncode> sha(CreateCryptoEncoder(CODEC_SHA384));
  uint32_t size = 0;
  EXPECT_EQ(sha->GetOutputSize(0, &size), 0);
  EXPECT_EQ(size, 48u);
  EXPECT_EQ(sha->Process(out, 64, &n), 6001);
  ChunkSource src2(data, 0);
  ASSERT_EQ(sha->Init(&src2, ChunkSource::Read, nullptr), 0);
  EXPECT_EQ(sha->Init(&src2, ChunkSource::Read, nullptr), 6002);
  ASSERT_EQ(sha->Process(out, 48, &n), 0);
  EXPECT_EQ(n, 48u);
  EXPECT_EQ(sha->Process(out, 64, &n), 5);  // spent, not a digest of nothing
  EXPECT_EQ(sha->End(), 0);
  EXPECT_EQ(sha->Process(out, 64, &n), 5);

  EXPECT_EQ(CreateCryptoDecoder(CODEC_MD5), nullptr);
  EXPECT_EQ(CreateCryptoDecoder(CODEC_SHA256), nullptr);
}

}  // namespace
