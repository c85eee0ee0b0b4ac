#include "Engine/Pdf/Header/QVPSecurity.h"

#include <unicode/usprep.h>
#include <unicode/ustring.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Codecs/Factory/Header/Codec.h"

namespace {

constexpr uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41,
                                  0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
                                  0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80,
                                  0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
constexpr uint8_t kAesSalt[4] = {0x73, 0x41, 0x6C, 0x54};  // "sAlT"
// ISO 32000-2 cuts revision 5 and 6 passwords to this many bytes.
constexpr int32_t kMaxPasswordBytes = 127;
// UTF-16 units a prepared password may take (mappings can lengthen it).
constexpr int32_t kPrepCapacity = 2 * kMaxKeptPasswordBytes + 16;

uint8_t* CopyId(const QVP_ENCRYPT_PARAMS& params, QVP_ENCRYPT_PARAMS* own) {
  uint8_t* copy = nullptr;
  if (params.fileId != nullptr && params.fileIdLength > 0) {
    copy = static_cast<uint8_t*>(std::malloc(params.fileIdLength));
    if (copy != nullptr) std::memcpy(copy, params.fileId, params.fileIdLength);
  }
  own->fileId = copy;
  own->fileIdLength = copy != nullptr ? params.fileIdLength : 0;
  return copy;
}

int32_t Digest(int32_t type, const uint8_t* data, uint32_t length, uint8_t* out, uint32_t size) {
  if (out == nullptr || (data == nullptr && length > 0)) return QVP_SEC_BADARG;
  static const uint8_t kNone = 0;
  uint32_t count = size;
  if (EncodeBuffer(type, nullptr, data != nullptr ? data : &kNone, length, out, &count) != 0 ||
      count != size)
    return QVP_SEC_HASH_FAILED;
  return QVP_SEC_OK;
}

int32_t Rc4(const uint8_t* data, uint32_t length, const uint8_t* key, int32_t keyLength,
            uint8_t* out) {
  if (data == nullptr || key == nullptr || out == nullptr || keyLength <= 0) return QVP_SEC_BADARG;
  if (keyLength > 32) keyLength = 32;
  if (length == 0) return QVP_SEC_OK;
  CodecParams params{};
  std::memcpy(params.bytes + PARAM_KEY, key, static_cast<size_t>(keyLength));
  SetCodecParamInt(params, PARAM_KEY_LENGTH, keyLength);
  uint32_t count = length;
  if (DecodeBuffer(CODEC_RC4, &params, data, length, out, &count) != 0 || count != length)
    return QVP_SEC_RC4_FAILED;
  return QVP_SEC_OK;
}

}  // namespace

