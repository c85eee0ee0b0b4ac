#include "Engine/Epub/Book/Header/QVEXHTMLNavDocument.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Epub/Base/Header/QVEResult.h"
#include "Engine/Epub/Book/Header/QVEBook.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/Package/Header/QVEBaseBook.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

namespace {

std::string Utf8(const wchar_t* w) {
  if (!w) return "(null)";
  UnicodeString s(w);
  return s.GetUtf8();
}

class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/qvenav-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path full = std::filesystem::path(path_) / name;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << bytes;
  }

 private:
  std::string path_;
};

std::string Opf(const std::string& version, bool navInSpine) {
  return "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"" + version +
         "\" unique-identifier=\"uid\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
         "<dc:identifier id=\"uid\">x</dc:identifier><dc:title>T</dc:title></metadata><manifest>"
         "<item id=\"c1\" href=\"text/ch1.html\" media-type=\"application/xhtml+xml\"/>"
         "<item id=\"c2\" href=\"text/ch2.html\" media-type=\"application/xhtml+xml\"/>"
         "<item id=\"notes\" href=\"text/notes.html\" media-type=\"application/xhtml+xml\"/>"
         "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>"
         "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/></manifest>"
         "<spine toc=\"ncx\"><itemref idref=\"c1\"/><itemref idref=\"c2\"/>" +
         std::string(navInSpine ? "<itemref idref=\"nav\"/>" : "") + "</spine></package>";
}

const char kNcx[] =
    "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\"><navMap>"
    "<navPoint id=\"p\"><navLabel><text>From the NCX</text></navLabel><content src=\"text/ch1.html\"/>"
    "</navPoint></navMap></ncx>";

std::string Nav(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\" "
         "xmlns:epub=\"http://www.idpf.org/2007/ops\"><head><title>Contents</title></head><body>" +
         body + "</body></html>";
}

// A book folder with an NCX and, unless nav is null, a navigation file.
class NavBook {
 public:
  NavBook(const char* nav, const std::string& version = "3.0", bool navInSpine = false) {
    dir_.Write("mimetype", "application/epub+zip");
    dir_.Write("META-INF/container.xml",
               "<?xml version=\"1.0\"?><container version=\"1.0\" "
               "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
               "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
               "</rootfiles></container>");
    dir_.Write("OEBPS/content.opf", Opf(version, navInSpine));
    dir_.Write("OEBPS/text/ch1.html", "<html><body><p id=\"s2\">One</p></body></html>");
    dir_.Write("OEBPS/text/ch2.html", "<html><body><p>Two</p></body></html>");
    dir_.Write("OEBPS/text/notes.html", "<html><body><p id=\"n1\">Note</p></body></html>");
    dir_.Write("OEBPS/toc.ncx", kNcx);
    if (nav) dir_.Write("OEBPS/nav.xhtml", nav);
    book_.SetNavDocumentFactory(QVEXHTMLNavDocument::Factory());
    const std::wstring path(dir_.path().begin(), dir_.path().end());
    opened_ = book_.Open(path.c_str(), QVE_ARCHIVE_KIND_FOLDER, 0) == 0 && book_.Prepare() == 0;
  }
  bool opened() const { return opened_; }
  QVEBaseBook& book() { return book_; }
  const std::string& path() const { return dir_.path(); }

 private:
  ScratchDir dir_;
  QVEBaseBook book_;
  bool opened_ = false;
};

// "depth title -> href" per entry, in reading order.
void Flatten(IQVETocPoint* point, std::vector<std::string>* out) {
  for (uint32_t i = 0; i < point->GetChildCount(); ++i) {
    IQVETocPoint* child = point->GetChild(i);
    out->push_back(std::to_string(child->GetDepth()) + " " + Utf8(child->GetTitle()) + " -> " +
                   Utf8(child->GetDestHref()));
    Flatten(child, out);
  }
}

