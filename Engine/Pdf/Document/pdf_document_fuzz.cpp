// Opens the input as a PDF with a fixed password and reads its count, the
// boxes of up to 1,000 pages, its document information and its outline
// (every item's destination page and action record), and draws its first
// page at 36 dpi.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/DLAction.h"
#include "Engine/Pdf/Header/DLOutline.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Pdf/Header/QVPRender.h"

namespace {

union ActionRecord {
  QVP_DEST_INFO dest;
  QVP_GOTOR_INFO gotor;
  QVP_LAUNCH_INFO launch;
  QVP_URI_INFO uri;
};

// Depth-first as a reader's contents view walks it, with full indices.
void WalkOutline(IQVPOutline* outline) {
  auto* o = static_cast<DLOutline*>(outline);
  if (o == nullptr) return;
  o->GetCount();
  o->FindItemForPage(1);
  auto record = std::make_unique<ActionRecord>();
  std::vector<int32_t> stack = {0};
  while (!stack.empty()) {
    int32_t i = stack.back();
    stack.pop_back();
    QVPOUTLINEITEMINFO info{};
    o->GetItem(i, &info);
    o->GetDestPageIndex(i);
    int32_t type = -1;
    if (o->GetDestination(i, 0, &type, nullptr) == 1) o->GetDestination(i, 0, &type, record.get());
    if (o->GetRelated(i, &info, 1) == 1) stack.push_back(i + 1);
    if (o->GetRelated(i, &info, 0) == 1) stack.push_back(o->GetItemAt(i)->children.front());
  }
}

// Pixels of the drawing at most; larger pages are drawn smaller.
constexpr double kMaxPixels = 1 << 20;

void DrawFirstPage(IQVPDoc* doc) {
  auto* page = static_cast<DLPage*>(doc->GetPage(1));
  if (page == nullptr || page->GetAttributes() == nullptr) return;
  QV_BOX size;
  page->GetPageBox(QVP_BOX_SIZE, &size);
  double unit = page->GetAttributes()->userUnit;
  if (!(std::isfinite(unit) && unit > 0)) unit = 1;
  double zoom = 1;
  double w = size.x1 * 36 * unit / 72, h = size.y0 * 36 * unit / 72;
  if (!(w >= 1 && h >= 1 && std::isfinite(w * h))) return;
  if (w * h > kMaxPixels) {
    zoom = std::sqrt(kMaxPixels / (w * h));
    w *= zoom;
    h *= zoom;
  }
  const auto width = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(w)));
  const auto height = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(h)));
  std::vector<uint32_t> pixels(static_cast<size_t>(width * height), 0xFFFFFFFFu);
  QV_BITMAP bitmap{width, height, QV_PIXEL_ARGB32, width * 4, 36, pixels.data()};
  QVP_RENDER_REQUEST request;
  request.pageNumber = 1;
  request.target = &bitmap;
  request.x1 = size.x1;
  request.y1 = size.y0;
  request.scaleX = request.scaleY = zoom;
  request.flags = 14;
  doc->RenderPage(&request);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int started = QVP_Initialize(nullptr);
  (void)started;
  std::unique_ptr<IQvStream> stream(
      CreateMemoryStream(data, static_cast<int64_t>(size), static_cast<int64_t>(size)));
  if (!stream) return 0;
  IQVPDoc* doc = nullptr;
  if (QVP_OpenDoc(&doc) != 0) return 0;
  static const uint8_t kPassword[] = "user";
  if (doc->OpenWithPassword(stream.get(), kPassword, 4) == 0) {
    int32_t n = doc->GetPageCount();
    for (int32_t i = 1; i <= n && i <= 1000; ++i) {
      IQVPPage* page = doc->GetPage(i);
      if (page == nullptr) continue;
      QV_BOX box;
      page->GetPageBox(0, &box);
      page->GetPageBox(1, &box);
      page->GetPageBox(2, &box);
      static_cast<DLPage*>(page)->LoadContent();
    }
    QVP_DOCINFO* info = nullptr;
    doc->GetDocInfo(&info);
    WalkOutline(doc->GetOutline());
    DrawFirstPage(doc);
    doc->ReleaseAllPages();
  }
  QVP_CloseDoc(&doc);
  return 0;
}
