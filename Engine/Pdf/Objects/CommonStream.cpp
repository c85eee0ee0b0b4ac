#include "Engine/Pdf/Header/CommonStream.h"

#include <cstdlib>
#include <cstring>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Stream/Header/SubStream.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFNameTable.h"

// --- Shared line and bit reads ---

char* ICommonStream::ReadLine(char* buffer, int32_t capacity, int32_t* length) {
  if (length != nullptr) *length = 0;
  if (buffer == nullptr || capacity <= 0) return nullptr;
  int64_t start = Tell();
  int64_t got = 0;
  if (!Read(buffer, capacity, &got) || got <= 0) return nullptr;
  int32_t n = static_cast<int32_t>(got);
  int32_t lineEnd = 0;
  for (int32_t i = 0; i + 1 < n && lineEnd == 0; ++i) {
    auto b = static_cast<uint8_t>(buffer[i]);
    if (b == '\n' || b == 0xFF) {
      lineEnd = i + 1;
    } else if (b == '\r') {
      lineEnd = (i + 2 < n && buffer[i + 1] == '\n') ? i + 2 : i + 1;
    }
  }
  if (lineEnd > 0) {
    Seek(start + lineEnd);
    buffer[lineEnd] = 0;
  } else {
    Seek(start + n);
    buffer[n - 1] = 0;
  }
  if (length != nullptr) *length = lineEnd;
  return buffer;
}

int64_t ICommonStream::ReadBits(int32_t n) {
  if (n <= 0 || n > 32) return -1;
  uint64_t value = 0;
  if (n <= pendingCount_) {
    for (int32_t i = 0; i < n; ++i) value = (value << 1) | pendingBits_[i];
    std::memmove(pendingBits_, pendingBits_ + n, static_cast<size_t>(pendingCount_ - n));
    pendingCount_ -= n;
    return static_cast<int64_t>(value);
  }
  int32_t need = n - pendingCount_;
  int32_t byteCount = (need + 7) / 8;
  uint8_t bytes[5] = {};
  int64_t got = 0;
  if (!Read(bytes, byteCount, &got) || got < byteCount) return -1;
  for (int32_t i = 0; i < pendingCount_; ++i) value = (value << 1) | pendingBits_[i];
  int32_t taken = 0;
  pendingCount_ = 0;
  for (int32_t i = 0; i < byteCount; ++i) {
    for (int32_t bit = 7; bit >= 0; --bit) {
      uint8_t b = (bytes[i] >> bit) & 1;
      if (taken < need) {
        value = (value << 1) | b;
        ++taken;
      } else {
        pendingBits_[pendingCount_++] = b;
      }
    }
  }
  return static_cast<int64_t>(value);
}

// --- CommonStream ---

CommonStream::CommonStream(IQvStream* engine, OLObject* object, bool ownsObject,
                           int32_t codecType)
    : engine_(engine), object_(object), ownsObject_(ownsObject ? 1 : 0) {
  Attach(codecType);
}

CommonStream::CommonStream(IQvStream* filter, int32_t codecType, CommonStream* parent)
    : engine_(filter),
      object_(parent != nullptr ? parent->GetObject() : nullptr),
      ownsObject_(0),
      parent_(parent) {
  Attach(codecType);
}

CommonStream::~CommonStream() {
  delete engine_;
  std::free(content_);
  if (ownsObject_) SafeReleaseObject(&object_);
  delete parent_;
}

