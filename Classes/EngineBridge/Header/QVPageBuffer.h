// The pixel buffer a page is drawn into, and its hand-over to the image
// that shows it without a copy. Every page render of the wrappers goes
// through it, so a size that overflows or passes the cap never allocates,
// and each buffer is freed exactly once: by the image when one results,
// else here.
#pragma once

#include <cstdint>
#include <memory>

#include "Engine/Codecs/Encoders/Header/QvBitmap.h"
#include "Platform/Foundation/Header/NSObject.h"

class UIImage;

class QVPageBuffer {
 public:
  // 8,192 x 8,192: four times the largest tablet page at its scale.
  static constexpr uint64_t kMaxPixels = 1ULL << 26;

  // A zeroed BGRA buffer; null for a side not above 0 or more than
  // kMaxPixels pixels.
  static std::unique_ptr<QVPageBuffer> make(int64_t width, int64_t height);
  // The same, every byte set to `fill` (0xFF: opaque white) in one pass.
  static std::unique_ptr<QVPageBuffer> make(int64_t width, int64_t height, uint8_t fill);

  int64_t width() const { return width_; }
  int64_t height() const { return height_; }
  int64_t rowBytes() const { return width_ * 4; }
  uint8_t* bytes() const { return pixels_.get(); }
  // The engines' record over the buffer (32-bit premultiplied pixels).
  QV_BITMAP bitmap(int32_t dpi) const;

  // The pixels become the image's (at the main screen's scale; with
  // hasAlpha false the fourth byte is ignored). The buffer is gone from
  // here either way; nil when no image results, the pixels then freed.
  static Ref<UIImage> imageFrom(std::unique_ptr<QVPageBuffer> buffer, bool hasAlpha);

 private:
  QVPageBuffer(int64_t width, int64_t height, std::unique_ptr<uint8_t[]> pixels)
      : width_(width), height_(height), pixels_(std::move(pixels)) {}
  int64_t width_;
  int64_t height_;
  std::unique_ptr<uint8_t[]> pixels_;
};
