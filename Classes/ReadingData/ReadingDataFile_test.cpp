#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/ReadingData/Header/XMLElement_QvExtend.h"
#include "Classes/ReadingData/ReadingDataTestUtil.h"
#include "Classes/TestSupport/Header/TestSandbox.h"

namespace {

namespace fs = std::filesystem;

class ReadingDataFile : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = folder_.emplace("reading_data").path(); }
  void TearDown() override { folder_.reset(); }

  Ref<NSString> Path() const { return nsstr((dir_ / "ReadingData.xml").string()); }
  void Write(const std::string& text) const { std::ofstream(dir_ / "ReadingData.xml", std::ios::binary) << text; }
  std::string Read() const {
    std::ifstream in(dir_ / "ReadingData.xml", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  Ref<ReadingDataModel> Load(const Ref<QVBookWrapper>& book = nullptr) const {
    auto m = ReadingDataModel::alloc()->initWithPath(Path());
    if (book) {
      m->loadDataWithDocument_bookID_isSorvelBook(book, "book"_ns, false);
    } else {
      m->loadDataWithoutDocument();
    }
    return m;
  }
  static std::string Root(const char* version, const char* attrs, const char* body) {
    return std::string("<?xml version=\"1.0\"?><ReadingData Version=\"") + version + "\" " + attrs + ">" + body +
           "</ReadingData>";
  }

  fs::path dir_;
  std::optional<test_support::TestFolder> folder_;
};

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }

TEST_F(ReadingDataFile, RoundTripKeepsEveryField) {
  auto book = MakeFakeBook();
  book->revision = "7";
  auto m = ReadingDataModel::alloc()->initWithPath(Path());
  m->loadDataWithDocument_bookID_isSorvelBook(book, "b1"_ns, false);
  EXPECT_TRUE(m->firstOpen());
  auto bm = BookmarkModel::alloc()->initWithBookWrapper_content_refPos(book, "a <quote> & more"_ns, {3, 1, 2});
  bm->setAuthor("someone"_ns);
  bm->setTag("t"_ns);
  m->addBookMark(bm);
  auto d = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
      book, {4, 0, 1}, {4, 2, 3}, "highlighted 中文"_ns, "my\nnote"_ns);
  d->setLineColor(DigestModel::digestLineColorForIndex(2));
  d->setCreateTime(NSDate::dateWithTimeIntervalSince1970(1425762309.6));
  m->addDigest(d);
  m->setCurPos({4, 5, 6});
  m->setReadingProgress(37);
  m->setSyncRevision(12);
  ASSERT_TRUE(m->saveDocument());

  auto r = Load(book);
  EXPECT_FALSE(r->firstOpen());
  ASSERT_EQ(r->bookMarks().size(), 1u);
  ASSERT_EQ(r->digests().size(), 1u);
  auto rb = r->bookMarks()[0];
  auto rd = r->digests()[0];
  EXPECT_EQ(S(rb->dataId()), S(bm->dataId()));
  EXPECT_EQ(S(rb->content()), "a <quote> & more");
  EXPECT_EQ(S(rb->author()), "someone");
  EXPECT_EQ(S(rb->tag()), "t");
  EXPECT_TRUE(rb->refPos()->flowPos() == (QVFlowPosition{3, 1, 2}));
  EXPECT_EQ(S(rb->refPos()->chapterID()), "ch3");
  EXPECT_EQ(rb->refPos()->offset(), 1002);
  EXPECT_EQ(static_cast<int64_t>(rb->createTime()->timeIntervalSince1970()),
            static_cast<int64_t>(bm->createTime()->timeIntervalSince1970()));
  EXPECT_EQ(S(rd->dataId()), S(d->dataId()));
  EXPECT_EQ(S(rd->content()), "highlighted 中文");
  EXPECT_EQ(S(rd->notes()), "my\nnote");
  EXPECT_EQ(rd->digestColorIndex(), 2);
  EXPECT_EQ(rd->createTime()->timeIntervalSince1970(), 1425762309) << "to the second";
  EXPECT_TRUE(rd->endPos() == (QVFlowPosition{4, 2, 3}));
  EXPECT_EQ(rd->end()->offset(), 2003);
  EXPECT_TRUE(r->curPos() == (QVFlowPosition{4, 5, 6}));
  EXPECT_EQ(S(r->curRefPos()->chapterID()), "ch4");
  EXPECT_EQ(r->readingProgress(), 37);
  EXPECT_EQ(r->syncRevision(), 12);
  EXPECT_TRUE(r->modified());
  EXPECT_EQ(S(r->bookRevision()), "7");

  // A digest without note has no "Content"; one with a note has it after
  // its "RefContent".
  std::string file = Read();
  EXPECT_EQ(file.rfind("<?xml version=\"1.0\"?>", 0), 0u);
  EXPECT_NE(file.find("</RefContent><Content>my\nnote</Content></Comment>"), std::string::npos) << file;
  d->setNotes(nullptr);
  ASSERT_TRUE(m->saveDocument());
  EXPECT_NE(Read().find("</RefContent></Comment>"), std::string::npos);
}

