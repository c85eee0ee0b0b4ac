// What kind of picture a stream holds and its size, from the header alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/Kernel/Stream/Header/IQvStream.h"

// SVG documents are refused past these sizes, element counts and nesting
// depths (the drawing library's caps, for the callers that write drawings).
inline constexpr size_t kQvMaxSvgBytes = 16u << 20;
inline constexpr size_t kQvMaxSvgElements = 200000;
inline constexpr size_t kQvMaxSvgDepth = 256;

enum QvImageType : int32_t {
  QV_IMAGE_UNKNOWN = 0,
  QV_IMAGE_JPEG = 1,
  QV_IMAGE_PNG = 2,
  QV_IMAGE_BMP = 3,
  QV_IMAGE_GIF = 4,
  QV_IMAGE_TIFF = 5,
  QV_IMAGE_WEBP = 6,
  QV_IMAGE_SVG = 7,
};

// The type code, 0 for an unknown or unreadable stream or one not open for
// reading. Sizes start at 0 and stay 0 when the header does not give them;
// WebP and SVG sizes come from the decoder. The stream is left wherever the reading
// stopped (a WebP or SVG stream closed); callers rewind it themselves.
int32_t GetImageTypeAndSize(IQvStream* stream, int32_t* width, int32_t* height);
