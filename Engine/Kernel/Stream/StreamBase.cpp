#include "Engine/Kernel/Stream/StreamBase.h"

namespace qv_stream {

int32_t ResolveSeek(int64_t offset, int32_t origin, int64_t position, int64_t size,
                    int64_t* target) {
  int64_t base = 0;
  switch (origin) {
    case 0:
      base = 0;
      break;
    case 1:
      base = position;
      break;
    case 2:
      base = size;
      break;
    default:
      return QV_STREAM_BADORIGIN;
  }
  int64_t result = 0;
  if (!CheckedAdd(base, offset, &result) || result < 0 || result > size) {
    return QV_STREAM_SEEKRANGE;
  }
  *target = result;
  return QV_STREAM_OK;
}

int32_t PositionedStream::Close() {
  if (!IsOpen()) {
    return QV_STREAM_NOTOPEN;
  }
  state_ = QV_STATE_READY;
  return QV_STREAM_OK;
}

int32_t PositionedStream::Seek(int64_t offset, int32_t origin) {
  if (!IsOpen()) {
    return QV_STREAM_NOTOPEN;
  }
  return ResolveSeek(offset, origin, position_, length_, &position_);
}

int32_t StreamBase::ReadByte() {
  uint8_t byte = 0;
  if (Read(&byte, 1, nullptr) != QV_STREAM_OK) {
    return -1;
  }
  return byte;
}

int32_t StreamBase::PeekByte() {
  int32_t byte = ReadByte();
  if (byte < 0) {
    return -1;
  }
  if (Seek(-1, 1) != QV_STREAM_OK) {
    return -1;
  }
  return byte;
}

}  // namespace qv_stream
