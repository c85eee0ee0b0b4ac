// Element records: a six-deep chain of elements, each with class, id and
// style attributes, built the way the parser builds them (attributes, tag
// defaults, match context), given one folded declaration set, then resolved.
// Reports element records per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Engine/Epub/Css/Header/QVECSSColors.h"
#include "Engine/Epub/Css/Header/QVECSSKeywords.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"
#include "Engine/Epub/Css/Header/QVECSSRuleSet.h"
#include "Engine/Epub/Html/Header/QVEHTMLElementStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"

namespace {

void BuildTables() {
  static bool built = false;
  if (built) return;
  built = true;
  QVECSSColors::BuildTable();
  QVEHTMLTags::BuildTable();
  QVEHTMLAttributes::BuildTable();
  QVEHTMLInputTypes::BuildTable();
  QVEHTMLTags::BuildBlockClassTable();
  QVEHTMLTags::BuildObjectClassTable();
  QVECSSPropertyNames::BuildTable();
  QVECSSAtRules::BuildTable();
  QVECSSMediaFeatures::BuildTable();
  QVECSSKeywords::BuildTables();
}

void BM_ElementRecords(benchmark::State& state) {
  BuildTables();
  static const char* const kTags[] = {"html", "body", "div", "section", "p", "span"};
  const char* const attrs[] = {"class", "chapter body-text note", "id", "c01-p0042",
                               "style", "margin-top: 0.5em; color: #333", nullptr};
  QVECSSRuleSet rules;
  rules.Parse(
      "x{font-family: serif; font-size: 1.1em; line-height: 1.5; color: #222; text-indent: 2em;"
      " margin: 0 0 0.5em 0; padding-left: 1em; border-bottom: 1px solid #ccc;"
      " display: block; page-break-inside: avoid}");
  const std::vector<IQVECSSDeclaration*>& declarations = rules.GetDeclarations();
  QVECSSFontValues font;
  font.size = {16, QVE_CSS_UNIT_PX};
  font.weight = 400;
  QVECSSTextValues text;
  QVECSSListValues list;
  QVECSSTableValues table;
  QVECSSTextEmphasisValues emphasis;
  QVECSSRubyValues ruby;
  QVEHTMLStringPool pool;
  std::vector<std::unique_ptr<QVEHTMLElementStyle>> chain;
  chain.reserve(6);
  int64_t records = 0;
  for (auto _ : state) {
    for (int depth = 0; depth < 6; ++depth) {
      std::unique_ptr<QVEHTMLElementStyle> e;
      if (depth == 0) {
        e = std::make_unique<QVEHTMLElementStyle>(&pool, kTags[0], attrs, font, text, list, table,
                                                  emphasis, ruby, 0, 10);
      } else {
        e = std::make_unique<QVEHTMLElementStyle>(&pool, kTags[depth], attrs, chain.back().get(),
                                                  depth * 10, depth * 10 + 9);
      }
      e->LinkMatchContext();
      e->ApplyDeclarations(declarations);
      e->ResolveInherit();
      e->ResolveFontFamilies(nullptr);
      chain.push_back(std::move(e));
    }
    benchmark::DoNotOptimize(chain.back()->font.fontSize.value);
    while (!chain.empty()) chain.pop_back();
    records += 6;
    // A chapter's pool lives for one parse.
    if (records % 60000 == 0) pool.Reset();
  }
  state.SetItemsProcessed(records);
  state.counters["records_per_s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ElementRecords);

}  // namespace
