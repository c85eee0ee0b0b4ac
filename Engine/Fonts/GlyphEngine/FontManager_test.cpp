#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <memory>
#include <string>
#include <thread>

#include "Engine/Fonts/GlyphEngine/FontTestUtil.h"
#include "Engine/Fonts/GlyphEngine/Header/IQVFontManager.h"

namespace {

using fonttest::Wide;

std::wstring Lookup(IQVFontManager* m, const wchar_t* family, const wchar_t** matched = nullptr) {
  UnicodeString path;
  if (m->GetFontFile(family, &path, matched) != 1) return L"<none>";
  return path.GetBuffer();
}

TEST(FontManagerTest, FolderRegistersFormulaAndStandardFonts) {
  std::unique_ptr<IQVFontManager> m(CreateFontManager());
  m->AddFontFolder(L"/root/", 1);
  const wchar_t* asked = L"helvetica-bold";
  const wchar_t* matched = reinterpret_cast<const wchar_t*>(1);
  // Exact stage ignores case and reports the name that was passed in.
  EXPECT_EQ(L"/root/Resource/Font/fzhvb.ttf", Lookup(m.get(), asked, &matched));
  EXPECT_EQ(asked, matched);
  struct Row {
    const wchar_t* family;
    const wchar_t* file;
  } rows[] = {
      {L"Courier", L"fzcom.ttf"},
      {L"Courier BoldOblique", L"fzcobo.ttf"},
      {L"Times Bold Italic", L"fztibi.ttf"},
      {L"Times-Roman", L"fztir.ttf"},
      {L"Symbol", L"fzsy.ttf"},
      {L"ZapfDingbats", L"fzzd.ttf"},
      {L"EU-HZ", L"Eu-hz.ttf"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(std::wstring(L"/root/Resource/Font/") + r.file, Lookup(m.get(), r.family));
  }

  // Flag 0: the six formula fonts only.
  std::unique_ptr<IQVFontManager> formula(CreateFontManager());
  formula->AddFontFolder(L"/r/", 0);
  EXPECT_EQ(L"/r/Resource/Font/Eu-bx.ttf", Lookup(formula.get(), L"EU-BX"));
  EXPECT_EQ(L"<none>", Lookup(formula.get(), L"Helvetica"));
  formula->AddFontFolder(nullptr, 1);
  EXPECT_EQ(L"<none>", Lookup(formula.get(), L"Helvetica"));
}

TEST(FontManagerTest, FolderKeepsEarlierMappings) {
  std::unique_ptr<IQVFontManager> m(CreateFontManager());
  ASSERT_EQ(1, m->SetFamilyFile(L"Symbol", L"/mine/sym.ttf"));
  m->AddFontFolder(L"/root/", 1);
  EXPECT_EQ(L"/mine/sym.ttf", Lookup(m.get(), L"Symbol"));
}

TEST(FontManagerTest, FileNameStage) {
  std::unique_ptr<IQVFontManager> m(CreateFontManager());
  ASSERT_EQ(1, m->SetFamilyFile(L"Gentium", L"/fonts/Gentium.ttf"));
  const wchar_t* matched = reinterpret_cast<const wchar_t*>(1);
  EXPECT_EQ(L"/fonts/Gentium.ttf", Lookup(m.get(), L"Gentium Bold", &matched));
  EXPECT_EQ(nullptr, matched);  // a hit by file name
  EXPECT_EQ(L"/fonts/Gentium.ttf", Lookup(m.get(), L"GENTIUM", &matched));
  EXPECT_NE(nullptr, matched);  // exact stage, other case
  EXPECT_EQ(L"<none>", Lookup(m.get(), L"Arial"));

  // A file whose base name is empty matches no family by file name.
  ASSERT_EQ(1, m->SetFamilyFile(L"Hidden", L"/fonts/.ttf"));
  EXPECT_EQ(L"<none>", Lookup(m.get(), L"Arial"));
  EXPECT_EQ(L"/fonts/.ttf", Lookup(m.get(), L"hidden"));

  EXPECT_EQ(0, m->SetFamilyFile(L"", L"/x.ttf"));
  EXPECT_EQ(0, m->SetFamilyFile(L"X", nullptr));
  UnicodeString path;
  EXPECT_EQ(0, m->GetFontFile(L"Gentium", nullptr, nullptr));
  EXPECT_EQ(0, m->GetFontFile(nullptr, &path, nullptr));
  EXPECT_EQ(0, m->GetFontFile(L"", &path, nullptr));
}

TEST(FontManagerTest, Defaults) {
  std::unique_ptr<IQVFontManager> m(CreateFontManager());
  // Key 0 ends with the last built-in pair; no other key is set.
  EXPECT_STREQ(L"MS Mincho", m->GetDefaultFamily(0));
  EXPECT_STREQ(L"MS Mincho", m->GetDefaultFile(0));
  EXPECT_EQ(nullptr, m->GetDefaultFamily(134));

  EXPECT_EQ(0, m->SetDefaultFont(L"Nowhere", 0));
  EXPECT_STREQ(L"MS Mincho", m->GetDefaultFamily(0));
  EXPECT_EQ(0, m->SetDefaultFont(nullptr, 0));

  m->SetFamilyFile(L"Song", L"/f/song.ttc");
  EXPECT_EQ(1, m->SetDefaultFont(L"Song", 134));
  EXPECT_STREQ(L"Song", m->GetDefaultFamily(134));
  EXPECT_STREQ(L"/f/song.ttc", m->GetDefaultFile(134));
}

TEST(FontManagerTest, CharsetAndCanonicalNames) {
  std::unique_ptr<IQVFontManager> m(CreateFontManager());
  EXPECT_EQ(134, m->GetCharsetOfFamily(L"\x5B8B\x4F53"));
  EXPECT_EQ(134, m->GetCharsetOfFamily(L"Song\x5B8B"));
  EXPECT_EQ(0, m->GetCharsetOfFamily(L"Arial"));
  EXPECT_EQ(0, m->GetCharsetOfFamily(L"A\x4DFF"));
  EXPECT_EQ(0, m->GetCharsetOfFamily(nullptr));

  UnicodeString out(L"old");
  EXPECT_EQ(0, m->GetCanonicalFamily(L"Arial", &out));
  EXPECT_EQ(out, L"Arial");
  EXPECT_EQ(0, m->GetCanonicalFamily(nullptr, &out));
  EXPECT_EQ(out, L"");
  EXPECT_EQ(0, m->GetCanonicalFamily(L"Arial", nullptr));
  out = L"kept";
  EXPECT_EQ(0, m->FindFamilyInLists(L"Arial", &out));
  EXPECT_EQ(out, L"kept");
  std::vector<UnicodeString> aliases;
  EXPECT_EQ(1, m->GetFamilyAliases(L"Arial", &aliases));
  EXPECT_TRUE(aliases.empty());
}

TEST(FontManagerTest, MemoryFonts) {
  std::unique_ptr<IQVFontManager> m(CreateFontManager());
  const uint8_t first[] = {1, 2, 3};
  const uint8_t second[] = {9, 9, 9, 9};
  const QV_MEMORY_FONT* a = m->AddMemoryFont(L"Mem", first, sizeof(first));
  ASSERT_NE(nullptr, a);
  EXPECT_NE(first, a->data);  // a private copy
  const QV_MEMORY_FONT* b = m->AddMemoryFont(L"Mem", second, sizeof(second));
  EXPECT_EQ(a, b);
  EXPECT_EQ(3u, b->size);
  EXPECT_EQ(1, b->data[0]);
  EXPECT_TRUE(m->HasMemoryFont(L"Mem"));
  EXPECT_FALSE(m->HasMemoryFont(L"mem"));  // names compare exactly
  EXPECT_FALSE(m->HasMemoryFont(nullptr));
  EXPECT_EQ(a, m->GetMemoryFont(L"Mem"));
  EXPECT_EQ(nullptr, m->GetMemoryFont(nullptr));
  EXPECT_EQ(nullptr, m->AddMemoryFont(L"Empty", first, 0));
  EXPECT_EQ(nullptr, m->AddMemoryFont(nullptr, first, 3));
  EXPECT_EQ(nullptr, m->AddMemoryFont(L"Null", nullptr, 3));
}

TEST(FontManagerTest, FamiliesRegisterWhileOthersLookUp) {
  // Documents register their families while other documents' engines
  // resolve names; the family map must stay whole.
  std::unique_ptr<IQVFontManager> m(CreateFontManager());
  std::thread writer([&] {
    for (int i = 0; i < 400; ++i) {
      std::wstring family = L"Family" + std::to_wstring(i);
      m->SetFamilyFile(family.c_str(), (L"/f/" + family + L".ttf").c_str());
    }
  });
  for (int i = 0; i < 400; ++i) {
    UnicodeString path;
    m->GetFontFile(L"Family7 Bold", &path, nullptr);
  }
  writer.join();
  UnicodeString path;
  EXPECT_EQ(1, m->GetFontFile(L"Family399", &path, nullptr));
}

TEST(FontManagerTest, StandardSubstituteFilesAreInstalled) {
  std::string root = fonttest::BuildRoot();
  if (!FileExists((root + "Resource/Font/fzhvb.ttf").c_str())) {
    GTEST_SKIP() << "URW base-35 fonts are not installed";
  }
  std::unique_ptr<IQVFontManager> m(CreateFontManager());
  m->AddFontFolder(Wide(root).c_str(), 1);
  FT_Library library = nullptr;
  ASSERT_EQ(0, FT_Init_FreeType(&library));
  struct Row {
    const wchar_t* family;
    const char* substituteFamily;
    const char* style;
  } rows[] = {
      {L"Helvetica-Bold", "Nimbus Sans", "Bold"},
      {L"Helvetica", "Nimbus Sans", "Regular"},
      {L"Times-Italic", "Nimbus Roman", "Italic"},
      {L"Courier-BoldOblique", "Nimbus Mono PS", "Bold Italic"},
      {L"Symbol", "Standard Symbols PS", "Regular"},
      {L"ZapfDingbats", "D050000L", "Regular"},
  };
  for (const Row& r : rows) {
    UnicodeString path;
    ASSERT_EQ(1, m->GetFontFile(r.family, &path, nullptr));
    FT_Face face = nullptr;
    ASSERT_EQ(0, FT_New_Face(library, path.GetSysString(), 0, &face)) << path.GetUtf8();
    EXPECT_STREQ(r.substituteFamily, face->family_name);
    EXPECT_STREQ(r.style, face->style_name);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
}

}  // namespace
