#pragma once
// Test support: structure documents parsed from small XHTML and CSS strings
// through the book adapter, with the name tables the parse needs.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/Epub/BookAdapter/Header/QVEHTMLBookAdapter.h"
#include "Engine/Epub/BookAdapter/Header/QVEHTMLNameTables.h"
#include "Engine/Epub/Html/Header/QVEHTMLParseDriver.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVETableEle.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"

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

// The text elements of a laid page that stand for chapter text: those of
// CollectElements without a list marker's, whose block spans (0, 0, 0) to
// (0, 1, 0) and takes no part in text positions.
inline void CollectMarkerText(const std::vector<QVEPageElement*>& children,
                              std::set<QVEPageElement*>* out) {
  const QV_FLOWPOSITION one{0, 1, 0};
  for (QVEPageElement* e : children) {
    if (e->GetKind() == QVE_ELE_TABLE) {
      CollectMarkerText(static_cast<QVETableEle*>(e)->GetCells(), out);
    } else if (e->GetKind() == QVE_ELE_BLOCK || e->GetKind() == QVE_ELE_PREBLOCK ||
               e->GetKind() == QVE_ELE_EXERCISE) {
      auto* block = static_cast<QVEBlockEle*>(e);
      if (block->GetBegin() == QV_FLOWPOSITION() && block->GetEnd() == one) {
        std::vector<QVEPageElement*> all;
        block->CollectElements(&all);
        out->insert(all.begin(), all.end());
      } else {
        CollectMarkerText(block->GetOrderedChildren(), out);
      }
    }
  }
}

inline std::vector<QVETextEle*> ChapterText(QVEBlockEle& root) {
  std::set<QVEPageElement*> markers;
  CollectMarkerText(root.GetOrderedChildren(), &markers);
  std::vector<QVEPageElement*> all;
  root.CollectElements(&all);
  std::vector<QVETextEle*> text;
  for (QVEPageElement* e : all)
    if (e->GetKind() == QVE_ELE_TEXT && !markers.count(e)) text.push_back(static_cast<QVETextEle*>(e));
  return text;
}

}  // namespace qve_layout_test
