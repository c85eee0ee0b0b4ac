#include "Platform/Graphics/ImageData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Platform/ImageCodecs/Header/ImageCodecs.h"

namespace graphics {

bool SizeFits(uint64_t width, uint64_t height, PixelLayout layout, uint64_t rowBytes) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return false;
  const uint64_t row = width * BytesPerPixel(layout);
  if (rowBytes != 0 && rowBytes < row) return false;
  const uint64_t stride = rowBytes != 0 ? rowBytes : row;
  // A stride may pad rows, but the pixels themselves stay within the cap.
  return width * height * 4 <= kMaxBytes && stride * (height - 1) + row <= (kMaxBytes << 1);
}

std::shared_ptr<ImageData> ImageData::Wrap(uint8_t* data, int width, int height, size_t rowBytes, PixelLayout layout,
                                           std::function<void()> release) {
  if (data == nullptr || width <= 0 || height <= 0 || !SizeFits(width, height, layout, rowBytes)) return nullptr;
  // Cairo draws 32-bit rows in place only from 4-byte aligned rows.
  if (layout != PixelLayout::kGray &&
      (rowBytes % 4 != 0 || reinterpret_cast<uintptr_t>(data) % 4 != 0))
    return nullptr;
  std::shared_ptr<ImageData> d(new ImageData());
  d->data_ = data;
  d->width_ = width;
  d->height_ = height;
  d->rowBytes_ = rowBytes;
  d->layout_ = layout;
  d->release_ = std::move(release);
  return d;
}

std::shared_ptr<ImageData> ImageData::Allocate(int width, int height, PixelLayout layout) {
  if (width <= 0 || height <= 0 || !SizeFits(width, height, layout)) return nullptr;
  const size_t rb = (static_cast<size_t>(width) * BytesPerPixel(layout) + 3) & ~size_t{3};
  auto* mem = static_cast<uint8_t*>(std::calloc(rb, static_cast<size_t>(height)));
  if (mem == nullptr) return nullptr;
  auto d = Wrap(mem, width, height, rb, layout, [mem] { std::free(mem); });
  if (!d) std::free(mem);
  return d;
}

std::shared_ptr<ImageData> ImageData::Copy(const uint8_t* data, int width, int height, size_t rowBytes,
                                           PixelLayout layout) {
  auto d = Allocate(width, height, layout);
  if (!d || data == nullptr) return nullptr;
  const size_t n = static_cast<size_t>(width) * BytesPerPixel(layout);
  for (int y = 0; y < height; ++y) std::memcpy(d->row(y), data + rowBytes * y, n);
  return d;
}

ImageData::~ImageData() {
  if (surface_ != nullptr) {
    cairo_surface_finish(surface_);
    cairo_surface_destroy(surface_);
  }
  if (coverage_ != nullptr) {
    cairo_surface_finish(coverage_);
    cairo_surface_destroy(coverage_);
  }
  if (release_) release_();
}

std::shared_ptr<const ImageData> ImageData::sub(int x, int y, int w, int h) const {
  const int x0 = std::clamp(x, 0, width_), y0 = std::clamp(y, 0, height_);
  const int x1 = std::clamp(x + std::max(w, 0), x0, width_), y1 = std::clamp(y + std::max(h, 0), y0, height_);
  if (x1 <= x0 || y1 <= y0) return nullptr;
  if (x0 == 0 && y0 == 0 && x1 == width_ && y1 == height_) return shared_from_this();
  std::shared_ptr<ImageData> d(new ImageData());
  d->data_ = row(y0) + static_cast<size_t>(x0) * BytesPerPixel(layout_);
  d->width_ = x1 - x0;
  d->height_ = y1 - y0;
  d->rowBytes_ = rowBytes_;
  d->layout_ = layout_;
  d->parent_ = shared_from_this();
  return d;
}

