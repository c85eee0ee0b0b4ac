// Fuzz entry: SVG sniffing, the size and nesting caps, the spreading of
// text placed per character, and librsvg drawing the input at its size, at
// a small scale and in bounds mode.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "Platform/ImageCodecs/Header/ImageCodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  imagecodecs::LooksLikeSvg(bytes);
  imagecodecs::SvgWithinLimits(bytes);
  std::string spread;
  imagecodecs::SpreadSvgTextPositions(bytes, &spread);
  for (double scale : {1.0, 0.25}) {
    imagecodecs::MemoryStream s(bytes);
    imagecodecs::HeapPixels px;
    imagecodecs::ImageInfo info;
    imagecodecs::DecodeSvg(&s, scale, imagecodecs::DecodeMode::kPixels, &px, &info);
  }
  imagecodecs::MemoryStream s(bytes);
  imagecodecs::ImageInfo info;
  imagecodecs::DecodeSvg(&s, 1, imagecodecs::DecodeMode::kBounds, nullptr, &info);
  return 0;
}
