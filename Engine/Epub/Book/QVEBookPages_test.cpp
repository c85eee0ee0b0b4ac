// A book opened and prepared as the host does, its chapters cut into pages:
// the chapter table, parse requests, page access and drawing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Engine/Epub/Book/SerifEngineTest.h"
#include "Engine/Epub/Book/Header/QVEBook.h"
#include "Engine/Epub/Book/Header/QVEChapter.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Epub/Book/BookTestUtil.h"

namespace fs = std::filesystem;

namespace {

using qve_book_test::FolderBook;


std::string Paragraphs(int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += "<p>" + std::to_string(i) +
           " the quick brown fox jumps over the lazy dog and keeps on running far away from"
           " the farm where the dog sleeps all day long in the warm sun of the afternoon</p>";
  return out;
}

class BookPagesTest : public SerifEngineTest<> {
 protected:
  void SetUp() override {
    if (!fs::exists(kSerif)) GTEST_SKIP() << "no DejaVu Serif";
  }

  static std::unique_ptr<QVEBook> Open(const FolderBook& folder) {
    auto book = std::make_unique<QVEBook>(nullptr);
    if (book->Open(folder.Path().c_str(), 0) != 0) return nullptr;
    return book;
  }
  static QVE_PARSER_OPTION Request(int64_t chapter, double w = 400, double h = 300) {
    QVE_PARSER_OPTION o;
    o.pageBox = QV_BOX(0, 0, w, h);
    o.chapter = chapter;
    return o;
  }
};

TEST_F(BookPagesTest, ChaptersNeedThePreparedTable) {
  FolderBook folder({{"a.xhtml", ""}}, {Paragraphs(3)});
  auto book = Open(folder);
  ASSERT_NE(book, nullptr);
  const QVE_PARSER_OPTION o = Request(0);
  EXPECT_EQ(book->ParseChapter(&o), 3001);
  EXPECT_EQ(book->GetPage(0, 0), nullptr);
  EXPECT_EQ(book->GetChapter(0), nullptr);
  QVEBook unopened(nullptr);
  EXPECT_EQ(unopened.PrepareParseContent(nullptr), 2201);
  EXPECT_EQ(unopened.ParseChapter(&o), 4);

  ASSERT_EQ(book->PrepareParseContent(nullptr), 0);
  IQVFontEngineLite* engine = book->GetFontEngine();
  ASSERT_NE(engine, nullptr);
  // A second preparation neither grows the table nor makes another engine.
  ASSERT_EQ(book->PrepareParseContent(nullptr), 0);
  EXPECT_EQ(book->GetFontEngine(), engine);
  EXPECT_NE(book->GetChapter(0), nullptr);
  EXPECT_EQ(book->GetChapter(1), nullptr);
  EXPECT_EQ(book->GetChapter(-1), nullptr);
}

TEST_F(BookPagesTest, RequestsAreChecked) {
  FolderBook folder({{"a.xhtml", ""}}, {Paragraphs(3)});
  auto book = Open(folder);
  ASSERT_NE(book, nullptr);
  ASSERT_EQ(book->PrepareParseContent(nullptr), 0);
  struct Case {
    int32_t typoMode, pointWrap;
    int64_t chapter;
    int32_t want;
  } cases[] = {{0, 1, 0, 5}, {0, 0, 1, 3001}, {0, 0, -1, 3001}, {0, 0, 1LL << 40, 3001}};
  for (const Case& c : cases) {
    QVE_PARSER_OPTION o = Request(c.chapter);
    o.typoMode = c.typoMode;
    o.pointWrap = c.pointWrap;
    EXPECT_EQ(book->ParseChapter(&o), c.want) << c.typoMode << c.pointWrap << " " << c.chapter;
    uint64_t count = 7;
    EXPECT_EQ(book->GetPageStartPositions(&o, &count, nullptr), c.want);
  }
  EXPECT_EQ(book->ParseChapter(nullptr), 5);
  const QVE_PARSER_OPTION o = Request(0);
  EXPECT_EQ(book->GetPageStartPositions(&o, nullptr, nullptr), 6);
}

// Pages follow on from each other over the whole chapter, the background
// count agrees, position lookups find each page and every page draws.
TEST_F(BookPagesTest, PagesTileTheChapterAndDraw) {
  FolderBook folder({{"a.xhtml", ""}, {"b.xhtml", ""}}, {Paragraphs(30), Paragraphs(2)});
  auto book = Open(folder);
  ASSERT_NE(book, nullptr);
  ASSERT_EQ(book->PrepareParseContent(nullptr), 0);
  QVE_PARSER_OPTION o = Request(0);
  uint64_t count = 0;
  QV_FLOWPOSITION* starts = nullptr;
  ASSERT_EQ(book->GetPageStartPositions(&o, &count, &starts), 0);
  // The background count made no pages.
  EXPECT_EQ(book->GetPageCountOfChapter(0), 0);
  ASSERT_EQ(book->ParseChapter(&o), 0);
  const int64_t n = book->GetPageCountOfChapter(0);
  ASSERT_GT(n, 3);
  ASSERT_EQ(static_cast<int64_t>(count), n);
  QVEChapter* chapter = book->GetChapter(0);
  ASSERT_NE(chapter, nullptr);
  const QVEHTMLStructureDoc* doc = chapter->GetStructureDoc();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(book->GetPage(0, 0)->GetBeginPosition(), doc->GetChapterIndex());
  EXPECT_EQ(book->GetPage(0, n - 1)->GetEndPosition(), doc->GetEndPosition());
  std::vector<uint32_t> pixels(400 * 300);
  QV_BITMAP bitmap{400, 300, QV_PIXEL_ARGB32, 400 * 4, 96, pixels.data()};
  QVE_RENDER_OPTION render;
  render.bitmap = &bitmap;
  for (int64_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    IQVEPage* page = book->GetPage(0, i);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetBeginPosition(), starts[i]);
    EXPECT_LT(page->GetBeginPosition(), page->GetEndPosition());
    if (i + 1 < n) {
      EXPECT_EQ(page->GetEndPosition(), book->GetPage(0, i + 1)->GetBeginPosition());
    }
    const QV_FLOWPOSITION at = page->GetBeginPosition();
    EXPECT_EQ(book->GetPageIndexByPosition(&at), i);
    EXPECT_EQ(book->GetPageAtPosition(&at), page);
    EXPECT_EQ(book->GetPageByBookIndex(i), page);
    std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
    ASSERT_EQ(page->Render(&render, nullptr), 0);
    EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p != 0xFFFFFFFFu; }));
    page->FreeElements();
  }
  book->FreePageStartPositions(starts);
  EXPECT_EQ(book->GetPage(0, n), nullptr);
  EXPECT_EQ(book->GetPage(0, -1), nullptr);
  const QV_FLOWPOSITION past = doc->GetEndPosition();
  EXPECT_EQ(book->GetPageIndexByPosition(&past), -1);

  // The next chapter's pages follow in the book's numbering.
  o.chapter = 1;
  ASSERT_EQ(book->ParseChapter(&o), 0);
  EXPECT_EQ(book->GetParsedPageCount(), n + book->GetPageCountOfChapter(1));
  EXPECT_EQ(book->GetPageByBookIndex(n), book->GetPage(1, 0));

  // Freeing keeps the structure; parsing again makes the same pages.
  book->FreeChapterPages(0);
  EXPECT_EQ(book->GetPageCountOfChapter(0), 0);
  EXPECT_EQ(chapter->GetStructureDoc(), doc);
  o.chapter = 0;
  ASSERT_EQ(book->ParseChapter(&o), 0);
  EXPECT_EQ(book->GetPageCountOfChapter(0), n);
  // Larger type, more pages.
  book->FreeAllChapterPages();
  book->SetBodyFontSize(30);
  ASSERT_EQ(book->ParseChapter(&o), 0);
  EXPECT_GT(book->GetPageCountOfChapter(0), n);
}

