#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Css/CssTestUtil.h"
#include "Engine/Epub/Css/Header/QVECSSKeywords.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"
#include "Engine/Epub/Css/Header/QVECSSPropertyIds.h"

namespace {

class CssTables : public ::testing::Test {
 protected:
  void SetUp() override { qve_css_test::EnsureTables(); }
};

TEST_F(CssTables, PropertyNames) {
  for (int32_t id = 0; id < QVECSSPropertyNames::kPropertyCount; ++id) {
    const char* name = QVECSSPropertyNames::GetName(id);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(QVECSSPropertyNames::Find(name), id) << name;
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(QVECSSPropertyNames::Find(upper.c_str()), id) << upper;
  }
  EXPECT_EQ(QVECSSPropertyNames::Find("Color"), 0);
  EXPECT_EQ(QVECSSPropertyNames::Find("colour"), -1);
  EXPECT_EQ(QVECSSPropertyNames::Find(""), -1);
  EXPECT_EQ(QVECSSPropertyNames::Find(nullptr), -1);
  EXPECT_EQ(QVECSSPropertyNames::Find("src"), 106);
  EXPECT_EQ(QVECSSPropertyNames::Find("sorvel-hanging-style"), 128);
}

TEST_F(CssTables, KeysThatCollideAreNotTaken) {
  // These words hash like table names; only the names themselves are found.
  ASSERT_EQ(QVEUtil::HashName("colq4", true), QVEUtil::HashName("color", true));
  ASSERT_EQ(QVEUtil::HashName("inherk6", true), QVEUtil::HashName("inherit", true));
  EXPECT_EQ(QVECSSPropertyNames::Find("colq4"), -1);
  EXPECT_EQ(QVECSSKeywords::Find(QVE_KW_BORDER_STYLE, "inherk6"), -1);
  EXPECT_EQ(QVECSSKeywords::Find(QVE_KW_BORDER_STYLE, "inherit"), 10);
  EXPECT_FALSE(QVECSSKeywords::Is(QVE_KEYWORD_INHERIT, "inherk6"));
  EXPECT_TRUE(QVECSSKeywords::Is(QVE_KEYWORD_INHERIT, "INHERIT"));
}

TEST_F(CssTables, PropertyGroups) {
  struct Range {
    int32_t first, last, group;
  };
  const Range ranges[] = {
      {0, 1, 1},     {2, 2, 3},     {3, 12, 1},    {13, 18, 3},   {19, 21, 17},  {22, 22, 1},
      {23, 27, 13},  {28, 32, 12},  {33, 38, 11},  {39, 58, 5},   {59, 63, 6},   {64, 64, 7},
      {65, 65, 9},   {66, 73, 8},   {74, 80, 4},   {81, 88, 10},  {89, 93, 15},  {94, 97, 17},
      {98, 100, 21}, {101, 104, 16}, {105, 105, 17}, {106, 106, 0}, {107, 107, 1}, {108, 111, 2},
      {112, 113, 15}, {114, 114, 17}, {115, 116, 18}, {117, 117, 17}, {118, 123, 19},
      {124, 127, 20}, {128, 128, 17}, {129, 129, 1},
  };
  int32_t next = 0;
  for (const Range& r : ranges) {
    ASSERT_EQ(r.first, next);
    for (int32_t id = r.first; id <= r.last; ++id) {
      EXPECT_EQ(QVECSSPropertyNames::GetGroup(id), r.group) << QVECSSPropertyNames::GetName(id);
    }
    next = r.last + 1;
  }
  EXPECT_EQ(next, QVECSSPropertyNames::kPropertyCount);
  EXPECT_EQ(QVECSSPropertyNames::GetGroup(-1), 0);
  EXPECT_EQ(QVECSSPropertyNames::GetGroup(130), 0);
  // The vendors' names of writing-mode find the same property.
  for (const char* name : {"writing-mode", "-epub-writing-mode", "-webkit-writing-mode"})
    EXPECT_EQ(QVECSSPropertyNames::Find(name), QVE_CSS_PROP_WRITING_MODE) << name;
}

TEST_F(CssTables, AtRulesAndMediaFeatures) {
  EXPECT_EQ(QVECSSAtRules::Find("Media"), 3);
  EXPECT_EQ(QVECSSAtRules::Find("import"), 4);
  EXPECT_EQ(QVECSSAtRules::Find("font-face"), 2);
  EXPECT_EQ(QVECSSAtRules::Find("charset"), 5);
  EXPECT_EQ(QVECSSAtRules::Find("namespace"), 6);
  EXPECT_EQ(QVECSSAtRules::Find("PAGE"), 7);
  EXPECT_EQ(QVECSSAtRules::Find("keyframes"), 8);
  EXPECT_EQ(QVECSSAtRules::Find("supports"), -1);
  EXPECT_EQ(QVECSSAtRules::Find(""), -1);

  const char* features[] = {"width", "min-width", "max-width", "height", "min-height", "max-height",
                            "device-width", "min-device-width", "max-device-width", "device-height",
                            "min-device-height", "max-device-height", "orientation", "aspect-ratio",
                            "min-aspect-ratio", "max-aspect-ratio", "device-aspect-ratio",
                            "min-device-aspect-ratio", "max-device-aspect-ratio", "color", "min-color",
                            "max-color", "color-index", "min-color-index", "max-color-index", "monochrome",
                            "min-monochrome", "max-monochrome", "resolution", "min-resolution",
                            "max-resolution"};
  const int32_t kinds[] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 5, 5, 5,
                           6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 10};
  for (int32_t id = 0; id < QVECSSMediaFeatures::kFeatureCount; ++id) {
    EXPECT_EQ(QVECSSMediaFeatures::Find(features[id]), id);
    EXPECT_EQ(QVECSSMediaFeatures::GetKind(id), kinds[id]);
  }
  EXPECT_EQ(QVECSSMediaFeatures::GetKind(31), -1);
  EXPECT_EQ(QVECSSMediaFeatures::GetFeatureId(-1), -1);
  int32_t id = 0;
  const char* t = "Min-Width: 3px";
  EXPECT_EQ(QVECSSMediaFeatures::ReadName(t, &id), t + 9);
  EXPECT_EQ(id, 1);
  t = "hover)";
  EXPECT_EQ(QVECSSMediaFeatures::ReadName(t, &id), t + 5);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(QVECSSMediaFeatures::ReadName("width", &id), nullptr);
  EXPECT_EQ(QVECSSMediaFeatures::ReadName("(width)", &id), nullptr);
}

