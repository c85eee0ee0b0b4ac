#include <cstring>

#include "Platform/ImageCodecs/CodecUtil.h"
#include "Platform/ImageCodecs/Header/ImageCodecs.h"

namespace imagecodecs {

namespace {

// Red, green and blue at the corners of the CMYK unit hypercube, indexed by
// c << 3 | m << 2 | y << 1 | k, where 1 is a byte of 255 (no ink).
constexpr double kCorners[16][3] = {
    {0, 0, 0},                 // 0000
    {0.2118, 0.2119, 0.2235},  // 0001
    {0, 0, 0.0078},            // 0010
    {0.1804, 0.1922, 0.5725},  // 0011
    {0, 0.0745, 0},            // 0100
    {0, 0.651, 0.3137},        // 0101
    {0, 0.0588, 0.1412},       // 0110
    {0, 0.6784, 0.9373},       // 0111
    {0.1333, 0, 0},            // 1000
    {0.9294, 0.1098, 0.1412},  // 1001
    {0.1412, 0, 0},            // 1010
    {0.9255, 0, 0.549},        // 1011
    {0.1098, 0.102, 0},        // 1100
    {1, 0.949, 0},             // 1101
    {0.1373, 0.1216, 0.1255},  // 1110
    {1, 1, 1},                 // 1111
};

uint32_t Channel(double v) {
  v *= 255.0;
  if (v <= 0) return 0;
  if (v >= 255) return 255;
  return static_cast<uint32_t>(v);
}

}  // namespace

void CmykRowToArgb(uint32_t* dst, const uint8_t* src, int count, int srcStep) {
  // Runs of one colour are common; the last result is reused for them.
  uint8_t last[4] = {0, 0, 0, 0};
  uint32_t lastOut = 0;
  bool haveLast = false;
  for (int i = 0; i < count; ++i, src += srcStep) {
    if (haveLast && std::memcmp(src, last, 4) == 0) {
      dst[i] = lastOut;
      continue;
    }
    // Weights of "ink" (0) and "no ink" (1) per coordinate; the corner
    // weight is their product.
    double w[4][2];
    for (int k = 0; k < 4; ++k) {
      w[k][1] = src[k] / 255.0;
      w[k][0] = 1 - w[k][1];
    }
    double cm[4], yk[4];
    for (int j = 0; j < 4; ++j) {
      cm[j] = w[0][j >> 1] * w[1][j & 1];
      yk[j] = w[2][j >> 1] * w[3][j & 1];
    }
    double r = 0, g = 0, b = 0;
    for (int corner = 0; corner < 16; ++corner) {
      const double weight = cm[corner >> 2] * yk[corner & 3];
      r += weight * kCorners[corner][0];
      g += weight * kCorners[corner][1];
      b += weight * kCorners[corner][2];
    }
    dst[i] = PackArgb(255, Channel(r), Channel(g), Channel(b));
    std::memcpy(last, src, 4);
    lastOut = dst[i];
    haveLast = true;
  }
}

}  // namespace imagecodecs
