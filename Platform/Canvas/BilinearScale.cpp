#include "Platform/Canvas/BilinearScale.h"
#include "Platform/Canvas/PixelOver.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CANVAS_HAVE_AVX2_ROAD 1
#endif

namespace canvas {

namespace {

std::atomic<bool> gVectorised{true};

// The filter's weights have 7 bits: a tap pair's weights sum to 128.
constexpr int kWeightBits = 7;
constexpr int kWeightOne = 1 << kWeightBits;
// Destination rows blended in one pass over their two source rows.
constexpr int kRowsAtOnce = 4;

int WeightOf(int64_t position) {
  return static_cast<int>((position >> (16 - kWeightBits)) & (kWeightOne - 1));
}

int Clamp(int64_t v, int hi) {
  return static_cast<int>(std::min<int64_t>(std::max<int64_t>(v, 0), hi));
}

// Per destination column: both taps (clamped to the source) and the right
// tap's weight. Columns [inner0, inner1) have their taps side by side
// inside the row.
struct Columns {
  std::vector<int32_t> left, right;
  std::vector<uint8_t> weight;
  std::vector<uint8_t> pairs;  // (127 - w, w) a column
  // The leading groups of four inner columns from inner0 whose taps lie in
  // the four pixels (inside the row) from the first one's left tap: that
  // tap, and which of the byte shuffles lays their tap pairs out from those
  // 16 bytes.
  struct Group {
    int32_t base;
    int32_t shuffle;
  };
  std::vector<Group> groups;
  int inner0 = 0, inner1 = 0;
};

// The shuffles for four columns whose left taps are 0 <= o1 <= o2 <= o3 <= 2
// pixels after the first one's, at 9 o1 + 3 o2 + o3: each column's two taps
// interleaved channel by channel, two columns a 128-bit lane.
const uint8_t* TapShuffles() {
  static const auto table = [] {
    std::vector<uint8_t> t(27 * 32);
    for (int id = 0; id < 27; ++id) {
      const int off[4] = {0, id / 9, id / 3 % 3, id % 3};
      for (int k = 0; k < 4; ++k) {
        uint8_t* m = t.data() + 32 * id + 16 * (k / 2) + 8 * (k % 2);
        for (int ch = 0; ch < 4; ++ch) {
          m[2 * ch] = static_cast<uint8_t>(4 * off[k] + ch);
          m[2 * ch + 1] = static_cast<uint8_t>(4 * (off[k] + 1) + ch);
        }
      }
    }
    return t;
  }();
  return table.data();
}

Columns MakeColumns(SampleAxis x, int count, int srcWidth, bool pairs) {
  Columns c;
  c.left.resize(count);
  c.right.resize(count);
  c.weight.resize(count);
  if (pairs) c.pairs.resize(static_cast<size_t>(count) * 2);
  int first = count, last = -1;
  for (int i = 0; i < count; ++i) {
    const int64_t v = x.start + x.step * i;
    const int64_t x1 = v >> 16;
    c.left[i] = Clamp(x1, srcWidth - 1);
    c.right[i] = Clamp(x1 + 1, srcWidth - 1);
    const int w = WeightOf(v);
    c.weight[i] = static_cast<uint8_t>(w);
    if (pairs) {
      c.pairs[static_cast<size_t>(i) * 2] = static_cast<uint8_t>(kWeightOne - 1 - w);
      c.pairs[static_cast<size_t>(i) * 2 + 1] = static_cast<uint8_t>(w);
    }
    if (x1 >= 0 && x1 + 1 < srcWidth) {
      first = std::min(first, i);
      last = i;
    }
  }
  // With a positive step the inner columns are one run; otherwise all are
  // taken one by one.
  if (x.step > 0 && last >= first) {
    c.inner0 = first;
    c.inner1 = last + 1;
  }
  if (pairs) {
    for (int i = c.inner0; i + 4 <= c.inner1; i += 4) {
      const int base = c.left[i];
      const int o1 = c.left[i + 1] - base, o2 = c.left[i + 2] - base, o3 = c.left[i + 3] - base;
      if (base + 4 > srcWidth || o3 > 2) break;
      c.groups.push_back(Columns::Group{base, 32 * (9 * o1 + 3 * o2 + o3)});
    }
  }
  return c;
}

// One source row filtered along x: 16-bit sums of both taps times their
// weights, four channels a column, not yet divided.
void FilterRowPlain(const uint32_t* row, const Columns& c, int from, int to, uint16_t* out) {
  for (int i = from; i < to; ++i) {
    const uint32_t p = row[c.left[i]], q = row[c.right[i]];
    const uint32_t w = c.weight[i], iw = kWeightOne - w;
    for (int k = 0; k < 4; ++k) {
      out[4 * i + k] = static_cast<uint16_t>(((p >> (8 * k)) & 255) * iw + ((q >> (8 * k)) & 255) * w);
    }
  }
}

// The two filtered rows weighted along y, divided, and put over dst.
void BlendRowPlain(const uint16_t* top, const uint16_t* bottom, int wy, uint32_t* dst, int from,
                   int to) {
  const uint32_t wt = kWeightOne - wy, wb = wy;
  for (int i = from; i < to; ++i) {
    uint32_t s = 0;
    for (int k = 0; k < 4; ++k) {
      const uint32_t v = (top[4 * i + k] * wt + bottom[4 * i + k] * wb) >> (2 * kWeightBits);
      s |= v << (8 * k);
    }
    if (s >= 0xFF000000u) {
      dst[i] = s;
    } else if (s != 0) {
      dst[i] = Over(s, dst[i]);
    }
  }
}

#if defined(CANVAS_HAVE_AVX2_ROAD)

#define CANVAS_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Four columns' weight pairs, each repeated for its four channels.
CANVAS_AVX2 __m256i WeightsAt(const uint8_t* pairs, int i, __m256i spread) {
  int64_t four;
  std::memcpy(&four, pairs + 2 * static_cast<size_t>(i), sizeof four);
  return _mm256_shuffle_epi8(_mm256_set1_epi64x(four), spread);
}

__attribute__((target("avx2"))) void FilterRowAvx2(const uint32_t* row, const Columns& c,
                                                    uint16_t* __restrict out) {
  const int32_t* __restrict left = c.left.data();
  const uint8_t* __restrict pairs = c.pairs.data();
  const uint8_t* __restrict shuffles = TapShuffles();
  // Two neighbouring pixels' bytes interleaved channel by channel, so one
  // multiply-add weighs both taps: (127 - w) p + w q, plus p once more.
  const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,
                                              0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  const __m256i spread = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 4, 5, 4, 5,
                                          4, 5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7);
  const __m256i low = _mm256_set1_epi16(0xFF);
  int i = c.inner0;
  // Enlarged rows: four columns' taps come from one 16-byte load.
  for (const Columns::Group& g : c.groups) {
    const __m256i v = _mm256_shuffle_epi8(
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + g.base))),
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(shuffles + g.shuffle)));
    const __m256i h =
        _mm256_add_epi16(_mm256_maddubs_epi16(v, WeightsAt(pairs, i, spread)), _mm256_and_si256(v, low));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), h);
    i += 4;
  }
  for (; i + 4 <= c.inner1; i += 4) {
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + left[i]));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + left[i + 1]));
    const __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + left[i + 2]));
    const __m128i e = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + left[i + 3]));
    __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi64(a, b)),
                                        _mm_unpacklo_epi64(d, e), 1);
    v = _mm256_shuffle_epi8(v, interleave);
    const __m256i h =
        _mm256_add_epi16(_mm256_maddubs_epi16(v, WeightsAt(pairs, i, spread)), _mm256_and_si256(v, low));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), h);
  }
  FilterRowPlain(row, c, i, c.inner1, out);
}

