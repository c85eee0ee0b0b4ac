// Annotations on real books, saved and loaded again through the engines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Graphics/Header/UIGraphics.h"

namespace {

namespace fs = std::filesystem;

constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : ""; }

class ReadingDataCorpus : public ::testing::Test {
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
    dir_ = folder_.emplace("reading_data_corpus").path();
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
  Ref<QVBookWrapper> Open(const std::string& relative) {
    const std::string path = std::string(SORVEL_CORPUS_DIR) + "/" + relative;
    if (!fs::exists(path)) return nullptr;
    auto book = DocKernelAdapter::openBook_andWorkingDir(nsstr(path), nullptr);
    if (!book) return nullptr;
    open_.push_back(book);
    book->prepareParseContent();
    auto option = QVParseOption::new_();
    option->setPageBox(CGRectMake(0, 0, 300, 400));
    book->setParseOption(option);
    return book;
  }
  Ref<NSString> Path() const { return nsstr((dir_ / "ReadingData.xml").string()); }
  Ref<ReadingDataModel> Load(const Ref<QVBookWrapper>& book) const {
    auto m = ReadingDataModel::alloc()->initWithPath(Path());
    m->loadDataWithDocument_bookID_isSorvelBook(book, "b"_ns, false);
    return m;
  }

  fs::path dir_;
  std::optional<test_support::TestFolder> folder_;
  std::vector<Ref<QVBookWrapper>> open_;
  bool started_ = false;
};

TEST_F(ReadingDataCorpus, EpubAnnotationsComeBackWhole) {
  auto book = Open("epub/moby-dick.epub");
  if (!book) GTEST_SKIP() << "moby-dick.epub is not in the corpus";
  ASSERT_TRUE(book->supportChapterOffset());
  auto m = Load(book);
  // Places with text: the first paragraphs of the chapters.
  std::vector<QVFlowPosition> places;
  for (int64_t c = 0; c < book->getChapterCount() && places.size() < 70; ++c) {
    for (int64_t p = 0; p < 12 && places.size() < 70; ++p) {
      auto t = book->getTextFromPosition_toPosition({c, p, 0}, {c, p, 30});
      if (t && t->length() > 5) places.push_back({c, p, 0});
    }
  }
  ASSERT_GE(places.size(), 70u);
  for (size_t i = 0; i < 50; ++i) {
    QVFlowPosition s = places[i], e{s.chapterIndex, s.paraIndex, 25};
    auto d = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
        book, s, e, book->getTextFromPosition_toPosition(s, e), i % 3 ? nullptr : "a note"_ns);
    d->setLineColor(DigestModel::digestLineColorForIndex(static_cast<int64_t>(i % 4)));
    m->addDigest(d);
  }
  for (size_t i = 50; i < 70; ++i) {
    auto bm = BookmarkModel::alloc()->initWithBookWrapper_content_refPos(book, nullptr, places[i]);
    bm->setContentUpdated(false);
    m->addBookMark(bm);
  }
  m->sortBookMarkByIndex();
  ASSERT_EQ(m->digests().size(), 50u);
  ASSERT_TRUE(m->saveDocument());

  auto r = Load(book);
  ASSERT_EQ(r->digests().size(), 50u);
  ASSERT_EQ(r->bookMarks().size(), 20u);
  for (size_t i = 0; i < 50; ++i) {
    auto a = m->digests()[i], b = r->digests()[i];
    EXPECT_EQ(S(a->dataId()), S(b->dataId()));
    EXPECT_FALSE(S(b->start()->chapterID()).empty());
    EXPECT_EQ(S(a->start()->chapterID()), S(b->start()->chapterID()));
    EXPECT_EQ(a->end()->offset(), b->end()->offset());
    EXPECT_TRUE(a->startPos() == b->startPos());
    EXPECT_EQ(S(a->notes()), S(b->notes()));
    EXPECT_EQ(a->digestColorIndex(), b->digestColorIndex());
    auto fresh = DigestModel::new_();
    fresh->setContent(book->getTextFromPosition_toPosition(b->startPos(), b->endPos()));
    EXPECT_EQ(S(b->content()), S(fresh->content()));
  }
  for (size_t i = 0; i < 20; ++i) {
    auto a = m->bookMarks()[i], b = r->bookMarks()[i];
    EXPECT_EQ(S(a->dataId()), S(b->dataId()));
    EXPECT_EQ(S(a->refPos()->chapterID()), S(b->refPos()->chapterID()));
    EXPECT_EQ(a->refPos()->offset(), b->refPos()->offset());
    EXPECT_FALSE(S(b->content()).empty());
    EXPECT_EQ(S(a->content()), S(b->content()));
  }

  // Written by another engine version: texts are taken again from the book.
  std::ifstream in(Path()->utf8());
  std::stringstream text;
  text << in.rdbuf();
  std::string file = std::regex_replace(text.str(), std::regex("KernelVersion=\"[^\"]*\""), "KernelVersion=\"old\"");
  file = std::regex_replace(file, std::regex("<RefText>[^<]*</RefText>"), "<RefText>stale</RefText>");
  std::ofstream(Path()->utf8()) << file;
  auto again = Load(book);
  ASSERT_EQ(again->digests().size(), 50u);
  for (const auto& d : again->digests()) {
    EXPECT_FALSE(d->contentUpdated());
    EXPECT_NE(S(d->content()), "stale");
  }
}

TEST_F(ReadingDataCorpus, PdfAndTextBooksKeepNoChapterIds) {
  int opened = 0;
  for (const char* name : {"pdf/tracemonkey.pdf", "txt/en_utf-8.txt"}) {
    if (!fs::exists(std::string(SORVEL_CORPUS_DIR) + "/" + name)) continue;
    auto book = Open(name);
    // Until the adapter opens this format.
    if (!book) continue;
    ++opened;
    EXPECT_FALSE(book->supportChapterOffset()) << name;
    auto m = Load(book);
    m->addBookMark(BookmarkModel::alloc()->initWithBookWrapper_content_refPos(book, "q"_ns, {0, 0, 40}));
    m->addDigest(DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
        book, {0, 0, 5}, {0, 0, 20}, "t"_ns, nullptr));
    m->setCurPos({0, 0, 7});
    ASSERT_TRUE(m->saveDocument()) << name;
    auto r = Load(book);
    ASSERT_EQ(r->bookMarks().size(), 1u) << name;
    ASSERT_EQ(r->digests().size(), 1u) << name;
    EXPECT_TRUE(S(r->bookMarks()[0]->refPos()->chapterID()).empty()) << name;
    EXPECT_EQ(r->bookMarks()[0]->refPos()->offset(), 0) << name;
    EXPECT_TRUE(S(r->digests()[0]->end()->chapterID()).empty()) << name;
    EXPECT_EQ(r->digests()[0]->start()->offset(), 0) << name;
    EXPECT_TRUE(r->curPos() == (QVFlowPosition{0, 0, 7})) << name;
    EXPECT_TRUE(r->bookMarks()[0]->refPos()->flowPos() == (QVFlowPosition{0, 0, 40})) << name;
    fs::remove(Path()->utf8());
  }
  if (opened == 0) GTEST_SKIP() << "no PDF or text book the adapter opens";
}

}  // namespace
