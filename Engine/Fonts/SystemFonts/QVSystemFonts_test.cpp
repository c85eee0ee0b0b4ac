#include "Engine/Fonts/SystemFonts/Header/QVSystemFonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The script faces come from fonts-noto-core and fonts-noto-cjk.
bool NotoInstalled() {
  return std::filesystem::exists("/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf") &&
         std::filesystem::exists("/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc");
}

std::string Narrow(const wchar_t* w) {
  std::string s;
  for (; w && *w; ++w) s.push_back(static_cast<char>(*w));
  return s;
}

// What FreeType says of face 0 of the file.
struct FaceFacts {
  std::string family;
  bool bold = false;
  bool italic = false;
  bool fixed = false;
  bool has = false;  // the asked character has a glyph
};

FaceFacts Facts(const wchar_t* path, uint32_t c = 'a') {
  FaceFacts out;
  FT_Library lib = nullptr;
  if (!path || FT_Init_FreeType(&lib) != 0) return out;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, Narrow(path).c_str(), 0, &face) == 0) {
    out.family = face->family_name ? face->family_name : "";
    out.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    out.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    out.fixed = FT_IS_FIXED_WIDTH(face);
    out.has = FT_Get_Char_Index(face, c) != 0;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return out;
}

TEST(SystemFonts, GenericFamiliesResolveToTextFacesInTheAskedStyle) {
  for (const wchar_t* generic : {L"serif", L"sans-serif", L"monospace", L"SANS-SERIF", L"system-ui"}) {
    SCOPED_TRACE(Narrow(generic));
    EXPECT_TRUE(QVSystemFonts::IsGenericFamily(generic));
    const wchar_t* regular = QVSystemFonts::ResolveFamily(generic, 400, false);
    ASSERT_NE(regular, nullptr);
    EXPECT_TRUE(Facts(regular).has);
    EXPECT_FALSE(Facts(regular).bold);
    const wchar_t* bold = QVSystemFonts::ResolveFamily(generic, 700, false);
    ASSERT_NE(bold, nullptr);
    EXPECT_NE(std::wstring(bold), std::wstring(regular));
    EXPECT_TRUE(Facts(bold).bold);
    // Asked again, the same pointer: callers keep it.
    EXPECT_EQ(QVSystemFonts::ResolveFamily(generic, 700, false), bold);
  }
  EXPECT_TRUE(Facts(QVSystemFonts::ResolveFamily(L"monospace", 400, false)).fixed);
  EXPECT_TRUE(Facts(QVSystemFonts::ResolveFamily(L"serif", 400, true)).italic);
  EXPECT_FALSE(QVSystemFonts::IsGenericFamily(L"Georgia"));
}

TEST(SystemFonts, NamedFamiliesResolveOnlyWhenInstalled) {
  const wchar_t* dejavu = QVSystemFonts::ResolveFamily(L"dejavu sans", 400, false);
  ASSERT_NE(dejavu, nullptr);
  EXPECT_EQ(Facts(dejavu).family, "DejaVu Sans");
  EXPECT_TRUE(Facts(QVSystemFonts::ResolveFamily(L"DejaVu Sans", 700, false)).bold);
  // Not installed: no answer, so the family list goes on to its next name
  // instead of taking whatever the configuration would substitute.
  EXPECT_EQ(QVSystemFonts::ResolveFamily(L"No Such Family Q7", 400, false), nullptr);
  EXPECT_EQ(QVSystemFonts::ResolveFamily(L"", 400, false), nullptr);
  EXPECT_EQ(QVSystemFonts::ResolveFamily(nullptr, 400, false), nullptr);
  // A metric twin the configuration puts in place of a missing family
  // stands for it.
  if (const wchar_t* times = QVSystemFonts::ResolveFamily(L"Times New Roman", 400, false)) {
    const std::set<std::string> twins = {"Times New Roman", "Nimbus Roman", "Liberation Serif",
                                         "Tinos", "Nimbus Roman No9 L"};
    EXPECT_TRUE(twins.count(Facts(times).family)) << Facts(times).family;
  }
}

