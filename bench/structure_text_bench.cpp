// Copying a chapter's text: GetText over a fragment of 10,000,000
// characters in 50,000 paragraphs (a boundary and four runs of 50
// characters each), the whole chapter at once. Counters give characters
// per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Engine/Epub/Html/Header/HTMLPieceStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"

namespace {

constexpr int kParagraphs = 50000;
constexpr int kRunsPerParagraph = 4;
constexpr int kRunLength = 50;

std::unique_ptr<QVEHTMLStructureDoc> BuildChapter() {
  auto doc = std::make_unique<QVEHTMLStructureDoc>(0);
  std::wstring run;
  for (int i = 0; i < kRunLength; ++i) run += static_cast<wchar_t>(L'a' + i % 26);
  const HTMLPieceStyle style;
  uint64_t source = 0;
  for (int p = 0; p < kParagraphs; ++p) {
    HTMLContentPiece boundary;
    boundary.kind = QVE_PIECE_BOUNDARY;
    boundary.style = &style;
    doc->AppendPiece(boundary, 0);
    for (int r = 0; r < kRunsPerParagraph; ++r) {
      HTMLContentPiece piece;
      piece.kind = QVE_PIECE_TEXT;
      piece.subKind = 3;
      piece.style = &style;
      piece.text = doc->StoreText(run.c_str(), kRunLength);
      piece.sourceOffset = source;
      piece.sourceLength = kRunLength;
      source += kRunLength + 7;
      doc->AppendPiece(piece, 0);
    }
  }
  return doc;
}

void GetTextOfChapter(benchmark::State& state) {
  const std::unique_ptr<QVEHTMLStructureDoc> doc = BuildChapter();
  const QV_FLOWPOSITION start = doc->GetChapterIndex();
  const QV_FLOWPOSITION end = doc->GetEndPosition();
  const int64_t characters = static_cast<int64_t>(kParagraphs) * kRunsPerParagraph * kRunLength;
  for (auto _ : state) {
    UnicodeString text = doc->GetText(start, end);
    if (static_cast<int64_t>(text.GetLength()) != characters + kParagraphs - 1) {
      state.SkipWithError("wrong text length");
      break;
    }
    benchmark::DoNotOptimize(text.GetBuffer());
  }
  state.counters["chars/s"] =
      benchmark::Counter(static_cast<double>(characters) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(GetTextOfChapter)->Unit(benchmark::kMillisecond);
