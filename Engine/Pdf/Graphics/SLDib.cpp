#include "Engine/Pdf/Header/SLDib.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace {

constexpr double kPi = 3.1415926;

int32_t Rd32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Wr32(uint8_t* p, int64_t v) {
  const auto u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}
void Wr16(uint8_t* p, int32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Halves away from zero.
int64_t Round(double v) { return static_cast<int64_t>(v < 0 ? v - 0.5 : v + 0.5); }

bool SizeOk(int64_t w, int64_t h) {
  return w > 0 && h > 0 && w <= kMaxImagePixels && h <= kMaxImagePixels && w * h <= kMaxImagePixels;
}

bool ArgsOk(const uint8_t* header, const uint8_t* pixels, uint8_t** oh, uint8_t** op,
            DIBInfo* info) {
  if (header == nullptr || pixels == nullptr || oh == nullptr || op == nullptr) return false;
  if (*oh != nullptr || *op != nullptr) return false;
  return DIBReadInfo(header, info) && SizeOk(info->width, info->height);
}

// An output bitmap of the source's header (palette kept unless the depth
// changes), with its pixels filled white. The header lands in *oh even when
// the pixel allocation fails.
bool MakeOutput(const uint8_t* src, int64_t w, int64_t h, int32_t bitCount, uint8_t** oh,
                uint8_t** op, int64_t* stride) {
  if (!SizeOk(w, h)) return false;
  DIBInfo si;
  DIBReadInfo(src, &si);
  uint8_t* hdr = nullptr;
  if (bitCount == si.bitCount) {
    const size_t bytes = DIBHeaderBytes(src);
    hdr = static_cast<uint8_t*>(std::malloc(bytes));
    if (hdr == nullptr) return false;
    std::memcpy(hdr, src, bytes);
    Wr32(hdr + 4, w);
    Wr32(hdr + 8, h);
  } else {
    hdr = DIBAllocHeader(static_cast<int32_t>(w), static_cast<int32_t>(h), bitCount, 0);
    if (hdr == nullptr) return false;
  }
  *oh = hdr;
  *stride = DIBStride(static_cast<int32_t>(w), bitCount);
  auto* px = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(*stride * h)));
  if (px == nullptr) return false;
  std::memset(px, 0xFF, static_cast<size_t>(*stride * h));
  *op = px;
  return true;
}

template <int B>
inline void CopyPx(uint8_t* dst, int64_t dx, const uint8_t* src, int64_t sx) {
  if constexpr (B == 1) {
    if ((src[sx >> 3] & (0x80 >> (sx & 7))) == 0)
      dst[dx >> 3] &= static_cast<uint8_t>(~(0x80 >> (dx & 7)));
    else
      dst[dx >> 3] |= static_cast<uint8_t>(0x80 >> (dx & 7));
  } else if constexpr (B == 4) {
    const uint8_t v = (sx & 1) ? (src[sx >> 1] & 0x0F) : (src[sx >> 1] >> 4);
    uint8_t& d = dst[dx >> 1];
    d = (dx & 1) ? static_cast<uint8_t>((d & 0xF0) | v) : static_cast<uint8_t>((d & 0x0F) | v << 4);
  } else {
    constexpr int n = B / 8;
    for (int k = 0; k < n; ++k) dst[dx * n + k] = src[sx * n + k];
  }
}

template <class F>
int32_t ByBits(int32_t bits, F&& f) {
  switch (bits) {
    case 1:
      return f(std::integral_constant<int, 1>{});
    case 4:
      return f(std::integral_constant<int, 4>{});
    case 8:
      return f(std::integral_constant<int, 8>{});
    case 24:
      return f(std::integral_constant<int, 24>{});
    case 32:
      return f(std::integral_constant<int, 32>{});
    default:
      return 0;
  }
}

// Target index maps of one axis (see DIBScaleCrop): end of each target's
// source cell when shrinking, otherwise the source index under the target
// pixel's centre.
void BuildMap(int64_t s, int64_t t, int64_t* map) {
  if (t < s) {
    for (int64_t k = 0; k + 1 < t; ++k) map[k] = ((k + 1) * s + t - 1) / t;
    map[t - 1] = s;
  } else {
    for (int64_t k = 0; k < t; ++k) map[k] = std::min(s - 1, (2 * k + 1) * s / (2 * t));
  }
}

