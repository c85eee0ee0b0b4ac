// Every chapter of the corpus books opened through the book object at a
// tablet page size: it paginates, its pages tile it, the background count
// agrees, and its pages draw (first and last of each chapter by default,
// every page with SORVEL_CORPUS_FULL=1). Laid out as one flow, chapters cut
// into pages that tile them as well (one chapter of each book by default).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/Epub/Book/SerifEngineTest.h"
#include "Engine/Epub/Book/Header/QVEBook.h"
#include "Engine/Epub/Book/Header/QVEChapter.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"

namespace fs = std::filesystem;

namespace {

const wchar_t kCJK[] = L"/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";

// The chapter as one flow: the count equals the pages, whose starts
// strictly increase and tile the chapter; its first page draws (all with
// full). A vertical-rl book has no flow.
void FlowChecks(QVEBook* book, int32_t c, bool full, const QVE_RENDER_OPTION* render,
                std::vector<uint32_t>* pixels) {
  SCOPED_TRACE("flow");
  QVE_PARSER_OPTION o;
  o.pageBox = QV_BOX(0, 0, 768, 1024);
  o.typoMode = 1;
  o.chapter = c;
  uint64_t counted = 0;
  QV_FLOWPOSITION* starts = nullptr;
  const int32_t countResult = book->GetPageStartPositions(&o, &counted, &starts);
  const int32_t r = book->ParseChapter(&o);
  const int64_t n = book->GetPageCountOfChapter(c);
  QVEChapter* chapter = book->GetChapter(c);
  if (chapter->GetPaginator().writingMode[0] == 1 || r == 1) {
    EXPECT_EQ(r, 1);
    EXPECT_EQ(n, 0);
    book->FreePageStartPositions(starts);
    return;
  }
  ASSERT_EQ(r, 0);
  ASSERT_EQ(countResult, 0);
  ASSERT_GT(n, 0);
  ASSERT_EQ(static_cast<int64_t>(counted), n);
  const QVEHTMLStructureDoc* doc = chapter->GetStructureDoc();
  EXPECT_EQ(book->GetPage(c, 0)->GetBeginPosition(), doc->GetChapterIndex());
  EXPECT_EQ(book->GetPage(c, n - 1)->GetEndPosition(), doc->GetEndPosition());
  for (int64_t i = 0; i < n; ++i) {
    IQVEPage* page = book->GetPage(c, i);
    EXPECT_EQ(page->GetBeginPosition(), starts[i]) << "page " << i;
    ASSERT_LT(page->GetBeginPosition(), page->GetEndPosition()) << "page " << i;
    if (i + 1 < n) {
      ASSERT_EQ(page->GetEndPosition(), book->GetPage(c, i + 1)->GetBeginPosition());
    }
    if (!full && i != 0) continue;
    std::fill(pixels->begin(), pixels->end(), 0xFFFFFFFFu);
    EXPECT_EQ(page->Render(render, nullptr), 0) << "page " << i;
    page->FreeElements();
  }
  book->FreePageStartPositions(starts);
  book->FreeChapterPages(c);
}

TEST(BookCorpusTest, EveryChapterPaginatesTilesAndDraws) {
  const fs::path dir = fs::path(SORVEL_CORPUS) / "epub";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  if (!fs::exists(kSerif)) GTEST_SKIP() << "no DejaVu Serif";
  StartSerifEngine();
  const bool haveCjk = fs::exists(kCJK);
  if (haveCjk) QVE_RegisterFont(L"Noto Serif CJK", kCJK);
  const char* sweep = std::getenv("SORVEL_CORPUS_FULL");
  const bool full = sweep && std::string(sweep) == "1";
  std::vector<fs::path> books;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".epub") books.push_back(e.path());
  std::sort(books.begin(), books.end());
  std::vector<uint32_t> pixels(768 * 1024);
  QV_BITMAP bitmap{768, 1024, QV_PIXEL_ARGB32, 768 * 4, 96, pixels.data()};
  QVE_RENDER_OPTION render;
  render.bitmap = &bitmap;
  int64_t pages = 0;
  for (const fs::path& path : books) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const std::string narrow = path.string();
    const std::wstring wide(narrow.begin(), narrow.end());
    QVEBook book(nullptr);
    ASSERT_EQ(book.Open(wide.c_str(), 1), 0);
    ASSERT_EQ(book.PrepareParseContent(nullptr), 0);
    const QVE_BOOKINFO* info = book.GetBookInfo();
    const std::wstring lang = info && info->language ? info->language : L"";
    book.SetBodyFontFamily(0, haveCjk && (lang.rfind(L"ja", 0) == 0) ? kCJK : kSerif);
    int64_t bookPages = 0;
    for (int32_t c = 0; c < book.GetChapterCount(); ++c) {
      SCOPED_TRACE(c);
      QVE_PARSER_OPTION o;
      o.pageBox = QV_BOX(0, 0, 768, 1024);
      o.chapter = c;
      // The background count paginates the chapter again: one chapter in
      // four by default.
      const bool count = full || c % 4 == 0;
      uint64_t counted = 0;
      QV_FLOWPOSITION* starts = nullptr;
      const int32_t countResult = count ? book.GetPageStartPositions(&o, &counted, &starts) : 0;
      const int32_t r = book.ParseChapter(&o);
      const int64_t n = book.GetPageCountOfChapter(c);
      if (r == 1) {
        EXPECT_EQ(n, 0);  // nothing to show
        book.FreePageStartPositions(starts);
        continue;
      }
      ASSERT_EQ(r, 0);
      ASSERT_GT(n, 0);
      if (count) {
        ASSERT_EQ(countResult, 0);
        ASSERT_EQ(static_cast<int64_t>(counted), n);
      }
      const QVEHTMLStructureDoc* doc = book.GetChapter(c)->GetStructureDoc();
      ASSERT_NE(doc, nullptr);
      EXPECT_EQ(book.GetPage(c, 0)->GetBeginPosition(), doc->GetChapterIndex());
      QV_FLOWPOSITION end = doc->GetEndPosition();
      // A blank fixed-layout page is kept: it spans one atom of nothing.
      if (end == doc->GetChapterIndex()) ++end.atom;
      EXPECT_EQ(book.GetPage(c, n - 1)->GetEndPosition(), end);
      for (int64_t i = 0; i < n; ++i) {
        IQVEPage* page = book.GetPage(c, i);
        if (starts) {
          EXPECT_EQ(page->GetBeginPosition(), starts[i]) << "page " << i;
        }
        ASSERT_LT(page->GetBeginPosition(), page->GetEndPosition()) << "page " << i;
        if (i + 1 < n) {
          ASSERT_EQ(page->GetEndPosition(), book.GetPage(c, i + 1)->GetBeginPosition());
        }
        if (!full && i != 0 && i != n - 1) continue;
        std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
        EXPECT_EQ(page->Render(&render, nullptr), 0) << "page " << i;
        page->FreeElements();
      }
      book.FreePageStartPositions(starts);
      bookPages += n;
      // Pages are dropped as a reader drops them; the structure stays.
      book.FreeChapterPages(c);
      if (full || c == std::min(1, book.GetChapterCount() - 1))
        FlowChecks(&book, c, full, &render, &pixels);
    }
    EXPECT_GT(bookPages, 0);
    pages += bookPages;
  }
  std::printf("%zu books, %lld pages\n", books.size(), static_cast<long long>(pages));
  QVE_Destroy();
}

}  // namespace
