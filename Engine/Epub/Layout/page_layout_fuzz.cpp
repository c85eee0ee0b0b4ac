// Fuzz harness for the paginator: a chapter parsed from the input's XHTML
// and CSS bytes is cut into 300 x 400 pages, and each page is laid out again
// with elements. The first byte picks options: bit 0 wraps the body in
// nested divs, as deep as bits 3 to 5 pick (either side of the layout's and
// the parser's depth limits, up to 10,000), bit 1 turns the page for
// vertical writing, bit 2 lays the chapter out as one flow page too. The pages share their
// tables' column plans, as a chapter's pages do, unless bit 6 is set: then every page measures
// its tables afresh, as a run over a structure that is not kept does. The CSS runs up to the
// first NUL byte; without one the rest is all body. Page starts must increase, every
// page must end where the next begins, and nothing may crash or spin.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Engine/Epub/BookAdapter/Header/QVEHTMLBookAdapter.h"
#include "Engine/Epub/BookAdapter/Header/QVEHTMLNameTables.h"
#include "Engine/Epub/Html/Header/QVEHTMLParseDriver.h"
#include "Engine/Epub/Layout/Header/QVEHTMLPaginator.h"
#include "Engine/Epub/Layout/Header/QVETableWidthCache.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/LayoutForge/Complex/Header/HTMLBlockProcessor.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/LayoutForge/TestSupport/ExactMetricsFont.h"
#include "tools/fuzz/fuzz_flags.h"

namespace {

// Bytes of chapter and style sheet read per input.
constexpr size_t kMaxInputBytes = 64 * 1024;
constexpr int kNestedDivs[8] = {2, 63, 65, 255, 257, 1000, 3000, 10000};
constexpr int kMostNestedDivs = 10000;

[[noreturn]] void Fail(const char* why) {
  std::fprintf(stderr, "%s\n", why);
  std::abort();
}

// The most nested divs' tags, made once; an input takes the depth it picks
// from their ends.
std::string gOpenDivs, gCloseDivs;

}  // namespace

// The name tables, the layout engine and the nesting, once for every input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  sorvel_fuzz::FewRareFeatures(argc, argv);
  qve_adapter_test::BuildTables();
  LG_Initialize(nullptr);
  for (int i = 0; i < kMostNestedDivs; ++i) {
    gOpenDivs += "<div>";
    gCloseDivs += "</div>";
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::string rest(reinterpret_cast<const char*>(data + 1), std::min(size - 1, kMaxInputBytes));
  std::string css, body = rest;
  const size_t nul = rest.find('\0');
  if (nul != std::string::npos) {
    css = rest.substr(0, nul);
    body = rest.substr(nul + 1);
  }
  if (mode & 1) {
    const size_t depth = static_cast<size_t>(kNestedDivs[(mode >> 3) & 7]);
    body = gOpenDivs.substr(0, depth * 5) + body + gCloseDivs.substr(0, depth * 6);
  }
  QVEHTMLBookAdapter book;
  book.AddEntry("OPS/ch.xhtml",
                "<html><head><style>" + css + "</style></head><body>" + body + "</body></html>");
  book.AddSpineItem("OPS/ch.xhtml");
  std::unique_ptr<QVEHTMLParseDriver> driver;
  if (book.ParseEntry(UnicodeString(L"OPS/ch.xhtml"), 0, true, &driver) != 0 || !driver ||
      !driver->structureDoc)
    return 0;
  const QVEHTMLStructureDoc* doc = driver->structureDoc.get();

  ExactMetricsFont font;
  const std::map<uint32_t, std::wstring> fonts{{0, L"cjk"}};
  QVEHTMLPaginator p;
  p.pageBox = QV_BOX(0, 0, 300, 400);
  p.bodyFontFamilies = &fonts;
  if (mode & 2) p.writingMode[0] = 1;
  QVETableWidthCache plans;
  if (!(mode & 0x40)) p.tableWidthCache = &plans;
  IHTMLBlockProcessor* proc = p.CreateBlockProcessor(&font);
  if (!proc) Fail("no processor");
  std::vector<QV_FLOWPOSITION> starts;
  std::vector<QVEResumePath> paths;
  p.RunPageLoop(doc, proc, &starts, &paths, nullptr);
  if (starts.size() != paths.size()) Fail("starts and paths differ in number");
  for (size_t i = 1; i < starts.size(); ++i)
    if (!(starts[i - 1] < starts[i])) Fail("page starts do not increase");

  QV_BOX page = p.pageBox, content = p.paddingBox;
  p.ComputeContentBox(doc->GetFirstNode(), &page, &content);
  if (p.writingMode[0] == 1) {
    page = QV_BOX(page.y0, page.x0, page.y1, page.x1);
    content = QV_BOX(content.y0, content.x0, content.y1, content.x1);
  }
  for (size_t i = 0; i < starts.size(); ++i) {
    const QV_FLOWPOSITION end = i + 1 < starts.size() ? starts[i + 1] : doc->GetEndPosition();
    QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
    QV_FLOWPOSITION next = end;
    QVEResumePath path = paths[i];
    p.LayoutPage(proc, doc, &root, 255, starts[i], &next, &path, page, content);
    if (end < next) Fail("a page ran past its end");
  }
  if (mode & 4) {
    QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
    p.layoutMode = 1;
    p.writingMode[0] = 0;
    QV_BOX g = p.pageBox, c = p.paddingBox;
    p.ComputeContentBox(doc->GetFirstNode(), &g, &c);
    QV_FLOWPOSITION next = doc->GetEndPosition();
    p.LayoutPage(proc, doc, &root, 255, doc->GetChapterIndex(), &next, nullptr, g, c);
    // The flow page's blocks, floats among them, laid out again one by one.
    QVEBlockEle again(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
    for (QVEPageElement* e : root.GetOrderedChildren())
      if (e->GetKind() == QVE_ELE_BLOCK)
        p.LayoutSection(proc, doc, g, c, doc->GetChapterIndex(), doc->GetEndPosition(), &again,
                        static_cast<QVEBlockEle*>(e));
  }
  QVEHTMLPaginator::DestroyBlockProcessor(proc);
  return 0;
}
