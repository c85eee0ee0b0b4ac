#include "Classes/EngineBridge/Header/QVEBookWrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Classes/EngineBridge/Tests/EpubTestUtil.h"
#include "Classes/EngineBridge/Header/FictionDetailInfo.h"
#include "Classes/EngineBridge/Header/QVTocPointWrapper.h"
#include "Engine/Epub/Book/Header/IQVEBook.h"
#include "Platform/Graphics/Header/UIImage.h"

using epub_test::Chapter;
using epub_test::EpubTest;
using epub_test::ns;
using epub_test::paragraphs;

namespace {

// Twenty-five chapters of a few pages each.
std::vector<Chapter> shortChapters(int count = 25) {
  std::vector<Chapter> chapters;
  for (int i = 0; i < count; ++i)
    chapters.push_back({paragraphs(4, "ch" + std::to_string(i) + "w")});
  return chapters;
}

class PageHolder : public NSObject, public QVEPageObjectHolder {
  NS_CLASS(PageHolder, NSObject)
 public:
  void pageObjectsWillGo() override { ++told; }
  int told = 0;
};

using BookPages = EpubTest;

TEST_F(BookPages, ChapterEviction) {
  // Fourteen distinct chapters: the fourteenth parse first trims the parsed
  // ones to the reader's neighbourhood and the chapters of listed pages.
  const struct {
    const char* what;
    int64_t current;
    std::vector<int64_t> parsed;  // the first thirteen, in order
    std::vector<int64_t> listed;  // of those, the ones a page is asked of
    int64_t fourteenth;
    std::vector<int64_t> kept;
  } rows[] = {
      {"reader in chapter 20, pages listed from it", 20,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 19, 20, 21}, {20}, 22, {19, 20, 21, 22}},
      {"the reader's own chapter stays without a listed page", 20,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 19, 20, 21}, {}, 22, {19, 20, 21, 22}},
      {"chapters of listed pages stay", 20,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 19, 20, 21}, {3, 20}, 22, {3, 19, 20, 21, 22}},
      {"in chapter 0 the neighbours are 0 and 1", 0,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}, 13, {0, 1, 13}},
      {"in the last chapter the last two", 24,
       {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}, {}, 0, {23, 24, 0}},
  };
  for (const auto& r : rows) {
    auto book = openMade(shortChapters());
    ASSERT_TRUE(book) << r.what;
    setCurrent(book, r.current, 0);
    for (int64_t c : r.parsed) {
      if (std::find(r.listed.begin(), r.listed.end(), c) != r.listed.end())
        ASSERT_TRUE(page(book, 0, c)) << r.what;
      else
        ASSERT_TRUE(book->parseChapter(c)) << r.what;
    }
    EXPECT_EQ(book->cachedChapters(), r.parsed) << r.what;
    ASSERT_TRUE(book->parseChapter(r.fourteenth)) << r.what;
    EXPECT_EQ(book->cachedChapters(), r.kept) << r.what;
    // What went is given back to the engine, what stayed is still laid out.
    IQVEBook* engine = book->bookHandle();
    for (int64_t c = 0; c < 25; ++c) {
      const bool kept = std::find(r.kept.begin(), r.kept.end(), c) != r.kept.end();
      EXPECT_EQ(engine->GetPageCountOfChapter(c) > 0, kept) << r.what << ", chapter " << c;
    }
  }
}

TEST_F(BookPages, FourteenthPage) {
  // Page i of one long chapter is asked for in order 0, 1, ... 13; the list
  // holds 13, newest first.
  const struct {
    const char* what;
    int64_t currentPage;
    int64_t goes;  // the page no longer listed after the fourteenth
  } rows[] = {
      {"the oldest goes", 5, 0},
      {"the page on screen stays when it is the oldest: the next-oldest goes", 0, 1},
  };
  for (const auto& r : rows) {
    auto book = openMade({{paragraphs(80)}});
    ASSERT_TRUE(book);
    ASSERT_GE(book->getPageCountOfChapter(0), 14);
    setCurrent(book, 0, r.currentPage);
    std::vector<Ref<QVEPageWrapper>> pages;
    for (int64_t p = 0; p < 14; ++p) pages.push_back(page(book, p, 0));
    auto listed = book->cachedPages();
    ASSERT_EQ(listed.size(), QVEBookWrapper::kMaxCachedPages) << r.what;
    EXPECT_EQ(listed.front(), pages[13]) << r.what;
    for (int64_t p = 0; p < 14; ++p)
      EXPECT_EQ(std::count(listed.begin(), listed.end(), pages[p]), p == r.goes ? 0 : 1)
          << r.what << ", page " << p;
    // A page asked for again is the same object while it is listed.
    EXPECT_EQ(page(book, r.currentPage, 0), pages[r.currentPage]) << r.what;
  }
}

