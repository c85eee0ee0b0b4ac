// The book's extension record, revision updates and table of contents:
// product books with an extension file and a chain of patches, ordinary
// books, and serial-fiction folders with a navMap text.
#include <gtest/gtest.h>

#include <string>

#include "Engine/Epub/Base/Header/QVEResult.h"
#include "Engine/Epub/Package/Header/QVEBaseBook.h"
#include "Engine/Epub/Package/PackageTestUtil.h"

using namespace qve_package_test;

namespace {

std::string ProductOpf(bool product, const std::string& spineAttrs = "") {
  const std::string uid = product ? "sorvel-book-id" : "uid";
  return "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\" "
         "unique-identifier=\"" + uid + "\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
         "<dc:identifier id=\"" + uid + "\">B-1</dc:identifier><dc:title>T</dc:title>"
         "<dc:language>ja</dc:language></metadata><manifest>"
         "<item id=\"c1\" href=\"c1.xhtml\" media-type=\"application/xhtml+xml\"/>"
         "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/></manifest>"
         "<spine toc=\"ncx\"" + spineAttrs + "><itemref idref=\"c1\"/></spine></package>";
}

const char kExtension[] =
    "<sorvel-extension version=\"2.4.0\"><writing-options><option name=\"writing-mode\">vertical-rl"
    "</option><option name=\"direction\">rtl</option></writing-options>"
    "<display-options layout=\"fixed-page\"><option name=\"fitst-on-right\">false</option>"
    "<option name=\"page-width\">1200</option></display-options><patches>"
    "<patch file=\"r1-r2.xml\" sorvel-book-id=\"B-1\" src-revision=\"r1\" dest-revision=\"r2\"/>"
    "<patch file=\"patches/r2-r3.xml\" sorvel-book-id=\"B-1\" src-revision=\"r2\" dest-revision=\"r3\"/>"
    "</patches></sorvel-extension>";

const char kNcx[] =
    "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\"><navMap><navPoint id=\"n1\" playOrder=\"1\">"
    "<navLabel><text>One</text></navLabel><content src=\"c1.xhtml#top\"/></navPoint></navMap></ncx>";

Entries ProductBook(bool product, const std::string& extension) {
  Entries e = {{"mimetype", "application/epub+zip"},
               {"META-INF/container.xml", Container("OEBPS/content.opf")},
               {"OEBPS/content.opf", ProductOpf(product, " page-progression-direction=\"rtl\"")},
               {"OEBPS/c1.xhtml", "<html/>"},
               {"OEBPS/toc.ncx", kNcx},
               {"META-INF/r1-r2.xml",
                "<QVE_Patch BookID=\"B-1\" SrcRevision=\"r1\" DestRevision=\"r2\" Version=\"1\">"
                "<DataOp Type=\"DELETE\" Offset=\"10\" Count=\"5\" ChapterID=\"c1\"/></QVE_Patch>"},
               {"META-INF/patches/r2-r3.xml",
                "<QVE_Patch BookID=\"B-1\" SrcRevision=\"r2\" DestRevision=\"r3\" Version=\"1\">"
                "<DataOp Type=\"INSERT\" Offset=\"0\" Count=\"100\" ChapterID=\"c1\"/></QVE_Patch>"}};
  if (!extension.empty()) e.push_back({"META-INF/sorvel-extension.xml", extension});
  return e;
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

}  // namespace

class ExtensionBothKinds : public ::testing::TestWithParam<int32_t> {};
INSTANTIATE_TEST_SUITE_P(ZipAndFolder, ExtensionBothKinds,
                         ::testing::Values(QVE_ARCHIVE_KIND_ZIP, QVE_ARCHIVE_KIND_FOLDER));

TEST_P(ExtensionBothKinds, ProductBookWithPatchChain) {
  ScratchDir dir;
  const Entries entries = ProductBook(true, kExtension);
  const std::string path = dir.path() + (GetParam() == QVE_ARCHIVE_KIND_ZIP ? "/b.epub" : "/b");
  if (GetParam() == QVE_ARCHIVE_KIND_ZIP)
    WriteFile(path, MakeZip(entries));
  else
    WriteFolder(path, entries);
  QVEBaseBook book;
  ASSERT_EQ(book.Open(Wide(path).c_str(), GetParam(), 0), 0);
  int64_t moved = 0;
  bool deleted = false;
  EXPECT_EQ(book.UpdateOffset(L"r1", L"r3", L"c1", 20, &moved, &deleted), QVE_ERR_NOT_PREPARED);
  EXPECT_EQ(book.GetFormatVersion(), 0x10000u);  // not read before preparing
  ASSERT_EQ(book.Prepare(), 0);
  ASSERT_NE(book.GetExtensionFile(), nullptr);
  EXPECT_EQ(book.GetFormatVersion(), 0x20400u);
  int32_t mode = -1, direction = -1;
  book.GetWritingMode(&mode, &direction);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(direction, 1);
  const QVE_DISPLAY_OPTIONS options = book.GetDisplayOptions();
  EXPECT_EQ(options.layout, 1);
  EXPECT_EQ(options.firstOnRight, 0);
  EXPECT_EQ(options.pageWidth, 1200);

  EXPECT_EQ(book.UpdateOffset(L"r1", L"r3", L"c1", 20, &moved, &deleted), 0);
  EXPECT_EQ(moved, 115);
  EXPECT_FALSE(deleted);
  EXPECT_TRUE(book.GetExtensionFile()->IsPatchLoaded(1));
  book.ReleasePatches();
  EXPECT_FALSE(book.GetExtensionFile()->IsPatchLoaded(1));
  EXPECT_EQ(book.UpdateOffset(L"r2", L"r3", L"c1", 0, &moved, &deleted), 0);
  EXPECT_EQ(moved, 100);
  EXPECT_EQ(book.UpdateOffset(L"r3", L"r1", L"c1", 0, &moved, &deleted), QVE_ERR_NO_PATCH_CHAIN);

  IQVETocPoint* root = book.GetTocRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root, book.GetTocRoot());  // built once
  ASSERT_EQ(root->GetChildCount(), 1u);
  EXPECT_STREQ(root->GetChild(0)->GetDestHref(), L"OEBPS/c1.xhtml#top");
  book.Close();
  EXPECT_EQ(book.GetExtensionFile(), nullptr);
  EXPECT_EQ(book.GetTocRoot(), nullptr);
}

