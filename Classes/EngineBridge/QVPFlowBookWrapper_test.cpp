// Reflowed PDF books and the PDF page tables: the reflow request built from
// the reader's settings, pages found and walked by position, text between
// positions, and the three tables' numbering.
#include "Classes/EngineBridge/Header/QVPFlowBookWrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Classes/EngineBridge/BridgeTestUtil.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/PageBreaker.h"
#include "Classes/EngineBridge/Header/QVPageInfoFile.h"
#include "Classes/EngineBridge/Header/QVPPageTables.h"
#include "Platform/Graphics/Header/CGImage.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/TestKit/Header/TestKit.h"

using bridge_test::ns;
using bridge_test::TempDir;

namespace {

std::string corpus(const std::string& name) { return std::string(SORVEL_CORPUS) + "/pdf/" + name; }

QVFlowPosition P(int64_t c, int64_t p, int64_t a) { return QVFlowPositionMake(c, p, a); }

class BookDelegate : public QVPageTableDelegate {
 public:
  explicit BookDelegate(Ref<QVBookWrapper> book) : book_(std::move(book)) {}
  Ref<QVBookWrapper> pageTableGetBookWrapper() override { return book_; }

 private:
  Ref<QVBookWrapper> book_;
};

struct ThreePages : QVBookWrapper {
  int64_t getChapterCount() override { return 3; }
};

class PdfFlowTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    TestKit::UITestCase::SetUp();
    DocKernelAdapter::setScreenProvider(nullptr);
    ASSERT_TRUE(DocKernelAdapter::initialize(ns(SORVEL_BINARY_DIR)));
    // Reflowed text is typeset in the default fonts, which every open
    // document takes.
    const char* sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(sans)) GTEST_SKIP() << "DejaVu Sans is needed";
    DocKernelAdapter::registerFont_withPath("DejaVu Sans"_ns, ns(sans));
    DocKernelAdapter::setDefaultFont_withCharset("DejaVu Sans"_ns, 0);
    DocKernelAdapter::setDefaultFont_withCharset("DejaVu Sans"_ns, 134);
  }
  void TearDown() override {
    for (auto& b : open_) DocKernelAdapter::closeBook(b);
    open_.clear();
    EXPECT_TRUE(DocKernelAdapter::destroy());
    TestKit::UITestCase::TearDown();
  }
  Ref<QVPFlowBookWrapper> open(const std::string& path, double width = 1242, double height = 2208,
                               const char* password = nullptr) {
    auto w = DocKernelAdapter::openBook_withPassword_andWorkingDir_reflow(
        ns(path), password ? ns(password) : nullptr, ns(dir_.path()), true);
    auto book = as<QVPFlowBookWrapper>(w);
    if (!book) return nullptr;
    open_.push_back(book);
    if (!book->prepareParseContent()) return nullptr;
    book->setBodyFontSize(48);
    book->setLineGap(1.4);
    auto option = QVParseOption::new_();
    option->setPageBox(CGRectMake(0, 0, width, height));
    book->setParseOption(option);
    return book;
  }
  TempDir dir_;
  std::vector<Ref<QVBookWrapper>> open_;
};

