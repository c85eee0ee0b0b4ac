#include "Platform/Graphics/Header/Blur.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "Platform/Graphics/BlurDetail.h"

namespace graphics {
namespace {

// Rows per thread below which a second thread costs more than it saves.
constexpr int kMinRowsPerThread = 64;
constexpr unsigned kMaxThreads = 4;
// Past this the kernel is wider than any image we draw.
constexpr double kMaxSigma = 2000;

template <typename Fn>
void ForRowBands(int height, Fn fn) {
  unsigned n = std::min(kMaxThreads, std::max(1u, std::thread::hardware_concurrency()));
  n = std::min<unsigned>(n, static_cast<unsigned>(std::max(1, height / kMinRowsPerThread)));
  if (n <= 1) {
    fn(0, height);
    return;
  }
  std::vector<std::thread> workers;
  const int step = (height + static_cast<int>(n) - 1) / static_cast<int>(n);
  for (unsigned t = 1; t < n; ++t) {
    const int y0 = static_cast<int>(t) * step;
    const int y1 = std::min(height, y0 + step);
    if (y0 < y1) workers.emplace_back([=] { fn(y0, y1); });
  }
  fn(0, std::min(height, step));
  for (auto& w : workers) w.join();
}

const uint8_t* EndOf(const uint8_t* data, int width, int height, size_t rowBytes) {
  return data + rowBytes * (height - 1) + static_cast<size_t>(width) * 4;
}

bool Overlap(const ConstPixelRect& a, const PixelRect& b) {
  return a.data < EndOf(b.data, b.width, b.height, b.rowBytes) &&
         b.data < EndOf(a.data, a.width, a.height, a.rowBytes);
}

bool Valid(const ConstPixelRect& s, const PixelRect& d) {
  return s.data != nullptr && d.data != nullptr && s.width > 0 && s.height > 0 && s.width == d.width &&
         s.height == d.height && s.rowBytes >= static_cast<size_t>(s.width) * 4 &&
         d.rowBytes >= static_cast<size_t>(d.width) * 4;
}

void CopyRows(ConstPixelRect s, PixelRect d) {
  for (int y = 0; y < s.height; ++y)
    std::memmove(d.data + d.rowBytes * y, s.data + s.rowBytes * y, static_cast<size_t>(s.width) * 4);
}

bool UseSimd() {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && !detail::g_blurScalarOnly.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

// ---- Gaussian -------------------------------------------------------------
//
// Fixed point, so that sixteen channels go through one AVX2 instruction:
// weights are 16-bit fractions of 1, samples carry 7 extra bits, and each
// product keeps its top 16 bits. Each product's truncation costs under 1/128
// of a level and a bias of half a unit per product centres it, so the result
// stays within one level of the exact convolution. The scalar code does the
// same arithmetic and gives the same pixels.

constexpr int kFracBits = 7;
constexpr uint16_t kMaxSample = 255 << kFracBits;

struct Kernel {
  int r = 0;
  std::vector<uint16_t> w;  // w[0] the centre, w[k] each side
  uint16_t bias = 0;
};

Kernel MakeKernel(double sigma) {
  Kernel k;
  k.r = GaussianRadius(sigma);
  std::vector<float> f(k.r + 1);
  GaussianWeights(std::min(sigma, kMaxSigma), f.data(), k.r);
  k.w.resize(k.r + 1);
  for (int i = 0; i <= k.r; ++i) k.w[i] = static_cast<uint16_t>(std::min(65535.0, std::round(f[i] * 65536.0)));
  k.bias = static_cast<uint16_t>((k.r + 1) / 2);
  return k;
}

inline uint32_t MulHi(uint32_t a, uint32_t b) { return (a * b) >> 16; }

// out[i] = the sum over the 2r + 1 rows centred on rows[r] of weight x
// sample, in samples of 7 extra bits.
void VerticalRowScalar(const uint8_t* const* rows, const Kernel& k, size_t begin, size_t n, uint16_t* out) {
  for (size_t i = begin; i < n; ++i) {
    uint32_t acc = k.bias + MulHi(static_cast<uint32_t>(rows[k.r][i]) << kFracBits, k.w[0]);
    for (int j = 1; j <= k.r; ++j)
      acc += MulHi(static_cast<uint32_t>(rows[k.r - j][i] + rows[k.r + j][i]) << kFracBits, k.w[j]);
    out[i] = static_cast<uint16_t>(std::min<uint32_t>(acc & 0xFFFF, kMaxSample));
  }
}

// The horizontal pass over a row of such samples padded by r pixels each
// side, rounded back to bytes.
void HorizontalRowScalar(const uint16_t* padded, const Kernel& k, size_t begin, size_t n, uint8_t* out) {
  const uint16_t* p = padded + static_cast<size_t>(k.r) * 4;
  const uint32_t bias = k.bias + (1u << (kFracBits - 1));
  for (size_t i = begin; i < n; ++i) {
    uint32_t acc = bias + MulHi(p[i], k.w[0]);
    for (int j = 1; j <= k.r; ++j) acc += MulHi((p[i - 4 * j] + p[i + 4 * j]) & 0xFFFFu, k.w[j]);
    out[i] = static_cast<uint8_t>(std::min<uint32_t>((acc & 0xFFFF) >> kFracBits, 255));
  }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) size_t VerticalRowAvx2(const uint8_t* const* rows, const Kernel& k, size_t n,
                                                       uint16_t* out) {
  const __m256i bias = _mm256_set1_epi16(static_cast<short>(k.bias));
  const __m256i cap = _mm256_set1_epi16(static_cast<short>(kMaxSample));
  const __m256i w0 = _mm256_set1_epi16(static_cast<short>(k.w[0]));
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k.r] + i)));
    __m256i acc = _mm256_add_epi16(bias, _mm256_mulhi_epu16(_mm256_slli_epi16(c, kFracBits), w0));
    for (int j = 1; j <= k.r; ++j) {
      const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k.r - j] + i)));
      const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k.r + j] + i)));
      const __m256i s = _mm256_slli_epi16(_mm256_add_epi16(a, b), kFracBits);
      acc = _mm256_add_epi16(acc, _mm256_mulhi_epu16(s, _mm256_set1_epi16(static_cast<short>(k.w[j]))));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_min_epu16(acc, cap));
  }
  return i;
}