TEST_F(ReadingDataFile, OlderVersionsAndIds) {
  struct Case {
    const char* what;
    std::string file;
    size_t bookmarks, digests;
    bool modified;
  } cases[] = {
      {"1.0: a Digest and a Comment",
       Root("1.0", "LocalModified=\"0\"",
            "<Digest ID=\"d\"><RefContent><SegmentReference><Start ChapterIndex=\"1\" ParaIndex=\"0\" AtomIndex=\"0\"/>"
            "<End ChapterIndex=\"1\" ParaIndex=\"0\" AtomIndex=\"5\"/></SegmentReference></RefContent>"
            "<Content>text</Content></Digest>"
            "<Comment ID=\"c\"><RefContent><SegmentReference><Start ChapterIndex=\"2\" ParaIndex=\"0\" AtomIndex=\"0\"/>"
            "</SegmentReference></RefContent><Content>note</Content></Comment>"),
       0, 2, true},
      {"1.1 with a bookmark", Root("1.1", "LocalModified=\"0\"", "<Bookmark ID=\"b\"><Content>q</Content></Bookmark>"),
       1, 0, true},
      {"1.1 without records keeps LocalModified", Root("1.1", "LocalModified=\"0\"", ""), 0, 0, false},
      {"2.0 with ID 0", Root("2.0", "LocalModified=\"0\"", "<Bookmark ID=\"0\"><Content>q</Content></Bookmark>"), 1, 0,
       true},
      {"2.0 with an empty ID", Root("2.0", "LocalModified=\"0\"", "<Bookmark ID=\"\"><Content>q</Content></Bookmark>"),
       1, 0, true},
      {"2.0 with a repeated ID",
       Root("2.0", "LocalModified=\"0\"",
            "<Bookmark ID=\"same\"><Content>q</Content></Bookmark><Comment ID=\"same\" Color=\"1 2 3\"/>"),
       1, 1, true},
      {"2.0 plain", Root("2.0", "LocalModified=\"0\"", "<Bookmark ID=\"b\"><Content>q</Content></Bookmark>"), 1, 0,
       false},
  };
  for (const auto& c : cases) {
    Write(c.file);
    auto m = Load();
    EXPECT_EQ(m->bookMarks().size(), c.bookmarks) << c.what;
    EXPECT_EQ(m->digests().size(), c.digests) << c.what;
    EXPECT_EQ(m->modified(), c.modified) << c.what;
    std::vector<std::string> ids;
    for (const auto& b : m->bookMarks()) ids.push_back(S(b->dataId()));
    for (const auto& d : m->digests()) ids.push_back(S(d->dataId()));
    for (size_t i = 0; i < ids.size(); ++i) {
      EXPECT_FALSE(ids[i].empty() || ids[i] == "0" || ids[i] == "(nil)") << c.what;
      for (size_t j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]) << c.what;
    }
  }
  // The 1.0 digests: text without note, then note without text, no colour.
  Write(cases[0].file);
  auto m = Load();
  EXPECT_EQ(S(m->digests()[0]->content()), "text");
  EXPECT_EQ(m->digests()[0]->notes(), nullptr);
  EXPECT_EQ(m->digests()[1]->content(), nullptr);
  EXPECT_EQ(S(m->digests()[1]->notes()), "note");
  EXPECT_EQ(m->digests()[0]->lineColor(), nullptr);
  // The first record keeps the repeated id; the second gets its own.
  Write(cases[5].file);
  EXPECT_EQ(S(Load()->bookMarks()[0]->dataId()), "same");
}

