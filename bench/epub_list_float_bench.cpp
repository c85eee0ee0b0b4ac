// Lists and floats against plain paragraphs: a generated chapter of 2,000
// list items and 200 floats cut into 600 x 800 pages at 16 px in DejaVu
// Serif, next to the same text as 2,200 plain paragraphs, in the same run
// and the same way (in-process, no elements). The target is at most twice
// the paragraphs' time.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/PaginateChapterBench.h"

namespace {

std::string Item(int i) {
  return "Item " + std::to_string(i) + " of the list, with words enough to fill a line or two.";
}

// Every tenth item is followed by a float of the same kind of text.
std::string Chapter(bool lists) {
  std::string body;
  if (lists) body += "<ol>";
  for (int i = 0; i < 2000; ++i) {
    body += lists ? "<li>" + Item(i) + "</li>" : "<p>" + Item(i) + "</p>";
    if (i % 10 == 9) {
      const char* side = (i / 10) % 2 ? "right" : "left";
      body += lists ? std::string("<li style=\"float: ") + side + "; width: 180px\">" + Item(i) +
                          "</li>"
                    : "<p>" + Item(i) + "</p>";
    }
  }
  if (lists) body += "</ol>";
  return body;
}

std::string Document(bool lists) {
  return "<html><head><style>li { margin-left: 60px; } p { margin: 0; }"
         "ol { list-style-type: decimal; }</style></head><body>" +
         Chapter(lists) + "</body></html>";
}

void Paginate(benchmark::State& state, bool lists) {
  bench_paginate::Paginate(state, [&] { return Document(lists); }, "parse failed");
}

void BM_PaginateListsAndFloats(benchmark::State& state) { Paginate(state, true); }
void BM_PaginatePlainParagraphs(benchmark::State& state) { Paginate(state, false); }
BENCHMARK(BM_PaginateListsAndFloats)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PaginatePlainParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
