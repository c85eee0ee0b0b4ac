// Records made on one edition of a store book, saved, and moved onto the
// next edition through the book's revision patch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/TestSupport/EngineBridge/Header/EpubMaker.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Graphics/Header/UIGraphics.h"

namespace {

namespace fs = std::filesystem;
using epub_test::BookExtras;
using epub_test::Chapter;

constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : ""; }

// The first edition's chapters, one paragraph list each.
const std::vector<std::vector<std::string>> kFirst = {
    {"Call me Ishmael. Some years ago, never mind how long, I went to sea.",
     "Whenever I find myself growing grim about the mouth, I account it high time."},
    {"A chapter the new edition leaves out entirely."},
    {"It was the best of times, it was the worst of times."}};
const std::string kCut = "Some years ago, never mind how long, ";
const std::string kAdded = "truly ";
// The second edition: the cut made in c0, c1 gone, the words added in c2.
const std::vector<std::vector<std::string>> kSecond = {
    {"Call me Ishmael. I went to sea.",
     "Whenever I find myself growing grim about the mouth, I account it high time."},
    {"It was truly the best of times, it was the worst of times."}};

std::string Body(const std::vector<std::string>& paragraphs) {
  std::string out;
  for (const auto& p : paragraphs) out += "<p>" + p + "</p>";
  return out;
}

BookExtras Edition(const std::string& revision, const std::string& patch) {
  BookExtras extras;
  extras.identifierId = "sorvel-book-id";
  extras.identifier = "B-7";
  extras.metadata = "<meta name=\"sorvel-book-revision\" content=\"" + revision + "\"/>";
  if (!patch.empty()) {
    extras.rootFiles = {{"META-INF/sorvel-extension.xml",
                         "<sorvel-extension version=\"2.6.0\"><patches><patch file=\"r1-r2.xml\" "
                         "sorvel-book-id=\"B-7\" "
                         "src-revision=\"r1\" dest-revision=\"r2\"/></patches></sorvel-extension>"},
                        {"META-INF/r1-r2.xml", patch}};
  }
  return extras;
}

class ReadingDataRevision : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kSerif)) GTEST_SKIP() << "fonts-dejavu-core is needed";
    DocKernelAdapter::setBookWrapperMakers({});
    QVEBridgeServices::install({});
    DocKernelAdapter::setScreenProvider(nullptr);
    UIGraphicsSetMainScreenScale(1);
    ASSERT_TRUE(DocKernelAdapter::initialize(nsstr(SORVEL_BINARY_DIR)));
    started_ = true;
    DocKernelAdapter::registerFont_withPath("DejaVu Serif"_ns, nsstr(kSerif));
    DocKernelAdapter::setDefaultFont_withCharset("DejaVu Serif"_ns, 0);
    DocKernelAdapter::setBackupFont("DejaVu Serif"_ns);
    dir_ = folder_.emplace("reading_data_revision").path();
  }
  void TearDown() override {
    for (const auto& b : open_) DocKernelAdapter::closeBook(b);
    open_.clear();
    if (started_) {
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
    QVEBridgeServices::install({});
    folder_.reset();
  }
  Ref<QVBookWrapper> Open(const std::string& name, const std::vector<Chapter>& chapters,
                          const BookExtras& extras) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << epub_test::makeEpub(chapters, extras);
    auto book = DocKernelAdapter::openBook_andWorkingDir(nsstr(path.string()), nullptr);
    if (!book) return nullptr;
    open_.push_back(book);
    book->prepareParseContent();
    auto option = QVParseOption::new_();
    option->setPageBox(CGRectMake(0, 0, 300, 400));
    book->setParseOption(option);
    return book;
  }
  Ref<NSString> Path() const { return nsstr((dir_ / "ReadingData.xml").string()); }

  fs::path dir_;
  std::optional<test_support::TestFolder> folder_;
  std::vector<Ref<QVBookWrapper>> open_;
  bool started_ = false;
};

// Where a phrase starts in a paragraph of an edition.
QVFlowPosition At(const std::vector<std::vector<std::string>>& edition, int64_t chapter,
                  int64_t para, const std::string& phrase) {
  const size_t at = edition[chapter][para].find(phrase);
  EXPECT_NE(at, std::string::npos) << phrase;
  return {chapter, para, static_cast<int64_t>(at)};
}
QVFlowPosition After(const QVFlowPosition& p, const std::string& phrase) {
  return {p.chapterIndex, p.paraIndex, p.atomIndex + static_cast<int64_t>(phrase.size())};
}

