#include "Engine/Codecs/Filters/Header/FilterCodecs.h"

#include <algorithm>
#include <cstring>

#include "Engine/Codecs/Filters/FilterLimits.h"

namespace filters {

uint32_t ReadFully(void* source, CodecReadProc read, uint8_t* buffer, uint32_t length) {
  uint32_t got = 0;
  while (got < length) {
    uint32_t n = 0;
    if (read(source, buffer + got, length - got, &n) != 0 || n == 0) break;
    got += n < length - got ? n : length - got;
  }
  return got;
}

int32_t CopyDecoded(const uint8_t* data, uint32_t size, uint32_t* position, void* buffer,
                    uint32_t capacity, uint32_t* count) {
  if (buffer == nullptr) return CODEC_BADARG;
  uint32_t left = size - *position;
  if (count == nullptr && left < capacity) return CODEC_FAIL;
  uint32_t n = std::min(capacity, left);
  if (n > 0) std::memcpy(buffer, data + *position, n);
  *position += n;
  if (count != nullptr) *count = n;
  return CODEC_OK;
}

}  // namespace filters

IQvEncode* CreateFilterEncoder(int32_t type) {
  switch (type) {
    case CODEC_BASE64:
      return filters::NewBase64Encode();
    case CODEC_URL:
      return filters::NewUrlEncode();
    default:
      return nullptr;
  }
}

IQvDecode* CreateFilterDecoder(int32_t type) {
  switch (type) {
    case CODEC_LZW:
      return filters::NewLzwDecode();
    case CODEC_RUNLENGTH:
      return filters::NewRunLengthDecode();
    case CODEC_CCITT:
      return filters::NewCcittFaxDecode();
    case CODEC_DCT:
      return filters::NewDctDecode();
    case CODEC_JBIG2:
      return filters::NewJbig2Decode();
    case CODEC_JPX:
      return filters::NewJpxDecode();
    case CODEC_ASCIIHEX:
      return filters::NewAsciiHexDecode();
    case CODEC_ASCII85:
      return filters::NewAscii85Decode();
    case CODEC_BASE64:
      return filters::NewBase64Decode();
    case CODEC_URL:
      return filters::NewUrlDecode();
    default:
      return nullptr;
  }
}