TEST(SystemFonts, CharactersFallBackToTheirScriptsFaces) {
  if (!NotoInstalled()) GTEST_SKIP() << "no Noto fonts";
  struct Case {
    uint32_t c;
    const char* script;  // as the layout hands it, or null
    bool sans;
    const char* family;
  };
  const Case cases[] = {
      {0x4E2D, "Hani", false, "Noto Serif CJK JP"},  // Han in any language
      {0x4E2D, nullptr, false, "Noto Serif CJK JP"},
      {0x3042, "Hira", false, "Noto Serif CJK JP"},
      {0xAC00, "Hang", false, "Noto Serif CJK JP"},
      {0x4E2D, "Hani", true, "Noto Sans CJK JP"},
      {0x0627, "Arab", false, "Noto Naskh Arabic"},
      {0x0627, nullptr, true, "Noto Sans Arabic"},
      {0x05D0, "Hebr", false, "Noto Serif Hebrew"},
      {0x0915, "Deva", false, "Noto Serif Devanagari"},
      {0x0915, nullptr, true, "Noto Sans Devanagari"},
      {0x0995, "Beng", false, "Noto Serif Bengali"},
      {0x0B95, "Taml", false, "Noto Serif Tamil"},
      {0x0E01, "Thai", false, "Noto Serif Thai"},
      {0x1780, "Khmr", false, "Noto Serif Khmer"},
      {0x1000, "Mymr", false, "Noto Serif Myanmar"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.c) + (k.script ? k.script : ""));
    const wchar_t* path = QVSystemFonts::FontForChar(k.c, k.script, 400, false, k.sans);
    ASSERT_NE(path, nullptr);
    const FaceFacts f = Facts(path, k.c);
    EXPECT_EQ(f.family, k.family);
    EXPECT_TRUE(f.has);
  }
  EXPECT_TRUE(Facts(QVSystemFonts::FontForChar(0x0627, "Arab", 700, false, false), 0x0627).bold);
  EXPECT_EQ(Facts(QVSystemFonts::CjkFont(400, true)).family, "Noto Sans CJK JP");
}

TEST(SystemFonts, CharactersOfNoKnownScriptFindAnyFaceThatHasThem) {
  // A symbol: whichever face covers it, it must have the glyph.
  const wchar_t* snowman = QVSystemFonts::FontForChar(0x2603, nullptr, 400, false, false);
  ASSERT_NE(snowman, nullptr);
  EXPECT_TRUE(Facts(snowman, 0x2603).has);
  // Nothing covers an unassigned plane-15 code or a surrogate.
  EXPECT_EQ(QVSystemFonts::FontForChar(0xFFFFD, nullptr, 400, false, false), nullptr);
  EXPECT_EQ(QVSystemFonts::FontForChar(0, nullptr, 400, false, false), nullptr);
  EXPECT_EQ(QVSystemFonts::FontForChar(0x110000, nullptr, 400, false, false), nullptr);
}

TEST(SystemFonts, BlocksNameTheirScripts) {
  const std::pair<uint32_t, const char*> cases[] = {
      {'A', "Latn"},     {0x0040, nullptr}, {0x0590, "Hebr"}, {0x05FF, "Hebr"},
      {0x0600, "Arab"},  {0x0900, "Deva"},  {0x0E00, "Thai"}, {0x17FF, "Khmr"},
      {0x3040, "Hira"},  {0x30FF, "Kana"},  {0x9FFF, "Hani"}, {0xAC00, "Hang"},
      {0xFEFF, "Arab"},  {0x20000, "Hani"}, {0x2603, nullptr}, {0x10FFFF, nullptr},
  };
  for (const auto& [c, code] : cases) {
    SCOPED_TRACE(c);
    const char* got = QVSystemFonts::ScriptOfBlock(c);
    if (!code) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got, code);
    }
  }
}

TEST(SystemFonts, ThreadsAskingAtOnceGetTheSamePaths) {
  const uint32_t chars[] = {0x4E2D, 0x0627, 0x0915, 0x0E01, 0x2603, 'a'};
  std::vector<std::vector<const wchar_t*>> seen(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        for (uint32_t c : chars) {
          const wchar_t* p = QVSystemFonts::FontForChar(c, nullptr, 400 + 300 * (round & 1), false, false);
          if (round < 2) seen[t].push_back(p);
        }
        seen[t].push_back(QVSystemFonts::ResolveFamily(L"serif", 400, round & 1));
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (size_t t = 1; t < seen.size(); ++t) EXPECT_EQ(seen[t], seen[0]);
}

}  // namespace