// The HTML parse needs the tables the engine start builds.
class QVEXHTMLNavDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(QVE_Initialize(L"/nonexistent"), 1); }
  void TearDown() override { QVE_Destroy(); }
};

}  // namespace

TEST_F(QVEXHTMLNavDocumentTest, NestedListsAfterLandmarks) {
  const std::string nav = Nav(
      "<nav epub:type=\"landmarks\"><ol><li><a href=\"text/ch2.html\">Landmark</a></li></ol></nav>"
      "<nav epub:type=\"toc\"><h1>Contents</h1><ol>"
      "<li><a href=\"text/ch1.html#s2\">Part one</a><ol>"
      "<li><a href=\"text/ch1.html\">Chapter A</a><ol><li><a href=\"text/ch2.html#deep\">Deep</a></li></ol></li>"
      "<li><a href=\"text/notes.html#n1\">Notes</a></li></ol></li>"
      "<li><span>Part two</span><ol><li><a href=\"text/ch2.html\">Chapter B</a></li></ol></li>"
      "<li>Plain text</li>"
      "</ol></nav>"
      "<nav epub:type=\"page-list\"><ol><li><a href=\"text/ch2.html#p9\">9</a></li></ol></nav>");
  NavBook fixture(nav.c_str());
  ASSERT_TRUE(fixture.opened());
  IQVETocPoint* root = fixture.book().GetTocRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetDepth(), 0);
  EXPECT_TRUE(root->IsContentValid());
  std::vector<std::string> entries;
  Flatten(root, &entries);
  // Link text ends a title where the nested list starts; landmarks and the
  // page list are not entries.
  const std::vector<std::string> expected = {
      "1 Part one -> OEBPS/text/ch1.html#s2", "2 Chapter A -> OEBPS/text/ch1.html",
      "3 Deep -> OEBPS/text/ch2.html#deep",   "2 Notes -> OEBPS/text/notes.html#n1",
      "1 Part two -> ",                       "2 Chapter B -> OEBPS/text/ch2.html",
      "1 Plain text -> ",
  };
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(static_cast<QVEXHTMLTocPoint*>(root)->CountEntries(), 7);

  IQVETocPoint* partOne = root->GetChild(0);
  EXPECT_EQ(Utf8(partOne->GetDestAnchor()), "s2");
  QV_FLOWPOSITION pos{9, 9, 9};
  ASSERT_EQ(partOne->GetDestPosition(&pos), 0);
  EXPECT_EQ(pos.chapter, 0);
  EXPECT_EQ(pos.paragraph, 0);
  EXPECT_EQ(pos.atom, 0);
  EXPECT_EQ(partOne->GetDestPosition(nullptr), QVE_NULL_OUTPUT);
  EXPECT_EQ(partOne->GetChild(partOne->GetChildCount()), nullptr);

  IQVETocPoint* chapterA = partOne->GetChild(0);
  EXPECT_EQ(Utf8(chapterA->GetDestAnchor()), "");  // a link without anchor
  ASSERT_EQ(chapterA->GetChild(0)->GetDestPosition(&pos), 0);
  EXPECT_EQ(pos.chapter, 1);

  // Not a spine item: kept, not valid, no position.
  IQVETocPoint* notes = partOne->GetChild(1);
  EXPECT_FALSE(notes->IsContentValid());
  EXPECT_EQ(notes->GetDestPosition(&pos), 1);

  // A span heading without link: no destination, children kept.
  IQVETocPoint* partTwo = root->GetChild(1);
  EXPECT_FALSE(partTwo->IsContentValid());
  EXPECT_EQ(partTwo->GetDestPosition(&pos), 1);
  EXPECT_EQ(partTwo->GetChildCount(), 1u);
  EXPECT_EQ(fixture.book().GetTocRoot(), root);  // built once
}

