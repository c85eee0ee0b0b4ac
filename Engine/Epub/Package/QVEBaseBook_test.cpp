#include "Engine/Epub/Package/Header/QVEBaseBook.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Epub/Base/Header/QVEResult.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Package/PackageTestUtil.h"

using namespace qve_package_test;

namespace {

const char kMime[] = "application/epub+zip";

std::string Opf(const std::string& metadata, const std::string& manifest, const std::string& spine,
                const std::string& packageAttrs = "version=\"2.0\" unique-identifier=\"uid\"",
                const std::string& extra = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><package xmlns=\"http://www.idpf.org/2007/opf\" " +
         packageAttrs + "><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
         "xmlns:opf=\"http://www.idpf.org/2007/opf\">" + metadata + "</metadata><manifest>" +
         manifest + "</manifest>" + spine + extra + "</package>";
}

const std::string kManifest =
    "<item id=\"c1\" href=\"Text/c1.xhtml\" media-type=\"application/xhtml+xml\"/>"
    "<item id=\"c2\" href=\"/Text/c%202.xhtml\" media-type=\"application/xhtml+xml\"/>"
    "<item id=\"img\" href=\"Images/pic.png\" media-type=\"image/png\" width=\"30\" height=\"40\"/>"
    "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>";
const std::string kSpine =
    "<spine toc=\"ncx\"><itemref idref=\"c1\"/><itemref idref=\"img\"/><itemref idref=\"c2\" linear=\"no\"/></spine>";

Entries Book(const std::string& opf, const std::string& mime = kMime) {
  return {{"mimetype", mime},
          {"META-INF/container.xml", Container("OEBPS/content.opf")},
          {"OEBPS/content.opf", opf},
          {"OEBPS/Text/c1.xhtml", "<html/>"},
          {"OEBPS/Text/c 2.xhtml", "<html>2</html>"},
          {"OEBPS/Images/pic.png", "png"}};
}

// The same entries opened both as a zip file and as an unpacked folder.
class BookFiles {
 public:
  explicit BookFiles(const Entries& entries) {
    WriteFile(dir_.path() + "/book.epub", MakeZip(entries));
    WriteFolder(dir_.path() + "/book", entries);
  }
  std::wstring Path(int32_t kind) const {
    const std::string p = dir_.path() + (kind == QVE_ARCHIVE_KIND_ZIP ? "/book.epub" : "/book");
    return std::wstring(p.begin(), p.end());
  }
  const std::string& dir() const { return dir_.path(); }

 private:
  ScratchDir dir_;
};

int32_t OpenCode(const Entries& entries, int32_t kind) {
  BookFiles files(entries);
  QVEBaseBook book;
  return book.Open(files.Path(kind).c_str(), kind, 0);
}

std::string Utf8(const wchar_t* w) {
  if (!w) return "(null)";
  UnicodeString s(w);
  return s.GetUtf8();
}

}  // namespace

class BothKinds : public ::testing::TestWithParam<int32_t> {};
INSTANTIATE_TEST_SUITE_P(ZipAndFolder, BothKinds, ::testing::Values(QVE_ARCHIVE_KIND_ZIP, QVE_ARCHIVE_KIND_FOLDER));