TEST(QVEBaseBookExtension, BrokenOrMissingExtensionFile) {
  struct Case {
    const char* name;
    bool product;
    std::string extension;
    int32_t prepare;
    bool hasRecord;
    uint32_t version;
    int32_t mode;  // writing mode after preparing
  };
  const Case cases[] = {
      {"product book without extension file", true, "", 0, false, 0x10000, 1},
      {"ordinary book without extension file", false, "", 0, false, 0, 1},
      {"product book, broken file", true, "<sorvel-extension>", QVE_ERR_BAD_XML, false, 0x10000, 1},
      {"ordinary book, broken file", false, "<sorvel-extension>", 0, false, 0, 1},
      {"ordinary book, wrong root", false, "<extension/>", 0, false, 0, 1},
      {"ordinary book, good file", false, kExtension, 0, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFolder(dir.path(), ProductBook(c.product, c.extension));
    QVEBaseBook book;
    ASSERT_EQ(book.Open(Wide(dir.path()).c_str(), QVE_ARCHIVE_KIND_FOLDER, 0), 0);
    EXPECT_EQ(book.Prepare(), c.prepare);
    EXPECT_TRUE(book.IsPrepared());
    EXPECT_EQ(book.GetExtensionFile() != nullptr, c.hasRecord);
    EXPECT_EQ(book.GetFormatVersion(), c.version);
    int32_t mode = -1;
    book.GetWritingMode(&mode, nullptr);
    EXPECT_EQ(mode, c.mode);
    if (!c.hasRecord) {
      const QVE_DISPLAY_OPTIONS d = book.GetDisplayOptions();
      EXPECT_EQ(d.firstOnRight, 1);
      EXPECT_EQ(d.layout, 0);
      int64_t moved = 0;
      bool deleted = false;
      EXPECT_EQ(book.UpdateOffset(L"r1", L"r2", L"c1", 1, &moved, &deleted), QVE_ERR_NOT_PREPARED);
      book.ReleasePatches();
    }
  }
}

TEST(QVEBaseBookExtension, SerialFictionTocAndDescription) {
  ScratchDir dir;
  WriteFolder(dir.path(), {{"ch/a.qvz", MakeQvza("A", 1)}, {"ch/b.qvz", MakeQvza("B", 1)}});
  const QVE_FICTION_CHAPTERFILE files[] = {{L"a", L"ch/a.qvz"}, {L"b", L"ch/b.qvz"}};
  const wchar_t* order[] = {L"a", L"b"};
  const QVE_FICTION_TOCINFO toc{L"B-7", files, 2, order, 2};
  const char navMap[] =
      "<navMap><navPoint><navLabel><text>First</text></navLabel><content src=\"ch/a.qvz\"/>"
      "<navPoint><navLabel><text>Inner</text></navLabel><content src=\"ch/b.qvz#p3\"/></navPoint>"
      "</navPoint><navPoint><navLabel><text>Lost</text></navLabel><content src=\"ch/c.qvz\"/></navPoint>"
      "</navMap>";
  const QVE_FICTION_EXTINFO ext{L"2.6.0", 1, 1, 0, 2, 1, 0, 0, 0};

  QVEBaseBook book;
  ASSERT_EQ(book.OpenFiction(Wide(dir.path()).c_str(), QVE_ARCHIVE_KIND_FOLDER, 1, &toc, navMap, &ext), 0);
  EXPECT_EQ(book.GetFormatVersion(), 0x20600u);  // a book id makes it a product book
  int32_t mode = 0, direction = 0;
  book.GetWritingMode(&mode, &direction);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(direction, 1);
  EXPECT_EQ(book.GetDisplayOptions().orientationLock, 2);
  EXPECT_EQ(book.GetDisplayOptions().openToSpread, 1);
  EXPECT_EQ(book.GetDisplayOptions().firstOnRight, 0);

  IQVETocPoint* root = book.GetTocRoot();
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->GetChildCount(), 2u);
  IQVETocPoint* first = root->GetChild(0);
  EXPECT_STREQ(first->GetTitle(), L"First");
  EXPECT_STREQ(first->GetDestHref(), L"ch/a.qvz");  // no NCX item: kept as written
  QV_FLOWPOSITION pos{-1, -1, -1};
  EXPECT_EQ(first->GetDestPosition(&pos), 0);
  EXPECT_EQ(pos, (QV_FLOWPOSITION{0, 0, 0}));
  ASSERT_EQ(first->GetChildCount(), 1u);
  IQVETocPoint* inner = first->GetChild(0);
  EXPECT_EQ(inner->GetDepth(), 2);
  EXPECT_STREQ(inner->GetDestAnchor(), L"p3");
  EXPECT_EQ(inner->GetDestPosition(&pos), 0);
  EXPECT_EQ(pos.chapter, 1);
  EXPECT_FALSE(root->GetChild(1)->IsContentValid());

  // Without descriptions the book has no table and the record's defaults.
  QVEBaseBook bare;
  ASSERT_EQ(bare.OpenFiction(Wide(dir.path()).c_str(), QVE_ARCHIVE_KIND_FOLDER, 1, &toc, nullptr, nullptr), 0);
  ASSERT_NE(bare.GetTocRoot(), nullptr);
  EXPECT_EQ(bare.GetTocRoot()->GetChildCount(), 0u);
  EXPECT_EQ(bare.GetDisplayOptions().firstOnRight, 1);
}
