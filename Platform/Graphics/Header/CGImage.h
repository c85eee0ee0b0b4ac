// CGImage: immutable pixels. Colour images are 32-bit BGRA, premultiplied
// (bitmap info 0x2002) or with the alpha byte ignored (0x2006); images of
// other byte orders are converted when made. Grey images and image masks
// hold one byte a pixel.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/CGGeometry.h"
#include "Platform/Foundation/Header/NSData.h"
#include "Platform/Graphics/Header/CGColor.h"

namespace graphics {
class ImageData;
}

enum CGImageAlphaInfo : uint32_t {
  kCGImageAlphaNone = 0,
  kCGImageAlphaPremultipliedLast = 1,
  kCGImageAlphaPremultipliedFirst = 2,
  kCGImageAlphaLast = 3,
  kCGImageAlphaFirst = 4,
  kCGImageAlphaNoneSkipLast = 5,
  kCGImageAlphaNoneSkipFirst = 6,
  kCGImageAlphaOnly = 7,
};

using CGBitmapInfo = uint32_t;
constexpr CGBitmapInfo kCGBitmapAlphaInfoMask = 0x1F;
constexpr CGBitmapInfo kCGBitmapFloatComponents = 1 << 8;
constexpr CGBitmapInfo kCGBitmapByteOrderMask = 0x7000;
constexpr CGBitmapInfo kCGBitmapByteOrderDefault = 0 << 12;
constexpr CGBitmapInfo kCGBitmapByteOrder16Little = 1 << 12;
constexpr CGBitmapInfo kCGBitmapByteOrder32Little = 2 << 12;
constexpr CGBitmapInfo kCGBitmapByteOrder16Big = 3 << 12;
constexpr CGBitmapInfo kCGBitmapByteOrder32Big = 4 << 12;

enum CGColorRenderingIntent : int32_t {
  kCGRenderingIntentDefault = 0,
  kCGRenderingIntentAbsoluteColorimetric,
  kCGRenderingIntentRelativeColorimetric,
  kCGRenderingIntentPerceptual,
  kCGRenderingIntentSaturation,
};

// Bytes an image is made from. The release callback runs once, when the
// provider is freed (after every image made from it).
using CGDataProviderReleaseDataCallback = void (*)(void* info, const void* data, size_t size);

class CGDataProvider : public NSObject {
  NS_CLASS(CGDataProvider, NSObject)

 public:
  ~CGDataProvider() override;
  const uint8_t* bytes() const { return bytes_; }
  size_t size() const { return size_; }

  // Kit-internal.
  static Ref<CGDataProvider> make(void* info, const void* data, size_t size, CGDataProviderReleaseDataCallback release);
  static Ref<CGDataProvider> make(const Ref<NSData>& data);

 private:
  const uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
  void* info_ = nullptr;
  CGDataProviderReleaseDataCallback release_ = nullptr;
  Ref<NSData> data_;
};
using CGDataProviderRef = Ref<CGDataProvider>;

CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback release);
CGDataProviderRef CGDataProviderCreateWithCFData(const Ref<NSData>& data);
Ref<NSData> CGDataProviderCopyData(const CGDataProviderRef& provider);
inline void CGDataProviderRelease(const CGDataProviderRef&) {}

class CGImage : public NSObject {
  NS_CLASS(CGImage, NSObject)

 public:
  size_t width() const;
  size_t height() const;
  size_t bitsPerComponent() const { return 8; }
  size_t bitsPerPixel() const;
  size_t bytesPerRow() const;
  CGBitmapInfo bitmapInfo() const;
  CGImageAlphaInfo alphaInfo() const { return static_cast<CGImageAlphaInfo>(bitmapInfo() & kCGBitmapAlphaInfoMask); }
  bool isMask() const { return mask_; }
  bool shouldInterpolate() const { return interpolate_; }
  CGColorSpaceRef colorSpace() const;
  Ref<NSString> description() const override;

  // Kit-internal.
  const std::shared_ptr<const graphics::ImageData>& pixels() const { return pixels_; }
  static Ref<CGImage> make(std::shared_ptr<const graphics::ImageData> pixels, bool mask = false,
                           bool interpolate = true);

 private:
  std::shared_ptr<const graphics::ImageData> pixels_;
  bool mask_ = false;
  bool interpolate_ = true;
  mutable CGDataProviderRef provider_;

  friend CGDataProviderRef CGImageGetDataProvider(const Ref<CGImage>& image);
};
using CGImageRef = Ref<CGImage>;

// 8 bits a component: 32-bit RGB (any byte order and alpha placement, with
// alpha premultiplied or not; non-premultiplied alpha is premultiplied), or
// 8-bit grey. The rows are read from the provider's bytes; BGRA layouts
// (0x2002, 0x2006) wrap them without copying and keep the provider alive.
// Nil for a zero side, a row stride shorter than a row, bytes too few for
// the rows, or a layout we do not draw.
CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel, size_t bytesPerRow,
                         const CGColorSpaceRef& space, CGBitmapInfo bitmapInfo, const CGDataProviderRef& provider,
                         const CGFloat* decode, bool shouldInterpolate, CGColorRenderingIntent intent);
// 8-bit samples where 0 paints and 255 leaves alone (1-bit masks are
// widened).
CGImageRef CGImageMaskCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                             size_t bytesPerRow, const CGDataProviderRef& provider, const CGFloat* decode,
                             bool shouldInterpolate);

// The adopting constructor: an image over BGRA pixels the caller allocated
// (bitmapInfo 0x2002 premultiplied, or 0x2006 alpha ignored), without a
// copy. `release` runs once, when the last holder of the pixels lets go.
// Nil, without calling `release`, for a null buffer, a zero side, a size
// whose bytes overflow, a stride shorter than a row or another layout: the
// buffer then stays the caller's.
CGImageRef CGImageCreateByAdoptingPixels(void* data, size_t width, size_t height, size_t bytesPerRow,
                                         CGBitmapInfo bitmapInfo, std::function<void(void* data)> release);

// The part of the image inside the rectangle (pixels, rounded outwards and
// clipped to the image), sharing its pixels; nil when nothing is left.
CGImageRef CGImageCreateWithImageInRect(const CGImageRef& image, CGRect rect);
// The image with the mask's coverage as its alpha: an image mask paints
// where its samples are 0; a grey image shows where it is white. The mask
// is scaled to the image. Nil for a colour mask.
CGImageRef CGImageCreateWithMask(const CGImageRef& image, const CGImageRef& mask);
CGImageRef CGImageCreateCopy(const CGImageRef& image);

size_t CGImageGetWidth(const CGImageRef& image);
size_t CGImageGetHeight(const CGImageRef& image);
size_t CGImageGetBitsPerComponent(const CGImageRef& image);
size_t CGImageGetBitsPerPixel(const CGImageRef& image);
size_t CGImageGetBytesPerRow(const CGImageRef& image);
CGBitmapInfo CGImageGetBitmapInfo(const CGImageRef& image);
CGImageAlphaInfo CGImageGetAlphaInfo(const CGImageRef& image);
CGColorSpaceRef CGImageGetColorSpace(const CGImageRef& image);
bool CGImageIsMask(const CGImageRef& image);
bool CGImageGetShouldInterpolate(const CGImageRef& image);
// The image's bytes as the rows above describe them (no copy).
CGDataProviderRef CGImageGetDataProvider(const CGImageRef& image);
inline void CGImageRelease(const CGImageRef&) {}
