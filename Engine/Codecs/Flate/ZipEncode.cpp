// Raw deflate encoder.
#include <limits>
#include <new>

#include "Engine/Codecs/Flate/FlateImpl.h"

namespace flate {

void DeflaterDeleter::operator()(z_stream* s) const {
  deflateEnd(s);
  delete s;
}

int32_t ZipEncode::Init(void* source, CodecReadProc read, const CodecParams*) {
  if (strm_) return CODEC_WRONGSTATE;
  if (source == nullptr || read == nullptr) return CODEC_BADARG;
  input_.reset(new (std::nothrow) uint8_t[kInputBufferSize]);
  auto* s = new (std::nothrow) z_stream{};
  if (!input_ || s == nullptr) {
    input_.reset();
    delete s;
    return CODEC_NOMEM;
  }
  if (deflateInit2_(s, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY, kZlibVersion,
                    static_cast<int>(sizeof(z_stream))) != Z_OK) {
    input_.reset();
    delete s;
    return CODEC_FAIL;
  }
  strm_.reset(s);
  source_ = source;
  read_ = read;
  inputEnded_ = false;
  return CODEC_OK;
}

int32_t ZipEncode::GetOutputSize(uint32_t inputSize, void* out) {
  if (!strm_ || out == nullptr) return CODEC_BADARG;
  uLong bound = deflateBound(strm_.get(), inputSize);
  uint32_t size = bound > std::numeric_limits<uint32_t>::max()
                      ? std::numeric_limits<uint32_t>::max()
                      : static_cast<uint32_t>(bound);
  *static_cast<uint32_t*>(out) = size;
  return CODEC_OK;
}

int32_t ZipEncode::Process(void* buffer, uint32_t capacity, uint32_t* count) {
  if (!strm_) return CODEC_WRONGSTATE;
  if (buffer == nullptr) return CODEC_BADARG;
  z_stream* s = strm_.get();
  s->next_out = static_cast<uint8_t*>(buffer);
  s->avail_out = capacity;
  int32_t result = CODEC_OK;
  for (;;) {
    int rc = deflate(s, inputEnded_ ? Z_FINISH : Z_NO_FLUSH);
    if (rc == Z_OK || rc == Z_STREAM_END) {
      if (s->avail_out == 0 || (inputEnded_ && s->avail_in == 0)) break;
    } else if (rc == Z_BUF_ERROR && s->avail_in == 0) {
      if (inputEnded_) break;
      uint32_t got = 0;
      int32_t r = read_(source_, input_.get(), kInputBufferSize, &got);
      if (r != 0 || got == 0) {
        inputEnded_ = true;
      } else {
        s->next_in = input_.get();
        s->avail_in = got;
      }
    } else if (rc == Z_BUF_ERROR) {
      break;  // output full
    } else {
      result = CODEC_FAIL;
      break;
    }
  }
  uint32_t room = s->avail_out;
  s->next_out = nullptr;
  s->avail_out = 0;
  if (count != nullptr) {
    *count = capacity - room;
    return result == CODEC_FAIL ? CODEC_FAIL : CODEC_OK;
  }
  if (result != CODEC_OK) return result;
  return room != 0 ? CODEC_FAIL : CODEC_OK;
}

int32_t ZipEncode::End() {
  strm_.reset();
  input_.reset();
  source_ = nullptr;
  read_ = nullptr;
  inputEnded_ = false;
  return CODEC_OK;
}

}  // namespace flate
