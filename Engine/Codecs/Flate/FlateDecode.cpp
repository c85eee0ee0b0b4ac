// zlib-wrapped deflate (the PDF Flate filter) with the PDF predictors.
#include <algorithm>
#include <cstring>
#include <new>

#include "Engine/Codecs/Flate/FlateImpl.h"

namespace flate {

int32_t FlateDecode::Init(void* source, CodecReadProc read, const CodecParams* params) {
  if (strm_) return CODEC_WRONGSTATE;
  if (source == nullptr || read == nullptr || params == nullptr) return CODEC_BADARG;
  if (!rows_.Configure(*params)) return CODEC_BADARG;

  input_.reset(new (std::nothrow) uint8_t[kInputBufferSize]);
  bool ok = input_ && rows_.Allocate();
  int32_t rc = ok ? CODEC_OK : CODEC_NOMEM;
  if (ok) strm_ = NewInflater(15, &rc);
  if (!strm_) {
    End();
    return rc;
  }
  source_ = source;
  read_ = read;
  budget_.Reset();
  return CODEC_OK;
}

int32_t FlateDecode::GetOutputSize(uint32_t, void* out) {
  if (!strm_ || out == nullptr) return CODEC_BADARG;
  static_cast<CodecOutputInfo*>(out)->size = 0;
  return CODEC_OK;
}

int32_t FlateDecode::Process(void* buffer, uint32_t capacity, uint32_t* count) {
  if (!strm_) return CODEC_WRONGSTATE;
  if (buffer == nullptr) return CODEC_BADARG;
  if (count != nullptr) *count = 0;
  if (capacity == 0) return CODEC_OK;
  auto* out = static_cast<uint8_t*>(buffer);

  if (!rows_.Used()) {
    return InflateProcess(strm_.get(), input_.get(), source_, read_, &budget_, out, capacity,
                          count);
  }

  uint32_t allowed = budget_.Allow(capacity);
  uint32_t done = rows_.Read(out, allowed, [this](uint8_t* row, uint32_t length) {
    uint32_t room = 0;
    return InflateInto(strm_.get(), input_.get(), source_, read_, row, length, &room) == CODEC_OK &&
           room == 0;
  });
  return ProcessResult(budget_.Spend(capacity, allowed, done), done, capacity, count);
}

int32_t FlateDecode::End() {
  strm_.reset();
  input_.reset();
  rows_.Clear();
  source_ = nullptr;
  read_ = nullptr;
  return CODEC_OK;
}

}  // namespace flate

IQvEncode* CreateFlateEncoder(int32_t type) {
  if (type == CODEC_ZIP) return new (std::nothrow) flate::ZipEncode;
  return nullptr;
}

IQvDecode* CreateFlateDecoder(int32_t type) {
  switch (type) {
    case CODEC_ZIP:
    case CODEC_ZIP_CHUNKED:
      return new (std::nothrow) flate::ZipDecode;
    case CODEC_FLATE:
      return new (std::nothrow) flate::FlateDecode;
    default:
      return nullptr;
  }
}
