#include "Engine/Epub/Package/Header/QVENCXDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>

#include "Engine/Epub/Base/Header/QVEResult.h"
#include "Engine/Epub/Package/Header/QVEBaseBook.h"
#include "Engine/Epub/Package/PackageTestUtil.h"

using namespace qve_package_test;

namespace {

const char kOpf[] =
    "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\" "
    "unique-identifier=\"uid\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
    "<dc:identifier id=\"uid\">x</dc:identifier><dc:title>T</dc:title></metadata><manifest>"
    "<item id=\"c1\" href=\"text/ch1.html\" media-type=\"application/xhtml+xml\"/>"
    "<item id=\"c2\" href=\"text/ch2.html\" media-type=\"application/xhtml+xml\"/>"
    "<item id=\"notes\" href=\"text/notes.html\" media-type=\"application/xhtml+xml\"/>"
    "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/></manifest>"
    "<spine toc=\"ncx\"><itemref idref=\"c1\"/><itemref idref=\"c2\"/></spine></package>";

std::string Point(const std::string& title, const std::string& src, const std::string& inner = "") {
  return "<navPoint id=\"p\" playOrder=\"3\"><navLabel><text>" + title + "</text></navLabel><content src=\"" +
         src + "\"/>" + inner + "</navPoint>";
}

std::string Ncx(const std::string& navMap) {
  return "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\"><head>"
         "<meta name=\"dtb:depth\" content=\"3\"/><meta name=\"dtb:uid\"/></head><docTitle><text>Book"
         "</text></docTitle><docAuthor><text>Writer</text></docAuthor><navMap><navLabel><text>Contents"
         "</text></navLabel>" + navMap + "</navMap></ncx>";
}

// A book folder whose NCX holds the given text.
class NcxBook {
 public:
  explicit NcxBook(const std::string& ncx) {
    WriteFolder(dir_.path(), {{"mimetype", "application/epub+zip"},
                              {"META-INF/container.xml", Container("OEBPS/content.opf")},
                              {"OEBPS/content.opf", kOpf},
                              {"OEBPS/text/ch1.html", "<html/>"},
                              {"OEBPS/text/ch2.html", "<html/>"},
                              {"OEBPS/toc.ncx", ncx}});
    const std::wstring path(dir_.path().begin(), dir_.path().end());
    opened_ = book_.Open(path.c_str(), QVE_ARCHIVE_KIND_FOLDER, 0) == 0 && book_.Prepare() == 0;
  }
  bool opened() const { return opened_; }
  QVEBaseBook& book() { return book_; }

 private:
  ScratchDir dir_;
  QVEBaseBook book_;
  bool opened_ = false;
};

// Every entry below root, depth first.
void Walk(IQVETocPoint* root, const std::function<void(IQVETocPoint*)>& visit) {
  for (uint32_t i = 0; i < root->GetChildCount(); ++i) {
    visit(root->GetChild(i));
    Walk(root->GetChild(i), visit);
  }
}

}  // namespace

