// The sample books' style sheets through one cache per book, as the book
// loads them: imports shared and parsed once, @media blocks kept or dropped
// by their media types.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Epub/Css/CssTestUtil.h"
#include "Engine/Epub/Css/Header/QVECSSImportRule.h"
#include "Engine/Epub/Css/Header/QVECSSStyleSheetCache.h"
#include "Engine/Kernel/Archive/Header/IQvArchive.h"

namespace {

std::string Utf8(const UnicodeString& s) {
  UnicodeString copy(s);
  const char* p = copy.GetUtf8();
  return p ? p : "";
}

struct Book {
  std::unique_ptr<IQvArchive> zip;
  QVECSSStyleSheetCache cache;
  std::map<std::string, int> opens;  // entry name to times opened
  std::map<std::string, QVECSSStyleSheet*> sheets;

  bool Open(const char* name) {
    const std::filesystem::path path = std::filesystem::path(SORVEL_CORPUS) / "epub" / name;
    zip.reset(CreateArchiveFromPath(QV_ARCHIVE_ZIP, path.string().c_str()));
    if (!zip) return false;
    cache.SetResolveHref(
        [](const UnicodeString& base, const UnicodeString& href, UnicodeString* out) {
          return QVEPathUtil::ResolveHref(base, href, out);
        });
    cache.SetOpenResource([this](const UnicodeString& p, IQvStream** out) -> int32_t {
      const std::string entry = Utf8(p);
      const int32_t index = zip->FindEntry(entry.c_str(), 0);
      if (index < 0) return 1;
      ++opens[entry];
      *out = zip->OpenEntry(index);
      return *out ? 0 : 1;
    });
    // Every sheet of the book, asking the cache first.
    for (int32_t i = 0; i < zip->GetEntryCount(); ++i) {
      char* raw = zip->GetEntryName(i);
      if (!raw) continue;
      const std::string entry = raw;
      std::free(raw);
      if (entry.size() < 4 || entry.compare(entry.size() - 4, 4, ".css") != 0) continue;
      UnicodeString wide;
      wide.SetUtf8(entry.c_str());
      QVECSSStyleSheet* sheet = cache.FindStyleSheet(wide.GetBuffer());
      if (!sheet) {
        uint8_t* data = zip->ReadEntry(i);
        if (!data) continue;
        ++opens[entry];
        std::string text(reinterpret_cast<char*>(data), static_cast<size_t>(zip->GetEntrySize(i)));
        std::free(data);
        sheet = cache.GetStyleSheet(wide.GetBuffer(), text.c_str());
      }
      sheets[entry] = sheet;
    }
    return true;
  }
};

class CssSheetCorpusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(std::filesystem::path(SORVEL_CORPUS) / "epub"))
      GTEST_SKIP() << "no corpus";
    qve_css_test::EnsureTables();
  }
};

TEST_F(CssSheetCorpusTest, EverySheetParsesOncePerBook) {
  size_t total = 0;
  int emptySheets = 0;
  std::error_code ec;
  for (const auto& e :
       std::filesystem::directory_iterator(std::filesystem::path(SORVEL_CORPUS) / "epub", ec)) {
    if (e.path().extension() != ".epub") continue;
    Book book;
    ASSERT_TRUE(book.Open(e.path().filename().string().c_str()));
    for (const auto& [entry, sheet] : book.sheets) {
      ASSERT_NE(sheet, nullptr) << entry;
      EXPECT_EQ(book.opens[entry], 1) << entry;
      // Only the sheets that hold nothing but "@charset" read empty.
      const bool empty = sheet->GetRuleSets().empty() && sheet->GetFontFaceRules().empty() &&
                         sheet->GetImportRules().empty() && sheet->GetMediaRules().empty();
      if (empty) ++emptySheets;
      for (size_t i = 0; i < sheet->GetRuleSets().size(); ++i) {
        EXPECT_EQ(
            sheet->GetRuleSets()[i]->GetOrder() > (i ? sheet->GetRuleSets()[i - 1]->GetOrder() : 0),
            true);
      }
    }
    total += book.sheets.size();
  }
  EXPECT_EQ(total, 33u);
  EXPECT_EQ(emptySheets, 7);  // internallinks' 18-byte theme sheets
}

