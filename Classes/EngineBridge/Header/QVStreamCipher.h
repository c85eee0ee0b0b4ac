// The codec library's RC4 for the app: one state per object, carried from
// one piece to the next, so a block is coded piecewise as one stream. Keys
// are 1 to 32 bytes (the cipher's key field). Coding and decoding are the
// same operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class QVRc4Cipher {
 public:
  // Null for an empty key, one past 32 bytes, or no memory.
  static std::unique_ptr<QVRc4Cipher> make(const uint8_t* key, size_t length);
  ~QVRc4Cipher();
  // Codes the bytes in place; false when the codec failed.
  bool crypt(uint8_t* data, size_t length);

 private:
  QVRc4Cipher() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