TEST_F(BookPages, PageRequests) {
  auto book = openMade(shortChapters(3));
  ASSERT_TRUE(book);
  const int64_t count = book->getPageCountOfChapter(1);
  ASSERT_GT(count, 1);
  const struct {
    int64_t page, chapter;
    bool found;
  } rows[] = {
      {0, 1, true},     {count - 1, 1, true}, {count, 1, false}, {-1, 1, false},
      {0, -1, false},   {0, 3, false},        {0, INT64_MIN, false},
  };
  for (const auto& r : rows)
    EXPECT_EQ(book->getPage_ofChapter(r.page, r.chapter) != nullptr, r.found)
        << r.page << " of " << r.chapter;

  auto first = page(book, 0, 1);
  EXPECT_EQ(page(book, 0, 1), first);
  EXPECT_EQ(first->getBeginPosition(), QVFlowPositionMake(1, 0, 0));
  EXPECT_EQ(first->pageBox(), CGRectMake(0, 0, 300, 400));
  EXPECT_EQ(first->deviceDPI(), 96);
  ASSERT_TRUE(first->renderPageWithColorMode(0));

  // A new layout gives up every page handed out before.
  layOut(book, 320, 480);
  EXPECT_TRUE(book->cachedPages().empty());
  EXPECT_TRUE(book->cachedChapters().empty());
  auto again = page(book, 0, 1);
  ASSERT_TRUE(again);
  EXPECT_NE(again, first);
  EXPECT_EQ(again->pageBox(), CGRectMake(0, 0, 320, 480));
  EXPECT_EQ(first->pageHandle(), nullptr);
  EXPECT_EQ(first->renderPageWithColorMode(0), nullptr);
}

TEST_F(BookPages, HeldPageOfAnEvictedChapter) {
  auto book = openMade(shortChapters());
  ASSERT_TRUE(book);
  auto held = page(book, 1, 1);
  ASSERT_TRUE(held);
  auto holder = PageHolder::new_();
  held->addObjectHolder(holder);
  ASSERT_TRUE(held->renderPageWithColorMode(0));
  EXPECT_EQ(holder->told, 1);  // a render makes the elements anew
  held->addObjectHolder(holder);
  // The reader moves on and the page leaves the list; its chapter is then
  // given back to the engine while the page is still held.
  setCurrent(book, 20, 0);
  for (int64_t p = 0; p < 13; ++p) ASSERT_TRUE(page(book, p % 2, 10 + p / 2));
  for (int64_t c = 0; c < 14; ++c) book->parseChapter(c == 1 ? 24 : c);
  const auto parsed = book->cachedChapters();
  ASSERT_EQ(std::count(parsed.begin(), parsed.end(), 1), 0);
  EXPECT_EQ(holder->told, 2);
  EXPECT_EQ(held->pageHandle(), nullptr);
  EXPECT_EQ(held->renderPageWithColorMode(1), nullptr);
  EXPECT_EQ(held->getBeginPosition(), QVFlowPositionNone());
  EXPECT_EQ(held->getTextContent(), nullptr);
  EXPECT_EQ(held->hitTestTextByPoint_mode(CGPointMake(50, 50), 0), nullptr);
  EXPECT_EQ(held->hitTestLinkByPoint(CGPointMake(50, 50))->linkType(), 0u);
  EXPECT_EQ(held->hitTestObjectByPoint(CGPointMake(50, 50))->objType(),
            QVEHitTestObjectInfo::kNoObject);
  // The chapter is laid out again on demand, with new pages.
  auto fresh = page(book, 1, 1);
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh, held);
  EXPECT_TRUE(fresh->renderPageWithColorMode(0));
}