TEST_P(BothKinds, OpeningCodes) {
  const std::string good = Opf("<dc:title>T</dc:title>", kManifest, kSpine);
  auto without = [&](const std::string& name) {
    Entries e = Book(good);
    std::erase_if(e, [&](const auto& p) { return p.first == name; });
    return e;
  };
  auto with = [&](const std::string& name, const std::string& bytes) {
    Entries e = Book(good);
    for (auto& p : e)
      if (p.first == name) p.second = bytes;
    return e;
  };
  const std::string kContainerHead = "<container><rootfiles>";
  const struct { const char* what; Entries entries; int32_t code; } cases[] = {
      {"good", Book(good), 0},
      {"mimetype with a line end", Book(good, std::string(kMime) + "\n"), 0},
      {"mimetype after a byte-order mark", Book(good, "\xEF\xBB\xBF" + std::string(kMime)), 0},
      {"mimetype cut short", Book(good, std::string(kMime, 16)), 2011},
      {"no mimetype", without("mimetype"), 2011},
      {"no container", without("META-INF/container.xml"), 2013},
      {"container not XML", with("META-INF/container.xml", "<container><rootfiles>"), 2014},
      {"container wrong root", with("META-INF/container.xml", "<box/>"), 2015},
      {"container without rootfiles", with("META-INF/container.xml", "<container/>"), 1},
      {"rootfile without full-path",
       with("META-INF/container.xml",
            kContainerHead + "<rootfile media-type=\"application/oebps-package+xml\"/></rootfiles></container>"),
       1},
      {"no package rootfile",
       with("META-INF/container.xml",
            kContainerHead + "<rootfile full-path=\"x\" media-type=\"text/plain\"/></rootfiles></container>"),
       4},
      {"no OPF file", without("OEBPS/content.opf"), 2013},
      {"OPF not XML", with("OEBPS/content.opf", "<package>"), 2014},
      {"OPF wrong root", with("OEBPS/content.opf", "<pack/>"), 2016},
      {"OPF without root", with("OEBPS/content.opf", "<?xml version=\"1.0\"?><!-- none -->"), 2015},
      {"container without root", with("META-INF/container.xml", "<?xml version=\"1.0\"?>"), 2015},
      {"OPF without metadata", with("OEBPS/content.opf", "<package><manifest/></package>"), 2017},
      {"OPF without manifest", with("OEBPS/content.opf", "<package><metadata/></package>"), 2019},
      {"manifest without items", with("OEBPS/content.opf", Opf("", "", kSpine)), 2020},
      {"manifest of unusable items",
       with("OEBPS/content.opf", Opf("", "<item href=\"a.html\"/><item id=\"x\" href=\"../../a\"/>", kSpine)), 2020},
      {"no spine", with("OEBPS/content.opf", Opf("", kManifest, "")), 1},
      {"empty spine", with("OEBPS/content.opf", Opf("", kManifest, "<spine toc=\"ncx\"></spine>")), 2022},
  };
  for (const auto& c : cases) EXPECT_EQ(OpenCode(c.entries, GetParam()), c.code) << c.what;
}

TEST(QVEBaseBookOpen, ArchiveKindsAndPaths) {
  BookFiles files(Book(Opf("", kManifest, kSpine)));
  QVEBaseBook book;
  EXPECT_EQ(book.Open(files.Path(1).c_str(), 2, 0), 2002);
  EXPECT_EQ(book.Open(L"", 1, 0), 5);
  EXPECT_EQ(book.Open(nullptr, 1, 0), 5);
  EXPECT_EQ(book.Open(L"/nonexistent/book.epub", 1, 0), 2002);
  EXPECT_EQ(book.Open(files.Path(0).c_str(), 1, 0), 2002);  // a folder opened as a zip
  const wchar_t* order[] = {L"a"};
  QVE_FICTION_CHAPTERFILE chapter{L"a", L"a.txt"};
  QVE_FICTION_TOCINFO toc{nullptr, &chapter, 1, order, 1};
  QVE_FICTION_EXTINFO ext{L"", 0, 0, 0, 0, 0, 1, 0, 0};
  EXPECT_EQ(book.OpenFiction(files.Path(0).c_str(), 2, 1, &toc, nullptr, &ext), 2009);
  // A folder that does not exist is no archive.
  EXPECT_EQ(book.Open(L"/nonexistent/book", 0, 0), 2002);
  EXPECT_EQ(book.OpenFiction(L"/nonexistent/book", 0, 1, &toc, nullptr, &ext), 2002);
}

TEST_P(BothKinds, SecondRootfileInCapitals) {
  Entries e = Book(Opf("<dc:title>Two</dc:title>", kManifest, kSpine));
  e[1].second =
      "<container><rootfiles><rootfile full-path=\"x.opf\" media-type=\"text/xml\"/>"
      "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"APPLICATION/OEBPS-PACKAGE+XML\"/>"
      "</rootfiles></container>";
  BookFiles files(e);
  QVEBaseBook book;
  ASSERT_EQ(book.Open(files.Path(GetParam()).c_str(), GetParam(), 0), 0);
  EXPECT_EQ(Utf8(book.GetBookInfo()->title), "Two");
  // Opening another book replaces everything of the first.
  BookFiles other(Book(Opf("<dc:title>Other</dc:title>", kManifest, kSpine)));
  ASSERT_EQ(book.Open(other.Path(GetParam()).c_str(), GetParam(), 0), 0);
  EXPECT_EQ(Utf8(book.GetBookInfo()->title), "Other");
  EXPECT_EQ(book.Open(L"/nonexistent", GetParam(), 0), 2002);
  EXPECT_EQ(book.GetChapterCount(), 0);
  EXPECT_EQ(book.GetBookInfo(), nullptr);
}

