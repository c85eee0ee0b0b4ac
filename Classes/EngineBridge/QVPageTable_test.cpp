#include "Classes/EngineBridge/Header/QVPageTable.h"

#include <gtest/gtest.h>

#include <thread>

#include "Platform/Foundation/Header/RunLoop.h"

namespace {

// A book whose chapters lay out into fixed counts.
class CountedBook : public QVBookWrapper {
  NS_CLASS(CountedBook, QVBookWrapper)
 public:
  std::vector<int64_t> counts;
  int64_t broken = 0;
  int64_t getChapterCount() override { return static_cast<int64_t>(counts.size()); }
  int64_t getPageCountOfChapter(int64_t c) override {
    return c >= 0 && c < getChapterCount() ? counts[c] : 0;
  }
  int64_t breakBookIntoPages(int64_t c) override {
    ++broken;
    return getPageCountOfChapter(c);
  }
};

struct BookDelegate : QVPageTableDelegate {
  Ref<QVBookWrapper> book;
  Ref<QVBookWrapper> pageTableGetBookWrapper() override { return book; }
};

// Counts the table's notifications once the main queue has run.
struct Heard {
  int change = 0, finish = 0;
  id a, b;
  explicit Heard(const Ref<QVPageTable>& table) {
    drain();  // what was posted before listening
    auto center = NSNotificationCenter::defaultCenter();
    a = center->addObserverForName_object_queue_usingBlock(
        QVPageTableProgressChangeNotification(), table, nullptr,
        [this](const Ref<NSNotification>&) { ++change; });
    b = center->addObserverForName_object_queue_usingBlock(
        QVPageTableProgressFinishNotification(), table, nullptr,
        [this](const Ref<NSNotification>&) { ++finish; });
  }
  ~Heard() {
    NSNotificationCenter::defaultCenter()->removeObserver(a);
    NSNotificationCenter::defaultCenter()->removeObserver(b);
  }
  void drain() { RunLoop::main().runUntilIdle(); }
};

Ref<QVEPageTable> tableOf(int64_t chapters, const std::shared_ptr<QVPageTableDelegate>& d = {}) {
  return QVEPageTable::alloc()->initWithDelegate_chapterCount(d, chapters);
}

}  // namespace

TEST(QVEPageTable, FreshTableIsEmpty) {
  auto t = tableOf(3);
  for (int64_t c = 0; c < 3; ++c) EXPECT_EQ(t->pageCountOfChapter_ofBook(c, nullptr), -1);
  EXPECT_EQ(t->totalPageCount(), 0);
  EXPECT_EQ(t->totalPageBeforeChapter(2), -1);
  EXPECT_FALSE(t->parsed());
  EXPECT_EQ(t->parsedChapterCount(), 0);
  EXPECT_FLOAT_EQ(t->parsedProgressWithBookWrapper(nullptr), 0.f);
}

