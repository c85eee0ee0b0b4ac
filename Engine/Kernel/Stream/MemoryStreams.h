// IQvStreams over memory: MemoryStream reads memory that the caller owns,
// AutoMemStream grows a buffer of its own.
#pragma once

#include <cstdint>

#include "Engine/Kernel/Stream/StreamBase.h"

namespace qv_stream {

class MemoryStream final : public PositionedStream {
 public:
  MemoryStream(const void* data, int64_t capacity, int64_t length);

  int32_t GetKind() override { return QV_STREAM_MEMORY; }
  IQvStream* Clone() override;
  int32_t Open(int32_t mode) override;
  bool CanSeek() override { return canSeek_; }
  int32_t Read(void* buffer, int64_t length, int64_t* count) override;
  int32_t ReadByte() override;
  int32_t PeekByte() override;
  int32_t ReadAll(uint8_t** data, int64_t* length) override;
  int32_t Write(const void* data, int64_t length) override;

 private:
  const uint8_t* data_ = nullptr;  // borrowed
  int64_t capacity_ = -1;
  bool canSeek_ = true;
};

class AutoMemStream final : public PositionedStream {
 public:
  // Small outputs stay in the object and need no heap block.
  static constexpr int64_t kInlineSize = 1024;

  AutoMemStream();
  ~AutoMemStream() override;
  AutoMemStream(const AutoMemStream&) = delete;
  AutoMemStream& operator=(const AutoMemStream&) = delete;

  int32_t GetKind() override { return QV_STREAM_MEMORY; }
  IQvStream* Clone() override;
  int32_t Open(int32_t mode) override;
  bool CanSeek() override { return canSeek_; }
  int32_t Read(void* buffer, int64_t length, int64_t* count) override;
  int32_t ReadByte() override;
  int32_t PeekByte() override;
  int32_t ReadAll(uint8_t** data, int64_t* length) override;
  int32_t Write(const void* data, int64_t length) override;

  // For tests of the growth policy.
  bool UsesInlineBuffer() const { return data_ == inline_; }
  int64_t GetCapacity() const { return capacity_; }

 private:
  bool Grow(int64_t needed);
  void DropBuffer();

  uint8_t inline_[kInlineSize] = {};
  uint8_t* data_ = inline_;  // inline_ or an owned malloc'ed block
  int64_t capacity_ = kInlineSize;
  bool canSeek_ = true;
};

}  // namespace qv_stream
