// Chapters laid out as one flow and cut into pages, step pagination, and
// the chapter's media overlay, through the book object as the host uses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Epub/Book/SerifEngineTest.h"
#include "Engine/Epub/Book/BookTestUtil.h"
#include "Engine/Epub/Book/Header/QVEBook.h"
#include "Engine/Epub/Book/Header/QVEChapter.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"

namespace fs = std::filesystem;
using qve_book_test::FolderBook;
using qve_book_test::FolderBookExtras;

namespace {


std::string Paragraphs(int n, const std::string& attributes = "") {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += "<p" + attributes + ">" + std::to_string(i) +
           " the quick brown fox jumps over the lazy dog and keeps on running far away from"
           " the farm where the dog sleeps all day long in the warm sun of the afternoon</p>";
  return out;
}

// --- The cut, on made lines ---

struct CutCase {
  const char* name;
  // top, bottom, keep flag of each line
  std::vector<std::tuple<double, double, bool>> lines;
  std::vector<std::pair<size_t, size_t>> pages;
};

TEST(FlowCutTest, LinesPassingTheLimitOpenTheNextPage) {
  // Page height 100; the first page's limit is 100.
  const std::vector<CutCase> cases = {
      {"shorter than a page", {{0, 30, 0}, {30, 60, 0}, {60, 90, 0}}, {{0, 2}}},
      {"the passing line opens the next page",
       {{0, 40, 0}, {40, 80, 0}, {80, 120, 0}, {120, 160, 0}},
       {{0, 1}, {2, 3}}},
      {"a line ending on the limit stays", {{0, 50, 0}, {50, 100, 0}, {100, 150, 0}},
       {{0, 1}, {2, 2}}},
      {"a line taller than a page stays as the page's first",
       {{0, 250, 0}, {250, 280, 0}, {280, 340, 0}},
       {{0, 0}, {1, 2}}},
      {"a keep run is never split and the line after it stays",
       {{0, 40, 0}, {40, 80, 1}, {80, 120, 1}, {120, 160, 1}, {160, 200, 0}, {200, 240, 0}},
       {{0, 4}, {5, 5}}},
      {"a keep run passing the limit stays with the lines before it",
       {{0, 60, 0}, {60, 120, 1}, {120, 180, 1}, {180, 190, 0}, {190, 230, 0}},
       {{0, 3}, {4, 4}}},
      {"the next limit is the page's bottom plus the page height",
       {{0, 90, 0}, {90, 150, 0}, {150, 189, 0}, {189, 191, 0}},
       {{0, 0}, {1, 2}, {3, 3}}},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    QVEBlockEle plain(11, nullptr, {}, {}, nullptr, 0), keep(11, nullptr, {}, {}, nullptr, 0);
    keep.SetKeepLines(1);
    std::vector<QVEPageLineRecord> lines;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      const auto& [top, bottom, k] = c.lines[i];
      const int32_t p = static_cast<int32_t>(i);
      lines.push_back({{0, p, 0}, {0, p, 5}, QV_BOX(0, top, 100, bottom), k ? &keep : &plain});
    }
    const std::vector<QVEFlowPageCut> cuts = QVEChapter::CutFlow(lines, 100, 100);
    std::vector<std::pair<size_t, size_t>> got;
    for (const QVEFlowPageCut& cut : cuts) got.emplace_back(cut.firstLine, cut.lastLine);
    EXPECT_EQ(got, c.pages);
  }
}

TEST(FlowCutTest, KeepComesFromAnAncestorAndEqualStartsNeverOpenAPage) {
  QVEBlockEle parent(11, nullptr, {}, {}, nullptr, 0);
  parent.SetKeepLines(1);
  QVEBlockEle* child = parent.AddChildBlock(QVE_ELE_BLOCK, {0, 0, 0});
  ASSERT_NE(child, nullptr);
  QVEBlockEle plain(11, nullptr, {}, {}, nullptr, 0);
  std::vector<QVEPageLineRecord> lines = {
      {{0, 0, 0}, {0, 0, 5}, QV_BOX(0, 0, 100, 80), &plain},
      {{0, 1, 0}, {0, 1, 5}, QV_BOX(0, 80, 100, 120), child},
      {{0, 2, 0}, {0, 2, 5}, QV_BOX(0, 120, 100, 130), &plain},
  };
  auto cuts = QVEChapter::CutFlow(lines, 100, 100);
  ASSERT_EQ(cuts.size(), 1u);
  // Two lines at one position: the second cannot start a page of its own.
  lines = {{{0, 0, 0}, {0, 0, 5}, QV_BOX(0, 0, 100, 80), &plain},
           {{0, 0, 0}, {0, 0, 5}, QV_BOX(0, 80, 100, 160), &plain}};
  cuts = QVEChapter::CutFlow(lines, 100, 100);
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].lastLine, 1u);
}

