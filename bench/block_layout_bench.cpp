// The block layout alone over every chapter of Moby-Dick: each chapter's
// body range is cut into 600 x 800 pages at 16 px with DejaVu Serif, one
// worker per page and no elements, as the pagination pass does. Next to it,
// in the same run, `mutool draw -F txt -o /dev/null` of the whole book.
// Chapters are parsed once, outside the timing.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/BookAdapter/Header/QVEHTMLNameTables.h"
#include "Engine/Epub/BookAdapter/Header/QVEHTMLBookAdapter.h"
#include "Engine/Epub/Css/Header/QVECSSColors.h"
#include "Engine/Epub/Css/Header/QVECSSKeywords.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"
#include "Engine/Epub/Html/Header/QVEHTMLParseDriver.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/Header/QVEHTMLBlockLayout.h"
#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"
#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "bench/BenchSpawn.h"

namespace {

const char kBook[] = SORVEL_CORPUS "/epub/moby-dick.epub";
const wchar_t kSerif[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

struct Fixture {
  QVEHTMLBookAdapter book;
  std::vector<std::unique_ptr<QVEHTMLParseDriver>> chapters;
  bool ok = false;
  Fixture() {
    qve_adapter_test::BuildTables();
    if (!std::filesystem::exists(kBook) || !std::filesystem::exists(kSerif)) return;
    if (book.Open(kBook) != 0) return;
    for (int32_t i = 0; i < book.GetSpineCount(); ++i) {
      std::unique_ptr<QVEHTMLParseDriver> d;
      if (book.ParseEntry(book.GetSpinePath(i), i, true, &d) == 0 && d && d->structureDoc)
        chapters.push_back(std::move(d));
    }
    ok = !chapters.empty();
  }
};

Fixture& Get() {
  static Fixture f;
  return f;
}

const QVEHTMLStructureNode* Body(const QVEHTMLStructureDoc& doc) {
  for (const QVEHTMLStructureNode* n = doc.GetNodeHead()->next; n; n = n->next)
    if (n->tag == QVE_TAG_BODY && n->phase == 1 && n->partner) return n;
  return nullptr;
}

void BM_BlockLayoutPages(benchmark::State& state) {
  Fixture& f = Get();
  if (!f.ok) {
    state.SkipWithError("no corpus or fonts");
    return;
  }
  LG_Initialize(nullptr);
  ILigareFontEngine* engine = LG_CreateFontEngineLite(0, 96);
  const LG_BOX box(0, 0, 600, 800);
  std::unique_ptr<IHTMLBlockProcessor> proc(
      LG_CreateHTMLBlockProcessor(&box, 0, 96, nullptr, nullptr, engine));
  QVEHTMLLayoutOptions options;
  int64_t pages = 0;
  for (auto _ : state) {
    for (const auto& chapter : f.chapters) {
      const QVEHTMLStructureDoc* doc = chapter->structureDoc.get();
      const QVEHTMLStructureNode* body = Body(*doc);
      if (!body) continue;
      QV_FLOWPOSITION at = body->position;
      const QV_FLOWPOSITION end = doc->GetEndPosition();
      for (int guard = 0; guard < 100000 && at < end; ++guard) {
        QVEHTMLBlockLayout w(&options, doc, proc.get(), nullptr);
        w.node = body;
        w.endNode = body->partner;
        w.startPosition = at;
        w.endPosition = end;
        w.contentArea.box = w.contentBox = w.pageBox = QV_BOX(0, 0, 600, 800);
        w.firstPageTop = 1;
        w.decoParam.bodyFontFamily = kSerif;
        const int32_t code = w.Layout();
        ++pages;
        if (code != 2 || !(at < w.nextPosition)) break;
        at = w.nextPosition;
      }
    }
  }
  state.counters["pages"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kAvgIterations);
  proc.reset();
  LG_DestroyFontEngineLite(engine);
  LG_Uninitialize();
}
BENCHMARK(BM_BlockLayoutPages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MutoolDrawText(benchmark::State& state) {
  if (!std::filesystem::exists(kBook)) {
    state.SkipWithError("no corpus");
    return;
  }
  for (auto _ : state) {
    if (bench_spawn::RunQuiet({"mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null", kBook}) != 0) {
      state.SkipWithError("mutool failed");
      return;
    }
  }
}
BENCHMARK(BM_MutoolDrawText)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
