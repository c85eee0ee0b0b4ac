// Caps that keep hostile filter input from exhausting memory, and the
// bookkeeping the streaming decoders share (private to this module). The
// decoded-output cap they all stop at is the codec base's DecodedLimit().
#pragma once

#include <cstdint>

#include "Engine/Codecs/Base/Header/CodecBase.h"

namespace filters {

// Widest fax row accepted; a 2400 dpi A0 scan is about 80000 pixels wide.
inline constexpr int32_t kMaxCcittColumns = 1 << 18;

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
