// Tables of contents and media overlays of the corpus books.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Epub/Package/Header/QVEBaseBook.h"
#include "Engine/Epub/Package/Header/QVESmilReader.h"

namespace {

std::string CorpusBook(const std::string& name) { return std::string(SORVEL_CORPUS) + "/epub/" + name; }

std::string Utf8(const wchar_t* w) {
  if (!w) return "(null)";
  UnicodeString s(w);
  return s.GetUtf8();
}

// Opens and prepares a corpus book, or skips the test.
#define OPEN_CORPUS_BOOK(book, name)                                                  \
  const std::string book##Path = CorpusBook(name);                                    \
  if (!std::filesystem::exists(book##Path)) GTEST_SKIP() << "corpus book missing";    \
  QVEBaseBook book;                                                                   \
  {                                                                                   \
    UnicodeString w;                                                                  \
    w.SetUtf8(book##Path.c_str());                                                    \
    ASSERT_EQ(book.Open(w.GetBuffer(), QVE_ARCHIVE_KIND_ZIP, 0), 0);                  \
    ASSERT_EQ(book.Prepare(), 0);                                                     \
  }

void Walk(IQVETocPoint* root, const std::function<void(IQVETocPoint*)>& visit) {
  for (uint32_t i = 0; i < root->GetChildCount(); ++i) {
    visit(root->GetChild(i));
    Walk(root->GetChild(i), visit);
  }
}

}  // namespace

TEST(QVETocCorpus, NcxTrees) {
  const struct {
    const char* book;
    int32_t entries;
    int32_t levels;
  } cases[] = {
      {"childrens-literature.epub", 22, 3}, {"haruko-html-jpeg.epub", 2, 1},
      {"internallinks.epub", 18, 2},        {"jlreq-in-japanese.epub", 138, 3},
      {"kusamakura-japanese-vertical-writing.epub", 15, 1}, {"page-blanche.epub", 2, 1},
      {"regime-anticancer-arabic.epub", 3, 1}, {"wasteland-otf-obf.epub", 6, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.book);
    OPEN_CORPUS_BOOK(book, c.book);
    IQVETocPoint* root = book.GetTocRoot();
    ASSERT_NE(root, nullptr);
    int32_t count = 0, levels = 0, valid = 0;
    Walk(root, [&](IQVETocPoint* p) {
      ++count;
      levels = std::max(levels, p->GetDepth());
      valid += p->IsContentValid();
    });
    EXPECT_EQ(count, c.entries);
    EXPECT_EQ(static_cast<QVENCXNavMap*>(root)->GetEntryCount(), c.entries);
    EXPECT_EQ(levels, c.levels);
    EXPECT_GT(valid, 0);
  }
}

TEST(QVETocCorpus, JlreqFirstEntry) {
  OPEN_CORPUS_BOOK(book, "jlreq-in-japanese.epub");
  IQVETocPoint* root = book.GetTocRoot();
  ASSERT_NE(root, nullptr);
  ASSERT_GT(root->GetChildCount(), 0u);
  IQVETocPoint* first = root->GetChild(0);
  EXPECT_EQ(Utf8(first->GetDestHref()), "OEBPS/xhtml/introduction.xhtml#introduction");
  EXPECT_EQ(Utf8(first->GetDestAnchor()), "introduction");
  QV_FLOWPOSITION pos;
  ASSERT_EQ(first->GetDestPosition(&pos), 0);
  EXPECT_EQ(Utf8(book.GetChapterHref(pos.chapter)), "OEBPS/xhtml/introduction.xhtml");
}

TEST(QVETocCorpus, KanjiAnchorsComeBackIntact) {
  OPEN_CORPUS_BOOK(book, "internallinks.epub");
  IQVETocPoint* root = book.GetTocRoot();
  ASSERT_NE(root, nullptr);
  ASSERT_GT(root->GetChildCount(), 0u);
  IQVETocPoint* first = root->GetChild(0);
  ASSERT_GE(first->GetChildCount(), 3u);
  EXPECT_EQ(Utf8(first->GetChild(2)->GetDestAnchor()), "h.0001.総合的にみて");
  EXPECT_EQ(Utf8(first->GetChild(2)->GetDestHref()), "OEBPS/0001.xhtml#h.0001.総合的にみて");
  EXPECT_EQ(Utf8(first->GetChild(2)->GetTitle()), "総合的にみて");
}

TEST(QVETocCorpus, MobyDickOverlays) {
  OPEN_CORPUS_BOOK(book, "moby-dick-mo.epub");
  const struct {
    const char* chapter;
    size_t pars;
  } chapters[] = {{"OPS/chapter_001.xhtml", 27}, {"OPS/chapter_002.xhtml", 13}};
  std::vector<std::vector<QVEMediaOverlayEntry>> lists;
  for (const auto& c : chapters) {
    SCOPED_TRACE(c.chapter);
    UnicodeString href;
    href.SetUtf8(c.chapter);
    const wchar_t* smil = book.GetMediaOverlayHref(book.GetChapterIndexByHref(href));
    ASSERT_NE(smil, nullptr);
    uint8_t* data = nullptr;
    int64_t length = 0;
    ASSERT_EQ(book.ReadResource(UnicodeString(smil), &data, &length), 0);
    std::vector<QVEMediaOverlayEntry> list;
    QVESmilReader reader;
    reader.SetPathResolver(&QVEPathUtil::ResolveHref);
    reader.SetExistsCheck(book.GetHasResourceFunction());
    ASSERT_EQ(reader.Parse(&list, UnicodeString(smil)), 0);
    EXPECT_EQ(reader.Feed(reinterpret_cast<const char*>(data), length, true), 0);
    std::free(data);
    EXPECT_EQ(list.size(), c.pars);
    lists.push_back(list);
  }
  ASSERT_EQ(lists.size(), 2u);
  ASSERT_FALSE(lists[0].empty());
  const QVEMediaOverlayEntry& first = lists[0].front();
  EXPECT_FLOAT_EQ(first.clipBegin, 24.5f);
  EXPECT_FLOAT_EQ(first.clipEnd, 29.268f);
  EXPECT_EQ(Utf8(first.textPath.GetBuffer()), "OPS/chapter_001.xhtml");
  EXPECT_EQ(Utf8(first.textFragment.GetBuffer()), "c01h01");
  EXPECT_EQ(Utf8(first.audioPath.GetBuffer()), "audio/mobydick_001_002_melville.mp4");
  ASSERT_FALSE(lists[1].empty());
  EXPECT_FLOAT_EQ(lists[1].back().clipBegin, 1414);
  EXPECT_FLOAT_EQ(lists[1].back().clipEnd, 1428);
}
