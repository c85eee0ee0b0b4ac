// Bilinear scaling with source-over, sampled and rounded as Cairo's image
// backend (pixman) does it, so its pixels are the same byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace canvas {

// Where a run of destination pixels samples the source along one axis:
// pixel i of the run sits at start + i * step in 16.16 fixed point, the
// position the filter's top-left tap is read from.
struct SampleAxis {
  int64_t start = 0;
  int64_t step = 0;
};

struct ScaledSource {
  const uint32_t* pixels = nullptr;  // premultiplied ARGB32
  size_t stride = 0;                 // in pixels
  int width = 0, height = 0;
};

// Source-over of the source, filtered with 7-bit bilinear weights and its
// edges padded, into the width x height destination pixels at dst.
void ScaleBilinearOver(const ScaledSource& src, SampleAxis x, SampleAxis y, uint32_t* dst,
                       size_t dstStride, int width, int height);

// Test hooks: false keeps to the plain C++ road on any processor; false
// sends every scaled bitmap through Cairo.
void SetScaleVectorised(bool on);
void SetDirectScaling(bool on);
// How many draws took the direct road so far.
uint64_t DirectScaledDraws();

}  // namespace canvas
