// Pixman's source-over of premultiplied 32-bit pixels, for the blits that
// skip Cairo and must give its pixels exactly.
#pragma once

#include <cstdint>

namespace canvas {

// s + d * (255 - sa) / 255 rounded, two channels at a time, each saturated
// at 255.
inline uint32_t OverRB(uint32_t s, uint32_t d, uint32_t ia) {
  uint32_t t = d * ia + 0x800080u;
  t = ((t + ((t >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
  t += s;
  t |= 0x1000100u - ((t >> 8) & 0xFF00FFu);
  return t & 0xFF00FFu;
}

inline uint32_t Over(uint32_t s, uint32_t d) {
  const uint32_t ia = 255 - (s >> 24);
  return OverRB(s & 0xFF00FFu, d & 0xFF00FFu, ia) |
         OverRB((s >> 8) & 0xFF00FFu, (d >> 8) & 0xFF00FFu, ia) << 8;
}

}  // namespace canvas
