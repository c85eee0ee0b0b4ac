// Fuzz harness: font bytes as a book would embed them, registered as memory
// data and rendered through every path (both caches, synthetic styles, a
// transform, glyph indexes).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"

namespace {

// Reads every coverage byte, so that a mask whose size or pitch does not
// match its rows shows up under the sanitizers.
void Touch(const QV_GLYPH_MASK& mask) {
  if (mask.coverage == nullptr) return;
  volatile uint8_t sink = 0;
  for (int64_t r = 0; r < mask.height; ++r) {
    for (int64_t c = 0; c < mask.width; ++c) sink = sink + mask.coverage[r * mask.pitch + c];
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<IQVFontEngineLite> engine(CreateFontEngineLite(nullptr));
  engine->Initialize();
  if (!engine->RegisterFontData(L"f", 0, data, size, L"fuzz")) return 0;
  const QV_GLYPH_TRANSFORM turn{-1, 0.5f, 0.3f, 1};
  const uint32_t codes[] = {'A', ' ', 'g', 0x4E2D, 0xF041};
  for (uint32_t code : codes) {
    for (int32_t style : {0, 1, 2, 18}) {
      for (int32_t pixels : {9, 24, 130}) {
        QV_GLYPH_MASK mask{};
        double x, y;
        if (engine->RenderGlyph(code, L"f", pixels, style, style % 3, &mask, &x, &y, true,
                                nullptr)) {
          Touch(mask);
        }
        engine->FreeGlyph(&mask);
      }
    }
    QV_GLYPH_MASK mask{};
    double x, y;
    if (engine->RenderGlyph(code, L"f", 20, 0, 1, &mask, &x, &y, true, &turn)) Touch(mask);
    engine->FreeGlyph(&mask);
  }
  for (uint32_t index = 1; index < 4; ++index) {
    QV_GLYPH_MASK mask{};
    double x, y;
    if (engine->RenderGlyphOutline(index, L"f", 16, 0, 2, &mask, &x, &y, false, nullptr)) {
      Touch(mask);
    }
    engine->FreeGlyph(&mask);
  }
  engine->UnregisterFont(L"f");
  return 0;
}
