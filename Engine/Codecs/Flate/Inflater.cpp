#include "Engine/Codecs/Flate/Inflater.h"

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
  if (budget->Spend(capacity, allowed, done)) rc = CODEC_FAIL;
  if (count != nullptr) {
    *count = done;
    return rc;
  }
  return done != capacity ? CODEC_FAIL : rc;
}

}  // namespace flate
