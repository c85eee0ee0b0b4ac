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

// What a page's layout gave: each character with its box.
std::vector<std::pair<int32_t, QV_BOX>> PageBoxes(IQVEPage* page) {
  std::vector<std::pair<int32_t, QV_BOX>> out;
  IQVETextIterator* it = page->CreateTextIterator();
  if (!it) return out;
  while (it->MoveToNext()) {
    QVE_BOX_INFO info;
    if (it->GetCurrentBoxInfo(&info) == 0) out.emplace_back(info.value, info.box);
  }
  page->ReleaseTextIterator(it);
  return out;
}

bool SameBoxes(const std::vector<std::pair<int32_t, QV_BOX>>& a,
               const std::vector<std::pair<int32_t, QV_BOX>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const QV_BOX &x = a[i].second, &y = b[i].second;
    if (a[i].first != b[i].first || x.x0 != y.x0 || x.y0 != y.y0 || x.x1 != y.x1 || x.y1 != y.y1)
      return false;
  }
  return true;
}

// Pages cut with their elements kept are built without laying them out
// again, and come out as a page laid out on its own does; past the kept
// pages, and with objects hidden, the page is laid out as before.
TEST_F(DeepPageTest, KeptPagesBuildWithoutLayoutAndMatchPagesLaidOutAgain) {
  std::string paragraphs;
  for (int i = 0; i < 500; ++i)
    paragraphs += "<p>" + std::to_string(i) +
                  " the quick <i>brown</i> fox jumps over the lazy dog and keeps on running"
                  " far away from the farm where the dog sleeps all day long</p>";
  std::string words;
  for (int i = 0; i < 3000; ++i) words += (i % 7 == 0 ? "sea " : "whale ") + std::to_string(i) + " ";
  FolderBook folder({{"many.xhtml", ""}, {"one.xhtml", ""}},
                    {paragraphs, "<p>" + words + "</p>"});
  for (int32_t c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    // The pages as they were built before: paginated, then each laid out.
    QVEBook plain(nullptr), kept(nullptr);
    for (QVEBook* b : {&plain, &kept}) {
      ASSERT_EQ(b->Open(folder.Path().c_str(), 0), 0);
      ASSERT_EQ(b->PrepareParseContent(nullptr), 0);
      QVE_PARSER_OPTION o;
      o.pageBox = QV_BOX(0, 0, 400, 300);
      o.chapter = c;
      o.keepElements = b == &kept ? 1 : 0;
      ASSERT_EQ(b->ParseChapter(&o), 0);
    }
    const int64_t n = plain.GetPageCountOfChapter(c);
    ASSERT_EQ(kept.GetPageCountOfChapter(c), n);
    if (c == 0) {
      ASSERT_GT(n, static_cast<int64_t>(QVEChapter::kKeptPages));
    }
    for (int64_t i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      IQVEPage* a = plain.GetPage(c, i);
      IQVEPage* b = kept.GetPage(c, i);
      ASSERT_TRUE(a && b);
      ASSERT_TRUE(a->GetBeginPosition() == b->GetBeginPosition());
      ASSERT_EQ(a->BuildElements(), 0);
      const QVEHTMLPaginator& paginator = kept.GetChapter(c)->GetPaginator();
      const uint64_t before = paginator.linesLaid;
      ASSERT_EQ(b->BuildElements(), 0);
      const uint64_t laid = paginator.linesLaid - before;
      EXPECT_TRUE(SameBoxes(PageBoxes(a), PageBoxes(b)));
      a->FreeElements();
      b->FreeElements();
      if (i < static_cast<int64_t>(QVEChapter::kKeptPages))
        EXPECT_EQ(laid, 0u);
      else
        EXPECT_GT(laid, 0u);
    }
    // A page built again after its kept elements went is laid out anew.
    EXPECT_GT(LinesToBuild(&kept, c, 0), 0u);

    // Cut a page at a time, each page keeps its elements too, and the pages
    // are the same.
    QVEBook stepped(nullptr);
    ASSERT_EQ(stepped.Open(folder.Path().c_str(), 0), 0);
    ASSERT_EQ(stepped.PrepareParseContent(nullptr), 0);
    QVE_INCREMENTAL_PARSE_OPTION step;
    step.pageBox = QV_BOX(0, 0, 400, 300);
    step.chapter = c;
    step.step = -1;
    step.keepElements = 1;
    QVE_INCREMENTAL_PARSE_RESULT result;
    int64_t built = 0;
    do {
      ASSERT_EQ(stepped.ParseChapterIncrementally(&step, &result), 0);
      for (; built < stepped.GetPageCountOfChapter(c); ++built) {
        SCOPED_TRACE(built);
        IQVEPage* a = plain.GetPage(c, built);
        IQVEPage* b = stepped.GetPage(c, built);
        ASSERT_TRUE(a && b);
        ASSERT_TRUE(a->GetBeginPosition() == b->GetBeginPosition());
        const QVEHTMLPaginator& paginator = stepped.GetChapter(c)->GetPaginator();
        const uint64_t before = paginator.linesLaid;
        ASSERT_EQ(b->BuildElements(), 0);
        EXPECT_EQ(paginator.linesLaid, before);
        ASSERT_EQ(a->BuildElements(), 0);
        EXPECT_TRUE(SameBoxes(PageBoxes(a), PageBoxes(b)));
        a->FreeElements();
        b->FreeElements();
      }
    } while (!result.finished);
    EXPECT_EQ(built, n);
  }
  // Hidden objects need a layout of their own.
  QVEBook book(nullptr);
  ASSERT_EQ(book.Open(folder.Path().c_str(), 0), 0);
  ASSERT_EQ(book.PrepareParseContent(nullptr), 0);
  QVE_PARSER_OPTION o;
  o.pageBox = QV_BOX(0, 0, 400, 300);
  o.keepElements = 1;
  ASSERT_EQ(book.ParseChapter(&o), 0);
  book.GetPage(0, 1)->AddInvisibleObjectType(1);
  EXPECT_GT(LinesToBuild(&book, 0, 1), 0u);
}

}  // namespace
