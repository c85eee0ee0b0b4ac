#pragma once
// Test support: one chapter parsed from XHTML and CSS strings through the
// book adapter, with the name tables the parse needs.
#include <memory>
#include <string>

#include "Engine/Epub/BookAdapter/Header/QVEHTMLBookAdapter.h"
#include "Engine/Epub/BookAdapter/Header/QVEHTMLNameTables.h"
#include "Engine/Epub/Html/Header/QVEHTMLParseDriver.h"

namespace qve_book_test {

using qve_adapter_test::BuildTables;
using qve_adapter_test::ClearTables;

// The book stays with the parse, which may read from it.
struct ParsedChapter {
  std::unique_ptr<QVEHTMLBookAdapter> book;
  std::unique_ptr<QVEHTMLParseDriver> driver;
};

// extra: more entries of the book (path, bytes).
inline ParsedChapter ParseChapter(const std::string& body, const std::string& css = "",
                                  const std::string& extraPath = "",
                                  const std::string& extraBytes = "") {
  ParsedChapter out;
  out.book = std::make_unique<QVEHTMLBookAdapter>();
  if (!extraPath.empty()) out.book->AddEntry(extraPath, extraBytes);
  out.book->AddEntry("OPS/ch.xhtml", "<html><head><style>" + css + "</style></head><body>" +
                                         body + "</body></html>");
  out.book->AddSpineItem("OPS/ch.xhtml");
  if (out.book->ParseEntry(UnicodeString(L"OPS/ch.xhtml"), 0, true, &out.driver) != 0)
    out.driver.reset();
  return out;
}

}  // namespace qve_book_test
