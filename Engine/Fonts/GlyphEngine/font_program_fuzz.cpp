// Loads the input as an embedded font program and draws a few glyphs of it;
// the same bytes and the program's GSUB table also go through the GSUB
// reader. The first byte picks the
// program kind and the style.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Engine/Fonts/GlyphEngine/Header/IQVFontEngine.h"
#include "Engine/Fonts/TestSupport/NullPath.h"
#include "Engine/LayoutForge/Vertical/Header/VerticalSubst.h"

namespace {

// Keeps each run short; real programs above this size add no new paths.
constexpr size_t kMaxInput = 256 * 1024;

using fonttest::NullPath;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > kMaxInput) return 0;
  uint8_t control = data[0];
  const uint8_t* program = data + 1;
  uint32_t length = static_cast<uint32_t>(size - 1);

  VerticalSubstTable gsub;
  if (gsub.LoadBytes({program, length})) gsub.Parse("kana", "JAN", "vert");
  // The program's own GSUB table, as a font file's face would give it.
  static FT_Library library = [] {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    return l;
  }();
  FT_Face face = nullptr;
  if (library && FT_New_Memory_Face(library, program, length, 0, &face) == 0) {
    if (gsub.Load(face) == 0) gsub.Parse("kana", "JAN", "vert");
    FT_Done_Face(face);
  }

  std::unique_ptr<IQVFontManager> manager(CreateFontManager());
  std::unique_ptr<IQVFontEngine> engine(CreateFontEngine(manager.get()));
  engine->Initialize();
  int32_t kind = control & 3;
  if (engine->AddEmbeddedFont(L"Fuzz", program, length, kind, "", nullptr, 1, 0) != 1) return 0;
  QV_FONT_SPEC fontSpec = {};
  fontSpec.family = L"Fuzz";
  fontSpec.embedded = 1;
  fontSpec.programKey = 1;
  fontSpec.style = (control >> 2) & 3;
  fontSpec.matrix[0] = 1;
  fontSpec.matrix[1] = (control & 0x10) ? 0.3f : 0;
  fontSpec.matrix[3] = (control & 0x20) ? -1 : 1;
  fontSpec.sizeX = fontSpec.sizeY = (control & 0x40) ? 60 : 16;
  NullPath path;
  for (int32_t i = 0; i < 6; ++i) {
    QV_GLYPH_REQUEST request = {};
    request.code = 'A' + i;
    request.unicode = 'A' + i;
    request.glyphHint = i;
    QV_GLYPH_MASK mask = {};
    double x = 0, y = 0;
    if (engine->RenderGlyph(&fontSpec, &request, i % 3, &mask, &x, &y, 1) && mask.coverage) {
      volatile uint8_t sink = 0;
      for (int64_t r = 0; r < mask.height; ++r) {
        for (int64_t c = 0; c < mask.width; ++c) sink = sink + mask.coverage[r * mask.pitch + c];
      }
    }
    engine->FreeGlyphBuffers(&mask);
    QV_MATRIX m = {1, 0, 0, 1, 0, 0};
    engine->AppendGlyphPath(&fontSpec, &request, &path, &m);
    QV_OUTLINE outline = {nullptr};
    engine->GetGlyphOutline(&fontSpec, &request, &outline);
    FreeOutlineNodes(&outline);
    QV_BOX box;
    engine->GetGlyphBox(&fontSpec, &request, &box);
  }
  return 0;
}