TEST_P(BothKinds, SpineAndManifest) {
  BookFiles files(Book(Opf("<dc:title>T</dc:title>", kManifest, kSpine)));
  QVEBaseBook book;
  ASSERT_EQ(book.Open(files.Path(GetParam()).c_str(), GetParam(), 0), 0);
  // The image itemref is a page of its own; the leading '/' resolves like none.
  ASSERT_EQ(book.GetChapterCount(), 3);
  EXPECT_EQ(Utf8(book.GetChapterHref(0)), "OEBPS/Text/c1.xhtml");
  EXPECT_EQ(Utf8(book.GetChapterHref(1)), "OEBPS/Images/pic.png");
  EXPECT_EQ(book.GetPackage()->GetSpineEntry(1)->mediaType, QVE_MEDIA_PNG);
  EXPECT_EQ(Utf8(book.GetChapterHref(2)), "OEBPS/Text/c 2.xhtml");
  EXPECT_EQ(Utf8(book.GetChapterID(2)), "c2");
  EXPECT_EQ(book.GetChapterHref(3), nullptr);
  EXPECT_EQ(book.GetChapterID(-1), nullptr);
  EXPECT_EQ(book.GetChapterType(0), 1);
  EXPECT_EQ(book.GetChapterType(5), 0);
  EXPECT_EQ(book.GetChapterIndexByID(UnicodeString(L"c2")), 2);
  EXPECT_EQ(book.GetChapterIndexByHref(UnicodeString(L"OEBPS/Text/c1.xhtml")), 0);
  EXPECT_EQ(book.GetChapterIndexByHref(UnicodeString(L"OEBPS/Images/pic.png")), 1);
  EXPECT_FALSE(book.GetPackage()->GetSpineEntry(2)->linear);
  EXPECT_EQ(book.GetChapterSize(2, true), 14);
  // The declared image size went into the cache.
  int32_t w = 0, h = 0;
  EXPECT_TRUE(book.GetImageSizeCache()->Lookup(UnicodeString(L"OEBPS/Images/pic.png"), &w, &h));
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 40);
  QVEOPFTocSource toc;
  ASSERT_EQ(book.GetPackage()->GetTocSource(0, &toc), 0);
  EXPECT_EQ(Utf8(toc.path.GetBuffer()), "OEBPS/toc.ncx");
  EXPECT_EQ(book.GetPackage()->GetTocSource(1, &toc), 1);  // version 2.0

  // Resources only once prepared.
  IQvStream* stream = nullptr;
  EXPECT_EQ(book.OpenResource(UnicodeString(L"OEBPS/Text/c1.xhtml"), &stream), 2027);
  EXPECT_EQ(book.ReadCover(nullptr), 6);
  ASSERT_EQ(book.Prepare(), 0);
  EXPECT_EQ(book.OpenResource(UnicodeString(L"OEBPS/Text/nope.xhtml"), &stream), 1);
  EXPECT_EQ(book.OpenResource(UnicodeString(), &stream), 5);
  EXPECT_EQ(book.OpenResource(UnicodeString(L"x"), nullptr), 6);
  uint8_t* data = nullptr;
  int64_t length = 0;
  ASSERT_EQ(book.ReadResource(UnicodeString(L"OEBPS/Text/c 2.xhtml"), &data, &length), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), "<html>2</html>");
  std::free(data);
  ASSERT_EQ(book.OpenChapterStream(0, &stream), 0);
  delete stream;
  EXPECT_EQ(book.OpenChapterStream(3, &stream), 5);
  EXPECT_EQ(book.GetChapterSize(0, false), 7);
  EXPECT_TRUE(book.HasResource(UnicodeString(L"OEBPS/Images/pic.png")));
  EXPECT_FALSE(book.HasResource(UnicodeString(L"OEBPS/Images/none.png")));
  std::vector<UnicodeString> paths;
  book.GetManifestItemPaths(&paths);
  EXPECT_EQ(paths.size(), 4u);
  EXPECT_EQ(book.GetFormatVersion(), 0u);
}

