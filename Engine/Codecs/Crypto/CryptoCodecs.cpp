#include "Engine/Codecs/Crypto/Header/CryptoCodecs.h"

#include "Engine/Codecs/Crypto/CryptoFilters.h"

IQvEncode* CreateCryptoEncoder(int32_t type) {
  switch (type) {
    case CODEC_AES_CBC:
    case CODEC_AES_CTR:
    case CODEC_AES_ECB:
    case CODEC_AES_NONE:
      return NewAesEncode(type);
    case CODEC_TWOFISH:
      return NewTwofishEncode();
    case CODEC_RC4:
      return NewRc4Encode();
    case CODEC_RSA_PADDED:
    case CODEC_RSA_RAW:
      return NewRsaEncode(type);
    case CODEC_MD5:
      return NewMd5Hash();
    case CODEC_SHA1:
    case CODEC_SHA224:
    case CODEC_SHA256:
    case CODEC_SHA384:
    case CODEC_SHA512:
      return NewSecureHash(type);
    default:
      return nullptr;  // 18 decrypts only
  }
}

IQvDecode* CreateCryptoDecoder(int32_t type) {
  switch (type) {
    case CODEC_AES_CBC:
    case CODEC_AES_CTR:
    case CODEC_AES_ECB:
    case CODEC_AES_NONE:
    case CODEC_AES_CTR_SEEKABLE:
      return NewAesDecode(type);
    case CODEC_TWOFISH:
      return NewTwofishDecode();
    case CODEC_RC4:
      return NewRc4Decode();
    case CODEC_RSA_PADDED:
    case CODEC_RSA_RAW:
      return NewRsaDecode(type);
    default:
      return nullptr;  // digests have no decoder
  }
}
