// Fuzz harness for the whole chapter parse: the driver over an in-memory
// book. Input: an optional "RANGE:<first byte>\n" line, the chapter, and
// optionally "\n@@sheet@@\n" followed by the style sheet "s.css" that the
// chapter may link. The finished document must be sound, with nothing left
// open, and its text and iterators must walk it to the end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Engine/Epub/BookAdapter/Header/QVEHTMLNameTables.h"
#include "Engine/Epub/BookAdapter/Header/QVEHTMLBookAdapter.h"
#include "Engine/Epub/Html/Header/QVEHTMLPieceIterators.h"
#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureCheck.h"

namespace {

constexpr char kSheetMarker[] = "\n@@sheet@@\n";
constexpr char kRangePrefix[] = "RANGE:";

void Check(bool ok, const char* what, const std::string& detail = std::string()) {
  if (ok) return;
  std::fprintf(stderr, "html parse fuzz: %s %s\n", what, detail.c_str());
  std::abort();
}

void Walk(const QVEHTMLStructureDoc& doc) {
  const QV_FLOWPOSITION start = doc.GetChapterIndex(), end = doc.GetEndPosition();
  const UnicodeString text = doc.GetText(start, end);
  uint64_t atoms = 0, pieces = 0;
  for (size_t i = 0; i < doc.GetParagraphCount(); ++i) {
    atoms += doc.GetAtomCounts()[i];
    pieces += doc.GetParagraphs()[i].size();
  }
  // Each step moves on, so the walks end within these counts.
  HTMLContentPieceIterator it = doc.GetPieceIterator(0, 0);
  uint64_t steps = 0;
  while (!it.AtEnd()) {
    it.LoadCurrent();
    Check(++steps <= pieces + atoms + 1, "piece iterator does not end");
    if (!it.MoveNext()) break;
  }
  QVEHTMLPieceAtomIterator at = doc.GetAtomIterator(0, 0);
  steps = 0;
  while (!at.AtEnd()) {
    at.GetCurrent();
    Check(++steps <= atoms + doc.GetParagraphCount() + 1, "atom iterator does not end");
    at.Move(1);
  }
  Check(text.GetLength() <= atoms + doc.GetParagraphCount(), "more text than atoms");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool built = false;
  if (!built) {
    qve_adapter_test::BuildTables();
    built = true;
  }
  std::string input(reinterpret_cast<const char*>(data), size);
  uint32_t rangeStart = 0;
  if (input.compare(0, sizeof kRangePrefix - 1, kRangePrefix) == 0) {
    const size_t eol = input.find('\n');
    if (eol == std::string::npos) return 0;
    rangeStart = static_cast<uint32_t>(std::strtoul(input.c_str() + sizeof kRangePrefix - 1,
                                                    nullptr, 10));
    input.erase(0, eol + 1);
  }
  std::string sheet;
  const size_t marker = input.find(kSheetMarker);
  if (marker != std::string::npos) {
    sheet = input.substr(marker + sizeof kSheetMarker - 1);
    input.erase(marker);
  }

  QVEHTMLBookAdapter book;
  book.AddEntry("OPS/c.xhtml", input);
  book.AddEntry("OPS/s.css", sheet);
  for (bool withSheets : {true, false}) {
    int32_t rc = 0;
    std::unique_ptr<QVEHTMLParseDriver> driver =
        book.CreateDriver(UnicodeString(L"OPS/c.xhtml"), withSheets, &rc);
    Check(driver != nullptr, "no driver");
    driver->rangeStart = rangeStart;
    rc = driver->Parse(book.ChapterOptions(0));
    const bool nothing = input.empty() || (input.size() == 3 && input[0] == '\xEF');
    Check(rc == 0 || (rc == 1 && nothing), "parse failed");
    Check(driver->structureDoc != nullptr, "no document");
    if (rc != 0) continue;
    const QVEHTMLStructureDoc& doc = *driver->structureDoc;
    std::string problem;
    Check(ValidateStructure(doc, &problem), "unsound structure:", problem);
    const QVEHTMLSaxParser& p = *driver->saxParser;
    Check(p.elements.empty() && doc.GetOpenNodeCount() == 0, "elements left open");
    Check(p.headDepth == 0 && p.anchorDepth == 0 && p.hiddenDepth == 0 && p.headingDepth == 0 &&
              p.superDepth == 0 && p.subDepth == 0 && p.overflowDepth == 0 &&
              p.tableDepth == 0 && p.selectDepth == 0 && p.optionDepth == 0 && p.rtDepth == 0 &&
              p.rpDepth == 0,
          "counter not back at 0");
    Check(p.videoDepth == 0 && p.audioDepth == 0 && p.modelDepth == 0 && p.mediaTag == 0,
          "media counter not back at 0");
    // Media, models and inputs belong to the chapter only, each with its piece.
    for (const auto& note : doc.GetFootnoteFragments()) {
      Check(note.second->GetMediaItems().empty() && note.second->Get3dModelItems().empty() &&
                note.second->GetInputItems().empty(),
            "item inside footnote content");
    }
    for (const auto& m : doc.GetMediaItems()) {
      Check(m.second.mediaType == 1 || m.second.mediaType == 2, "media item without a type");
    }
    Walk(doc);
  }
  return 0;
}