// Four pixels' 16-bit channels, in order: the filtered rows t and b
// weighed by (128 - wy, wy) and divided by 2^14, taken as t + (b - t) wy / 128
// with the quotient floored (exact, as t is whole) and that sum divided by
// 128. The difference comes offset by 2^15 (see Difference) to stay positive
// for an unsigned high multiply by weight (wy << 9), which then comes out
// wy << 8 too high; as that is a whole multiple of 128, it comes off after
// the division as bias (2 wy).
CANVAS_AVX2 __m256i Difference(__m256i t, __m256i b) {
  return _mm256_xor_si256(_mm256_sub_epi16(b, t), _mm256_set1_epi16(-0x8000));
}

CANVAS_AVX2 __m256i BlendFour(__m256i t, __m256i difference, __m256i weight, __m256i bias) {
  const __m256i sum = _mm256_add_epi16(t, _mm256_mulhi_epu16(difference, weight));
  return _mm256_sub_epi16(_mm256_srli_epi16(sum, kWeightBits), bias);
}

// Four 16-bit source pixels over four destination pixels, rounded as Over.
CANVAS_AVX2 __m256i OverFour(__m256i s, __m128i d8) {
  const __m256i spread = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,
                                          6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  const __m256i d = _mm256_cvtepu8_epi16(d8);
  const __m256i ia = _mm256_sub_epi16(_mm256_set1_epi16(255), _mm256_shuffle_epi8(s, spread));
  const __m256i t = _mm256_mulhi_epu16(
      _mm256_add_epi16(_mm256_mullo_epi16(d, ia), _mm256_set1_epi16(0x80)), _mm256_set1_epi16(0x101));
  return _mm256_add_epi16(s, t);
}

