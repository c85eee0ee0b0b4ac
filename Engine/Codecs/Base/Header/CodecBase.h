// Codec interfaces shared by every codec family: an encoder, decoder, cipher
// or hash pulls its input through a read procedure and is drained by Process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Engine/Kernel/Stream/Header/IQvStream.h"

// Type codes shared by both factories, the stream factories and the one-shot
// functions.
enum CodecType : int32_t {
  CODEC_ZIP = 1,          // raw deflate (zip entry data)
  CODEC_ZIP_CHUNKED = 2,  // raw deflate, seekable chunked entry stream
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

// The 136-byte parameter block, zeroed by its filler; the layout depends on
// the type code and codecs read it through the accessors below (integers are
// 32-bit signed in host order, flags one byte).
struct CodecParams {
  alignas(8) uint8_t bytes[136];
};
static_assert(sizeof(CodecParams) == 136);

// Field offsets by codec family.
enum CodecParamOffset : uint32_t {
  // Zip (1, 2)
  PARAM_ZIP_IN_PIECES = 4,  // flag: inflate in pieces from the start, no whole pass
  // Flate (3), LZW (4)
  PARAM_PREDICTOR = 0,
  PARAM_COLORS = 4,
  PARAM_BITS_PER_COMPONENT = 8,
  PARAM_COLUMNS = 12,
  PARAM_EARLY_CHANGE = 16,
  // CCITT (6)
  PARAM_CCITT_K = 0,
  PARAM_CCITT_END_OF_LINE = 4,         // flag
  PARAM_CCITT_ENCODED_BYTE_ALIGN = 5,  // flag
  PARAM_CCITT_COLUMNS = 8,
  PARAM_CCITT_ROWS = 12,
  PARAM_CCITT_END_OF_BLOCK = 16,  // flag
  PARAM_CCITT_BLACK_IS_1 = 17,    // flag
  // DCT (7), JPX (9)
  PARAM_JPX_ENCODED_LENGTH = 0,
  PARAM_DCT_SCALE = 8,  // 64-bit float
  // JBIG2 (8)
  PARAM_JBIG2_GLOBALS_LENGTH = 0,
  PARAM_JBIG2_GLOBALS = 8,  // pointer, 8 bytes
  PARAM_JBIG2_ENCODED_LENGTH = 16,
  // AES (14-18), Twofish (19), RC4 (20)
  PARAM_KEY = 0,  // 32 bytes
  PARAM_KEY_LENGTH = 32,
  PARAM_IV = 36,  // 16 bytes, AES only
  // RSA (21, 22): modulus length field of the key record
  PARAM_RSA_MODULUS_LENGTH = 16,
};

inline int32_t CodecParamInt(const CodecParams& p, uint32_t offset) {
  int32_t v = 0;
  if (offset <= sizeof(p.bytes) - sizeof(v)) std::memcpy(&v, p.bytes + offset, sizeof(v));
  return v;
}
inline void SetCodecParamInt(CodecParams& p, uint32_t offset, int32_t v) {
  if (offset <= sizeof(p.bytes) - sizeof(v)) std::memcpy(p.bytes + offset, &v, sizeof(v));
}
inline bool CodecParamFlag(const CodecParams& p, uint32_t offset) {
  return offset < sizeof(p.bytes) && p.bytes[offset] != 0;
}
inline void SetCodecParamFlag(CodecParams& p, uint32_t offset, bool v) {
  if (offset < sizeof(p.bytes)) p.bytes[offset] = v ? 1 : 0;
}
inline double CodecParamDouble(const CodecParams& p, uint32_t offset) {
  double v = 0;
  if (offset <= sizeof(p.bytes) - sizeof(v)) std::memcpy(&v, p.bytes + offset, sizeof(v));
  return v;
}
inline void SetCodecParamDouble(CodecParams& p, uint32_t offset, double v) {
  if (offset <= sizeof(p.bytes) - sizeof(v)) std::memcpy(p.bytes + offset, &v, sizeof(v));
}
inline const void* CodecParamPointer(const CodecParams& p, uint32_t offset) {
  const void* v = nullptr;
  if (offset <= sizeof(p.bytes) - sizeof(v)) std::memcpy(&v, p.bytes + offset, sizeof(v));
  return v;
}
inline void SetCodecParamPointer(CodecParams& p, uint32_t offset, const void* v) {
  if (offset <= sizeof(p.bytes) - sizeof(v)) std::memcpy(p.bytes + offset, &v, sizeof(v));
}

// Most bytes one decoder may produce. An A4 page at 600 dpi in RGB is about
// 100 MiB, so output beyond this is a decompression bomb: the decoder stops
// there and its Process fails with CODEC_NOMEM (more memory than one decode
// may take), which the streams pass on, so that a cut-off output is never
// taken for the whole.
inline constexpr uint64_t kMaxDecodedBytes = 256ull << 20;

// The cap in force: kMaxDecodedBytes, lowered only by tests and fuzzers.
uint64_t DecodedLimit();
void SetDecodedLimitForTesting(uint64_t limit);  // 0 restores the default

// Counts a streaming decoder's output against DecodedLimit().
class DecodedBudget {
 public:
  void Reset() { produced_ = 0; }
  // The part of `capacity` this call may fill.
  uint32_t Allow(uint32_t capacity) const {
    uint64_t limit = DecodedLimit();
    uint64_t left = produced_ < limit ? limit - produced_ : 0;
    return capacity < left ? capacity : static_cast<uint32_t>(left);
  }
  // Records `written` bytes of a call allowed `allowed` of `capacity`; true
  // when the cap stopped the call.
  bool Spend(uint32_t capacity, uint32_t allowed, uint32_t written) {
    produced_ += written;
    return allowed < capacity && written == allowed;
  }
  // For decoders that save and restore their state.
  uint64_t Produced() const { return produced_; }
  void Restore(uint64_t produced) { produced_ = produced; }

