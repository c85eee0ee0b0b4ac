#pragma once
// One generated chapter parsed once and cut into 600 x 800 pages at 16 px
// in DejaVu Serif on every iteration, in-process and without elements; the
// pages per iteration go to the "pages" counter.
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

namespace bench_paginate {

inline constexpr wchar_t kSerif[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

struct ParsedChapter {
  std::unique_ptr<QVEHTMLBookAdapter> book;
  std::unique_ptr<QVEHTMLParseDriver> driver;
};

// Parses html as the only spine item; driver is null when it did not parse.
inline ParsedChapter Parse(const std::string& html) {
  static const bool ready = [] {
    qve_adapter_test::BuildTables();
    LG_Initialize(nullptr);
    return true;
  }();
  (void)ready;
  ParsedChapter out;
  out.book = std::make_unique<QVEHTMLBookAdapter>();
  out.book->AddEntry("OPS/ch.xhtml", html);
  out.book->AddSpineItem("OPS/ch.xhtml");
  if (out.book->ParseEntry(UnicodeString(L"OPS/ch.xhtml"), 0, true, &out.driver) != 0)
    out.driver.reset();
  return out;
}

// html is built by the caller only when the font is there.
template <typename MakeHtml>
void Paginate(benchmark::State& state, MakeHtml makeHtml, const char* parseError) {
  if (!std::filesystem::exists(kSerif)) {
    state.SkipWithError("no fonts");
    return;
  }
  ParsedChapter c = Parse(makeHtml());
  if (!c.driver || !c.driver->structureDoc) {
    state.SkipWithError(parseError);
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

}  // namespace bench_paginate