TEST(QVENCXDocument, EntriesAndDestinations) {
  NcxBook files(Ncx(Point("One", "text/ch1.html#s2",
                          Point("Two", "text/ch2.html",
                                Point("Three", "text/ch2.html#deep"))) +
                    Point("Notes", "text/notes.html#n1") + Point("Gone", "missing.html") +
                    Point("Dots", "../OEBPS/text/./ch2.html#z") + Point("Escaped", "text/ch%31.html") +
                    "<navPoint><content src=\"text/ch1.html\"/></navPoint><navPoint><navLabel><text>No "
                    "content</text></navLabel></navPoint>"));
  ASSERT_TRUE(files.opened());
  IQVETocPoint* root = files.book().GetTocRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetDepth(), 0);
  EXPECT_TRUE(root->IsContentValid());
  EXPECT_STREQ(root->GetTitle(), L"Contents");
  EXPECT_EQ(static_cast<QVENCXNavMap*>(root)->GetEntryCount(), 9);
  ASSERT_EQ(root->GetChildCount(), 7u);
  EXPECT_EQ(root->GetChild(7), nullptr);

  struct Row {
    const wchar_t* title;
    const wchar_t* href;
    const wchar_t* anchor;  // null: none
    int32_t depth;
    bool valid;
    int32_t chapter;
  };
  const Row rows[] = {
      {L"One", L"OEBPS/text/ch1.html#s2", L"s2", 1, true, 0},
      {L"Two", L"OEBPS/text/ch2.html", nullptr, 2, true, 1},
      {L"Three", L"OEBPS/text/ch2.html#deep", L"deep", 3, true, 1},
      {L"Notes", L"OEBPS/text/notes.html#n1", L"n1", 1, false, -1},
      {L"Gone", L"OEBPS/missing.html", nullptr, 1, false, -1},
      {L"Dots", L"OEBPS/text/ch2.html#z", L"z", 1, true, 1},
      {L"Escaped", L"OEBPS/text/ch1.html", nullptr, 1, true, 0},
      {L"", L"OEBPS/text/ch1.html", nullptr, 1, true, 0},
      {L"No content", L"", nullptr, 1, false, -1},
  };
  size_t n = 0;
  Walk(root, [&](IQVETocPoint* p) {
    ASSERT_LT(n, std::size(rows));
    const Row& r = rows[n++];
    SCOPED_TRACE(testing::Message() << "entry " << n);
    EXPECT_STREQ(p->GetTitle(), r.title);
    EXPECT_STREQ(p->GetDestHref(), r.href);
    if (r.anchor)
      EXPECT_STREQ(p->GetDestAnchor(), r.anchor);
    else
      EXPECT_EQ(p->GetDestAnchor(), nullptr);
    EXPECT_EQ(p->GetDepth(), r.depth);
    EXPECT_EQ(p->IsContentValid(), r.valid);
    QV_FLOWPOSITION pos{7, 7, 7};
    EXPECT_EQ(p->GetDestPosition(&pos), r.valid ? 0 : 1);
    if (r.valid) {
      EXPECT_EQ(pos, (QV_FLOWPOSITION{r.chapter, 0, 0}));
    }
    EXPECT_EQ(p->GetDestPosition(nullptr), QVE_NULL_OUTPUT);
  });
  EXPECT_EQ(n, std::size(rows));
  auto* one = static_cast<QVENCXNavPoint*>(root->GetChild(0));
  EXPECT_EQ(one->GetPlayOrder(), 3);
  EXPECT_TRUE(one->GetId() == L"p");
  EXPECT_EQ(static_cast<QVENCXNavPoint*>(one->GetChild(0))->GetParent(), one);
}