TEST_F(CssSheetCorpusTest, WastelandReachesItsFontsThroughTwoImports) {
  Book book;
  ASSERT_TRUE(book.Open("wasteland-otf-obf.epub"));
  const QVECSSStyleSheet* night = book.sheets["EPUB/wasteland-night.css"];
  ASSERT_EQ(night->GetImportRules().size(), 1u);
  const QVECSSStyleSheet* day = night->GetImportRules()[0]->GetStyleSheet();
  ASSERT_EQ(day, book.sheets["EPUB/wasteland.css"]);
  ASSERT_EQ(day->GetImportRules().size(), 1u);
  const QVECSSStyleSheet* fonts = day->GetImportRules()[0]->GetStyleSheet();
  ASSERT_EQ(fonts, book.sheets["EPUB/fonts.css"]);
  EXPECT_EQ(fonts->GetFontFaceRules().size(), 3u);
  for (const char* entry : {"EPUB/wasteland-night.css", "EPUB/wasteland.css", "EPUB/fonts.css"}) {
    EXPECT_EQ(book.opens[entry], 1) << entry;
  }
}

TEST_F(CssSheetCorpusTest, InternalLinksShareTheirImportedSheets) {
  Book book;
  ASSERT_TRUE(book.Open("internallinks.epub"));
  const QVECSSStyleSheet* ruby = book.sheets["OEBPS/themes/sim2ruby.css"];
  const QVECSSStyleSheet* cas = book.sheets["OEBPS/themes/cas.css"];
  ASSERT_NE(ruby, nullptr);
  ASSERT_NE(cas, nullptr);
  for (const char* entry : {"OEBPS/themes/cas-common.css", "OEBPS/themes/cas-common_kindle.css",
                            "OEBPS/themes/cas-common_epub.css"}) {
    const QVECSSStyleSheet* sheet = book.sheets[entry];
    ASSERT_EQ(sheet->GetImportRules().size(), 2u) << entry;
    EXPECT_EQ(sheet->GetImportRules()[0]->GetStyleSheet(), ruby) << entry;
    EXPECT_EQ(sheet->GetImportRules()[1]->GetStyleSheet(), cas) << entry;
  }
  EXPECT_EQ(book.opens["OEBPS/themes/sim2ruby.css"], 1);
  EXPECT_EQ(book.opens["OEBPS/themes/cas.css"], 1);
  // @media print and tv are dropped.
  EXPECT_TRUE(book.sheets["OEBPS/themes/normal-serif/opening.css"]->GetMediaRules().empty());
  EXPECT_TRUE(ruby->GetMediaRules().empty());
}

TEST_F(CssSheetCorpusTest, MediaBlocksByType) {
  Book jlreq;
  ASSERT_TRUE(jlreq.Open("jlreq-in-japanese.epub"));
  // base.css: two screen blocks kept, the print block dropped.
  const QVECSSStyleSheet* base = jlreq.sheets["OEBPS/css/base.css"];
  ASSERT_EQ(base->GetMediaRules().size(), 2u);
  for (const QVECSSMediaRule* rule : base->GetMediaRules()) {
    EXPECT_EQ(rule->GetQueryList()->GetQueries()[0]->mediaType, QVE_CSS_MEDIA_SCREEN);
  }
  // W3C-WG-NOTE.css: all and screen kept, aural dropped.
  const QVECSSStyleSheet* note = jlreq.sheets["OEBPS/css/W3C-WG-NOTE.css"];
  ASSERT_EQ(note->GetMediaRules().size(), 2u);
  EXPECT_EQ(note->GetMediaRules()[0]->GetQueryList()->GetQueries()[0]->mediaType,
            QVE_CSS_MEDIA_ALL);
  EXPECT_EQ(note->GetMediaRules()[1]->GetQueryList()->GetQueries()[0]->mediaType,
            QVE_CSS_MEDIA_SCREEN);

  Book moby;
  ASSERT_TRUE(moby.Open("moby-dick.epub"));
  const QVECSSStyleSheet* sheet = moby.sheets["OPS/css/stylesheet.css"];
  ASSERT_EQ(sheet->GetMediaRules().size(), 2u);
  QVE_MEDIA_DESCRIPTION page;
  page.fontSize = 16;
  page.deviceWidth = 768;
  page.deviceHeight = 1024;
  page.colorBits = 8;
  page.resolutionDpi = 132;
  page.viewportWidth = 768;
  page.viewportHeight = 1024;
  EXPECT_TRUE(sheet->GetMediaRules()[0]->GetQueryList()->Matches(&page));
  EXPECT_FALSE(sheet->GetMediaRules()[1]->GetQueryList()->Matches(&page));
  EXPECT_EQ(sheet->GetMediaRules()[0]->GetInnerSheet()->GetRuleSets().size(), 1u);
}

}  // namespace