TEST_F(ReadingDataFile, ColoursAndNumbers) {
  struct Case {
    const char* color;
    int64_t index;
  } colours[] = {{"1 2 3", 0}, {"38 128 211", 2}, {"38 128", 0}, {"", 0}, {"116 184 9", 1}};
  for (const auto& c : colours) {
    Write(Root("2.0", "", (std::string("<Comment ID=\"c\" Color=\"") + c.color + "\"/>").c_str()));
    auto m = Load();
    ASSERT_EQ(m->digests().size(), 1u);
    EXPECT_EQ(m->digests()[0]->digestColorIndex(), c.index) << c.color;
  }
  // Numbers are 64-bit: 5000000000 comes back as written.
  auto m = ReadingDataModel::alloc()->initWithPath(Path());
  m->loadDataWithoutDocument();
  m->setSyncRevision(5000000000);
  ASSERT_TRUE(m->saveDocument());
  EXPECT_NE(Read().find("SyncRevision=\"5000000000\""), std::string::npos);
  EXPECT_EQ(Load()->syncRevision(), 5000000000);
  struct Number {
    const char* text;
    int64_t value;
  } numbers[] = {{"  42abc", 42}, {"abc", 0}, {"-7", -7}, {"99999999999999999999", INT64_MAX},
                 {"-99999999999999999999", INT64_MIN}};
  for (const auto& n : numbers) {
    Write(Root("2.0", (std::string("SyncRevision=\"") + n.text + "\"").c_str(), ""));
    EXPECT_EQ(Load()->syncRevision(), n.value) << n.text;
  }
}

TEST_F(ReadingDataFile, RevisionsDecideWhatIsKept) {
  EXPECT_EQ(ReadingDataModel::compareBookRevision_with("9"_ns, "10"_ns), NSOrderedAscending);
  EXPECT_EQ(ReadingDataModel::compareBookRevision_with("010"_ns, "10"_ns), NSOrderedSame);
  EXPECT_EQ(ReadingDataModel::compareBookRevision_with("b"_ns, "a"_ns), NSOrderedDescending);
  EXPECT_EQ(ReadingDataModel::compareBookRevision_with("9a"_ns, "10"_ns), NSOrderedDescending) << "as text";

  const std::string kernel = S(DocKernelAdapter::getKernelVersion());
  struct Case {
    const char* what;
    std::string fileRevision, bookRevision, fileKernel;
    bool textRetaken;  // contentUpdated NO after loading
    QVFlowPosition pos;
  } cases[] = {
      {"same revision and engine", "10", "10", kernel, false, {1, 0, 0}},
      {"another engine", "10", "10", "other", true, {1, 0, 0}},
      {"newer book than file is older: re-derived", "9", "10", kernel, false, {2, 3, 4}},
      {"file newer than the book", "11", "10", kernel, true, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    Write(Root("2.0", ("BookRevision=\"" + c.fileRevision + "\" KernelVersion=\"" + c.fileKernel + "\"").c_str(),
               "<Bookmark ID=\"b\"><Content>q</Content><RefPos ChapterID=\"ch2\" Offset=\"3004\" ChapterIndex=\"1\" "
               "ParaIndex=\"0\" AtomIndex=\"0\"/></Bookmark>"));
    auto book = MakeFakeBook();
    book->revision = c.bookRevision;
    auto m = Load(book);
    ASSERT_EQ(m->bookMarks().size(), 1u) << c.what;
    EXPECT_EQ(!m->bookMarks()[0]->contentUpdated(), c.textRetaken) << c.what;
    EXPECT_TRUE(m->bookMarks()[0]->refPos()->flowPos() == c.pos) << c.what;
  }
}

TEST_F(ReadingDataFile, ControlCharacterInANoteStillReloads) {
  auto m = ReadingDataModel::alloc()->initWithPath(Path());
  m->loadDataWithoutDocument();
  m->addDigest(DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
      nullptr, {1, 0, 0}, {1, 0, 4}, "te\x01xt"_ns, "no\x01te\x0b"_ns));
  m->addBookMark(BookmarkModel::alloc()->initWithBookWrapper_content_refPos(nullptr, "b\x02"_ns, {0, 0, 0}));
  ASSERT_TRUE(m->saveDocument());
  auto r = Load();
  ASSERT_EQ(r->digests().size(), 1u);
  ASSERT_EQ(r->bookMarks().size(), 1u);
  EXPECT_EQ(S(r->digests()[0]->notes()), "no te ");
  EXPECT_TRUE(r->keptUnreadablePath() == nullptr);
}

