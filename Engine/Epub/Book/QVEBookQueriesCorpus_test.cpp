// Book queries on real books: a known sentence is found where it stands,
// the fonts and imported sheets of the books reach their chapters.
#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <memory>
#include <string>

#include "Engine/Epub/Book/SerifEngineTest.h"
#include "Engine/Epub/Book/Header/QVEBook.h"
#include "Engine/Epub/Book/Header/QVEChapter.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Epub/Css/Header/QVECSSImportRule.h"
#include "Engine/Epub/Css/Header/QVECSSStyleSheet.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"

namespace fs = std::filesystem;

namespace {


class BookQueriesCorpusTest : public SerifEngineTest<> {
 protected:
  std::unique_ptr<QVEBook> Open(const char* name) {
    const fs::path path = fs::path(SORVEL_CORPUS) / "epub" / name;
    if (!fs::exists(path) || !fs::exists(kSerif)) return nullptr;
    const std::string narrow = path.string();
    const std::wstring wide(narrow.begin(), narrow.end());
    auto book = std::make_unique<QVEBook>(nullptr);
    if (book->Open(wide.c_str(), 1) != 0 || book->PrepareParseContent(nullptr) != 0)
      return nullptr;
    return book;
  }
  static int32_t ChapterEndingWith(QVEBook& book, const std::wstring& tail) {
    for (int32_t i = 0; i < book.GetChapterCount(); ++i) {
      const std::wstring href = book.GetChapterHref(i) ? book.GetChapterHref(i) : L"";
      if (href.size() >= tail.size() && href.compare(href.size() - tail.size(), tail.size(), tail) == 0)
        return i;
    }
    return -1;
  }
};

TEST_F(BookQueriesCorpusTest, MobyDickOpensWithIshmaelAndItsStixFonts) {
  auto book = Open("moby-dick.epub");
  if (!book) GTEST_SKIP() << "no moby-dick.epub or fonts";
  const QV_FLOWPOSITION start{0, 0, 0};
  QV_FLOWPOSITION* results = nullptr;
  int32_t count = 0;
  ASSERT_EQ(book->FindTextInBook(&start, L"call me ishmael", 1, &results, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(results[0].chapter, 6);
  wchar_t snippet[40 + 2 * 3 + 1];
  int32_t ms = 0, me = 0;
  ASSERT_EQ(book->GetFoundTextSnippet(&results[0], L"call me ishmael", L"...", 40, snippet, &ms,
                                      &me),
            0);
  EXPECT_EQ(std::wstring(snippet).substr(static_cast<size_t>(ms), 15), L"Call me Ishmael");
  book->FreeFindResults(results);

  wchar_t** families = nullptr;
  ASSERT_EQ(book->GetBookFontFamilies(&families, &count), 0);
  bool stix = false;
  for (int32_t i = 0; i < count; ++i) stix = stix || std::wcscmp(families[i], L"Stix") == 0;
  book->FreeBookFontFamilies(families, count);
  EXPECT_TRUE(stix);
  // Parsing a chapter registers the book's faces with the book's engine.
  QVE_PARSER_OPTION o;
  o.pageBox = QV_BOX(0, 0, 768, 1024);
  o.chapter = 6;
  ASSERT_EQ(book->ParseChapter(&o), 0);
  IQVFontEngineLite* engine = book->GetFontEngine();
  ASSERT_NE(engine, nullptr);
  EXPECT_TRUE(engine->FindFontData(L"Stix", 0) || engine->FindFontFile(L"Stix", 0));
}

TEST_F(BookQueriesCorpusTest, InternalLinksImportChainReachesItsChapters) {
  auto book = Open("internallinks.epub");
  if (!book) GTEST_SKIP() << "no internallinks.epub or fonts";
  const int32_t loft = ChapterEndingWith(*book, L"loft.xhtml");
  ASSERT_GE(loft, 0);
  QVEChapter* chapter = book->GetChapter(loft);
  ASSERT_NE(chapter, nullptr);
  ASSERT_NE(chapter->GetStructure(), nullptr);
  // The chapter's parse left its sheets in the book's cache: the book finds
  // the same sheet, with both imports loaded and holding rules.
  QVECSSStyleSheet* common = book->LoadStyleSheet(UnicodeString(L"OEBPS/themes/cas-common.css"));
  ASSERT_NE(common, nullptr);
  ASSERT_EQ(common->GetImportRules().size(), 2u);
  for (const QVECSSImportRule* rule : common->GetImportRules()) {
    const QVECSSStyleSheet* imported = rule ? rule->GetStyleSheet() : nullptr;
    ASSERT_NE(imported, nullptr);
    EXPECT_GT(imported->GetRuleSets().size(), 0u);
  }
  EXPECT_NE(book->LoadStyleSheet(UnicodeString(L"OEBPS/themes/cas.css")), nullptr);
}

}  // namespace
