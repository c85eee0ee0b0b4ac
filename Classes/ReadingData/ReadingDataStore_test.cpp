#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/ReadingData/ReadingDataTestUtil.h"

namespace {

struct Posted {
  std::string name;
  id object;
};

// Records the store's notifications while alive.
class Recorder {
 public:
  Recorder() {
    for (auto name : {kNotifyBookmarkChange, kNotifyDigestAdd, kNotifyDigestRemove, kNotifyDigestUpdate,
                      kNotifyReadingDataSave}) {
      tokens_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
          name, nullptr, nullptr,
          [this](const Ref<NSNotification>& n) { seen.push_back({n->name()->utf8(), n->object()}); }));
    }
  }
  ~Recorder() {
    for (auto& t : tokens_) NSNotificationCenter::defaultCenter()->removeObserver(t);
  }
  std::vector<Posted> seen;

 private:
  std::vector<id> tokens_;
};

Ref<DigestModel> Digest(QVFlowPosition s, QVFlowPosition e, const char* note = nullptr,
                        const Ref<QVBookWrapper>& book = nullptr) {
  return DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
      book, s, e, "text"_ns, note ? nsstr(note) : nullptr);
}

Ref<ReadingDataModel> Model() { return ReadingDataModel::alloc()->initWithPath("/nonexistent/ReadingData.xml"_ns); }

TEST(DigestMerge, Cases) {
  struct Case {
    const char* what;
    const char* nNote;
    const char* aNote;
    const char* bNote;
    QVFlowPosition nStart, nEnd;
    size_t count;
    QVFlowPosition start, end;  // of the merged digest
    const char* note;
  } cases[] = {
      {"N joins A and B", "n", "a", "b", {1, 2, 5}, {1, 2, 25}, 1, {1, 2, 0}, {1, 2, 30}, "n\na\nb"},
      {"only A and B have notes", nullptr, "a", "b", {1, 2, 5}, {1, 2, 25}, 1, {1, 2, 0}, {1, 2, 30}, "a\nb"},
      {"touching ranges stay apart", "n", "a", "b", {1, 2, 10}, {1, 2, 20}, 3, {1, 2, 10}, {1, 2, 20}, "n"},
      {"N inside A takes A's range", nullptr, "a", nullptr, {1, 2, 3}, {1, 2, 4}, 2, {1, 2, 0}, {1, 2, 10}, "a"},
      {"N covers B", nullptr, nullptr, nullptr, {1, 2, 15}, {1, 2, 35}, 2, {1, 2, 15}, {1, 2, 35}, nullptr},
  };
  for (const auto& c : cases) {
    auto book = MakeFakeBook();
    book->text = "widened";
    auto m = Model();
    auto a = Digest({1, 2, 0}, {1, 2, 10}, c.aNote, book);
    auto b = Digest({1, 2, 20}, {1, 2, 30}, c.bNote, book);
    m->loadDigest(a);
    m->loadDigest(b);
    auto n = Digest(c.nStart, c.nEnd, c.nNote, book);
    auto keepId = n->dataId();
    Recorder rec;
    m->addDigest(n);
    EXPECT_TRUE(m->modified()) << c.what;
    ASSERT_EQ(m->digests().size(), c.count) << c.what;
    EXPECT_TRUE(m->existDigest(n)) << c.what;
    EXPECT_TRUE(n->startPos() == c.start) << c.what;
    EXPECT_TRUE(n->endPos() == c.end) << c.what;
    EXPECT_EQ(n->notes() ? n->notes()->utf8() : "", c.note ? c.note : "") << c.what;
    EXPECT_TRUE(n->dataId()->isEqualToString(keepId)) << c.what;
    ASSERT_FALSE(rec.seen.empty());
    EXPECT_EQ(rec.seen.back().name, "sorvel_notify_digest_add") << c.what;
    EXPECT_EQ(rec.seen.back().object, n) << c.what;
    if (c.count == 1) {
      // Removed A, then B, then added N; the widened text comes from the book.
      ASSERT_EQ(rec.seen.size(), 3u) << c.what;
      EXPECT_EQ(rec.seen[0].object, a);
      EXPECT_EQ(rec.seen[1].object, b);
      EXPECT_EQ(n->content()->utf8(), "widened");
      EXPECT_EQ(n->start()->chapterID()->utf8(), "ch1");
      EXPECT_EQ(n->end()->offset(), 2030);
      EXPECT_EQ(m->deletedRecords().size(), 2u) << "absorbed digests are remembered as deleted";
    }
    for (size_t i = 1; i < m->digests().size(); ++i) {
      EXPECT_LE(ReadingPositionCompare(m->digests()[i - 1]->startPos(), m->digests()[i]->startPos()), 0);
    }
  }
}