TEST_F(PdfFlowTest, ReflowRequestFromTheSettingsAndCrops) {
  const std::string path = corpus("tracemonkey.pdf");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "the corpus is needed";
  auto book = open(path);
  ASSERT_TRUE(book);
  auto o = book->curParseOption();
  EXPECT_DOUBLE_EQ(o.fontScale, 3.0);
  EXPECT_DOUBLE_EQ(o.lineGap, 1.4);
  EXPECT_EQ(o.mode, 2);
  EXPECT_EQ(o.pieceFlags, 3);
  EXPECT_FALSE(o.positionsOnly);
  EXPECT_DOUBLE_EQ(o.pageBox.y0, 2208);  // no margins installed
  EXPECT_DOUBLE_EQ(o.pageBox.x1, 1242);
  struct Case {
    CGRect crop;
    bool mirror;
    QV_BOX odd, even;
  } cases[] = {
      {CGRectMake(-0.1, -0.05, 0.8, 0.9), true, {0.1, 0.95, 0.9, 0.05}, {0.1, 0.95, 0.9, 0.05}},
      {CGRectMake(-0.2, 0, 0.7, 1), true, {0.2, 1, 0.9, 0}, {0.1, 1, 0.8, 0}},
      {CGRectMake(-0.2, 0, 0.7, 1), false, {0.2, 1, 0.9, 0}, {0.2, 1, 0.9, 0}},
  };
  auto option = QVParseOption::new_();
  option->setPageBox(CGRectMake(0, 0, 1242, 2208));
  for (const auto& c : cases) {
    auto before = book->getPageFromPosition(P(1, 0, 0));
    ASSERT_TRUE(before);
    book->setParseOption_pageCrop_pageCropMirror(option, c.crop, c.mirror);
    const auto got = book->curParseOption();
    for (auto [have, want] : {std::pair{got.crop, c.odd}, std::pair{got.mirroredCrop, c.even}}) {
      EXPECT_NEAR(have.x0, want.x0, 1e-12);
      EXPECT_NEAR(have.y0, want.y0, 1e-12);
      EXPECT_NEAR(have.x1, want.x1, 1e-12);
      EXPECT_NEAR(have.y1, want.y1, 1e-12);
    }
    // The old pages are gone: a position seen before makes a new page.
    EXPECT_EQ(book->cachedPageCount(), 0u);
    EXPECT_FALSE(as<QVPFlowPageWrapper>(before)->pageHandle());
    EXPECT_NE(book->getPageFromPosition(P(1, 0, 0)), before);
  }
}

