// Block ciphers, stream cipher and digests used by the crypto filters.
// Private to the crypto module: the filters wrap these in the codec
// interfaces.
#pragma once

#include <cstddef>
#include <cstdint>

// The block functions take no branch that depends on the data, so coverage
// probes there tell a fuzzer nothing, and with the sanitizers' checks they
// cost several times the rounds themselves.
#if defined(__clang__)
#define CRYPTO_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define CRYPTO_NO_COVERAGE
#endif

// ---- AES (FIPS 197) ----

struct AesKeySchedule {
  uint32_t words[60];
  int32_t rounds;  // 10, 12 or 14
};

// Expands a 128-, 192- or 256-bit key; 5 for any other size or a null argument.
int32_t AesExpandKey(const uint8_t* key, int32_t bits, AesKeySchedule* schedule);
// Turns an encryption schedule into the equivalent-inverse-cipher schedule.
void AesInvertSchedule(AesKeySchedule* schedule);
void AesEncryptBlock(const AesKeySchedule& schedule, const uint8_t in[16], uint8_t out[16]);
void AesDecryptBlock(const AesKeySchedule& schedule, const uint8_t in[16], uint8_t out[16]);

// Runs of whole blocks; length must be a multiple of 16 (else 5). in and out
// may be the same buffer.
int32_t AesCbcEncrypt(const AesKeySchedule& s, uint8_t chain[16], const uint8_t* in, uint8_t* out,
                      size_t length);
int32_t AesCbcDecrypt(const AesKeySchedule& s, uint8_t chain[16], const uint8_t* in, uint8_t* out,
                      size_t length);
int32_t AesCtrCrypt(const AesKeySchedule& s, uint8_t counter[16], const uint8_t* in, uint8_t* out,
                    size_t length);
int32_t AesEcbEncrypt(const AesKeySchedule& s, const uint8_t* in, uint8_t* out, size_t length);
int32_t AesEcbDecrypt(const AesKeySchedule& s, const uint8_t* in, uint8_t* out, size_t length);
// Adds one to a 128-bit big-endian counter, wrapping all-ones to zero.
void AesIncrementCounter(uint8_t counter[16]);

// ---- Twofish ----

struct TwofishKeySchedule {
  uint32_t subkeys[40];
  uint32_t sbox[4][256];  // key-dependent g tables, MDS folded in
  int32_t k;              // key length in 64-bit words: 2, 3 or 4
};

// Full keying for a 128-, 192- or 256-bit key; 5 for any other size.
int32_t TwofishExpandKey(const uint8_t* key, int32_t bits, TwofishKeySchedule* schedule);
void TwofishEncryptBlock(const TwofishKeySchedule& s, const uint8_t in[16], uint8_t out[16]);
void TwofishDecryptBlock(const TwofishKeySchedule& s, const uint8_t in[16], uint8_t out[16]);

// ---- RC4 ----

struct Rc4Table {
  uint32_t i;
  uint32_t j;
  uint32_t s[256];  // each word holds a byte value
};

// 5 for a null argument or zero length; the table is then left as it was.
int32_t Rc4KeySchedule(Rc4Table* table, const uint8_t* key, uint32_t length);
void Rc4Crypt(Rc4Table* table, const uint8_t* in, uint8_t* out, size_t length);

// ---- Digests (RFC 1321, FIPS 180-4) ----

struct Md5Context {
  uint32_t state[4];
  uint32_t bitsLow, bitsHigh;
  uint8_t block[64];
  uint32_t count;
};
void Md5Start(Md5Context* c);
int32_t Md5Update(Md5Context* c, const uint8_t* data, size_t length);  // 5 for length 0
void Md5Final(Md5Context* c, uint8_t digest[16]);

struct Sha1Context {
  uint32_t state[5];
  uint32_t bitsLow, bitsHigh;
  uint8_t block[64];
  uint32_t count;
};
void Sha1Start(Sha1Context* c);
int32_t Sha1Update(Sha1Context* c, const uint8_t* data, size_t length);  // 5 for length 0
void Sha1Final(Sha1Context* c, uint8_t digest[20]);

struct Sha256Context {
  uint32_t state[8];
  uint32_t bitsLow, bitsHigh;
  uint8_t block[64];
  uint32_t count;
  uint32_t digestLength;  // 28 or 32
};
void Sha256Start(Sha256Context* c, bool is224);
int32_t Sha256Update(Sha256Context* c, const uint8_t* data, size_t length);  // 5 for length 0
void Sha256Final(Sha256Context* c, uint8_t* digest);                         // digestLength bytes

struct Sha512Context {
  uint64_t state[8];
  uint64_t bitsLow, bitsHigh;
  uint8_t block[128];
  uint32_t count;
  uint32_t digestLength;  // 48 or 64
};
void Sha512Start(Sha512Context* c, bool is384);
int32_t Sha512Update(Sha512Context* c, const uint8_t* data, size_t length);  // 0 for length 0
void Sha512Final(Sha512Context* c, uint8_t* digest);                         // digestLength bytes
