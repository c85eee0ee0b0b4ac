// Window streams over an IQvStream or an IQvInputStream, and the file-backed
// positional reader.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "Engine/Kernel/Stream/Header/IQvInputStream.h"
#include "Engine/Kernel/Stream/StreamBase.h"

namespace qv_stream {

class SubStream final : public PositionedStream {
 public:
  // ownsParent: the window destroys the parent with itself.
  SubStream(IQvStream* parent, int64_t offset, int64_t length, bool ownsParent);
  ~SubStream() override;
  SubStream(const SubStream&) = delete;
  SubStream& operator=(const SubStream&) = delete;

  int32_t GetKind() override { return QV_STREAM_WINDOW; }
  IQvStream* Clone() override;
  int32_t Open(int32_t mode) override;
  int32_t Close() override;
  // Moves the parent along with the window.
  int32_t Seek(int64_t offset, int32_t origin) override;
  bool CanSeek() override { return canSeek_; }
  int32_t Read(void* buffer, int64_t length, int64_t* count) override;
  int32_t ReadAll(uint8_t** data, int64_t* length) override;
  int32_t Write(const void* data, int64_t length) override;

 private:
  IQvStream* parent_ = nullptr;
  std::unique_ptr<IQvStream> ownedParent_;  // set when the window owns parent_
  int64_t offset_ = 0;  // length_ is negative until Open settles it against the parent
  bool canSeek_ = false;
};

class SubInputStream final : public PositionedStream {
 public:
  // Takes `input` over only when the window is usable (state 2).
  SubInputStream(IQvInputStream* input, int64_t offset, int64_t length);

  int32_t GetKind() override { return QV_STREAM_WINDOW; }
  IQvStream* Clone() override;
  int32_t Open(int32_t mode) override;
  int32_t Close() override;
  bool CanSeek() override { return true; }
  int32_t Read(void* buffer, int64_t length, int64_t* count) override;
  int32_t ReadAll(uint8_t** data, int64_t* length) override;
  int32_t Write(const void* data, int64_t length) override;

 private:
  std::unique_ptr<IQvInputStream> input_;
  int64_t offset_ = 0;
};

class FileInputStream final : public IQvInputStream {
 public:
  explicit FileInputStream(const char* path);
  ~FileInputStream() override;
  FileInputStream(const FileInputStream&) = delete;
  FileInputStream& operator=(const FileInputStream&) = delete;

  IQvInputStream* Clone() override;
  bool IsOpen() override { return file_ != nullptr; }
  int64_t GetSize() override;
  int64_t ReadAt(int64_t offset, void* buffer, int64_t length) override;

 private:
  std::string path_;
  bool hasPath_ = false;
  FILE* file_ = nullptr;
};

}  // namespace qv_stream
