// Device-independent bitmaps (the BMP info header, an optional palette of
// blue, green, red, 0 entries, rows padded to four bytes) and the operations
// that make a new bitmap from an old one: mirror, row reversal, shear,
// rotation, palette expansion, crop-and-scale and the whole affine transform.
//
// Headers (with their palette) and pixel buffers are plain heap blocks
// (std::malloc); the caller owns the outputs and frees them with DIBFree.
// Every operation takes two empty output slots and answers 1 on success, 0
// on failure; it refuses a missing source or a filled slot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/Pdf/Header/SLMatrix.h"

// The most pixels one bitmap may hold (source or output); larger is refused.
inline constexpr int64_t kMaxImagePixels = int64_t{1} << 26;
inline constexpr int32_t kDibHeaderSize = 40;

struct DIBInfo {
  int32_t width = 0;
  int32_t height = 0;  // absolute value of the stored height
  int32_t bitCount = 0;
  int32_t paletteEntries = 0;  // colours used, or 2^bit count when 0 (up to 8 bits)
  int64_t stride = 0;
};

// Reads a header; false for a null header or bit count outside 1, 4, 8, 24, 32.
bool DIBReadInfo(const uint8_t* header, DIBInfo* info);
int64_t DIBStride(int32_t width, int32_t bitCount);
// A header block (40 bytes plus palette) with every field written: width,
// positive height, bit count, colours used = entries (0 from 24 bits up). The
// palette is zeroed. Null on a bad size or allocation failure.
uint8_t* DIBAllocHeader(int32_t width, int32_t height, int32_t bitCount, int32_t entries);
// Header size including its palette.
size_t DIBHeaderBytes(const uint8_t* header);
uint8_t* DIBPalette(uint8_t* header);
const uint8_t* DIBPalette(const uint8_t* header);
void DIBFree(uint8_t* header, uint8_t* pixels);

// Where an image's edges fall on the device: enlarged pixels are then
// placed exactly (each target pixel takes the source pixel under its
// centre) instead of spread over the rounded target.
struct DIBPlacement {
  double left = 0, top = 0, width = 0, height = 0;
};

struct DIBTransformOptions {
  int32_t precision = 1000;
  bool grey = false;  // 1-bit sources scale to 8-bit grey
  bool smooth = true;  // enlarging interpolates; false repeats source pixels
  // Repeated pixels of an upright image fill the whole device pixels its
  // edges reach into (false: they sit where the edges fall).
  bool gridfit = true;
};

// Transform through `m` (unit square of the image to output pixels), keeping
// the window (crop x, y, width, height) of the full result whose size is the
// target rectangle. *general is 1 when the nearest-neighbour resampler ran.
int32_t DIBTransform(const uint8_t* header, const uint8_t* pixels, uint8_t** outHeader,
                     uint8_t** outPixels, const SLMatrix* m, int32_t cropX, int32_t cropY,
                     int32_t cropW, int32_t cropH, const IntRect* target, int32_t* general,
                     const DIBTransformOptions* options);
int32_t DIBRotate(const uint8_t* header, const uint8_t* pixels, uint8_t** outHeader,
                  uint8_t** outPixels, double degrees);
int32_t DIBMirror(const uint8_t* header, const uint8_t* pixels, uint8_t** outHeader,
                  uint8_t** outPixels, bool horizontal, bool vertical);
int32_t DIBFlipRows(const uint8_t* header, const uint8_t* pixels, uint8_t** outHeader,
                    uint8_t** outPixels);
int32_t DIBShear(const uint8_t* header, const uint8_t* pixels, uint8_t** outHeader,
                 uint8_t** outPixels, double degrees);
int32_t DIBPaletteTo24(const uint8_t* header, const uint8_t* pixels, uint8_t** outHeader,
                       uint8_t** outPixels);
// Enlarging (fx and fy above 1) interpolates bilinearly when smooth, else
// repeats the nearest source pixel.
int32_t DIBScaleCrop(const uint8_t* header, const uint8_t* pixels, uint8_t** outHeader,
                     uint8_t** outPixels, int32_t cropX, int32_t cropY, int32_t cropW,
                     int32_t cropH, double fx, double fy, const IntRect* target,
                     bool smooth = true, const DIBPlacement* placement = nullptr);
int32_t DIBScaleCrop1bpp(const uint8_t* header, const uint8_t* pixels, uint8_t** outHeader,
                         uint8_t** outPixels, int32_t cropX, int32_t cropY, int32_t cropW,
                         int32_t cropH, const IntRect* target, bool grey,
                         const DIBPlacement* placement = nullptr);
// The whole mapped unit square, nearest neighbour.
int32_t DIBTransformGeneral(const uint8_t* header, const uint8_t* pixels, uint8_t** outHeader,
                            uint8_t** outPixels, const SLMatrix* m);
// Only the window (x, y, width, height) of what DIBTransformGeneral would
// make, in its rows and columns.
int32_t DIBTransformGeneralWindow(const uint8_t* header, const uint8_t* pixels, uint8_t** outHeader,
                                  uint8_t** outPixels, const SLMatrix* m, int32_t cropX,
                                  int32_t cropY, int32_t cropW, int32_t cropH);