void CommonStream::Attach(int32_t codecType) {
  if (engine_ == nullptr) return;
  openResult_ = engine_->Open(QV_STATE_READ);
  if (openResult_ != QV_STREAM_OK && openResult_ != QV_STREAM_ALREADYOPEN) return;
  int32_t colorKind = 0;
  if (engine_->GetKind() == QV_STREAM_FILTER) {
    // Decode everything now; later reads and seeks only touch memory.
    uint8_t* data = nullptr;
    int64_t length = 0;
    int32_t rc = engine_->ReadAll(&data, &length);
    CodecOutputInfo info{};
    if (engine_->GetImageInfo(&info) == 0) {
      colorKind = static_cast<int32_t>(info.kind);
      if (info.width != 0 && info.height != 0) {
        imageWidth_ = static_cast<int32_t>(info.width);
        imageHeight_ = static_cast<int32_t>(info.height);
      }
    }
    delete engine_;
    engine_ = nullptr;
    if (rc == QV_STREAM_NOMEM) {
      // Stopped by the decoded-output cap: the stream has no data at all,
      // and its opening says so.
      std::free(data);
      openResult_ = rc;
      return;
    }
    if (rc != QV_STREAM_OK || length < 0) {
      std::free(data);
      data = nullptr;
      length = 0;
    }
    content_ = data;
    static const uint8_t kNothing[1] = {0};
    engine_ = CreateMemoryStream(content_ != nullptr ? content_ : kNothing, length, length);
    if (engine_ == nullptr) {
      openResult_ = QV_STREAM_NOMEM;
      return;
    }
    openResult_ = engine_->Open(QV_STATE_READ);
  }
  if (codecType == 9 && object_ != nullptr && object_->GetType() == OL_DICT) {
    auto* dict = static_cast<OLDict*>(object_);
    auto absent = [](OLObject* o) {
      return o == nullptr || o->GetType() == OL_NULL || o->GetType() == OL_BASE;
    };
    if (absent(dict->Get(pdfname::ColorSpace)) && absent(dict->Get(pdfname::CS))) {
      if (colorKind == 1) dict->Set(pdfname::ColorSpace, new OLName(pdfname::DeviceGray));
      if (colorKind == 2) dict->Set(pdfname::ColorSpace, new OLName(pdfname::DeviceRGB));
    }
  }
  Rewind();
}

int32_t CommonStream::Open() {
  if (engine_ == nullptr) return 1;
  return engine_->Open(QV_STATE_READ);
}

int32_t CommonStream::GetState() { return engine_ != nullptr ? engine_->GetState() : 0; }

int32_t CommonStream::Rewind() {
  position_ = 0;
  pendingCount_ = 0;
  return engine_ != nullptr ? engine_->Rewind() : 1;
}

int32_t CommonStream::Close() { return engine_ != nullptr ? engine_->Close() : 1; }

bool CommonStream::SyncEngine() {
  if (engine_ == nullptr) return false;
  if (engine_->Tell() == position_) return true;
  return engine_->Seek(position_, 0) == QV_STREAM_OK;
}

int32_t CommonStream::ReadByte() {
  if (!SyncEngine()) return -1;
  int32_t b = engine_->ReadByte();
  if (b >= 0) ++position_;
  return b;
}

int32_t CommonStream::PeekByte() {
  if (!SyncEngine()) return -1;
  return engine_->PeekByte();
}

int32_t CommonStream::SkipByte() {
  if (!SyncEngine()) return 1;
  int32_t rc = engine_->SkipByte();
  if (rc == QV_STREAM_OK) ++position_;
  return rc;
}

int32_t CommonStream::Seek(int64_t offset) {
  if (engine_ == nullptr) return 1;
  if (offset < 0) {
    offset += engine_->GetSize();
    if (offset < 0) offset = 0;
  }
  if (offset > UINT32_MAX) offset = UINT32_MAX;
  if (engine_->Tell() == offset) {
    position_ = static_cast<uint32_t>(offset);
    return 0;
  }
  int32_t rc = engine_->Seek(offset, 0);
  int64_t at = engine_->Tell();
  position_ = at < 0 ? 0 : static_cast<uint32_t>(at);
  return rc;
}

ICommonStream* CommonStream::CreateSubStream(int64_t offset, int64_t length, OLObject* object,
                                             bool ownsObject) {
  if (engine_ == nullptr) return nullptr;
  auto offset32 = static_cast<int32_t>(offset);
  if (offset32 < 0) return nullptr;
  IQvStream* window = ::CreateSubStream(engine_, offset32, length, 1);
  if (window == nullptr) return nullptr;
  return new CommonStream(window, object, ownsObject, 0);
}

bool CommonStream::IsEOF() {
  if (engine_ == nullptr) return true;
  return static_cast<int64_t>(position_) >= engine_->GetSize();
}

int64_t CommonStream::GetSize() { return engine_ != nullptr ? engine_->GetSize() : -1; }

bool CommonStream::Read(void* buffer, int64_t length, int64_t* count) {
  if (count != nullptr) *count = 0;
  if (buffer == nullptr || length <= 0 || !SyncEngine()) return false;
  int64_t got = 0;
  int32_t rc = engine_->Read(buffer, length, &got);
  if (got < 0) got = 0;
  position_ += static_cast<uint32_t>(got);
  if (count != nullptr) *count = got;
  return got > 0 && rc == QV_STREAM_OK;
}
