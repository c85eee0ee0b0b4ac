// MD5 (RFC 1321) and the SHA family (FIPS 180-4), incremental.
#include <cstring>

#include "Engine/Codecs/Crypto/CryptoCore.h"

namespace {

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
template <typename Word>
inline Word Rotr(Word x, int n) {
  return static_cast<Word>((x >> n) | (x << (8 * sizeof(Word) - n)));
}

inline uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline uint32_t LoadBe32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline uint64_t LoadBe64(const uint8_t* p) {
  return (uint64_t{LoadBe32(p)} << 32) | LoadBe32(p + 4);
}
inline void StoreLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void StoreBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline void StoreBe64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
}

// Shared block buffering: Compress(ctx, block) over whole blocks of Size.
template <size_t Size, class Ctx, class Compress>
void Buffered(Ctx* c, const uint8_t* data, size_t length, Compress compress) {
  if (c->count) {
    size_t take = Size - c->count;
    if (take > length) take = length;
    std::memcpy(c->block + c->count, data, take);
    c->count += static_cast<uint32_t>(take);
    data += take;
    length -= take;
    if (c->count < Size) return;
    compress(c, c->block);
    c->count = 0;
  }
  while (length >= Size) {
    compress(c, data);
    data += Size;
    length -= Size;
  }
  if (length) {
    std::memcpy(c->block, data, length);
    c->count = static_cast<uint32_t>(length);
  }
}

// Adds 8 * length to a 64-bit bit count held as two 32-bit words.
inline void AddBits32(uint32_t* low, uint32_t* high, size_t length) {
  uint64_t bits = (uint64_t{*high} << 32 | *low) + uint64_t{length} * 8;
  *low = static_cast<uint32_t>(bits);
  *high = static_cast<uint32_t>(bits >> 32);
}

// ---- MD5 ----

constexpr uint32_t kMd5K[64] = {
    0xd76aa478u, 0xe8c7b756u, 0x242070dbu, 0xc1bdceeeu, 0xf57c0fafu, 0x4787c62au, 0xa8304613u,
    0xfd469501u, 0x698098d8u, 0x8b44f7afu, 0xffff5bb1u, 0x895cd7beu, 0x6b901122u, 0xfd987193u,
    0xa679438eu, 0x49b40821u, 0xf61e2562u, 0xc040b340u, 0x265e5a51u, 0xe9b6c7aau, 0xd62f105du,
    0x02441453u, 0xd8a1e681u, 0xe7d3fbc8u, 0x21e1cde6u, 0xc33707d6u, 0xf4d50d87u, 0x455a14edu,
    0xa9e3e905u, 0xfcefa3f8u, 0x676f02d9u, 0x8d2a4c8au, 0xfffa3942u, 0x8771f681u, 0x6d9d6122u,
    0xfde5380cu, 0xa4beea44u, 0x4bdecfa9u, 0xf6bb4b60u, 0xbebfbc70u, 0x289b7ec6u, 0xeaa127fau,
    0xd4ef3085u, 0x04881d05u, 0xd9d4d039u, 0xe6db99e5u, 0x1fa27cf8u, 0xc4ac5665u, 0xf4292244u,
    0x432aff97u, 0xab9423a7u, 0xfc93a039u, 0x655b59c3u, 0x8f0ccc92u, 0xffeff47du, 0x85845dd1u,
    0x6fa87e4fu, 0xfe2ce6e0u, 0xa3014314u, 0x4e0811a1u, 0xf7537e82u, 0xbd3af235u, 0x2ad7d2bbu,
    0xeb86d391u};
constexpr int kMd5Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

CRYPTO_NO_COVERAGE void Md5Compress(Md5Context* c, const uint8_t* block) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) m[i] = LoadLe32(block + 4 * i);
  uint32_t a = c->state[0], b = c->state[1], cc = c->state[2], d = c->state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    switch (i / 16) {
      case 0:
        f = (b & cc) | (~b & d);
        g = i;
        break;
      case 1:
        f = (d & b) | (~d & cc);
        g = (5 * i + 1) % 16;
        break;
      case 2:
        f = b ^ cc ^ d;
        g = (3 * i + 5) % 16;
        break;
      default:
        f = cc ^ (b | ~d);
        g = (7 * i) % 16;
        break;
    }
    uint32_t t = d;
    d = cc;
    cc = b;
    b = b + Rotl(a + f + kMd5K[i] + m[g], kMd5Shift[i / 16][i % 4]);
    a = t;
  }
  c->state[0] += a;
  c->state[1] += b;
  c->state[2] += cc;
  c->state[3] += d;
}

// ---- SHA-1 ----

