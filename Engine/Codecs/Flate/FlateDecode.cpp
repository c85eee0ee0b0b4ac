// zlib-wrapped deflate (the PDF Flate filter) with the PDF predictors.
#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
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

bool FlateDecode::Start(uint8_t* out, uint32_t room, uint32_t* direct) {
  *direct = 0;
  mode_ = Mode::kPieces;
  if (!ahead_.Fill(source_, read_, kMaxWholeInput)) return false;
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  if (d == nullptr) return false;
  const size_t in = ahead_.Size();
  size_t used = 0, made = 0;
  // Straight into the caller's buffer when it is likely to hold everything.
  if (out != nullptr && room > 0 && room >= 4 * static_cast<uint64_t>(in) &&
      libdeflate_zlib_decompress_ex(d, ahead_.Data(), in, out, room, &used, &made) ==
          LIBDEFLATE_SUCCESS) {
    *direct = static_cast<uint32_t>(made);
    mode_ = Mode::kWhole;
    libdeflate_free_decompressor(d);
    ahead_.Release();
    return true;
  }
  // Else into a buffer grown fourfold while too small, up to the cap.
  const uint64_t cap = std::min<uint64_t>(budget_.Allow(UINT32_MAX), kMaxWholeOutput);
  uint64_t size = std::min<uint64_t>(std::max<uint64_t>(4 * static_cast<uint64_t>(in), 65536), cap);
  while (size > 0) {
    whole_.reset(new (std::nothrow) uint8_t[size]);
    if (!whole_) break;
    const libdeflate_result r =
        libdeflate_zlib_decompress_ex(d, ahead_.Data(), in, whole_.get(), size, &used, &made);
    if (r == LIBDEFLATE_SUCCESS) {
      wholeSize_ = made;
      mode_ = Mode::kWhole;
      break;
    }
    whole_.reset();
    if (r != LIBDEFLATE_INSUFFICIENT_SPACE || size >= cap) break;
    size = std::min(size * 4, cap);
  }
  libdeflate_free_decompressor(d);
  if (mode_ == Mode::kWhole) ahead_.Release();
  return false;
}

int32_t FlateDecode::Replay(void* self, void* buffer, uint32_t capacity, uint32_t* count) {
  auto* d = static_cast<FlateDecode*>(self);
  return d->ahead_.Replay(d->source_, d->read_, buffer, capacity, count);
}

int32_t FlateDecode::Pull(uint8_t* out, uint32_t length, uint32_t* room) {
  if (mode_ != Mode::kWhole) {
    return InflateInto(strm_.get(), input_.get(), this, Replay, out, length, room);
  }
  const size_t n = std::min<size_t>(length, wholeSize_ - wholeAt_);
  if (n > 0) std::memcpy(out, whole_.get() + wholeAt_, n);
  wholeAt_ += n;
  *room = length - static_cast<uint32_t>(n);
  return CODEC_OK;
}

int32_t FlateDecode::Process(void* buffer, uint32_t capacity, uint32_t* count) {
  if (!strm_) return CODEC_WRONGSTATE;
  if (buffer == nullptr) return CODEC_BADARG;
  if (count != nullptr) *count = 0;
  if (capacity == 0) return CODEC_OK;
  auto* out = static_cast<uint8_t*>(buffer);

  if (!rows_.Used()) {
    const uint32_t allowed = budget_.Allow(capacity);
    uint32_t done = 0, room = 0;
    const bool direct = mode_ == Mode::kFresh && Start(out, allowed, &done);
    if (!direct && mode_ == Mode::kWhole) {
      Pull(out, allowed, &room);
      done = allowed - room;
    }
    if (mode_ == Mode::kWhole) {
      return ProcessResult(budget_.Spend(capacity, allowed, done), done, capacity, count);
    }
    return InflateProcess(strm_.get(), input_.get(), this, Replay, &budget_, out, capacity, count);
  }

  if (mode_ == Mode::kFresh) {
    uint32_t unused = 0;
    Start(nullptr, 0, &unused);
  }
  uint32_t allowed = budget_.Allow(capacity);
  uint32_t done = rows_.Read(out, allowed, [this](uint8_t* row, uint32_t length) {
    uint32_t room = 0;
    return Pull(row, length, &room) == CODEC_OK && room == 0;
  });
  return ProcessResult(budget_.Spend(capacity, allowed, done), done, capacity, count);
}

int32_t FlateDecode::End() {
  strm_.reset();
  input_.reset();
  rows_.Clear();
  source_ = nullptr;
  read_ = nullptr;
  mode_ = Mode::kFresh;
  ahead_.Reset();
  whole_.reset();
  wholeSize_ = wholeAt_ = 0;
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
