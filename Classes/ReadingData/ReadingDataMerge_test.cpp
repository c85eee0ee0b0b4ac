// The sync document, the progress item and the per-record merge, without
// a service.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Classes/ReadingData/ReadingDataTestUtil.h"

namespace {

constexpr double kBase = 1700000000;

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : std::string(); }

Ref<ReadingDataModel> Model() {
  auto m = ReadingDataModel::alloc()->initWithPath("/nonexistent/ReadingData.xml"_ns);
  m->setBookID("b1"_ns);
  return m;
}

Ref<NSDate> At(double t) { return NSDate::dateWithTimeIntervalSince1970(kBase + t); }

Ref<DigestModel> Digest(const char* id, int64_t para, double changed, const char* note = nullptr) {
  auto d = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
      nullptr, {1, para, 0}, {1, para, 9}, nsstr(std::string("text ") + id), note ? nsstr(note) : nullptr);
  d->setDataId(nsstr(id));
  d->setCreateTime(At(0));
  d->setLastModifyTime(At(changed));
  return d;
}

Ref<BookmarkModel> Mark(const char* id, int64_t para, double changed) {
  auto b = BookmarkModel::alloc()->initWithBookWrapper_content_refPos(nullptr, nsstr(std::string("mark ") + id),
                                                                      {2, para, 0});
  b->setDataId(nsstr(id));
  b->setCreateTime(At(0));
  b->setLastModifyTime(At(changed));
  return b;
}

// The service's copy: the sync document of a model holding these records.
Ref<XMLElement> ServiceData(const std::vector<Ref<DigestModel>>& digests,
                            const std::vector<Ref<BookmarkModel>>& marks = {},
                            const std::vector<std::pair<const char*, double>>& deleted = {}) {
  auto m = Model();
  m->setDigests(ReadingDataModel::Digests(digests.begin(), digests.end()));
  m->setBookMarks(ReadingDataModel::Bookmarks(marks.begin(), marks.end()));
  for (const auto& [id, t] : deleted) m->recordDeletion(nsstr(id), At(t));
  m->setSyncRevision(1);
  auto doc = XMLDocument::alloc()->initWithXMLString_error(m->xmlStringForSyncReadingData(), nullptr);
  auto list = doc->rootElement()->elementsForName("ReadingData"_ns);
  return as<XMLElement>(list->objectAtIndex(0));
}

Ref<XMLElement> Items(const std::string& items) {
  auto doc = XMLDocument::alloc()->initWithXMLString_error(nsstr("<ReadingData>" + items + "</ReadingData>"), nullptr);
  return doc->rootElement();
}

std::string Notes(const Ref<ReadingDataModel>& m) {
  std::string out;
  for (const auto& d : m->digests()) out += S(d->dataId()) + "=" + S(d->notes()) + " ";
  for (const auto& b : m->bookMarks()) out += S(b->dataId()) + " ";
  return out;
}

