// Image blocks and galleries against plain pictures: a generated chapter of
// 300 image blocks (a picture with a title and a subtitle) and 100
// galleries of three such cells, cut into 600 x 800 pages at 16 px in
// DejaVu Serif, next to the same pictures and titles as plain img elements
// and paragraphs, in the same run and the same way (in-process, no
// elements). The target is at most twice the plain chapter's time.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/PaginateChapterBench.h"

namespace {

// A PNG signature and header are all the parse reads for a picture's size.
std::string Picture(uint32_t w, uint32_t h) {
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  for (uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) png += static_cast<char>((v >> s) & 0xFF);
  png += std::string("\x08\x02\0\0\0\0\0\0\0", 9);
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out = "<img src=\"data:image/png;base64,";
  for (size_t i = 0; i < png.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(png[i]) << 16;
    if (i + 1 < png.size()) v |= static_cast<uint32_t>(static_cast<uint8_t>(png[i + 1])) << 8;
    if (i + 2 < png.size()) v |= static_cast<uint8_t>(png[i + 2]);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < png.size() ? kDigits[(v >> 6) & 63] : '=';
    out += i + 2 < png.size() ? kDigits[v & 63] : '=';
  }
  return out + "\"/>";
}

std::string Title(int i) { return "Figure " + std::to_string(i) + ": the picture's main title"; }
std::string Subtitle(int i) { return "Plate " + std::to_string(i) + ", a subtitle"; }

std::string Chapter(bool blocks) {
  std::string body;
  for (int i = 0; i < 300; ++i) {
    const std::string img = Picture(200 + i % 7 * 20, 120 + i % 5 * 30);
    const std::string titles = "<p class=\"sorvel-image-maintitle\">" + Title(i) +
                               "</p><p class=\"sorvel-image-subtitle\">" + Subtitle(i) + "</p>";
    body += blocks ? "<div class=\"sorvel-image-static\">" + img + titles + "</div>"
                   : "<p>" + img + "</p>" + titles;
  }
  for (int g = 0; g < 100; ++g) {
    if (blocks) body += "<div class=\"sorvel-image-gallery\">";
    for (int c = 0; c < 3; ++c) {
      const int i = 300 + g * 3 + c;
      const std::string img = Picture(240, 100 + c * 40);
      const std::string titles = "<p class=\"sorvel-image-maintitle\">" + Title(i) +
                                 "</p><p class=\"sorvel-image-subtitle\">" + Subtitle(i) + "</p>";
      body += blocks ? "<div class=\"sorvel-image-gallery-cell\">" + img + titles + "</div>"
                     : "<p>" + img + "</p>" + titles;
    }
    if (blocks) body += "</div>";
  }
  return body;
}

std::string Document(bool blocks) {
  return "<html><head><style>p { margin: 0; } .sorvel-image-maintitle, "
         ".sorvel-image-subtitle { text-align: center; }</style></head><body>" +
         Chapter(blocks) + "</body></html>";
}

void Paginate(benchmark::State& state, bool blocks) {
  bench_paginate::Paginate(state, [&] { return Document(blocks); }, "parse failed");
}

void BM_PaginateImageBlocksAndGalleries(benchmark::State& state) { Paginate(state, true); }
void BM_PaginatePlainPictures(benchmark::State& state) { Paginate(state, false); }
BENCHMARK(BM_PaginateImageBlocksAndGalleries)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PaginatePlainPictures)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