struct AxisMaps {
  int64_t* x = nullptr;
  int64_t* y = nullptr;
  ~AxisMaps() {
    std::free(x);
    std::free(y);
  }
};

bool Window(const IntRect* target, int32_t cx, int32_t cy, int32_t cw, int32_t ch, int64_t* tw,
            int64_t* th, int64_t* ww, int64_t* wh) {
  if (target == nullptr || cx < 0 || cy < 0) return false;
  *tw = int64_t{target->x1} - target->x0 + 1;
  *th = int64_t{target->y1} - target->y0 + 1;
  *ww = std::min<int64_t>(*tw - cx, cw);
  *wh = std::min<int64_t>(*th - cy, ch);
  return *tw > 0 && *th > 0 && *ww > 0 && *wh > 0;
}

// A map by the image's exact place (target pixel k lies at device
// coordinate origin + k): enlarging, the source pixel under each target
// pixel's centre; shrinking, the end of the source cell each target pixel
// covers.
void BuildExactMap(int64_t s, int64_t t, int64_t origin, double edge, double extent,
                   int64_t* map) {
  const double scale = static_cast<double>(s) / extent;
  if (t < s) {
    int64_t last = 0;
    for (int64_t k = 0; k + 1 < t; ++k) {
      const double u = (static_cast<double>(origin + k + 1) - edge) * scale;
      const int64_t end = u <= 0 ? 0 : std::min<int64_t>(s, static_cast<int64_t>(std::ceil(u - 1e-9)));
      last = std::max(last, end);
      map[k] = last;
    }
    map[t - 1] = s;
    return;
  }
  for (int64_t k = 0; k < t; ++k) {
    // A centre on a cell boundary takes the cell before it.
    const double u = (static_cast<double>(origin + k) + 0.5 - edge) * scale - 1e-9;
    map[k] = u <= 0 ? 0 : std::min<int64_t>(s - 1, static_cast<int64_t>(u));
  }
}

bool MakeMaps(int64_t sw, int64_t sh, int64_t tw, int64_t th, AxisMaps* maps,
              const IntRect* target = nullptr, const DIBPlacement* placement = nullptr) {
  if (tw > kMaxImagePixels || th > kMaxImagePixels) return false;
  maps->x = static_cast<int64_t*>(std::malloc(static_cast<size_t>(tw) * sizeof(int64_t)));
  maps->y = static_cast<int64_t*>(std::malloc(static_cast<size_t>(th) * sizeof(int64_t)));
  if (maps->x == nullptr || maps->y == nullptr) return false;
  const bool exact = placement != nullptr && target != nullptr && placement->width > 0 &&
                     placement->height > 0;
  if (exact) {
    BuildExactMap(sw, tw, target->x0, placement->left, placement->width, maps->x);
    BuildExactMap(sh, th, target->y0, placement->top, placement->height, maps->y);
  } else {
    BuildMap(sw, tw, maps->x);
    BuildMap(sh, th, maps->y);
  }
  return true;
}

// Source span [lo, hi) of target index k: a cell when shrinking, one index
// when picking.
inline void Span(const int64_t* map, int64_t k, bool shrink, int64_t* lo, int64_t* hi) {
  if (shrink) {
    *lo = k == 0 ? 0 : map[k - 1];
    *hi = std::max(map[k], *lo + 1);
  } else {
    *lo = map[k];
    *hi = map[k] + 1;
  }
}