TEST_F(PdfFlowTest, TracemonkeyWalkedByPosition) {
  const std::string path = corpus("tracemonkey.pdf");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "the corpus is needed";
  auto book = open(path);
  ASSERT_TRUE(book);
  EXPECT_FALSE(book->isImageSegmentReflow());
  EXPECT_EQ(book->getNextPagePosition(P(0, 0, 0)), P(1, 0, 0));
  EXPECT_EQ(book->getPrevPagePosition(P(0, 0, 0)), P(-1, 0, 0));
  // The starts of every reflowed page through the flow table.
  auto table = QVPFlowPageTable::alloc()->initWithDelegate(nullptr);
  auto delegate = std::make_shared<BookDelegate>(book);
  table->setDelegate(delegate);
  for (int i = 0; i < 1000 && !table->parsed(); ++i) table->parseNextSection();
  ASSERT_TRUE(table->parsed());
  std::vector<QVFlowPosition> starts{P(1, 0, 0)};
  for (const auto& p : table->pageStarts()) starts.push_back(p);
  ASSERT_GT(starts.size(), 14u);
  const QVFlowPosition end = starts.back();
  auto joined = NSMutableString::string();
  for (size_t i = 0; i + 1 < starts.size(); ++i) {
    EXPECT_LT(starts[i], starts[i + 1]) << i;
    EXPECT_EQ(book->getNextPagePosition(starts[i]), starts[i + 1]) << i;
    // A step back lays out backwards: it lands on the page before, not
    // always where the forward walk started it.
    if (i > 0) {
      const QVFlowPosition back = book->getPrevPagePosition(starts[i]);
      EXPECT_LT(back, starts[i]) << i;
      EXPECT_LE(starts[i - 1].chapterIndex, back.chapterIndex) << i;
    }
    auto page = as<QVPFlowPageWrapper>(book->getPageFromPosition(starts[i]));
    if (starts[i].chapterIndex > book->getChapterCount()) break;
    ASSERT_TRUE(page) << i;
    EXPECT_EQ(page->getBeginPosition(), starts[i]);
    EXPECT_EQ(page->getEndPosition(), starts[i + 1]);
    auto text = book->getTextFromPosition_toPosition(starts[i], starts[i + 1]);
    if (text) joined->appendString(text);
  }
  EXPECT_LE(book->cachedPageCount(), QVPFlowBookWrapper::kCachedPages);
  auto whole = book->getTextFromPosition_toPosition(end, P(1, 0, 0));
  EXPECT_GT(whole->length(), 10000u);
  EXPECT_TRUE(whole->isEqualToString(joined));
  // Past the last PDF page: the start of a page on the last PDF page
  // after which there is none.
  const QVFlowPosition tail = book->getPrevPagePosition(P(book->getChapterCount() + 1, 0, 0));
  EXPECT_EQ(tail.chapterIndex, book->getChapterCount());
  EXPECT_GT(book->getNextPagePosition(tail).chapterIndex, book->getChapterCount());
  // Through the paginated table, page by page: previous(next(r)) = r.
  {
    ReadingIndex r;
    r.chapterIndex = 0;
    int64_t pages = 0;
    while (true) {
      ReadingIndex n = r;
      if (!table->getNextPageNumber_ofBook(&n, book)) break;
      ReadingIndex back = n;
      ASSERT_TRUE(table->getPreviousPageNumber_ofBook(&back, book));
      EXPECT_EQ(back.chapterIndex, r.chapterIndex);
      EXPECT_EQ(back.pageNum, r.pageNum);
      if (n.chapterIndex == 1 && n.pageNum < static_cast<int64_t>(starts.size()) - 1) {
        EXPECT_EQ(table->getPositionByReadingIndex_bookWrapper(n, book), starts[n.pageNum]);
      }
      r = n;
      ++pages;
    }
    EXPECT_EQ(pages, static_cast<int64_t>(starts.size()));
  }
  // The table comes back from the page-info file.
  QVPageInfoSettings settings;
  settings.kernelVersion = "1";
  settings.fileDate = 1700000000;
  settings.bodyChFont = settings.defaultChFont = settings.defaultEnFont = "DejaVu Sans";
  const std::string key = "1242x2208@48.0";
  auto file = ns(dir_.path() + "/PageBreak.json");
  auto breaks = NSMutableDictionary::dictionary();
  breaks->setObject_forKey(table->getNumbers(), ns(key));
  ASSERT_TRUE(QVPageInfoFile::save(file, settings, breaks));
  auto again = QVPFlowPageTable::alloc()->initWithDelegate(delegate);
  EXPECT_EQ(QVPageInfoFile::load(file, nullptr, settings,
                                 [&](const std::string& k, const Ref<NSArray>& numbers) {
                                   if (k == key) again->setNumbers(numbers);
                                 }),
            QVPageInfoVerdict::kUsed);
  EXPECT_TRUE(again->parsed());
  EXPECT_EQ(again->pageStarts(), table->pageStarts());
  // A page image, the same in colour modes 0 and 2.
  auto page = book->getPageFromPosition(starts[1]);
  auto a = page->renderPageWithColorMode(0), b = page->renderPageWithColorMode(2);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->CGImage()->width(), 1242u);
  EXPECT_EQ(0, std::memcmp(CGImageGetDataProvider(a->CGImage())->bytes(),
                           CGImageGetDataProvider(b->CGImage())->bytes(), 1242u * 2208u * 4u));
  // Search by page and in the book.
  QVFlowPosition next{};
  auto hits = book->findTextInBook_fromPosition_withMaxResultCount_maxChapter_nextPosition(
      "trace"_ns, P(1, 0, 0), 5, 0, &next);
  ASSERT_TRUE(hits);
  EXPECT_GE(hits->count(), 5u);
  EXPECT_GE(next.chapterIndex, 2);
  // A cover for the shelf, through a fixed wrapper over the same document.
  EXPECT_TRUE(book->getBookCover());
  EXPECT_TRUE(book->getPageFromPosition(starts[2]));
}

