// Helpers shared by the decoders: checked sizes, premultiplication and the
// row/column pick of sampled decoding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/ImageCodecs/Header/ImageCodecs.h"

namespace imagecodecs {

// Checks a decoded size against the caps before anything is allocated.
inline DecodeStatus CheckImageSize(int64_t width, int64_t height) {
  if (width < 1 || height < 1) return DecodeStatus::kInvalidData;
  if (width > kMaxImageDimension || height > kMaxImageDimension) return DecodeStatus::kTooLarge;
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u > kMaxImageBytes)
    return DecodeStatus::kTooLarge;
  return DecodeStatus::kOk;
}

// Same, for buffers of the full (unsampled) image that some decoders need.
inline bool FitsFullBuffer(uint64_t width, uint64_t height, uint64_t bytesPerPixel) {
  if (width == 0 || height == 0 || width > (1u << 20) || height > (1u << 20)) return false;
  return width * height * bytesPerPixel <= kMaxImageBytes;
}

// round(c x a / 255) without a division.
inline uint32_t MulDiv255(uint32_t c, uint32_t a) {
  const uint32_t t = c * a + 128;
  return (t + (t >> 8)) >> 8;
}

inline uint32_t PackArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

inline uint32_t PremultiplyArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  if (a == 255) return PackArgb(a, r, g, b);
  return PackArgb(a, MulDiv255(r, a), MulDiv255(g, a), MulDiv255(b, a));
}

// Which source rows (or columns) a sampled decode keeps: out = SampledSize
// of them, the k-th at first + k x step.
struct SamplePick {
  int out = 1;
  int first = 0;
  int step = 1;

  SamplePick(int full, int n) {
    step = n < 1 ? 1 : n;
    out = SampledSize(full, step);
    first = full >= step ? step / 2 : 0;
  }
  int source(int k) const { return first + k * step; }
  // The output index for source index i, or -1 when it is skipped.
  int target(int i) const {
    if (i < first || (i - first) % step != 0) return -1;
    const int k = (i - first) / step;
    return k < out ? k : -1;
  }
};

// Allocates the output through the caller's allocator after checking the
// size; fills *rowBytes.
inline DecodeStatus AllocateOutput(PixelAllocator* allocator, int width, int height, void** pixels,
                                   size_t* rowBytes) {
  const DecodeStatus st = CheckImageSize(width, height);
  if (st != DecodeStatus::kOk) return st;
  if (allocator == nullptr) return DecodeStatus::kBadArgument;
  *rowBytes = 0;
  *pixels = allocator->allocate(width, height, rowBytes);
  if (*pixels == nullptr || *rowBytes < static_cast<size_t>(width) * 4u)
    return DecodeStatus::kOutOfMemory;
  return DecodeStatus::kOk;
}

inline uint32_t* OutputRow(void* pixels, size_t rowBytes, int y) {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + rowBytes * y);
}

// Decoder factories of the registry: each reads the signature from the
// stream's start and answers a decoder or null.
std::unique_ptr<ImageDecoder> MakeBmpDecoder(Stream* stream);
std::unique_ptr<ImageDecoder> MakeGifDecoder(Stream* stream);
std::unique_ptr<ImageDecoder> MakeJpegDecoder(Stream* stream);
std::unique_ptr<ImageDecoder> MakePngDecoder(Stream* stream);
std::unique_ptr<ImageDecoder> MakeWebpDecoder(Stream* stream);
std::unique_ptr<ImageDecoder> MakeTiffDecoder(Stream* stream);
std::unique_ptr<ImageDecoder> MakeSvgDecoder(Stream* stream);

}  // namespace imagecodecs
