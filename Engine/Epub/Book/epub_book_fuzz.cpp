// Reads arbitrary bytes as a zipped EPUB: opens and prepares the book,
// paginates its first chapter, paged and as one flow, and draws that
// chapter's first page, checking that the pages tile the chapter and that a
// flow's count equals its pages.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/Epub/Book/Header/QVEBook.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"

namespace {

// Larger inputs only slow the run down; the archive reader has its own caps.
constexpr size_t kMaxInput = 1 << 20;
const wchar_t kSerif[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

void ParseAndDraw(IQVEBook* book, const QVE_PARSER_OPTION& option) {
  if (book->ParseChapter(&option) != 0) return;
  const int64_t n = book->GetPageCountOfChapter(0);
  for (int64_t i = 0; i + 1 < n; ++i)
    if (!(book->GetPage(0, i)->GetEndPosition() == book->GetPage(0, i + 1)->GetBeginPosition()))
      __builtin_trap();
  if (IQVEPage* page = book->GetPage(0, 0)) {
    std::vector<uint32_t> pixels(200 * 300, 0xFFFFFFFFu);
    QV_BITMAP bitmap{200, 300, QV_PIXEL_ARGB32, 200 * 4, 96, pixels.data()};
    QVE_RENDER_OPTION render;
    render.bitmap = &bitmap;
    page->Render(&render, nullptr);
    page->FreeElements();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    if (QVE_Initialize(L"") != 1) return false;
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::path(kSerif), ec) &&
        QVE_RegisterFont(L"DejaVu Serif", kSerif)) {
      QVE_SetDefaultFont(L"DejaVu Serif", 0);
      QVE_SetBackupFont(L"DejaVu Serif");
    }
    std::atexit([] { QVE_Destroy(); });
    return true;
  }();
  if (!started || size > kMaxInput) return 0;
  char name[] = "/tmp/epub-book-fuzz-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return 0;
  const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (written) {
    const std::string path(name);
    const std::wstring wide(path.begin(), path.end());
    IQVEBook* book = QVE_OpenBook(wide.c_str(), 1, nullptr);
    if (book && book->PrepareParseContent(nullptr) == 0 && book->GetChapterCount() > 0) {
      QVE_PARSER_OPTION option;
      option.pageBox = QV_BOX(0, 0, 200, 300);
      ParseAndDraw(book, option);
      option.typoMode = 1;
      uint64_t counted = 0;
      const bool countedOk = book->GetPageStartPositions(&option, &counted, nullptr) == 0;
      ParseAndDraw(book, option);
      if (countedOk && book->GetPageCountOfChapter(0) > 0 &&
          static_cast<int64_t>(counted) != book->GetPageCountOfChapter(0))
        __builtin_trap();
    }
    QVE_CloseBook(book);
  }
  unlink(name);
  return 0;
}