TEST(QVEPageTable, CountsTotalsAndPageNumbers) {
  auto t = tableOf(3);
  const int64_t counts[] = {5, 0, 7};
  for (int64_t c = 0; c < 3; ++c) {
    EXPECT_FALSE(t->parsed());
    t->setPageCount_forChapter(counts[c], c);
  }
  EXPECT_TRUE(t->parsed());
  EXPECT_EQ(t->totalPageBeforeChapter(0), 0);
  EXPECT_EQ(t->totalPageBeforeChapter(1), 5);
  EXPECT_EQ(t->totalPageBeforeChapter(2), 5);
  EXPECT_EQ(t->totalPageBeforeChapter(3), 12);
  EXPECT_EQ(t->totalPageCount(), 13);

  const struct {
    int64_t n, chapter, page;
  } rows[] = {{0, 0, 0}, {4, 0, 4}, {5, 2, 0}, {11, 2, 6}, {12, 3, 0}, {-1, 0, 0}};
  for (const auto& r : rows) {
    auto idx = t->getReadingIndexFromTotalPageNumber(r.n);
    EXPECT_EQ(idx.chapterIndex, r.chapter) << r.n;
    EXPECT_EQ(idx.pageNum, r.page) << r.n;
    EXPECT_EQ(idx.type, 0);
  }

  // Turning pages skips the empty chapter both ways and stops at the ends.
  ReadingIndex r{};
  r.chapterIndex = 0;
  r.pageNum = 4;
  ASSERT_TRUE(t->getNextPageNumber_ofBook(&r, nullptr));
  EXPECT_EQ(r.chapterIndex, 2);
  EXPECT_EQ(r.pageNum, 0);
  ASSERT_TRUE(t->getPreviousPageNumber_ofBook(&r, nullptr));
  EXPECT_EQ(r.chapterIndex, 0);
  EXPECT_EQ(r.pageNum, 4);
  r.pageNum = 0;
  EXPECT_FALSE(t->getPreviousPageNumber_ofBook(&r, nullptr));
  r.chapterIndex = 2;
  r.pageNum = 6;
  EXPECT_FALSE(t->getNextPageNumber_ofBook(&r, nullptr));
  EXPECT_FALSE(t->getNextPageNumber_ofBook(nullptr, nullptr));

  EXPECT_TRUE(t->didParsedBeforeChapter(3));
  EXPECT_TRUE(t->didParsedToFlowPosition(QVFlowPositionMake(2, 0, 0)));
  EXPECT_FALSE(t->didParsedToFlowPosition(QVFlowPositionMake(3, 0, 0)));
}

TEST(QVEPageTable, PartlyCountedTable) {
  auto t = tableOf(4);
  t->setPageCount_forChapter(3, 0);
  t->setPageCount_forChapter(-1, 1);  // a chapter that could not be laid out
  EXPECT_EQ(t->totalPageBeforeChapter(2), 3);
  EXPECT_EQ(t->totalPageBeforeChapter(4), 3);  // the pages counted so far
  EXPECT_FALSE(t->didParsedBeforeChapter(3));
  EXPECT_FLOAT_EQ(t->parsedProgressWithBookWrapper(nullptr), 0.5f);
  EXPECT_EQ(t->getReadingIndexFromTotalPageNumber(7).chapterIndex, 2);
  // Out-of-range chapters are ignored.
  t->setPageCount_forChapter(9, 4);
  t->setPageCount_forChapter(9, -1);
  EXPECT_EQ(t->parsedChapterCount(), 2);
}

TEST(QVEPageTable, NumbersRoundTripAndStopAtNegative) {
  auto t = tableOf(4);
  t->setNumbers(NSArray::of({NSNumber::numberWithInt(3), NSNumber::numberWithInt(4),
                             NSNumber::numberWithInt(-1), NSNumber::numberWithInt(2)}));
  EXPECT_EQ(t->parsedChapterCount(), 2);
  EXPECT_FALSE(t->parsed());
  auto numbers = t->getNumbers();
  ASSERT_EQ(numbers->count(), 4u);
  const long long want[] = {3, 4, -1, -1};
  for (NSUInteger i = 0; i < 4; ++i) {
    EXPECT_EQ(numbers->objectAtIndexAs<NSNumber>(i)->longLongValue(), want[i]);
  }
  // A non-number ends the transfer like a negative.
  auto u = tableOf(3);
  u->setNumbers(NSArray::of({NSNumber::numberWithInt(1), "2"_ns, NSNumber::numberWithInt(3)}));
  EXPECT_EQ(u->parsedChapterCount(), 1);
  u->reset();
  EXPECT_EQ(u->parsedChapterCount(), 0);
  EXPECT_EQ(u->pageCountOfChapter_ofBook(0, nullptr), -1);
}

