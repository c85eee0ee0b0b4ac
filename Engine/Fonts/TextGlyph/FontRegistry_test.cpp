// Registering fonts by file, data and list, and the lookups over them, with
// the Debian fonts that the install script provides.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Fonts/TextGlyph/GlyphRules.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"

namespace {

const wchar_t kSans[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const wchar_t kBold[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const wchar_t kOblique[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf";
const wchar_t kBoldOblique[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf";
const wchar_t kZenHei[] = L"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

bool Exists(const wchar_t* path) {
  std::string narrow;
  for (; *path; ++path) narrow.push_back(static_cast<char>(*path));
  return access(narrow.c_str(), R_OK) == 0;
}

#define REQUIRE_FONTS(...)                                                   \
  for (const wchar_t* f : {__VA_ARGS__}) {                                   \
    if (!Exists(f)) GTEST_SKIP() << "font missing (install-deps.sh): " << f; \
  }

std::vector<uint8_t> ReadBytes(const wchar_t* path) {
  std::string narrow;
  for (; *path; ++path) narrow.push_back(static_cast<char>(*path));
  std::vector<uint8_t> out;
  FILE* f = std::fopen(narrow.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

std::wstring Str(const wchar_t* s) { return s ? std::wstring(s) : std::wstring(L"(null)"); }

std::unique_ptr<IQVFontEngineLite> StartedEngine(IQVFontEngineLite* parent = nullptr) {
  std::unique_ptr<IQVFontEngineLite> e(CreateFontEngineLite(parent));
  e->Initialize();
  return e;
}

TEST(FontRules, StylesFromNamesRequestsAndListFlags) {
  struct NameCase {
    const char* name;
    int32_t style;
  } names[] = {
      {nullptr, 0},   {"Regular", 0},     {"Bold", 1},         {"Italic", 2},
      {"Oblique", 2}, {"Bold Italic", 3}, {"Bold Oblique", 3}, {"Book", 0},  // unknown
      {"bold", 0},  // names compare exactly
  };
  for (const NameCase& c : names) {
    EXPECT_EQ(StyleFromStyleName(c.name), c.style) << (c.name ? c.name : "null");
  }
  const int32_t requests[][2] = {{0, 0},  {1, 1},  {2, 2},  {3, 3},
                                 {16, 1}, {18, 3}, {17, 0}, {-1, 0}};
  for (const auto& r : requests) EXPECT_EQ(NormalizeFontStyle(r[0]), r[1]) << r[0];
  const int32_t flags[][3] = {{0, 0, 0}, {1, 0, 2}, {0, 1, 1}, {1, 1, 3}, {2, 1, 0}};
  for (const auto& f : flags) EXPECT_EQ(StyleFromListFlags(f[0], f[1]), f[2]);
}

TEST(FontRegistry, RegistrationsNeedInitializeAndArguments) {
  REQUIRE_FONTS(kSans);
  std::unique_ptr<IQVFontEngineLite> e(CreateFontEngineLite(nullptr));
  EXPECT_FALSE(e->RegisterFontFile(L"Sans", kSans));
  e->Initialize();
  EXPECT_FALSE(e->RegisterFontFile(nullptr, kSans));
  EXPECT_FALSE(e->RegisterFontFile(L"", kSans));
  EXPECT_FALSE(e->RegisterFontFile(L"Sans", L""));
  EXPECT_FALSE(e->RegisterFontFile(L"Sans", L"/no/such/font.ttf"));
  const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(e->RegisterFontData(L"Junk", 0, junk, sizeof(junk), nullptr));
  EXPECT_FALSE(e->RegisterFontData(L"Junk", 0, nullptr, 8, nullptr));
  EXPECT_FALSE(e->RegisterFontData(L"Junk", 0, junk, 0, nullptr));
  EXPECT_EQ(e->FindFontData(L"Junk", 0), nullptr);
  EXPECT_FALSE(e->RegisterFontList(nullptr, 1));
  EXPECT_FALSE(e->UnregisterFont(L"Sans"));
  // A failed registration leaves the others alone.
  ASSERT_TRUE(e->RegisterFontFile(L"Sans", kSans));
  EXPECT_FALSE(e->RegisterFontFile(L"Other", L"/no/such/font.ttf"));
  EXPECT_EQ(Str(e->FindFontFile(L"Sans", 0)), kSans);
  e->Shutdown();
  EXPECT_FALSE(e->RegisterFontFile(L"Again", kSans));
}

TEST(FontRegistry, NamesIgnoreCaseAndReRegistrationKeepsOne) {
  REQUIRE_FONTS(kSans, kBold);
  auto e = StartedEngine();
  ASSERT_TRUE(e->RegisterFontFile(L"Body", kSans));
  EXPECT_TRUE(e->RegisterFontFile(L"BODY", kSans));
  EXPECT_EQ(Str(e->FindFontFile(L"bOdY", 0)), kSans);
  EXPECT_EQ(Str(e->FindFamilyByAlias(kSans)), L"Body");  // the name as first given
  EXPECT_TRUE(e->UnregisterFont(L"body"));
  EXPECT_FALSE(e->UnregisterFont(L"Body"));  // there was one registration
  EXPECT_EQ(e->FindFontFile(L"Body", 0), nullptr);
  // The faces went with it: none of their names resolve any more.
  EXPECT_EQ(e->FindFontFile(L"DejaVu Sans", 0), nullptr);
  EXPECT_EQ(e->FindFontFile(L"Body Book", 0), nullptr);
}

TEST(FontRegistry, ReplacingAFileReleasesTheOldOne) {
  REQUIRE_FONTS(kSans, kBold);
  auto e = StartedEngine();
  ASSERT_TRUE(e->RegisterFontFile(L"Body", kSans));
  EXPECT_EQ(Str(e->FindFontFile(L"Body Book", 0)), kSans);  // registration name + style
  ASSERT_TRUE(e->RegisterFontFile(L"Body", kBold));
  EXPECT_EQ(Str(e->FindFontFile(L"Body", 0)), kBold);
  EXPECT_EQ(e->FindFontFile(L"Body Book", 0), nullptr);
  EXPECT_EQ(Str(e->FindFontFile(L"Body Bold", 0)), kBold);
  // The family name was freed with the first file and taken by the second.
  EXPECT_EQ(Str(e->FindFontFile(L"DejaVu Sans", 0)), kBold);
  EXPECT_EQ(Str(e->FindFontFile(L"DejaVu Sans Bold", 0)), kBold);
  // Replacing with a file that does not open removes the name.
  EXPECT_FALSE(e->RegisterFontFile(L"Body", L"/no/such/font.ttf"));
  EXPECT_EQ(e->FindFontFile(L"Body", 0), nullptr);
}

TEST(FontRegistry, OneFileUnderTwoNamesOutlivesEitherName) {
  REQUIRE_FONTS(kSans);
  auto e = StartedEngine();
  ASSERT_TRUE(e->RegisterFontFile(L"One", kSans));
  ASSERT_TRUE(e->RegisterFontFile(L"Two", kSans));
  EXPECT_TRUE(e->UnregisterFont(L"One"));
  EXPECT_EQ(Str(e->FindFontFile(L"Two", 0)), kSans);
  EXPECT_EQ(Str(e->FindFontFile(L"DejaVu Sans Book", 0)), kSans);
  QV_GLYPH_MASK mask{};
  double x = 0, y = 0;
  EXPECT_TRUE(e->RenderGlyph('A', L"Two", 20, 0, 0, &mask, &x, &y, true, nullptr));
  e->FreeGlyph(&mask);
  EXPECT_TRUE(e->UnregisterFont(L"Two"));
  EXPECT_EQ(e->FindFontFile(L"DejaVu Sans Book", 0), nullptr);
}

TEST(FontRegistry, CollectionFacesAllGetNames) {
  REQUIRE_FONTS(kZenHei);
  auto e = StartedEngine();
  ASSERT_TRUE(e->RegisterFontFile(L"Hei", kZenHei));
  // The Chinese family names of the three faces of the collection.
  for (const wchar_t* family : {L"文泉驿正黑", L"文泉驿等宽正黑", L"文泉驿点阵正黑"}) {
    EXPECT_EQ(Str(e->FindFontFile(family, 0)), kZenHei) << family;
  }
  // Each face name renders its own face: the mono face has narrower Latin.
  QV_GLYPH_MASK a{}, b{};
  double x, y;
  ASSERT_TRUE(e->RenderGlyph('m', L"文泉驿正黑", 40, 0, 0, &a, &x, &y, true, nullptr));
  const int64_t proportional = a.width;
  e->FreeGlyph(&a);
  ASSERT_TRUE(e->RenderGlyph('m', L"文泉驿等宽正黑", 40, 0, 0, &b, &x, &y, true, nullptr));
  EXPECT_LT(b.width, proportional);
  e->FreeGlyph(&b);
}

// A collection of whole font files: each file's tables moved by where the
// file lands (checksums are not looked at by FreeType).
std::vector<uint8_t> MakeCollection(const std::vector<std::vector<uint8_t>>& fonts) {
  auto put32 = [](std::vector<uint8_t>* b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  auto get16 = [](const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at] << 8 | b[at + 1]);
  };
  auto get32 = [](const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
  };
  std::vector<uint8_t> out(12 + 4 * fonts.size(), 0);
  out[0] = 't', out[1] = 't', out[2] = 'c', out[3] = 'f', out[5] = 1;
  put32(&out, 8, static_cast<uint32_t>(fonts.size()));
  for (size_t f = 0; f < fonts.size(); ++f) {
    while (out.size() % 4) out.push_back(0);
    const size_t base = out.size();
    put32(&out, 12 + 4 * f, static_cast<uint32_t>(base));
    out.insert(out.end(), fonts[f].begin(), fonts[f].end());
    const uint32_t tables = get16(fonts[f], 4);
    for (uint32_t t = 0; t < tables; ++t) {
      const size_t at = base + 12 + 16 * t + 8;
      put32(&out, at, get32(out, at) + static_cast<uint32_t>(base));
    }
  }
  return out;
}

TEST(FontRegistry, LaterCollectionFacesKeepTheNamesTheyClaimedFirst) {
  const wchar_t kSerif[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  REQUIRE_FONTS(kSans, kSerif);
  char folder[] = "/tmp/font_registry_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string pair = std::string(folder) + "/pair.ttc";
  const std::vector<uint8_t> bytes = MakeCollection({ReadBytes(kSerif), ReadBytes(kSans)});
  FILE* f = std::fopen(pair.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  const std::wstring widePair(pair.begin(), pair.end());

  // The collection's second face is DejaVu Sans; the plain file registered
  // after it claims the same family with its first face.
  auto e = StartedEngine();
  ASSERT_TRUE(e->RegisterFontFile(L"Pair", widePair.c_str()));
  ASSERT_TRUE(e->RegisterFontFile(L"Plain", kSans));
  EXPECT_EQ(Str(e->FindFontFile(L"DejaVu Serif", 0)), widePair);
  EXPECT_EQ(Str(e->FindFontFile(L"DejaVu Sans", 0)), widePair);
  EXPECT_EQ(Str(e->FindFontFile(L"Plain", 0)), kSans);
  QV_GLYPH_MASK mask{};
  double x, y;
  ASSERT_TRUE(e->RenderGlyph('m', L"DejaVu Sans", 40, 0, 0, &mask, &x, &y, true, nullptr));
  e->FreeGlyph(&mask);

  // Glyphs asked for first read the faces as well.
  auto g = StartedEngine();
  ASSERT_TRUE(g->RegisterFontFile(L"Pair", widePair.c_str()));
  ASSERT_TRUE(g->RegisterFontFile(L"Plain", kSans));
  ASSERT_TRUE(g->RenderGlyph('m', L"DejaVu Sans", 40, 0, 0, &mask, &x, &y, true, nullptr));
  g->FreeGlyph(&mask);
  EXPECT_EQ(Str(g->FindFontFile(L"DejaVu Sans", 0)), widePair);
  e.reset();
  g.reset();
  std::remove(pair.c_str());
  rmdir(folder);
}

TEST(FontRegistry, StylesChooseAmongTheFilesOfAName) {
  REQUIRE_FONTS(kSans, kBold, kOblique, kBoldOblique);
  auto e = StartedEngine();
  ASSERT_TRUE(e->RegisterFontFileForType(L"Fam", 0, kSans));
  ASSERT_TRUE(e->RegisterFontFileForType(L"Fam", 3, kBoldOblique));  // its own face says 3
  EXPECT_EQ(Str(e->FindFontFile(L"Fam", 3)), kBoldOblique);
  EXPECT_EQ(Str(e->FindFontFile(L"Fam", 18)), kBoldOblique);
  EXPECT_EQ(Str(e->FindFontFile(L"Fam", 1)), kSans);  // no bold file: the first
  // The same file for the same style changes nothing; another file for a
  // style replaces the one serving it.
  EXPECT_TRUE(e->RegisterFontFileForType(L"Fam", 3, kBoldOblique));
  ASSERT_TRUE(e->RegisterFontFileForType(L"Fam", 0, kOblique));  // its one face takes style 0
  EXPECT_EQ(Str(e->FindFontFile(L"Fam", 0)), kOblique);
  EXPECT_EQ(Str(e->FindFontFile(L"Fam", 3)), kBoldOblique);
  EXPECT_EQ(e->FindFamilyByAlias(kSans), nullptr);

  // A regular-only file registered for bold serves bold.
  auto fresh = StartedEngine();
  ASSERT_TRUE(fresh->RegisterFontFileForType(L"Pair", 2, kOblique));
  ASSERT_TRUE(fresh->RegisterFontFileForType(L"Pair", 1, kSans));
  EXPECT_EQ(Str(fresh->FindFontFile(L"Pair", 1)), kSans);
  EXPECT_EQ(Str(fresh->FindFontFile(L"Pair", 2)), kOblique);
  EXPECT_EQ(Str(fresh->FindFontFile(L"Pair", 0)), kOblique);  // no regular: the first
}

TEST(FontRegistry, FontListRegistersEveryRecordUnderTheFirstName) {
  REQUIRE_FONTS(kSans, kBold, kBoldOblique);
  auto e = StartedEngine();
  ASSERT_TRUE(e->RegisterFontFile(L"List", kSans));
  const QV_FONT_LIST_RECORD records[] = {{L"List", kBold, 0, 1}, {L"List", kBoldOblique, 1, 1}};
  ASSERT_TRUE(e->RegisterFontList(records, 2));
  EXPECT_EQ(Str(e->FindFontFile(L"List", 1)), kBold);
  EXPECT_EQ(Str(e->FindFontFile(L"List", 3)), kBoldOblique);
  EXPECT_EQ(e->FindFamilyByAlias(kSans), nullptr);  // the earlier file left the name

  // One bad record fails the whole list and leaves nothing under the name.
  const QV_FONT_LIST_RECORD broken[] = {{L"Broken", kSans, 0, 0},
                                        {nullptr, L"/no/such/font.ttf", 0, 1}};
  EXPECT_FALSE(e->RegisterFontList(broken, 2));
  EXPECT_EQ(e->FindFontFile(L"Broken", 0), nullptr);
  EXPECT_EQ(e->FindFontFile(L"DejaVu Sans Book", 0), nullptr);
  const QV_FONT_LIST_RECORD nameless[] = {{nullptr, kSans, 0, 0}};
  EXPECT_FALSE(e->RegisterFontList(nameless, 1));
  EXPECT_FALSE(e->RegisterFontList(records, 0));
}

TEST(FontRegistry, DefaultAndCharsetFontsNeedFileNames) {
  REQUIRE_FONTS(kSans, kZenHei);
  auto e = StartedEngine();
  ASSERT_TRUE(e->RegisterFontFile(L"Latin", kSans));
  ASSERT_TRUE(e->RegisterFontFile(L"Hei", kZenHei));
  const std::vector<uint8_t> bytes = ReadBytes(kSans);
  ASSERT_TRUE(e->RegisterFontData(L"Embedded", 0, bytes.data(), bytes.size(), nullptr));
  EXPECT_FALSE(e->SetDefaultFont(L"Embedded"));  // memory data is no default
  EXPECT_FALSE(e->SetCharsetFont(L"Embedded", 134));
  EXPECT_FALSE(e->SetDefaultFont(L"Unknown"));
  EXPECT_EQ(e->GetDefaultFont(), nullptr);
  EXPECT_EQ(e->GetDefaultFontFile(), nullptr);

  ASSERT_TRUE(e->SetDefaultFont(L"hei"));
  EXPECT_EQ(Str(e->GetDefaultFont()), L"hei");
  EXPECT_EQ(Str(e->GetDefaultFontFile()), kZenHei);
  struct {
    uint32_t charset;
    const wchar_t* name;
    const wchar_t* path;
  } charsets[] = {
      {QV_CHARSET_LATIN, L"Latin", kSans},
      {QV_CHARSET_128, L"Hei", kZenHei},
      {QV_CHARSET_GB, L"Hei", kZenHei},
      {QV_CHARSET_BIG5, L"Hei", kZenHei},
  };
  for (const auto& c : charsets) ASSERT_TRUE(e->SetCharsetFont(c.name, c.charset));
  for (const auto& c : charsets) {
    EXPECT_EQ(Str(e->GetFontForCharset(c.charset)), c.name) << c.charset;
    EXPECT_EQ(Str(e->GetFontFileForCharset(c.charset)), c.path) << c.charset;
  }
  EXPECT_EQ(e->GetFontForCharset(130), nullptr);
  // Unregistering a name clears the charsets and the default that named it.
  EXPECT_TRUE(e->UnregisterFont(L"HEI"));
  EXPECT_EQ(e->GetDefaultFont(), nullptr);
  EXPECT_EQ(e->GetFontForCharset(QV_CHARSET_GB), nullptr);
  EXPECT_EQ(e->GetFontForCharset(QV_CHARSET_BIG5), nullptr);
  EXPECT_EQ(Str(e->GetFontForCharset(QV_CHARSET_LATIN)), L"Latin");
}

TEST(FontRegistry, ChildAsksItsParentForWhatItLacks) {
  REQUIRE_FONTS(kSans, kBold, kZenHei);
  auto parent = StartedEngine();
  ASSERT_TRUE(parent->RegisterFontFile(L"System", kZenHei));
  ASSERT_TRUE(parent->RegisterFontFileForType(L"Shared", 0, kSans));
  ASSERT_TRUE(parent->RegisterFontFileForType(L"Shared", 1, kBold));
  ASSERT_TRUE(parent->SetDefaultFont(L"System"));
  ASSERT_TRUE(parent->SetCharsetFont(L"System", QV_CHARSET_GB));
  auto child = StartedEngine(parent.get());
  EXPECT_EQ(Str(child->GetDefaultFont()), L"System");
  EXPECT_EQ(Str(child->GetDefaultFontFile()), kZenHei);
  EXPECT_EQ(Str(child->GetFontFileForCharset(QV_CHARSET_GB)), kZenHei);
  EXPECT_EQ(Str(child->FindFamilyByAlias(kZenHei)), L"System");
  // The parent is asked for style 0 whatever the child was asked.
  EXPECT_EQ(Str(child->FindFontFile(L"Shared", 1)), kSans);
  EXPECT_EQ(Str(parent->FindFontFile(L"Shared", 1)), kBold);
  EXPECT_EQ(child->FindFontFile(L"Nobody", 0), nullptr);

  // What the child has itself comes first.
  ASSERT_TRUE(child->RegisterFontFile(L"Book", kSans));
  ASSERT_TRUE(child->SetDefaultFont(L"Book"));
  EXPECT_EQ(Str(child->GetDefaultFont()), L"Book");
  EXPECT_EQ(Str(child->GetDefaultFontFile()), kSans);
  EXPECT_EQ(Str(child->GetFontFileForCharset(QV_CHARSET_GB)), kZenHei);
  child.reset();  // the parent is untouched
  EXPECT_EQ(Str(parent->FindFontFile(L"System", 0)), kZenHei);
}

TEST(FontRegistry, MemoryFontsAreCopiedSharedAndFoundByIdExactly) {
  REQUIRE_FONTS(kSans, kBold);
  auto e = StartedEngine();
  std::vector<uint8_t> bytes = ReadBytes(kSans);
  ASSERT_TRUE(e->RegisterFontData(L"Mem", 0, bytes.data(), bytes.size(), L"Book-Font-1"));
  const QV_FONT_DATA_ENTRY* entry = e->FindFontData(L"MEM", 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_NE(entry->data, bytes.data());  // the engine's own copy
  EXPECT_EQ(entry->length, bytes.size());
  EXPECT_EQ(Str(entry->name), L"Mem");
  EXPECT_EQ(Str(entry->id), L"Book-Font-1");
  EXPECT_EQ(e->FindFontRecord(L"Book-Font-1"), entry);
  EXPECT_EQ(e->FindFontRecord(L"book-font-1"), nullptr);      // ids compare exactly
  EXPECT_EQ(e->FindFontData(L"DejaVu Sans Book", 0), entry);  // by face name
  EXPECT_EQ(e->FindFontFile(L"Mem", 0), nullptr);             // not a file name

  // The same bytes for the same style change nothing.
  EXPECT_TRUE(e->RegisterFontData(L"mem", 0, bytes.data(), bytes.size(), nullptr));
  EXPECT_EQ(e->FindFontData(L"Mem", 0), entry);

  // Identical bytes under another name share the engine's copy.
  ASSERT_TRUE(e->RegisterFontData(L"Mem2", 0, bytes.data(), bytes.size(), nullptr));
  const QV_FONT_DATA_ENTRY* second = e->FindFontData(L"Mem2", 0);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->data, entry->data);
  std::fill(bytes.begin(), bytes.end(), 0);  // the caller's buffer no longer matters
  EXPECT_TRUE(e->UnregisterFont(L"Mem"));
  EXPECT_EQ(e->FindFontRecord(L"Book-Font-1"), nullptr);
  QV_GLYPH_MASK mask{};
  double x, y;
  EXPECT_TRUE(e->RenderGlyph('A', L"Mem2", 24, 0, 0, &mask, &x, &y, true, nullptr));
  e->FreeGlyph(&mask);

  // A bold face under the same name serves bold; regular stays.
  const std::vector<uint8_t> bold = ReadBytes(kBold);
  ASSERT_TRUE(e->RegisterFontData(L"Mem2", 1, bold.data(), bold.size(), nullptr));
  const QV_FONT_DATA_ENTRY* boldEntry = e->FindFontData(L"Mem2", 1);
  ASSERT_NE(boldEntry, nullptr);
  EXPECT_EQ(boldEntry->length, bold.size());
  EXPECT_EQ(e->FindFontData(L"Mem2", 0), second);
}

}  // namespace
