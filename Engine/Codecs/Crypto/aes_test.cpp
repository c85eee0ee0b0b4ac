// AES filters: standard vectors through the codec interfaces with random
// input and output splits, block framing, and counter-mode checkpoints.
#include <gtest/gtest.h>

#include <memory>

#include "Engine/Codecs/Crypto/CryptoTestSupport.h"
#include "Engine/Codecs/Crypto/Header/CryptoCodecs.h"

namespace {

struct AesVector {
  const char* name;
  int32_t type;
  const char* key;
  const char* iv;
  const char* plain;
  const char* cipher;
};

constexpr const char* kSp800Plain =
    "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710";
constexpr const char* kK128 = "2b7e151628aed2a6abf7158809cf4f3c";
constexpr const char* kK192 = "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b";
constexpr const char* kK256 = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
constexpr const char* kCbcIv = "000102030405060708090a0b0c0d0e0f";
constexpr const char* kCtrIv = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";

const AesVector kVectors[] = {
    // FIPS 197 appendix C, one block.
    {"fips197_c1", CODEC_AES_ECB, "000102030405060708090a0b0c0d0e0f", "",
     "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"fips197_c2", CODEC_AES_ECB, "000102030405060708090a0b0c0d0e0f1011121314151617", "",
     "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"fips197_c3", CODEC_AES_ECB,
     "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    // SP 800-38A F.1 (ECB), F.2 (CBC), F.5 (CTR).
    {"ecb128", CODEC_AES_ECB, kK128, "", kSp800Plain,
     "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
     "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
    {"ecb192", CODEC_AES_ECB, kK192, "", kSp800Plain,
     "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eef"
     "ef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e"},
    {"ecb256", CODEC_AES_ECB, kK256, "", kSp800Plain,
     "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
     "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
    {"cbc128", CODEC_AES_CBC, kK128, kCbcIv, kSp800Plain,
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
    {"cbc192", CODEC_AES_CBC, kK192, kCbcIv, kSp800Plain,
     "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
     "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
    {"cbc256", CODEC_AES_CBC, kK256, kCbcIv, kSp800Plain,
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    {"ctr128", CODEC_AES_CTR, kK128, kCtrIv, kSp800Plain,
     "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
     "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
    {"ctr192", CODEC_AES_CTR, kK192, kCtrIv, kSp800Plain,
     "1abc932417521ca24f2b0459fe7e6e0b090339ec0aa6faefd5ccc2c6f4ce8e94"
     "1e36b26bd1ebc670d1bd1d665620abf74f78a7f6d29809585a97daec58c6b050"},
    {"ctr256", CODEC_AES_CTR, kK256, kCtrIv, kSp800Plain,
     "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
     "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6"},
};

TEST(AesFilters, StandardVectorsWithArbitrarySplits) {
  for (const AesVector& v : kVectors) {
    SCOPED_TRACE(v.name);
    CodecParams params = CipherParams(Hex(v.key), Hex(v.iv));
    Bytes plain = Hex(v.plain), cipher = Hex(v.cipher);
    for (uint32_t seed : {0u, 1u, 2u, 3u, 4u}) {
      SCOPED_TRACE(seed);
      std::unique_ptr<IQvEncode> enc(CreateCryptoEncoder(v.type));
      std::unique_ptr<IQvDecode> dec(CreateCryptoDecoder(v.type));
      ASSERT_TRUE(enc && dec);
      EXPECT_EQ(ToHex(RunCodec(enc.get(), &params, plain, seed, 40)), ToHex(cipher));
      EXPECT_EQ(ToHex(RunCodec(dec.get(), &params, cipher, seed, 40)), ToHex(plain));
      if (v.type == CODEC_AES_CTR) {
        // The seekable stream's decoder type runs the same counter mode.
        std::unique_ptr<IQvDecode> dec18(CreateCryptoDecoder(CODEC_AES_CTR_SEEKABLE));
        EXPECT_EQ(ToHex(RunCodec(dec18.get(), &params, cipher, seed, 40)), ToHex(plain));
      }
    }
  }
}

TEST(AesFilters, FactoryCoversTheModes) {
  for (int32_t t : {14, 15, 16, 17}) {
    EXPECT_NE(std::unique_ptr<IQvEncode>(CreateCryptoEncoder(t)), nullptr) << t;
  }
  EXPECT_EQ(CreateCryptoEncoder(CODEC_AES_CTR_SEEKABLE), nullptr);
  for (int32_t t : {14, 15, 16, 17, 18}) {
    EXPECT_NE(std::unique_ptr<IQvDecode>(CreateCryptoDecoder(t)), nullptr) << t;
  }
  for (int32_t t : {0, 13, 23, 28, 29}) EXPECT_EQ(CreateCryptoDecoder(t), nullptr) << t;
}

Bytes Ecb(const Bytes& key, const Bytes& block) {
  CodecParams p = CipherParams(key);
  std::unique_ptr<IQvEncode> enc(CreateCryptoEncoder(CODEC_AES_ECB));
  return RunCodec(enc.get(), &p, block, 0);
}

TEST(AesFilters, FinalPartialBlockIsZeroFilled) {
  Bytes key = Hex(kK128);
  CodecParams p = CipherParams(key, Hex(kCbcIv));
  std::unique_ptr<IQvEncode> enc(CreateCryptoEncoder(CODEC_AES_ECB));
  uint32_t size = 0;
  ASSERT_EQ(enc->GetOutputSize(1, &size), 0);
  EXPECT_EQ(size, 16u);
  Bytes one = RunCodec(enc.get(), &p, Bytes{0x5a}, 0);
  Bytes padded(16, 0);
  padded[0] = 0x5a;
  EXPECT_EQ(ToHex(one), ToHex(Ecb(key, padded)));

  Bytes twenty(20);
  for (size_t i = 0; i < twenty.size(); ++i) twenty[i] = static_cast<uint8_t>(i * 13 + 1);
  std::unique_ptr<IQvEncode> cbc(CreateCryptoEncoder(CODEC_AES_CBC));
  Bytes cipher = RunCodec(cbc.get(), &p, twenty, 3, 7);
  ASSERT_EQ(cipher.size(), 32u);
  std::unique_ptr<IQvDecode> dec(CreateCryptoDecoder(CODEC_AES_CBC));
  Bytes back = RunCodec(dec.get(), &p, cipher, 0);
  Bytes expect = twenty;
  expect.resize(32, 0);
  EXPECT_EQ(ToHex(back), ToHex(expect));
}

TEST(AesFilters, CarriedBlockSpansProcessCalls) {
  CodecParams p = CipherParams(Hex(kK256), Hex(kCbcIv));
  Bytes cipher = Hex(kVectors[8].cipher);  // cbc256, 64 bytes
  cipher.resize(48);
  std::unique_ptr<IQvDecode> whole(CreateCryptoDecoder(CODEC_AES_CBC));
  Bytes once = RunCodec(whole.get(), &p, cipher, 0, 48);

  std::unique_ptr<IQvDecode> dec(CreateCryptoDecoder(CODEC_AES_CBC));
  ChunkSource src(cipher, 0);
  ASSERT_EQ(dec->Init(&src, ChunkSource::Read, &p), 0);
  Bytes pieces;
  uint8_t buf[20];
  std::vector<uint32_t> counts;
  for (int i = 0; i < 3; ++i) {
    uint32_t n = 0;
    ASSERT_EQ(dec->Process(buf, sizeof(buf), &n), 0);
    counts.push_back(n);
    pieces.insert(pieces.end(), buf, buf + n);
  }
  EXPECT_EQ(counts, (std::vector<uint32_t>{20, 20, 8}));
  EXPECT_EQ(ToHex(pieces), ToHex(once));
  // Without a count pointer a short result is a failure.
  uint32_t n = 0;
  EXPECT_EQ(dec->Process(buf, sizeof(buf), &n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(dec->Process(buf, sizeof(buf), nullptr), 1);
}

TEST(AesFilters, CounterWrapsAroundAllOnes) {
  Bytes key = Hex(kK128);
  Bytes ones(16, 0xff), zeros(16, 0);
  CodecParams p = CipherParams(key, ones);
  std::unique_ptr<IQvEncode> ctr(CreateCryptoEncoder(CODEC_AES_CTR));
  Bytes stream = RunCodec(ctr.get(), &p, Bytes(32, 0), 0);
  Bytes expect = Ecb(key, ones);
  Bytes second = Ecb(key, zeros);
  expect.insert(expect.end(), second.begin(), second.end());
  EXPECT_EQ(ToHex(stream), ToHex(expect));
}

TEST(AesFilters, StatesAndErrors) {
  Bytes key = Hex(kK128);
  Bytes data(32, 7);
  CodecParams good = CipherParams(key, Hex(kCbcIv));
  CodecParams bad = CipherParams(Bytes(20, 1));
  uint8_t out[32];
  uint32_t n = 99;

  std::unique_ptr<IQvDecode> dec(CreateCryptoDecoder(CODEC_AES_CBC));
  EXPECT_EQ(dec->Process(out, sizeof(out), &n), 1);  // no Init yet
  ChunkSource src(data, 0);
  EXPECT_EQ(dec->Init(nullptr, ChunkSource::Read, &good), 5);
  EXPECT_EQ(dec->Init(&src, nullptr, &good), 5);
  EXPECT_EQ(dec->Init(&src, ChunkSource::Read, nullptr), 5);
  EXPECT_EQ(dec->Init(&src, ChunkSource::Read, &bad), 1);
  EXPECT_EQ(dec->Process(out, sizeof(out), &n), 7);
  ASSERT_EQ(dec->Init(&src, ChunkSource::Read, &good), 0);
  EXPECT_EQ(dec->Process(nullptr, 16, &n), 5);
  EXPECT_EQ(dec->Process(out, 0, &n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(src.reads, 0u);
  EXPECT_EQ(dec->End(), 0);
  EXPECT_EQ(dec->Process(out, sizeof(out), &n), 1);

  CodecOutputInfo info{};
  EXPECT_EQ(dec->GetOutputSize(100, &info), 0);
  EXPECT_EQ(info.size, 100u);
  EXPECT_EQ(dec->GetOutputSize(100, nullptr), 5);

  // Type 17 takes a key but names no mode: nothing comes out.
  std::unique_ptr<IQvEncode> none(CreateCryptoEncoder(CODEC_AES_NONE));
  ChunkSource src17(data, 0);
  ASSERT_EQ(none->Init(&src17, ChunkSource::Read, &good), 0);
  EXPECT_EQ(none->Process(out, sizeof(out), &n), 0);
  EXPECT_EQ(n, 0u);
}

TEST(AesFilters, CounterModeTwiceGivesTheInputBack) {
  Bytes data(8192 * 3 + 48);
  std::mt19937 rng(5);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  CodecParams p = CipherParams(Hex(kK192), Hex(kCtrIv));
  std::unique_ptr<IQvEncode> a(CreateCryptoEncoder(CODEC_AES_CTR));
  std::unique_ptr<IQvEncode> b(CreateCryptoEncoder(CODEC_AES_CTR));
  Bytes once = RunCodec(a.get(), &p, data, 9, 10000);
  EXPECT_EQ(RunCodec(b.get(), &p, once, 11, 3000), data);
}

// A source that can tell and seek, as the seekable stream's hooks expect.
struct SeekableSource {
  ChunkSource chunks;
  static bool Tell(void* self, int64_t* position) {
    *position = static_cast<int64_t>(static_cast<SeekableSource*>(self)->chunks.position);
    return true;
  }
  static bool Seek(void* self, int64_t position) {
    auto* s = static_cast<SeekableSource*>(self);
    if (position < 0 || static_cast<size_t>(position) > s->chunks.data->size()) return false;
    s->chunks.position = static_cast<size_t>(position);
    return true;
  }
  static int32_t Read(void* self, void* buffer, uint32_t capacity, uint32_t* count) {
    return ChunkSource::Read(&static_cast<SeekableSource*>(self)->chunks, buffer, capacity, count);
  }
};

TEST(AesFilters, CounterCheckpointRestoresTheKeyStream) {
  Bytes plain(5000);
  std::mt19937 rng(3);
  for (auto& b : plain) b = static_cast<uint8_t>(rng());
  CodecParams p = CipherParams(Hex(kK128), Hex(kCtrIv));
  std::unique_ptr<IQvEncode> enc(CreateCryptoEncoder(CODEC_AES_CTR));
  Bytes cipher = RunCodec(enc.get(), &p, plain, 0);

  std::unique_ptr<IQvDecode> dec(CreateCryptoDecoder(CODEC_AES_CTR_SEEKABLE));
  auto* cps = dynamic_cast<ICodecCheckpoints*>(dec.get());
  ASSERT_NE(cps, nullptr);
  EXPECT_FALSE(cps->SetSourceHooks(SeekableSource::Tell, SeekableSource::Seek));  // before Init
  SeekableSource src{ChunkSource(cipher, 0)};
  ASSERT_EQ(dec->Init(&src, SeekableSource::Read, &p), 0);
  EXPECT_FALSE(cps->SetSourceHooks(nullptr, SeekableSource::Seek));
  ASSERT_TRUE(cps->SetSourceHooks(SeekableSource::Tell, SeekableSource::Seek));

  // Checkpoints at a block boundary and in the middle of a carried block.
  for (uint32_t first : {1024u, 1000u}) {
    SCOPED_TRACE(first);
    ASSERT_TRUE(SeekableSource::Seek(&src, 0));
    std::unique_ptr<IQvDecode> fresh(CreateCryptoDecoder(CODEC_AES_CTR_SEEKABLE));
    auto* fcps = dynamic_cast<ICodecCheckpoints*>(fresh.get());
    ASSERT_EQ(fresh->Init(&src, SeekableSource::Read, &p), 0);
    ASSERT_TRUE(fcps->SetSourceHooks(SeekableSource::Tell, SeekableSource::Seek));
    Bytes head(first);
    uint32_t n = 0;
    ASSERT_EQ(fresh->Process(head.data(), first, &n), 0);
    ASSERT_EQ(n, first);
    CodecCheckpoint* cp = fcps->SaveCheckpoint();
    ASSERT_NE(cp, nullptr);
    Bytes rest(plain.size() + 16);
    ASSERT_EQ(fresh->Process(rest.data(), static_cast<uint32_t>(rest.size()), &n), 0);
    rest.resize(n);
    ASSERT_TRUE(fcps->RestoreCheckpoint(cp));
    Bytes again(plain.size() + 16);
    ASSERT_EQ(fresh->Process(again.data(), static_cast<uint32_t>(again.size()), &n), 0);
    again.resize(n);
    EXPECT_EQ(again, rest);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), plain.begin()));
    EXPECT_TRUE(std::equal(plain.begin() + first, plain.end(), again.begin()));
    fcps->FreeCheckpoint(&cp);
    EXPECT_EQ(cp, nullptr);
  }
  EXPECT_FALSE(cps->RestoreCheckpoint(nullptr));
}

}  // namespace
