// formula: one TeX-like formula laid out by the formula engine and drawn,
// glyphs through the font engine and strokes with the output system's pens,
// black on white into a PNG just large enough.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Codecs/Encoders/Header/ImageEncoders.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/LayoutForge/Formula/Header/Formula.h"
#include "Engine/Output/Header/IQVOutputObjects.h"
#include "Engine/Output/Header/IQVOutputSystem.h"
#include "tools/sorvel-cli/Commands.h"

namespace sorvel_cli {
namespace {

constexpr long kMaxPixelSize = 1000;
constexpr double kMaxSide = 8192;
constexpr int kMargin = 8;
// Shear of glyphs drawn slanted (xx, yx, xy, yy).
constexpr double kSlant[4] = {1, 0, 0.2, 1};

bool ParseSize(const char* text, long* value) {
  char* end = nullptr;
  errno = 0;
  *value = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && *value >= 1 && *value <= kMaxPixelSize;
}

// Strokes: a run of items from a pen-flag-0 item up to the next one.
void DrawStrokes(IQVOutputSystem* surface, QvPaintContext ctx,
                 const std::vector<FormulaDrawItem>& items, double dx, double dy) {
  std::unique_ptr<IQVOutputPen> pen(surface->CreatePen());
  std::unique_ptr<IQVOutputPath> path(surface->CreatePath(nullptr));
  if (!pen || !path) return;
  const QVARGB black{255, 0, 0, 0};
  pen->SetColor(&black);
  double width = 1;
  bool open = false;
  auto flush = [&] {
    if (!open) return;
    pen->SetWidth(width);
    surface->StrokePath(ctx, pen.get(), path.get(), 4);
    path->Reset();
    open = false;
  };
  for (size_t i = 0; i < items.size(); ++i) {
    const FormulaDrawItem& item = items[i];
    if (item.kind == FORMULA_ITEM_GLYPH) continue;
    if (item.pen == 0) {
      flush();
      path->MoveTo(dx + item.originX, dy + item.originY);
      width = item.thickness;
      open = true;
    } else if (item.kind == FORMULA_ITEM_LINE) {
      path->LineTo(dx + item.originX, dy + item.originY);
    } else if (i + 2 < items.size() && items[i + 1].pen == 1 && items[i + 2].pen == 1) {
      const QV_POS c1{dx + item.originX, dy + item.originY};
      const QV_POS c2{dx + items[i + 1].originX, dy + items[i + 1].originY};
      const QV_POS end{dx + items[i + 2].originX, dy + items[i + 2].originY};
      path->CubicTo(&c1, &c2, &end);
      i += 2;
    }
  }
  flush();
}

}  // namespace

int RunFormula(int /*argc*/, char** argv) {
  const char* fontPath = argv[0];
  const char* tex = argv[2];
  const char* outPath = argv[3];
  long size = 0;
  if (!ParseSize(argv[1], &size)) {
    std::fprintf(stderr, "sorvel-cli: PIXEL_SIZE must be a whole number from 1 to %ld\n",
                 kMaxPixelSize);
    return 2;
  }
  UnicodeString text;
  if (!text.SetUtf8(tex)) {
    std::fprintf(stderr, "sorvel-cli: TEX is not UTF-8\n");
    return 2;
  }
  const std::wstring formula(text.GetBuffer(), static_cast<size_t>(text.GetLength()));
  UnicodeString font;
  font.SetUtf8(fontPath);
  const std::wstring widePath(font.GetBuffer(), static_cast<size_t>(font.GetLength()));

  std::unique_ptr<ILigareFontEngine, void (*)(ILigareFontEngine*)> engine(
      LG_CreateFontEngineLite(0, 96), LG_DestroyFontEngineLite);
  if (!engine) return ReportEngineError("cannot start the font engine for", fontPath, 8);
  const double px = static_cast<double>(size);
  if (!engine->SelectFont(widePath.c_str(), LG_SLANT_REGULAR, LG_WEIGHT_REGULAR, px)) {
    return ReportEngineError("cannot open the font", fontPath, 3);
  }
  LG_FONTLIST fonts{};
  fonts.entries[0] = {LG_FONTREF_PATH, widePath.c_str(), nullptr, 0};
  fonts.count = 1;
  fonts.size = px;
  fonts.style = LG_SLANT_REGULAR;
  fonts.weight = LG_WEIGHT_REGULAR;

  FormulaProcessor processor;
  if (!processor.Parse(formula.c_str())) {
    std::fprintf(stderr, "sorvel-cli: cannot parse the formula '%s'\n", tex);
    return 1;
  }
  processor.Place(engine.get(), &fonts, px);
  processor.Measure();
  // A formula wider than the largest picture is shrunk to fit it.
  if (processor.Width() > kMaxSide) processor.Scale(kMaxSide / processor.Width());
  const double height = processor.Ascent() - processor.Descent();
  if (!(height <= kMaxSide)) processor.Scale(kMaxSide / height);

  const int64_t pictureWidth = static_cast<int64_t>(std::ceil(processor.Width())) + 2 * kMargin;
  const int64_t pictureHeight =
      static_cast<int64_t>(std::ceil(processor.Ascent() - processor.Descent())) + 2 * kMargin;
  std::vector<uint32_t> pixels(static_cast<size_t>(pictureWidth * pictureHeight), 0xFFFFFFFFu);
  QV_BITMAP bitmap{pictureWidth, pictureHeight, QV_PIXEL_ARGB32, pictureWidth * 4,
                   96,           pixels.data()};
  std::unique_ptr<IQVOutputSystem> surface(CreateOutputSystem(0));
  double dpiX = 0, dpiY = 0;
  QvPaintContext ctx = surface ? surface->BeginPaint(1, &bitmap, &dpiX, &dpiY) : nullptr;
  if (ctx == nullptr) return ReportEngineError("cannot paint", outPath, 1);
  const QVARGB black{255, 0, 0, 0};
  double selectedSize = -1;
  int32_t selectedWeight = 0;
  for (const FormulaDrawItem& item : processor.Items()) {
    if (item.kind != FORMULA_ITEM_GLYPH) continue;
    const int32_t weight = item.bold ? LG_WEIGHT_BOLD : LG_WEIGHT_REGULAR;
    if (item.size != selectedSize || weight != selectedWeight) {
      if (!engine->SelectFont(widePath.c_str(), LG_SLANT_REGULAR, weight, item.size)) continue;
      selectedSize = item.size;
      selectedWeight = weight;
    }
    LG_GLYPH_BITMAP glyph{};
    int32_t left = 0, top = 0;
    if (!engine->RenderGlyph(item.code, item.italic ? kSlant : nullptr, &glyph, &left, &top) ||
        glyph.width <= 0 || glyph.rows <= 0 || glyph.format != LG_BITMAP_GRAY8) {
      continue;
    }
    QV_GLYPH_MASK mask{};
    mask.width = glyph.width;
    mask.height = glyph.rows;
    mask.pitch = glyph.pitch;
    mask.coverage = glyph.buffer;
    surface->DrawGlyphMask(ctx, &mask,
                           kMargin + static_cast<int32_t>(std::floor(item.originX)) + left,
                           kMargin + static_cast<int32_t>(std::floor(item.originY)) - top, &black);
  }
  DrawStrokes(surface.get(), ctx, processor.Items(), kMargin, kMargin);
  surface->EndPaint(ctx);

  std::unique_ptr<IQvStream> out(CreateFileStream(outPath));
  if (out == nullptr) return ReportEngineError("cannot write", outPath, 1);
  const int32_t rc = EncodePngToStream(&bitmap, out.get());
  const int32_t closed = out->Close();
  if (rc != 0 || closed != 0) return ReportEngineError("cannot write", outPath, rc ? rc : closed);
  return 0;
}

}  // namespace sorvel_cli
