// Opens the input as a PDF with a fixed password and reads its count, the
// boxes of up to 1,000 pages and its document information.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/IQVPDoc.h"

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
    doc->ReleaseAllPages();
  }
  QVP_CloseDoc(&doc);
  return 0;
}
