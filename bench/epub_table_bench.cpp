// Table pagination: a generated chapter holding one 2,000-row, 4-column
// table cut into 600 x 800 pages at 16 px with DejaVu Serif, next to the
// same text as 8,000 paragraphs paginated the same way in the same run.
// Every page of a table lays its rows out from the whole table's column
// widths; the run keeps each table's column plan, so only the first page
// measures the cells. The table's cost is measured against plain text.
// Tables nested 100 deep, each cell holding a word and the next table, are
// paginated too: each table measures its cells before it lays them out.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/PaginateChapterBench.h"

namespace {

constexpr int kRows = 2000;
constexpr int kColumns = 4;

std::string CellText(int row, int column) {
  return "row " + std::to_string(row) + " column " + std::to_string(column) + " text";
}

std::string Chapter(bool table) {
  std::string body = table ? "<table>" : "";
  for (int r = 0; r < kRows; ++r) {
    if (table) body += "<tr>";
    for (int c = 0; c < kColumns; ++c)
      body += (table ? "<td>" : "<p>") + CellText(r, c) + (table ? "</td>" : "</p>");
    if (table) body += "</tr>";
  }
  if (table) body += "</table>";
  return "<html><head></head><body>" + body + "</body></html>";
}

void Paginate(benchmark::State& state, bool table) {
  bench_paginate::Paginate(state, [&] { return Chapter(table); }, "chapter did not parse");
}

void BM_EpubPaginateTable(benchmark::State& state) { Paginate(state, true); }
BENCHMARK(BM_EpubPaginateTable)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EpubPaginateSameTextAsParagraphs(benchmark::State& state) { Paginate(state, false); }
BENCHMARK(BM_EpubPaginateSameTextAsParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kNestedDepth = 100;

std::string NestedTables() {
  std::string body;
  for (int i = 0; i < kNestedDepth; ++i) body += "<table><tr><td>cell " + std::to_string(i);
  for (int i = 0; i < kNestedDepth; ++i) body += "</td></tr></table>";
  return "<html><head></head><body>" + body + "</body></html>";
}

void BM_EpubPaginateNestedTables(benchmark::State& state) {
  bench_paginate::Paginate(state, NestedTables, "chapter did not parse");
}
BENCHMARK(BM_EpubPaginateNestedTables)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
