#include "Platform/Graphics/Header/Accelerate.h"

#include <cstring>
#include <memory>
#include <new>

#include "Platform/Graphics/Header/Blur.h"

vImage_Error vImageBoxConvolve_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, void*,
                                        vImagePixelCount offX, vImagePixelCount offY, uint32_t kh, uint32_t kw,
                                        const uint8_t*, vImage_Flags flags) {
  if (src == nullptr || dest == nullptr || src->data == nullptr || dest->data == nullptr)
    return kvImageNullPointerArgument;
  if ((flags & kvImageEdgeExtend) == 0 || (flags & (kvImageCopyInPlace | kvImageBackgroundColorFill)) != 0)
    return kvImageInvalidEdgeStyle;
  if (kw % 2 == 0 || kh % 2 == 0 || kw > static_cast<uint32_t>(graphics::kMaxBoxSize) ||
      kh > static_cast<uint32_t>(graphics::kMaxBoxSize))
    return kvImageInvalidKernelSize;
  if (src->width == 0 || src->height == 0 || src->width > 32767 || src->height > 32767 ||
      src->rowBytes < src->width * 4 || dest->rowBytes < dest->width * 4)
    return kvImageUnsupportedConversion;
  if (offX >= src->width) return kvImageInvalidOffset_X;
  if (offY >= src->height) return kvImageInvalidOffset_Y;
  if (dest->width > src->width - offX || dest->height > src->height - offY) return kvImageRoiLargerThanInputBuffer;
  const graphics::ConstPixelRect s(static_cast<const uint8_t*>(src->data), static_cast<int>(src->width),
                                   static_cast<int>(src->height), src->rowBytes);
  const int w = static_cast<int>(dest->width), h = static_cast<int>(dest->height);
  if (offX == 0 && offY == 0 && dest->width == src->width && dest->height == src->height) {
    if (!graphics::BoxBlur(s, {static_cast<uint8_t*>(dest->data), w, h, dest->rowBytes}, static_cast<int>(kw),
                           static_cast<int>(kh), 1))
      return kvImageMemoryAllocationError;
    return kvImageNoError;
  }
  // A region: the whole source blurred, the region copied out, so pixels
  // around it still count.
  const size_t rb = src->width * 4;
  std::unique_ptr<uint8_t[]> all(new (std::nothrow) uint8_t[rb * src->height]);
  if (!all) return kvImageMemoryAllocationError;
  if (!graphics::BoxBlur(s, {all.get(), static_cast<int>(src->width), static_cast<int>(src->height), rb},
                         static_cast<int>(kw), static_cast<int>(kh), 1))
    return kvImageMemoryAllocationError;
  for (int y = 0; y < h; ++y)
    std::memcpy(static_cast<uint8_t*>(dest->data) + dest->rowBytes * y, all.get() + rb * (offY + y) + offX * 4,
                static_cast<size_t>(w) * 4);
  return kvImageNoError;
}
