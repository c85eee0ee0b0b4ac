// Fuzz harness: font bytes as a book embeds them, selected as font data in
// both typesetting engines and measured through every query (metrics,
// widths, kerning, vertical forms, glyph boxes, a rendered glyph).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"

namespace {

// Reads every byte of the bitmap, so that a size or pitch that does not
// match its buffer shows under the sanitizers.
void Touch(const LG_GLYPH_BITMAP& b) {
  if (!b.buffer) return;
  const int32_t bpp = b.format == LG_BITMAP_BGRA32 ? 4 : 1;
  volatile uint8_t sink = 0;
  for (int32_t y = 0; y < b.rows; ++y) {
    for (int32_t x = 0; x < b.width * bpp; ++x) sink = sink + b.buffer[y * b.pitch + x];
  }
}

void Exercise(ILigareFontEngine* engine, const LG_FONT_DATA& data) {
  const uint32_t codes[] = {'A', 'g', ' ', 0x3001, 0x4E2D, 0xFF08, 0x1F600};
  const double turn[4] = {0, 1, -1, 0};
  for (int32_t weight : {1, 2}) {
    if (!engine->SelectFontData(&data, 1, weight, 17.5)) continue;
    engine->GetAscent();
    engine->GetDescent();
    engine->GetLineHeight();
    engine->GetMaxAdvance();
    engine->HasKerning();
    engine->HasVerticalMetrics();
    for (uint32_t c : codes) {
      engine->GetCharWidth(c);
      engine->GetCharWidth(c);  // from the cache
      engine->GetAdvance(c);
      engine->GetVerticalAdvance(c);
      double dx = 0, dy = 0;
      engine->GetKerning(c, 'A', &dx, &dy);
      LG_GLYPH_METRICS m;
      engine->GetGlyphMetrics(c, &m);
      int32_t found = 0;
      engine->GetGlyphBox(engine->GetVerticalForm(c, &found), &m);
      LG_GLYPH_BITMAP bitmap{};
      if (engine->RenderGlyph(c, nullptr, &bitmap, nullptr, nullptr)) Touch(bitmap);
      if (engine->RenderGlyph(c, turn, &bitmap, nullptr, nullptr)) Touch(bitmap);
    }
    engine->SetFontSize(3);
    LG_GLYPH_BITMAP bitmap{};
    if (engine->RenderGlyph('A', nullptr, &bitmap, nullptr, nullptr)) Touch(bitmap);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > UINT32_MAX) return 0;
  // An exact-size copy, so that a read past the font's bytes is caught.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
  for (size_t i = 0; i < size; ++i) bytes[i] = data[i];
  const std::map<uint32_t, uint32_t> map = {{'A', 1}, {0x3001, 2}};
  const LG_FONT_DATA font{bytes.get(), static_cast<uint32_t>(size), &map};
  std::unique_ptr<ILigareFontEngine, void (*)(ILigareFontEngine*)> lite(
      LG_CreateFontEngineLite(0, 96), LG_DestroyFontEngineLite);
  if (lite) Exercise(lite.get(), font);
  std::unique_ptr<ILigareFontEngine, void (*)(ILigareFontEngine*)> full(
      LG_CreateFontEngine(1, 96, 1), LG_DestroyFontEngine);
  if (full) Exercise(full.get(), font);
  return 0;
}
