#pragma once
// Test support: structure documents parsed from small XHTML and CSS strings
// through the book adapter, with the name tables the parse needs.
#include <memory>
#include <string>

#include "Engine/Epub/BookAdapter/Header/QVEHTMLBookAdapter.h"
#include "Engine/Epub/BookAdapter/Header/QVEHTMLNameTables.h"
#include "Engine/Epub/Html/Header/QVEHTMLParseDriver.h"

namespace qve_layout_test {

using qve_adapter_test::BuildTables;
using qve_adapter_test::ClearTables;

// One chapter from a body's XHTML and an optional style sheet; the book
// stays with the parse, which may read from it.
struct ParsedChapter {
  std::unique_ptr<QVEHTMLBookAdapter> book;
  std::unique_ptr<QVEHTMLParseDriver> driver;
};

inline ParsedChapter ParseChapter(const std::string& body, const std::string& css = "") {
  ParsedChapter out;
  out.book = std::make_unique<QVEHTMLBookAdapter>();
  out.book->AddEntry("OPS/ch.xhtml", "<html><head><style>" + css + "</style></head><body>" +
                                         body + "</body></html>");
  out.book->AddSpineItem("OPS/ch.xhtml");
  if (out.book->ParseEntry(UnicodeString(L"OPS/ch.xhtml"), 0, true, &out.driver) != 0)
    out.driver.reset();
  return out;
}

}  // namespace qve_layout_test
