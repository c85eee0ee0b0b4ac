// The immutable pixels behind a CGImage, and the Cairo surfaces drawn from
// them. 32-bit layouts are wrapped as they are; grey pixels get a BGRA copy
// the first time they are drawn as colour.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace graphics {

enum class PixelLayout : uint8_t {
  kBGRA,  // premultiplied, alpha in the top byte of a little-endian word
  kBGRX,  // the same with the alpha byte ignored (opaque)
  kGray,  // one byte a pixel
};

// Image size caps: what the decoders accept and Cairo can draw.
constexpr int kMaxSide = 32767;
constexpr uint64_t kMaxBytes = 512ull << 20;

inline int BytesPerPixel(PixelLayout l) { return l == PixelLayout::kGray ? 1 : 4; }

// Whether w x h pixels of the layout with rows of rowBytes (0: tight) are
// within the caps and the stride holds a row.
bool SizeFits(uint64_t width, uint64_t height, PixelLayout layout, uint64_t rowBytes = 0);

class ImageData : public std::enable_shared_from_this<ImageData> {
 public:
  // Over memory the caller keeps alive until `release` runs (once, when the
  // last holder lets go). Null, without calling release, when the size does
  // not fit or the memory cannot be drawn in place.
  static std::shared_ptr<ImageData> Wrap(uint8_t* data, int width, int height, size_t rowBytes, PixelLayout layout,
                                         std::function<void()> release);
  // Owned memory, zeroed, rows of width x bytes per pixel rounded up to 4.
  static std::shared_ptr<ImageData> Allocate(int width, int height, PixelLayout layout);
  // A copy of other memory in this layout (rows tightened).
  static std::shared_ptr<ImageData> Copy(const uint8_t* data, int width, int height, size_t rowBytes,
                                         PixelLayout layout);
  ~ImageData();
  ImageData(const ImageData&) = delete;
  ImageData& operator=(const ImageData&) = delete;

  uint8_t* data() const { return data_; }
  int width() const { return width_; }
  int height() const { return height_; }
  size_t rowBytes() const { return rowBytes_; }
  PixelLayout layout() const { return layout_; }
  bool hasAlpha() const { return layout_ == PixelLayout::kBGRA; }
  uint8_t* row(int y) const { return data_ + rowBytes_ * static_cast<size_t>(y); }
  std::span<const uint8_t> bytes() const { return {data_, rowBytes_ * (height_ - 1) + static_cast<size_t>(width_) * BytesPerPixel(layout_)}; }

  // A rectangle of these pixels, sharing them (clipped to the image; null
  // when empty).
  std::shared_ptr<const ImageData> sub(int x, int y, int width, int height) const;

  // The pixels as a Cairo colour surface (ARGB32 or RGB24; grey as an
  // opaque BGRA copy). Owned by this object.
  cairo_surface_t* surface() const;
  // Coverage as an A8 surface: grey samples, or the alpha of BGRA.
  cairo_surface_t* coverage() const;
  // True when every pixel is opaque (kBGRX, grey, or BGRA whose alpha is
  // all 255); computed once.
  bool opaque() const;

 private:
  ImageData() = default;
  uint8_t* data_ = nullptr;
  int width_ = 0, height_ = 0;
  size_t rowBytes_ = 0;
  PixelLayout layout_ = PixelLayout::kBGRA;
  std::function<void()> release_;
  std::shared_ptr<const ImageData> parent_;  // of a sub-image

  mutable std::once_flag surfaceOnce_, coverageOnce_, opaqueOnce_;
  mutable cairo_surface_t* surface_ = nullptr;
  mutable cairo_surface_t* coverage_ = nullptr;
  mutable std::vector<uint8_t> converted_, coverageBytes_;
  mutable bool opaque_ = false;

  friend std::shared_ptr<ImageData> DecodeImageBytes(std::span<const uint8_t> bytes);
};

// Premultiplied BGRA to straight RGBA (or BGRA when bgr) for one row.
void UnpremultiplyRow(const uint8_t* src, int width, uint8_t* dst, bool bgr);
// round(c x a / 255).
inline uint8_t Mul255(uint32_t c, uint32_t a) {
  const uint32_t t = c * a + 128;
  return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

// Decodes image file bytes (JPEG, PNG, GIF, TIFF, WebP, BMP) through the
// kit's decoders; null for data they refuse or beyond the caps. Opaque
// results are BGRX.
std::shared_ptr<ImageData> DecodeImageBytes(std::span<const uint8_t> bytes);
// PNG of the pixels: RGBA straight alpha, or RGB when opaque. Empty on
// failure.
std::vector<uint8_t> EncodePNG(const ImageData& image);
// JPEG at a quality of 0..1 (colour premultiplied, so alpha lands on black).
std::vector<uint8_t> EncodeJPEG(const ImageData& image, double quality);

}  // namespace graphics