CRYPTO_NO_COVERAGE void Sha1Compress(Sha1Context* c, const uint8_t* block) {
  // Four runs of twenty rounds, each with its own function and constant,
  // so no round chooses at run time; the schedule is a ring of 16 words.
  uint32_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = LoadBe32(block + 4 * i);
  uint32_t a = c->state[0], b = c->state[1], cc = c->state[2], d = c->state[3], e = c->state[4];
  auto next = [&w](int i) {
    if (i < 16) return w[i];
    const uint32_t v = Rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
    w[i & 15] = v;
    return v;
  };
  auto round = [&](uint32_t f, uint32_t k, uint32_t x) {
    const uint32_t t = Rotl(a, 5) + f + e + k + x;
    e = d;
    d = cc;
    cc = Rotl(b, 30);
    b = a;
    a = t;
  };
  for (int i = 0; i < 20; ++i) round((b & cc) | (~b & d), 0x5a827999u, next(i));
  for (int i = 20; i < 40; ++i) round(b ^ cc ^ d, 0x6ed9eba1u, next(i));
  for (int i = 40; i < 60; ++i) round((b & cc) | (b & d) | (cc & d), 0x8f1bbcdcu, next(i));
  for (int i = 60; i < 80; ++i) round(b ^ cc ^ d, 0xca62c1d6u, next(i));
  c->state[0] += a;
  c->state[1] += b;
  c->state[2] += cc;
  c->state[3] += d;
  c->state[4] += e;
}

// ---- SHA-224/256 ----

constexpr uint32_t kSha256K[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u,
    0xab1c5ed5u, 0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu,
    0x9bdc06a7u, 0xc19bf174u, 0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu,
    0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau, 0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u,
    0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u, 0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu,
    0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u, 0xa2bfe8a1u, 0xa81a664bu,
    0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u, 0x19a4c116u,
    0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u,
    0xc67178f2u};