TEST(QVEPageTable, StepsAskTheDelegatesBook) {
  auto d = std::make_shared<BookDelegate>();
  auto book = CountedBook::alloc();
  book->counts = {2, 3};
  d->book = book;
  auto t = tableOf(2, d);
  // Not yet counted: the live book answers.
  EXPECT_EQ(t->pageCountOfChapter_ofBook(1, book), 3);
  t->parseNextSection();
  t->parseNextSection();
  EXPECT_EQ(book->broken, 2);
  EXPECT_TRUE(t->parsed());
  EXPECT_EQ(t->totalPageCount(), 6);

  auto loaded = tableOf(0, d);
  book->counts = {1, 1, 4};
  loaded->loadPageCountsFromBook();
  EXPECT_EQ(loaded->chapterCount(), 3);
  EXPECT_TRUE(loaded->parsed());
  EXPECT_EQ(loaded->totalPageCount(), 7);

  // The delegate is weak: once gone, a step stores 0 and moves on.
  auto orphan = tableOf(1, std::make_shared<BookDelegate>());
  EXPECT_EQ(orphan->bookWrapper(), nullptr);
  orphan->parseNextSection();
  EXPECT_EQ(orphan->pageCountOfChapter_ofBook(0, nullptr), 0);
}

TEST(QVEPageTable, ZeroChapterTableAnswersSafely) {
  auto t = tableOf(0);
  EXPECT_EQ(t->totalPageCount(), 0);
  EXPECT_EQ(t->totalPageBeforeChapter(3), 0);
  EXPECT_EQ(t->getReadingIndexFromTotalPageNumber(5).chapterIndex, 0);
  t->setPageCount_forChapter(1, 0);
  EXPECT_EQ(t->getNumbers()->count(), 0u);
}

TEST(QVEPageTable, NotificationsOnMainAndMutedWhileStopping) {
  auto t = tableOf(2);
  Heard heard(t);
  t->setStop(true);
  t->setPageCount_forChapter(1, 0);
  heard.drain();
  EXPECT_EQ(heard.change, 0);
  t->setStop(false);
  // Posted from another thread, heard on main once its queue runs.
  std::thread([&] { t->setPageCount_forChapter(1, 1); }).join();
  EXPECT_EQ(heard.finish, 0);
  heard.drain();
  EXPECT_EQ(heard.finish, 1);
  EXPECT_EQ(heard.change, 0);
  t->reset();
  heard.drain();
  EXPECT_EQ(heard.change, 1);
}

TEST(QVPageBreakEnv, StringForm) {
  auto env = QVPageBreakEnv::alloc()->initWithWidth_andHeight_andFontSize(1182, 1986, 51.0);
  EXPECT_EQ(env->stringRepresentation()->utf8(), "1182x1986@51.0");
  auto back = QVPageBreakEnv::alloc()->initWithString(env->stringRepresentation());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->pageWidth(), 1182u);
  EXPECT_EQ(back->pageHeight(), 1986u);
  EXPECT_DOUBLE_EQ(back->bodyFontSize(), 51.0);

  // One decimal: 28.25 prints as 28.2, so it does not come back equal.
  auto odd = QVPageBreakEnv::alloc()->initWithWidth_andHeight_andFontSize(10, 20, 28.25);
  EXPECT_EQ(odd->stringRepresentation()->utf8(), "10x20@28.2");
  EXPECT_NE(QVPageBreakEnv::fontSizeWithString(odd->stringRepresentation()), 28.25);
  EXPECT_FLOAT_EQ(static_cast<float>(QVPageBreakEnv::fontSizeWithString(
                      odd->stringRepresentation())),
                  28.2f);

  for (const char* bad : {"100x200", "100200@12.0", "1x2@3@4", "1x2x3@4.0"}) {
    EXPECT_EQ(QVPageBreakEnv::alloc()->initWithString(nsstr(bad)), nullptr) << bad;
  }
  EXPECT_EQ(QVPageBreakEnv::fontSizeWithString("100x200"_ns), 0);
  EXPECT_EQ(QVPageBreakEnv::fontSizeWithString(nullptr), 0);
  auto junk = QVPageBreakEnv::alloc()->initWithString("ax@b"_ns);
  ASSERT_NE(junk, nullptr);
  EXPECT_EQ(junk->pageWidth(), 0u);
}