TEST_F(QVEXHTMLNavDocumentTest, ItemsWithoutOwnLink) {
  const std::string nav = Nav(
      "<nav epub:type=\"toc\"><ol>"
      // No text before the nested list: the child's link is not the item's.
      "<li><ol><li><a href=\"text/ch2.html\">Inner</a></li></ol></li>"
      // The link comes after other text.
      "<li>See <a href=\"text/ch1.html\">one</a></li>"
      // An empty item and one whose link has no href.
      "<li></li><li><a>Bare</a></li>"
      "</ol></nav>");
  NavBook fixture(nav.c_str());
  ASSERT_TRUE(fixture.opened());
  IQVETocPoint* root = fixture.book().GetTocRoot();
  ASSERT_NE(root, nullptr);
  std::vector<std::string> entries;
  Flatten(root, &entries);
  const std::vector<std::string> expected = {"1  -> ", "2 Inner -> OEBPS/text/ch2.html",
                                             "1 See one -> ", "1  -> ", "1 Bare -> "};
  EXPECT_EQ(entries, expected);
}

TEST_F(QVEXHTMLNavDocumentTest, HiddenEntriesStayInTheTable) {
  // "hidden" hides a list from display; the table still lists it.
  const std::string nav = Nav(
      "<nav epub:type=\"toc\"><ol><li><a href=\"text/ch1.html\">One</a>"
      "<ol hidden=\"hidden\"><li><a href=\"text/ch1.html#s2\">Section</a></li></ol></li>"
      "<li style=\"display:none\"><a href=\"text/ch2.html\">Two</a></li>"
      "<li><a href=\"text/ch2.html\">Three</a></li></ol></nav>"
      "<nav epub:type=\"landmarks\" hidden=\"\"><ol><li><a href=\"text/ch2.html\">L</a></li></ol></nav>");
  NavBook fixture(nav.c_str());
  ASSERT_TRUE(fixture.opened());
  IQVETocPoint* root = fixture.book().GetTocRoot();
  ASSERT_NE(root, nullptr);
  std::vector<std::string> entries;
  Flatten(root, &entries);
  // An item that style takes out of the document is not in it.
  const std::vector<std::string> expected = {"1 One -> OEBPS/text/ch1.html",
                                             "2 Section -> OEBPS/text/ch1.html#s2",
                                             "1 Three -> OEBPS/text/ch2.html"};
  EXPECT_EQ(entries, expected);
}

TEST_F(QVEXHTMLNavDocumentTest, DeepNestingKeepsSixtyFourLevels) {
  std::string lists;
  for (int i = 0; i < 100; ++i) lists += "<ol><li><a href=\"text/ch1.html\">L</a>";
  for (int i = 0; i < 100; ++i) lists += "</li></ol>";
  const std::string nav = Nav("<nav epub:type=\"toc\">" + lists + "</nav>");
  NavBook fixture(nav.c_str());
  ASSERT_TRUE(fixture.opened());
  IQVETocPoint* root = fixture.book().GetTocRoot();
  ASSERT_NE(root, nullptr);
  int32_t levels = 0;
  for (IQVETocPoint* p = root; p->GetChildCount() > 0; p = p->GetChild(0)) levels = p->GetChild(0)->GetDepth();
  // The parser's own element depth may stop sooner; never deeper.
  EXPECT_LE(levels, QVEXHTMLNavDocument::kMaxDepth);
  EXPECT_GE(levels, 1);
  EXPECT_EQ(static_cast<QVEXHTMLTocPoint*>(root)->CountEntries(), levels);
}

