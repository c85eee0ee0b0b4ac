#pragma once
// The page metric of the corpus tests: two paintings of a page agree when,
// each channel box-blurred 3 x 3, their mean absolute difference is at most
// 6 levels and at most 1% of the pixels are off by more than 64 in some
// channel. Pixels are 32-bit words with red in bits 16-23. Header-only.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sorvel_test {

struct PageDifference {
  double mean = 0;      // in levels
  double farShare = 0;  // of the pixels
  bool Passes() const { return mean <= 6.0 && farShare <= 0.01; }
};

// Both cut to the common size.
inline PageDifference ComparePages(const std::vector<uint32_t>& a, int64_t aw, int64_t ah,
                                   const std::vector<uint32_t>& b, int64_t bw, int64_t bh) {
  PageDifference d;
  const int64_t w = std::min(aw, bw), h = std::min(ah, bh);
  if (w <= 0 || h <= 0) {
    d.mean = 255;
    d.farShare = 1;
    return d;
  }
  auto channel = [](const std::vector<uint32_t>& px, int64_t stride, int64_t x, int64_t y, int c) {
    return static_cast<int>((px[static_cast<size_t>(y * stride + x)] >> (16 - 8 * c)) & 255);
  };
  auto blurred = [&](const std::vector<uint32_t>& px, int64_t stride, int64_t x, int64_t y, int c) {
    int sum = 0, n = 0;
    for (int64_t dy = -1; dy <= 1; ++dy) {
      for (int64_t dx = -1; dx <= 1; ++dx) {
        const int64_t px_ = x + dx, py = y + dy;
        if (px_ < 0 || py < 0 || px_ >= w || py >= h) continue;
        sum += channel(px, stride, px_, py, c);
        ++n;
      }
    }
    return static_cast<double>(sum) / n;
  };
  double total = 0;
  int64_t far = 0;
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) {
      bool off = false;
      for (int c = 0; c < 3; ++c) {
        const double diff = std::fabs(blurred(a, aw, x, y, c) - blurred(b, bw, x, y, c));
        total += diff;
        off |= diff > 64;
      }
      far += off ? 1 : 0;
    }
  }
  d.mean = total / static_cast<double>(w * h * 3);
  d.farShare = static_cast<double>(far) / static_cast<double>(w * h);
  return d;
}

}  // namespace sorvel_test