TEST(QVEBaseBookPackage, Metadata) {
  const std::string metadata =
      "<dc:title>First</dc:title><dc:title>Second</dc:title>"
      "<dc:identifier id=\"other\">x-1</dc:identifier>"
      "<dc:identifier id=\"uid\" opf:scheme=\"ISBN\">978</dc:identifier>"
      "<dc:language>ja</dc:language>"
      "<dc:creator opf:role=\"aut\">A</dc:creator><dc:creator>B</dc:creator>"
      "<dc:contributor opf:role=\"trl\">C</dc:contributor>"
      "<dc:publisher>P</dc:publisher><dc:date>2020</dc:date>"
      "<meta name=\"cover\" content=\"img\"/><meta name=\"cover\" content=\"c1\"/>"
      "<meta property=\"dcterms:modified\">2020</meta>";
  BookFiles files(Book(Opf(metadata, kManifest, kSpine)));
  QVEBaseBook book;
  ASSERT_EQ(book.Open(files.Path(1).c_str(), 1, 0), 0);
  const QVE_BOOKINFO* info = book.GetBookInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info, book.GetBookInfo());  // built once
  EXPECT_EQ(Utf8(info->title), "First");
  EXPECT_EQ(Utf8(info->creator), "A; B");
  EXPECT_EQ(Utf8(info->author), "A");
  EXPECT_EQ(Utf8(info->contributor), "C");
  EXPECT_EQ(Utf8(info->translator), "C");
  EXPECT_EQ(Utf8(info->identifier), "x-1");  // the first identifier
  EXPECT_EQ(info->identifierScheme, nullptr);
  EXPECT_EQ(Utf8(info->publisher), "P");
  EXPECT_EQ(info->subject, nullptr);
  const QVEOPFPackage* p = book.GetPackage();
  EXPECT_EQ(p->GetTitles().size(), 2u);
  EXPECT_EQ(Utf8(p->GetUniqueIdentifierText()), "978");
  EXPECT_EQ(p->GetIdentifiers()[1].scheme, L"ISBN");
  EXPECT_EQ(p->GetMetas().size(), 2u);  // the property meta is not read
  EXPECT_EQ(Utf8(p->GetCoverPath()), "OEBPS/Images/pic.png");  // the first cover meta
  EXPECT_FALSE(p->IsProductBook());
  ASSERT_EQ(book.Prepare(), 0);
  QVE_COVERINFO cover{};
  ASSERT_EQ(book.ReadCover(&cover), 0);
  EXPECT_EQ(std::wstring(cover.imageType), L"PNG");
  EXPECT_EQ(cover.length, 3);
  std::free(cover.data);
}

TEST(QVEBaseBookPackage, SpineItemKindsAndFrames) {
  const std::string manifest =
      "<item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/>"
      "<item id=\"b\" href=\"b.xml\" media-type=\"application/x-dtbook+xml\"/>"
      "<item id=\"cover-pic\" href=\"Images/Cover.JPG\" media-type=\"image/jpeg\"/>"
      "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>";
  const std::string spine =
      "<spine page-progression-direction=\"RTL\">"
      "<itemref idref=\"a\" linear=\"yes\" properties=\"sorvel-page-fullscreen\" trial=\"yes\"/>"
      "<itemref idref=\"b\" linear=\"false\" properties=\"page-spread-left\"/>"
      "<itemref idref=\"a\" properties=\"sorvel-page-fullscreen-vertflow\"/>"
      "<itemref idref=\"missing\"/></spine>";
  const std::string frames =
      "<sorvel-comics-thread><frame idref=\"a\" boundary=\"10 10 10 10\"/>"
      "<frame idref=\"a\" boundary=\"0, 0, 100, 50\"/><frame idref=\"zz\" boundary=\"0 0 1 1\"/>"
      "<frame idref=\"b\" boundary=\"1 2 3 4\"/></sorvel-comics-thread>";
  BookFiles files(Book(Opf("<dc:language>ar</dc:language>", manifest, spine,
                           "version=\"3.0\" unique-identifier=\"sorvel-book-id\"", frames)));
  QVEBaseBook book;
  ASSERT_EQ(book.Open(files.Path(0).c_str(), 0, 0), 0);
  ASSERT_EQ(book.GetChapterCount(), 3);
  EXPECT_EQ(book.GetChapterType(0), 2);
  EXPECT_EQ(book.GetChapterType(1), 0);  // page-spread-* is no page kind
  EXPECT_EQ(book.GetChapterType(2), 7);
  const QVEOPFPackage* p = book.GetPackage();
  EXPECT_TRUE(p->GetSpineEntry(0)->linear);
  EXPECT_TRUE(p->GetSpineEntry(0)->trial);
  EXPECT_FALSE(p->GetSpineEntry(1)->linear);
  // A point frame and one of an unknown idref are dropped.
  ASSERT_NE(book.GetComicsFrames(), nullptr);
  EXPECT_EQ(book.GetComicsFrames()->size(), 2u);
  EXPECT_EQ((*book.GetComicsFrames())[0].x1, 100);
  ASSERT_NE(book.GetChapterComicsFrames(1), nullptr);
  EXPECT_EQ(book.GetChapterComicsFrames(2)->size(), 1u);  // "a" maps to its last spine index
  EXPECT_EQ(Utf8(p->GetCoverPath()), "OEBPS/Images/Cover.JPG");  // by name
  QVEOPFTocSource toc;
  ASSERT_EQ(p->GetTocSource(1, &toc), 0);
  EXPECT_EQ(Utf8(toc.path.GetBuffer()), "OEBPS/nav.xhtml");
  // Right-to-left Arabic stays horizontal.
  int32_t mode = -1, dir = -1;
  book.GetWritingMode(&mode, &dir);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(dir, 1);
  EXPECT_TRUE(p->IsProductBook());
  EXPECT_EQ(book.GetFormatVersion(), 0x10000u);
  EXPECT_EQ(p->GetResourceQuality(), 2);
  EXPECT_EQ(p->GetContentType(), 1);
}

