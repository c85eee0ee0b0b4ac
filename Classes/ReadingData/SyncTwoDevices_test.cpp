// Two devices on one account keep a real book's progress and annotations
// in step, through offline edits on both sides.
#include <gtest/gtest.h>

#include <filesystem>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/TestSupport/ReadingData/Header/SyncTestSupport.h"
#include "Platform/Graphics/Header/UIGraphics.h"

namespace {

namespace fs = std::filesystem;
using sync_test::S;

constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
constexpr char kBook[] = "moby";

class Source : public SyncReadingSource {
 public:
  explicit Source(Ref<QVBookWrapper> b) : book(std::move(b)) {}
  Ref<QVBookWrapper> book;
  QVFlowPosition pos{5, 2, 0};
  QVFlowPosition getSavedFlowPosition() const override { return pos; }
  Ref<QVBookWrapper> syncBookWrapper() const override { return book; }
  Ref<NSString> getBookTitle() override { return "Moby-Dick"_ns; }
  double getPercentForFlowPosition(const QVFlowPosition&) override { return 0.25; }
};

// Everything a record carries, as text, by id.
std::map<std::string, std::string> Whole(const Ref<ReadingDataModel>& m) {
  std::map<std::string, std::string> out;
  auto pos = [](const Ref<RefContent>& r) {
    if (!r) return std::string("-");
    auto p = r->flowPos();
    return S(r->chapterID()) + ":" + std::to_string(r->offset()) + "@" + std::to_string(p.chapterIndex) + "." +
           std::to_string(p.paraIndex) + "." + std::to_string(p.atomIndex);
  };
  for (const auto& d : m->digests())
    out[S(d->dataId())] = "digest " + S(d->storedContent()) + "|" + S(d->notes()) + "|" +
                          std::to_string(d->digestColorIndex()) + "|" + pos(d->start()) + "|" + pos(d->end()) +
                          "|" + m->writtenDate(d->createTime()) + "|" + m->writtenDate(d->lastModifyTime());
  for (const auto& b : m->bookMarks())
    out[S(b->dataId())] = "mark " + S(b->storedContent()) + "|" + pos(b->refPos()) + "|" +
                          m->writtenDate(b->lastModifyTime());
  return out;
}

class SyncTwoDevices : public sync_test::SyncTestCase {
 protected:
  void SetUp() override {
    SyncTestCase::SetUp();
    const std::string path = std::string(SORVEL_CORPUS_DIR) + "/epub/moby-dick.epub";
    if (!fs::exists(kSerif) || !fs::exists(path)) GTEST_SKIP() << "moby-dick.epub or fonts-dejavu-core missing";
    DocKernelAdapter::setBookWrapperMakers({});
    QVEBridgeServices::install({});
    DocKernelAdapter::setScreenProvider(nullptr);
    UIGraphicsSetMainScreenScale(1);
    ASSERT_TRUE(DocKernelAdapter::initialize(nsstr(SORVEL_BINARY_DIR)));
    started_ = true;
    DocKernelAdapter::registerFont_withPath("DejaVu Serif"_ns, nsstr(kSerif));
    DocKernelAdapter::setDefaultFont_withCharset("DejaVu Serif"_ns, 0);
    book_ = DocKernelAdapter::openBook_andWorkingDir(nsstr(path), nullptr);
    ASSERT_TRUE(book_);
    book_->prepareParseContent();
  }
  void TearDown() override {
    if (book_) DocKernelAdapter::closeBook(book_);
    if (started_) DocKernelAdapter::destroy();
    QVEBridgeServices::install({});
    SyncTestCase::TearDown();
  }
  Ref<ReadingDataModel> load() {
    auto m = ReadingDataModel::alloc()->initWithPath(hub()->readingDataFileForBook(nsstr(kBook)));
    m->loadDataWithoutDocument();
    m->setBookID(nsstr(kBook));
    m->setIsSorvelBook(true);
    return m;
  }
  Ref<DigestModel> digestAt(int64_t chapter, int64_t para, const char* note) {
    auto d = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
        book_, {chapter, para, 0}, {chapter, para, 20}, nullptr, note ? nsstr(note) : nullptr);
    d->setContentUpdated(false);
    d->content();
    return d;
  }
  Ref<DigestModel> find(const Ref<ReadingDataModel>& m, const std::string& id) {
    for (const auto& d : m->digests())
      if (S(d->dataId()) == id) return d;
    return nullptr;
  }
  void commit(const Ref<ReadingDataModel>& m) {
    hub()->syncManager()->commitReadingData_dataSource_digestItems(m, nullptr, nullptr);
    settle();
  }
  void download(const Ref<ReadingDataModel>& m) {
    hub()->syncManager()->updateReadingData(m);
    settle();
  }