// One reflowed book from three threads, as the reader uses it: pages walked
// and laid out on the main thread, a held page drawn and read on a global
// queue, and a third thread searching and reading text.
TEST_F(PdfFlowTest, ThreadsWalkDrawAndSearchOneBook) {
  const std::string path = corpus("tracemonkey.pdf");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "the corpus is needed";
  auto book = open(path, 414, 736);
  ASSERT_TRUE(book);
  auto held = book->getPageFromPosition(P(2, 0, 0));
  ASSERT_TRUE(held);
  constexpr int kRounds = 6;
  std::atomic<int> searched{0};
  auto group = dispatch_group_create();
  dispatch_group_async(group, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
    for (int r = 0; r < kRounds; ++r) {
      held->renderPageWithColorMode(r % 2);
      held->getTextContent();
      held->hitTestTextByPoint_mode(CGPointMake(100, 200), 1);
    }
  });
  std::thread searcher([&] {
    for (int r = 0; r < kRounds; ++r) {
      QVFlowPosition next;
      if (book->findTextInBook_fromPosition_withMaxResultCount_maxChapter_nextPosition(
              "trace"_ns, P(1 + r, 0, 0), 2, 0, &next))
        ++searched;
      book->getTextFromPosition_toPosition(P(3 + r, 0, 0), P(3 + r, 0, 200));
    }
  });
  QVFlowPosition at = P(1, 0, 0);
  for (int r = 0; r < kRounds; ++r) {
    auto page = book->getPageFromPosition(at);
    ASSERT_TRUE(page) << r;
    EXPECT_TRUE(page->renderPageWithColorMode(0)) << r;
    const QVFlowPosition next = book->getNextPagePosition(at);
    EXPECT_EQ(book->getPrevPagePosition(next), at) << r;
    at = next;
  }
  searcher.join();
  ASSERT_EQ(dispatch_group_wait(group, DISPATCH_TIME_FOREVER), 0);
  EXPECT_EQ(searched.load(), kRounds);
}

TEST_F(PdfFlowTest, StepBackLandsWhereTheForwardWalkStartedThePage) {
  const std::string path = corpus("tracemonkey.pdf");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "the corpus is needed";
  auto book = open(path);
  ASSERT_TRUE(book);
  auto walk = [&](int pages) {
    std::vector<QVFlowPosition> starts{P(1, 0, 0)};
    for (int i = 0; i < pages; ++i) starts.push_back(book->getNextPagePosition(starts.back()));
    return starts;
  };
  const std::vector<QVFlowPosition> first = walk(12);
  for (size_t i = first.size() - 1; i > 0; --i)
    EXPECT_EQ(book->getPrevPagePosition(first[i]), first[i - 1]) << i;
  // Another font size lays the pages out anew: old steps no longer answer.
  book->setBodyFontSize(36);
  const std::vector<QVFlowPosition> second = walk(6);
  for (size_t i = second.size() - 1; i > 0; --i)
    EXPECT_EQ(book->getPrevPagePosition(second[i]), second[i - 1]) << i;
  for (size_t i = 2; i < first.size(); ++i) {
    if (std::find(second.begin(), second.end(), first[i]) != second.end()) continue;
    EXPECT_NE(book->getPrevPagePosition(first[i]), first[i - 1]) << i;
    break;
  }
}

TEST_F(PdfFlowTest, ImageSegmentsAndTheirTable) {
  const std::string path = corpus("ccitt_EndOfBlock_false.pdf");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "the corpus is needed";
  auto book = open(path);
  ASSERT_TRUE(book);
  EXPECT_TRUE(book->isImageSegmentReflow());
  auto table = QVPMakePageTable(1, true, book->getChapterCount());
  ASSERT_TRUE(as<QVPImageFlowPageTable>(table));
  // One PDF page, laid out as one page of segments: there is no page
  // after it or before it, and the index stays.
  ReadingIndex r = table->getReadingIndexFromTotalPageNumber(0);
  EXPECT_EQ(r.flowPos, P(1, 0, 0));
  auto page = book->getPageFromPosition(r.flowPos);
  ASSERT_TRUE(page);
  auto image = page->renderPageWithColorMode(0);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->CGImage()->width(), 1242u);
  EXPECT_FALSE(table->getNextPageNumber_ofBook(&r, book));
  EXPECT_FALSE(table->getPreviousPageNumber_ofBook(&r, book));
  EXPECT_EQ(r.flowPos, P(1, 0, 0));
}

