// Parses any input as CMap text, then decodes the input's bytes as codes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/CMapData.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool rooted = [] {
    // usecmap names must find no files.
    UnicodeString root;
    root.SetUtf8("/nonexistent/sorvel-fuzz");
    SetPdfResourceDir(root);
    return true;
  }();
  (void)rooted;
  const char* text = reinterpret_cast<const char*>(data);
  CMapData* cmap = CMapData::Load(nullptr, "Adobe-GB1", "Fuzz-H", text, size);
  if (cmap == nullptr) return 0;
  if (cmap->PageCount() > CMapData::kMaxPages) std::abort();
  const int32_t length = static_cast<int32_t>(size);
  for (int32_t at = 0; at < length;) {
    int32_t count = 0;
    cmap->Decode(data + at, length - at, &count);
    if (count < 1 || count > length - at || count > CMapData::kMaxCodeBytes) std::abort();
    at += count;
  }
  cmap->Release();
  return 0;
}
