// Table pagination: a generated chapter holding one 2,000-row, 4-column
// table cut into 600 x 800 pages at 16 px with DejaVu Serif, next to the
// same text as 8,000 paragraphs paginated the same way in the same run.
// Every page of a table lays its rows out from the whole table's column
// widths; the run keeps each table's column plan, so only the first page
// measures the cells. The table's cost is measured against plain text.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/BookAdapter/Header/QVEHTMLBookAdapter.h"
#include "Engine/Epub/BookAdapter/Header/QVEHTMLNameTables.h"
#include "Engine/Epub/Html/Header/QVEHTMLParseDriver.h"
#include "Engine/Epub/Layout/Header/QVEHTMLPaginator.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

namespace {

const wchar_t kSerif[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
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

struct Parsed {
  std::unique_ptr<QVEHTMLBookAdapter> book;
  std::unique_ptr<QVEHTMLParseDriver> driver;
};

Parsed Parse(bool table) {
  static const bool ready = [] {
    qve_adapter_test::BuildTables();
    LG_Initialize(nullptr);
    return true;
  }();
  (void)ready;
  Parsed p;
  p.book = std::make_unique<QVEHTMLBookAdapter>();
  p.book->AddEntry("OPS/ch.xhtml", Chapter(table));
  p.book->AddSpineItem("OPS/ch.xhtml");
  if (p.book->ParseEntry(UnicodeString(L"OPS/ch.xhtml"), 0, true, &p.driver) != 0)
    p.driver.reset();
  return p;
}

void Paginate(benchmark::State& state, bool table) {
  if (!std::filesystem::exists(kSerif)) {
    state.SkipWithError("no fonts");
    return;
  }
  Parsed parsed = Parse(table);
  if (!parsed.driver || !parsed.driver->structureDoc) {
    state.SkipWithError("chapter did not parse");
    return;
  }
  const std::map<uint32_t, std::wstring> fonts{{0, kSerif}};
  int64_t pages = 0;
  for (auto _ : state) {
    QVEHTMLPaginator p;
    p.pageBox = QV_BOX(0, 0, 600, 800);
    p.bodyFontSize = 16;
    p.bodyFontFamilies = &fonts;
    std::vector<QV_FLOWPOSITION> starts;
    std::vector<QVEResumePath> paths;
    p.PaginateChapter(0, parsed.driver->structureDoc.get(), nullptr, &starts, &paths, nullptr);
    pages += static_cast<int64_t>(starts.size());
  }
  state.counters["pages"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kAvgIterations);
}

void BM_EpubPaginateTable(benchmark::State& state) { Paginate(state, true); }
BENCHMARK(BM_EpubPaginateTable)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EpubPaginateSameTextAsParagraphs(benchmark::State& state) { Paginate(state, false); }
BENCHMARK(BM_EpubPaginateSameTextAsParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
