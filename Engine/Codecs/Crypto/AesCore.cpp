// Table-driven AES (FIPS 197): four 256-word round tables per direction,
// built at compile time from the S-box.
#include <cstring>

#include "Engine/Codecs/Crypto/CryptoCore.h"

namespace {

constexpr uint8_t Rotl8(uint8_t x, int n) {
  return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}

constexpr uint8_t GfMul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
    b >>= 1;
  }
  return r;
}

constexpr uint32_t Word(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return (uint32_t{a} << 24) | (uint32_t{b} << 16) | (uint32_t{c} << 8) | d;
}

constexpr uint32_t Rotr32(uint32_t x, int n) { return n == 0 ? x : (x >> n) | (x << (32 - n)); }

struct Tables {
  uint8_t sbox[256];
  uint8_t inv[256];
  uint32_t te[4][256];
  uint32_t td[4][256];
};

constexpr Tables MakeTables() {
  Tables t{};
  // S-box: multiplicative inverse in GF(2^8) followed by the affine map.
  uint8_t p = 1, q = 1;
  t.sbox[0] = 0x63;
  do {
    p = static_cast<uint8_t>(p ^ (p << 1) ^ ((p & 0x80) ? 0x1b : 0));
    q ^= static_cast<uint8_t>(q << 1);
    q ^= static_cast<uint8_t>(q << 2);
    q ^= static_cast<uint8_t>(q << 4);
    if (q & 0x80) q ^= 0x09;
    t.sbox[p] =
        static_cast<uint8_t>(q ^ Rotl8(q, 1) ^ Rotl8(q, 2) ^ Rotl8(q, 3) ^ Rotl8(q, 4) ^ 0x63);
  } while (p != 1);
  for (int i = 0; i < 256; ++i) t.inv[t.sbox[i]] = static_cast<uint8_t>(i);
  for (int i = 0; i < 256; ++i) {
    uint8_t s = t.sbox[i];
    uint32_t e = Word(GfMul(s, 2), s, s, GfMul(s, 3));
    uint8_t v = t.inv[i];
    uint32_t d = Word(GfMul(v, 14), GfMul(v, 9), GfMul(v, 13), GfMul(v, 11));
    for (int k = 0; k < 4; ++k) {
      t.te[k][i] = Rotr32(e, 8 * k);
      t.td[k][i] = Rotr32(d, 8 * k);
    }
  }
  return t;
}

constexpr Tables kT = MakeTables();

inline uint32_t Load32(const uint8_t* p) { return Word(p[0], p[1], p[2], p[3]); }
inline void Store32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

inline uint32_t SubWord(uint32_t w) {
  return Word(kT.sbox[w >> 24], kT.sbox[(w >> 16) & 0xff], kT.sbox[(w >> 8) & 0xff],
              kT.sbox[w & 0xff]);
}

inline uint32_t InvMixColumn(uint32_t w) {
  // Td tables are InvMixColumns of InvSubBytes; undo the S-box first.
  return kT.td[0][kT.sbox[w >> 24]] ^ kT.td[1][kT.sbox[(w >> 16) & 0xff]] ^
         kT.td[2][kT.sbox[(w >> 8) & 0xff]] ^ kT.td[3][kT.sbox[w & 0xff]];
}

}  // namespace

