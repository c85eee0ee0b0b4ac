// Arbitrary head, MATH and cmap tables of a math face: the bytes after a
// four-byte header cut where the header's two lengths say.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Engine/LayoutForge/Formula/Header/Formula.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const size_t rest = size - 4;
  const size_t headLength = std::min<size_t>(rest, data[0] | data[1] << 8);
  const size_t mathLength = std::min<size_t>(rest - headLength, data[2] | data[3] << 8);
  const uint8_t* head = data + 4;
  const uint8_t* math = head + headLength;
  const uint8_t* cmap = math + mathLength;
  const size_t cmapLength = rest - headLength - mathLength;
  FormulaMathFace face;
  if (ReadFormulaMathTables(head, headLength, math, mathLength, &face)) {
    ReadFormulaMathVariants(cmap, cmapLength, math, mathLength, 1000, &face);
    for (const auto& [code, heights] : face.verticalVariants) face.DisplayHeight(code);
  }
  return 0;
}
