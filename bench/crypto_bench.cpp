// AES-CBC decryption and SHA-256 throughput of the engine's crypto filters,
// next to OpenSSL's EVP in the same run.
//
// OpenSSL picks its code paths when libcrypto loads, so the comparison with
// its portable code needs OPENSSL_ia32cap in the environment before start:
// when the variable is not set, this program sets OPENSSL_ia32cap=0 and runs
// itself again. Set it yourself to compare with other code paths:
// OPENSSL_ia32cap=~0 keeps every accelerated path, ~0x200000200000000 drops
// AES-NI and PCLMULQDQ only.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Codecs/Crypto/Header/CryptoCodecs.h"

namespace {

constexpr size_t kDataSize = 1 << 20;

const std::vector<uint8_t>& Data() {
  static std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(kDataSize);
    std::mt19937 rng(1);
    for (auto& b : d) b = static_cast<uint8_t>(rng());
    return d;
  }();
  return data;
}

const uint8_t kKey[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
const uint8_t kIv[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

void EngineAesCbcDecrypt(benchmark::State& state) {
  int32_t keyLength = static_cast<int32_t>(state.range(0));
  CodecParams params{};
  std::memcpy(params.bytes, kKey, 32);
  std::memcpy(params.bytes + 32, &keyLength, 4);
  std::memcpy(params.bytes + 36, kIv, 16);
  std::vector<uint8_t> out(kDataSize);
  std::unique_ptr<IQvDecode> dec(CreateCryptoDecoder(CODEC_AES_CBC));
  for (auto _ : state) {
    BufferCursor cursor{Data().data(), 0, static_cast<uint32_t>(kDataSize)};
    if (dec->Init(&cursor, BufferRead, &params) != 0) state.SkipWithError("init");
    uint32_t n = 0;
    dec->Process(out.data(), static_cast<uint32_t>(out.size()), &n);
    if (n != kDataSize) state.SkipWithError("short");
    dec->End();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDataSize));
}

void OpenSslAesCbcDecrypt(benchmark::State& state) {
  const EVP_CIPHER* cipher = state.range(0) == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
  std::vector<uint8_t> out(kDataSize + 32);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  for (auto _ : state) {
    EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, kKey, kIv);
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int n = 0;
    EVP_DecryptUpdate(ctx.get(), out.data(), &n, Data().data(), static_cast<int>(kDataSize));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDataSize));
}

void EngineSha256(benchmark::State& state) {
  uint8_t digest[32];
  for (auto _ : state) {
    std::unique_ptr<IQvEncode> hash(CreateCryptoEncoder(CODEC_SHA256));
    BufferCursor cursor{Data().data(), 0, static_cast<uint32_t>(kDataSize)};
    hash->Init(&cursor, BufferRead, nullptr);
    uint32_t n = 0;
    hash->Process(digest, sizeof(digest), &n);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDataSize));
}

void OpenSslSha256(benchmark::State& state) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  for (auto _ : state) {
    unsigned int n = 0;
    EVP_Digest(Data().data(), kDataSize, digest, &n, EVP_sha256(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDataSize));
}

BENCHMARK(EngineAesCbcDecrypt)->Arg(16)->Arg(32);
BENCHMARK(OpenSslAesCbcDecrypt)->Arg(16)->Arg(32);
BENCHMARK(EngineSha256);
BENCHMARK(OpenSslSha256);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("OPENSSL_ia32cap")) {
    setenv("OPENSSL_ia32cap", "0", 1);
    execv("/proc/self/exe", argv);
    // Could not run again: carry on with whatever OpenSSL chose.
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("OPENSSL_ia32cap", std::getenv("OPENSSL_ia32cap"));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