// Which manifest item each itemref reads: content documents as they are,
// core pictures (even with a fallback) as themselves, foreign items through
// their fallback chain, foreign pictures without one as a page of their
// own; anything else, a loop or a dangling id is skipped.
TEST(QVEBaseBookPackage, SpineFallbackChains) {
  const std::string manifest =
      "<item id=\"x\" href=\"x.xml\" media-type=\"application/xml\" fallback=\"y\"/>"
      "<item id=\"y\" href=\"y.xml\" media-type=\"text/plain\" fallback=\"h\"/>"
      "<item id=\"h\" href=\"h.xhtml\" media-type=\"application/xhtml+xml\"/>"
      "<item id=\"svg\" href=\"p.svg\" media-type=\"image/svg+xml\"/>"
      "<item id=\"webp\" href=\"p.webp\" media-type=\"image/webp\" fallback=\"gone\"/>"
      "<item id=\"jpg\" href=\"p.jpg\" media-type=\"image/jpeg\" fallback=\"h2\"/>"
      "<item id=\"tif\" href=\"p.tif\" media-type=\"image/tiff\" fallback=\"h2\"/>"
      "<item id=\"h2\" href=\"h2.xhtml\" media-type=\"application/xhtml+xml\"/>"
      "<item id=\"loop1\" href=\"l1.xml\" media-type=\"application/xml\" fallback=\"loop2\"/>"
      "<item id=\"loop2\" href=\"l2.xml\" media-type=\"application/xml\" fallback=\"loop1\"/>"
      "<item id=\"pdf\" href=\"a.pdf\" media-type=\"application/pdf\"/>";
  const std::string spine =
      "<spine><itemref idref=\"x\"/><itemref idref=\"svg\"/><itemref idref=\"webp\"/>"
      "<itemref idref=\"jpg\"/><itemref idref=\"tif\"/><itemref idref=\"loop1\"/><itemref idref=\"pdf\"/>"
      "<itemref idref=\"nope\"/></spine>";
  BookFiles files(Book(Opf("", manifest, spine)));
  QVEBaseBook book;
  ASSERT_EQ(book.Open(files.Path(0).c_str(), 0, 0), 0);
  ASSERT_EQ(book.GetChapterCount(), 5);
  const struct {
    const char* href;
    const char* id;
    int32_t mediaType;
  } want[] = {{"OEBPS/h.xhtml", "x", QVE_MEDIA_XHTML},
              {"OEBPS/p.svg", "svg", QVE_MEDIA_SVG},
              {"OEBPS/p.webp", "webp", QVE_MEDIA_WEBP},
              {"OEBPS/p.jpg", "jpg", QVE_MEDIA_JPEG},
              {"OEBPS/h2.xhtml", "tif", QVE_MEDIA_XHTML}};
  for (int32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Utf8(book.GetChapterHref(i)), want[i].href);
    EXPECT_EQ(Utf8(book.GetChapterID(i)), want[i].id);
    EXPECT_EQ(book.GetPackage()->GetSpineEntry(i)->mediaType, want[i].mediaType);
  }
  // Links to the document a fallback led to find its spine entry.
  EXPECT_EQ(book.GetChapterIndexByHref(UnicodeString(L"OEBPS/h.xhtml")), 0);
  EXPECT_EQ(book.GetChapterIndexByHref(UnicodeString(L"OEBPS/h2.xhtml")), 4);
}

