#include "Classes/EngineBridge/Header/QVStreamWrapper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

namespace {

// The piece copied at a time.
constexpr int64_t kPieceBytes = 1024;

bool writeAll(int fd, const uint8_t* data, int64_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(length));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= n;
  }
  return true;
}

// A file beside the target that becomes it by a rename, so a cut copy never
// stands under the target's name.
class PartFile {
 public:
  explicit PartFile(const std::string& target) : target_(target) {
    std::string pattern = target + ".part-XXXXXX";
    fd_ = ::mkstemp(pattern.data());
    if (fd_ >= 0) {
      path_ = pattern;
      ::fchmod(fd_, 0644);
    }
  }
  ~PartFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  bool write(const uint8_t* data, int64_t length) { return writeAll(fd_, data, length); }
  bool commit() {
    const bool synced = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!synced || !closed || ::rename(path_.c_str(), target_.c_str()) != 0) return false;
    path_.clear();
    return true;
  }

 private:
  std::string target_;
  std::string path_;
  int fd_ = -1;
};

}  // namespace

QVStreamWrapper::QVStreamWrapper() = default;

QVStreamWrapper::~QVStreamWrapper() {
  if (stream_) stream_->Close();
}

Ref<QVStreamWrapper> QVStreamWrapper::initWithStream_andMimeType(IQvStream* stream,
                                                                 const Ref<NSString>& mimeType) {
  if (!stream) return nullptr;
  stream_.reset(stream->Clone());
  if (!stream_) return nullptr;
  mimeType_ = mimeType ? std::static_pointer_cast<NSString>(mimeType->copy()) : nullptr;
  return self();
}

bool QVStreamWrapper::open() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stream_->Open(QV_STATE_READ) == QV_STREAM_OK;
}

void QVStreamWrapper::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  stream_->Close();
}

uint64_t QVStreamWrapper::contentLength() {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t size = stream_->GetSize();
  return size > 0 ? static_cast<uint64_t>(size) : 0;
}

uint64_t QVStreamWrapper::tell() {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t at = stream_->Tell();
  return at > 0 ? static_cast<uint64_t>(at) : 0;
}

bool QVStreamWrapper::canSeek() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stream_->CanSeek();
}

bool QVStreamWrapper::seek(uint64_t offset) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
  return stream_->Seek(static_cast<int64_t>(offset), 0) == QV_STREAM_OK;
}

Ref<NSData> QVStreamWrapper::readDataOfLength(uint32_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stream_->IsEOF()) return nullptr;
  // No more room than the stream still holds, when it knows its size.
  int64_t want = count;
  const int64_t size = stream_->GetSize();
  const int64_t at = stream_->Tell();
  if (size >= 0 && at >= 0 && size >= at) want = std::min<int64_t>(want, size - at);
  void* buffer = std::malloc(static_cast<size_t>(want > 0 ? want : 1));
  if (!buffer) return nullptr;
  int64_t got = 0;
  if (stream_->Read(buffer, want, &got) != QV_STREAM_OK || got < 0 || got > want) {
    std::free(buffer);
    return nullptr;
  }
  return NSData::dataWithBytesNoCopy_length_freeWhenDone(buffer, static_cast<NSUInteger>(got), true);
}

Ref<NSData> QVStreamWrapper::readAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t size = stream_->GetSize();
  if (size < 0) return nullptr;
  void* buffer = std::malloc(static_cast<size_t>(size > 0 ? size : 1));
  if (!buffer) return nullptr;
  int64_t got = 0;
  if (stream_->Read(buffer, size, &got) != QV_STREAM_OK || got < 0 || got > size) {
    std::free(buffer);
    return nullptr;
  }
  return NSData::dataWithBytesNoCopy_length_freeWhenDone(buffer, static_cast<NSUInteger>(got), true);
}

QVStreamWrapper::SaveResult QVStreamWrapper::copyToFile(const Ref<NSString>& path,
                                                        const ProgressBlock& progress) {
  if (!path || path->length() == 0) return SaveResult::kFailed;
  auto files = NSFileManager::defaultManager();
  if (files->fileExistsAtPath(path)) return SaveResult::kExisted;
  auto folder = path->stringByDeletingLastPathComponent();
  if (folder->length() > 0 && !files->fileExistsAtPath(folder))
    files->createDirectoryAtPath_withIntermediateDirectories_attributes_error(folder, true, nullptr,
                                                                             nullptr);
  PartFile part(path->utf8());
  if (!part.ok()) return SaveResult::kFailed;

  bool ok = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const int32_t opened = stream_->Open(QV_STATE_READ);
    ok = (opened == QV_STREAM_OK || opened == QV_STREAM_ALREADYOPEN) &&
         stream_->Rewind() == QV_STREAM_OK;
  }
  int64_t total = 0;
  if (ok) {
    std::lock_guard<std::mutex> lock(mutex_);
    total = stream_->GetSize();
  }
  uint8_t piece[kPieceBytes];
  int lastPercent = 0;
  while (ok) {
    int64_t got = 0;
    int64_t at = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stream_->IsEOF()) break;
      // A failed or empty read before the end cuts the copy short: the
      // resource is not saved.
      if (stream_->Read(piece, kPieceBytes, &got) != QV_STREAM_OK || got <= 0 ||
          got > kPieceBytes) {
        ok = false;
        break;
      }
      at = stream_->Tell();
    }
    if (!part.write(piece, got)) {
      ok = false;
      break;
    }
    if (progress && total > 0) {
      const int percent = static_cast<int>(
          std::lround(static_cast<float>(at) / static_cast<float>(total) * 100.0f));
      if (percent > lastPercent) {
        lastPercent = percent;
        progress(percent);
      }
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stream_->Close();
  }
  if (!ok || !part.commit()) return SaveResult::kFailed;
  return SaveResult::kSaved;
}

bool QVStreamWrapper::saveToFile(const Ref<NSString>& path) {
  return copyToFile(path, nullptr) != SaveResult::kFailed;
}

void QVStreamWrapper::asyncSaveToFile_progressBlock_completeBlock_failedBlock(
    const Ref<NSString>& path, ProgressBlock progress, Block complete, Block failed) {
  auto me = self();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [=] {
    const auto onMain = [](Block b) {
      if (b) dispatch_async(dispatch_get_main_queue(), std::move(b));
    };
    ProgressBlock report;
    if (progress) report = [&onMain, progress](int p) { onMain([progress, p] { progress(p); }); };
    QVEngineWork work;
    if (!work || me->copyToFile(path, report) == SaveResult::kFailed)
      onMain(failed);
    else
      onMain(complete);
  });
}
