// Chapter offsets against the bytes of the chapter file, stored excerpts,
// chapter lookups, overlay records and the layout setters of the book.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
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


// After the byte-order mark: offsets count from here.
const std::string kSource =
    "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body>"
    "<p>Call  me\n <b>Ishmael</b>. Caf\xC3\xA9 &amp; cr\xC3\xA8me here.</p>"
    "<p>Second <img src=\"x.png\" alt=\"\"/> paragraph</p>"
    "<pre>keep   these</pre></body></html>";

class BookPositionsTest : public SerifEngineTest<> {
 protected:
  void SetUp() override {
    if (!fs::exists(kSerif)) GTEST_SKIP() << "no DejaVu Serif";
  }
  static std::unique_ptr<QVEBook> OpenPrepared(const std::wstring& path) {
    auto book = std::make_unique<QVEBook>(nullptr);
    if (book->Open(path.c_str(), 0) != 0) return nullptr;
    if (book->PrepareParseContent(nullptr) != 0) return nullptr;
    return book;
  }
  static FolderBookExtras Extras() {
    FolderBookExtras extras;
    extras.files = {{"a.xhtml", "\xEF\xBB\xBF" + kSource}};
    return extras;
  }
  // The first match of a word as a range.
  static bool Find(QVEBook* book, int32_t chapter, const wchar_t* word, QV_FLOWPOSITION* start,
                   QV_FLOWPOSITION* end) {
    QV_FLOWPOSITION from{chapter, 0, 0};
    QV_FLOWPOSITION* results = nullptr;
    int32_t count = 0;
    if (book->FindTextInChapter(&from, word, 1, &results, &count) != 0 || count != 1) {
      book->FreeFindResults(results);
      return false;
    }
    *start = results[0];
    *end = results[1];
    book->FreeFindResults(results);
    return true;
  }
};

// Each word's range maps to its bytes in the file (markup, references,
// collapsed white space and multi-byte characters skipped) and back.
TEST_F(BookPositionsTest, RangesMapToFileBytesAndBack) {
  FolderBook folder({{"a.xhtml", ""}}, {}, Extras());
  auto book = OpenPrepared(folder.Path());
  ASSERT_NE(book, nullptr);
  struct Case {
    const wchar_t* word;
    std::string bytes;
  } cases[] = {
      {L"Call", "Call"},
      {L"me Ishmael", "me\n <b>Ishmael"},
      {L"Ishmael", "Ishmael"},
      {L"Caf\u00e9", "Caf\xC3\xA9"},
      {L"& cr\u00e8me", "&amp; cr\xC3\xA8me"},
      {L"here", "here"},
      {L"Second", "Second"},
      {L"paragraph", "paragraph"},
      {L"keep   these", "keep   these"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.word)));
    QV_FLOWPOSITION s, e;
    ASSERT_TRUE(Find(book.get(), 0, c.word, &s, &e));
    const int64_t at = static_cast<int64_t>(kSource.find(c.bytes));
    int32_t chapter = -1;
    int64_t offset = -1;
    ASSERT_EQ(book->FlowPositionToChapterOffset(&s, &chapter, &offset), 0);
    EXPECT_EQ(chapter, 0);
    EXPECT_EQ(offset, at);

    int32_t sc = -1, ec = -1;
    int64_t so = -1, eo = -1;
    ASSERT_EQ(book->FlowRangeToChapterOffsets(&s, &e, &sc, &so, &ec, &eo), 0);
    EXPECT_EQ(so, at);
    EXPECT_EQ(eo, at + static_cast<int64_t>(c.bytes.size()));

    QV_FLOWPOSITION back, backEnd;
    ASSERT_EQ(book->ChapterOffsetToFlowPosition(0, at, &back), 0);
    EXPECT_EQ(back, s);
    ASSERT_EQ(book->ChapterOffsetsToFlowRange(0, so, 0, eo, &back, &backEnd), 0);
    EXPECT_EQ(back, s);
    EXPECT_EQ(backEnd, e);
  }

  int64_t first = -1, last = -1;
  ASSERT_EQ(book->GetChapterTextRange(0, &first, &last), 0);
  EXPECT_EQ(first, static_cast<int64_t>(kSource.find("Call")));
  EXPECT_EQ(last, static_cast<int64_t>(kSource.find("</pre>")));
  // Offsets before the text move onto its first character.
  QV_FLOWPOSITION p;
  ASSERT_EQ(book->ChapterOffsetToFlowPosition(0, 0, &p), 0);
  EXPECT_EQ(p, (QV_FLOWPOSITION{0, 0, 0}));
}