__attribute__((target("avx2"))) size_t HorizontalRowAvx2(const uint16_t* padded, const Kernel& k, size_t n,
                                                         uint8_t* out) {
  const uint16_t* p = padded + static_cast<size_t>(k.r) * 4;
  const __m256i bias = _mm256_set1_epi16(static_cast<short>(k.bias + (1u << (kFracBits - 1))));
  const __m256i w0 = _mm256_set1_epi16(static_cast<short>(k.w[0]));
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i acc =
        _mm256_add_epi16(bias, _mm256_mulhi_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), w0));
    for (int j = 1; j <= k.r; ++j) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i - 4 * j));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 4 * j));
      acc = _mm256_add_epi16(acc,
                             _mm256_mulhi_epu16(_mm256_add_epi16(a, b), _mm256_set1_epi16(static_cast<short>(k.w[j]))));
    }
    const __m256i v = _mm256_srli_epi16(acc, kFracBits);
    const __m128i packed = _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
  }
  return i;
}
#endif

// ---- Box ------------------------------------------------------------------

// Exact round(n / d) for the sums a box reaches: (n + d/2) x m >> 40 with m
// the reciprocal rounded up, exact while n stays below 2^40 / d.
struct Divider {
  uint64_t m;
  uint32_t half;
  explicit Divider(uint32_t d) : m(((uint64_t{1} << 40) / d) + 1), half(d / 2) {}
  uint8_t operator()(uint32_t sum) const {
    return static_cast<uint8_t>((static_cast<uint64_t>(sum + half) * m) >> 40);
  }
};

// Sums of 2r + 1 pixels along one row (edges clamped), per channel.
void RowSums(const uint8_t* row, int width, int r, uint16_t* out) {
  uint32_t s[4] = {0, 0, 0, 0};
  auto px = [&](int x) { return row + static_cast<size_t>(std::clamp(x, 0, width - 1)) * 4; };
  for (int j = -r; j <= r; ++j) {
    const uint8_t* p = px(j);
    for (int c = 0; c < 4; ++c) s[c] += p[c];
  }
  auto step = [&](int x, const uint8_t* add, const uint8_t* sub) {
    uint16_t* o = out + static_cast<size_t>(x) * 4;
    for (int c = 0; c < 4; ++c) {
      o[c] = static_cast<uint16_t>(s[c]);
      s[c] += add[c] - sub[c];
    }
  };
  // Clamped at the left, free in the middle, clamped at the right.
  const int x1 = std::min(width, r), x2 = std::max(x1, width - r - 1);
  int x = 0;
  for (; x < x1; ++x) step(x, px(x + r + 1), px(x - r));
  for (; x < x2; ++x) step(x, row + static_cast<size_t>(x + r + 1) * 4, row + static_cast<size_t>(x - r) * 4);
  for (; x < width; ++x) step(x, px(x + r + 1), px(x - r));
}

