// pdf_raster_draw FILE DPI [--no-output]: every page drawn at DPI on white
// and written to standard output as binary PPM, one after the other;
// pdf_raster_bench's engine side (the peers write the same pixels). With
// --no-output the pages are drawn and nothing is written, as mutool does for
// `-o /dev/null`.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Pdf/Header/QVPRender.h"

namespace {

// Pages larger than this are refused rather than allocated.
constexpr int64_t kMaxPixels = 200'000'000;

// 0xAARRGGBB to the bytes R, G, B in the low three bytes of a little-endian
// word.
inline uint32_t Rgb(uint32_t p) { return __builtin_bswap32(p) >> 8; }

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen bytes a store, four pixels each: the four spare bytes are written
// over by the next store, so the last four pixels are left to the caller.
// Answers the pixels done.
__attribute__((target("ssse3"))) size_t ToRgbShuffled(const uint32_t* in, size_t count,
                                                      uint8_t* out) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  size_t i = 0;
  for (; i + 8 <= count; i += 4, out += 12) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(p, order));
  }
  return i;
}
const bool kShuffles = __builtin_cpu_supports("ssse3");
#else
size_t ToRgbShuffled(const uint32_t*, size_t, uint8_t*) { return 0; }
const bool kShuffles = false;
#endif

bool DrawPage(IQVPDoc* doc, int32_t n, double dpi, bool write, std::vector<uint32_t>* pixels,
              std::vector<uint8_t>* rgb) {
  auto* page = static_cast<DLPage*>(doc->GetPage(n));
  if (page == nullptr) return false;
  QV_BOX size;
  page->GetPageBox(QVP_BOX_SIZE, &size);
  const double ppu = dpi * page->GetAttributes()->userUnit / 72.0;
  const auto w = static_cast<int64_t>(std::ceil(size.x1 * ppu - 1e-6));
  const auto h = static_cast<int64_t>(std::ceil(size.y0 * ppu - 1e-6));
  bool ok = w > 0 && h > 0 && w * h <= kMaxPixels;
  if (ok) {
    pixels->assign(static_cast<size_t>(w * h), 0xFFFFFFFFu);
    QV_BITMAP bitmap{w, h, QV_PIXEL_ARGB32, w * 4, static_cast<int32_t>(dpi), pixels->data()};
    QVP_RENDER_REQUEST request;
    request.pageNumber = n;
    request.target = &bitmap;
    request.x1 = size.x1;
    request.y1 = size.y0;
    request.flags = 14;
    request.releaseImages = 1;
    ok = doc->RenderPage(&request) >= 0;
  }
  doc->ReleasePage(page, 0);
  if (!ok) return false;
  if (!write) return true;
  std::printf("P6\n%lld %lld\n255\n", static_cast<long long>(w), static_cast<long long>(h));
  // A band of rows at a time, converted while its pixels are still cached.
  constexpr int64_t kBandRows = 16;
  rgb->resize(static_cast<size_t>(w * std::min(h, kBandRows) * 3));
  const uint32_t* in = pixels->data();
  for (int64_t row = 0; row < h; row += kBandRows) {
    const size_t count = static_cast<size_t>(w * std::min(kBandRows, h - row));
    uint8_t* out = rgb->data();
    size_t i = kShuffles ? ToRgbShuffled(in, count, out) : 0;
    in += i;
    out += 3 * i;
    // Four pixels to twelve bytes in three word stores.
    for (; std::endian::native == std::endian::little && i + 4 <= count;
         i += 4, in += 4, out += 12) {
      const uint32_t q0 = Rgb(in[0]), q1 = Rgb(in[1]), q2 = Rgb(in[2]), q3 = Rgb(in[3]);
      const uint32_t w0 = q0 | q1 << 24, w1 = q1 >> 8 | q2 << 16, w2 = q2 >> 16 | q3 << 8;
      std::memcpy(out, &w0, 4);
      std::memcpy(out + 4, &w1, 4);
      std::memcpy(out + 8, &w2, 4);
    }
    for (; i < count; ++i) {
      const uint32_t p = *in++;
      *out++ = static_cast<uint8_t>(p >> 16);
      *out++ = static_cast<uint8_t>(p >> 8);
      *out++ = static_cast<uint8_t>(p);
    }
    if (std::fwrite(rgb->data(), 1, count * 3, stdout) != count * 3) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool write = argc == 3;
  if (argc != 3 && !(argc == 4 && std::strcmp(argv[3], "--no-output") == 0)) {
    std::fprintf(stderr, "usage: pdf_raster_draw FILE DPI [--no-output]\n");
    return 2;
  }
  const double dpi = std::atof(argv[2]);
  if (!(dpi > 0 && dpi <= 2400)) return 2;
  QVP_Initialize(nullptr);
  std::unique_ptr<IQvStream> stream(CreateFileStream(argv[1]));
  IQVPDoc* doc = nullptr;
  int rc = 1;
  if (stream != nullptr && QVP_OpenDoc(&doc) == 0 && doc->Open(stream.get()) == 0) {
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> rgb;
    rc = 0;
    for (int32_t n = 1; n <= doc->GetPageCount() && rc == 0; ++n) {
      if (!DrawPage(doc, n, dpi, write, &pixels, &rgb)) rc = 1;
    }
  }
  QVP_CloseDoc(&doc);
  stream.reset();
  QVP_Destroy();
  return rc;
}
