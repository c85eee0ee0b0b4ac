// RC4 and Twofish filters: published vectors with random splits, framing
// and states.
#include <gtest/gtest.h>

#include <memory>

#include "Engine/Codecs/Crypto/CryptoTestSupport.h"
#include "Engine/Codecs/Crypto/Header/CryptoCodecs.h"

namespace {

// RFC 6229 section 2, keys 0x01 0x02 ... of the given length: key stream
// bytes at offsets 0, 240, 1008 and 4080.
struct Rc4Vector {
  uint32_t keyLength;
  const char* at0;
  const char* at240;
  const char* at1008;
  const char* at4080;
};
const Rc4Vector kRc4[] = {
    {5, "b2396305f03dc027ccc3524a0a1118a8", "28cb1132c96ce286421dcaadb8b69eae",
     "45129048e6a0ed0b56b490338f078da5", "068326a2118416d21f9d04b2cd1ca050"},
    {7, "293f02d47f37c9b633f2af5285feb46b", "914f02531c9218810df60f67e338154c",
     "f3b9a7e3b297bf9ad804512f9063eff1", "f3172ceffc3b3d997c85ccd5af1a950c"},
    {8, "97ab8a1bf0afb96132f2f67258da15a8", "9636ebc9841926f4f7d1f362bddf6e18",
     "273c9c4b27f322e4e716ef53a47de7a4", "d5fa5a3469d29aaaf83d23589db8c85b"},
    {10, "ede3b04643e586cc907dc21851709902", "3cfd6cb58ee0fdde640176ad0000044d",
     "a64f70af88ae56b6f87581c0e23e6b08", "1f135ed14ce60a91369d2322bef25e3c"},
    {16, "9ac7cc9a609d1ef7b2932899cde41b97", "065902e4b620f6cc36c8589f66432f2b",
     "e7a72574f8782ae26aabcf9ebcd66065", "ff38265c1642c1abe8d3c2fe5e572bf8"},
    {24, "0595e57fe5f0bb3c706edac8a4b2db11", "b06b9b1e195d13d8f4a7995c4553ac05",
     "2753cc83988afa3e1688a1d3b42c9a02", "29a0b8aed54a132324c62e423f54b4c8"},
    {32, "eaa6bd25880bf93d3f5d1e4ca2611d91", "114ae344ded71b35f2e60febad727fd8",
     "c799b596738f6b018c76c74b1759bd90", "a13a7c79c7e119b5ab0296ab28c300b9"},
};

Bytes Slice(const Bytes& b, size_t at) { return Bytes(b.begin() + at, b.begin() + at + 16); }

TEST(Rc4Filters, Rfc6229KeyStreamsWithArbitrarySplits) {
  Bytes zeros(4096, 0);
  for (const Rc4Vector& v : kRc4) {
    SCOPED_TRACE(v.keyLength);
    Bytes key(v.keyLength);
    for (uint32_t i = 0; i < v.keyLength; ++i) key[i] = static_cast<uint8_t>(i + 1);
    CodecParams p = CipherParams(key);
    for (uint32_t seed : {0u, 1u, 2u}) {
      std::unique_ptr<IQvEncode> enc(CreateCryptoEncoder(CODEC_RC4));
      Bytes ks = RunCodec(enc.get(), &p, zeros, seed, 700);
      ASSERT_EQ(ks.size(), zeros.size());
      EXPECT_EQ(ToHex(Slice(ks, 0)), v.at0);
      EXPECT_EQ(ToHex(Slice(ks, 240)), v.at240);
      EXPECT_EQ(ToHex(Slice(ks, 1008)), v.at1008);
      EXPECT_EQ(ToHex(Slice(ks, 4080)), v.at4080);
      std::unique_ptr<IQvDecode> dec(CreateCryptoDecoder(CODEC_RC4));
      EXPECT_EQ(RunCodec(dec.get(), &p, ks, seed + 5, 333), zeros);
    }
  }
}

TEST(Rc4Filters, KeyLengthLimitsAndStates) {
  Bytes data(10, 1);
  uint8_t out[16];
  uint32_t n = 0;
  for (int32_t length : {0, 33, -1}) {
    SCOPED_TRACE(length);
    CodecParams p = CipherParams(Bytes(32, 9));
    std::memcpy(p.bytes + 32, &length, 4);
    std::unique_ptr<IQvDecode> dec(CreateCryptoDecoder(CODEC_RC4));
    ChunkSource src(data, 0);
    EXPECT_EQ(dec->Init(&src, ChunkSource::Read, &p), 5);
    EXPECT_EQ(dec->Process(out, sizeof(out), &n), 7);
  }
  std::unique_ptr<IQvDecode> dec(CreateCryptoDecoder(CODEC_RC4));
  EXPECT_EQ(dec->Process(out, sizeof(out), &n), 1);
  CodecOutputInfo info{};
  EXPECT_EQ(dec->GetOutputSize(77, &info), 0);
  EXPECT_EQ(info.size, 77u);
}

// Twofish: the published known-answer tests (zero plaintext) and the
// first and 49th results of its iterated tables, where each result becomes
// the next plaintext and the previous plaintext leads the next key.
struct TwofishVector {
  const char* key;
  const char* plain;
  const char* cipher;
};
const TwofishVector kTwofish[] = {
    {"00000000000000000000000000000000", "00000000000000000000000000000000",
     "9f589f5cf6122c32b6bfec2f2ae8c35a"},
    {"0123456789abcdeffedcba98765432100011223344556677", "00000000000000000000000000000000",
     "cfd1d2e5a9be9cdf501f13b892bd2248"},
    {"0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff",
     "00000000000000000000000000000000", "37527be0052334b89f0cfccae87cfa20"},
    {"9f589f5cf6122c32b6bfec2f2ae8c35a", "d491db16e7b1c39e86cb086b789f5419",
     "019f9809de1711858faac3a3ba20fbc3"},
};

TEST(TwofishFilters, SpecificationVectorsBothDirections) {
  for (const TwofishVector& v : kTwofish) {
    SCOPED_TRACE(v.key);
    CodecParams p = CipherParams(Hex(v.key));
    for (uint32_t seed : {0u, 1u, 2u}) {
      std::unique_ptr<IQvEncode> enc(CreateCryptoEncoder(CODEC_TWOFISH));
      EXPECT_EQ(ToHex(RunCodec(enc.get(), &p, Hex(v.plain), seed, 20)), v.cipher);
      std::unique_ptr<IQvDecode> dec(CreateCryptoDecoder(CODEC_TWOFISH));
      EXPECT_EQ(ToHex(RunCodec(dec.get(), &p, Hex(v.cipher), seed, 20)), v.plain);
    }
  }
}

TEST(TwofishFilters, IteratedTablesReachTheirLastEntry) {
  struct Chain {
    size_t keyBytes;
    const char* first;
    const char* last;
  };
  const Chain chains[] = {
      {16, "9f589f5cf6122c32b6bfec2f2ae8c35a", "5d9d4eeffa9151575524f115815a12e0"},
      {24, "efa71f788965bd4453f860178fc19101", "e75449212beef9f4a390bd860a640941"},
      {32, "57ff739d4dc92c1bd7fc01700cc8216f", "37fe26ff1cf66175f5ddf4c33b97a205"},
  };
  for (const Chain& c : chains) {
    SCOPED_TRACE(c.keyBytes);
    Bytes key(c.keyBytes, 0), plain(16, 0), cipher;
    for (int i = 1; i <= 49; ++i) {
      CodecParams p = CipherParams(key);
      std::unique_ptr<IQvEncode> enc(CreateCryptoEncoder(CODEC_TWOFISH));
      cipher = RunCodec(enc.get(), &p, plain, 0);
      if (i == 1) {
        EXPECT_EQ(ToHex(cipher), c.first);
      }
      // Next key: the old plaintext followed by the start of the old key.
      Bytes next(plain);
      next.insert(next.end(), key.begin(), key.begin() + (c.keyBytes - 16));
      key = next;
      plain = cipher;
    }
    EXPECT_EQ(ToHex(cipher), c.last);
  }
}

TEST(TwofishFilters, FramingAndStates) {
  CodecParams p = CipherParams(Hex(kTwofish[2].key));
  Bytes seventeen(17);
  for (size_t i = 0; i < 17; ++i) seventeen[i] = static_cast<uint8_t>(3 * i + 1);
  std::unique_ptr<IQvEncode> enc(CreateCryptoEncoder(CODEC_TWOFISH));
  uint32_t size = 0;
  ASSERT_EQ(enc->GetOutputSize(17, &size), 0);
  EXPECT_EQ(size, 32u);
  Bytes cipher = RunCodec(enc.get(), &p, seventeen, 0);
  ASSERT_EQ(cipher.size(), 32u);

  std::unique_ptr<IQvDecode> dec(CreateCryptoDecoder(CODEC_TWOFISH));
  ChunkSource src(cipher, 0);
  ASSERT_EQ(dec->Init(&src, ChunkSource::Read, &p), 0);
  uint8_t buf[20];
  uint32_t n1 = 0, n2 = 0;
  Bytes back;
  ASSERT_EQ(dec->Process(buf, 20, &n1), 0);
  back.insert(back.end(), buf, buf + n1);
  ASSERT_EQ(dec->Process(buf, 20, &n2), 0);
  back.insert(back.end(), buf, buf + n2);
  EXPECT_EQ(n1, 20u);
  EXPECT_EQ(n2, 12u);
  Bytes expect = seventeen;
  expect.resize(32, 0);
  EXPECT_EQ(back, expect);

  CodecParams bad = CipherParams(Bytes(20, 4));
  std::unique_ptr<IQvDecode> other(CreateCryptoDecoder(CODEC_TWOFISH));
  EXPECT_EQ(other->Process(buf, 16, &n1), 1);
  EXPECT_EQ(other->Init(&src, ChunkSource::Read, &bad), 1);
  EXPECT_EQ(other->Process(buf, 16, &n1), 7);
  EXPECT_EQ(other->Init(&src, ChunkSource::Read, nullptr), 5);
}

}  // namespace