namespace QVPSecurity {

IQVPDrmDecrypt* CreateHandler(const QVP_ENCRYPT_PARAMS& params) {
  switch (params.R) {
    case 2:
      return new (std::nothrow) QVPDecryptR2(params);
    case 3:
    case 4:
      return new (std::nothrow) QVPDecryptR3(params);
    case 5:
    case 6:
      return new (std::nothrow) QVPDecryptR6(params);
    default:
      return nullptr;
  }
}

void PadPassword(const uint8_t* password, int32_t length, uint8_t out[32]) {
  if (password == nullptr || length < 0) length = 0;
  if (length > 32) length = 32;
  if (length > 0) std::memcpy(out, password, static_cast<size_t>(length));
  std::memcpy(out + length, kPadding, static_cast<size_t>(32 - length));
}

int32_t PreparePassword(const uint8_t* password, int32_t length, uint8_t out[kMaxKeptPasswordBytes]) {
  if (password == nullptr || length <= 0) return 0;
  const uint8_t* src = password;
  int32_t srcLength = length;
  char prepared[kPrepCapacity * 3];
  UChar wide[kPrepCapacity];
  UChar mapped[kPrepCapacity];
  UErrorCode status = U_ZERO_ERROR;
  int32_t wideLength = 0;
  // Longer inputs are cut anyway; only their head needs preparing.
  int32_t head = length < kPrepCapacity ? length : kPrepCapacity;
  u_strFromUTF8(wide, kPrepCapacity, &wideLength, reinterpret_cast<const char*>(password), head,
                &status);
  if (U_SUCCESS(status) && wideLength <= kPrepCapacity) {
    UStringPrepProfile* profile = usprep_openByType(USPREP_RFC4013_SASLPREP, &status);
    int32_t mappedLength = 0;
    if (U_SUCCESS(status))
      mappedLength = usprep_prepare(profile, wide, wideLength, mapped, kPrepCapacity,
                                    USPREP_ALLOW_UNASSIGNED, nullptr, &status);
    if (profile != nullptr) usprep_close(profile);
    int32_t utf8Length = 0;
    if (U_SUCCESS(status))
      u_strToUTF8(prepared, sizeof(prepared), &utf8Length, mapped, mappedLength, &status);
    if (U_SUCCESS(status) && utf8Length <= static_cast<int32_t>(sizeof(prepared))) {
      src = reinterpret_cast<const uint8_t*>(prepared);
      srcLength = utf8Length;
    }
  }
  if (srcLength > kMaxKeptPasswordBytes) srcLength = kMaxKeptPasswordBytes;
  std::memcpy(out, src, static_cast<size_t>(srcLength));
  return srcLength;
}

int32_t Rc4Encrypt(const uint8_t* data, uint32_t length, const uint8_t* key, int32_t keyLength,
                   uint8_t* out) {
  return Rc4(data, length, key, keyLength, out);
}

int32_t Rc4Decrypt(const uint8_t* data, uint32_t length, const uint8_t* key, int32_t keyLength,
                   uint8_t* out) {
  return Rc4(data, length, key, keyLength, out);
}

int32_t AesEncrypt(const uint8_t* data, uint32_t length, const uint8_t* key, int32_t keyLength,
                   const uint8_t* iv, int32_t ivLength, uint8_t* out) {
  if (data == nullptr || key == nullptr || out == nullptr || keyLength <= 0 || keyLength > 32)
    return QVP_SEC_BADARG;
  CodecParams params{};
  std::memcpy(params.bytes + PARAM_KEY, key, static_cast<size_t>(keyLength));
  SetCodecParamInt(params, PARAM_KEY_LENGTH, keyLength);
  if (iv != nullptr && ivLength > 0)
    std::memcpy(params.bytes + PARAM_IV, iv, static_cast<size_t>(ivLength < 16 ? ivLength : 16));
  uint32_t count = length;
  if (EncodeBuffer(CODEC_AES_CBC, &params, data, length, out, &count) != 0 || count != length)
    return QVP_SEC_AES_FAILED;
  return QVP_SEC_OK;
}

int32_t AesDecrypt(const uint8_t* data, uint32_t length, const uint8_t* key, int32_t keyLength,
                   uint8_t* out) {
  if (data == nullptr || key == nullptr || out == nullptr || keyLength <= 0 || keyLength > 32)
    return QVP_SEC_BADARG;
  CodecParams params{};
  std::memcpy(params.bytes + PARAM_KEY, key, static_cast<size_t>(keyLength));
  SetCodecParamInt(params, PARAM_KEY_LENGTH, keyLength);
  uint32_t count = length;
  if (DecodeBuffer(CODEC_AES_CBC, &params, data, length, out, &count) != 0 || count != length)
    return QVP_SEC_AES_FAILED;
  return QVP_SEC_OK;
}

int32_t Md5(const uint8_t* data, uint32_t length, uint8_t out[16]) {
  return Digest(CODEC_MD5, data, length, out, 16);
}
int32_t Sha256(const uint8_t* data, uint32_t length, uint8_t out[32]) {
  return Digest(CODEC_SHA256, data, length, out, 32);
}
int32_t Sha384(const uint8_t* data, uint32_t length, uint8_t out[48]) {
  return Digest(CODEC_SHA384, data, length, out, 48);
}
int32_t Sha512(const uint8_t* data, uint32_t length, uint8_t out[64]) {
  return Digest(CODEC_SHA512, data, length, out, 64);
}

}  // namespace QVPSecurity

// --- Revisions 2 to 4 ---

QVPDecryptR3::QVPDecryptR3(const QVP_ENCRYPT_PARAMS& params) : params_(params) {
  fileId_ = CopyId(params, &params_);
  // No /Length is 40 bits; others are whole bytes from 40 to 128 bits.
  int32_t bits = params.Length > 0 ? params.Length : 40;
  if (bits < 40) bits = 40;
  if (bits > 128) bits = 128;
  keyLength_ = bits / 8;
}

QVPDecryptR3::~QVPDecryptR3() { std::free(fileId_); }

QVPDecryptR2::QVPDecryptR2(const QVP_ENCRYPT_PARAMS& params) : QVPDecryptR3(params) {
  keyLength_ = 5;
}

int32_t QVPDecryptR3::Reset() {
  ownerSet_ = 0;
  userSet_ = 0;
  fileKeyLength_ = 0;
  return QVP_SEC_OK;
}

