#include "Classes/BaseModule/Categories/Header/UIImage_QVExtend.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Platform/Graphics/Header/Accelerate.h"
#include "Platform/Graphics/Header/CoreImage.h"
#include "Platform/Graphics/Header/UIBezierPath.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/Header/UIGraphics.h"

namespace UIImage_QVExtend {

namespace {

constexpr CGBitmapInfo kBGRAPremultiplied = kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst;
constexpr CGBitmapInfo kBGRXOpaque = kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst;

// w x h x 4 when it is at most the cap.
bool WorkBytes(uint64_t w, uint64_t h, uint64_t* bytes) {
  if (w == 0 || h == 0 || w > kMaxWorkBytes / 4 || h > kMaxWorkBytes / (4 * w)) return false;
  *bytes = w * h * 4;
  return true;
}

// A buffer of our own, or null when it cannot be had.
std::unique_ptr<uint8_t[]> NewBuffer(uint64_t bytes) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
}

// An image over a buffer of ours, which it frees.
Ref<UIImage> AdoptAtScaleOne(std::unique_ptr<uint8_t[]> buffer, size_t w, size_t h, CGBitmapInfo info) {
  auto cg = CGImageCreateByAdoptingPixels(buffer.get(), w, h, w * 4, info,
                                          [](void* p) { delete[] static_cast<uint8_t*>(p); });
  if (!cg) return nullptr;
  buffer.release();  // the image holds it now
  return UIImage::imageWithCGImage_scale_orientation(cg, 1, UIImageOrientationUp);
}

// The bitmap drawn upright into a BGRA premultiplied buffer of its pixel
// size; null past the cap or when the memory cannot be had.
std::unique_ptr<uint8_t[]> DrawnPixels(const CGImageRef& cg, size_t* w, size_t* h) {
  *w = CGImageGetWidth(cg);
  *h = CGImageGetHeight(cg);
  uint64_t bytes = 0;
  if (!WorkBytes(*w, *h, &bytes)) return nullptr;
  auto buffer = NewBuffer(bytes);
  if (!buffer) return nullptr;
  std::fill_n(buffer.get(), bytes, uint8_t{0});
  auto ctx = CGBitmapContextCreate(buffer.get(), *w, *h, 8, *w * 4, CGColorSpaceCreateDeviceRGB(), kBGRAPremultiplied);
  if (!ctx) return nullptr;
  CGContextDrawImage(ctx, CGRectMake(0, 0, static_cast<CGFloat>(*w), static_cast<CGFloat>(*h)), cg);
  return buffer;
}

// An image context of the size pushed by this call, or nil (too small or
// too big: nothing was pushed, and any outer context is left alone).
CGContextRef BeginContext(CGSize size, bool opaque, CGFloat scale) {
  CGContextRef before = UIGraphicsGetCurrentContext();
  UIGraphicsBeginImageContextWithOptions(size, opaque, scale);
  CGContextRef now = UIGraphicsGetCurrentContext();
  if (!now || now == before) return nullptr;
  return now;
}

Ref<UIImage> EndContext() {
  Ref<UIImage> image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

bool Turned(UIImageOrientation o) {
  return o == UIImageOrientationLeft || o == UIImageOrientationRight || o == UIImageOrientationLeftMirrored ||
         o == UIImageOrientationRightMirrored;
}

}  // namespace

Ref<UIImage> imageWithBgra8888Data_width_height_hasAlpha(uint8_t* data, uint64_t width, uint64_t height,
                                                          bool hasAlpha) {
  if (!data || width == 0 || height == 0) return nullptr;
  // width x height x 4 must fit a size_t; the kit checks its own caps.
  constexpr uint64_t kMax = std::numeric_limits<size_t>::max();
  if (width > kMax / 4 || height > kMax / (width * 4)) return nullptr;
  // Disarmed if the image cannot be made after all, so the buffer then
  // stays the caller's and is never freed twice.
  auto armed = std::make_shared<std::atomic<bool>>(true);
  auto cg = CGImageCreateByAdoptingPixels(data, static_cast<size_t>(width), static_cast<size_t>(height),
                                          static_cast<size_t>(width * 4), hasAlpha ? kBGRAPremultiplied : kBGRXOpaque,
                                          [armed](void* p) {
                                            if (armed->load()) delete[] static_cast<uint8_t*>(p);
                                          });
  if (!cg) return nullptr;
  auto image = UIImage::imageWithCGImage_scale_orientation(cg, UIGraphicsGetMainScreenScale(), UIImageOrientationUp);
  if (!image) armed->store(false);
  return image;
}

Ref<UIImage> imageWithVerticalImages(const Ref<NSArray>& images) {
  if (!images) return nullptr;
  CGFloat width = 0, height = 0, scale = 0;
  for (const id& o : *images) {
    auto image = as<UIImage>(o);
    if (!image) continue;
    const CGSize s = image->size();
    width = std::max(width, s.width);
    height += s.height;
    scale = std::max(scale, image->scale());
  }
  if (scale == 0 || width == 0 || height == 0) return nullptr;
  if (!BeginContext(CGSizeMake(width, height), false, scale)) return nullptr;
  CGFloat y = 0;
  for (const id& o : *images) {
    auto image = as<UIImage>(o);
    if (!image) continue;
    const CGSize s = image->size();
    image->drawInRect(CGRectMake(0, y, s.width, s.height));
    y += s.height;
  }
  return EndContext();
}

Ref<UIImage> qvMaskedImageNamed_color(const Ref<NSString>& name, const Ref<UIColor>& color) {
  return name ? qvMaskedImageWithColor(UIImage::imageNamed(name), color) : nullptr;
}

Ref<UIImage> imageWithColor(const Ref<UIColor>& color) {
  if (!color) return nullptr;
  auto ctx = BeginContext(CGSizeMake(1, 1), false, 1);
  if (!ctx) return nullptr;
  CGContextSetFillColorWithColor(ctx, color->CGColor());
  CGContextFillRect(ctx, CGRectMake(0, 0, 1, 1));
  return EndContext();
}

Ref<UIImage> imageWithColor_size_radius(const Ref<UIColor>& color, CGSize size, CGFloat radius) {
  if (!color) return nullptr;
  return qvDrawImageWithSize_drawingBlock(size, [&](const CGContextRef& ctx, CGSize s) {
    CGContextSetFillColorWithColor(ctx, color->CGColor());
    CGContextAddPath(ctx, UIBezierPath::bezierPathWithRoundedRect_cornerRadius(CGRectMake(0, 0, s.width, s.height),
                                                                               radius)->CGPath());
    CGContextFillPath(ctx);
  });
}

Ref<UIImage> imageWithStrokeColor_size_radius(const Ref<UIColor>& color, CGSize size, CGFloat radius) {
  return imageWithStrokeColor_size_radius_lineWidth(color, size, radius, 1 / UIGraphicsGetMainScreenScale());
}

Ref<UIImage> imageWithStrokeColor_size_radius_lineWidth(const Ref<UIColor>& color, CGSize size, CGFloat radius,
                                                        CGFloat lineWidth) {
  if (!color) return nullptr;
  return qvDrawImageWithSize_drawingBlock(size, [&](const CGContextRef& ctx, CGSize s) {
    CGContextSetStrokeColorWithColor(ctx, color->CGColor());
    CGContextSetLineWidth(ctx, lineWidth);
    CGContextAddPath(ctx, UIBezierPath::bezierPathWithRoundedRect_cornerRadius(
                              CGRectMake(0.5, 0.5, s.width - 1, s.height - 1), radius)->CGPath());
    CGContextStrokePath(ctx);
  });
}

Ref<UIImage> qvDrawLineWithColor_size(const Ref<UIColor>& color, CGSize size) {
  if (!color) return nullptr;
  auto ctx = BeginContext(size, false, 1);
  if (!ctx) return nullptr;
  CGContextSetStrokeColorWithColor(ctx, color->CGColor());
  CGContextMoveToPoint(ctx, 0, 0);
  CGContextAddLineToPoint(ctx, size.width, size.height);
  CGContextStrokePath(ctx);
  return EndContext();
}

Ref<UIImage> qvDrawImageWithSize_drawingBlock(CGSize size, const DrawingBlock& block) {
  auto ctx = BeginContext(size, false, UIGraphicsGetMainScreenScale());
  if (!ctx) return nullptr;
  if (block) block(ctx, size);
  return EndContext();
}

Ref<UIImage> resizedImageToShare(const Ref<UIImage>& image) {
  if (!image) return nullptr;
  const CGSize s = image->size();
  if (s.width == 0 || s.height == 0 || (s.width <= 600 && s.height <= 800)) return image;
  const CGFloat factor = std::min(600 / s.width, 800 / s.height);
  return qvResizedImage_interpolationQuality(
      image, CGSizeMake(std::trunc(s.width * factor), std::trunc(s.height * factor)), kCGInterpolationHigh);
}

Ref<UIImage> qvMaskedImageWithColor(const Ref<UIImage>& image, const Ref<UIColor>& color) {
  if (!image || !color) return nullptr;
  const CGSize s = image->size();
  auto ctx = BeginContext(s, false, image->scale());
  if (!ctx) return nullptr;
  const CGRect all = CGRectMake(0, 0, s.width, s.height);
  image->drawInRect(all);
  CGContextSetFillColorWithColor(ctx, color->CGColor());
  CGContextSetBlendMode(ctx, kCGBlendModeSourceAtop);
  CGContextFillRect(ctx, all);
  return EndContext();
}

CGAffineTransform transformForOrientation(const Ref<UIImage>& image, CGSize newSize) {
  CGAffineTransform t = CGAffineTransformIdentity;
  if (!image) return t;
  const CGFloat W = newSize.width, H = newSize.height;
  switch (image->imageOrientation()) {
    case UIImageOrientationDown:
    case UIImageOrientationDownMirrored:
      t = CGAffineTransformRotate(CGAffineTransformTranslate(t, W, H), M_PI);
      break;
    case UIImageOrientationLeft:
    case UIImageOrientationLeftMirrored:
      t = CGAffineTransformRotate(CGAffineTransformTranslate(t, W, 0), M_PI_2);
      break;
    case UIImageOrientationRight:
    case UIImageOrientationRightMirrored:
      t = CGAffineTransformRotate(CGAffineTransformTranslate(t, 0, H), -M_PI_2);
      break;
    default:
      break;
  }
  switch (image->imageOrientation()) {
    case UIImageOrientationUpMirrored:
    case UIImageOrientationDownMirrored:
      t = CGAffineTransformScale(CGAffineTransformTranslate(t, W, 0), -1, 1);
      break;
    case UIImageOrientationLeftMirrored:
    case UIImageOrientationRightMirrored:
      t = CGAffineTransformScale(CGAffineTransformTranslate(t, H, 0), -1, 1);
      break;
    default:
      break;
  }
  return t;
}

Ref<UIImage> qvResizedImage_interpolationQuality(const Ref<UIImage>& image, CGSize newSize,
                                                 CGInterpolationQuality quality) {
  if (!image || !image->CGImage()) return nullptr;
  // The whole bitmap, in its own pixels.
  const CGRect all = CGRectMake(0, 0, static_cast<CGFloat>(CGImageGetWidth(image->CGImage())),
                                static_cast<CGFloat>(CGImageGetHeight(image->CGImage())));
  return qvResizedImage_fromRect_interpolationQuality(image, newSize, all, quality);
}

Ref<UIImage> qvResizedImage_fromRect_interpolationQuality(const Ref<UIImage>& image, CGSize newSize,
                                                          CGRect fromRect, CGInterpolationQuality quality) {
  if (!image) return nullptr;
  return qvResizedImage_fromRect_transform_drawTransposed_interpolationQuality(
      image, newSize, fromRect, transformForOrientation(image, newSize), Turned(image->imageOrientation()), quality);
}

Ref<UIImage> qvResizedImage_fromRect_transform_drawTransposed_interpolationQuality(
    const Ref<UIImage>& image, CGSize newSize, CGRect fromRect, CGAffineTransform transform, bool transpose,
    CGInterpolationQuality quality) {
  if (!image || !image->CGImage()) return nullptr;
  if (!std::isfinite(newSize.width) || !std::isfinite(newSize.height)) return nullptr;
  const CGRect newRect = CGRectIntegral(CGRectMake(0, 0, newSize.width, newSize.height));
  if (!(newRect.size.width >= 1) || !(newRect.size.height >= 1)) return nullptr;
  const CGRect transposedRect = CGRectMake(0, 0, newRect.size.height, newRect.size.width);
  auto part = CGImageCreateWithImageInRect(image->CGImage(), fromRect);
  if (!part) return nullptr;
  uint64_t bytes = 0;
  const auto w = static_cast<uint64_t>(newRect.size.width), h = static_cast<uint64_t>(newRect.size.height);
  if (!WorkBytes(w, h, &bytes)) return nullptr;
  auto buffer = NewBuffer(bytes);
  if (!buffer) return nullptr;
  std::fill_n(buffer.get(), bytes, uint8_t{0});
  auto ctx = CGBitmapContextCreate(buffer.get(), w, h, 8, w * 4, CGColorSpaceCreateDeviceRGB(), kBGRAPremultiplied);
  if (!ctx) return nullptr;
  CGContextConcatCTM(ctx, transform);
  CGContextSetInterpolationQuality(ctx, quality);
  CGContextDrawImage(ctx, transpose ? transposedRect : newRect, part);
  ctx.reset();
  return AdoptAtScaleOne(std::move(buffer), w, h, kBGRAPremultiplied);
}

Ref<UIImage> qvCroppedImage(const Ref<UIImage>& image, CGRect rect) {
  if (!image || !image->CGImage()) return nullptr;
  const CGFloat scale = image->scale();
  const CGRect r = CGRectStandardize(
      CGRectMake(rect.origin.x * scale, rect.origin.y * scale, rect.size.width * scale, rect.size.height * scale));
  // The upright image's size in the same pixels as the rectangle.
  const CGFloat W = image->size().width * scale, H = image->size().height * scale;
  auto map = [&](CGFloat x, CGFloat y) -> CGPoint {
    switch (image->imageOrientation()) {
      case UIImageOrientationDown:
        return CGPointMake(W - x, H - y);
      case UIImageOrientationLeft:
        return CGPointMake(H - y, x);
      case UIImageOrientationRight:
        return CGPointMake(y, W - x);
      default:
        return CGPointMake(x, y);
    }
  };
  const CGPoint a = map(CGRectGetMinX(r), CGRectGetMinY(r)), b = map(CGRectGetMaxX(r), CGRectGetMaxY(r));
  const CGRect box = CGRectMake(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
  auto part = CGImageCreateWithImageInRect(image->CGImage(), box);
  if (!part) return nullptr;
  return UIImage::imageWithCGImage_scale_orientation(part, scale, image->imageOrientation());
}

Ref<UIImage> qvLeftHalfImage(const Ref<UIImage>& image) {
  if (!image) return nullptr;
  const CGSize s = image->size();
  return qvCroppedImage(image, CGRectMake(0, 0, s.width / 2, s.height));
}

Ref<UIImage> qvRightHalfImage(const Ref<UIImage>& image) {
  if (!image) return nullptr;
  const CGSize s = image->size();
  return qvCroppedImage(image, CGRectMake(s.width / 2, 0, s.width / 2, s.height));
}

void qvWritePNGToFile(const Ref<UIImage>& image, const Ref<NSString>& path) {
  if (!image || !path || !path->length()) return;
  auto data = UIImagePNGRepresentation(image);
  if (!data) return;
  QVUtility::createDirectoryForFile(path);
  data->writeToFile_atomically(path, true);
}

Ref<UIImage> getBluredImage(const Ref<UIImage>& image, CGFloat radius) {
  if (!image || !image->CGImage()) return nullptr;
  auto names = CIFilter::filterNamesInCategory(kCICategoryBlur);
  auto first = names ? as<NSString>(names->firstObject()) : nullptr;
  auto filter = first ? CIFilter::filterWithName(first) : nullptr;
  if (!filter) return image;
  filter->setValue_forKey(CIImage::imageWithCGImage(image->CGImage()), kCIInputImageKey);
  filter->setValue_forKey(box(static_cast<float>(radius)), kCIInputRadiusKey);
  auto out = filter->outputImage();
  if (!out) return nullptr;
  // The bitmap's own extent, so an image of scale 2 keeps all of itself.
  const CGRect extent = CGRectMake(0, 0, static_cast<CGFloat>(CGImageGetWidth(image->CGImage())),
                                   static_cast<CGFloat>(CGImageGetHeight(image->CGImage())));
  return UIImage::imageWithCIImage(out->imageByCroppingToRect(extent));
}

Ref<UIImage> getBluredImageWithoutCIImage(const Ref<UIImage>& image, CGFloat radius) {
  if (radius == 0) return nullptr;
  auto blurred = getBluredImage(image, radius);
  if (!blurred) return nullptr;
  const CGSize s = blurred->size();
  if (!BeginContext(s, false, 1)) return nullptr;
  blurred->drawInRect(CGRectMake(0, 0, s.width, s.height));
  return EndContext();
}

Ref<UIImage> boxblurImageWithBlur(const Ref<UIImage>& image, CGFloat blur) {
  if (!image || !image->CGImage()) return nullptr;
  if (!(blur >= 0 && blur <= 1)) blur = 0.5;  // above 1, below 0 or NaN: a box of 25
  const uint32_t boxSize = static_cast<uint32_t>(blur * 50) | 1u;
  size_t w = 0, h = 0;
  auto source = DrawnPixels(image->CGImage(), &w, &h);
  if (!source) {
    NSLog("No pixelbuffer");
    return nullptr;
  }
  auto output = NewBuffer(static_cast<uint64_t>(w) * h * 4);
  if (!output) {
    NSLog("No pixelbuffer");
    return nullptr;
  }
  vImage_Buffer in{source.get(), h, w, w * 4};
  vImage_Buffer out{output.get(), h, w, w * 4};
  vImage_Error error = vImageBoxConvolve_ARGB8888(&in, &out, nullptr, 0, 0, boxSize, boxSize, nullptr, kvImageEdgeExtend);
  if (error != kvImageNoError) {
    NSLog("error from convolution %ld", error);
    std::fill_n(output.get(), static_cast<size_t>(w) * h * 4, uint8_t{0});
  }
  // The fourth byte of each pixel is skipped: the blurred copy is opaque.
  return AdoptAtScaleOne(std::move(output), w, h, kBGRXOpaque);
}

Ref<UIImage> getGrayImage(const Ref<UIImage>& image) {
  if (!image || !image->CGImage()) return nullptr;
  size_t w = 0, h = 0;
  auto pixels = DrawnPixels(image->CGImage(), &w, &h);
  if (!pixels) return nullptr;
  uint8_t* p = pixels.get();
  for (size_t i = 0, n = w * h; i < n; ++i, p += 4) {
    // Memory order blue, green, red, alpha; premultiplied as drawn.
    const double v = 0.2 * p[2] + 0.5 * p[1] + 0.1 * p[0] + 40.8;
    // No component above alpha, so the copy stays valid premultiplied.
    const auto g = static_cast<uint8_t>(std::min<double>(std::clamp(std::trunc(v), 0.0, 255.0), p[3]));
    p[0] = p[1] = p[2] = g;
  }
  return AdoptAtScaleOne(std::move(pixels), w, h, kBGRAPremultiplied);
}

}  // namespace UIImage_QVExtend
