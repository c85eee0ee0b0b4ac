#include "Engine/Kernel/Stream/WindowStreams.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Engine/Kernel/Stream/Header/SubStream.h"
#include "Engine/Kernel/Text/Header/KernelUtil.h"

namespace qv_stream {
namespace {

// The ReadAll tail of both windows, once `self` is open for reading: a
// zeroed buffer of `settled` + padding bytes goes to the caller at once (it
// frees it, also when a later step fails), then the window is read whole.
int32_t ReadWindowInto(IQvStream* self, int64_t settled, uint8_t** data, int64_t* length) {
  int64_t total = 0;
  if (settled < 0 || !CheckedAdd(settled, kReadAllPadding, &total) ||
      static_cast<uint64_t>(total) > SIZE_MAX) {
    return QV_STREAM_NOMEM;
  }
  auto* buffer = static_cast<uint8_t*>(calloc(static_cast<size_t>(total), 1));
  if (buffer == nullptr) {
    return QV_STREAM_NOMEM;
  }
  *data = buffer;
  int32_t rc = self->Rewind();
  if (rc != QV_STREAM_OK) {
    return rc;
  }
  // Asking for `settled` bytes only keeps the padding zero even when the
  // source has grown since.
  return self->Read(buffer, settled, length);
}

}  // namespace

// --- SubStream ---

SubStream::SubStream(IQvStream* parent, int64_t offset, int64_t length, bool ownsParent) {
  if (parent == nullptr || offset < 0) {
    return;
  }
  parent_ = parent;
  if (ownsParent) {
    ownedParent_.reset(parent);
  }
  offset_ = offset;
  length_ = length;
  canSeek_ = parent->CanSeek();
  state_ = QV_STATE_READY;
}

SubStream::~SubStream() {
  if (ownedParent_ && IsOpen()) {
    ownedParent_->Close();
  }
}

IQvStream* SubStream::Clone() {
  if (parent_ == nullptr) {
    return nullptr;
  }
  if (!ownedParent_) {
    return new (std::nothrow) SubStream(parent_, offset_, length_, false);
  }
  IQvStream* parentClone = parent_->Clone();
  if (parentClone == nullptr) {
    return nullptr;
  }
  auto* clone = new (std::nothrow) SubStream(parentClone, offset_, length_, true);
  if (clone == nullptr) {
    delete parentClone;
  }
  return clone;
}

int32_t SubStream::Open(int32_t mode) {
  if (mode < QV_STATE_READ) {
    return QV_STREAM_BADMODE;
  }
  if (state_ == QV_STATE_UNUSABLE || state_ == QV_STATE_FAILED) {
    return QV_STREAM_OPENFAILED;
  }
  if (IsOpen()) {
    return QV_STREAM_ALREADYOPEN;
  }
  // A parent that this opens stays open on failure; a failed window stays
  // failed for good.
  if (parent_->GetState() == QV_STATE_READY) {
    parent_->Open(mode);
  }
  bool ok = parent_->GetState() == mode;
  if (ok) {
    int64_t parentSize = parent_->GetSize();
    int64_t end = 0;
    if (length_ < 0 || !CheckedAdd(offset_, length_, &end) || end > parentSize) {
      length_ = parentSize - offset_;
    }
    ok = length_ >= 0 && parent_->Seek(offset_, 0) == QV_STREAM_OK;
  }
  if (!ok) {
    state_ = QV_STATE_FAILED;
    return QV_STREAM_OPENFAILED;
  }
  position_ = 0;
  state_ = mode;
  return QV_STREAM_OK;
}

int32_t SubStream::Close() {
  if (!IsOpen()) {
    return QV_STREAM_NOTOPEN;
  }
  if (ownedParent_) {
    ownedParent_->Close();
  }
  state_ = QV_STATE_READY;
  return QV_STREAM_OK;
}

int32_t SubStream::Seek(int64_t offset, int32_t origin) {
  if (!IsOpen()) {
    return QV_STREAM_NOTOPEN;
  }
  int64_t target = 0;
  int32_t rc = ResolveSeek(offset, origin, position_, length_, &target);
  if (rc != QV_STREAM_OK) {
    return rc;
  }
  int64_t inParent = 0;
  if (!CheckedAdd(offset_, target, &inParent)) {
    return QV_STREAM_SEEKRANGE;
  }
  rc = parent_->Seek(inParent, 0);
  if (rc != QV_STREAM_OK) {
    return rc;
  }
  position_ = target;
  return QV_STREAM_OK;
}

int32_t SubStream::Read(void* buffer, int64_t length, int64_t* count) {
  if (buffer == nullptr || length < 0) {
    return QV_STREAM_BADARG;
  }
  if (!IsOpen()) {
    return QV_STREAM_NOTOPEN;
  }
  // Someone else may have moved a shared parent since the last call.
  int64_t inParent = 0;
  if (!CheckedAdd(offset_, position_, &inParent) || parent_->Seek(inParent, 0) != QV_STREAM_OK) {
    return QV_STREAM_FAIL;
  }
  int64_t left = length_ - position_;
  if (count != nullptr) {
    if (length > left) {
      length = left;
    }
    if (length <= 0) {
      *count = 0;
      return QV_STREAM_OK;
    }
  } else if (left < length) {
    return QV_STREAM_SHORTREAD;
  }
  int32_t rc = parent_->Read(buffer, length, count);
  if (rc != QV_STREAM_OK) {
    return rc;
  }
  position_ += count != nullptr ? *count : length;
  return QV_STREAM_OK;
}

int32_t SubStream::ReadAll(uint8_t** data, int64_t* length) {
  if (data == nullptr || length == nullptr) {
    return QV_STREAM_BADARG;
  }
  *data = nullptr;
  *length = 0;
  Open(QV_STATE_READ);  // an already open window is fine as it is
  if (state_ != QV_STATE_READ && state_ != QV_STATE_READWRITE) {
    return QV_STREAM_FAIL;
  }
  return ReadWindowInto(this, length_, data, length);
}

int32_t SubStream::Write(const void* data, int64_t length) {
  if (data == nullptr || length < 0) {
    return QV_STREAM_BADARG;
  }
  return QV_STREAM_UNSUPPORTED;
}

// --- SubInputStream ---

SubInputStream::SubInputStream(IQvInputStream* input, int64_t offset, int64_t length) {
  if (input == nullptr || !input->IsOpen() || offset < 0 || length < 0) {
    return;
  }
  input_.reset(input);
  offset_ = offset;
  length_ = length;
  state_ = QV_STATE_READY;
}

IQvStream* SubInputStream::Clone() {
  if (!input_) {
    return nullptr;
  }
  std::unique_ptr<IQvInputStream> inputClone(input_->Clone());
  if (!inputClone || !inputClone->IsOpen()) {
    return nullptr;
  }
  auto* clone = new (std::nothrow) SubInputStream(inputClone.get(), offset_, length_);
  if (clone != nullptr) {
    inputClone.release();
  }
  return clone;
}

int32_t SubInputStream::Open(int32_t mode) {
  if (!input_) {
    return QV_STREAM_OPENFAILED;
  }
  if (mode != QV_STATE_READ) {
    position_ = 0;
    state_ = QV_STATE_FAILED;
    return QV_STREAM_OPENFAILED;
  }
  position_ = 0;
  state_ = QV_STATE_READ;
  return QV_STREAM_OK;
}

int32_t SubInputStream::Close() {
  if (state_ < QV_STATE_READ) {
    return QV_STREAM_NOTOPEN;
  }
  position_ = 0;
  state_ = QV_STATE_READY;
  return QV_STREAM_OK;
}

int32_t SubInputStream::Read(void* buffer, int64_t length, int64_t* count) {
  if (buffer == nullptr || length < 0) {
    return QV_STREAM_BADARG;
  }
  if (state_ < QV_STATE_READ) {
    return QV_STREAM_NOTOPEN;
  }
  int64_t left = length_ - position_;
  if (count == nullptr && left < length) {
    return QV_STREAM_SHORTREAD;  // could never read the whole length
  }
  int64_t wanted = length < left ? length : left;
  int64_t got = 0;
  if (wanted > 0) {
    int64_t at = 0;
    if (!CheckedAdd(offset_, position_, &at)) {
      return QV_STREAM_FAIL;
    }
    got = input_->ReadAt(at, buffer, wanted);
    if (got < 0) {
      return QV_STREAM_FAIL;
    }
  }
  if (count != nullptr) {
    *count = got;
    position_ += got;
    return QV_STREAM_OK;
  }
  if (got != length) {
    return QV_STREAM_SHORTREAD;
  }
  position_ += length;
  return QV_STREAM_OK;
}

int32_t SubInputStream::ReadAll(uint8_t** data, int64_t* length) {
  if (data == nullptr || length == nullptr) {
    return QV_STREAM_BADARG;
  }
  *data = nullptr;
  *length = 0;
  Open(QV_STATE_READ);
  if (state_ != QV_STATE_READ) {
    return QV_STREAM_FAIL;
  }
  // The length comes from archive headers: allocate no more than the input
  // actually holds past the offset.
  int64_t settled = length_;
  int64_t inputSize = input_->GetSize();
  if (inputSize >= 0) {
    int64_t available = inputSize > offset_ ? inputSize - offset_ : 0;
    if (available < settled) {
      settled = available;
    }
  }
  return ReadWindowInto(this, settled, data, length);
}

int32_t SubInputStream::Write(const void* data, int64_t length) {
  if (data == nullptr || length < 0) {
    return QV_STREAM_BADARG;
  }
  return QV_STREAM_UNSUPPORTED;
}

// --- FileInputStream ---

FileInputStream::FileInputStream(const char* path) {
  if (path == nullptr) {
    return;
  }
  path_ = path;
  hasPath_ = true;
  file_ = fopen(path, "rb");
}

FileInputStream::~FileInputStream() {
  if (file_ != nullptr) {
    fclose(file_);
  }
}

IQvInputStream* FileInputStream::Clone() {
  return new (std::nothrow) FileInputStream(hasPath_ ? path_.c_str() : nullptr);
}

int64_t FileInputStream::GetSize() { return hasPath_ ? GetFileSize(path_.c_str()) : -1; }

int64_t FileInputStream::ReadAt(int64_t offset, void* buffer, int64_t length) {
  if (file_ == nullptr || buffer == nullptr || offset < 0 || length <= 0) {
    return 0;
  }
  if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
    return 0;
  }
  return static_cast<int64_t>(fread(buffer, 1, static_cast<size_t>(length), file_));
}

}  // namespace qv_stream

using qv_stream::FileInputStream;
using qv_stream::SubInputStream;
using qv_stream::SubStream;

IQvStream* CreateSubStream(IQvStream* parent, int64_t offset, int64_t length,
                           int32_t sharedParent) {
  if (parent == nullptr || offset < 0) {
    return nullptr;
  }
  return new (std::nothrow) SubStream(parent, offset, length, sharedParent == 0);
}

IQvInputStream* CreateFileInputStream(const char* path) {
  auto* input = new (std::nothrow) FileInputStream(path);
  if (input != nullptr && !input->IsOpen()) {
    delete input;
    return nullptr;
  }
  return input;
}

IQvStream* CreateSubInputStream(IQvInputStream* input, int64_t offset, int64_t length) {
  auto* window = new (std::nothrow) SubInputStream(input, offset, length);
  if (window != nullptr && window->GetState() != QV_STATE_READY) {
    delete window;  // did not take the input over
    return nullptr;
  }
  return window;
}
