// A page deep in a chapter is built from its own start and resume path: it
// takes no more layout than the chapter's first page. Layout work is the
// count of lines the typesetting core lays out through the chapter's
// paginator, not a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Book/SerifEngineTest.h"
#include "Engine/Epub/Book/BookTestUtil.h"
#include "Engine/Epub/Book/Header/QVEBook.h"
#include "Engine/Epub/Book/Header/QVEChapter.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"

namespace fs = std::filesystem;

namespace {

using qve_book_test::FolderBook;


class DeepPageTest : public SerifEngineTest<> {
 protected:
  void SetUp() override {
    if (!fs::exists(kSerif)) GTEST_SKIP() << "no DejaVu Serif";
  }

  // Lines laid out to build (and draw) one page of the chapter.
  static uint64_t LinesToBuild(QVEBook* book, int32_t chapter, int64_t index) {
    QVEHTMLPaginator& paginator = book->GetChapter(chapter)->GetPaginator();
    IQVEPage* page = book->GetPage(chapter, index);
    if (!page) return 0;
    const uint64_t before = paginator.linesLaid;
    EXPECT_EQ(page->BuildElements(), 0) << "page " << index;
    const uint64_t laid = paginator.linesLaid - before;
    page->FreeElements();
    return laid;
  }

  // Every page of the paginated chapter costs at most what the first does,
  // with room for a page that holds a few more lines than the first.
  static void ExpectFlatCost(QVEBook* book, int32_t chapter) {
    const int64_t n = book->GetPageCountOfChapter(chapter);
    ASSERT_GT(n, 2);
    const uint64_t first = LinesToBuild(book, chapter, 0);
    ASSERT_GT(first, 0u);
    const uint64_t last = LinesToBuild(book, chapter, n - 1);
    EXPECT_LE(last, first) << "last page of " << n;
    for (int64_t i = 1; i < n; ++i)
      EXPECT_LE(LinesToBuild(book, chapter, i), first + first / 2) << "page " << i << " of " << n;
  }
};

TEST_F(DeepPageTest, LastPageOfMobyDicksLongestChapterCostsNoMoreThanItsFirst) {
  const fs::path file = fs::path(SORVEL_CORPUS) / "epub" / "moby-dick.epub";
  if (!fs::exists(file)) GTEST_SKIP() << "no " << file;
  QVEBook book(nullptr);
  ASSERT_EQ(book.Open(file.wstring().c_str(), 1), 0);
  ASSERT_EQ(book.PrepareParseContent(nullptr), 0);
  int32_t longest = -1;
  int64_t most = 0;
  for (int32_t c = 0; c < book.GetChapterCount(); ++c) {
    QVE_PARSER_OPTION o;
    o.pageBox = QV_BOX(0, 0, 600, 800);
    o.paddingBox = QV_BOX(24, 24, 576, 776);
    o.chapter = c;
    if (book.ParseChapter(&o) != 0) continue;
    const int64_t n = book.GetPageCountOfChapter(c);
    if (n > most) {
      if (longest >= 0) book.ClearChapterData(longest);
      most = n;
      longest = c;
    } else {
      book.ClearChapterData(c);
    }
  }
  ASSERT_GE(longest, 0);
  ExpectFlatCost(&book, longest);
}

// Made here: a chapter of many paragraphs, and one of a single paragraph
// that runs over many pages, where a deep page starts inside the paragraph.
TEST_F(DeepPageTest, PagesDeepInAChapterOrInsideOneParagraphCostWhatTheFirstDoes) {
  std::string words;
  for (int i = 0; i < 6000; ++i) words += (i % 7 == 0 ? "sea " : "whale ") + std::to_string(i) + " ";
  std::string paragraphs;
  for (int i = 0; i < 400; ++i)
    paragraphs += "<p>" + std::to_string(i) +
                  " the quick brown fox jumps over the lazy dog and keeps on running far away"
                  " from the farm where the dog sleeps all day long in the warm sun</p>";
  FolderBook folder({{"many.xhtml", ""}, {"one.xhtml", ""}},
                    {paragraphs, "<p>" + words + "</p>"});
  QVEBook book(nullptr);
  ASSERT_EQ(book.Open(folder.Path().c_str(), 0), 0);
  ASSERT_EQ(book.PrepareParseContent(nullptr), 0);
  for (int32_t c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    QVE_PARSER_OPTION o;
    o.pageBox = QV_BOX(0, 0, 400, 300);
    o.chapter = c;
    ASSERT_EQ(book.ParseChapter(&o), 0);
    ExpectFlatCost(&book, c);
  }
}

}  // namespace