// A match in a paragraph that opens with markup the structure keeps as a
// boundary piece (a comment, switch markup, a stray end tag) maps to its own
// bytes: the end's conversion once stepped back into the paragraph before
// and the range came out inverted or failed.
TEST_F(BookPositionsTest, RangesAfterLeadingMarkupStayInOrder) {
  const char* bodies[] = {
      "<p>a</p><!-- x -->o",
      "<div></b></div>o",
      "<p>a</p><epub:switch><epub:case required-namespace=\"urn:x\"></epub:case>"
      "<epub:default>o</epub:default></epub:switch>",
      "<table><tr><td></epub:default></td></tr></table><!-- x -->o",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    const std::string source =
        "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">"
        "<head><title>t</title></head><body>" + std::string(body) + "</body></html>";
    FolderBookExtras extras;
    extras.files = {{"a.xhtml", source}};
    FolderBook folder({{"a.xhtml", ""}}, {}, extras);
    auto book = OpenPrepared(folder.Path());
    ASSERT_NE(book, nullptr);
    QV_FLOWPOSITION from{0, 0, 0};
    QV_FLOWPOSITION* results = nullptr;
    int32_t count = 0;
    ASSERT_EQ(book->FindTextInChapter(&from, L"o", 4, &results, &count), 0);
    ASSERT_EQ(count, 1);
    int32_t sc = -1, ec = -1;
    int64_t so = -1, eo = -1;
    const int32_t rc = book->FlowRangeToChapterOffsets(&results[0], &results[1], &sc, &so, &ec, &eo);
    book->FreeFindResults(results);
    ASSERT_EQ(rc, 0);
    const int64_t at = static_cast<int64_t>(source.rfind('o', source.find("</body>")));
    EXPECT_EQ(so, at);
    EXPECT_EQ(eo, at + 1);
  }
}

TEST_F(BookPositionsTest, OffsetConversionsRefuseBadArguments) {
  FolderBook folder({{"a.xhtml", ""}, {"b.xhtml", ""}}, {}, Extras());
  auto book = OpenPrepared(folder.Path());
  ASSERT_NE(book, nullptr);
  const QV_FLOWPOSITION a{0, 0, 2}, b{0, 0, 5}, far{7, 0, 0};
  int32_t sc = 0, ec = 0;
  int64_t so = 0, eo = 0;
  EXPECT_EQ(book->FlowRangeToChapterOffsets(&a, &a, &sc, &so, &ec, &eo), 5);
  EXPECT_EQ(book->FlowRangeToChapterOffsets(&b, &a, &sc, &so, &ec, &eo), 5);
  EXPECT_EQ(book->FlowRangeToChapterOffsets(&a, &b, nullptr, &so, &ec, &eo), 6);
  EXPECT_EQ(book->FlowRangeToChapterOffsets(&a, &far, &sc, &so, &ec, &eo), 3001);
  QV_FLOWPOSITION s, e;
  EXPECT_EQ(book->ChapterOffsetsToFlowRange(0, 10, 0, 10, &s, &e), 5);
  EXPECT_EQ(book->ChapterOffsetsToFlowRange(1, 0, 0, 10, &s, &e), 5);
  EXPECT_EQ(book->ChapterOffsetsToFlowRange(0, 0, 0, 10, nullptr, &e), 6);
  EXPECT_EQ(book->ChapterOffsetsToFlowRange(0, 0, 7, 10, &s, &e), 3001);
  // An offset past the text, and a chapter whose file is missing.
  EXPECT_EQ(book->ChapterOffsetToFlowPosition(0, 100000, &s), 5);
  EXPECT_EQ(book->ChapterOffsetToFlowPosition(-1, 0, &s), 3001);
  int64_t first = 0, last = 0;
  EXPECT_EQ(book->GetChapterTextRange(1, &first, &last), 2228);
  EXPECT_EQ(book->GetChapterTextRange(0, nullptr, &last), 6);
  int32_t chapter = 0;
  int64_t offset = 0;
  EXPECT_EQ(book->FlowPositionToChapterOffset(&far, &chapter, &offset), 3001);
  EXPECT_EQ(book->ParseChapterStructure(0), 0);
  EXPECT_EQ(book->ParseChapterStructure(1), 2227);
  EXPECT_EQ(book->ParseChapterStructure(2), 3001);
}