TEST(DigestStore, ColourLookupUpdateAndDelete) {
  auto m = Model();
  auto a = Digest({1, 2, 0}, {1, 2, 10});
  a->setLineColor(DigestModel::digestLineColorForIndex(2));
  m->loadDigest(a);
  EXPECT_EQ(m->digestColorIndexWithBeginPositon_endPosition({1, 2, 10}, {1, 2, 40}), 2) << "begin on its end";
  EXPECT_EQ(m->digestColorIndexWithBeginPositon_endPosition({1, 1, 0}, {1, 3, 0}), -1) << "encloses it only";

  Recorder rec;
  auto before = m->changeCount();
  a->setLastModifyTime(NSDate::dateWithTimeIntervalSince1970(0));
  m->updateDigest(a);
  EXPECT_TRUE(m->modified());
  EXPECT_GT(a->lastModifyTime()->timeIntervalSince1970(), 0) << "an update stamps its time";
  EXPECT_FALSE(m->clearModifiedIfUnchangedSince(before)) << "changed since the upload began";
  EXPECT_TRUE(m->clearModifiedIfUnchangedSince(m->changeCount()));
  ASSERT_EQ(rec.seen.size(), 1u);
  EXPECT_EQ(rec.seen[0].name, "sorvel_notify_digest_update");

  auto other = Digest({2, 0, 0}, {2, 0, 5});
  m->updateDigest(other);
  EXPECT_EQ(m->digests().size(), 2u) << "an unknown digest is added";

  rec.seen.clear();
  m->setModified(false);
  m->deleteDigestByIndex(2);
  m->deleteDigestByIndex(-1);
  EXPECT_TRUE(rec.seen.empty());
  EXPECT_FALSE(m->modified());
  m->deleteDigestByIndex(0);
  ASSERT_EQ(rec.seen.size(), 1u);
  EXPECT_EQ(rec.seen[0].name, "sorvel_notify_digest_remove");
  EXPECT_EQ(rec.seen[0].object, a);
  ASSERT_EQ(m->deletedRecords().size(), 1u);
  EXPECT_TRUE(m->deletedRecords()[0].dataId->isEqualToString(a->dataId()));
}

TEST(BookmarkStore, AddSortDeleteAndNotify) {
  auto m = Model();
  Recorder rec;
  for (int c : {5, 2, 5}) {
    m->addBookMark(BookmarkModel::alloc()->initWithBookWrapper_content_refPos(nullptr, "q"_ns, QVFlowPosition{c, 0, 0}));
  }
  m->sortBookMarkByIndex();
  ASSERT_EQ(m->bookMarks().size(), 3u);
  EXPECT_EQ(m->getBookMarkByIndex(0)->refPos()->flowPos().chapterIndex, 2);
  EXPECT_EQ(m->getBookMarkByIndex(3), nullptr);
  EXPECT_EQ(rec.seen.size(), 4u);
  rec.seen.clear();
  m->setModified(false);
  m->deleteBookMarkByIndex(3);
  EXPECT_TRUE(rec.seen.empty());
  EXPECT_FALSE(m->modified());
  m->deleteBookMarkByIndex(1);
  EXPECT_EQ(rec.seen.size(), 1u);
  EXPECT_TRUE(m->modified());
  EXPECT_EQ(m->bookMarks().size(), 2u);
}

TEST(ReadingDataStore, SyncNeedsABookId) { EXPECT_FALSE(Model()->shouldSyncProgress()); }

}  // namespace

