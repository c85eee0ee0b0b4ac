// The digest calls of CommonCrypto the app makes: MD5 and SHA-1, one-shot
// or fed in parts. The one-shot forms take at most 4 GiB (CC_LONG), as on
// the phone; longer inputs go through the Init/Update/Final forms.
#pragma once

#include <cstdint>

using CC_LONG = uint32_t;

constexpr int CC_MD5_DIGEST_LENGTH = 16;
constexpr int CC_SHA1_DIGEST_LENGTH = 20;

// Plain state, nothing to free: a context may be dropped unfinished.
struct CC_MD5_CTX {
  alignas(8) unsigned char state[128];
};
struct CC_SHA1_CTX {
  alignas(8) unsigned char state[128];
};

// Each answers md, which receives the digest.
unsigned char* CC_MD5(const void* data, CC_LONG len, unsigned char* md);
unsigned char* CC_SHA1(const void* data, CC_LONG len, unsigned char* md);

// Answer 1, as on the phone.
int CC_MD5_Init(CC_MD5_CTX* c);
int CC_MD5_Update(CC_MD5_CTX* c, const void* data, CC_LONG len);
int CC_MD5_Final(unsigned char* md, CC_MD5_CTX* c);
int CC_SHA1_Init(CC_SHA1_CTX* c);
int CC_SHA1_Update(CC_SHA1_CTX* c, const void* data, CC_LONG len);
int CC_SHA1_Final(unsigned char* md, CC_SHA1_CTX* c);
