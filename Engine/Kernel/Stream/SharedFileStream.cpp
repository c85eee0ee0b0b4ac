// A read-only file stream whose clones share the one open file: each clone
// keeps its own position and reads with pread, so an archive's entries are
// read without opening the file again and from several threads at once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "Engine/Kernel/Stream/StreamBase.h"

namespace qv_stream {
namespace {

// The open file behind a stream and all its clones; closed with the last.
class SharedFile {
 public:
  explicit SharedFile(std::string path) : path_(std::move(path)) {}
  ~SharedFile() {
    if (fd_ >= 0) close(fd_);
  }
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;

  // The descriptor, opened on first use; -1 when the file cannot be read.
  int Open(int64_t* size) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (fd_ < 0 && !failed_) {
      fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat info;
      if (fd_ >= 0 && (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(fd_);
        fd_ = -1;
      }
      if (fd_ >= 0) size_ = static_cast<int64_t>(info.st_size);
      failed_ = fd_ < 0;
    }
    *size = size_;
    return fd_;
  }
  const std::string& Path() const { return path_; }

 private:
  const std::string path_;
  std::mutex mutex_;
  int fd_ = -1;
  int64_t size_ = -1;
  bool failed_ = false;
};

class SharedFileStream final : public PositionedStream {
 public:
  explicit SharedFileStream(std::shared_ptr<SharedFile> file)
      : PositionedStream(QV_STATE_READY, 0, -1), file_(std::move(file)) {}

  int32_t GetKind() override { return QV_STREAM_FILE; }
  IQvStream* Clone() override { return new (std::nothrow) SharedFileStream(file_); }
  int32_t Open(int32_t mode) override {
    if (mode != QV_STATE_READ) return mode < QV_STATE_READ ? QV_STREAM_BADMODE : QV_STREAM_OPENFAILED;
    if (IsOpen()) return QV_STREAM_ALREADYOPEN;
    fd_ = file_->Open(&length_);
    if (fd_ < 0) {
      state_ = QV_STATE_FAILED;
      return QV_STREAM_OPENFAILED;
    }
    position_ = 0;
    state_ = QV_STATE_READ;
    return QV_STREAM_OK;
  }
  int32_t Close() override {
    if (!IsOpen()) return QV_STREAM_NOTOPEN;
    state_ = QV_STATE_READY;
    length_ = -1;
    return QV_STREAM_OK;
  }
  int64_t Tell() override { return IsOpen() ? position_ : -1; }
  bool CanSeek() override { return true; }

  int32_t Read(void* buffer, int64_t length, int64_t* count) override {
    if (buffer == nullptr || length < 0) return QV_STREAM_BADARG;
    if (state_ != QV_STATE_READ) return QV_STREAM_NOTREADABLE;
    int64_t got = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (got < length) {
      const ssize_t n = pread(fd_, out + got, static_cast<size_t>(length - got),
                              static_cast<off_t>(position_ + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
    position_ += got;
    if (count != nullptr) {
      *count = got;
      return QV_STREAM_OK;
    }
    return got == length ? QV_STREAM_OK : QV_STREAM_SHORTREAD;
  }

  int32_t ReadAll(uint8_t** data, int64_t* length) override {
    if (data == nullptr || length == nullptr) return QV_STREAM_BADARG;
    *data = nullptr;
    *length = 0;
    int64_t size = -1;
    const int fd = file_->Open(&size);
    // As a file stream's: an empty file has nothing to give.
    if (fd < 0 || size <= 0) return QV_STREAM_FAIL;
    auto* bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size + kReadAllPadding)));
    if (bytes == nullptr) return QV_STREAM_FAIL;
    int64_t got = 0;
    while (got < size) {
      const ssize_t n = pread(fd, bytes + got, static_cast<size_t>(size - got), static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
    if (got != size) {
      std::free(bytes);
      return QV_STREAM_FAIL;
    }
    std::memset(bytes + size, 0, kReadAllPadding);
    *data = bytes;
    *length = size;
    return QV_STREAM_OK;
  }

  int32_t Write(const void*, int64_t) override { return QV_STREAM_NOTWRITABLE; }

 private:
  std::shared_ptr<SharedFile> file_;
  int fd_ = -1;
};

}  // namespace
}  // namespace qv_stream

IQvStream* CreateSharedFileStream(const char* path) {
  // The same paths a file stream keeps: a longer one would be cut.
  if (path == nullptr || path[0] == '\0' || std::strlen(path) > 1022) return nullptr;
  std::shared_ptr<qv_stream::SharedFile> file;
  try {
    file = std::make_shared<qv_stream::SharedFile>(path);
  } catch (...) {
    return nullptr;
  }
  return new (std::nothrow) qv_stream::SharedFileStream(std::move(file));
}