int32_t ScaleCropColour(const uint8_t* header, const uint8_t* pixels, const DIBInfo& si,
                        uint8_t** oh, uint8_t** op, int32_t cx, int32_t cy, int32_t cw, int32_t ch,
                        double fx, double fy, const IntRect* target, bool smooth,
                        const DIBPlacement* placement) {
  int64_t tw, th, ww, wh;
  if (!Window(target, cx, cy, cw, ch, &tw, &th, &ww, &wh)) return 0;
  int64_t ostride;
  if (!MakeOutput(header, ww, wh, si.bitCount, oh, op, &ostride)) return 0;
  const int n = si.bitCount / 8;
  uint8_t* out = *op;
  const int64_t w = si.width, h = si.height;
  if (smooth && fx > 1 && fy > 1) {
    for (int64_t i = 0; i < wh; ++i) {
      const double v = static_cast<double>(cy + i) / fy;
      const int64_t y0 = std::min<int64_t>(static_cast<int64_t>(v), h - 1);
      const int64_t y1 = std::min<int64_t>(y0 + 1, h - 1);
      const double ay = v - static_cast<double>(y0);
      const uint8_t* r0 = pixels + y0 * si.stride;
      const uint8_t* r1 = pixels + y1 * si.stride;
      uint8_t* o = out + i * ostride;
      for (int64_t j = 0; j < ww; ++j) {
        const double u = static_cast<double>(cx + j) / fx;
        const int64_t x0 = std::min<int64_t>(static_cast<int64_t>(u), w - 1);
        const int64_t x1 = std::min<int64_t>(x0 + 1, w - 1);
        const double ax = u - static_cast<double>(x0);
        for (int k = 0; k < std::min(n, 3); ++k) {
          const double p00 = r0[x0 * n + k], p10 = r0[x1 * n + k];
          const double p01 = r1[x0 * n + k], p11 = r1[x1 * n + k];
          const double val =
              ax * ((1 - ay) * p10 + ay * p11) + (1 - ax) * (ay * p01 + (1 - ay) * p00);
          o[j * n + k] = static_cast<uint8_t>(std::clamp(val, 0.0, 255.0));
        }
        if (n == 4) o[j * n + 3] = 255;
      }
    }
    return 1;
  }
  AxisMaps maps;
  if (!MakeMaps(w, h, tw, th, &maps, target, placement)) return 0;
  const bool shrinkX = tw < w, shrinkY = th < h;
  int64_t prevY0 = -1, prevY1 = -1;
  for (int64_t i = 0; i < wh; ++i) {
    int64_t y0, y1;
    Span(maps.y, cy + i, shrinkY, &y0, &y1);
    y1 = std::min(y1, h);
    uint8_t* o = out + i * ostride;
    if (i > 0 && y0 == prevY0 && y1 == prevY1) {
      std::memcpy(o, o - ostride, static_cast<size_t>(ostride));
      continue;
    }
    prevY0 = y0;
    prevY1 = y1;
    int64_t px0 = -1, px1 = -1;
    for (int64_t j = 0; j < ww; ++j) {
      int64_t x0, x1;
      Span(maps.x, cx + j, shrinkX, &x0, &x1);
      x1 = std::min(x1, w);
      if (j > 0 && x0 == px0 && x1 == px1) {
        std::memcpy(o + j * n, o + (j - 1) * n, static_cast<size_t>(n));
        continue;
      }
      px0 = x0;
      px1 = x1;
      uint32_t sum[3] = {0, 0, 0};
      uint32_t count = 0;
      for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* r = pixels + y * si.stride;
        for (int64_t x = x0; x < x1; ++x) {
          for (int k = 0; k < 3; ++k) sum[k] += r[x * n + k];
          ++count;
        }
      }
      if (count == 0) continue;
      for (int k = 0; k < 3; ++k) o[j * n + k] = static_cast<uint8_t>(sum[k] / count);
      if (n == 4) o[j * n + 3] = 255;
    }
  }
  return 1;
}

}  // namespace

int64_t DIBStride(int32_t width, int32_t bitCount) {
  return ((int64_t{width} * bitCount + 31) / 32) * 4;
}

bool DIBReadInfo(const uint8_t* header, DIBInfo* info) {
  if (header == nullptr || info == nullptr) return false;
  const int32_t w = Rd32(header + 4);
  const int32_t h = Rd32(header + 8);
  const int32_t bits = Rd16(header + 14);
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  if (w < 0 || h == INT32_MIN) return false;
  info->width = w;
  info->height = h < 0 ? -h : h;
  info->bitCount = bits;
  const int32_t used = Rd32(header + 32);
  if (bits > 8)
    info->paletteEntries = 0;
  else
    info->paletteEntries = (used > 0 && used <= 256) ? used : (1 << bits);
  info->stride = DIBStride(w, bits);
  return true;
}

size_t DIBHeaderBytes(const uint8_t* header) {
  DIBInfo info;
  if (!DIBReadInfo(header, &info)) return kDibHeaderSize;
  return kDibHeaderSize + 4 * static_cast<size_t>(info.paletteEntries);
}

uint8_t* DIBPalette(uint8_t* header) { return header + kDibHeaderSize; }
const uint8_t* DIBPalette(const uint8_t* header) { return header + kDibHeaderSize; }

