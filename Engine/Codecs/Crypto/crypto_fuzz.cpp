// Fuzz harness: big-integer identities, RSA filters keyed from the input,
// the cipher filters over arbitrary data and buffer sizes, and the digests
// over input delivered in pieces, checked against OpenSSL.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Codecs/Crypto/CryptoTestSupport.h"
#include "Engine/Codecs/Crypto/Header/BigInteger.h"
#include "Engine/Codecs/Crypto/Header/CryptoCodecs.h"

#include <openssl/evp.h>

namespace {

constexpr size_t kMaxNumberBytes = 96;  // keeps modular powers quick

struct Reader {
  const uint8_t* data;
  size_t size;
  uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  // A slice of at most max bytes whose length comes from the input.
  std::pair<const uint8_t*, size_t> Slice(size_t max) {
    size_t n = Byte() % (max + 1);
    if (n > size) n = size;
    auto s = std::make_pair(data, n);
    data += n;
    size -= n;
    return s;
  }
};

void Check(bool ok) {
  if (!ok) std::abort();
}

void Numbers(Reader& r) {
  auto [pa, na] = r.Slice(kMaxNumberBytes);
  auto [pb, nb] = r.Slice(kMaxNumberBytes);
  auto [pe, ne] = r.Slice(8);
  uint8_t signs = r.Byte();
  BigInteger a(signs & 1, pa, static_cast<unsigned>(na));
  BigInteger b(signs & 2, pb, static_cast<unsigned>(nb));
  BigInteger e(false, pe, static_cast<unsigned>(ne));
  Check((a + b) - b >= a && !((a + b) - b < a));
  Check(BigInteger::Square(a) >= BigInteger());
  if (b.IsZero()) return;
  BigInteger rem;
  BigInteger q = BigInteger::DivMod(a, b, &rem);
  BigInteger absA = a.IsNegative() ? BigInteger() - a : a;
  BigInteger absB = b.IsNegative() ? BigInteger() - b : b;
  BigInteger back = q * absB + rem;
  Check(!(back < absA) && !(absA < back));
  Check(rem < absB && !rem.IsNegative());
  BigInteger m = BigInteger::ModPow(a, e, b);
  Check(m < absB);
}

void Rsa(Reader& r) {
  CodecParams p{};
  p.bytes[0] = r.Byte() & 1;
  uint8_t store[8][kMaxNumberBytes];
  for (int c = 0; c < 8; ++c) {
    auto [ptr, n] = r.Slice(kMaxNumberBytes / 2);
    std::memcpy(store[c], ptr, n);
    const uint8_t* at = n ? store[c] : nullptr;
    uint32_t length = static_cast<uint32_t>(n);
    std::memcpy(p.bytes + 8 + 16 * c, &at, sizeof(at));
    std::memcpy(p.bytes + 16 + 16 * c, &length, sizeof(length));
  }
  int32_t type = (r.Byte() & 1) ? CODEC_RSA_PADDED : CODEC_RSA_RAW;
  BufferCursor cursor{r.data, 0, static_cast<uint32_t>(r.size)};
  uint8_t out[kMaxNumberBytes];
  uint32_t n = 0;
  std::unique_ptr<IQvDecode> dec(CreateCryptoDecoder(type));
  if (dec->Init(&cursor, BufferRead, &p) == 0) dec->Process(out, sizeof(out), &n);
  cursor.position = 0;
  std::unique_ptr<IQvEncode> enc(CreateCryptoEncoder(type));
  if (enc->Init(&cursor, BufferRead, &p) == 0) enc->Process(out, sizeof(out), &n);
}

void Ciphers(Reader& r) {
  static const int32_t kTypes[] = {14, 15, 16, 17, 18, 19, 20};
  int32_t type = kTypes[r.Byte() % 7];
  CodecParams p{};
  auto [key, nk] = r.Slice(32);
  std::memcpy(p.bytes, key, nk);
  int32_t keyLength = static_cast<int32_t>(r.Byte()) - 8;
  std::memcpy(p.bytes + 32, &keyLength, 4);
  auto [iv, niv] = r.Slice(16);
  std::memcpy(p.bytes + 36, iv, niv);
  uint8_t step = r.Byte();
  BufferCursor cursor{r.data, 0, static_cast<uint32_t>(r.size)};
  uint8_t out[300];
  std::unique_ptr<IQvDecode> dec(CreateCryptoDecoder(type));
  if (dec->Init(&cursor, BufferRead, &p) == 0) {
    for (int i = 0; i < 64; ++i) {
      uint32_t capacity = 1 + (step + i * 37u) % sizeof(out);
      uint32_t n = 0;
      if (dec->Process(out, capacity, &n) != 0 || n < capacity) break;
    }
  }
  // The same bytes and key through the encrypting side (all but one type
  // have one), in pieces of the same sizes.
  std::unique_ptr<IQvEncode> enc(CreateCryptoEncoder(type));
  cursor.position = 0;
  if (!enc || enc->Init(&cursor, BufferRead, &p) != 0) return;
  uint32_t info[4] = {};
  enc->GetOutputSize(cursor.length, info);
  for (int i = 0; i < 64; ++i) {
    uint32_t capacity = 1 + (step + i * 37u) % sizeof(out);
    uint32_t n = 0;
    if (enc->Process(out, capacity, &n) != 0 || n < capacity) break;
  }
  enc->End();
}

// A read procedure that hands its bytes out in pieces whose sizes come from
// the input, never more than asked.
struct PieceSource {
  const uint8_t* data;
  uint32_t size;
  uint32_t position;
  uint8_t step;
  uint32_t turn;
};

int32_t PieceRead(void* source, void* buffer, uint32_t capacity, uint32_t* count) {
  auto* s = static_cast<PieceSource*>(source);
  uint32_t n = 1 + (s->step * 131u + s->turn++ * 97u) % 9000u;
  n = std::min({n, capacity, s->size - s->position});
  std::memcpy(buffer, s->data + s->position, n);
  s->position += n;
  *count = n;
  return 0;
}

void Hashes(Reader& r) {
  const int32_t type = CODEC_MD5 + r.Byte() % 6;
  PieceSource source{r.data, static_cast<uint32_t>(r.size), 0, r.Byte(), 0};
  std::unique_ptr<IQvEncode> hash(CreateCryptoEncoder(type));
  if (hash == nullptr || hash->Init(&source, PieceRead, nullptr) != CODEC_OK) std::abort();
  uint32_t size = 0;
  if (hash->GetOutputSize(0, &size) != CODEC_OK) std::abort();
  uint8_t digest[64];
  uint32_t n = 0;
  if (size > sizeof(digest) || hash->Process(digest, size - 1, &n) == CODEC_OK) std::abort();
  if (hash->Process(digest, sizeof(digest), &n) != CODEC_OK || n != size) std::abort();
  uint8_t expected[EVP_MAX_MD_SIZE];
  unsigned int expectedSize = 0;
  if (EVP_Digest(source.data, source.size, expected, &expectedSize, OpenSslDigest(type), nullptr) != 1)
    return;
  if (expectedSize != size || std::memcmp(digest, expected, size) != 0) std::abort();
  // The state is spent after the digest.
  if (hash->Process(digest, sizeof(digest), &n) == CODEC_OK) std::abort();
  hash->End();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  switch (r.Byte() % 4) {
    case 0:
      Numbers(r);
      break;
    case 1:
      Rsa(r);
      break;
    case 2:
      Ciphers(r);
      break;
    default:
      Hashes(r);
      break;
  }
  return 0;
}
