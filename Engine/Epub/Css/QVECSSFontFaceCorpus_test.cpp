// The @font-face rules of sample books, read from their style sheets and
// registered from the books' own archives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Epub/Css/CssTestUtil.h"
#include "Engine/Epub/Css/Header/QVECSSFontFaceRule.h"
#include "Engine/Epub/Css/Header/QVECSSLexer.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Kernel/Archive/Header/IQvArchive.h"

namespace {

using qve_css_test::Engine;
using qve_css_test::NewEngine;

struct SampleBook {
  std::unique_ptr<IQvArchive> archive;

  explicit SampleBook(const char* name) {
    const std::string path = std::string(SORVEL_CORPUS) + "/epub/" + name;
    if (std::filesystem::exists(path))
      archive.reset(CreateArchiveFromPath(QV_ARCHIVE_ZIP, path.c_str()));
  }

  std::string Read(const char* entry) {
    uint8_t* data = nullptr;
    int64_t length = 0;
    if (QVEArchiveUtil::ReadFile(archive.get(), entry, &data, &length) != 0) return std::string();
    std::string text(reinterpret_cast<char*>(data), static_cast<size_t>(length));
    std::free(data);
    return text;
  }

  // Every @font-face rule of the sheet; null where a rule is dropped.
  std::vector<std::unique_ptr<QVECSSFontFaceRule>> Rules(const char* sheet) {
    qve_css_test::EnsureTables();
    std::vector<std::unique_ptr<QVECSSFontFaceRule>> rules;
    const std::string text = Read(sheet);
    IQvArchive* zip = archive.get();
    for (size_t at = text.find("@font-face"); at != std::string::npos;
         at = text.find("@font-face", at + 1)) {
      auto rule = std::make_unique<QVECSSFontFaceRule>(
          UnicodeString(std::wstring(sheet, sheet + std::strlen(sheet)).c_str()),
          [](const UnicodeString& base, const UnicodeString& href, UnicodeString* out) {
            return QVEPathUtil::ResolveHref(base, href, out);
          },
          [zip](const UnicodeString& path, IQvStream** out) {
            return QVEArchiveUtil::OpenStream(zip, path, out);
          });
      const char* p = QVECSSLexer::SkipBlanksAndComments(text.c_str() + at + 10);
      if (!rule->Parse(p)) rule.reset();
      rules.push_back(std::move(rule));
    }
    return rules;
  }
};

bool Renders(IQVFontEngineLite* engine, const wchar_t* family, int32_t style) {
  QV_GLYPH_MASK mask{};
  double x = 0, y = 0;
  const bool ok = engine->RenderGlyph('S', family, 24, style, QV_GLYPH_AA_UNHINTED, &mask, &x, &y,
                                      true, nullptr);
  if (ok) engine->FreeGlyph(&mask);
  return ok;
}

}  // namespace

TEST(QVECSSFontFaceCorpus, MobyDickRegistersItsFourStixFaces) {
  SampleBook book("moby-dick.epub");
  if (!book.archive) GTEST_SKIP() << "no sample books";
  auto rules = book.Rules("OPS/css/stylesheet.css");
  ASSERT_EQ(rules.size(), 4u);
  const int32_t expected[4][3] = {{400, 0, 0}, {700, 0, 1}, {400, 1, 2}, {700, 1, 3}};
  Engine engine = NewEngine();
  EXPECT_FALSE(Renders(engine.get(), L"Stix", 0));
  for (size_t i = 0; i < rules.size(); ++i) {
    ASSERT_NE(rules[i], nullptr) << i;
    EXPECT_EQ(rules[i]->GetFamily(), UnicodeString(L"Stix"));
    EXPECT_EQ(rules[i]->GetWeight(), expected[i][0]);
    EXPECT_EQ(rules[i]->GetStyle(), expected[i][1]);
    EXPECT_EQ(rules[i]->GetFontType(), expected[i][2]);
    rules[i]->RegisterFonts(engine.get(), QVE_FONT_FACE_BY_DATA);
  }
  const wchar_t* files[4] = {L"OPS/fonts/STIXGeneral.otf", L"OPS/fonts/STIXGeneralBol.otf",
                             L"OPS/fonts/STIXGeneralItalic.otf",
                             L"OPS/fonts/STIXGeneralBolIta.otf"};
  for (int32_t type = 0; type < 4; ++type) {
    const QV_FONT_DATA_ENTRY* entry = engine->FindFontData(L"Stix", type);
    ASSERT_NE(entry, nullptr) << type;
    ASSERT_NE(entry->id, nullptr);
    EXPECT_EQ(std::wstring(entry->id), files[type]);
    EXPECT_TRUE(Renders(engine.get(), L"Stix", type)) << type;
  }
  // An unpacked book's paths go the same way, through the book's data.
  Engine folder = NewEngine();
  rules[0]->RegisterFonts(folder.get(), QVE_FONT_FACE_BY_PATH);
  EXPECT_NE(folder->FindFontData(L"Stix", 0), nullptr);
}

TEST(QVECSSFontFaceCorpus, WastelandsObfuscatedFontsFallBack) {
  SampleBook book("wasteland-otf-obf.epub");
  if (!book.archive) GTEST_SKIP() << "no sample books";
  auto rules = book.Rules("EPUB/fonts.css");
  ASSERT_EQ(rules.size(), 3u);
  Engine engine = NewEngine();
  ASSERT_TRUE(
      engine->RegisterFontFile(L"Fallback", L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  ASSERT_TRUE(engine->SetDefaultFont(L"Fallback"));
  for (const auto& rule : rules) {
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->GetFamily(), UnicodeString(L"OldStandard"));
    rule->RegisterFonts(engine.get(), QVE_FONT_FACE_BY_DATA);
  }
  // Read straight from the archive the bytes are scrambled (the book reveals
  // them when it opens the entry): the family stays absent, so text asking
  // for it is set in the default font.
  for (int32_t type = 0; type < 4; ++type)
    EXPECT_EQ(engine->FindFontData(L"OldStandard", type), nullptr);
  EXPECT_EQ(engine->FindFontFile(L"OldStandard", 0), nullptr);
  EXPECT_FALSE(Renders(engine.get(), L"OldStandard", 0));
  ASSERT_NE(engine->GetDefaultFont(), nullptr);
  EXPECT_TRUE(Renders(engine.get(), engine->GetDefaultFont(), 0));
}

TEST(QVECSSFontFaceCorpus, KusamakurasUnicodeRangeRuleIsDropped) {
  SampleBook book("kusamakura-japanese-vertical-writing.epub");
  if (!book.archive) GTEST_SKIP() << "no sample books";
  auto rules = book.Rules("OPS/css/vertical.css");
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0], nullptr);
}