uint8_t* DIBAllocHeader(int32_t width, int32_t height, int32_t bitCount, int32_t entries) {
  if (width < 0 || height < 0) return nullptr;
  if (bitCount > 8) entries = 0;
  if (entries < 0 || entries > 256) return nullptr;
  const size_t bytes = kDibHeaderSize + 4 * static_cast<size_t>(entries);
  auto* h = static_cast<uint8_t*>(std::calloc(1, bytes));
  if (h == nullptr) return nullptr;
  Wr32(h, kDibHeaderSize);
  Wr32(h + 4, width);
  Wr32(h + 8, height);
  Wr16(h + 12, 1);
  Wr16(h + 14, bitCount);
  Wr32(h + 32, entries);
  return h;
}

void DIBFree(uint8_t* header, uint8_t* pixels) {
  std::free(header);
  std::free(pixels);
}

int32_t DIBMirror(const uint8_t* header, const uint8_t* pixels, uint8_t** oh, uint8_t** op,
                  bool horizontal, bool vertical) {
  DIBInfo si;
  if (!ArgsOk(header, pixels, oh, op, &si)) return 0;
  int64_t ostride;
  if (!MakeOutput(header, si.width, si.height, si.bitCount, oh, op, &ostride)) return 0;
  const int64_t w = si.width, h = si.height;
  return ByBits(si.bitCount, [&](auto bits) {
    constexpr int B = decltype(bits)::value;
    for (int64_t i = 0; i < h; ++i) {
      const uint8_t* s = pixels + (vertical ? h - 1 - i : i) * si.stride;
      uint8_t* o = *op + i * ostride;
      if (!horizontal) {
        std::memcpy(o, s, static_cast<size_t>(si.stride));
        continue;
      }
      for (int64_t j = 0; j < w; ++j) CopyPx<B>(o, j, s, w - 1 - j);
    }
    return 1;
  });
}

int32_t DIBFlipRows(const uint8_t* header, const uint8_t* pixels, uint8_t** oh, uint8_t** op) {
  return DIBMirror(header, pixels, oh, op, false, true);
}

int32_t DIBRotate(const uint8_t* header, const uint8_t* pixels, uint8_t** oh, uint8_t** op,
                  double degrees) {
  DIBInfo si;
  if (!ArgsOk(header, pixels, oh, op, &si)) return 0;
  const double rad = degrees * kPi / 180.0;
  const double s = std::sin(rad), c = std::cos(rad);
  const int64_t w = si.width, h = si.height;
  const int64_t W =
      Round(static_cast<double>(w) * std::fabs(c) + static_cast<double>(h) * std::fabs(s));
  const int64_t H =
      Round(static_cast<double>(h) * std::fabs(c) + static_cast<double>(w) * std::fabs(s));
  int64_t ostride;
  if (!MakeOutput(header, W, H, si.bitCount, oh, op, &ostride)) return 0;
  uint8_t* out = *op;
  const bool at90 = std::fabs(degrees - 90) <= 0.0001;
  const bool at270 = std::fabs(degrees - 270) <= 0.0001;
  return ByBits(si.bitCount, [&](auto bits) {
    constexpr int B = decltype(bits)::value;
    if (at90 || at270) {
      // Exact quarter turns; the output is h × w.
      for (int64_t y = 0; y < std::min(H, w); ++y) {
        uint8_t* o = out + y * ostride;
        for (int64_t x = 0; x < std::min(W, h); ++x) {
          const int64_t col = at90 ? y : w - 1 - y;
          const int64_t row = at90 ? h - 1 - x : x;
          CopyPx<B>(o, x, pixels + row * si.stride, col);
        }
      }
      return 1;
    }
    const double hw = static_cast<double>(W - 1) / 2, hh = static_cast<double>(H - 1) / 2;
    const double sw = static_cast<double>(w - 1) / 2, sh = static_cast<double>(h - 1) / 2;
    for (int64_t y = 0; y < H; ++y) {
      const double dy = static_cast<double>(y) - hh;
      const auto dys = static_cast<int64_t>(dy * s * 16);
      const auto dyc = static_cast<int64_t>((sh + dy * c) * 16);
      uint8_t* o = out + y * ostride;
      bool written = false;
      for (int64_t x = 0; x < W; ++x) {
        const double dx = static_cast<double>(x) - hw;
        int64_t col = (static_cast<int64_t>((sw + dx * c) * 16) + dys + 8) >> 4;
        int64_t row = (dyc + static_cast<int64_t>(-dx * s * 16) + 8) >> 4;
        if (col == -1) col = 0;
        if (col == w) col = w - 1;
        if (row == -1) row = 0;
        if (row == h) row = h - 1;
        if (col < 0 || col >= w || row < 0 || row >= h) {
          if (written) break;
          continue;
        }
        written = true;
        CopyPx<B>(o, x, pixels + row * si.stride, col);
      }
    }
    return 1;
  });
}

