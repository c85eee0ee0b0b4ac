#include "Platform/Graphics/Header/CGImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Foundation/Header/NSString.h"
#include "Platform/Graphics/ImageData.h"

using graphics::ImageData;
using graphics::PixelLayout;

CGDataProvider::~CGDataProvider() {
  if (release_ != nullptr) release_(info_, bytes_, size_);
}

Ref<CGDataProvider> CGDataProvider::make(void* info, const void* data, size_t size,
                                         CGDataProviderReleaseDataCallback release) {
  auto p = CGDataProvider::alloc();
  p->info_ = info;
  p->bytes_ = static_cast<const uint8_t*>(data);
  p->size_ = size;
  p->release_ = release;
  return p;
}

Ref<CGDataProvider> CGDataProvider::make(const Ref<NSData>& data) {
  auto p = CGDataProvider::alloc();
  p->data_ = data;
  if (data) {
    p->bytes_ = static_cast<const uint8_t*>(data->bytes());
    p->size_ = data->length();
  }
  return p;
}

CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback release) {
  return CGDataProvider::make(info, data, size, release);
}

CGDataProviderRef CGDataProviderCreateWithCFData(const Ref<NSData>& data) {
  if (!data) return nullptr;
  return CGDataProvider::make(data);
}

Ref<NSData> CGDataProviderCopyData(const CGDataProviderRef& provider) {
  if (!provider) return nullptr;
  return NSData::dataWithBytes_length(provider->bytes(), provider->size());
}

// ---- CGImage ----------------------------------------------------------------

Ref<CGImage> CGImage::make(std::shared_ptr<const ImageData> pixels, bool mask, bool interpolate) {
  if (!pixels) return nullptr;
  auto i = CGImage::alloc();
  i->pixels_ = std::move(pixels);
  i->mask_ = mask;
  i->interpolate_ = interpolate;
  return i;
}

size_t CGImage::width() const { return static_cast<size_t>(pixels_->width()); }
size_t CGImage::height() const { return static_cast<size_t>(pixels_->height()); }
size_t CGImage::bitsPerPixel() const { return pixels_->layout() == PixelLayout::kGray ? 8 : 32; }
size_t CGImage::bytesPerRow() const { return pixels_->rowBytes(); }

CGBitmapInfo CGImage::bitmapInfo() const {
  switch (pixels_->layout()) {
    case PixelLayout::kBGRA:
      return kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst;
    case PixelLayout::kBGRX:
      return kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst;
    case PixelLayout::kGray:
      return kCGImageAlphaNone;
  }
  return 0;
}

CGColorSpaceRef CGImage::colorSpace() const {
  if (mask_) return nullptr;
  return pixels_->layout() == PixelLayout::kGray ? CGColorSpaceCreateDeviceGray() : CGColorSpaceCreateDeviceRGB();
}

Ref<NSString> CGImage::description() const {
  char buf[96];
  std::snprintf(buf, sizeof buf, "<CGImage %zux%zu info 0x%x%s>", width(), height(), bitmapInfo(),
                mask_ ? " mask" : "");
  return nsstr(buf);
}

