#include "Classes/Reader/Chapters/Header/ReadingChapterModel.h"

#include <vector>

#include "Classes/EngineBridge/Header/QVPageTable.h"
#include "Classes/Reader/Chapters/ChaptersTestUtil.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"

using namespace chapters_test;

namespace {

Ref<NSIndexPath> Path(NSInteger section, NSInteger row) { return NSIndexPath::indexPathForRow_inSection(row, section); }

Ref<NSArray> Numbers(std::initializer_list<long long> values) {
  auto a = NSMutableArray::array();
  for (long long v : values) a->addObject(NSNumber::numberWithLongLong(v));
  return a;
}

// Counts the two page-number notices of one model.
struct Notices {
  int ready = 0, notReady = 0;
  std::vector<id> tokens;
  explicit Notices(const Ref<ReadingChapterModel>& model) {
    auto center = NSNotificationCenter::defaultCenter();
    tokens.push_back(center->addObserverForName_object_queue_usingBlock(
        nsstr(kCatalogListModelPageNumberReady), model, nullptr, [this](const Ref<NSNotification>&) { ++ready; }));
    tokens.push_back(center->addObserverForName_object_queue_usingBlock(
        nsstr(kCatalogListModelPageNumberNotReady), model, nullptr,
        [this](const Ref<NSNotification>&) { ++notReady; }));
  }
  ~Notices() {
    for (auto& t : tokens) NSNotificationCenter::defaultCenter()->removeObserver(t);
  }
};

void PostProgress(const id& table) {
  NSNotificationCenter::defaultCenter()->postNotificationName_object(QVPageTableProgressChangeNotification(), table);
}

using ChapterModels = BookTest;

TEST_F(ChapterModels, FlatContentsOfMobyDickAndTheirPageNumbers) {
  if (!Open("epub/moby-dick.epub")) GTEST_SKIP() << "no corpus";
  auto model = ReadingChapterModel::chapterModelWithDataSource(source_);
  ASSERT_TRUE(as<FlatChapterModel>(model));
  EXPECT_FALSE(as<TxtChapterModel>(model));
  EXPECT_TRUE(model->flatLevelCatalog());
  EXPECT_FALSE(model->supportCreateCatalog());
  EXPECT_EQ(model->totalChapterCount(), 141);
  EXPECT_EQ(model->sectionCount(), 1u);
  EXPECT_EQ(model->chapterCountBySection(7), 141u);
  EXPECT_EQ(model->chapterIndexBySection(0), static_cast<uint64_t>(NSNotFound));
  EXPECT_EQ(model->chapterIndexByIndexPath(Path(0, 40)), 40u);
  EXPECT_EQ(model->indexPathByChapterIndex(40)->row(), 40);
  EXPECT_EQ(model->chapterDepthByChapterIndex(40), 0);
  EXPECT_GT(model->chapterNameByChapterIndex(40)->length(), 0u);
  EXPECT_EQ(model->chapterNameByChapterIndex(500)->length(), 0u);
  EXPECT_FALSE(model->chapterEnableByChapterIndex(-1));
  EXPECT_TRUE(model->chapterOnLocalByChapterIndex(40));
  EXPECT_GE(model->startFlowPositionByChapterIndex(40).chapterIndex, 0);

  Notices notices(model);
  EXPECT_EQ(model->pageNumberStringByChapterIndex(40)->length(), 0u) << "nothing before pagination";
  Paginate();
  ASSERT_TRUE(RunUntil([&] { return model->pageNumberReady(); })) << "the finish notice starts the count";
  EXPECT_EQ(notices.ready, 1);
  ASSERT_EQ(model->arrPageNumber()->count(), 141u);
  // The cover is page 0 and not counted, so the text is the page index.
  ASSERT_TRUE(source_->firstPageIsCover());
  for (int64_t c : {0, 1, 40, 140}) {
    long n = static_cast<long>(source_->getTotalPageNumberByIndex(source_->getIndexByChapterIndex(c)));
    EXPECT_EQ(model->pageNumberStringByChapterIndex(c)->utf8(), n < 0 ? "" : std::to_string(n)) << c;
  }
  EXPECT_EQ(model->pageNumberStringByChapterIndex(-1)->length(), 0u);
  EXPECT_EQ(model->pageNumberStringByChapterIndex(141)->length(), 0u);
  EXPECT_EQ(model->pageNumberStringByPosition(model->startFlowPositionByChapterIndex(40))->utf8(),
            model->pageNumberStringByChapterIndex(40)->utf8());

  // Another table's notices change nothing; the current one's progress
  // makes the numbers stale once.
  PostProgress(QVPageTable::new_());
  NSNotificationCenter::defaultCenter()->postNotificationName_object(QVPageTableProgressFinishNotification(),
                                                                     QVPageTable::new_());
  EXPECT_EQ(model->pageNumberStatus(), ReadingChapterModel::kReady);
  PostProgress(source_->pageTable());
  PostProgress(source_->pageTable());
  EXPECT_EQ(notices.notReady, 1);
  EXPECT_EQ(model->pageNumberStringByChapterIndex(40)->length(), 0u);

  // A progress change between a reset and its completion drops the count.
  model->resetPageNumber();
  PostProgress(source_->pageTable());
  EXPECT_EQ(notices.notReady, 2);
  for (int i = 0; i < 50; ++i) RunUntil([] { return true; });
  source_->pageBreaker()->waitUntilIdle();
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(notices.ready, 1);
  EXPECT_FALSE(model->pageNumberReady());
}

TEST_F(ChapterModels, PageNumberTextFollowsTheCoverRule) {
  if (!Open("epub/moby-dick.epub")) GTEST_SKIP() << "no corpus";
  auto model = ReadingChapterModel::chapterModelWithDataSource(source_);
  model->setArrPageNumber(Numbers({0, 3, -1}));
  model->setPageNumberStatus(ReadingChapterModel::kReady);
  struct Case {
    int64_t chapter;
    const char* text;
  } cases[] = {{0, "0"}, {1, "3"}, {2, ""}, {3, ""}, {-1, ""}};
  for (auto& c : cases) EXPECT_EQ(model->pageNumberStringByChapterIndex(c.chapter)->utf8(), c.text) << c.chapter;
  model->setPageNumberStatus(ReadingChapterModel::kComputing);
  EXPECT_EQ(model->pageNumberStringByChapterIndex(1)->length(), 0u);
}

TEST_F(ChapterModels, NestedContentsOfJlreqInSections) {
  if (!Open("epub/jlreq-in-japanese.epub")) GTEST_SKIP() << "no corpus";
  auto model = as<LevelChapterModel>(ReadingChapterModel::chapterModelWithDataSource(source_));
  ASSERT_TRUE(model);
  EXPECT_FALSE(model->flatLevelCatalog());
  const int64_t total = model->totalChapterCount();
  EXPECT_EQ(total, 138);
  auto tops = source_->topLevelChapters();
  ASSERT_EQ(model->sectionCount(), tops->count());
  uint64_t rows = 0;
  int64_t deepest = 0;
  for (uint64_t s = 0; s < model->sectionCount(); ++s) {
    rows += model->chapterCountBySection(static_cast<int64_t>(s));
    EXPECT_EQ(model->chapterDepthByChapterIndex(static_cast<int64_t>(model->chapterIndexBySection(s))), 0);
  }
  const uint64_t first = model->chapterIndexBySection(0);
  EXPECT_EQ(rows + first, static_cast<uint64_t>(total));
  for (int64_t c = 0; c < total; ++c) {
    deepest = std::max(deepest, model->chapterDepthByChapterIndex(c));
    EXPECT_EQ(model->chapterDepthByChapterIndex(c), std::max<int64_t>(source_->getChapterDepthByChapterIndex(c) - 1, 0));
    auto path = model->indexPathByChapterIndex(static_cast<uint64_t>(c));
    if (static_cast<uint64_t>(c) < first) {
      EXPECT_FALSE(path) << c;
      continue;
    }
    ASSERT_TRUE(path) << c;
    EXPECT_EQ(model->chapterIndexByIndexPath(path), static_cast<uint64_t>(c));
  }
  EXPECT_EQ(deepest, 2) << "three levels";
  EXPECT_FALSE(model->indexPathByChapterIndex(static_cast<uint64_t>(total)));
}

TEST_F(ChapterModels, SectionTablesOfGivenTopLevelLists) {
  if (!Open("epub/jlreq-in-japanese.epub")) GTEST_SKIP() << "no corpus";
  const uint64_t total = static_cast<uint64_t>(source_->getChapterCount());
  auto level = [&](std::initializer_list<long long> tops) {
    return LevelChapterModel::alloc()->initWithDatasource_andTopLevelChapters(source_, Numbers(tops));
  };
  auto m = level({0, 3, 4});
  ASSERT_EQ(m->sectionCount(), 3u);
  EXPECT_EQ(m->chapterCountOfTopLevel(), (std::vector<uint64_t>{3, 1, total - 4}));
  EXPECT_EQ(m->chapterIndexByIndexPath(Path(1, 0)), 3u);
  EXPECT_EQ(m->indexPathByChapterIndex(5)->section(), 2);
  EXPECT_EQ(m->indexPathByChapterIndex(5)->row(), 1);
  EXPECT_EQ(m->indexPathByChapterIndex(2)->section(), 0);
  EXPECT_EQ(m->indexPathByChapterIndex(2)->row(), 2);

  auto late = level({2, 5});
  EXPECT_FALSE(late->indexPathByChapterIndex(0));
  EXPECT_FALSE(late->indexPathByChapterIndex(1));
  EXPECT_EQ(late->indexPathByChapterIndex(2)->row(), 0);

  // A broken book's list gives no sections, not wrapped counts.
  for (auto bad : {level({0, 5, 3}), level({0, 3, 3}), level({0, static_cast<long long>(total)}), level({-1, 2}),
                   level({})}) {
    EXPECT_EQ(bad->sectionCount(), 0u);
    EXPECT_TRUE(bad->chapterCountOfTopLevel().empty());
    EXPECT_FALSE(bad->indexPathByChapterIndex(4));
    EXPECT_EQ(bad->chapterCountBySection(0), 0u);
  }
}

}  // namespace
