#include "Classes/EngineBridge/Header/QVTPageTable.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Classes/EngineBridge/BridgeTestUtil.h"
#include "Classes/EngineBridge/Header/QVTBookWrapper.h"
#include "Platform/Foundation/Header/RunLoop.h"

namespace {

using bridge_test::ns;

// A text book of fixed page sizes, no engine behind it.
class SizedBook : public QVTBookWrapper {
  NS_CLASS(SizedBook, QVTBookWrapper)
 public:
  std::vector<int64_t> ends;
  int nextCalls = 0;
  QVFlowPosition getNextPagePosition(const QVFlowPosition& p) override {
    ++nextCalls;
    if (p.chapterIndex == 0) return QVFlowPositionMake(1, 0, 0);
    for (int64_t e : ends)
      if (e > p.atomIndex) return QVFlowPositionMake(1, 0, e);
    return QVFlowPositionNone();
  }
  QVFlowPosition getPrevPagePosition(const QVFlowPosition& p) override {
    if (p.chapterIndex == 1 && p.atomIndex == 0) return QVFlowPositionMake(0, 0, 0);
    const int64_t at = p.chapterIndex > 1 ? ends.back() : p.atomIndex;
    int64_t start = 0;
    for (int64_t e : ends) {
      if (e >= at) break;
      start = e;
    }
    return QVFlowPositionMake(1, 0, start);
  }
};

struct BookDelegate : QVPageTableDelegate {
  Ref<QVBookWrapper> book;
  Ref<QVBookWrapper> pageTableGetBookWrapper() override { return book; }
};

class TextTable : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir.file("book.txt")) << std::string(12000, 'x');
    book = SizedBook::alloc();
    book->initWithHandle(nullptr);
    book->setFilePathAndUpdateSize(ns(dir.file("book.txt")));
    book->ends = {4000, 8100, 12000};
    delegate->book = book;
    table = QVTPageTable::alloc()->initWithDelegate(delegate);
  }
  void TearDown() override { RunLoop::main().runUntilIdle(); }
  static ReadingIndex idx(int64_t c, int64_t p) {
    ReadingIndex r;
    r.type = 2;
    r.chapterIndex = c;
    r.pageNum = p;
    return r;
  }
  static std::pair<int64_t, int64_t> pair(const ReadingIndex& r) { return {r.chapterIndex, r.pageNum}; }

  bridge_test::TempDir dir;
  Ref<SizedBook> book;
  std::shared_ptr<BookDelegate> delegate = std::make_shared<BookDelegate>();
  Ref<QVTPageTable> table;
};

TEST_F(TextTable, NewTable) {
  EXPECT_EQ(table->chapterCount(), 2);
  EXPECT_EQ(table->totalPageCount(), 2);
  EXPECT_EQ(table->pageCountOfChapter_ofBook(1, nullptr), -1);
  EXPECT_EQ(table->pageCountOfChapter_ofBook(0, nullptr), 1);
  EXPECT_EQ(table->pageCountOfChapter_ofBook(-3, nullptr), -1);
  EXPECT_EQ(table->pageCountOfChapter_ofBook(2, nullptr), 0);
  EXPECT_EQ(table->totalPageBeforeChapter(0), -1);
  EXPECT_EQ(table->totalPageBeforeChapter(1), 1);
  EXPECT_EQ(table->currentParseProgress(), 0u);
  EXPECT_EQ(table->parsedProgressWithBookWrapper(book), 0);
  EXPECT_FALSE(table->didParsedToFlowPosition(QVFlowPositionMake(1, 0, 0)));
  EXPECT_TRUE(table->didParsedToFlowPosition(QVFlowPositionMake(0, 0, 0)));
  EXPECT_EQ(table->offsetForPage(0), QVTPageTable::kNoPage);
}

