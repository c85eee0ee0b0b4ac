// Pages of plain Chinese text through the plain-text block processor, as the
// text engine lays a book: 1 MiB of generated UTF-8 Chinese (about 350,000
// characters, paragraphs of 40 to 400) into 1000 x 1500 pages at 16 px with
// Noto Sans CJK, line gap 1.2, justified, typeset flags 125, hyphenation by
// the guessed language. Each page is handed the next 8192 characters, the
// window a text book decodes ahead, and the next page starts where the
// enumerator's count ends. Reported: pages per second with records, and
// count-only (flag bit 0), as the book's page counter runs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/LayoutForge/Simple/Header/SimpleBlockProcessor.h"

namespace {

const char kFont[] = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr size_t kWindow = 8192;

// 1 MiB of UTF-8: ideographs (3 bytes each) with commas, full stops and
// paragraph breaks.
std::wstring ChineseText() {
  std::mt19937 rng(15);
  std::wstring text;
  size_t bytes = 0;
  size_t paragraph = 40 + rng() % 360;
  while (bytes < (1u << 20)) {
    wchar_t c;
    const uint32_t r = rng() % 100;
    if (paragraph == 0) {
      c = L'\n';
      paragraph = 40 + rng() % 360;
    } else if (r < 5) {
      c = L'\uFF0C';
    } else if (r < 7) {
      c = L'\u3002';
    } else {
      c = static_cast<wchar_t>(0x4E00 + rng() % 0x5000);
    }
    if (c != L'\n') --paragraph;
    text.push_back(c);
    bytes += c == L'\n' ? 1 : 3;
  }
  return text;
}

struct Fixture {
  Fixture() {
    LG_Initialize(SORVEL_RESOURCE_ROOT);
    engine = LG_CreateFontEngineLite(0, 96);
    processor = LG_CreateSimpleBlockProcessor(engine);
    const std::string font(kFont);
    const std::wstring wfont(font.begin(), font.end());
    ok = processor != nullptr && processor->SetFont(1, wfont.c_str(), 16) &&
         processor->SetFont(0, wfont.c_str(), 16);
    const LG_BOX box(0, 0, 1000, 1500);
    processor->SetBoundaryRect(&box);
    processor->SetLineGap(1.2);
    processor->SetParaSpacing(0.2);
    processor->SetAlignment(LG_ALIGN_JUSTIFY);
    processor->SetTypesetFlags(125);
    processor->SetHyphenationMode(1);
    processor->SetFirstLineIndent(2.0);
    text = ChineseText();
  }
  ~Fixture() {
    LG_DestroySimpleBlockProcessor(processor);
    LG_DestroyFontEngineLite(engine);
    LG_Uninitialize();
  }
  ILigareFontEngine* engine = nullptr;
  ISimpleBlockProcessor* processor = nullptr;
  std::wstring text;
  bool ok = false;
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void LayPages(benchmark::State& state, int32_t flags) {
  Fixture& f = Shared();
  if (!std::filesystem::exists(kFont) || !f.ok) {
    state.SkipWithError("Noto Sans CJK is missing");
    return;
  }
  std::wstring window;
  int64_t pages = 0;
  int64_t chars = 0;
  for (auto _ : state) {
    size_t used = 0;
    while (used < f.text.size()) {
      window.assign(f.text, used, kWindow);
      const int32_t result = f.processor->LayoutTextDefault(window.c_str(), flags);
      const int32_t count = f.processor->GetEnumerator()->GetCount();
      if ((result != 1 && result != 2) || count <= 0) {
        state.SkipWithError("layout failed");
        return;
      }
      used += static_cast<size_t>(count);
      ++pages;
    }
    chars += static_cast<int64_t>(f.text.size());
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages),
                                                 benchmark::Counter::kIsRate);
  state.counters["pages/pass"] =
      static_cast<double>(pages) / static_cast<double>(state.iterations());
  state.counters["chars"] = static_cast<double>(f.text.size());
  state.SetItemsProcessed(chars);
}

void BM_PagesWithRecords(benchmark::State& state) { LayPages(state, 0); }
void BM_PagesCountOnly(benchmark::State& state) { LayPages(state, LG_LAYOUT_COUNT_ONLY); }

BENCHMARK(BM_PagesWithRecords)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PagesCountOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
