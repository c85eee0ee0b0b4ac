#include "Engine/Epub/BookAdapter/Header/QVEHTMLBookAdapter.h"

#include <gtest/gtest.h>

#include <string>

#include "Engine/Epub/BookAdapter/Header/QVEHTMLNameTables.h"
#include "Engine/Epub/BookAdapter/Header/QVEHTMLStructureDump.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureCheck.h"

namespace {

class Tables : public ::testing::Environment {
 public:
  void SetUp() override { qve_adapter_test::BuildTables(); }
  void TearDown() override { qve_adapter_test::ClearTables(); }
};
const ::testing::Environment* const kTables = ::testing::AddGlobalTestEnvironment(new Tables);

class MemoryBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    book.AddEntry("OPS/ch.xhtml",
                  "<html><head><link rel='stylesheet' type='text/css' href='css/a.css'/>"
                  "<style>em { color: #00FF00 }</style></head>"
                  "<body><p>red <em>green</em></p></body></html>");
    book.AddEntry("OPS/css/a.css", "p { color: #FF0000 }");
    book.AddSpineItem("OPS/ch.xhtml");
  }
  QVEHTMLBookAdapter book;
};

TEST_F(MemoryBookTest, SheetsOnlyWhenAsked) {
  ASSERT_EQ(book.GetSpineCount(), 1);
  const UnicodeString path = book.GetSpinePath(0);
  std::unique_ptr<QVEHTMLParseDriver> withSheets, without;
  ASSERT_EQ(book.ParseEntry(path, 0, true, &withSheets), 0);
  ASSERT_EQ(book.ParseEntry(path, 0, false, &without), 0);
  for (auto* d : {withSheets.get(), without.get()}) {
    std::string problem;
    EXPECT_TRUE(ValidateStructure(*d->structureDoc, &problem)) << problem;
    EXPECT_EQ(ChapterText(*d->structureDoc), "red green");
  }
  const std::string a = DumpStructure(*withSheets->structureDoc);
  const std::string b = DumpStructure(*without->structureDoc);
  // The linked sheet colours the paragraph; the style element applies both
  // ways.
  EXPECT_NE(a.find("color=#FF0000 link=0 heading=-1 place=1\tred "), std::string::npos) << a;
  EXPECT_EQ(b.find("color=#FF0000"), std::string::npos) << b;
  EXPECT_NE(a.find("color=#00FF00"), std::string::npos) << a;
  EXPECT_NE(b.find("color=#00FF00"), std::string::npos) << b;
  // The book's cache keeps the sheet for the next chapter.
  EXPECT_NE(book.GetStyleSheetCache()->FindStyleSheet(L"OPS/css/a.css"), nullptr);
}

TEST_F(MemoryBookTest, EntriesStayInsideTheBook) {
  struct Case {
    const wchar_t* base;
    const wchar_t* href;
    const wchar_t* expect;  // null: refused
  };
  const Case cases[] = {
      {L"OPS/ch.xhtml", L"css/a.css", L"OPS/css/a.css"},
      {L"OPS/ch.xhtml", L"../OPS/css/a.css", L"OPS/css/a.css"},
      {L"OPS/ch.xhtml", L"../../etc/passwd", nullptr},
      {L"OPS/ch.xhtml", L"%2e%2e/%2e%2e/x", nullptr},
      {L"OPS/ch.xhtml", L"a%2fb", nullptr},
      {L"/OPS/ch.xhtml", L"x", nullptr},
  };
  for (const Case& c : cases) {
    UnicodeString out;
    const int32_t rc = QVEHTMLBookAdapter::ResolveHref(UnicodeString(c.base), UnicodeString(c.href),
                                                       &out);
    if (c.expect) {
      EXPECT_EQ(rc, 0) << c.href;
      EXPECT_EQ(out, UnicodeString(c.expect));
    } else {
      EXPECT_NE(rc, 0) << c.href;
    }
  }
  IQvStream* s = nullptr;
  EXPECT_EQ(book.OpenEntry(UnicodeString(L"OPS/none"), &s), 1);
  EXPECT_EQ(book.OpenEntry(UnicodeString(), &s), 5);
  EXPECT_EQ(book.OpenEntry(UnicodeString(L"OPS/ch.xhtml"), nullptr), 6);
  EXPECT_TRUE(book.HasResource(UnicodeString(L"OPS/css/a.css")));
  EXPECT_FALSE(book.HasResource(UnicodeString(L"OPS/css")));
  EXPECT_TRUE(book.IsStyleSheet(UnicodeString(L"OPS/css/A.CSS")));
  int32_t rc = 0;
  EXPECT_EQ(book.CreateDriver(UnicodeString(L"OPS/none"), true, &rc), nullptr);
  EXPECT_EQ(rc, 1);
}

TEST_F(MemoryBookTest, ImageSizeFromTheHeader) {
  // A PNG signature and IHDR of 3x2 pixels; the data after it is not read.
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x03\0\0\0\x02\x08\x02\0\0\0", 29);
  png.append(16, '\0');
  book.AddEntry("OPS/i.png", png);
  unsigned w = 0, h = 0;
  ASSERT_TRUE(book.GetImageSize(UnicodeString(L"OPS/i.png"), &w, &h));
  EXPECT_EQ(w, 3u);
  EXPECT_EQ(h, 2u);
  EXPECT_FALSE(book.GetImageSize(UnicodeString(L"OPS/ch.xhtml"), &w, &h));
  EXPECT_FALSE(book.GetImageSize(UnicodeString(L"OPS/none.png"), &w, &h));
}

TEST_F(MemoryBookTest, ChapterOptionsDescribeThePage) {
  const QVEHTMLParseOptions o = book.ChapterOptions(4);
  EXPECT_EQ(o.chapterIndex, 4);
  EXPECT_EQ(o.fragmentMode, 0);
  EXPECT_EQ(o.pageKind, 1);
  EXPECT_EQ(o.media.viewportWidth, 600);
  EXPECT_EQ(o.media.viewportHeight, 800);
  EXPECT_EQ(o.media.fontSize, 16);
}

}  // namespace