// Pre-paginated books: the package's rendition metas and each itemref's
// override; refinements of other elements do not count.
TEST(QVEBaseBookPackage, RenditionLayoutAndSpread) {
  const std::string manifest =
      "<item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/>"
      "<item id=\"b\" href=\"b.xhtml\" media-type=\"application/xhtml+xml\"/>";
  const std::string spine =
      "<spine><itemref idref=\"a\" properties=\"page-spread-left\"/>"
      "<itemref idref=\"b\" properties=\"rendition:layout-reflowable  page-spread-right\"/>"
      "<itemref idref=\"a\" properties=\"rendition:page-spread-center\"/></spine>";
  struct Case {
    const char* metadata;
    int32_t layout;
    int32_t spread;
  } cases[] = {
      {"<meta property=\"rendition:layout\"> pre-paginated </meta>"
       "<meta property=\"rendition:spread\">landscape</meta>",
       QVE_LAYOUT_PRE_PAGINATED, QVE_SPREAD_LANDSCAPE},
      {"<meta property=\"rendition:layout\" refines=\"#x\">pre-paginated</meta>"
       "<meta property=\"rendition:spread\">none</meta>",
       QVE_LAYOUT_REFLOWABLE, QVE_SPREAD_NONE},
      {"", QVE_LAYOUT_REFLOWABLE, QVE_SPREAD_AUTO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.metadata);
    BookFiles files(Book(Opf(c.metadata, manifest, spine, "version=\"3.0\" unique-identifier=\"uid\"")));
    QVEBaseBook book;
    ASSERT_EQ(book.Open(files.Path(0).c_str(), 0, 0), 0);
    const QVEOPFPackage* p = book.GetPackage();
    ASSERT_EQ(p->GetSpineCount(), 3);
    EXPECT_EQ(p->GetDefaultLayout(), c.layout);
    EXPECT_EQ(p->GetSpreadMode(), c.spread);
    EXPECT_EQ(p->GetSpineEntry(0)->layout, c.layout);
    EXPECT_EQ(p->GetSpineEntry(1)->layout, QVE_LAYOUT_REFLOWABLE);
    EXPECT_EQ(p->GetSpineEntry(0)->spreadSide, QVE_SPREAD_SIDE_LEFT);
    EXPECT_EQ(p->GetSpineEntry(1)->spreadSide, QVE_SPREAD_SIDE_RIGHT);
    EXPECT_EQ(p->GetSpineEntry(2)->spreadSide, QVE_SPREAD_SIDE_CENTER);
  }
}

TEST(QVEBaseBookPackage, PageProgressionByLanguage) {
  const struct { const char* language; int32_t mode, dir; } cases[] = {
      {"<dc:language>ja</dc:language>", 1, 1},
      {"<dc:language>zh-Hant</dc:language>", 1, 1},
      {"<dc:language>KO</dc:language>", 1, 1},
      {"", 1, 1},  // no language
      {"<dc:language>he</dc:language>", 0, 1},
  };
  for (auto c : cases) {
    BookFiles files(Book(Opf(c.language, kManifest,
                             "<spine page-progression-direction=\"rtl\"><itemref idref=\"c1\"/></spine>")));
    QVEBaseBook book;
    ASSERT_EQ(book.Open(files.Path(1).c_str(), 1, 0), 0) << c.language;
    int32_t mode = -1, dir = -1;
    book.GetWritingMode(&mode, &dir);
    EXPECT_EQ(mode, c.mode) << c.language;
    EXPECT_EQ(dir, c.dir) << c.language;
  }
}

// The package element's dir gives the text's direction, apart from the
// pages' progression.
TEST(QVEBaseBookPackage, TextDirectionFromThePackage) {
  const struct { const char* attrs; int32_t dir; } cases[] = {
      {"version=\"3.0\" unique-identifier=\"uid\" dir=\"rtl\"", 1},
      {"version=\"3.0\" unique-identifier=\"uid\" dir=\"LTR\"", 0},
      {"version=\"3.0\" unique-identifier=\"uid\" dir=\"auto\"", -1},
      {"version=\"3.0\" unique-identifier=\"uid\"", -1},
  };
  for (auto c : cases) {
    BookFiles files(Book(Opf("", kManifest, kSpine, c.attrs)));
    QVEBaseBook book;
    ASSERT_EQ(book.Open(files.Path(1).c_str(), 1, 0), 0) << c.attrs;
    EXPECT_EQ(book.GetTextDirection(), c.dir) << c.attrs;
    int32_t mode = -1, dir = -1;
    book.GetWritingMode(&mode, &dir);
    EXPECT_EQ(dir, 0) << c.attrs;
  }
}

