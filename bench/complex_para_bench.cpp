// Pages of Chinese through the complex paragraph layout: the 1 MiB of
// generated Chinese of simple_layout_bench (same generator, same seed), one
// text piece per paragraph, into 1000 x 1500 boxes at 16 px with Noto Sans
// CJK, line-height ratio 1.2, justified, squeezing and Han-Latin spacing on,
// two-em first-line indent. A paragraph that fills a box goes on in the next
// one from its first line not placed. Two runs: counting lines without
// emitting them (option 0x10000), as a book's page counter runs, and the full
// path, paragraph by paragraph through CComplexProcessor::LayoutText as the
// HTML block processor drives it, with every line and item emitted.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Engine/LayoutForge/Complex/Header/ComplexParaProcessor.h"
#include "Engine/LayoutForge/Complex/Header/ComplexProcessor.h"
#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/LayoutForge/FontEngines/Header/InnerFontEngineDecorator.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

namespace {

const wchar_t kFont[] = L"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

std::wstring ChineseText() {
  std::mt19937 rng(15);
  std::wstring text;
  size_t bytes = 0;
  size_t paragraph = 40 + rng() % 360;
  while (bytes < (1u << 20)) {
    wchar_t c;
    const uint32_t r = rng() % 100;
    if (paragraph == 0) {
      c = L'\n';
      paragraph = 40 + rng() % 360;
    } else if (r < 5) {
      c = L'\uFF0C';
    } else if (r < 7) {
      c = L'\u3002';
    } else {
      c = static_cast<wchar_t>(0x4E00 + rng() % 0x5000);
    }
    if (c != L'\n') --paragraph;
    text.push_back(c);
    bytes += c == L'\n' ? 1 : 3;
  }
  return text;
}

struct Fixture {
  Fixture() {
    LG_Initialize(SORVEL_RESOURCE_ROOT);
    engine = LG_CreateFontEngineLite(0, 96);
    if (engine == nullptr) return;
    decorator.SetEngine(engine);
    decorator.Start();
    fonts.count = 1;
    fonts.size = 16;
    fonts.entries[0].family = kFont;
    fonts.entries[0].hasCJK = 1;
    para.SetFontEngine(&decorator);
    para.SetEnumerator(&enumerator);
    para.typesetFlags = LG_TYPESET_AUTOSPACE | LG_TYPESET_COMPRESS |
                        LG_TYPESET_COMPRESS_LINE_START | LG_TYPESET_COMPRESS_LINE_END;
    para.boundary = &box;
    para.lineObserver = [this](const CComplexParaProcessor& p) {
      consumed = static_cast<size_t>(p.GetCurrentLineStart()) +
                 static_cast<size_t>(p.GetCurrentLine().end);
    };
    const std::wstring text = ChineseText();
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find(L'\n', start);
      end = end == std::wstring::npos ? text.size() : end + 1;
      paragraphs.push_back(text.substr(start, end - start));
      start = end;
    }
    ok = true;
  }
  ~Fixture() {
    decorator.SetEngine(nullptr);
    LG_DestroyFontEngineLite(engine);
    LG_Uninitialize();
  }

  // Lays one paragraph (or its rest) at the top; false when it failed.
  int32_t Lay(const std::wstring& text, size_t from, bool first) {
    piece.kind = LG_PIECE_TEXT;
    piece.fontList = fonts;
    piece.alignment = LG_ALIGN_JUSTIFY;
    piece.lineHeightRatio = 1.2;
    piece.firstLineIndent = first ? 2.0 : 0;
    offsets[0] = 0;
    offsets[1] = static_cast<uint32_t>(text.size() - from);
    consumed = 0;
    return para.LayoutParagraph(&piece, 1, offsets, 0, text.c_str() + from, text.size() - from,
                                "zh", {}, {}, {}, LG_PARA_NO_EMIT | (first ? 0x101 : 0x100));
  }

