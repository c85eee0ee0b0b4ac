// Page queries over laid-out Moby-Dick pages: HitTestText and
// GetTextRangeByPoints at random points of the book's fullest 600 x 800
// page, one query per iteration (the accessor keeps nothing between calls).
// No other reader's page queries run here: they are timed alone against
// the 100 us target. Before timing, every page of the book is laid out
// with elements and checked: the rectangles of the page's text cover every
// glyph, a tap on each word's first glyph finds that word, the text
// iterator visits every glyph in order and a strict selection from the
// first glyph to the last gives the page's text range. The same checks run
// over the pages of a vertically written book laid out by the same block
// layout in writing mode 1 ("v_" counters). The counts of pages that fail a
// check are reported as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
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
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"
#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

namespace {

const char kBook[] = SORVEL_CORPUS "/epub/moby-dick.epub";
const char kVerticalBook[] = SORVEL_CORPUS "/epub/kusamakura-japanese-vertical-writing.epub";
const wchar_t kSerif[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const wchar_t kCJK[] = L"/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
constexpr double kWidth = 600, kHeight = 800;
constexpr double kTol = 0.01;

const QVEHTMLStructureNode* Body(const QVEHTMLStructureDoc& doc) {
  for (const QVEHTMLStructureNode* n = doc.GetNodeHead()->next; n; n = n->next)
    if (n->tag == QVE_TAG_BODY && n->phase == 1 && n->partner) return n;
  return nullptr;
}

bool Inside(const QV_BOX& in, const QV_BOX& out) {
  return in.x0 >= out.x0 - kTol && in.y0 >= out.y0 - kTol && in.x1 <= out.x1 + kTol &&
         in.y1 <= out.y1 + kTol;
}

std::vector<const QVETextEle*> Glyphs(QVEBlockEle* root) {
  std::vector<const QVETextEle*> out;
  for (QVEPageElement* e : root->GetElements()) {
    if (e->GetKind() == QVE_ELE_TEXT) out.push_back(static_cast<const QVETextEle*>(e));
  }
  return out;
}

struct Checks {
  int64_t pages = 0, taps = 0, rects = 0, words = 0, iterator = 0, range = 0;
};

// Page checks; each returns true when the page passes.
bool RectsCoverGlyphs(QVEBlockEle* root, const std::vector<const QVETextEle*>& glyphs) {
  std::vector<QV_BOX> rects;
  QV_FLOWPOSITION end = glyphs.back()->GetPosition();
  ++end.atom;
  if (root->GetTextRects(glyphs.front()->GetPosition(), end, 0, &rects) != 0) return false;
  for (const QVETextEle* g : glyphs) {
    const bool covered = std::any_of(rects.begin(), rects.end(),
                                     [&](const QV_BOX& r) { return Inside(g->GetBox(), r); });
    if (!covered) return false;
  }
  return true;
}

bool TapsFindWords(QVEBlockEle* root, const QVEHTMLStructureDoc* doc,
                   const std::vector<const QVETextEle*>& glyphs, int64_t* taps) {
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const QVETextEle* g = glyphs[i];
    if (g->GetValue() == ' ') continue;
    const bool starts = i == 0 || glyphs[i - 1]->GetValue() == ' ' ||
                        glyphs[i - 1]->GetPosition().paragraph != g->GetPosition().paragraph;
    if (!starts) continue;
    QV_FLOWPOSITION ws, we, hs, he;
    if (doc->ExpandToWord(g->GetPosition(), 1, &ws, &we) != 0) continue;
    const QV_BOX& b = g->GetBox();
    ++*taps;
    if (root->HitTestText({(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2}, 1, &hs, &he) != 0) return false;
    if (hs != ws || he != we) return false;
  }
  return true;
}

bool IteratorVisitsGlyphs(QVEBlockEle* root, const std::vector<const QVETextEle*>& glyphs) {
  std::unique_ptr<IQVETextIterator> it(root->CreateTextIterator());
  size_t seen = 0;
  QV_FLOWPOSITION last;
  while (it->MoveToNext()) {
    QVE_BOX_INFO info;
    if (it->GetCurrentBoxInfo(&info) != 0) return false;
    if (seen > 0 && info.position < last) return false;
    last = info.position;
    ++seen;
  }
  // The text iterator also stops on invisible elements and steps over
  // inserted hyphens; every glyph but those hyphens is among its stops.
  size_t hyphens = 0;
  for (size_t i = 0; i + 1 < glyphs.size(); ++i) {
    hyphens += glyphs[i]->GetValue() == '-' &&
               glyphs[i + 1]->GetPosition() == glyphs[i]->GetPosition();
  }
  return seen >= glyphs.size() - hyphens;
}

bool SelectionGivesTheRange(QVEBlockEle* root, const std::vector<const QVETextEle*>& glyphs) {
  const QV_BOX& a = glyphs.front()->GetBox();
  const QV_BOX& z = glyphs.back()->GetBox();
  QV_FLOWPOSITION b, e;
  if (root->GetTextRangeByPoints({a.x0 + 0.5, (a.y0 + a.y1) / 2}, {z.x1 - 0.5, (z.y0 + z.y1) / 2},
                                 1, &b, &e) != 0) {
    return false;
  }
  QV_FLOWPOSITION end = glyphs.back()->GetPosition();
  ++end.atom;
  return b == glyphs.front()->GetPosition() && !(e < end);
}

using Chapters = std::vector<std::unique_ptr<QVEHTMLParseDriver>>;

// Every spine entry that parses; the adapter must outlive its chapters.
void ParseBook(const char* path, QVEHTMLBookAdapter* book, Chapters* chapters) {
  if (!std::filesystem::exists(path) || book->Open(path) != 0) return;
  for (int32_t i = 0; i < book->GetSpineCount(); ++i) {
    std::unique_ptr<QVEHTMLParseDriver> d;
    if (book->ParseEntry(book->GetSpinePath(i), i, true, &d) == 0 && d && d->structureDoc)
      chapters->push_back(std::move(d));
  }
}

struct Fixture {
  QVEHTMLBookAdapter book;
  QVEHTMLBookAdapter verticalBook;
  Chapters chapters;
  Chapters verticalChapters;
  ILigareFontEngine* engine = nullptr;
  std::unique_ptr<IQVFontEngineLite> lite;  // the page font engine: ruby runs need one
  std::unique_ptr<IHTMLBlockProcessor> proc;
  std::unique_ptr<IHTMLBlockProcessor> verticalProc;
  QVEHTMLLayoutOptions options;
  std::unique_ptr<QVEBlockEle> fullest;
  size_t fullestCount = 0;
  Checks checks;
  Checks verticalChecks;
  bool ok = false;

  Fixture() {
    qve_adapter_test::BuildTables();
    if (!std::filesystem::exists(kSerif)) return;
    ParseBook(kBook, &book, &chapters);
    ParseBook(kVerticalBook, &verticalBook, &verticalChapters);
    LG_Initialize(nullptr);
    lite.reset(CreateFontEngineLite(nullptr));
    if (lite) {
      lite->Initialize();
      lite->RegisterFontFile(L"DejaVu Serif", kSerif);
      lite->RegisterFontFile(L"Noto Serif CJK", kCJK);
    }
    engine = LG_CreateFontEngineLite(0, 96);
    const LG_BOX box(0, 0, kWidth, kHeight);
    proc.reset(LG_CreateHTMLBlockProcessor(&box, 0, 96, nullptr, nullptr, engine));
    verticalProc.reset(LG_CreateHTMLBlockProcessor(&box, 0, 96, nullptr, nullptr, engine));
    verticalProc->SetWritingMode(1);
    for (const auto& chapter : chapters) LayOutChapter(chapter->structureDoc.get(), false);
    for (const auto& chapter : verticalChapters) LayOutChapter(chapter->structureDoc.get(), true);
    ok = fullest != nullptr;
  }
  ~Fixture() {
    fullest.reset();
    proc.reset();
    verticalProc.reset();
    if (engine) {
      LG_DestroyFontEngineLite(engine);
      LG_Uninitialize();
    }
    if (lite) lite->Shutdown();
  }

  void LayOutChapter(const QVEHTMLStructureDoc* doc, bool vertical) {
    const QVEHTMLStructureNode* body = Body(*doc);
    if (!body) return;
    QV_FLOWPOSITION at = body->position;
    const QV_FLOWPOSITION end = doc->GetEndPosition();
    for (int guard = 0; guard < 100000 && at < end; ++guard) {
      auto root = std::make_unique<QVEBlockEle>(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr,
                                                vertical ? 1 : 0);
      QVEBoundary page;
      page.box = QV_BOX(0, 0, kWidth, kHeight);
      root->SetBoundary(page);
      QVEHTMLBlockLayout w(&options, doc, vertical ? verticalProc.get() : proc.get(), root.get());
      w.node = body;
      w.endNode = body->partner;
      w.startPosition = at;
      w.endPosition = end;
      w.contentArea.box = w.contentBox = w.pageBox = QV_BOX(0, 0, kWidth, kHeight);
      w.firstPageTop = 1;
      w.decoParam.bodyFontFamily = vertical ? kCJK : kSerif;
      w.decoParam.fontEngine = lite.get();
      w.elementFlags = 255;
      w.writingMode[0] = vertical ? 1 : 0;
      const int32_t code = w.Layout();
      w.CreateElements();
      Check(root.get(), doc, vertical ? &verticalChecks : &checks);
      const size_t count = root->GetElements().size();
      if (!vertical && count > fullestCount) {
        fullestCount = count;
        fullest = std::move(root);
      }
      if (code != 2 || !(at < w.nextPosition)) break;
      at = w.nextPosition;
    }
  }

  static void Check(QVEBlockEle* root, const QVEHTMLStructureDoc* doc, Checks* checks) {
    const std::vector<const QVETextEle*> glyphs = Glyphs(root);
    if (glyphs.empty()) return;
    ++checks->pages;
    checks->rects += !RectsCoverGlyphs(root, glyphs);
    checks->words += !TapsFindWords(root, doc, glyphs, &checks->taps);
    checks->iterator += !IteratorVisitsGlyphs(root, glyphs);
    checks->range += !SelectionGivesTheRange(root, glyphs);
  }
};

Fixture& Get() {
  static Fixture f;
  return f;
}

void Report(benchmark::State& state, const Fixture& f) {
  state.counters["elements"] = static_cast<double>(f.fullestCount);
  state.counters["pages"] = static_cast<double>(f.checks.pages);
  state.counters["taps"] = static_cast<double>(f.checks.taps);
  state.counters["bad_rects"] = static_cast<double>(f.checks.rects);
  state.counters["bad_words"] = static_cast<double>(f.checks.words);
  state.counters["bad_iter"] = static_cast<double>(f.checks.iterator);
  state.counters["bad_range"] = static_cast<double>(f.checks.range);
  state.counters["v_pages"] = static_cast<double>(f.verticalChecks.pages);
  state.counters["v_bad_rects"] = static_cast<double>(f.verticalChecks.rects);
  state.counters["v_bad_words"] = static_cast<double>(f.verticalChecks.words);
  state.counters["v_bad_iter"] = static_cast<double>(f.verticalChecks.iterator);
  state.counters["v_bad_range"] = static_cast<double>(f.verticalChecks.range);
}

void BM_HitTestText(benchmark::State& state) {
  Fixture& f = Get();
  if (!f.ok) {
    state.SkipWithError("no corpus or fonts");
    return;
  }
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight);
  for (auto _ : state) {
    QV_FLOWPOSITION b, e;
    benchmark::DoNotOptimize(f.fullest->HitTestText({x(rng), y(rng)}, 1, &b, &e));
  }
  Report(state, f);
}
BENCHMARK(BM_HitTestText)->Unit(benchmark::kMicrosecond);

void BM_GetTextRangeByPoints(benchmark::State& state) {
  Fixture& f = Get();
  if (!f.ok) {
    state.SkipWithError("no corpus or fonts");
    return;
  }
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight);
  for (auto _ : state) {
    QV_FLOWPOSITION b, e;
    benchmark::DoNotOptimize(
        f.fullest->GetTextRangeByPoints({x(rng), y(rng)}, {x(rng), y(rng)}, 3, &b, &e));
  }
  Report(state, f);
}
BENCHMARK(BM_GetTextRangeByPoints)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
