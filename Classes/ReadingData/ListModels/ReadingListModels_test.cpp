#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/ReadingData/ListModels/Header/ReadingDigestModel.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Graphics/Header/UIGraphics.h"

namespace {

namespace fs = std::filesystem;

constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

Ref<NSIndexPath> Path(NSInteger section, NSInteger row) { return NSIndexPath::indexPathForRow_inSection(row, section); }

// moby-dick as the reader holds it; its table of contents gives the sections.
class ReadingLists : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string book = std::string(SORVEL_CORPUS_DIR) + "/epub/moby-dick.epub";
    if (!fs::exists(kSerif) || !fs::exists(book)) GTEST_SKIP() << "fonts-dejavu-core and moby-dick.epub are needed";
    root_ = sandbox_.emplace("reading_lists").path();
    NSBundle::setMainBundlePath(nsstr(SORVEL_APP_BUNDLE));
    DocKernelAdapter::setBookWrapperMakers({});
    QVEBridgeServices::install({});
    DocKernelAdapter::setScreenProvider(nullptr);
    UIGraphicsSetMainScreenScale(1);
    ASSERT_TRUE(DocKernelAdapter::initialize(nsstr(SORVEL_BINARY_DIR)));
    started_ = true;
    DocKernelAdapter::registerFont_withPath("DejaVu Serif"_ns, nsstr(kSerif));
    DocKernelAdapter::setDefaultFont_withCharset("DejaVu Serif"_ns, 0);
    auto wrapper = DocKernelAdapter::openBook_andWorkingDir(nsstr(book), nullptr);
    ASSERT_NE(wrapper, nullptr);
    ASSERT_TRUE(wrapper->prepareParseContent());
    source_ = ReadingViewDataSource::new_();
    source_->adoptBook_bookID_format(wrapper, "moby"_ns, 3);
    data_ = ReadingDataModel::alloc()->initWithPath(nsstr((root_ / "ReadingData.xml").string()));
    data_->loadDataWithDocument_bookID_isSorvelBook(wrapper, "moby"_ns, false);
    source_->setDataModel(data_);
  }
  void TearDown() override {
    if (source_) source_->closeBook();
    source_ = nullptr;
    if (started_) {
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
    QVEBridgeServices::install({});
    sandbox_.reset();
  }
  // A spine chapter whose table-of-contents entry is its own.
  std::vector<int64_t> Chapters(size_t n) {
    std::vector<int64_t> out;
    std::set<int64_t> entries;
    for (int64_t c = 0; c < 200 && out.size() < n; ++c) {
      int64_t e = source_->getChapterIndexByFlowPosition({c, 0, 0});
      if (e >= 0 && entries.insert(e).second && source_->getChapterNameByChapterIndex(e)->length() > 0) out.push_back(c);
    }
    return out;
  }

  fs::path root_;
  std::optional<test_support::TestSandbox> sandbox_;
  bool started_ = false;
  Ref<ReadingViewDataSource> source_;
  Ref<ReadingDataModel> data_;
};

