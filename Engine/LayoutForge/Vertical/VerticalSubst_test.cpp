#include "Engine/LayoutForge/Vertical/Header/VerticalSubst.h"

#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

namespace {

// Builds small GSUB tables: a feature list, a lookup list of single
// substitutions and their coverage tables, laid out in that order.
struct Subtable {
  int format;                         // 1 delta form, 2 list form
  int16_t delta;                      // format 1
  std::vector<uint16_t> glyphs;       // coverage format 1 when ranges is empty
  std::vector<uint16_t> ranges;       // coverage format 2: start, end pairs
  std::vector<uint16_t> substitutes;  // format 2
};
struct Lookup {
  uint16_t type;
  std::vector<Subtable> subtables;
};
struct Feature {
  std::string tag;
  std::vector<uint16_t> lookups;
};

class Bytes {
 public:
  void U16(uint32_t v) {
    data.push_back(static_cast<uint8_t>(v >> 8));
    data.push_back(static_cast<uint8_t>(v));
  }
  void Put16(size_t at, uint32_t v) {
    data[at] = static_cast<uint8_t>(v >> 8);
    data[at + 1] = static_cast<uint8_t>(v);
  }
  std::vector<uint8_t> data;
};

std::vector<uint8_t> BuildGsub(const std::vector<Feature>& features,
                               const std::vector<Lookup>& lookups, uint16_t minor = 0) {
  Bytes b;
  b.U16(1);
  b.U16(minor);
  b.U16(10);  // script list: empty, right after the header
  b.U16(0);   // feature list, patched
  b.U16(0);   // lookup list, patched
  b.U16(0);   // script count
  size_t featureList = b.data.size();
  b.Put16(6, featureList);
  b.U16(features.size());
  size_t recordAt = b.data.size();
  for (const Feature& f : features) {
    for (char ch : f.tag) b.data.push_back(static_cast<uint8_t>(ch));
    b.U16(0);
  }
  for (size_t i = 0; i < features.size(); ++i) {
    b.Put16(recordAt + 6 * i + 4, b.data.size() - featureList);
    b.U16(0);
    b.U16(features[i].lookups.size());
    for (uint16_t index : features[i].lookups) b.U16(index);
  }
  size_t lookupList = b.data.size();
  b.Put16(8, lookupList);
  b.U16(lookups.size());
  size_t offsetsAt = b.data.size();
  for (size_t i = 0; i < lookups.size(); ++i) b.U16(0);
  for (size_t i = 0; i < lookups.size(); ++i) {
    size_t lookup = b.data.size();
    b.Put16(offsetsAt + 2 * i, lookup - lookupList);
    b.U16(lookups[i].type);
    b.U16(0);
    b.U16(lookups[i].subtables.size());
    size_t subOffsets = b.data.size();
    for (size_t k = 0; k < lookups[i].subtables.size(); ++k) b.U16(0);
    for (size_t k = 0; k < lookups[i].subtables.size(); ++k) {
      const Subtable& s = lookups[i].subtables[k];
      size_t sub = b.data.size();
      b.Put16(subOffsets + 2 * k, sub - lookup);
      b.U16(s.format);
      b.U16(0);  // coverage offset, patched
      if (s.format == 1) {
        b.U16(static_cast<uint16_t>(s.delta));
      } else {
        b.U16(s.substitutes.size());
        for (uint16_t g : s.substitutes) b.U16(g);
      }
      b.Put16(sub + 2, b.data.size() - sub);
      if (s.ranges.empty()) {
        b.U16(1);
        b.U16(s.glyphs.size());
        for (uint16_t g : s.glyphs) b.U16(g);
      } else {
        b.U16(2);
        b.U16(s.ranges.size() / 2);
        for (size_t r = 0; r + 1 < s.ranges.size(); r += 2) {
          b.U16(s.ranges[r]);
          b.U16(s.ranges[r + 1]);
          b.U16(0);
        }
      }
    }
  }
  return b.data;
}

TEST(VerticalSubstTableTest, CollectsSingleSubstitutionsOfTheFeature) {
  Subtable listForm{2, 0, {10, 11}, {}, {20, 21}};
  Subtable deltaForm{1, 1, {}, {30, 32}, {}};
  Subtable negative{1, -5, {100}, {}, {}};
  std::vector<Lookup> lookups = {
      {1, {negative}},            // 0: used by "liga" only
      {4, {listForm}},            // 1: a ligature lookup in "vert" is skipped
      {1, {}},                    // 2: no subtables
      {1, {listForm}},            // 3
      {1, {listForm}},            // 4: not referenced
      {1, {deltaForm, negative}}  // 5
  };
  // "vert" appears twice (two language systems) with lookup 3 in both.
  std::vector<Feature> features = {{"liga", {0}}, {"vert", {3, 1}}, {"vert", {5, 3, 2}}};
  std::vector<uint8_t> gsub = BuildGsub(features, lookups);

  VerticalSubstTable table;
  ASSERT_TRUE(table.LoadBytes(gsub));
  EXPECT_EQ(0, table.Parse("kana", "JAN", "vert"));
  EXPECT_EQ((std::vector<uint32_t>{3, 1, 5, 2}), table.LookupIndices());
  const auto& records = table.Records();
  ASSERT_EQ(3u, records.size());
  EXPECT_EQ((std::vector<uint32_t>{10, 11}), records[0]->covered);
  EXPECT_EQ((std::vector<uint32_t>{20, 21}), records[0]->substitutes);
  EXPECT_EQ(0, records[0]->delta);
  EXPECT_EQ((std::vector<uint32_t>{30, 31, 32}), records[1]->covered);
  EXPECT_TRUE(records[1]->substitutes.empty());
  EXPECT_EQ(1, records[1]->delta);
  EXPECT_EQ(-5, records[2]->delta);
  EXPECT_EQ(1, records[2]->lookupType);
}

TEST(VerticalSubstTableTest, RejectsOtherVersionsAndBrokenTables) {
  Subtable listForm{2, 0, {10}, {}, {20}};
  std::vector<uint8_t> v11 = BuildGsub({{"vert", {0}}}, {{1, {listForm}}}, 1);
  VerticalSubstTable table;
  ASSERT_TRUE(table.LoadBytes(v11));
  EXPECT_EQ(0, table.Parse("kana", "JAN", "vert"));
  EXPECT_TRUE(table.Records().empty());

  // Every truncation of a good table parses without reading past its end.
  std::vector<uint8_t> good = BuildGsub({{"vert", {0}}}, {{1, {listForm}}});
  for (size_t n = 1; n < good.size(); ++n) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + n);
    ASSERT_TRUE(table.LoadBytes(cut));
    EXPECT_EQ(0, table.Parse("kana", "JAN", "vert"));
  }
  EXPECT_FALSE(table.LoadBytes({}));
  EXPECT_EQ(0, table.Parse("kana", "JAN", "vert"));  // nothing loaded
}