namespace {

// Where red, green, blue and alpha sit in a 4-byte pixel, -1 for none.
struct Order {
  int r, g, b, a;
  bool premultiplied;
};

bool ByteOrderOf(CGBitmapInfo info, Order* o) {
  const uint32_t alpha = info & kCGBitmapAlphaInfoMask;
  const uint32_t order = info & kCGBitmapByteOrderMask;
  if ((info & kCGBitmapFloatComponents) != 0) return false;
  if (order != kCGBitmapByteOrderDefault && order != kCGBitmapByteOrder32Big && order != kCGBitmapByteOrder32Little)
    return false;
  const bool little = order == kCGBitmapByteOrder32Little;
  bool first;
  switch (alpha) {
    case kCGImageAlphaPremultipliedFirst:
    case kCGImageAlphaFirst:
    case kCGImageAlphaNoneSkipFirst:
      first = true;
      break;
    case kCGImageAlphaPremultipliedLast:
    case kCGImageAlphaLast:
    case kCGImageAlphaNoneSkipLast:
      first = false;
      break;
    default:
      return false;
  }
  // Word order is A R G B (alpha first) or R G B A (alpha last); big-endian
  // words (the default) lie in memory in that order, little-endian reversed.
  auto pos = [&](int wordIndex) { return little ? 3 - wordIndex : wordIndex; };
  if (first) {
    o->a = pos(0), o->r = pos(1), o->g = pos(2), o->b = pos(3);
  } else {
    o->r = pos(0), o->g = pos(1), o->b = pos(2), o->a = pos(3);
  }
  if (alpha == kCGImageAlphaNoneSkipFirst || alpha == kCGImageAlphaNoneSkipLast) o->a = -1;
  o->premultiplied = alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaPremultipliedLast;
  return true;
}

// 32-bit rows of any order into BGRA (premultiplied) or BGRX.
std::shared_ptr<ImageData> Convert32(const uint8_t* src, int w, int h, size_t rb, const Order& o) {
  auto d = ImageData::Allocate(w, h, o.a < 0 ? PixelLayout::kBGRX : PixelLayout::kBGRA);
  if (!d) return nullptr;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = src + rb * y;
    uint8_t* t = d->row(y);
    for (int x = 0; x < w; ++x, s += 4, t += 4) {
      const uint32_t a = o.a < 0 ? 255 : s[o.a];
      uint32_t r = s[o.r], g = s[o.g], b = s[o.b];
      if (!o.premultiplied && a != 255) {
        r = graphics::Mul255(r, a), g = graphics::Mul255(g, a), b = graphics::Mul255(b, a);
      } else if (o.premultiplied) {
        // Premultiplied colour never exceeds its alpha.
        r = std::min(r, a), g = std::min(g, a), b = std::min(b, a);
      }
      t[0] = static_cast<uint8_t>(b), t[1] = static_cast<uint8_t>(g), t[2] = static_cast<uint8_t>(r);
      t[3] = static_cast<uint8_t>(a);
    }
  }
  return d;
}

bool ProviderHolds(const CGDataProviderRef& provider, size_t width, size_t height, size_t bytesPerPixel,
                   size_t bytesPerRow) {
  if (!provider || provider->bytes() == nullptr) return false;
  if (width == 0 || height == 0 || bytesPerRow < width * bytesPerPixel) return false;
  if (!graphics::SizeFits(width, height, graphics::PixelLayout::kGray, bytesPerRow)) return false;
  const uint64_t need = static_cast<uint64_t>(bytesPerRow) * (height - 1) + width * bytesPerPixel;
  return need <= provider->size();
}

}  // namespace

CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel, size_t bytesPerRow,
                         const CGColorSpaceRef& space, CGBitmapInfo bitmapInfo, const CGDataProviderRef& provider,
                         const CGFloat*, bool shouldInterpolate, CGColorRenderingIntent) {
  if (!space || bitsPerComponent != 8) return nullptr;
  const int w = static_cast<int>(std::min<size_t>(width, graphics::kMaxSide + 1));
  const int h = static_cast<int>(std::min<size_t>(height, graphics::kMaxSide + 1));
  const uint8_t* bytes = provider ? provider->bytes() : nullptr;
  if (space->model() == kCGColorSpaceModelMonochrome) {
    if (bitsPerPixel != 8 || (bitmapInfo & kCGBitmapAlphaInfoMask) != kCGImageAlphaNone) return nullptr;
    if (!ProviderHolds(provider, width, height, 1, bytesPerRow)) return nullptr;
    CGDataProviderRef keep = provider;
    auto d = ImageData::Wrap(const_cast<uint8_t*>(bytes), w, h, bytesPerRow, PixelLayout::kGray, [keep] {});
    return CGImage::make(std::move(d), false, shouldInterpolate);
  }
  if (space->model() != kCGColorSpaceModelRGB) return nullptr;
  if (bitsPerPixel == 24 && (bitmapInfo & kCGBitmapAlphaInfoMask) == kCGImageAlphaNone) {
    if (!ProviderHolds(provider, width, height, 3, bytesPerRow)) return nullptr;
    auto d = ImageData::Allocate(w, h, PixelLayout::kBGRX);
    if (!d) return nullptr;
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = bytes + bytesPerRow * y;
      uint8_t* t = d->row(y);
      for (int x = 0; x < w; ++x, s += 3, t += 4) t[0] = s[2], t[1] = s[1], t[2] = s[0], t[3] = 255;
    }
    return CGImage::make(std::move(d), false, shouldInterpolate);
  }
  Order o;
  if (bitsPerPixel != 32 || !ByteOrderOf(bitmapInfo, &o)) return nullptr;
  if (!ProviderHolds(provider, width, height, 4, bytesPerRow)) return nullptr;
  const bool bgra = o.b == 0 && o.g == 1 && o.r == 2;
  if (bgra && (o.a < 0 || o.premultiplied)) {
    CGDataProviderRef keep = provider;
    auto d = ImageData::Wrap(const_cast<uint8_t*>(bytes), w, h, bytesPerRow,
                             o.a < 0 ? PixelLayout::kBGRX : PixelLayout::kBGRA, [keep] {});
    if (d) return CGImage::make(std::move(d), false, shouldInterpolate);
  }
  return CGImage::make(Convert32(bytes, w, h, bytesPerRow, o), false, shouldInterpolate);
}