// Destination rows between the same two filtered rows (an enlargement has
// several), each with its own weight: the rows' difference is taken once for
// all of them.
__attribute__((target("avx2"))) int BlendRowsAvx2(const uint16_t* top, const uint16_t* bottom,
                                                  const int* wy, uint32_t* const* dst, int rows,
                                                  int count) {
  __m256i weights[kRowsAtOnce], biases[kRowsAtOnce];
  for (int k = 0; k < rows; ++k) {
    weights[k] = _mm256_set1_epi16(static_cast<int16_t>(wy[k] << 9));
    biases[k] = _mm256_set1_epi16(static_cast<int16_t>(2 * wy[k]));
  }
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i t0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + 4 * i));
    const __m256i t1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + 4 * i + 16));
    const __m256i d0 =
        Difference(t0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + 4 * i)));
    const __m256i d1 =
        Difference(t1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + 4 * i + 16)));
    for (int k = 0; k < rows; ++k) {
      const __m256i s0 = BlendFour(t0, d0, weights[k], biases[k]);
      const __m256i s1 = BlendFour(t1, d1, weights[k], biases[k]);
      const __m256i s = _mm256_permute4x64_epi64(_mm256_packus_epi16(s0, s1), 0xD8);
      __m256i* out = reinterpret_cast<__m256i*>(dst[k] + i);
      // Opaque pixels replace what is there; transparent ones leave it.
      if (_mm256_testc_si256(s, alpha)) {
        _mm256_storeu_si256(out, s);
        continue;
      }
      if (_mm256_testz_si256(s, s)) continue;
      const __m256i d = _mm256_loadu_si256(out);
      const __m256i r0 = OverFour(s0, _mm256_castsi256_si128(d));
      const __m256i r1 = OverFour(s1, _mm256_extracti128_si256(d, 1));
      _mm256_storeu_si256(out, _mm256_permute4x64_epi64(_mm256_packus_epi16(r0, r1), 0xD8));
    }
  }
  return i;
}

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

#endif

}  // namespace

void SetScaleVectorised(bool on) { gVectorised = on; }

void ScaleBilinearOver(const ScaledSource& src, SampleAxis x, SampleAxis y, uint32_t* dst,
                       size_t dstStride, int width, int height) {
  if (!src.pixels || src.width < 1 || src.height < 1 || width < 1 || height < 1) return;
  bool vector = false;
#if defined(CANVAS_HAVE_AVX2_ROAD)
  vector = gVectorised && HaveAvx2();
#endif
  // Frames of an animation are drawn one after another with the same
  // geometry: the last tables are kept for the next draw on this thread.
  struct Kept {
    SampleAxis x;
    int width = 0, srcWidth = 0;
    bool vector = false;
    Columns cols;
  };
  thread_local Kept kept;
  if (kept.width != width || kept.srcWidth != src.width || kept.vector != vector ||
      kept.x.start != x.start || kept.x.step != x.step) {
    kept.cols = MakeColumns(x, width, src.width, vector);
    kept.x = x;
    kept.width = width;
    kept.srcWidth = src.width;
    kept.vector = vector;
  }
  const Columns& cols = kept.cols;
  // Room for whole vectors past the last column.
  const size_t rowLength = (static_cast<size_t>(width) + 8) * 4;
  std::vector<uint16_t> storage[2] = {std::vector<uint16_t>(rowLength),
                                      std::vector<uint16_t>(rowLength)};
  uint16_t* filtered[2] = {storage[0].data(), storage[1].data()};
  int held[2] = {-1, -1};
  // The filtered source row r, computed once while it is in use; keep is
  // the other row the current destination row needs.
  auto filteredRow = [&](int r, int keep) -> const uint16_t* {
    for (int k = 0; k < 2; ++k) {
      if (held[k] == r) return filtered[k];
    }
    const int slot = held[0] == keep ? 1 : 0;
    const uint32_t* row = src.pixels + src.stride * static_cast<size_t>(r);
    uint16_t* out = filtered[slot];
    int from = 0, to = width;
#if defined(CANVAS_HAVE_AVX2_ROAD)
    if (vector && cols.inner1 > cols.inner0) {
      FilterRowAvx2(row, cols, out);
      FilterRowPlain(row, cols, 0, cols.inner0, out);
      from = cols.inner1;
    }
#endif
    FilterRowPlain(row, cols, from, to, out);
    held[slot] = r;
    return out;
  };
  // The two source rows destination row j lies between.
  auto rowsOf = [&](int j) {
    const int64_t y1 = (y.start + y.step * j) >> 16;
    return std::make_pair(Clamp(y1, src.height - 1), Clamp(y1 + 1, src.height - 1));
  };
  for (int j = 0; j < height;) {
    const auto [r0, r1] = rowsOf(j);
    // This row and the following ones between the same two source rows.
    int wy[kRowsAtOnce];
    uint32_t* out[kRowsAtOnce];
    int rows = 0;
    do {
      wy[rows] = WeightOf(y.start + y.step * (j + rows));
      out[rows] = dst + dstStride * static_cast<size_t>(j + rows);
      ++rows;
    } while (rows < kRowsAtOnce && j + rows < height && rowsOf(j + rows) == std::make_pair(r0, r1));
    const uint16_t* top = filteredRow(r0, r1);
    const uint16_t* bottom = filteredRow(r1, r0);
    int done = 0;
#if defined(CANVAS_HAVE_AVX2_ROAD)
    if (vector) done = BlendRowsAvx2(top, bottom, wy, out, rows, width);
#endif
    for (int k = 0; k < rows; ++k) BlendRowPlain(top, bottom, wy[k], out[k], done, width);
    j += rows;
  }
}

}  // namespace canvas