int32_t QVPDecryptR3::SetOwnerPassword(const uint8_t* bytes, int32_t length) {
  QVPSecurity::PadPassword(bytes, length, owner_);
  ownerSet_ = 1;
  return QVP_SEC_OK;
}

int32_t QVPDecryptR3::SetUserPassword(const uint8_t* bytes, int32_t length) {
  QVPSecurity::PadPassword(bytes, length, user_);
  userSet_ = 1;
  fileKeyLength_ = 0;
  return QVP_SEC_OK;
}

int32_t QVPDecryptR3::ComputeFileKey() {
  if (fileKeyLength_ > 0) return QVP_SEC_OK;
  std::vector<uint8_t> input;
  input.reserve(32 + 32 + 4 + params_.fileIdLength + 4);
  input.insert(input.end(), user_, user_ + 32);
  input.insert(input.end(), params_.O, params_.O + 32);
  auto p = static_cast<uint32_t>(params_.P);
  for (int i = 0; i < 4; ++i) input.push_back(static_cast<uint8_t>(p >> (8 * i)));
  if (params_.fileId != nullptr)
    input.insert(input.end(), params_.fileId, params_.fileId + params_.fileIdLength);
  if (params_.R >= 4 && params_.EncryptMetadata == 0)
    for (int i = 0; i < 4; ++i) input.push_back(0xFF);
  uint8_t digest[16];
  if (QVPSecurity::Md5(input.data(), static_cast<uint32_t>(input.size()), digest) != 0)
    return QVP_SEC_KEY_FAILED;
  if (params_.R >= 3) {
    for (int i = 0; i < 50; ++i)
      if (QVPSecurity::Md5(digest, static_cast<uint32_t>(keyLength_), digest) != 0)
        return QVP_SEC_KEY_FAILED;
  }
  std::memcpy(fileKey_, digest, static_cast<size_t>(keyLength_));
  fileKeyLength_ = keyLength_;
  return QVP_SEC_OK;
}

int32_t QVPDecryptR3::AuthenticateUser() {
  if (!userSet_) return QVP_SEC_NO_USER_PASSWORD;
  int32_t rc = ComputeFileKey();
  if (rc != 0) return rc;
  if (params_.R == 2) {
    uint8_t out[32];
    rc = QVPSecurity::Rc4Encrypt(kPadding, 32, fileKey_, fileKeyLength_, out);
    if (rc != 0) return rc;
    return std::memcmp(out, params_.U, 32) == 0 ? QVP_SEC_OK : QVP_SEC_WRONG;
  }
  std::vector<uint8_t> input(kPadding, kPadding + 32);
  if (params_.fileId != nullptr)
    input.insert(input.end(), params_.fileId, params_.fileId + params_.fileIdLength);
  uint8_t hash[16];
  rc = QVPSecurity::Md5(input.data(), static_cast<uint32_t>(input.size()), hash);
  if (rc != 0) return rc;
  uint8_t key[16];
  for (int pass = 0; pass < 20; ++pass) {
    for (int32_t i = 0; i < fileKeyLength_; ++i)
      key[i] = static_cast<uint8_t>(fileKey_[i] ^ pass);
    rc = QVPSecurity::Rc4Encrypt(hash, 16, key, fileKeyLength_, hash);
    if (rc != 0) return rc;
  }
  return std::memcmp(hash, params_.U, 16) == 0 ? QVP_SEC_OK : QVP_SEC_WRONG;
}

int32_t QVPDecryptR3::AuthenticateOwner() {
  if (!ownerSet_) return QVP_SEC_NO_OWNER_PASSWORD;
  uint8_t digest[16];
  if (QVPSecurity::Md5(owner_, 32, digest) != 0) return QVP_SEC_OWNER_FAILED;
  if (params_.R >= 3) {
    for (int i = 0; i < 50; ++i)
      if (QVPSecurity::Md5(digest, 16, digest) != 0) return QVP_SEC_OWNER_FAILED;
  }
  uint8_t recovered[32];
  std::memcpy(recovered, params_.O, 32);
  if (params_.R == 2) {
    if (QVPSecurity::Rc4Decrypt(recovered, 32, digest, 5, recovered) != 0)
      return QVP_SEC_OWNER_FAILED;
  } else {
    uint8_t key[16];
    for (int pass = 19; pass >= 0; --pass) {
      for (int32_t i = 0; i < keyLength_; ++i) key[i] = static_cast<uint8_t>(digest[i] ^ pass);
      if (QVPSecurity::Rc4Decrypt(recovered, 32, key, keyLength_, recovered) != 0)
        return QVP_SEC_OWNER_FAILED;
    }
  }
  if (userSet_) return std::memcmp(recovered, user_, 32) == 0 ? QVP_SEC_OK : QVP_SEC_WRONG;
  std::memcpy(user_, recovered, 32);
  userSet_ = 1;
  fileKeyLength_ = 0;
  return AuthenticateUser();
}

