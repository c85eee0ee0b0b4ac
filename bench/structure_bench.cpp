// Building a chapter's structure the way the parser does: a boundary and
// nine stored text runs per paragraph, a node pair every second paragraph,
// and one piece-style template that each element restyles, so the chapter
// meets a given number of distinct styles; then the fragment's end (and,
// timed apart, its teardown). Scale 1 is 1,000,000 pieces in 100,000 paragraphs with 50,000
// node pairs and 10,000 styles; scale 4 is four times each.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Engine/Epub/Html/Header/HTMLPieceStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"

namespace {

// Style number i of the pool: members the parser sets from an element.
void Restyle(HTMLPieceStyle& style, int64_t i) {
  style.fontSize = 8.0 + static_cast<double>(i % 100);
  style.fontWeight = 100 * static_cast<int32_t>(1 + (i / 100) % 9);
  style.color.red = static_cast<int32_t>(i / 900);
}

void BuildChapter(benchmark::State& state) {
  const int64_t scale = state.range(0);
  const int64_t paragraphs = 100000 * scale;
  const int64_t styleCount = 10000 * scale;
  static const wchar_t kWord[] = L"structure";
  const QVEHTMLNodeStyle nodeStyle;
  HTMLPieceStyle style;
  const bool withTeardown = state.range(1) != 0;
  for (auto _ : state) {
    auto* made = new QVEHTMLStructureDoc(0);
    QVEHTMLStructureDoc& doc = *made;
    uint64_t source = 0;
    int64_t styleIndex = 0;
    Restyle(style, styleIndex);
    for (int64_t p = 0; p < paragraphs; ++p) {
      QVEHTMLStructureNode node;
      node.tag = 69;
      if (p % 2 == 0) {
        node.phase = 1;
        doc.OpenNode(node, nodeStyle);
      }
      HTMLContentPiece piece;
      piece.kind = QVE_PIECE_BOUNDARY;
      piece.style = &style;
      doc.AppendPiece(piece, 0);
      // Runs of a paragraph mostly share a style, as text with some inline
      // markup does; over the chapter every style is met.
      for (int k = 0; k < 9; ++k) {
        if (k % 3 == 0) {
          styleIndex = (styleIndex + 7919) % styleCount;
          Restyle(style, styleIndex);
        }
        HTMLContentPiece run;
        run.kind = QVE_PIECE_TEXT;
        run.subKind = 3;
        run.text = doc.StoreText(kWord, 9);
        run.sourceOffset = source;
        run.sourceLength = 9;
        source += 10;
        run.style = &style;
        doc.AppendPiece(run, 0);
      }
      if (p % 2 == 1) {
        node.phase = 2;
        doc.OpenNode(node, nodeStyle);
      }
    }
    doc.TrimTrailingBreak();
    doc.CloseOpenNodes();
    benchmark::DoNotOptimize(doc.GetParagraphCount());
    if (doc.GetStyleCount() != static_cast<size_t>(styleCount))
      state.SkipWithError("not every style was met");
    if (!withTeardown) state.PauseTiming();
    delete made;
    if (!withTeardown) state.ResumeTiming();
  }
  state.counters["pieces"] = static_cast<double>(paragraphs * 10);
}

// Second argument 1: the document's teardown is timed too.
BENCHMARK(BuildChapter)
    ->ArgNames({"scale", "teardown"})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({1, 1})
    ->Args({4, 1})->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