TEST(VerticalSubstTableTest, SharedCoverageIsBounded) {
  // One lookup naming the same full-range coverage many times must not grow
  // without bound.
  Subtable all{1, 1, {}, {0, 0xFFFF}, {}};
  Lookup lookup{1, std::vector<Subtable>(64, all)};
  std::vector<uint8_t> gsub = BuildGsub({{"vert", {0}}}, {lookup});
  VerticalSubstTable table;
  ASSERT_TRUE(table.LoadBytes(gsub));
  table.Parse("kana", "JAN", "vert");
  size_t total = 0;
  for (const auto& r : table.Records()) total += r->covered.size();
  EXPECT_LE(total, size_t{1} << 20);
  EXPECT_EQ(65536u, table.Records()[0]->covered.size());
}

TEST(VerticalSubstTableTest, SharedLookupsAndSubtablesAreBounded) {
  // A "vert" feature of 4096 lookup indices whose offsets all name one
  // lookup of 4096 subtables, all one subtable: 16.7 million records unless
  // bounded. Laid out by hand, since the builder writes each lookup once.
  constexpr uint32_t kCount = 4096;
  auto build = [](int format, uint32_t substitutes) {
    Bytes b;
    b.U16(1);
    b.U16(0);
    b.U16(10);  // script list
    b.U16(12);  // feature list
    b.U16(0);   // lookup list, patched
    b.U16(0);   // no scripts
    b.U16(1);   // one feature record
    b.data.insert(b.data.end(), {'v', 'e', 'r', 't'});
    b.U16(8);  // its table follows the record
    b.U16(0);
    b.U16(kCount);
    for (uint32_t i = 0; i < kCount; ++i) b.U16(i);
    b.Put16(8, b.data.size());
    b.U16(kCount);
    for (uint32_t i = 0; i < kCount; ++i) b.U16(2 + 2 * kCount);
    b.U16(1);  // single substitution
    b.U16(0);
    b.U16(kCount);
    for (uint32_t i = 0; i < kCount; ++i) b.U16(6 + 2 * kCount);
    const size_t sub = b.data.size();
    b.U16(format);
    b.U16(0);  // coverage offset, patched
    if (format == 1) {
      b.U16(1);  // delta
    } else {
      b.U16(substitutes);
      for (uint32_t i = 0; i < substitutes; ++i) b.U16(i);
    }
    b.Put16(sub + 2, b.data.size() - sub);
    b.U16(1);  // coverage format 1 of one glyph
    b.U16(1);
    b.U16(7);
    return b.data;
  };
  struct Case {
    int format;
    uint32_t substitutes;
  } cases[] = {{1, 0}, {2, 16000}};
  for (const Case& c : cases) {
    VerticalSubstTable table;
    ASSERT_TRUE(table.LoadBytes(build(c.format, c.substitutes)));
    EXPECT_EQ(0, table.Parse("kana", "JAN", "vert"));
    EXPECT_EQ(kCount, table.LookupIndices().size());
    const auto& records = table.Records();
    ASSERT_FALSE(records.empty());
    EXPECT_LE(records.size(), size_t{1} << 16) << c.format;
    size_t ids = 0;
    for (const auto& r : records) ids += r->covered.size() + r->substitutes.size();
    EXPECT_LE(ids, size_t{1} << 20) << c.format;
    EXPECT_EQ((std::vector<uint32_t>{7}), records.front()->covered);
    EXPECT_EQ(c.substitutes, records.front()->substitutes.size());
  }
}

