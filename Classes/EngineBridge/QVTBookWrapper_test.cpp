#include "Classes/EngineBridge/Header/QVTBookWrapper.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include "Classes/EngineBridge/Tests/EpubTestUtil.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/EngineBridge/Header/QVFlowPosWrapper.h"
#include "Classes/EngineBridge/Header/QVTPageWrapper.h"
#include "Classes/EngineBridge/Header/QVTTocPointWrapper.h"
#include "Engine/Txt/Header/IQVTBook.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Graphics/Header/CGImage.h"

namespace {

using bridge_test::ns;

std::string words(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i % 12 == 11) ? "whale.\n" : "whale ";
  return out;
}

std::string gb18030(const std::string& utf8) {
  iconv_t cd = iconv_open("GB18030", "UTF-8");
  std::string out(utf8.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size(), outLeft = out.size();
  char* o = out.data();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

class TextBook : public epub_test::EpubTest {
 protected:
  Ref<QVTBookWrapper> openText(const std::string& path, double width = 300, double height = 400) {
    auto book = as<QVTBookWrapper>(DocKernelAdapter::openBook_andWorkingDir(ns(path), nullptr));
    if (!book) return nullptr;
    open_.push_back(book);
    if (!book->prepareParseContent()) return nullptr;
    book->setBodyFontSize(16);
    auto option = QVParseOption::new_();
    option->setPageBox(CGRectMake(0, 0, width, height));
    book->setParseOption(option);
    return book;
  }
  Ref<QVTPageWrapper> pageAt(const Ref<QVTBookWrapper>& b, int64_t offset) {
    return as<QVTPageWrapper>(b->getPageFromPosition(QVFlowPositionMake(1, 0, offset)));
  }
};

TEST_F(TextBook, WithoutABook) {
  auto b = QVTBookWrapper::alloc()->init();
  EXPECT_EQ(b->getHandle(), nullptr);
  EXPECT_FALSE(b->prepareParseContent());
  EXPECT_EQ(b->getPageFromPosition(QVFlowPositionMake(1, 0, 0)), nullptr);
  EXPECT_EQ(b->getNextPagePosition(QVFlowPositionMake(0, 0, 0)), QVFlowPositionNone());
  EXPECT_EQ(b->getPrevPagePosition(QVFlowPositionMake(1, 0, 5)), QVFlowPositionNone());
  EXPECT_EQ(b->getTextFromPosition_toPosition(QVFlowPositionMake(1, 0, 0), QVFlowPositionMake(1, 0, 5)),
            nullptr);
  int calls = 0;
  EXPECT_EQ(b->findTextInChapter_fromPosition_withMaxResultCount_nextPosition_successBlock_errorBlock(
                ns("x"), QVFlowPositionMake(1, 0, 0), 5, nullptr, [&](const Ref<NSArray>&) { ++calls; },
                [&](int32_t) { ++calls; }),
            -1);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(b->rebuildTocRoot());
  EXPECT_FALSE(b->resetToc());
  EXPECT_EQ(b->getChapterCount(), 2);
  EXPECT_EQ(b->currentOption().dpi, 132) << "the default screen: a tablet at scale 1";

  auto p = QVTPageWrapper::alloc()->init();
  EXPECT_EQ(p->getBeginPosition(), QVFlowPositionMake(0, 0, 0));
  EXPECT_EQ(p->getEndPosition(), QVFlowPositionMake(0, 0, 0));
  EXPECT_EQ(p->renderPageWithColorMode(0), nullptr);
  EXPECT_EQ(p->getTextContent(), nullptr);
  EXPECT_EQ(p->hitTestTextByPoint_mode(CGPointMake(5, 5), 1), nullptr);
  EXPECT_EQ(p->hitTestLinkByPoint(CGPointMake(5, 5))->linkType(), 0u);
}

TEST_F(TextBook, ResolutionFollowsTheScreen) {
  const struct {
    QVEngineScreen screen;
    int64_t dpi;
  } cases[] = {{{414, 736, 3, false}, 401}, {{375, 667, 2, false}, 326}, {{768, 1024, 2, true}, 264}};
  for (const auto& c : cases) {
    ASSERT_TRUE(startEngines(c.screen));
    auto b = QVTBookWrapper::alloc()->init();
    EXPECT_EQ(b->deviceDPI(), uint64_t(c.dpi));
    EXPECT_EQ(b->currentOption().dpi, c.dpi);
  }
}

TEST_F(TextBook, PagesCachedNewestTen) {
  auto b = openText(dir_.write("long.txt", words(3000)), 200, 200);
  ASSERT_NE(b, nullptr);
  std::vector<Ref<QVTPageWrapper>> pages;
  QVFlowPosition p = QVFlowPositionMake(1, 0, 0);
  for (int i = 0; i < 12; ++i) {
    auto page = as<QVTPageWrapper>(b->getPageFromPosition(p));
    ASSERT_NE(page, nullptr) << i;
    pages.push_back(page);
    p = b->getNextPagePosition(p);
    ASSERT_EQ(p, page->getEndPosition()) << i;
  }
  EXPECT_EQ(b->cachedPageCount(), 10u);
  // The newest come back as they are; the first was dropped and is made anew.
  EXPECT_EQ(pageAt(b, pages[11]->getBeginPosition().atomIndex), pages[11]);
  EXPECT_EQ(pageAt(b, pages[2]->getBeginPosition().atomIndex), pages[2]);
  auto again = pageAt(b, 0);
  EXPECT_NE(again, pages[0]);
  EXPECT_EQ(again->getEndPosition(), pages[0]->getEndPosition());
  // A new request empties the cache even at the same size.
  auto option = QVParseOption::new_();
  option->setPageBox(CGRectMake(0, 0, 200, 200));
  b->setParseOption(option);
  EXPECT_EQ(b->cachedPageCount(), 0u);
  EXPECT_NE(pageAt(b, pages[11]->getBeginPosition().atomIndex), pages[11]);
  // Not in the text: no page.
  EXPECT_EQ(b->getPageFromPosition(QVFlowPositionMake(0, 0, 0)), nullptr);
  EXPECT_EQ(b->getPageFromPosition(QVFlowPositionMake(2, 0, 0)), nullptr);
}

TEST_F(TextBook, NextAndPreviousPages) {
  const std::string text = words(50).substr(0, 300);
  ASSERT_EQ(text.size(), 300u);
  auto b = openText(dir_.write("short.txt", text), 200, 120);
  ASSERT_NE(b, nullptr);
  // The page before the text and the text's first page.
  EXPECT_EQ(b->getNextPagePosition(QVFlowPositionMake(0, 0, 0)), QVFlowPositionMake(1, 0, 0));
  EXPECT_EQ(b->getPrevPagePosition(QVFlowPositionMake(1, 0, 0)), QVFlowPositionMake(0, 0, 0));
  // Walk forward: the last page's next is the file's end, after it none.
  std::vector<int64_t> starts;
  QVFlowPosition p = QVFlowPositionMake(1, 0, 0);
  while (p.atomIndex < 300) {
    starts.push_back(p.atomIndex);
    p = b->getNextPagePosition(p);
    ASSERT_EQ(p.chapterIndex, 1);
  }
  ASSERT_GE(starts.size(), 2u);
  EXPECT_EQ(p.atomIndex, 300);
  EXPECT_EQ(b->getNextPagePosition(QVFlowPositionMake(1, 0, 300)), QVFlowPositionNone());
  // The end of the book goes back to the last page's start.
  EXPECT_EQ(b->getPrevPagePosition(QVFlowPositionMake(2, 0, 0)), QVFlowPositionMake(1, 0, starts.back()));
  // Backwards from a page's start is the page before it.
  EXPECT_EQ(b->getPrevPagePosition(QVFlowPositionMake(1, 0, starts[1])).atomIndex, starts[0]);
}

TEST_F(TextBook, SearchAndSnippets) {
  auto b = openText(dir_.write("notes.txt", "one fish two fish\nred fish blue fish\n"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->getBookInfo()->title()->utf8(), "notes");
  QVFlowPosition next = QVFlowPositionMake(7, 7, 7);
  auto hits = b->findTextInBook_fromPosition_withMaxResultCount_maxChapter_nextPosition(
      ns("fish"), QVFlowPositionMake(1, 0, 0), 3, 0, &next);
  ASSERT_NE(hits, nullptr);
  ASSERT_EQ(hits->count(), 3u);
  const int64_t want[][2] = {{4, 8}, {13, 17}, {22, 26}};
  for (NSUInteger i = 0; i < 3; ++i) {
    auto r = hits->objectAtIndexAs<QVEFindTextResult>(i);
    EXPECT_EQ(r->startPos(), QVFlowPositionMake(1, 0, want[i][0]));
    EXPECT_EQ(r->endPos(), QVFlowPositionMake(1, 0, want[i][1]));
  }
  EXPECT_EQ(next, QVFlowPositionMake(1, 0, 26));

  // No hit: nil, the next position kept; the chapter search still succeeds.
  next = QVFlowPositionMake(7, 7, 7);
  EXPECT_EQ(b->findTextInBook_fromPosition_withMaxResultCount_maxChapter_nextPosition(
                ns("whale"), QVFlowPositionMake(1, 0, 0), 3, 0, &next),
            nullptr);
  EXPECT_EQ(next, QVFlowPositionMake(7, 7, 7));
  int successes = 0, errors = 0;
  Ref<NSArray> got = NSArray::array();
  EXPECT_EQ(b->findTextInChapter_fromPosition_withMaxResultCount_nextPosition_successBlock_errorBlock(
                ns("whale"), QVFlowPositionMake(1, 0, 0), 3, &next,
                [&](const Ref<NSArray>& r) { ++successes; got = r; }, [&](int32_t) { ++errors; }),
            0);
  EXPECT_EQ(successes, 1);
  EXPECT_EQ(got, nullptr);
  // An engine refusal (a pattern over 99 characters) reaches the error block.
  int32_t code = 0;
  EXPECT_EQ(b->findTextInChapter_fromPosition_withMaxResultCount_nextPosition_successBlock_errorBlock(
                ns(std::string(120, 'f')), QVFlowPositionMake(1, 0, 0), 3, &next,
                [&](const Ref<NSArray>&) { ++successes; }, [&](int32_t c) { code = c; }),
            -1);
  EXPECT_NE(code, 0);
  EXPECT_EQ(successes, 1);

  auto snippet = b->getFoundTextSnippetAt_withText_andEllipsis_andSnippetLength(
      QVFlowPositionMake(1, 0, 22), ns("fish"), ns("…"), 20);
  ASSERT_NE(snippet, nullptr);
  const std::u16string s = snippet->snippetText()->utf16();
  ASSERT_LE(snippet->keywordEndPos(), s.size());
  EXPECT_EQ(s.substr(snippet->keywordStartPos(), snippet->keywordEndPos() - snippet->keywordStartPos()),
            u"fish");
  EXPECT_EQ(b->getTextFromPosition_toPosition(QVFlowPositionMake(1, 0, 18), QVFlowPositionMake(1, 0, 21))->utf8(),
            "red");
}

TEST_F(TextBook, PageTextPositionsAndImage) {
  QVEBridgeServices s;
  s.readingTextColor = [] { return UIColor::colorWithRed_green_blue_alpha(1, 0, 0, 1); };
  QVEBridgeServices::install(s);
  auto b = openText(dir_.write("p.txt", "Hello world.\nSecond line here.\n"));
  ASSERT_NE(b, nullptr);
  auto page = pageAt(b, 0);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->getEndPosition(), QVFlowPositionMake(1, 0, 31));
  Ref<NSString> text;
  Ref<NSArray> positions;
  page->getTextContent_andPossiton(&text, &positions);
  ASSERT_NE(text, nullptr);
  ASSERT_NE(positions, nullptr);
  EXPECT_EQ(positions->count(), text->length() + 1);
  EXPECT_EQ(NSValue_QVFlowPosition::flowPostionValue(positions->objectAtIndexAs<NSValue>(0)),
            QVFlowPositionMake(1, 0, 0));
  EXPECT_EQ(NSValue_QVFlowPosition::flowPostionValue(positions->objectAtIndexAs<NSValue>(positions->count() - 1)),
            QVFlowPositionMake(1, 0, 31));
  EXPECT_EQ(text->utf8().substr(0, 5), "Hello");

  auto data = page->getTextContentDataFromFlowStart_toEnd(QVFlowPositionMake(1, 0, 6),
                                                          QVFlowPositionMake(1, 0, 11));
  ASSERT_NE(data->content(), nullptr);
  EXPECT_EQ(data->content()->utf8(), "world");
  ASSERT_EQ(data->textRects()->count(), 1u);

  // The word under the point inside "Hello".
  const CGRect first = data->textRects()->objectAtIndexAs<NSValue>(0)->CGRectValue();
  auto hit = page->hitTestTextByPoint_mode(CGPointMake(first.origin.x + 2, first.origin.y + first.size.height / 2), 2);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->content()->utf8(), "world");

  auto image = page->renderPageWithColorMode(0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(CGImageGetWidth(image->CGImage()), 300u);
  EXPECT_EQ(CGImageGetHeight(image->CGImage()), 400u);
}

// With no reading style set, a paragraph's first line sits below the last
// line of the one before (the engine's unset spacing put it on top of it).
TEST_F(TextBook, ParagraphsDoNotOverlapWithoutAReadingStyle) {
  auto b = openText(dir_.write("two.txt", words(24) + "Second paragraph starts here.\n"));
  ASSERT_NE(b, nullptr);
  auto page = pageAt(b, 0);
  ASSERT_NE(page, nullptr);
  const int64_t second = static_cast<int64_t>(words(24).size());
  auto last = page->getTextContentDataFromFlowStart_toEnd(QVFlowPositionMake(1, 0, second - 7),
                                                          QVFlowPositionMake(1, 0, second - 2));
  auto next = page->getTextContentDataFromFlowStart_toEnd(QVFlowPositionMake(1, 0, second),
                                                          QVFlowPositionMake(1, 0, second + 6));
  ASSERT_TRUE(last && last->textRects() && last->textRects()->count() > 0);
  ASSERT_TRUE(next && next->textRects() && next->textRects()->count() > 0);
  EXPECT_EQ(next->content()->utf8(), "Second");
  const CGRect a = last->textRects()->objectAtIndexAs<NSValue>(0)->CGRectValue();
  const CGRect c = next->textRects()->objectAtIndexAs<NSValue>(0)->CGRectValue();
  EXPECT_GE(CGRectGetMinY(c), CGRectGetMaxY(a));
}

TEST_F(TextBook, HeldPageLosesItsEnginePageAtClose) {
  auto b = openText(dir_.write("held.txt", words(200)));
  ASSERT_NE(b, nullptr);
  auto page = pageAt(b, 0);
  ASSERT_NE(page, nullptr);
  b->setParseOption(QVParseOption::new_());  // out of the cache, still held
  ASSERT_NE(page->pageHandle(), nullptr);
  DocKernelAdapter::closeBook(b);
  open_.clear();
  EXPECT_EQ(page->pageHandle(), nullptr);
  EXPECT_EQ(page->getBeginPosition(), QVFlowPositionMake(0, 0, 0));
  EXPECT_EQ(page->renderPageWithColorMode(0), nullptr);
  EXPECT_EQ(b->getPageFromPosition(QVFlowPositionMake(1, 0, 0)), nullptr);
  page = nullptr;  // must not reach the deleted book
}

TEST_F(TextBook, TocBuiltOnceKeptAndEdited) {
  std::string utf8;
  for (const char* h : {"第一章 风起", "第二章 云涌", "第三章 归来"}) {
    utf8 += std::string(h) + "\n";
    for (int i = 0; i < 20; ++i) utf8 += "这是正文的一段文字，用来填满页面。\n";
  }
  const std::string path = dir_.write("three.txt", gb18030(utf8));
  const std::string toc = dir_.file("TOC.plist");
  QVEBridgeServices s;
  s.bookTOCFile = [toc](const Ref<NSString>& id) { return id ? ns(toc) : nullptr; };
  QVEBridgeServices::install(s);

  auto b = openText(path);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->getTocRoot()->getChildCount(), 0);
  EXPECT_FALSE(b->resetToc()) << "no entries yet";
  ASSERT_TRUE(b->rebuildTocRoot());
  auto list = std::dynamic_pointer_cast<NSArray>(
      NSPropertyListSerialization::propertyListWithContentsOfFile(ns(toc), nullptr));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 3u);
  long long last = -1;
  for (NSUInteger i = 0; i < 3; ++i) {
    auto d = list->objectAtIndexAs<NSDictionary>(i);
    const long long o = d->objectForKeyAs<NSNumber>("offset"_ns)->longLongValue();
    EXPECT_GT(o, last);
    last = o;
  }
  EXPECT_EQ(list->objectAtIndexAs<NSDictionary>(1)->objectForKeyAs<NSString>("title"_ns)->utf8(),
            "第二章 云涌");
  // Built once: with the file there it is not built again.
  EXPECT_FALSE(b->rebuildTocRoot());

  // The user deletes the second entry; the next opening reads the file.
  auto root = as<QVTTocPointWrapper>(b->getTocRoot());
  ASSERT_TRUE(root->removeChildByIndex(1));
  EXPECT_FALSE(root->removeChildByIndex(2));
  ASSERT_TRUE(root->save());
  DocKernelAdapter::closeBook(b);
  open_.clear();
  auto again = openText(path);
  ASSERT_NE(again, nullptr);
  auto kept = again->getTocRoot();
  ASSERT_EQ(kept->getChildCount(), 2);
  EXPECT_EQ(kept->getChildByIndex(1)->getTitle()->utf8(), "第三章 归来");
  EXPECT_EQ(kept->getChildByIndex(1)->getDestPosition().atomIndex, last);
  EXPECT_EQ(kept->getChildByIndex(1)->getDepth(), 1);
  EXPECT_EQ(kept->getChildByIndex(2), nullptr);
  EXPECT_FALSE(again->rebuildTocRoot());
  EXPECT_TRUE(again->resetToc());
}