TEST_F(BookPositionsTest, StoredExcerptIsFoundAgain) {
  FolderBook folder({{"a.xhtml", ""}}, {}, Extras());
  auto book = OpenPrepared(folder.Path());
  ASSERT_NE(book, nullptr);
  const QV_FLOWPOSITION from{5, 0, 0};  // the chapter comes from the id
  QV_FLOWPOSITION s, e;
  int64_t so = -1, eo = -1;
  bool deleted = false, found = false;
  ASSERT_EQ(book->UpdateRefContent(L"c0", L"Second", &from, &s, &e, &so, &eo, &deleted, &found),
            0);
  EXPECT_TRUE(found);
  EXPECT_FALSE(deleted);
  EXPECT_EQ(s.chapter, 0);
  EXPECT_EQ(so, static_cast<int64_t>(kSource.find("Second")));
  EXPECT_EQ(eo, so + 6);

  // A chapter no longer in the book: deleted, not an error.
  found = true;
  EXPECT_EQ(book->UpdateRefContent(L"gone", L"Second", &from, &s, &e, &so, &eo, &deleted, &found),
            0);
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(found);
  EXPECT_EQ(book->UpdateRefContent(L"c0", L"Second", &from, &s, &e, &so, &eo, nullptr, &found),
            6);
}

TEST_F(BookPositionsTest, ChapterLookupsAndParagraphEnds) {
  FolderBook folder({{"a.xhtml", ""}, {"b.xhtml", ""}}, {"", "<p>one<br/></p><p>two</p>"},
                    Extras());
  auto book = OpenPrepared(folder.Path());
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(book->GetChapterIndexByID(L"c1"), 1);
  EXPECT_EQ(book->GetChapterIndexByID(L"nope"), -1);
  EXPECT_EQ(book->GetChapterIndexByID(nullptr), -1);
  EXPECT_EQ(book->GetChapterIndexByHref(L"OPS/b.xhtml"), 1);
  EXPECT_EQ(book->GetFirstShowChapterIndex(), 0);
  EXPECT_EQ(QVEBook(nullptr).GetFirstShowChapterIndex(), -1);

  // The atom before a trailing line break ends its paragraph.
  const QV_FLOWPOSITION two{1, 0, 2}, one{1, 0, 1}, elsewhere{4, 0, 0};
  EXPECT_TRUE(book->IsParagraphEnd(&two));
  EXPECT_FALSE(book->IsParagraphEnd(&one));
  EXPECT_FALSE(book->IsParagraphEnd(&elsewhere));

  // A redirected item reads its new file once the structure is dropped.
  EXPECT_EQ(book->RedirectChapter(nullptr, L"OPS/a.xhtml", 0), 5);
  EXPECT_EQ(QVEBook(nullptr).RedirectChapter(L"c1", L"OPS/a.xhtml", 0), 4);
  ASSERT_EQ(book->RedirectChapter(L"c1", L"OPS/a.xhtml", 0), 0);
  book->ClearChapterData(1);
  QV_FLOWPOSITION s, e;
  EXPECT_TRUE(Find(book.get(), 1, L"Ishmael", &s, &e));
  book->ClearChapterData(9);  // no chapter: nothing happens
}

