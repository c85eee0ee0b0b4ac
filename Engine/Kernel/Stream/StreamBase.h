// Behaviour shared by every stream of this module: the unsupported slots and
// the byte-sized operations expressed through Read, Seek and Write.
#pragma once

#include <cstdint>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Stream/Header/StreamSeek.h"

namespace qv_stream {

// a + b, or false when the sum does not fit in int64 (hostile offsets and
// lengths must not wrap into a valid-looking position).
inline bool CheckedAdd(int64_t a, int64_t b, int64_t* sum) {
  return !__builtin_add_overflow(a, b, sum);
}

// Bytes that the memory streams and windows put after ReadAll's content so
// that text can be used as a terminated string.
inline constexpr int64_t kReadAllPadding = 8;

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

// Base of the streams that keep their own state, position and length.
class PositionedStream : public StreamBase {
 public:
  int32_t GetState() override { return state_; }
  int64_t Tell() override { return position_; }
  int64_t GetSize() override { return length_; }
  bool IsEOF() override { return position_ == length_; }
  // Back to ready with the position kept, for streams with nothing to release.
  int32_t Close() override;
  // Moves the position only; a stream that must follow it elsewhere overrides.
  int32_t Seek(int64_t offset, int32_t origin) override;

 protected:
  PositionedStream() = default;
  PositionedStream(int32_t state, int64_t position, int64_t length)
      : state_(state), position_(position), length_(length) {}
  bool IsOpen() const { return state_ >= QV_STATE_READ; }

  int32_t state_ = QV_STATE_UNUSABLE;
  int64_t position_ = 0;
  int64_t length_ = 0;
};

}  // namespace qv_stream
