// The one vImage call the app makes: a box convolution of 8-bit four-channel
// pixels (any channel order), on the kit's box blur.
#pragma once

#include <cstddef>
#include <cstdint>

using vImagePixelCount = unsigned long;
using vImage_Error = long;
using vImage_Flags = uint32_t;

struct vImage_Buffer {
  void* data = nullptr;
  vImagePixelCount height = 0;
  vImagePixelCount width = 0;
  size_t rowBytes = 0;
};

constexpr vImage_Flags kvImageNoFlags = 0;
constexpr vImage_Flags kvImageCopyInPlace = 2;
constexpr vImage_Flags kvImageBackgroundColorFill = 4;
constexpr vImage_Flags kvImageEdgeExtend = 8;
constexpr vImage_Flags kvImageDoNotTile = 16;
constexpr vImage_Flags kvImageTruncateKernel = 64;

constexpr vImage_Error kvImageNoError = 0;
constexpr vImage_Error kvImageRoiLargerThanInputBuffer = -21766;
constexpr vImage_Error kvImageInvalidKernelSize = -21767;
constexpr vImage_Error kvImageInvalidEdgeStyle = -21768;
constexpr vImage_Error kvImageInvalidOffset_X = -21769;
constexpr vImage_Error kvImageInvalidOffset_Y = -21770;
constexpr vImage_Error kvImageMemoryAllocationError = -21771;
constexpr vImage_Error kvImageNullPointerArgument = -21772;
constexpr vImage_Error kvImageUnsupportedConversion = -21773;

// Each output pixel the rounded mean of the kernel_width x kernel_height
// box around its source pixel (at srcOffsetToROI + its position). Edges
// extend (kvImageEdgeExtend, the only edge style taken). Kernel sides must
// be odd; the destination must fit within the source from the offset. The
// temporary buffer is not used.
vImage_Error vImageBoxConvolve_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, void* tempBuffer,
                                        vImagePixelCount srcOffsetToROI_X, vImagePixelCount srcOffsetToROI_Y,
                                        uint32_t kernel_height, uint32_t kernel_width, const uint8_t* backgroundColor,
                                        vImage_Flags flags);
