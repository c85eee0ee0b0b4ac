// WebP through libwebp, which wants the whole file in memory.
#include <webp/decode.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/ImageCodecs/CodecUtil.h"
#include "Platform/ImageCodecs/Header/ImageCodecs.h"

namespace imagecodecs {

namespace {

// The RIFF header plus the first chunk header is enough for the size.
constexpr size_t kHeaderBytes = 64;

// The whole file; streams that do not know their length are read in chunks.
bool ReadAll(Stream* stream, std::vector<uint8_t>* out) {
  const size_t length = stream->getLength();
  if (length > kMaxEncodedBytes) return false;
  constexpr size_t kChunk = 64 * 1024;
  size_t got = 0;
  for (;;) {
    const size_t want = length > got ? length - got : kChunk;
    if (got + want > kMaxEncodedBytes) return false;
    out->resize(got + want);
    const size_t n = stream->readUpTo(out->data() + got, want);
    got += n;
    if (n == 0 || (length > 0 && got >= length)) break;
  }
  out->resize(got);
  return got > 0;
}

class WebpDecoder : public ImageDecoder {
 public:
  Format format() const override { return Format::kWEBP; }
  DecodeStatus decode(Stream* stream, DecodeMode mode, PixelAllocator* allocator,
                      ImageInfo* info) override;
};

DecodeStatus WebpDecoder::decode(Stream* stream, DecodeMode mode, PixelAllocator* allocator,
                                 ImageInfo* info) {
  if (stream == nullptr || info == nullptr) return DecodeStatus::kBadArgument;
  info->format = Format::kWEBP;
  std::vector<uint8_t> data;
  if (mode == DecodeMode::kBounds) {
    data.resize(kHeaderBytes);
    data.resize(stream->readUpTo(data.data(), kHeaderBytes));
  } else if (!ReadAll(stream, &data)) {
    return DecodeStatus::kInvalidData;
  }
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK)
    return DecodeStatus::kInvalidData;
  const int w = SampledSize(features.width, sampleSize());
  const int h = SampledSize(features.height, sampleSize());
  info->width = w;
  info->height = h;
  DecodeStatus st = CheckImageSize(w, h);
  if (st != DecodeStatus::kOk || mode == DecodeMode::kBounds) return st;

  void* pixels = nullptr;
  size_t rowBytes = 0;
  st = AllocateOutput(allocator, w, h, &pixels, &rowBytes);
  if (st != DecodeStatus::kOk) return st;
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return DecodeStatus::kInvalidData;
  if (w != features.width || h != features.height) {
    config.options.use_scaling = 1;
    config.options.scaled_width = w;
    config.options.scaled_height = h;
  }
  // Premultiplied B, G, R, A bytes are the kit's 32-bit words.
  config.output.colorspace = MODE_bgrA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = static_cast<uint8_t*>(pixels);
  config.output.u.RGBA.stride = static_cast<int>(rowBytes);
  config.output.u.RGBA.size = rowBytes * static_cast<size_t>(h);
  const VP8StatusCode code = WebPDecode(data.data(), data.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (code == VP8_STATUS_OUT_OF_MEMORY) return DecodeStatus::kOutOfMemory;
  return code == VP8_STATUS_OK ? DecodeStatus::kOk : DecodeStatus::kInvalidData;
}

}  // namespace

std::unique_ptr<ImageDecoder> MakeWebpDecoder(Stream* stream) {
  uint8_t sig[12];
  if (!stream->readFully(sig, 12)) return nullptr;
  if (std::memcmp(sig, "RIFF", 4) != 0 || std::memcmp(sig + 8, "WEBP", 4) != 0) return nullptr;
  return std::make_unique<WebpDecoder>();
}

}  // namespace imagecodecs
