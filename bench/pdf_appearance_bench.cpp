// The appearance builder appending 1,000,000 operators with their operands
// (paths, rectangles, curves, colours, line settings, states, matrices,
// dashes and a text run now and then) into an in-memory appearance stream,
// then storing the content as the stream's data. Items are operators.
#include <benchmark/benchmark.h>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/CommonStream.h"
#include "Engine/Pdf/Header/DLAnnotation.h"
#include "Engine/Pdf/Header/OLObject.h"

namespace {

constexpr int kOperators = 1000000;

// Appends kOperators operators; answers how many were written.
int Build(QVPAppearanceStream* b) {
  const double dash[] = {3, 2};
  int written = 0;
  for (int i = 0; written < kOperators; ++i) {
    double x = (i % 600) * 0.5, y = (i % 800) * 0.25;
    switch (i % 16) {
      case 0:
        b->MoveTo(x, y);
        break;
      case 1:
        b->LineTo(x + 10.125, y - 3.5);
        break;
      case 2:
        b->CurveTo(x, y, x + 1.333, y + 2.667, x + 4, y + 4);
        break;
      case 3:
        b->AddRect({x, y + 20, x + 30, y});
        break;
      case 4:
        b->SetLineWidth(0.5 + (i % 7));
        break;
      case 5:
        b->SetStrokeColor({{0.2, 0.4, 0.6, 0}}, 3);
        break;
      case 6:
        b->SetFillColor({{0.75, 0, 0, 0}}, 1);
        break;
      case 7:
        b->ClosePath();
        break;
      case 8:
        b->Stroke();
        break;
      case 9:
        b->SaveState();
        break;
      case 10:
        b->ConcatMatrix({1, 0, 0, 1, x, -y});
        break;
      case 11:
        b->RestoreState();
        break;
      case 12:
        b->SetDash(dash, 2, 0);
        break;
      case 13:
        b->Fill(1);
        break;
      case 14:
        b->SetLineJoin(1);
        break;
      default:
        // One text run in every 16 operators: BT, Td, Tj, ET count four.
        b->BeginText();
        b->MoveText(x, y);
        b->ShowText(L"Ab");
        b->EndText();
        written += 3;
        break;
    }
    ++written;
  }
  return written;
}

void BM_AppendOperators(benchmark::State& state) {
  auto* stream = new OLStream(nullptr, 0, -1, -1,
                              new CommonStream(CreateAutoMemStream(), new OLDict, true, 0));
  QVPAppearanceStream builder(stream, nullptr);
  int64_t operators = 0;
  for (auto _ : state) {
    builder.Reset();
    operators += Build(&builder);
    benchmark::DoNotOptimize(builder.GetContent());
    if (!builder.StoreContent()) state.SkipWithError("content not stored");
  }
  state.SetItemsProcessed(operators);
  state.counters["bytes"] = builder.GetContentLength();
  SafeReleaseObject(stream);
}
BENCHMARK(BM_AppendOperators)->Unit(benchmark::kMillisecond);

}  // namespace
