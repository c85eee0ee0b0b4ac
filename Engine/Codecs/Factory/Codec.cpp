#include "Engine/Codecs/Factory/Header/Codec.h"

#include <cstring>
#include <limits>
#include <memory>

#include "Engine/Codecs/Crypto/Header/CryptoCodecs.h"
#include "Engine/Codecs/Filters/Header/FilterCodecs.h"
#include "Engine/Codecs/Flate/Header/FlateCodecs.h"

IQvEncode* CreateEncoder(int32_t type) {
  if (type >= CODEC_ZIP && type <= CODEC_FLATE) return CreateFlateEncoder(type);
  if (type >= CODEC_LZW && type <= CODEC_URL) return CreateFilterEncoder(type);
  if (type >= CODEC_AES_CBC && type <= CODEC_SHA512) return CreateCryptoEncoder(type);
  return nullptr;
}

IQvDecode* CreateDecoder(int32_t type) {
  if (type >= CODEC_ZIP && type <= CODEC_FLATE) return CreateFlateDecoder(type);
  if (type >= CODEC_LZW && type <= CODEC_URL) return CreateFilterDecoder(type);
  if (type >= CODEC_AES_CBC && type <= CODEC_SHA512) return CreateCryptoDecoder(type);
  return nullptr;
}

IQvDecode* CreateCipherDecoder(int32_t type) {
  if ((type >= CODEC_AES_CBC && type <= CODEC_AES_NONE) || type == CODEC_RC4 ||
      type == CODEC_RSA_PADDED || type == CODEC_RSA_RAW) {
    return CreateCryptoDecoder(type);
  }
  return nullptr;
}

namespace {

template <typename Codec>
int32_t RunOnce(Codec* created, const CodecParams* params, const void* data, uint32_t length,
                void* out, uint32_t* count) {
  std::unique_ptr<Codec> codec(created);
  if (!codec) return CODEC_FAIL;
  BufferCursor cursor{static_cast<const uint8_t*>(data), 0, length};
  uint32_t capacity = *count;
  int32_t rc = codec->Init(&cursor, BufferRead, params);
  if (rc != CODEC_OK) return rc;
  rc = codec->Process(out, capacity, count);
  return rc;
}

}  // namespace

int32_t EncodeBuffer(int32_t type, const CodecParams* params, const void* data, uint32_t length,
                     void* out, uint32_t* count) {
  if (data == nullptr || out == nullptr || count == nullptr) return CODEC_BADARG;
  return RunOnce(CreateEncoder(type), params, data, length, out, count);
}

int32_t DecodeBuffer(int32_t type, const CodecParams* params, const void* data, uint32_t length,
                     void* out, uint32_t* count) {
  if (data == nullptr || out == nullptr || count == nullptr) return CODEC_BADARG;
  return RunOnce(CreateDecoder(type), params, data, length, out, count);
}

int32_t GetEncodedSize(int32_t type, const void* keyRecord, uint32_t inputSize, uint32_t* size) {
  if (size == nullptr) return CODEC_BADARG;
  uint64_t s = inputSize;
  uint64_t n = 0;
  switch (type) {
    case CODEC_ASCIIHEX:
      n = s / 2;
      break;
    case CODEC_ASCII85:
      n = s * 5;
      break;
    case CODEC_BASE64:
      n = ((s + 3) / 4) * 3;
      break;
    case CODEC_URL:
    case CODEC_AES_CBC:
    case CODEC_AES_CTR:
    case CODEC_AES_ECB:
    case CODEC_AES_NONE:
    case CODEC_RC4:
      n = s;
      break;
    case CODEC_RSA_PADDED:
    case CODEC_RSA_RAW:
      if (keyRecord != nullptr) {
        int32_t modulus = 0;
        std::memcpy(&modulus, static_cast<const uint8_t*>(keyRecord) + PARAM_RSA_MODULUS_LENGTH,
                    sizeof(modulus));
        n = modulus > 0 ? static_cast<uint64_t>(modulus) : 0;
      }
      break;
    default:
      break;
  }
  // A size that does not fit the 32-bit result is no usable bound.
  if (n > std::numeric_limits<uint32_t>::max()) n = 0;
  *size = static_cast<uint32_t>(n);
  return n == 0 ? CODEC_FAIL : CODEC_OK;
}