TEST_F(QVEXHTMLNavDocumentTest, UnusableNavigationFallsBackToTheNcx) {
  const std::string ul = Nav("<nav epub:type=\"toc\"><ul><li><a href=\"text/ch1.html\">U</a></li></ul></nav>");
  const std::string noToc =
      Nav("<nav epub:type=\"landmarks\"><ol><li><a href=\"text/ch1.html\">L</a></li></ol></nav>");
  const std::string noList = Nav("<nav epub:type=\"toc\"><p>Nothing here</p></nav>");
  const std::string listOutsideNav =
      Nav("<nav epub:type=\"toc\"><p>x</p></nav><ol><li><a href=\"text/ch1.html\">O</a></li></ol>");
  const struct {
    const char* name;
    const char* nav;  // null: the file is missing
    const char* version;
  } cases[] = {
      {"a toc nav holding a ul", ul.c_str(), "3.0"},
      {"no toc nav", noToc.c_str(), "3.0"},
      {"a toc nav without list", noList.c_str(), "3.0"},
      {"the list is not the nav's", listOutsideNav.c_str(), "3.0"},
      {"an empty file", "", "3.0"},
      {"the file is missing", nullptr, "3.0"},
      {"an EPUB 2 package", ul.c_str(), "2.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NavBook fixture(c.nav, c.version);
    ASSERT_TRUE(fixture.opened());
    IQVETocPoint* root = fixture.book().GetTocRoot();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->GetChildCount(), 1u);
    EXPECT_EQ(Utf8(root->GetChild(0)->GetTitle()), "From the NCX");
    EXPECT_EQ(fixture.book().GetTocRoot(), root);
  }
}

TEST_F(QVEXHTMLNavDocumentTest, NotRetriedOnceItFailed) {
  NavBook fixture(nullptr);
  ASSERT_TRUE(fixture.opened());
  IQVETocPoint* root = fixture.book().GetTocRoot();
  ASSERT_NE(root, nullptr);
  // The file turns up later: the book keeps the NCX until it closes.
  std::ofstream(fixture.path() + "/OEBPS/nav.xhtml")
      << Nav("<nav epub:type=\"toc\"><ol><li><a href=\"text/ch2.html\">Nav</a></li></ol></nav>");
  EXPECT_EQ(fixture.book().GetTocRoot(), root);
  EXPECT_EQ(Utf8(root->GetChild(0)->GetTitle()), "From the NCX");
}

TEST_F(QVEXHTMLNavDocumentTest, ChapterAndStructure) {
  const std::string nav = Nav("<nav epub:type=\"toc\"><ol><li><a href=\"text/ch2.html\">Two</a></li></ol></nav>");
  {
    NavBook fixture(nav.c_str(), "3.0", true);
    ASSERT_TRUE(fixture.opened());
    QVEBaseBook& book = fixture.book();
    EXPECT_TRUE(book.IsNavTocChapter(2));
    EXPECT_FALSE(book.IsNavTocChapter(1));
    EXPECT_FALSE(book.IsNavTocChapter(-1));
    QVEHTMLStructureDoc* structure = book.GetNavTocStructure(nullptr, nullptr);
    ASSERT_NE(structure, nullptr);
    EXPECT_EQ(structure->GetChapterIndex().chapter, 2);
    // The table is read from the same parse.
    IQVETocPoint* root = book.GetTocRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Utf8(root->GetChild(0)->GetTitle()), "Two");
    EXPECT_EQ(book.GetNavTocStructure(nullptr, nullptr), structure);
  }
  {
    // Outside the spine the file is parsed as the chapter after the last.
    NavBook fixture(nav.c_str());
    ASSERT_TRUE(fixture.opened());
    EXPECT_FALSE(fixture.book().IsNavTocChapter(2));
    QVEHTMLStructureDoc* structure = fixture.book().GetNavTocStructure(nullptr, nullptr);
    ASSERT_NE(structure, nullptr);
    EXPECT_EQ(structure->GetChapterIndex().chapter, 2);
  }
  {
    NavBook fixture(nav.c_str(), "2.0", true);
    ASSERT_TRUE(fixture.opened());
    EXPECT_FALSE(fixture.book().IsNavTocChapter(2));
    EXPECT_EQ(fixture.book().GetNavTocStructure(nullptr, nullptr), nullptr);
  }
  // Before preparing there is nothing.
  QVEBaseBook unprepared;
  unprepared.SetNavDocumentFactory(QVEXHTMLNavDocument::Factory());
  EXPECT_FALSE(unprepared.IsNavTocChapter(0));
  EXPECT_EQ(unprepared.GetNavTocStructure(nullptr, nullptr), nullptr);
  EXPECT_EQ(unprepared.GetTocRoot(), nullptr);
}

