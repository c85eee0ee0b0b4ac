// RsaEncode / RsaDecode: one RSA block per Process call, with PKCS #1 v1.5
// block padding (type 21) or raw (type 22). The key kind, not the
// direction, picks the exponent.
#include <sys/random.h>

#include <cstring>
#include <memory>
#include <new>

#include "Engine/Codecs/Crypto/BlockFraming.h"
#include "Engine/Codecs/Crypto/CryptoFilters.h"
#include "Engine/Codecs/Crypto/Header/BigInteger.h"

namespace {

// Largest modulus accepted, in bytes (16384 bits): bounds the block buffers
// and the cost of one operation on a hostile key record.
constexpr uint32_t kMaxModulusBytes = 2048;

constexpr size_t kKindOffset = 0;
// Offsets of the pointer of each component; its length follows 8 bytes on.
constexpr size_t kModulusOffset = 8;
constexpr size_t kPublicExponentOffset = 24;
constexpr size_t kPrivateExponentOffset = 40;
constexpr size_t kPrimePOffset = 56;
constexpr size_t kPrimeQOffset = 72;
constexpr size_t kDpOffset = 88;
constexpr size_t kDqOffset = 104;
constexpr size_t kQinvOffset = 120;

// Least filler of a type-2 block; with its three framing bytes it gives the
// 11 bytes of overhead.
constexpr uint32_t kMinType2Filler = 8;

struct RsaKey {
  BigInteger n, e, d, p, q, dP, dQ, qInv;
};

BigInteger Component(const CodecParams& params, size_t offset) {
  const unsigned char* data = nullptr;
  uint32_t length = 0;
  std::memcpy(&data, params.bytes + offset, sizeof(data));
  std::memcpy(&length, params.bytes + offset + 8, sizeof(length));
  return BigInteger(false, data, length);
}

bool Present(const CodecParams& params, size_t offset) {
  const unsigned char* data = nullptr;
  uint32_t length = 0;
  std::memcpy(&data, params.bytes + offset, sizeof(data));
  std::memcpy(&length, params.bytes + offset + 8, sizeof(length));
  return data != nullptr && length != 0;
}

// Fills with random non-zero bytes from the system's CSPRNG.
bool RandomNonZero(uint8_t* out, size_t length) {
  size_t filled = 0;
  uint8_t pool[256];
  while (filled < length) {
    ssize_t got = getrandom(pool, sizeof(pool), 0);
    if (got <= 0) return false;
    for (ssize_t i = 0; i < got && filled < length; ++i) {
      if (pool[i] != 0) out[filled++] = pool[i];
    }
  }
  std::memset(pool, 0, sizeof(pool));
  return true;
}

struct RsaState {
  int32_t type = 0;
  bool ready = false;
  void* source = nullptr;
  CodecReadProc read = nullptr;
  CodecParams params{};
  std::unique_ptr<RsaKey> key;
  uint32_t k = 0;
  std::unique_ptr<uint8_t[]> input;
  std::unique_ptr<uint8_t[]> work;

  ~RsaState() { Release(); }

  bool PublicKey() const { return params.bytes[kKindOffset] != 0; }

  void Release() {
    key.reset();
    if (input) std::memset(input.get(), 0, k);
    if (work) std::memset(work.get(), 0, k);
    input.reset();
    work.reset();
  }

  int32_t Setup(void* src, CodecReadProc proc, const CodecParams* block) {
    if (ready) return CODEC_WRONGSTATE;
    if (!src || !proc || !block) return CODEC_BADARG;
    source = src;
    read = proc;
    params = *block;
    bool isPublic = PublicKey();
    if (!Present(params, kModulusOffset)) return CODEC_FAIL;
    if (!Present(params, isPublic ? kPublicExponentOffset : kPrivateExponentOffset)) {
      return CODEC_FAIL;
    }
    try {
      key.reset(
          new RsaKey{Component(params, kModulusOffset), Component(params, kPublicExponentOffset),
                     Component(params, kPrivateExponentOffset), Component(params, kPrimePOffset),
                     Component(params, kPrimeQOffset), Component(params, kDpOffset),
                     Component(params, kDqOffset), Component(params, kQinvOffset)});
    } catch (const std::bad_alloc&) {
      key.reset();
      return CODEC_FAIL;
    }
    k = key->n.ByteLength();
    // No component of a real key is longer than its modulus; a longer
    // exponent would only make one operation run for hours.
    bool fits = k != 0 && k <= kMaxModulusBytes;
    for (const BigInteger* c : {&key->e, &key->d, &key->p, &key->q, &key->dP, &key->dQ, &key->qInv})
      fits = fits && c->ByteLength() <= k;
    if (!fits) {
      Release();
      k = 0;
      return CODEC_FAIL;
    }
    input.reset(new (std::nothrow) uint8_t[k]());
    work.reset(new (std::nothrow) uint8_t[k]());
    if (!input || !work) {
      Release();
      return CODEC_FAIL;
    }
    ready = true;
    return CODEC_OK;
  }

