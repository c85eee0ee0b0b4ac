// Whole style sheets: every sheet of the sample books parsed into a sheet
// (rule sets split and indexed, @media blocks, no imports loaded), next to
// litehtml's css::parse_stylesheet on the same texts in the same run, which
// also loads no imports without a document. Rates in bytes per second.
#include <benchmark/benchmark.h>
#include <litehtml.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Css/Header/QVECSSColors.h"
#include "Engine/Epub/Css/Header/QVECSSKeywords.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"
#include "Engine/Epub/Css/Header/QVECSSStyleSheet.h"
#include "Engine/Kernel/TestSupport/EpubCorpus.h"

namespace {

struct Corpus {
  std::vector<std::string> sheets;
  int64_t bytes = 0;
};

const Corpus& Sheets() {
  static const Corpus corpus = [] {
    QVECSSColors::BuildTable();
    QVECSSPropertyNames::BuildTable();
    QVECSSAtRules::BuildTable();
    QVECSSMediaFeatures::BuildTable();
    QVECSSKeywords::BuildTables();
    Corpus c;
    c.sheets = sorvel_corpus::EpubStyleSheets();
    for (const std::string& sheet : c.sheets) c.bytes += static_cast<int64_t>(sheet.size());
    return c;
  }();
  return corpus;
}

void BM_SorvelStyleSheets(benchmark::State& state) {
  const Corpus& c = Sheets();
  if (c.sheets.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  size_t rules = 0;
  for (auto _ : state) {
    for (const std::string& text : c.sheets) {
      QVECSSStyleSheet sheet(L"OEBPS/s.css", nullptr, nullptr);
      sheet.Parse(text.c_str());
      rules += sheet.GetRuleSets().size();
    }
  }
  benchmark::DoNotOptimize(rules);
  state.SetBytesProcessed(state.iterations() * c.bytes);
  state.counters["sheets"] = static_cast<double>(c.sheets.size());
}
BENCHMARK(BM_SorvelStyleSheets);

void BM_LitehtmlParseStylesheet(benchmark::State& state) {
  const Corpus& c = Sheets();
  if (c.sheets.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  std::shared_ptr<litehtml::document> noDocument;
  litehtml::media_query_list::ptr noMedia;
  size_t rules = 0;
  for (auto _ : state) {
    for (const std::string& text : c.sheets) {
      litehtml::css sheet;
      sheet.parse_stylesheet(text.c_str(), "OEBPS/s.css", noDocument, noMedia);
      rules += sheet.selectors().size();
    }
  }
  benchmark::DoNotOptimize(rules);
  state.SetBytesProcessed(state.iterations() * c.bytes);
}
BENCHMARK(BM_LitehtmlParseStylesheet);

}  // namespace