constexpr uint32_t kSha256Init[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                     0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
constexpr uint32_t kSha224Init[8] = {0xc1059ed8u, 0x367cd507u, 0x3070dd17u, 0xf70e5939u,
                                     0xffc00b31u, 0x68581511u, 0x64f98fa7u, 0xbefa4fa4u};

// ---- SHA-384/512 ----

constexpr uint64_t kSha512K[80] = {
    0x428a2f98d728ae22ull, 0x7137449123ef65cdull, 0xb5c0fbcfec4d3b2full, 0xe9b5dba58189dbbcull,
    0x3956c25bf348b538ull, 0x59f111f1b605d019ull, 0x923f82a4af194f9bull, 0xab1c5ed5da6d8118ull,
    0xd807aa98a3030242ull, 0x12835b0145706fbeull, 0x243185be4ee4b28cull, 0x550c7dc3d5ffb4e2ull,
    0x72be5d74f27b896full, 0x80deb1fe3b1696b1ull, 0x9bdc06a725c71235ull, 0xc19bf174cf692694ull,
    0xe49b69c19ef14ad2ull, 0xefbe4786384f25e3ull, 0x0fc19dc68b8cd5b5ull, 0x240ca1cc77ac9c65ull,
    0x2de92c6f592b0275ull, 0x4a7484aa6ea6e483ull, 0x5cb0a9dcbd41fbd4ull, 0x76f988da831153b5ull,
    0x983e5152ee66dfabull, 0xa831c66d2db43210ull, 0xb00327c898fb213full, 0xbf597fc7beef0ee4ull,
    0xc6e00bf33da88fc2ull, 0xd5a79147930aa725ull, 0x06ca6351e003826full, 0x142929670a0e6e70ull,
    0x27b70a8546d22ffcull, 0x2e1b21385c26c926ull, 0x4d2c6dfc5ac42aedull, 0x53380d139d95b3dfull,
    0x650a73548baf63deull, 0x766a0abb3c77b2a8ull, 0x81c2c92e47edaee6ull, 0x92722c851482353bull,
    0xa2bfe8a14cf10364ull, 0xa81a664bbc423001ull, 0xc24b8b70d0f89791ull, 0xc76c51a30654be30ull,
    0xd192e819d6ef5218ull, 0xd69906245565a910ull, 0xf40e35855771202aull, 0x106aa07032bbd1b8ull,
    0x19a4c116b8d2d0c8ull, 0x1e376c085141ab53ull, 0x2748774cdf8eeb99ull, 0x34b0bcb5e19b48a8ull,
    0x391c0cb3c5c95a63ull, 0x4ed8aa4ae3418acbull, 0x5b9cca4f7763e373ull, 0x682e6ff3d6b2b8a3ull,
    0x748f82ee5defb2fcull, 0x78a5636f43172f60ull, 0x84c87814a1f0ab72ull, 0x8cc702081a6439ecull,
    0x90befffa23631e28ull, 0xa4506cebde82bde9ull, 0xbef9a3f7b2c67915ull, 0xc67178f2e372532bull,
    0xca273eceea26619cull, 0xd186b8c721c0c207ull, 0xeada7dd6cde0eb1eull, 0xf57d4f7fee6ed178ull,
    0x06f067aa72176fbaull, 0x0a637dc5a2c898a6ull, 0x113f9804bef90daeull, 0x1b710b35131c471bull,
    0x28db77f523047d84ull, 0x32caab7b40c72493ull, 0x3c9ebe0a15c9bebcull, 0x431d67c49c100d4cull,
    0x4cc5d4becb3e42b6ull, 0x597f299cfc657e2aull, 0x5fcb6fab3ad6faecull, 0x6c44198c4a475817ull};
constexpr uint64_t kSha512Init[8] = {
    0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull, 0xa54ff53a5f1d36f1ull,
    0x510e527fade682d1ull, 0x9b05688c2b3e6c1full, 0x1f83d9abfb41bd6bull, 0x5be0cd19137e2179ull};
constexpr uint64_t kSha384Init[8] = {
    0xcbbb9d5dc1059ed8ull, 0x629a292a367cd507ull, 0x9159015a3070dd17ull, 0x152fecd8f70e5939ull,
    0x67332667ffc00b31ull, 0x8eb44a8768581511ull, 0xdb0c2e0d64f98fa7ull, 0x47b5481dbefa4fa4ull};

// The SHA-2 compression of both word sizes: Shape gives the word, the
// rounds, the round constants and the rotations of the message schedule
// (two rotations and a shift) and of the round (three rotations each).
template <class Shape, class Ctx>
CRYPTO_NO_COVERAGE void Sha2Compress(Ctx* c, const uint8_t* block) {
  using Word = typename Shape::Word;
  constexpr int kRounds = Shape::kRounds;
  Word w[kRounds];
  for (int i = 0; i < 16; ++i) w[i] = Shape::Load(block + sizeof(Word) * i);
  for (int i = 16; i < kRounds; ++i) {
    constexpr const int* r0 = Shape::kSchedule0;
    constexpr const int* r1 = Shape::kSchedule1;
    Word s0 = Rotr(w[i - 15], r0[0]) ^ Rotr(w[i - 15], r0[1]) ^ (w[i - 15] >> r0[2]);
    Word s1 = Rotr(w[i - 2], r1[0]) ^ Rotr(w[i - 2], r1[1]) ^ (w[i - 2] >> r1[2]);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  Word a = c->state[0], b = c->state[1], cc = c->state[2], d = c->state[3];
  Word e = c->state[4], f = c->state[5], g = c->state[6], h = c->state[7];
  for (int i = 0; i < kRounds; ++i) {
    constexpr const int* r0 = Shape::kRound0;
    constexpr const int* r1 = Shape::kRound1;
    Word s1 = Rotr(e, r1[0]) ^ Rotr(e, r1[1]) ^ Rotr(e, r1[2]);
    Word ch = (e & f) ^ (~e & g);
    Word t1 = h + s1 + ch + Shape::kK[i] + w[i];
    Word s0 = Rotr(a, r0[0]) ^ Rotr(a, r0[1]) ^ Rotr(a, r0[2]);
    Word maj = (a & b) ^ (a & cc) ^ (b & cc);
    Word t2 = s0 + maj;
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = cc;
    cc = b;
    b = a;
    a = t1 + t2;
  }
  c->state[0] += a;
  c->state[1] += b;
  c->state[2] += cc;
  c->state[3] += d;
  c->state[4] += e;
  c->state[5] += f;
  c->state[6] += g;
  c->state[7] += h;
}

struct Sha256Shape {
  using Word = uint32_t;
  static constexpr int kRounds = 64;
  static constexpr const uint32_t* kK = kSha256K;
  static constexpr int kSchedule0[3] = {7, 18, 3};
  static constexpr int kSchedule1[3] = {17, 19, 10};
  static constexpr int kRound0[3] = {2, 13, 22};
  static constexpr int kRound1[3] = {6, 11, 25};
  static Word Load(const uint8_t* p) { return LoadBe32(p); }
};

struct Sha512Shape {
  using Word = uint64_t;
  static constexpr int kRounds = 80;
  static constexpr const uint64_t* kK = kSha512K;
  static constexpr int kSchedule0[3] = {1, 8, 7};
  static constexpr int kSchedule1[3] = {19, 61, 6};
  static constexpr int kRound0[3] = {28, 34, 39};
  static constexpr int kRound1[3] = {14, 18, 41};
  static Word Load(const uint8_t* p) { return LoadBe64(p); }
};

void Sha256Compress(Sha256Context* c, const uint8_t* block) { Sha2Compress<Sha256Shape>(c, block); }
void Sha512Compress(Sha512Context* c, const uint8_t* block) { Sha2Compress<Sha512Shape>(c, block); }

// Final padding: 0x80, then zeros up to the bit count that putLength writes
// into the last LengthBytes of a Size-byte block.
template <size_t Size, size_t LengthBytes, class Ctx, class Compress, class PutLength>
void PadFinal(Ctx* c, Compress compress, PutLength putLength) {
  constexpr size_t kLengthAt = Size - LengthBytes;
  c->block[c->count++] = 0x80;
  if (c->count > kLengthAt) {
    std::memset(c->block + c->count, 0, Size - c->count);
    compress(c, c->block);
    c->count = 0;
  }
  std::memset(c->block + c->count, 0, kLengthAt - c->count);
  putLength(c->block + kLengthAt);
  compress(c, c->block);
  c->count = 0;
}

}  // namespace

void Md5Start(Md5Context* c) {
  std::memset(c, 0, sizeof(*c));
  c->state[0] = 0x67452301u;
  c->state[1] = 0xefcdab89u;
  c->state[2] = 0x98badcfeu;
  c->state[3] = 0x10325476u;
}

int32_t Md5Update(Md5Context* c, const uint8_t* data, size_t length) {
  if (length == 0) return 5;
  AddBits32(&c->bitsLow, &c->bitsHigh, length);
  Buffered<64>(c, data, length, Md5Compress);
  return 0;
}

void Md5Final(Md5Context* c, uint8_t digest[16]) {
  PadFinal<64, 8>(c, Md5Compress, [c](uint8_t* p) {
    StoreLe32(p, c->bitsLow);
    StoreLe32(p + 4, c->bitsHigh);
  });
  for (int i = 0; i < 4; ++i) StoreLe32(digest + 4 * i, c->state[i]);
}

void Sha1Start(Sha1Context* c) {
  std::memset(c, 0, sizeof(*c));
  const uint32_t init[5] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u, 0xc3d2e1f0u};
  std::memcpy(c->state, init, sizeof(init));
}