TEST_F(BookPages, HeldPagesOfAClosedBook) {
  auto book = openMade(shortChapters(2));
  ASSERT_TRUE(book);
  auto held = page(book, 0, 0);
  auto toc = book->getTocRoot();
  ASSERT_TRUE(held && toc);
  DocKernelAdapter::closeBook(book);
  EXPECT_EQ(held->renderPageWithColorMode(0), nullptr);
  EXPECT_EQ(held->getEndPosition(), QVFlowPositionNone());
  EXPECT_EQ(toc->getChildCount(), 0);
  EXPECT_EQ(book->getPage_ofChapter(0, 0), nullptr);
  EXPECT_EQ(book->getChapterCount(), 0);
  EXPECT_EQ(book->getTextFromPosition_toPosition(QVFlowPositionMake(0, 0, 0),
                                                 QVFlowPositionMake(0, 5, 0))->length(), 0u);
}

TEST_F(BookPages, ElementsOfPagesFarFromTheReader) {
  auto book = openMade({{paragraphs(60)}, {paragraphs(4)}});
  ASSERT_TRUE(book);
  ASSERT_GE(book->getPageCountOfChapter(0), 8);
  setCurrent(book, 0, 5);
  std::vector<Ref<QVEPageWrapper>> pages;
  std::vector<Ref<PageHolder>> holders;
  for (int64_t p = 0; p < 8; ++p) {
    pages.push_back(page(book, p, 0));
    ASSERT_TRUE(pages.back()->renderPageWithColorMode(0));
    holders.push_back(PageHolder::new_());
    pages.back()->addObjectHolder(holders.back());
  }
  auto other = page(book, 0, 1);
  // Pages more than one away from page 5 of chapter 0 give their elements
  // back and leave the list; the held wrappers still draw.
  const struct {
    int64_t page, chapter;
    bool freed;
  } rows[] = {{3, 0, true}, {4, 0, false}, {6, 0, false}, {7, 0, true}, {0, 1, false}};
  for (const auto& r : rows) {
    auto listedBefore = book->cachedPages().size();
    book->freePageCache_ofChapter(r.page, r.chapter);
    if (r.chapter == 0) {
      EXPECT_EQ(holders[r.page]->told, r.freed ? 1 : 0) << r.page;
    }
    EXPECT_EQ(book->cachedPages().size(), listedBefore - (r.freed ? 1 : 0)) << r.page;
  }
  for (int64_t p : {3, 7}) {
    ASSERT_NE(pages[p]->pageHandle(), nullptr);
    EXPECT_FALSE(pages[p]->pageHandle()->HasElements());
    EXPECT_TRUE(pages[p]->renderPageWithColorMode(0));
  }
  EXPECT_TRUE(pages[4]->pageHandle()->HasElements());
}

TEST_F(BookPages, PageNumbersAndStarts) {
  auto book = openMade(shortChapters(4));
  ASSERT_TRUE(book);
  // The first page of a chapter is known without laying it out.
  EXPECT_EQ(book->getPageNumberByPosition(QVFlowPositionMake(2, 0, 0)), 0);
  EXPECT_TRUE(book->cachedChapters().empty());
  EXPECT_EQ(book->getPageNumberByPosition(QVFlowPositionMake(9, 3, 0)), 0);
  EXPECT_EQ(book->getPageNumberByPosition(QVFlowPositionMake(-1, 3, 0)), 0);

  const int64_t count = book->breakBookIntoPages(2);
  EXPECT_TRUE(book->cachedChapters().empty());
  auto starts = book->startFlowPostionOfPage(2);
  ASSERT_EQ(static_cast<int64_t>(starts->count()), count);
  EXPECT_EQ(book->breakBookIntoPages(4), -1);
  EXPECT_EQ(book->startFlowPostionOfPage(-1)->count(), 0u);
  EXPECT_EQ(book->getPageCountOfChapter(2), count);
  for (int64_t p = 0; p < count; ++p) {
    const QVFlowPosition start =
        NSValue_QVFlowPosition::flowPostionValue(as<NSValue>(starts->objectAtIndex(p)));
    EXPECT_EQ(book->getPositionByPageNumber_ofChapter(p, 2), start) << p;
    EXPECT_EQ(book->getPageNumberByPosition(start), p) << p;
  }
  EXPECT_EQ(book->getPositionByPageNumber_ofChapter(-3, 2), QVFlowPositionMake(2, 0, 0));
  EXPECT_EQ(book->getPositionByPageNumber_ofChapter(count, 2), QVFlowPositionNone());
}

