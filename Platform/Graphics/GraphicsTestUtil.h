// Helpers of the kit's tests: pixels of images and contexts, and small
// fixture images made in memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Platform/Graphics/Header/CGContext.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"

namespace graphics::test {

// One premultiplied pixel as the kit stores it.
struct BGRA {
  uint8_t b = 0, g = 0, r = 0, a = 0;
  bool operator==(const BGRA&) const = default;
};

inline BGRA Px(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { return {b, g, r, a}; }

inline BGRA PixelOf(const CGImageRef& image, int x, int y) {
  auto provider = CGImageGetDataProvider(image);
  const uint8_t* p = provider->bytes() + CGImageGetBytesPerRow(image) * y + x * 4;
  BGRA v{p[0], p[1], p[2], p[3]};
  if ((CGImageGetBitmapInfo(image) & kCGBitmapAlphaInfoMask) == kCGImageAlphaNoneSkipFirst) v.a = 255;
  return v;
}

// An image of w x h pixels at scale 1 from premultiplied pixels, row by row.
inline CGImageRef ImageOf(int w, int h, const std::vector<BGRA>& pixels) {
  auto* mem = new uint8_t[static_cast<size_t>(w) * h * 4];
  std::memcpy(mem, pixels.data(), static_cast<size_t>(w) * h * 4);
  return CGImageCreateByAdoptingPixels(mem, w, h, static_cast<size_t>(w) * 4,
                                       kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst,
                                       [](void* p) { delete[] static_cast<uint8_t*>(p); });
}

// Draws with `draw` into a fresh image context of w x h points at scale 1
// and answers what it holds.
template <typename Fn>
CGImageRef Render(int w, int h, Fn draw) {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(w, h), false, 1);
  draw(UIGraphicsGetCurrentContext());
  Ref<UIImage> img = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return img ? img->CGImage() : nullptr;
}

inline int Diff(BGRA a, BGRA b) {
  auto d = [](int x, int y) { return x > y ? x - y : y - x; };
  return std::max({d(a.b, b.b), d(a.g, b.g), d(a.r, b.r), d(a.a, b.a)});
}

}  // namespace graphics::test
