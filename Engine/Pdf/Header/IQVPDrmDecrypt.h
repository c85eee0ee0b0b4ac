// A document's security handler: checks passwords and derives the key of
// each object's strings and streams.
#pragma once

#include <cstdint>

class IQVPDrmDecrypt {
 public:
  virtual ~IQVPDrmDecrypt() = default;
  virtual int32_t Reset() = 0;
  virtual int32_t SetOwnerPassword(const uint8_t* bytes, int32_t length) = 0;
  virtual int32_t SetUserPassword(const uint8_t* bytes, int32_t length) = 0;
  // 0 right, 1 wrong, an error code otherwise.
  virtual int32_t AuthenticateOwner() = 0;
  virtual int32_t AuthenticateUser() = 0;
  // cipher 20 RC4, 14 AES: 0 after writing up to 32 key bytes and their count.
  virtual int32_t GetObjectKey(int32_t cipher, int32_t number, int32_t generation, uint8_t* key,
                               int32_t* keyLength) = 0;
};