// --- Whole chapters ---

class ChapterFlowTest : public SerifEngineTest<> {
 protected:
  void SetUp() override {
    if (!fs::exists(kSerif)) GTEST_SKIP() << "no DejaVu Serif";
  }

  static std::unique_ptr<QVEBook> OpenPrepared(const FolderBook& folder) {
    auto book = std::make_unique<QVEBook>(nullptr);
    if (book->Open(folder.Path().c_str(), 0) != 0) return nullptr;
    if (book->PrepareParseContent(nullptr) != 0) return nullptr;
    return book;
  }
  static QVE_PARSER_OPTION Flow(int64_t chapter, int32_t pointWrap = 0) {
    QVE_PARSER_OPTION o;
    o.pageBox = QV_BOX(0, 0, 400, 300);
    o.typoMode = 1;
    o.pointWrap = pointWrap;
    o.chapter = chapter;
    return o;
  }
  static std::vector<QV_FLOWPOSITION> Counted(QVEBook* book, const QVE_PARSER_OPTION& o) {
    uint64_t n = 0;
    QV_FLOWPOSITION* starts = nullptr;
    EXPECT_EQ(book->GetPageStartPositions(&o, &n, &starts), 0);
    std::vector<QV_FLOWPOSITION> out(starts, starts + (starts ? n : 0));
    book->FreePageStartPositions(starts);
    return out;
  }
};

TEST_F(ChapterFlowTest, FlowPagesTileTheChapterMatchTheCountAndDraw) {
  FolderBook folder({{"a.xhtml", ""}, {"b.xhtml", ""}}, {Paragraphs(30), Paragraphs(1)});
  auto book = OpenPrepared(folder);
  ASSERT_NE(book, nullptr);
  const QVE_PARSER_OPTION o = Flow(0);
  const std::vector<QV_FLOWPOSITION> counted = Counted(book.get(), o);
  ASSERT_EQ(book->ParseChapter(&o), 0);
  QVEChapter* chapter = book->GetChapter(0);
  const int64_t n = chapter->GetPageCount();
  ASSERT_GT(n, 2);
  ASSERT_EQ(counted.size(), static_cast<size_t>(n));
  const QVEHTMLStructureDoc* doc = chapter->GetStructureDoc();
  EXPECT_EQ(chapter->GetPage(0)->GetBeginPosition(), doc->GetChapterIndex());
  EXPECT_EQ(chapter->GetPage(n - 1)->GetEndPosition(), doc->GetEndPosition());
  EXPECT_GT(book->GetChapterScrollHeight(0), 300 * (n - 1));
  std::vector<uint32_t> pixels(400 * 300);
  QV_BITMAP bitmap{400, 300, QV_PIXEL_ARGB32, 400 * 4, 96, pixels.data()};
  QVE_RENDER_OPTION render;
  render.bitmap = &bitmap;
  double top = 0;
  for (int64_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    QVEPage* page = chapter->GetPage(i);
    EXPECT_EQ(page->GetBeginPosition(), counted[static_cast<size_t>(i)]);
    if (i + 1 < n) {
      EXPECT_LT(page->GetBeginPosition(), chapter->GetPage(i + 1)->GetBeginPosition());
      EXPECT_EQ(page->GetEndPosition(), chapter->GetPage(i + 1)->GetBeginPosition());
    }
    // Pages follow one another down the flow and none is taller than the
    // page box (a line crossing the limit goes to the next page).
    const QV_BOX box = page->GetDocumentPageBox();
    EXPECT_DOUBLE_EQ(box.y0, top);
    if (i + 1 < n) {
      EXPECT_LE(box.y1 - box.y0, 300 + 1e-6);
    }
    top = box.y1;
    // Paged flows are drawn from the page's own corner.
    const QV_BOX shown = page->GetPageBox();
    EXPECT_EQ(shown.y0, 0);
    EXPECT_DOUBLE_EQ(shown.y1, box.y1 - box.y0);
    std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
    ASSERT_EQ(page->Render(&render, nullptr), 0);
    EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p != 0xFFFFFFFFu; }));
    wchar_t* text = page->GetTextContent();
    ASSERT_NE(text, nullptr);
    EXPECT_GT(std::wcslen(text), 10u);
    page->FreeString(text);
    page->FreeElements();
  }
  // Scrolling is only for pointWrap 1.
  EXPECT_EQ(book->GetPageAtScrollOffset(0, 10), nullptr);

  // Content shorter than a page: one page over the whole chapter.
  const QVE_PARSER_OPTION shortOne = Flow(1);
  EXPECT_EQ(Counted(book.get(), shortOne).size(), 1u);
  ASSERT_EQ(book->ParseChapter(&shortOne), 0);
  ASSERT_EQ(book->GetPageCountOfChapter(1), 1);
  const QVEHTMLStructureDoc* d1 = book->GetChapter(1)->GetStructureDoc();
  EXPECT_EQ(book->GetPage(1, 0)->GetBeginPosition(), d1->GetChapterIndex());
  EXPECT_EQ(book->GetPage(1, 0)->GetEndPosition(), d1->GetEndPosition());
  // Freeing pages drops the flow.
  book->FreeChapterPages(0);
  EXPECT_EQ(book->GetChapter(0)->GetFlowObject(), nullptr);
  EXPECT_EQ(book->GetChapterScrollHeight(0), 0);
}