TEST(QVEBaseBookPackage, ProductMetas) {
  const std::string metadata =
      "<dc:identifier id=\"sorvel-book-id\">B1</dc:identifier>"
      "<dc:identifier id=\"sorvel-resource-id\">R1</dc:identifier>"
      "<meta name=\"sorvel-book-revision\" content=\"7\"/>"
      "<meta name=\"sorvel-resource-quality\" content=\"bad\"/>"
      "<meta name=\"sorvel-resource-quality\" content=\"low\"/>"
      "<meta name=\"sorvel-book-contenttype\" content=\"trial\"/>"
      "<meta name=\"sorvel-book-linearized\" content=\"true\"/>"
      "<meta name=\"media:active-class\" content=\"active\"/>"
      "<meta name=\"sorvel-linear-firstshow\" content=\"c2\"/>";
  const std::string manifest =
      kManifest + "<item id=\"web\" href=\"Images/web.png\" media-type=\"image/png\" web-link=\"http://x/w.png\"/>";
  BookFiles files(Book(Opf(metadata, manifest, kSpine, "unique-identifier=\"sorvel-book-id\"")));
  QVEBaseBook book;
  ASSERT_EQ(book.Open(files.Path(1).c_str(), 1, 0), 0);
  const QVEOPFPackage* p = book.GetPackage();
  EXPECT_EQ(Utf8(p->GetBookId()), "B1");
  EXPECT_EQ(Utf8(p->GetResourceId()), "R1");
  EXPECT_EQ(Utf8(p->GetBookRevision()), "7");
  EXPECT_EQ(p->GetResourceQuality(), 3);
  EXPECT_EQ(p->GetContentType(), 2);
  EXPECT_TRUE(p->IsOnlineLinearBook());
  UnicodeString active;
  ASSERT_TRUE(p->GetMediaActiveClass(&active));
  EXPECT_EQ(active, L".active");
  EXPECT_EQ(book.GetFirstShowChapterIndex(), 2);  // after c1 and the picture page

  // Online linear resources: in the archive, listed but absent, unlisted.
  ASSERT_EQ(book.Prepare(), 0);
  IQvStream* stream = nullptr;
  ASSERT_EQ(book.OpenResource(UnicodeString(L"OEBPS/Images/pic.png"), &stream), 0);
  delete stream;
  EXPECT_EQ(book.OpenResource(UnicodeString(L"OEBPS/Images/web.png"), &stream), 4002);
  EXPECT_EQ(book.OpenResource(UnicodeString(L"OEBPS/Images/none.png"), &stream), 4001);
  EXPECT_TRUE(book.HasResource(UnicodeString(L"OEBPS/Images/web.png")));

  struct Provider : IQVEResourceProvider {
    int mode;
    explicit Provider(int m) : mode(m) {}
    void Reserved() override {}
    bool FetchResource(const wchar_t*, const wchar_t* web, const wchar_t*, const wchar_t*,
                       int32_t resourceClass, IQvInputStream** out, uint8_t*) override {
      if (mode == 0 || resourceClass != 2 || std::wstring(web) != L"http://x/w.png") return false;
      struct Input : IQvInputStream {
        int64_t size;
        bool open = true;
        explicit Input(int64_t s) : size(s) {}
        IQvInputStream* Clone() override { return nullptr; }
        bool IsOpen() override { return open; }
        int64_t GetSize() override { return size; }
        int64_t ReadAt(int64_t, void* b, int64_t n) override {
          std::memset(b, 'w', n);
          return n;
        }
      };
      auto* input = new Input(mode == 1 ? 0 : 5);
      input->open = mode != 3;
      *out = input;
      return true;
    }
  };
  struct Factory : IQVEResourceProviderFactory {
    int mode;
    explicit Factory(int m) : mode(m) {}
    IQVEResourceProvider* CreateProvider() override { return mode < 0 ? nullptr : new Provider(mode); }
  };
  Factory none(-1), failing(0), empty(1), good(2), closed(3);
  EXPECT_EQ(book.SetResourceProvider(&none), 2041);
  ASSERT_EQ(book.SetResourceProvider(&failing), 0);
  EXPECT_EQ(book.OpenResource(UnicodeString(L"OEBPS/Images/web.png"), &stream), 4003);
  ASSERT_EQ(book.SetResourceProvider(&empty), 0);
  EXPECT_EQ(book.OpenResource(UnicodeString(L"OEBPS/Images/web.png"), &stream), 4004);
  ASSERT_EQ(book.SetResourceProvider(&closed), 0);  // cannot be wrapped
  EXPECT_EQ(book.OpenResource(UnicodeString(L"OEBPS/Images/web.png"), &stream), 4005);
  ASSERT_EQ(book.SetResourceProvider(&good), 0);
  uint8_t* data = nullptr;
  int64_t length = 0;
  ASSERT_EQ(book.ReadResource(UnicodeString(L"OEBPS/Images/web.png"), &data, &length), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), "wwwww");
  std::free(data);
}

