// Break opportunities of 10 MB of generated mixed Chinese, Japanese and
// Latin text: lf_unicode's set_linebreaks next to libunibreak's
// set_linebreaks_utf32 on the same UTF-32 buffer.
#include <benchmark/benchmark.h>
#include <linebreak.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Engine/LayoutForge/Unicode/Header/LineBreak.h"

namespace {

constexpr size_t kUtf8Bytes = 10 * 1000 * 1000;

size_t Utf8Length(uint32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Paragraphs that mix words, numbers and punctuation with runs of
// ideographs, kana and full-width punctuation, until the text would take
// 10 MB as UTF-8.
const std::vector<uint32_t>& Text() {
  static const std::vector<uint32_t> text = [] {
    static const char32_t kCjk[] =
        U"中文字体排版的行首行尾禁则与标点挤压处理日本語の組版では句読点を行頭に置かない"
        U"ひらがなカタカナぁぃぅっゃゅょァィゥー東京大学図書館";
    static const char32_t kCjkPunct[] = U"，。、；：？！「」『』（）《》【】“”…";
    static const char32_t kLatinPunct[] = U",.;:?!()\"'-";
    std::mt19937 rng(20261228);
    std::vector<uint32_t> out;
    size_t bytes = 0;
    auto push = [&](uint32_t c) {
      out.push_back(c);
      bytes += Utf8Length(c);
    };
    while (bytes < kUtf8Bytes) {
      const int words = 20 + rng() % 60;
      for (int w = 0; w < words && bytes < kUtf8Bytes; ++w) {
        switch (rng() % 4) {
          case 0:
          case 1: {  // a Latin word, sometimes capitalised or followed by a mark
            const int n = 1 + rng() % 9;
            for (int i = 0; i < n; ++i) push((i == 0 && rng() % 5 == 0 ? 'A' : 'a') + rng() % 26);
            if (rng() % 6 == 0) push(kLatinPunct[rng() % (std::size(kLatinPunct) - 1)]);
            push(' ');
            break;
          }
          case 2: {  // a number
            const int n = 1 + rng() % 5;
            for (int i = 0; i < n; ++i) push('0' + rng() % 10);
            push(rng() % 3 == 0 ? '%' : ' ');
            break;
          }
          default: {  // a run of CJK text
            const int n = 2 + rng() % 20;
            for (int i = 0; i < n; ++i) push(kCjk[rng() % (std::size(kCjk) - 1)]);
            push(kCjkPunct[rng() % (std::size(kCjkPunct) - 1)]);
            break;
          }
        }
      }
      push('\n');
    }
    return out;
  }();
  return text;
}

void BM_SetLinebreaks(benchmark::State& state, const char* language) {
  const std::vector<uint32_t>& text = Text();
  std::vector<char> actions(text.size());
  for (auto _ : state) {
    set_linebreaks(text.data(), text.size(), language, actions.data());
    benchmark::DoNotOptimize(actions.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kUtf8Bytes));
}

void BM_Libunibreak(benchmark::State& state, const char* language) {
  init_linebreak();
  const std::vector<uint32_t>& text = Text();
  std::vector<char> actions(text.size());
  for (auto _ : state) {
    set_linebreaks_utf32(reinterpret_cast<const utf32_t*>(text.data()), text.size(), language,
                         actions.data());
    benchmark::DoNotOptimize(actions.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kUtf8Bytes));
}

BENCHMARK_CAPTURE(BM_SetLinebreaks, zh, "zh")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Libunibreak, zh, "zh")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SetLinebreaks, none, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Libunibreak, none, nullptr)->Unit(benchmark::kMillisecond);

}  // namespace