TEST(SyncDocument, ShapeAndEdges) {
  auto m = Model();
  EXPECT_EQ(m->xmlStringForSyncReadingData(), nullptr) << "nothing to send";
  m->setSyncRevision(5);
  EXPECT_EQ(S(m->xmlStringForSyncReadingData()),
            "<BookInfo><Version>2.0</Version><BookID>b1</BookID><BookRevision/><KernelVersion/>"
            "<ReadingData></ReadingData></BookInfo>");

  // A note-less digest has no Content; 64-bit offsets and indexes survive.
  auto d = Digest("d1", 5000000000LL, 1);
  d->start()->setOffset(5000000000LL);
  m->setDigests({d, Digest("d2", 3, 2, "a <note> & more")});
  m->setBookMarks({Mark("m1", 1, 3)});
  m->recordDeletion("gone"_ns, At(4));
  const std::string doc = S(m->xmlStringForSyncReadingData());
  EXPECT_NE(doc.find("<Type>BOOKMARK</Type><DataID>m1</DataID>"), std::string::npos) << doc;
  EXPECT_NE(doc.find("<Offset>5000000000</Offset><ChapterIndex>1</ChapterIndex><ParaIndex>5000000000</ParaIndex>"),
            std::string::npos)
      << doc;
  EXPECT_NE(doc.find("<Content>a &lt;note&gt; &amp; more</Content>"), std::string::npos) << doc;
  EXPECT_EQ(doc.find("<DataID>d1</DataID>"), doc.rfind("<DataID>d1</DataID>"));
  const size_t d1 = doc.find("<DataID>d1</DataID>"), d2 = doc.find("<DataID>d2</DataID>");
  EXPECT_EQ(doc.substr(d1, d2 - d1).find("<Content>"), std::string::npos) << "no note, no Content";
  EXPECT_NE(doc.find("<Type>DELETED</Type><DataID>gone</DataID><LastModifyTime>"), std::string::npos) << doc;

  // What goes up comes back whole.
  auto back = Model();
  auto parsed = XMLDocument::alloc()->initWithXMLString_error(nsstr(doc), nullptr);
  back->mergeConflictReadingData_withRevision_srcBookRevision_dstBookRevision_save(
      as<XMLElement>(parsed->rootElement()->elementsForName("ReadingData"_ns)->objectAtIndex(0)), 5000000000LL,
      nullptr, nullptr, false);
  ASSERT_EQ(back->digests().size(), 2u);
  EXPECT_EQ(back->syncRevision(), 5000000000LL);
  EXPECT_EQ(back->digests()[1]->startPos().paraIndex, 5000000000LL);
  EXPECT_EQ(back->digests()[1]->start()->offset(), 5000000000LL);
  EXPECT_EQ(S(back->digests()[0]->notes()), "a <note> & more");
  EXPECT_EQ(back->digests()[0]->notes() ? 1 : 0, 1);
  EXPECT_EQ(back->digests()[1]->lastModifyTime()->timeIntervalSince1970(), kBase + 1);
  ASSERT_EQ(back->deletedRecords().size(), 1u);
  EXPECT_FALSE(back->modified()) << "the same as the service's";
}

TEST(SyncProgressItem, Fields) {
  auto m = Model();
  auto none = m->dictionaryForSyncProgress(nullptr);
  EXPECT_EQ(S(as<NSString>(none->objectForKey("Type"_ns))), "PROGRESS");
  EXPECT_EQ(S(as<NSString>(none->objectForKey("DataID"_ns))), "0");
  EXPECT_TRUE(as<NSString>(none->objectForKey("CreateTime"_ns))
                  ->isEqualToString(as<NSString>(none->objectForKey("LastModifyTime"_ns))));
  auto pos = as<NSArray>(none->objectForKey("RefPos"_ns));
  ASSERT_EQ(pos->count(), 5u);
  for (NSUInteger i = 0; i < 5; ++i) EXPECT_EQ(S(as<NSString>(pos->objectAtIndex(i))), "0");
  auto ref = RefContent::refContentWithBookWrapper_chapterOffset_flowPos(nullptr, nullptr, {3, 5000000000LL, 7});
  pos = as<NSArray>(m->dictionaryForSyncProgress(ref)->objectForKey("RefPos"_ns));
  EXPECT_EQ(S(as<NSString>(pos->objectAtIndex(0))), "0") << "no chapter id";
  EXPECT_EQ(S(as<NSString>(pos->objectAtIndex(3))), "5000000000");
}

// Per record the later change wins (a tie goes to the service); local-only
// records stay; deletions remove what was not changed since.
TEST(SyncMerge, PerRecordCases) {
  struct Case {
    const char* what;
    std::vector<Ref<DigestModel>> local;
    std::vector<std::pair<const char*, double>> localDeleted;
    std::vector<Ref<DigestModel>> service;
    std::vector<std::pair<const char*, double>> serviceDeleted;
    const char* expected;
    bool modified;
  } cases[] = {
      {"the service's newer note wins", {Digest("a", 1, 10, "old")}, {}, {Digest("a", 1, 20, "new")}, {}, "a=new ",
       false},
      {"a newer local note wins and goes up", {Digest("a", 1, 30, "mine")}, {}, {Digest("a", 1, 20, "theirs")}, {},
       "a=mine ", true},
      {"a tie goes to the service", {Digest("a", 1, 20, "mine")}, {}, {Digest("a", 1, 20, "theirs")}, {},
       "a=theirs ", false},
      {"a local-only record stays, even unmodified", {Digest("a", 1, 1), Digest("b", 2, 1, "keep")}, {},
       {Digest("a", 1, 1)}, {}, "a= b=keep ", true},
      {"the service's deletion removes an older local record", {Digest("a", 1, 5), Digest("b", 2, 5)}, {},
       {Digest("a", 1, 5)}, {{"b", 6}}, "a= ", false},
      {"a local change after the deletion survives", {Digest("b", 2, 9, "edited")}, {}, {}, {{"b", 6}}, "b=edited ",
       true},
      {"a local deletion removes the service's older record", {Digest("a", 1, 5)}, {{"b", 8}},
       {Digest("a", 1, 5), Digest("b", 2, 7)}, {}, "a= ", true},
      {"a service change after the local deletion comes back", {}, {{"b", 8}}, {Digest("b", 2, 9, "again")}, {},
       "b=again ", true},
  };
  for (auto& c : cases) {
    auto m = Model();
    m->setDigests(c.local);
    for (const auto& [id, t] : c.localDeleted) m->recordDeletion(nsstr(id), At(t));
    m->setModified(true);
    m->mergeConflictReadingData_withRevision_srcBookRevision_dstBookRevision_save(
        ServiceData(c.service, {}, c.serviceDeleted), 9, "3"_ns, "3"_ns, false);
    EXPECT_EQ(Notes(m), c.expected) << c.what;
    EXPECT_EQ(m->modified(), c.modified) << c.what;
    EXPECT_EQ(m->syncRevision(), 9) << c.what;
  }
}