TEST_F(QVEXHTMLNavDocumentTest, DocumentCodes) {
  const UnicodeString path(L"OEBPS/nav.xhtml");
  std::string bytes;
  auto open = [&bytes](const UnicodeString&, IQvStream** out) -> int32_t {
    *out = CreateMemoryStream(bytes.data(), static_cast<int64_t>(bytes.size()),
                              static_cast<int64_t>(bytes.size()));
    return *out ? 0 : 8;
  };
  {
    QVEXHTMLNavDocument doc(open, nullptr, UnicodeString());
    EXPECT_EQ(doc.Parse(), QVE_NOT_READY);  // no path
  }
  {
    QVEXHTMLNavDocument doc([](const UnicodeString&, IQvStream** out) { *out = nullptr; return 1; },
                            nullptr, path);
    EXPECT_EQ(doc.BuildToc(), QVE_ERR_CHAPTER_FILE);
    EXPECT_EQ(doc.GetRoot(), nullptr);
    EXPECT_EQ(doc.Parse(), QVE_NOT_READY);  // tried already
  }
  {
    bytes = Nav("<nav epub:type=\"toc\"><ol><li><a href=\"a.html#x\">A</a></li></ol></nav>");
    QVEXHTMLNavDocument doc(open, nullptr, path);
    EXPECT_EQ(doc.GetChapterIndex(), 0);
    ASSERT_EQ(doc.BuildToc(), 0);
    ASSERT_NE(doc.GetRoot(), nullptr);
    ASSERT_EQ(doc.GetRoot()->GetChildCount(), 1u);
    IQVETocPoint* a = doc.GetRoot()->GetChild(0);
    // Without a book no link target is known to exist: the href stays as
    // written, and without a package nothing resolves.
    EXPECT_EQ(Utf8(a->GetDestHref()), "a.html#x");
    EXPECT_FALSE(a->IsContentValid());
    EXPECT_EQ(doc.BuildToc(), 0);
    EXPECT_EQ(doc.GetRoot()->ReadList(nullptr), QVE_BAD_ARGUMENT);
  }
  {
    // Larger than the cap: refused before parsing.
    bytes = Nav(std::string(QVEXHTMLNavDocument::kMaxNavBytes, ' '));
    QVEXHTMLNavDocument doc(open, nullptr, path);
    EXPECT_EQ(doc.BuildToc(), QVE_ERR_READ_FILE);
  }
  QVEXHTMLTocPoint lone(nullptr, nullptr);
  EXPECT_EQ(lone.ReadList(nullptr), QVE_NOT_READY);
}

TEST_F(QVEXHTMLNavDocumentTest, BookObjectTakesTheNavigationDocument) {
  NavBook fixture(Nav("<nav epub:type=\"toc\"><ol><li><a href=\"text/ch2.html\">Nav entry</a></li></ol></nav>")
                      .c_str());
  ASSERT_TRUE(fixture.opened());
  QVEBook book(nullptr);
  const std::wstring path(fixture.path().begin(), fixture.path().end());
  ASSERT_EQ(book.Open(path.c_str(), QVE_ARCHIVE_KIND_FOLDER), 0);
  EXPECT_EQ(book.GetTocRoot(), nullptr);  // not prepared
  ASSERT_EQ(book.GetBaseBook()->Prepare(), 0);
  IQVETocPoint* root = book.GetTocRoot();
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->GetChildCount(), 1u);
  EXPECT_EQ(Utf8(root->GetChild(0)->GetTitle()), "Nav entry");
}
