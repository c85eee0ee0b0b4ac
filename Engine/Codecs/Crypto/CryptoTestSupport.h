// Test helpers: hex, parameter blocks, a read procedure that hands out
// random-sized pieces so that codecs are driven with arbitrary input splits,
// and the OpenSSL digests the hash filters are checked against.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Codecs/Base/Header/CodecBase.h"

using Bytes = std::vector<uint8_t>;

inline Bytes Hex(std::string_view text) {
  Bytes out;
  int high = -1;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      continue;  // spaces between groups
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

inline std::string ToHex(const Bytes& b) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t v : b) {
    s += kDigits[v >> 4];
    s += kDigits[v & 15];
  }
  return s;
}

inline Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Key at 0-31, key length at 32, IV at 36.
inline CodecParams CipherParams(const Bytes& key, const Bytes& iv = {}) {
  CodecParams p{};
  std::memcpy(p.bytes, key.data(), key.size() < 32 ? key.size() : 32);
  int32_t length = static_cast<int32_t>(key.size());
  std::memcpy(p.bytes + 32, &length, 4);
  if (!iv.empty()) std::memcpy(p.bytes + 36, iv.data(), 16);
  return p;
}

// Seed 0 hands out everything it is asked for; any other seed hands out
// pieces of random size between 1 and the request.
struct ChunkSource {
  const Bytes* data;
  size_t position = 0;
  std::mt19937 rng;
  uint32_t seed;
  size_t reads = 0;

  ChunkSource(const Bytes& d, uint32_t s) : data(&d), rng(s), seed(s) {}

  static int32_t Read(void* self, void* buffer, uint32_t capacity, uint32_t* count) {
    auto* src = static_cast<ChunkSource*>(self);
    ++src->reads;
    size_t left = src->data->size() - src->position;
    if (left == 0 || capacity == 0) {
      *count = 0;
      return 1;
    }
    size_t n = left < capacity ? left : capacity;
    if (src->seed != 0) n = std::uniform_int_distribution<size_t>(1, n)(src->rng);
    std::memcpy(buffer, src->data->data() + src->position, n);
    src->position += n;
    *count = static_cast<uint32_t>(n);
    return 0;
  }
};

// Runs a codec over input: Init with a ChunkSource, then Process with
// capacities chosen by the seed (1..maxChunk, or maxChunk for seed 0) until
// a call delivers less than asked.
template <class Codec>
Bytes RunCodec(Codec* codec, const CodecParams* params, const Bytes& input, uint32_t seed,
               uint32_t maxChunk = 4096, int32_t* initResult = nullptr) {
  ChunkSource source(input, seed);
  int32_t r = codec->Init(&source, ChunkSource::Read, params);
  if (initResult) *initResult = r;
  Bytes out;
  if (r != 0) return out;
  std::mt19937 rng(seed * 7919u + 1);
  for (;;) {
    uint32_t capacity =
        seed == 0 ? maxChunk : std::uniform_int_distribution<uint32_t>(1, maxChunk)(rng);
    size_t at = out.size();
    out.resize(at + capacity);
    uint32_t produced = 0;
    if (codec->Process(out.data() + at, capacity, &produced) != 0) produced = 0;
    out.resize(at + produced);
    if (produced < capacity) break;
  }
  return out;
}

// OpenSSL's digest for a hash filter type (CODEC_MD5 to CODEC_SHA512).
inline const EVP_MD* OpenSslDigest(int32_t type) {
  switch (type) {
    case CODEC_MD5:
      return EVP_md5();
    case CODEC_SHA1:
      return EVP_sha1();
    case CODEC_SHA224:
      return EVP_sha224();
    case CODEC_SHA256:
      return EVP_sha256();
    case CODEC_SHA384:
      return EVP_sha384();
    default:
      return EVP_sha512();
  }
}