TEST_F(BookPositionsTest, OverlayRecordsAndMediaFiles) {
  const std::string smil =
      "<smil xmlns=\"http://www.w3.org/ns/SMIL\" version=\"3.0\"><body>"
      "<par id=\"p1\"><text src=\"a.xhtml#t1\"/><audio src=\"a.mp3\" clipBegin=\"1s\" "
      "clipEnd=\"2s\"/></par></body></smil>";
  FolderBookExtras extras;
  extras.files = {{"a.smil", smil}, {"a.mp3", "ID3"}};
  extras.manifest =
      "<item id=\"s0\" href=\"a.smil\" media-type=\"application/smil+xml\"/>"
      "<item id=\"m\" href=\"a.mp3\" media-type=\"audio/mpeg\"/>";
  extras.itemAttributes = {"media-overlay=\"s0\""};
  FolderBook folder({{"a.xhtml", ""}, {"b.xhtml", ""}}, {"<p id=\"t1\">one</p>", "<p>x</p>"},
                    extras);
  auto book = OpenPrepared(folder.Path());
  ASSERT_NE(book, nullptr);
  QVE_MEDIAOVERLAY_PAR* pars = nullptr;
  ASSERT_EQ(book->GetMediaOverlayPars(0, &pars), 1);
  ASSERT_NE(pars, nullptr);
  EXPECT_FLOAT_EQ(pars[0].clipBegin, 1.0f);
  EXPECT_EQ(std::wstring(pars[0].textFragment), L"t1");
  const std::wstring audio = pars[0].audioPath;
  book->FreeMediaOverlayPars(pars, 1);
  // No overlay, no chapter, no output: 0 and the output untouched.
  pars = nullptr;
  EXPECT_EQ(book->GetMediaOverlayPars(1, &pars), 0);
  EXPECT_EQ(book->GetMediaOverlayPars(5, &pars), 0);
  EXPECT_EQ(pars, nullptr);
  EXPECT_EQ(book->GetMediaOverlayPars(0, nullptr), 0);

  QVEMediaResource* media = nullptr;
  ASSERT_TRUE(book->OpenMediaResource(0, audio.c_str(), &media));
  ASSERT_NE(media, nullptr);
  book->CloseMediaResource(&media);
  EXPECT_EQ(media, nullptr);
  // Only files the overlay names, of a chapter that has one.
  EXPECT_FALSE(book->OpenMediaResource(0, L"OPS/a.smil", &media));
  EXPECT_FALSE(book->OpenMediaResource(1, audio.c_str(), &media));
  EXPECT_FALSE(book->OpenMediaResource(5, audio.c_str(), &media));
}

TEST_F(BookPositionsTest, ColourAndTypesetSettersStoreTheirValues) {
  QVEBook book(nullptr);
  const QVARGB red{255, 200, 0, 0};
  book.SetTextColor(&red);
  EXPECT_FALSE(book.GetLayoutValues().useBookTextColor);
  book.UseBookTextColor();
  EXPECT_TRUE(book.GetLayoutValues().useBookTextColor);
  EXPECT_EQ(book.GetLayoutValues().textColor.red, 200);  // kept for the next switch
  const QVE_TYPESET_OPTION option{0, 1, 0.8, 3.0, 2, 0};
  book.SetTypesetOption(&option);
  EXPECT_DOUBLE_EQ(book.GetLayoutValues().typesetOption.ratio, 0.8);
  EXPECT_EQ(book.GetLayoutValues().typesetOption.value, 2);
  book.SetTypesetOption(nullptr);
  book.SetTextColor(nullptr);
  EXPECT_EQ(book.GetLayoutValues().typesetOption.value, 2);
}