int32_t Sha1Update(Sha1Context* c, const uint8_t* data, size_t length) {
  if (length == 0) return 5;
  AddBits32(&c->bitsLow, &c->bitsHigh, length);
  Buffered<64>(c, data, length, Sha1Compress);
  return 0;
}

void Sha1Final(Sha1Context* c, uint8_t digest[20]) {
  PadFinal<64, 8>(c, Sha1Compress, [c](uint8_t* p) {
    StoreBe32(p, c->bitsHigh);
    StoreBe32(p + 4, c->bitsLow);
  });
  for (int i = 0; i < 5; ++i) StoreBe32(digest + 4 * i, c->state[i]);
}

void Sha256Start(Sha256Context* c, bool is224) {
  std::memset(c, 0, sizeof(*c));
  std::memcpy(c->state, is224 ? kSha224Init : kSha256Init, sizeof(c->state));
  c->digestLength = is224 ? 28 : 32;
}

int32_t Sha256Update(Sha256Context* c, const uint8_t* data, size_t length) {
  if (length == 0) return 5;
  AddBits32(&c->bitsLow, &c->bitsHigh, length);
  Buffered<64>(c, data, length, Sha256Compress);
  return 0;
}

void Sha256Final(Sha256Context* c, uint8_t* digest) {
  PadFinal<64, 8>(c, Sha256Compress, [c](uint8_t* p) {
    StoreBe32(p, c->bitsHigh);
    StoreBe32(p + 4, c->bitsLow);
  });
  for (uint32_t i = 0; i < c->digestLength / 4; ++i) StoreBe32(digest + 4 * i, c->state[i]);
}

void Sha512Start(Sha512Context* c, bool is384) {
  std::memset(c, 0, sizeof(*c));
  std::memcpy(c->state, is384 ? kSha384Init : kSha512Init, sizeof(c->state));
  c->digestLength = is384 ? 48 : 64;
}

int32_t Sha512Update(Sha512Context* c, const uint8_t* data, size_t length) {
  if (length == 0) return 0;
  uint64_t add = uint64_t{length} << 3;
  uint64_t low = c->bitsLow + add;
  c->bitsHigh += (low < c->bitsLow ? 1 : 0) + (uint64_t{length} >> 61);
  c->bitsLow = low;
  Buffered<128>(c, data, length, Sha512Compress);
  return 0;
}

void Sha512Final(Sha512Context* c, uint8_t* digest) {
  PadFinal<128, 16>(c, Sha512Compress, [c](uint8_t* p) {
    StoreBe64(p, c->bitsHigh);
    StoreBe64(p + 8, c->bitsLow);
  });
  for (uint32_t i = 0; i < c->digestLength / 8; ++i) StoreBe64(digest + 8 * i, c->state[i]);
}