TEST_F(ReadingDataFile, UnreadableFilesAreKeptAside) {
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"does not parse", "<ReadingData Version=\"2.0\"><Bookmark"},
      {"no Version", "<ReadingData><Bookmark ID=\"b\"/></ReadingData>"},
      {"declares entities",
       "<!DOCTYPE r [<!ENTITY a \"aa\">]><ReadingData Version=\"2.0\"><Bookmark ID=\"&a;\"/></ReadingData>"},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Write(c.file);
    auto m = Load();
    EXPECT_FALSE(m->firstOpen()) << c.what;
    EXPECT_TRUE(m->bookMarks().empty()) << c.what;
    m->addBookMark(BookmarkModel::new_());
    ASSERT_TRUE(m->saveDocument()) << c.what;
    ASSERT_NE(m->keptUnreadablePath(), nullptr) << c.what;
    std::ifstream kept(m->keptUnreadablePath()->utf8(), std::ios::binary);
    std::stringstream s;
    s << kept.rdbuf();
    EXPECT_EQ(s.str(), c.file) << c.what;
    EXPECT_EQ(Load()->bookMarks().size(), 1u) << c.what;
    EXPECT_EQ(fs::path(m->keptUnreadablePath()->utf8()).filename().string().rfind("ReadingData.unreadable-", 0), 0u);
  }
}

