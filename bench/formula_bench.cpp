// The formula engine over twenty typical book formulas with a real font:
// Parse, Place, Measure and GetItems per formula, one processor reused as
// the paragraph layout reuses it. Target: 50,000 formulas/s on one core.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/LayoutForge/Formula/Header/Formula.h"

namespace {

const wchar_t* const kFormulas[] = {
    L"x = \\frac{-b \\pm \\sqrt{b^2-4ac}}{2a}",
    L"E = mc^2",
    L"a^2 + b^2 = c^2",
    L"\\sum\\limits_{i=1}^{n} i = \\frac{n(n+1)}{2}",
    L"\\int_0^1 x^2 dx = \\frac13",
    L"\\lim_{x \\to 0} \\frac{\\sin x}{x} = 1",
    L"e^{i\\pi} + 1 = 0",
    L"\\left(\\frac{a}{b}\\right)^n",
    L"\\sqrt[3]{x^3 + y^3}",
    L"f(x) = \\sum_{k=0}^{\\infty} \\frac{f^{(k)}(a)}{k!}(x-a)^k",
    L"\\begin{array}{cc}a&b\\\\c&d\\end{array}",
    L"\\left|\\begin{array}{lcr}1&2&3\\\\4&5&6\\end{array}\\right|",
    L"\\overline{AB} \\parallel \\overline{CD}",
    L"\\alpha + \\beta \\geq \\gamma",
    L"2H_2 + O_2 \\xlongrightarrow[{\\Delta}]{Pt} 2H_2O",
    L"\\cos^2\\theta + \\sin^2\\theta = 1",
    L"\\mathbf{F} = m\\mathbf{a}",
    L"\\frac{\\partial u}{\\partial t} = k \\nabla^2 u",
    L"P(A|B) = \\frac{P(B|A)P(A)}{P(B)}",
    L"\\log_a xy = \\log_a x + \\log_a y",
};

std::wstring FontPath() {
  for (const char* p : {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                        SORVEL_TESTDATA "/ligare/lg_metrics.ttf"}) {
    if (std::filesystem::exists(p)) return std::filesystem::path(p).wstring();
  }
  return std::wstring();
}

void BM_FormulaLayout(benchmark::State& state) {
  const std::wstring path = FontPath();
  std::unique_ptr<ILigareFontEngine, void (*)(ILigareFontEngine*)> engine(
      LG_CreateFontEngineLite(0, 96), LG_DestroyFontEngineLite);
  if (path.empty() || !engine || !engine->SelectFont(path.c_str(), 1, 1, 16)) {
    state.SkipWithError("no font");
    return;
  }
  LG_FONTLIST fonts{};
  fonts.entries[0] = {LG_FONTREF_PATH, path.c_str(), nullptr, 0};
  fonts.count = 1;
  fonts.size = 16;
  fonts.style = 1;
  fonts.weight = 1;
  FormulaProcessor processor;
  std::vector<LG_LAYOUTCELL> items;
  int64_t formulas = 0;
  for (auto _ : state) {
    for (const wchar_t* f : kFormulas) {
      if (!processor.Parse(f)) {
        state.SkipWithError("a formula did not parse");
        return;
      }
      processor.Place(engine.get(), &fonts, 16);
      processor.Measure();
      items.clear();
      benchmark::DoNotOptimize(processor.GetItems(&items));
      ++formulas;
    }
  }
  state.counters["formulas/s"] =
      benchmark::Counter(static_cast<double>(formulas), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FormulaLayout);

}  // namespace