TEST(VerticalSubstTableTest, ReadsTheVertFeatureOfACjkFont) {
  const char* paths[] = {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                         "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"};
  FT_Library library = nullptr;
  ASSERT_EQ(0, FT_Init_FreeType(&library));
  FT_Face face = nullptr;
  for (const char* path : paths) {
    if (FT_New_Face(library, path, 0, &face) == 0) break;
    face = nullptr;
  }
  if (!face) {
    FT_Done_FreeType(library);
    GTEST_SKIP() << "no CJK font with a GSUB table";
  }
  VerticalSubstTable table;
  ASSERT_EQ(0, table.Load(face));
  table.Parse("kana", "JAN", "vert");
  FT_UInt stop = FT_Get_Char_Index(face, 0x3002);
  FT_UInt vertical = FT_Get_Char_Index(face, 0xFE12);  // presentation form of U+3002
  bool found = false;
  for (const auto& r : table.Records()) {
    for (size_t i = 0; i < r->covered.size(); ++i) {
      if (r->covered[i] != stop) continue;
      uint32_t to = r->substitutes.empty() ? (stop + r->delta) & 0xFFFF : r->substitutes[i];
      found = true;
      EXPECT_NE(stop, to);
      if (vertical) {
        EXPECT_EQ(vertical, to);
      }
    }
  }
  EXPECT_TRUE(found);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

TEST(UprightTest, Cases) {
  struct Case {
    uint32_t c;
    bool upright;
  } cases[] = {
      {0x4E2D, true},   // 中, Han
      {0x3042, true},   // あ, Hiragana
      {0x30A2, true},   // ア, Katakana
      {0xAC00, true},   // 가, Hangul
      {0x3105, true},   // Bopomofo
      {0xA000, true},   // Yi
      {0x20000, true},  // Han outside the basic plane
      {0x300C, false},  // 「
      {0x300F, false},  // 』
      {0x0041, false},  // A
      {0x0414, true},   // Д, ambiguous width
      {0x00E9, false},  // é, ambiguous but below U+0400
      {0x3001, true},   // wide range 3000-303E
      {0xFF5E, true},   // ～
      {0x2026, true},   // … ambiguous
      {0x2027, true},   // last of 2024-2027
      {0x2028, false},  // just after it
      {0xFFFD, true},  {0x1F600, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.upright, IsUprightInVerticalText(c.c)) << std::hex << c.c;
}

}  // namespace
