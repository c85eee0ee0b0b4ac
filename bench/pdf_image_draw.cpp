// pdf_image_draw FILE DPI: page 1 drawn at DPI on white, its raw 32-bit
// pixels written to standard output; pdf_image_bench's engine side.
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

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pdf_image_draw FILE DPI\n");
    return 2;
  }
  const double dpi = std::atof(argv[2]);
  if (!(dpi > 0 && dpi <= 2400)) return 2;
  QVP_Initialize(nullptr);
  std::unique_ptr<IQvStream> stream(CreateFileStream(argv[1]));
  IQVPDoc* doc = nullptr;
  int rc = 1;
  if (stream != nullptr && QVP_OpenDoc(&doc) == 0 && doc->Open(stream.get()) == 0) {
    auto* page = static_cast<DLPage*>(doc->GetPage(1));
    if (page != nullptr) {
      QV_BOX size;
      page->GetPageBox(QVP_BOX_SIZE, &size);
      const double ppu = dpi * page->GetAttributes()->userUnit / 72.0;
      const int64_t w = static_cast<int64_t>(std::ceil(size.x1 * ppu - 1e-6));
      const int64_t h = static_cast<int64_t>(std::ceil(size.y0 * ppu - 1e-6));
      std::vector<uint32_t> pixels(static_cast<size_t>(w * h), 0xFFFFFFFFu);
      QV_BITMAP bitmap{w, h, QV_PIXEL_ARGB32, w * 4, static_cast<int32_t>(dpi), pixels.data()};
      QVP_RENDER_REQUEST request;
      request.pageNumber = 1;
      request.target = &bitmap;
      request.x1 = size.x1;
      request.y1 = size.y0;
      request.flags = 14;
      request.releaseImages = 1;
      if (doc->RenderPage(&request) >= 0 &&
          std::fwrite(pixels.data(), 4, pixels.size(), stdout) == pixels.size()) {
        rc = 0;
      }
      doc->ReleasePage(page, 0);
    }
  }
  QVP_CloseDoc(&doc);
  stream.reset();
  QVP_Destroy();
  return rc;
}