TEST(SyncMerge, ItemsAsTheServiceSendsThem) {
  auto m = Model();
  m->setBookMarks({Mark("m0", 1, 1)});
  m->mergeConflictReadingData_withRevision_srcBookRevision_dstBookRevision_save(
      Items("<ReadingDataItem><Type>bookmark</Type><DataID>x</DataID></ReadingDataItem>"
            "<ReadingDataItem><Type>COMMENT</Type><DataID>c1</DataID><Color>116 184 9</Color>"
            "<BeginRefPos><ChapterIndex>1</ChapterIndex></BeginRefPos></ReadingDataItem>"
            "<ReadingDataItem><Type>COMMENT</Type><DataID>c2</DataID><Color></Color>"
            "<LastModifyTime>not a date</LastModifyTime></ReadingDataItem>"
            "<ReadingDataItem><Type>COMMENT</Type><DataID>c3</DataID><Color>1 2 3</Color></ReadingDataItem>"
            "<ReadingDataItem><Type>DELETED</Type><DataID>m0</DataID>"
            "<LastModifyTime>2030-01-01T00:00:00</LastModifyTime></ReadingDataItem>"),
      2, nullptr, nullptr, false);
  EXPECT_TRUE(m->bookMarks().empty()) << "lower-case type skipped; m0 deleted there later";
  ASSERT_EQ(m->digests().size(), 3u);
  std::map<std::string, int64_t> colour;
  for (const auto& d : m->digests()) colour[S(d->dataId())] = d->digestColorIndex();
  EXPECT_EQ(colour["c1"], 1);
  EXPECT_EQ(colour["c2"], 0);
  EXPECT_EQ(colour["c3"], 0) << "a colour outside the four is the first";
  for (const auto& d : m->digests())
    if (S(d->dataId()) == "c2") {
      EXPECT_EQ(d->lastModifyTime(), nullptr);
    }
  // Nothing at all: nothing happens.
  m->mergeConflictReadingData_withRevision_srcBookRevision_dstBookRevision_save(nullptr, 7, nullptr, nullptr, false);
  EXPECT_EQ(m->syncRevision(), 2);
}

TEST(SyncMerge, OtherRevisionReanchorsAndStaysModified) {
  auto book = MakeFakeBook();
  book->found["text a"] = {4, 1, 1};
  auto m = Model();
  m->setBookWrapper(book);
  m->setBookRevision("4"_ns);
  m->mergeConflictReadingData_withRevision_srcBookRevision_dstBookRevision_save(ServiceData({Digest("a", 1, 1)}), 3,
                                                                                "3"_ns, "4"_ns, false);
  EXPECT_TRUE(m->modified());
  // The book file is not there: the records stay where they were.
  ASSERT_EQ(m->digests().size(), 1u);
  EXPECT_EQ(m->digests()[0]->startPos().chapterIndex, 1);
  // "4" and "04" are one revision as numbers.
  auto same = Model();
  same->mergeConflictReadingData_withRevision_srcBookRevision_dstBookRevision_save(ServiceData({Digest("a", 1, 1)}),
                                                                                   3, "04"_ns, "4"_ns, false);
  EXPECT_FALSE(same->modified());
}

}  // namespace