TEST_F(ReadingLists, BookmarksGroupedByChapter) {
  auto c = Chapters(2);
  ASSERT_EQ(c.size(), 2u);
  // Chapters 5, 2, 5 of the issue: the later chapter twice, the earlier once.
  for (auto [chapter, para] : {std::pair{c[1], 3}, std::pair{c[0], 0}, std::pair{c[1], 1}}) {
    data_->addBookMark(BookmarkModel::alloc()->initWithBookWrapper_content_refPos(nullptr, "q"_ns,
                                                                                 {chapter, para, 0}));
  }
  data_->sortBookMarkByIndex();
  auto m = ReadingBookmarkModel::alloc()->initWithDatasource_dataModel(source_, data_);
  EXPECT_EQ(m->sectionCount(), 0u) << "nothing before the first reload";
  m->reloadBookmarkCache();
  ASSERT_EQ(m->sectionCount(), 2u);
  EXPECT_EQ(m->bookmarkCount(), 3u);
  EXPECT_EQ(m->numberOfRowsInSection(0), 1u);
  EXPECT_EQ(m->numberOfRowsInSection(1), 2u);
  EXPECT_EQ(m->numberOfRowsInSection(-1), 0u);
  EXPECT_EQ(m->numberOfRowsInSection(2), 0u);
  EXPECT_EQ(m->chapterNameOfSection(2), nullptr);
  EXPECT_GT(m->chapterNameOfSection(1)->length(), 0u);
  // Rows follow the reading data's order; the index is the place in it.
  EXPECT_EQ(m->bookmarkModelByIndexPath(Path(1, 0))->refPos()->flowPos().paraIndex, 1);
  EXPECT_EQ(m->bookmarkIndexByIndexPath(Path(1, 1)), 2u);
  EXPECT_EQ(m->bookmarkModelByIndexPath(Path(1, 2)), nullptr);
  EXPECT_EQ(m->bookmarkIndexByIndexPath(Path(0, -1)), kReadingListNotFound);
  // A deletion is seen at the next reload only.
  data_->deleteBookMarkByIndex(0);
  EXPECT_EQ(m->bookmarkIndexByIndexPath(Path(0, 0)), kReadingListNotFound);
  m->reloadBookmarkCache();
  EXPECT_EQ(m->sectionCount(), 1u);
  data_->deleteBookMarkByIndex(0);
  data_->deleteBookMarkByIndex(0);
  m->reloadBookmarkCache();
  EXPECT_FALSE(m->arrChapters().has_value());
  EXPECT_TRUE(m->isCurPageTable(source_->pageTable()) == (source_->pageTable() != nullptr));
  EXPECT_FALSE(m->isCurPageTable(QVPageTable::new_()));
}

TEST_F(ReadingLists, DigestsListedUnderTheirStartAndExported) {
  auto m = ReadingDigestModel::alloc()->initWithDatasource_dataModel(source_, data_);
  m->reloadDigestCache();
  EXPECT_EQ(m->sectionCount(), 0u);
  EXPECT_EQ(m->digestItemsForExport()->count(), 0u);

  auto c = Chapters(2);
  ASSERT_EQ(c.size(), 2u);
  auto across = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
      nullptr, {c[0], 2, 0}, {c[1], 0, 5}, "over two chapters"_ns, "n"_ns);
  auto later = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
      nullptr, {c[1], 4, 0}, {c[1], 4, 9}, "later"_ns, nullptr);
  data_->addDigest(later);
  data_->addDigest(across);
  m->reloadDigestCache();
  ASSERT_EQ(m->sectionCount(), 2u);
  EXPECT_EQ(m->digestModelByIndexPath(Path(0, 0)), across) << "listed under its start";
  EXPECT_EQ(m->digestIndexByIndexPath(Path(1, 0)), 1u);
  EXPECT_EQ(m->digestModelByIndexPath(Path(0, 1)), nullptr);
  EXPECT_EQ(m->digestIndexByIndexPath(Path(0, 1)), kReadingListNotFound);

  auto items = m->digestItemsForExport();
  ASSERT_EQ(items->count(), 4u);
  EXPECT_TRUE(as<NSString>(items->objectAtIndex(0)));
  EXPECT_EQ(items->objectAtIndex(1), across);
  EXPECT_TRUE(as<NSString>(items->objectAtIndex(2)));
  EXPECT_EQ(items->objectAtIndex(3), later);
  auto body = m->digestMailBody()->utf8();
  EXPECT_NE(body.find("over two chapters"), std::string::npos);
  EXPECT_NE(body.find(m->chapterNameOfSection(1)->utf8().substr(0, 3)), std::string::npos);
  EXPECT_EQ(m->digestMailSubject()->utf8().rfind("Digests of ", 0), 0u);
}

}  // namespace