  // One input block of up to k bytes; 0 bytes when the input has ended.
  uint32_t ReadBlock() { return FillFromSource(source, read, input.get(), k); }

  int32_t RsaPublicOp(const uint8_t* message, uint32_t length, uint8_t* out, uint32_t capacity,
                      uint32_t* produced) {
    BigInteger m(false, message, length);
    if (m >= key->n) return CODEC_FAIL;
    BigInteger c = BigInteger::ModPow(m, key->e, key->n);
    *produced = c.ToBytes(out, capacity);
    return *produced == 0 ? CODEC_FAIL : CODEC_OK;
  }

  int32_t RsaPrivateOp(const uint8_t* message, uint32_t length, uint8_t* out, uint32_t capacity,
                       uint32_t* produced) {
    BigInteger m(false, message, length);
    const RsaKey& kk = *key;
    if (m >= kk.n) return CODEC_FAIL;
    BigInteger r;
    if (kk.p.IsAbsent() || kk.q.IsAbsent() || kk.p.IsZero() || kk.q.IsZero()) {
      if (kk.d.IsAbsent()) return CODEC_FAIL;
      r = BigInteger::ModPow(m, kk.d, kk.n);
    } else {
      const unsigned char oneByte = 1, twoByte = 2;
      BigInteger one(false, &oneByte, 1), two(false, &twoByte, 1);
      BigInteger dP = kk.dP, dQ = kk.dQ, qInv = kk.qInv;
      if (dP.IsAbsent() || dQ.IsAbsent() || qInv.IsAbsent()) {
        if (kk.d.IsAbsent()) return CODEC_FAIL;
        dP = kk.d % (kk.p - one);
        dQ = kk.d % (kk.q - one);
        qInv = BigInteger::ModPow(kk.q, kk.p - two, kk.p);
      }
      BigInteger m1 = BigInteger::ModPow(m, dP, kk.p);
      BigInteger m2 = BigInteger::ModPow(m, dQ, kk.q);
      r = ((qInv * kk.q) * (m1 - m2) + m2) % kk.n;
      if (r.IsNegative()) r = r + kk.n;
    }
    *produced = r.ToBytes(out, capacity);
    return *produced == 0 ? CODEC_FAIL : CODEC_OK;
  }

  int32_t KeyOp(const uint8_t* message, uint32_t length, uint8_t* out, uint32_t capacity,
                uint32_t* produced) {
    try {
      return PublicKey() ? RsaPublicOp(message, length, out, capacity, produced)
                         : RsaPrivateOp(message, length, out, capacity, produced);
    } catch (const std::bad_alloc&) {
      return CODEC_FAIL;
    }
  }

  // 00 01 FF..FF 00 data into the k-byte block.
  static int32_t RsaPadType1(const uint8_t* data, uint32_t length, uint8_t* block, uint32_t k) {
    if (uint64_t{length} + 3 > k) return CODEC_BADARG;
    uint32_t filler = k - length - 3;
    block[0] = 0x00;
    block[1] = 0x01;
    std::memset(block + 2, 0xff, filler);
    block[2 + filler] = 0x00;
    std::memcpy(block + 3 + filler, data, length);
    return CODEC_OK;
  }

  // 00 02 <random non-zero filler> 00 data into the k-byte block.
  static int32_t RsaPadType2(const uint8_t* data, uint32_t length, uint8_t* block, uint32_t k) {
    if (uint64_t{length} + 3 + kMinType2Filler > k) return CODEC_BADARG;
    uint32_t filler = k - length - 3;
    block[0] = 0x00;
    block[1] = 0x02;
    if (!RandomNonZero(block + 2, filler)) return CODEC_FAIL;
    block[2 + filler] = 0x00;
    std::memcpy(block + 3 + filler, data, length);
    return CODEC_OK;
  }

