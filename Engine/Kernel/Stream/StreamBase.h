// Behaviour shared by every stream of this module: the unsupported slots and
// the byte-sized operations expressed through Read, Seek and Write.
#pragma once

#include <cstdint>

#include "Engine/Kernel/Stream/Header/IQvStream.h"

namespace qv_stream {

// a + b, or false when the sum does not fit in int64 (hostile offsets and
// lengths must not wrap into a valid-looking position).
inline bool CheckedAdd(int64_t a, int64_t b, int64_t* sum) {
  return !__builtin_add_overflow(a, b, sum);
}

// Bytes that the memory streams and windows put after ReadAll's content so
// that text can be used as a terminated string.
inline constexpr int64_t kReadAllPadding = 8;

// Resolves a Seek target against a stream of `size` bytes at `position`:
// QV_STREAM_OK with *target set, QV_STREAM_BADORIGIN or QV_STREAM_SEEKRANGE.
int32_t ResolveSeek(int64_t offset, int32_t origin, int64_t position, int64_t size,
                    int64_t* target);

class StreamBase : public IQvStream {
 public:
  int32_t Reserved4() override { return QV_STREAM_UNSUPPORTED; }
  int32_t GetImageInfo(CodecOutputInfo*) override { return QV_STREAM_FAIL; }
  int32_t Rewind() override { return Seek(0, 0); }
  int32_t SkipByte() override { return Seek(1, 1); }
  int32_t ReadByte() override;
  int32_t PeekByte() override;
  int32_t WriteByte(uint8_t byte) override { return Write(&byte, 1); }
  int32_t Reserved22() override { return QV_STREAM_UNSUPPORTED; }
  int32_t Reserved23() override { return QV_STREAM_UNSUPPORTED; }
};

}  // namespace qv_stream
