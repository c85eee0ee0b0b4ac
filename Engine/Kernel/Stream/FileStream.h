// IQvStream over a file named by a path in the system encoding.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "Engine/Kernel/Stream/StreamBase.h"

namespace qv_stream {

class FileStream final : public StreamBase {
 public:
  // The path buffer's size; SafeStrCopy is bounded one byte lower, so at
  // most kPathBufferSize - 2 bytes of a path are kept. Longer paths are
  // refused (state 0): a cut path would name a different file.
  static constexpr size_t kPathBufferSize = 1024;
  static constexpr size_t kPathCopyBound = kPathBufferSize - 1;

  explicit FileStream(const char* path);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  int32_t GetKind() override { return QV_STREAM_FILE; }
  IQvStream* Clone() override;
  int32_t Open(int32_t mode) override;
  int32_t Close() override;
  int32_t GetState() override { return state_; }
  int64_t Tell() override;
  int64_t GetSize() override { return size_; }
  bool IsEOF() override { return Tell() == size_; }
  int32_t Seek(int64_t offset, int32_t origin) override;
  bool CanSeek() override { return canSeek_; }
  int32_t Read(void* buffer, int64_t length, int64_t* count) override;
  int32_t ReadAll(uint8_t** data, int64_t* length) override;
  int32_t Write(const void* data, int64_t length) override;

 private:
  // C stdio needs a flush or seek between a write and a read on one handle.
  enum class LastOp { kNone, kRead, kWrite };
  bool IsOpen() const { return state_ >= QV_STATE_READ; }
  void SwitchDirection(LastOp next);

  std::unique_ptr<char[]> path_;
  int32_t state_ = QV_STATE_UNUSABLE;
  FILE* file_ = nullptr;
  int64_t size_ = -1;
  bool canSeek_ = true;
  LastOp lastOp_ = LastOp::kNone;
};

}  // namespace qv_stream