TEST_F(ChapterFlowTest, ParagraphAvoidingBreaksStaysOnOneFlowPage) {
  // The same content twice; in the second chapter the long paragraph avoids
  // breaks inside.
  const std::string before = Paragraphs(2), after = Paragraphs(3);
  auto longParagraph = [&](const std::string& attributes) {
    std::string p = "<p" + attributes + ">";
    for (int i = 0; i < 6; ++i)
      p += "long paragraph words that run on and on across many lines of the page box here ";
    return p + "</p>";
  };
  FolderBook folder({{"a.xhtml", ""}, {"b.xhtml", ""}},
                    {before + longParagraph("") + after,
                     before + longParagraph(" style=\"page-break-inside: avoid\"") + after});
  auto book = OpenPrepared(folder);
  ASSERT_NE(book, nullptr);
  // Pages of the paragraph's first and last line.
  auto span = [&](int64_t c, int32_t paragraph) {
    QVEChapter* chapter = book->GetChapter(static_cast<int32_t>(c));
    std::vector<QVEPageLineRecord> lines;
    chapter->GetFlowObject()->CollectLines(&lines);
    std::vector<int64_t> pages;
    for (const QVEPageLineRecord& l : lines)
      if (l.begin.paragraph == paragraph) pages.push_back(chapter->GetPageIndexByPosition(l.begin));
    return pages.empty() ? std::make_pair<int64_t, int64_t>(-1, -1)
                         : std::make_pair(pages.front(), pages.back());
  };
  const QVE_PARSER_OPTION keep = Flow(1);
  ASSERT_EQ(book->ParseChapter(&keep), 0);
  int32_t kept = -1;
  std::vector<QVEPageLineRecord> lines;
  book->GetChapter(1)->GetFlowObject()->CollectLines(&lines);
  for (const QVEPageLineRecord& l : lines)
    if (static_cast<const QVEPageXElement*>(l.element)->GetKeepLines()) kept = l.begin.paragraph;
  ASSERT_GE(kept, 0) << "the paragraph's element carries the keep flag";
  const auto keptSpan = span(1, kept);
  EXPECT_EQ(keptSpan.first, keptSpan.second);
  EXPECT_EQ(Counted(book.get(), keep).size(), static_cast<size_t>(book->GetPageCountOfChapter(1)));
  const QVE_PARSER_OPTION plain = Flow(0);
  ASSERT_EQ(book->ParseChapter(&plain), 0);
  const auto plainSpan = span(0, kept);
  EXPECT_LT(plainSpan.first, plainSpan.second) << "the fixture must cross a page";
}