TEST_F(ReadingDataRevision, PatchMovesRecordsAndDropsThoseOfDeletedChapters) {
  std::vector<Chapter> first;
  for (const auto& c : kFirst) first.push_back({Body(c)});
  auto old = Open("r1.epub", first, Edition("r1", ""));
  ASSERT_TRUE(old);
  ASSERT_TRUE(old->supportChapterOffset());
  ASSERT_EQ(S(old->getBookRevision()), "r1");

  // The patch's offsets are the first edition's own chapter offsets.
  const auto offsetOf = [&](const QVFlowPosition& p) {
    return old->getChapterOffsetByFlowPosition(p)->offset();
  };
  const QVFlowPosition cut = At(kFirst, 0, 0, kCut), added = At(kFirst, 2, 0, "the best");
  const int64_t cutCount = offsetOf(After(cut, kCut)) - offsetOf(cut);
  ASSERT_EQ(cutCount, static_cast<int64_t>(kCut.size()));
  const std::string patch =
      "<QVE_Patch BookID=\"B-7\" SrcRevision=\"r1\" DestRevision=\"r2\" Version=\"1\">"
      "<ChapterOp Type=\"DELETE\" SrcID=\"c1\" DestID=\"c1\"/>"
      "<DataOp Type=\"DELETE\" Offset=\"" +
      std::to_string(offsetOf(cut)) + "\" Count=\"" + std::to_string(cutCount) +
      "\" ChapterID=\"c0\"/>"
      "<DataOp Type=\"INSERT\" Offset=\"" +
      std::to_string(offsetOf(added)) + "\" Count=\"" + std::to_string(kAdded.size()) +
      "\" ChapterID=\"c2\"/></QVE_Patch>";

  // Annotated on the first edition and saved.
  const struct {
    const char* what;
    int64_t chapter, para;
    const char* phrase;
    bool kept;
    int64_t newChapter, newPara;
    const char* newAt;    // where it starts in the second edition
    const char* newText;  // and what it covers there
  } digests[] = {
      {"before the cut", 0, 0, "Ishmael", true, 0, 0, "Ishmael", "Ishmael"},
      {"after the cut", 0, 0, "went to sea", true, 0, 0, "went to sea", "went to sea"},
      {"the next paragraph", 0, 1, "grim about the mouth", true, 0, 1, "grim about",
       "grim about the mouth"},
      {"in the deleted chapter", 1, 0, "new edition", false, 0, 0, "", ""},
      // Cut words are not reported deleted: the digest closes up where they
      // were and keeps its note.
      {"on the cut words", 0, 0, "never mind", true, 0, 0, "I went", ""},
      {"after the added words", 2, 0, "best of times", true, 1, 0, "best", "best of times"},
      // Its end, past the chapter's last letter, has no chapter offset: it
      // follows the start.
      {"to the chapter's end", 2, 0, "worst of times.", true, 1, 0, "worst", "worst of times."},
  };
  auto m = ReadingDataModel::alloc()->initWithPath(Path());
  m->loadDataWithDocument_bookID_isSorvelBook(old, "B-7"_ns, true);
  std::vector<std::string> ids;
  for (const auto& d : digests) {
    const QVFlowPosition s = At(kFirst, d.chapter, d.para, d.phrase), e = After(s, d.phrase);
    ASSERT_EQ(S(old->getTextFromPosition_toPosition(s, e)), d.phrase) << d.what;
    auto r = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
        old, s, e, old->getTextFromPosition_toPosition(s, e), nsstr(std::string("on ") + d.what));
    m->addDigest(r);
    ids.push_back(S(r->dataId()));
  }
  const struct {
    int64_t chapter, para;
    const char* phrase;
    bool kept;
    int64_t newChapter;
  } marks[] = {{0, 0, "went", true, 0}, {1, 0, "chapter", false, 0}, {2, 0, "worst", true, 1}};
  for (const auto& b : marks) {
    auto r = BookmarkModel::alloc()->initWithBookWrapper_content_refPos(
        old, nullptr, At(kFirst, b.chapter, b.para, b.phrase));
    r->setContentUpdated(false);
    m->addBookMark(r);
  }
  m->setCurPos(At(kFirst, 2, 0, "worst"));
  ASSERT_TRUE(m->saveDocument());

  // The second edition carries the patch from the first. A file naming the
  // first edition would be matched again by its texts when loaded; here it is
  // loaded as it stands (its revision taken out) and moved through the patch.
  std::vector<Chapter> second;
  for (size_t c = 0; c < kSecond.size(); ++c)
    second.push_back({Body(kSecond[c]), "", c ? "c2" : "c0"});
  auto book = Open("r2.epub", second, Edition("r2", patch));
  ASSERT_TRUE(book);
  ASSERT_EQ(S(book->getBookRevision()), "r2");
  std::ifstream in(Path()->utf8());
  std::stringstream text;
  text << in.rdbuf();
  std::string file = text.str();
  const size_t named = file.find(" BookRevision=\"r1\"");
  ASSERT_NE(named, std::string::npos);
  file.erase(named, std::string(" BookRevision=\"r1\"").size());
  std::ofstream(Path()->utf8()) << file;
  auto r = ReadingDataModel::alloc()->initWithPath(Path());
  r->loadDataWithDocument_bookID_isSorvelBook(book, "B-7"_ns, true);
  ASSERT_EQ(S(r->bookRevision()), "r2");
  ASSERT_EQ(r->digests().size(), std::size(digests));
  ASSERT_EQ(r->bookMarks().size(), std::size(marks));

  size_t openEnded = 0;
  for (const auto& d : r->digests()) {
    if (S(d->notes()) != "on to the chapter's end") continue;
    EXPECT_EQ(S(d->end()->chapterID()), "");
    ++openEnded;
  }
  ASSERT_EQ(openEnded, 1u);

  r->applyPatchFromSrcRevision("r1"_ns);

  std::map<std::string, Ref<DigestModel>> byId;
  for (const auto& d : r->digests()) byId[S(d->dataId())] = d;
  size_t keptDigests = 0;
  for (size_t i = 0; i < std::size(digests); ++i) {
    const auto& d = digests[i];
    auto it = byId.find(ids[i]);
    ASSERT_EQ(it != byId.end(), d.kept) << d.what;
    if (!d.kept) continue;
    ++keptDigests;
    const auto& got = it->second;
    const QVFlowPosition s = At(kSecond, d.newChapter, d.newPara, d.newAt), e = After(s, d.newText);
    EXPECT_TRUE(got->startPos() == s) << d.what;
    EXPECT_TRUE(got->endPos() == e) << d.what;
    EXPECT_EQ(S(got->start()->chapterID()), S(book->getChapterIDByIndex(d.newChapter))) << d.what;
    EXPECT_EQ(got->start()->offset(), book->getChapterOffsetByFlowPosition(s)->offset()) << d.what;
    EXPECT_EQ(got->end()->offset(), book->getChapterOffsetByFlowPosition(e)->offset()) << d.what;
    EXPECT_EQ(S(book->getTextFromPosition_toPosition(got->startPos(), got->endPos())), d.newText)
        << d.what;
    EXPECT_EQ(S(got->notes()), std::string("on ") + d.what);
  }
  EXPECT_EQ(r->digests().size(), keptDigests);

  std::vector<QVFlowPosition> wantMarks;
  for (const auto& b : marks) {
    if (b.kept) wantMarks.push_back(At(kSecond, b.newChapter, 0, b.phrase));
  }
  ASSERT_EQ(r->bookMarks().size(), wantMarks.size());
  for (size_t i = 0; i < wantMarks.size(); ++i) {
    EXPECT_TRUE(r->bookMarks()[i]->refPos()->flowPos() == wantMarks[i]) << i;
    EXPECT_EQ(r->bookMarks()[i]->refPos()->offset(),
              book->getChapterOffsetByFlowPosition(wantMarks[i])->offset());
  }
  EXPECT_TRUE(r->curPos() == At(kSecond, 1, 0, "worst"));
  // The dropped records leave tombstones, so the sync deletes them too.
  EXPECT_EQ(r->deletedRecords().size(), 2u);

  // Saved and loaded again on the second edition, nothing moves further.
  ASSERT_TRUE(r->saveDocument());
  auto again = ReadingDataModel::alloc()->initWithPath(Path());
  again->loadDataWithDocument_bookID_isSorvelBook(book, "B-7"_ns, true);
  ASSERT_EQ(again->digests().size(), keptDigests);
  for (size_t i = 0; i < keptDigests; ++i) {
    EXPECT_TRUE(again->digests()[i]->startPos() == r->digests()[i]->startPos()) << i;
    EXPECT_EQ(again->digests()[i]->start()->offset(), r->digests()[i]->start()->offset()) << i;
  }
}

}  // namespace