int32_t DIBShear(const uint8_t* header, const uint8_t* pixels, uint8_t** oh, uint8_t** op,
                 double degrees) {
  DIBInfo si;
  if (!ArgsOk(header, pixels, oh, op, &si)) return 0;
  const double t = std::tan(degrees * kPi / 180.0);
  const int64_t w = si.width, h = si.height;
  const double d = static_cast<double>(h) * t;
  if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(kMaxImagePixels)) return 0;
  const int64_t W = w + Round(std::fabs(d));
  if (!SizeOk(W, h + 1)) return 0;
  // One spare row, as the header still says h rows.
  int64_t ostride;
  if (!MakeOutput(header, W, h + 1, si.bitCount, oh, op, &ostride)) return 0;
  Wr32(*oh + 8, h);
  uint8_t* out = *op;
  return ByBits(si.bitCount, [&](auto bits) {
    constexpr int B = decltype(bits)::value;
    for (int64_t i = 0; i < h; ++i) {
      const uint8_t* s = pixels + i * si.stride;
      uint8_t* o = out + i * ostride;
      const double shift = d >= 0 ? d - static_cast<double>(i) * t : -static_cast<double>(i) * t;
      if constexpr (B == 1) {
        for (int64_t j = 0; j < w; ++j) {
          const auto col = static_cast<int64_t>(shift + static_cast<double>(j) + 0.5);
          if (col < 0 || col >= W) continue;
          CopyPx<1>(o, col, s, j);
        }
      } else {
        const int64_t off = std::clamp<int64_t>(Round(shift), 0, W - w);
        for (int64_t j = 0; j < w; ++j) CopyPx<B>(o, off + j, s, j);
        // Neighbours of the row's ends, so no white seam shows between rows.
        if (w > 0 && off > 0) CopyPx<B>(o, off - 1, s, 0);
        if (w > 0 && off + w < W) CopyPx<B>(o, off + w, s, w - 1);
      }
    }
    return 1;
  });
}

int32_t DIBPaletteTo24(const uint8_t* header, const uint8_t* pixels, uint8_t** oh, uint8_t** op) {
  DIBInfo si;
  if (!ArgsOk(header, pixels, oh, op, &si)) return 0;
  int64_t ostride;
  if (!MakeOutput(header, si.width, si.height, 24, oh, op, &ostride)) return 0;
  if (si.bitCount > 8) return 1;
  const uint8_t* pal = DIBPalette(header);
  const int32_t last = si.paletteEntries - 1;
  const int bits = si.bitCount;
  const int mask = (1 << bits) - 1;
  for (int64_t i = 0; i < si.height; ++i) {
    const uint8_t* s = pixels + i * si.stride;
    uint8_t* o = *op + i * ostride;
    for (int64_t j = 0; j < si.width; ++j) {
      const int64_t bit = j * bits;
      int idx = (s[bit >> 3] >> (8 - bits - (bit & 7))) & mask;
      // Indices past a short palette take its last colour.
      if (idx > last) idx = last;
      std::memcpy(o + j * 3, pal + idx * 4, 3);
    }
  }
  return 1;
}

int32_t DIBScaleCrop(const uint8_t* header, const uint8_t* pixels, uint8_t** oh, uint8_t** op,
                     int32_t cx, int32_t cy, int32_t cw, int32_t ch, double fx, double fy,
                     const IntRect* target, bool smooth, const DIBPlacement* placement) {
  DIBInfo si;
  if (!ArgsOk(header, pixels, oh, op, &si)) return 0;
  if (si.bitCount >= 24)
    return ScaleCropColour(header, pixels, si, oh, op, cx, cy, cw, ch, fx, fy, target, smooth,
                           placement);
  uint8_t* th = nullptr;
  uint8_t* tp = nullptr;
  int32_t r = 0;
  if (DIBPaletteTo24(header, pixels, &th, &tp) != 0) {
    DIBInfo ti;
    DIBReadInfo(th, &ti);
    r = ScaleCropColour(th, tp, ti, oh, op, cx, cy, cw, ch, fx, fy, target, smooth, placement);
  }
  DIBFree(th, tp);
  return r;
}