namespace {

TEST(BookRevisions, RecordsFoundAgainByText) {
  auto book = MakeFakeBook();
  book->found["moved"] = QVFlowPosition{1, 7, 0};
  book->gone = {"deleted"};
  auto m = Model();
  auto mark = [&](const char* text, QVFlowPosition p) {
    auto b = BookmarkModel::alloc()->initWithBookWrapper_content_refPos(book, nsstr(text), p);
    m->loadBookMark(b);
    return b;
  };
  auto moved = mark("moved", {1, 1, 0});
  mark("deleted", {1, 2, 0});
  auto stays = mark("unknown", {2, 0, 0});
  auto d = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(book, {3, 0, 0}, {4, 0, 0},
                                                                                            "moved"_ns, nullptr);
  m->loadDigest(d);
  m->applyRefContentUpdateWithBookWrapper(book);
  ASSERT_EQ(m->bookMarks().size(), 2u);
  EXPECT_EQ(m->bookMarks()[0], moved);
  EXPECT_TRUE(moved->refPos()->flowPos() == (QVFlowPosition{1, 7, 0}));
  EXPECT_EQ(moved->refPos()->offset(), 7000);
  EXPECT_FALSE(moved->contentUpdated()) << "the quote is taken again";
  EXPECT_TRUE(stays->contentUpdated());
  EXPECT_TRUE(stays->refPos()->flowPos() == (QVFlowPosition{2, 0, 0}));
  // Searches: chapter 1 from its start, then from where "moved" ended; the
  // deleted text clears the start, so chapter 2 starts again.
  ASSERT_GE(book->searchStarts.size(), 3u);
  EXPECT_TRUE(book->searchStarts[0] == (QVFlowPosition{1, 0, 0}));
  EXPECT_TRUE(book->searchStarts[1] == (QVFlowPosition{1, 7, 4}));
  EXPECT_TRUE(book->searchStarts[2] == (QVFlowPosition{2, 0, 0}));
  ASSERT_EQ(m->digests().size(), 1u) << "a digest over two chapters is kept as it is";
  EXPECT_TRUE(d->startPos() == (QVFlowPosition{3, 0, 0}));
  EXPECT_EQ(m->deletedRecords().size(), 1u);
}

TEST(BookRevisions, PatchesMoveAndDrop) {
  auto book = MakeFakeBook();
  book->patch = true;
  auto m = Model();
  m->setBookRevision("2"_ns);
  auto at = [&](int64_t atom) {
    auto b = BookmarkModel::alloc()->initWithBookWrapper_content_refPos(book, "q"_ns, {1, 0, atom});
    m->loadBookMark(b);
    return b;
  };
  auto after = at(120);
  at(60);  // inside the deleted text
  auto before = at(10);
  struct Case {
    QVFlowPosition s, e;
    bool kept;
    QVFlowPosition ms, me;
  } cases[] = {
      {{1, 0, 100}, {1, 0, 130}, true, {1, 0, 50}, {1, 0, 80}},
      {{1, 0, 10}, {1, 0, 60}, false, {}, {}},
      {{1, 0, 0}, {1, 0, 20}, true, {1, 0, 0}, {1, 0, 20}},
  };
  std::vector<Ref<DigestModel>> made;
  for (const auto& c : cases) {
    made.push_back(DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(book, c.s, c.e,
                                                                                                    "t"_ns, nullptr));
    m->loadDigest(made.back());
  }
  m->applyPatchFromSrcRevision("1"_ns);
  ASSERT_EQ(m->bookMarks().size(), 2u);
  EXPECT_EQ(m->bookMarks()[0], before);
  EXPECT_TRUE(after->refPos()->flowPos() == (QVFlowPosition{1, 0, 70}));
  EXPECT_EQ(after->refPos()->offset(), 70);
  ASSERT_EQ(m->digests().size(), 2u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(m->existDigest(made[i]), cases[i].kept) << i;
    if (!cases[i].kept) continue;
    EXPECT_TRUE(made[i]->startPos() == cases[i].ms) << i;
    EXPECT_TRUE(made[i]->endPos() == cases[i].me) << i;
  }
  EXPECT_EQ(m->deletedRecords().size(), 2u);
}

}  // namespace