TEST_F(BookPagesTest, StopEndsThePaginationAfterAPage) {
  FolderBook folder({{"a.xhtml", ""}}, {Paragraphs(30)});
  auto book = Open(folder);
  ASSERT_NE(book, nullptr);
  ASSERT_EQ(book->PrepareParseContent(nullptr), 0);
  QVELayoutValues values = book->GetLayoutValues();
  values.pageBox = QV_BOX(0, 0, 400, 300);
  int asked = 0;
  QVEChapter chapter(0, book->GetBaseBook(), nullptr, book->GetFontEngine(), &values,
                     [&asked] { return ++asked >= 2; });
  ASSERT_EQ(chapter.Parse(), 0);
  EXPECT_EQ(chapter.GetPageCount(), 2);
  // A stop from the book is cleared by the next request.
  book->StopParsing();
  EXPECT_TRUE(book->ShouldStopParsing());
  const QVE_PARSER_OPTION o = Request(0);
  ASSERT_EQ(book->ParseChapter(&o), 0);
  EXPECT_FALSE(book->ShouldStopParsing());
  EXPECT_GT(book->GetPageCountOfChapter(0), 2);
}

// What odd chapters give: nothing to show, a missing file, an itemref
// property the engine does not know (laid out as an ordinary chapter).
TEST_F(BookPagesTest, OddChapters) {
  FolderBook folder({{"empty.xhtml", ""}, {"missing.xhtml", ""}, {"left.xhtml", "page-spread-left"}},
                    {"", "", Paragraphs(10)});
  fs::remove(fs::path(folder.Dir()) / "OPS/missing.xhtml");
  auto book = Open(folder);
  ASSERT_NE(book, nullptr);
  ASSERT_EQ(book->PrepareParseContent(nullptr), 0);
  QVE_PARSER_OPTION o = Request(0);
  EXPECT_EQ(book->ParseChapter(&o), 1);
  EXPECT_EQ(book->GetPageCountOfChapter(0), 0);
  o.chapter = 1;
  EXPECT_NE(book->ParseChapter(&o), 0);
  EXPECT_EQ(book->GetPageCountOfChapter(1), 0);
  o.chapter = 2;
  EXPECT_EQ(book->GetChapterType(2), 0);
  ASSERT_EQ(book->ParseChapter(&o), 0);
  ASSERT_GT(book->GetPageCountOfChapter(2), 1);
  IQVEPage* page = book->GetPage(2, 0);
  ASSERT_EQ(page->BuildElements(), 0);
  IQVETextIterator* text = page->CreateTextIterator();
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->MoveToNext());
  page->ReleaseTextIterator(text);
  page->FreeElements();
}