TEST_F(CssTables, Keywords) {
  EXPECT_EQ(QVECSSKeywords::GetEntryCount(), 202);
  struct Case {
    QVECSSKeywordTable table;
    const char* word;
    int32_t code;
  };
  const Case cases[] = {
      {QVE_KW_BACKGROUND_REPEAT, "No-Repeat", 0},   {QVE_KW_BACKGROUND_REPEAT, "INHERIT", 4},
      {QVE_KW_BACKGROUND_ATTACHMENT, "fixed", 1},   {QVE_KW_BORDER_STYLE, "hidden", 1},
      {QVE_KW_BORDER_WIDTH, "inherit", 4},          {QVE_KW_LIST_STYLE_TYPE, "decimal-leading-zero", 5},
      {QVE_KW_LIST_STYLE_TYPE, "sorvel-character", 15}, {QVE_KW_LIST_STYLE_POSITION, "outside", 1},
      {QVE_KW_FONT_SIZE, "xx-small", 12},           {QVE_KW_FONT_SIZE, "x-small", 12},
      {QVE_KW_FONT_SIZE, "xx-large", 33},           {QVE_KW_FONT_SIZE, "smaller", 1},
      {QVE_KW_FONT_STYLE, "oblique", 2},            {QVE_KW_FONT_VARIANT, "small-caps", 1},
      {QVE_KW_FONT_WEIGHT, "bolder", 401},          {QVE_KW_SYSTEM_FONT, "status-bar", 5},
      {QVE_KW_POSITION, "sorvel-image-title-overlap", 4}, {QVE_KW_TEXT_ALIGN, "justify", 3},
      {QVE_KW_TEXT_TRANSFORM, "lowercase", 3},      {QVE_KW_TEXT_DECORATION, "blink", 6},
      {QVE_KW_TEXT_TRANSFORM, "full-width", 4},
      {QVE_KW_WHITE_SPACE, "pre-line", 4},          {QVE_KW_DIRECTION, "RTL", 1},
      {QVE_KW_VISIBILITY, "collapse", 2},           {QVE_KW_BORDER_COLLAPSE, "collapse", 1},
      {QVE_KW_EMPTY_CELLS, "show", 1},              {QVE_KW_TABLE_LAYOUT, "auto", 0},
      {QVE_KW_TABLE_LAYOUT, "automatic", 0},        {QVE_KW_FLOAT, "inherit", 3},
      {QVE_KW_CLEAR, "both", 3},                    {QVE_KW_DISPLAY, "inline", 2},
      {QVE_KW_OVERFLOW, "auto", 3},                 {QVE_KW_VERTICAL_ALIGN, "sorvel-middle-line", 8},
      {QVE_KW_VERTICAL_ALIGN, "baseline", 0},       {QVE_KW_DROP_CAPS_STYLE, "sorvel-three-line-caps", 3},
      {QVE_KW_BLEED, "lefttopright", 7},            {QVE_KW_PAGE_BREAK, "always", 2},
      {QVE_KW_TRANSFORM_FUNCTION, "translatex", 3}, {QVE_KW_TRANSFORM_FUNCTION, "skewY", 11},
      {QVE_KW_TRANSFORM_STYLE, "preserve-3d", 2},   {QVE_KW_BACKFACE_VISIBILITY, "hidden", 2},
      {QVE_KW_POSITION_KEYWORD, "middle", 5},       {QVE_KW_EMPHASIS_FILL, "open", 1},
      {QVE_KW_EMPHASIS_SHAPE, "double-circle", 2},  {QVE_KW_EMPHASIS_POSITION, "left", 3},
      {QVE_KW_RUBY_ALIGN, "line-edge", 6},          {QVE_KW_RUBY_POSITION, "inline", 4},
      {QVE_KW_BORDER_IMAGE_REPEAT, "space", 3},     {QVE_KW_HANGING_STYLE, "sorvel-dotline", 1},
      {QVE_KW_TEXT_ALIGN, "inherit", -1},           {QVE_KW_DISPLAY, "flex", -1},
      {QVE_KW_DISPLAY, "", -1},                     {QVE_KW_DISPLAY, nullptr, -1},
      {QVE_KW_TABLE_COUNT, "block", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QVECSSKeywords::Find(c.table, c.word), c.code) << c.table << " " << (c.word ? c.word : "null");
  }
  EXPECT_EQ(QVECSSKeywords::FindPositionKeyword("Center"), 4);
  // "inherit" in any case in every table that lists it.
  for (int32_t t = 0; t < QVE_KW_TABLE_COUNT; ++t) {
    const auto table = static_cast<QVECSSKeywordTable>(t);
    const int32_t code = QVECSSKeywords::Find(table, "inherit");
    EXPECT_EQ(QVECSSKeywords::Find(table, "Inherit"), code);
    EXPECT_EQ(QVECSSKeywords::Find(table, "INHERIT"), code);
  }
  const char* words[] = {"inherit", "normal", "none", "auto", "transparent", "contain", "cover", "inset"};
  for (int32_t k = 0; k < QVE_KEYWORD_COUNT; ++k) {
    EXPECT_EQ(QVECSSKeywords::GetKey(static_cast<QVECSSKeyword>(k)), QVEUtil::HashName(words[k], true));
    EXPECT_TRUE(QVECSSKeywords::Is(static_cast<QVECSSKeyword>(k), words[k]));
  }
  EXPECT_FALSE(QVECSSKeywords::Is(QVE_KEYWORD_NONE, "nonE2"));
  EXPECT_FALSE(QVECSSKeywords::Is(QVE_KEYWORD_NONE, nullptr));
}

