// Caps that keep hostile filter input from exhausting memory, and the
// bookkeeping the streaming decoders share (private to this module).
#pragma once

#include <cstdint>

#include "Engine/Codecs/Base/Header/CodecBase.h"

namespace filters {

// Most bytes one decoder may produce. An A4 page at 600 dpi in RGB is about
// 100 MiB, so output beyond this is a decompression bomb and fails with 1.
inline constexpr uint64_t kMaxDecodedBytes = 256ull << 20;

// Widest fax row accepted; a 2400 dpi A0 scan is about 80000 pixels wide.
inline constexpr int32_t kMaxCcittColumns = 1 << 18;

// The cap in force: kMaxDecodedBytes, lowered only by tests.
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

 private:
  uint64_t produced_ = 0;
};

// The result of a streaming Process() that wrote `done` of `capacity` bytes:
// fails when the cap stopped it, and without `count` when it fell short.
inline int32_t ProcessResult(bool capped, uint32_t done, uint32_t capacity, uint32_t* count) {
  if (count != nullptr) *count = done;
  if (capped) return CODEC_FAIL;
  if (count != nullptr) return CODEC_OK;
  return done == capacity ? CODEC_OK : CODEC_FAIL;
}

// Output-size arithmetic on 32-bit sizes saturates instead of wrapping.
inline uint32_t SaturatedSize(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : uint32_t(v); }

// Fills `buffer` with up to `length` bytes through repeated reads; the count
// of bytes obtained (reads may deliver less than asked).
uint32_t ReadFully(void* source, CodecReadProc read, uint8_t* buffer, uint32_t length);

// Serves Process() of a decoder that decoded its whole output in Init():
// copies the next bytes of `data` and advances `position`. Without `count`
// the caller needs `capacity` bytes, so a shorter remainder fails.
int32_t CopyDecoded(const uint8_t* data, uint32_t size, uint32_t* position, void* buffer,
                    uint32_t capacity, uint32_t* count);

IQvDecode* NewLzwDecode();
IQvDecode* NewRunLengthDecode();
IQvDecode* NewCcittFaxDecode();
IQvDecode* NewDctDecode();
IQvDecode* NewJbig2Decode();
IQvDecode* NewJpxDecode();
IQvDecode* NewAsciiHexDecode();
IQvDecode* NewAscii85Decode();
IQvDecode* NewBase64Decode();
IQvEncode* NewBase64Encode();
IQvDecode* NewUrlDecode();
IQvEncode* NewUrlEncode();

}  // namespace filters