int32_t QVPDecryptR3::GetObjectKey(int32_t cipher, int32_t number, int32_t generation,
                                   uint8_t* key, int32_t* keyLength) {
  if (number < 0 || generation < 0 || key == nullptr || keyLength == nullptr ||
      (cipher != CODEC_RC4 && cipher != CODEC_AES_CBC))
    return QVP_SEC_BADARG;
  if (!userSet_) return QVP_SEC_NO_USER_PASSWORD;
  int32_t rc = ComputeFileKey();
  if (rc != 0) return rc;
  uint8_t input[16 + 5 + 4];
  std::memcpy(input, fileKey_, static_cast<size_t>(fileKeyLength_));
  int32_t n = fileKeyLength_;
  input[n++] = static_cast<uint8_t>(number);
  input[n++] = static_cast<uint8_t>(number >> 8);
  input[n++] = static_cast<uint8_t>(number >> 16);
  input[n++] = static_cast<uint8_t>(generation);
  input[n++] = static_cast<uint8_t>(generation >> 8);
  if (cipher == CODEC_AES_CBC) {
    std::memcpy(input + n, kAesSalt, 4);
    n += 4;
  }
  uint8_t digest[16];
  if (QVPSecurity::Md5(input, static_cast<uint32_t>(n), digest) != 0) return QVP_SEC_HASH_FAILED;
  int32_t length = cipher == CODEC_AES_CBC ? 16 : fileKeyLength_ + 5;
  if (length > 16) length = 16;
  std::memcpy(key, digest, static_cast<size_t>(length));
  *keyLength = length;
  return QVP_SEC_OK;
}

// --- Revisions 5 and 6 ---

QVPDecryptR6::QVPDecryptR6(const QVP_ENCRYPT_PARAMS& params) : params_(params) {
  fileId_ = CopyId(params, &params_);
}

QVPDecryptR6::~QVPDecryptR6() {
  std::free(fileId_);
  Reset();
}

int32_t QVPDecryptR6::Reset() {
  std::memset(owner_, 0, sizeof(owner_));
  std::memset(user_, 0, sizeof(user_));
  std::memset(fileKey_, 0, sizeof(fileKey_));
  ownerSet_ = userSet_ = keyReady_ = ownerWhole_ = userWhole_ = 0;
  ownerLength_ = userLength_ = 0;
  return QVP_SEC_OK;
}

int32_t QVPDecryptR6::SetOwnerPassword(const uint8_t* bytes, int32_t length) {
  ownerLength_ = QVPSecurity::PreparePassword(bytes, length, owner_);
  ownerSet_ = 1;
  ownerWhole_ = 0;
  keyReady_ = 0;
  return QVP_SEC_OK;
}

int32_t QVPDecryptR6::SetUserPassword(const uint8_t* bytes, int32_t length) {
  userLength_ = QVPSecurity::PreparePassword(bytes, length, user_);
  userSet_ = 1;
  userWhole_ = 0;
  keyReady_ = 0;
  return QVP_SEC_OK;
}