int32_t DIBScaleCrop1bpp(const uint8_t* header, const uint8_t* pixels, uint8_t** oh, uint8_t** op,
                         int32_t cx, int32_t cy, int32_t cw, int32_t ch, const IntRect* target,
                         bool grey, const DIBPlacement* placement) {
  DIBInfo si;
  if (!ArgsOk(header, pixels, oh, op, &si) || si.bitCount != 1) return 0;
  int64_t tw, th, ww, wh;
  if (!Window(target, cx, cy, cw, ch, &tw, &th, &ww, &wh)) return 0;
  AxisMaps maps;
  if (!MakeMaps(si.width, si.height, tw, th, &maps, target, placement)) return 0;
  int64_t ostride;
  bool ok;
  if (grey) {
    ok = SizeOk(ww, wh);
    if (ok) {
      uint8_t* hdr = DIBAllocHeader(static_cast<int32_t>(ww), static_cast<int32_t>(wh), 8, 256);
      ok = hdr != nullptr;
      if (ok) {
        const uint8_t* sp = DIBPalette(header);
        uint8_t* dp = DIBPalette(hdr);
        for (int k = 0; k < 256; ++k)
          for (int c = 0; c < 3; ++c)
            dp[k * 4 + c] = static_cast<uint8_t>(sp[c] + (k * (sp[4 + c] - sp[c])) / 255);
        *oh = hdr;
        ostride = DIBStride(static_cast<int32_t>(ww), 8);
        *op = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(ostride * wh)));
        ok = *op != nullptr;
        if (ok) std::memset(*op, 0xFF, static_cast<size_t>(ostride * wh));
      }
    }
  } else {
    ok = MakeOutput(header, ww, wh, 1, oh, op, &ostride);
  }
  if (!ok) {
    DIBFree(*oh, *op);
    *oh = nullptr;
    *op = nullptr;
    return 0;
  }
  const bool shrinkX = tw < si.width, shrinkY = th < si.height;
  for (int64_t i = 0; i < wh; ++i) {
    int64_t y0, y1;
    Span(maps.y, cy + i, shrinkY, &y0, &y1);
    y1 = std::min<int64_t>(y1, si.height);
    uint8_t* o = *op + i * ostride;
    for (int64_t j = 0; j < ww; ++j) {
      int64_t x0, x1;
      Span(maps.x, cx + j, shrinkX, &x0, &x1);
      x1 = std::min<int64_t>(x1, si.width);
      int64_t n = 0, m = 0;
      for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* r = pixels + y * si.stride;
        for (int64_t x = x0; x < x1; ++x) {
          ++n;
          if (r[x >> 3] & (0x80 >> (x & 7))) ++m;
        }
      }
      if (n == 0) continue;
      if (grey) {
        o[j] = static_cast<uint8_t>(m * 255 / n);
      } else if (2 * m < n) {
        o[j >> 3] &= static_cast<uint8_t>(~(0x80 >> (j & 7)));
      }
    }
  }
  return 1;
}