// Output row y from the column sums, then the sums moved one row down.
void ColumnStepScalar(uint32_t* col, const uint16_t* add, const uint16_t* sub, const Divider& div, size_t begin,
                      size_t n, uint8_t* out) {
  for (size_t i = begin; i < n; ++i) {
    out[i] = div(col[i]);
    col[i] += static_cast<uint32_t>(add[i]) - sub[i];
  }
}

#if defined(__x86_64__)
// The same, eight channels at a time; the quotient comes from a float
// estimate corrected by one step either way, so it is exact.
__attribute__((target("avx2"))) size_t ColumnStepAvx2(uint32_t* col, const uint16_t* add, const uint16_t* sub,
                                                      uint32_t d, size_t n, uint8_t* out) {
  const __m256i vd = _mm256_set1_epi32(static_cast<int>(d));
  const __m256i half = _mm256_set1_epi32(static_cast<int>(d / 2));
  const __m256 inv = _mm256_set1_ps(1.0f / static_cast<float>(d));
  const __m256i one = _mm256_set1_epi32(1);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(col + i));
    const __m256i v = _mm256_add_epi32(c, half);
    __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(v), inv));
    const __m256i t = _mm256_mullo_epi32(q, vd);
    q = _mm256_sub_epi32(q, _mm256_and_si256(_mm256_cmpgt_epi32(t, v), one));
    q = _mm256_add_epi32(q, _mm256_and_si256(_mm256_cmpgt_epi32(v, _mm256_sub_epi32(_mm256_add_epi32(t, vd), one)), one));
    const __m128i q16 = _mm_packus_epi32(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(q16, q16));
    const __m256i a = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(add + i)));
    const __m256i b = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sub + i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(col + i), _mm256_sub_epi32(_mm256_add_epi32(c, a), b));
  }
  return i;
}
#endif

// Output rows [y0, y1) of one pass of a boxW x boxH box; src and dst must
// not overlap.
bool BoxBand(ConstPixelRect src, PixelRect dst, int boxW, int boxH, int y0, int y1) {
  const int w = src.width, h = src.height, r = boxH / 2, rx = boxW / 2;
  const size_t n = static_cast<size_t>(w) * 4;
  const int ring = std::min(h, 2 * r + 2);
  std::unique_ptr<uint16_t[]> sums(new (std::nothrow) uint16_t[n * ring]);
  std::unique_ptr<uint32_t[]> col(new (std::nothrow) uint32_t[n]);
  if (!sums || !col) return false;
  // Row y's sums live in slot y % ring; the window of rows a step wants is
  // at most `ring` long, so a live slot is never overwritten.
  std::vector<int> slotRow(ring, -1);
  auto rowSums = [&](int y) -> const uint16_t* {
    y = std::clamp(y, 0, h - 1);
    uint16_t* slot = sums.get() + n * (y % ring);
    if (slotRow[y % ring] != y) {
      RowSums(src.data + src.rowBytes * y, w, rx, slot);
      slotRow[y % ring] = y;
    }
    return slot;
  };
  std::fill(col.get(), col.get() + n, 0u);
  for (int j = y0 - r; j <= y0 + r; ++j) {
    const uint16_t* s = rowSums(j);
    for (size_t i = 0; i < n; ++i) col[i] += s[i];
  }
  const uint32_t d = static_cast<uint32_t>(boxW) * static_cast<uint32_t>(boxH);
  const Divider div(d);
  const bool simd = UseSimd();
  for (int y = y0; y < y1; ++y) {
    const uint16_t* add = rowSums(y + r + 1);
    const uint16_t* sub = rowSums(y - r);
    uint8_t* out = dst.data + dst.rowBytes * y;
    size_t done = 0;
#if defined(__x86_64__)
    if (simd) done = ColumnStepAvx2(col.get(), add, sub, d, n, out);
#endif
    ColumnStepScalar(col.get(), add, sub, div, done, n, out);
  }
  return true;
}

bool BoxPass(ConstPixelRect src, PixelRect dst, int boxW, int boxH) {
  std::atomic<bool> ok{true};
  ForRowBands(src.height, [&](int y0, int y1) {
    if (!BoxBand(src, dst, boxW, boxH, y0, y1)) ok = false;
  });
  return ok;
}

}  // namespace

