#include "Classes/Reader/Header/QVEFictionPageTable.h"

#include <gtest/gtest.h>

#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReaderTestUtil.h"
#include "Platform/Foundation/Header/NSValue.h"

namespace {

// A serial copy whose chapters lay out into given page counts; it records
// what the table asks of it.
class SerialBook : public QVBookWrapper {
  NS_CLASS(SerialBook, QVBookWrapper)
 public:
  std::vector<int64_t> layout;
  std::vector<std::string> calls;
  int64_t getChapterCount() override { return static_cast<int64_t>(layout.size()); }
  int64_t breakBookIntoPages(int64_t c) override {
    calls.push_back("break " + std::to_string(c));
    return layout[c];
  }
  void clearChapterData(const Ref<NSString>& c) override { calls.push_back("clear " + c->utf8()); }
  bool redirectChapter_withPath(const Ref<NSString>& c, const Ref<NSString>& p) override {
    calls.push_back("redirect " + c->utf8() + " " + p->utf8());
    return true;
  }
};

struct Delegate : QVPageTableDelegate {
  Ref<QVBookWrapper> book;
  Ref<QVBookWrapper> pageTableGetBookWrapper() override { return book; }
};

Ref<NSArray> numbers(std::initializer_list<long long> v) {
  auto out = NSMutableArray::array();
  for (auto n : v) out->addObject(NSNumber::numberWithLongLong(n));
  return out;
}

Ref<QVEFictionPageTable> table(int64_t chapters, const std::shared_ptr<Delegate>& d = nullptr) {
  return QVEFictionPageTable::alloc()->initWithDelegate_chapterCount(d, chapters);
}

TEST(FictionPageTableTest, CountsAndTotalPageNumbers) {
  auto t = table(3);
  t->setNumbers(numbers({10, -1, 8}));
  EXPECT_FALSE(t->parsed());
  EXPECT_EQ(t->totalPageCount(), -1);
  EXPECT_EQ(t->pageCountOfChapter_ofBook(1, nullptr), -1);
  auto r = t->getReadingIndexFromTotalPageNumber(15);  // chapter 1 not counted yet
  EXPECT_EQ(r.chapterIndex, 1);
  EXPECT_EQ(r.pageNum, 0);
  EXPECT_TRUE(t->didParsedBeforeChapter(0));
  EXPECT_FALSE(t->didParsedBeforeChapter(2));
  EXPECT_TRUE(t->didParsedBeforeChapter(-1));
  EXPECT_FLOAT_EQ(t->parsedProgressWithBookWrapper(nullptr), 2.0f / 3);

  t->setPageCount_forChapter(12, 1);
  ASSERT_TRUE(t->parsed());
  EXPECT_EQ(t->totalPageCount(), 31);  // and the reader's own last page
  struct Case {
    int64_t total, chapter, page;
  } cases[] = {{0, 0, 0}, {9, 0, 9}, {10, 1, 0}, {21, 1, 11}, {22, 2, 0}, {30, 3, 0}, {99, 3, 0}};
  for (auto c : cases) {
    auto i = t->getReadingIndexFromTotalPageNumber(c.total);
    EXPECT_EQ(i.type, 0);
    EXPECT_EQ(i.chapterIndex, c.chapter) << c.total;
    EXPECT_EQ(i.pageNum, c.page) << c.total;
  }
  EXPECT_EQ(t->totalPageBeforeChapter(2), 22);
  EXPECT_EQ(t->totalPageBeforeChapter(3), 31);
  EXPECT_EQ(t->totalPageBeforeChapter(-1), -1);
  EXPECT_EQ(t->getNumbers()->count(), 3u);

  // A changed chapter list counts chapter 2 again.
  t->resetChapters(numbers({2}));
  EXPECT_FALSE(t->parsed());
  EXPECT_EQ(t->totalPageCount(), -1);
  EXPECT_EQ(t->totalPageBeforeChapter(2), -1);
  t->setPageCount_forChapter(9, 2);
  EXPECT_EQ(t->totalPageCount(), 32);
}

TEST(FictionPageTableTest, StepsPassOverEmptyChapters) {
  auto t = table(4);
  t->setNumbers(numbers({2, 0, 3, 1}));
  ReadingIndex i = ReadingIndexMake(2, 0, 1);
  ASSERT_TRUE(t->getNextPageNumber_ofBook(&i, nullptr));
  EXPECT_EQ(i.chapterIndex, 2);
  EXPECT_EQ(i.pageNum, 0);
  ASSERT_TRUE(t->getPreviousPageNumber_ofBook(&i, nullptr));
  EXPECT_EQ(i.chapterIndex, 0);
  EXPECT_EQ(i.pageNum, 1);
  i = ReadingIndexMake(2, 3, 0);
  EXPECT_FALSE(t->getNextPageNumber_ofBook(&i, nullptr));
  i = ReadingIndexMake(2, 0, 0);
  EXPECT_FALSE(t->getPreviousPageNumber_ofBook(&i, nullptr));
}

TEST(FictionPageTableTest, PaginationStepsOnThePaginatorsCopy) {
  auto d = std::make_shared<Delegate>();
  auto book = SerialBook::new_();
  book->layout = {4, 0, 6};
  d->book = book;
  auto t = table(3, d);
  for (int k = 0; k < 3; ++k) t->parseNextSection();
  EXPECT_TRUE(t->parsed());
  // A chapter that is not on the device keeps its placeholder page.
  EXPECT_EQ(t->pageCountOfChapter_ofBook(1, nullptr), 1);
  EXPECT_EQ(t->totalPageCount(), 12);
  EXPECT_EQ(book->calls[0], "clear 0");
  EXPECT_EQ(book->calls[1], "redirect 0 0");
  EXPECT_EQ(book->calls[2], "break 0");
  size_t before = book->calls.size();
  t->parseNextSection();  // nothing left
  EXPECT_EQ(book->calls.size(), before);
}

class SerialDataSourceTest : public reader_test::ReaderTest {};

TEST_F(SerialDataSourceTest, DownloadedChaptersAreReadAgainForTheirSerialOnly) {
  auto book = SerialBook::new_();
  book->layout = {3, 3};
  auto ds = ReadingViewDataSource::new_();
  ds->adoptBook_bookID_format(book, "F77"_ns, 3);
  auto ids = NSArray::arrayWithVector({"c1"_ns, "c2"_ns});
  ds->redirectChapters_withFictionId(ids, "other"_ns);
  EXPECT_TRUE(book->calls.empty());
  ds->redirectChapters_withFictionId(ids, "f77"_ns);
  EXPECT_EQ(book->calls,
            (std::vector<std::string>{"clear c1", "redirect c1 c1", "clear c2", "redirect c2 c2"}));
  // Not opened as a serial: a changed chapter list is not taken.
  auto model = ReadingFictionModel::alloc()->initWithBookID_fromWeb("F77"_ns, false);
  ds->setFictionDataModel(model);
  ds->resetFictionTocInfo(numbers({1}));
  EXPECT_FALSE(model->lastResetChapters());
}

}  // namespace