int32_t DIBTransformGeneralWindow(const uint8_t* header, const uint8_t* pixels, uint8_t** oh,
                                  uint8_t** op, const SLMatrix* m, int32_t cx, int32_t cy,
                                  int32_t cw, int32_t ch) {
  DIBInfo si;
  if (m == nullptr || !ArgsOk(header, pixels, oh, op, &si)) return 0;
  int64_t corners[8];
  IntRect rect;
  SLMatrix::MapUnitSquare(m, corners, &rect);
  const int64_t fw = int64_t{rect.x1} - rect.x0, fh = int64_t{rect.y1} - rect.y0;
  if (fw <= 0 || fh <= 0 || cx < 0 || cy < 0) return 0;
  SLMatrix inv;
  if (SLMatrix::Invert(m, &inv) == 0) return 0;
  const int64_t ww = std::min<int64_t>(fw - cx, cw), wh = std::min<int64_t>(fh - cy, ch);
  if (ww <= 0 || wh <= 0) return 0;
  int64_t ostride;
  if (!MakeOutput(header, ww, wh, si.bitCount, oh, op, &ostride)) return 0;
  uint8_t* out = *op;
  if (si.bitCount == 4) {
    // Outside pixels take the first white entry (or the last non-black one).
    const uint8_t* pal = DIBPalette(header);
    int idx = -1, lastNonZero = 0;
    for (int k = 0; k < std::min(16, si.paletteEntries); ++k) {
      const int sum = pal[k * 4] + pal[k * 4 + 1] + pal[k * 4 + 2];
      if (sum == 765 && idx < 0) idx = k;
      if (sum != 0) lastNonZero = k;
    }
    if (idx < 0) idx = lastNonZero;
    std::memset(out, idx | idx << 4, static_cast<size_t>(ostride * wh));
  }
  const double w = si.width, h = si.height;
  return ByBits(si.bitCount, [&](auto bits) {
    constexpr int B = decltype(bits)::value;
    for (int64_t i = 0; i < wh; ++i) {
      // Rows run down the device as they run down the bitmap (v = 0 is row 0),
      // the convention the step path's rotation follows as well.
      const double py = static_cast<double>(int64_t{rect.y0} + cy + i);
      uint8_t* o = out + i * ostride;
      // (u, v) is affine in the column: step it.
      const double px0 = static_cast<double>(rect.x0 + cx);
      double u = inv.a * px0 + inv.c * py + inv.e;
      double v = inv.b * px0 + inv.d * py + inv.f;
      for (int64_t j = 0; j < ww; ++j, u += inv.a, v += inv.b) {
        const double sxf = w * u, syf = h * v;
        if (!(sxf >= 0 && sxf < w && syf >= 0 && syf < h)) continue;
        CopyPx<B>(o, j, pixels + static_cast<int64_t>(syf) * si.stride, static_cast<int64_t>(sxf));
      }
    }
    return 1;
  });
}

int32_t DIBTransformGeneral(const uint8_t* header, const uint8_t* pixels, uint8_t** oh,
                            uint8_t** op, const SLMatrix* m) {
  return DIBTransformGeneralWindow(header, pixels, oh, op, m, 0, 0, INT32_MAX, INT32_MAX);
}

namespace {

struct Decomposed {
  double sx = 1, sy = 1, skew = 0, rot = 0;
};

// Scales relative to the box, skew in (−90, 90] and rotation in [0, 360)
// degrees. A half turn is folded into negative scales, so that it becomes
// two mirrors instead of a rotation.
Decomposed DecomposeAgainst(double c1x, double c1y, double c2x, double c2y, double bw, double bh) {
  Decomposed r;
  const double len = std::hypot(c1x, c1y);
  const double det = c1x * c2y - c1y * c2x;
  double rot;
  if (len == 0) {
    r.sx = 0;
    r.sy = 1;
    rot = std::atan2(c2y, c2x) - kPi / 2;
  } else {
    r.sx = len;
    r.sy = det / len;
    r.skew = det == 0 ? 0 : std::atan((c1x * c2x + c1y * c2y) / det);
    rot = std::atan2(c1y, c1x);
  }
  r.sx = bw > 0 ? r.sx / bw : r.sx;
  r.sy = bh > 0 ? r.sy / bh : r.sy;
  if (r.sx == 0) r.sx = 0.001;
  if (r.sy == 0) r.sy = 0.001;
  r.skew = r.skew * 180 / kPi;
  if (r.skew <= -90) r.skew += 180;
  if (r.skew > 90) r.skew -= 180;
  double deg = std::fmod(rot * 180 / kPi, 360.0);
  if (deg < 0) deg += 360;
  if (deg > 90 + 1e-9 && deg < 270 - 1e-9) {
    deg -= 180;
    if (deg < 0) deg += 360;
    r.sx = -r.sx;
    r.sy = -r.sy;
  }
  if (deg >= 360) deg -= 360;
  r.rot = deg;
  return r;
}

struct Bitmap {
  uint8_t* h = nullptr;
  uint8_t* p = nullptr;
  ~Bitmap() { DIBFree(h, p); }
};

}  // namespace

