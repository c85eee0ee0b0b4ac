// Reading a book's own small files with the book already open: jlreq's NCX
// (138 entries in 3 levels, from the zip entry to the resolved tree), the
// same book's navigation document (the same 138 entries, parsed as HTML
// with its two style sheets, then read from the structure; the NCX run is
// its peer), and moby-dick-mo's chapter 1 overlay (the SMIL entry to its 27
// pars). Target: each under 1 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Epub/Book/Header/QVEXHTMLNavDocument.h"
#include "Engine/Epub/Package/Header/QVEBaseBook.h"
#include "Engine/Epub/Package/Header/QVENCXDocument.h"
#include "Engine/Epub/Package/Header/QVESmilReader.h"

namespace {

bool OpenCorpusBook(const char* name, QVEBaseBook* book) {
  UnicodeString path;
  path.SetUtf8((std::string(SORVEL_CORPUS) + "/epub/" + name).c_str());
  return book->Open(path.GetBuffer(), QVE_ARCHIVE_KIND_ZIP, 0) == 0 && book->Prepare() == 0;
}

void BM_JlreqNcx(benchmark::State& state) {
  QVEBaseBook book;
  QVEOPFTocSource source;
  if (!OpenCorpusBook("jlreq-in-japanese.epub", &book) || book.GetPackage()->GetTocSource(0, &source) != 0) {
    state.SkipWithError("corpus book missing");
    return;
  }
  for (auto _ : state) {
    QVENCXDocument ncx(&book, book.GetPackage(), source.path);
    if (ncx.Parse() != 0 || ncx.GetNavMap()->GetEntryCount() != 138) {
      state.SkipWithError("NCX not read");
      break;
    }
    benchmark::DoNotOptimize(ncx.GetNavMap());
  }
}
BENCHMARK(BM_JlreqNcx)->Unit(benchmark::kMicrosecond);

void BM_JlreqNav(benchmark::State& state) {
  if (QVE_Initialize(L"") != 1) {
    state.SkipWithError("engine did not start");
    return;
  }
  QVEBaseBook book;
  QVEOPFTocSource source;
  if (!OpenCorpusBook("jlreq-in-japanese.epub", &book) || book.GetPackage()->GetTocSource(1, &source) != 0) {
    state.SkipWithError("corpus book missing");
    QVE_Destroy();
    return;
  }
  for (auto _ : state) {
    QVEXHTMLNavDocument nav(&book, book.GetPackage(), source.path);
    if (nav.BuildToc() != 0 || nav.GetRoot()->CountEntries() != 138) {
      state.SkipWithError("navigation document not read");
      break;
    }
    benchmark::DoNotOptimize(nav.GetRoot());
  }
  QVE_Destroy();
}
BENCHMARK(BM_JlreqNav)->Unit(benchmark::kMicrosecond);

void BM_MobyDickOverlay(benchmark::State& state) {
  QVEBaseBook book;
  if (!OpenCorpusBook("moby-dick-mo.epub", &book)) {
    state.SkipWithError("corpus book missing");
    return;
  }
  const wchar_t* smil = book.GetMediaOverlayHref(book.GetChapterIndexByHref(UnicodeString(L"OPS/chapter_001.xhtml")));
  if (!smil) {
    state.SkipWithError("no overlay");
    return;
  }
  const UnicodeString smilPath(smil);
  for (auto _ : state) {
    uint8_t* data = nullptr;
    int64_t length = 0;
    std::vector<QVEMediaOverlayEntry> list;
    QVESmilReader reader;
    reader.SetPathResolver(&QVEPathUtil::ResolveHref);
    reader.SetExistsCheck(book.GetHasResourceFunction());
    const bool ok = book.ReadResource(smilPath, &data, &length) == 0 && reader.Parse(&list, smilPath) == 0 &&
                    reader.Feed(reinterpret_cast<const char*>(data), length, true) == 0 && list.size() == 27;
    std::free(data);
    if (!ok) {
      state.SkipWithError("overlay not read");
      break;
    }
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_MobyDickOverlay)->Unit(benchmark::kMicrosecond);

}  // namespace
