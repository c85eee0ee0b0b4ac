#include "Engine/Epub/Html/Header/QVEHTMLTags.h"

#include <gtest/gtest.h>

#include <string>

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Html/HtmlTestUtil.h"

namespace {

TEST(QVEHTMLTagsTest, HashNameKeys) {
  EXPECT_EQ(QVEUtil::HashName("img", true), 0x197C3u);
  EXPECT_EQ(QVEUtil::HashName("IMG", true), 0x197C3u);
  EXPECT_EQ(QVEUtil::HashName("\xC3\xA9", true), 0x1FFFFFF846u);
}

TEST(QVEHTMLTagsTest, TagIds) {
  const struct {
    const char* name;
    int32_t id;
  } cases[] = {
      {"img", 49}, {"IMG", 49}, {"ImG", 49}, {"image", 48}, {"svg:image", 91}, {"SVG:Image", 91},
      {"a", 1}, {"video", 106}, {"head", 37}, {"h1", 38}, {"H6", 43}, {"datalist", 51},
      {"reference", 77}, {"mbp:pagebreak", 59}, {"section", 0}, {"aside", 0}, {"", 0},
      {"imgx", 0}, {"im", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(QVEHTMLTags::GetTagId(c.name), c.id) << c.name;
  EXPECT_EQ(QVEHTMLTags::GetTagId(nullptr), 0);
  EXPECT_EQ(QVEHTMLTags::GetTagCount(), 106u);
  for (int32_t id = 1; id <= QVE_TAG_COUNT; ++id) {
    EXPECT_EQ(QVEHTMLTags::GetTagId(QVEHTMLTags::GetTagName(id)), id);
  }
}

TEST(QVEHTMLTagsTest, AttributeTable) {
  ASSERT_EQ(QVEHTMLAttributes::GetCount(), 116u);
  EXPECT_EQ(QVEHTMLAttributes::GetKey(0), 0u);
  EXPECT_EQ(QVEHTMLAttributes::GetKey(QVE_ATTR_CLASS), QVEUtil::HashName("class", true));
  EXPECT_EQ(QVEHTMLAttributes::GetKey(9), QVEUtil::HashName("CLASS", true));
  EXPECT_EQ(QVEHTMLAttributes::GetKey(115), QVEUtil::HashName("sorvel-exercise-input-cloze", true));
  EXPECT_EQ(QVEHTMLAttributes::GetKey(116), 0u);
  EXPECT_EQ(QVEHTMLAttributes::GetKey(-1), 0u);
  const struct {
    const char* name;
    int32_t id;
  } ids[] = {{"xlink:href", 1}, {"id", 10}, {"lang", 25}, {"label", 41}, {"filepos", 43},
             {"text/css", 44}, {"bottom", 58}, {"start", 70}, {"step", 86}, {"poly", 92},
             {"epub:type", 93}, {"texture", 95}, {"sorvel-footnote", 96}, {"Href", 6},
             {"onclick", 0}};
  for (const auto& c : ids) {
    EXPECT_EQ(QVEHTMLAttributes::Find(c.name, QVEUtil::HashName(c.name, true)), c.id) << c.name;
  }
  EXPECT_TRUE(QVEHTMLAttributes::Is(QVE_ATTR_TOC, "TOC"));
  EXPECT_FALSE(QVEHTMLAttributes::Is(QVE_ATTR_TOC, "tocs"));
}

TEST(QVEHTMLTagsTest, InputTypesAndClasses) {
  const struct {
    const char* value;
    int32_t code;
  } types[] = {{"checkbox", 1}, {"RADIO", 2}, {"reset", 3}, {"sorvel-droplist", 4},
               {"submit", 5},   {"SuBmIt", 5}, {"text", 0}, {"", 0}};
  for (const auto& c : types) EXPECT_EQ(QVEHTMLInputTypes::GetType(c.value), c.code) << c.value;
  EXPECT_EQ(QVEHTMLInputTypes::GetType(nullptr), 0);

  const struct {
    const char* element;
    const char* cls;
    int32_t block;
    int32_t object;
  } classes[] = {
      {"div", "sorvel-hanging", 15, 0},
      {"DIV", "SORVEL-HANGING", 15, 0},
      {"p", "sorvel-hanging", 0, 0},
      {"div", "sorvel-image-static", 1, 0},
      {"div", "sorvel-exercise-text", 25, 0},
      {"p", "sorvel-image-maintitle", 27, 0},
      {"span", "sorvel-drop-caps", 37, 0},
      {"td", "sorvel-divide-cell", 36, 0},
      {"form", "sorvel-exercise-submit", 0, 0},
      {"select", "sorvel-exercise-input-cloze", 0, 12},
      {"select", "sorvel-exercise-input-judgment", 0, 0},
      {"img", "sorvel-footnote", 0, 1},
      {"A", "Sorvel-Footnote", 0, 1},
      {"object", "sorvel-3dmodel", 0, 6},
      {"object", "sorvel-audio", 0, 5},
      {"input", "sorvel-exercise-input-multichoice", 0, 10},
  };
  for (const auto& c : classes) {
    EXPECT_EQ(QVEHTMLTags::LookupBlockClass(c.element, c.cls), c.block) << c.element << "." << c.cls;
    EXPECT_EQ(QVEHTMLTags::LookupObjectClass(c.element, c.cls), c.object) << c.element << "." << c.cls;
  }
  EXPECT_EQ(QVEHTMLTags::LookupBlockClass(nullptr, "sorvel-hanging"), 0);
  EXPECT_EQ(QVEHTMLTags::LookupObjectClass("img", nullptr), 0);
  EXPECT_EQ(QVEHTMLTags::GetBlockClassCount(), 36u);
  EXPECT_EQ(QVEHTMLTags::GetObjectClassCount(), 16u);
}

TEST(QVEHTMLTagsTest, TagClasses) {
  EXPECT_EQ(QVEHTMLGetHeadingLevel(38), 1);
  EXPECT_EQ(QVEHTMLGetHeadingLevel(43), 6);
  EXPECT_EQ(QVEHTMLGetHeadingLevel(44), -1);
  EXPECT_EQ(QVEHTMLGetHeadingLevel(0), -1);
  int block = 0;
  int inlineCount = 0;
  for (int32_t id = -1; id <= 200; ++id) {
    block += QVEHTMLIsBlockTag(id);
    inlineCount += QVEHTMLIsInlineTag(id);
    EXPECT_FALSE(QVEHTMLIsBlockTag(id) && QVEHTMLIsInlineTag(id)) << id;
  }
  EXPECT_EQ(block, 30);
  EXPECT_EQ(inlineCount, 30);
  EXPECT_FALSE(QVEHTMLIsBlockTag(0));
  EXPECT_FALSE(QVEHTMLIsInlineTag(0));
  const struct {
    bool (*test)(int32_t);
    std::vector<int32_t> ids;
  } sets[] = {
      {QVEHTMLIsIgnoredTag, {5, 80}},
      {QVEHTMLIsListItemTag, {23, 29, 56}},
      {QVEHTMLIsImageTag, {48, 49, 91}},
      {QVEHTMLIsMediaTag, {7, 83, 101, 106}},
      {QVEHTMLIsObjectTag, {65, 70}},
      {QVEHTMLIsTableTag, {17, 21, 22, 92, 93, 94, 96, 97, 98, 100}},
  };
  for (const auto& s : sets) {
    std::vector<int32_t> found;
    for (int32_t id = -200; id <= 300; ++id) {
      if (s.test(id)) found.push_back(id);
    }
    EXPECT_EQ(found, s.ids);
  }
}

// Names built to share a table entry's key are not taken for it.
TEST(QVEHTMLTagsTest, CollidingKeysAreNotHits) {
  const struct {
    const char* known;
    const char* twin;
  } pairs[] = {{"img", "io)"}, {"color", "colq4"}, {"submit", "submk6"}, {"toc", "tq%"},
               {"class", "clau5"}, {"href", "hrg("}};
  for (const auto& p : pairs) {
    ASSERT_EQ(QVEUtil::HashName(p.known, true), QVEUtil::HashName(p.twin, true)) << p.twin;
  }
  EXPECT_EQ(QVEHTMLTags::GetTagId("io)"), 0);
  EXPECT_EQ(QVEHTMLAttributes::Find("colq4", QVEUtil::HashName("colq4", true)), 0);
  EXPECT_EQ(QVEHTMLAttributes::Find("clau5", QVEUtil::HashName("clau5", true)), 0);
  EXPECT_FALSE(QVEHTMLAttributes::Is(QVE_ATTR_TOC, "tq%"));
  EXPECT_EQ(QVEHTMLInputTypes::GetType("submk6"), 0);
  ASSERT_EQ(QVEUtil::HashName("div.sorvel-hanging", true),
            QVEUtil::HashName("div.sorvel-hangip)", true));
  EXPECT_EQ(QVEHTMLTags::LookupBlockClass("div", "sorvel-hangip)"), 0);
  // The key text joins element and class: "di" + "v.x" is not "div" + "x".
  EXPECT_EQ(QVEHTMLTags::LookupBlockClass("di", "v.sorvel-hanging"), 0);
}

TEST(QVEHTMLTagsTest, EmptyBeforeBuildAndAfterClearWholeAfterRebuild) {
  qve_html_test::ClearHtmlTables();
  EXPECT_EQ(QVEHTMLTags::GetTagId("img"), 0);
  EXPECT_EQ(QVEHTMLAttributes::GetCount(), 0u);
  for (int32_t id = 0; id < QVE_ATTR_COUNT; ++id) EXPECT_EQ(QVEHTMLAttributes::GetKey(id), 0u);
  EXPECT_FALSE(QVEHTMLAttributes::Is(QVE_ATTR_CLASS, "class"));
  EXPECT_EQ(QVEHTMLInputTypes::GetType("submit"), 0);
  EXPECT_EQ(QVEHTMLTags::LookupBlockClass("div", "sorvel-hanging"), 0);
  EXPECT_EQ(QVEHTMLTags::LookupObjectClass("img", "sorvel-footnote"), 0);
  qve_html_test::BuildHtmlTables();
  EXPECT_EQ(QVEHTMLTags::GetTagCount(), 106u);
  EXPECT_EQ(QVEHTMLAttributes::GetCount(), 116u);
  EXPECT_EQ(QVEHTMLInputTypes::GetCount(), 5u);
  EXPECT_EQ(QVEHTMLTags::GetTagId("img"), 49);
  EXPECT_EQ(QVEHTMLAttributes::GetKey(QVE_ATTR_ID), QVEUtil::HashName("id", true));
  EXPECT_EQ(QVEHTMLTags::LookupBlockClass("div", "sorvel-hanging"), 15);
}

}  // namespace