  int32_t Encode(uint8_t* out, uint32_t capacity, uint32_t* count) {
    uint32_t length = ReadBlock();
    if (length == 0) return CODEC_FAIL;
    const uint8_t* message = input.get();
    uint32_t messageLength = length;
    if (type == CODEC_RSA_PADDED) {
      int32_t r = PublicKey() ? RsaPadType2(input.get(), length, work.get(), k)
                              : RsaPadType1(input.get(), length, work.get(), k);
      if (r != CODEC_OK) return r;
      message = work.get();
      messageLength = k;
    }
    uint32_t produced = 0;
    int32_t r = KeyOp(message, messageLength, out, capacity, &produced);
    return Finish(r, produced, capacity, count);
  }

  int32_t Decode(uint8_t* out, uint32_t capacity, uint32_t* count) {
    uint32_t length = ReadBlock();
    if (length == 0) return CODEC_FAIL;
    uint32_t produced = 0;
    if (type == CODEC_RSA_RAW) {
      int32_t r = KeyOp(input.get(), length, out, capacity, &produced);
      return Finish(r, produced, capacity, count);
    }
    uint32_t blockLength = 0;
    int32_t r = KeyOp(input.get(), length, work.get(), k, &blockLength);
    if (r != CODEC_OK) return r;
    // The minimal form has lost the block's leading 00; every padding fault
    // below answers the same code so that callers learn nothing more.
    bool ok = blockLength == k - 1;
    if (ok)
      ok = PublicKey() ? RsaUnpadType1(work.get(), blockLength, out, capacity, &produced)
                       : RsaUnpadType2(work.get(), blockLength, out, capacity, &produced);
    std::memset(work.get(), 0, k);
    if (!ok) return CODEC_FAIL;
    return Finish(CODEC_OK, produced, capacity, count);
  }

  static bool RsaUnpadType1(const uint8_t* in, uint32_t n, uint8_t* out, uint32_t capacity,
                            uint32_t* produced) {
    if (n < 2 || in[0] != 0x01) return false;
    uint32_t i = 1;
    while (i + 1 < n && in[i] == 0xff) ++i;
    if (in[i] != 0x00) return false;
    ++i;
    uint32_t length = n - i;
    if (length > capacity) return false;
    std::memcpy(out, in + i, length);
    *produced = length;
    return true;
  }

  static bool RsaUnpadType2(const uint8_t* in, uint32_t n, uint8_t* out, uint32_t capacity,
                            uint32_t* produced) {
    if (n < 2 + kMinType2Filler || in[0] != 0x02) return false;
    uint32_t i = 1;
    while (i < n && in[i] != 0x00) ++i;
    if (i == n || i - 1 < kMinType2Filler) return false;
    ++i;
    uint32_t length = n - i;
    if (length > capacity) return false;
    std::memcpy(out, in + i, length);
    *produced = length;
    return true;
  }

  static int32_t Finish(int32_t result, uint32_t produced, uint32_t capacity, uint32_t* count) {
    if (result != CODEC_OK) return result;
    if (count) {
      *count = produced;
      return CODEC_OK;
    }
    return produced < capacity ? CODEC_FAIL : CODEC_OK;
  }
};

template <class Interface, bool IsEncoder>
class RsaFilter final : public Interface {
 public:
  explicit RsaFilter(int32_t type) { state_.type = type; }

  int32_t Init(void* source, CodecReadProc read, const CodecParams* params) override {
    return state_.Setup(source, read, params);
  }

  int32_t GetOutputSize(uint32_t, void* out) override {
    if (!state_.ready || !out) return CODEC_BADARG;
    StoreOutputSize(out, state_.k);
    return CODEC_OK;
  }

  int32_t Process(void* buffer, uint32_t capacity, uint32_t* count) override {
    if (!state_.ready) return CODEC_WRONGSTATE;
    if (!buffer || capacity == 0) return CODEC_BADARG;
    auto* out = static_cast<uint8_t*>(buffer);
    return IsEncoder ? state_.Encode(out, capacity, count) : state_.Decode(out, capacity, count);
  }

  // The key stays: an RSA filter is keyed once for its lifetime.
  int32_t End() override { return CODEC_OK; }

 private:
  RsaState state_;
};

}  // namespace

IQvEncode* NewRsaEncode(int32_t type) {
  return new (std::nothrow) RsaFilter<IQvEncode, true>(type);
}
IQvDecode* NewRsaDecode(int32_t type) {
  return new (std::nothrow) RsaFilter<IQvDecode, false>(type);
}
