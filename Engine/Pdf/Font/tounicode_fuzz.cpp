// Parses any input as a /ToUnicode CMap, then looks up every code it covers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"
#include "Engine/Pdf/Header/ToUnicodeMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool rooted = [] {
    UnicodeString root;
    root.SetUtf8("/nonexistent/sorvel-fuzz");
    SetPdfResourceDir(root);
    return true;
  }();
  (void)rooted;
  ToUnicodeMap* map =
      ToUnicodeMap::CreateFromStream(reinterpret_cast<const char*>(data), size, 16);
  if (map == nullptr) return 0;
  if (map->ValueCapacity() > 0x10000 || map->EntryCount() > ToUnicodeMap::kMaxEntries)
    std::abort();
  int32_t units[ToUnicodeMap::kMaxUnits];
  for (uint32_t code = 0; code <= map->ValueCapacity(); ++code) {
    int32_t n = map->Lookup(static_cast<int32_t>(code), units, ToUnicodeMap::kMaxUnits);
    if (n < 0 || n > ToUnicodeMap::kMaxUnits) std::abort();
    if (map->Lookup(static_cast<int32_t>(code), units, 1) > 1) std::abort();
  }
  map->Release();
  return 0;
}
