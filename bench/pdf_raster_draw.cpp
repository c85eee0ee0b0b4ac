// pdf_raster_draw FILE DPI: every page drawn at DPI on white and written to
// standard output as binary PPM, one after the other; pdf_raster_bench's
// engine side (the peers write the same pixels).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Pdf/Header/QVPRender.h"

namespace {

// Pages larger than this are refused rather than allocated.
constexpr int64_t kMaxPixels = 200'000'000;

bool DrawPage(IQVPDoc* doc, int32_t n, double dpi, std::vector<uint32_t>* pixels,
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
  rgb->resize(static_cast<size_t>(w * h * 3));
  uint8_t* out = rgb->data();
  for (uint32_t p : *pixels) {
    *out++ = static_cast<uint8_t>(p >> 16);
    *out++ = static_cast<uint8_t>(p >> 8);
    *out++ = static_cast<uint8_t>(p);
  }
  std::printf("P6\n%lld %lld\n255\n", static_cast<long long>(w), static_cast<long long>(h));
  return std::fwrite(rgb->data(), 1, rgb->size(), stdout) == rgb->size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pdf_raster_draw FILE DPI\n");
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
      if (!DrawPage(doc, n, dpi, &pixels, &rgb)) rc = 1;
    }
  }
  QVP_CloseDoc(&doc);
  stream.reset();
  QVP_Destroy();
  return rc;
}