TEST_F(BookPages, BookInformation) {
  epub_test::BookExtras store;
  store.identifierId = "sorvel-book-id";
  store.identifier = "urn:uuid:0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";
  store.title = "  \n ";
  store.metadata =
      "<dc:identifier id=\"sorvel-resource-id\">res-7</dc:identifier>"
      "<meta name=\"sorvel-book-revision\" content=\"rev-3\"/>"
      "<dc:creator>Herman Melville</dc:creator><dc:publisher>Harper</dc:publisher>";
  auto storeBook = openMade({{paragraphs(1)}, {paragraphs(1), "sorvel-page-fullscreen"}}, store);
  auto plainBook = openMade({{paragraphs(1)}});
  ASSERT_TRUE(storeBook && plainBook);

  EXPECT_TRUE(storeBook->isSorvelBook());
  EXPECT_EQ(storeBook->getBookID()->utf8(), "0a1b2c3d4e5f60718293a4b5c6d7e8f9");
  EXPECT_EQ(storeBook->getResourceID()->utf8(), "res-7");
  EXPECT_EQ(storeBook->getBookRevision()->utf8(), "rev-3");
  // A title of blanks reads as the file's name.
  auto info = storeBook->getBookInfo();
  EXPECT_EQ(info->title()->utf8(), "book0");
  EXPECT_EQ(info->publisher()->utf8(), "Harper");
  EXPECT_EQ(storeBook->getChapterTypeByIndex(0), 1);
  EXPECT_EQ(storeBook->getChapterTypeByIndex(1), 2);
  EXPECT_EQ(storeBook->getChapterTypeByIndex(2), 0);
  EXPECT_EQ(storeBook->getChapterIDByIndex(1)->utf8(), "c1");
  EXPECT_EQ(storeBook->getChapterIndexById(ns("c1")), 1);
  EXPECT_EQ(storeBook->getChapterIndexById(ns("nope")), -1);
  EXPECT_EQ(storeBook->getChapterIDByIndex(2), nullptr);

  EXPECT_FALSE(plainBook->isSorvelBook());
  EXPECT_EQ(plainBook->getBookID(), nullptr);
  EXPECT_EQ(plainBook->getResourceID(), nullptr);
  EXPECT_EQ(plainBook->getBookInfo()->title()->utf8(), "Test Book");
  EXPECT_EQ(plainBook->getFormatVersion()->utf8(), "0.0");
  EXPECT_EQ(plainBook->getWritingMode(), 0);
  EXPECT_EQ(plainBook->getDisplayMode(), 0);
  EXPECT_EQ(plainBook->getBookCover(), nullptr);
  EXPECT_TRUE(plainBook->supportChapterOffset());
  EXPECT_FALSE(plainBook->supportBuildTocRoot());
  EXPECT_TRUE(plainBook->setBodyFontFamily_charset(nullptr, 134));
  EXPECT_EQ(plainBook->resolveBookFontFamily()->count(), 0u);
  EXPECT_EQ(plainBook->deviceDPI(), 96u);
}

TEST_F(BookPages, FontFamiliesOfTheBook) {
  epub_test::BookExtras extras;
  extras.css =
      "@font-face { font-family: \"Book Serif\"; src: url(a.ttf); }"
      "@font-face { font-family: \"\"; src: url(b.ttf); }"
      "@font-face { font-family: Other; src: url(c.ttf); }";
  auto book = openMade({{paragraphs(1)}}, extras);
  ASSERT_TRUE(book);
  auto families = book->resolveBookFontFamily();
  ASSERT_EQ(families->count(), 2u);
  EXPECT_EQ(as<NSString>(families->objectAtIndex(0))->utf8(), "Book Serif");
  EXPECT_EQ(as<NSString>(families->objectAtIndex(1))->utf8(), "Other");
}

