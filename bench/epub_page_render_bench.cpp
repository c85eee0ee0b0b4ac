// Drawing EPUB pages: the longest chapter of Moby-Dick shown as a section
// over its body at 768 x 1024 with DejaVu Serif, every page laid out again
// and drawn into a 768 x 1024 bitmap, as a reader turns pages. Next to it,
// in the same run, `mutool draw` rasterises the same number of pages of the
// same book at 768 x 1024 as a whole process.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Book/Header/QVESection.h"
#include "Engine/Epub/BookAdapter/Header/QVEHTMLBookAdapter.h"
#include "Engine/Epub/BookAdapter/Header/QVEHTMLNameTables.h"
#include "Engine/Epub/Html/Header/QVEHTMLParseDriver.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "bench/BenchSpawn.h"

namespace {

const char kBook[] = SORVEL_CORPUS "/epub/moby-dick.epub";
const wchar_t kSerif[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

struct Chapter {
  QVEHTMLBookAdapter book;
  std::unique_ptr<QVEHTMLParseDriver> driver;
  std::map<uint32_t, std::wstring> fonts{{0, kSerif}};
  std::unique_ptr<QVESection> section;
};

// The chapter with the most pages, paginated once.
Chapter* Load() {
  static Chapter* chapter = [] () -> Chapter* {
    qve_adapter_test::BuildTables();
    LG_Initialize(nullptr);
    if (!std::filesystem::exists(kBook) || !std::filesystem::exists(kSerif)) return nullptr;
    auto* c = new Chapter;
    if (c->book.Open(kBook) != 0) return nullptr;
    IQVFontEngineLite* engine = c->book.GetFontEngine();
    engine->Initialize();
    engine->RegisterFontFile(L"DejaVu Serif", kSerif);
    engine->SetDefaultFont(L"DejaVu Serif");
    int64_t best = 0;
    for (int32_t i = 0; i < c->book.GetSpineCount(); ++i) {
      std::unique_ptr<QVEHTMLParseDriver> d;
      if (c->book.ParseEntry(c->book.GetSpinePath(i), i, true, &d) != 0 || !d) continue;
      const QVEHTMLStructureDoc* doc = d->structureDoc.get();
      const QVEHTMLStructureNode* body = nullptr;
      for (const QVEHTMLStructureNode* n = doc->GetFirstNode(); n && !body; n = n->next)
        if (n->phase == 1 && n->tag == QVE_TAG_BODY) body = n;
      QVEHTMLBookAdapter* book = &c->book;
      auto s = std::make_unique<QVESection>(
          doc, body,
          [book](const UnicodeString& p, IQvStream** out) { return book->OpenEntry(p, out); },
          nullptr, engine);
      s->GetLayoutOptions().bodyFontFamilies = &c->fonts;
      const QV_BOX box(0, 0, 768, 1024);
      s->SetPageBox(&box);
      if (s->Paginate(true) != 0 || s->GetPageCount() <= best) continue;
      best = s->GetPageCount();
      c->section.reset();
      c->driver = std::move(d);
      c->section = std::move(s);
    }
    return c->section ? c : nullptr;
  }();
  return chapter;
}

void BM_EpubSectionPagesRender(benchmark::State& state) {
  Chapter* c = Load();
  if (!c) {
    state.SkipWithError("no corpus or fonts");
    return;
  }
  std::vector<uint32_t> pixels(768 * 1024);
  QV_BITMAP bitmap{768, 1024, QV_PIXEL_ARGB32, 768 * 4, 96, pixels.data()};
  QVE_RENDER_OPTION option;
  option.bitmap = &bitmap;
  const int64_t count = c->section->GetPageCount();
  for (auto _ : state) {
    for (int64_t i = 0; i < count; ++i) {
      std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
      IQVEPage* page = c->section->GetPage(i);
      if (page->Render(&option, nullptr) != 0) {
        state.SkipWithError("render failed");
        return;
      }
      page->FreeElements();
    }
  }
  state.counters["pages"] = static_cast<double>(count);
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(count) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EpubSectionPagesRender)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MutoolDrawPages(benchmark::State& state) {
  Chapter* c = Load();
  if (!c) {
    state.SkipWithError("no corpus or fonts");
    return;
  }
  const int64_t count = c->section->GetPageCount();
  const std::string pages = "1-" + std::to_string(count);
  for (auto _ : state) {
    if (bench_spawn::RunQuiet({"mutool", "draw", "-q", "-F", "pnm", "-o", "/dev/null", "-w",
                               "768", "-h", "1024", "-W", "768", "-H", "1024", "-S", "16", kBook,
                               pages}) != 0) {
      state.SkipWithError("mutool failed");
      return;
    }
  }
  state.counters["pages"] = static_cast<double>(count);
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(count) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MutoolDrawPages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
