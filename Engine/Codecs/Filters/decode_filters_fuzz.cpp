// Feeds one input to every decoder of this module; the first two bytes pick
// parameters so that the predictors, EarlyChange and the fax modes are all
// reached.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Codecs/Filters/FilterLimits.h"
#include "Engine/Codecs/Filters/Header/FilterCodecs.h"

namespace {

// Enough output to exercise every path without letting one input run long.
constexpr uint32_t kMaxDrain = 1u << 20;

CodecParams ParamsFor(int32_t type, uint8_t a, uint8_t b, uint32_t size) {
  CodecParams p{};
  switch (type) {
    case CODEC_LZW:
      SetCodecParamInt(p, PARAM_PREDICTOR, (a & 3) == 0 ? 1 : (a & 3) == 1 ? 2 : 10 + (a >> 2) % 6);
      SetCodecParamInt(p, PARAM_COLORS, 1 + (b & 3));
      SetCodecParamInt(p, PARAM_BITS_PER_COMPONENT, (b & 4) ? 16 : 8);
      SetCodecParamInt(p, PARAM_COLUMNS, 1 + (b >> 3));
      SetCodecParamInt(p, PARAM_EARLY_CHANGE, a >> 7);
      break;
    case CODEC_CCITT:
      SetCodecParamInt(p, PARAM_CCITT_K, static_cast<int8_t>(a) % 5);
      SetCodecParamFlag(p, PARAM_CCITT_END_OF_LINE, a & 0x10);
      SetCodecParamFlag(p, PARAM_CCITT_ENCODED_BYTE_ALIGN, a & 0x20);
      SetCodecParamInt(p, PARAM_CCITT_COLUMNS, 1 + b * 8);
      SetCodecParamInt(p, PARAM_CCITT_ROWS, (a & 0x40) ? 0 : b);
      SetCodecParamFlag(p, PARAM_CCITT_END_OF_BLOCK, !(a & 0x80));
      SetCodecParamFlag(p, PARAM_CCITT_BLACK_IS_1, b & 1);
      break;
    case CODEC_DCT:
      SetCodecParamDouble(p, PARAM_DCT_SCALE, (a & 7) / 8.0 + 0.05);
      break;
    case CODEC_JPX:
      SetCodecParamInt(p, PARAM_JPX_ENCODED_LENGTH, static_cast<int32_t>(size));
      SetCodecParamDouble(p, PARAM_DCT_SCALE, 1.0 / (1 + (a & 7)));
      break;
    case CODEC_JBIG2:
      SetCodecParamInt(p, PARAM_JBIG2_ENCODED_LENGTH, static_cast<int32_t>(size));
      break;
    default:
      break;
  }
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  // Pages of hundreds of megabytes are legal below the real cap but make
  // fuzzing crawl.
  SetDecodedLimitForTesting(16u << 20);
  uint8_t a = data[0], b = data[1];
  for (int32_t type = CODEC_LZW; type <= CODEC_URL; ++type) {
    std::unique_ptr<IQvDecode> codec(CreateFilterDecoder(type));
    if (!codec) continue;
    BufferCursor cursor{data + 2, 0, static_cast<uint32_t>(size - 2)};
    CodecParams params = ParamsFor(type, a, b, cursor.length);
    if (codec->Init(&cursor, BufferRead, &params) != CODEC_OK) continue;
    uint32_t info[4] = {};
    codec->GetOutputSize(cursor.length, info);
    uint8_t out[4096];
    uint32_t total = 0;
    for (uint32_t chunk = 1; total < kMaxDrain; chunk = (chunk * 7 + 777) % sizeof(out) + 1) {
      uint32_t n = 0;
      if (codec->Process(out, chunk, &n) != CODEC_OK || n == 0) break;
      total += n;
    }
    codec->End();
  }
  return 0;
}
