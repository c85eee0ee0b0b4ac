#include "Engine/Codecs/Flate/Inflater.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace flate {

void ZStreamDeleter::operator()(z_stream* s) const {
  inflateEnd(s);
  delete s;
}

InflaterPtr NewInflater(int windowBits, int32_t* result) {
  auto* s = new (std::nothrow) z_stream{};
  if (s == nullptr) {
    *result = CODEC_NOMEM;
    return nullptr;
  }
  if (inflateInit2_(s, windowBits, kZlibVersion, static_cast<int>(sizeof(z_stream))) != Z_OK) {
    delete s;
    *result = CODEC_FAIL;
    return nullptr;
  }
  *result = CODEC_OK;
  return InflaterPtr(s);
}

int32_t InflateInto(z_stream* strm, uint8_t* input, void* source, CodecReadProc read, uint8_t* out,
                    uint32_t capacity, uint32_t* room) {
  strm->next_out = out;
  strm->avail_out = capacity;
  int32_t result = CODEC_OK;
  while (strm->avail_out > 0) {
    int rc = inflate(strm, Z_SYNC_FLUSH);
    if (rc == Z_STREAM_END) break;
    if (rc == Z_NEED_DICT || rc == Z_STREAM_ERROR || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR) {
      result = CODEC_FAIL;
      break;
    }
    if (rc == Z_BUF_ERROR) {
      if (strm->avail_in > 0) continue;
      uint32_t got = 0;
      int32_t r = read(source, input, kInputBufferSize, &got);
      if (r != 0 || got == 0) {
        result = r;
        break;
      }
      strm->next_in = input;
      strm->avail_in = got;
    }
  }
  *room = strm->avail_out;
  strm->next_out = nullptr;
  strm->avail_out = 0;
  return result;
}

int32_t InflateProcess(z_stream* strm, uint8_t* input, void* source, CodecReadProc read,
                       DecodedBudget* budget, uint8_t* out, uint32_t capacity, uint32_t* count) {
  uint32_t allowed = budget->Allow(capacity);
  uint32_t room = 0;
  int32_t rc = InflateInto(strm, input, source, read, out, allowed, &room);
  uint32_t done = allowed - room;
  const bool capped = budget->Spend(capacity, allowed, done);
  if (capped) rc = CODEC_NOMEM;
  if (count != nullptr) {
    *count = done;
    return rc;
  }
  return done != capacity && !capped ? CODEC_FAIL : rc;
}

bool InputAhead::Fill(void* source, CodecReadProc read, size_t cap) {
  while (size_ < cap) {
    if (size_ == capacity_) {
      const size_t grown = std::min<size_t>(std::max<size_t>(2 * capacity_, kInputBufferSize), cap);
      auto* bigger = static_cast<uint8_t*>(std::realloc(bytes_, grown));
      if (bigger == nullptr) break;
      bytes_ = bigger;
      capacity_ = grown;
    }
    const auto want = static_cast<uint32_t>(std::min<size_t>(kInputBufferSize, capacity_ - size_));
    uint32_t got = 0;
    const int32_t r = read(source, bytes_ + size_, want, &got);
    if (r != 0 || got == 0) {
      ended_ = true;
      endResult_ = r;
      break;
    }
    size_ += std::min(got, want);
  }
  return ended_;
}

void InputAhead::Release() {
  std::free(bytes_);
  bytes_ = nullptr;
  size_ = capacity_ = at_ = 0;
}

void InputAhead::Reset() {
  Release();
  ended_ = false;
  endResult_ = 0;
}

int32_t InputAhead::Replay(void* source, CodecReadProc read, void* buffer, uint32_t capacity,
                           uint32_t* count) {
  if (at_ < size_) {
    const auto n = static_cast<uint32_t>(std::min<size_t>(capacity, size_ - at_));
    std::memcpy(buffer, bytes_ + at_, n);
    at_ += n;
    *count = n;
    return 0;
  }
  if (ended_) {
    *count = 0;
    return endResult_;
  }
  return read(source, buffer, capacity, count);
}

}  // namespace flate