TEST_F(TextBook, BadTocFileIsNotUsedAndRedone) {
  std::string utf8;
  for (const char* h : {"第一章 甲", "第二章 乙", "第三章 丙"}) {
    utf8 += std::string(h) + "\n";
    for (int i = 0; i < 10; ++i) utf8 += "正文正文正文正文正文。\n";
  }
  const std::string path = dir_.write("bad.txt", gb18030(utf8));
  const std::string toc = dir_.file("TOC.plist");
  QVEBridgeServices s;
  s.bookTOCFile = [toc](const Ref<NSString>&) { return ns(toc); };
  QVEBridgeServices::install(s);
  struct Case {
    const char* name;
    std::vector<std::pair<id, id>> entries;  // title, offset
  };
  const Case cases[] = {
      {"descending", {{ns("a"), NSNumber::numberWithInt(40)}, {ns("b"), NSNumber::numberWithInt(10)}}},
      {"past the end", {{ns("a"), NSNumber::numberWithLongLong(1000000000000000000LL)}}},
      {"negative", {{ns("a"), NSNumber::numberWithInt(-3)}}},
      {"real", {{ns("a"), NSNumber::numberWithDouble(2.5)}}},
      {"title not text", {{NSNumber::numberWithInt(3), NSNumber::numberWithInt(0)}}},
  };
  for (const Case& c : cases) {
    auto list = NSMutableArray::array();
    for (const auto& [title, offset] : c.entries) {
      auto d = NSMutableDictionary::dictionary();
      d->setObject_forKey(title, "title"_ns);
      d->setObject_forKey(offset, "offset"_ns);
      list->addObject(d);
    }
    ASSERT_TRUE(NSPropertyListSerialization::writePropertyList_toFile(list, ns(toc), nullptr));
    auto b = openText(path);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getTocRoot()->getChildCount(), 0) << c.name;
    EXPECT_TRUE(b->rebuildTocRoot()) << c.name;
    EXPECT_EQ(b->getTocRoot()->getChildCount(), 3) << c.name;
    DocKernelAdapter::closeBook(b);
    open_.clear();
  }
}

}  // namespace