// A background count in the other mode between cutting and drawing leaves
// the pages drawn as they were cut.
TEST_F(ChapterFlowTest, PagesKeepTheirModeAcrossACountOfTheOther) {
  FolderBook folder({{"a.xhtml", ""}}, {Paragraphs(12)});
  auto book = OpenPrepared(folder);
  ASSERT_NE(book, nullptr);
  std::vector<uint32_t> pixels(400 * 300);
  QV_BITMAP bitmap{400, 300, QV_PIXEL_ARGB32, 400 * 4, 96, pixels.data()};
  QVE_RENDER_OPTION render;
  render.bitmap = &bitmap;
  auto draw = [&](int64_t i) {
    std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
    IQVEPage* page = book->GetPage(0, i);
    EXPECT_EQ(page->Render(&render, nullptr), 0);
    page->FreeElements();
    return pixels;
  };
  QVE_PARSER_OPTION paged;
  paged.pageBox = QV_BOX(0, 0, 400, 300);
  for (const QVE_PARSER_OPTION& cut : {paged, Flow(0)}) {
    SCOPED_TRACE(cut.typoMode);
    ASSERT_EQ(book->ParseChapter(&cut), 0);
    ASSERT_GT(book->GetPageCountOfChapter(0), 1);
    const std::vector<uint32_t> first = draw(1);
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](uint32_t p) { return p != 0xFFFFFFFFu; }));
    Counted(book.get(), cut.typoMode == 1 ? paged : Flow(0));
    EXPECT_EQ(draw(1), first);
  }
}

TEST_F(ChapterFlowTest, ScrollingFlowFindsPagesByOffset) {
  FolderBook folder({{"a.xhtml", ""}}, {Paragraphs(20)});
  auto book = OpenPrepared(folder);
  ASSERT_NE(book, nullptr);
  const QVE_PARSER_OPTION o = Flow(0, 1);
  ASSERT_EQ(book->ParseChapter(&o), 0);
  const int64_t n = book->GetPageCountOfChapter(0);
  ASSERT_GT(n, 1);
  const double height = book->GetChapterScrollHeight(0);
  ASSERT_GT(height, 0);
  // Scrolling pages keep document coordinates.
  const QV_BOX second = book->GetPage(0, 1)->GetPageBox();
  EXPECT_GT(second.y0, 0);
  EXPECT_EQ(book->GetPageAtScrollOffset(0, 0), book->GetPage(0, 0));
  EXPECT_EQ(book->GetPageAtScrollOffset(0, second.y0), book->GetPage(0, 1));
  EXPECT_EQ(book->GetPageAtScrollOffset(0, height - 0.5), book->GetPage(0, n - 1));
  EXPECT_EQ(book->GetPageAtScrollOffset(0, height), nullptr);
  EXPECT_EQ(book->GetPageAtScrollOffset(0, -1), nullptr);
  EXPECT_EQ(book->GetPageAtScrollOffset(3, 0), nullptr);
}

