// The standard security handler of PDF files: password checks and object
// keys for revisions 2 to 6 (RC4 of 40 to 128 bits, AES-128, AES-256).
#pragma once

#include <cstdint>

#include "Engine/Pdf/Header/IQVPDrmDecrypt.h"

// The encryption dictionary's values the handler works from.
struct QVP_ENCRYPT_PARAMS {
  int32_t R;
  uint8_t O[48];
  uint8_t U[48];
  uint8_t OE[32];
  uint8_t UE[32];
  int32_t P;
  uint8_t EncryptMetadata;
  int32_t Length;  // bits; 0 when absent
  const uint8_t* fileId;
  uint32_t fileIdLength;
};

// Result codes of the handlers beside 0 (right) and 1 (wrong password).
enum QVPSecurityResult : int32_t {
  QVP_SEC_OK = 0,
  QVP_SEC_WRONG = 1,
  QVP_SEC_BADARG = 5,
  QVP_SEC_NOMEM = 8,
  QVP_SEC_NO_OWNER_PASSWORD = 1001,
  QVP_SEC_NO_USER_PASSWORD = 1002,
  QVP_SEC_KEY_FAILED = 1004,
  QVP_SEC_RC4_FAILED = 1005,
  QVP_SEC_AES_FAILED = 1006,
  QVP_SEC_HASH_FAILED = 1007,
  QVP_SEC_OWNER_FAILED = 1009,
  QVP_SEC_NO_PASSWORD = 1010,
};

// Revision 5/6 passwords count their first 127 bytes (after SASLprep);
// longer ones are kept up to this many for writers that hashed them whole.
inline constexpr int32_t kMaxKeptPasswordBytes = 256;

namespace QVPSecurity {

// A new handler for the revision, owned by the caller; null for R outside
// 2-6. The parameters are copied (the identifier too).
IQVPDrmDecrypt* CreateHandler(const QVP_ENCRYPT_PARAMS& params);

// The 32-byte padded form of a revision 2-4 password.
void PadPassword(const uint8_t* password, int32_t length, uint8_t out[32]);
// A revision 5/6 password as it is hashed: SASLprep applied when the bytes
// are UTF-8 (others stay as they are); the length kept (at most
// kMaxKeptPasswordBytes).
int32_t PreparePassword(const uint8_t* password, int32_t length, uint8_t out[kMaxKeptPasswordBytes]);

int32_t Rc4Encrypt(const uint8_t* data, uint32_t length, const uint8_t* key, int32_t keyLength,
                   uint8_t* out);
int32_t Rc4Decrypt(const uint8_t* data, uint32_t length, const uint8_t* key, int32_t keyLength,
                   uint8_t* out);
// CBC without padding: the length is a multiple of 16.
int32_t AesEncrypt(const uint8_t* data, uint32_t length, const uint8_t* key, int32_t keyLength,
                   const uint8_t* iv, int32_t ivLength, uint8_t* out);
// CBC with a zero initialisation vector.
int32_t AesDecrypt(const uint8_t* data, uint32_t length, const uint8_t* key, int32_t keyLength,
                   uint8_t* out);
int32_t Md5(const uint8_t* data, uint32_t length, uint8_t out[16]);
int32_t Sha256(const uint8_t* data, uint32_t length, uint8_t out[32]);
int32_t Sha384(const uint8_t* data, uint32_t length, uint8_t out[48]);
int32_t Sha512(const uint8_t* data, uint32_t length, uint8_t out[64]);

}  // namespace QVPSecurity

// Revisions 2 to 4 (RC4 and AES-128 object keys from one MD5 file key).
class QVPDecryptR3 : public IQVPDrmDecrypt {
 public:
  explicit QVPDecryptR3(const QVP_ENCRYPT_PARAMS& params);
  ~QVPDecryptR3() override;
  int32_t Reset() override;
  int32_t SetOwnerPassword(const uint8_t* bytes, int32_t length) override;
  int32_t SetUserPassword(const uint8_t* bytes, int32_t length) override;
  int32_t AuthenticateOwner() override;
  int32_t AuthenticateUser() override;
  int32_t GetObjectKey(int32_t cipher, int32_t number, int32_t generation, uint8_t* key,
                       int32_t* keyLength) override;

  // The padded user password held (after an owner check, the recovered one).
  const uint8_t* GetUserPassword() const { return user_; }
  int32_t GetKeyLength() const { return keyLength_; }

 protected:
  int32_t ComputeFileKey();

  QVP_ENCRYPT_PARAMS params_;
  uint8_t* fileId_ = nullptr;
  int32_t keyLength_;  // n, in bytes (5 for revision 2)
  uint8_t ownerSet_ = 0;
  uint8_t owner_[32] = {};
  uint8_t userSet_ = 0;
  uint8_t user_[32] = {};
  uint8_t fileKey_[16] = {};
  int32_t fileKeyLength_ = 0;
};

// Revision 2: 40-bit keys and single RC4 passes.
class QVPDecryptR2 : public QVPDecryptR3 {
 public:
  explicit QVPDecryptR2(const QVP_ENCRYPT_PARAMS& params);
};

// Revisions 5 and 6 (AES-256).
class QVPDecryptR6 : public IQVPDrmDecrypt {
 public:
  explicit QVPDecryptR6(const QVP_ENCRYPT_PARAMS& params);
  ~QVPDecryptR6() override;
  int32_t Reset() override;
  int32_t SetOwnerPassword(const uint8_t* bytes, int32_t length) override;
  int32_t SetUserPassword(const uint8_t* bytes, int32_t length) override;
  int32_t AuthenticateOwner() override;
  int32_t AuthenticateUser() override;
  int32_t GetObjectKey(int32_t cipher, int32_t number, int32_t generation, uint8_t* key,
                       int32_t* keyLength) override;

  // hash(password, salt, U): SHA-256 for revision 5, the iterated hash of
  // revision 6. Writes min(outSize, 32) bytes.
  int32_t ComputeHash(const uint8_t* password, int32_t passwordLength, const uint8_t* salt,
                      const uint8_t* u, uint8_t* out, int32_t outSize);

 private:
  QVP_ENCRYPT_PARAMS params_;
  uint8_t* fileId_ = nullptr;
  uint8_t ownerSet_ = 0;
  // The lengths that hashing uses: 127 bytes at most, unless the whole
  // password matched.
  int32_t UsedLength(int32_t length, uint8_t whole) const;
  int32_t Check(const uint8_t* password, int32_t length, uint8_t* whole, bool owner);

  uint8_t owner_[kMaxKeptPasswordBytes] = {};
  int32_t ownerLength_ = 0;
  uint8_t ownerWhole_ = 0;
  uint8_t userSet_ = 0;
  uint8_t user_[kMaxKeptPasswordBytes] = {};
  int32_t userLength_ = 0;
  uint8_t userWhole_ = 0;
  uint8_t keyReady_ = 0;
  uint8_t fileKey_[32] = {};
};
