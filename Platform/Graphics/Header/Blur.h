// Blurs of 32-bit pixels (four 8-bit channels, any order; premultiplied
// colour stays premultiplied). Edges clamp: a pixel outside the image takes
// the value of the nearest edge pixel. Source and destination may be the same
// memory for the box blur; the Gaussian needs them apart.
#pragma once

#include <cstddef>
#include <cstdint>

namespace graphics {

struct PixelRect {
  uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  size_t rowBytes = 0;  // at least width x 4
};

struct ConstPixelRect {
  const uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  size_t rowBytes = 0;

  ConstPixelRect() = default;
  ConstPixelRect(const uint8_t* d, int w, int h, size_t rb) : data(d), width(w), height(h), rowBytes(rb) {}
  ConstPixelRect(const PixelRect& p) : data(p.data), width(p.width), height(p.height), rowBytes(p.rowBytes) {}  // NOLINT
};

// The largest box the box blur takes: its sums must fit 16 bits a channel.
constexpr int kMaxBoxSize = 255;

// Gaussian of standard deviation sigma, cut at 3 sigma each side, done as a
// horizontal and a vertical pass. sigma <= 0 copies. False for mismatched
// sizes, overlapping buffers or a failed allocation.
bool GaussianBlur(ConstPixelRect src, PixelRect dst, double sigma);

// `passes` rounds of a box average of box x box pixels (box odd, 1 to
// kMaxBoxSize), each rounded to the nearest level. False for a bad box size,
// mismatched sizes or a failed allocation.
bool BoxBlur(ConstPixelRect src, PixelRect dst, int box, int passes);
// The same with a box of boxW x boxH (each odd).
bool BoxBlur(ConstPixelRect src, PixelRect dst, int boxW, int boxH, int passes);

// The Gaussian's weights, w[0] the centre, w[1..radius] each side; they sum
// to 1 over the whole kernel. Exposed for the tests' direct convolution.
int GaussianRadius(double sigma);
void GaussianWeights(double sigma, float* w, int radius);

}  // namespace graphics