int32_t AesExpandKey(const uint8_t* key, int32_t bits, AesKeySchedule* schedule) {
  if (!key || !schedule) return 5;
  int nk;
  switch (bits) {
    case 128:
      nk = 4;
      break;
    case 192:
      nk = 6;
      break;
    case 256:
      nk = 8;
      break;
    default:
      return 5;
  }
  int rounds = nk + 6;
  int total = 4 * (rounds + 1);
  uint32_t* w = schedule->words;
  for (int i = 0; i < nk; ++i) w[i] = Load32(key + 4 * i);
  uint8_t rcon = 1;
  for (int i = nk; i < total; ++i) {
    uint32_t temp = w[i - 1];
    if (i % nk == 0) {
      temp = SubWord((temp << 8) | (temp >> 24)) ^ (uint32_t{rcon} << 24);
      rcon = GfMul(rcon, 2);
    } else if (nk > 6 && i % nk == 4) {
      temp = SubWord(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
  for (int i = total; i < 60; ++i) w[i] = 0;
  schedule->rounds = rounds;
  return 0;
}

void AesInvertSchedule(AesKeySchedule* schedule) {
  uint32_t* w = schedule->words;
  int rounds = schedule->rounds;
  for (int i = 0, j = 4 * rounds; i < j; i += 4, j -= 4) {
    for (int k = 0; k < 4; ++k) {
      uint32_t t = w[i + k];
      w[i + k] = w[j + k];
      w[j + k] = t;
    }
  }
  for (int i = 4; i < 4 * rounds; ++i) w[i] = InvMixColumn(w[i]);
}

CRYPTO_NO_COVERAGE void AesEncryptBlock(const AesKeySchedule& schedule, const uint8_t in[16], uint8_t out[16]) {
  const uint32_t* rk = schedule.words;
  uint32_t s0 = Load32(in) ^ rk[0], s1 = Load32(in + 4) ^ rk[1];
  uint32_t s2 = Load32(in + 8) ^ rk[2], s3 = Load32(in + 12) ^ rk[3];
  const auto& te = kT.te;
  for (int r = 1; r < schedule.rounds; ++r) {
    rk += 4;
    uint32_t t0 = te[0][s0 >> 24] ^ te[1][(s1 >> 16) & 0xff] ^ te[2][(s2 >> 8) & 0xff] ^
                  te[3][s3 & 0xff] ^ rk[0];
    uint32_t t1 = te[0][s1 >> 24] ^ te[1][(s2 >> 16) & 0xff] ^ te[2][(s3 >> 8) & 0xff] ^
                  te[3][s0 & 0xff] ^ rk[1];
    uint32_t t2 = te[0][s2 >> 24] ^ te[1][(s3 >> 16) & 0xff] ^ te[2][(s0 >> 8) & 0xff] ^
                  te[3][s1 & 0xff] ^ rk[2];
    uint32_t t3 = te[0][s3 >> 24] ^ te[1][(s0 >> 16) & 0xff] ^ te[2][(s1 >> 8) & 0xff] ^
                  te[3][s2 & 0xff] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  const uint8_t* sb = kT.sbox;
  Store32(out,
          Word(sb[s0 >> 24], sb[(s1 >> 16) & 0xff], sb[(s2 >> 8) & 0xff], sb[s3 & 0xff]) ^ rk[0]);
  Store32(out + 4,
          Word(sb[s1 >> 24], sb[(s2 >> 16) & 0xff], sb[(s3 >> 8) & 0xff], sb[s0 & 0xff]) ^ rk[1]);
  Store32(out + 8,
          Word(sb[s2 >> 24], sb[(s3 >> 16) & 0xff], sb[(s0 >> 8) & 0xff], sb[s1 & 0xff]) ^ rk[2]);
  Store32(out + 12,
          Word(sb[s3 >> 24], sb[(s0 >> 16) & 0xff], sb[(s1 >> 8) & 0xff], sb[s2 & 0xff]) ^ rk[3]);
}

CRYPTO_NO_COVERAGE void AesDecryptBlock(const AesKeySchedule& schedule, const uint8_t in[16], uint8_t out[16]) {
  const uint32_t* rk = schedule.words;
  uint32_t s0 = Load32(in) ^ rk[0], s1 = Load32(in + 4) ^ rk[1];
  uint32_t s2 = Load32(in + 8) ^ rk[2], s3 = Load32(in + 12) ^ rk[3];
  const auto& td = kT.td;
  for (int r = 1; r < schedule.rounds; ++r) {
    rk += 4;
    uint32_t t0 = td[0][s0 >> 24] ^ td[1][(s3 >> 16) & 0xff] ^ td[2][(s2 >> 8) & 0xff] ^
                  td[3][s1 & 0xff] ^ rk[0];
    uint32_t t1 = td[0][s1 >> 24] ^ td[1][(s0 >> 16) & 0xff] ^ td[2][(s3 >> 8) & 0xff] ^
                  td[3][s2 & 0xff] ^ rk[1];
    uint32_t t2 = td[0][s2 >> 24] ^ td[1][(s1 >> 16) & 0xff] ^ td[2][(s0 >> 8) & 0xff] ^
                  td[3][s3 & 0xff] ^ rk[2];
    uint32_t t3 = td[0][s3 >> 24] ^ td[1][(s2 >> 16) & 0xff] ^ td[2][(s1 >> 8) & 0xff] ^
                  td[3][s0 & 0xff] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  const uint8_t* ib = kT.inv;
  Store32(out,
          Word(ib[s0 >> 24], ib[(s3 >> 16) & 0xff], ib[(s2 >> 8) & 0xff], ib[s1 & 0xff]) ^ rk[0]);
  Store32(out + 4,
          Word(ib[s1 >> 24], ib[(s0 >> 16) & 0xff], ib[(s3 >> 8) & 0xff], ib[s2 & 0xff]) ^ rk[1]);
  Store32(out + 8,
          Word(ib[s2 >> 24], ib[(s1 >> 16) & 0xff], ib[(s0 >> 8) & 0xff], ib[s3 & 0xff]) ^ rk[2]);
  Store32(out + 12,
          Word(ib[s3 >> 24], ib[(s2 >> 16) & 0xff], ib[(s1 >> 8) & 0xff], ib[s0 & 0xff]) ^ rk[3]);
}

namespace {
// Two words at a time; dst may be a or b.
CRYPTO_NO_COVERAGE inline void Xor16(uint8_t* dst, const uint8_t* a, const uint8_t* b) {
  uint64_t x[2], y[2];
  std::memcpy(x, a, 16);
  std::memcpy(y, b, 16);
  x[0] ^= y[0];
  x[1] ^= y[1];
  std::memcpy(dst, x, 16);
}
}  // namespace

int32_t AesCbcEncrypt(const AesKeySchedule& s, uint8_t chain[16], const uint8_t* in, uint8_t* out,
                      size_t length) {
  if (length % 16) return 5;
  for (size_t off = 0; off < length; off += 16) {
    uint8_t block[16];
    Xor16(block, in + off, chain);
    AesEncryptBlock(s, block, chain);
    std::memcpy(out + off, chain, 16);
  }
  return 0;
}

int32_t AesCbcDecrypt(const AesKeySchedule& s, uint8_t chain[16], const uint8_t* in, uint8_t* out,
                      size_t length) {
  if (length % 16) return 5;
  for (size_t off = 0; off < length; off += 16) {
    uint8_t cipher[16], plain[16];
    std::memcpy(cipher, in + off, 16);  // in may alias out
    AesDecryptBlock(s, cipher, plain);
    Xor16(out + off, plain, chain);
    std::memcpy(chain, cipher, 16);
  }
  return 0;
}

void AesIncrementCounter(uint8_t counter[16]) {
  for (int i = 15; i >= 0; --i) {
    if (++counter[i] != 0) break;
  }
}

int32_t AesCtrCrypt(const AesKeySchedule& s, uint8_t counter[16], const uint8_t* in, uint8_t* out,
                    size_t length) {
  if (length % 16) return 5;
  for (size_t off = 0; off < length; off += 16) {
    uint8_t stream[16];
    AesEncryptBlock(s, counter, stream);
    AesIncrementCounter(counter);
    Xor16(out + off, in + off, stream);
  }
  return 0;
}

int32_t AesEcbEncrypt(const AesKeySchedule& s, const uint8_t* in, uint8_t* out, size_t length) {
  if (length % 16) return 5;
  for (size_t off = 0; off < length; off += 16) {
    uint8_t block[16];
    std::memcpy(block, in + off, 16);
    AesEncryptBlock(s, block, out + off);
  }
  return 0;
}

int32_t AesEcbDecrypt(const AesKeySchedule& s, const uint8_t* in, uint8_t* out, size_t length) {
  if (length % 16) return 5;
  for (size_t off = 0; off < length; off += 16) {
    uint8_t block[16];
    std::memcpy(block, in + off, 16);
    AesDecryptBlock(s, block, out + off);
  }
  return 0;
}
