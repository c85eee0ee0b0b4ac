#include "Classes/EngineBridge/Header/QVPageBuffer.h"

#include <cstring>
#include <new>

#include "Platform/Graphics/Header/CGImage.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"

namespace {
// kCGImageAlphaPremultipliedFirst and kCGImageAlphaNoneSkipFirst with the
// little-endian byte order: blue, green, red, alpha in memory.
constexpr CGBitmapInfo kPremultiplied = 0x2002;
constexpr CGBitmapInfo kAlphaIgnored = 0x2006;
}  // namespace

std::unique_ptr<QVPageBuffer> QVPageBuffer::make(int64_t width, int64_t height) { return make(width, height, 0); }

std::unique_ptr<QVPageBuffer> QVPageBuffer::make(int64_t width, int64_t height, uint8_t fill) {
  if (width <= 0 || height <= 0) return nullptr;
  // Each side is at most kMaxPixels, so the product cannot overflow.
  if (static_cast<uint64_t>(width) > kMaxPixels || static_cast<uint64_t>(height) > kMaxPixels ||
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxPixels)
    return nullptr;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[bytes]);
  if (!pixels) return nullptr;
  std::memset(pixels.get(), fill, bytes);
  return std::unique_ptr<QVPageBuffer>(new QVPageBuffer(width, height, std::move(pixels)));
}

QV_BITMAP QVPageBuffer::bitmap(int32_t dpi) const {
  return QV_BITMAP{width_, height_, QV_PIXEL_ARGB32, rowBytes(), dpi > 0 ? dpi : 1, pixels_.get()};
}

Ref<UIImage> QVPageBuffer::imageFrom(std::unique_ptr<QVPageBuffer> buffer, bool hasAlpha) {
  if (!buffer) return nullptr;
  uint8_t* pixels = buffer->pixels_.get();
  CGImageRef image = CGImageCreateByAdoptingPixels(
      pixels, static_cast<size_t>(buffer->width_), static_cast<size_t>(buffer->height_),
      static_cast<size_t>(buffer->rowBytes()), hasAlpha ? kPremultiplied : kAlphaIgnored,
      [](void* data) { delete[] static_cast<uint8_t*>(data); });
  // Refused: the pixels are still ours and go with the buffer.
  if (!image) return nullptr;
  buffer->pixels_.release();
  return UIImage::imageWithCGImage_scale_orientation(image, UIGraphicsGetMainScreenScale(),
                                                     UIImageOrientationUp);
}