int32_t QVPDecryptR6::ComputeHash(const uint8_t* password, int32_t passwordLength,
                                  const uint8_t* salt, const uint8_t* u, uint8_t* out,
                                  int32_t outSize) {
  if (passwordLength < 0 || passwordLength > kMaxKeptPasswordBytes || salt == nullptr ||
      out == nullptr)
    return QVP_SEC_BADARG;
  int32_t uLength = u != nullptr ? 48 : 0;
  uint8_t first[kMaxKeptPasswordBytes + 8 + 48];
  if (passwordLength > 0) std::memcpy(first, password, static_cast<size_t>(passwordLength));
  std::memcpy(first + passwordLength, salt, 8);
  if (uLength > 0) std::memcpy(first + passwordLength + 8, u, 48);
  uint8_t k[64];
  int32_t kLength = 32;
  int32_t rc = QVPSecurity::Sha256(first, static_cast<uint32_t>(passwordLength + 8 + uLength), k);
  if (rc != 0) return rc;
  if (params_.R >= 6) {
    std::vector<uint8_t> k1, e;
    for (int32_t round = 0;; ++round) {
      int32_t piece = passwordLength + kLength + uLength;
      k1.resize(static_cast<size_t>(piece) * 64);
      for (int32_t i = 0; i < 64; ++i) {
        uint8_t* at = k1.data() + static_cast<size_t>(piece) * i;
        if (passwordLength > 0) std::memcpy(at, password, static_cast<size_t>(passwordLength));
        std::memcpy(at + passwordLength, k, static_cast<size_t>(kLength));
        if (uLength > 0) std::memcpy(at + passwordLength + kLength, u, 48);
      }
      e.resize(k1.size());
      rc = QVPSecurity::AesEncrypt(k1.data(), static_cast<uint32_t>(k1.size()), k, 16, k + 16, 16,
                                   e.data());
      if (rc != 0) return rc;
      uint32_t sum = 0;
      for (int i = 0; i < 16; ++i) sum += e[i];
      switch (sum % 3) {
        case 0:
          rc = QVPSecurity::Sha256(e.data(), static_cast<uint32_t>(e.size()), k);
          kLength = 32;
          break;
        case 1:
          rc = QVPSecurity::Sha384(e.data(), static_cast<uint32_t>(e.size()), k);
          kLength = 48;
          break;
        default:
          rc = QVPSecurity::Sha512(e.data(), static_cast<uint32_t>(e.size()), k);
          kLength = 64;
          break;
      }
      if (rc != 0) return rc;
      // Rounds count from 0 here: after round 63 (the 64th) stop once the
      // last byte is at most the round's 1-based number minus 32.
      if (round >= 63 && e.back() <= round - 31) break;
    }
  }
  std::memcpy(out, k, static_cast<size_t>(outSize < 32 ? outSize : 32));
  return QVP_SEC_OK;
}

int32_t QVPDecryptR6::UsedLength(int32_t length, uint8_t whole) const {
  return whole || length <= kMaxPasswordBytes ? length : kMaxPasswordBytes;
}

// The first 127 bytes, as ISO 32000-2 has it; failing that, a longer
// password whole, as some writers hash it.
int32_t QVPDecryptR6::Check(const uint8_t* password, int32_t length, uint8_t* whole, bool owner) {
  const uint8_t* key = owner ? params_.O : params_.U;
  const uint8_t* u = owner ? params_.U : nullptr;
  for (uint8_t w = 0; w < 2; ++w) {
    if (w == 1 && length <= kMaxPasswordBytes) break;
    uint8_t hash[32];
    int32_t rc = ComputeHash(password, UsedLength(length, w), key + 32, u, hash, 32);
    if (rc != 0) return rc;
    if (std::memcmp(hash, key, 32) == 0) {
      *whole = w;
      keyReady_ = 0;
      return QVP_SEC_OK;
    }
  }
  return QVP_SEC_WRONG;
}

int32_t QVPDecryptR6::AuthenticateUser() {
  if (!userSet_) return QVP_SEC_NO_USER_PASSWORD;
  return Check(user_, userLength_, &userWhole_, false);
}

int32_t QVPDecryptR6::AuthenticateOwner() {
  if (!ownerSet_) return QVP_SEC_NO_OWNER_PASSWORD;
  return Check(owner_, ownerLength_, &ownerWhole_, true);
}

int32_t QVPDecryptR6::GetObjectKey(int32_t cipher, int32_t number, int32_t generation,
                                   uint8_t* key, int32_t* keyLength) {
  if (cipher != CODEC_AES_CBC || key == nullptr || keyLength == nullptr || number < 0 ||
      generation < 0)
    return QVP_SEC_BADARG;
  if (!keyReady_) {
    uint8_t intermediate[32];
    int32_t rc = 0;
    const uint8_t* encrypted = nullptr;
    if (userSet_) {
      rc = ComputeHash(user_, UsedLength(userLength_, userWhole_), params_.U + 40, nullptr,
                       intermediate, 32);
      encrypted = params_.UE;
    } else if (ownerSet_) {
      rc = ComputeHash(owner_, UsedLength(ownerLength_, ownerWhole_), params_.O + 40, params_.U,
                       intermediate, 32);
      encrypted = params_.OE;
    } else {
      return QVP_SEC_NO_PASSWORD;
    }
    if (rc != 0) return rc;
    rc = QVPSecurity::AesDecrypt(encrypted, 32, intermediate, 32, fileKey_);
    if (rc != 0) return rc;
    keyReady_ = 1;
  }
  std::memcpy(key, fileKey_, 32);
  *keyLength = 32;
  return QVP_SEC_OK;
}
