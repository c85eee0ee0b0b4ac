#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Engine/Fonts/GlyphEngine/FontTestUtil.h"

namespace {

using namespace fonttest;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class SelectionTest : public EngineFixture {};

TEST_F(SelectionTest, SameRequestSelectsOnce) {
  manager_->SetFamilyFile(L"DV", Wide(kDejaVu).c_str());
  QV_FONT_SPEC fontSpec = MakeSpec(L"DV", 12);
  QV_GLYPH_REQUEST a = MakeRequest('A');
  EXPECT_NE(0u, engine_->GetGlyphIndexForSpec(&fontSpec, &a));
  EXPECT_EQ(1u, engine_->SelectCount());
  fontSpec.style = 2;  // style alone does not reselect
  EXPECT_NE(0u, engine_->GetGlyphIndexForSpec(&fontSpec, &a));
  EXPECT_EQ(1u, engine_->SelectCount());
  fontSpec.charset = 134;
  EXPECT_NE(0u, engine_->GetGlyphIndexForSpec(&fontSpec, &a));
  EXPECT_EQ(2u, engine_->SelectCount());
  EXPECT_TRUE(engine_->HasFace());
  EXPECT_EQ(1, engine_->ResetFont());
  EXPECT_NE(0u, engine_->GetGlyphIndexForSpec(&fontSpec, &a));
  EXPECT_EQ(3u, engine_->SelectCount());
}

TEST_F(SelectionTest, UnopenableFamilyGoesToTheCharsetFallback) {
  std::string cjk = FirstCjkFont();
  if (cjk.empty()) GTEST_SKIP() << "no CJK font";
  ASSERT_TRUE(SetDefault(L"CJK", cjk, 134));
  manager_->SetFamilyFile(L"Broken", L"/nonexistent/Broken.ttf");
  QV_FONT_SPEC fontSpec = MakeSpec(L"Broken", 16);
  QV_GLYPH_REQUEST han = MakeRequest(0x4E2D);
  EXPECT_NE(0u, engine_->GetGlyphIndexForSpec(&fontSpec, &han));
  ASSERT_NE(nullptr, engine_->CurrentRecord());
  EXPECT_EQ(Wide(cjk), engine_->CurrentRecord()->path);
  EXPECT_EQ(1u, engine_->FailureCount());
  size_t records = engine_->RecordCount();
  engine_->ResetFont();
  EXPECT_NE(0u, engine_->GetGlyphIndexForSpec(&fontSpec, &han));
  EXPECT_EQ(1u, engine_->FailureCount());  // the file was not tried again
  EXPECT_EQ(records, engine_->RecordCount());
  EXPECT_EQ(Wide(cjk), engine_->CurrentRecord()->path);

  // A family nobody knows, with no charset entry, takes charset 134's font.
  QV_FONT_SPEC unknown = MakeSpec(L"NoSuchFamily", 16);
  EXPECT_NE(0u, engine_->GetGlyphIndexForSpec(&unknown, &han));
  EXPECT_EQ(Wide(cjk), engine_->CurrentRecord()->path);
}

TEST_F(SelectionTest, FallbackSlots) {
  EXPECT_EQ(0, engine_->SwitchToFallback(129));
  // Key 0's built-in default names a file that is not there.
  EXPECT_EQ(0, engine_->SwitchToFallback(0));
  EXPECT_EQ(0, engine_->SwitchToFallback(0));
  EXPECT_EQ(0, engine_->SetDefaultFont(L"Nowhere", 134, 0));
  EXPECT_EQ(0, engine_->SelectFont(L"", 1, nullptr, -1, false));
  EXPECT_EQ(0, engine_->SelectFont(nullptr, 1, nullptr, -1, false));
  ASSERT_TRUE(SetDefault(L"DV", kDejaVu, 0));
  EXPECT_EQ(1, engine_->SwitchToFallback(0));
  EXPECT_EQ(Wide(kDejaVu), engine_->CurrentRecord()->path);
}

TEST_F(SelectionTest, EuroSignTriesTheTrueTypeCounterpart) {
  if (!HaveSubstitutes()) GTEST_SKIP() << "no standard font substitutes";
  manager_->SetFamilyFile(L"Arial", Wide(kDejaVu).c_str());
  QV_FONT_SPEC fontSpec = MakeSpec(L"Helvetica", 20);
  QV_GLYPH_REQUEST euro = MakeRequest(0x20AC, 0x80);
  QV_GLYPH_MASK mask = {};
  double x = 0, y = 0;
  ASSERT_TRUE(engine_->RenderGlyph(&fontSpec, &euro, 0, &mask, &x, &y, 1));
  engine_->FreeGlyphBuffers(&mask);
  EXPECT_EQ(Wide(kDejaVu), engine_->CurrentRecord()->path);
}

TEST_F(SelectionTest, EmbeddedProgramsRegisterOnce) {
  std::vector<uint8_t> bytes = ReadFile(Fixture("symbol_cmap.ttf"));
  ASSERT_FALSE(bytes.empty());
  int handle = 0, other = 0;
  auto add = [&](void* h) {
    return engine_->AddEmbeddedFont(L"Emb", bytes.data(), static_cast<uint32_t>(bytes.size()), 1,
                                    "TrueType", h, 7, 0);
  };
  EXPECT_EQ(1, add(&handle));
  EXPECT_EQ(1u, engine_->RecordCount());
  EXPECT_EQ(1, add(&handle));
  EXPECT_EQ(1u, engine_->RecordCount());
  EXPECT_EQ(1, add(&other));  // another handle is another program
  EXPECT_EQ(2u, engine_->RecordCount());
  EXPECT_EQ(3, engine_->RecordAt(0)->kind);
  EXPECT_EQ(0, engine_->AddEmbeddedFont(L"Null", nullptr, 4, 1, "", nullptr, 0, 0));
  const uint8_t junk[] = {1, 2, 3, 4};
  EXPECT_EQ(0, engine_->AddEmbeddedFont(L"Junk", junk, 4, 1, "", nullptr, 0, 0));
  EXPECT_EQ(1, engine_->SelectFont(L"emb", 0, &other, 7, false));
  EXPECT_EQ(engine_->RecordAt(1), engine_->CurrentRecord());
  EXPECT_EQ(0, engine_->SelectFont(L"Emb", 0, &other, 8, false));
}

// A font collection whose header claims `count` faces, every one of them the
// given font. Padded to the size FreeType wants before it believes a count.
std::vector<uint8_t> ClaimingCollection(const std::vector<uint8_t>& font, uint32_t count) {
  auto put32 = [](std::vector<uint8_t>* out, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) (*out)[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
  };
  const uint32_t base = 12 + 4 * count;
  std::vector<uint8_t> out(base, 0);
  out[0] = 't', out[1] = 't', out[2] = 'c', out[3] = 'f';
  put32(&out, 4, 0x00010000);
  put32(&out, 8, count);
  for (uint32_t i = 0; i < count; ++i) put32(&out, 12 + 4 * i, base);
  out.insert(out.end(), font.begin(), font.end());
  // Table offsets of a collection's faces count from the start of the file.
  const uint32_t tables = (font[4] << 8) | font[5];
  for (uint32_t t = 0; t < tables; ++t) {
    const size_t at = base + 12 + 16 * t + 8;
    const uint32_t offset =
        (out[at] << 24) | (out[at + 1] << 16) | (out[at + 2] << 8) | out[at + 3];
    put32(&out, at, offset + base);
  }
  out.resize(std::max<size_t>(out.size(), 32 * static_cast<size_t>(count) + 64), 0);
  return out;
}

TEST_F(SelectionTest, CollectionsClaimingHugeFaceCountsStayBounded) {
  // Opening each claimed face re-reads the whole offset table, so a hostile
  // embedded program of a few megabytes could keep registration busy for
  // minutes; only the first faces are read.
  std::vector<uint8_t> font = ReadFile(Fixture("vert_delta.ttf"));
  ASSERT_FALSE(font.empty());
  std::vector<uint8_t> bytes = ClaimingCollection(font, 4096);
  EXPECT_EQ(1, engine_->AddEmbeddedFont(L"Many", bytes.data(), static_cast<uint32_t>(bytes.size()),
                                        1, "", nullptr, 1, 0));
  ASSERT_GE(engine_->RecordCount(), 2u);  // a collection of several faces
  EXPECT_LE(engine_->RecordCount(), 1024u);
  EXPECT_EQ(1, engine_->RecordAt(1)->faceIndex);
  QV_FONT_SPEC fontSpec = MakeSpec(L"Many", 20);
  fontSpec.embedded = 1;
  fontSpec.programKey = 1;
  QV_GLYPH_REQUEST stop = MakeRequest(0x3002);
  EXPECT_EQ(3u, engine_->GetGlyphIndexForSpec(&fontSpec, &stop));
}

TEST_F(SelectionTest, FaceRecordFlags) {
  // Bytecode is told by the 'fpgm' and 'prep' tables: DejaVu has them, the
  // generated fixture does not. Tiny sizes skip hinting only without it.
  manager_->SetFamilyFile(L"DV", Wide(kDejaVu).c_str());
  manager_->SetFamilyFile(L"Plain", Wide(Fixture("vert_delta.ttf")).c_str());
  struct {
    const wchar_t* family;
    bool bytecode;
    int32_t flags;
  } rows[] = {{L"DV", true, 40}, {L"Plain", false, 42}};
  for (const auto& r : rows) {
    QV_FONT_SPEC fontSpec = MakeSpec(r.family, 8);
    QV_GLYPH_REQUEST request = MakeRequest(0x3002);
    QV_GLYPH_MASK mask = {};
    double x = 0, y = 0;
    engine_->RenderGlyph(&fontSpec, &request, 1, &mask, &x, &y, 1);
    engine_->FreeGlyphBuffers(&mask);
    ASSERT_NE(nullptr, engine_->CurrentRecord());
    EXPECT_EQ(r.bytecode, engine_->CurrentRecord()->usesBytecode);
    EXPECT_EQ(r.flags, engine_->LoadFlags());
  }
  EXPECT_EQ(L"DejaVu Sans Book", engine_->RecordAt(0)->displayName);  // style "Book"
  EXPECT_EQ(L"vert_delta", engine_->RecordAt(1)->displayName);

  std::vector<uint8_t> bytes = ReadFile(Fixture("cff_small.otf"));
  struct {
    const wchar_t* name;
    bool tricky;
  } names[] = {
      {L"ABCDEF+DFKaiShu", true}, {L"DFSongStd", true}, {L"MingLiU", true}, {L"XY+DLCMing", true},
      {L"HuaTianSong", true},     {L"Arial", false},    {L"ADF", false}};
  for (const auto& n : names) {
    ASSERT_EQ(1, engine_->AddEmbeddedFont(n.name, bytes.data(), static_cast<uint32_t>(bytes.size()),
                                          0, "", nullptr, 0, 0));
    EXPECT_EQ(n.tricky, engine_->RecordAt(engine_->RecordCount() - 1)->trickyName) << n.name;
  }
}

TEST_F(SelectionTest, RequestAndFamilyClasses) {
  struct {
    int32_t unicode, code;
    bool cjk;
  } requests[] = {{0x4E00, 0, true},
                  {0xE400, 0, true},
                  {0xE401, 0, false},
                  {'A', 4096, true},
                  {'A', 4095, false}};
  for (const auto& r : requests) {
    QV_GLYPH_REQUEST q = MakeRequest(r.unicode, r.code);
    EXPECT_EQ(r.cjk, engine_->IsCJKRequest(&q)) << r.unicode << " " << r.code;
  }
  EXPECT_FALSE(engine_->IsTextFamily(L"Wingdings 3"));
  EXPECT_FALSE(engine_->IsTextFamily(L"ABC+EU-HZ"));
  EXPECT_TRUE(engine_->IsTextFamily(L"Times"));
}

class LookupTest : public EngineFixture {
 protected:
  uint32_t Select(const wchar_t* family, const std::string& path, const QV_GLYPH_REQUEST& r) {
    manager_->SetFamilyFile(family, Wide(path).c_str());
    QV_FONT_SPEC fontSpec = MakeSpec(family, 20);
    return engine_->GetGlyphIndexForSpec(&fontSpec, &r);
  }
  uint32_t SelectEmbedded(const std::string& path, int32_t programKind, int32_t encoding,
                          const QV_GLYPH_REQUEST& r) {
    std::vector<uint8_t> bytes = ReadFile(path);
    engine_->AddEmbeddedFont(L"Prog", bytes.data(), static_cast<uint32_t>(bytes.size()),
                             programKind, "tag", nullptr, 1, encoding);
    QV_FONT_SPEC fontSpec = MakeSpec(L"Prog", 20);
    fontSpec.embedded = 1;
    fontSpec.programKey = 1;
    return engine_->GetGlyphIndexForSpec(&fontSpec, &r);
  }
};

TEST_F(LookupTest, FontFileTriesSwappedCodesThenTheHint) {
  // 0x8140 is found as 0x4081 in the Shift-JIS charmap (glyph "B" = 2).
  EXPECT_EQ(2u, Select(L"Sjis", Fixture("sjis_cmap.ttf"), MakeRequest(0x3000, 0x8140)));
  EXPECT_EQ(77u, engine_->GetGlyphIndex(0x9999, 0x3000, 77, nullptr, 0));
  EXPECT_EQ(0u, engine_->GetGlyphIndex(0x9999, 0x3000, 0, nullptr, 0));
}

TEST_F(LookupTest, TrueTypeProgramUsesTheSymbolRows) {
  EXPECT_EQ(1u, SelectEmbedded(Fixture("symbol_cmap.ttf"), 1, 0, MakeRequest(0, 0x41)));
  EXPECT_EQ(3, engine_->CurrentRecord()->kind);
}

TEST_F(LookupTest, CidProgramAnswersTheHint) {
  EXPECT_EQ(5u, SelectEmbedded(Fixture("cff_small.otf"), 2, 0, MakeRequest('A', 'A', 5)));
  EXPECT_EQ(1u, engine_->GetGlyphIndex('A', 'A', 0, nullptr, 0));
}

TEST_F(LookupTest, NamedProgramTakesNamesAndCodes) {
  SelectEmbedded(Fixture("cff_small.otf"), 0, 0, MakeRequest('A'));
  EXPECT_EQ(2, engine_->CurrentRecord()->kind);
  EXPECT_EQ(1u, engine_->GetGlyphIndex('A', 'A', 0, "A", 0));
  EXPECT_EQ(1u, engine_->GetGlyphIndex('A', 0, 0, nullptr, 0));
  EXPECT_EQ(0u, engine_->GetGlyphIndex('Z', 'Z', 0, nullptr, 0));
}

TEST_F(LookupTest, RememberedNamesAreMatchedByTheirText) {
  SelectEmbedded(Fixture("cff_small.otf"), 0, 0, MakeRequest('A'));
  // One buffer with changing text, as a decoder reusing its name storage.
  char name[48] = "A";
  for (int pass = 0; pass < 2; ++pass) {
    std::strcpy(name, "A");
    EXPECT_EQ(1u, engine_->GetGlyphIndex('Z', 'Z', 0, name, 0));
    std::strcpy(name, "Q");
    EXPECT_EQ(0u, engine_->GetGlyphIndex('Z', 'Z', 0, name, 0));
    EXPECT_EQ(1u, engine_->GetGlyphIndex('A', 'A', 0, name, 0));
    std::strcpy(name, "a-name-longer-than-any-remembered-one");
    EXPECT_EQ(0u, engine_->GetGlyphIndex('Z', 'Z', 0, name, 0));
  }
}

TEST_F(LookupTest, VerticalFormsOfAFontFile) {
  // Glyphs: 1 comma, 2 comma.vert, 3 stop, 4 stop.vert; a delta-form "vert".
  EXPECT_EQ(3u, Select(L"Vert", Fixture("vert_delta.ttf"), MakeRequest(0x3002)));
  EXPECT_EQ(4u, engine_->GetGlyphIndex(0, 0x3002, 0, nullptr, 1));
  EXPECT_EQ(2u, engine_->GetGlyphIndex(0, 0x3001, 0, nullptr, 1));
  EXPECT_EQ(3u, engine_->GetGlyphIndex(0, 0x3002, 0, nullptr, 0));
}

TEST_F(LookupTest, EmbeddedProgramsHaveNoVerticalForms) {
  EXPECT_EQ(3u, SelectEmbedded(Fixture("vert_delta.ttf"), 1, 0, MakeRequest(0x3002)));
  EXPECT_EQ(3u, engine_->GetGlyphIndex(0, 0x3002, 0, nullptr, 1));
}

TEST_F(LookupTest, IdeographicFullStopOfACjkFont) {
  if (!FileExists(kNotoCjk)) GTEST_SKIP() << "no Noto CJK";
  uint32_t plain = Select(L"Noto", kNotoCjk, MakeRequest(0x3002));
  ASSERT_NE(0u, plain);
  uint32_t vertical = engine_->GetGlyphIndex(0, 0x3002, 0, nullptr, 1);
  EXPECT_NE(plain, vertical);
  // The presentation form U+FE12 is drawn with the same vertical glyph.
  EXPECT_EQ(engine_->GetGlyphIndex(0, 0xFE12, 0, nullptr, 0), vertical);
  EXPECT_EQ(plain, engine_->GetGlyphIndex(0, 0x3002, 0, nullptr, 0));
}

}  // namespace
