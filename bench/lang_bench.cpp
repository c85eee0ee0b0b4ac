// Encoding detection, Chinese script conversion and word segmentation.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Lang/Header/CharClass.h"
#include "Engine/Kernel/Lang/Header/CharsetDetect.h"
#include "Engine/Kernel/Lang/Header/WordSegment.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

namespace {

const wchar_t kParagraph[] =
    L"这本书写着：龙是中国人的图腾，乌龟代表长寿。什么时候我们一起去北京大学读书？"
    L"据说图书馆很大，还有很多东西可以学习。";

std::string Repeat(const std::string& unit, size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += unit;
  return out;
}

void Detect(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    std::unique_ptr<IQvStream> s(CreateMemoryStream(text.data(), text.size(), text.size()));
    s->Open(QV_STATE_READ);
    benchmark::DoNotOptimize(DetectStreamEncoding(s.get()));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// Usually decided by the first chunk.
void BM_DetectUtf8Chinese(benchmark::State& state) {
  UnicodeString p(kParagraph);
  Detect(state, Repeat(p.GetUtf8(), 64 * 1024));
}
BENCHMARK(BM_DetectUtf8Chinese);

// The worst case: all-ASCII text is read to its end.
void BM_DetectAsciiMegabyte(benchmark::State& state) {
  Detect(state, Repeat("Plain ASCII text of a book. ", 1 << 20));
}
BENCHMARK(BM_DetectAsciiMegabyte);

// Both directions call the converter on every character of the text, as a
// page does, with no filter in front; each runs over the paragraph in either
// script, so the two directions are timed on the same texts.
using Converter = bool (*)(wchar_t, wchar_t*);

const std::wstring& ParagraphIn(bool traditional) {
  static const std::wstring simplified(kParagraph);
  static const std::wstring converted = [] {
    std::wstring t(kParagraph);
    for (wchar_t& c : t) SimplifiedToTraditional(c, &c);
    return t;
  }();
  return traditional ? converted : simplified;
}

void BM_Convert(benchmark::State& state, Converter convert, bool traditionalText) {
  const std::wstring& text = ParagraphIn(traditionalText);
  for (auto _ : state) {
    for (wchar_t c : text) {
      wchar_t out = c;
      convert(c, &out);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK_CAPTURE(BM_Convert, ToTraditional / SimplifiedText, SimplifiedToTraditional, false);
BENCHMARK_CAPTURE(BM_Convert, ToTraditional / TraditionalText, SimplifiedToTraditional, true);
BENCHMARK_CAPTURE(BM_Convert, ToSimplified / TraditionalText, TraditionalToSimplified, true);
BENCHMARK_CAPTURE(BM_Convert, ToSimplified / SimplifiedText, TraditionalToSimplified, false);

void BM_SegmentWordsWithDictionary(benchmark::State& state) {
  WordSegHandle slot = nullptr;
  LoadWordSegmentDict(UnicodeString(L"" SORVEL_SOURCE_DIR_W), &slot);
  if (slot == nullptr) {
    state.SkipWithError("word-segmentation resources missing");
    return;
  }
  UnicodeString text(kParagraph);
  std::vector<uint32_t> ends;
  for (auto _ : state) benchmark::DoNotOptimize(SegmentWords(text, ends, &slot));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.GetLength()));
  FreeWordSegmentDict(&slot);
}
BENCHMARK(BM_SegmentWordsWithDictionary);

}  // namespace
