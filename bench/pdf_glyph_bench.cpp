// The PDF glyph engine: cached glyph masks against loading and rendering each
// glyph with FreeType directly, and outline paths.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <string>

#include "Engine/Fonts/GlyphEngine/Header/IQVFontEngine.h"

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kText = "The quick brown fox jumps over the lazy dog 0123456789";

class NullPath final : public IQVOutputPath {
 public:
  size_t segments = 0;
  void GetLastPoint(double*, double*) override {}
  void MoveTo(double, double) override {}
  void LineTo(double, double) override {}
  void QuadTo(const QV_POS*, const QV_POS*) override {}
  void CubicTo(const QV_POS*, const QV_POS*, const QV_POS*) override {}
  void AddArc(const QV_BOX*, const QV_MATRIX*, double, double) override {}
  void Reset() override {}
  void NewContour() override {}
  void Close() override {}
  void AddLine(double, double, double, double) override { ++segments; }
  void AddCubic(double, double, double, double, double, double, double, double) override {
    ++segments;
  }
  void AddOval(double, double, double, double) override {}
  void AddRect(double, double, double, double) override {}
  void Rotate(float) override {}
  void AddPath(IQVOutputPath*) override {}
  void SetFillRule(int32_t) override {}
  bool GetBounds(QV_BOX*, double) override { return false; }
  IQVOutputPath* Clone() override { return nullptr; }
  void Reverse() override {}
  void StrokeToOutline(IQVOutputPen*) override {}
  bool Flatten(std::vector<QV_POS>*, std::vector<int32_t>*, double) override { return false; }
  void Transform(const QV_MATRIX*) override {}
  bool SnapRectangle() override { return false; }
  bool Contains(double, double) override { return false; }
  bool StrokeContains(IQVOutputPen*, double, double) override { return false; }
};

struct Engine {
  Engine() : manager(CreateFontManager()), engine(CreateFontEngine(manager.get())) {
    std::string path(kFont);
    manager->SetFamilyFile(L"DV", std::wstring(path.begin(), path.end()).c_str());
    engine->Initialize();
  }
  std::unique_ptr<IQVFontManager> manager;
  std::unique_ptr<IQVFontEngine> engine;
};

QV_FONT_SPEC Spec(double size, int32_t style) {
  QV_FONT_SPEC fontSpec = {};
  fontSpec.family = L"DV";
  fontSpec.programKey = -1;
  fontSpec.style = style;
  fontSpec.matrix[0] = fontSpec.matrix[3] = 1;
  fontSpec.sizeX = fontSpec.sizeY = size;
  return fontSpec;
}

// args: pixel size, style (0 regular: caches; 2 italic: direct loading).
void BM_RenderGlyphText(benchmark::State& state) {
  Engine e;
  QV_FONT_SPEC fontSpec =
      Spec(static_cast<double>(state.range(0)), static_cast<int32_t>(state.range(1)));
  size_t glyphs = 0;
  for (auto _ : state) {
    for (const char* p = kText; *p; ++p) {
      QV_GLYPH_REQUEST request = {};
      request.unicode = *p;
      QV_GLYPH_MASK mask = {};
      double x = 0, y = 0;
      benchmark::DoNotOptimize(e.engine->RenderGlyph(&fontSpec, &request, 1, &mask, &x, &y, 1));
      e.engine->FreeGlyphBuffers(&mask);
      ++glyphs;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(glyphs));
}
BENCHMARK(BM_RenderGlyphText)->Args({12, 0})->Args({48, 0})->Args({12, 2})->Args({48, 2});

// Baseline: FreeType loading and rendering every glyph itself.
void BM_FreeTypeRenderText(benchmark::State& state) {
  FT_Library library = nullptr;
  FT_Init_FreeType(&library);
  FT_Face face = nullptr;
  if (FT_New_Face(library, kFont, 0, &face) != 0) {
    state.SkipWithError("font missing");
    FT_Done_FreeType(library);
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(state.range(0)));
  size_t glyphs = 0;
  for (auto _ : state) {
    for (const char* p = kText; *p; ++p) {
      FT_Load_Char(face, static_cast<FT_ULong>(*p),
                   FT_LOAD_NO_BITMAP | FT_LOAD_FORCE_AUTOHINT | FT_LOAD_RENDER);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
      ++glyphs;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(glyphs));
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeRenderText)->Arg(12)->Arg(48);

void BM_AppendGlyphPathText(benchmark::State& state) {
  Engine e;
  QV_FONT_SPEC fontSpec = Spec(40, 0);
  QV_MATRIX m = {1, 0, 0, -1, 0, 0};
  NullPath path;
  size_t glyphs = 0;
  for (auto _ : state) {
    for (const char* p = kText; *p; ++p) {
      QV_GLYPH_REQUEST request = {};
      request.unicode = *p;
      e.engine->AppendGlyphPath(&fontSpec, &request, &path, &m);
      ++glyphs;
    }
  }
  benchmark::DoNotOptimize(path.segments);
  state.SetItemsProcessed(static_cast<int64_t>(glyphs));
}
BENCHMARK(BM_AppendGlyphPathText);

}  // namespace
