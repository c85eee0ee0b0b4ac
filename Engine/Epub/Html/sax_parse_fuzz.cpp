// Fuzz harness for a whole chapter parse. The first byte picks the chunk size
// and the parse options; the rest is the chapter, fed in chunks to the SAX
// parser with one in-memory style sheet that any link or @import reaches.
// The finished document must pass the consistency check and the parser must
// be back at rest.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Engine/Epub/Css/Header/QVECSSColors.h"
#include "Engine/Epub/Css/Header/QVECSSKeywords.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"
#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureCheck.h"
#include "Engine/Epub/Html/Header/QVEHTMLTableInfo.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

namespace {

// Bytes of chapter read per input.
constexpr size_t kMaxChapterBytes = 256 * 1024;

const char kSheet[] =
    "@import url(more.css) screen; p{color:red} .x{display:none} @media screen{div{float:left}}"
    " span{background-color:blue;vertical-align:super} li{display:inline}";

void BuildTables() {
  static bool built = false;
  if (built) return;
  built = true;
  InitXmlLibrary();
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

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BuildTables();
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const char* html = reinterpret_cast<const char*>(data + 1);
  size_t length = size - 1;
  if (length > kMaxChapterBytes) length = kMaxChapterBytes;
  const size_t chunk = 1 + (mode & 0x0f) * 37;

  QVEHTMLStructureDoc doc(0);
  {
    QVEHTMLSaxParser parser;
    QVEHTMLParseOptions options;
    options.fragmentMode = (mode & 0x10) ? 1 : 0;
    options.productBook = (mode & 0x20) ? 1 : 0;
    options.pageKind = (mode & 0x80) ? 2 : 0;
    if (parser.Begin(&doc, options, L"text/ch.xhtml") != 0) Fail("begin");
    parser.resolveHref = [](const UnicodeString&, const UnicodeString& href, UnicodeString* out) {
      *out = href;
      return 0;
    };
    parser.openResource = [](const UnicodeString&, IQvStream** out) {
      *out = CreateMemoryStream(kSheet, sizeof kSheet - 1, sizeof kSheet - 1);
      return *out ? 0 : 1;
    };
    parser.InstallCacheCallbacks();
    // Every other path exists and is an image of a fixed size, so that the
    // slim variants, link targets and image sizes all take both ways.
    parser.hasResource = [](const UnicodeString& path) { return path.GetLength() % 2 == 0; };
    parser.getImageSize = [](const UnicodeString& path, unsigned* w, unsigned* h) {
      if (path.GetLength() % 3 == 0) return false;
      *w = 400;
      *h = 300;
      return true;
    };
    size_t at = 0;
    do {
      const size_t n = length - at < chunk ? length - at : chunk;
      const bool last = at + n == length;
      if (parser.Feed(html + at, static_cast<int32_t>(n), last) != 0) Fail("feed");
      // Content let in from the middle of the file, as a byte range does.
      if (mode & 0x40) parser.emitContent = at * 2 >= length ? 1 : 0;
      at += n;
    } while (at < length);
    if (!parser.elements.empty() || parser.hiddenDepth != 0 || parser.headDepth != 0 ||
        parser.anchorDepth != 0 || parser.rubyOpen != 0 || parser.overflowDepth != 0)
      Fail("parser not at rest: " + std::to_string(parser.elements.size()) + " open, hidden " +
           std::to_string(parser.hiddenDepth) + ", head " + std::to_string(parser.headDepth) +
           ", anchor " + std::to_string(parser.anchorDepth) + ", ruby " +
           std::to_string(parser.rubyOpen) + ", overflow " + std::to_string(parser.overflowDepth));
    if (!parser.nodeTypeStack.empty() || !parser.blockClassUndo.empty() ||
        parser.imageBlockDepth != 0 || parser.galleryOpen != 0 || parser.multiCalloutOpen != 0 ||
        parser.mainTitleDepth != 0 || parser.subTitleDepth != 0 || parser.exerciseCount != 0 ||
        parser.fillInCount != 0 || parser.dividedCellDepth != 0 || parser.tableDepth != 0 ||
        parser.colgroupDepth != 0 || parser.footnoteMarkDepth != 0 ||
        parser.footnoteItemCount != 0 || parser.footnoteContentDepth != 0)
      Fail("block classes, tables or footnotes not at rest");
  }
  std::string problem;
  if (!ValidateStructure(doc, &problem)) Fail(problem);
  if (doc.GetOpenNodeCount() != 0) Fail("open nodes");
  if (doc.GetOpenTableCount() != 0) Fail("open tables");
  for (const auto& kv : doc.GetFootnoteFragments()) {
    if (kv.second->GetOpenTableCount() != 0) Fail("open tables in a footnote");
  }
  for (const auto& kv : doc.GetTables()) {
    for (const QVEHTMLTableRow* row : kv.second->rows) {
      if (!row) continue;
      for (const QVEHTMLTableCell* cell : row->cells) {
        if (cell && (cell->columnSpan < 1 || cell->columnSpan > 1000 || cell->rowSpan < 1 ||
                     cell->rowSpan > 65534))
          Fail("span out of range");
      }
    }
  }
  return 0;
}