TEST_F(PdfFlowTest, PasswordNeededBeforeReflow) {
  const std::string enc = corpus("qpdf-enc-R2,V1,U=view,O=master.pdf");
  if (!std::filesystem::exists(enc)) GTEST_SKIP() << "the corpus is needed";
  auto w = as<QVPFlowBookWrapper>(DocKernelAdapter::openBook_withPassword_andWorkingDir_reflow(
      ns(enc), nullptr, ns(dir_.path()), true));
  ASSERT_TRUE(w);
  open_.push_back(w);
  EXPECT_TRUE(w->prepareParseContent());
  EXPECT_TRUE(w->needPassword());
  EXPECT_FALSE(w->getBookCover());
  auto book = open(enc, 1242, 2208, "view");
  ASSERT_TRUE(book);
  EXPECT_FALSE(book->needPassword());
  EXPECT_TRUE(book->getPageFromPosition(P(1, 0, 0)));
}

// The paginator on its own copy, in both ways of reading: fixed pages are
// complete at once; reflowed pages are learnt step by step, progress told
// on the main thread.
TEST_F(PdfFlowTest, PaginatedInTheBackgroundInBothModes) {
  const uint64_t width = 1242, height = 2208;
  const double fontSize = 48;
  for (const char* name : {"tracemonkey.pdf", "nested_outline.pdf", "ccitt_EndOfBlock_false.pdf"}) {
    const std::string path = corpus(name);
    if (!std::filesystem::exists(path)) continue;
    for (int64_t mode : {int64_t{2}, int64_t{1}}) {
      const bool reflow = mode == 1;
      auto probe = open(path);
      ASSERT_TRUE(probe) << name;
      const bool segments = probe->isImageSegmentReflow();
      const int64_t pages = probe->getChapterCount();
      PageBreakerHooks hooks;
      std::vector<Ref<QVBookWrapper>> copies;
      hooks.openCopy = [&, reflow]() -> Ref<QVBookWrapper> {
        auto copy = DocKernelAdapter::openBook_withPassword_andWorkingDir_reflow(
            ns(path), nullptr, ns(dir_.path()), reflow);
        if (!copy || !copy->prepareParseContent()) return nullptr;
        return copy;
      };
      hooks.closeCopy = [](const Ref<QVBookWrapper>& copy) { DocKernelAdapter::closeBook(copy); };
      hooks.prepareStep = [](const Ref<QVBookWrapper>& copy, const Ref<QVPageBreakEnv>& env) {
        copy->setBodyFontSize(env->bodyFontSize());
        auto option = QVParseOption::new_();
        option->setPageBox(CGRectMake(0, 0, env->pageWidth(), env->pageHeight()));
        copy->setParseOption(option);
      };
      hooks.makeTable = [mode, segments](int64_t chapters) {
        return QVPMakePageTable(mode, segments, chapters);
      };
      auto breaker = PageBreaker::alloc()->initWithHooks(std::move(hooks));
      auto env = QVPageBreakEnv::alloc()->initWithWidth_andHeight_andFontSize(width, height, fontSize);
      breaker->addPageTableForWidth_height_chapterCount(width, height, pages,
                                                        QVDeviceClass::kIPhone6Plus, 3);
      auto table = breaker->tableForEnv(env);
      if (!table) {
        breaker->addPageTableForWidth_height_chapterCount(width, height, pages,
                                                          QVDeviceClass::kIPhone6Plus, 1);
        table = breaker->tableForEnv(env);
      }
      ASSERT_TRUE(table) << name;
      int changes = 0, finishes = 0, offMain = 0;
      auto center = NSNotificationCenter::defaultCenter();
      RunLoop::main().runUntilIdle();
      auto a = center->addObserverForName_object_queue_usingBlock(
          QVPageTableProgressChangeNotification(), table, nullptr, [&](const Ref<NSNotification>&) {
            offMain += !NSThread::isMainThread();
            ++changes;
          });
      auto b = center->addObserverForName_object_queue_usingBlock(
          QVPageTableProgressFinishNotification(), table, nullptr, [&](const Ref<NSNotification>&) {
            offMain += !NSThread::isMainThread();
            ++finishes;
          });
      breaker->startInBackground(env);
      breaker->waitUntilIdle();
      RunLoop::main().runUntilIdle();
      center->removeObserver(a);
      center->removeObserver(b);
      EXPECT_TRUE(table->parsed()) << name << " mode " << mode;
      EXPECT_EQ(offMain, 0);
      if (!reflow) {
        EXPECT_TRUE(as<QVPPageTable>(table)) << name;
        EXPECT_EQ(table->totalPageCount(), pages) << name;
      } else if (segments) {
        EXPECT_TRUE(as<QVPImageFlowPageTable>(table)) << name;
      } else {
        ASSERT_TRUE(as<QVPFlowPageTable>(table)) << name;
        EXPECT_EQ(finishes, 1) << name;
        EXPECT_GT(table->totalPageCount(), 2) << name;
      }
      breaker->stopAndClear();
    }
  }
}

