#include "Engine/Kernel/Stream/MemoryStreams.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace qv_stream {
namespace {

bool IsOpenState(int32_t state) { return state >= QV_STATE_READ; }

// Shared Open rules of the memory streams; 0 when `mode` may become the state.
int32_t CheckOpen(int32_t state, int32_t mode) {
  if (mode < QV_STATE_READ) {
    return QV_STREAM_BADMODE;
  }
  if (state == QV_STATE_UNUSABLE || state == QV_STATE_FAILED) {
    return QV_STREAM_OPENFAILED;
  }
  if (IsOpenState(state)) {
    return QV_STREAM_ALREADYOPEN;
  }
  if (mode > QV_STATE_READWRITE) {
    return QV_STREAM_OPENFAILED;  // no such open mode
  }
  return QV_STREAM_OK;
}

// Read contract over bytes [0, size) at *position.
int32_t ReadSpan(const uint8_t* bytes, int64_t size, int64_t* position, void* buffer,
                 int64_t length, int64_t* count) {
  if (buffer == nullptr || length < 0) {
    return QV_STREAM_BADARG;
  }
  int64_t left = size - *position;
  if (left < 0) {
    left = 0;
  }
  int64_t n = length;
  if (n > left) {
    if (count == nullptr) {
      return QV_STREAM_SHORTREAD;
    }
    n = left;
  }
  if (n > 0) {
    memcpy(buffer, bytes + *position, static_cast<size_t>(n));
  }
  *position += n;
  if (count != nullptr) {
    *count = n;
  }
  return QV_STREAM_OK;
}

// Next byte of [0, size) at *position, or -1 at the end; `advance` consumes it.
int32_t ByteAt(const uint8_t* bytes, int64_t size, int64_t* position, bool advance) {
  if (bytes == nullptr || *position >= size) {
    return -1;
  }
  int32_t byte = bytes[*position];
  if (advance) {
    ++*position;
  }
  return byte;
}

// ReadAll contract over bytes [0, size); a stream without bytes fails.
int32_t CopyAll(const uint8_t* bytes, int64_t size, uint8_t** data, int64_t* length) {
  if (data == nullptr || length == nullptr) {
    return QV_STREAM_BADARG;
  }
  *data = nullptr;
  *length = 0;
  if (bytes == nullptr) {
    return QV_STREAM_FAIL;
  }
  int64_t total = 0;
  if (size < 0 || !CheckedAdd(size, kReadAllPadding, &total) ||
      static_cast<uint64_t>(total) > SIZE_MAX) {
    return QV_STREAM_NOMEM;
  }
  auto* out = static_cast<uint8_t*>(malloc(static_cast<size_t>(total)));
  if (out == nullptr) {
    return QV_STREAM_NOMEM;
  }
  if (size > 0) {
    memcpy(out, bytes, static_cast<size_t>(size));
  }
  memset(out + size, 0, static_cast<size_t>(kReadAllPadding));
  *data = out;
  *length = size;
  return QV_STREAM_OK;
}

}  // namespace

// --- MemoryStream ---

MemoryStream::MemoryStream(const void* data, int64_t capacity, int64_t length)
    : PositionedStream(QV_STATE_UNUSABLE, -1, -1) {
  if (data == nullptr || length < 0 || capacity < length) {
    return;
  }
  data_ = static_cast<const uint8_t*>(data);
  capacity_ = capacity;
  position_ = 0;
  length_ = length;
  state_ = QV_STATE_READY;
}

IQvStream* MemoryStream::Clone() {
  if (data_ == nullptr) {
    return nullptr;
  }
  return new (std::nothrow) MemoryStream(data_, capacity_, length_);
}

int32_t MemoryStream::Open(int32_t mode) {
  int32_t rc = CheckOpen(state_, mode);
  if (rc == QV_STREAM_OK) {
    state_ = mode;  // the position survives Close and a later Open
  }
  return rc;
}

int32_t MemoryStream::Read(void* buffer, int64_t length, int64_t* count) {
  if (data_ == nullptr) {
    return QV_STREAM_FAIL;
  }
  return ReadSpan(data_, length_, &position_, buffer, length, count);
}

int32_t MemoryStream::ReadByte() { return ByteAt(data_, length_, &position_, true); }

int32_t MemoryStream::PeekByte() { return ByteAt(data_, length_, &position_, false); }

int32_t MemoryStream::ReadAll(uint8_t** data, int64_t* length) {
  return CopyAll(data_, length_, data, length);
}