  Ref<QVBookWrapper> book_;
  bool started_ = false;
};

TEST_F(SyncTwoDevices, ProgressAndAnnotationsAgreeAfterOfflineEdits) {
  device("A", "iphone6plus");
  signIn();
  device("B", "ipad");
  signIn();

  // A's progress reaches B's finish notification.
  device("A", "iphone6plus");
  Source source(book_);
  hub()->syncManager()->commitProgressWithJson_dataSource(load(), &source);
  settle();
  device("B", "ipad");
  seen_.clear();
  hub()->syncManager()->updateProgress_currentPositon_ignoreDeviceID(load(), {}, false);
  settle();
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[1].info, (std::map<std::string, std::string>{
                               {"BookID", kBook}, {"ChapterIndex", "5"}, {"ParaIndex", "2"}, {"AtomIndex", "0"}}));

  // A's three digests and two bookmarks reach B whole.
  device("A", "iphone6plus");
  auto a = load();
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    auto d = digestAt(4 + i, 1, i == 1 ? "note two" : nullptr);
    d->setLineColor(DigestModel::digestLineColorForIndex(i));
    a->addDigest(d);
    ids.push_back(S(d->dataId()));
  }
  for (int i = 0; i < 2; ++i)
    a->addBookMark(BookmarkModel::alloc()->initWithBookWrapper_content_refPos(book_, nullptr, {8 + i, 1, 0}));
  ASSERT_TRUE(a->saveDocument());
  commit(a);
  ASSERT_EQ(a->syncRevision(), 1);
  const auto sent = Whole(a);
  ASSERT_EQ(sent.size(), 5u);
  device("B", "ipad");
  auto b = load();
  download(b);
  EXPECT_EQ(Whole(b), sent);
  EXPECT_EQ(b->syncRevision(), 1);

  // Offline, A recolours d1 and adds a bookmark.
  TestKit::advance(5);
  device("A", "iphone6plus");
  Reachability::setSimulatedStatus(NotReachable);
  a = load();
  find(a, ids[0])->setLineColor(DigestModel::digestLineColorForIndex(3));
  a->updateDigest(find(a, ids[0]));
  a->addBookMark(BookmarkModel::alloc()->initWithBookWrapper_content_refPos(book_, nullptr, {12, 3, 0}));
  a->saveDocument();
  commit(a);  // offline: nothing goes
  EXPECT_EQ(serviceRevision("sorvel", kBook), 1);

  // Later B edits d2's note, deletes d3 and adds d4.
  TestKit::advance(5);
  device("B", "ipad");
  Reachability::setSimulatedStatus(ReachableViaWiFi);
  b = load();
  auto d2 = find(b, ids[1]);
  d2->setNotes("B's note"_ns);
  b->updateDigest(d2);
  for (size_t i = 0; i < b->digests().size(); ++i)
    if (S(b->digests()[i]->dataId()) == ids[2]) b->deleteDigestByIndex(static_cast<int64_t>(i));
  auto d4 = digestAt(15, 2, "four");
  b->addDigest(d4);
  b->saveDocument();

  // A commits, B commits (conflict, merge, upload), A downloads.
  device("A", "iphone6plus");
  a = load();
  commit(a);
  EXPECT_EQ(a->syncRevision(), 2);
  device("B", "ipad");
  b = load();
  commit(b);
  EXPECT_EQ(b->syncRevision(), 3);
  EXPECT_FALSE(b->modified());
  device("A", "iphone6plus");
  a = load();
  download(a);

  auto onA = Whole(a), onB = Whole(load());
  device("B", "ipad");
  onB = Whole(load());
  EXPECT_EQ(onA, onB);
  EXPECT_EQ(onA.size(), 6u) << "d1, d2, d4 and three bookmarks";
  EXPECT_EQ(a->syncRevision(), 3);
  EXPECT_FALSE(a->modified());
  EXPECT_EQ(find(a, ids[0])->digestColorIndex(), 3) << "A's colour";
  EXPECT_EQ(S(find(a, ids[1])->notes()), "B's note");
  EXPECT_EQ(find(a, ids[2]), nullptr) << "no d3";
  EXPECT_NE(find(a, S(d4->dataId())), nullptr);
  EXPECT_EQ(a->bookMarks().size(), 3u);

  // The service holds the same: a fresh device gets it all.
  device("C", "ipad");
  signIn();
  auto c = load();
  download(c);
  EXPECT_EQ(Whole(c), onA);
  EXPECT_EQ(serviceRevision("sorvel", kBook), 3);
}

}  // namespace