TEST_F(CssTables, SameAfterStopAndStart) {
  qve_css_test::ClearAllTables();
  EXPECT_EQ(QVECSSKeywords::GetEntryCount(), 0);
  EXPECT_EQ(QVECSSPropertyNames::Find("color"), -1);
  EXPECT_EQ(QVECSSAtRules::Find("media"), -1);
  EXPECT_FALSE(QVECSSColors::IsBuilt());
  // The keyword keys keep their values while the tables are empty.
  EXPECT_EQ(QVECSSKeywords::GetKey(QVE_KEYWORD_INHERIT), QVEUtil::HashName("inherit", true));
  qve_css_test::BuildAllTables();
  EXPECT_EQ(QVECSSKeywords::GetEntryCount(), 202);
  EXPECT_EQ(QVECSSKeywords::GetEntryCount(QVE_KW_LIST_STYLE_TYPE), 16);
  EXPECT_EQ(QVECSSKeywords::Find(QVE_KW_FONT_WEIGHT, "bold"), 700);
  EXPECT_EQ(QVECSSColors::GetCount(), 143);
  for (int32_t id = 0; id < QVECSSPropertyNames::kPropertyCount; ++id) {
    EXPECT_EQ(QVECSSPropertyNames::Find(QVECSSPropertyNames::GetName(id)), id);
  }
  EXPECT_EQ(QVECSSAtRules::Find("media"), 3);
  EXPECT_EQ(QVECSSMediaFeatures::Find("max-resolution"), 30);
}

}  // namespace