TEST_F(TextTable, StepsUntilTenThousandBytesThenEnds) {
  table->parseNextSection();
  EXPECT_EQ(table->getNumbers()->count(), 4u);
  EXPECT_FALSE(table->parsed());
  EXPECT_EQ(table->currentParseProgress(), 12000u);
  EXPECT_EQ(book->nextCalls, 3) << "the step ends once it has moved 10,000 bytes";
  const std::vector<long long> offsets = {4000, 8100, 12000};
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(table->arrPageOffset()->objectAtIndexAs<NSNumber>(i)->longLongValue(), offsets[i]);
  EXPECT_FLOAT_EQ(table->parsedProgressWithBookWrapper(nullptr), 1.0f);

  // While incomplete, positions are offsets, clamped to the file.
  EXPECT_EQ(pair(table->getReadingIndexByPosition_bookWrapper(QVFlowPositionMake(1, 0, 5000), book)),
            std::make_pair(int64_t(-1), int64_t(5000)));
  EXPECT_EQ(pair(table->getReadingIndexByPosition_bookWrapper(QVFlowPositionMake(1, 0, 99999), book)),
            std::make_pair(int64_t(-1), int64_t(12000)));
  // The incomplete sizes round-trip through the page-info numbers.
  auto numbers = table->getNumbers();
  const std::vector<long long> want = {4000, 4100, 3900, -1};
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(numbers->objectAtIndexAs<NSNumber>(i)->longLongValue(), want[i]);
  auto copy = QVTPageTable::alloc()->initWithDelegate(delegate);
  copy->setNumbers(numbers);
  EXPECT_FALSE(copy->parsed());
  EXPECT_EQ(copy->offsetForPage(2), 8100u);

  // The next step finds no further page: complete, nothing added.
  table->parseNextSection();
  EXPECT_TRUE(table->parsed());
  EXPECT_EQ(table->pageCountOfChapter_ofBook(1, nullptr), 3);
  EXPECT_EQ(table->totalPageCount(), 5);
  EXPECT_EQ(table->totalPageBeforeChapter(0), 0);
  EXPECT_EQ(table->totalPageBeforeChapter(2), 4);
}

TEST_F(TextTable, CompleteTableAddresses) {
  table->parseNextSection();
  table->parseNextSection();
  ASSERT_TRUE(table->parsed());
  const struct {
    int64_t offset, page;
  } at[] = {{8100, 2}, {8099, 1}, {0, 0}, {3999, 0}, {4000, 1}, {12000, 3}};
  for (const auto& c : at) {
    const ReadingIndex r = table->getReadingIndexByPosition_bookWrapper(QVFlowPositionMake(1, 0, c.offset), book);
    EXPECT_EQ(pair(r), std::make_pair(int64_t(1), c.page)) << c.offset;
    EXPECT_EQ(r.type, 2);
  }
  EXPECT_EQ(table->offsetForPage(2), 8100u);
  EXPECT_EQ(table->offsetForPage(3), QVTPageTable::kNoPage);
  EXPECT_EQ(table->offsetForPage(-1), QVTPageTable::kNoPage);
  EXPECT_EQ(table->getPositionByReadingIndex_bookWrapper(idx(1, 1), book), QVFlowPositionMake(1, 0, 4000));
  EXPECT_EQ(table->getPositionByReadingIndex_bookWrapper(idx(1, 3), book), QVFlowPositionMake(2, 0, 0));
  EXPECT_EQ(table->getPositionByReadingIndex_bookWrapper(idx(0, 0), book), QVFlowPositionMake(0, 0, 0));
  EXPECT_EQ(table->getPositionByReadingIndex_bookWrapper(idx(-1, 77), book), QVFlowPositionMake(1, 0, 77));
  EXPECT_EQ(table->getPositionByReadingIndex_bookWrapper(idx(2, 0), book), QVFlowPositionNone());
  const ReadingIndex total = table->getReadingIndexFromTotalPageNumber(3);
  EXPECT_EQ(pair(total), std::make_pair(int64_t(1), int64_t(2)));
  EXPECT_EQ(total.type, 0);
  EXPECT_EQ(pair(table->getReadingIndexFromTotalPageNumber(0)), std::make_pair(int64_t(0), int64_t(0)));

  // From the last page on to the end page, and back from the end.
  ReadingIndex r = idx(1, 2);
  ASSERT_TRUE(table->getNextPageNumber_ofBook(&r, book));
  EXPECT_EQ(pair(r), std::make_pair(int64_t(1), int64_t(3)));
  EXPECT_EQ(table->getPositionByReadingIndex_bookWrapper(r, book), QVFlowPositionMake(2, 0, 0));
  EXPECT_FALSE(table->getNextPageNumber_ofBook(&r, book));
  r = idx(2, 0);
  ASSERT_TRUE(table->getPreviousPageNumber_ofBook(&r, book));
  EXPECT_EQ(pair(r), std::make_pair(int64_t(1), int64_t(2)));
  r = idx(1, 0);
  ASSERT_TRUE(table->getPreviousPageNumber_ofBook(&r, book));
  EXPECT_EQ(pair(r), std::make_pair(int64_t(0), int64_t(0)));
  EXPECT_FALSE(table->getPreviousPageNumber_ofBook(&r, book));
  ASSERT_TRUE(table->getNextPageNumber_ofBook(&r, book));
  EXPECT_EQ(pair(r), std::make_pair(int64_t(1), int64_t(0)));
  // An offset index turns into the page after the one holding it.
  r = idx(-1, 5000);
  ASSERT_TRUE(table->getNextPageNumber_ofBook(&r, book));
  EXPECT_EQ(pair(r), std::make_pair(int64_t(1), int64_t(2)));
  r = idx(-1, 5000);
  ASSERT_TRUE(table->getPreviousPageNumber_ofBook(&r, book));
  EXPECT_EQ(pair(r), std::make_pair(int64_t(1), int64_t(0)));
}

