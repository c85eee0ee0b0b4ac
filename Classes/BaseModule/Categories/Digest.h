// MD5 and SHA-1 of any length of bytes: the one-shot calls take at most
// 4 GiB, so longer inputs are fed in slices.
#pragma once

#include <algorithm>
#include <span>

#include "Platform/CommonCrypto/Header/CommonDigest.h"
#include "Platform/Foundation/Header/NSData.h"

namespace qv_detail {

template <class Ctx, int N>
Ref<NSData> Digest(std::span<const uint8_t> bytes, int (*init)(Ctx*), int (*update)(Ctx*, const void*, CC_LONG),
                   int (*final)(unsigned char*, Ctx*)) {
  constexpr size_t kSlice = 1u << 30;
  Ctx c;
  init(&c);
  for (size_t at = 0; at < bytes.size(); at += kSlice)
    update(&c, bytes.data() + at, static_cast<CC_LONG>(std::min(kSlice, bytes.size() - at)));
  unsigned char md[N];
  final(md, &c);
  return NSData::dataWithBytes_length(md, N);
}

inline Ref<NSData> MD5(std::span<const uint8_t> bytes) {
  return Digest<CC_MD5_CTX, CC_MD5_DIGEST_LENGTH>(bytes, CC_MD5_Init, CC_MD5_Update, CC_MD5_Final);
}
inline Ref<NSData> SHA1(std::span<const uint8_t> bytes) {
  return Digest<CC_SHA1_CTX, CC_SHA1_DIGEST_LENGTH>(bytes, CC_SHA1_Init, CC_SHA1_Update, CC_SHA1_Final);
}

inline Ref<NSString> Hex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return NSString::fromUTF8(s);
}

}  // namespace qv_detail