// ---------------------------------------------------------------- tables

TEST(PdfPageTables, FixedPagesStepWithinTheBook) {
  auto t = QVPPageTable::alloc()->initWithDelegate_chapterCount(nullptr, 10);
  EXPECT_TRUE(t->parsed());
  EXPECT_EQ(t->totalPageCount(), 10);
  struct Case {
    bool next;
    int64_t from, to;
    bool ok;
  } cases[] = {{true, 9, 9, false}, {true, -5, 0, true}, {true, 3, 4, true}, {false, 0, 0, false},
               {false, 12, 9, true}, {false, 5, 4, true}};
  for (const auto& c : cases) {
    ReadingIndex r;
    r.chapterIndex = c.from;
    const bool ok = c.next ? t->getNextPageNumber_ofBook(&r, nullptr)
                           : t->getPreviousPageNumber_ofBook(&r, nullptr);
    EXPECT_EQ(ok, c.ok) << c.next << " " << c.from;
    EXPECT_EQ(r.chapterIndex, c.to) << c.next << " " << c.from;
  }
  const ReadingIndex r = t->getReadingIndexFromTotalPageNumber(7);
  EXPECT_EQ(r.type, 2);
  EXPECT_EQ(r.chapterIndex, 7);
  EXPECT_EQ(r.pageNum, 0);
  EXPECT_EQ(t->pageCountOfChapter_ofBook(9, nullptr), 1);
  EXPECT_EQ(t->pageCountOfChapter_ofBook(10, nullptr), 0);
}

TEST(PdfPageTables, ImageSegmentTableByPosition) {
  auto t = QVPImageFlowPageTable::alloc()->initWithDelegate_chapterCount(nullptr, 8);
  const ReadingIndex r = t->getReadingIndexFromTotalPageNumber(4);
  EXPECT_EQ(r.chapterIndex, -1);
  EXPECT_EQ(r.flowPos, P(5, 0, 0));
  EXPECT_EQ(t->getPositionByReadingIndex_bookWrapper(r, nullptr), P(5, 0, 0));
  ReadingIndex page;
  page.chapterIndex = 3;
  EXPECT_EQ(t->getPositionByReadingIndex_bookWrapper(page, nullptr), P(9, 0, 0));
  EXPECT_EQ(t->totalPageBeforeChapter(5), 0);
}

