// Fuzz entry: the viewport and SVG size readers over a chapter's head, and
// the fit of what they read onto a page.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Engine/Epub/Book/Header/QVEFixedLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view doc(reinterpret_cast<const char*>(data), size);
  double w = 0, h = 0;
  if (QVEFixedLayout::ReadViewport(doc, &w, &h)) QVEFixedLayout::FitToPage(w, h, QV_BOX(0, 0, 600, 800));
  if (QVEFixedLayout::ReadSvgSize(doc, &w, &h)) QVEFixedLayout::FitToPage(w, h, QV_BOX(0, 0, 1, 1));
  return 0;
}