cairo_surface_t* ImageData::surface() const {
  std::call_once(surfaceOnce_, [this] {
    if (layout_ == PixelLayout::kGray) {
      const size_t rb = static_cast<size_t>(width_) * 4;
      converted_.resize(rb * height_);
      for (int y = 0; y < height_; ++y) {
        const uint8_t* s = row(y);
        uint8_t* d = converted_.data() + rb * y;
        for (int x = 0; x < width_; ++x, d += 4) d[0] = d[1] = d[2] = s[x], d[3] = 255;
      }
      surface_ = cairo_image_surface_create_for_data(converted_.data(), CAIRO_FORMAT_RGB24, width_, height_,
                                                     static_cast<int>(rb));
    } else {
      surface_ = cairo_image_surface_create_for_data(
          data_, layout_ == PixelLayout::kBGRA ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width_, height_,
          static_cast<int>(rowBytes_));
    }
  });
  return surface_;
}

cairo_surface_t* ImageData::coverage() const {
  std::call_once(coverageOnce_, [this] {
    const int rb = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width_);
    coverageBytes_.assign(static_cast<size_t>(rb) * height_, 255);
    if (layout_ != PixelLayout::kBGRX) {
      for (int y = 0; y < height_; ++y) {
        const uint8_t* s = row(y);
        uint8_t* d = coverageBytes_.data() + static_cast<size_t>(rb) * y;
        if (layout_ == PixelLayout::kGray)
          std::memcpy(d, s, width_);
        else
          for (int x = 0; x < width_; ++x) d[x] = s[x * 4 + 3];
      }
    }
    coverage_ = cairo_image_surface_create_for_data(coverageBytes_.data(), CAIRO_FORMAT_A8, width_, height_, rb);
  });
  return coverage_;
}

bool ImageData::opaque() const {
  std::call_once(opaqueOnce_, [this] {
    opaque_ = true;
    if (layout_ != PixelLayout::kBGRA) return;
    for (int y = 0; y < height_ && opaque_; ++y) {
      const uint8_t* s = row(y);
      for (int x = 0; x < width_; ++x)
        if (s[x * 4 + 3] != 255) {
          opaque_ = false;
          break;
        }
    }
  });
  return opaque_;
}

void UnpremultiplyRow(const uint8_t* src, int width, uint8_t* dst, bool bgr) {
  for (int x = 0; x < width; ++x, src += 4, dst += 4) {
    const uint32_t a = src[3];
    uint32_t b = src[0], g = src[1], r = src[2];
    if (a == 0) {
      r = g = b = 0;
    } else if (a != 255) {
      r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
      g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
      b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
    }
    if (bgr) {
      dst[0] = static_cast<uint8_t>(b), dst[1] = static_cast<uint8_t>(g), dst[2] = static_cast<uint8_t>(r);
    } else {
      dst[0] = static_cast<uint8_t>(r), dst[1] = static_cast<uint8_t>(g), dst[2] = static_cast<uint8_t>(b);
    }
    dst[3] = static_cast<uint8_t>(a);
  }
}

std::shared_ptr<ImageData> DecodeImageBytes(std::span<const uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > imagecodecs::kMaxEncodedBytes) return nullptr;
  imagecodecs::MemoryStream stream(bytes);
  imagecodecs::HeapPixels pixels;
  imagecodecs::ImageInfo info;
  if (imagecodecs::DecodeImage(&stream, 1, imagecodecs::DecodeMode::kPixels, &pixels, &info) !=
      imagecodecs::DecodeStatus::kOk)
    return nullptr;
  const int w = pixels.width(), h = pixels.height();
  uint8_t* mem = reinterpret_cast<uint8_t*>(pixels.release());
  if (mem == nullptr) return nullptr;
  auto d = ImageData::Wrap(mem, w, h, static_cast<size_t>(w) * 4, PixelLayout::kBGRA, [mem] { std::free(mem); });
  if (!d) {
    std::free(mem);
    return nullptr;
  }
  // Opaque files become images without alpha, as they would on the phone.
  if (info.format == imagecodecs::Format::kJPEG || d->opaque()) d->layout_ = PixelLayout::kBGRX;
  return d;
}

}  // namespace graphics