TEST_F(TextTable, MovesByOffsetWhileIncomplete) {
  ReadingIndex r = idx(0, 0);
  ASSERT_TRUE(table->getNextPageNumber_ofBook(&r, book));
  EXPECT_EQ(pair(r), std::make_pair(int64_t(-1), int64_t(0)));
  ASSERT_TRUE(table->getNextPageNumber_ofBook(&r, book));
  EXPECT_EQ(pair(r), std::make_pair(int64_t(-1), int64_t(4000)));
  ASSERT_TRUE(table->getPreviousPageNumber_ofBook(&r, book));
  EXPECT_EQ(pair(r), std::make_pair(int64_t(-1), int64_t(0)));
  ASSERT_TRUE(table->getPreviousPageNumber_ofBook(&r, book));
  EXPECT_EQ(pair(r), std::make_pair(int64_t(0), int64_t(0)));
  r = idx(-1, 12000);
  EXPECT_FALSE(table->getNextPageNumber_ofBook(&r, book)) << "no page after the end";
  r = idx(2, 0);
  ASSERT_TRUE(table->getPreviousPageNumber_ofBook(&r, book));
  EXPECT_EQ(pair(r), std::make_pair(int64_t(-1), int64_t(8100)));
  r = idx(1, 4);
  EXPECT_FALSE(table->getPreviousPageNumber_ofBook(&r, book));
  EXPECT_FALSE(table->getNextPageNumber_ofBook(nullptr, book));
}

TEST_F(TextTable, StoredNumbersChecked) {
  const auto numbers = [](std::vector<id> v) {
    auto a = NSMutableArray::array();
    for (const id& x : v) a->addObject(x);
    return a;
  };
  const auto n = [](long long v) -> id { return NSNumber::numberWithLongLong(v); };
  table->setBookFileSize(12000);
  table->setNumbers(numbers({n(4000), n(4100), n(3900)}));
  ASSERT_TRUE(table->parsed());
  ASSERT_EQ(table->pageCount(), 3);
  struct Case {
    const char* name;
    std::vector<id> values;
  } bad[] = {
      {"zero size", {n(4000), n(0), n(-1)}},
      {"negative", {n(-5), n(-1)}},
      {"past the file", {n(8000), n(4001)}},
      {"10^18", {n(1000000000000000000LL), n(1000000000000000000LL)}},
      {"real", {NSNumber::numberWithDouble(1.5), n(-1)}},
      {"not a number", {ns("12"), n(-1)}},
      {"complete short of the end", {n(4000), n(4000)}},
  };
  for (const Case& c : bad) {
    table->setNumbers(numbers(c.values));
    EXPECT_EQ(table->pageCount(), 3) << c.name;
    EXPECT_TRUE(table->parsed()) << c.name;
  }
  table->setNumbers(NSArray::array());
  EXPECT_EQ(table->pageCount(), 3);
  table->reset();
  EXPECT_EQ(table->pageCount(), 0);
  EXPECT_FALSE(table->parsed());
}

TEST_F(TextTable, StaleStepStoresNothing) {
  auto store = table->layOutNextSection(book);
  // Another step stored first: these pages would be counted twice.
  auto again = table->layOutNextSection(book);
  again();
  ASSERT_EQ(table->pageCount(), 3);
  store();
  EXPECT_EQ(table->pageCount(), 3);
  // Without a book nothing moves.
  delegate->book = nullptr;
  table->reset();
  table->parseNextSection();
  EXPECT_EQ(table->pageCount(), 0);
  EXPECT_FALSE(table->parsed());
}

}  // namespace