CGImageRef CGImageMaskCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                             size_t bytesPerRow, const CGDataProviderRef& provider, const CGFloat* decode,
                             bool shouldInterpolate) {
  if (bitsPerComponent != bitsPerPixel || (bitsPerComponent != 8 && bitsPerComponent != 1)) return nullptr;
  if (!ProviderHolds(provider, bitsPerComponent == 8 ? width : (width + 7) / 8, height, 1, bytesPerRow))
    return nullptr;
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  auto d = ImageData::Allocate(w, h, PixelLayout::kGray);
  if (!d) return nullptr;
  // Stored as coverage: 255 paints. A decode of [1 0] swaps the sense.
  const bool inverted = decode != nullptr && decode[0] > decode[1];
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = provider->bytes() + bytesPerRow * y;
    uint8_t* t = d->row(y);
    for (int x = 0; x < w; ++x) {
      const uint8_t v = bitsPerComponent == 8 ? s[x] : ((s[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
      t[x] = inverted ? v : static_cast<uint8_t>(255 - v);
    }
  }
  return CGImage::make(std::move(d), true, shouldInterpolate);
}

CGImageRef CGImageCreateByAdoptingPixels(void* data, size_t width, size_t height, size_t bytesPerRow,
                                         CGBitmapInfo bitmapInfo, std::function<void(void* data)> release) {
  if (data == nullptr || width == 0 || height == 0) return nullptr;
  PixelLayout layout;
  if (bitmapInfo == (kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst))
    layout = PixelLayout::kBGRA;
  else if (bitmapInfo == (kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst))
    layout = PixelLayout::kBGRX;
  else
    return nullptr;
  // The size checks come first, so that a refusal leaves the buffer alone.
  if (width > static_cast<size_t>(graphics::kMaxSide) || height > static_cast<size_t>(graphics::kMaxSide) ||
      !graphics::SizeFits(width, height, layout, bytesPerRow))
    return nullptr;
  auto d = ImageData::Wrap(static_cast<uint8_t*>(data), static_cast<int>(width), static_cast<int>(height),
                           bytesPerRow, layout, [data, release = std::move(release)] {
                             if (release) release(data);
                           });
  return CGImage::make(std::move(d));
}

CGImageRef CGImageCreateWithImageInRect(const CGImageRef& image, CGRect rect) {
  if (!image) return nullptr;
  rect = CGRectStandardize(rect);
  if (!std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y) || !std::isfinite(rect.size.width) ||
      !std::isfinite(rect.size.height))
    return nullptr;
  const double x0 = std::floor(rect.origin.x), y0 = std::floor(rect.origin.y);
  const double x1 = std::ceil(rect.origin.x + rect.size.width), y1 = std::ceil(rect.origin.y + rect.size.height);
  auto clampI = [](double v) { return static_cast<int>(std::clamp(v, -1.0, static_cast<double>(graphics::kMaxSide) + 1)); };
  auto d = image->pixels()->sub(clampI(x0), clampI(y0), clampI(x1) - clampI(x0), clampI(y1) - clampI(y0));
  return CGImage::make(std::move(d), image->isMask(), image->shouldInterpolate());
}

CGImageRef CGImageCreateWithMask(const CGImageRef& image, const CGImageRef& mask) {
  if (!image || !mask || image->isMask()) return nullptr;
  const auto& m = mask->pixels();
  if (m->layout() != PixelLayout::kGray) return nullptr;
  const auto& src = image->pixels();
  const int w = src->width(), h = src->height();
  auto d = ImageData::Allocate(w, h, PixelLayout::kBGRA);
  if (!d) return nullptr;
  cairo_surface_t* out = cairo_image_surface_create_for_data(d->data(), CAIRO_FORMAT_ARGB32, w, h,
                                                             static_cast<int>(d->rowBytes()));
  cairo_t* cr = cairo_create(out);
  cairo_set_source_surface(cr, src->surface(), 0, 0);
  // The mask stretched over the image; a grey image's samples are coverage
  // already, an image mask's were inverted when it was made.
  cairo_pattern_t* mp = cairo_pattern_create_for_surface(m->coverage());
  cairo_matrix_t mm;
  cairo_matrix_init_scale(&mm, static_cast<double>(m->width()) / w, static_cast<double>(m->height()) / h);
  cairo_pattern_set_matrix(mp, &mm);
  cairo_pattern_set_filter(mp, CAIRO_FILTER_GOOD);
  cairo_mask(cr, mp);
  cairo_pattern_destroy(mp);
  cairo_destroy(cr);
  cairo_surface_finish(out);
  cairo_surface_destroy(out);
  return CGImage::make(std::move(d), false, image->shouldInterpolate());
}

CGImageRef CGImageCreateCopy(const CGImageRef& image) {
  if (!image) return nullptr;
  return CGImage::make(image->pixels(), image->isMask(), image->shouldInterpolate());
}

size_t CGImageGetWidth(const CGImageRef& image) { return image ? image->width() : 0; }
size_t CGImageGetHeight(const CGImageRef& image) { return image ? image->height() : 0; }
size_t CGImageGetBitsPerComponent(const CGImageRef& image) { return image ? image->bitsPerComponent() : 0; }
size_t CGImageGetBitsPerPixel(const CGImageRef& image) { return image ? image->bitsPerPixel() : 0; }
size_t CGImageGetBytesPerRow(const CGImageRef& image) { return image ? image->bytesPerRow() : 0; }
CGBitmapInfo CGImageGetBitmapInfo(const CGImageRef& image) { return image ? image->bitmapInfo() : 0; }
CGImageAlphaInfo CGImageGetAlphaInfo(const CGImageRef& image) {
  return image ? image->alphaInfo() : kCGImageAlphaNone;
}
CGColorSpaceRef CGImageGetColorSpace(const CGImageRef& image) { return image ? image->colorSpace() : nullptr; }
bool CGImageIsMask(const CGImageRef& image) { return image && image->isMask(); }
bool CGImageGetShouldInterpolate(const CGImageRef& image) { return image && image->shouldInterpolate(); }

CGDataProviderRef CGImageGetDataProvider(const CGImageRef& image) {
  if (!image) return nullptr;
  if (!image->provider_) {
    std::shared_ptr<const ImageData> keep = image->pixels();
    const auto span = keep->bytes();
    auto data = NSData::dataWithBytesNoCopy_length_deallocator(const_cast<uint8_t*>(span.data()), span.size(),
                                                               [keep](void*, NSUInteger) {});
    image->provider_ = CGDataProvider::make(data);
  }
  return image->provider_;
}