TEST(PdfPageTables, FlowTableBeforeAndAfterPagination) {
  auto t = QVPFlowPageTable::new_();
  EXPECT_FALSE(t->parsed());
  EXPECT_EQ(t->totalPageCount(), 2);
  EXPECT_EQ(t->pageCountOfChapter_ofBook(1, nullptr), -1);
  EXPECT_EQ(t->totalPageBeforeChapter(0), -1);
  ReadingIndex r;
  r.chapterIndex = 0;
  ASSERT_TRUE(t->getNextPageNumber_ofBook(&r, nullptr));
  EXPECT_EQ(r.chapterIndex, -1);
  EXPECT_EQ(r.flowPos, P(1, 0, 0));
  // An unfinished table carries the marker, and comes back unfinished.
  t->setNumbers(NSArray::of({"1 3 0"_ns, "2 0 5"_ns, "-1 0 0"_ns}));
  EXPECT_FALSE(t->parsed());
  EXPECT_EQ(t->pageStarts().size(), 2u);
  auto numbers = t->getNumbers();
  ASSERT_EQ(numbers->count(), 3u);
  EXPECT_TRUE(as<NSString>(numbers->objectAtIndex(2))->isEqualToString("-1 0 0"_ns));
  // Four starts, finished.
  t->setNumbers(NSArray::of({"1 3 0"_ns, "2 0 5"_ns, "2 4 0"_ns, "3 1 0"_ns}));
  ASSERT_TRUE(t->parsed());
  EXPECT_EQ(t->totalPageCount(), 6);
  EXPECT_EQ(t->pageCountOfChapter_ofBook(1, nullptr), 4);
  // Looked up as by a book of 3 pages.
  auto book = std::make_shared<ThreePages>();
  EXPECT_EQ(t->getReadingIndexByPosition_bookWrapper(P(4, 0, 0), book).chapterIndex, 2);
  EXPECT_EQ(t->getReadingIndexByPosition_bookWrapper(P(0, 0, 0), book).chapterIndex, 0);
  struct Case {
    QVFlowPosition p;
    int64_t page;
  } cases[] = {{P(1, 5, 0), 1}, {P(2, 0, 5), 2}, {P(1, 0, 0), 0}, {P(2, 2, 0), 2}, {P(3, 1, 0), 4}};
  for (const auto& c : cases) {
    const ReadingIndex got = t->getReadingIndexByPosition_bookWrapper(c.p, book);
    EXPECT_EQ(got.chapterIndex, 1);
    EXPECT_EQ(got.pageNum, c.page) << c.p.chapterIndex << ":" << c.p.paraIndex;
  }
  r = ReadingIndex{};
  r.chapterIndex = 1;
  r.pageNum = 4;
  EXPECT_FALSE(t->getNextPageNumber_ofBook(&r, nullptr));
  r.pageNum = 3;
  EXPECT_TRUE(t->getNextPageNumber_ofBook(&r, nullptr));
  EXPECT_EQ(r.pageNum, 4);
  r.chapterIndex = 2;
  EXPECT_TRUE(t->getPreviousPageNumber_ofBook(&r, nullptr));
  EXPECT_EQ(r.chapterIndex, 1);
  EXPECT_EQ(r.pageNum, 3);
  EXPECT_TRUE(t->didParsedToFlowPosition(P(3, 0, 0)));
  EXPECT_FALSE(t->didParsedToFlowPosition(P(3, 1, 0)));
}

TEST(PdfPageTables, SavedStartsAreUsedOnlyWhenSound) {
  struct Case {
    std::vector<const char*> numbers;
    bool kept;
  } cases[] = {
      {{"1 3 0", "2 0 0"}, true},
      {{"2 0 0", "1 3 0"}, false},          // decreasing
      {{"1 3 0", "1 3 0"}, false},          // repeated
      {{"1 3 0", "junk"}, false},           // not a position
      {{"1 0 0"}, false},                   // not after the first page's start
      {{"1 3 0", "-1 0 0"}, true},          // unfinished
  };
  for (const auto& c : cases) {
    auto t = QVPFlowPageTable::new_();
    auto list = NSMutableArray::array();
    for (const char* n : c.numbers) list->addObject(ns(n));
    t->setNumbers(list);
    EXPECT_EQ(!t->pageStarts().empty(), c.kept) << c.numbers.front() << " " << c.numbers.back();
    if (!c.kept) {
      EXPECT_FALSE(t->parsed());
    }
  }
}

}  // namespace
