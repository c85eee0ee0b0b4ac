// The tables of contents of the corpus books as the book object builds
// them. The expected figures were taken from each navigation file's toc nav
// with xmllint (its li/a elements, nesting and normalised link texts).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "Engine/Epub/Book/Header/QVEBook.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Epub/Book/Header/QVEXHTMLNavDocument.h"

namespace {

std::string Utf8(const wchar_t* w) {
  if (!w) return "(null)";
  UnicodeString s(w);
  return s.GetUtf8();
}

void Walk(IQVETocPoint* root, const std::function<void(IQVETocPoint*)>& visit) {
  for (uint32_t i = 0; i < root->GetChildCount(); ++i) {
    visit(root->GetChild(i));
    Walk(root->GetChild(i), visit);
  }
}

class QVENavTocCorpus : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(QVE_Initialize(L"/nonexistent"), 1); }
  void TearDown() override { QVE_Destroy(); }
};

}  // namespace

TEST_F(QVENavTocCorpus, NavigationDocuments) {
  const struct {
    const char* book;
    int32_t entries;
    int32_t levels;
    const char* firstTitle;
    const char* firstHref;
    const char* lastTitle;
    bool nav;  // false: the NCX is the table
  } cases[] = {
      {"georgia-cfi.epub", 10, 2, "GEORGIA", "EPUB/georgia.xhtml#d10e42", "History", true},
      {"haruko-html-jpeg.epub", 2, 1, "ハルコさんの彼氏/Haruko San No Kareshi", "OPS/xhtml/p01.xhtml",
       "この文書について/About this document", true},
      {"internallinks.epub", 18, 2, "EPUBリーダの数式サポート―iBooks3.0のMathML表示がかなり進化",
       "OEBPS/0001.xhtml", "図表一覧", true},
      {"jlreq-in-japanese.epub", 138, 3, "第1章 序論", "OEBPS/xhtml/introduction.xhtml#introduction",
       "J 謝辞", true},
      {"kusamakura-japanese-vertical-writing.epub", 14, 1, "一", "OPS/xhtml/一.xhtml", "この文書について",
       true},
      {"moby-dick.epub", 141, 1, "Moby-Dick", "OPS/titlepage.xhtml", "Copyright Page", true},
      {"moby-dick-mo.epub", 141, 1, "Moby-Dick", "OPS/titlepage.xhtml", "Copyright Page", true},
      {"page-blanche.epub", 2, 1, "Dédicace", "EPUB/Content/PageBlanche_Page_002.xhtml",
       "Commencer la lecture", true},
      {"regime-anticancer-arabic.epub", 3, 1, "Couverture", "EPUB/Content/A_cover.xhtml",
       "Commencer la lecture", true},
      {"wasteland-otf-obf.epub", 6, 1, "I. THE BURIAL OF THE DEAD", "EPUB/wasteland-content.xhtml#ch1",
       "NOTES ON \"THE WASTE LAND\"", true},
      // Its nav item says "nav scripted": no navigation source.
      {"childrens-literature.epub", 22, 3, nullptr, nullptr, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.book);
    const std::string path = std::string(SORVEL_CORPUS) + "/epub/" + c.book;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus book missing";
    UnicodeString wide;
    wide.SetUtf8(path.c_str());
    QVEBook book(nullptr);
    ASSERT_EQ(book.Open(wide.GetBuffer(), 1), 0);
    ASSERT_EQ(book.GetBaseBook()->Prepare(), 0);
    IQVETocPoint* root = book.GetTocRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(dynamic_cast<QVEXHTMLTocPoint*>(root) != nullptr, c.nav);
    int32_t count = 0, levels = 0, valid = 0;
    IQVETocPoint* last = nullptr;
    Walk(root, [&](IQVETocPoint* p) {
      ++count;
      levels = std::max(levels, p->GetDepth());
      valid += p->IsContentValid();
      last = p;
    });
    EXPECT_EQ(count, c.entries);
    EXPECT_EQ(levels, c.levels);
    EXPECT_EQ(valid, count);  // every entry names a spine item
    if (!c.nav) continue;
    ASSERT_GT(root->GetChildCount(), 0u);
    EXPECT_EQ(Utf8(root->GetChild(0)->GetTitle()), c.firstTitle);
    EXPECT_EQ(Utf8(root->GetChild(0)->GetDestHref()), c.firstHref);
    EXPECT_EQ(Utf8(last->GetTitle()), c.lastTitle);
  }
}

TEST_F(QVENavTocCorpus, KanjiAnchorsComeBackIntact) {
  const std::string path = std::string(SORVEL_CORPUS) + "/epub/internallinks.epub";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus book missing";
  UnicodeString wide;
  wide.SetUtf8(path.c_str());
  QVEBook book(nullptr);
  ASSERT_EQ(book.Open(wide.GetBuffer(), 1), 0);
  ASSERT_EQ(book.GetBaseBook()->Prepare(), 0);
  IQVETocPoint* root = book.GetTocRoot();
  ASSERT_NE(root, nullptr);
  ASSERT_GT(root->GetChildCount(), 0u);
  ASSERT_GE(root->GetChild(0)->GetChildCount(), 3u);
  IQVETocPoint* entry = root->GetChild(0)->GetChild(2);
  EXPECT_EQ(Utf8(entry->GetTitle()), "総合的にみて");
  EXPECT_EQ(Utf8(entry->GetDestAnchor()), "h.0001.総合的にみて");
  EXPECT_EQ(Utf8(entry->GetDestHref()), "OEBPS/0001.xhtml#h.0001.総合的にみて");
}