// Page layouts reuse the column plans of the chapter's pagination; freeing
// the pages drops them and the chapter's code-block widths.
TEST_F(BookPositionsTest, PageLayoutsShareTheChaptersMeasurements) {
  std::string rows;
  for (int i = 0; i < 60; ++i)
    rows += "<tr><td>row " + std::to_string(i) + "</td><td>a longer second cell</td></tr>";
  FolderBook folder({{"a.xhtml", ""}, {"b.xhtml", ""}},
                    {"<table>" + rows + "</table>", "<p>x</p>"});
  auto book = OpenPrepared(folder.Path());
  ASSERT_NE(book, nullptr);
  QVE_PARSER_OPTION o;
  o.pageBox = QV_BOX(0, 0, 400, 300);
  ASSERT_EQ(book->ParseChapter(&o), 0);
  QVEChapter* chapter = book->GetChapter(0);
  ASSERT_NE(chapter, nullptr);
  ASSERT_GT(book->GetPageCountOfChapter(0), 2);
  const size_t plans = chapter->GetTablePlans().Size();
  ASSERT_GT(plans, 0u);
  const size_t hits = chapter->GetTablePlans().Hits();
  std::vector<QV_FLOWPOSITION> layoutEnds;
  for (int64_t i = 0; i < book->GetPageCountOfChapter(0); ++i) {
    QVEPage* page = chapter->GetPage(i);
    ASSERT_EQ(page->BuildElements(), 0);
    layoutEnds.push_back(page->GetLayoutEnd());
    page->FreeElements();
  }
  EXPECT_EQ(chapter->GetTablePlans().Size(), plans);
  EXPECT_GE(chapter->GetTablePlans().Hits(), hits + layoutEnds.size());
  // Laid out again the pages end where they did.
  for (int64_t i = 0; i < book->GetPageCountOfChapter(0); ++i) {
    QVEPage* page = chapter->GetPage(i);
    ASSERT_EQ(page->BuildElements(), 0);
    EXPECT_EQ(page->GetLayoutEnd(), layoutEnds[static_cast<size_t>(i)]) << i;
    page->FreeElements();
  }

  QVEPreBlockWidthCache* widths = book->GetPreBlockWidthCache();
  widths->SetWidth({0, 0, 0}, 120);
  widths->SetWidth({1, 0, 0}, 80);
  book->FreeChapterPages(0);
  EXPECT_EQ(chapter->GetTablePlans().Size(), 0u);
  EXPECT_EQ(widths->GetWidth({0, 0, 0}), -1);
  EXPECT_EQ(widths->GetWidth({1, 0, 0}), 80);
}

// Real chapters: every page start goes to a file offset and back to itself.
TEST_F(BookPositionsTest, CorpusPageStartsSurviveTheOffsetRoundTrip) {
  const fs::path path = fs::path(SORVEL_CORPUS) / "epub" / "moby-dick.epub";
  if (!fs::exists(path)) GTEST_SKIP() << "no corpus";
  const std::string narrow = path.string();
  const std::wstring wide(narrow.begin(), narrow.end());
  auto book = std::make_unique<QVEBook>(nullptr);
  ASSERT_EQ(book->Open(wide.c_str(), 1), 0);
  ASSERT_EQ(book->PrepareParseContent(nullptr), 0);
  QVE_PARSER_OPTION option;
  option.pageBox = QV_BOX(0, 0, 768, 1024);
  option.paddingBox = QV_BOX(40, 40, 728, 984);
  for (int32_t chapter : {6, 7, 8}) {
    option.chapter = chapter;
    uint64_t count = 0;
    QV_FLOWPOSITION* starts = nullptr;
    ASSERT_EQ(book->GetPageStartPositions(&option, &count, &starts), 0);
    int checked = 0;
    for (uint64_t i = 0; i < count; ++i) {
      int32_t c = -1;
      int64_t offset = -1;
      if (book->FlowPositionToChapterOffset(&starts[i], &c, &offset) != 0) continue;
      QV_FLOWPOSITION back;
      ASSERT_EQ(book->ChapterOffsetToFlowPosition(c, offset, &back), 0);
      // A start on markup or a break moves onto the next character.
      EXPECT_FALSE(back < starts[i]) << chapter << " page " << i;
      int64_t again = -1;
      ASSERT_EQ(book->FlowPositionToChapterOffset(&back, &c, &again), 0);
      EXPECT_EQ(again, offset) << chapter << " page " << i;
      ++checked;
    }
    EXPECT_GT(checked, 0) << chapter;
    book->FreePageStartPositions(starts);
  }
}

}  // namespace