// A page's text, as its elements give it, with each character's position.
struct PageRead {
  std::wstring text;
  std::vector<QV_FLOWPOSITION> at;
};

PageRead ReadPage(IQVEPage* page) {
  PageRead out;
  if (page->BuildElements() != 0) return out;
  IQVETextIterator* it = page->CreateTextIterator();
  while (it && it->MoveToNext()) {
    QVE_BOX_INFO info;
    if (it->GetCurrentBoxInfo(&info) != 0 || info.value <= 0) continue;
    out.text.push_back(static_cast<wchar_t>(info.value));
    out.at.push_back(info.position);
  }
  if (it) page->ReleaseTextIterator(it);
  return out;
}

// The page drawn from the elements it holds (ReadPage built them).
std::vector<uint32_t> DrawPage(IQVEPage* page) {
  std::vector<uint32_t> pixels(300 * 300, 0xFFFFFFFFu);
  QV_BITMAP bitmap{300, 300, QV_PIXEL_ARGB32, 300 * 4, 96, pixels.data()};
  QVE_RENDER_OPTION render;
  render.bitmap = &bitmap;
  if (page->RenderKeepingElements(&render, nullptr) != 0) pixels.clear();
  page->FreeElements();
  return pixels;
}

// A block that cannot be broken and does not fit below the text before it
// starts the next page: the page before holds none of it, whether its
// elements were kept from the cut or laid out again, and no character is on
// two pages.
TEST_F(BookPagesTest, ABlockMovedWholeIsOnTheNextPageOnly) {
  const std::string lead =
      "<p>Alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike"
      " november oscar papa quebec romeo sierra tango.</p>";
  const std::string words =
      " one two three four five six seven eight nine ten eleven twelve thirteen fourteen"
      " fifteen sixteen seventeen eighteen nineteen twenty";
  const struct {
    const char* name;
    std::string css, block;
    std::wstring first;  // the block's first word
  } kCases[] = {
      {"note box", "div.note{border:1px solid black;padding:4px;page-break-inside:avoid}",
       "<div class=\"note\"><p>Notebox" + words + ".</p><p>Again" + words + ".</p></div>",
       L"Notebox"},
      {"figure", "div.figure{page-break-inside:avoid}",
       "<div class=\"figure\"><div style=\"height:40px;background:#888\"></div><p>Caption" +
           words + words + ".</p></div>",
       L"Caption"},
      {"list", "ul{list-style:none;page-break-inside:avoid}",
       "<ul><li>Listed" + words + ".</li><li>More" + words + ".</li></ul>", L"Listed"},
      {"table", "table{page-break-inside:avoid}",
       "<table><tr><td>Tabled" + words + ".</td></tr><tr><td>Row" + words + ".</td></tr></table>",
       L"Tabled"},
      {"hanging block", "div.sorvel-hanging{page-break-inside:avoid}",
       "<div class=\"sorvel-hanging\"><div class=\"sorvel-hanging-base\">Hung</div>"
       "<div class=\"sorvel-hanging-content\">Hanging" + words + words + words + ".</div></div>",
       L"Hung"},
      {"heading kept with its text", "h2{font-size:16px;margin:0 0 120px 0;page-break-after:avoid}",
       "<h2>Headline" + words + ".</h2>", L"Headline"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FolderBook folder({{"a.xhtml", ""}},
                      {"<style>" + c.css + "</style>" + lead + lead + lead + c.block + lead});
    // Pages cut with their elements kept, and pages laid out again.
    QVEBook kept(nullptr), fresh(nullptr);
    for (QVEBook* b : {&kept, &fresh}) {
      ASSERT_EQ(b->Open(folder.Path().c_str(), 0), 0);
      ASSERT_EQ(b->PrepareParseContent(nullptr), 0);
      QVE_PARSER_OPTION o = Request(0, 300, 300);
      o.paddingBox = QV_BOX(24, 24, 276, 276);
      o.keepElements = b == &kept ? 1 : 0;
      ASSERT_EQ(b->ParseChapter(&o), 0);
    }
    const int64_t n = fresh.GetPageCountOfChapter(0);
    ASSERT_EQ(kept.GetPageCountOfChapter(0), n);
    ASSERT_GT(n, 2);
    std::set<std::tuple<int32_t, int32_t, int32_t>> seen;
    bool started = false;  // some page starts with the block
    for (int64_t i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      IQVEPage* a = kept.GetPage(0, i);
      IQVEPage* b = fresh.GetPage(0, i);
      ASSERT_TRUE(a && b);
      ASSERT_TRUE(a->GetBeginPosition() == b->GetBeginPosition());
      ASSERT_TRUE(a->GetEndPosition() == b->GetEndPosition());
      const PageRead keptText = ReadPage(a);
      const PageRead freshText = ReadPage(b);
      EXPECT_TRUE(keptText.text == freshText.text);
      const std::vector<uint32_t> keptPixels = DrawPage(a), freshPixels = DrawPage(b);
      EXPECT_FALSE(keptPixels.empty());
      EXPECT_TRUE(keptPixels == freshPixels);
      const QV_FLOWPOSITION begin = a->GetBeginPosition(), end = a->GetEndPosition();
      std::set<std::tuple<int32_t, int32_t, int32_t>> here;
      for (const QV_FLOWPOSITION& p : keptText.at) {
        EXPECT_FALSE(p < begin);
        EXPECT_TRUE(p < end) << "a character past the page's end";
        here.insert({p.chapter, p.paragraph, p.atom});
      }
      for (const auto& p : here) EXPECT_TRUE(seen.insert(p).second) << "a character on two pages";
      if (i > 0 && keptText.text.starts_with(c.first)) started = true;
    }
    EXPECT_TRUE(started) << "no page starts with the block";
  }
}

}  // namespace