int32_t DIBTransform(const uint8_t* header, const uint8_t* pixels, uint8_t** oh, uint8_t** op,
                     const SLMatrix* m, int32_t cx, int32_t cy, int32_t cw, int32_t ch,
                     const IntRect* target, int32_t* general, const DIBTransformOptions* options) {
  DIBInfo si;
  if (m == nullptr || target == nullptr || !ArgsOk(header, pixels, oh, op, &si)) return 0;
  if (general != nullptr) *general = 0;
  const DIBTransformOptions opt = options != nullptr ? *options : DIBTransformOptions{};
  const double prec = opt.precision > 0 ? opt.precision : 1000;
  double c1x, c1y, c2x, c2y;
  SLMatrix::TransformVector(m, 1, 0, &c1x, &c1y);
  SLMatrix::TransformVector(m, 0, 1, &c2x, &c2y);
  const Decomposed dc = DecomposeAgainst(c1x, c1y, c2x, c2y, si.width, si.height);
  const bool mirrorX = dc.sx < 0, mirrorY = dc.sy < 0;
  const bool shear = static_cast<int64_t>(prec * dc.skew) != 0;
  const auto rotP = static_cast<int64_t>(prec * dc.rot);
  const bool rotate = rotP % static_cast<int64_t>(360 * prec) != 0;
  const int64_t minutes = std::llabs(static_cast<int64_t>(dc.rot * 60)) % 5400;
  const bool offQuarter = std::min(minutes, 5400 - minutes) > 119;
  bool takeGeneral =
      (shear && rotate) || offQuarter || (rotate && std::fabs(dc.sx) > 1 && std::fabs(dc.sy) > 1);
  // A shear wider than the window would make an intermediate far larger
  // than what is shown.
  if (!takeGeneral && shear && Round(std::fabs(si.height * std::tan(dc.skew * kPi / 180))) > cw)
    takeGeneral = true;
  if (takeGeneral) {
    if (general != nullptr) *general = 1;
    // Only the window of the mapped square, in the rows of the step path.
    return DIBTransformGeneralWindow(header, pixels, oh, op, m, cx, cy, cw, ch);
  }
  Bitmap cur;
  const uint8_t* ch0 = header;
  const uint8_t* cp0 = pixels;
  auto step = [&](auto&& op2) {
    Bitmap next;
    if (op2(ch0, cp0, &next.h, &next.p) == 0) return false;
    std::swap(cur.h, next.h);
    std::swap(cur.p, next.p);
    ch0 = cur.h;
    cp0 = cur.p;
    return true;
  };
  if (mirrorX || mirrorY) {
    if (!step([&](const uint8_t* h, const uint8_t* p, uint8_t** a, uint8_t** b) {
          return DIBMirror(h, p, a, b, mirrorX, mirrorY);
        }))
      return 0;
  }
  if (shear && !step([&](const uint8_t* h, const uint8_t* p, uint8_t** a, uint8_t** b) {
        return DIBShear(h, p, a, b, dc.skew);
      }))
    return 0;
  double sx = dc.sx, sy = dc.sy;
  if (rotate) {
    if (!step([&](const uint8_t* h, const uint8_t* p, uint8_t** a, uint8_t** b) {
          return DIBRotate(h, p, a, b, dc.rot);
        }))
      return 0;
    const double r = dc.rot * kPi / 180;
    const double nsx = sx * std::cos(r) + sy * std::sin(r);
    const double nsy = sy * std::cos(r) - sx * std::sin(r);
    sx = nsx;
    sy = nsy;
  }
  // Pixels repeated without a turn or shear are fitted to whole device
  // pixels: the image's edges widened to the pixels they reach into.
  DIBPlacement placement;
  const DIBPlacement* exact = nullptr;
  if (!opt.smooth && !rotate && !shear) {
    const double touch = opt.gridfit ? 0.001 : 0;
    const auto lo = [&](double v) { return opt.gridfit ? std::floor(v + touch) : v; };
    const auto hi = [&](double v) { return opt.gridfit ? std::ceil(v - touch) : v; };
    double xs[4], ys[4];
    for (int i = 0; i < 4; ++i) SLMatrix::TransformPoint(m, i & 1, (i >> 1) & 1, &xs[i], &ys[i]);
    placement.left = lo(std::min({xs[0], xs[1], xs[2], xs[3]}));
    placement.top = lo(std::min({ys[0], ys[1], ys[2], ys[3]}));
    placement.width = hi(std::max({xs[0], xs[1], xs[2], xs[3]})) - placement.left;
    placement.height = hi(std::max({ys[0], ys[1], ys[2], ys[3]})) - placement.top;
    if (std::isfinite(placement.width) && std::isfinite(placement.height)) exact = &placement;
  }
  if (si.bitCount == 1)
    return DIBScaleCrop1bpp(ch0, cp0, oh, op, cx, cy, cw, ch, target, opt.grey, exact);
  return DIBScaleCrop(ch0, cp0, oh, op, cx, cy, cw, ch, std::fabs(sx), std::fabs(sy), target,
                      opt.smooth, exact);
}
