// Glyphs per second of the text font engine over a page of mixed Chinese and
// Latin text at 20 px: with cold caches (a fresh engine, faces not yet
// opened), with warm caches, and with synthetic bold, which loads every glyph
// directly.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"

namespace {

const wchar_t kSans[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const wchar_t kZenHei[] = L"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
constexpr int kPixelSize = 20;

// About one screen page: Chinese prose with Latin words and digits in it.
const wchar_t kParagraph[] =
    L"清晨的雨刚停，街角的书店还没有开门。她把伞靠在墙边，从包里拿出一本旧书，"
    L"翻到夹着车票的那一页。Chapter 12 \"The Long Road Home\" was printed in small "
    L"italic type above the first line. 窗外传来电车的铃声，远处的山在云里时隐时现。"
    L"他说过，读书的人从来不会真正孤单，因为每一本书里都住着另一个世界。"
    L"In 1987 the library held 42,000 volumes; today it holds more than twice that. "
    L"我们沿着河边慢慢走，谈起童年、旅行和那些没有写完的信。";

std::wstring Page() {
  std::wstring page;
  for (int i = 0; i < 4; ++i) page += kParagraph;
  return page;
}

bool FontsPresent() {
  return access("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", R_OK) == 0 &&
         access("/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", R_OK) == 0;
}

std::unique_ptr<IQVFontEngineLite> MakeEngine() {
  std::unique_ptr<IQVFontEngineLite> e(CreateFontEngineLite(nullptr));
  e->Initialize();
  e->RegisterFontFile(L"Latin", kSans);
  e->RegisterFontFile(L"Hei", kZenHei);
  return e;
}

// Renders every character of the page; answers the glyphs rendered.
int64_t RenderPage(IQVFontEngineLite* e, const std::wstring& page, int32_t style) {
  int64_t glyphs = 0;
  for (wchar_t c : page) {
    const wchar_t* font = c < 0x2E80 ? L"Latin" : L"Hei";
    QV_GLYPH_MASK mask{};
    double x, y;
    if (e->RenderGlyph(static_cast<uint32_t>(c), font, kPixelSize, style, QV_GLYPH_AA_LIGHT_HINTED,
                       &mask, &x, &y, true, nullptr)) {
      benchmark::DoNotOptimize(mask.coverage);
      ++glyphs;
    }
    e->FreeGlyph(&mask);
  }
  return glyphs;
}

void BM_GlyphsColdCache(benchmark::State& state) {
  if (!FontsPresent()) return state.SkipWithError("fonts missing");
  const std::wstring page = Page();
  int64_t glyphs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<IQVFontEngineLite> e = MakeEngine();
    state.ResumeTiming();
    glyphs += RenderPage(e.get(), page, 0);
    state.PauseTiming();
    e.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(glyphs);
}
BENCHMARK(BM_GlyphsColdCache)->Unit(benchmark::kMillisecond);

void BM_GlyphsWarmCache(benchmark::State& state) {
  if (!FontsPresent()) return state.SkipWithError("fonts missing");
  const std::wstring page = Page();
  std::unique_ptr<IQVFontEngineLite> e = MakeEngine();
  RenderPage(e.get(), page, 0);
  int64_t glyphs = 0;
  for (auto _ : state) glyphs += RenderPage(e.get(), page, 0);
  state.SetItemsProcessed(glyphs);
}
BENCHMARK(BM_GlyphsWarmCache)->Unit(benchmark::kMillisecond);

void BM_GlyphsSyntheticBold(benchmark::State& state) {
  if (!FontsPresent()) return state.SkipWithError("fonts missing");
  const std::wstring page = Page();
  std::unique_ptr<IQVFontEngineLite> e = MakeEngine();
  RenderPage(e.get(), page, 1);
  int64_t glyphs = 0;
  for (auto _ : state) glyphs += RenderPage(e.get(), page, 1);
  state.SetItemsProcessed(glyphs);
}
BENCHMARK(BM_GlyphsSyntheticBold)->Unit(benchmark::kMillisecond);

}  // namespace
