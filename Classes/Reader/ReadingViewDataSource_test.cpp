#include "Classes/Reader/Header/ReadingViewDataSource.h"

#include <atomic>
#include <map>
#include <thread>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/EngineBridge/Header/QVFlowPosWrapper.h"
#include "Classes/Fonts/Header/FontManager.h"
#include "Classes/Reader/ReaderTestUtil.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"

using namespace reader_test;

namespace {

class FakeBook;

class FakeToc : public QVTocPointWrapper {
  NS_CLASS(FakeToc, QVTocPointWrapper)
 public:
  std::string title, anchor;
  int64_t depth = 0;
  QVFlowPosition dest;
  bool valid = true;
  std::vector<Ref<FakeToc>> children;
  bool saved = false;
  static Ref<FakeToc> make(const std::string& t, int64_t d, QVFlowPosition at, std::string a = "",
                           std::vector<Ref<FakeToc>> kids = {}) {
    auto p = FakeToc::new_();
    p->title = t;
    p->depth = d;
    p->dest = at;
    p->anchor = std::move(a);
    p->children = std::move(kids);
    return p;
  }
  Ref<NSString> getTitle() override { return nsstr(title); }
  QVFlowPosition getDestPosition() override { return dest; }
  Ref<NSString> getDestAnchor() override { return anchor.empty() ? nullptr : nsstr(anchor); }
  int64_t getDepth() override { return depth; }
  bool isContentValid() override { return valid; }
  int64_t getChildCount() override { return static_cast<int64_t>(children.size()); }
  Ref<QVTocPointWrapper> getChildByIndex(int64_t i) override {
    return i >= 0 && i < getChildCount() ? children[i] : nullptr;
  }
  bool removeChildByIndex(int64_t i) override {
    if (i < 0 || i >= getChildCount()) return false;
    children.erase(children.begin() + i);
    return true;
  }
  bool save() override { return saved = true; }
};

// A page that checks, while it renders, that the book's layout does not
// change under it.
class FakePage : public QVPageWrapper {
  NS_CLASS(FakePage, QVPageWrapper)
 public:
  Weak<FakeBook> book;
  CGRect laidOutIn;
  Ref<UIImage> renderPageWithColorMode_scale_bounds(uint64_t, double, CGRect) override;
  double aspectRatio() override { return 0.75; }
};

// A book of chapters with given page counts; a page's position is
// (chapter, page * 100, 0).
class FakeBook : public QVBookWrapper {
  NS_CLASS(FakeBook, QVBookWrapper)
 public:
  std::vector<int64_t> pages;
  std::map<int64_t, int64_t> chapterTypes;
  bool imageSegments = false;
  std::atomic<int> optionsSet{0};
  std::atomic<int> mixedRenders{0};
  std::mutex boxLock;
  CGRect box;
  std::vector<std::pair<int64_t, int64_t>> freed;

