// Codec interfaces shared by every codec family: an encoder, decoder, cipher
// or hash pulls its input through a read procedure and is drained by Process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/Kernel/Stream/Header/IQvStream.h"

// Type codes shared by both factories, the stream factories and the one-shot
// functions.
enum CodecType : int32_t {
  CODEC_ZIP = 1,         // raw deflate (zip entry data)
  CODEC_ZIP_CHUNKED = 2, // raw deflate, seekable chunked entry stream
  CODEC_FLATE = 3,
  CODEC_LZW = 4,
  CODEC_RUNLENGTH = 5,
  CODEC_CCITT = 6,
  CODEC_DCT = 7,
  CODEC_JBIG2 = 8,
  CODEC_JPX = 9,
  CODEC_ASCIIHEX = 10,
  CODEC_ASCII85 = 11,
  CODEC_BASE64 = 12,
  CODEC_URL = 13,
  CODEC_AES_CBC = 14,
  CODEC_AES_CTR = 15,
  CODEC_AES_ECB = 16,
  CODEC_AES_NONE = 17,
  CODEC_AES_CTR_SEEKABLE = 18,
  CODEC_TWOFISH = 19,
  CODEC_RC4 = 20,
  CODEC_RSA_PADDED = 21,
  CODEC_RSA_RAW = 22,
  CODEC_MD5 = 23,
  CODEC_SHA1 = 24,
  CODEC_SHA224 = 25,
  CODEC_SHA256 = 26,
  CODEC_SHA384 = 27,
  CODEC_SHA512 = 28,
};

// Result codes of the library.
enum CodecResult : int32_t {
  CODEC_OK = 0,
  CODEC_FAIL = 1,
  CODEC_BADARG = 5,
  CODEC_WRONGSTATE = 7,
  CODEC_NOMEM = 8,
  CODEC_CCITT_REINIT = 6001,  // also SecureHash Process before Init
  CODEC_HASH_REINIT = 6002,
};

// The 136-byte parameter block; the layout depends on the type code and
// codecs read it through the accessors below.
struct CodecParams {
  alignas(8) uint8_t bytes[136];
};
static_assert(sizeof(CodecParams) == 136);

// Input callback: 0 after delivering *count >= 1 bytes; anything else means
// no more input.
using CodecReadProc = int32_t (*)(void* source, void* buffer, uint32_t capacity, uint32_t* count);

struct BufferCursor {
  const uint8_t* data;
  uint32_t position;
  uint32_t length;
};

int32_t BufferRead(void* cursor, void* buffer, uint32_t capacity, uint32_t* count);
int32_t StreamRead(void* stream, void* buffer, uint32_t capacity, uint32_t* count);

class IQvEncode {
 public:
  virtual ~IQvEncode() = default;
  virtual int32_t Init(void* source, CodecReadProc read, const CodecParams* params) = 0;
  // Encoders write one 32-bit count to *out.
  virtual int32_t GetOutputSize(uint32_t inputSize, void* out) = 0;
  virtual int32_t Process(void* buffer, uint32_t capacity, uint32_t* count) = 0;
  virtual int32_t End() = 0;
};

class IQvDecode {
 public:
  virtual ~IQvDecode() = default;
  virtual int32_t Init(void* source, CodecReadProc read, const CodecParams* params) = 0;
  // Decoders write a CodecOutputInfo to *out.
  virtual int32_t GetOutputSize(uint32_t inputSize, void* out) = 0;
  virtual int32_t Process(void* buffer, uint32_t capacity, uint32_t* count) = 0;
  virtual int32_t End() = 0;
};
