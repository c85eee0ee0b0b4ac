#include "Engine/Pdf/Header/CMapData.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <atomic>
#include <utility>
#include <vector>

#include "Engine/Pdf/Font/FontTablesTestUtil.h"
#include "Engine/Pdf/Header/FontEncodingCache.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"
#include "Engine/Pdf/Header/ToUnicodeMap.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Tokens(const std::string& text) {
  CMapTokenizer tokens(text.data(), text.size());
  std::vector<std::string> out;
  char buffer[CMapTokenizer::kTokenBuffer];
  int32_t length = 0;
  while (tokens.NextToken(buffer, &length)) {
    EXPECT_EQ(std::strlen(buffer), static_cast<size_t>(length));
    out.emplace_back(buffer, static_cast<size_t>(length));
  }
  EXPECT_EQ(length, 0);
  EXPECT_EQ(buffer[0], 0);
  return out;
}

TEST(PdfCMapTokenizer, TokenForms) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    V tokens;
  } cases[] = {
      {"/CIDInit /ProcSet findresource", {"/CIDInit", "/ProcSet", "findresource"}},
      {"/WMode 1 def", {"/WMode", "1", "def"}},
      {"<8140><FEFE>", {"<8140>", "<FEFE>"}},
      {"[<0041> <0042>]", {"[", "<0041>", "<0042>", "]"}},
      {"(Ad\\)obe) x", {"(Ad\\)obe)", "x"}},
      {"a%comment <41>\r\nb", {"a", "b"}},
      {"/A/B{c}", {"/A", "/B", "{c", "}"}},
      {"\t\f\n\r ", {}},
      {"<00", {"<00"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
  EXPECT_EQ(Tokens(std::string("a\0b", 3)), (V{"a", "b"}));
  // A token of 300 characters keeps its first 255 and ends where it ends.
  std::string longName(300, 'x');
  V longTokens = Tokens(longName + " y");
  ASSERT_EQ(longTokens.size(), 2u);
  EXPECT_EQ(longTokens[0], std::string(255, 'x'));
  EXPECT_EQ(longTokens[1], "y");
}

TEST(PdfCMapTokenizer, ReadsFromAByteSource) {
  struct Source {
    const char* text;
    size_t at;
  } source{"1 begincidrange <20> <7E> 1", 0};
  CMapTokenizer tokens(
      [](void* arg) -> int {
        auto* s = static_cast<Source*>(arg);
        return s->text[s->at] != 0 ? static_cast<unsigned char>(s->text[s->at++]) : -1;
      },
      &source);
  std::vector<std::string> out;
  char buffer[CMapTokenizer::kTokenBuffer];
  int32_t length = 0;
  while (tokens.NextToken(buffer, &length)) out.emplace_back(buffer);
  EXPECT_EQ(out, (std::vector<std::string>{"1", "begincidrange", "<20>", "<7E>", "1"}));
}

struct Ref {
  CMapData* cmap;
  explicit Ref(CMapData* c) : cmap(c) {}
  ~Ref() {
    if (cmap != nullptr) cmap->Release();
  }
  CMapData* operator->() const { return cmap; }
};

std::pair<int32_t, int32_t> Decode(const CMapData* cmap, std::vector<uint8_t> bytes) {
  int32_t count = -1;
  int32_t cid = cmap->Decode(bytes.data(), static_cast<int32_t>(bytes.size()), &count);
  return {cid, count};
}

CMapData* FromText(const std::string& text, const char* name = "Test-H") {
  return CMapData::Load(nullptr, "Adobe-GB1", name, text.data(), text.size());
}

const char kMixed[] =
    "2 begincodespacerange <00> <80> <8140> <FEFE> endcodespacerange\n"
    "1 begincidrange <8140> <817E> 633 endcidrange\n"
    "2 begincidrange <20> <7E> 1 <7F40> <7F50> 900 endcidrange\n";

TEST(PdfCMap, CodeSpacesAndRanges) {
  Ref cmap(FromText(kMixed));
  ASSERT_NE(cmap.cmap, nullptr);
  EXPECT_TRUE(cmap->HasTrie());
  using P = std::pair<int32_t, int32_t>;
  EXPECT_EQ(Decode(cmap.cmap, {0x41}), P(0x22, 1));
  EXPECT_EQ(Decode(cmap.cmap, {0x81, 0x40}), P(633, 2));
  EXPECT_EQ(Decode(cmap.cmap, {0x81, 0x41}), P(634, 2));
  EXPECT_EQ(Decode(cmap.cmap, {0x81, 0x7E}), P(633 + 0x3E, 2));
  EXPECT_EQ(Decode(cmap.cmap, {0x81, 0x7F}), P(0, 2));
  // The lead byte 7F names no two-byte code space: its range adds nothing.
  EXPECT_EQ(Decode(cmap.cmap, {0x7F, 0x40}), P(0, 1));
  // A lead byte whose second byte is missing takes what is there.
  EXPECT_EQ(Decode(cmap.cmap, {0x81}), P(0, 1));
  EXPECT_EQ(Decode(cmap.cmap, {}), P(0, 0));
  EXPECT_EQ(cmap->WritingMode(), 0);
  EXPECT_FALSE(cmap->UnicodeCodes());
  EXPECT_EQ(cmap->Collection(), "Adobe-GB1");
  EXPECT_EQ(cmap->Name(), "Test-H");
}

TEST(PdfCMap, MalformedRangesAreSkippedOneByOne) {
  Ref cmap(FromText(
      "/WMode 1 def\n"
      "3 begincodespacerange <0000> <FFFF> <00> <FF0> <123> <456> endcodespacerange\n"
      "4 begincidrange <0100> <0101> 10 <01> <0102> 20 <01G0> <01G1> 30 "
      "<0200> <0201> 40 endcidrange\n"));
  ASSERT_NE(cmap.cmap, nullptr);
  using P = std::pair<int32_t, int32_t>;
  EXPECT_EQ(cmap->WritingMode(), 1);
  EXPECT_EQ(Decode(cmap.cmap, {0x01, 0x01}), P(11, 2));
  EXPECT_EQ(Decode(cmap.cmap, {0x02, 0x01}), P(41, 2));
  EXPECT_EQ(Decode(cmap.cmap, {0x01, 0x02}), P(0, 2));
}

TEST(PdfCMap, RangeAcrossLeadBytesRunsAsOneSequence) {
  Ref cmap(FromText("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                    "1 begincidrange <0000> <FFFF> 0 endcidrange\n"));
  ASSERT_NE(cmap.cmap, nullptr);
  using P = std::pair<int32_t, int32_t>;
  EXPECT_EQ(Decode(cmap.cmap, {0x12, 0x34}), P(0x1234, 2));
  EXPECT_EQ(Decode(cmap.cmap, {0xFF, 0xFF}), P(0xFFFF, 2));
}

TEST(PdfCMap, UnicodeCodeNames) {
  struct Case {
    const char* name;
    bool unicode;
  } cases[] = {{"UniJIS-UCS2-HW-H", true}, {"unigb-ucs2-h", true}, {"UniKS-UTF16-V", true},
               {"UniGB-UTF16-H-extra", true}, {"UniJIS-UTF32-H", false}, {"GBK-EUC-H", false}};
  for (const Case& c : cases) {
    Ref cmap(FromText("1 begincodespacerange <0000> <FFFF> endcodespacerange", c.name));
    ASSERT_NE(cmap.cmap, nullptr);
    EXPECT_EQ(cmap->UnicodeCodes(), c.unicode) << c.name;
  }
}

TEST(PdfCMap, IdentityWithoutAFileIsTrieLess) {
  fonttest::TempResources resources("cmap_identity");
  struct Case {
    const char* name;
    int32_t mode;
  } cases[] = {{"Identity", 0}, {"Identity-H", 0}, {"Identity-V", 1}};
  for (const Case& c : cases) {
    Ref cmap(CMapData::Load(nullptr, "Adobe-Identity", c.name, nullptr, 0));
    ASSERT_NE(cmap.cmap, nullptr) << c.name;
    EXPECT_FALSE(cmap->HasTrie());
    EXPECT_EQ(cmap->WritingMode(), c.mode);
    using P = std::pair<int32_t, int32_t>;
    EXPECT_EQ(Decode(cmap.cmap, {0x30, 0x31}), P(0x3031, 2));
    EXPECT_EQ(Decode(cmap.cmap, {0x30}), P(0, 1));
  }
  EXPECT_EQ(CMapData::Load(nullptr, "Adobe-GB1", "GBK-EUC-H", nullptr, 0), nullptr);
}

TEST(PdfCMap, UseCMapMergesOverOwnRanges) {
  fonttest::TempResources resources("cmap_use");
  resources.CMap("Base", "1 begincodespacerange <8140> <FEFE> endcodespacerange\n"
                         "1 begincidrange <8140> <8141> 500 endcidrange\n"
                         "1 begincidrange <B0A1> <B0A1> 7 endcidrange\n");
  Ref cmap(FromText("1 begincodespacerange <00> <80> endcodespacerange\n"
                    "1 begincodespacerange <8140> <FEFE> endcodespacerange\n"
                    "1 begincidrange <8140> <8142> 100 endcidrange\n"
                    "/Base usecmap\n"));
  ASSERT_NE(cmap.cmap, nullptr);
  using P = std::pair<int32_t, int32_t>;
  EXPECT_EQ(Decode(cmap.cmap, {0x81, 0x40}), P(500, 2));
  EXPECT_EQ(Decode(cmap.cmap, {0x81, 0x41}), P(501, 2));
  EXPECT_EQ(Decode(cmap.cmap, {0x81, 0x42}), P(0, 2));  // overwritten with 0
  EXPECT_EQ(Decode(cmap.cmap, {0xB0, 0xA1}), P(7, 2));
}

TEST(PdfCMap, HostileUseCMapIsBoundedAndConfined) {
  fonttest::TempResources resources("cmap_hostile");
  resources.CMap("Loop", "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                         "/Loop usecmap\n");
  resources.Write("Resource/Outside", "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                      "1 begincidrange <4142> <4142> 77 endcidrange\n");
  FontEncodingCache* cache = FontEncodingCache::Instance(PdfEncodingMutex());
  Ref loop(cache->GetCMap("Adobe-GB1", "Loop", nullptr, 0));
  ASSERT_NE(loop.cmap, nullptr);
  EXPECT_TRUE(loop->HasTrie());
  const std::string escape = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                             "/../Outside usecmap\n";
  Ref confined(cache->GetCMap("Adobe-GB1", "Escape", escape.data(), escape.size()));
  ASSERT_NE(confined.cmap, nullptr);
  using P = std::pair<int32_t, int32_t>;
  EXPECT_EQ(Decode(confined.cmap, {0x41, 0x42}), P(0, 2));
  struct NameCase {
    const char* name;
    bool ok;
  } names[] = {{"GBK-EUC-H", true}, {"../../x", false}, {"../Outside", false}, {"..", false}, {"a/b", false},
               {"a\\b", false},     {"a b", false},        {"", false},   {"a..b", false},
               {"\x80", false}};
  for (const NameCase& n : names) {
    EXPECT_EQ(IsCMapResourceName(n.name), n.ok) << n.name;
    if (!n.ok) {
      EXPECT_FALSE(OpenCMapFile(n.name)) << n.name;
    }
  }
  EXPECT_TRUE(IsCMapResourceName(std::string(127, 'a').c_str()));
  EXPECT_FALSE(IsCMapResourceName(std::string(128, 'a').c_str()));
}

TEST(PdfCMap, HugeCodeSpaceStopsAtThePageCap) {
  Ref cmap(FromText("1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n"
                    "1 begincidrange <00000000> <FFFFFFFF> 0 endcidrange\n"
                    "1 begincidrange <00000100> <000001FF> 0 endcidrange\n"));
  ASSERT_NE(cmap.cmap, nullptr);
  EXPECT_LE(cmap->PageCount(), CMapData::kMaxPages);
  int32_t count = 0;
  uint8_t code[4] = {0, 0, 1, 2};
  EXPECT_EQ(cmap->Decode(code, 4, &count), 0);  // no page was left for the range
  EXPECT_EQ(count, 4);
}

TEST(PdfCMapCache, KeepsTheFourMostRecent) {
  fonttest::TempResources resources("cmap_cache");
  const char* names[5] = {"C0", "C1", "C2", "C3", "C4"};
  for (const char* n : names)
    resources.CMap(n, "1 begincodespacerange <00> <FF> endcodespacerange\n");
  FontEncodingCache* cache = FontEncodingCache::Instance(PdfEncodingMutex());
  CMapData* first = cache->GetCMap("Adobe-GB1", "C0", nullptr, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->RefCount(), 2);  // the cache's and ours
  for (int i = 1; i < 5; ++i) {
    CMapData* cmap = cache->GetCMap("Adobe-GB1", names[i], nullptr, 0);
    ASSERT_NE(cmap, nullptr);
    cmap->Release();
  }
  EXPECT_EQ(first->RefCount(), 1);  // the cache let it go
  for (int k = 0; k < 4; ++k) EXPECT_EQ(cache->CMaps().Slot(k)->Name(), names[4 - k]);
  // A hit moves to the front; another collection is another entry.
  CMapData* hit = cache->GetCMap("Adobe-GB1", "C2", nullptr, 0);
  EXPECT_EQ(cache->CMaps().Slot(0), hit);
  EXPECT_EQ(cache->CMaps().Slot(1)->Name(), "C4");
  EXPECT_EQ(cache->CMaps().Slot(2)->Name(), "C3");
  CMapData* other = cache->GetCMap("Adobe-CNS1", "C2", nullptr, 0);
  EXPECT_NE(other, hit);
  hit->Release();
  other->Release();
  first->Release();
  EXPECT_EQ(cache->GetCMap("Adobe-GB1", "Missing", nullptr, 0), nullptr);
}

TEST(PdfCMapCache, SharedByThreads) {
  fonttest::TempResources resources("cmap_threads");
  const char* names[6] = {"T0", "T1", "T2", "T3", "T4", "T5"};
  for (const char* n : names)
    resources.CMap(n, "1 begincodespacerange <00> <FF> endcodespacerange\n"
                      "1 begincidrange <41> <41> 7 endcidrange\n");
  FontEncodingCache* cache = FontEncodingCache::Instance(PdfEncodingMutex());
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        CMapData* cmap = cache->GetCMap("Adobe-GB1", names[(t + i) % 6], nullptr, 0);
        uint8_t code = 0x41;
        int32_t count = 0;
        if (cmap == nullptr || cmap->Decode(&code, 1, &count) != 7) ++wrong;
        if (cmap != nullptr) cmap->Release();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(cache->CMaps().Slot(k)->RefCount(), 1);
}

TEST(PdfCMapCache, EmbeddedTextDoesNotShadowThePredefinedCMap) {
  fonttest::TempResources resources("cmap_shadow");
  resources.CMap("GBK-EUC-H", "1 begincodespacerange <8140> <FEFE> endcodespacerange\n"
                              "1 begincidrange <B0A1> <B0A1> 1000 endcidrange\n");
  FontEncodingCache* cache = FontEncodingCache::Instance(PdfEncodingMutex());
  const std::string fake = "/CMapName /GBK-EUC-H def\n"
                           "1 begincodespacerange <8140> <FEFE> endcodespacerange\n"
                           "1 begincidrange <B0A1> <B0A1> 5 endcidrange\n";
  Ref embedded(cache->GetCMap("Adobe-GB1", "GBK-EUC-H", fake.data(), fake.size()));
  ASSERT_NE(embedded.cmap, nullptr);
  using P = std::pair<int32_t, int32_t>;
  EXPECT_EQ(Decode(embedded.cmap, {0xB0, 0xA1}), P(5, 2));
  EXPECT_EQ(embedded->RefCount(), 1);  // the font's alone
  Ref real(cache->GetCMap("Adobe-GB1", "GBK-EUC-H", nullptr, 0));
  ASSERT_NE(real.cmap, nullptr);
  EXPECT_NE(real.cmap, embedded.cmap);
  EXPECT_EQ(Decode(real.cmap, {0xB0, 0xA1}), P(1000, 2));
}

// --- the shipped CMaps ---

TEST(PdfShippedCMaps, EveryOneLoads) {
  if (!fonttest::ShippedResources::Present()) GTEST_SKIP() << "no CMaps were generated";
  fonttest::ShippedResources resources;
  FontEncodingCache* cache = FontEncodingCache::Instance(PdfEncodingMutex());
  int loaded = 0;
  for (const auto& entry : fs::directory_iterator(std::string(SORVEL_BINARY_DIR) +
                                                  "/Resource/CMap")) {
    std::string name = entry.path().filename().string();
    Ref cmap(cache->GetCMap("Adobe-Test", name.c_str(), nullptr, 0));
    ASSERT_NE(cmap.cmap, nullptr) << name;
    EXPECT_TRUE(cmap->HasTrie()) << name;
    EXPECT_LE(cmap->PageCount(), CMapData::kMaxPages) << name;
    ++loaded;
  }
  EXPECT_GT(loaded, 200);
}

TEST(PdfShippedCMaps, UtfSixteenSurrogatePair) {
  if (!fonttest::ShippedResources::Present()) GTEST_SKIP() << "no CMaps were generated";
  fonttest::ShippedResources resources;
  FontEncodingCache* cache = FontEncodingCache::Instance(PdfEncodingMutex());
  Ref cmap(cache->GetCMap("Adobe-GB1", "UniGB-UTF16-H", nullptr, 0));
  ASSERT_NE(cmap.cmap, nullptr);
  EXPECT_TRUE(cmap->UnicodeCodes());
  using P = std::pair<int32_t, int32_t>;
  // U+20087, written in the file as one "cidchar" line.
  EXPECT_EQ(Decode(cmap.cmap, {0xD8, 0x40, 0xDC, 0x87}), P(22048, 4));
  // U+00A0 (cidchar) and U+4E00 (cidrange).
  EXPECT_EQ(Decode(cmap.cmap, {0x00, 0xA0}), P(1, 2));
  EXPECT_EQ(Decode(cmap.cmap, {0x4E, 0x00}).second, 2);
  EXPECT_NE(Decode(cmap.cmap, {0x4E, 0x00}).first, 0);
}

// The Unicode that iconv gives a two-byte code, or 0.
int32_t IconvUnicode(iconv_t cd, uint8_t lead, uint8_t trail) {
  char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  char out[8];
  char* inp = in;
  char* outp = out;
  size_t inLeft = 2, outLeft = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1) || inLeft != 0 ||
      sizeof out - outLeft != 4)
    return 0;
  return static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8 |
         static_cast<uint8_t>(out[2]) << 16 | static_cast<uint8_t>(out[3]) << 24;
}

struct Difference {
  int32_t code;     // lead * 256 + trail
  int32_t ours;     // through the CMap and the collection table
  int32_t iconvs;
};

// Every two-byte code of the CMap's code space through the CMap and the
// collection's table, against iconv; the codes that differ.
std::vector<Difference> CompareWithIconv(const char* cmapName, const char* collection,
                                         const char* charset, int lead0, int lead1, int* total) {
  FontEncodingCache* cache = FontEncodingCache::Instance(PdfEncodingMutex());
  Ref cmap(cache->GetCMap(collection, cmapName, nullptr, 0));
  ToUnicodeMap* table = cache->GetCIDToUnicode(collection);
  std::vector<Difference> out;
  if (cmap.cmap == nullptr || table == nullptr) {
    ADD_FAILURE() << cmapName << " or " << collection << " is missing";
    if (table != nullptr) table->Release();
    return out;
  }
  iconv_t cd = iconv_open("UTF-32LE", charset);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  *total = 0;
  for (int lead = lead0; lead <= lead1; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      uint8_t code[2] = {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
      int32_t count = 0;
      int32_t cid = cmap->Decode(code, 2, &count);
      if (count != 2) continue;
      ++*total;
      int32_t units[8];
      int32_t ours = cid != 0 && table->Lookup(cid, units, 8) == 1 ? units[0] : 0;
      int32_t theirs = IconvUnicode(cd, code[0], code[1]);
      if (ours != theirs) out.push_back({lead * 256 + trail, ours, theirs});
    }
  }
  iconv_close(cd);
  table->Release();
  return out;
}

std::string Describe(const std::vector<Difference>& diffs, size_t limit = 40) {
  std::string s;
  char line[64];
  for (size_t i = 0; i < diffs.size() && i < limit; ++i) {
    std::snprintf(line, sizeof line, "%04X: %04X vs %04X\n", diffs[i].code, diffs[i].ours,
                  diffs[i].iconvs);
    s += line;
  }
  return s;
}

bool InPrivateUse(int32_t u) { return u >= 0xE000 && u <= 0xF8FF; }

struct Listed {
  int32_t code, ours, iconvs;
};

// Checks each difference against the classes and the listed codes; the
// rest fail the test.
void ExpectOnlyKnown(const char* what, const std::vector<Difference>& diffs,
                     bool (*known)(const Difference&), const std::vector<Listed>& listed) {
  std::vector<Difference> unexplained;
  for (const Difference& d : diffs) {
    if (known(d)) continue;
    bool found = false;
    for (const Listed& l : listed)
      found |= l.code == d.code && l.ours == d.ours && l.iconvs == d.iconvs;
    if (!found) unexplained.push_back(d);
  }
  EXPECT_TRUE(unexplained.empty()) << what << " differs from iconv at:\n" << Describe(unexplained);
}

TEST(PdfShippedCMaps, GbkAgreesWithIconv) {
  if (!fonttest::ShippedResources::Present()) GTEST_SKIP() << "no CMaps were generated";
  fonttest::ShippedResources resources;
  int total = 0;
  std::vector<Difference> diffs =
      CompareWithIconv("GBK-EUC-H", "Adobe-GB1", "GBK", 0x81, 0xFE, &total);
  EXPECT_GT(total, 20000);
  // glibc's GBK has no character where Adobe-GB1 has glyphs for the
  // user-defined rows (vertical forms, full-width forms in AAxx, GB 18030
  // additions).
  auto known = [](const Difference& d) { return d.iconvs == 0 && d.ours != 0; };
  // glibc gives CJK compatibility ideographs where Adobe-GB1 gives their
  // canonical unified ideographs.
  ExpectOnlyKnown("GBK", diffs, known,
                  {{0xFD9D, 0x51C9, 0xF979}, {0xFD9E, 0x79CA, 0xF995}, {0xFD9F, 0x88CF, 0xF9E7},
                   {0xFDA0, 0x96A3, 0xF9F1}, {0xFE40, 0x5140, 0xFA0C}});
  std::printf("GBK: %d codes, %zu differences, all of known kinds\n", total, diffs.size());
}

TEST(PdfShippedCMaps, Big5AgreesWithIconv) {
  if (!fonttest::ShippedResources::Present()) GTEST_SKIP() << "no CMaps were generated";
  fonttest::ShippedResources resources;
  int total = 0;
  std::vector<Difference> diffs =
      CompareWithIconv("ETen-B5-H", "Adobe-CNS1", "BIG5", 0xA1, 0xFE, &total);
  EXPECT_GT(total, 13000);
  // glibc's BIG5 puts the ETen extension rows C6A1-C8FE in the private-use
  // area; Adobe-CNS1 has their real characters (or none).
  auto known = [](const Difference& d) {
    return InPrivateUse(d.iconvs) && d.code >= 0xC6A1 && d.code <= 0xC8FE;
  };
  ExpectOnlyKnown(
      "BIG5", diffs, known,
      {// Vendor mappings of Big5 that disagree: glibc takes the full-width or
       // small form, Adobe-CNS1 the plain character.
       {0xA145, 0x2022, 0x2027}, {0xA14E, 0xFF64, 0xFE51}, {0xA1E3, 0x223C, 0xFF5E},
       {0xA244, 0x00A5, 0xFFE5}, {0xA246, 0x00A2, 0xFFE0}, {0xA247, 0x00A3, 0xFFE1},
       // Hangzhou numerals ten and thirty against glibc's ideographs.
       {0xA2CC, 0x3038, 0x5341}, {0xA2CE, 0x303A, 0x5345},
       // ETen-B5-H or Adobe-CNS1's table gives these no character; glibc
       // has full-width solidus and reverse solidus, the modifier macron
       // and its euro extension.
       {0xA1FE, 0, 0xFF0F}, {0xA240, 0, 0xFF3C}, {0xA3BC, 0, 0x02C9}, {0xA3E1, 0, 0x20AC},
       // Compatibility ideographs in glibc, their unified forms in Adobe-CNS1.
       {0xC94A, 0x5140, 0xFA0C}, {0xDDFC, 0x55C0, 0xFA0D},
       // ETen box-drawing codes whose CIDs Adobe-CNS1's table leaves empty.
       {0xF9E9, 0, 0x255E}, {0xF9EA, 0, 0x256A}, {0xF9EB, 0, 0x2561}, {0xF9F9, 0, 0x2550},
       {0xF9FA, 0, 0x256D}, {0xF9FB, 0, 0x256E}, {0xF9FC, 0, 0x2570}, {0xF9FD, 0, 0x256F}});
  std::printf("BIG5: %d codes, %zu differences, all of known kinds\n", total, diffs.size());
}

}  // namespace