TEST_F(BookPages, SerialChaptersArriveLater) {
  // A serial of three chapter files, the third not downloaded yet.
  const std::string folder = dir_.path() + "/serial";
  const auto chapterFile = [](const std::string& word) {
    return epub_test::serialChapterFile("<html><body>" + paragraphs(6, word) + "</body></html>");
  };
  dir_.write("serial/one.xhtml", chapterFile("one"));
  dir_.write("serial/two.xhtml", chapterFile("two"));
  const auto ids = NSArray::of({"s1"_ns, "s2"_ns, "s3"_ns});
  const auto paths = NSArray::of({"one.xhtml"_ns, "two.xhtml"_ns, "three.xhtml"_ns});
  const std::string ncx =
      "<navMap>"
      "<navPoint id=\"a\" playOrder=\"1\"><navLabel><text>One</text></navLabel><content src=\"one.xhtml\"/></navPoint>"
      "<navPoint id=\"b\" playOrder=\"2\"><navLabel><text>Two</text></navLabel><content src=\"two.xhtml\"/></navPoint>"
      "<navPoint id=\"c\" playOrder=\"3\"><navLabel><text>Three</text></navLabel><content src=\"three.xhtml\"/></navPoint>"
      "</navMap>";
  auto list = NSDictionary::of({{"toc"_ns, ns(ncx)}, {"chapters"_ns, ids}, {"paths"_ns, paths}});
  auto book = as<QVEBookWrapper>(DocKernelAdapter::openFictionBook_bookId_tocInfo_andWorkingDir(
      ns(folder), ns("serial-9"), list, nullptr));
  ASSERT_TRUE(book);
  open_.push_back(book);
  EXPECT_TRUE(book->isFictionBook());
  ASSERT_TRUE(book->prepareParseContent());
  layOut(book, 300, 400);
  EXPECT_EQ(book->getChapterCount(), 3);
  EXPECT_EQ(book->getBookInfo()->title()->utf8(), "serial");

  auto detail = book->localDetailInfo();
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->chapterIDForIndex(2)->utf8(), "s3");
  EXPECT_EQ(detail->chapterIDForIndex(3), nullptr);
  EXPECT_TRUE(detail->chapterFileExist(ns("s2")));
  EXPECT_FALSE(detail->chapterFileExist(ns("s3")));

  auto root = as<QVEFictionTocPointWrapper>(book->getTocRoot());
  ASSERT_TRUE(root);
  ASSERT_EQ(root->getChildCount(), 3);
  auto third = root->getChildByIndex(2);
  EXPECT_EQ(third->getDestPosition(), QVFlowPositionMake(2, 0, 0));
  EXPECT_TRUE(third->isContentValid());
  EXPECT_EQ(third->getTitle()->utf8(), "Three");

  // A position in a chapter whose file is missing is on its first page.
  auto second = page(book, 1, 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(book->getPageNumberByPosition(second->getBeginPosition()), 1);
  EXPECT_EQ(book->getPageNumberByPosition(QVFlowPositionMake(2, 3, 0)), 0);

  // The third chapter arrives: pointed at its file and laid out anew.
  auto early = page(book, 0, 2);
  dir_.write("serial/three.xhtml", chapterFile("three"));
  EXPECT_TRUE(book->redirectChapter_withPath(ns("s3"), ns("three.xhtml")));
  book->clearChapterData(ns("s3"));
  for (const auto& listed : book->cachedPages())
    EXPECT_NE(listed->getBeginPosition().chapterIndex, 2);
  if (early) {
    EXPECT_EQ(early->pageHandle(), nullptr);
  }
  auto arrived = page(book, 0, 2);
  ASSERT_TRUE(arrived);
  EXPECT_NE(arrived->getTextContent()->rangeOfString("three1"_ns).location, NSNotFound);
  EXPECT_TRUE(detail->chapterFileExist(ns("s3")));
}

}  // namespace
