// OpenSSL's plain digest states fit the phone's context structs, so a
// context needs no allocation and no cleanup, as callers expect.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "Platform/CommonCrypto/Header/CommonDigest.h"

#include <openssl/md5.h>
#include <openssl/sha.h>

#include <new>

static_assert(sizeof(MD5_CTX) <= sizeof(CC_MD5_CTX::state), "MD5 state does not fit");
static_assert(sizeof(SHA_CTX) <= sizeof(CC_SHA1_CTX::state), "SHA-1 state does not fit");

namespace {
MD5_CTX* State(CC_MD5_CTX* c) { return std::launder(reinterpret_cast<MD5_CTX*>(c->state)); }
SHA_CTX* State(CC_SHA1_CTX* c) { return std::launder(reinterpret_cast<SHA_CTX*>(c->state)); }
}  // namespace

unsigned char* CC_MD5(const void* data, CC_LONG len, unsigned char* md) {
  CC_MD5_CTX c;
  CC_MD5_Init(&c);
  CC_MD5_Update(&c, data, len);
  CC_MD5_Final(md, &c);
  return md;
}

unsigned char* CC_SHA1(const void* data, CC_LONG len, unsigned char* md) {
  CC_SHA1_CTX c;
  CC_SHA1_Init(&c);
  CC_SHA1_Update(&c, data, len);
  CC_SHA1_Final(md, &c);
  return md;
}

int CC_MD5_Init(CC_MD5_CTX* c) {
  ::new (c->state) MD5_CTX;
  return MD5_Init(State(c));
}
int CC_MD5_Update(CC_MD5_CTX* c, const void* data, CC_LONG len) {
  return len ? MD5_Update(State(c), data, len) : 1;
}
int CC_MD5_Final(unsigned char* md, CC_MD5_CTX* c) { return MD5_Final(md, State(c)); }

int CC_SHA1_Init(CC_SHA1_CTX* c) {
  ::new (c->state) SHA_CTX;
  return SHA1_Init(State(c));
}
int CC_SHA1_Update(CC_SHA1_CTX* c, const void* data, CC_LONG len) {
  return len ? SHA1_Update(State(c), data, len) : 1;
}
int CC_SHA1_Final(unsigned char* md, CC_SHA1_CTX* c) { return SHA1_Final(md, State(c)); }