  ILigareFontEngine* engine = nullptr;
  CInnerFontEngineDecorator decorator;
  CComplexBlockLayoutEnumerator enumerator;
  CComplexParaProcessor para;
  CRectBoundary box{0, 1500, 0, 1000};
  LG_FONTLIST fonts;
  LG_INLINEPIECE piece;
  uint32_t offsets[2] = {};
  std::vector<std::wstring> paragraphs;
  size_t consumed = 0;
  bool ok = false;
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

// Pages laid per second and per pass over the book, characters as items.
void ReportPages(benchmark::State& state, int64_t pages, int64_t chars) {
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages),
                                                 benchmark::Counter::kIsRate);
  state.counters["pages/pass"] =
      static_cast<double>(pages) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(chars);
}

void BM_ComplexPagesCountOnly(benchmark::State& state) {
  Fixture& f = Shared();
  if (!std::filesystem::exists(kFont) || !f.ok) {
    state.SkipWithError("Noto Sans CJK is missing");
    return;
  }
  int64_t pages = 0;
  int64_t chars = 0;
  for (auto _ : state) {
    int32_t top = 0;
    ++pages;
    for (const std::wstring& text : f.paragraphs) {
      size_t from = 0;
      while (from < text.size()) {
        f.para.top = top;
        const int32_t result = f.Lay(text, from, from == 0);
        if (result == LG_PARA_DONE) {
          top = static_cast<int32_t>(f.para.GetParagraphBottom());
          break;
        }
        if (result != LG_PARA_FULL || (f.consumed == 0 && top == 0)) {
          state.SkipWithError("layout failed");
          return;
        }
        from += f.consumed;
        top = 0;
        ++pages;
      }
      chars += static_cast<int64_t>(text.size());
    }
  }
  ReportPages(state, pages, chars);
}

BENCHMARK(BM_ComplexPagesCountOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ComplexPagesFullPath(benchmark::State& state) {
  Fixture& f = Shared();
  if (!std::filesystem::exists(kFont) || !f.ok) {
    state.SkipWithError("Noto Sans CJK is missing");
    return;
  }
  CComplexProcessor proc;
  proc.SetFontEngine(f.engine);
  proc.SetBoundaryRect(LG_BOX(0, 0, 1000, 1500));
  proc.SetTypesetFlags(LG_TYPESET_AUTOSPACE | LG_TYPESET_COMPRESS |
                       LG_TYPESET_COMPRESS_LINE_START | LG_TYPESET_COMPRESS_LINE_END);
  LG_INLINEPIECE piece;
  piece.kind = LG_PIECE_TEXT;
  piece.fontList = f.fonts;
  piece.alignment = LG_ALIGN_JUSTIFY;
  piece.lineHeightRatio = 1.2;
  int64_t pages = 0;
  int64_t chars = 0;
  int64_t items = 0;
  for (auto _ : state) {
    double top = 0;
    ++pages;
    for (const std::wstring& text : f.paragraphs) {
      size_t from = 0;
      while (from < text.size()) {
        const bool first = from == 0;
        const std::wstring rest = text.substr(from);
        piece.text = const_cast<wchar_t*>(rest.c_str());
        piece.firstLineIndent = first ? 2.0 : 0;
        const uint8_t options[3] = {static_cast<uint8_t>(first ? 1 : 0), 0, 1};
        proc.SetTop(top);
        const int32_t result = proc.LayoutText(&piece, 1, options, 0, 0);
        items += proc.GetEnumerator()->GetItemCount();
        if (result == LG_PARA_DONE) {
          top += proc.GetHeight();
          break;
        }
        const int32_t consumed = proc.GetEnumerator()->GetCount();
        if (result != LG_PARA_FULL || (consumed == 0 && top == 0)) {
          state.SkipWithError("layout failed");
          return;
        }
        from += static_cast<size_t>(consumed);
        top = 0;
        ++pages;
      }
      chars += static_cast<int64_t>(text.size());
    }
  }
  ReportPages(state, pages, chars);
  state.counters["items/pass"] =
      static_cast<double>(items) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_ComplexPagesFullPath)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