  std::string title;
  Ref<FakeToc> toc = FakeToc::new_();
  std::map<std::string, QVFlowPosition> anchors;
  bool buildsToc = false;
  Ref<QVTocPointWrapper> getTocRoot() override { return toc; }
  bool supportBuildTocRoot() override { return buildsToc; }
  QVFlowPosition getFlowPositionByChapterIndex_anchorName(int64_t, const Ref<NSString>& a) override {
    auto it = anchors.find(a->utf8());
    return it == anchors.end() ? QVFlowPositionNone() : it->second;
  }
  Ref<QVEBookMetaData> getBookInfo() override {
    auto meta = QVEBookMetaData::new_();
    meta->setTitle(nsstr(title));
    return meta;
  }
  int64_t getChapterCount() override { return static_cast<int64_t>(pages.size()); }
  int64_t getPageCountOfChapter(int64_t c) override {
    return c >= 0 && c < getChapterCount() ? pages[c] : 0;
  }
  bool isImageSegmentReflow() override { return imageSegments; }
  int64_t getChapterTypeByIndex(int64_t c) override {
    auto it = chapterTypes.find(c);
    return it == chapterTypes.end() ? 1 : it->second;
  }
  int64_t getPageNumberByPosition(const QVFlowPosition& p) override { return p.paraIndex / 100; }
  std::function<void()> duringStarts;
  Ref<NSArray> startFlowPostionOfPage(int64_t c) override {
    if (duringStarts) duringStarts();
    auto starts = NSMutableArray::array();
    for (int64_t i = 0; i < getPageCountOfChapter(c); ++i)
      starts->addObject(NSValue_QVFlowPosition::valueWithFlowPosition({c, i * 100, 0}));
    return starts;
  }
  QVFlowPosition getPositionByPageNumber_ofChapter(int64_t page, int64_t chapter) override {
    return {chapter, page * 100, 0};
  }
  void setParseOption_pageCrop_pageCropMirror(const Ref<QVParseOption>& option, CGRect, bool) override {
    std::lock_guard<std::mutex> lock(boxLock);
    box = option->pageBox();
    ++optionsSet;
  }
  CGRect currentBox() {
    std::lock_guard<std::mutex> lock(boxLock);
    return box;
  }
  Ref<QVPageWrapper> getPage_ofChapter(int64_t, int64_t) override {
    auto p = FakePage::new_();
    p->book = std::static_pointer_cast<FakeBook>(self());
    p->laidOutIn = currentBox();
    return p;
  }
  void freePageCache_ofChapter(int64_t page, int64_t chapter) override {
    std::lock_guard<std::mutex> lock(boxLock);
    freed.emplace_back(page, chapter);
    dispatch_semaphore_signal(freedSignal);
  }
  dispatch_semaphore_t freedSignal = dispatch_semaphore_create(0);
};

Ref<UIImage> FakePage::renderPageWithColorMode_scale_bounds(uint64_t, double, CGRect) {
  auto b = book.lock();
  for (int i = 0; i < 200; ++i)
    if (!(b->currentBox() == laidOutIn)) ++b->mixedRenders;
  return UIImage::new_();
}

class DataSourceTest : public ReaderTest {
 protected:
  // A data source over a fake book whose paginator's table is counted at
  // once from the book (no copy is opened).
  Ref<ReadingViewDataSource> make(int32_t format, std::vector<int64_t> pages, bool layOut = true,
                                  int32_t readingMode = 0) {
    book = FakeBook::new_();
    book->pages = std::move(pages);
    auto ds = ReadingViewDataSource::new_();
    PageBreakerHooks hooks;
    // Only contents page numbers open a copy (pagination is done by hand).
    copy = FakeBook::new_();
    hooks.openCopy = [this]() -> Ref<QVBookWrapper> {
      if (!copyOpens.load()) return nullptr;
      ++copiesOpened;
      return copy;
    };
    hooks.closeCopy = [this](const Ref<QVBookWrapper>&) { ++copiesClosed; };
    int64_t chapters = static_cast<int64_t>(book->pages.size());
    hooks.makeTable = [chapters](int64_t) -> Ref<QVPageTable> {
      return QVEPageTable::alloc()->initWithDelegate_chapterCount(nullptr, chapters);
    };
    ds->setPageBreakerHooks(hooks);
    auto setting = BookSetting::alloc()->initWithBookID_format("fake"_ns, format);
    if (readingMode) setting->setReadingMode(readingMode);
    ds->adoptBook_bookID_format(book, "fake"_ns, format);
    // Opening makes its own setting from the file; this one has the mode.
    if (readingMode) ds->bookSetting()->setReadingMode(readingMode);
    if (layOut) {
      ds->layoutWithFontSize_andRect(30, CGRectMake(0, 0, 1242, 2208));
      countAll(ds);
    }
    return ds;
  }
  void countAll(const Ref<ReadingViewDataSource>& ds) {
    auto table = as<QVEPageTable>(ds->pageTable());
    ASSERT_TRUE(table);
    auto numbers = NSMutableArray::array();
    for (auto n : book->pages) numbers->addObject(NSNumber::numberWithLongLong(n));
    table->setNumbers(numbers);
    ASSERT_TRUE(table->parsed());
  }
  static ReadingIndex at(int64_t chapter, int64_t page, int32_t type = 2) {
    return ReadingIndexMake(type, chapter, page);
  }
  Ref<FakeBook> book, copy;
  std::atomic<bool> copyOpens{false};
  std::atomic<int> copiesOpened{0}, copiesClosed{0};
};

TEST_F(DataSourceTest, IndexFunctions) {
  auto first = ReadingIndexFirstPage();
  EXPECT_EQ(first.type, 2);
  EXPECT_EQ(ReadingIndexForPage(7).chapterIndex, 7);
  EXPECT_TRUE(ReadingIndexEqual(ReadingIndexNone(), at(0, 0, 0)));
  // Two reflow positions on the same PDF page but elsewhere on it are equal.
  ReadingIndex a = at(-1, 0), b = at(-1, 0);
  a.flowPos = {5, 3, 9};
  b.flowPos = {5, 8, 1};
  EXPECT_TRUE(ReadingIndexEqual(a, b));
  b.flowPos = {6, 3, 9};
  EXPECT_FALSE(ReadingIndexEqual(a, b));
  for (int t = -1; t <= 7; ++t)
    EXPECT_EQ(ReadingIndexTypeHasPageImage(t), t == 2 || t == 4 || t == 5 || t == 6) << t;
}

TEST_F(DataSourceTest, TypeRulesOfAnEpub) {
  auto ds = make(3, {10, 12, 8});
  struct Case {
    ReadingIndex in;
    int32_t type;
    int64_t chapter;
  } cases[] = {
      {at(-1, 0), 0, -1}, {at(0, 0), 1, 0},  {at(0, 5), 2, 0},  {at(0, 10), 0, 0},
      {at(1, -1), 0, 1},  {at(2, 7), 2, 2},  {at(3, 0), 3, 3},  {at(3, 1), 0, 3},
      {at(9, 0, 3), 3, 3},
  };
  for (const auto& c : cases) {
    auto out = ds->getIndexType(c.in);
    EXPECT_EQ(out.type, c.type) << c.in.chapterIndex << "/" << c.in.pageNum;
    EXPECT_EQ(out.chapterIndex, c.chapter) << c.in.chapterIndex << "/" << c.in.pageNum;
  }
  EXPECT_TRUE(ds->customLastPage());
  EXPECT_TRUE(ds->firstPageIsCover());
  EXPECT_FALSE(ds->customFirstPage());
  EXPECT_TRUE(ds->indexHasNoPage(ds->getBookEndIndex()));
  // Positions and indexes turn into each other.
  auto i = ds->getReadingIndexWithFlowPos({1, 300, 4});
  EXPECT_EQ(i.chapterIndex, 1);
  EXPECT_EQ(i.pageNum, 3);
  EXPECT_EQ(ds->getPositionByPageNumber(i).paraIndex, 300);

  book->chapterTypes = {{1, 2}, {2, 6}};
  EXPECT_TRUE(ds->isFullScreenPage(at(1, 0)));
  EXPECT_FALSE(ds->isFullScreenPage(at(1, 0, 0)));
  EXPECT_TRUE(ds->isFullScreenSpreadPage(at(2, 0)));
  EXPECT_FALSE(ds->isFullScreenSpreadPage(at(1, 0)));
}

TEST_F(DataSourceTest, SerialChaptersTakeTheirModelsType) {
  auto db = BookManagerDB::getDatabaseObject();
  ASSERT_TRUE(db->executeUpdate(
      "insert into BookInfo (BookID,ContentType,Format,BookType,Owner) values ('fake','full',3,2,'')"_ns));
  hub->bookManager()->initBooks();
  auto model = ReadingFictionModel::alloc()->initWithBookID_fromWeb("fake"_ns, false);
  model->setChapterOnLocal(0, true);
  model->setChapterDirty(1, true);
  model->setChapterNeedBuy(2, true);
  model->setChapterNeedBuy(1, true);  // stale comes first
  auto ds = make(3, {10, 12, 8, 3});
  // A serial's flags come from opening; the data source is told here.
  ds->setFictionDataModel(model);
  EXPECT_EQ(ds->readingIndexTypeOfFiction(at(0, 0)), 0);  // not opened as a serial
  Ref<NSString> error;
  // Opening a serial needs no file; this one has no chapter list, so the
  // bridge opens nothing, after the record was read.
  EXPECT_FALSE(ds->loadBookWithID_path_error("fake"_ns, "/nowhere"_ns, &error));
  EXPECT_FALSE(error);
  EXPECT_TRUE(ds->isFiction());
  ds->adoptBook_bookID_format(book, "fake"_ns, 3);
  ds->layoutWithRect(CGRectMake(0, 0, 100, 100));
  countAll(ds);
  struct Case {
    ReadingIndex in;
    int32_t type;
  } cases[] = {{at(0, 0), 2}, {at(1, 4), 6}, {at(2, 0), 5}, {at(3, 1), 4}, {at(4, 0), 3}};
  for (const auto& c : cases) EXPECT_EQ(ds->getIndexType(c.in).type, c.type) << c.in.chapterIndex;
  EXPECT_FALSE(ds->firstPageIsCover());
  // A changed chapter list reaches the model and the paginator, which is
  // running again afterwards.
  auto changed = NSArray::arrayWithVector({NSNumber::numberWithInt(1)});
  ds->resetFictionTocInfo(changed);
  EXPECT_EQ(model->lastResetChapters(), changed);
  EXPECT_TRUE(ds->pageTable());
}

TEST_F(DataSourceTest, TypeRulesOfFixedAndTextBooks) {
  auto one = make(2, {1});
  EXPECT_EQ(one->getIndexType(at(0, 0)).type, 1);  // the first page before the end
  auto pdf = make(2, {1, 1, 1, 1, 1});
  EXPECT_EQ(pdf->getIndexType(at(-1, 0)).type, 0);
  EXPECT_EQ(pdf->getIndexType(at(2, 0)).type, 2);
  auto last = pdf->getIndexType(at(4, 0));
  EXPECT_EQ(last.type, 3);
  EXPECT_EQ(last.chapterIndex, 4);
  EXPECT_FALSE(pdf->customLastPage());
  EXPECT_FALSE(pdf->indexHasNoPage(last));  // still rendered
  EXPECT_TRUE(pdf->sourcePageHasTitleAndPageNumber());
  EXPECT_EQ(pdf->getReadingIndexWithFlowPos({3, 0, 0}).chapterIndex, 2);
  EXPECT_EQ(pdf->getReadingIndexWithFlowPos({0, 0, 0}).chapterIndex, 0);

  // Plain text: zones, before its page table exists.
  auto txt = make(1, {}, false);
  book->setFilePathAndUpdateSize(nullptr);
  EXPECT_TRUE(txt->customFirstPage());
  EXPECT_EQ(txt->getIndexType(at(0, 0)).type, 1);
  EXPECT_EQ(txt->getIndexType(at(2, 0)).type, 3);
  EXPECT_EQ(txt->getIndexType(at(-1, 0)).type, 3);  // offset at the (empty) file's end
  EXPECT_EQ(txt->getIndexType(at(1, 40)).type, 2);
}

TEST_F(DataSourceTest, StepsAndNumbersOverAPaginatedBook) {
  auto ds = make(3, {10, 12, 8});
  // The count takes in the reader's own last page; the numbers leave out
  // the cover and that page.
  EXPECT_EQ(ds->getPageCount(), 31u);
  EXPECT_EQ(ds->getPageCountForDisplay(), 29u);
  auto i = ds->getIndexType(ReadingIndexFirstPage());
  EXPECT_EQ(i.type, 1);
  uint64_t walked = 1;
  std::vector<ReadingIndex> seen{i};
  for (;;) {
    auto next = ds->getNextIndexByIndex(i);
    if (next.type == 0) break;
    if (next.type == 3) {
      EXPECT_EQ(next.chapterIndex, 3);
      EXPECT_EQ(ds->getNextIndexByIndex(next).type, 0);
      seen.push_back(next);
      ++walked;
      break;
    }
    i = next;
    seen.push_back(i);
    ++walked;
  }
  EXPECT_EQ(walked, ds->getPageCount());
  for (size_t k = seen.size() - 1; k > 0; --k) {
    auto prev = ds->getPrveIndexByIndex(seen[k]);
    EXPECT_TRUE(ReadingIndexEqual(prev, seen[k - 1])) << k;
  }
  EXPECT_EQ(ds->getPrveIndexByIndex(seen[0]).type, 0);

  // The cover carries no number; the next page is "1".
  EXPECT_EQ(ds->getPageNumberStringByIndex(seen[0])->utf8(), "");
  EXPECT_EQ(ds->getPageNumberStringByIndex(seen[1])->utf8(), "1");
  EXPECT_EQ(ds->getPageNumberAndTotalPageStringByIndex(at(1, 2))->utf8(), "12 / 29");
  EXPECT_EQ(ds->getPageNumberStringByIndex(ds->getBookEndIndex())->utf8(), "");
  EXPECT_EQ(ds->getTotalPageNumberByPosition({2, 300, 0}), 25);
  EXPECT_EQ(ds->getParseProgressString()->utf8(), "");
  EXPECT_FALSE(ds->isOddPageNumber(at(1, 0)));  // page 10 of the book
  EXPECT_TRUE(ds->isOddPageNumber(at(1, 1)));

  struct Percent {
    double p;
    int64_t chapter, page;
    int32_t type;
  } jumps[] = {{0, 0, 0, 1}, {0.000001, 0, 0, 1}, {0.999995, 3, 0, 3}, {1, 3, 0, 3}, {0.5, 1, 5, 2},
               {0.3, 0, 9, 2}};
  for (auto j : jumps) {
    auto r = ds->getIndexByPercent(j.p);
    EXPECT_EQ(r.type, j.type) << j.p;
    EXPECT_EQ(r.chapterIndex, j.chapter) << j.p;
    EXPECT_EQ(r.pageNum, j.page) << j.p;
  }
  EXPECT_EQ(ds->getPercentForReadingIndex(at(0, 0)), 0);
  EXPECT_EQ(ds->getPercentForReadingIndex(at(2, 7)), 1);
  EXPECT_DOUBLE_EQ(ds->getPercentForReadingIndex(at(1, 0)), 10.0 / 30);
  EXPECT_EQ(ds->getPercentForReadingIndex(ds->getBookEndIndex()), 1);

  // Near the end: fewer than 26 numbered pages left, or 95 per cent.
  EXPECT_TRUE(ds->isReadingIndexNearBookEnd(at(0, 4)));  // 29 - 4 = 25
  EXPECT_FALSE(ds->isReadingIndexNearBookEnd(at(0, 3)));
}

TEST_F(DataSourceTest, BeforePagination) {
  auto ds = make(3, {10, 12, 8}, false);
  EXPECT_EQ(ds->getPageCount(), 0u);
  // No page table yet: every page is accepted, nothing is numbered.
  EXPECT_EQ(ds->getIndexType(at(1, 50)).type, 2);
  EXPECT_EQ(ds->getIndexByPercent(0.5).type, 0);
  EXPECT_EQ(ds->getIndexByPercent(0).type, 0);
  ds->layoutWithRect(CGRectMake(0, 0, 100, 100));
  EXPECT_FALSE(ds->isTotalPageReady());
  EXPECT_EQ(ds->getIndexByPercent(0.7).type, 0);
  EXPECT_DOUBLE_EQ(ds->getPercentForReadingIndex(at(1, 2)), 1.0 / 3);
  EXPECT_EQ(ds->getPageNumberAndTotalPageStringByIndex(at(0, 2))->utf8(),
            ds->getPageNumberStringByIndex(at(0, 2))->utf8());
  EXPECT_FALSE(ds->isReadingIndexNearBookEnd(at(2, 7)));
}

TEST_F(DataSourceTest, SavedPositions) {
  auto ds = make(3, {10, 12, 8});
  ds->saveReadingIndex(at(1, 4));
  EXPECT_EQ(ds->getSavedFlowPosition().paraIndex, 400);
  ds->saveReadingIndex(ReadingIndexNone());
  EXPECT_EQ(ds->getSavedFlowPosition().paraIndex, 400);
  auto back = ds->getSaveReadingIndex();
  EXPECT_EQ(back.chapterIndex, 1);
  EXPECT_EQ(back.pageNum, 4);
  ds->saveReadingIndex(ds->getBookEndIndex());
  EXPECT_EQ(ds->getSavedFlowPosition().chapterIndex, 3);
  ds->saveReadingIndex(at(2, 3, 4));  // a chapter still to download: its start
  EXPECT_EQ(ds->getSavedFlowPosition().chapterIndex, 2);
  EXPECT_EQ(ds->getSavedFlowPosition().paraIndex, 0);

  // The two-place history.
  auto place = [&](int64_t chapter, int64_t page) {
    ds->saveReadingIndex(at(chapter, page));
    ds->addSaveReadingIndexToArray();
  };
  auto entries = [&] {
    std::vector<int64_t> out;
    for (const id& o : *ds->readingIndexArray()) out.push_back(as<RefContent>(o)->flowPos().paraIndex);
    return out;
  };
  place(0, 1);
  place(0, 1);
  EXPECT_EQ(entries(), (std::vector<int64_t>{100}));
  EXPECT_EQ(ds->curIndexInArray(), 0);
  place(0, 2);
  EXPECT_EQ(entries(), (std::vector<int64_t>{100, 200}));
  EXPECT_EQ(ds->curIndexInArray(), 1);
  place(0, 3);  // replaces the older place
  EXPECT_EQ(entries(), (std::vector<int64_t>{300, 200}));
  EXPECT_EQ(ds->curIndexInArray(), 0);
  place(0, 4);
  EXPECT_EQ(entries(), (std::vector<int64_t>{300, 400}));
  EXPECT_FALSE(ds->copyTempReadingIndexToSaveAt(2));
  EXPECT_FALSE(ds->copyTempReadingIndexToSaveAt(-1));
  EXPECT_TRUE(ds->copyTempReadingIndexToSaveAt(0));
  EXPECT_EQ(ds->getSavedFlowPosition().paraIndex, 300);
  EXPECT_EQ(ds->curIndexInArray(), 0);
  ds->clearReadingIndexArray();
  EXPECT_FALSE(ds->copyTempReadingIndexToSaveAt(0));

  auto reflow = make(2, {1, 1, 1}, false, 1);
  reflow->saveReadingIndex(ReadingIndexMake(3, 0, 0));
  EXPECT_EQ(reflow->getSavedFlowPosition().chapterIndex, 4);
}

TEST_F(DataSourceTest, LayoutGivesThePaginatorTheContentBox) {
  QVEBridgeServices services;
  services.readingEdgeInsets = [] { return UIEdgeInsets{20, 20, 20, 20}; };
  QVEBridgeServices::install(services);
  auto ds = make(3, {3, 3}, false);
  int will = 0, did = 0;
  auto center = NSNotificationCenter::defaultCenter();
  auto t1 = center->addObserverForName_object_queue_usingBlock(
      nsstr(kNotifyWillRelayoutText), nullptr, nullptr, [&](const Ref<NSNotification>&) { ++will; });
  auto t2 = center->addObserverForName_object_queue_usingBlock(
      nsstr(kNotifyDidRelayoutText), nullptr, nullptr, [&](const Ref<NSNotification>&) {
        ++did;
        EXPECT_TRUE(ds->pageTable());
      });
  ds->layoutWithFontSize_andRect(24, CGRectMake(0, 0, 768, 1024));
  auto env = ds->currentPageBreakEnv();
  EXPECT_EQ(env->pageWidth(), 728u);
  EXPECT_EQ(env->pageHeight(), 984u);
  EXPECT_EQ(env->bodyFontSize(), 24);
  ds->layoutWithRect(CGRectMake(0, 0, 400, 600));
  EXPECT_EQ(ds->curFontSize(), 24);
  EXPECT_EQ(ds->currentPageBreakEnv()->pageWidth(), 360u);
  EXPECT_EQ(book->currentBox(), CGRectMake(0, 0, 400, 600));
  EXPECT_EQ(will, 2);
  EXPECT_EQ(did, 2);
  center->removeObserver(t1);
  center->removeObserver(t2);
  QVEBridgeServices::install({});
}

TEST_F(DataSourceTest, FontChangesRepaginate) {
  auto ds = make(3, {3, 3});
  int before = app_fonts::FontManager::sharedManager()->reloadCount();
  ds->resetFontFamilyAndRestartPageBreak();
  EXPECT_EQ(app_fonts::FontManager::sharedManager()->reloadCount(), before + 1);
  // The tables were cleared and the current one is paginated afresh.
  EXPECT_TRUE(ds->pageBreaker()->tableForEnv(ds->currentPageBreakEnv()));
  EXPECT_FALSE(ds->isTotalPageReady());
}

TEST_F(DataSourceTest, PagesAndImages) {
  auto ds = make(3, {3, 3});
  bool error = false;
  EXPECT_FALSE(ds->getImageByIndex_scale_bounds_isError(ds->getBookEndIndex(), 1, CGRectZero, &error));
  EXPECT_TRUE(error);
  EXPECT_FALSE(ds->getImageByIndex_scale_bounds_isError(ReadingIndexNone(), 1, CGRectZero, &error));
  EXPECT_TRUE(error);
  EXPECT_TRUE(ds->getImageByIndex_scale_bounds_isError(at(0, 0, 1), 1, CGRectZero, &error));
  EXPECT_FALSE(error);
  EXPECT_EQ(ds->getPageAspectRatioForIndex(at(1, 1)), 0.75);

  // Releases run in the background, for page kinds that have images only,
  // while the engines run: a suite before may have stopped them.
  ASSERT_TRUE(DocKernelAdapter::initialize(nsstr(SORVEL_BINARY_DIR)));
  for (int32_t t : {1, 3, 0, 2, 5}) ds->clearPageByReadingIndex(at(1, 2, t));
  for (int k = 0; k < 2; ++k) dispatch_semaphore_wait(book->freedSignal, DISPATCH_TIME_FOREVER);
  EXPECT_TRUE(DocKernelAdapter::destroy());
  std::lock_guard<std::mutex> lock(book->boxLock);
  EXPECT_EQ(book->freed, (std::vector<std::pair<int64_t, int64_t>>{{2, 1}, {2, 1}}));
}

// Renders on another thread while the main thread relays out 200 times:
// a page is always drawn with the layout it was made in.
TEST_F(DataSourceTest, RendersNeverSeeAnotherLayout) {
  auto ds = make(3, {5, 5});
  std::atomic<bool> done{false};
  std::thread renderer([&] {
    while (!done.load()) (void)ds->getImageByIndex_scale_bounds_isError(at(0, 2), 1, CGRectZero, nullptr);
  });
  for (int i = 0; i < 200; ++i)
    ds->layoutWithFontSize_andRect(20 + i % 5, CGRectMake(0, 0, 300 + i, 400 + i));
  done = true;
  renderer.join();
  EXPECT_EQ(book->mixedRenders.load(), 0);
  EXPECT_GE(book->optionsSet.load(), 201);
}

TEST_F(DataSourceTest, ABookWithoutContents) {
  auto ds = make(3, {3, 3});
  EXPECT_FALSE(ds->supportChapter());
  EXPECT_EQ(ds->getChapterIndexByCompareFlowPosition({1, 0, 0}), -1);
  EXPECT_EQ(ds->getChapterNameByChapterIndex(0)->utf8(), "");
  bool hidden = true;
  EXPECT_FALSE(ds->getChapterNameByPageNumber_hideOnChapterStart_isHidden(at(1, 1), true, &hidden));
  EXPECT_FALSE(hidden);
  EXPECT_EQ(ds->getNextChapterByIndex(at(0, 1)).type, 0);
  bool called = false;
  ds->asyncGetTocPageNumberWithCompletion([&](bool ok, const Ref<NSArray>& numbers) {
    called = true;
    EXPECT_TRUE(ok);
    EXPECT_FALSE(numbers);
  });
  EXPECT_TRUE(called);
}

class ContentsTest : public DataSourceTest {
 protected:
  // A, B (with B1 and B2 at anchors inside chapter 1), C.
  Ref<ReadingViewDataSource> makeWithContents(bool layOut = true) {
    auto ds = make(3, {10, 12, 8}, false);
    book->toc->children = {FakeToc::make("A", 1, {0, 0, 0}),
                           FakeToc::make("B", 1, {1, 0, 0}, "",
                                         {FakeToc::make("B1", 2, {1, 0, 0}, "b1"),
                                          FakeToc::make("B2", 2, {1, 0, 0}, "b2")}),
                           FakeToc::make("C", 1, {2, 0, 0})};
    book->anchors = {{"b1", {1, 250, 0}}, {"b2", {1, 650, 0}}};
    copy->pages = book->pages;
    copy->anchors = book->anchors;
    if (layOut) {
      ds->layoutWithRect(CGRectMake(0, 0, 300, 400));
      countAll(ds);
    }
    return ds;
  }
};

TEST_F(ContentsTest, EntriesAndLookups) {
  auto ds = makeWithContents();
  ASSERT_EQ(ds->getChapterCount(), 5);
  EXPECT_EQ(ds->getChapterNameByChapterIndex(3)->utf8(), "B2");
  EXPECT_EQ(ds->getChapterDepthByChapterIndex(2), 2);
  auto top = ds->topLevelChapters();
  ASSERT_EQ(top->count(), 3u);
  EXPECT_EQ(as<NSNumber>(top->objectAtIndex(2))->longLongValue(), 4);
  Ref<NSString> anchor;
  EXPECT_EQ(ds->getFlowPositionByChapterIndex_anchor(2, &anchor).paraIndex, 250);
  EXPECT_EQ(anchor->utf8(), "b1");
  EXPECT_EQ(ds->getFlowPositionByChapterIndex_anchor(2, nullptr).paraIndex, 0);
  EXPECT_EQ(ds->getFlowPositionByChapterIndex_anchor(9, &anchor).chapterIndex, -1);

  struct Case {
    QVFlowPosition pos;
    int64_t byCompare, byChapter;
  } cases[] = {{{0, 0, 0}, 0, 0},   {{0, 500, 0}, 0, 0}, {{1, 100, 0}, 1, 1},
               {{1, 300, 0}, 2, 2}, {{1, 700, 0}, 3, 3}, {{2, 100, 0}, 4, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(ds->getChapterIndexByCompareFlowPosition(c.pos), c.byCompare) << c.pos.paraIndex;
    EXPECT_EQ(ds->getChapterIndexByFlowPosition(c.pos), c.byChapter) << c.pos.paraIndex;
  }
  EXPECT_EQ(ds->getChapterIndexByPageNumber(at(1, 3)), 2);
  EXPECT_EQ(ds->getChapterIndexByPageNumber(ds->getBookEndIndex()), 4);

  // Header titles: a page that starts a chapter whose entry points there
  // leaves the title to the page.
  bool hidden = false;
  EXPECT_FALSE(ds->getChapterNameByPageNumber_hideOnChapterStart_isHidden(at(1, 0), true, &hidden));
  EXPECT_TRUE(hidden);
  EXPECT_EQ(ds->getChapterNameByPageNumber_hideOnChapterStart_isHidden(at(1, 0), false, &hidden)->utf8(), "B");
  EXPECT_FALSE(hidden);
  EXPECT_EQ(ds->getChapterNameByPageNumber_hideOnChapterStart_isHidden(at(1, 3), true, &hidden)->utf8(), "B1");
  EXPECT_FALSE(hidden);

  // Entry page numbers, counted on a copy of the book: an anchor inside a
  // page gives the page that holds it.
  EXPECT_EQ(ds->getChapterPageStringByChapterIndex(2)->utf8(), "12");  // the cover has none
  copyOpens = true;
  std::atomic<bool> done{false};
  std::vector<long long> got;
  ds->asyncGetTocPageNumberWithCompletion([&](bool ok, const Ref<NSArray>& numbers) {
    EXPECT_TRUE(ok);
    EXPECT_FALSE(NSThread::isMainThread());
    for (const id& n : *numbers) got.push_back(as<NSNumber>(n)->longLongValue());
    done = true;
  });
  while (!done.load()) std::this_thread::yield();
  EXPECT_EQ(got, (std::vector<long long>{0, 10, 12, 16, 22}));
  ds->pageBreaker()->waitUntilIdle();
  EXPECT_EQ(copiesOpened.load(), 1);
  EXPECT_EQ(copiesClosed.load(), 1);
  // A copy that cannot be opened answers NO.
  copyOpens = false;
  done = false;
  ds->asyncGetTocPageNumberWithCompletion([&](bool ok, const Ref<NSArray>& numbers) {
    EXPECT_FALSE(ok);
    EXPECT_FALSE(numbers);
    done = true;
  });
  while (!done.load()) std::this_thread::yield();
}

// A relayout or a close while the numbers are counted: the answer is NO,
// never the numbers of the layout that was replaced.
TEST_F(ContentsTest, ACountOutlivedByItsLayoutIsDropped) {
  for (bool closing : {false, true}) {
    auto ds = makeWithContents();
    copyOpens = true;
    auto started = dispatch_semaphore_create(0), resume = dispatch_semaphore_create(0);
    std::atomic<bool> once{false};
    copy->duringStarts = [&] {
      if (once.exchange(true)) return;
      dispatch_semaphore_signal(started);
      dispatch_semaphore_wait(resume, DISPATCH_TIME_FOREVER);
    };
    std::atomic<int> answers{0};
    std::atomic<bool> finished{true};
    ds->asyncGetTocPageNumberWithCompletion([&](bool ok, const Ref<NSArray>& numbers) {
      finished = ok || numbers;
      ++answers;
    });
    dispatch_semaphore_wait(started, DISPATCH_TIME_FOREVER);
    std::thread closer;
    if (closing) {
      // The close waits for the count; it clears the tables first.
      auto table = ds->pageTable();
      closer = std::thread([&] { ds->closeBook(); });
      while (table->parsed()) std::this_thread::yield();
    } else {
      ds->layoutWithRect(CGRectMake(0, 0, 320, 480));
    }
    dispatch_semaphore_signal(resume);
    if (closer.joinable()) closer.join();
    ds->pageBreaker()->waitUntilIdle();
    EXPECT_EQ(answers.load(), 1) << closing;
    EXPECT_FALSE(finished.load()) << closing;
    copy->duringStarts = nullptr;
  }
}

TEST_F(ContentsTest, ChapterSteps) {
  auto ds = makeWithContents();
  struct Case {
    ReadingIndex from;
    int64_t nextChapter, nextPage, prevChapter, prevPage;
    int32_t prevType;
  } cases[] = {
      {at(0, 9), 1, 0, 0, 0, 1},   // the last page of A goes to B, not past it
      {at(1, 0), 1, 2, 0, 0, 1},   // B's first page: back to A
      {at(1, 5), 1, 6, 1, 2, 2},   // in B1: back to its start
      {at(2, 3), -1, 0, 2, 0, 2},  // in C, the last entry
  };
  for (const auto& c : cases) {
    auto n = ds->getNextChapterByIndex(c.from);
    if (c.nextChapter < 0) {
      EXPECT_EQ(n.type, 0);
    } else {
      EXPECT_EQ(n.chapterIndex, c.nextChapter) << c.from.chapterIndex << "/" << c.from.pageNum;
      EXPECT_EQ(n.pageNum, c.nextPage) << c.from.chapterIndex << "/" << c.from.pageNum;
    }
    auto p = ds->getPrveChapterByIndex(c.from);
    EXPECT_EQ(p.type, c.prevType) << c.from.chapterIndex << "/" << c.from.pageNum;
    EXPECT_EQ(p.chapterIndex, c.prevChapter) << c.from.chapterIndex << "/" << c.from.pageNum;
    EXPECT_EQ(p.pageNum, c.prevPage) << c.from.chapterIndex << "/" << c.from.pageNum;
  }
  EXPECT_EQ(ds->getPrveChapterByIndex(at(0, 0, 1)).type, 0);
  auto fromEnd = ds->getPrveChapterByIndex(ds->getBookEndIndex());
  EXPECT_EQ(fromEnd.chapterIndex, 2);
  EXPECT_EQ(ds->getNextChapterByIndex(ds->getBookEndIndex()).type, 0);
}

TEST_F(ContentsTest, DisabledEntriesAndTheGeneratedCatalog) {
  auto ds = makeWithContents(false);
  book->toc->children[2]->valid = false;
  EXPECT_FALSE(ds->getChapterIsEnable(4));
  EXPECT_EQ(ds->getIndexByChapterIndex(4).type, 0);
  // Before pagination an entry's page is only given when asked for anyway.
  EXPECT_EQ(ds->getIndexByChapterIndex_parsedOnly(1, true).type, 0);
  EXPECT_EQ(ds->getIndexByChapterIndex(1).chapterIndex, 1);
  bool answered = false;
  ds->asyncGetTocPageNumberWithCompletion([&](bool ok, const Ref<NSArray>& numbers) {
    answered = true;
    EXPECT_FALSE(ok);
    EXPECT_FALSE(numbers);
  });
  EXPECT_TRUE(answered);

  EXPECT_FALSE(ds->deleteCatalogByIndex(0));  // not a generated catalog
  book->buildsToc = true;
  int notices = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      nsstr(kNotifyCatalogChange), ds, nullptr, [&](const Ref<NSNotification>&) { ++notices; });
  EXPECT_TRUE(ds->deleteCatalogByIndex(0));
  EXPECT_TRUE(book->toc->saved);
  EXPECT_EQ(ds->getChapterCount(), 4);
  EXPECT_EQ(ds->getChapterNameByChapterIndex(0)->utf8(), "B");
  EXPECT_EQ(notices, 0);  // posted from the main queue
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(notices, 1);
  EXPECT_FALSE(ds->deleteCatalogByIndex(9));
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

// The generated first page of a plain-text book, on a phone and a tablet.
TEST_F(DataSourceTest, GeneratedTitlePage) {
  struct Profile {
    const char* name;
    double scale;
    CGRect rect;
  } profiles[] = {{"iphone6plus", 3, CGRectMake(0, 0, 1242, 2208)},
                  {"ipad", 2, CGRectMake(0, 0, 1536, 2048)}};
  std::filesystem::create_directories(SORVEL_BINARY_DIR "/snapshots/reader");
  for (const auto& p : profiles) {
    UIGraphicsSetMainScreenScale(p.scale);
    auto ds = make(1, {}, false);
    book->title = "The Voyage of the Pequod, a Long Title That Wraps Onto Several Lines";
    ds->layoutWithRect(p.rect);
    bool error = true;
    auto image = ds->getImageByIndex_scale_bounds_isError(at(0, 0, 1), 1, CGRectZero, &error);
    ASSERT_TRUE(image) << p.name;
    EXPECT_FALSE(error);
    EXPECT_EQ(image->size().width * image->scale(), p.rect.size.width);
    EXPECT_EQ(image->size().height * image->scale(), p.rect.size.height);
    auto png = UIImagePNGRepresentation(image);
    ASSERT_TRUE(png);
    png->writeToFile_atomically(
        nsstr(std::string(SORVEL_BINARY_DIR "/snapshots/reader/title-page-") + p.name + ".png"), true);
    // An untitled book shows the placeholder text, not an empty page.
    book->title = "";
    EXPECT_TRUE(ds->coverPageImageWithTitle());
  }
  UIGraphicsSetMainScreenScale(1);
}

TEST_F(DataSourceTest, OpeningFailures) {
  auto ds = ReadingViewDataSource::new_();
  Ref<NSString> error;
  EXPECT_FALSE(ds->loadBookWithID_path_error("gone"_ns, nsstr((root_ / "gone.epub").string()), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(ds->bookFormat(), 3);
  EXPECT_FALSE(ds->bookWrapper());
  // A file the bridge cannot open: no text.
  writeFile((root_ / "bad.epub").string(), "not a book");
  addBook("bad", 3);
  Ref<NSString> none;
  EXPECT_FALSE(ds->loadBookWithID_path_error("bad"_ns, nsstr((root_ / "bad.epub").string()), &none));
  EXPECT_FALSE(none);
  EXPECT_EQ(ReadingViewDataSource::defaultBookFilenames()->count(), 3u);
}

}  // namespace