TEST_F(ReadingDataFile, FailedSavesAnswerNoAndPostNothing) {
  int posted = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      kNotifyReadingDataSave, nullptr, nullptr, [&](const Ref<NSNotification>&) { ++posted; });
  // No path (an id that made no safe file name).
  EXPECT_FALSE(ReadingDataModel::alloc()->initWithPath(nullptr)->saveDocument());
  // A folder that cannot be made: its place is a file.
  Write("x");
  auto blocked = ReadingDataModel::alloc()->initWithPath(nsstr((dir_ / "ReadingData.xml" / "in" / "f.xml").string()));
  EXPECT_FALSE(blocked->saveDocument());
  EXPECT_EQ(posted, 0);

  // A write cut short by the file size limit, in a child: the old file
  // stays as it was.
  auto m = ReadingDataModel::alloc()->initWithPath(Path());
  m->loadDataWithoutDocument();
  ASSERT_TRUE(m->saveDocument());
  EXPECT_EQ(posted, 1);
  const std::string before = Read();
  for (int i = 0; i < 200; ++i) {
    m->addBookMark(BookmarkModel::alloc()->initWithBookWrapper_content_refPos(nullptr, "a longer quote"_ns, {i, 0, 0}));
  }
  pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(m->saveDocument() || posted != 1 ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the short write answered YES or posted";
  EXPECT_EQ(Read(), before);
  EXPECT_TRUE(Load()->bookMarks().empty());
  // A child killed before the rename: ReadingDataSaveFaults_test.
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(ReadingDataFile, TombstonesAreKept) {
  auto m = ReadingDataModel::alloc()->initWithPath(Path());
  m->loadDataWithoutDocument();
  m->addBookMark(BookmarkModel::new_());
  auto id = m->bookMarks()[0]->dataId();
  m->deleteBookMarkByIndex(0);
  ASSERT_TRUE(m->saveDocument());
  auto r = Load();
  ASSERT_EQ(r->deletedRecords().size(), 1u);
  EXPECT_TRUE(r->deletedRecords()[0].dataId->isEqualToString(id));
  EXPECT_TRUE(r->bookMarks().empty()) << "a tombstone is not a record";
}

TEST_F(ReadingDataFile, DeletionRecordsKeepTheNewestTenThousand) {
  auto m = ReadingDataModel::alloc()->initWithPath(Path());
  m->loadDataWithoutDocument();
  const double t0 = 1.7e9;
  const size_t extra = 5;
  for (size_t i = 0; i < kReadingDataMaxTombstones + extra; ++i)
    m->recordDeletion(nsstr("d" + std::to_string(i)), NSDate::dateWithTimeIntervalSince1970(t0 + double(i)));
  // One older than all of them goes at once.
  m->recordDeletion("older"_ns, NSDate::dateWithTimeIntervalSince1970(t0 - 1));
  auto ids = [](const Ref<ReadingDataModel>& model) {
    std::vector<std::string> out;
    for (const auto& t : model->deletedRecords()) out.push_back(t.dataId->utf8());
    std::sort(out.begin(), out.end());
    return out;
  };
  std::vector<std::string> want;
  for (size_t i = extra; i < kReadingDataMaxTombstones + extra; ++i) want.push_back("d" + std::to_string(i));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(ids(m), want);
  ASSERT_TRUE(m->saveDocument());
  EXPECT_EQ(ids(Load()), want);
}

TEST(XMLElementTexts, AddAndRead) {
  auto e = XMLNode::elementWithName("Item"_ns);
  XMLElement_QvExtend::addChild_withText(e, "Type"_ns, "a<b&\x01"_ns);
  XMLElement_QvExtend::addChild_withText(e, "Type"_ns, "second"_ns);
  XMLElement_QvExtend::addChild_withText(e, "Empty"_ns, nullptr);
  EXPECT_EQ(S(XMLElement_QvExtend::textValueForChild(e, "Type"_ns)), "a<b& ");
  EXPECT_EQ(S(XMLElement_QvExtend::textValueForChild(e, "Empty"_ns)), "");
  EXPECT_EQ(XMLElement_QvExtend::textValueForChild(e, "Missing"_ns), nullptr);
  EXPECT_NE(e->XMLString()->utf8().find("<Type>a&lt;b&amp; </Type>"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(ReadingDataFile, DatesAgreeWithTheFormatterAcrossZones) {
  auto saved = NSTimeZone::defaultTimeZone();
  for (const char* zone : {"Europe/Berlin", "Asia/Shanghai", "America/St_Johns", "UTC"}) {
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(nsstr(zone)));
    auto m = ReadingDataModel::alloc()->initWithPath(Path());
    m->loadDataWithoutDocument();
    // Around the spring and autumn changes, a leap day, before 1970.
    const double times[] = {1711846799, 1711846800, 1729994399, 1729994400, 951782400, -86400 * 400 + 1, 0.75};
    for (double t : times) {
      auto b = BookmarkModel::new_();
      b->setCreateTime(NSDate::dateWithTimeIntervalSince1970(t));
      m->loadBookMark(b);
    }
    ASSERT_TRUE(m->saveDocument());
    const std::string file = Read();
    auto r = Load();
    ASSERT_EQ(r->bookMarks().size(), std::size(times));
    for (size_t i = 0; i < std::size(times); ++i) {
      auto expected = m->dateFormatter()->stringFromDate(m->bookMarks()[i]->createTime());
      EXPECT_NE(file.find("CreateTime=\"" + S(expected) + "\""), std::string::npos) << zone << " " << times[i];
      auto parsed = m->dateFormatter()->dateFromString(expected);
      EXPECT_EQ(r->bookMarks()[i]->createTime()->timeIntervalSince1970(), parsed->timeIntervalSince1970())
          << zone << " " << times[i];
    }
    fs::remove(Path()->utf8());
  }
  NSTimeZone::setDefaultTimeZone(saved);
}

}  // namespace
