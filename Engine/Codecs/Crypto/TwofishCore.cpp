// Twofish with full keying: the q permutations and MDS tables are built once
// from the cipher's 4-bit tables; each key gets four 256-word g tables.
#include <mutex>

#include "Engine/Codecs/Crypto/CryptoCore.h"

namespace {

// The 4-bit permutations t0..t3 of q0 and q1.
constexpr uint8_t kQ0t[4][16] = {
    {0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
    {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
    {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
    {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}};
constexpr uint8_t kQ1t[4][16] = {
    {0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
    {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
    {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
    {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}};

struct SharedTables {
  uint8_t q[2][256];
  uint32_t mds[4][256];
};
SharedTables g_tables;
std::once_flag g_tablesOnce;

uint8_t Ror4(uint8_t x) { return static_cast<uint8_t>(((x >> 1) | (x << 3)) & 0xF); }

uint8_t Permute(const uint8_t t[4][16], uint8_t x) {
  uint8_t a = x >> 4, b = x & 0xF;
  uint8_t a1 = a ^ b, b1 = static_cast<uint8_t>((a ^ Ror4(b) ^ (8 * a)) & 0xF);
  uint8_t a2 = t[0][a1], b2 = t[1][b1];
  uint8_t a3 = a2 ^ b2, b3 = static_cast<uint8_t>((a2 ^ Ror4(b2) ^ (8 * a2)) & 0xF);
  return static_cast<uint8_t>((t[3][b3] << 4) | t[2][a3]);
}

uint8_t GfMul(uint8_t a, uint8_t b, uint32_t poly) {
  uint32_t r = 0, x = a;
  while (b) {
    if (b & 1) r ^= x;
    x <<= 1;
    if (x & 0x100) x ^= poly;
    b >>= 1;
  }
  return static_cast<uint8_t>(r);
}

constexpr uint32_t kMdsPoly = 0x169;
constexpr uint32_t kRsPoly = 0x14D;
constexpr uint8_t kMds[4][4] = {{0x01, 0xEF, 0x5B, 0x5B},
                                {0x5B, 0xEF, 0xEF, 0x01},
                                {0xEF, 0x5B, 0x01, 0xEF},
                                {0xEF, 0x01, 0xEF, 0x5B}};
constexpr uint8_t kRs[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                               {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                               {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                               {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// The q permutation feeding each of the four MDS columns last.
constexpr int kFinalQ[4] = {1, 0, 1, 0};

void BuildTables() {
  for (int x = 0; x < 256; ++x) {
    g_tables.q[0][x] = Permute(kQ0t, static_cast<uint8_t>(x));
    g_tables.q[1][x] = Permute(kQ1t, static_cast<uint8_t>(x));
  }
  // mds[col][x]: column col of the MDS matrix times the q-permuted byte x,
  // as a little-endian word.
  for (int col = 0; col < 4; ++col) {
    for (int x = 0; x < 256; ++x) {
      uint8_t y = g_tables.q[kFinalQ[col]][x];
      uint32_t w = 0;
      for (int row = 0; row < 4; ++row)
        w |= uint32_t{GfMul(kMds[row][col], y, kMdsPoly)} << (8 * row);
      g_tables.mds[col][x] = w;
    }
  }
}

uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
uint32_t Ror(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
uint8_t Byte(uint32_t x, int i) { return static_cast<uint8_t>(x >> (8 * i)); }

// The chain of q permutations of h before the final q and MDS, over the list
// l[0..k-1] (the final XOR with l[0] included).
void HChain(uint8_t y[4], const uint32_t* l, int k) {
  const auto& q = g_tables.q;
  if (k == 4) {
    y[0] = q[1][y[0]] ^ Byte(l[3], 0);
    y[1] = q[0][y[1]] ^ Byte(l[3], 1);
    y[2] = q[0][y[2]] ^ Byte(l[3], 2);
    y[3] = q[1][y[3]] ^ Byte(l[3], 3);
  }
  if (k >= 3) {
    y[0] = q[1][y[0]] ^ Byte(l[2], 0);
    y[1] = q[1][y[1]] ^ Byte(l[2], 1);
    y[2] = q[0][y[2]] ^ Byte(l[2], 2);
    y[3] = q[0][y[3]] ^ Byte(l[2], 3);
  }
  y[0] = q[0][q[0][y[0]] ^ Byte(l[1], 0)] ^ Byte(l[0], 0);
  y[1] = q[0][q[1][y[1]] ^ Byte(l[1], 1)] ^ Byte(l[0], 1);
  y[2] = q[1][q[0][y[2]] ^ Byte(l[1], 2)] ^ Byte(l[0], 2);
  y[3] = q[1][q[1][y[3]] ^ Byte(l[1], 3)] ^ Byte(l[0], 3);
}

uint32_t H(uint32_t x, const uint32_t* l, int k) {
  uint8_t y[4] = {Byte(x, 0), Byte(x, 1), Byte(x, 2), Byte(x, 3)};
  HChain(y, l, k);
  return g_tables.mds[0][y[0]] ^ g_tables.mds[1][y[1]] ^ g_tables.mds[2][y[2]] ^
         g_tables.mds[3][y[3]];
}

uint32_t Load32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
void Store32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint32_t G0(const TwofishKeySchedule& s, uint32_t x) {
  return s.sbox[0][Byte(x, 0)] ^ s.sbox[1][Byte(x, 1)] ^ s.sbox[2][Byte(x, 2)] ^
         s.sbox[3][Byte(x, 3)];
}

}  // namespace

int32_t TwofishExpandKey(const uint8_t* key, int32_t bits, TwofishKeySchedule* schedule) {
  if (!key || !schedule) return 5;
  if (bits != 128 && bits != 192 && bits != 256) return 5;
  std::call_once(g_tablesOnce, BuildTables);
  int k = bits / 64;
  schedule->k = k;
  uint32_t even[4], odd[4], sWords[4];
  for (int i = 0; i < k; ++i) {
    even[i] = Load32(key + 8 * i);
    odd[i] = Load32(key + 8 * i + 4);
    // Reed-Solomon code of key bytes 8i..8i+7; stored in reverse order.
    uint32_t w = 0;
    for (int row = 0; row < 4; ++row) {
      uint8_t acc = 0;
      for (int c = 0; c < 8; ++c) acc ^= GfMul(kRs[row][c], key[8 * i + c], kRsPoly);
      w |= uint32_t{acc} << (8 * row);
    }
    sWords[k - 1 - i] = w;
  }
  constexpr uint32_t kRho = 0x01010101;
  for (uint32_t i = 0; i < 40; i += 2) {
    uint32_t a = H(i * kRho, even, k);
    uint32_t b = Rol(H((i + 1) * kRho, odd, k), 8);
    schedule->subkeys[i] = a + b;
    schedule->subkeys[i + 1] = Rol(a + 2 * b, 9);
  }
  for (int x = 0; x < 256; ++x) {
    uint8_t y[4] = {static_cast<uint8_t>(x), static_cast<uint8_t>(x), static_cast<uint8_t>(x),
                    static_cast<uint8_t>(x)};
    HChain(y, sWords, k);
    for (int col = 0; col < 4; ++col) schedule->sbox[col][x] = g_tables.mds[col][y[col]];
  }
  return 0;
}

void TwofishEncryptBlock(const TwofishKeySchedule& s, const uint8_t in[16], uint8_t out[16]) {
  const uint32_t* k = s.subkeys;
  uint32_t r0 = Load32(in) ^ k[0], r1 = Load32(in + 4) ^ k[1];
  uint32_t r2 = Load32(in + 8) ^ k[2], r3 = Load32(in + 12) ^ k[3];
  for (int r = 0; r < 16; r += 2) {
    uint32_t t0 = G0(s, r0), t1 = G0(s, Rol(r1, 8));
    r2 = Ror(r2 ^ (t0 + t1 + k[2 * r + 8]), 1);
    r3 = Rol(r3, 1) ^ (t0 + 2 * t1 + k[2 * r + 9]);
    t0 = G0(s, r2);
    t1 = G0(s, Rol(r3, 8));
    r0 = Ror(r0 ^ (t0 + t1 + k[2 * r + 10]), 1);
    r1 = Rol(r1, 1) ^ (t0 + 2 * t1 + k[2 * r + 11]);
  }
  Store32(out, r2 ^ k[4]);
  Store32(out + 4, r3 ^ k[5]);
  Store32(out + 8, r0 ^ k[6]);
  Store32(out + 12, r1 ^ k[7]);
}

void TwofishDecryptBlock(const TwofishKeySchedule& s, const uint8_t in[16], uint8_t out[16]) {
  const uint32_t* k = s.subkeys;
  uint32_t r2 = Load32(in) ^ k[4], r3 = Load32(in + 4) ^ k[5];
  uint32_t r0 = Load32(in + 8) ^ k[6], r1 = Load32(in + 12) ^ k[7];
  for (int r = 14; r >= 0; r -= 2) {
    uint32_t t0 = G0(s, r2), t1 = G0(s, Rol(r3, 8));
    r0 = Rol(r0, 1) ^ (t0 + t1 + k[2 * r + 10]);
    r1 = Ror(r1 ^ (t0 + 2 * t1 + k[2 * r + 11]), 1);
    t0 = G0(s, r0);
    t1 = G0(s, Rol(r1, 8));
    r2 = Rol(r2, 1) ^ (t0 + t1 + k[2 * r + 8]);
    r3 = Ror(r3 ^ (t0 + 2 * t1 + k[2 * r + 9]), 1);
  }
  Store32(out, r0 ^ k[0]);
  Store32(out + 4, r1 ^ k[1]);
  Store32(out + 8, r2 ^ k[2]);
  Store32(out + 12, r3 ^ k[3]);
}