TEST(QVENCXDocument, DocumentCodes) {
  const struct {
    const char* name;
    std::string text;
    int32_t code;
  } cases[] = {
      {"not XML", "<ncx><navMap>", QVE_FAIL},
      {"other root", "<toc><navMap/></toc>", QVE_FAIL},
      {"no navMap", "<ncx><head/></ncx>", QVE_FAIL},
      {"empty navMap", "<ncx><navMap/></ncx>", 0},
  };
  QVEOPFPackage package;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = c.text;
    QVENCXDocument doc(
        [&text](const UnicodeString&, uint8_t** data, int64_t* length) {
          *data = static_cast<uint8_t*>(std::calloc(text.size() + 1, 1));
          std::memcpy(*data, text.data(), text.size());
          *length = static_cast<int64_t>(text.size());
          return 0;
        },
        &package, UnicodeString(L"toc.ncx"));
    EXPECT_EQ(doc.Parse(), c.code);
  }
  EXPECT_EQ(QVENCXDocument(QVEEntryReader{}, &package, UnicodeString(L"toc.ncx")).Parse(), QVE_NOT_READY);
  QVENCXDocument unreadable(
      [](const UnicodeString&, uint8_t**, int64_t*) { return QVE_ERR_READ_FILE; }, &package,
      UnicodeString(L"toc.ncx"));
  EXPECT_EQ(unreadable.Parse(), QVE_ERR_READ_FILE);
  QVENCXDocument noPath(static_cast<QVEBaseBook*>(nullptr), &package, UnicodeString());
  EXPECT_EQ(noPath.Parse(), QVE_NOT_READY);

  QVENCXDocument fiction(QVEEntryReader{}, &package, UnicodeString());
  EXPECT_EQ(fiction.ParseNavMapText(nullptr), QVE_BAD_ARGUMENT);
  EXPECT_EQ(fiction.ParseNavMapText(""), QVE_BAD_ARGUMENT);
  EXPECT_EQ(fiction.ParseNavMapText("<ncx><navMap/></ncx>"), QVE_FAIL);
  EXPECT_EQ(fiction.ParseNavMapText("<navMap>"), QVE_FAIL);
  QVENCXDocument noPackage(QVEEntryReader{}, nullptr, UnicodeString());
  EXPECT_EQ(noPackage.ParseNavMapText("<navMap/>"), QVE_NOT_READY);

  QVENCXDocument doc(QVEEntryReader{}, &package, UnicodeString());
  ASSERT_EQ(doc.ParseText(Ncx(Point("A", "a.html")).c_str()), 0);
  EXPECT_TRUE(doc.GetDocTitle() == L"Book");
  EXPECT_TRUE(doc.GetDocAuthor() == L"Writer");
  ASSERT_EQ(doc.GetMetas().size(), 1u);
  EXPECT_TRUE(doc.GetMetas()[0].content == L"3");
  QVENCXNavPoint point(&package);
  EXPECT_EQ(point.Parse(nullptr, nullptr), QVE_BAD_ARGUMENT);
}

TEST(QVENCXDocument, PrefixedNames) {
  QVEOPFPackage package;
  QVENCXDocument doc(QVEEntryReader{}, &package, UnicodeString());
  ASSERT_EQ(doc.ParseText("<n:ncx xmlns:n=\"http://www.daisy.org/z3986/2005/ncx/\"><n:navMap><n:navPoint>"
                          "<n:navLabel><n:text>  A &amp; B </n:text></n:navLabel><n:content n:src=\"a.html\"/>"
                          "</n:navPoint></n:navMap></n:ncx>"),
            0);
  ASSERT_EQ(doc.GetNavMap()->GetChildCount(), 1u);
  EXPECT_STREQ(doc.GetNavMap()->GetChild(0)->GetTitle(), L"  A & B ");
  EXPECT_STREQ(doc.GetNavMap()->GetChild(0)->GetDestHref(), L"a.html");
}

TEST(QVENCXDocument, BrokenNcxGivesNoTable) {
  NcxBook files("<ncx><navMap><navPoint>");
  ASSERT_TRUE(files.opened());
  EXPECT_EQ(files.book().GetTocRoot(), nullptr);
  EXPECT_EQ(files.book().GetTocRoot(), nullptr);
}

TEST(QVENCXDocument, DeepNestingKeepsSixtyFourLevels) {
  std::string nested;
  for (int i = 0; i < 70; ++i) nested = Point("L", "text/ch1.html", nested);
  QVEOPFPackage package;
  QVENCXDocument doc(QVEEntryReader{}, &package, UnicodeString());
  ASSERT_EQ(doc.ParseText(Ncx(nested).c_str()), 0);
  EXPECT_EQ(doc.GetNavMap()->GetEntryCount(), QVENCXDocument::kMaxDepth);
  int32_t deepest = 0;
  Walk(doc.GetNavMap(), [&](IQVETocPoint* p) { deepest = std::max(deepest, p->GetDepth()); });
  EXPECT_EQ(deepest, QVENCXDocument::kMaxDepth);
}
