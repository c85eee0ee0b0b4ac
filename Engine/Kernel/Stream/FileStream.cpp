#include "Engine/Kernel/Stream/FileStream.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "Engine/Kernel/Text/Header/KernelUtil.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

namespace qv_stream {

FileStream::FileStream(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    return;
  }
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kPathBufferSize]);
  if (!buffer) {
    return;
  }
  int64_t copied = SafeStrCopy(buffer.get(), path, kPathCopyBound);
  if (copied < 0 || path[copied] != '\0') {
    return;  // too long to keep whole
  }
  path_ = std::move(buffer);
  state_ = QV_STATE_READY;
}

FileStream::~FileStream() {
  if (file_ != nullptr) {
    fclose(file_);
  }
}

IQvStream* FileStream::Clone() {
  if (!path_) {
    return nullptr;
  }
  auto* clone = new (std::nothrow) FileStream(path_.get());
  if (clone != nullptr && clone->GetState() != QV_STATE_READY) {
    delete clone;
    return nullptr;
  }
  return clone;
}

int32_t FileStream::Open(int32_t mode) {
  if (mode < QV_STATE_READ) {
    return QV_STREAM_BADMODE;
  }
  if (IsOpen()) {
    return QV_STREAM_ALREADYOPEN;
  }
  if (!path_) {
    return QV_STREAM_OPENFAILED;
  }
  const char* fopenMode = nullptr;
  switch (mode) {
    case QV_STATE_READ:
      fopenMode = "rb";
      break;
    case QV_STATE_WRITE:
      fopenMode = "wb";
      break;
    case QV_STATE_READWRITE:
      fopenMode = "r+b";
      break;
    default:
      break;
  }
  file_ = fopenMode != nullptr ? fopen(path_.get(), fopenMode) : nullptr;
  // stdio opens a folder for reading, but it has no bytes to give.
  struct stat info;
  if (file_ != nullptr && (fstat(fileno(file_), &info) != 0 || S_ISDIR(info.st_mode))) {
    fclose(file_);
    file_ = nullptr;
  }
  if (file_ == nullptr) {
    state_ = QV_STATE_FAILED;
    return QV_STREAM_OPENFAILED;
  }
  size_ = GetFileSize(path_.get());
  state_ = mode;
  lastOp_ = LastOp::kNone;
  return QV_STREAM_OK;
}

int32_t FileStream::Close() {
  if (!IsOpen()) {
    return QV_STREAM_NOTOPEN;
  }
  // Buffered bytes reach the file only here; a failed flush is lost data.
  const bool writing = state_ == QV_STATE_WRITE || state_ == QV_STATE_READWRITE;
  const bool flushed = fclose(file_) == 0;
  file_ = nullptr;
  state_ = QV_STATE_READY;
  size_ = -1;
  return flushed || !writing ? QV_STREAM_OK : QV_STREAM_FAIL;
}

int64_t FileStream::Tell() {
  if (!IsOpen()) {
    return -1;
  }
  return ftello(file_);
}

int32_t FileStream::Seek(int64_t offset, int32_t origin) {
  if (!IsOpen()) {
    return QV_STREAM_NOTOPEN;
  }
  // The range is checked against the size taken at Open; the file itself is
  // then positioned with the caller's own offset and origin.
  int64_t target = 0;
  int32_t rc = ResolveSeek(offset, origin, origin == 1 ? Tell() : 0, size_, &target);
  if (rc != QV_STREAM_OK) {
    return rc;
  }
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (fseeko(file_, static_cast<off_t>(offset), kWhence[origin]) != 0) {
    return QV_STREAM_SEEKRANGE;
  }
  lastOp_ = LastOp::kNone;
  return QV_STREAM_OK;
}

void FileStream::SwitchDirection(LastOp next) {
  if (lastOp_ != LastOp::kNone && lastOp_ != next) {
    fseeko(file_, 0, SEEK_CUR);
  }
  lastOp_ = next;
}

int32_t FileStream::Read(void* buffer, int64_t length, int64_t* count) {
  if (buffer == nullptr || length < 0) {
    return QV_STREAM_BADARG;
  }
  if (state_ != QV_STATE_READ && state_ != QV_STATE_READWRITE) {
    return QV_STREAM_NOTREADABLE;
  }
  SwitchDirection(LastOp::kRead);
  size_t got = fread(buffer, 1, static_cast<size_t>(length), file_);
  if (count != nullptr) {
    *count = static_cast<int64_t>(got);
    return QV_STREAM_OK;
  }
  return got == static_cast<size_t>(length) ? QV_STREAM_OK : QV_STREAM_SHORTREAD;
}

int32_t FileStream::ReadAll(uint8_t** data, int64_t* length) {
  if (data == nullptr || length == nullptr) {
    return QV_STREAM_BADARG;
  }
  *data = nullptr;
  *length = 0;
  if (!path_ || !ReadWholeFile(path_.get(), data, length)) {
    *data = nullptr;
    *length = 0;
    return QV_STREAM_FAIL;
  }
  return QV_STREAM_OK;
}

int32_t FileStream::Write(const void* data, int64_t length) {
  if (data == nullptr || length < 0) {
    return QV_STREAM_BADARG;
  }
  if (state_ != QV_STATE_WRITE && state_ != QV_STATE_READWRITE) {
    return QV_STREAM_NOTWRITABLE;
  }
  SwitchDirection(LastOp::kWrite);
  size_t put = fwrite(data, 1, static_cast<size_t>(length), file_);
  // A short write (disk full, I/O error) must not pass for success.
  return put == static_cast<size_t>(length) ? QV_STREAM_OK : QV_STREAM_FAIL;
}

}  // namespace qv_stream

using qv_stream::FileStream;

IQvStream* CreateFileStream(const char* path) {
  auto* stream = new (std::nothrow) FileStream(path);
  if (stream != nullptr && stream->GetState() != QV_STATE_READY) {
    delete stream;
    return nullptr;
  }
  return stream;
}

IQvStream* CreateFileStreamW(const wchar_t* path) {
  if (path == nullptr) {
    return nullptr;
  }
  // A unit that is no Unicode scalar value would leave only the converted
  // prefix in the narrow form, naming another file: refuse such paths.
  for (const wchar_t* p = path; *p != 0; ++p) {
    uint32_t unit = static_cast<uint32_t>(*p);
    if (unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF)) {
      return nullptr;
    }
  }
  UnicodeString wide(path);
  return CreateFileStream(wide.GetSysString());
}
