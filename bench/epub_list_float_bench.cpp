// Lists and floats against plain paragraphs: a generated chapter of 2,000
// list items and 200 floats cut into 600 x 800 pages at 16 px in DejaVu
// Serif, next to the same text as 2,200 plain paragraphs, in the same run
// and the same way (in-process, no elements). The target is at most twice
// the paragraphs' time.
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

struct Parsed {
  std::unique_ptr<QVEHTMLBookAdapter> book;
  std::unique_ptr<QVEHTMLParseDriver> driver;
};

Parsed Parse(const std::string& body) {
  static const bool tables = [] {
    qve_adapter_test::BuildTables();
    LG_Initialize(nullptr);
    return true;
  }();
  (void)tables;
  Parsed out;
  out.book = std::make_unique<QVEHTMLBookAdapter>();
  out.book->AddEntry("OPS/ch.xhtml",
                     "<html><head><style>li { margin-left: 60px; } p { margin: 0; }"
                     "ol { list-style-type: decimal; }</style></head><body>" +
                         body + "</body></html>");
  out.book->AddSpineItem("OPS/ch.xhtml");
  if (out.book->ParseEntry(UnicodeString(L"OPS/ch.xhtml"), 0, true, &out.driver) != 0)
    out.driver.reset();
  return out;
}

void Paginate(benchmark::State& state, bool lists) {
  if (!std::filesystem::exists(kSerif)) {
    state.SkipWithError("no fonts");
    return;
  }
  Parsed c = Parse(Chapter(lists));
  if (!c.driver || !c.driver->structureDoc) {
    state.SkipWithError("parse failed");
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
    p.PaginateChapter(0, c.driver->structureDoc.get(), nullptr, &starts, &paths, nullptr);
    pages += static_cast<int64_t>(starts.size());
  }
  state.counters["pages"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kAvgIterations);
}

void BM_PaginateListsAndFloats(benchmark::State& state) { Paginate(state, true); }
void BM_PaginatePlainParagraphs(benchmark::State& state) { Paginate(state, false); }
BENCHMARK(BM_PaginateListsAndFloats)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PaginatePlainParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