TEST_F(ChapterFlowTest, StepsAppendPagesUntilTheChapterEnds) {
  FolderBook folder({{"a.xhtml", ""}}, {Paragraphs(30)});
  auto book = OpenPrepared(folder);
  ASSERT_NE(book, nullptr);
  QVE_PARSER_OPTION paged;
  paged.pageBox = QV_BOX(0, 0, 400, 300);
  ASSERT_EQ(book->ParseChapter(&paged), 0);
  std::vector<std::pair<QV_FLOWPOSITION, QV_FLOWPOSITION>> whole;
  for (int64_t i = 0; i < book->GetPageCountOfChapter(0); ++i)
    whole.emplace_back(book->GetPage(0, i)->GetBeginPosition(), book->GetPage(0, i)->GetEndPosition());
  ASSERT_GT(whole.size(), 2u);
  book->FreeChapterPages(0);

  QVE_INCREMENTAL_PARSE_OPTION step;
  step.pageBox = paged.pageBox;
  step.step = -1;
  QVE_INCREMENTAL_PARSE_RESULT result;
  for (size_t i = 0; i < whole.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(book->ParseChapterIncrementally(&step, &result), 0);
    ASSERT_EQ(book->GetPageCountOfChapter(0), static_cast<int64_t>(i + 1));
    EXPECT_EQ(result.finished, i + 1 == whole.size() ? 1 : 0);
    // The last page made so far runs to where the steps stand.
    EXPECT_EQ(book->GetPage(0, i)->GetBeginPosition(), whole[i].first);
    EXPECT_EQ(book->GetPage(0, i)->GetEndPosition(), whole[i].second);
  }
  result.step = 9;
  ASSERT_EQ(book->ParseChapterIncrementally(&step, &result), 0);
  EXPECT_EQ(result.step, 0);
  EXPECT_EQ(book->GetPageCountOfChapter(0), static_cast<int64_t>(whole.size()));

  // Step 1 or more runs to the end in one call.
  book->FreeChapterPages(0);
  step.step = 1;
  ASSERT_EQ(book->ParseChapterIncrementally(&step, &result), 0);
  EXPECT_EQ(result.finished, 1);
  EXPECT_EQ(book->GetPageCountOfChapter(0), static_cast<int64_t>(whole.size()));

  step.step = 0;
  EXPECT_EQ(book->ParseChapterIncrementally(&step, &result), 5);
  step.step = 1;
  step.chapter = 1;
  EXPECT_EQ(book->ParseChapterIncrementally(&step, &result), 5);
  EXPECT_EQ(book->ParseChapterIncrementally(nullptr, &result), 5);
}

TEST_F(ChapterFlowTest, MediaOverlayListIsReadOnce) {
  const std::string smil =
      "<smil xmlns=\"http://www.w3.org/ns/SMIL\" version=\"3.0\"><body>"
      "<par id=\"p1\"><text src=\"a.xhtml#t1\"/><audio src=\"a.mp3\" clipBegin=\"0:00:01.5\" "
      "clipEnd=\"2.5s\"/></par>"
      "<par id=\"p2\"><text src=\"a.xhtml#t2\"/><audio src=\"a.mp3\" clipBegin=\"2.5s\" "
      "clipEnd=\"4s\"/></par></body></smil>";
  FolderBookExtras extras;
  extras.files = {{"a.smil", smil}, {"a.mp3", "ID3"}, {"bad.smil", "<smil><body><par>"}};
  extras.manifest =
      "<item id=\"s0\" href=\"a.smil\" media-type=\"application/smil+xml\"/>"
      "<item id=\"s1\" href=\"bad.smil\" media-type=\"application/smil+xml\"/>"
      "<item id=\"m\" href=\"a.mp3\" media-type=\"audio/mpeg\"/>";
  extras.itemAttributes = {"media-overlay=\"s0\"", "", "media-overlay=\"s1\""};
  FolderBook folder({{"a.xhtml", ""}, {"b.xhtml", ""}, {"c.xhtml", ""}},
                    {"<p id=\"t1\">one</p><p id=\"t2\">two</p>", "<p>x</p>", "<p>y</p>"}, extras);
  auto book = OpenPrepared(folder);
  ASSERT_NE(book, nullptr);
  const std::vector<QVEMediaOverlayEntry>* list = book->GetChapter(0)->GetMediaOverlayList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 2u);
  const QVEMediaOverlayEntry& first = (*list)[0];
  EXPECT_EQ(std::wstring(first.parId.GetBuffer()), L"p1");
  EXPECT_NE(std::wstring(first.audioPath.GetBuffer()).find(L"a.mp3"), std::wstring::npos);
  EXPECT_EQ(std::wstring(first.textFragment.GetBuffer()), L"t1");
  EXPECT_FLOAT_EQ(first.clipBegin, 1.5f);
  EXPECT_FLOAT_EQ(first.clipEnd, 2.5f);
  EXPECT_FLOAT_EQ((*list)[1].clipEnd, 4.0f);
  EXPECT_EQ(book->GetChapter(0)->GetMediaOverlayList(), list);
  EXPECT_EQ(book->GetChapter(1)->GetMediaOverlayList(), nullptr);
  // A broken overlay leaves nothing behind, and is tried again.
  EXPECT_EQ(book->GetChapter(2)->GetMediaOverlayList(), nullptr);
  EXPECT_EQ(book->GetChapter(2)->GetMediaOverlayList(), nullptr);
}

}  // namespace