TEST(QVEBaseBookFiction, CompressedChapters) {
  ScratchDir dir;
  const std::string ten = "0123456789";
  WriteFile(dir.path() + "/c1.qvz", MakeQvza(ten, 10));
  WriteFile(dir.path() + "/c2.qvz", MakeQvza(ten, 10, false));             // no magic
  WriteFile(dir.path() + "/c3.qvz", MakeQvza(ten, 0xFFFFFFFFu));           // absurd claim
  WriteFile(dir.path() + "/c4.qvz", MakeQvza(ten, 20));                    // claims more than it has
  WriteFile(dir.path() + "/c5.qvz", "QVZA");                               // short header
  WriteFile(dir.path() + "/pic.png", "picture");
  const QVE_FICTION_CHAPTERFILE files[] = {
      {L"c1", L"c1.qvz"}, {L"c2", L"c2.qvz"}, {L"c3", L"c3.qvz"}, {L"c4", L"c4.qvz"}, {L"c5", L"c5.qvz"}, {L"c6", L"later.qvz"}};
  const wchar_t* order[] = {L"c1", L"c2", L"c3", L"c4", L"c5", L"c6", L"unknown"};
  QVE_FICTION_TOCINFO toc{L"B-9", files, 6, order, 7};
  QVE_FICTION_EXTINFO ext{L"", 0, 0, 0, 0, 0, 1, 0, 0};
  const std::wstring path(dir.path().begin(), dir.path().end());
  QVEBaseBook book;
  ASSERT_EQ(book.OpenFiction(path.c_str(), 0, 1, &toc, nullptr, &ext), 0);
  EXPECT_TRUE(book.IsPrepared());
  ASSERT_EQ(book.GetChapterCount(), 6);
  EXPECT_TRUE(book.GetPackage()->IsProductBook());
  EXPECT_EQ(Utf8(book.GetPackage()->GetUniqueIdentifierText()), "B-9");

  uint8_t* data = nullptr;
  int64_t length = 0;
  ASSERT_EQ(book.ReadResource(UnicodeString(L"c1.qvz"), &data, &length), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), ten);
  std::free(data);
  EXPECT_EQ(book.GetChapterSize(0, false), 10);
  IQvStream* stream = nullptr;
  EXPECT_EQ(book.OpenChapterStream(1, &stream), 1);
  EXPECT_EQ(book.OpenResource(UnicodeString(L"c5.qvz"), &stream), 1);
  // A false length never reads back as data: the claim fails to open or
  // the read stops with an error.
  for (const wchar_t* bad : {L"c3.qvz", L"c4.qvz"}) {
    data = nullptr;
    EXPECT_NE(book.ReadResource(UnicodeString(bad), &data, &length), 0) << Utf8(bad);
    std::free(data);
  }
  // A picture outside the chapter list opens as stored.
  ASSERT_EQ(book.ReadResource(UnicodeString(L"pic.png"), &data, &length), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), "picture");
  std::free(data);
  // A chapter that arrives later: redirected, then found after a refresh.
  EXPECT_EQ(book.RedirectItem(L"nope", L"x"), 5);
  WriteFile(dir.path() + "/c6.qvz", MakeQvza("late", 4));
  ASSERT_EQ(book.RedirectItem(L"c6", L"c6.qvz"), 0);
  EXPECT_EQ(Utf8(book.GetChapterHref(5)), "c6.qvz");
  ASSERT_EQ(book.ReadResource(UnicodeString(L"c6.qvz"), &data, &length), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), "late");
  std::free(data);

  // A chapter that inflates past the decoded-output cap fails with 8, as
  // a read of the resource and as an entry, instead of reading cut short.
  std::string big;
  while (big.size() < (1u << 20)) big += "<p>Call me Ishmael.</p>\n";
  WriteFile(dir.path() + "/c1.qvz", MakeQvza(big, static_cast<uint32_t>(big.size())));
  SetDecodedLimitForTesting(65536);
  data = nullptr;
  EXPECT_EQ(book.ReadResource(UnicodeString(L"c1.qvz"), &data, &length), QV_STREAM_NOMEM);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(book.ReadEntry(UnicodeString(L"c1.qvz"), INT64_MAX, &data, &length), QV_STREAM_NOMEM);
  EXPECT_EQ(data, nullptr);
  SetDecodedLimitForTesting(0);
  ASSERT_EQ(book.ReadResource(UnicodeString(L"c1.qvz"), &data, &length), 0);
  EXPECT_EQ(length, static_cast<int64_t>(big.size()));
  std::free(data);

  QVE_FICTION_TOCINFO incomplete{nullptr, files, 0, order, 1};
  QVEBaseBook other;
  EXPECT_EQ(other.OpenFiction(path.c_str(), 0, 1, &incomplete, nullptr, &ext), 5);
  EXPECT_EQ(other.GetChapterCount(), 0);
}