 private:
  uint64_t produced_ = 0;
};

// The result of a streaming Process() that wrote `done` of `capacity` bytes:
// fails when the cap stopped it, and without `count` when it fell short.
inline int32_t ProcessResult(bool capped, uint32_t done, uint32_t capacity, uint32_t* count) {
  if (count != nullptr) *count = done;
  if (capped) return CODEC_NOMEM;
  if (count != nullptr) return CODEC_OK;
  return done == capacity ? CODEC_OK : CODEC_FAIL;
}

// Input callback: 0 after delivering *count >= 1 bytes; anything else means
// no more input.
using CodecReadProc = int32_t (*)(void* source, void* buffer, uint32_t capacity, uint32_t* count);

struct BufferCursor {
  const uint8_t* data;
  uint32_t position;
  uint32_t length;
};

// Read procedure over a BufferCursor.
int32_t BufferRead(void* cursor, void* buffer, uint32_t capacity, uint32_t* count);
// Read procedure over an IQvStream (opened for reading by the caller).
int32_t StreamRead(void* stream, void* buffer, uint32_t capacity, uint32_t* count);

// Source hooks of seekable decoders, over an IQvStream source.
using SourceTellHook = bool (*)(void* source, int64_t* position);
using SourceSeekHook = bool (*)(void* source, int64_t position);
// True with the stream's Tell; false for a null stream or a negative position.
bool SourceTell(void* stream, int64_t* position);
// True when the stream's size is at least the position and Seek(position, 0)
// succeeds.
bool SourceSeek(void* stream, int64_t position);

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

// A decoder's saved state between two Process calls; owned by its holder and
// freed through the decoder's FreeCheckpoint.
class CodecCheckpoint {
 public:
  virtual ~CodecCheckpoint() = default;
};

// Decoders that can save and restore their state (ZipDecode, AesDecode)
// implement this beside IQvDecode; the chunked entry streams find it with
// dynamic_cast.
class ICodecCheckpoints {
 public:
  virtual ~ICodecCheckpoints() = default;
  // Both hooks are required; false when either is missing.
  virtual bool SetSourceHooks(SourceTellHook tell, SourceSeekHook seek) = 0;
  // A new checkpoint, or null when the tell hook is missing or fails or
  // memory runs out.
  virtual CodecCheckpoint* SaveCheckpoint() = 0;
  // Puts the decoder's state back and seeks the source to the saved position;
  // afterwards the decoder produces the same output as after the save.
  virtual bool RestoreCheckpoint(const CodecCheckpoint* checkpoint) = 0;
  // Destroys the checkpoint held in the slot and clears the slot.
  virtual void FreeCheckpoint(CodecCheckpoint** slot) = 0;
};
