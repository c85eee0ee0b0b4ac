// Pages per second of the EPUB element tree: a 600x800 page of 2,000 text
// elements (Chinese and Latin at 16 px, glyph caches warm) drawn through its
// root block in passes 1 to 4, next to the same glyphs drawn straight through
// the font engine and the drawing surface in-process (same fonts, sizes,
// positions, colours and bitmap), which is the floor the tree adds to.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "Engine/Epub/Base/Header/QVEFontEngine.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/HTMLPieceStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/LayoutForge/Complex/Header/ComplexLayoutTypes.h"

namespace {

const char kLatin[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kChinese[] = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr int kWidth = 600, kHeight = 800, kElements = 2000, kSize = 16;

struct Scene {
  bool ok = false;
  HTMLPieceStyle style;
  HTMLContentPiece piece;
  std::unique_ptr<QVEHTMLStructureDoc> doc;
  std::unique_ptr<QVEBlockEle> root;
  std::vector<LG_LAYOUTITEM> items;
  std::vector<uint32_t> pixels;
  QV_BITMAP bitmap{};
  QVE_RENDER_OPTION option;

  Scene() {
    if (!std::filesystem::exists(kLatin) || !std::filesystem::exists(kChinese)) return;
    if (!QVEFontEngine::Create()) return;
    IQVFontEngineLite* engine = QVEFontEngine::Get();
    const std::wstring latin = std::filesystem::path(kLatin).wstring();
    const std::wstring chinese = std::filesystem::path(kChinese).wstring();
    if (!engine->RegisterFontFile(L"Latin", latin.c_str()) ||
        !engine->RegisterFontFile(L"Chinese", chinese.c_str())) {
      return;
    }
    style.fontSize = kSize;
    style.color = {255, 20, 20, 20};
    piece.style = &style;
    doc = std::make_unique<QVEHTMLStructureDoc>(0);
    root = std::make_unique<QVEBlockEle>(QVE_ELE_BLOCK, doc.get(), nullptr, nullptr, engine, 0);
    QVEBoundary page;
    page.box = QV_BOX(0, 0, kWidth, kHeight);
    root->SetBoundary(page);
    const wchar_t* latinText = L"The quick brown fox jumps over the lazy dog 0123456789";
    const wchar_t* chineseText = L"天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏";
    double x = 10, baseline = 24;
    for (int i = 0; i < kElements; ++i) {
      const bool cjk = (i / 20) % 2 == 1;
      const wchar_t* text = cjk ? chineseText : latinText;
      LG_LAYOUTITEM item;
      item.kind = LG_PIECE_TEXT;
      item.character = text[i % 25];
      item.fontKind = LG_FONTREF_FAMILY;
      item.fontFamily = cjk ? L"Chinese" : L"Latin";
      const double advance = cjk ? 16 : 8;
      if (x + advance > kWidth - 10) {
        x = 10;
        baseline += 18;
      }
      item.originX = x;
      item.baselineY = baseline;
      item.box[0] = x;
      item.box[1] = baseline - 14;
      item.box[2] = x + advance;
      item.box[3] = baseline + 4;
      x += advance;
      items.push_back(item);
      root->AddText(item, &piece, {0, 0, i}, {0, 0}, 1.0);
    }
    pixels.assign(static_cast<size_t>(kWidth) * kHeight, 0xFFFFFFFFu);
    bitmap = {kWidth, kHeight, QV_PIXEL_ARGB32, kWidth * 4, 96, pixels.data()};
    option.bitmap = &bitmap;
    ok = baseline < kHeight && root->GetOrderedChildren().size() == kElements;
  }
  ~Scene() {
    root.reset();
    QVEFontEngine::Destroy();
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_ElementTreePage(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("fonts missing");
    return;
  }
  std::unique_ptr<IQVOutputSystem> out(CreateOutputSystem(0));
  for (auto _ : state) {
    double dx = 0, dy = 0;
    QvPaintContext ctx = out->BeginPaint(1, &s.bitmap, &dx, &dy);
    for (int pass = 1; pass <= QVE_GetRenderPassCount(); ++pass) {
      s.root->Render(out.get(), ctx, &s.option, pass);
    }
    out->EndPaint(ctx);
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ElementTreePage)->Unit(benchmark::kMillisecond);

void BM_DirectGlyphsPage(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("fonts missing");
    return;
  }
  IQVFontEngineLite* engine = QVEFontEngine::Get();
  std::unique_ptr<IQVOutputSystem> out(CreateOutputSystem(0));
  const QVARGB color = s.style.color;
  for (auto _ : state) {
    double dx = 0, dy = 0;
    QvPaintContext ctx = out->BeginPaint(1, &s.bitmap, &dx, &dy);
    for (const LG_LAYOUTITEM& item : s.items) {
      QV_GLYPH_MASK mask = {};
      double gx = 0, gy = 0;
      if (!engine->RenderGlyph(static_cast<uint32_t>(item.character), item.fontFamily, kSize, 0,
                               0, &mask, &gx, &gy, true, nullptr)) {
        continue;
      }
      if (mask.coverage) {
        out->DrawGlyphMask(ctx, &mask, static_cast<int32_t>(item.originX + gx),
                           static_cast<int32_t>(item.baselineY + gy), &color);
      }
      engine->FreeGlyph(&mask);
    }
    out->EndPaint(ctx);
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DirectGlyphsPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