int GaussianRadius(double sigma) {
  if (!(sigma > 0)) return 0;
  return std::max(1, static_cast<int>(std::ceil(3 * std::min(sigma, kMaxSigma))));
}

void GaussianWeights(double sigma, float* w, int radius) {
  std::vector<double> d(radius + 1);
  double total = 0;
  for (int k = 0; k <= radius; ++k) {
    d[k] = std::exp(-(static_cast<double>(k) * k) / (2 * sigma * sigma));
    total += k == 0 ? d[k] : 2 * d[k];
  }
  for (int k = 0; k <= radius; ++k) w[k] = static_cast<float>(d[k] / total);
}

bool GaussianBlur(ConstPixelRect src, PixelRect dst, double sigma) {
  if (!Valid(src, dst) || Overlap(src, dst)) return false;
  if (GaussianRadius(sigma) == 0) {
    CopyRows(src, dst);
    return true;
  }
  const Kernel k = MakeKernel(sigma);
  const int width = src.width, height = src.height, r = k.r;
  const size_t n = static_cast<size_t>(width) * 4;
  const bool simd = UseSimd();
  std::atomic<bool> ok{true};
  ForRowBands(height, [&](int y0, int y1) {
    std::unique_ptr<uint16_t[]> padded(new (std::nothrow) uint16_t[n + static_cast<size_t>(r) * 8]);
    std::vector<const uint8_t*> rows(2 * r + 1);
    if (!padded) {
      ok = false;
      return;
    }
    uint16_t* mid = padded.get() + static_cast<size_t>(r) * 4;
    for (int y = y0; y < y1; ++y) {
      for (int j = -r; j <= r; ++j) rows[j + r] = src.data + src.rowBytes * std::clamp(y + j, 0, height - 1);
      size_t done = 0;
#if defined(__x86_64__)
      if (simd) done = VerticalRowAvx2(rows.data(), k, n, mid);
#endif
      VerticalRowScalar(rows.data(), k, done, n, mid);
      for (int j = 1; j <= r; ++j) {
        std::memcpy(mid - 4 * j, mid, 4 * sizeof(uint16_t));
        std::memcpy(mid + n + 4 * (j - 1), mid + n - 4, 4 * sizeof(uint16_t));
      }
      uint8_t* out = dst.data + dst.rowBytes * y;
      done = 0;
#if defined(__x86_64__)
      if (simd) done = HorizontalRowAvx2(padded.get(), k, n, out);
#endif
      HorizontalRowScalar(padded.get(), k, done, n, out);
    }
  });
  return ok;
}

bool BoxBlur(ConstPixelRect src, PixelRect dst, int box, int passes) { return BoxBlur(src, dst, box, box, passes); }

bool BoxBlur(ConstPixelRect src, PixelRect dst, int boxW, int boxH, int passes) {
  auto bad = [](int b) { return b < 1 || b > kMaxBoxSize || (b & 1) == 0; };
  if (!Valid(src, dst) || bad(boxW) || bad(boxH) || passes < 0) return false;
  if (passes == 0 || (boxW == 1 && boxH == 1)) {
    if (src.data != dst.data) CopyRows(src, dst);
    return true;
  }
  // Passes go back and forth between dst and a scratch image, arranged so
  // that the last lands in dst; a source that overlaps dst is copied first.
  const int w = src.width, h = src.height;
  const size_t rb = static_cast<size_t>(w) * 4;
  const bool overlap = Overlap(src, dst);
  const size_t scratchImages = (passes > 1 ? 1 : 0) + (overlap ? 1 : 0);
  std::unique_ptr<uint8_t[]> scratch;
  if (scratchImages > 0) {
    scratch.reset(new (std::nothrow) uint8_t[rb * h * scratchImages]);
    if (!scratch) return false;
  }
  ConstPixelRect from = src;
  if (overlap) {
    PixelRect copy{scratch.get() + (passes > 1 ? rb * h : 0), w, h, rb};
    CopyRows(src, copy);
    from = copy;
  }
  const PixelRect tmp{scratch.get(), w, h, rb};
  for (int p = 0; p < passes; ++p) {
    const PixelRect to = ((passes - 1 - p) % 2 == 0) ? dst : tmp;
    if (!BoxPass(from, to, boxW, boxH)) return false;
    from = to;
  }
  return true;
}

}  // namespace graphics