int32_t MemoryStream::Write(const void* data, int64_t length) {
  if (data == nullptr || length < 0) {
    return QV_STREAM_BADARG;
  }
  if (state_ < QV_STATE_WRITE) {
    return QV_STREAM_NOTWRITABLE;
  }
  return QV_STREAM_UNSUPPORTED;  // the memory is the caller's, read-only
}

// --- AutoMemStream ---

AutoMemStream::AutoMemStream() : PositionedStream(QV_STATE_READY, 0, 0) {}

AutoMemStream::~AutoMemStream() {
  if (data_ != inline_) {
    free(data_);
  }
}

IQvStream* AutoMemStream::Clone() {
  auto* clone = new (std::nothrow) AutoMemStream();
  if (clone == nullptr) {
    return nullptr;
  }
  if (data_ == nullptr || length_ == 0) {
    return clone;
  }
  if (length_ > kInlineSize) {
    auto* block = static_cast<uint8_t*>(malloc(static_cast<size_t>(length_)));
    if (block == nullptr) {
      delete clone;
      return nullptr;
    }
    clone->data_ = block;
    clone->capacity_ = length_;
  }
  memcpy(clone->data_, data_, static_cast<size_t>(length_));
  clone->length_ = length_;
  return clone;
}

int32_t AutoMemStream::Open(int32_t mode) {
  int32_t rc = CheckOpen(state_, mode);
  if (rc == QV_STREAM_OK) {
    state_ = mode;
    position_ = 0;
  }
  return rc;
}

int32_t AutoMemStream::Read(void* buffer, int64_t length, int64_t* count) {
  if (data_ == nullptr) {
    return QV_STREAM_FAIL;
  }
  return ReadSpan(data_, length_, &position_, buffer, length, count);
}

int32_t AutoMemStream::ReadByte() { return ByteAt(data_, length_, &position_, true); }

int32_t AutoMemStream::PeekByte() { return ByteAt(data_, length_, &position_, false); }

int32_t AutoMemStream::ReadAll(uint8_t** data, int64_t* length) {
  return CopyAll(data_, length_, data, length);
}

void AutoMemStream::DropBuffer() {
  if (data_ != inline_) {
    free(data_);
  }
  data_ = nullptr;
  capacity_ = 0;
  length_ = 0;
  position_ = 0;
}

// Grows to exactly `needed` bytes: outputs are usually written once, in
// full, so a reserve would only waste memory.
bool AutoMemStream::Grow(int64_t needed) {
  if (static_cast<uint64_t>(needed) > SIZE_MAX) {
    return false;
  }
  if (data_ == inline_) {
    auto* block = static_cast<uint8_t*>(malloc(static_cast<size_t>(needed)));
    if (block == nullptr) {
      return false;
    }
    memcpy(block, inline_, static_cast<size_t>(capacity_));
    data_ = block;
  } else {
    auto* block = static_cast<uint8_t*>(realloc(data_, static_cast<size_t>(needed)));
    if (block == nullptr) {
      return false;
    }
    data_ = block;
  }
  capacity_ = needed;
  return true;
}

int32_t AutoMemStream::Write(const void* data, int64_t length) {
  if (data == nullptr || length < 0) {
    return QV_STREAM_BADARG;
  }
  if (state_ != QV_STATE_WRITE && state_ != QV_STATE_READWRITE) {
    return QV_STREAM_NOTWRITABLE;
  }
  if (data_ == nullptr) {
    return QV_STREAM_FAIL;
  }
  int64_t end = 0;
  if (!CheckedAdd(position_, length, &end)) {
    DropBuffer();
    return QV_STREAM_FAIL;
  }
  if (end > capacity_ && !Grow(end)) {
    DropBuffer();
    return QV_STREAM_FAIL;
  }
  if (length > 0) {
    memcpy(data_ + position_, data, static_cast<size_t>(length));
  }
  position_ = end;
  if (end > length_) {
    length_ = end;
  }
  return QV_STREAM_OK;
}

}  // namespace qv_stream

IQvStream* CreateMemoryStream(const void* data, int64_t capacity, int64_t length) {
  auto* stream = new (std::nothrow) qv_stream::MemoryStream(data, capacity, length);
  if (stream != nullptr && stream->GetState() != QV_STATE_READY) {
    delete stream;
    return nullptr;
  }
  return stream;
}

IQvStream* CreateAutoMemStream() { return new (std::nothrow) qv_stream::AutoMemStream(); }
